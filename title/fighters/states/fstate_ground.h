// The shared ground states every fighter uses: standing and its tries,
// walking, landing, crouching down, crouching, rising, the two turns and the
// two dashes. Each per-frame routine runs its tries in a fixed order and
// stops at the first that changes the state; only then does the state's own
// movement and animation run.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_states.h"

#define TITLE_FSTATE_GROUND_FUNCTIONS(FN)                                          \
    FN(fighter_stand_entry, CDECL, 1)                                              \
    FN(fighter_state_intro_wait, CDECL, 1)                                         \
    FN(fighter_stand_try_chain, REGISTER, 0)      /* esi fighter; al 1 when taken */ \
    FN(fighter_stand_character_hook, REGISTER, 0) /* eax fighter */                \
    FN(fighter_state_wait_linked, CDECL, 1)                                        \
    FN(fighter_stand_bob, REGISTER, 0) /* ecx fighter */                           \
    FN(fighter_state_walk, CDECL, 1)                                               \
    FN(fighter_state_land, CDECL, 1)                                               \
    FN(fighter_state_crouch_down, CDECL, 1)                                        \
    FN(fighter_state_crouch, CDECL, 1)                                             \
    FN(fighter_state_stand_up, CDECL, 1)                                           \
    FN(fighter_state_turn, CDECL, 1)                                               \
    FN(fighter_state_crouch_turn, CDECL, 1)                                        \
    FN(fighter_state_dash_forward, CDECL, 1)                                       \
    FN(fighter_state_dash_back, CDECL, 1)
TITLE_FSTATE_GROUND_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_fstate_ground_functions;
