#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "tests/kit/test_guest.h"
#include "title/sdk/crt.h"
#include "tests/title/gfx/xgmath_fakes.h"
#include "title/gfx/camera_xform.h"
#include "title/gfx/render_states.h"
#include "title/gfx/screen_draw.h"
#include "title/gfx/screen_quads_gfx.h"
#include "title/gfx/vec_kernels.h"

namespace {

uint32_t fbits(float f) { return std::bit_cast<uint32_t>(f); }

// Triangles reach the library as three 20-byte vertices {x, y, z', rhw, colour}.
struct Fixture {
    TestGuest g;
    FakeFunction* state_set = nullptr;
    SdkFakes* sdk = nullptr;
    std::vector<std::vector<uint32_t>> triangles; // 15 words each, as drawn
    Fixture()
    {
        EXPECT_EQ(dispatch_table_build(&title_gfx_screen_quad_functions, 1), DISPATCH_OK);
        state_set = &g.fake(gfn::gfx_render_state_set, GUEST_CONV_CDECL, 2, 1);
        // Identity world, view, projection and viewport mapping: the depth of
        // (0, 0, -z) is 2 (-z) - K2; the screen depth map is (d + K2) x H.
        sdk = new SdkFakes();
        xgmath_fakes_compute(*sdk);
        sdk->on_call(gfn::guest_crt_ftol, [](const SdkCall& c, SdkResult& r) {
            const uint64_t v = crt_ftol(c.x87.at(0));
            r.eax = (uint32_t)v;
            r.edx = (uint32_t)(v >> 32);
        });
        sdk->on_call(gfn::sdk_d3d_draw_vertices_up, [this](const SdkCall& c, SdkResult&) {
            std::vector<uint32_t> t(15);
            for (uint32_t i = 0; i < 15; i++)
                t[i] = guest_ld32(c.args[2] + 4 * i);
            triangles.push_back(t);
        });
        for (uint32_t n : {0u, 32u, 33u, 34u})
            for (uint32_t i = 0; i < 16; i++)
                g.writef32(GFX_TRANSFORM_SLOT_BASE + 64 * n + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        g.writef32(GFX_KERNEL_K2, 1.0f);
        g.writef32(GFX_SCREEN_SHIFT, 0.5f);
        g.write32(GFX_DEVICE, 0x1000);
        g.writef32(GFX_QUAD_MIN_SIZE, 1.0f);
        g.writef32(GFX_CHANNEL_SCALE, 255.0f);
    }
    ~Fixture() { delete sdk; }
};

} // namespace

TEST(title_gfx_screen_quads, rectangle_corners_sizes_and_depth)
{
    static const struct {
        float w, h;
        float x2, y2;
    } sizes[] = {{0.25f, 3.0f, 11.0f, 23.0f}, {-4.0f, 0.0f, 11.0f, 21.0f}, {2.5f, 2.5f, 12.5f, 22.5f}};
    for (const auto& s : sizes) {
        Fixture f;
        f.g.call_cdecl(gfn::gfx_rect_draw, {fbits(10), fbits(20), fbits(4), fbits(s.w), fbits(s.h), 0xFF0000FF,
                                            0xFF0000FE, 0xFF000001, 0xFF000002});
        ASSERT_EQ(f.triangles.size(), 2u);
        const std::vector<uint32_t>& a = f.triangles[0];
        const std::vector<uint32_t>& b = f.triangles[1];
        // First triangle: top-left, bottom-left, top-right; second: bottom-left, top-right, bottom-right.
        EXPECT_EQ(a[0], fbits(10));
        EXPECT_EQ(a[6], fbits(s.y2)) << s.w;
        EXPECT_EQ(a[10], fbits(s.x2)) << s.w;
        EXPECT_EQ(b[10], fbits(s.x2));
        EXPECT_EQ(b[11], fbits(s.y2));
        // Corner 0 at distance 4: projected depth 2 (-4) - 1 = -9, mapped (-9 + 1) x 0.5.
        EXPECT_EQ(a[2], fbits(-4.0f));
        EXPECT_EQ(b[12], fbits(-4.0f));
        EXPECT_EQ(a[3], fbits(1.0f));
        EXPECT_EQ((std::vector<uint32_t>{a[4], a[9], a[14]}),
                  (std::vector<uint32_t>{0xFF0000FF, 0xFF000001, 0xFF0000FE}));
        EXPECT_EQ((std::vector<uint32_t>{b[4], b[9], b[14]}),
                  (std::vector<uint32_t>{0xFF000001, 0xFF0000FE, 0xFF000002}));
        ASSERT_EQ(f.state_set->calls.size(), 3u);
        EXPECT_EQ(f.state_set->calls[0].args[0], 25u);
        EXPECT_EQ(f.state_set->calls[1].args, (std::vector<uint32_t>{13, 0}));
        EXPECT_EQ(f.state_set->calls[2].args, (std::vector<uint32_t>{93, 50}));
    }
}

TEST(title_gfx_screen_quads, opaque_colour_word)
{
    static const struct {
        float r, g, b;
        uint32_t word;
    } cases[] = {
        {1, 0, 0, 0xFFFF0000},
        {0.5f, 0.25f, 1, 0xFF7F3FFF},
        {1.01f, 0, 0, 0xFF010000},  // 257.55 truncates to 257, which wraps in its 8 bits
        {-0.01f, 0, 0, 0xFFFE0000}, // -2.55 truncates toward zero to -2: 0xFE
    };
    for (const auto& c : cases) {
        Fixture f;
        f.g.call_cdecl(gfn::gfx_colour_state_set_rgb, {fbits(c.r), fbits(c.g), fbits(c.b)});
        ASSERT_EQ(f.state_set->calls.size(), 1u);
        EXPECT_EQ(f.state_set->calls[0].args, (std::vector<uint32_t>{102, c.word})) << c.r << " " << c.g;
    }
}
