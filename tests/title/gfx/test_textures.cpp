#include <gtest/gtest.h>

#include <vector>

#include "tests/kit/sdk_fakes.h"
#include "tests/kit/title/title_kit.h"
#include "title/gfx/textures.h"

namespace {

enum : guest_addr {
    FAKE_TEXTURE = 0x90000,
    FAKE_PALETTE = 0x91000,
};

// The graphics library's side of texture creation: a texture whose level 0
// description has the requested size and format, a lock onto pixels of its
// own, palettes with 256 entries.
struct TextureWorld {
    TitleGuest& g;
    SdkFakes sdk;
    ServiceFakes fakes;
    guest_addr bits, scratch, entries;
    std::vector<uint8_t> swizzled; // the scratch pixels when the swizzle ran
    std::vector<uint32_t> swizzle_args;

    explicit TextureWorld(TitleGuest& guest) : g(guest), fakes(guest)
    {
        tex_mem_fill(TEX_RECORDS, 0, TEX_RECORD_COUNT * TEX_RECORD_BYTES + TEX_PALETTE_COUNT * TEX_PALETTE_BYTES);
        g.write32(TEX_LIVE_COUNT, 0);
        bits = g.alloc(0x1000);
        scratch = g.alloc(0x1000);
        entries = g.alloc(TEX_PALETTE_ENTRIES * 4 + 16);
        fakes.add({TITLE_CALLEE_FAKE(tex_reserve, CDECL, 1), TITLE_CALLEE_FAKE(tex_reserve_clear, CDECL, 0)});
        fakes.script("tex_reserve", {scratch});
        sdk.returns(gfn::sdk_d3d_create_texture, FAKE_TEXTURE);
        sdk.on_call(gfn::sdk_d3d_texture_get_level_desc, [this](const SdkCall& c, SdkResult&) {
            const SdkCall create = sdk.calls_to(gfn::sdk_d3d_create_texture).back();
            g.write_table32(c.args[2], {create.args[5], 3, 0, 0, 0, create.args[0], create.args[1]});
        });
        sdk.on_call(gfn::sdk_d3d_texture_lock_rect, [this](const SdkCall& c, SdkResult&) {
            g.write32(c.args[2], 64);
            g.write32(c.args[2] + 4, bits);
        });
        sdk.on_call(gfn::sdk_xgraphics_swizzle_rect, [this](const SdkCall& c, SdkResult&) {
            swizzle_args = c.args;
            swizzled.resize(c.args[4] * c.args[5] * c.args[7]);
            guest_read(swizzled.data(), c.args[0], swizzled.size());
        });
        sdk.returns(gfn::sdk_d3d_create_palette, FAKE_PALETTE);
        sdk.returns(gfn::sdk_d3d_palette_lock, entries);
    }

    guest_addr source(uint32_t bpp, uint32_t alpha_bits, int32_t w, int32_t h, guest_addr data, uint32_t flags = 0)
    {
        PixelLayout l{};
        l.flags = flags;
        l.width = w;
        l.height = h;
        l.bytes_per_pixel = bpp;
        l.pitch = (uint32_t)w * (bpp ? bpp : 1);
        l.data = data;
        if (bpp >= 3) {
            l.red = {8, 16, 255};
            l.green = {8, 8, 255};
            l.blue = {8, 0, 255};
            l.alpha = {alpha_bits, 24, (1u << alpha_bits) - 1};
        } else if (bpp == 2) {
            l.red = {5, 10, 31};
            l.green = {5, 5, 31};
            l.blue = {5, 0, 31};
            l.alpha = {alpha_bits, 15, (1u << alpha_bits) - 1};
        }
        const guest_addr at = g.alloc(PIXEL_LAYOUT_BYTES);
        pixel_layout_store(at, l);
        return at;
    }

    uint32_t create(guest_addr src, uint32_t mode)
    {
        uint32_t index = 0;
        g.run_host([&] { index = tex_create_from_image(src, mode); });
        return index;
    }
};

} // namespace

