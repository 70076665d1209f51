#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/kit/sdk_fakes.h"
#include "tests/kit/title/title_kit.h"
#include "title/gfx/tex_edit.h"
#include "title/gfx/textures.h"

namespace {

enum : guest_addr {
    FAKE_TEXTURE = 0x90000
};

PixelLayout direct(int32_t w, int32_t h, uint32_t bpp, PixelChannel r, PixelChannel g, PixelChannel b, PixelChannel a)
{
    PixelLayout l{};
    l.width = w;
    l.height = h;
    l.bytes_per_pixel = bpp;
    l.pitch = (uint32_t)w * bpp;
    l.red = r, l.green = g, l.blue = b, l.alpha = a;
    return l;
}
const PixelLayout ARGB8888 = direct(4, 2, 4, {8, 16, 255}, {8, 8, 255}, {8, 0, 255}, {8, 24, 255});
const PixelLayout XRGB8888 = direct(4, 2, 4, {8, 16, 255}, {8, 8, 255}, {8, 0, 255}, {0, 0, 0});
const PixelLayout RGB888 = direct(4, 2, 3, {8, 16, 255}, {8, 8, 255}, {8, 0, 255}, {0, 0, 0});
const PixelLayout ARGB1555 = direct(4, 2, 2, {5, 10, 31}, {5, 5, 31}, {5, 0, 31}, {1, 15, 1});
const PixelLayout ABGR1555 = direct(4, 2, 2, {5, 0, 31}, {5, 5, 31}, {5, 10, 31}, {1, 15, 1});

// One texture at record 1 and the library's side: descriptions, a lock onto
// pixels of its own, and the swizzle routines recorded (the unswizzle copies
// the locked pixels as they are).
struct EditWorld {
    TitleGuest& g;
    SdkFakes sdk;
    guest_addr bits;
    uint32_t format = 0x06, width = 4, height = 2;
    std::vector<uint8_t> swizzled;                     // the swizzle's source when it ran
    std::vector<std::pair<uint32_t, uint32_t>> points; // (x, y) each swizzle routine was given
    explicit EditWorld(TitleGuest& guest) : g(guest)
    {
        tex_mem_fill(TEX_RECORDS, 0, 4 * TEX_RECORD_BYTES);
        bits = g.alloc(0x100);
        for (uint32_t i = 0; i < 0x100; i++)
            g.write8(bits + i, (uint8_t)i);
        sdk.on_call(gfn::sdk_d3d_texture_get_level_desc, [this](const SdkCall& c, SdkResult&) {
            g.write_table32(c.args[2], {format, 3, 0, 0, 0, width, height});
        });
        sdk.on_call(gfn::sdk_d3d_texture_lock_rect, [this](const SdkCall& c, SdkResult&) {
            g.write32(c.args[2], 16);
            g.write32(c.args[2] + 4, bits);
        });
        sdk.on_call(gfn::sdk_xgraphics_unswizzle_rect, [this](const SdkCall& c, SdkResult&) {
            if (c.args[6])
                points.emplace_back(guest_ld32(c.args[6]), guest_ld32(c.args[6] + 4));
            for (uint32_t i = 0; i < c.args[1] * c.args[2] * c.args[7]; i++)
                g.write8(c.args[4] + i, guest_ld8(c.args[0] + i));
        });
        sdk.on_call(gfn::sdk_xgraphics_swizzle_rect, [this](const SdkCall& c, SdkResult&) {
            if (c.args[6])
                points.emplace_back(guest_ld32(c.args[6]), guest_ld32(c.args[6] + 4));
            swizzled.resize(c.args[1] * c.args[5]);
            guest_read(swizzled.data(), c.args[0], swizzled.size());
        });
    }
    void texture(const PixelLayout& tex, const PixelLayout& src, uint32_t fmt)
    {
        format = fmt;
        g.write32(tex_record(1) + TEX_REC_TEXTURE, FAKE_TEXTURE);
        g.write32(tex_record(1) + TEX_REC_DESC, fmt);
        pixel_layout_store(tex_record(1) + TEX_REC_LAYOUT, tex);
        pixel_layout_store(tex_record(1) + TEX_REC_SOURCE, src);
    }
    uint32_t begin(guest_addr rect, uint32_t index, guest_addr out, uint32_t mode)
    {
        uint32_t r = 0;
        g.run_host([&] { r = tex_upload_unswizzle(rect, index, out, mode); });
        return r;
    }
    uint32_t end(uint32_t index)
    {
        uint32_t r = 0;
        g.run_host([&] { r = tex_upload_swizzle(index); });
        return r;
    }
};

} // namespace

