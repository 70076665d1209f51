#include <gtest/gtest.h>

#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/core/entries/unassigned.h"
#include "title/gfx/entries/graphics_api.h"
#include "title/gfx/pixels.h"
#include "title/gfx/tim2_reader.h"

namespace {

struct Tim2Picture {
    uint8_t version = 4, format_id = 0;
    uint16_t pictures = 1;
    uint8_t image_type = TIM2_IMAGE_32BIT, clut_type = 0, mipmaps = 1;
    uint16_t width = 2, height = 2, colours = 0, header_size = 48;
    std::vector<uint8_t> pixels, clut;
};

uint32_t pad(uint32_t n, uint32_t a) { return (n + a - 1) / a * a; }

void put(std::vector<uint8_t>& f, size_t at, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        f[at + i] = (uint8_t)(v >> (8 * i));
}

// File header, padding, picture header, mipmap header, pixels, colour table.
std::vector<uint8_t> tim2_file(const Tim2Picture& s)
{
    const uint32_t a = s.format_id == 0 ? 16 : 128;
    std::vector<uint8_t> f(pad(16, a) + pad(48, a));
    f[0] = 'T', f[1] = 'I', f[2] = 'M', f[3] = '2';
    f[4] = s.version;
    f[5] = s.format_id;
    put(f, 6, s.pictures, 2);
    const size_t p = pad(16, a);
    put(f, p + TIM2_PIC_CLUT_SIZE, (uint32_t)s.clut.size(), 4);
    put(f, p + TIM2_PIC_IMAGE_SIZE, (uint32_t)s.pixels.size(), 4);
    put(f, p + TIM2_PIC_HEADER_SIZE, s.header_size, 2);
    put(f, p + TIM2_PIC_CLUT_COLOURS, s.colours, 2);
    f[p + TIM2_PIC_MIPMAPS] = s.mipmaps;
    f[p + TIM2_PIC_CLUT_TYPE] = s.clut_type;
    f[p + TIM2_PIC_IMAGE_TYPE] = s.image_type;
    put(f, p + TIM2_PIC_WIDTH, s.width, 2);
    put(f, p + TIM2_PIC_HEIGHT, s.height, 2);
    if (s.mipmaps > 1) {
        std::vector<uint8_t> mh(pad(s.mipmaps < 5 ? 0x20 : 0x30, a));
        for (uint32_t i = 0; i < s.mipmaps && TIM2_MIPMAP_SIZES + 4 * i + 4 <= mh.size(); i++)
            put(mh, TIM2_MIPMAP_SIZES + 4 * i, 0x100 * (i + 1), 4);
        f.insert(f.end(), mh.begin(), mh.end());
    }
    f.insert(f.end(), s.pixels.begin(), s.pixels.end());
    f.insert(f.end(), s.clut.begin(), s.clut.end());
    return f;
}

struct Tim2World {
    TitleGuest& g;
    ServiceFakes fakes;
    guest_addr buffer;
    explicit Tim2World(TitleGuest& guest) : g(guest), fakes(guest)
    {
        buffer = g.alloc(0x800);
        fakes.add({TITLE_SERVICE(gfx_tex_object_call_a, CDECL, 1), TITLE_SERVICE(gfx_tex_object_call_b, CDECL, 1),
                   TITLE_CALLEE_FAKE(gfx_tex_object_call_c, CDECL, 1)});
        fakes.script("gfx_tex_object_call_a", {buffer});
        g.write32(TIM2_ALLOC_HOOK, gfn::gfx_tex_object_call_a.addr);
        // CSM1: colours 8-15 and 16-23 of each block of 32 exchanged.
        for (uint32_t i = 0; i < 32; i++)
            g.write8(TIM2_CSM1_ORDER + i, (uint8_t)((i >= 8 && i < 16) ? i + 8 : (i >= 16 && i < 24) ? i - 8 : i));
    }
    guest_addr load(const std::vector<uint8_t>& f)
    {
        const guest_addr at = g.alloc((uint32_t)f.size() + 16, 128);
        g.write_bytes(at, f.data(), f.size());
        return at;
    }
    guest_addr layout(uint32_t bpp, uint32_t alpha_bits, int32_t w, int32_t h)
    {
        PixelLayout l{};
        l.width = w;
        l.height = h;
        l.bytes_per_pixel = bpp;
        l.pitch = (uint32_t)w * bpp;
        l.data = g.alloc(l.pitch * (uint32_t)h + 16);
        l.red = {8, 16, 255};
        l.green = {8, 8, 255};
        l.blue = {8, 0, 255};
        l.alpha = {alpha_bits, 24, 255};
        const guest_addr at = g.alloc(PIXEL_LAYOUT_BYTES);
        pixel_layout_store(at, l);
        return at;
    }
    template <typename F> uint32_t run(F f)
    {
        uint32_t r = 0;
        g.run_host([&] { r = f(); });
        return r;
    }
};

} // namespace

