// The layout text engine on small synthetic tables and glyph rectangles,
// with the quads caught at the graphics layer's vertex call.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/core/layout.h"

namespace {

struct Quad {
    float x0, y0, z0, w0, x1, y1, z1, w1;
    uint32_t colour;
    float u0, v0, u1, v1;
};

struct LayoutBench {
    TitleGuest g;
    ServiceFakes fakes{g};
    std::vector<Quad> quads;

    LayoutBench()
    {
        fakes.add({TITLE_SERVICE(gfx_render_state_set, CDECL, 2), TITLE_SERVICE(gfx_vertices_draw_d, CDECL, 1)});
        fakes.on_call("gfx_vertices_draw_d", [this](const FakeCall& c) {
            Quad q;
            guest_read(&q, c.args[0], sizeof q);
            quads.push_back(q);
        });
        glyph(GLYPHS_MAIN, 'A', {0, 0, 10, 12});
        glyph(GLYPHS_MAIN, 'B', {20, 0, 26, 16});
        glyph(GLYPHS_MAIN, 'C', {30, 4, 38, 9});
        glyph(GLYPHS_MAIN, 0x3A, {40, 0, 44, 8});
        glyph(GLYPHS_EXTENDED, 7, {100, 200, 116, 232});
        g.writef32(LAYOUT_DEPTH_SCALE, 0.5f);
        g.writef32(LAYOUT_DEPTH_MATCH, 2.0f);
        g.write32(FONT_TEXTURE_HANDLE, 0xF0F0);
        g.write8(SCREEN_DIM, 0);
        g.write32(LAYOUT_FADE, 0);
        g.write32(LAYOUT_PEN_ADVANCE, 0);
        g.write32(LAYOUT_PEN_LINE, 0);
    }
    void glyph(guest_addr table, uint32_t n, std::initializer_list<uint32_t> rect)
    {
        g.write_table32(table + 16 * n, rect);
    }
    guest_addr table(std::initializer_list<uint8_t> bytes)
    {
        const guest_addr t = g.alloc((uint32_t)bytes.size() + 16);
        g.write_bytes(t, bytes);
        return t;
    }
    // left, top, right, bottom of quad i.
    std::vector<float> rect(size_t i) const
    {
        const Quad& q = quads.at(i);
        return {q.x0, q.y0, q.x1, q.y1};
    }
};

uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

} // namespace

TEST(title_layout, empty_table_draws_nothing)
{
    LayoutBench b;
    EXPECT_EQ(b.g.call_cdecl(gfn::layout_list_draw, {b.table({0}), 0, 15, bits(1.0f)}), 0u);
    EXPECT_TRUE(b.fakes.order().empty());
}

TEST(title_layout, elements_place_their_glyphs)
{
    LayoutBench b;
    const guest_addr t = b.table({
        2,
        // Element 1: gap 1; texture slot 3, an unknown byte, alpha 0x80, red 0x10, spacing 7,
        // position (0x0102, 3) with depth byte 4.
        1,
        LAYOUT_HDR_TEXTURE_SLOT,
        3,
        0xFF,
        LAYOUT_HDR_ALPHA,
        0x80,
        LAYOUT_HDR_RED,
        0x10,
        LAYOUT_HDR_SPACING,
        7,
        LAYOUT_HDR_POSITION,
        0x01,
        0x02,
        0x00,
        0x03,
        4,
        'A',
        'B',
        LAYOUT_NEW_LINE,
        6,
        'C',
        LAYOUT_RAISED_GLYPH,
        LAYOUT_SPACE,
        'A',
        LAYOUT_SMALL_SPACE,
        'A',
        LAYOUT_SET_X,
        0x00,
        0x50,
        9,
        9,
        9,
        'A',
        LAYOUT_EXTENDED_GLYPH,
        7,
        LAYOUT_END,
        // Element 2: gap 0, position (5, 6), depth byte 3 (its depth 1.5 is not the match value).
        0,
        LAYOUT_HDR_POSITION,
        0,
        5,
        0,
        6,
        3,
        'A',
        LAYOUT_END,
    });
    EXPECT_EQ(b.g.call_cdecl(gfn::layout_list_draw, {t, 10, 20, bits(9.0f)}), 0u);
    static const std::vector<float> want[] = {
        {268, 23, 278, 35}, {279, 23, 285, 39}, // A, B on the first line
        {268, 45, 276, 50},                     // C: y + 6 + the larger height 16
        {277, 43, 281, 51},                     // raised by 2
        {289, 45, 299, 57}, {308, 45, 318, 57}, // after the spacing and the small space
        {116, 45, 126, 57},                     // absolute x 80, the advance kept
        {127, 45, 143, 77},                     // extended glyph 7
        {15, 26, 25, 38},                       // element 2: fresh pen, list origin
    };
    ASSERT_EQ(b.quads.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); i++)
        EXPECT_EQ(b.rect(i), want[i]) << "quad " << i;
    EXPECT_EQ(b.quads[0].colour, 0x8010FFFFu);
    EXPECT_EQ(b.quads[8].colour, 0xFFFFFFFFu);
    EXPECT_EQ(b.quads[0].z0, 2.0f);
    EXPECT_EQ(b.quads[0].z1, 2.0f);
    EXPECT_EQ(b.quads[0].w0, 1.0f);
    EXPECT_EQ(b.quads[8].z0, 9.0f) << "the list's depth";
    EXPECT_EQ(b.quads[7].u0, 100.0f / 512);
    EXPECT_EQ(b.quads[7].v1, 232.0f / 512);
    EXPECT_EQ(guest_ld32(LAYOUT_PEN_ADVANCE), 0u);
    EXPECT_EQ(guest_ld32(LAYOUT_PEN_LINE), 0u);
    for (size_t i = 0; i < b.fakes["gfx_render_state_set"].count(); i++)
        EXPECT_EQ(b.fakes["gfx_render_state_set"].call(i).args, (std::vector<uint32_t>{4, 0xF0F0}));
}

