#include <gtest/gtest.h>

#include <vector>

#include "tests/kit/test_guest.h"
#include "title/gfx/pixels.h"

namespace {

// A layout of the given console format from a surface description, with
// pixel data of its own (one guard row below it).
PixelLayout layout_of(TestGuest& g, uint32_t format, int32_t w, int32_t h, guest_addr* at = nullptr)
{
    const guest_addr desc = g.alloc(SURFACE_DESC_BYTES);
    g.write32(desc + SURFACE_DESC_FORMAT, format);
    g.write32(desc + SURFACE_DESC_WIDTH, (uint32_t)w);
    g.write32(desc + SURFACE_DESC_HEIGHT, (uint32_t)h);
    const guest_addr rec = g.alloc(PIXEL_LAYOUT_BYTES);
    EXPECT_EQ(tex_layout_from_desc(rec, desc), 1u);
    PixelLayout l = pixel_layout_load(rec);
    l.data = g.alloc((uint32_t)(h + 1) * (l.pitch ? l.pitch : 16));
    pixel_layout_store(rec, l);
    if (at)
        *at = rec;
    return l;
}

PixelLayout indexed(TestGuest& g, uint32_t bpp, uint32_t flags, int32_t w, int32_t h)
{
    PixelLayout l{};
    l.flags = PIXEL_FLAG_INDEXED | flags;
    l.width = w;
    l.height = h;
    l.bytes_per_pixel = bpp;
    l.pitch = bpp ? (uint32_t)w * bpp : (flags & PIXEL_FLAG_BYTE_INDICES) ? (uint32_t)w : (uint32_t)(w + 1) / 2;
    l.data = g.alloc(l.pitch * (uint32_t)(h + 1) + 4);
    return l;
}

} // namespace