TEST(title_textures, format_choice)
{
    static const struct {
        uint32_t bpp, alpha_bits, mode, format;
    } cases[] = {
        {4, 8, TEX_MODE_DEPTH, 0x2E},
        {2, 0, TEX_MODE_DEPTH, 0x30},
        {0, 0, 0, 0x0B},
        {1, 0, 0, 0x0B},
        {2, 0, 0, 0x05},
        {2, 1, 0, 0x02},
        {2, 4, 0, 0x04},
        {3, 0, 0, 0x07},
        {4, 8, 0, 0x06},
        {4, 7, 0, 0x06},
        {2, 1, TEX_MODE_LINEAR, 0x10},
        {4, 0, TEX_MODE_LINEAR, 0x1E},
        {1, 0, TEX_MODE_LINEAR, 0x0B}, // P8 has no linear twin
    };
    for (const auto& c : cases) {
        PixelLayout l{};
        l.bytes_per_pixel = c.bpp;
        l.alpha.bits = c.alpha_bits;
        EXPECT_EQ(tex_format_for(l, c.mode), c.format) << c.bpp << " " << c.alpha_bits << " " << c.mode;
    }
    static const uint32_t linear[][2] = {{0x06, 0x12}, {0x00, 0x13}, {0x2C, 0x30},
                                         {0x3C, 0x41}, {0x12, 0x12}, {0x0C, 0x0C},
                                         {0x3D, 0x3D}, {61, 61},     {0xFFFFFFFF, 0xFFFFFFFF}};
    for (const auto& p : linear)
        EXPECT_EQ(tex_format_linear(p[0]), p[1]) << p[0];
}

