// The entry phase of each airborne knock-back state: applies the attack
// that caused it, chooses the launch angle, velocity, gravity and tumble
// animation, and runs the working phase on the same frame.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_states.h"

#define TITLE_FSTATE_KNOCKBACK_FUNCTIONS(FN)                 \
    FN(fighter_state_tumble_init, CDECL, 1)                  \
    FN(fighter_state_tumble_float_init, CDECL, 1)            \
    FN(fighter_state_tumble_flip_init, CDECL, 1)             \
    FN(fighter_state_tumble_alt_init, CDECL, 1)              \
    FN(fighter_state_tumble_flash_init, CDECL, 1)            \
    FN(fighter_state_tumble_hard_landing_init, CDECL, 1)     \
    FN(fighter_state_tumble_no_recover_init, CDECL, 1)       \
    FN(fighter_state_tumble_bounce_init, CDECL, 1)
TITLE_FSTATE_KNOCKBACK_FUNCTIONS(GUEST_DECLARE)

// The flash entry after its save of ESI: jumped to with the saved ESI on top
// of the stack, the return address and the fighter above it.
#define TITLE_FSTATE_KNOCKBACK_AT_FUNCTIONS(FN) FN(fighter_state_tumble_flash_init_esi_saved, 0x54C31, REGISTER, 0)
TITLE_FSTATE_KNOCKBACK_AT_FUNCTIONS(GUEST_DECLARE_AT)

extern const GuestFunctionList title_fighters_fstate_knockback_functions;
extern const GuestFunctionList title_fighters_fstate_knockback_at_functions;
