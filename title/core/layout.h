// The small text engine of the title's fixed screens (loading, failure,
// menus): layout tables in the title's data give, per element, a position, a
// colour, a depth and a run of glyph codes, each glyph drawn as a textured
// quad with coordinates for a 512 x 512 texture. Also a measuring pass that
// finds where a marker of an element lies, a plain ASCII text drawer on the
// same glyphs and the one-line debug text.
//
// A layout table: byte 0 the element count, then the elements back to back.
// An element: a glyph gap byte; header codes ending with the position code
// (1: x, y big-endian u16, depth byte); body codes until code 0.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/unassigned.h"

enum : guest_addr {
    GLYPHS_MAIN = 0x3118D0,         // 16-byte glyph rectangles {u0, v0, u1, v1} (title data)
    GLYPHS_EXTENDED = 0x346000,     // the same, reached by body code 10 (title data)
    LAYOUT_DEPTH_SCALE = 0x2CF820,  // f32 (title data): depth byte x this ...
    LAYOUT_DEPTH_MATCH = 0x2CFD44,  // f32 (title data): ... equal to this, else the list's depth
    LAYOUT_PEN_ADVANCE = 0x338EA4,  // u32: x distance of the next glyph from the element x
    LAYOUT_PEN_LINE = 0x338EA8,     // u32: largest glyph height in the line
    TEXTURE_HANDLES = 0x5FC920,     // u32 per texture slot (the texture registry)
    FONT_TEXTURE_HANDLE = 0x600924, // u32 handle of the font texture
    SCREEN_DIM = 0x5FA282,          // u8: not 0 = the screen is dimmed
    LAYOUT_FADE = 0x5E96E0,         // fade block: +0 active, +4 direction, +8 colour
    DEBUG_TEXT_X = 0x311594,        // u32 (title data)
    DEBUG_TEXT_LINE = 0x311598,     // u32
};

// Header codes of an element. Code 1 (position) and 5 (spacing) are fixed;
// the others go through the title's jump table at 0x1DF37C, whose targets
// are handlers inside the title's code: this mapping of codes to handlers is
// ours. TODO: confirm it against the title image's jump table.
enum : uint8_t {
    LAYOUT_HDR_POSITION = 1,
    LAYOUT_HDR_TEXTURE_SLOT = 2,
    LAYOUT_HDR_TEXTURE_SIZE = 3,
    LAYOUT_HDR_ALPHA = 4,
    LAYOUT_HDR_SPACING = 5,
    LAYOUT_HDR_RED = 6,
    LAYOUT_HDR_GREEN = 7,
    LAYOUT_HDR_BLUE = 8,
    LAYOUT_HDR_LAST = 12, // 9-12: no effect

    // Body codes.
    LAYOUT_END = 0,
    LAYOUT_SET_X = 1,
    LAYOUT_NEW_LINE = 4,
    LAYOUT_SPACE = 5,
    LAYOUT_EXTENDED_GLYPH = 10,
    LAYOUT_SMALL_SPACE = 13,
    LAYOUT_RAISED_GLYPH = 0x3A,
};

enum : uint32_t {
    LAYOUT_TEXTURE_SIZE = 512,
    LAYOUT_SMALL_SPACE_WIDTH = 8,
    LAYOUT_RAISE = 2,
    LAYOUT_DIM_BASE = 0x60,
    DEBUG_TEXT_TOP = 10,
    DEBUG_TEXT_LINE_HEIGHT = 24,
    // An element or text longer than this is not one: the walk stops there
    // with a report instead of running through guest memory.
    LAYOUT_SCAN_LIMIT = 0x10000,
    RENDER_STATE_TEXTURE = 4,
};

// Guest functions, cdecl. The registered names are the title's other names
// for the routines: layout_text_draw finds a marker, layout_element_draw
// draws an ASCII text.
#define TITLE_LAYOUT_FUNCTIONS(FN)                                                                  \
    FN(layout_list_draw, CDECL, 4)    /* uint32 (table, x, y, depth f32): 0 */                      \
    FN(layout_text_draw, CDECL, 5)    /* int32 marker find (table, &x, &y, &spacing, n): 0 or -1 */ \
    FN(layout_element_draw, CDECL, 7) /* uint32 font text (text, x, y, depth, colour, tex w, tex h): 0 */
TITLE_LAYOUT_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_core_layout_functions;

// Host routines (no guest entry of their own).

// Draws the element at *cursor (a byte offset in table) and moves the cursor
// past it.
void layout_element_run(guest_addr table, int32_t x, int32_t y, float depth, uint32_t* cursor);
// The debug text: 0 restarts at the top line, else the text one line lower.
void debug_text_line(guest_addr text);

struct LayoutQuad {
    int32_t left, top, right, bottom;
    float u0, v0, u1, v1;
    float depth;
    uint32_t colour;
};
// One textured quad of the font texture.
void layout_quad_draw(const LayoutQuad& q);
// Red, green and blue each less amount, not below 0; alpha kept.
uint32_t layout_color_darken(uint32_t colour, int32_t amount);
// The colour as the screen's dim byte or the fade leave it.
uint32_t layout_color_adjust(uint32_t colour);
