#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/gfx/bundles.h"
#include "title/gfx/font.h"
#include "title/gfx/shader_table.h"
#include "title/sdk/sdk_plan.h"

namespace {

// One bundle file "D:\font.xpr" served by the file fakes; allocations from
// the test heap; registrations, frees and releases recorded.
struct BundleFixture {
    TitleGuest g;
    ServiceFakes fakes{g};
    std::vector<uint8_t> file;
    size_t pos = 0;
    std::vector<FakeCall> registered;
    uint32_t closes = 0;
    guest_addr name = 0;

    BundleFixture()
    {
        g.write_string(RESOURCE_PATH_FORMAT, "%s%s");
        g.write_string(RESOURCE_PATH_PREFIX, "D:\\");
        name = g.alloc(16);
        g.write_string(name, "font.xpr");
        fakes.add({TITLE_SERVICE(sdk_xapi_create_file, STDCALL, 7), TITLE_SERVICE(sdk_xapi_read_file, STDCALL, 5),
                   TITLE_SERVICE(sdk_xapi_close_handle, STDCALL, 1), TITLE_SERVICE(guest_crt_new, CDECL, 1),
                   TITLE_SERVICE(guest_crt_delete, CDECL, 1), TITLE_SERVICE(sdk_d3d_alloc_contiguous, STDCALL, 2),
                   TITLE_SERVICE(sdk_xapi_physical_free, STDCALL, 1),
                   TITLE_SERVICE(sdk_d3d_register_resource, STDCALL, 2),
                   TITLE_SERVICE(sdk_d3d_create_vertex_buffer, STDCALL, 1),
                   TITLE_SERVICE(sdk_d3d_resource_release, STDCALL, 1),
                   TITLE_SERVICE(sdk_d3d_delete_pixel_shader, STDCALL, 1),
                   TITLE_SERVICE(sdk_d3d_create_pixel_shader, STDCALL, 2)});
        fakes.on_call("sdk_xapi_create_file", [this](const FakeCall&) {
            pos = 0;
            guest_cpu()->eax = 0x40;
        });
        fakes.on_call("sdk_xapi_read_file", [this](const FakeCall& c) {
            for (uint32_t i = 0; i < c.args[2] && pos < file.size(); i++)
                guest_st8(c.args[1] + i, file[pos++]);
        });
        fakes.on_call("guest_crt_new", [this](const FakeCall& c) { guest_cpu()->eax = g.alloc(c.args[0] + 4); });
        fakes.on_call("sdk_d3d_alloc_contiguous",
                      [this](const FakeCall& c) { guest_cpu()->eax = g.alloc(c.args[0] + 4); });
        fakes.script("sdk_d3d_create_vertex_buffer", {0x7100, 0x7200});
    }
    void put32(uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            file.push_back((uint8_t)(v >> (8 * i)));
    }
    // Tag, sizes, then the given header words and data bytes.
    void make(const std::vector<uint32_t>& headers, uint32_t data_bytes, uint32_t tag = XPR_TAG)
    {
        file.clear();
        const uint32_t split = 12 + 4 * (uint32_t)headers.size();
        put32(tag);
        put32(split + data_bytes);
        put32(split);
        for (uint32_t w : headers)
            put32(w);
        for (uint32_t i = 0; i < data_bytes; i++)
            file.push_back((uint8_t)i);
    }
};

// A font bundle: texture header, then the font information as user data.
std::vector<uint32_t> font_headers(const std::vector<uint32_t>& info)
{
    std::vector<uint32_t> h = {0x00040001, 0, 0, 0, 0, XPR_USER_DATA, 4 * (uint32_t)info.size()};
    h.insert(h.end(), info.begin(), info.end());
    return h;
}

uint32_t fbits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

} // namespace

