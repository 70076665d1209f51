// Fighter 5's visual effects. Type 0 (id 0x400): five variants of sprites
// that follow the fighter or circle its projectile as satellites. Type 1
// (id 0x401): a marker pair placed at the fighter's target.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/effects/entries/visual_01_12.h"

inline constexpr guest_addr F05FX0_STATES = 0x2F0088;   // by +0x04
inline constexpr guest_addr F05FX0_INITS = 0x2F0098;    // by +0x20
inline constexpr guest_addr F05FX0_FRAMES = 0x2F00AC;   // by +0x20
inline constexpr guest_addr F05FX0_SUB_C0 = 0x2F00C0;   // by +0x05
inline constexpr guest_addr F05FX0_SUB_D0 = 0x2F00D0;   // by +0x05, from the ride
inline constexpr guest_addr F05FX0_SUB_E0 = 0x2F00E0;   // by +0x05
inline constexpr guest_addr F05FX0_CIRCLE_A = 0x2EFE88; // 32 x 8 bytes
inline constexpr guest_addr F05FX0_CIRCLE_B = 0x2EFF88;
inline constexpr guest_addr F05FX0_FRONT_HEIGHT = 0x2CDE98; // f32
inline constexpr guest_addr F05FX0_FLIGHT_SHARE = 0x2C7BC4; // f32 share of the distance flown a frame
inline constexpr guest_addr F05FX1_STATES = 0x2F00E8;       // by +0x04
inline constexpr guest_addr F05FX1_PLACES = 0x2F00F8;       // by +0x20
inline constexpr guest_addr F05FX1_OFFSET_BACK = 0x2CFCDC;  // f32, owner facing 0
inline constexpr guest_addr F05FX1_OFFSET_FRONT = 0x2CFDA8; // f32

enum : guest_addr {
    F05_OWNER_DRIFT = 0x64,  // f32 added to x by the riders
    F05_OWNER_FLAG = 0x22,   // u8
    F05_OWNER_FLOOR_CUE = 0x160,
    F05_OWNER_TARGET = 0x220,
    F05_OWNER_STATE = 0x1E4,
    F05_DISPLAY_118 = 0x118, // dword the followers copy
};

#define TITLE_FIGHTER05_FXA_FUNCTIONS(FN)                                                 \
    FN(fighter05_fxa_spawn_1, CDECL, 3) /* (fighter, variant, selector): object or 0 */   \
    FN(fighter05_fxa_spawn_2, CDECL, 3) /* (parent, variant, selector): object or 0 */    \
    FN(fighter05_fxa_0_dispatch, CDECL, 1)                                                \
    FN(fighter05_fxa_0_init, CDECL, 1)                                                    \
    FN(fighter05_fxa_0_frame_dispatch, CDECL, 1)                                          \
    FN(fighter05_fxa_0_init_front, CDECL, 1)                                              \
    FN(fighter05_fxa_0_init_at_owner, CDECL, 1)                                           \
    FN(fighter05_fxa_0_init_hidden_13, CDECL, 1)                                          \
    FN(fighter05_fxa_0_init_hidden_11, CDECL, 1)                                          \
    FN(fighter05_fxa_0_follow_frame, CDECL, 1)                                            \
    FN(fighter05_fxa_0_follow_tag, CDECL, 1)                                              \
    FN(fighter05_fxa_0_ride, CDECL, 1)                                                    \
    FN(fighter05_fxa_0_ride_entry2, CDECL, 1)                                             \
    FN(fighter05_fxa_0_sub_c0_dispatch, CDECL, 1)                                         \
    FN(fighter05_fxa_0_sub_e0_dispatch, CDECL, 1)                                         \
    FN(fighter05_fxa_0_wait_launch, CDECL, 1)                                             \
    FN(fighter05_fxa_0_fly, CDECL, 1)                                                     \
    FN(fighter05_fxa_0_circle_a, CDECL, 1)                                                \
    FN(fighter05_fxa_0_circle_b, CDECL, 1)                                                \
    FN(fighter05_fxa_0_wait_owner, CDECL, 1)                                              \
    FN(fighter05_fxa_0_play_out, CDECL, 1)                                                \
    FN(fighter05_fxa_spawn_3, CDECL, 1) /* (fighter): the marker pair */                  \
    FN(fighter05_fxa_1_dispatch, CDECL, 1)                                                \
    FN(fighter05_fxa_1_init, CDECL, 1)                                                    \
    FN(fighter05_fxa_1_play, CDECL, 1)                                                    \
    FN(fighter05_fxa_1_place, CDECL, 1)
TITLE_FIGHTER05_FXA_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_effects_fighter05_fxa_functions;
