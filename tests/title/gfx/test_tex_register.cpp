#include <gtest/gtest.h>

#include <vector>

#include "tests/kit/sdk_fakes.h"
#include "tests/kit/title/title_kit.h"
#include "title/game/entries/screens.h"
#include "title/gfx/entries/graphics_api.h"
#include "title/gfx/tex_register.h"
#include "title/sdk/sdk_plan.h"

namespace {

// The creators and releases of the texture records, faked by name: each
// created texture gets the next index from 1, each palette from 1.
struct RegisterFixture {
    TitleGuest g;
    ServiceFakes fakes{g};
    uint32_t next_texture = 1, next_palette = 1;

    RegisterFixture()
    {
        fakes.add({TITLE_CALLEE_FAKE(tex_reserve_clear, CDECL, 0), TITLE_CALLEE_FAKE(tex_create_from_image, CDECL, 2),
                   TITLE_CALLEE_FAKE(tex_palette_create, CDECL, 2), TITLE_CALLEE_FAKE(tex_release, CDECL, 1),
                   TITLE_CALLEE_FAKE(tex_palette_release, CDECL, 1)});
        fakes.on_call("tex_create_from_image", [this](const FakeCall&) { guest_cpu()->eax = next_texture++; });
        fakes.on_call("tex_palette_create", [this](const FakeCall&) { guest_cpu()->eax = next_palette++; });
        fakes.script("tex_release", {1});
        g.call_cdecl(tex_registry_reset);
    }

    // A list of kind-0 pictures (format words given), ended by a width-0 entry.
    guest_addr list(std::initializer_list<uint32_t> formats)
    {
        const guest_addr l = g.alloc(TEX_ENTRY_SIZE * ((uint32_t)formats.size() + 1));
        uint32_t i = 0;
        for (uint32_t f : formats) {
            const guest_addr e = l + TEX_ENTRY_SIZE * i++;
            g.write16(e + TEX_ENTRY_WIDTH, 8);
            g.write16(e + TEX_ENTRY_HEIGHT, 4);
            g.write32(e + TEX_ENTRY_FORMAT, f);
            g.write32(e + TEX_ENTRY_DATA, 0x900000 + 0x1000 * i);
            g.write16(e + TEX_ENTRY_PAIR, 0xFFFE);
        }
        return l;
    }
    uint32_t reg(uint32_t n, guest_addr l) { return g.call_cdecl(gfn::tex_register, {n, l}); }
    uint8_t state(uint32_t n) { return guest_ld8(TEX_STATE_BYTES + n); }
    uint32_t word(uint32_t i) { return guest_ld32(TEX_REG_TABLE + 4 * i); }
};

} // namespace

TEST(title_tex_register, lists_fill_consecutive_state_indices)
{
    RegisterFixture f;
    // 16-bit, 8-bit indexed with a 32-bit palette, 32-bit.
    EXPECT_EQ(f.reg(2, f.list({0x2, 0x24, 0x4})), 0u);
    EXPECT_EQ(f.state(2), 0u);
    EXPECT_EQ(f.state(3), 1u);
    EXPECT_EQ(f.state(4), 2u);
    EXPECT_EQ(f.state(5), 0xFFu);
    EXPECT_EQ(guest_ld32(TEX_REG_COUNT), 3u);
    EXPECT_EQ(f.word(0), 1u);
    EXPECT_EQ(f.word(1), 1u << 16 | 2);
    EXPECT_EQ(f.word(2), 3u);
    EXPECT_EQ(tex_state_word(3), 1u << 16 | 2);
    EXPECT_EQ(tex_state_word(5), (uint32_t)TEX_WORD_FREE);
    // The indexed picture took palette pair 0 with its sign-extended value.
    EXPECT_EQ(guest_ld32(TEX_PALETTE_PAIR_COUNT), 1u);
    EXPECT_EQ(guest_ld32(TEX_PALETTE_PAIRS), 1u << 16 | 2);
    EXPECT_EQ(guest_ld32(TEX_PALETTE_PAIRS + 4), 0xFFFFFFFEu);
    EXPECT_EQ(f.fakes.count("tex_reserve_clear"), 6u);

    // Refusals: an empty list touches nothing even on a used index; a used
    // index creates nothing; a used later index stops before its entry.
    EXPECT_EQ(f.reg(2, f.list({})), 0u);
    const size_t created = f.fakes.count("tex_create_from_image");
    EXPECT_EQ(f.reg(2, f.list({0x2})), 0xFFFFFFFFu);
    EXPECT_EQ(f.fakes.count("tex_create_from_image"), created);
    EXPECT_EQ(f.reg(1, f.list({0x2, 0x2})), 0xFFFFFFFFu);
    EXPECT_EQ(f.state(1), 3u);
    EXPECT_EQ(f.fakes.count("tex_create_from_image"), created + 1);
    EXPECT_EQ(guest_ld32(TEX_REG_COUNT), 4u);
    // Single entries: a state index past the 3584 state bytes is refused.
    EXPECT_EQ(f.g.call_cdecl(tex_register_one, {11, f.list({0x3})}), 0u);
    EXPECT_EQ(f.state(11), 4u);
    EXPECT_EQ(f.g.call_cdecl(tex_register_one, {TEX_STATE_COUNT, f.list({0x3})}), 0xFFFFFFFFu);
    EXPECT_EQ(f.reg(TEX_STATE_COUNT - 1, f.list({0x3, 0x3})), 0xFFFFFFFFu);
    EXPECT_EQ(f.state(TEX_STATE_COUNT - 1), 5u);
}

