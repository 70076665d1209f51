// Attacks that the move code applies itself (throws, holds, scripted hits),
// health changes outside hits, the release of holders and the per-frame
// recovery and drain of the team code.
#pragma once

#include "title/fighters/lib/hit_fields.h"
#include "title/game/entries/fighter_library.h"

enum : guest_addr {
    HF_LINKED = 476,        // u32: holder and held fighter point at each other
    HF_REACT_586 = 586,     // u8
    HF_HEALTH_SNAPSHOT = 636, // s16
    HF_DRAIN_COUNT = 1031,  // s8
    HG_DRAIN = 84,          // u8
    HF_RECOVERY_COUNT = 830, // s16 (the bar timer of a hit)
};

enum : uint32_t {
    HEALTH_FULL = 144,
    HIT_LEVEL_APPLIED = 11,
    DRAIN_FRAMES = 100,
    REACTION_RELEASED = 22,
};

// All cdecl; the caller removes the arguments. Amounts are s16.
#define HIT_APPLY_FUNCTIONS(FN)                 \
    FN(hit_release_fall, CDECL, 1)              \
    FN(hit_apply_attack, CDECL, 1)              \
    FN(hit_apply_attack_2, CDECL, 1)            \
    FN(hit_health_change, CDECL, 2)             \
    FN(hit_health_change_2, CDECL, 2)           \
    FN(hit_health_change_3, CDECL, 2)           \
    FN(hit_health_change_4, CDECL, 2)           \
    FN(hit_apply_attacker_entry, CDECL, 1)      \
    FN(team_release_holders, CDECL, 1)          \
    FN(team_health_regen_drain, CDECL, 0)       \
    FN(hit_apply_self, CDECL, 1)                \
    FN(team_clear_opponent_counter, CDECL, 1)
HIT_APPLY_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_hit_apply_functions;
