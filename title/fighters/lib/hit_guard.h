// Guarding a hit: whether the guard matches the attack, the blocked hit's
// bookkeeping and block damage, and the ground or air guard reaction.
#pragma once

#include "title/fighters/lib/hit_fields.h"
#include "title/game/entries/fighter_library.h"

enum : guest_addr {
    AIR_GUARD_ACC = 0x2CF820,    // f32 factor of the x acceleration
    AIR_GUARD_RISE = 0x2CB718,   // f32 factor of the y velocity
    AIR_GUARD_FLOOR = 0x2CFD04,  // f32: below it the y velocity is set
    HF_AIR_GUARDS = 548,         // u8
    HF_INPUT_BITS = 853,         // u8, bit 4: down held
    HO_DIRECTION = 34,           // u8
    AE_GUARD_ANIM = 20,
};

enum : uint8_t {
    STATE_GUARD_GROUND = 18,
    STATE_GUARD_AIR = 19,
};

inline constexpr float AIR_GUARD_FALL = -0.8035714f;

#define HIT_GUARD_FUNCTIONS(FN)                                                     \
    FN(hit_guard_check, CDECL, 2)         /* defender, hitting object; al 1: blocked */ \
    FN(hit_guard_reaction, REGISTER, 0)   /* eax defender, edx hitting object */    \
    FN(hit_guard_apply, REGISTER, 0)      /* eax defender, esi hitting object */
HIT_GUARD_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_hit_guard_functions;