TEST(title_textures, creation_upload_and_release)
{
    TitleGuest g;
    TextureWorld w(g);
    // A 2 x 2 image of 3-byte pixels, swizzled: widened to 4 bytes in scratch.
    const guest_addr pixels = g.alloc(16);
    g.write_bytes(pixels, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    const guest_addr src = w.source(3, 0, 2, 2, pixels, 0x100);
    EXPECT_EQ(w.create(src, 0), 1u) << "index 0 is never handed out";
    EXPECT_EQ(w.sdk.calls_to(gfn::sdk_d3d_create_texture)[0].args, (std::vector<uint32_t>{2, 2, 1, 1, 0, 0x07, 3}));
    EXPECT_EQ(w.swizzled, (std::vector<uint8_t>{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0}));
    EXPECT_EQ(w.swizzle_args, (std::vector<uint32_t>{w.scratch, 0, 0, w.bits, 2, 2, 0, 4}));
    EXPECT_EQ(w.fakes.count("tex_reserve_clear"), 2u);
    EXPECT_EQ(w.fakes["tex_reserve"].call(0).args[0], 8u * 2);
    const guest_addr rec = tex_record(1);
    EXPECT_EQ(guest_ld32(rec + TEX_REC_TEXTURE), FAKE_TEXTURE);
    EXPECT_EQ(guest_ld32(rec + TEX_REC_DESC), 0x07u);
    const PixelLayout l = pixel_layout_load(rec + TEX_REC_LAYOUT);
    EXPECT_EQ(l.flags, 0x100u);
    EXPECT_EQ(l.data, 0u);
    EXPECT_EQ(l.bytes_per_pixel, 4u);
    EXPECT_EQ(l.pitch, 8u);
    EXPECT_EQ(pixel_layout_load(rec + TEX_REC_SOURCE).data, pixels);
    EXPECT_EQ(tex_width(1), 2);
    EXPECT_EQ(tex_height(1), 2);
    EXPECT_EQ(guest_ld32(TEX_LIVE_COUNT), 1u);

    // Linear: one block to the locked pixels. No data: no upload, still live.
    g.write_table32(pixels, {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00});
    EXPECT_EQ(w.create(w.source(4, 8, 2, 2, pixels), TEX_MODE_LINEAR), 2u);
    EXPECT_EQ(w.sdk.calls_to(gfn::sdk_d3d_create_texture)[1].args[5], 0x12u);
    EXPECT_EQ(guest_ld32(w.bits + 12), 0xDDEEFF00u);
    EXPECT_EQ(w.sdk.count(gfn::sdk_xgraphics_swizzle_rect), 1u);
    EXPECT_EQ(w.create(w.source(2, 1, 4, 4, 0), 0), 3u);
    EXPECT_EQ(w.sdk.count(gfn::sdk_d3d_texture_lock_rect), 2u);
    EXPECT_EQ(guest_ld32(TEX_LIVE_COUNT), 3u);

    // Release and reuse; out of range and already free.
    uint32_t r = 0;
    g.run_host([&] { r = tex_release(2); });
    EXPECT_EQ(r, 1u);
    EXPECT_EQ(w.sdk.calls_to(gfn::sdk_d3d_resource_release).at(0).args[0], FAKE_TEXTURE);
    EXPECT_EQ(guest_ld32(TEX_LIVE_COUNT), 2u);
    g.run_host([&] { r = tex_release(2); });
    EXPECT_EQ(r, 1u);
    EXPECT_EQ(guest_ld32(TEX_LIVE_COUNT), 2u);
    g.write32(tex_record(TEX_RECORD_COUNT) + TEX_REC_TEXTURE, 0x1234);
    g.run_host([&] { r = tex_release(TEX_RECORD_COUNT); });
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(w.sdk.count(gfn::sdk_d3d_resource_release), 1u);
    EXPECT_EQ(w.create(src, 0), 2u);
    EXPECT_EQ(tex_width(TEX_RECORD_COUNT), 0);
}

TEST(title_textures, creation_failures)
{
    static const struct {
        const char* what;
        bool table_full, create_fails, reserve_fails;
        guest_addr message;
        size_t releases;
    } cases[] = {
        {"table full", true, false, false, TEX_MSG_TABLE_FULL, 0},
        {"texture not created", false, true, false, TEX_MSG_CREATE_FAILED, 0},
        {"no scratch space", false, false, true, TEX_MSG_NO_SCRATCH, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TitleGuest g;
        TextureWorld w(g);
        if (c.table_full)
            for (uint32_t i = 1; i < TEX_RECORD_COUNT; i++)
                g.write32(tex_record(i) + TEX_REC_TEXTURE, 0x100 + i);
        if (c.create_fails)
            w.sdk.returns(gfn::sdk_d3d_create_texture, 0);
        if (c.reserve_fails)
            w.fakes.script("tex_reserve", {0});
        g.write32(TEX_PALETTES + TEX_PAL_LAYOUT, 0x5A5A5A5A); // slot 0, directly behind the records
        EXPECT_EQ(w.create(w.source(4, 8, 2, 2, g.alloc(16)), 0), 0u);
        const std::vector<SdkCall> printed = w.sdk.calls_to(gfn::guest_crt_vsprintf); // the message is the format
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].args[1], c.message);
        EXPECT_EQ(w.sdk.count(gfn::sdk_xapi_debug_print), 1u);
        EXPECT_EQ(w.sdk.count(gfn::sdk_d3d_resource_release), c.releases);
        EXPECT_EQ(guest_ld32(TEX_LIVE_COUNT), 0u);
        EXPECT_EQ(guest_ld32(TEX_PALETTES + TEX_PAL_LAYOUT), 0x5A5A5A5Au);
        if (!c.table_full)
            EXPECT_EQ(guest_ld32(tex_record(1) + TEX_REC_TEXTURE), 0u) << "the record stays free";
    }
}