TEST(title_tex_edit, where_the_edit_happens)
{
    static const struct {
        const char* what;
        const PixelLayout *tex, *src;
        uint32_t format, mode;
        guest_addr handed; // data of the layout handed out (0: the locked pixels)
        size_t unswizzles, swizzles;
        PixelChannel handed_red;
    } cases[] = {
        {"linear texture: in place", &ARGB8888, &ARGB8888, 0x12, TEX_EDIT_CONVERT, 0, 0, 0, {8, 16, 255}},
        {"mode 1: in place", &ARGB8888, &ARGB8888, 0x06, TEX_EDIT_IN_PLACE, 0, 0, 0, {8, 16, 255}},
        {"equal layouts: buffer A",
         &ARGB8888,
         &ARGB8888,
         0x06,
         TEX_EDIT_CONVERT,
         TEX_EDIT_BUFFER_A,
         1,
         1,
         {8, 16, 255}},
        {"mode 3 as 0", &ARGB8888, &ARGB8888, 0x06, TEX_EDIT_CONVERT_B, TEX_EDIT_BUFFER_A, 1, 1, {8, 16, 255}},
        {"mode 2: nothing read", &ARGB8888, &ARGB8888, 0x06, TEX_EDIT_OVERWRITE, TEX_EDIT_BUFFER_A, 0, 1, {8, 16, 255}},
        {"other channel order: buffer B",
         &ARGB1555,
         &ABGR1555,
         0x02,
         TEX_EDIT_CONVERT,
         TEX_EDIT_BUFFER_B,
         1,
         1,
         {5, 0, 31}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TitleGuest g;
        EditWorld w(g);
        PixelLayout src = *c.src;
        src.flags = 0x100;
        w.texture(*c.tex, src, c.format);
        const guest_addr out = g.alloc(PIXEL_LAYOUT_BYTES);
        EXPECT_EQ(w.begin(0, 1, out, c.mode), 1u);
        const PixelLayout o = pixel_layout_load(out);
        EXPECT_EQ(o.data, c.handed ? c.handed : w.bits);
        EXPECT_EQ(o.flags & PIXEL_FLAG_EDIT, PIXEL_FLAG_EDIT);
        EXPECT_EQ(o.red.shift, c.handed_red.shift);
        EXPECT_EQ(guest_ld32(tex_record(1) + TEX_REC_EDIT_MODE), c.mode);
        EXPECT_EQ(guest_ld32(tex_record(1) + TEX_REC_EDIT_RECT_PTR), 0u);
        EXPECT_EQ(guest_ld32(tex_record(1) + TEX_REC_EDIT_RECT + 8), 4u);
        EXPECT_EQ(w.sdk.count(gfn::sdk_xgraphics_unswizzle_rect), c.unswizzles);
        if (c.unswizzles)
            EXPECT_EQ(w.sdk.calls_to(gfn::sdk_xgraphics_unswizzle_rect)[0].args,
                      (std::vector<uint32_t>{w.bits, 4, 2, 0, TEX_EDIT_BUFFER_A, 0, 0, c.tex->bytes_per_pixel}));
        EXPECT_EQ(w.end(1), 1u);
        EXPECT_EQ(w.sdk.count(gfn::sdk_xgraphics_swizzle_rect), c.swizzles);
        if (c.swizzles) {
            const SdkCall s = w.sdk.calls_to(gfn::sdk_xgraphics_swizzle_rect)[0];
            EXPECT_EQ(s.args[2], tex_record(1) + TEX_REC_EDIT_RECT);
            EXPECT_EQ(s.args[3], w.bits);
            EXPECT_EQ(s.args[4], 4u);
            EXPECT_EQ(s.args[5], 2u);
            EXPECT_EQ(w.points, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}}));
            EXPECT_EQ(s.args[7], c.tex->bytes_per_pixel);
        }
    }
}

