#include <gtest/gtest.h>

#include <vector>

#include "tests/kit/sdk_fakes.h"
#include "tests/kit/title/title_kit.h"
#include "title/core/entries/unassigned.h"
#include "title/gfx/sprite_cache.h"
#include "title/gfx/sprite_sets.h"
#include "title/gfx/tex_edit.h"
#include "title/gfx/textures.h"

namespace {

void set_entry(guest_addr e, uint16_t key, int16_t age)
{
    guest_st16(e + TILE_ENTRY_KEY, key);
    guest_st16(e + TILE_ENTRY_AGE, (uint16_t)age);
}

// The 2 x 2 placement of a 16-pixel tile's four 8-pixel squares, and more.
void placement(TestGuest& g, std::initializer_list<std::pair<float, float>> pairs)
{
    uint32_t k = 0;
    for (const auto& [x, y] : pairs) {
        g.writef32(SPRITE_PLACEMENT + 8 * k, x);
        g.writef32(SPRITE_PLACEMENT + 8 * k + 4, y);
        k++;
    }
}

} // namespace

TEST(title_sprite_cache, classes)
{
    static const struct {
        uint32_t w, h;
        TileClass c;
        uint32_t r, texture, x, y;
    } cases[] = {
        {16, 16, TILE_SMALL, 1, 0, 16, 0},   {32, 8, TILE_SMALL, 73, 1, 16, 16},  {8, 64, TILE_MEDIUM, 17, 5, 32, 0},
        {32, 32, TILE_MEDIUM, 6, 4, 64, 32}, {64, 64, TILE_LARGE, 3, 14, 64, 64}, {8, 136, TILE_LARGE, 46, 25, 0, 64},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tile_class_for(c.w, c.h), c.c) << c.w << "x" << c.h;
        uint32_t x, y;
        tile_origin(c.c, c.r, &x, &y);
        EXPECT_EQ(tile_texture_entry(c.c, c.r), c.texture) << c.r;
        EXPECT_EQ(x, c.x) << c.r;
        EXPECT_EQ(y, c.y) << c.r;
    }
}

TEST(title_sprite_cache, lookups)
{
    TitleGuest g;
    const guest_addr e = g.alloc(4 * 256);
    EXPECT_EQ(sprite_tile_cache_lookup(e, 256, 5), 1u) << "a fresh class: entry 1, a miss";
    EXPECT_EQ(guest_ld16(e + 4 + TILE_ENTRY_KEY), 6u);
    EXPECT_EQ(guest_ld16(e + 4 + TILE_ENTRY_AGE), 24u);
    EXPECT_EQ(sprite_tile_cache_lookup(e, 256, 5), 0x80000001u);

    // No free entry: the first of the smallest ages below 24 is taken.
    for (uint32_t i = 1; i < 8; i++)
        set_entry(e + 4 * i, (uint16_t)(100 + i), 24);
    set_entry(e + 4 * 3, 103, 7);
    set_entry(e + 4 * 6, 106, 7);
    set_entry(e + 4 * 4, 104, 9);
    EXPECT_EQ(sprite_tile_cache_lookup(e, 8, 40), 3u);
    EXPECT_EQ(guest_ld16(e + 12), 41u);
    EXPECT_EQ(sprite_tile_cache_lookup(e, 8, 103), 0x80000004u) << "key 104 is found";
    // A free entry wins over an older one.
    set_entry(e + 4 * 5, 0, 0);
    EXPECT_EQ(sprite_tile_cache_lookup(e, 8, 50), 5u);
    // Every entry used this frame: a hit on index 0, nothing changed.
    set_entry(e + 4 * 6, 106, 24);
    EXPECT_EQ(sprite_tile_cache_lookup(e, 8, 60), 0x80000000u);
    EXPECT_EQ(sprite_tile_cache_lookup(e, 8, 60), 0x80000000u);
    EXPECT_EQ(guest_ld16(e), 0u) << "entry 0 is never handed out";
}