TEST(title_textures, palettes)
{
    TitleGuest g;
    TextureWorld w(g);
    // 16 entries of red, green, blue and half-range alpha, read as 8-8-8-8.
    const guest_addr src_entries = g.alloc(64);
    for (uint32_t i = 0; i < 16; i++)
        g.write32(src_entries + 4 * i, 0x80000000 | i << 16 | 0x20 << 8 | 0x30);
    const guest_addr src = w.source(4, 8, 16, 1, src_entries, 0x04);
    uint32_t slot = 0;
    g.run_host([&] { slot = tex_palette_create(src, 0); });
    EXPECT_EQ(slot, 1u);
    EXPECT_EQ(w.sdk.calls_to(gfn::sdk_d3d_create_palette)[0].args, std::vector<uint32_t>{0});
    const PixelLayout p = pixel_layout_load(tex_palette_slot(1));
    EXPECT_EQ(p.flags, 0x04u);
    EXPECT_EQ(p.width, 16);
    EXPECT_EQ(p.pitch, 64u);
    EXPECT_EQ(p.data, w.entries);
    EXPECT_EQ(p.red.shift, 16u);
    EXPECT_EQ(p.alpha.shift, 24u);
    EXPECT_EQ(guest_ld32(w.entries + 4 * 5), 0x80052030u);

    // Entry fix: 10 20 30 80 -> 30 20 10 FF, 10 20 30 40 -> 30 20 10 80.
    g.write_bytes(w.entries, {0x10, 0x20, 0x30, 0x80, 0x10, 0x20, 0x30, 0x40, 0x10, 0x20, 0x30, 0xC0});
    tex_palette_fix_entries(1);
    std::vector<uint8_t> fixed(12);
    guest_read(fixed.data(), w.entries, 12);
    EXPECT_EQ(fixed, (std::vector<uint8_t>{0x30, 0x20, 0x10, 0xFF, 0x30, 0x20, 0x10, 0x80, 0x30, 0x20, 0x10, 0x80}));

    // Lock refreshes the data address and hands out the layout.
    const guest_addr moved = g.alloc(1024 + 16);
    w.sdk.returns(gfn::sdk_d3d_palette_lock, moved);
    const guest_addr out = g.alloc(PIXEL_LAYOUT_BYTES);
    uint32_t r = 0;
    g.run_host([&] { r = tex_palette_lock(0, 1, out); });
    EXPECT_EQ(r, 1u);
    EXPECT_EQ(pixel_layout_load(out).data, moved);
    EXPECT_EQ(pixel_layout_load(out).width, 16);

    // A source of more than 256 entries fills the palette and no further.
    const guest_addr big = g.alloc(300 * 4);
    tex_mem_fill(big, 0x77, 300 * 4);
    g.write32(moved + 1024, 0x13572468);
    g.run_host([&] { slot = tex_palette_create(w.source(4, 8, 300, 1, big), 0); });
    EXPECT_EQ(slot, 2u);
    EXPECT_EQ(pixel_layout_load(tex_palette_slot(2)).width, 256);
    EXPECT_EQ(guest_ld32(moved + 1020), 0x77777777u);
    EXPECT_EQ(guest_ld32(moved + 1024), 0x13572468u) << "written past the palette";

    // Release, then a full table.
    g.run_host([&] { r = tex_palette_release(1); });
    EXPECT_EQ(r, 1u);
    EXPECT_EQ(guest_ld32(tex_palette_slot(1) + TEX_PAL_OBJECT), 0u);
    EXPECT_EQ(w.sdk.calls_to(gfn::sdk_d3d_resource_release).at(0).args[0], FAKE_PALETTE);
    for (uint32_t i = 1; i < TEX_PALETTE_COUNT; i++)
        g.write32(tex_palette_slot(i) + TEX_PAL_OBJECT, 0x100 + i);
    g.run_host([&] { slot = tex_palette_create(src, 0); });
    EXPECT_EQ(slot, 0u);
    EXPECT_EQ(w.sdk.count(gfn::sdk_d3d_create_palette), 2u);
    g.run_host([&] { r = tex_palette_release(TEX_PALETTE_COUNT); });
    EXPECT_EQ(r, 0u);
}
