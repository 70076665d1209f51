// Plain rectangles on the screen: a textured rectangle described by a
// display record, one taken from a four-vertex record of the screens, and
// the screen fade's rectangle, whose edges follow the screen offsets. The
// first two hand a QuadCorners block to the graphics layer, at the depth of
// the point (0, 0, -z) projected through the current view.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/unassigned.h"
#include "title/core/layout.h"

enum : guest_addr {
    IMAGE_SLOTS = 0x675620,          // s8 per image index: registration slot, -1 = not registered
    FADE_TEMPLATE = 0x2E95D8,        // 4 vertices {x, y, z, colour} (title data)
    FADE_COLOUR_WORD = 0x5E96E8,     // u32 ARGB, word +8 of the fade block
    FADE_HOLD = 0x65688C,            // u8, not 0: no fade quad
    SCREEN_OFFSET_X_ADDR = 0x6009A8, // f32
    SCREEN_OFFSET_Y_ADDR = 0x5E96F8, // f32
    // Constants (f32, title data).
    QUAD_OFFSET_THRESHOLD = 0x2C7B70,
    QUAD_HALF = 0x2C7BC8,
    QUAD_CENTRE_X = 0x2C7BB0,
    QUAD_CENTRE_Y = 0x2CDDF4,
    QUAD_UV_IN = 0x2CB818,
    QUAD_UV_OUT = 0x2CB898,
    QUAD_V_BASE = 0x2C80A0,
};

enum : uint32_t {
    IMAGE_INDEX_LIMIT = 896 * 4, // bytes of the slot table
    IMAGE_SWIZZLED_COPY = 0x911, // re-laid out before every draw
    QUAD_CORNERS_WORDS = 13,
    QUAD_SCRATCH_BYTES = 72,
    FADE_VERTEX_SIZE = 16,
    STEP_UNQUANTISED = 4, // the game-state step that keeps texture coordinates as they are
};

// Display record offsets (the object display block +0xEC has this layout).
enum : guest_addr {
    QUAD_RECORD_IMAGE = 0x00,
    QUAD_RECORD_X = 0x04,
    QUAD_RECORD_Y = 0x08,
    QUAD_RECORD_Z = 0x0C,
    QUAD_RECORD_SCALE_X = 0x10,
    QUAD_RECORD_SCALE_Y = 0x14,
    QUAD_RECORD_UV = 0x18, // u0, v0, u1, v1
};

// object_texture_draw (display record, centred) -> eax 0; preserves esi.
#define TITLE_SCREEN_QUAD_FUNCTIONS(FN) FN(object_texture_draw, CDECL, 2)
TITLE_SCREEN_QUAD_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_core_screen_quad_functions;

// Host routines (no guest entry of their own).
// The rectangle from vertex 0 and 3 of a 28-byte-vertex record, image index.
void quad_texture_draw(guest_addr vertices, uint32_t image);
// The fade rectangle, unless the fade hold byte is set.
void screen_overlay_quad_draw();

// The texture handle of an image; false while it is not registered (or the
// index lies outside the slot table).
bool image_texture_handle(uint32_t image, uint32_t* handle);
