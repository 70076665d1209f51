#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "tests/kit/sdk_fakes.h"
#include "tests/kit/test_guest.h"
#include "title/gfx/render_states.h"
#include "title/gfx/screen_draw.h"
#include "title/gfx/vec_kernels.h"

namespace {

uint32_t fbits(float f) { return std::bit_cast<uint32_t>(f); }

struct Fixture {
    TestGuest g;
    SdkFakes* sdk = nullptr;
    Fixture()
    {
        EXPECT_EQ(dispatch_table_build(&title_gfx_screen_draw_functions, 1), DISPATCH_OK);
        sdk = new SdkFakes(SDK_LIB_D3D8);
        for (guest_addr a = 0x292C00; a < 0x293100; a += 4)
            guest_st32(a, 0);
        for (guest_addr a = 0x38EDD0; a < 0x38EE00; a += 4)
            guest_st32(a, 0);
        g.writef32(GFX_KERNEL_K2, 1.0f);
        g.writef32(GFX_SCREEN_SHIFT, 0.5f);
        g.write32(GFX_DEVICE, 0x1000);
    }
    ~Fixture() { delete sdk; }
    // Vertices of the one user-pointer draw: words of each vertex.
    std::vector<std::vector<uint32_t>> drawn()
    {
        std::vector<std::vector<uint32_t>> out;
        for (const SdkCall& c : sdk->calls_to(gfn::sdk_d3d_draw_vertices_up)) {
            EXPECT_EQ(c.args[0], 5u);
            for (uint32_t v = 0; v < c.args[1]; v++) {
                std::vector<uint32_t> w;
                for (uint32_t i = 0; i < c.args[3] / 4; i++)
                    w.push_back(guest_ld32(c.args[2] + c.args[3] * v + 4 * i));
                out.push_back(w);
            }
        }
        return out;
    }
};

guest_addr triangle(TestGuest& g, uint32_t words, float z)
{
    const guest_addr t = g.alloc(4 * words);
    for (uint32_t v = 0; v < 3; v++)
        g.write_tablef32(t + 16 * v, {10.0f * v, 20.0f * v, z, 1.0f});
    for (uint32_t i = 12; i < words; i++)
        g.write32(t + 4 * i, 0xC0000000 + i);
    return t;
}

} // namespace

TEST(title_gfx_screen_draw, bracket_saves_and_restores)
{
    static const struct {
        const char* what;
        uint32_t w1, cull;
        bool textured;
        uint32_t ops_after;
        std::vector<uint32_t> culls; // set_render_state_cull arguments
        size_t texture_unbinds;
    } cases[] = {
        {"untextured with W1 1 and a cull mode", 1, 0x901, false, 7, {0, 0x901}, 1},
        {"textured, W1 0, no culling", 0, 0, true, 4, {}, 0},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.g.write32(D3DLIB_RS_W1, c.w1);
        f.g.write32(D3DLIB_CULL_MODE, c.cull);
        f.g.write32(D3DLIB_STAGE_COLOR_OP, 7);
        f.g.write32(D3DLIB_STAGE_ALPHA_OP, 7);
        f.g.write32(GFX_BRACKET_W2_VALUE, 1);
        f.g.write32(D3DLIB_RS_W2, 9);
        const guest_addr t = triangle(f.g, 21, 0);
        if (c.textured)
            f.g.call_cdecl(gfn::gfx_vertices_draw_c, {t});
        else
            f.g.call_cdecl(gfx_vertices_draw_a, {t});
        EXPECT_EQ(guest_ld32(D3DLIB_RS_W1), c.w1) << c.what;
        EXPECT_EQ(guest_ld32(GFX_BRACKET_W1_CHANGED), c.w1 == 1 ? 1u : 0u) << c.what;
        EXPECT_EQ(guest_ld32(D3DLIB_RS_W2), 1u) << "the title's word, whatever W2 held: " << c.what;
        EXPECT_EQ(guest_ld32(D3DLIB_STAGE_COLOR_OP), c.ops_after) << c.what;
        EXPECT_EQ(guest_ld32(D3DLIB_STAGE_ALPHA_OP), c.ops_after) << c.what;
        std::vector<uint32_t> culls;
        for (const SdkCall& k : f.sdk->calls_to(gfn::sdk_d3d_set_render_state_cull))
            culls.push_back(k.args[0]);
        EXPECT_EQ(culls, c.culls) << c.what;
        EXPECT_EQ(f.sdk->calls_to(gfn::sdk_d3d_set_texture).size(), c.texture_unbinds) << c.what;
        EXPECT_EQ(f.sdk->count(gfn::sdk_d3d_flush_transforms), 1u) << c.what;
        EXPECT_EQ(f.drawn().size(), 3u) << c.what;
    }
}

