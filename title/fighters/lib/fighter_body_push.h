// Body push between two fighters of opposite sides, and the gap from a
// fighter to the nearest edge of its opponent's hurt boxes.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_library.h"

#define TITLE_FIGHTER_BODY_PUSH_FUNCTIONS(FN)                                 \
    FN(fighter_pair_push, REGISTER, 1) /* ebx fighter A, [esp+4] fighter B */ \
    FN(fighter_opponent_gap, CDECL, 2) /* (fighter, ignored): +684 */
TITLE_FIGHTER_BODY_PUSH_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_body_push_functions;
