// Fighter 1's visual effects: the fight-long companion that shows the
// fighter's per-frame effect animation (type 0), the pair of overlays glued
// to the fighter while its frames carry effect index 5 or 8 (type 1), and
// the three floor overlays of animation 22/1 (type 2).
#pragma once

#include "runtime/core/dispatch.h"
#include "title/effects/entries/visual_01_12.h"

inline constexpr guest_addr F01FX0_STATES = 0x2EED30;  // by +0x04
inline constexpr guest_addr F01FX1_STATES = 0x2EED40;  // by +0x04
inline constexpr guest_addr F01FX2_STATES = 0x2EED50;  // by +0x04
inline constexpr guest_addr F01FX_WORK_PTR = 0x337730; // u32: the running type-1 object's +0xD0
inline constexpr guest_addr F01FX_ZERO = 0x2C7B70;     // f32 ground offsets
inline constexpr guest_addr F01FX1_AIR_X = 0x2CFD7C;   // f32
inline constexpr guest_addr F01FX1_AIR_Y = 0x2CFCD4;   // f32
inline constexpr guest_addr F01FX2_SIDE = 0x2CFD80;    // f32

enum : guest_addr {
    F01FX1_OFFSET = 0xD0, // f32 x, then f32 y at +0xD4
    F01_OWNER_CUE_ANIM = 0x161,
};

#define TITLE_FIGHTER01_FXA_FUNCTIONS(FN)                                          \
    FN(fighter01_fxa_spawn_1, CDECL, 1)           /* (fighter): the companion */   \
    FN(fighter01_fxa_spawn_1_set_id, REGISTER, 0) /* object in eax */              \
    FN(fighter01_fxa_0_dispatch, CDECL, 1)                                         \
    FN(fighter01_fxa_0_init, CDECL, 1)                                             \
    FN(fighter01_fxa_0_follow, CDECL, 1)                                           \
    FN(fighter01_fxa_spawn_2, CDECL, 2) /* (fighter, variant): the pair */         \
    FN(fighter01_fxa_1_dispatch, CDECL, 1)                                         \
    FN(fighter01_fxa_1_init, CDECL, 1)                                             \
    FN(fighter01_fxa_1_follow, CDECL, 1)                                           \
    FN(fighter01_fxa_spawn_3, CDECL, 1) /* (fighter): the floor overlays */        \
    FN(fighter01_fxa_2_dispatch, CDECL, 1)                                         \
    FN(fighter01_fxa_2_init, CDECL, 1)                                             \
    FN(fighter01_fxa_2_follow, CDECL, 1)                                           \
    FN(fighter01_fxa_2_place, REGISTER, 0) /* object in eax */
TITLE_FIGHTER01_FXA_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_effects_fighter01_fxa_functions;
