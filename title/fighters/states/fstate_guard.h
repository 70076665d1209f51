// States a fighter passes through after an action or a hit: the guard-stance
// loop, the two routines that end the action with its animation, the
// recovery that attack buttons cut short, the hold with its countdown, the
// down state with a team member's knock-out sequence, the two routines that
// push the attacker away, and the spark of a contact.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_states.h"

#define TITLE_FSTATE_GUARD_FUNCTIONS(FN)                                   \
    FN(fighter_state_guard_loop, CDECL, 1)                                 \
    FN(fighter_state_end_on_anim, CDECL, 1)                                \
    FN(fighter_state_end_on_anim_move, CDECL, 1)                           \
    FN(fighter_state_recover_on_anim, CDECL, 1)                            \
    FN(fighter_state_held_countdown, CDECL, 1)                             \
    FN(fighter_state_down, CDECL, 1)                                       \
    FN(fighter_push_other_by_table, CDECL, 1)                              \
    FN(fighter_push_other_fixed, CDECL, 1)                                 \
    FN(fighter_spawn_contact_spark, REGISTER, 0) /* esi fighter */
TITLE_FSTATE_GUARD_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_fstate_guard_functions;
