#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "tests/kit/sdk_fakes.h"
#include "tests/kit/test_guest.h"
#include "title/core/callees.h"
#include "title/gfx/font.h"
#include "title/gfx/gfx_setup.h"
#include "title/gfx/shader_table.h"
#include "title/gfx/render_states.h"
#include "title/gfx/state_values.h"
#include "title/sound/entries/sound.h"

extern const GuestFunctionList title_sdk_crt_format_functions;

namespace {

void build_table()
{
    const GuestFunctionList lists[] = {title_gfx_setup_functions, title_gfx_render_state_functions,
                                       title_sdk_crt_format_functions};
    ASSERT_EQ(dispatch_table_build(lists, 3), DISPATCH_OK);
}

std::vector<std::string> names(const SdkFakes& sdk)
{
    std::vector<std::string> out;
    for (const SdkCall& c : sdk.calls())
        out.push_back(c.name());
    return out;
}

// Zeroes the title's graphics globals and the library's state words (the
// test guest's memory starts filled).
void zero_globals()
{
    for (guest_addr a = 0x292C00; a < 0x293100; a += 4)
        guest_st32(a, 0);
    for (guest_addr a = 0x34A300; a < 0x37D100; a += 4)
        guest_st32(a, 0);
    for (guest_addr a = 0x37D100; a < 0x37DD40; a += 4)
        guest_st32(a, 0);
    for (guest_addr a = 0x38ED00; a < 0x38ED70; a += 4)
        guest_st32(a, 0);
}

// The blend word's selector tables as the image holds them.
void write_blend_tables(TestGuest& g)
{
    static const guest_addr ALPHA[8] = {0x1ED7D5, 0x1ED807, 0x1ED839, 0x1ED86B, 0x1ED89D, 0x1ED8CF, 0x1ED8FE, 0x1ED92D};
    static const guest_addr DEPTH[8] = {0x1ED97D, 0x1ED99B, 0x1ED9B9, 0x1ED9D7, 0x1ED9F2, 0x1EDA0D, 0x1EDA28, 0x1EDA43};
    static const guest_addr SRC[10] = {0x1ED430, 0x1ED44E, 0x1ED469, 0x1ED487, 0x1ED4A5,
                                       0x1ED4C3, 0x1ED4DE, 0x1ED4F9, 0x1ED514, 0x1ED52F};
    for (uint32_t i = 0; i < 8; i++) {
        g.write32(GFX_ALPHA_COMPARE_TABLE + 4 * i, ALPHA[i]);
        g.write32(GFX_DEPTH_COMPARE_TABLE + 4 * i, DEPTH[i]);
    }
    for (uint32_t i = 0; i < 10; i++)
        g.write32(GFX_SRC_FACTOR_TABLE + 4 * i, SRC[i]);
    for (uint32_t d = 0; d <= 0x90; d++)
        g.write8(GFX_DST_FACTOR_INDEX + d, 0);
    g.write32(GFX_DST_FACTOR_TABLE, 0x1ED58F); // every destination selector: zero
}

} // namespace

