#include <gtest/gtest.h>

#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/gfx/tim2_pictures.h"

namespace {

// The title's per-image-type tables: bits per pixel and CLUT colours.
void write_type_tables(TestGuest& g)
{
    g.write_table32(TIM2_BITS_PER_PIXEL_TABLE, {0, 16, 24, 32, 4, 8});
    g.write_table32(TIM2_CLUT_COLOURS_TABLE, {0, 0, 0, 0, 32, 256});
}

// A one-picture TIM2 file: header size 48, pixels then CLUT.
guest_addr make_tim2(TestGuest& g, uint8_t image_type, uint8_t clut_type, uint16_t w, uint16_t h, uint32_t image_size,
                     uint32_t clut_size, uint8_t mipmaps = 1)
{
    const guest_addr f = g.alloc(16 + 48 + image_size + clut_size + 16);
    g.write32(f, TIM2_MAGIC);
    const guest_addr p = f + 16;
    g.write32(p + TIM2_PIC_TOTAL_SIZE, 48 + image_size + clut_size);
    g.write32(p + TIM2_PIC_CLUT_SIZE, clut_size);
    g.write32(p + TIM2_PIC_IMAGE_SIZE, image_size);
    g.write16(p + TIM2_PIC_HEADER_SIZE, 48);
    g.write8(p + TIM2_PIC_MIPMAPS, mipmaps);
    g.write8(p + TIM2_PIC_CLUT_TYPE, clut_type);
    g.write8(p + TIM2_PIC_IMAGE_TYPE, image_type);
    g.write16(p + TIM2_PIC_WIDTH, w);
    g.write16(p + TIM2_PIC_HEIGHT, h);
    return f;
}

// A PictureLayout record.
guest_addr make_layout(TestGuest& g, uint32_t w, uint32_t h, uint32_t bpp, guest_addr pixels, guest_addr palette = 0)
{
    const guest_addr l = g.alloc(PICTURE_LAYOUT_SIZE);
    g.write32(l + PICTURE_WIDTH, w);
    g.write32(l + PICTURE_HEIGHT, h);
    g.write32(l + PICTURE_PITCH, w * bpp);
    g.write32(l + PICTURE_PIXELS, pixels);
    g.write32(l + PICTURE_BYTES_PER_PIXEL, bpp);
    g.write32(l + PICTURE_PALETTE, palette);
    return l;
}

} // namespace

TEST(title_tim2_pictures, pack_directories)
{
    TitleGuest g;
    // 12-byte directory: three members, then the end mark.
    const guest_addr dir = g.alloc(64);
    g.write_table32(dir, {0, 0, 0x100, 1, 0, 0x200, 2, 0, 0x300, 0xFFFFFFFF, 0, 0});
    // 16-byte directory: keys 5, 7, 0, then a negative key.
    const guest_addr d16 = g.alloc(80);
    const int16_t keys[] = {5, 7, 0, -1};
    for (uint32_t i = 0; i < 4; i++) {
        g.write16(d16 + 16 * i, (uint16_t)keys[i]);
        g.write32(d16 + 16 * i + PACK16_RECORD_OFFSET, 0x1000 * (i + 1));
    }
    static const struct {
        bool sixteen;
        int32_t index;
        uint32_t offset; // 0: no member
    } cases[] = {
        {false, 0, 0x100}, {false, 2, 0x300}, {false, -4, 0x100}, {false, 3, 0},     {false, 9, 0},
        {true, 0, 0x1000}, {true, 1, 0x2000}, {true, 2, 0x3000},  {true, 7, 0x3000}, // key 0 stops the walk
    };
    for (const auto& c : cases) {
        const guest_addr base = c.sixteen ? d16 : dir;
        const uint32_t got = g.call_cdecl(c.sixteen ? pack16_entry_find : pack_entry_find, {base, (uint32_t)c.index});
        EXPECT_EQ(got, c.offset ? base + c.offset : 0u) << c.sixteen << " index " << c.index;
    }
    // A directory that is empty from the start.
    g.write16(d16, 0xFFFF);
    EXPECT_EQ(g.call_cdecl(pack16_entry_find, {d16, 0}), 0u);
    g.write32(dir, 0xFFFFFFFF);
    EXPECT_EQ(g.call_cdecl(pack_entry_find, {dir, 0}), 0u);
}

