// Where a hit lands and what it shows: the contact point between the attack
// box and the hurt box, the spark and shared hit effects of an attack, the
// standing, crouching and airborne hit animations, launch vectors and the
// air-combo test.
#pragma once

#include "title/fighters/lib/hit_fields.h"
#include "title/game/entries/fighter_library.h"

enum : guest_addr {
    CONTACT_UNIT_Y = 0x2CFD6C,  // f32 vertical factor of the y offset
    CONTACT_MIDPOINT = 0x2C7BC8, // f32
    LAUNCH_FACTOR_X = 0x2CFD74, // f32
    LAUNCH_FACTOR_Y = 0x2CFD70, // f32
    LAUNCH_SPEEDS = 0x2EBEE8,   // s16 by speed class
    // Two jump tables inside the title's code: hit effect kind 1-6 to the
    // effect class 1-4, and class to its spawner.
    HIT_EFFECT_KIND_JUMPS = 0x5F08C,
    HIT_EFFECT_CLASS_JUMPS = 0x5F0A4,
    // Fields.
    HO_REPORT_MODE = 3,      // u8
    HF_WORD_28 = 28,         // u16
    HF_ATTACK_BOX = 444,     // u16
    HF_HURT_BOX = 446,       // u16
    HF_EFFECT_COUNT = 573,   // u8
    HF_EFFECT_KIND = 574,    // u8
    HF_EFFECT_PREVIOUS = 575, // u8
    HF_AIR_COMBO_ABLE = 632, // u8 bit 0
    HF_AIR_COMBO_HITS = 646, // u8
    AE_SPARK_DIR = 8,
    AE_SPARK = 11, // s8, negative: none
};

enum : uint32_t {
    HIT_EFFECT_KINDS = 6,
    HIT_EFFECT_CLASSES = 4,
    HIT_EFFECT_REPEAT_LIMIT = 4,
    ANIM_GROUP_HIT = 13,
};

#define HIT_EFFECT_FUNCTIONS(FN)                                                     \
    FN(hit_contact_point, REGISTER, 0)   /* ecx attacker, edx defender, ebx out */  \
    FN(fighter_fx_hit_apply, CDECL, 1)   /* defender */                            \
    FN(hit_anim_ground_set, REGISTER, 0) /* ecx fighter */                         \
    FN(hit_anim_air_set, REGISTER, 0)    /* esi fighter */                         \
    FN(hit_effect_by_kind, REGISTER, 0)  /* ecx defender, eax hitting object */    \
    FN(hit_launch_velocity, REGISTER, 1) /* al class, edi out; direction */        \
    FN(hit_air_combo_check, REGISTER, 0) /* eax defender; eax 1 or 0 */
HIT_EFFECT_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_hit_effects_functions;

// A box of an object placed in the fight: centre and half-extents.
struct HitBoxPlaced {
    double cx, cy, w, h;
};