TEST(title_font, bundle_load_walks_the_headers)
{
    BundleFixture f;
    const guest_addr b = f.g.alloc(XPR_BUNDLE_SIZE);
    // Texture (20 bytes), user data of 8 bytes, palette (12 bytes).
    f.make({0x00040001, 0x100, 0, 0, 0, XPR_USER_DATA, 8, 0xAA, 0xBB, 0x00030001, 0x200, 0}, 0x300);
    EXPECT_EQ(f.g.call_thiscall(xpr_bundle_load, b, {f.name, 5, 0x99}), 0u);
    const guest_addr headers = guest_ld32(b + XPR_BUNDLE_HEADERS), data = guest_ld32(b + XPR_BUNDLE_DATA);
    ASSERT_EQ(f.fakes.count("sdk_d3d_register_resource"), 2u); // the walk ends at the block's end
    EXPECT_EQ(f.fakes["sdk_d3d_register_resource"].call(0).args, std::vector<uint32_t>({headers, data}));
    EXPECT_EQ(f.fakes["sdk_d3d_register_resource"].call(1).args, std::vector<uint32_t>({headers + 36, data}));
    EXPECT_EQ(f.fakes["sdk_d3d_alloc_contiguous"].call(0).args, std::vector<uint32_t>({0x300, 0x80}));
    EXPECT_EQ(guest_ld8(data + 0x2FF), 0xFFu);
    EXPECT_EQ(guest_ld32(b + XPR_BUNDLE_COUNT), 5u);
    EXPECT_EQ(guest_ld32(b + XPR_BUNDLE_WORD), 0x99u);
    EXPECT_EQ(f.fakes.count("sdk_xapi_close_handle"), 2u); // the path probe and the load

    // Count 0 registers nothing and still keeps both blocks.
    const guest_addr b2 = f.g.alloc(XPR_BUNDLE_SIZE);
    EXPECT_EQ(f.g.call_thiscall(xpr_bundle_load, b2, {f.name, 0, 0}), 0u);
    EXPECT_EQ(f.fakes.count("sdk_d3d_register_resource"), 2u);
    EXPECT_NE(guest_ld32(b2 + XPR_BUNDLE_HEADERS), 0u);
    const guest_addr kept = guest_ld32(b2 + XPR_BUNDLE_HEADERS);
    f.g.call_thiscall(xpr_bundle_free, b2);
    EXPECT_EQ(f.fakes["guest_crt_delete"].call(0).args[0], kept);
    EXPECT_EQ(f.fakes.count("sdk_xapi_physical_free"), 1u);
    EXPECT_EQ(guest_ld32(b2 + XPR_BUNDLE_DATA), 0u);

    // Refused: another tag; sizes the file cannot have. Nothing allocated.
    const size_t news = f.fakes.count("guest_crt_new"), closes = f.fakes.count("sdk_xapi_close_handle");
    f.make({0x00040001}, 4, 0x31525058);
    EXPECT_EQ(f.g.call_thiscall(xpr_bundle_load, b2, {f.name, 1, 0}), (uint32_t)XPR_E_INVALIDARG);
    f.make({}, 0);
    f.file[8] = 4; // header size below the 12-byte prefix
    EXPECT_EQ(f.g.call_thiscall(xpr_bundle_load, b2, {f.name, 1, 0}), (uint32_t)XPR_E_INVALIDARG);
    f.make({0x00040001}, 0);
    f.file[4] = 8; // total size below the header size
    EXPECT_EQ(f.g.call_thiscall(xpr_bundle_load, b2, {f.name, 1, 0}), (uint32_t)XPR_E_INVALIDARG);
    EXPECT_EQ(f.fakes.count("guest_crt_new"), news);
    EXPECT_EQ(f.fakes.count("sdk_xapi_close_handle"), closes + 6);
}

