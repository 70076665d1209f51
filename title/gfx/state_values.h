// The render states that carry a plain value: texture-stage bindings and
// modes, view and projection matrices, the viewport, the clear colour, a
// tint colour, fog values, immediate blend settings and the render target.
// Each is stored in the title's cache (for gfx_render_state_get) and sent to
// the Direct3D library at once.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"

enum : guest_addr {
    GFX_STAGE_MODES = 0x34ACE8,    // 4 words: per-stage mode as passed
    GFX_STAGE_BINDINGS = 0x34ACF8, // 4 words: per-stage registration word as passed
    GFX_LAST_TEXTURE = 0x38ED40,   // texture index last bound
    GFX_COLOUR_A = 0x38ED5C,
    GFX_AMBIENT_COLOUR = 0x34A324, // read by model drawing
    GFX_FOG_COLOUR = 0x37DC80,
    GFX_FOG_START = 0x37DD20, // f32
    GFX_FOG_END = 0x37DC88,   // f32
    GFX_CLEAR_COLOUR = 0x32B798,
    GFX_VIEW_MATRIX = 0x37DC00,       // transform slot 33
    GFX_PROJECTION_MATRIX = 0x37DBC0, // transform slot 32
    GFX_VIEWPORT_RECORD = 0x34A34C,   // x, y, width, height (s32), min z, max z (f32)
    GFX_VIEWPORT_MATRIX = 0x37DC40,   // transform slot 34
    GFX_WORD_340 = 0x34BD14,
    GFX_WORD_340_COPY = 0x37DD18,
    GFX_TINT_COLOUR = 0x37D39C, // 4 floats r, g, b, a
    GFX_TINT_PACKED = 0x37DCC0,
    GFX_BACK_BUFFER = 0x38ED60, // the device's back-buffer surface
    // Texture records and palette slots (their owner: the texture module).
    GFX_TEXTURE_OBJECTS = 0x34BDA8, // + 212 x n: texture object of index n
    GFX_TEXTURE_RECORD_BYTES = 212,
    GFX_PALETTE_OBJECTS = 0x373960, // + 76 x p: palette object of slot p
    GFX_PALETTE_SLOT_BYTES = 76,
    // The title's jump tables and constants (its image).
    GFX_VALUE_INDEX = 0x1ED2B4,    // byte per state - 4
    GFX_VALUE_HANDLERS = 0x1ED26C, // 18 code addresses
    GFX_VALUE_SRC_FACTORS = 0x1ED318,
    GFX_VALUE_DST_INDEX = 0x1ED36C,
    GFX_VALUE_DST_FACTORS = 0x1ED340,
    GFX_VIEWPORT_SCALE = 0x2C7BC8, // f32, also the packing bias
    GFX_COLOUR_UNIT = 0x2D6008,    // f32: 1/255 of a channel
    GFX_COLOUR_ONE = 0x2C80A0,     // f32: at or above it a channel is 255
    GFX_COLOUR_ZERO = 0x2C7B70,    // f32: at or below it a channel is 0
    GFX_COLOUR_SCALE = 0x2CDE88,   // f32
};

enum : uint32_t {
    GFX_TEXTURE_LAST = 767,
    GFX_PALETTE_LAST = 511,
    GFX_RENDER_TARGET_BACK_BUFFER = 0xFFFFFFFF,
};

#define TITLE_GFX_STATE_VALUE_PLANNED_FUNCTIONS(FN)                                   \
    FN(gfx_state_value_set, CDECL, 2)     /* 1 (state, value) */                      \
    FN(gfx_colour_unpack, THISCALL, 1)    /* record in ecx; (packed): eax = record */ \
    FN(gfx_colour_pack, THISCALL, 0)      /* record in ecx: eax = packed A8R8G8B8 */  \
    FN(gfx_matrix_set_identity, CDECL, 1) /* void (matrix) */
TITLE_GFX_STATE_VALUE_PLANNED_FUNCTIONS(GUEST_DECLARE)

// The texture object of texture index n, or 0 when n is outside 1-767.
guest_addr gfx_texture_object(uint32_t n);