TEST(title_tex_register, refusals_create_nothing)
{
    static const struct {
        const char* what;
        uint32_t count, pair_count;
        bool pair_used;
        uint32_t format;
    } cases[] = {
        {"registration index 128 cannot be named by a state byte", 128, 0, false, 0x2},
        {"table full", TEX_REG_CAPACITY, 0, false, 0x2},
        {"palette pairs full", 5, 256, false, 0x14},
        {"next palette pair in use", 5, 3, true, 0x24},
    };
    for (const auto& c : cases) {
        RegisterFixture f;
        guest_st32(TEX_REG_COUNT, c.count);
        guest_st32(TEX_PALETTE_PAIR_COUNT, c.pair_count);
        if (c.pair_used)
            guest_st32(TEX_PALETTE_PAIRS + 8 * c.pair_count, 0x10001);
        EXPECT_EQ(f.reg(20, f.list({c.format})), 0xFFFFFFFFu) << c.what;
        EXPECT_EQ(f.fakes.count("tex_create_from_image"), 0u) << c.what;
        EXPECT_EQ(f.fakes.count("tex_palette_create"), 0u) << c.what;
        EXPECT_EQ(f.state(20), 0xFFu) << c.what;
        EXPECT_EQ(guest_ld32(TEX_REG_COUNT), c.count) << c.what;
    }
    // One below the limit still registers.
    RegisterFixture f;
    guest_st32(TEX_REG_COUNT, 127);
    EXPECT_EQ(f.reg(20, f.list({0x2})), 0u);
    EXPECT_EQ(f.state(20), 127u);
    EXPECT_EQ(tex_state_word(20), 1u);
}

TEST(title_tex_register, release_all_and_palette_pairs_reset)
{
    RegisterFixture f;
    f.reg(2, f.list({0x2, 0x24}));
    f.fakes.script("tex_release", {1, 0}); // the second texture stays alive
    f.g.call_cdecl(tex_registry_release_all);
    EXPECT_EQ(f.word(0), (uint32_t)TEX_WORD_FREE);
    EXPECT_EQ(f.word(1), 0xFFFF0002u);
    EXPECT_EQ(f.fakes.count("tex_palette_release"), 2u);
    EXPECT_EQ(f.fakes["tex_palette_release"].call(0).args[0], 0u); // direct colour: palette 0
    EXPECT_EQ(f.fakes["tex_palette_release"].call(1).args[0], 1u);
    EXPECT_EQ(f.fakes["tex_release"].call(1).args[0], 2u);
    EXPECT_EQ(f.state(2), 0xFFu);
    EXPECT_EQ(f.state(3), 0xFFu);
    EXPECT_EQ(guest_ld32(TEX_REG_COUNT), 0u);
    EXPECT_EQ(guest_ld32(TEX_PALETTE_PAIR_COUNT), 1u); // pairs left as they are

    f.g.call_cdecl(tex_palette_slots_reset);
    EXPECT_EQ(guest_ld32(TEX_PALETTE_PAIRS), (uint32_t)TEX_WORD_FREE);
    EXPECT_EQ(guest_ld32(TEX_PALETTE_PAIRS + 4), 0u);
    EXPECT_EQ(guest_ld32(TEX_PALETTE_PAIR_COUNT), 0u);
}