TEST(title_sprite_cache, ageing)
{
    TitleGuest g;
    ServiceFakes fakes(g);
    fakes.add(TITLE_SERVICE(tex_get, CDECL, 1));
    const guest_addr block = g.alloc(SPRITE_TILE_CACHE_BYTES);
    fakes.script("tex_get", {block});
    tex_mem_fill(SPRITE_SLOTS, 0, SPRITE_SLOT_COUNT * SPRITE_SLOT_BYTES);
    g.write_table32(sprite_slot(2), {7, 8, 9, 10});
    g.write_table32(sprite_slot(3), {0, 8, 9, 10}); // free: not aged
    EXPECT_EQ(sprite_tile_cache_lookup(block, 256, 5), 1u);
    set_entry(block + 4 * 463, 99, -3);
    for (int pass = 1; pass <= 24; pass++) {
        g.run_host([] { sprite_tile_cache_age(); });
        if (pass == 23) {
            EXPECT_EQ(guest_ld16(block + 4 + TILE_ENTRY_AGE), 1u);
            EXPECT_EQ(sprite_tile_cache_lookup(block, 256, 5), 0x80000001u);
            for (int again = 0; again < 23; again++)
                g.run_host([] { sprite_tile_cache_age(); });
        }
    }
    EXPECT_EQ(guest_ld32(block + 4), 0u) << "free after 24 passes without use";
    EXPECT_EQ((int16_t)guest_ld16(block + 4 * 463 + TILE_ENTRY_AGE), -3 - 47);
    EXPECT_EQ(fakes.count("tex_get"), 47u);
    EXPECT_EQ(fakes["tex_get"].call(0).args[0], 8u);
}

TEST(title_sprite_cache, decompression)
{
    TitleGuest g;
    static const struct {
        const char* what;
        std::vector<uint8_t> stream;
        uint32_t out; // bytes to produce
        std::vector<uint8_t> want;
    } cases[] = {
        {"eight literals", {0x00, 1, 2, 3, 4, 5, 6, 7, 8}, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"a literal, then distance 1 length 5", {0x40, 0x41, 0x03}, 6, {0x41, 0x41, 0x41, 0x41, 0x41, 0x41}},
        {"distance 2 repeats a pair", {0x20, 7, 9, 0x12}, 5, {7, 9, 7, 9, 7}},
        {"a back-reference cut at the end", {0x40, 0x41, 0x0F}, 4, {0x41, 0x41, 0x41, 0x41}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const guest_addr src = g.alloc(32), dst = g.alloc(64);
        g.write_bytes(src, c.stream.data(), c.stream.size());
        tex_mem_fill(dst, 0xEE, 64);
        EXPECT_EQ(sprite_cell_decompress(src, dst, dst + c.out), dst + c.out);
        std::vector<uint8_t> got(c.out + 1);
        guest_read(got.data(), dst, got.size());
        EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end() - 1), c.want);
        EXPECT_EQ(got.back(), 0xEE) << "written past the end";
    }
    // Into the scratch buffer, an end past it is held at its last byte.
    // One literal, then back-references of distance 1 and length 17 only.
    std::vector<uint8_t> stream{0x7F, 0x5A, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F};
    while (stream.size() < 600)
        stream.insert(stream.end(), {0xFF, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F});
    const guest_addr src = g.alloc((uint32_t)stream.size());
    g.write_bytes(src, stream.data(), stream.size());
    const uint32_t slot_word = 0x12345678;
    g.write32(SPRITE_SCRATCH + SPRITE_SCRATCH_BYTES, slot_word);
    g.run_host([&] { sprite_cell_decompress(src, SPRITE_SCRATCH, SPRITE_SCRATCH + 4096); });
    EXPECT_EQ(guest_ld8(SPRITE_SCRATCH + SPRITE_SCRATCH_BYTES - 1), 0x5A);
    EXPECT_EQ(guest_ld32(SPRITE_SCRATCH + SPRITE_SCRATCH_BYTES), slot_word);
}

