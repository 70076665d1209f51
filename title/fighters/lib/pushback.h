// Push-back: the slide of a fighter that was hit or blocked, from the hit's
// level and the two weight classes; by a decelerating speed or by a
// sequence of per-frame distances, with the attacker moved instead when the
// pushed fighter stands at the edge behind it.
#pragma once

#include "title/fighters/lib/hit_fields.h"
#include "title/game/entries/fighter_library.h"

enum : guest_addr {
    PUSH_SPEEDS = 0x2EBF08,      // s16 x 16 levels
    PUSH_WEIGHT_ADJUST = 0x2EBFD8, // s8 x 16
    PUSH_SPEED_SCALE = 0x2CFCFC, // f32
    PUSH_CARRY_HIGH = 0x2CFD68,  // f32
    // Fighter fields.
    HF_EDGE_BITS = 529,    // u8: bit 0/1 at the edge behind for facing 0/1
    HF_WEIGHT = 539,       // u8
    HF_PUSH_SEQUENCE = 552, // u32: next signed byte of the distance sequence
    HF_PUSH_SPEED = 556,   // f32
    HF_PUSH_FRAMES = 662,  // u8
    HF_PUSH_STORED = 676,  // f32
    HF_PUSH_STORED_ACC = 680, // f32
};

enum : uint32_t {
    PUSH_LEVEL_LAST = 15,
    PUSH_EXEMPT_FRAMES = 3,
    PUSH_WORD_SEQUENCE = 0x0010,
    PUSH_WORD_FACING = 0x0020,
    PUSH_WORD_SPEED = 0x1000,
};

inline constexpr float PUSH_DECELERATION = 1.9791666f;
inline constexpr float PUSH_SPEED_LIMIT = 31.666666f;

// Register arguments as listed; stack arguments stay for the caller. The
// two second entries of the pick take the defender in edx and the level on
// the stack and go on into the push away from the attacker.
#define PUSHBACK_FUNCTIONS(FN)                                                     \
    FN(hit_pushback_speed_carry, REGISTER, 0)       /* ecx defender, al level */   \
    FN(hit_pushback_speed_side, REGISTER, 0)        /* eax defender, cl level */   \
    FN(hit_pushback_speed_away, REGISTER, 1)        /* ecx defender; level */      \
    FN(hit_pushback_speed_away_hitter, REGISTER, 1) /* ecx defender; level */      \
    FN(hit_pushback_speed_facing, REGISTER, 0)      /* eax defender, cl level */   \
    FN(fighter_push_seq_step, CDECL, 1)                                            \
    FN(fighter_push_apart, CDECL, 1)                                               \
    FN(fighter_push_step, CDECL, 1)                                                \
    FN(hit_pushback_speed_pick, REGISTER, 1)        /* edx defender; hitter */     \
    FN(fighter_push_check, CDECL, 1)
#define PUSHBACK_ENTRIES(FN)                                        \
    FN(hit_pushback_speed_pick_entry2, 0x60002, REGISTER, 1)        \
    FN(hit_pushback_speed_pick_entry3, 0x60006, REGISTER, 1)
PUSHBACK_FUNCTIONS(GUEST_DECLARE)
PUSHBACK_ENTRIES(GUEST_DECLARE_AT)
extern const GuestFunctionList title_fighters_pushback_functions;
extern const GuestFunctionList title_fighters_pushback_entries_functions;
