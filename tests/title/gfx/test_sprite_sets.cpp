#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tests/kit/sdk_fakes.h"
#include "tests/kit/title/title_kit.h"
#include "title/core/entries/unassigned.h"
#include "title/gfx/sprite_sets.h"
#include "title/gfx/textures.h"

namespace {

enum : guest_addr {
    FAKE_TEXTURE = 0x90000,
    FAKE_PALETTE = 0x91000
};

// A texture table of 8 KB blocks: handle n lives at blocks + 0x2000 n.
// Allocations can be made to fail from the n-th on.
struct SpriteWorld {
    TitleGuest& g;
    SdkFakes sdk;
    ServiceFakes fakes;
    guest_addr blocks, entries;
    uint32_t next = 1;
    uint32_t fail_from = 0; // 0: never
    std::set<uint32_t> live;
    uint32_t textures = 0, palettes = 0; // console objects made so far

    explicit SpriteWorld(TitleGuest& guest) : g(guest), fakes(guest)
    {
        tex_mem_fill(TEX_RECORDS, 0, TEX_RECORD_COUNT * TEX_RECORD_BYTES + TEX_PALETTE_COUNT * TEX_PALETTE_BYTES);
        g.write32(TEX_LIVE_COUNT, 0);
        tex_mem_fill(SPRITE_SLOTS, 0, SPRITE_SLOT_COUNT * SPRITE_SLOT_BYTES);
        blocks = g.alloc(0x2000 * 80);
        entries = g.alloc(0x400 * (16 * 17 + 1)); // every palette of 17 creations
        fakes.add({TITLE_CALLEE_FAKE(tex_alloc, CDECL, 1), TITLE_CALLEE_FAKE(tex_alloc_no_compact, CDECL, 1),
                   TITLE_CALLEE_FAKE(tex_free, CDECL, 1), TITLE_SERVICE(tex_get, CDECL, 1)});
        auto alloc = [this](const FakeCall&) {
            const uint32_t n = fail_from && next >= fail_from ? 0 : next++;
            if (n)
                live.insert(n);
            guest_cpu()->eax = n;
        };
        fakes.on_call("tex_alloc", alloc);
        fakes.on_call("tex_alloc_no_compact", alloc);
        fakes.on_call("tex_free", [this](const FakeCall& c) { EXPECT_EQ(live.erase(c.args[0]), 1u) << c.args[0]; });
        fakes.on_call("tex_get", [this](const FakeCall& c) { guest_cpu()->eax = blocks + 0x2000 * c.args[0]; });
        sdk.on_call(gfn::sdk_d3d_create_texture,
                    [this](const SdkCall&, SdkResult& r) { r.eax = FAKE_TEXTURE + ++textures; });
        sdk.on_call(gfn::sdk_d3d_texture_get_level_desc, [this](const SdkCall& c, SdkResult&) {
            g.write_table32(c.args[2], {TEX_FORMAT_P8, 3, 0, 0, 0, 128, 128});
        });
        sdk.on_call(gfn::sdk_d3d_create_palette,
                    [this](const SdkCall&, SdkResult& r) { r.eax = FAKE_PALETTE + ++palettes; });
        sdk.on_call(gfn::sdk_d3d_palette_lock,
                    [this](const SdkCall& c, SdkResult& r) { r.eax = entries + 0x400 * (c.args[0] - FAKE_PALETTE); });
    }
    guest_addr block(uint32_t handle) const { return blocks + 0x2000 * handle; }
    // A set whose palette block begins at `copied`; colour i of palette j is
    // 0x8000 | j << 10 | i.
    guest_addr set(uint32_t copied)
    {
        const guest_addr s = g.alloc(copied + 512);
        for (uint32_t i = 0; i < copied; i++)
            g.write8(s + i, (uint8_t)(i * 7));
        g.write32(s + SPRITE_SET_PALETTES, copied);
        for (uint32_t j = 0; j < 16; j++)
            for (uint32_t i = 0; i < 16; i++)
                g.write16(s + copied + 32 * j + 2 * i, (uint16_t)(0x8000 | j << 10 | i));
        return s;
    }
    template <typename F> uint32_t run(F f)
    {
        uint32_t r = 0;
        g.run_host([&] { r = f(); });
        return r;
    }
};

} // namespace

