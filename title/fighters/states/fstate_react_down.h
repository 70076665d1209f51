// The downed phase after a knock-back landing (the body's impact on the
// floor, the quick recovery, then state 23) and the phases of leaving the
// field by hopping off the screen.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_states.h"

#define TITLE_FSTATE_DOWNED_FUNCTIONS(FN)       \
    FN(fighter_state_downed, CDECL, 1)        \
    FN(fighter_state_downed_b, CDECL, 1)      \
    FN(fighter_state_exit_init, CDECL, 1)     \
    FN(fighter_state_exit_air, CDECL, 1)      \
    FN(fighter_state_exit_jump, CDECL, 1)
TITLE_FSTATE_DOWNED_FUNCTIONS(GUEST_DECLARE)

// Further entries, both with the fighter in ESI and the saved ESI on top of
// the stack: the downed phase after the computer's draw (AL the new +586);
// the jump fall at its landing test (AL the floor test's result).
#define TITLE_FSTATE_DOWNED_AT_FUNCTIONS(FN)                        \
    FN(fighter_state_downed_after_draw, 0x54846, REGISTER, 0)     \
    FN(fighter_state_exit_jump_landing, 0x55886, REGISTER, 0)
TITLE_FSTATE_DOWNED_AT_FUNCTIONS(GUEST_DECLARE_AT)

extern const GuestFunctionList title_fighters_fstate_downed_functions;
extern const GuestFunctionList title_fighters_fstate_downed_at_functions;