TEST(title_font, versions_4_and_5)
{
    // Version 4: size 20, sheet 256 x 128, codes 32-34 over three glyphs.
    {
        BundleFixture f;
        f.g.writef32(FONT_CELL_MARGIN, 1.0f);
        std::vector<uint32_t> v4 = {4, 20, 256, 128, 0, 34u << 16 | 32, 0};
        for (uint32_t g = 0; g < 3; g++) {
            const std::vector<uint32_t> rec = {fbits(64.0f), fbits(32.0f), fbits(128.0f), fbits(16.0f), 7u << 16, 0};
            v4.insert(v4.end(), rec.begin(), rec.end());
        }
        f.make(font_headers(v4), 16);
        f.g.call_thiscall(gfx_font_init, GFX_FONT);
        EXPECT_EQ(f.g.call_thiscall(gfx_font_create, GFX_FONT, {f.name}), 0u);
        const guest_addr info = guest_ld32(GFX_FONT + FONT_BUNDLE) + 20 + 8;
        EXPECT_EQ(guest_ld32(GFX_FONT + FONT_TEXTURE), guest_ld32(GFX_FONT + FONT_BUNDLE));
        EXPECT_EQ(guest_ldf32(GFX_FONT + FONT_SIZE_B), 20.0f);
        EXPECT_EQ(guest_ldf32(GFX_FONT + FONT_SIZE_A), 21.0f);
        EXPECT_EQ(guest_ld16(GFX_FONT + FONT_FIRST_V4), 32u);
        EXPECT_EQ(guest_ld16(GFX_FONT + FONT_HIGHEST), 34u);
        const guest_addr map = guest_ld32(GFX_FONT + FONT_MAP);
        EXPECT_EQ(f.fakes["guest_crt_new"].call(1).args[0], 2u * 34 + 2);
        static const uint16_t want_map[] = {0, 0, 0, 0, 1, 2}; // codes 0, 1, 31, 32, 33, 34
        static const uint32_t codes[] = {0, 1, 31, 32, 33, 34};
        for (uint32_t i = 0; i < 6; i++)
            EXPECT_EQ(guest_ld16(map + 2 * codes[i]), want_map[i]) << codes[i];
        const guest_addr g2 = info + FONT_V4_GLYPHS + 2 * FONT_V4_GLYPH_SIZE;
        EXPECT_EQ(guest_ld32(GFX_FONT + FONT_GLYPHS), info + FONT_V4_GLYPHS);
        EXPECT_EQ(guest_ldf32(g2), (float)(64.0 * (float)(255.0 / 256.0)));
        EXPECT_EQ(guest_ldf32(g2 + 4), (float)(32.0 * (float)(127.0 / 128.0)));
        EXPECT_EQ(guest_ld16(g2 + FONT_V4_GLYPH_WORD), 8u);
        EXPECT_EQ(guest_ld32(GFX_FONT + FONT_VB_A), 0x7100u);
        EXPECT_EQ(guest_ld32(GFX_FONT + FONT_VB_B), 0x7200u);
        EXPECT_EQ(guest_ld32(GFX_FONT + FONT_VB_CURRENT), 0x7100u);
        EXPECT_EQ(f.fakes.count("sdk_d3d_create_pixel_shader"), 1u);

        // Destroy and destructor: blocks given back, buffers released, defaults back.
        f.g.call_thiscall(gfx_font_dtor, GFX_FONT);
        EXPECT_EQ(f.fakes.count("sdk_xapi_physical_free"), 1u);
        EXPECT_EQ(f.fakes.count("sdk_d3d_resource_release"), 2u);
        EXPECT_EQ(guest_ld32(GFX_FONT + FONT_SIZE_A), (uint32_t)FONT_DEFAULT_SIZE_BITS);
        EXPECT_EQ(guest_ld32(GFX_FONT + FONT_BUNDLE + XPR_BUNDLE_HEADERS), 0u);
        EXPECT_EQ(guest_ld32(GFX_FONT + FONT_MAP), 0u);
    }
    // Version 5: map and glyphs in place, inside the header block.
    {
        BundleFixture f5;
        f5.make(font_headers({5, fbits(30.0f), 11, 12, fbits(31.0f), 2u | 0x0003u << 16, 0x00050004, 9, 0xDD}), 0);
        f5.g.call_thiscall(gfx_font_init, GFX_FONT);
        EXPECT_EQ(f5.g.call_thiscall(gfx_font_create, GFX_FONT, {f5.name}), 0u);
        const guest_addr p = guest_ld32(GFX_FONT + FONT_BUNDLE) + 28;
        EXPECT_EQ(guest_ldf32(GFX_FONT + FONT_SIZE_A), 30.0f);
        EXPECT_EQ(guest_ld32(GFX_FONT + FONT_INFO_A), 11u);
        EXPECT_EQ(guest_ldf32(GFX_FONT + FONT_SIZE_B), 31.0f);
        EXPECT_EQ(guest_ld16(GFX_FONT + FONT_HIGHEST), 2u);
        EXPECT_EQ(guest_ld32(GFX_FONT + FONT_MAP), p + 0x16);
        EXPECT_EQ(guest_ld32(GFX_FONT + FONT_GLYPH_COUNT), 9u);
        EXPECT_EQ(guest_ld32(GFX_FONT + FONT_GLYPHS), p + 0x20);
    }

    // Refused: another version; glyphs past the header block; no vertex buffer.
    static const struct {
        const char* what;
        std::vector<uint32_t> info;
        uint32_t result;
    } bad[] = {
        {"version 6", {6, 0, 0, 0, 0, 0, 0}, 0x80004005},
        {"version 4 glyphs past the block", {4, 20, 256, 128, 0, 200u << 16 | 32, 0}, 0x80004005},
        {"version 4 sheet of width 0", {4, 20, 0, 128, 0, 31u << 16 | 32, 0}, 0x80004005},
        {"version 5 map past the block", {5, 0, 0, 0, 0, 400, 0}, 0x80004005},
    };
    for (const auto& c : bad) {
        BundleFixture fb;
        fb.make(font_headers(c.info), 0);
        fb.g.call_thiscall(gfx_font_init, GFX_FONT);
        EXPECT_EQ(fb.g.call_thiscall(gfx_font_create, GFX_FONT, {fb.name}), c.result) << c.what;
        EXPECT_EQ(fb.fakes.count("sdk_d3d_create_vertex_buffer"), 0u) << c.what;
    }
    {
        BundleFixture fv;
        fv.fakes.script("sdk_d3d_create_vertex_buffer", {0x7100, 0});
        fv.make(font_headers({5, 0, 0, 0, 0, 0, 0, 0}), 0);
        fv.g.call_thiscall(gfx_font_init, GFX_FONT);
        EXPECT_EQ(fv.g.call_thiscall(gfx_font_create, GFX_FONT, {fv.name}), 0x8007000Eu);
    }
}
