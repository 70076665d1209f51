#include <gtest/gtest.h>

#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/gfx/ranking_text.h"
#include "title/gfx/tim2_pictures.h"

namespace {

enum : uint32_t {
    BLANK_CELL = 12 + 6 * 16 + 1,  // the sheet value at glyph (0xC0, 0x60)
    PLURAL_CELL = 14 + 3 * 16 + 1, // at (0xE0, 0x30)
    DIGIT_ROW = 7,
};

// Screen data: an 8-bit 256 x 128 glyph sheet whose 16 x 16 cell (cx, cy)
// holds the value 16 cy + cx + 1, so a drawn cell tells which glyph it shows.
// Glyph index i lies at cell (i % 16, i / 16); digit d at (d, 7).
struct RankingFixture {
    TitleGuest g;
    guest_addr data = 0;

    RankingFixture()
    {
        g.write_table32(TIM2_BITS_PER_PIXEL_TABLE, {0, 16, 24, 32, 4, 8});
        g.write_table32(TIM2_CLUT_COLOURS_TABLE, {0, 0, 0, 0, 32, 256});
        data = g.alloc(0x40000);
        g.write32(g.game_state_block() + RANKING_SCREEN_DATA, data);
        g.write32(data, TIM2_MAGIC);
        const guest_addr p = data + 16;
        g.write32(p + TIM2_PIC_TOTAL_SIZE, 48 + 0x8000 + 0x400);
        g.write32(p + TIM2_PIC_CLUT_SIZE, 0x400);
        g.write32(p + TIM2_PIC_IMAGE_SIZE, 0x8000);
        g.write16(p + TIM2_PIC_HEADER_SIZE, 48);
        g.write8(p + TIM2_PIC_CLUT_TYPE, 0x83); // already in linear order
        g.write8(p + TIM2_PIC_IMAGE_TYPE, 5);
        g.write16(p + TIM2_PIC_WIDTH, 256);
        g.write16(p + TIM2_PIC_HEIGHT, 128);
        for (uint32_t y = 0; y < 128; y++)
            for (uint32_t x = 0; x < 256; x++)
                g.write8(data + 64 + 256 * y + x, (uint8_t)(16 * (y / 16) + x / 16 + 1));
        for (uint32_t i = 0; i < 0x400; i++)
            g.write8(data + 64 + 0x8000 + i, (uint8_t)i);
        for (uint32_t i = 0; i < GLYPH_INDEX_COUNT; i++)
            g.write32(GLYPH_TABLE + 4 * i, (i / 16 * 16) << 8 | (i % 16 * 16));
        for (uint32_t c = 0; c < GLYPH_INITIALS_COUNT; c++) // initial c shows glyph c + 20
            g.write32(GLYPH_INITIALS_TABLE + 4 * c, guest_ld32(GLYPH_TABLE + 4 * (c + 20)));
        for (uint32_t d = 0; d <= 10; d++)
            g.write_table32(GLYPH_DIGITS_TABLE + 8 * d, {16 * d, 16 * DIGIT_ROW});
        g.write8(GLYPH_SHEET_REORDERED, 1);
    }
    // The value of cell (cx, cy) of a work picture built at data + offset.
    uint32_t cell(uint32_t offset, uint32_t cx, uint32_t cy)
    {
        return guest_ld8(data + offset + 64 + 256 * 16 * cy + 16 * cx);
    }
    std::vector<uint32_t> line(uint32_t offset, uint32_t cy, uint32_t cells)
    {
        std::vector<uint32_t> v;
        for (uint32_t cx = 0; cx < cells; cx++)
            v.push_back(cell(offset, cx, cy));
        return v;
    }
};

} // namespace

TEST(title_ranking_text, glyph_sets)
{
    static const struct {
        uint8_t c, set;
        uint32_t index;
    } cases[] = {
        {'7', 0, 7},    {'h', 0, 0x18}, {'s', 0, 0x14}, {'x', 0, 0x1A}, {7, 1, 0x11},   {10, 1, 0x1A},  {0x1B, 1, 0x38},
        {'C', 1, 0x20}, {'S', 2, 0x3F}, {'Q', 2, 0x1A}, {10, 3, 0x4B},  {'W', 3, 0x4C}, {'Q', 3, 0x4B}, {'0', 4, 0x1A},
    };
    TitleGuest g;
    for (uint32_t i = 0; i < GLYPH_INDEX_COUNT; i++)
        g.write32(GLYPH_TABLE + 4 * i, 0x1000 + i);
    for (const auto& c : cases) {
        EXPECT_EQ(glyph_index(c.c, c.set), c.index) << c.c << " set " << int(c.set);
        guest_cpu()->eax = 0x12345600 | c.c;
        guest_cpu()->ecx = 0xABCDEF00 | c.set;
        EXPECT_EQ(g.call_cdecl(tex_glyph_lookup), 0x1000 + c.index);
        EXPECT_EQ(guest_cpu()->ecx, 0xABCDEF00 | c.set);
    }
}

