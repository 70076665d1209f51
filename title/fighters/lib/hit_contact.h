// Contact effects: the spark and sound of a hit, the spark, sound and pad
// request of a blocked hit, the damage a blocked hit still does, the stored
// push-back, the attack-entry link of effect objects that were hit, and the
// reaction routines of kinds 3, 4, 9, 15 and 24.
#pragma once

#include "title/fighters/lib/hit_fields.h"
#include "title/game/entries/fighter_library.h"

enum : guest_addr {
    CHIP_FACTOR = 0x2C7BC4,   // f32 K6
    CROSS_MARGIN = 0x2CFD4C,  // f32 K7
    HG_BLOCK_DAMAGE = 86,     // u8: 1 none, 2 double
    HF_BLOCK_X = 608,         // f32
    HF_BLOCK_Y = 612,         // f32
    HF_KEEP_494 = 494,        // u8
    HF_REPEAT_572 = 572,      // u8
};

enum : uint32_t {
    SOUND_BLOCK = 37,
    SOUND_BLOCK_B = 38,
    PAD_BLOCK = 2,
    PUSH_STORED_MODE = 5,
};

inline constexpr float KIND3_PUSH = 5.0f;
inline constexpr float KIND3_RISE = 38.57143f;
inline constexpr float KIND3_GRAVITY = -0.9375f;
inline constexpr float KIND4_RISE = 8.571428f;
inline constexpr float KIND4_GRAVITY = -1.0714285f;

// The kind-15 entries 2 and 3 take the defender in ecx (entry 3 with eax
// already 0) and the hitting object as the second stack word.
#define HIT_CONTACT_FUNCTIONS(FN)                                                  \
    FN(fighter_hit_push_store, REGISTER, 0)    /* esi fighter, ecx hitting object */ \
    FN(fighter_guard_chip_damage, REGISTER, 0) /* edi defender, ecx hitting object */ \
    FN(fighter_hit_spark, REGISTER, 0)         /* edi defender, ecx hitting object */ \
    FN(fighter_block_effect, REGISTER, 0)      /* esi defender, ecx hitting object */ \
    FN(fighter_fx_attack_link, CDECL, 1)                                           \
    FN(hit_react_kind3, CDECL, 2)                                                  \
    FN(hit_react_kind4, CDECL, 2)                                                  \
    FN(hit_react_kind9, CDECL, 2)                                                  \
    FN(hit_react_kind15, CDECL, 2)                                                 \
    FN(hit_react_kind15_entry2, CDECL, 2)                                          \
    FN(hit_react_kind15_entry3, CDECL, 2)                                          \
    FN(hit_react_kind24, CDECL, 2)
HIT_CONTACT_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_hit_contact_functions;
