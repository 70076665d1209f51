// Damage, health and knock-out: what an applied attack does to the
// defender's health, recoverable limit, reaction bytes, stun counter and
// score, the knock-out bookkeeping, the health-bar marks and the shared
// health of the team option.
#pragma once

#include "title/fighters/lib/hit_fields.h"
#include "title/game/entries/fighter_library.h"

enum : guest_addr {
    LAST_KO_INDEX = 0x5F8EC7,   // u8 attack index of the last knock-out
    LAST_KO_ENTRY = 0x5F8EC8,   // u32 its AttackEntry
    LAST_KO_ATTACKER = 0x5F8ECC, // u32
    STUN_ADDS = 0x2EC030,       // 32 random stun additions
    RECOVERABLE_FACTOR = 0x2C7BD4, // f32
    RECOVERABLE_MINIMUM = 0x2C80A0, // f32
    // Match record and game state.
    HM_KO_COUNT = 54,       // u8 + side
    HM_HOLD_RELEASE = 56,   // u8
    HG_RECOVERABLE_MODE = 85, // s8: 0 normal, 1 none, 2 equal to the damage
    HG_SHARED_HEALTH = 87,  // u8
    HG_NO_KO = 174,         // u8: health stays at least 1
    // Hitting-object bytes.
    HO_MODE = 3,            // u8: 0 lets the recovery copy reach the hitter
    HO_REACT_TIME = 34,     // u8 of attack objects
    HO_ATTACK_FLAGS = 449,  // u8, high byte of the attack word
};

enum : uint32_t {
    PAD_HIT_LIGHT = 1,
    PAD_HIT_STRONG = 3,
    PAD_KNOCK_OUT = 6,
    SOUND_KNOCK_OUT = 67,
    SOUND_CHARACTER_KO = 0,
    SOUND_CHARACTER_KO_LINE = 32,
    EFFECT_KNOCK_OUT = 3,
    COLOUR_PLAIN = 1,
    REACTION_SHARED_KO = 2,
    STATE_HIT = 32,
};

// Register arguments as each routine says; stack arguments stay for the caller.
#define DAMAGE_HEALTH_FUNCTIONS(FN)            \
    FN(hit_recoverable_drop, REGISTER, 0) /* esi fighter, eax address of the s16 damage */ \
    FN(hit_health_lose, CDECL, 2)          /* fighter, amount (negative) */               \
    FN(hit_ko_apply, REGISTER, 0)          /* esi fighter */                              \
    FN(hit_team_health_share, CDECL, 1)    /* fighter */                                  \
    FN(hit_health_bar_mark, REGISTER, 1)   /* eax fighter; stack amount */                \
    FN(hit_ko_sound, REGISTER, 0)          /* ecx defender */                             \
    FN(hit_team_lock_clear, REGISTER, 0)   /* esi fighter */                              \
    FN(hit_damage_apply, REGISTER, 1)      /* edi defender; stack the hitting object */
DAMAGE_HEALTH_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_damage_health_functions;