TEST(title_tex_register, layouts_of_pictures_and_palettes)
{
    TitleGuest g;
    struct Ch {
        uint32_t bits, shift, max;
    };
    static const struct {
        uint32_t format;
        int16_t width;
        uint32_t ok, flags, pitch, bpp;
        Ch r, gr, b, a;
    } cases[] = {
        {0x10, 9, 1, 4, 4, 0, {}, {}, {}, {}},
        {0x20, 9, 1, 4, 9, 1, {}, {}, {}, {}},
        {0x2, 9, 1, 0, 18, 2, {5, 0, 0x1F}, {5, 5, 0x1F}, {5, 10, 0x1F}, {1, 15, 1}},
        {0x3, 9, 1, 0, 27, 3, {8, 0, 0xFF}, {8, 8, 0xFF}, {8, 16, 0xFF}, {0, 0, 0}},
        {0x4, 9, 1, 0, 36, 4, {8, 0, 0xFF}, {8, 8, 0xFF}, {8, 16, 0xFF}, {8, 24, 0xFF}},
        {0x5, 9, 0, 0, 0xAAAA, 0xAAAA, {}, {}, {}, {}},
        {0x30, 9, 0, 0, 0xAAAA, 0xAAAA, {}, {}, {}, {}},
    };
    const guest_addr e = g.alloc(TEX_ENTRY_SIZE), l = g.alloc(LAYOUT_SIZE);
    for (const auto& c : cases) {
        for (uint32_t i = 0; i < LAYOUT_SIZE; i += 4)
            g.write32(l + i, 0xAAAA);
        g.write16(e + TEX_ENTRY_WIDTH, (uint16_t)c.width);
        g.write16(e + TEX_ENTRY_HEIGHT, 3);
        g.write32(e + TEX_ENTRY_FORMAT, c.format);
        g.write32(e + TEX_ENTRY_DATA, 0x123450);
        EXPECT_EQ(g.call_cdecl(tex_image_layout_fill, {l, e}), c.ok) << std::hex << c.format;
        EXPECT_EQ(guest_ld32(l + LAYOUT_FLAGS), c.flags);
        EXPECT_EQ(guest_ld32(l + LAYOUT_WIDTH), 9u);
        EXPECT_EQ(guest_ld32(l + LAYOUT_HEIGHT), 3u);
        EXPECT_EQ(guest_ld32(l + LAYOUT_DATA), 0x123450u);
        EXPECT_EQ(guest_ld32(l + LAYOUT_PITCH), c.pitch) << std::hex << c.format;
        EXPECT_EQ(guest_ld32(l + LAYOUT_BYTES_PER_PIXEL), c.bpp);
        if (c.ok) {
            const Ch want[4] = {c.r, c.gr, c.b, c.a};
            for (uint32_t k = 0; k < 4; k++)
                for (uint32_t j = 0; j < 3; j++)
                    EXPECT_EQ(guest_ld32(l + LAYOUT_RED + 12 * k + 4 * j), (&want[k].bits)[j]) << k << "," << j;
        }
    }

    static const struct {
        uint32_t format;
        uint32_t ok, width, data_offset, bpp;
    } palettes[] = {
        {0x14, 1, 16, 13, 4}, // 9 x 3 four-bit pixels: 27 / 2 = 13 bytes
        {0x22, 1, 256, 27, 2}, {0x23, 1, 256, 27, 3}, {0x02, 0, 0, 0, 0}, {0x27, 0, 256, 27, 0},
    };
    for (const auto& p : palettes) {
        for (uint32_t i = 0; i < LAYOUT_SIZE; i += 4)
            g.write32(l + i, 0);
        g.write32(e + TEX_ENTRY_FORMAT, p.format);
        EXPECT_EQ(g.call_cdecl(tex_palette_layout_fill, {l, e}), p.ok) << std::hex << p.format;
        EXPECT_EQ(guest_ld32(l + LAYOUT_WIDTH), p.width);
        if (p.width) {
            EXPECT_EQ(guest_ld32(l + LAYOUT_HEIGHT), 1u);
            EXPECT_EQ(guest_ld32(l + LAYOUT_DATA), 0x123450u + p.data_offset);
        }
        EXPECT_EQ(guest_ld32(l + LAYOUT_BYTES_PER_PIXEL), p.bpp);
        EXPECT_EQ(guest_ld32(l + LAYOUT_PITCH), p.width * p.bpp * p.ok);
    }
}

