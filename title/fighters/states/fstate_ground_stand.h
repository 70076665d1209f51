// The standing state's per-frame routine (late-match exit, tries, idle
// animations, the hover height of floating characters), the jump take-off,
// the move-end entry and the guard routine.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_states.h"

#define TITLE_FSTATE_STAND_FUNCTIONS(FN)       \
    FN(fighter_state_stand, CDECL, 1)          \
    FN(fighter_state_jump_takeoff, CDECL, 1)   \
    FN(fighter_state_move_end, CDECL, 1)       \
    FN(fighter_state_guard, CDECL, 1)
TITLE_FSTATE_STAND_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_fstate_stand_functions;
