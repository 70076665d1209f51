// The shared airborne states: the jump, the super-jump take-off, air
// neutral, the air guard, the wall kick, and the free drift, timed air
// animation, push-apart phase and slide. Each ends with the landing test.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_states.h"

#define TITLE_FSTATE_AIR_FUNCTIONS(FN)            \
    FN(fighter_state_jump, CDECL, 1)              \
    FN(fighter_state_super_jump_start, CDECL, 1)  \
    FN(fighter_state_air_neutral, CDECL, 1)       \
    FN(fighter_state_air_guard, CDECL, 1)         \
    FN(fighter_state_wall_kick, CDECL, 1)         \
    FN(fighter_state_air_drift, CDECL, 1)         \
    FN(fighter_state_air_move, CDECL, 1)          \
    FN(fighter_state_air_pushed, CDECL, 1)        \
    FN(fighter_state_slide, CDECL, 1)
TITLE_FSTATE_AIR_FUNCTIONS(GUEST_DECLARE)

// Further entries, jumped to with ESI's saved value on top of the guest
// stack (the return address and the fighter argument above it): the jump
// after its save of ESI; the jump at its wall-jump call and the wall kick at
// its running phase, both with the fighter in ESI.
#define TITLE_FSTATE_AIR_AT_FUNCTIONS(FN)                         \
    FN(fighter_state_jump_esi_saved, 0x52441, REGISTER, 0)        \
    FN(fighter_state_jump_at_wall_jump, 0x52482, REGISTER, 0)     \
    FN(fighter_state_wall_kick_running, 0x5357C, REGISTER, 0)
TITLE_FSTATE_AIR_AT_FUNCTIONS(GUEST_DECLARE_AT)

extern const GuestFunctionList title_fighters_fstate_air_functions;
extern const GuestFunctionList title_fighters_fstate_air_at_functions;
