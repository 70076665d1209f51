#include <gtest/gtest.h>

#include <vector>

#include "tests/kit/sdk_fakes.h"
#include "tests/kit/title/title_kit.h"
#include "title/core/entries/unassigned.h"
#include "title/gfx/sprite_cache.h"
#include "title/gfx/sprite_holders.h"
#include "title/gfx/sprite_sets.h"
#include "title/gfx/sprites.h"
#include "title/gfx/tex_edit.h"
#include "title/gfx/textures.h"

namespace {

const float K = 1.0f / 128, E = 0.25f / 128;

struct Triangle {
    float xyzw[3][4];
    uint32_t colour;
    float uv[3][2];
};

Triangle read_triangle(guest_addr t)
{
    Triangle r;
    for (int v = 0; v < 3; v++)
        for (int c = 0; c < 4; c++)
            r.xyzw[v][c] = guest_ldf32(t + 16 * v + 4 * c);
    r.colour = guest_ld32(t + 48);
    for (int v = 0; v < 3; v++)
        for (int c = 0; c < 2; c++)
            r.uv[v][c] = guest_ldf32(t + 52 + 8 * v + 4 * c);
    return r;
}

// The services sprite drawing calls, with a vector transform that really
// multiplies, the triangles recorded as drawn, and one slot whose set is
// written by the test: blocks at blocks + 0x1000 × handle.
struct DrawWorld {
    TitleGuest& g;
    ServiceFakes fakes;
    guest_addr blocks;
    std::vector<Triangle> drawn;
    explicit DrawWorld(TitleGuest& guest) : g(guest), fakes(guest)
    {
        blocks = g.alloc(0x1000 * 8);
        g.writef32(SPRITE_K, K);
        g.writef32(SPRITE_E, E);
        g.writef32(SPRITE_A1, 1.0f);
        g.writef32(SPRITE_A0, 0.0f);
        for (uint32_t k = 0; k < 8; k++) {
            g.writef32(SPRITE_PLACEMENT + 8 * k, (float)(k & 1));
            g.writef32(SPRITE_PLACEMENT + 8 * k + 4, (float)(k >> 1));
        }
        fakes.add({TITLE_SERVICE(gfx_render_state_set, CDECL, 2), TITLE_SERVICE(tex_get, CDECL, 1),
                   TITLE_CALLEE_FAKE(gfx_render_state_get, CDECL, 1), TITLE_CALLEE_FAKE(gfx_vertices_draw_b, CDECL, 1),
                   TITLE_CALLEE_FAKE(gfx_vec4_transform_fwd, CDECL, 3)});
        fakes.script("gfx_render_state_get", {77});
        fakes.on_call("tex_get", [this](const FakeCall& c) { guest_cpu()->eax = blocks + 0x1000 * c.args[0]; });
        fakes.on_call("gfx_vertices_draw_b", [this](const FakeCall& c) { drawn.push_back(read_triangle(c.args[0])); });
        fakes.on_call("gfx_vec4_transform_fwd", [](const FakeCall& c) {
            for (uint32_t j = 0; j < 4; j++) {
                double sum = 0;
                for (uint32_t k = 0; k < 4; k++)
                    sum += (double)guest_ldf32(c.args[1] + 4 * k) * guest_ldf32(c.args[2] + 16 * k + 4 * j);
                guest_stf32(c.args[0] + 4 * j, (float)sum);
            }
        });
        tex_mem_fill(SPRITE_SLOTS, 0, SPRITE_SLOT_COUNT * SPRITE_SLOT_BYTES);
        g.write_table32(sprite_slot(0), {1, 2, 3, 4});
        tex_mem_fill(blocks + 0x1000 * 2, 0, 0x740); // the tile cache
        for (uint32_t i = 0; i < 26; i++)
            g.write32(blocks + 0x1000 * 3 + 4 * i, 0); // no atlas textures: nothing is loaded
        for (uint32_t j = 0; j < 16; j++)
            g.write32(blocks + 0x1000 * 4 + 4 * j, 0x100 + j);
    }
    // The set's copy: cells (w8, h8, flip w8), then frames of entries.
    struct Entry {
        int16_t dx, dy;
        uint16_t flags;
        int16_t cell;
    };
    void set(std::vector<std::array<uint8_t, 3>> cells, std::vector<std::vector<Entry>> frames)
    {
        const guest_addr d = blocks + 0x1000;
        uint32_t at = 0x20;
        g.write32(d + SPRITE_SET_CELLS, at);
        for (size_t c = 0; c < cells.size(); c++)
            g.write32(d + at + 4 * (uint32_t)c, 0x10 * (uint32_t)cells.size() + 0x10 * (uint32_t)c);
        for (size_t c = 0; c < cells.size(); c++)
            g.write_bytes(d + at + 0x10 * (uint32_t)cells.size() + 0x10 * (uint32_t)c,
                          {cells[c][2], cells[c][2], cells[c][0], cells[c][1], 0xFF, 0, 0, 0});
        at = 0x400;
        g.write32(d + SPRITE_SET_FRAMES, at);
        uint32_t f_at = 0x40;
        for (size_t f = 0; f < frames.size(); f++) {
            g.write32(d + at + 4 * (uint32_t)f, f_at);
            g.write16(d + at + f_at, (uint16_t)frames[f].size());
            for (size_t e = 0; e < frames[f].size(); e++) {
                const guest_addr r = d + at + f_at + 2 + 8 * (uint32_t)e;
                g.write16(r, (uint16_t)frames[f][e].dx);
                g.write16(r + 2, (uint16_t)frames[f][e].dy);
                g.write16(r + 4, frames[f][e].flags);
                g.write16(r + 6, (uint16_t)frames[f][e].cell);
            }
            f_at += 0x80;
        }
        g.write32(d + SPRITE_SET_PALETTES, 0x800);
    }
    uint32_t draw(uint32_t handle, uint32_t frame, uint32_t colour, uint32_t base)
    {
        const guest_addr m = g.alloc(64);
        for (uint32_t i = 0; i < 4; i++)
            g.writef32(m + 20 * i, 1.0f);
        uint32_t r = 0;
        g.run_host([&] { r = sprite_draw(handle, frame, m, colour, base); });
        return r;
    }
    std::vector<uint32_t> state_sets(uint32_t state)
    {
        std::vector<uint32_t> v;
        for (size_t i = 0; i < fakes.count("gfx_render_state_set"); i++)
            if (fakes["gfx_render_state_set"].call(i).args[0] == state)
                v.push_back(fakes["gfx_render_state_set"].call(i).args[1]);
        return v;
    }
};

} // namespace