TEST(title_tim2_pictures, header_parse_and_build)
{
    TitleGuest g;
    write_type_tables(g);
    const guest_addr d = g.alloc(TIM2D_SIZE);
    for (uint8_t mipmaps : {1, 3}) {
        const guest_addr f = make_tim2(g, 5, 3, 16, 4, 64, 0x400, mipmaps);
        g.write32(d + TIM2D_MIPMAP, 0x5555);
        EXPECT_EQ(g.call_cdecl(gfn::tex_tim2_header_parse, {d, f}), 1u);
        EXPECT_EQ(guest_ld32(d + TIM2D_FILE), f);
        EXPECT_EQ(guest_ld32(d + TIM2D_FILE_COPY), f);
        EXPECT_EQ(guest_ld32(d + TIM2D_PICTURE), f + 16);
        EXPECT_EQ(guest_ld32(d + TIM2D_MIPMAP), mipmaps > 1 ? f + 64 : 0x5555u);
        EXPECT_EQ(guest_ld32(d + TIM2D_PIXELS), f + 64);
        EXPECT_EQ(guest_ld32(d + TIM2D_CLUT), f + 64 + 64);
        EXPECT_EQ(guest_ld32(d + TIM2D_FILE_SIZE), 16u + 48 + 64 + 0x400);
    }
    // Wrong magic: 0, but the file address is already stored.
    const guest_addr bad = g.alloc(64);
    g.write32(d + TIM2D_PICTURE, 0x7777);
    EXPECT_EQ(g.call_cdecl(gfn::tex_tim2_header_parse, {d, bad}), 0u);
    EXPECT_EQ(guest_ld32(d + TIM2D_FILE), bad);
    EXPECT_EQ(guest_ld32(d + TIM2D_FILE_COPY), bad);
    EXPECT_EQ(guest_ld32(d + TIM2D_PICTURE), 0x7777u);

    static const struct {
        uint32_t w, h, depth, clut_size, colours, clut_type, image_type;
    } builds[] = {
        {256, 128, 8, 0x400, 256, 3, 5}, {30, 2, 4, 0x80, 32, 0x43, 4}, {33, 3, 16, 0, 0, 0, 1},
        {8, 8, 24, 0, 0, 0, 2},          {8, 8, 32, 0, 0, 0, 3},
    };
    for (const auto& b : builds) {
        const guest_addr buf = g.alloc(64);
        EXPECT_EQ(g.call_cdecl(tex_tim2_header_build, {d, buf, b.w, b.h, b.depth}), d);
        const uint32_t image = ((b.w + 3) & ~3u) * b.h; // one byte per pixel whatever the depth
        const guest_addr p = buf + 16;
        EXPECT_EQ(guest_ld32(buf), (uint32_t)TIM2_MAGIC);
        EXPECT_EQ(guest_ld16(buf + TIM2_FILE_PICTURES), 1u);
        EXPECT_EQ(guest_ld32(p + TIM2_PIC_IMAGE_SIZE), image) << b.depth;
        EXPECT_EQ(guest_ld32(p + TIM2_PIC_CLUT_SIZE), b.clut_size);
        EXPECT_EQ(guest_ld16(p + TIM2_PIC_CLUT_COLOURS), b.colours);
        EXPECT_EQ(guest_ld8(p + TIM2_PIC_CLUT_TYPE), b.clut_type);
        EXPECT_EQ(guest_ld8(p + TIM2_PIC_IMAGE_TYPE), b.image_type);
        EXPECT_EQ(guest_ld32(p + TIM2_PIC_TOTAL_SIZE), image + b.clut_size + 48);
        EXPECT_EQ(guest_ld16(p + TIM2_PIC_WIDTH), b.w);
        EXPECT_EQ(guest_ld8(p + TIM2_PIC_MIPMAPS), 1u);
        EXPECT_EQ(guest_ld32(d + TIM2D_PIXELS), p + 48);
        EXPECT_EQ(guest_ld32(d + TIM2D_CLUT), p + 48 + image);
        EXPECT_EQ(guest_ld32(d + TIM2D_FILE_SIZE), image + b.clut_size + 64);
        // The builder's header reads back through the parser.
        EXPECT_EQ(g.call_cdecl(gfn::tex_tim2_header_parse, {d, buf}), 1u);
        EXPECT_EQ(guest_ld32(d + TIM2D_CLUT), p + 48 + image);
    }
}

