// Untextured screen rectangles with a colour per corner (the HUD's bars,
// panels and colour layers), the opaque colour state of the HUD and screen
// code, and the title's default present.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"
#include "title/core/entries/unassigned.h"

// QuadRecord: four corners of {x, y, z, colour 0xAARRGGBB}, in strip order
// top-left, bottom-left, top-right, bottom-right; only corner 0's z is read.
enum : uint32_t {
    QUAD_CORNER_BYTES = 16,
    QUAD_RECORD_BYTES = 64,
    QUAD_X = 0,
    QUAD_Y = 4,
    QUAD_Z = 8,
    QUAD_COLOUR = 12,
    // ScreenTriangle: three vertices {x, y, z, rhw}, then three colours.
    SCREEN_TRIANGLE_BYTES = 60,
    SCREEN_TRIANGLE_COLOURS = 48,
};

enum : guest_addr {
    GFX_QUAD_MIN_SIZE = 0x2C80A0, // f32: smaller widths and heights become 1.0
    GFX_CHANNEL_SCALE = 0x2CDE88, // f32
};

#define TITLE_GFX_SCREEN_QUAD_FUNCTIONS(FN)                                           \
    FN(gfx_quad_draw, CDECL, 2)            /* void (not read, quad) */                \
    FN(gfx_rect_draw, CDECL, 9)            /* void (x, y, z, w, h, tl, tr, bl, br) */ \
    FN(gfx_colour_state_set_rgb, CDECL, 3) /* void (r, g, b floats) */
TITLE_GFX_SCREEN_QUAD_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_gfx_screen_quad_functions;

#define TITLE_GFX_SCREEN_QUAD_PLANNED_FUNCTIONS(FN) FN(gfx_present_default, CDECL, 0) /* 1 */
TITLE_GFX_SCREEN_QUAD_PLANNED_FUNCTIONS(GUEST_DECLARE)
