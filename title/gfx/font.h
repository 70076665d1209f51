// The title font: built at start-up from the font bundle (a glyph-sheet
// texture and a font-information record), kept for the whole run and
// destroyed at exit. No drawing code of the title uses it afterwards; its
// loading, memory use and release follow the title.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"

// GfxFont (at 0x38ED68).
enum : uint32_t {
    FONT_SIZE_A = 0x00,     // f32
    FONT_INFO_A = 0x04,     // version 5
    FONT_INFO_B = 0x08,     // version 5
    FONT_SIZE_B = 0x0C,     // f32
    FONT_SCALE_X = 0x10,    // f32
    FONT_SCALE_Y = 0x14,    // f32
    FONT_HIGHEST = 0x24,    // u16
    FONT_MAP = 0x28,        // u32: 16-bit glyph numbers by character code
    FONT_FIRST_V4 = 0x2C,   // u16
    FONT_HIGHEST_V4 = 0x2E, // u16
    FONT_GLYPH_COUNT = 0x30,
    FONT_GLYPHS = 0x34,
    FONT_BUNDLE = 0x38, // XprBundle
    FONT_TEXTURE = 0x48,
    FONT_VB_A = 0x4C,
    FONT_VB_B = 0x50,
    FONT_VB_CURRENT = 0x54,
    FONT_VB_POSITION = 0x58, // f32
    FONT_OWNS_GLYPHS = 0x68, // glyph table and texture owned apart from the bundle
    FONT_PIXEL_SHADER = 0x6C,
    FONT_RECORD_SIZE = 0x70,
    FONT_DEFAULT_SIZE_BITS = 0x42100000, // 36.0f
    FONT_VB_BYTES = 0x1C000,
    FONT_COMBINER_BYTES = 240,
    // Font information record.
    FONT_INFO_VERSION = 0x00,
    FONT_V4_SIZE = 0x04,
    FONT_V4_WIDTH = 0x08,
    FONT_V4_HEIGHT = 0x0C,
    FONT_V4_FIRST = 0x14,
    FONT_V4_HIGHEST = 0x16,
    FONT_V4_GLYPHS = 0x1C,
    FONT_V4_GLYPH_SIZE = 24,
    FONT_V4_GLYPH_WORD = 18,
    FONT_V5_HIGHEST = 0x14,
    FONT_V5_MAP = 0x16,
};

inline constexpr guest_addr GFX_FONT = 0x38ED68;
inline constexpr guest_addr GFX_FONT_BUNDLE_NAME = 0x2D5FCC;
inline constexpr guest_addr FONT_CELL_MARGIN = 0x2C80A0; // f32 c: glyph rectangles are shrunk by it

// Entries the title's data does not place: their guest addresses come from
// the graphics address plan (gfx_plan.tsv). All thiscall with the font in ecx.
#define TITLE_GFX_FONT_PLANNED_FUNCTIONS(FN)                                     \
    FN(gfx_font_init, THISCALL, 0)          /* the font, in its initial state */ \
    FN(gfx_font_create, THISCALL, 1)        /* HRESULT: (bundle file name) */    \
    FN(gfx_font_shader_create, THISCALL, 0) /* 0 */                              \
    FN(gfx_font_destroy, THISCALL, 0)       /* 0 */                              \
    FN(gfx_font_dtor, THISCALL, 0)          /* void */
TITLE_GFX_FONT_PLANNED_FUNCTIONS(GUEST_DECLARE)