TEST(title_gfx_setup, present_call_order_and_state_after)
{
    TestGuest g;
    build_table();
    zero_globals();
    SdkFakes sdk(SDK_LIB_D3D8);
    FakeFunction& tick = g.fake(gfn::sound_frame_tick, GUEST_CONV_CDECL, 0, 1);
    g.write32(GFX_OFFSCREEN_TEXTURE, 0x7700);
    g.write32(GFX_BACK_BUFFER, 0x6600);
    g.write32(GFX_DEPTH_SURFACE, 0x6700);
    g.write32(GFX_CLEAR_COLOUR, 0x123456);
    g.write32(GFX_RASTER_WORD, 0x132); // cull field 0x30 sends no cull mode
    g.write32(GFX_RASTER_APPLIED, 0x112);
    g.write32(GFX_BLEND_APPLIED, 0x38B032);
    write_blend_tables(g);
    sdk.returns(gfn::sdk_d3d_get_surface, 0x5500);

    EXPECT_EQ(g.call_cdecl(gfx_present, {0}), 1u);

    const std::vector<std::string> want = {
        "sdk_d3d_get_viewport", "sdk_d3d_set_viewport",
        "sdk_d3d_set_render_state_cull",                                        // step 3: cull off
        "sdk_d3d_light_enable", "sdk_d3d_light_enable", "sdk_d3d_light_enable", // lighting mode 0
        "sdk_d3d_set_target_surfaces", "sdk_d3d_clear", "sdk_d3d_set_texture", "sdk_d3d_push_method",
        "sdk_d3d_push_method", "sdk_d3d_push_method", // add, one, zero
        "sdk_d3d_set_pixel_shader", "sdk_d3d_set_vertex_shader", "sdk_d3d_draw_vertices_up", "sdk_d3d_set_texture",
        // the raster word (cull 0x30 sends nothing), changed then every field
        "sdk_d3d_light_enable", "sdk_d3d_light_enable", "sdk_d3d_light_enable", "sdk_d3d_light_enable",
        "sdk_d3d_light_enable", "sdk_d3d_light_enable",
        // the blend word, every field: factors, op, alpha test and compare, depth compare, depth writes, blend switch
        "sdk_d3d_push_method", "sdk_d3d_push_method", "sdk_d3d_push_method", "sdk_d3d_push_method",
        "sdk_d3d_push_method", "sdk_d3d_push_method", "sdk_d3d_push_method", "sdk_d3d_push_method",
        "sdk_d3d_block_until_vertical_blank", "sdk_d3d_swap_buffers", "sdk_d3d_get_surface",
        "sdk_d3d_set_target_surfaces", "sdk_d3d_resource_release", "sdk_d3d_clear", "sdk_d3d_set_viewport"};
    EXPECT_EQ(names(sdk), want);
    EXPECT_EQ(tick.calls.size(), 1u);
    EXPECT_EQ(guest_ld32(GFX_RASTER_APPLIED), 0x132u);

    const std::vector<SdkCall> calls = sdk.calls();
    EXPECT_EQ(calls.front().args[0], calls.back().args[0]) << "the saved viewport is restored";
    EXPECT_EQ(calls[6].args, (std::vector<uint32_t>{0x6600, 0x6700}));
    EXPECT_EQ(calls[8].args, (std::vector<uint32_t>{0, 0x7700}));
    EXPECT_EQ(calls[14].args[0], 6u);
    EXPECT_EQ(calls[14].args[1], 4u);
    EXPECT_EQ(guest_ldf32(calls[14].args[2] + 24 * 3 + 16), 639.0f) << "last vertex u";
    EXPECT_EQ(calls[32].args, (std::vector<uint32_t>{0x7700, 0}));
    EXPECT_EQ(calls[33].args, (std::vector<uint32_t>{0x5500, 0x6700}));
    EXPECT_EQ(calls[35].args[3], 0x123456u) << "the next frame's clear";
    EXPECT_EQ(guest_ld32(D3DLIB_STAGE_ADDRESS_U), 1u) << "the blend word's addressing, resent after the copy";
    EXPECT_EQ(guest_ld32(D3DLIB_RS_ZWRITE), 1u);
}

TEST(title_gfx_setup, start_up_with_failed_regions_leaves_the_arena_unset)
{
    TestGuest g;
    build_table();
    zero_globals();
    SdkFakes sdk;
    FakeFunction& arena_init = g.fake(0x1EC400, GUEST_CONV_CDECL, 4, 1);
    FakeFunction& table_setup = g.fake(0x1EC410, GUEST_CONV_CDECL, 3, 1);
    FakeFunction& rs = g.fake(gfn::gfx_render_state_set, GUEST_CONV_CDECL, 2, 1);
    title_callee_bind("gfx_arena_init", 0x1EC400);
    title_callee_bind("tex_table_setup", 0x1EC410);
    write_blend_tables(g);
    // The font and shader loaders run for real: no bundle name, no shader names.
    for (guest_addr a = 0x38ED68; a < 0x38EE68; a += 4)
        guest_st32(a, 0);
    g.write8(GFX_FONT_BUNDLE_NAME, 0);
    for (uint32_t k = 0; k < 65; k++)
        g.write32(SHADER_NAME_TABLE + 4 * k, 0);
    sdk.returns(gfn::sdk_xapi_physical_alloc, 0);
    sdk.returns(gfn::sdk_d3d_create_texture, 0x7700);
    EXPECT_EQ(g.call_cdecl(gfx_frame_setup, {640, 480}), 1u);
    title_callees_unbind_all();
    EXPECT_EQ(sdk.count(gfn::sdk_xapi_debug_print), 2u) << "one message per region";
    EXPECT_EQ(arena_init.calls.size(), 0u);
    EXPECT_EQ(table_setup.calls.size(), 0u);
    EXPECT_EQ(guest_ld32(GFX_FONT_FLAG), 0u);
    ASSERT_EQ(rs.calls.size(), 1u);
    EXPECT_EQ(rs.calls[0].args, (std::vector<uint32_t>{94, 5}));
    EXPECT_EQ(guest_ld32(GFX_SCRATCH_REGION), 0u);
    EXPECT_EQ(guest_ld32(GFX_OFFSCREEN_TEXTURE), 0x7700u);
    EXPECT_EQ(guest_ld32(GFX_ALLOC_CALLBACK), 0x1EC380u);
    EXPECT_EQ(guest_ld32(GFX_RELEASE_CALLBACK), 0x278F79u);
    EXPECT_EQ(guest_ld32(GFX_RASTER_APPLIED), 0x102u);
    EXPECT_EQ(guest_ld32(GFX_BLEND_APPLIED), 0x38B032u);
    EXPECT_EQ(guest_ld32(GFX_BLEND_WORD), 0x38B032u);
    const std::vector<SdkCall> created = sdk.calls_to(gfn::sdk_d3d_create_texture);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].args, (std::vector<uint32_t>{640, 480, 1, 1, 0, 0x1E, 3}));
}