TEST(title_pixels, layouts_from_surface_descriptions)
{
    TestGuest g;
    static const struct {
        uint32_t format;
        uint32_t bpp;
        PixelChannel red, green, blue, alpha;
    } cases[] = {
        {TEX_FORMAT_R5G6B5, 2, {5, 11, 31}, {6, 5, 63}, {5, 0, 31}, {0, 0, 0}},
        {TEX_FORMAT_LIN_A1R5G5B5, 2, {5, 10, 31}, {5, 5, 31}, {5, 0, 31}, {1, 15, 1}},
        {TEX_FORMAT_A4R4G4B4, 2, {4, 8, 15}, {4, 4, 15}, {4, 0, 15}, {4, 12, 15}},
        {TEX_FORMAT_A8R8G8B8, 4, {8, 16, 255}, {8, 8, 255}, {8, 0, 255}, {8, 24, 255}},
        {TEX_FORMAT_LIN_X8R8G8B8, 4, {8, 16, 255}, {8, 8, 255}, {8, 0, 255}, {0, 0, 0}},
        {TEX_FORMAT_P8, 1, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {0x2E, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, // above the table: empty
        {1, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const guest_addr desc = g.alloc(SURFACE_DESC_BYTES);
        g.write32(desc, c.format);
        g.write32(desc + SURFACE_DESC_WIDTH, 12);
        g.write32(desc + SURFACE_DESC_HEIGHT, 5);
        const guest_addr rec = g.alloc(PIXEL_LAYOUT_BYTES);
        tex_mem_fill(rec, 0xEE, PIXEL_LAYOUT_BYTES);
        EXPECT_EQ(tex_layout_from_desc(rec, desc), 1u);
        const PixelLayout l = pixel_layout_load(rec);
        SCOPED_TRACE(c.format);
        EXPECT_EQ(l.flags, 0u);
        EXPECT_EQ(l.data, 0u);
        EXPECT_EQ(l.width, 12);
        EXPECT_EQ(l.height, 5);
        EXPECT_EQ(l.bytes_per_pixel, c.bpp);
        EXPECT_EQ(l.pitch, 12 * c.bpp);
        const PixelChannel got[] = {l.red, l.green, l.blue, l.alpha};
        const PixelChannel want[] = {c.red, c.green, c.blue, c.alpha};
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(got[i].bits, want[i].bits) << "channel " << i;
            EXPECT_EQ(got[i].shift, want[i].shift) << "channel " << i;
            EXPECT_EQ(got[i].max, want[i].max) << "channel " << i;
        }
        const guest_addr masks = g.alloc(16);
        EXPECT_EQ(tex_format_masks(desc, masks, masks + 4, masks + 8, masks + 12), c.bpp);
        EXPECT_EQ(guest_ld32(masks + 4), c.red.max << c.red.shift);
    }
}

TEST(title_pixels, direct_colour_reads_and_writes)
{
    TestGuest g;
    PixelLayout half = layout_of(g, TEX_FORMAT_A8R8G8B8, 4, 4);
    half.alpha.bits = PIXEL_HALF_RANGE_ALPHA_BITS; // maximum stays 0xFF
    PixelLayout rgb24 = layout_of(g, TEX_FORMAT_A8R8G8B8, 4, 4);
    rgb24.bytes_per_pixel = 3;
    rgb24.pitch = 12;
    rgb24.alpha = {0, 0, 0};
    const PixelLayout p565 = layout_of(g, TEX_FORMAT_R5G6B5, 4, 4);
    const PixelLayout p1555 = layout_of(g, TEX_FORMAT_A1R5G5B5, 4, 4);
    const PixelLayout p4444 = layout_of(g, TEX_FORMAT_A4R4G4B4, 4, 4);
    static const struct {
        const char* what;
        int layout; // 0 565, 1 1555, 2 4444, 3 half-range 8888, 4 3-byte
        uint32_t stored;
        uint32_t read;    // tex_pixel_get of stored
        uint32_t written; // value written back, then the raw store expected
        uint32_t raw;
    } cases[] = {
        {"565 all set", 0, 0xFFFF, 0x00F8FCF8, 0xFFFFFFFF, 0xFFFF},
        {"565 red only", 0, 0xF800, 0x00F80000, 0x00080000, 0x0800},
        {"1555 alpha bit", 1, 0x8000, 0x80000000, 0x80FFFFFF, 0xFFFF},
        {"1555 alpha below half", 1, 0x7FFF, 0x00F8F8F8, 0x7FFFFFFF, 0x7FFF},
        {"4444", 2, 0xF1A5, 0xF010A050, 0x12345678, 0x1357},
        {"half range opaque", 3, 0x80102030, 0xFF102030, 0xFF102030, 0x80102030},
        {"half range 0x40", 3, 0x40000000, 0x80000000, 0x7F000000, 0x3F000000},
        {"3-byte", 4, 0x00ABCDEF, 0x00ABCDEF, 0xFF123456, 0x00123456},
    };
    const PixelLayout* layouts[] = {&p565, &p1555, &p4444, &half, &rgb24};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PixelLayout& l = *layouts[c.layout];
        const guest_addr at = pixel_address(l, 1, 2);
        ASSERT_EQ(at, l.data + 2 * l.pitch + l.bytes_per_pixel);
        if (l.bytes_per_pixel == 4)
            g.write32(at, c.stored);
        if (l.bytes_per_pixel == 2)
            g.write16(at, (uint16_t)c.stored);
        if (l.bytes_per_pixel == 3)
            g.write_bytes(at, {(uint8_t)c.stored, (uint8_t)(c.stored >> 8), (uint8_t)(c.stored >> 16)});
        g.write8(at + l.bytes_per_pixel, 0x5A); // the next pixel's first byte
        EXPECT_EQ(pixel_get(l, 1, 2), c.read);
        EXPECT_EQ(pixel_put(l, 1, 2, c.written), 1u);
        const uint32_t raw = l.bytes_per_pixel == 4   ? guest_ld32(at)
                             : l.bytes_per_pixel == 2 ? guest_ld16(at)
                                                      : (guest_ld32(at) & 0xFFFFFF);
        EXPECT_EQ(raw, c.raw);
        EXPECT_EQ(guest_ld8(at + l.bytes_per_pixel), 0x5A) << "wrote past the pixel";
    }
}

TEST(title_pixels, indexed_and_outside_pixels)
{
    TestGuest g;
    // 4-bit indices: pixel 0 then pixel 1 in one byte, nibble order by flag 0x10.
    static const struct {
        uint32_t flags, byte;
    } nibble_cases[] = {{0, 0x59}, {PIXEL_FLAG_NIBBLE_SWAP, 0x95}};
    for (const auto& [flags, byte] : nibble_cases) {
        const PixelLayout l = indexed(g, 0, flags, 4, 2);
        EXPECT_EQ(pixel_put(l, 0, 1, 0x15), 1u); // only the low nibble is stored
        EXPECT_EQ(pixel_put(l, 1, 1, 9), 1u);
        EXPECT_EQ(guest_ld8(l.data + l.pitch), byte);
        EXPECT_EQ(pixel_get(l, 0, 1), 5u);
        EXPECT_EQ(pixel_get(l, 1, 1), 9u);
        EXPECT_EQ(pixel_address(l, 3, 1), l.data + l.pitch + 1);
    }
    const PixelLayout bytes = indexed(g, 0, PIXEL_FLAG_BYTE_INDICES, 4, 2);
    pixel_put(bytes, 3, 1, 0x1C7);
    EXPECT_EQ(guest_ld8(bytes.data + 7), 0xC7);
    EXPECT_EQ(pixel_get(bytes, 3, 1), 0xC7u);
    const PixelLayout words = indexed(g, 4, 0, 2, 2);
    pixel_put(words, 1, 0, 0xDEADBEEF);
    EXPECT_EQ(pixel_get(words, 1, 0), 0xDEADBEEFu);
    const PixelLayout three = indexed(g, 3, 0, 2, 2);
    EXPECT_EQ(pixel_put(three, 0, 0, 0x123456), 1u);
    EXPECT_EQ(guest_ld32(three.data), 0u) << "3-byte indices are not stored";

    // An 8-bit layout holding direct colour stores nothing but says inside.
    PixelLayout p8 = layout_of(g, TEX_FORMAT_P8, 2, 2);
    EXPECT_EQ(pixel_put(p8, 1, 1, 0xFFFFFFFF), 1u);
    EXPECT_EQ(guest_ld32(p8.data), 0u);

    // Outside: 0 from both, nothing written.
    guest_addr rec = 0;
    const PixelLayout l = layout_of(g, TEX_FORMAT_A8R8G8B8, 3, 2, &rec);
    const guest_addr sample = g.alloc(8);
    static const struct {
        int16_t x, y;
    } outside[] = {{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {-32768, 1}};
    for (const auto& [x, y] : outside) {
        EXPECT_EQ(tex_pixel_address(x, y, rec), 0u);
        EXPECT_EQ(tex_pixel_get(x, y, rec), 0u);
        g.write16(sample + PIXEL_SAMPLE_X, (uint16_t)x);
        g.write16(sample + PIXEL_SAMPLE_Y, (uint16_t)y);
        g.write32(sample + PIXEL_SAMPLE_VALUE, 0xFFFFFFFF);
        EXPECT_EQ(tex_pixel_put(rec, sample), 0u);
    }
    for (uint32_t i = 0; i < 3 * l.pitch; i += 4)
        EXPECT_EQ(guest_ld32(l.data + i), 0u);
    EXPECT_EQ(tex_pixel_put_xy(rec, 2, 1, 0x11223344), 1u);
    EXPECT_EQ(tex_pixel_get(2, 1, rec), 0x11223344u);
}

TEST(title_pixels, conversion_between_layouts)
{
    TestGuest g;
    // A 2 x 1 3-byte source into a 3 x 2 4-byte destination: widened pixels,
    // and the excess reads 0.
    guest_addr src_rec = 0, dst_rec = 0;
    PixelLayout src = layout_of(g, TEX_FORMAT_X8R8G8B8, 2, 1, &src_rec);
    src.bytes_per_pixel = 3;
    src.pitch = 6;
    pixel_layout_store(src_rec, src);
    g.write_bytes(src.data, {0x01, 0x02, 0x03, 0xF1, 0xF2, 0xF3});
    const PixelLayout dst = layout_of(g, TEX_FORMAT_A8R8G8B8, 3, 2, &dst_rec);
    tex_mem_fill(dst.data, 0xAA, 3 * 3 * 4);
    EXPECT_EQ(tex_layout_copy(dst_rec, src_rec), 1u);
    const uint32_t want[] = {0x00030201, 0x00F3F2F1, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 6; i++)
        EXPECT_EQ(guest_ld32(dst.data + 4 * i), want[i]) << i;
    EXPECT_EQ(guest_ld32(dst.data + 24), 0xAAAAAAAAu) << "past the destination";

    // Indices move unchanged between widths: 4-bit into 32-bit.
    PixelLayout nib = indexed(g, 0, 0, 4, 1);
    g.write_bytes(nib.data, {0x12, 0xEF});
    PixelLayout wide = indexed(g, 4, 0, 4, 1);
    pixel_layout_convert(wide, nib);
    const uint32_t indices[] = {1, 2, 0xE, 0xF};
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(guest_ld32(wide.data + 4 * i), indices[i]);
}

TEST(title_pixels, byte_routines)
{
    TestGuest g;
    const guest_addr buf = g.alloc(32);
    for (uint32_t i = 0; i < 32; i++)
        g.write8(buf + i, (uint8_t)i);
    tex_mem_move(buf + 3, buf + 1, 10); // destination above the source: backwards
    for (uint32_t i = 0; i < 10; i++)
        EXPECT_EQ(guest_ld8(buf + 3 + i), i + 1);
    EXPECT_EQ(guest_ld8(buf + 13), 13);
    tex_mem_move(buf + 20, buf + 22, 4); // below: forwards
    EXPECT_EQ(guest_ld32(buf + 20), 0x19181716u);
    tex_mem_move(buf, buf + 8, -1);
    EXPECT_EQ(guest_ld8(buf), 0);
    tex_mem_fill(buf + 1, 0x7E, 6);
    EXPECT_EQ(guest_ld32(buf), 0x7E7E7E00u);
    EXPECT_EQ(guest_ld32(buf + 4), 0x057E7E7Eu);
    tex_mem_fill(buf, 0x11, 0);
    tex_mem_fill(buf, 0x11, -5);
    EXPECT_EQ(guest_ld8(buf), 0);
}

TEST(title_pixels, debug_format_stays_in_its_buffer)
{
    TestGuest g;
    const guest_addr fmt = g.alloc(16);
    g.write_string(fmt, "bad %d");
    const guest_addr args = g.alloc(4);
    g.write32(args, 42);
    EXPECT_EQ(tex_debug_format(fmt, args), 1u);
    char text[8] = {};
    guest_read(text, TEX_DEBUG_BUFFER, 7);
    EXPECT_STREQ(text, "bad 42");

    const guest_addr long_fmt = g.alloc(3000);
    for (uint32_t i = 0; i < 2999; i++)
        g.write8(long_fmt + i, 'x');
    g.write8(long_fmt + 2999, 0);
    g.write32(TEX_DEBUG_BUFFER + 2048, 0x12345678);
    tex_debug_format(long_fmt, args);
    EXPECT_EQ(guest_ld32(TEX_DEBUG_BUFFER + 2048), 0x12345678u);
}
