// Facing and record links: turning toward the opponent, the last attacker
// or the linked record; cross-links of grab partners; opponent distance
// tests; whether the current attack still holds what it hit; whether the
// other side has an active attack in its hit list; small accessors.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_library.h"

#define TITLE_FIGHTER_FACING_FUNCTIONS(FN)                                                        \
    FN(fighter_face_opponent, CDECL, 1)       /* with the turning margin */                       \
    FN(fighter_face_attacker, CDECL, 1)       /* the same toward +460 */                          \
    FN(fighter_face_target, CDECL, 1)         /* eax: the new facing toward +476 */               \
    FN(fighter_link_partners, CDECL, 2)       /* (a, b): links a's linked record with both */     \
    FN(fighter_hit_target_linked, CDECL, 1)   /* eax 1: the attack still holds its target */      \
    FN(hit_list_side_attack_active, CDECL, 1) /* (side) al 1: the other side has an attack out */ \
    FN(fighter_call_slot9, CDECL, 1)          /* handler slot 9's result */                       \
    FN(fighter_opponent_beyond_x, CDECL, 2)   /* (fighter, f32 limit) */                          \
    FN(fighter_opponent_beyond_xy, CDECL, 3)  /* (fighter, f32 x limit, f32 y limit) */           \
    FN(fighter_match_side_byte, CDECL, 1)     /* eax: the side's signed byte at match +52 */      \
    FN(fighter_meter_gain_attack, CDECL, 1)   /* meter gain by the current attack level */
TITLE_FIGHTER_FACING_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_facing_functions;