TEST(title_tim2_reader, file_check_and_finding)
{
    TitleGuest g;
    Tim2World w(g);
    static const struct {
        const char* what;
        uint8_t version, format_id;
        uint16_t pictures;
        uint32_t ok;
    } checks[] = {
        {"version 4, id 0", 4, 0, 1, 1}, {"version 4, id 1", 4, 1, 1, 1}, {"version 3, id 7", 3, 7, 1, 1},
        {"version 4, id 2", 4, 2, 1, 0}, {"version 5", 5, 0, 1, 0},       {"two pictures", 4, 0, 2, 0},
    };
    for (const auto& c : checks) {
        Tim2Picture s;
        s.version = c.version, s.format_id = c.format_id, s.pictures = c.pictures;
        s.pixels.assign(16, 0x40);
        const guest_addr file = w.load(tim2_file(s));
        EXPECT_EQ(tex_tim2_file_check(file), c.ok) << c.what;
        const guest_addr out = w.layout(4, 8, 2, 2);
        EXPECT_EQ(tex_tim2_image_layout(g.alloc(PIXEL_LAYOUT_BYTES), file), c.ok) << c.what;
        EXPECT_EQ(w.run([&] { return tex_tim2_image_decode(out, file); }), c.ok) << c.what;
        EXPECT_EQ(guest_ld32(pixel_layout_load(out).data), c.ok ? 0x40404040u : 0u) << c.what;
    }
    const guest_addr clt = w.load({'C', 'L', 'T', '2', 4, 0, 1, 0});
    EXPECT_EQ(tex_tim2_file_check(clt), 0u);

    static const struct {
        const char* what;
        uint8_t format_id, mipmaps;
        uint16_t header_size;
        uint32_t level, picture_at, pixels_at; // from the file, 0: no pixels
    } finds[] = {
        {"16-byte alignment", 0, 1, 48, 0, 16, 64},
        {"128-byte alignment", 1, 1, 48, 0, 128, 256},
        {"3 mipmaps", 0, 3, 80, 0, 16, 96},
        {"6 mipmaps", 0, 6, 96, 0, 16, 112},
        {"an extension block", 0, 1, 64, 0, 16, 80},
        {"level 2 of 3", 0, 3, 80, 2, 16, 96 + 0x100 + 0x200},
        {"a level past the count", 0, 3, 80, 3, 16, 0},
    };
    for (const auto& c : finds) {
        Tim2Picture s;
        s.format_id = c.format_id, s.mipmaps = c.mipmaps, s.header_size = c.header_size;
        s.pixels.assign(16, 0), s.clut.assign(8, 0);
        const guest_addr file = w.load(tim2_file(s));
        const guest_addr px = tex_tim2_pixels_find(file, c.level);
        EXPECT_EQ(px, c.pixels_at ? file + c.pixels_at : 0u) << c.what;
        if (c.level == 0)
            EXPECT_EQ(tex_tim2_clut_find(file), px + 16) << c.what;
    }
}