TEST(title_gfx_screen_draw, triangle_vertices)
{
    static const struct {
        float z, z_mapped; // K2 1, H 0.5
    } depths[] = {{-1, 0}, {1, 1}, {3, 2}};
    for (const auto& d : depths) {
        Fixture f;
        f.g.call_cdecl(gfx_vertices_draw_b, {triangle(f.g, 19, d.z)});
        const auto v = f.drawn();
        ASSERT_EQ(v.size(), 3u);
        for (uint32_t i = 0; i < 3; i++) {
            ASSERT_EQ(v[i].size(), 7u);
            EXPECT_EQ(v[i][0], fbits(10.0f * i));
            EXPECT_EQ(v[i][2], fbits(d.z_mapped)) << d.z;
            EXPECT_EQ(v[i][4], 0xC000000Cu) << "one colour for all three";
            EXPECT_EQ(v[i][5], 0xC000000Du + 2 * i) << "u";
        }
        EXPECT_EQ(f.sdk->calls_to(gfn::sdk_d3d_set_vertex_shader).at(0).args[0], 0x144u);
    }
    // Per-vertex colours, then the untextured form with 20-byte vertices.
    Fixture f;
    f.g.call_cdecl(gfn::gfx_vertices_draw_c, {triangle(f.g, 21, 0)});
    auto v = f.drawn();
    EXPECT_EQ(v[2][4], 0xC000000Eu);
    EXPECT_EQ(v[2][5], 0xC0000013u);
    f.sdk->clear();
    f.g.call_cdecl(gfx_vertices_draw_a, {triangle(f.g, 15, 0)});
    v = f.drawn();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[1].size(), 5u);
    EXPECT_EQ(v[1][4], 0xC000000Du);
    // No device: nothing is drawn, the bracket still runs.
    f.sdk->clear();
    f.g.write32(GFX_DEVICE, 0);
    f.g.call_cdecl(gfx_vertices_draw_a, {triangle(f.g, 15, 0)});
    EXPECT_TRUE(f.drawn().empty());
    EXPECT_EQ(f.sdk->count(gfn::sdk_d3d_flush_transforms), 1u);
}

TEST(title_gfx_screen_draw, rectangle_strip_is_shifted_half_a_pixel)
{
    Fixture f;
    const guest_addr r = f.g.alloc(64);
    f.g.write_table32(r, {fbits(0), fbits(0), fbits(1), fbits(1), fbits(640), fbits(480), 0, 0, 0xFF112233, fbits(0.1f),
                          fbits(0.2f), fbits(0.9f), fbits(0.8f)});
    f.g.call_cdecl(gfn::gfx_vertices_draw_d, {r});
    std::vector<std::string> seq;
    for (const SdkCall& c : f.sdk->calls()) {
        std::string s = c.name();
        if (s == "sdk_d3d_set_vertex_data_2f" || s == "sdk_d3d_set_vertex_data_4f") {
            s += "(";
            for (size_t i = 1; i < c.args.size(); i++)
                s += std::to_string(std::bit_cast<float>(c.args[i])).substr(0, 6) + (i + 1 < c.args.size() ? "," : "");
            s += ")";
        }
        seq.push_back(s);
    }
    const std::vector<std::string> want = {"sdk_d3d_flush_transforms",
                                           "sdk_d3d_set_vertex_shader",
                                           "sdk_d3d_begin",
                                           "sdk_d3d_set_vertex_data_color",
                                           "sdk_d3d_set_vertex_data_2f(0.1000,0.2000)",
                                           "sdk_d3d_set_vertex_data_4f(-0.500,-0.500,1.0000,1.0000)",
                                           "sdk_d3d_set_vertex_data_2f(0.9000,0.2000)",
                                           "sdk_d3d_set_vertex_data_4f(639.50,-0.500,1.0000,1.0000)",
                                           "sdk_d3d_set_vertex_data_2f(0.1000,0.8000)",
                                           "sdk_d3d_set_vertex_data_4f(-0.500,479.50,1.0000,1.0000)",
                                           "sdk_d3d_set_vertex_data_2f(0.9000,0.8000)",
                                           "sdk_d3d_set_vertex_data_4f(639.50,479.50,1.0000,1.0000)",
                                           "sdk_d3d_end"};
    EXPECT_EQ(seq, want);
    EXPECT_EQ(f.sdk->calls_to(gfn::sdk_d3d_set_vertex_data_color).at(0).args, (std::vector<uint32_t>{3, 0xFF112233}));
}
