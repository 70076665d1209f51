// The common per-frame routines of the attack states (the normal attack and
// state 34: cancels, then the character's slot) and the forwarders that hand
// a state straight on to a handler slot or a library routine.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_states.h"

#define TITLE_FSTATE_ATTACK_FUNCTIONS(FN)          \
    FN(fighter_state_attack_slot3, CDECL, 1)       \
    FN(fighter_state_attack_slot15, CDECL, 1)      \
    FN(fighter_forward_slot7, CDECL, 1)            \
    FN(fighter_forward_slot8, CDECL, 1)            \
    FN(fighter_forward_slot11, CDECL, 1)           \
    FN(fighter_forward_slot14, CDECL, 1)           \
    FN(fighter_forward_flight, CDECL, 1)           \
    FN(fighter_state_attack_or_dispatch, CDECL, 1)
TITLE_FSTATE_ATTACK_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_fstate_attack_functions;
