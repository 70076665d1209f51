// The display transform against fakes of the graphics layer, the angle
// routines and the runtime's rounding routine.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/core/display_transform.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/stages.h"
#include "title/sdk/sdk_plan.h"

namespace {

uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }
float as_f32(uint32_t b) { return std::bit_cast<float>(b); }

struct DrawBench {
    TitleGuest g;
    ServiceFakes fakes{g};
    guest_addr obj;
    std::vector<uint32_t> angles;

    DrawBench()
    {
        fakes.add({TITLE_SERVICE(gfx_matrix_identity_fwd, CDECL, 1), TITLE_SERVICE(gfx_render_state_set, CDECL, 2),
                   TITLE_CALLEE_FAKE(gfx_view_projection_set, CDECL, 2), TITLE_SERVICE(guest_crt_math_c, CDECL, 2),
                   TITLE_SERVICE(gfx_angle_cos, CDECL, 1), TITLE_SERVICE(gfx_angle_sin, CDECL, 1),
                   TITLE_CALLEE_FAKE(gfx_matrix_clear, CDECL, 4), TITLE_SERVICE(gfx_matrix_scale, CDECL, 4),
                   TITLE_SERVICE(gfx_matrix_rotation_fwd_a, CDECL, 2),
                   TITLE_SERVICE(gfx_matrix_rotation_fwd_b, CDECL, 2), TITLE_CALLEE_FAKE(sprite_draw_cell, CDECL, 4)});
        fakes.on_call("gfx_view_projection_set", [](const FakeCall& c) {
            EXPECT_EQ(guest_ldf32(c.args[1] + 8), -7.0f) << "the point is (0, 0, -depth)";
            guest_stf32(c.args[0] + 8, 0.75f);
        });
        fakes.on_call("guest_crt_math_c", [](const FakeCall& c) {
            const uint64_t b = (uint64_t)c.args[1] << 32 | c.args[0];
            guest_fpush(std::floor(std::bit_cast<double>(b)));
        });
        auto turn = [](uint32_t a) { return (int16_t)a * 6.283185307179586 / 65536; };
        fakes.on_call("gfx_angle_cos", [this, turn](const FakeCall& c) {
            angles.push_back(c.args[0]);
            guest_fpush(std::round(std::cos(turn(c.args[0])) * 1e6) / 1e6);
        });
        fakes.on_call("gfx_angle_sin",
                      [turn](const FakeCall& c) { guest_fpush(std::round(std::sin(turn(c.args[0])) * 1e6) / 1e6); });
        g.writef32(DISPLAY_OPACITY_SCALE, 255.0f);
        const double kr = 6.283185307179586 / 65536;
        uint64_t kb;
        std::memcpy(&kb, &kr, 8);
        g.write32(DISPLAY_ANGLE_RADIANS, (uint32_t)kb);
        g.write32(DISPLAY_ANGLE_RADIANS + 4, (uint32_t)(kb >> 32));
        obj = g.alloc(OBJECT_RECORD_SIZE);
        g.write_tablef32(obj + DS_X, {100.7f, -3.5f, 7.0f, 2.0f, 3.0f});
        g.writef32(obj + DS_OPACITY, 0.5f);
        g.write32(obj + DS_CELL, 0x0345);
        g.write8(obj + DS_SHEET, 3);
        g.write8(obj + DS_USE_SLOT, 1);
        g.write16(obj + DS_FIRST_SLOT, 40);
        g.write16(obj + DS_ANCHOR_X, 10);
        g.write16(obj + DS_ANCHOR_Y, 4);
        g.write32(obj + DS_ANGLE, 0);
        g.write32(obj + DS_MIRROR, 0);
    }
    uint32_t draw() { return g.call_cdecl(gfn::object_draw_transform, {obj}); }
    // The translation handed to gfx_matrix_clear.
    std::vector<float> translation()
    {
        const auto& a = fakes["gfx_matrix_clear"].call(0).args;
        return {as_f32(a[1]), as_f32(a[2]), as_f32(a[3])};
    }
};

} // namespace

TEST(title_display_transform, nothing_to_draw)
{
    DrawBench b;
    b.g.write32(b.obj + DS_CELL, CELL_NONE);
    WriteSet ws({{b.obj, OBJECT_RECORD_SIZE}});
    EXPECT_EQ(b.draw(), 0u);
    EXPECT_TRUE(b.fakes.order().empty());
    EXPECT_TRUE(ws.check());
}