TEST(title_sprite_cache, cells_written_into_tiles)
{
    static const struct {
        const char* what;
        uint8_t w8, h8; // cell size in units of 8
        TileClass c;
        uint32_t r;
        std::initializer_list<std::pair<float, float>> place;
        int squares_written;
    } cases[] = {
        {"32 x 8: four squares in a small tile", 4, 1, TILE_SMALL, 1, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, 4},
        {"8 x 64: eight squares in a medium tile",
         1,
         8,
         TILE_MEDIUM,
         5,
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}},
         8},
        {"a square placed outside its tile", 4, 1, TILE_SMALL, 2, {{0, 0}, {1, 0}, {0, 1}, {1.5f, 1}}, 3},
        {"a 128 x 128 cell: larger than any tile", 16, 16, TILE_LARGE, 1, {{0, 0}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TitleGuest g;
        SdkFakes sdk;
        placement(g, c.place);
        // Atlas texture 3: a P8 128 x 128 texture edited in buffer A.
        tex_mem_fill(tex_record(3), 0, TEX_RECORD_BYTES);
        PixelLayout atlas{};
        atlas.flags = 0x14, atlas.width = atlas.height = 128, atlas.pitch = 128, atlas.bytes_per_pixel = 1;
        pixel_layout_store(tex_record(3) + TEX_REC_LAYOUT, atlas);
        pixel_layout_store(tex_record(3) + TEX_REC_SOURCE, atlas);
        g.write32(tex_record(3) + TEX_REC_TEXTURE, 0x90000);
        g.write32(tex_record(3) + TEX_REC_DESC, TEX_FORMAT_P8);
        const guest_addr bits = g.alloc(128 * 128);
        sdk.on_call(gfn::sdk_d3d_texture_get_level_desc, [&](const SdkCall& k, SdkResult&) {
            g.write_table32(k.args[2], {TEX_FORMAT_P8, 3, 0, 0, 0, 128, 128});
        });
        sdk.on_call(gfn::sdk_d3d_texture_lock_rect, [&](const SdkCall& k, SdkResult&) {
            g.write32(k.args[2], 128);
            g.write32(k.args[2] + 4, bits);
        });
        tex_mem_fill(TEX_EDIT_BUFFER_A, 0xEE, 128 * 128 + 16);
        g.write32(SPRITE_SCRATCH + SPRITE_SCRATCH_BYTES, 0x5A5A5A5A);
        // Literal pixels: byte i of the decoded stream is (i & 0x77) + 0x11.
        const uint32_t w = 8u * c.w8, h = 8u * c.h8, bytes = w * h / 2;
        std::vector<uint8_t> cell{1, 1, c.w8, c.h8};
        for (uint32_t i = 0; i < bytes; i++) {
            if (i % 8 == 0)
                cell.push_back(0);
            cell.push_back((uint8_t)((i & 0x77) + 0x11));
        }
        const guest_addr at = g.alloc((uint32_t)cell.size());
        g.write_bytes(at, cell.data(), cell.size());
        g.run_host([&] { sprite_cell_load(at, 3, c.c, c.r); });
        EXPECT_EQ(sdk.count(gfn::sdk_xgraphics_swizzle_rect), 1u);
        // Check every square: where it was placed inside the tile, or untouched.
        uint32_t tx, ty;
        tile_origin(c.c, c.r, &tx, &ty);
        const uint32_t s = w < h ? w : h, side = tile_class_info(c.c).side;
        int written = 0, wrong = 0;
        uint32_t i = 0;
        for (const auto& [px, py] : c.place) {
            const uint32_t ox = (uint32_t)(s * px), oy = (uint32_t)(s * py);
            const bool inside = s <= side && ox + s <= side && oy + s <= side && i < SPRITE_SCRATCH_BYTES;
            for (uint32_t y = 0; y < s && inside; y++)
                for (uint32_t j = 0; j < s / 2; j++, i++) {
                    const guest_addr p = TEX_EDIT_BUFFER_A + (ty + oy + y) * 128 + tx + ox + 2 * j;
                    const uint8_t b = (uint8_t)((i & 0x77) + 0x11);
                    wrong += guest_ld8(p) != (b & 15) || guest_ld8(p + 1) != (b >> 4);
                }
            if (!inside)
                i += s * s / 2;
            written += inside;
        }
        EXPECT_EQ(written, c.squares_written);
        EXPECT_EQ(wrong, 0);
        uint32_t outside = 0;
        for (uint32_t y = 0; y < 128; y++)
            for (uint32_t x = 0; x < 128; x++)
                if (x < tx || x >= tx + side || y < ty || y >= ty + side)
                    outside += guest_ld8(TEX_EDIT_BUFFER_A + y * 128 + x) != 0 &&
                               guest_ld8(TEX_EDIT_BUFFER_A + y * 128 + x) != 0xEE;
        EXPECT_EQ(outside, 0u) << "pixels written outside the tile";
        EXPECT_EQ(guest_ld8(TEX_EDIT_BUFFER_A + 128 * 128), 0xEE);
        EXPECT_EQ(guest_ld32(SPRITE_SCRATCH + SPRITE_SCRATCH_BYTES), 0x5A5A5A5Au) << "past the scratch buffer";
    }
}