TEST(title_gfx_setup, small_routines)
{
    TestGuest g;
    build_table();
    zero_globals();
    SdkFakes sdk(SDK_LIB_D3D8);
    g.write32(GFX_CLEAR_COLOUR, 0xABCDEF);
    static const struct {
        uint32_t mode, result;
        std::vector<uint32_t> flags; // of the clear, if any
    } clears[] = {{0, 1, {1}}, {1, 1, {0xF0}}, {2, 0, {}}};
    for (const auto& c : clears) {
        sdk.clear();
        EXPECT_EQ(g.call_cdecl(gfx_clear_select, {c.mode}), c.result);
        const std::vector<SdkCall> calls = sdk.calls_to(gfn::sdk_d3d_clear);
        ASSERT_EQ(calls.size(), c.flags.size()) << c.mode;
        if (!calls.empty()) {
            EXPECT_EQ(calls[0].args[2], c.flags[0]);
            EXPECT_EQ(calls[0].args[3], 0xABCDEFu);
        }
    }

    g.write32(GFX_TEXTURE_OBJECTS + 212 * 5, 0x5000);
    g.write32(GFX_LAST_TEXTURE, 77);
    for (uint32_t n : {0u, 6u, 768u})
        EXPECT_EQ(g.call_cdecl(gfx_texture_select, {1, n}), 0u) << n;
    EXPECT_EQ(guest_ld32(GFX_LAST_TEXTURE), 77u);
    sdk.clear();
    EXPECT_EQ(g.call_cdecl(gfx_texture_select, {1, 5}), 1u);
    EXPECT_EQ(sdk.calls_to(gfn::sdk_d3d_set_texture).at(0).args, (std::vector<uint32_t>{1, 0x5000}));
    EXPECT_EQ(guest_ld32(GFX_LAST_TEXTURE), 5u);

    // Byte copies: counts 0 and negative copy nothing; the tail entry takes eax and ecx.
    const guest_addr src = g.alloc(16), dst = g.alloc(16);
    g.write_bytes(src, {1, 2, 3, 4, 5});
    g.write_bytes(dst, {9, 9, 9, 9, 9});
    for (int32_t n : {0, -3})
        EXPECT_EQ(g.call_cdecl(gfx_byte_copy, {dst, src, (uint32_t)n}), dst);
    EXPECT_EQ(guest_ld8(dst), 9u);
    EXPECT_EQ(g.call_cdecl(gfx_byte_copy, {dst, src, 3}), dst + 3);
    EXPECT_EQ(guest_ld8(dst + 2), 3u);
    EXPECT_EQ(guest_ld8(dst + 3), 9u);
    guest_cpu()->eax = dst + 3;
    guest_cpu()->ecx = src + 3;
    EXPECT_EQ(g.call_cdecl(gfx_byte_copy_tail, {0xDEAD, 0xBEEF, 2}), dst + 5);
    EXPECT_EQ(guest_ld8(dst + 4), 5u);
}

TEST(title_gfx_setup, debug_print_and_system_forwarders)
{
    TestGuest g;
    build_table();
    SdkFakes sdk(SDK_LIB_XAPI);
    std::string printed;
    sdk.on_call(gfn::sdk_xapi_debug_print, [&](const SdkCall& c, SdkResult&) {
        printed.clear();
        for (guest_addr a = c.args[0]; guest_ld8(a) != 0 && printed.size() < 4096; a++)
            printed += (char)guest_ld8(a);
    });
    g.write_string(GFX_PRINT_SUFFIX, "\n");
    const guest_addr fmt = g.alloc(16);
    g.write_string(fmt, "n=%d");
    EXPECT_EQ(g.call_cdecl(gfx_debug_printf, {fmt, 42}), 1u);
    EXPECT_EQ(printed, "n=42\n");
    // A message longer than the buffer is cut so that the suffix still fits.
    const guest_addr long_fmt = g.alloc(4096);
    g.write_string(long_fmt, std::string(3000, 'x').c_str());
    g.call_cdecl(gfx_debug_printf, {long_fmt});
    EXPECT_EQ(printed.size(), (size_t)GFX_PRINT_BUFFER - 1);
    EXPECT_EQ(printed.back(), '\n');

    sdk.on_call(gfn::sdk_xapi_get_system_time, [](const SdkCall& c, SdkResult&) {
        const uint16_t t[8] = {2026, 12, 5, 18, 1, 2, 3, 4};
        for (int i = 0; i < 8; i++)
            guest_st16(c.args[0] + 2 * i, t[i]);
    });
    const guest_addr out = g.alloc(16);
    g.call_cdecl(gfx_time_fields_get, {out, out + 2, out + 4, out + 6, out + 8});
    static const uint16_t WANT[5] = {12, 18, 1, 2, 3}; // month, day, hour, minute, second
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(guest_ld16(out + 2 * i), WANT[i]) << i;
    sdk.returns(gfn::sdk_xapi_get_tick_count, 123456);
    EXPECT_EQ(g.call_cdecl(gfx_tick_count), 123456u);
}
