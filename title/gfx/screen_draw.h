// Pre-transformed 2-D primitives: coloured and textured screen triangles and
// textured rectangles. Each draw brackets its one primitive with a begin step
// that saves and overrides two of the Direct3D library's state words, its
// stage 0 operations and its cull mode for flat drawing, and an end step
// that puts most of them back.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"
#include "title/core/entries/unassigned.h"

enum : guest_addr {
    GFX_DEVICE = 0x590340,   // the title's device pointer; 0: no device
    D3DLIB_RS_W1 = 0x292FF8, // dirty bits 0x1200
    D3DLIB_RS_W2 = 0x292FD0, // dirty bit 0x2000
    D3DLIB_CULL_MODE = 0x2930AC,
    // The bracket's title words.
    GFX_BRACKET_W1 = 0x38EDE4,
    GFX_BRACKET_W1_CHANGED = 0x38EDFC,
    GFX_BRACKET_W2_VALUE = 0x38EDD8, // comes with the title image
    GFX_BRACKET_W2_CHANGED = 0x38EDF8,
    GFX_BRACKET_COLOR_OP = 0x38EDF0,
    GFX_BRACKET_ALPHA_OP = 0x38EDE0,
    GFX_BRACKET_OPS_CHANGED = 0x38EDE8,
    GFX_BRACKET_CULL = 0x38EDF4,
    GFX_BRACKET_CULL_CHANGED = 0x38EDEC,
    GFX_SCREEN_SHIFT = 0x2C7BC8, // f32 H: depth scale and the rectangles' half-pixel shift
};

// ScreenTriangle (15 words): three {x, y, z, rhw}, then three colours.
// ScreenTriangleTex: the same vertices, then one colour and three (u, v)
// (19 words) or three colours and three (u, v) (21 words).
// ScreenRect (13 words): left, top, z, rhw, right, bottom, -, -, colour,
// u left, v top, u right, v bottom.
enum : uint32_t {
    RECT_LEFT = 0,
    RECT_TOP = 4,
    RECT_Z = 8,
    RECT_RHW = 12,
    RECT_RIGHT = 16,
    RECT_BOTTOM = 20,
    RECT_COLOUR = 32,
    RECT_U_LEFT = 36,
    RECT_V_TOP = 40,
    RECT_U_RIGHT = 44,
    RECT_V_BOTTOM = 48,
};

#define TITLE_GFX_SCREEN_DRAW_FUNCTIONS(FN)                               \
    FN(gfx_vertices_draw_c, CDECL, 1) /* (ScreenTriangleTex, 21 words) */ \
    FN(gfx_vertices_draw_d, CDECL, 1) /* (ScreenRect) */
TITLE_GFX_SCREEN_DRAW_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_gfx_screen_draw_functions;

#define TITLE_GFX_SCREEN_DRAW_PLANNED_FUNCTIONS(FN)                         \
    FN(gfx_vertices_draw_a, CDECL, 1)   /* (ScreenTriangle) */              \
    FN(gfx_vertices_draw_b, CDECL, 1)   /* (ScreenTriangleTex, 19 words) */ \
    FN(gfx_screen_draw_begin, CDECL, 1) /* (textured: bit 0) */             \
    FN(gfx_screen_draw_end, CDECL, 0)                                       \
    FN(gfx_tri_emit_colour, CDECL, 1)                                       \
    FN(gfx_tri_emit_tex_flat, CDECL, 1)                                     \
    FN(gfx_tri_emit_tex, CDECL, 1)                                          \
    FN(gfx_rect_emit_strip, CDECL, 1)
TITLE_GFX_SCREEN_DRAW_PLANNED_FUNCTIONS(GUEST_DECLARE)