TEST(title_tim2_reader, pictures_decoded)
{
    static const struct {
        const char* what;
        uint8_t type;
        std::vector<uint8_t> pixels; // a 2 x 2 picture
        uint32_t bpp, alpha_bits;    // the destination
        std::vector<uint32_t> want;  // destination words or bytes
    } cases[] = {
        {"4-bit, copied as stored", TIM2_IMAGE_4BIT, {0x21, 0x43}, 0, 0, {0x21, 0x43}},
        {"8-bit", TIM2_IMAGE_8BIT, {1, 2, 3, 4}, 1, 0, {1, 2, 3, 4}},
        {"16-bit",
         TIM2_IMAGE_16BIT,
         {0x1F, 0x80, 0xE0, 0x03, 0x00, 0x7C, 0, 0},
         4,
         8,
         {0x80F80000, 0x0000F800, 0x000000F8, 0}},
        {"24-bit",
         TIM2_IMAGE_24BIT,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         4,
         8,
         {0x010203, 0x040506, 0x070809, 0x0A0B0C}},
        {"32-bit keeps alpha 0x80",
         TIM2_IMAGE_32BIT,
         {1, 2, 3, 0x80, 4, 5, 6, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0},
         4,
         8,
         {0x80010203, 0xFF040506, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TitleGuest g;
        Tim2World w(g);
        Tim2Picture s;
        s.image_type = c.type;
        s.pixels = c.pixels;
        const guest_addr file = w.load(tim2_file(s));
        const guest_addr layout = g.alloc(PIXEL_LAYOUT_BYTES);
        EXPECT_EQ(tex_tim2_image_layout(layout, file), 1u);
        const PixelLayout l = pixel_layout_load(layout);
        EXPECT_EQ(l.width, 2);
        EXPECT_EQ(l.height, 2);
        EXPECT_EQ(l.flags, c.type == TIM2_IMAGE_4BIT ? 0x14u : c.type == TIM2_IMAGE_8BIT ? 0x04u : 0u);
        const guest_addr dst = c.bpp >= 2 ? w.layout(c.bpp, c.alpha_bits, 2, 2) : layout;
        if (c.bpp < 2) {
            PixelLayout own = l;
            own.data = g.alloc(8);
            pixel_layout_store(layout, own);
        }
        EXPECT_EQ(w.run([&] { return tex_tim2_image_decode(dst, file); }), 1u);
        const PixelLayout d = pixel_layout_load(dst);
        for (size_t i = 0; i < c.want.size(); i++)
            EXPECT_EQ(c.bpp >= 2 ? guest_ld32(d.data + 4 * (uint32_t)i) : guest_ld8(d.data + (uint32_t)i), c.want[i])
                << i;
    }
}

TEST(title_tim2_reader, colour_tables)
{
    TitleGuest g;
    Tim2World w(g);
    // 16 colours of 32 bits with alpha 0x80: half-range, so read as opaque.
    Tim2Picture s;
    s.image_type = TIM2_IMAGE_4BIT, s.clut_type = 3, s.colours = 16;
    s.pixels = {0x10, 0x32};
    for (uint8_t i = 0; i < 16; i++)
        s.clut.insert(s.clut.end(), {i, 0x20, 0x30, 0x80});
    guest_addr file = w.load(tim2_file(s));
    const guest_addr layout = g.alloc(PIXEL_LAYOUT_BYTES);
    EXPECT_EQ(tex_tim2_clut_layout(layout, file), 1u);
    const PixelLayout cl = pixel_layout_load(layout);
    EXPECT_EQ(cl.width, 16);
    EXPECT_EQ(cl.pitch, 64u);
    EXPECT_EQ(cl.alpha.bits, 7u);
    for (const auto& [alpha_bits, stored] : {std::pair{8u, 0xFF052030u}, {7u, 0x80052030u}}) {
        const guest_addr dst = w.layout(4, alpha_bits, 16, 1);
        EXPECT_EQ(w.run([&] { return tex_tim2_clut_decode(dst, file); }), 1u);
        EXPECT_EQ(guest_ld32(pixel_layout_load(dst).data + 4 * 5), stored) << alpha_bits;
    }

    // 256 colours in CSM1 order come out in index order.
    Tim2Picture big;
    big.image_type = TIM2_IMAGE_8BIT, big.clut_type = 3, big.colours = 256, big.width = 4, big.height = 1;
    big.pixels = {0, 1, 2, 3};
    for (uint32_t i = 0; i < 256; i++) {
        const uint32_t in_block = i & 31;
        const uint32_t colour = (i & 0xE0) + (in_block >= 8 && in_block < 16    ? in_block + 8
                                              : in_block >= 16 && in_block < 24 ? in_block - 8
                                                                                : in_block);
        big.clut.insert(big.clut.end(), {(uint8_t)colour, 0, 0, 0x80});
    }
    file = w.load(tim2_file(big));
    const guest_addr dst = w.layout(4, 8, 256, 1);
    EXPECT_EQ(w.run([&] { return tex_tim2_clut_decode(dst, file); }), 1u);
    const guest_addr data = pixel_layout_load(dst).data;
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < 256; i++)
        wrong += guest_ld32(data + 4 * i) != (0xFF000000u | i << 16);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(w.fakes["gfx_tex_object_call_a"].call(2).args[0], 1024u);
    EXPECT_EQ(w.fakes.count("gfx_tex_object_call_c"), 3u);
}

TEST(title_tim2_reader, refusals)
{
    static const struct {
        const char* what;
        uint8_t image_type, clut_type;
        uint16_t colours;
        bool no_arena;
        uint32_t image_ok, clut_ok;
    } cases[] = {
        {"image type 0", 0, 0, 0, false, 0, 0},
        {"image type 6", 6, 0, 0, false, 0, 0},
        {"colour table type 4", TIM2_IMAGE_8BIT, 4, 256, false, 1, 0},
        {"32 colours for 4-bit indices", TIM2_IMAGE_4BIT, 1, 32, false, 1, 0},
        {"16 colours for 8-bit indices", TIM2_IMAGE_8BIT, 2, 16, false, 1, 0},
        {"no arena room", TIM2_IMAGE_4BIT, 1, 16, true, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TitleGuest g;
        Tim2World w(g);
        if (c.no_arena)
            w.fakes.script("gfx_tex_object_call_a", {0});
        Tim2Picture s;
        s.image_type = c.image_type, s.clut_type = c.clut_type, s.colours = c.colours;
        s.pixels.assign(4, 0x11), s.clut.assign(64, 0x22);
        const guest_addr file = w.load(tim2_file(s));
        const guest_addr layout = g.alloc(PIXEL_LAYOUT_BYTES);
        StderrCapture err;
        EXPECT_EQ(tex_tim2_image_layout(layout, file), c.image_ok);
        const guest_addr dst = w.layout(4, 8, 16, 1);
        EXPECT_EQ(w.run([&] { return tex_tim2_image_decode(dst, file); }), c.image_ok);
        EXPECT_EQ(count_occurrences(err.take(), "[GFX] TIM2 image type"), c.image_ok ? 0 : 2);
        EXPECT_EQ(tex_tim2_clut_layout(layout, file), c.no_arena ? 1u : c.clut_ok);
        const guest_addr clut_dst = w.layout(4, 8, 16, 1);
        EXPECT_EQ(w.run([&] { return tex_tim2_clut_decode(clut_dst, file); }), c.clut_ok);
        EXPECT_EQ(guest_ld32(pixel_layout_load(clut_dst).data), 0u) << "nothing written";
    }
}