TEST(title_sprites, one_frame_of_squares)
{
    static const struct {
        const char* what;
        std::vector<std::array<uint8_t, 3>> cells; // w8, h8, flip w8
        std::vector<DrawWorld::Entry> entries;
        uint32_t base;
        std::vector<std::array<float, 2>> p0; // P0 of every square
        uint32_t palette;
    } cases[] = {
        {"one 16 x 16 square", {{2, 2, 2}}, {{10, 20, 0, 0}}, 0, {{-10, -20}}, 0x100},
        {"the pen accumulates", {{2, 2, 2}}, {{4, 0, 0, 0}, {4, 0, 0, 0}}, 0, {{-4, 0}, {-8, 0}}, 0x100},
        {"32 x 8: four squares along x", {{4, 1, 4}}, {{0, 0, 0, 0}}, 0, {{0, 0}, {8, 0}, {16, 0}, {24, 0}}, 0x100},
        {"8 x 32: four squares along y", {{1, 4, 1}}, {{0, 0, 0, 0}}, 0, {{0, 0}, {0, 8}, {0, 16}, {0, 24}}, 0x100},
        {"mirrored 32 x 8 with flip width 4",
         {{4, 1, 4}},
         {{0, 0, 0x8000, 0}},
         0,
         {{24, 0}, {16, 0}, {8, 0}, {0, 0}},
         0x100},
        {"palette offset 3 with base 15", {{2, 2, 2}}, {{0, 0, 0x0030, 0}}, 15, {{0, 0}}, 0x102},
        {"a cell of width 0 moves the pen only",
         {{0, 2, 0}, {2, 2, 2}},
         {{5, 0, 0, 0}, {5, 0, 0, 1}},
         0,
         {{-10, 0}},
         0x100},
        {"a cell number past the table", {{2, 2, 2}}, {{0, 0, 0, 300}, {0, 0, 0, -1}}, 0, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TitleGuest g;
        DrawWorld w(g);
        w.set(c.cells, {c.entries});
        EXPECT_EQ(w.draw(1, 0, 0x80FF8040, c.base), 1u);
        ASSERT_EQ(w.drawn.size(), 2 * c.p0.size());
        for (size_t i = 0; i < c.p0.size(); i++) {
            const Triangle& t1 = w.drawn[2 * i];
            EXPECT_EQ(t1.xyzw[0][0], c.p0[i][0]) << i;
            EXPECT_EQ(t1.xyzw[0][1], c.p0[i][1]) << i;
            EXPECT_EQ(t1.xyzw[0][2], 0.0f);
            EXPECT_EQ(t1.xyzw[0][3], 1.0f);
            EXPECT_EQ(t1.colour, 0x80FF8040u);
        }
        if (!c.p0.empty()) {
            const std::vector<uint32_t> binds = w.state_sets(SPRITE_STATE_TEXTURE);
            EXPECT_EQ(binds.size(), c.p0.size());
            EXPECT_EQ(binds[0], c.palette << 16);
        }
        EXPECT_EQ(w.state_sets(SPRITE_STATE_SWITCH), (std::vector<uint32_t>{1, 77}));
        EXPECT_EQ(guest_ldf32(SPRITE_DEPTH_BIAS), 0.0f);
    }
}

TEST(title_sprites, square_geometry_and_texture_coordinates)
{
    TitleGuest g;
    DrawWorld w(g);
    w.set({{2, 2, 2}}, {{{10, 20, 0, 0}}, {{0, 0, 0x8000, 0}}});
    ASSERT_EQ(w.draw(1, 0, 0, 0), 1u);
    // Cell 0 is the first small miss: index 1, tile origin (16, 0).
    const float u = K * 16, v = 0, d = 16 * K;
    const Triangle& t1 = w.drawn[0];
    const Triangle& t2 = w.drawn[1];
    const float pos1[3][2] = {{-10, -20}, {6, -20}, {-10, -4}}, pos2[3][2] = {{6, -20}, {-10, -4}, {6, -4}};
    const float uv1[3][2] = {{u, v}, {u + d, v}, {u, v + d}}, uv2[3][2] = {{u + d, v}, {u, v + d}, {u + d, v + d}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(t1.xyzw[i][0], pos1[i][0]) << i;
        EXPECT_EQ(t1.xyzw[i][1], pos1[i][1]) << i;
        EXPECT_EQ(t2.xyzw[i][0], pos2[i][0]) << i;
        EXPECT_EQ(t2.xyzw[i][1], pos2[i][1]) << i;
        EXPECT_FLOAT_EQ(t1.uv[i][0], uv1[i][0]) << i;
        EXPECT_FLOAT_EQ(t1.uv[i][1], uv1[i][1]) << i;
        EXPECT_FLOAT_EQ(t2.uv[i][0], uv2[i][0]) << i;
        EXPECT_FLOAT_EQ(t2.uv[i][1], uv2[i][1]) << i;
    }
    // Mirrored in x: u runs backwards and, with no turn on screen, is nudged by E.
    w.drawn.clear();
    ASSERT_EQ(w.draw(1, 1, 0, 0), 1u);
    const float un = u - E;
    EXPECT_FLOAT_EQ(w.drawn[0].uv[0][0], un + d);
    EXPECT_FLOAT_EQ(w.drawn[0].uv[1][0], un);
    EXPECT_FLOAT_EQ(w.drawn[1].uv[2][0], un);
    EXPECT_EQ(guest_ld16(w.blocks + 0x1000 * 2 + 4 + 2), 24u) << "looked up again: a hit";
}

TEST(title_sprites, orientation_on_screen)
{
    TitleGuest g;
    DrawWorld w(g);
    static const struct {
        const char* what;
        float m[4]; // the 2 x 2 part of the matrix
        int32_t flags;
        float u0, v0; // T1's first pair (origin U = V = 0.5)
    } cases[] = {
        {"no turn", {1, 0, 0, 1}, 0, 0.5f, 0.5f},
        {"90 degrees: x axis vertical, y axis pointing left", {0, 1, -1, 0}, 0, 0.5f, 0.5f - E},
        {"-90 degrees: x axis pointing up", {0, -1, 1, 0}, 0, 0.5f - E, 0.5f},
        {"general rotation", {0.6f, 0.8f, -0.8f, 0.6f}, 0, 0.5f, 0.5f},
        {"no turn, mirrored", {1, 0, 0, 1}, (int32_t)0xFFFF8000, 0.5f - E + 8 * K, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const guest_addr m = g.alloc(64), p0 = g.alloc(64), t1 = g.alloc(2 * 76);
        g.write_tablef32(m, {c.m[0], c.m[1], 0, 0, c.m[2], c.m[3], 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        g.write_tablef32(p0, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
        g.writef32(t1 + 52, 0.5f);
        g.writef32(t1 + 56, 0.5f);
        g.run_host([&] { sprite_quad_build(p0, t1, m, 8.0f, c.flags); });
        EXPECT_FLOAT_EQ(guest_ldf32(t1 + 52), c.u0);
        EXPECT_FLOAT_EQ(guest_ldf32(t1 + 56), c.v0);
    }
}

TEST(title_sprites, refusals_and_holders)
{
    TitleGuest g;
    DrawWorld w(g);
    w.set({{2, 2, 2}}, {{{0, 0, 0, 0}}});
    for (uint32_t h : {0u, 17u, 2u}) {
        EXPECT_EQ(w.draw(h, 0, 0, 0), 0u) << h;
        EXPECT_TRUE(w.state_sets(SPRITE_STATE_SWITCH).empty());
    }
    EXPECT_EQ(w.draw(1, 0x40000000, 0, 0), 1u) << "a frame past the table draws nothing";
    EXPECT_TRUE(w.drawn.empty());

    // Holders: draw through slot 0's copy of transform slot 0.
    gfx_sprite_holders_clear();
    const guest_addr holder = SPRITE_HOLDERS + 2 * SPRITE_HOLDER_BYTES;
    EXPECT_EQ(guest_ld32(holder + SPRITE_HOLDER_HANDLE), 0u);
    g.run_host([&] { EXPECT_EQ(gfx_sprite_draw(holder, 0, 0, 0), 0u); });
    EXPECT_TRUE(w.drawn.empty()) << "an empty holder draws nothing";
    EXPECT_EQ(gfx_sprite_release(holder), 0u);
    g.write32(holder + SPRITE_HOLDER_HANDLE, 1);
    g.write_tablef32(SPRITE_TRANSFORM_SLOT0, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 100, 50, 0.5f, 1});
    g.run_host([&] { EXPECT_EQ(gfx_sprite_draw(holder, 0, 0, 0x11223344), 0u); });
    ASSERT_EQ(w.drawn.size(), 2u);
    EXPECT_EQ(w.drawn[0].xyzw[1][0], 132.0f);
    EXPECT_EQ(w.drawn[0].xyzw[0][2], 0.5f);
    EXPECT_EQ(w.drawn[0].colour, 0x11223344u);
    // Creating through a bound holder creates nothing.
    g.run_host([&] { EXPECT_EQ(gfx_sprite_create(holder, 1), 1u); });
    EXPECT_EQ(guest_ld32(holder + SPRITE_HOLDER_MODE), 0u);
}

// A miss decodes the cell into its tile of a real atlas texture (through the
// console's swizzle routines); the next draw of the cell is a hit and edits
// nothing.
TEST(title_sprites, a_miss_loads_the_tile)
{
    TitleGuest g;
    DrawWorld w(g);
    SdkFakes sdk(SDK_LIB_D3D8);
    const guest_addr bits = g.alloc(128 * 128);
    sdk.on_call(gfn::sdk_d3d_texture_get_level_desc, [&](const SdkCall& c, SdkResult&) {
        g.write_table32(c.args[2], {TEX_FORMAT_P8, 3, 0, 0, 0, 128, 128});
    });
    sdk.on_call(gfn::sdk_d3d_texture_lock_rect, [&](const SdkCall& c, SdkResult&) {
        g.write32(c.args[2], 128);
        g.write32(c.args[2] + 4, bits);
    });
    tex_mem_fill(tex_record(3), 0, TEX_RECORD_BYTES);
    PixelLayout atlas{};
    atlas.flags = 0x14, atlas.width = atlas.height = 128, atlas.pitch = 128, atlas.bytes_per_pixel = 1;
    pixel_layout_store(tex_record(3) + TEX_REC_LAYOUT, atlas);
    pixel_layout_store(tex_record(3) + TEX_REC_SOURCE, atlas);
    g.write32(tex_record(3) + TEX_REC_TEXTURE, 0x90000);
    g.write32(tex_record(3) + TEX_REC_DESC, TEX_FORMAT_P8);
    g.write32(w.blocks + 0x1000 * 3, 3); // small tiles of texture list entry 0: texture 3

    w.set({{2, 2, 2}}, {{{0, 0, 0, 0}}});
    // The cell's pixels: 128 bytes of 0x21 (a literal, then back-references).
    const guest_addr cell = w.blocks + 0x1000 + 0x20 + 0x10;
    g.write_bytes(cell + 4, {0x7F, 0x21, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0xFF, 0x0F});
    ASSERT_EQ(w.draw(1, 0, 0, 0), 1u);
    EXPECT_EQ(w.state_sets(SPRITE_STATE_TEXTURE), (std::vector<uint32_t>{0x100 << 16 | 3}));
    EXPECT_EQ(sdk.count(gfn::sdk_d3d_texture_lock_rect), 1u);
    ASSERT_EQ(w.draw(1, 0, 0, 0), 1u);
    EXPECT_EQ(sdk.count(gfn::sdk_d3d_texture_lock_rect), 1u) << "a hit loads nothing";

    const guest_addr out = g.alloc(PIXEL_LAYOUT_BYTES);
    uint32_t r = 0;
    g.run_host([&] { r = tex_upload_unswizzle(0, 3, out, TEX_EDIT_CONVERT); });
    ASSERT_EQ(r, 1u);
    const PixelLayout l = pixel_layout_load(out);
    uint32_t wrong = 0;
    for (int32_t y = 0; y < 32; y++)
        for (int32_t x = 0; x < 48; x++) {
            const bool in_tile = x >= 16 && x < 32 && y < 16;
            wrong += guest_ld8(l.data + (uint32_t)(y * 128 + x)) != (in_tile ? (x & 1 ? 2 : 1) : 0);
        }
    EXPECT_EQ(wrong, 0u);
}
