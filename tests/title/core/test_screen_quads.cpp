// Textured screen quads and the fade quad: the corner block handed to the
// graphics layer, texture-coordinate quantisation, and the fade edges.
#include <gtest/gtest.h>

#include <limits>

#include "tests/title/core/draw_world.h"
#include "title/core/screen_quads.h"

namespace {

struct QuadWorld : DrawWorld {
    std::vector<std::vector<uint32_t>> blocks; // each QuadCorners drawn
    std::vector<float> projected_z;
    explicit QuadWorld(TitleGuest& guest) : DrawWorld(guest)
    {
        g.writef32(QUAD_HALF, 0.5f);
        g.writef32(QUAD_CENTRE_X, 2.0f);
        g.writef32(QUAD_CENTRE_Y, 3.0f);
        g.writef32(QUAD_UV_IN, 256.0f);
        g.writef32(QUAD_UV_OUT, 1.0f / 256.0f);
        g.writef32(QUAD_V_BASE, 1.0f);
        guest_fill(IMAGE_SLOTS, 0xFF, 16);
        g.write8(IMAGE_SLOTS + 5, 3);
        g.write8(IMAGE_SLOTS + 0x911, 4);
        g.write32(TEXTURE_HANDLES + 4 * 3, 0x00AB0007);
        g.write32(TEXTURE_HANDLES + 4 * 4, 0x00CD0009);
        fakes.script("tex_width_get", {64});
        fakes.script("tex_height_get", {32});
        fakes.on_call("gfx_view_projection_set", [this](const FakeCall& c) {
            projected_z.push_back(guest_ldf32(c.args[1] + 8));
            guest_stf32(c.args[0] + 8, 0.75f);
        });
        fakes.on_call("gfx_vertices_draw_d", [this](const FakeCall& c) {
            std::vector<uint32_t> b;
            for (uint32_t i = 0; i < QUAD_CORNERS_WORDS; i++)
                b.push_back(guest_ld32(c.args[0] + 4 * i));
            blocks.push_back(b);
        });
    }
    guest_addr record(uint32_t image)
    {
        const guest_addr r = g.alloc(0x28);
        g.write32(r + QUAD_RECORD_IMAGE, image);
        g.write_tablef32(r + QUAD_RECORD_X, {100.0f, 50.0f, 4.0f, 1.0f, 1.0f, 0.125f, 0.25f, 0.3f, 0.7f});
        return r;
    }
};

std::vector<uint32_t> corners(std::initializer_list<float> xyxy, float z, uint32_t colour,
                              std::initializer_list<float> uv)
{
    const float* p = xyxy.begin();
    std::vector<uint32_t> b = {f32_bits(p[0]), f32_bits(p[1]), f32_bits(z),    f32_bits(1.0f), f32_bits(p[2]),
                               f32_bits(p[3]), f32_bits(z),    f32_bits(1.0f), colour};
    for (float f : uv)
        b.push_back(f32_bits(f));
    return b;
}

} // namespace

TEST(title_screen_quads, display_record_rectangles)
{
    const float u1q = 76.0f / 256.0f, v1q = 179.0f / 256.0f; // 0.3 and 0.7 on the 1/256 grid
    static const struct {
        const char* what;
        uint32_t centred;
        uint8_t step;
        std::vector<float> xy;
        bool quantised;
    } cases[] = {
        {"plain", 0, 0, {100, 50, 164, 82}, true},
        {"centred", 1, 0, {70, 37, 134, 69}, true},
        {"step 4 keeps the coordinates", 0, 4, {100, 50, 164, 82}, false},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        QuadWorld w(g);
        g.write8(GAME_STATE_BLOCK + GS_STEP, c.step);
        EXPECT_EQ(g.call_cdecl(gfn::object_texture_draw, {w.record(5), c.centred}), 0u);
        ASSERT_EQ(w.blocks.size(), 1u) << c.what;
        EXPECT_EQ(w.blocks[0], corners({c.xy[0], c.xy[1], c.xy[2], c.xy[3]}, 0.75f, 0xFFFFFFFF,
                                       {0.125f, 0.25f, c.quantised ? u1q : 0.3f, c.quantised ? v1q : 0.7f}))
            << c.what;
        EXPECT_EQ(w.projected_z, (std::vector<float>{-4.0f}));
        EXPECT_EQ(w.fakes["tex_width_get"].call(0).args[0], 7u);
        EXPECT_EQ(w.calls({"state 4 AB0007", "state 99 20000", "state 99 0"}),
                  (std::vector<std::string>{"state 4 AB0007", "state 99 20000", "state 99 0"}));
        EXPECT_EQ(w.fakes["tex_upload_unswizzle"].count(), 0u);
    }
}