TEST(title_display_transform, unrotated_sprite)
{
    for (bool mirror : {false, true}) {
        DrawBench b;
        b.g.write32(b.obj + DS_MIRROR, mirror);
        EXPECT_EQ(b.draw(), 20u);
        std::vector<std::string> want = {"gfx_matrix_identity_fwd", "gfx_render_state_set", "gfx_view_projection_set",
                                         "guest_crt_math_c",        "guest_crt_math_c",     "gfx_matrix_clear",
                                         "gfx_matrix_scale"};
        if (mirror)
            want.push_back("gfx_matrix_rotation_fwd_b");
        want.push_back("gfx_render_state_set");
        want.push_back("sprite_draw_cell");
        EXPECT_EQ(b.fakes.order(), want) << mirror;
        EXPECT_EQ(guest_ldf32(b.obj + DS_DEPTH), 0.75f);
        // The snapped position (the rounding routine's result, truncated); the anchor is not used.
        EXPECT_EQ(b.translation(), (std::vector<float>{100, -4, 0.75f}));
        const auto& scale = b.fakes["gfx_matrix_scale"].call(0).args;
        EXPECT_EQ(std::vector<uint32_t>(scale.begin() + 1, scale.end()),
                  (std::vector<uint32_t>{bits(2), bits(3), bits(1)}));
        const auto& world = b.fakes["gfx_render_state_set"];
        EXPECT_EQ(world.call(0).args.at(0), 25u);
        EXPECT_EQ(world.call(1).args.at(0), 25u);
        EXPECT_EQ(world.call(1).args.at(1), scale.at(0)) << "the same local matrix";
        if (mirror)
            EXPECT_EQ(b.fakes["gfx_matrix_rotation_fwd_b"].call(0).args.at(1), bits(3.1415927f));
    }
}

TEST(title_display_transform, cell_slot_and_opacity)
{
    static const struct {
        uint32_t cell;
        uint8_t use_slot;
        float opacity;
        uint32_t number, slot, colour;
    } cases[] = {
        {0x8123, 1, 0.5f, 0x123, 40, 0x7FFFFFFF},
        {0x0345, 1, 1.0f, 0x345, 40, 0xFFFFFFFF},
        {0x17FFF, 2, 1.5f, 0x7FFF, 0, 0xFFFFFFFF}, // above K0: fully opaque
        {0x0345, 0, 0.0f, 0x345, 0, 0x00FFFFFF},
    };
    for (const auto& c : cases) {
        DrawBench b;
        b.g.write32(b.obj + DS_CELL, c.cell);
        b.g.write8(b.obj + DS_USE_SLOT, c.use_slot);
        b.g.writef32(b.obj + DS_OPACITY, c.opacity);
        b.draw();
        EXPECT_EQ(b.fakes["sprite_draw_cell"].call(0).args,
                  (std::vector<uint32_t>{SPRITE_SHEETS + 60, c.number, c.slot, c.colour}))
            << std::hex << c.cell;
    }
}

TEST(title_display_transform, rotation_about_the_anchor)
{
    static const struct {
        bool mirror;
        uint32_t angle_passed;
        float x, y, theta;
    } cases[] = {
        // A quarter turn, anchor (10, 4), scale (2, 3): ox = -20, oy = -12.
        {false, 16384, 100 + 20 - 12, -4 + 12 + 20, -1.5707964f},
        {true, 0xFFFFC000, 100 - 20 + 12, -4 + 12 + 20, 1.5707964f},
    };
    for (const auto& c : cases) {
        DrawBench b;
        b.g.write32(b.obj + DS_ANGLE, 0x7FFF4000); // only the low 16 bits make the angle
        b.g.write32(b.obj + DS_MIRROR, c.mirror);
        b.draw();
        ASSERT_EQ(b.angles.size(), 1u);
        EXPECT_EQ(b.angles[0] & 0xFFFF, c.angle_passed & 0xFFFF) << c.mirror;
        EXPECT_EQ(b.translation(), (std::vector<float>{c.x, c.y, 0.75f})) << c.mirror;
        EXPECT_NEAR(as_f32(b.fakes["gfx_matrix_rotation_fwd_a"].call(0).args.at(1)), c.theta, 1e-6) << c.mirror;
        EXPECT_EQ(b.fakes.count("gfx_matrix_rotation_fwd_b"), c.mirror ? 1u : 0u);
    }
}
