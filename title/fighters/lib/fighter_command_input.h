// Input step routines of the command matchers: the start, wait and final
// steps of charge and press commands and the step that never completes. The
// matcher runs them through its routine tables with (fighter, command,
// slot) and, for the word forms, the input word it chose.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_library.h"

// All cdecl; al 0 unless said otherwise.
#define TITLE_FIGHTER_COMMAND_INPUT_FUNCTIONS(FN)                                           \
    FN(input_step_fail, CDECL, 3)         /* never completes */                             \
    FN(input_step_held_start, CDECL, 3)   /* charge start: window and facing */             \
    FN(input_step_hold_wait, CDECL, 3)    /* charge wait */                                 \
    FN(input_step_press_final, CDECL, 3)  /* al 1 when the recorded buttons come in time */ \
    FN(input_step_held_start_w, CDECL, 4) /* charge start on the given word */              \
    FN(input_step_hold_wait_w, CDECL, 4)  /* charge wait on the given word */
TITLE_FIGHTER_COMMAND_INPUT_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_command_input_functions;
