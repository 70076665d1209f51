// 16-bit angles (0x10000 units to a full turn; only the low 16 bits count)
// with sine and cosine from the title's quarter-wave table, the conversions
// between slopes and angles, single-precision wrappers over the x87's
// transcendental instructions, and the graphics layer's entries to the C
// library's random numbers. Float results are left on the guest x87 stack.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/stages.h"

enum : guest_addr {
    GFX_SINE_TABLE = 0x3134F8,       // 0x4001 floats: sine of 0 .. a quarter turn
    GFX_ANGLE_A1 = 0x2C7B88,         // f64: radians -> 16-bit scale, first factor
    GFX_ANGLE_A8 = 0x2CF844,         // f32: the same for 8-bit angles
    GFX_ANGLE_S = 0x2D5D70,          // f64: second factor
    GFX_ANGLE_B = 0x2C7B78,          // f64: bias added before truncation
    GFX_RANDOM_SCALE = 0x2D27D8,     // f32: rand() -> float scale
    GFX_RADIANS_PER_UNIT = 0x2CDE80, // f64: radians per 16-bit angle unit
};

enum : uint32_t {
    GFX_QUARTER_TURN = 0x4000,
    GFX_SINE_ENTRIES = 0x4001,
};

// All cdecl; float arguments are single-precision words.
#define TITLE_GFX_ANGLE_FUNCTIONS(FN)                                        \
    FN(gfx_angle_sin, CDECL, 1)             /* st0 (angle) */                \
    FN(gfx_angle_cos, CDECL, 1)             /* st0 (angle) */                \
    FN(gfx_angle_from_xy, CDECL, 2)         /* eax 0-0xFFFF (y, x) */        \
    FN(gfx_angle8_from_xy, CDECL, 2)        /* eax 0-0xFF (y, x) */          \
    FN(rng_rand_int, CDECL, 0)              /* eax 0-32767 */                \
    FN(gfx_vec3_normalize_length, CDECL, 1) /* st0: the former length (v) */ \
    FN(gfx_rand_float, CDECL, 0)            /* st0 */                        \
    FN(gfx_atanf, CDECL, 1)                 /* st0 (x) */                    \
    FN(gfx_sinf, CDECL, 1)                  /* st0 (x) */                    \
    FN(gfx_powf, CDECL, 2)                  /* st0 (a, b): a to the power b */
TITLE_GFX_ANGLE_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_gfx_angle_functions;

// Entries the title's data does not place: their guest addresses come from
// the graphics address plan (gfx_plan.tsv).
#define TITLE_GFX_ANGLE_PLANNED_FUNCTIONS(FN)                 \
    FN(gfx_angle_tan, CDECL, 1)        /* st0 (angle) */      \
    FN(gfx_angle_from_slope, CDECL, 1) /* eax 0-0xFFFF (x) */ \
    FN(gfx_atan2f, CDECL, 2)           /* st0 (y, x) */       \
    FN(gfx_cosf, CDECL, 1)                                    \
    FN(gfx_tanf, CDECL, 1)                                    \
    FN(gfx_sqrtf, CDECL, 1)                                   \
    FN(gfx_floorf, CDECL, 1)                                  \
    FN(gfx_powf_fwd, CDECL, 2)                                \
    FN(gfx_srand, CDECL, 1) /* void (seed) */
TITLE_GFX_ANGLE_PLANNED_FUNCTIONS(GUEST_DECLARE)

// Table sine and cosine of a 16-bit angle (host form).
float gfx_table_sin(uint32_t angle);
float gfx_table_cos(uint32_t angle);