TEST(title_layout, dim_and_fade_colours)
{
    static const struct {
        uint8_t dim;
        uint32_t active, direction, fade;
        uint32_t colour;
    } cases[] = {
        {0x20, 1, 1, 0x80000000, 0xFF7F7F7F}, // the dim byte wins over the fade
        {0xA0, 0, 0, 0, 0xFF000000},          // channels stop at 0
        {0, 1, 1, 0x80000000, 0x7FFFFFFF},    {0, 1, 0, 0x40000000, 0x40FFFFFF},
        {0, 1, 2, 0x40000000, 0x00FFFFFF},    {0, 0, 1, 0x80000000, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        LayoutBench b;
        b.g.write8(SCREEN_DIM, c.dim);
        b.g.write_table32(LAYOUT_FADE, {c.active, c.direction, c.fade});
        const guest_addr text = b.g.alloc(8);
        b.g.write_string(text, "1");
        b.g.call_cdecl(gfn::layout_element_draw, {text, 0, 0, 0, 0xFFFFFFFF, 512, 512});
        ASSERT_EQ(b.quads.size(), 1u);
        EXPECT_EQ(b.quads[0].colour, c.colour) << (int)c.dim << " " << c.direction;
    }
}

TEST(title_layout, marker_positions)
{
    static const struct {
        const char* name;
        std::vector<uint8_t> table;
        uint32_t n;
        uint32_t result;
        bool written;
        int32_t x, y, spacing;
    } cases[] = {
        {"first marker", {2, 5, 9, 1, 0, 100, 0, 50, 4, 'A', 5, 'B', 5, 0}, 0, 0, true, 112, 62, 9},
        {"second marker", {2, 5, 9, 1, 0, 100, 0, 50, 4, 'A', 5, 'B', 5, 0}, 1, 0, true, 129, 66, 9},
        {"past the last marker", {2, 5, 9, 1, 0, 100, 0, 50, 4, 'A', 5, 'B', 5, 0}, 2, 0, false, 0, 0, 0},
        {"no spacing code", {2, 1, 0, 100, 0, 50, 4, 'A', 5, 0}, 0, 0xFFFFFFFF, false, 0, 0, 0},
        {"new line adds the line height only", {0, 5, 3, 1, 0, 10, 0, 20, 0, 'A', 4, 6, 5, 0}, 0, 0, true, 10, 32, 3},
        {"absolute x keeps the advance",
         {0, 5, 3, 1, 0, 10, 0, 20, 0, 'A', 1, 0, 40, 0, 0, 0, 5, 0},
         0,
         0,
         true,
         50,
         32,
         3},
    };
    for (const auto& c : cases) {
        LayoutBench b;
        const guest_addr t = b.g.alloc(64), out = b.g.alloc(16);
        b.g.write_bytes(t, c.table.data(), c.table.size());
        b.g.write_table32(out, {0xAAAA, 0xBBBB, 0xCCCC});
        EXPECT_EQ(b.g.call_cdecl(gfn::layout_text_draw, {t, out, out + 4, out + 8, c.n}), c.result) << c.name;
        if (c.written) {
            EXPECT_EQ((int32_t)guest_ld32(out), c.x) << c.name;
            EXPECT_EQ((int32_t)guest_ld32(out + 4), c.y) << c.name;
            EXPECT_EQ((int32_t)guest_ld32(out + 8), c.spacing) << c.name;
        } else {
            EXPECT_EQ(guest_ld32(out), 0xAAAAu) << c.name;
            EXPECT_EQ(guest_ld32(out + 8), 0xCCCCu) << c.name;
        }
        EXPECT_TRUE(b.quads.empty());
    }
}

TEST(title_layout, ascii_text)
{
    static const struct {
        const char* text;
        std::vector<std::vector<float>> rects;
    } cases[] = {
        // Digits 1 and 2 (main 17, 18), the comma (main 149) 2 lower and 2 taller.
        {"1,2", {{30, 40, 40, 52}, {40, 42, 45, 50}, {45, 40, 55, 52}}},
        {"a~b", {{30, 40, 40, 52}, {40, 40, 50, 52}}}, // nothing for the tilde
        {"#", {{32, 41, 52, 57}}},                     // extended 146: inset 2, drop 1
        {" ", {{30, 40, 54, 64}}},                     // the fixed space rectangle
    };
    for (const auto& c : cases) {
        LayoutBench b;
        for (uint32_t n : {17u, 18u, 52u, 53u})
            b.glyph(GLYPHS_MAIN, n, {0, 0, 10, 12});
        b.glyph(GLYPHS_MAIN, 149, {0, 0, 5, 6});
        b.glyph(GLYPHS_EXTENDED, 146, {0, 0, 18, 15});
        const guest_addr text = b.g.alloc(16);
        b.g.write_string(text, c.text);
        EXPECT_EQ(b.g.call_cdecl(gfn::layout_element_draw, {text, 30, 40, bits(0.5f), 0xFFFFFFFF, 512, 256}), 0u);
        ASSERT_EQ(b.quads.size(), c.rects.size()) << c.text;
        for (size_t i = 0; i < c.rects.size(); i++)
            EXPECT_EQ(b.rect(i), c.rects[i]) << c.text << " " << i;
        EXPECT_EQ(b.quads[0].z0, 0.5f);
    }
    // Texture coordinates by the sizes given.
    LayoutBench b;
    b.glyph(GLYPHS_MAIN, 16, {64, 32, 96, 64});
    const guest_addr text = b.g.alloc(8);
    b.g.write_string(text, "0");
    b.g.call_cdecl(gfn::layout_element_draw, {text, 0, 0, 0, 0xFFFFFFFF, 512, 256});
    EXPECT_EQ(b.quads.at(0).u0, 0.125f);
    EXPECT_EQ(b.quads.at(0).v0, 0.125f);
    EXPECT_EQ(b.quads.at(0).u1, 0.1875f);
    EXPECT_EQ(b.quads.at(0).v1, 0.25f);
}

TEST(title_layout, debug_text_lines)
{
    TitleGuest g;
    ServiceFakes fakes(g);
    fakes.add({TITLE_SERVICE(layout_element_draw, CDECL, 7)});
    g.write32(DEBUG_TEXT_X, 12);
    g.write32(DEBUG_TEXT_LINE, 500);
    g.run_host([] {
        debug_text_line(0);
        debug_text_line(0x400000);
        debug_text_line(0x400010);
    });
    ASSERT_EQ(fakes.count("layout_element_draw"), 2u);
    EXPECT_EQ(fakes["layout_element_draw"].call(0).args,
              (std::vector<uint32_t>{0x400000, 12, 34, 0, 0xFFFFFFFF, 512, 512}));
    EXPECT_EQ(fakes["layout_element_draw"].call(1).args.at(2), 58u);
}

TEST(title_layout, runaway_data_stops_with_a_report)
{
    LayoutBench b;
    const guest_addr zeros = b.g.alloc(LAYOUT_SCAN_LIMIT + 0x100);
    StderrCapture err;
    b.g.write8(zeros, 1);
    EXPECT_EQ(b.g.call_cdecl(gfn::layout_list_draw, {zeros, 0, 0, 0}), 0u); // a header without position
    EXPECT_NE(err.take().find("no end"), std::string::npos);
    EXPECT_EQ(b.g.call_cdecl(gfn::layout_text_draw, {zeros, zeros, zeros, zeros, 0}), 0xFFFFFFFFu);
    EXPECT_NE(err.take().find("no end"), std::string::npos);
    EXPECT_TRUE(b.quads.empty());
}
