#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "tests/kit/sdk_fakes.h"
#include "tests/kit/test_guest.h"
#include "tests/title/gfx/xgmath_fakes.h"
#include "title/gfx/angles.h"
#include "title/gfx/camera_xform.h"
#include "title/gfx/matrix_stack.h"
#include "title/gfx/render_states.h"
#include "title/gfx/vec_kernels.h"
#include "title/sdk/crt.h"

namespace {

constexpr double PI = 3.14159265358979323846;

uint32_t fbits(float f) { return std::bit_cast<uint32_t>(f); }

// The render-state setter as a fake that keeps each (state, record words).
struct Fixture {
    TestGuest g;
    SdkFakes* sdk = nullptr;
    struct Set {
        uint32_t state, value;
        std::vector<uint32_t> words; // the first six words at value
    };
    std::vector<Set> sets;
    Fixture()
    {
        EXPECT_EQ(dispatch_table_build(&title_gfx_camera_functions, 1), DISPATCH_OK);
        FakeFunction& rs = g.fake(gfn::gfx_render_state_set, GUEST_CONV_CDECL, 2, 1);
        rs.body = [this] {
            Set s{guest_arg32(0), guest_arg32(1), {}};
            for (uint32_t i = 0; i < 6; i++)
                s.words.push_back(guest_ld32(s.value + 4 * i));
            sets.push_back(s);
            guest_cpu()->eax = 1;
        };
        sdk = new SdkFakes();
        xgmath_fakes_compute(*sdk);
        sdk->on_call(gfn::guest_crt_ftol, [](const SdkCall& c, SdkResult& r) {
            const uint64_t v = crt_ftol(c.x87.at(0));
            r.eax = (uint32_t)v;
            r.edx = (uint32_t)(v >> 32);
        });
        g.writef32(GFX_KERNEL_K2, 1.0f);
        g.writef32(GFX_VIEWPORT_H, 0.5f);
        g.writef32(GFX_VIEWPORT_G, -1.0f);
        guest_st64(GFX_RADIANS_PER_UNIT, std::bit_cast<uint64_t>(2 * PI / 65536));
        for (uint32_t n : {0u, 32u, 33u, 34u})
            for (uint32_t i = 0; i < 16; i++)
                g.writef32(GFX_TRANSFORM_SLOT_BASE + 64 * n + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    }
    ~Fixture() { delete sdk; }
    // Slot 34 as the 640 x 480 viewport maps it.
    void screen_mapping()
    {
        const guest_addr m = GFX_TRANSFORM_SLOT_BASE + 64 * 34;
        g.writef32(m, 320);
        g.writef32(m + 20, -240);
        g.writef32(m + 40, 1);
        g.writef32(m + 48, 320);
        g.writef32(m + 52, 240);
        g.writef32(m + 56, 0);
    }
};

} // namespace

TEST(title_gfx_camera, viewport_from_the_mapping_slot)
{
    Fixture f;
    f.screen_mapping();
    for (uint32_t n : {31u, 35u})
        f.g.call_cdecl(gfx_transform_slot_apply, {n});
    EXPECT_TRUE(f.sets.empty());
    f.g.call_cdecl(gfx_transform_slot_apply, {34});
    ASSERT_EQ(f.sets.size(), 1u);
    EXPECT_EQ(f.sets[0].state, 24u);
    // Height = trunc(H - G sy) = trunc(0.5 - 240).
    EXPECT_EQ(f.sets[0].words, (std::vector<uint32_t>{0, 0, 640, (uint32_t)-239, fbits(0), fbits(1)}));
    f.g.call_cdecl(gfx_transform_slot_apply, {33});
    EXPECT_EQ(f.sets[1].state, 22u);
    EXPECT_EQ(f.sets[1].value, (uint32_t)GFX_TRANSFORM_SLOT_BASE + 64 * 33);
}

TEST(title_gfx_camera, world_points_to_the_screen)
{
    Fixture f;
    f.screen_mapping();
    const guest_addr out = f.g.alloc(16);
    f.g.call_cdecl(gfx_world_to_screen, {fbits(0), fbits(0), fbits(0), out, out + 4, out + 8});
    EXPECT_EQ(guest_ldf32(out), 320.0f);
    EXPECT_EQ(guest_ldf32(out + 4), 240.0f);
    EXPECT_EQ(guest_ldf32(out + 8), -1.0f) << "2 tz K2 - K2";
    ASSERT_EQ(f.sets.size(), 1u);
    EXPECT_EQ(f.sets[0].state, 25u) << "the world transform becomes the identity";
    EXPECT_EQ(f.sets[0].words[0], fbits(1));

    const guest_addr p = f.g.alloc(16);
    f.g.write_tablef32(p, {2, 3, 0});
    f.g.call_cdecl(gfn::gfx_world_to_screen_xy, {p, out});
    EXPECT_EQ(guest_ldf32(out), 320.0f + 640);
    EXPECT_EQ(guest_ldf32(out + 4), 240.0f - 720);
    EXPECT_EQ(guest_ldf32(GFX_PROJECT_POINT + 4), 3.0f);
}

TEST(title_gfx_camera, view_and_projection)
{
    static const struct {
        uint32_t roll;
        float up_x, up_y;
    } rolls[] = {{0, 0, 1}, {0x4000, 1, 0}, {0x14000, 1, 0}};
    for (const auto& r : rolls) {
        Fixture f;
        const guest_addr eye = f.g.alloc(16), target = f.g.alloc(16);
        f.g.write_tablef32(eye, {1, 2, 3});
        f.g.write_tablef32(target, {4, 5, 6});
        f.g.call_cdecl(gfx_view_transform_set, {eye, target, r.roll});
        const std::vector<SdkCall> look = f.sdk->calls_to(gfn::sdk_xgmath_look_at);
        ASSERT_EQ(look.size(), 1u);
        EXPECT_EQ(look[0].args[0], (uint32_t)GFX_WORK_MATRIX);
        EXPECT_NEAR(guest_ldf32(GFX_LOOK_UP), r.up_x, 1e-6) << r.roll;
        EXPECT_NEAR(guest_ldf32(GFX_LOOK_UP + 4), r.up_y, 1e-6) << r.roll;
        EXPECT_EQ(guest_ldf32(GFX_LOOK_EYE + 8), 3.0f);
        EXPECT_EQ(guest_ldf32(GFX_LOOK_TARGET), 4.0f);
        ASSERT_EQ(f.sets.size(), 1u);
        EXPECT_EQ(f.sets[0].state, 22u);
    }

    // The projection from the device's viewport, then the screen code's own viewport.
    Fixture f;
    f.sdk->on_call(gfn::sdk_d3d_get_viewport, [](const SdkCall& c, SdkResult&) {
        const uint32_t vp[6] = {0, 0, 640, 480, 0, 0x3F800000};
        for (uint32_t i = 0; i < 6; i++)
            guest_st32(c.args[0] + 4 * i, vp[i]);
    });
    f.g.write_table32(GFX_SCREEN_VIEWPORT, {8, 9, 100, 50, 0, fbits(1)});
    f.g.call_cdecl(gfn::gfx_screen_transform_set, {0x14000, fbits(0.75f), fbits(0.1f), fbits(12000)});
    const std::vector<SdkCall> persp = f.sdk->calls_to(gfn::sdk_xgmath_perspective);
    ASSERT_EQ(persp.size(), 1u);
    EXPECT_EQ(persp[0].args[0], (uint32_t)GFX_TRANSFORM_SLOT_BASE + 64 * 32);
    EXPECT_EQ(persp[0].args[1], fbits((float)(0x4000 * (2 * PI / 65536))));
    EXPECT_EQ(persp[0].args[2], fbits(1.0f)) << "640 / 480 x 0.75";
    EXPECT_EQ(persp[0].args[3], fbits(0.1f));
    EXPECT_EQ(persp[0].args[4], fbits(12000));
    ASSERT_EQ(f.sets.size(), 2u);
    EXPECT_EQ(f.sets[0].state, 23u);
    EXPECT_EQ(f.sets[1].state, 24u);
    EXPECT_EQ(f.sets[1].words, (std::vector<uint32_t>{8, 9, 100, 50, 0, fbits(1)}));
}