TEST(title_tex_edit, conversions_round_trip)
{
    static const struct {
        const char* what;
        const PixelLayout *tex, *src;
        uint32_t format;
        uint32_t value;                   // written through the handed-out layout at every pixel
        std::vector<uint8_t> first_pixel; // in the texture's format at the swizzle
    } cases[] = {
        {"1-5-5-5 in another channel order", &ARGB1555, &ABGR1555, 0x02, 0x80F80008, {0x01, 0xFC}},
        {"3-byte source widened into X8R8G8B8", &XRGB8888, &RGB888, 0x07, 0x00102030, {0x30, 0x20, 0x10, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TitleGuest g;
        EditWorld w(g);
        w.texture(*c.tex, *c.src, c.format);
        const guest_addr out = g.alloc(PIXEL_LAYOUT_BYTES);
        ASSERT_EQ(w.begin(0, 1, out, TEX_EDIT_CONVERT), 1u);
        // Each pixel different, so an overwritten unread pixel shows.
        for (int32_t y = 0; y < 2; y++)
            for (int32_t x = 0; x < 4; x++)
                tex_pixel_put_xy(out, (int16_t)x, (int16_t)y, c.value + (uint32_t)(y * 4 + x));
        ASSERT_EQ(w.end(1), 1u);
        const PixelLayout t = pixel_layout_load(tex_record(1) + TEX_REC_LAYOUT);
        ASSERT_EQ(w.swizzled.size(), t.pitch * 2);
        PixelLayout snapshot = t;
        snapshot.data = g.alloc((uint32_t)w.swizzled.size());
        g.write_bytes(snapshot.data, w.swizzled.data(), w.swizzled.size());
        // Each written value as the source layout keeps it, then as the
        // texture's format keeps that.
        PixelLayout in_src = *c.src, in_tex = *c.tex;
        in_src.data = g.alloc(4);
        in_tex.data = g.alloc(4);
        for (int32_t y = 0; y < 2; y++)
            for (int32_t x = 0; x < 4; x++) {
                pixel_put(in_src, 0, 0, c.value + (uint32_t)(y * 4 + x));
                pixel_put(in_tex, 0, 0, pixel_get(in_src, 0, 0));
                EXPECT_EQ(pixel_get(snapshot, x, y), pixel_get(in_tex, 0, 0)) << x << "," << y;
            }
        for (size_t i = 0; i < c.first_pixel.size(); i++)
            EXPECT_EQ(w.swizzled[i], c.first_pixel[i]) << i;
    }
}

TEST(title_tex_edit, rectangles_refusals_and_missing_textures)
{
    TitleGuest g;
    EditWorld w(g);
    w.texture(ARGB8888, ARGB8888, 0x06);
    const guest_addr out = g.alloc(PIXEL_LAYOUT_BYTES);
    // A rectangle is unswizzled to its own place and swizzled back from it.
    const guest_addr rect = g.alloc(8);
    g.write_bytes(rect, {1, 0, 1, 0, 3, 0, 2, 0});
    ASSERT_EQ(w.begin(rect, 1, out, TEX_EDIT_CONVERT), 1u);
    const guest_addr r = tex_record(1) + TEX_REC_EDIT_RECT;
    EXPECT_EQ(guest_ld32(tex_record(1) + TEX_REC_EDIT_RECT_PTR), r);
    EXPECT_EQ(guest_ld32(r + 8), 3u);
    const SdkCall u = w.sdk.calls_to(gfn::sdk_xgraphics_unswizzle_rect)[0];
    EXPECT_EQ(u.args[3], r);
    EXPECT_EQ(u.args[5], 16u);
    ASSERT_EQ(w.end(1), 1u);
    const SdkCall s = w.sdk.calls_to(gfn::sdk_xgraphics_swizzle_rect)[0];
    EXPECT_EQ(s.args[2], r);
    // Both name the same point (left, top) = (1, 1).
    EXPECT_EQ(w.points, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {1, 1}}));
    EXPECT_EQ(s.args[1], 16u);

    // A level larger than buffer A is refused before the texture is locked.
    w.width = 1024, w.height = 512;
    PixelLayout big = ARGB8888;
    big.width = 1024, big.height = 512, big.pitch = 4096;
    w.texture(big, big, 0x06);
    w.sdk.clear();
    StderrCapture err;
    EXPECT_EQ(w.begin(0, 1, out, TEX_EDIT_CONVERT), 0u);
    EXPECT_EQ(count_occurrences(err.take(), "does not fit the edit buffers"), 1);
    EXPECT_EQ(w.sdk.count(gfn::sdk_d3d_texture_lock_rect), 0u);
    // In place it needs no scratch.
    EXPECT_EQ(w.begin(0, 1, out, TEX_EDIT_IN_PLACE), 1u);

    // No texture, or an index past the table.
    g.write32(tex_record(2) + TEX_REC_TEXTURE, 0);
    g.write32(tex_record(TEX_RECORD_COUNT) + TEX_REC_TEXTURE, FAKE_TEXTURE);
    for (uint32_t index : {2u, TEX_RECORD_COUNT}) {
        w.sdk.clear();
        EXPECT_EQ(w.begin(0, index, out, TEX_EDIT_CONVERT), 0u);
        EXPECT_EQ(w.end(index), 0u);
        EXPECT_TRUE(w.sdk.calls().empty());
    }
}

