// Ranking text pictures: the records and ranking screens paint rank labels,
// initials, win counts and packed-decimal scores from a glyph sheet into
// 8-bit TIM2 work pictures, cell by cell; a picture request later copies the
// finished pictures into the screen's textures.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"

// Title tables and guest globals.
enum : guest_addr {
    GLYPH_TABLE = 0x2D1E08,          // 80 x u32 glyph words (x in bits 0-7, y in bits 8-15)
    GLYPH_INITIALS_TABLE = 0x2D1CA0, // u32 glyph words by initials character (56 entries)
    GLYPH_DIGITS_TABLE = 0x2D1DB0,   // 11 x {u32 x, u32 y}: digits 0-9 and the blank
    RANK_LABEL_TABLE = 0x2F53C4,     // u32 addresses of 4-character rank labels
    RANKING_WORD_CELLS = 0x2D1F46,   // characters of cells 10-12 (at + cell number)
    WINS_WORD = 0x2D1F48,            // 4 characters
    SCORE_ROW_TABLE = 0x2D1D80,      // u8 by line: the score's cell row
    RANKING_TABLE_0 = 0x6749A0,      // 24-byte ranking records by ranking mode
    RANKING_TABLE_1 = 0x675400,
    RANKING_TABLE_2 = 0x5F8F80,
    GLYPH_SHEET_REORDERED = 0x5E9700, // u8: the sheet's CLUT was reordered once
};

enum : uint32_t {
    GLYPH_INITIALS_COUNT = 56,
    GLYPH_INDEX_COUNT = 80,
    GLYPH_BLANK = 0x1A, // blank of sets 0-2
    GLYPH_BLANK_SET3 = 0x4B,
    GLYPH_DIGIT_BLANK = 10,  // in the digits table
    RANKING_NAMES = 0x20000, // work pictures after the glyph sheet
    RANKING_SCORES = 0x30000,
    RANKING_PICTURE_WIDTH = 256,
    RANKING_PICTURE_HEIGHT = 128,
    RANKING_CELL = 16,
    RANKING_CELLS = 16,
    RANKING_RECORD_SIZE = 24,
    RANKING_RANK = 0,      // s8
    RANKING_FLAG = 7,      // u8
    RANKING_COUNT = 8,     // u8
    RANKING_INITIALS = 12, // 3 bytes
    RANKING_SCORE_HIGH = 16,
    RANKING_SCORE_LOW = 20,
    GAME_STATE_RANKING_MODE = 0xB5, // s8: 0, 1, 2
    RANKING_SCREEN_DATA = 0x9C,     // game-state word: the screen data (glyph sheet first)
    WINS_CELL = 32,
    WINS_WORD_PICTURE = 0x98,
    WINS_TENS_PICTURE = 0xA8,
    WINS_ONES_PICTURE = 0xC8,
    BCD_CLUT_BYTES = 0x400,
};

// Glyph lookup takes its arguments in registers: character in al, set in cl.
#define TITLE_GFX_RANKING_TEXT_PLANNED_FUNCTIONS(FN)                                                          \
    FN(tex_glyph_lookup, CDECL, 0)       /* glyph word; ecx kept */                                           \
    FN(tex_ranking_line_draw, CDECL, 2)  /* void (entry, negative: blank; line) */                            \
    FN(tex_bcd_number_draw, CDECL, 5)    /* void (high, low, picture file, columns, address of a row byte) */ \
    FN(tex_wins_pictures_draw, CDECL, 2) /* void (count, display record) */
TITLE_GFX_RANKING_TEXT_PLANNED_FUNCTIONS(GUEST_DECLARE)

// The glyph-table index of character c in glyph set s.
uint32_t glyph_index(uint8_t c, uint8_t s);
