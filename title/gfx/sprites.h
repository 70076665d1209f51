// Sprite drawing: one frame of a sprite set loaded in a sprite slot, each
// cell placed relative to a moving pen, optionally mirrored, brought into the
// slot's tile cache, cut into squares and drawn as two textured, flat-coloured
// screen triangles through the caller's 4 x 4 matrix.
//
// Typed host functions; their guest entries (arguments on the stack, cdecl)
// take addresses from the graphics address plan (gfx_plan.tsv).
#pragma once

#include <cstdint>

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"

inline constexpr guest_addr SPRITE_DEPTH_BIAS = 0x590810; // f32, 0.0 after every draw
inline constexpr guest_addr SPRITE_K = 0x2D6858;          // f32, texture units per texel of an atlas
inline constexpr guest_addr SPRITE_E = 0x2D685C;          // f32, texture-coordinate nudge
inline constexpr guest_addr SPRITE_A1 = 0x2C80A0;         // f32, step factor of wide cells
inline constexpr guest_addr SPRITE_A0 = 0x2C7B70;         // f32, x step factor of tall cells

enum : uint32_t {
    SPRITE_FLAG_MIRROR_X = 0x8000,
    SPRITE_FLAG_MIRROR_Y = 0x4000,
    SPRITE_STATE_TEXTURE = 4,  // render state: texture | palette slot << 16 on stage 0
    SPRITE_STATE_SWITCH = 108, // render state set to 1 for the draw
    SCREEN_TRI_TEX_WORDS = 19, // the flat ScreenTriangleTex form
    SCREEN_TRI_COLOUR = 12,    // word of the colour
    SCREEN_TRI_UV = 13,        // words of the first (u, v) pair
};

// 1 after drawing; 0 for a handle outside 1-16 or a free slot.
uint32_t sprite_draw(uint32_t handle, uint32_t frame, guest_addr matrix, uint32_t colour, uint32_t palette_base);
// Fills the triangle pair at t1 (t2 = t1 + 76) for the square at p0 (four
// 16-byte points) of side s with the entry's flags; t1's first (u, v) holds
// the square's texture origin.
void sprite_quad_build(guest_addr p0, guest_addr t1, guest_addr matrix, float side, int32_t flags);

// The guest entries of the routines above: each reads its stack arguments
// and calls the host function.
#define TITLE_GFX_SPRITE_PLANNED_FUNCTIONS(FN) \
    FN(sprite_draw, CDECL, 5) /* (handle, frame, matrix, colour, palette base) */
TITLE_GFX_SPRITE_PLANNED_FUNCTIONS(GUEST_DECLARE)
