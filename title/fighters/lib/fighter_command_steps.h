// Command step routines: the matchers run one per call, by the slot's step.
// Press counts, direction and input sequences, rotations, button steps and
// the charge commands are chains of them; where a routine enters the next
// stage itself it runs that stage's routine at once.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_library.h"

// All cdecl (fighter, command record, slot), the word forms with the input
// word as a fourth argument; al 1 only when the command completed.
#define TITLE_FIGHTER_COMMAND_STEP_FUNCTIONS(FN) \
    FN(input_step_dir_seq_start, CDECL, 3)       \
    FN(input_step_dir_seq_next, CDECL, 3)        \
    FN(input_step_press_seq_start, CDECL, 3)     \
    FN(input_step_press_seq_next, CDECL, 3)      \
    FN(input_step_press_start, CDECL, 3)         \
    FN(input_step_press_next, CDECL, 3)          \
    FN(input_step_rotation_start, CDECL, 3)      \
    FN(input_step_rotation_first, CDECL, 3)      \
    FN(input_step_rotation_next, CDECL, 3)       \
    FN(input_step_button_change, CDECL, 3)       \
    FN(input_step_button_press, CDECL, 3)        \
    FN(input_step_buttons_together, CDECL, 3)    \
    FN(input_step_charge_release, CDECL, 3)      \
    FN(input_step_second_dir, CDECL, 3)          \
    FN(input_step_hold_button, CDECL, 3)         \
    FN(input_step_release_w, CDECL, 4)           \
    FN(input_step_final_w, CDECL, 4)
TITLE_FIGHTER_COMMAND_STEP_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_command_step_functions;