TEST(title_screen_quads, image_911_is_relaid_and_unregistered_images_draw_nothing)
{
    {
        TitleGuest g;
        QuadWorld w(g);
        // The scratch block handed to the unswizzle is zeroed first.
        bool scratch_zeroed = false;
        w.fakes.on_call("tex_upload_unswizzle", [&](const FakeCall& c) {
            scratch_zeroed = true;
            for (uint32_t i = 0; i < 72; i++)
                scratch_zeroed = scratch_zeroed && guest_ld8(c.args[2] + i) == 0;
        });
        g.call_cdecl(gfn::object_texture_draw, {w.record(0x911), 0});
        ASSERT_EQ(w.fakes["tex_upload_unswizzle"].count(), 1u);
        const auto& un = w.fakes["tex_upload_unswizzle"].call(0).args;
        EXPECT_EQ(un[0], 0u);
        EXPECT_EQ(un[1], 9u);
        EXPECT_EQ(un[3], 3u);
        EXPECT_TRUE(scratch_zeroed) << "the zeroed scratch block";
        EXPECT_EQ(w.fakes["tex_upload_swizzle"].call(0).args, (std::vector<uint32_t>{9}));
        EXPECT_EQ(w.blocks.size(), 1u);
    }
    for (uint32_t image : {6u, 0x10000u}) { // slot 255; an index past the slot table
        TitleGuest g;
        QuadWorld w(g);
        EXPECT_EQ(g.call_cdecl(gfn::object_texture_draw, {w.record(image), 0}), 0u);
        EXPECT_TRUE(w.trace.empty());
        EXPECT_TRUE(w.blocks.empty());
        const guest_addr q = g.alloc(4 * 28);
        g.run_host([&] { quad_texture_draw(q, image); });
        EXPECT_TRUE(w.trace.empty());
    }
}

TEST(title_screen_quads, vertex_record_quad)
{
    TitleGuest g;
    QuadWorld w(g);
    const guest_addr q = g.alloc(4 * 28);
    g.write_tablef32(q, {10, 20, 6, 0.1f, 0.2f});
    g.write32(q + 0x14, 0x80112233);
    g.write_tablef32(q + 0x54, {30, 40});
    g.write_tablef32(q + 0x60, {0.3f, 0.4f});
    g.run_host([&] { quad_texture_draw(q, 5); });
    ASSERT_EQ(w.blocks.size(), 1u);
    EXPECT_EQ(w.blocks[0], corners({10, 20, 30, 40}, 0.75f, 0x80112233,
                                   {0.1f, (float)(1.0 - 0.2f), 76.0f / 256.0f, 153.0f / 256.0f}));
    EXPECT_EQ(w.projected_z, (std::vector<float>{-6.0f}));
    EXPECT_EQ(
        w.calls({"state 98 10000", "state 99 20000", "state 4 AB0007", "state 98 0", "state 99 0"}),
        (std::vector<std::string>{"state 98 10000", "state 99 20000", "state 4 AB0007", "state 98 0", "state 99 0"}));
}

TEST(title_screen_quads, fade_quad_edges_follow_the_screen_offsets)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Template vertex v at (v, 10 v); moved fields: x of 0 and 1, x of 2 and 3, y of 0 and 2, y of 1 and 3.
    static const struct {
        float ox, oy;
        float x[4], y[4];
    } cases[] = {
        // threshold 1: an offset equal to it moves nothing
        {5, 1, {-5, -4, 2, 3}, {0, 10, 20, 30}}, {-5, 1, {0, 1, 7, 8}, {0, 10, 20, 30}},
        {1, 2, {0, 1, 2, 3}, {-2, 10, 18, 30}},  {1, -2, {0, 1, 2, 3}, {0, 12, 20, 32}},
        {1, 1, {0, 1, 2, 3}, {0, 10, 20, 30}},   {nan, nan, {0, 1, 2, 3}, {0, 10, 20, 30}},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        QuadWorld w(g);
        for (uint32_t v = 0; v < 4; v++)
            g.write_tablef32(FADE_TEMPLATE + 16 * v, {(float)v, 10.0f * v, 0.5f, 0.0f});
        g.write32(FADE_COLOUR_WORD, 0x40FF0000);
        g.writef32(QUAD_OFFSET_THRESHOLD, 1.0f);
        g.writef32(SCREEN_OFFSET_X_ADDR, c.ox);
        g.writef32(SCREEN_OFFSET_Y_ADDR, c.oy);
        std::vector<float> xs, ys;
        w.fakes.on_call("gfx_quad_draw", [&](const FakeCall& call) {
            EXPECT_EQ(call.args[0], 4u);
            for (uint32_t v = 0; v < 4; v++) {
                xs.push_back(guest_ldf32(call.args[1] + 16 * v));
                ys.push_back(guest_ldf32(call.args[1] + 16 * v + 4));
                EXPECT_EQ(guest_ld32(call.args[1] + 16 * v + 12), 0x40FF0000u);
            }
        });
        g.run_host([] { screen_overlay_quad_draw(); });
        EXPECT_EQ(xs, std::vector<float>(c.x, c.x + 4)) << c.ox;
        EXPECT_EQ(ys, std::vector<float>(c.y, c.y + 4)) << c.oy;
        EXPECT_EQ(w.calls(), (std::vector<std::string>{"alt2"}));
        EXPECT_EQ(guest_ld32(FADE_TEMPLATE + 16 * 3 + 12), 0x40FF0000u) << "the template keeps the colour";
        EXPECT_EQ(guest_ldf32(FADE_TEMPLATE), 0.0f) << "the template keeps its edges";
    }
    TitleGuest g;
    QuadWorld w(g);
    g.write8(FADE_HOLD, 1);
    g.run_host([] { screen_overlay_quad_draw(); });
    EXPECT_EQ(w.fakes["gfx_quad_draw"].count(), 0u);
    EXPECT_TRUE(w.trace.empty());
}