TEST(title_ranking_text, ranking_lines)
{
    for (int8_t mode : {0, 1}) {
        RankingFixture f;
        guest_st8(game_state() + GAME_STATE_RANKING_MODE, (uint8_t)mode);
        const guest_addr table = mode == 0 ? RANKING_TABLE_0 : RANKING_TABLE_1;
        const guest_addr r = table + RANKING_RECORD_SIZE * 3;
        const guest_addr label = f.g.alloc(8);
        f.g.write_string(label, "2nd ");
        f.g.write32(RANK_LABEL_TABLE + 4 * 1, label);
        f.g.write8(r + RANKING_RANK, 1);
        f.g.write_bytes(r + RANKING_INITIALS, {3, 60, 0});
        f.g.write8(r + RANKING_FLAG, 0);
        f.g.write8(r + RANKING_COUNT, 25);
        f.g.write32(r + RANKING_SCORE_HIGH, 0x001);
        f.g.write32(r + RANKING_SCORE_LOW, 0);
        f.g.write_string(RANKING_WORD_CELLS + 10, "WIN");
        f.g.write8(SCORE_ROW_TABLE + 2, 5);
        f.g.call_cdecl(tex_ranking_line_draw, {3, 2});
        const std::vector<uint32_t> names = {
            2 + 1,      0x16 + 1, 0x17 + 1, 0x1A + 1, // "2nd " through set 0
            23 + 1,     0x1A + 1, 20 + 1,             // initials 3, 60 (beyond the table: blank), 0
            BLANK_CELL, 0x0C + 1, 0x0F + 1,           // flag 0; count 25
            0x3C + 1,   0x3D + 1, 0x3E + 1, PLURAL_CELL, 0};
        EXPECT_EQ(f.line(RANKING_NAMES, 2, 15), names) << "mode " << int(mode);
        EXPECT_EQ(guest_ld8(f.data + RANKING_NAMES + 64 + 0x8000 + 5), 5u); // the sheet's CLUT
        if (mode == 1) {
            EXPECT_EQ(guest_ld32(f.data + RANKING_SCORES), 0u); // no score picture on mode 1
            continue;
        }
        // 0x001, 0x00000000: two blanks, then 1 and eight 0s, on row 5.
        std::vector<uint32_t> score(11, 16 * DIGIT_ROW + 1);
        score[0] = score[1] = 16 * DIGIT_ROW + 10 + 1;
        score[2] = 16 * DIGIT_ROW + 1 + 1;
        EXPECT_EQ(f.line(RANKING_SCORES, 5, 11), score);
    }

    // A negative entry blanks the line in both pictures.
    RankingFixture f;
    f.g.call_cdecl(tex_ranking_line_draw, {0xFFFFFFFF, 4});
    EXPECT_EQ(f.line(RANKING_NAMES, 4, 16), std::vector<uint32_t>(16, BLANK_CELL));
    EXPECT_EQ(f.line(RANKING_SCORES, 4, 16), std::vector<uint32_t>(16, BLANK_CELL));
    EXPECT_EQ(f.cell(RANKING_NAMES, 0, 3), 0u);
}

TEST(title_ranking_text, bcd_numbers)
{
    RankingFixture f;
    const guest_addr row = f.g.alloc(4);
    static const struct {
        uint32_t high, low;
        int32_t columns;
        std::vector<uint32_t> digits; // 10 = blank
    } cases[] = {
        {0, 0, 16, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 0}},
        {0x123, 0x04050607, 16, {1, 2, 3, 0, 4, 0, 5, 0, 6, 0, 7}},
        {0, 0x00900001, 4, {10, 10, 10, 10, 10, 9, 0, 0, 0, 0, 1}}, // wraps onto three rows
    };
    const guest_addr d = f.g.alloc(TIM2D_SIZE);
    f.g.write8(row, 1);
    for (const auto& c : cases) {
        f.g.call_cdecl(tex_tim2_header_build, {d, f.data + RANKING_SCORES, 256, 128, 8});
        f.g.call_cdecl(tex_bcd_number_draw, {c.high, c.low, f.data + RANKING_SCORES, (uint32_t)c.columns, row});
        for (uint32_t i = 0; i < 11; i++) {
            const uint32_t cx = i % (uint32_t)c.columns, cy = i / (uint32_t)c.columns + 1;
            EXPECT_EQ(f.cell(RANKING_SCORES, cx, cy), 16 * DIGIT_ROW + c.digits[i] + 1)
                << std::hex << c.low << " " << i;
        }
        EXPECT_EQ(guest_ld8(f.data + RANKING_SCORES + 64 + 0x8000 + 0x3FF), 0xFFu); // 0x400 CLUT bytes
    }
    // No columns: no digit is drawn.
    f.g.call_cdecl(tex_tim2_header_build, {d, f.data + RANKING_SCORES, 256, 128, 8});
    for (uint32_t i = 0; i < 0x8000; i++)
        f.g.write8(f.data + RANKING_SCORES + 64 + i, 0);
    f.g.call_cdecl(tex_bcd_number_draw, {0, 1, f.data + RANKING_SCORES, 0, row});
    EXPECT_EQ(f.cell(RANKING_SCORES, 0, 1), 0u);
}
