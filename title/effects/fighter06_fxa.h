// Fighter 6's visual effects. Type 1 (id 0x501): a pose object with the
// fighter's look that throws ten shards on each tagged frame. Type 2 (id
// 0x502): a timed, optionally blinking after-image.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/effects/entries/visual_01_12.h"

inline constexpr guest_addr F06FX1_STATES = 0x2F0110;   // by +0x04
inline constexpr guest_addr F06FX1_INITS = 0x2F0120;    // by +0x20
inline constexpr guest_addr F06FX1_FRAMES = 0x2F0170;   // by +0x20
inline constexpr guest_addr F06FX1_SHARDS_B = 0x2F0130; // {f32 x offset, f32 x speed} by +0x21
inline constexpr guest_addr F06FX1_SHARDS_C = 0x2F0140; // {f32 x offset, f32 y offset, f32 x speed}
inline constexpr guest_addr F06FX1_A_OFFSET_0 = 0x2CFDB0; // f32 by +0x22
inline constexpr guest_addr F06FX1_A_OFFSET_1 = 0x2CFDB4;
inline constexpr guest_addr F06FX1_A_SPEED_0 = 0x2CFDAC;
inline constexpr guest_addr F06FX1_A_SPEED_1 = 0x2CFD08;
inline constexpr guest_addr F06FX2_STATES = 0x2F0180;   // by +0x04

enum : guest_addr {
    F06_OWNER_STRUCK = 0x1B3,
    F06_OWNER_PAUSE = 0x1B4,
};

#define TITLE_FIGHTER06_FXA_FUNCTIONS(FN)                                            \
    FN(fighter06_fxa_spawn_1, CDECL, 1)        /* (fighter): the pose object, or 0 */ \
    FN(fighter06_fxa_spawn_2, REGISTER, 0)     /* parent in esi: ten shards */        \
    FN(fighter06_fxa_1_dispatch, CDECL, 1)                                           \
    FN(fighter06_fxa_1_start, CDECL, 1)                                              \
    FN(fighter06_fxa_1_frame_dispatch, CDECL, 1)                                     \
    FN(fighter06_fxa_1_init_burst, CDECL, 1)                                         \
    FN(fighter06_fxa_1_init_shard_a, CDECL, 1)                                       \
    FN(fighter06_fxa_1_init_shard_b, CDECL, 1)                                       \
    FN(fighter06_fxa_1_init_shard_c, CDECL, 1)                                       \
    FN(fighter06_fxa_1_burst, CDECL, 1)                                              \
    FN(fighter06_fxa_1_fly, CDECL, 1)                                                \
    FN(fighter06_fxa_1_init_pose, CDECL, 1)                                          \
    FN(fighter06_fxa_1_free, CDECL, 1)                                               \
    FN(fighter06_fxa_1_play_free, CDECL, 1)                                          \
    FN(fighter06_fxa_spawn_3, CDECL, 3) /* (fighter, blink, duration): object or 0 */ \
    FN(fighter06_fxa_2_dispatch, CDECL, 1)                                           \
    FN(fighter06_fxa_2_init, CDECL, 1)                                               \
    FN(fighter06_fxa_2_linger, CDECL, 1)
TITLE_FIGHTER06_FXA_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_effects_fighter06_fxa_functions;
