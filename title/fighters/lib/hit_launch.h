// Launch and knock-back speeds of a hit reaction: the knock-back pair that
// the push-back step brakes, and the launch x and y speeds with gravity,
// relative to the attacker, the holder, the hit's side or the fighter's
// facing.
#pragma once

#include "title/fighters/lib/hit_fields.h"
#include "title/game/entries/fighter_library.h"

enum : guest_addr {
    HF_LAUNCH_X = 556, // f32
    HF_LAUNCH_Y = 560, // f32
    LAUNCH_JUMP_FACTOR = 0x2C7BC8, // f32 factor of a jumping attacker's y velocity
};

inline constexpr float LAUNCH_GRAVITY = -0.8035714f;

#define HIT_LAUNCH_FUNCTIONS(FN)                                          \
    FN(hit_launch_own, REGISTER, 1)       /* esi fighter; n */           \
    FN(hit_launch_special_a, REGISTER, 1) /* esi fighter; n */           \
    FN(hit_launch_special_b, REGISTER, 1) /* esi fighter; n */           \
    FN(hit_launch_throw, CDECL, 2)        /* fighter, n */               \
    FN(hit_launch_attacker, CDECL, 2)     /* fighter, n */               \
    FN(hit_launch_standard, REGISTER, 0)  /* ecx fighter, al n */        \
    FN(fighter_reaction_throw, CDECL, 1)  /* defender */                 \
    FN(hit_launch_from_attack, REGISTER, 1) /* eax defender; hitting object */
HIT_LAUNCH_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_hit_launch_functions;