TEST(title_sprite_sets, colour_conversion)
{
    static const uint32_t cases[][2] = {
        {0x8000, 0xFF000000}, {0x001F, 0x000000F8}, {0xFFFF, 0xFFF8F8F8}, {0x7C00, 0x00F80000}, {0x03E0, 0x0000F800},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sprite_colour_from_1555((uint16_t)c[0]), c[1]) << std::hex << c[0];
}

TEST(title_sprite_sets, create_and_release)
{
    TitleGuest g;
    SpriteWorld w(g);
    const guest_addr set = w.set(0x1000);
    EXPECT_EQ(w.run([&] { return sprite_set_create(set, 1); }), 1u);
    const guest_addr slot = sprite_slot(0);
    EXPECT_EQ(w.fakes["tex_alloc"].call(0).args[0], 0x1000u);
    const guest_addr copy = w.block(guest_ld32(slot + SPRITE_SLOT_DATA));
    EXPECT_EQ(guest_ld8(copy + 0xFFF), (uint8_t)(0xFFF * 7));
    EXPECT_EQ(guest_ld16(copy + 0x1000), 0u) << "the palette block is not copied";
    std::vector<uint32_t> sizes;
    for (size_t i = 0; i < w.fakes.count("tex_alloc_no_compact"); i++)
        sizes.push_back(w.fakes["tex_alloc_no_compact"].call(i).args[0]);
    EXPECT_EQ(sizes, (std::vector<uint32_t>{0x740, 0x68, 0x40}));
    const guest_addr textures = w.block(guest_ld32(slot + SPRITE_SLOT_TEXTURES));
    for (uint32_t t = 0; t < 26; t++)
        EXPECT_EQ(guest_ld32(textures + 4 * t), t + 1);
    EXPECT_EQ(w.sdk.calls_to(gfn::sdk_d3d_create_texture)[0].args, (std::vector<uint32_t>{128, 128, 1, 1, 0, 0x0B, 3}));
    EXPECT_EQ(w.sdk.count(gfn::sdk_d3d_texture_lock_rect), 0u) << "no pixels uploaded";
    const guest_addr palettes = w.block(guest_ld32(slot + SPRITE_SLOT_PALETTES));
    EXPECT_EQ(guest_ld32(palettes + 4 * 15), 16u);
    // Palette 3, colour 5: 0x8000 | 3 << 10 | 5 -> opaque, red 3 << 3, blue 5 << 3.
    const guest_addr pal3 = w.entries + 0x400 * 4;
    EXPECT_EQ(guest_ld32(pal3 + 4 * 5), 0xFF180028u);
    EXPECT_EQ(guest_ld32(pal3 + 4 * 16), 0u);
    EXPECT_EQ(guest_ld32(pal3 + 4 * 255), 0u);

    // 16 slots, then none; a release frees one for the next creation.
    for (uint32_t h = 2; h <= 16; h++)
        EXPECT_EQ(w.run([&] { return sprite_set_create(set, 1); }), h);
    EXPECT_EQ(w.run([&] { return sprite_set_create(set, 1); }), 0u);
    const size_t blocks_before = w.live.size();
    EXPECT_EQ(w.run([&] { return sprite_set_release(5); }), 1u);
    EXPECT_EQ(w.live.size(), blocks_before - 4);
    for (uint32_t f = 0; f < 16; f += 4)
        EXPECT_EQ(guest_ld32(sprite_slot(4) + f), 0u);
    EXPECT_EQ(w.sdk.count(gfn::sdk_d3d_resource_release), 26u + 16u);
    EXPECT_EQ(guest_ld32(TEX_LIVE_COUNT), 15u * 26);
    EXPECT_EQ(w.run([&] { return sprite_set_create(set, 1); }), 5u);

    for (uint32_t h : {0u, 17u})
        EXPECT_EQ(w.run([&] { return sprite_set_release(h); }), 0u);
    EXPECT_EQ(w.run([&] { return sprite_set_release(5); }), 1u);
    const size_t releases = w.sdk.count(gfn::sdk_d3d_resource_release);
    EXPECT_EQ(w.run([&] { return sprite_set_release(5); }), 1u) << "a free slot";
    EXPECT_EQ(w.sdk.count(gfn::sdk_d3d_resource_release), releases);
}