TEST(title_tex_register, image_kinds)
{
    RegisterFixture f;
    TitleGuest& g = f.g;
    f.fakes.add({TITLE_CALLEE_FAKE(tex_tim2_image_layout, CDECL, 2), TITLE_CALLEE_FAKE(tex_tim2_image_decode, CDECL, 2),
                 TITLE_CALLEE_FAKE(tex_tim2_clut_layout, CDECL, 2), TITLE_CALLEE_FAKE(tex_tim2_clut_decode, CDECL, 2),
                 TITLE_CALLEE_FAKE(tex_pic_parse, CDECL, 2), TITLE_CALLEE_FAKE(tex_pic_decode, CDECL, 2),
                 TITLE_SERVICE(menu_picture_swap_red_blue, CDECL, 1),
                 TITLE_CALLEE_FAKE(gfx_tex_object_call_c, CDECL, 1), TITLE_SERVICE(gfx_tex_object_call_a, CDECL, 1),
                 TITLE_SERVICE(gfx_tex_object_call_b, CDECL, 1)});
    f.fakes.script("gfx_tex_object_call_a", {0xA00000, 0xA10000});
    // The readers describe an 8-bit image of 16 x 8 and a 256-colour CLUT.
    f.fakes.on_call("tex_tim2_image_layout", [](const FakeCall& c) {
        guest_st32(c.args[0] + LAYOUT_HEIGHT, 8);
        guest_st32(c.args[0] + LAYOUT_PITCH, 16);
        guest_st32(c.args[0] + LAYOUT_BYTES_PER_PIXEL, 1);
    });
    f.fakes.on_call("tex_tim2_clut_layout", [](const FakeCall& c) {
        guest_st32(c.args[0] + LAYOUT_HEIGHT, 1);
        guest_st32(c.args[0] + LAYOUT_PITCH, 1024);
    });
    const guest_addr e = g.alloc(TEX_ENTRY_SIZE);
    g.write32(e + TEX_ENTRY_DATA, 0x880000);
    g.write32(e + TEX_ENTRY_FORMAT, TEX_KIND_TIM2 << 16 | 0x20);
    EXPECT_EQ(g.call_cdecl(tex_register_from_image, {e}), 1u << 16 | 1);
    EXPECT_EQ(f.fakes["gfx_tex_object_call_a"].call(0).args[0], 16u * 8);
    EXPECT_EQ(f.fakes["gfx_tex_object_call_a"].call(1).args[0], 1024u);
    EXPECT_EQ(f.fakes["tex_tim2_image_decode"].call(0).args[1], 0x880000u);
    EXPECT_EQ(guest_ld32(f.fakes["tex_tim2_image_decode"].call(0).args[0] + LAYOUT_DATA), 0xA00000u);
    EXPECT_EQ(f.fakes.count("menu_picture_swap_red_blue"), 1u); // the CLUT only
    // The arena is released to the mark it took.
    EXPECT_EQ(f.fakes["gfx_tex_object_call_c"].call(0).args[0], f.fakes["gfx_tex_object_call_b"].call(0).args[0]);

    g.write32(e + TEX_ENTRY_FORMAT, TEX_KIND_PIC << 16);
    EXPECT_EQ(g.call_cdecl(tex_register_from_image, {e}), 2u);
    EXPECT_EQ(f.fakes.count("tex_pic_decode"), 1u);
    EXPECT_EQ(f.fakes.count("gfx_tex_object_call_c"), 2u);

    g.write32(e + TEX_ENTRY_FORMAT, 7u << 16);
    EXPECT_EQ(g.call_cdecl(tex_register_from_image, {e}), 0u);
    EXPECT_EQ(f.fakes.count("tex_create_from_image"), 2u);
}