TEST(title_tim2_pictures, type_queries_and_clut_mode)
{
    TitleGuest g;
    write_type_tables(g);
    const guest_addr d = g.alloc(TIM2D_SIZE);
    static const struct {
        uint8_t type;
        uint16_t width;
        uint32_t bits, row;
        uint8_t clut_before, clut_after;
    } cases[] = {
        {4, 33, 4, 16, 0x43, 0x43}, // 132 / 8 toward zero
        {5, 10, 8, 10, 0x43, 0x83}, // 8-bit: bit 6 cleared, bit 7 set
        {1, 10, 16, 20, 0x02, 0x02}, {3, 3, 32, 12, 0, 0}, {6, 10, 0, 0, 0x03, 0x03},
    };
    for (const auto& c : cases) {
        const guest_addr f = make_tim2(g, c.type, c.clut_before, c.width, 1, 0, 0);
        g.call_cdecl(gfn::tex_tim2_header_parse, {d, f});
        EXPECT_EQ(g.call_cdecl(tex_tim2_bits_per_pixel, {d}), c.bits) << int(c.type);
        EXPECT_EQ(g.call_cdecl(tex_tim2_row_bytes, {d}), c.row) << int(c.type);
        g.call_cdecl(tex_tim2_clut_mode_set, {d});
        EXPECT_EQ(guest_ld8(f + 16 + TIM2_PIC_CLUT_TYPE), c.clut_after) << int(c.type);
    }
}

TEST(title_tim2_pictures, palette_reorder_swaps_runs_once_per_block)
{
    TitleGuest g;
    write_type_tables(g);
    const guest_addr d = g.alloc(TIM2D_SIZE);
    static const struct {
        uint8_t type, clut_type;
        uint32_t colours;
        bool reordered;
    } cases[] = {
        {5, 0x03, 256, true}, {5, 0x01, 256, true},
        {4, 0x43, 32, true},  {5, 0x83, 256, false}, // CLUT-mode bit set: after clut_mode_set nothing moves
        {4, 0x03, 32, false}, {1, 0x03, 0, false},
    };
    for (const auto& c : cases) {
        const uint32_t clut_bytes = 4 * 256 + 16; // room and a guard past the colours
        const guest_addr f = make_tim2(g, c.type, c.clut_type, 4, 1, 4, clut_bytes);
        g.call_cdecl(gfn::tex_tim2_header_parse, {d, f});
        const guest_addr clut = guest_ld32(d + TIM2D_CLUT);
        for (uint32_t i = 0; i < clut_bytes / 4; i++)
            g.write32(clut + 4 * i, i);
        g.call_cdecl(gfn::tex_tim2_palette_reorder, {d});
        std::vector<uint32_t> want(clut_bytes / 4);
        for (uint32_t i = 0; i < want.size(); i++) {
            want[i] = i;
            if (c.reordered && i < c.colours && (i & 31) >= 8 && (i & 31) < 24)
                want[i] = (i & 31) < 16 ? i + 8 : i - 8;
        }
        for (uint32_t i = 0; i < want.size(); i++)
            ASSERT_EQ(guest_ld32(clut + 4 * i), want[i]) << "type " << int(c.type) << " colour " << i;
        if (c.reordered && c.colours == 256) {
            EXPECT_EQ(guest_ld32(clut + 4 * 16), 8u); // colour 8 moved to 16
            EXPECT_EQ(guest_ld32(clut + 4 * 48), 40u);
            g.call_cdecl(gfn::tex_tim2_palette_reorder, {d}); // a second reorder undoes the first
            EXPECT_EQ(guest_ld32(clut + 4 * 16), 16u);
        }
    }
    // A colour-count table beyond any TIM2 CLUT stays at 256 colours.
    g.write32(TIM2_CLUT_COLOURS_TABLE + 4 * 5, 0x40000000);
    const guest_addr f = make_tim2(g, 5, 3, 4, 1, 4, 4 * 288);
    g.call_cdecl(gfn::tex_tim2_header_parse, {d, f});
    const guest_addr clut = guest_ld32(d + TIM2D_CLUT);
    for (uint32_t i = 0; i < 288; i++)
        g.write32(clut + 4 * i, i);
    g.call_cdecl(gfn::tex_tim2_palette_reorder, {d});
    EXPECT_EQ(guest_ld32(clut + 4 * 264), 264u);
    EXPECT_EQ(guest_ld32(clut + 4 * 232), 240u); // the last block is still reordered
}