// With the console's swizzle routines themselves: what creation swizzled in
// is what an edit hands out, and an edit, whole or of a rectangle, lands
// where it was made.
TEST(title_tex_edit, round_trips_through_the_swizzle_routines)
{
    TitleGuest g;
    SdkFakes sdk(SDK_LIB_D3D8);
    ServiceFakes fakes(g);
    fakes.add({TITLE_CALLEE_FAKE(tex_reserve, CDECL, 1), TITLE_CALLEE_FAKE(tex_reserve_clear, CDECL, 0)});
    const guest_addr scratch = g.alloc(0x400), bits = g.alloc(0x400);
    fakes.script("tex_reserve", {scratch});
    tex_mem_fill(TEX_RECORDS, 0, 4 * TEX_RECORD_BYTES);
    sdk.returns(gfn::sdk_d3d_create_texture, FAKE_TEXTURE);
    sdk.on_call(gfn::sdk_d3d_texture_get_level_desc, [&](const SdkCall& c, SdkResult&) {
        g.write_table32(c.args[2], {TEX_FORMAT_A8R8G8B8, 3, 0, 0, 0, 8, 4});
    });
    sdk.on_call(gfn::sdk_d3d_texture_lock_rect, [&](const SdkCall& c, SdkResult&) {
        g.write32(c.args[2], 32);
        g.write32(c.args[2] + 4, bits);
    });
    PixelLayout src = ARGB8888;
    src.width = 8, src.height = 4, src.pitch = 32;
    src.data = g.alloc(128);
    for (int32_t y = 0; y < 4; y++)
        for (int32_t x = 0; x < 8; x++)
            pixel_put(src, x, y, 0xFF000000u | (uint32_t)y << 8 | (uint32_t)x);
    const guest_addr src_at = g.alloc(PIXEL_LAYOUT_BYTES);
    pixel_layout_store(src_at, src);
    uint32_t index = 0;
    g.run_host([&] { index = tex_create_from_image(src_at, 0); });
    ASSERT_EQ(index, 1u);
    EXPECT_NE(guest_ld32(bits + 4 * 8), 0xFF000008u) << "stored swizzled, not row by row";

    const guest_addr out = g.alloc(PIXEL_LAYOUT_BYTES);
    auto edit = [&](guest_addr rect, const std::function<void(const PixelLayout&)>& body) {
        uint32_t r = 0;
        g.run_host([&] { r = tex_upload_unswizzle(rect, index, out, TEX_EDIT_CONVERT); });
        ASSERT_EQ(r, 1u);
        body(pixel_layout_load(out));
        g.run_host([&] { r = tex_upload_swizzle(index); });
        ASSERT_EQ(r, 1u);
    };
    edit(0, [&](const PixelLayout& l) {
        for (int32_t y = 0; y < 4; y++)
            for (int32_t x = 0; x < 8; x++)
                EXPECT_EQ(pixel_get(l, x, y), 0xFF000000u | (uint32_t)y << 8 | (uint32_t)x) << x << "," << y;
        pixel_put(l, 5, 2, 0xFFABCDEF);
    });
    const guest_addr rect = g.alloc(8);
    g.write_bytes(rect, {2, 0, 1, 0, 6, 0, 3, 0}); // (2, 1) to (6, 3)
    tex_mem_fill(TEX_EDIT_BUFFER_A, 0, 128);
    edit(rect, [&](const PixelLayout& l) {
        EXPECT_EQ(pixel_get(l, 5, 2), 0xFFABCDEFu) << "the rectangle at its own place";
        EXPECT_EQ(pixel_get(l, 0, 0), 0u) << "outside the rectangle: not unswizzled";
        pixel_put(l, 2, 1, 0xFF123456);
        pixel_put(l, 0, 0, 0xFF999999); // outside: not swizzled back
    });
    edit(0, [&](const PixelLayout& l) {
        for (int32_t y = 0; y < 4; y++)
            for (int32_t x = 0; x < 8; x++) {
                const uint32_t want = x == 5 && y == 2   ? 0xFFABCDEF
                                      : x == 2 && y == 1 ? 0xFF123456
                                                         : 0xFF000000u | (uint32_t)y << 8 | (uint32_t)x;
                EXPECT_EQ(pixel_get(l, x, y), want) << x << "," << y;
            }
    });
}