TEST(title_sprite_sets, failed_creations_leave_nothing)
{
    static const struct {
        const char* what;
        uint32_t mode, fail_from; // allocation number that fails first (1 = the data block)
        guest_addr message;
    } cases[] = {
        {"mode 0", 0, 0, 0},
        {"no data block", 1, 1, SPRITE_MSG_NO_DATA_BLOCK},
        {"no tile cache", 1, 2, SPRITE_MSG_NO_TILE_CACHE},
        {"no texture list", 1, 3, SPRITE_MSG_NO_TEXTURE_LIST},
        {"no palette list", 1, 4, SPRITE_MSG_NO_PALETTE_LIST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TitleGuest g;
        SpriteWorld w(g);
        w.fail_from = c.fail_from;
        EXPECT_EQ(w.run([&] { return sprite_set_create(w.set(0x100), c.mode); }), 0u);
        EXPECT_TRUE(w.live.empty()) << w.live.size() << " blocks kept";
        for (uint32_t f = 0; f < 16; f += 4)
            EXPECT_EQ(guest_ld32(sprite_slot(0) + f), 0u);
        // The message is the debug print's format.
        const std::vector<SdkCall> printed = w.sdk.calls_to(gfn::guest_crt_vsprintf);
        EXPECT_EQ(printed.size(), c.message ? 1u : 0u);
        if (c.message && !printed.empty())
            EXPECT_EQ(printed[0].args[1], c.message);
        EXPECT_EQ(w.sdk.count(gfn::sdk_xapi_debug_print), c.message ? 1u : 0u);
        EXPECT_EQ(w.sdk.count(gfn::sdk_d3d_create_texture), 0u);
    }
}

TEST(title_sprite_sets, palette_replacement)
{
    TitleGuest g;
    SpriteWorld w(g);
    ASSERT_EQ(w.run([&] { return sprite_set_create(w.set(0x100), 1); }), 1u);
    // A 16 x 1 8-8-8-8 source: alpha 0x7F kept, 0x80 made opaque.
    PixelLayout src{};
    src.width = 16, src.height = 1, src.pitch = 64, src.bytes_per_pixel = 4;
    src.red = {8, 16, 255}, src.green = {8, 8, 255}, src.blue = {8, 0, 255}, src.alpha = {8, 24, 255};
    src.data = g.alloc(64);
    g.write32(src.data, 0x7F102030);
    g.write32(src.data + 4, 0x80405060);
    const guest_addr layout = g.alloc(PIXEL_LAYOUT_BYTES);
    pixel_layout_store(layout, src);
    const guest_addr pal2 = w.entries + 0x400 * 3;
    g.write32(pal2 + 4 * 16, 0x12345678);
    EXPECT_EQ(w.run([&] { return sprite_palette_set(1, 2, layout); }), 1u);
    EXPECT_EQ(guest_ld32(pal2), 0x7F102030u);
    EXPECT_EQ(guest_ld32(pal2 + 4), 0xFF405060u);
    EXPECT_EQ(guest_ld32(pal2 + 8), 0u);
    EXPECT_EQ(guest_ld32(pal2 + 4 * 16), 0x12345678u) << "entries 16-255 untouched";
    static const uint32_t refused[][2] = {{0, 0}, {17, 0}, {2, 0}, {1, 16}}; // handle, palette
    for (const auto& r : refused)
        EXPECT_EQ(w.run([&] { return sprite_palette_set(r[0], r[1], layout); }), 0u) << r[0] << " " << r[1];
}
