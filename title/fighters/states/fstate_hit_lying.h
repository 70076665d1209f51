// The end of a knock-down and the timed reactions that do not fly: lying
// until the down timer or the mash ends it, the animation phases into
// getting up, the holds, the effect burst of one grab reaction, and the wait
// before a fighter leaving the field is handed to team control.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_states.h"

#define TITLE_FSTATE_LYING_FUNCTIONS(FN)            \
    FN(fighter_state_lying, CDECL, 1)               \
    FN(fighter_state_lying_recover, CDECL, 1)       \
    FN(fighter_state_anim_then_getup, CDECL, 1)     \
    FN(fighter_state_anim_then_state12, CDECL, 1)   \
    FN(fighter_state_anim_then_variant34, CDECL, 1) \
    FN(fighter_state_anim_then_variant31, CDECL, 1) \
    FN(fighter_state_wait_then_anim17, CDECL, 1)    \
    FN(fighter_state_impact_start, CDECL, 1)        \
    FN(fighter_state_hold_timer, CDECL, 1)          \
    FN(fighter_state_hold_countdown, CDECL, 1)      \
    FN(fighter_state_exit_wait, CDECL, 1)           \
    FN(fighter_state_effect_burst, CDECL, 1)
TITLE_FSTATE_LYING_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_fstate_lying_functions;

inline constexpr guest_addr FSTATE_EXIT_READY = 0x5F8EF4; // u8 + side