TEST(title_tex_register, d3dx_images_take_a_free_record)
{
    RegisterFixture f;
    TitleGuest& g = f.g;
    FakeFunction& reader = g.fake(gfn::sdk_d3dx_texture_from_memory, GUEST_CONV_STDCALL, 15);
    FakeFunction& desc = g.fake(gfn::sdk_d3d_texture_get_level_desc, GUEST_CONV_STDCALL, 3);
    int32_t reader_result = 0;
    reader.body = [&]() {
        const FakeCall& c = reader.calls.back();
        guest_st32(c.args[14], reader_result < 0 ? 0 : 0x7700000);
        guest_cpu()->eax = (uint32_t)reader_result;
    };
    desc.body = [&]() {
        const FakeCall& c = desc.calls.back();
        guest_st32(c.args[2] + SURFACE_DESC_WIDTH, 64);
        guest_st32(c.args[2] + SURFACE_DESC_HEIGHT, 32);
    };
    for (uint32_t i = 0; i < 768; i++)
        g.write32(TEX_RECORDS + TEX_RECORD_BYTES * i + TEX_REC_TEXTURE, i <= 4 ? 0x1000 : 0);
    g.write32(GFX_DEVICE_WORD, 0x4440);
    g.write32(TEX_LIVE_COUNT, 10);
    const guest_addr e = g.alloc(TEX_ENTRY_SIZE);
    g.write32(e + TEX_ENTRY_DATA, 0x880000);
    g.write32(e + TEX_ENTRY_FORMAT, TEX_KIND_D3DX << 16);
    EXPECT_EQ(g.call_cdecl(tex_register_from_image, {e}), 5u);
    const std::vector<uint32_t>& a = reader.calls.at(0).args;
    const std::vector<uint32_t> want = {0x4440,     0x880000, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0,
                                        0xFFFFFFFF, 1,        2, 2,          0,          0, 0};
    EXPECT_EQ(std::vector<uint32_t>(a.begin(), a.begin() + 14), want);
    const guest_addr rec = TEX_RECORDS + TEX_RECORD_BYTES * 5;
    EXPECT_EQ(guest_ld32(rec + TEX_REC_TEXTURE), 0x7700000u);
    EXPECT_EQ(guest_ld32(rec + TEX_REC_LAYOUT + PIXEL_LAYOUT_WIDTH), 64u);
    EXPECT_EQ(guest_ld32(rec + TEX_REC_LAYOUT + PIXEL_LAYOUT_HEIGHT), 32u);
    EXPECT_EQ(guest_ld32(TEX_LIVE_COUNT), 11u);

    reader_result = (int32_t)0x80004005; // a file D3DX cannot read leaves the record free
    EXPECT_EQ(g.call_cdecl(tex_register_kind_d3dx, {0x880000, 0, 4}), 0u);
    EXPECT_EQ(guest_ld32(TEX_RECORDS + TEX_RECORD_BYTES * 6 + TEX_REC_TEXTURE), 0u);

    // Every record in use: reported, and the reader never runs.
    for (uint32_t i = 1; i < 768; i++)
        g.write32(TEX_RECORDS + TEX_RECORD_BYTES * i + TEX_REC_TEXTURE, 0x1000);
    const size_t reads = reader.calls.size();
    SdkFakes crt(SDK_LIB_CRT); // the debug print's formatter: the message is its format
    crt.on_call(gfn::guest_crt_vsprintf, [](const SdkCall& c, SdkResult&) { guest_st8(c.args[0], 0); });
    FakeFunction& print = g.fake(gfn::sdk_xapi_debug_print, GUEST_CONV_STDCALL, 1);
    EXPECT_EQ(g.call_cdecl(tex_register_kind_d3dx, {0x880000, 0, 4}), 0u);
    EXPECT_EQ(reader.calls.size(), reads);
    const std::vector<SdkCall> printed = crt.calls_to(gfn::guest_crt_vsprintf);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].args[1], (uint32_t)TEX_MSG_TABLE_FULL);
    EXPECT_EQ(print.calls.size(), 1u);
}
