// The working phase of the airborne knock-back states: a fighter launched
// by an attack or a throw tumbles along its path until it recovers in mid-
// air or lands. One shape, nine members that differ in a few decisions.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_states.h"

#define TITLE_FSTATE_TUMBLE_FUNCTIONS(FN)             \
    FN(fighter_state_tumble, CDECL, 1)                \
    FN(fighter_state_tumble_bounce, CDECL, 1)         \
    FN(fighter_state_tumble_late, CDECL, 1)           \
    FN(fighter_state_tumble_alt, CDECL, 1)            \
    FN(fighter_state_tumble_float, CDECL, 1)          \
    FN(fighter_state_tumble_flip, CDECL, 1)           \
    FN(fighter_state_tumble_flash, CDECL, 1)          \
    FN(fighter_state_tumble_no_recover, CDECL, 1)     \
    FN(fighter_state_tumble_hard_landing, CDECL, 1)
TITLE_FSTATE_TUMBLE_FUNCTIONS(GUEST_DECLARE)

// The landing changes of the alternative member alone, with the fighter in
// ESI and the saved ESI on top of the stack.
#define TITLE_FSTATE_TUMBLE_AT_FUNCTIONS(FN) FN(fighter_state_tumble_alt_landing, 0x55A81, REGISTER, 0)
TITLE_FSTATE_TUMBLE_AT_FUNCTIONS(GUEST_DECLARE_AT)

extern const GuestFunctionList title_fighters_fstate_tumble_functions;
extern const GuestFunctionList title_fighters_fstate_tumble_at_functions;