TEST(title_tim2_pictures, blit_pairs_and_clipping)
{
    TitleGuest g;
    const guest_addr palette = g.alloc(1024);
    g.write_bytes(palette + 4 * 1, {0xFF, 0x80, 0x08, 0});
    g.write_bytes(palette + 4 * 2, {0xFF, 0x80, 0x08, 1});
    // Source 8-bit 4 x 2: indices 1, 2, 1, 2 / 2, 1, 2, 1.
    const guest_addr src_px = g.alloc(8);
    g.write_bytes(src_px, {1, 2, 1, 2, 2, 1, 2, 1});
    const guest_addr src = make_layout(g, 4, 2, 1, src_px, palette);

    // (2, 1): palette colours, A != 0 sets bit 15.
    const guest_addr d16_px = g.alloc(4 * 4 * 2 + 16);
    const guest_addr d16 = make_layout(g, 4, 4, 2, d16_px);
    g.call_cdecl(tex_picture_blit, {d16, 1, 1, src, 1, 0, 2, 2});
    EXPECT_EQ(guest_ld16(d16_px + 2 * (4 + 1)), 0xFE01u); // source (1, 0) = index 2
    EXPECT_EQ(guest_ld16(d16_px + 2 * (4 + 2)), 0x7E01u);
    EXPECT_EQ(guest_ld16(d16_px + 2 * (8 + 1)), 0x7E01u);
    EXPECT_EQ(guest_ld16(d16_px + 2 * (8 + 2)), 0xFE01u);
    EXPECT_EQ(guest_ld16(d16_px + 2 * (4 + 3)), 0u);

    // (1, 1) and (2, 2) copies; other pairs and empty sizes copy nothing.
    static const struct {
        uint32_t dbpp, sbpp;
        int32_t w, h;
        bool copies;
    } pairs[] = {{1, 1, 2, 2, true},  {2, 2, 2, 2, true},  {1, 2, 2, 2, false},
                 {4, 4, 2, 2, false}, {1, 1, 0, 2, false}, {1, 1, 2, -1, false}};
    for (const auto& p : pairs) {
        const guest_addr sp = g.alloc(64), dp = g.alloc(64);
        for (uint32_t i = 0; i < 64; i++)
            g.write8(sp + i, (uint8_t)(i + 1));
        const guest_addr s = make_layout(g, 4, 4, p.sbpp, sp), dl = make_layout(g, 4, 4, p.dbpp, dp);
        g.call_cdecl(tex_picture_blit, {dl, 0, 0, s, 0, 0, (uint32_t)p.w, (uint32_t)p.h});
        const uint32_t row = 2 * p.dbpp;
        EXPECT_EQ(guest_ld8(dp) != 0, p.copies) << p.dbpp << "," << p.sbpp;
        if (p.copies) {
            for (uint32_t b = 0; b < row; b++) {
                EXPECT_EQ(guest_ld8(dp + b), guest_ld8(sp + b));
                EXPECT_EQ(guest_ld8(dp + 4 * p.dbpp + b), guest_ld8(sp + 4 * p.sbpp + b));
            }
            EXPECT_EQ(guest_ld8(dp + row), 0u);
        }
    }

    // A rectangle reaching past either picture stays inside both: guard
    // bytes after the 4 x 4 destination keep their value.
    const guest_addr big_px = g.alloc(16 * 16);
    for (uint32_t i = 0; i < 256; i++)
        g.write8(big_px + i, 9);
    const guest_addr big = make_layout(g, 16, 16, 1, big_px);
    const guest_addr small_px = g.alloc(16 + 32);
    for (uint32_t i = 16; i < 48; i++)
        g.write8(small_px + i, 0xEE);
    const guest_addr small = make_layout(g, 4, 4, 1, small_px);
    static const struct {
        int32_t dx, dy, sx, sy, w, h;
        uint32_t copied; // bytes of the destination that became 9
    } clips[] = {
        {2, 2, 0, 0, 16, 16, 4}, {0, 0, 14, 14, 4, 4, 4},  {-1, 0, 0, 0, 2, 2, 0},
        {0, 0, 0, -2, 2, 2, 0},  {0, 0, 0, 0, 64, 64, 16},
    };
    for (const auto& c : clips) {
        for (uint32_t i = 0; i < 16; i++)
            g.write8(small_px + i, 0);
        g.call_cdecl(tex_picture_blit, {small, (uint32_t)c.dx, (uint32_t)c.dy, big, (uint32_t)c.sx, (uint32_t)c.sy,
                                        (uint32_t)c.w, (uint32_t)c.h});
        uint32_t copied = 0;
        for (uint32_t i = 0; i < 16; i++)
            copied += guest_ld8(small_px + i) == 9;
        EXPECT_EQ(copied, c.copied) << c.dx << "," << c.dy << "," << c.sx << "," << c.sy;
        for (uint32_t i = 16; i < 48; i++)
            ASSERT_EQ(guest_ld8(small_px + i), 0xEEu) << "guard byte " << i;
    }
}
