// Screen tests, direction and polar motion against fakes of the camera, the
// projection and the angle routines.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/core/entries/unassigned.h"
#include "title/core/screen_motion.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/stages.h"

namespace {

uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

struct MotionBench {
    TitleGuest g;
    ServiceFakes fakes{g};
    guest_addr obj;
    float sx = 0, sy = 0; // what the projection gives
    std::vector<int32_t> angles;

    MotionBench()
    {
        fakes.add({TITLE_SERVICE(camera_apply_view, CDECL, 0), TITLE_CALLEE_FAKE(gfx_world_transform_reset, CDECL, 2),
                   TITLE_CALLEE_FAKE(gfx_projection_set, CDECL, 6), TITLE_SERVICE(gfx_angle_cos, CDECL, 1),
                   TITLE_SERVICE(gfx_angle_sin, CDECL, 1), TITLE_SERVICE(gfx_float_to_int_c, CDECL, 2)});
        fakes.on_call("gfx_projection_set", [this](const FakeCall& c) {
            guest_stf32(c.args[3], sx);
            guest_stf32(c.args[4], sy);
            guest_stf32(c.args[5], 0.25f);
        });
        auto angle = [](uint32_t a) { return (int16_t)a * 6.283185307179586 / 65536; };
        fakes.on_call("gfx_angle_cos", [this, angle](const FakeCall& c) {
            angles.push_back((int32_t)c.args[0]);
            guest_fpush(std::round(std::cos(angle(c.args[0])) * 1e6) / 1e6);
        });
        fakes.on_call("gfx_angle_sin",
                      [angle](const FakeCall& c) { guest_fpush(std::round(std::sin(angle(c.args[0])) * 1e6) / 1e6); });
        g.write_tablef32(SCREEN_UNIT_X, {2.0f});
        g.write_tablef32(SCREEN_UNIT_Y, {3.0f});
        for (auto [a, v] : std::initializer_list<std::pair<guest_addr, float>>{{SCREEN_H0, 32},
                                                                               {SCREEN_H1, 640},
                                                                               {SCREEN_H2, 64},
                                                                               {SCREEN_V0, 480},
                                                                               {SCREEN_V1, 16},
                                                                               {SCREEN_V2, 48},
                                                                               {SCREEN_TOP, 0},
                                                                               {POLAR_SPEED, 0.5f},
                                                                               {POLAR_C, 1},
                                                                               {POLAR_P, 1},
                                                                               {POLAR_QX, 1},
                                                                               {POLAR_QY, 1},
                                                                               {CAMERA_EDGE_VALUE, 100}})
            g.writef32(a, v);
        obj = g.alloc(OBJECT_RECORD_SIZE);
        g.writef32(obj + OBJ_SCALE, 1.0f);
        g.writef32(obj + OBJ_SCALE + 4, 1.0f);
        guest_cpu()->x87_control = 0x37F;
    }
    // Horizontal extents a, b and vertical e, d in unscaled units.
    void box(uint8_t a, uint8_t b, uint8_t e, uint8_t d, uint16_t facing = 0)
    {
        g.write_bytes(obj + DS_EXTENT_V, {e, d, a, b});
        g.write16(obj + DS_FACING, facing);
    }
    uint32_t test(GuestEntry fn, float x, float y)
    {
        sx = x;
        sy = y;
        return g.call_cdecl(fn, {obj});
    }
};

} // namespace

TEST(title_screen_motion, projection_of_a_world_point)
{
    MotionBench b;
    const guest_addr point = b.g.alloc(16), out = b.g.alloc(16);
    b.g.write_tablef32(point, {1.5f, -2.0f, 7.0f});
    b.g.write32(out + 8, 0xABCDEF01);
    b.sx = 320.5f;
    b.sy = 12.0f;
    b.g.call_cdecl(gfn::object_screen_project, {point, out});
    EXPECT_EQ(b.fakes.order(),
              (std::vector<std::string>{"camera_apply_view", "gfx_world_transform_reset", "gfx_projection_set"}));
    EXPECT_EQ(b.fakes["gfx_world_transform_reset"].call(0).args, (std::vector<uint32_t>{bits(640), bits(480)}));
    const auto& args = b.fakes["gfx_projection_set"].call(0).args;
    EXPECT_EQ(std::vector<uint32_t>(args.begin(), args.begin() + 5),
              (std::vector<uint32_t>{bits(1.5f), bits(-2.0f), bits(7.0f), out, out + 4}));
    EXPECT_EQ(guest_ldf32(out), 320.5f);
    EXPECT_EQ(guest_ldf32(out + 4), 12.0f);
    EXPECT_EQ(guest_ld32(out + 8), 0xABCDEF01u) << "the depth goes to a local";
}

TEST(title_screen_motion, horizontal_test)
{
    static const struct {
        uint8_t a, b;
        uint16_t facing;
        float sx;
        uint32_t on;
    } cases[] = {
        // No extents: on screen for 0 <= trunc(sx + 32) <= 704.
        {0, 0, 0, -32, 1},
        {0, 0, 0, 672, 1},
        {0, 0, 0, 673, 0},
        {0, 0, 0, -33, 0},    // -1 reads as 65535
        {0, 0, 0, -32.5f, 1}, // truncation toward zero
        // a = 4, b = 10 after Kx: the limit is 718; facing picks the leading extent.
        {2, 5, 1, 676, 1},
        {2, 5, 0, 676, 1},
        {2, 5, 0, 677, 0},
        {2, 5, 1, 677, 1},
        {0, 0, 0, NAN, 1}, // 0x80000000 has 0 in its low 16 bits
    };
    for (const auto& c : cases) {
        MotionBench b;
        b.box(c.a, c.b, 0, 0, c.facing);
        EXPECT_EQ(b.test(gfn::object_screen_pos, c.sx, 0), c.on) << (int)c.a << " " << c.facing << " " << c.sx;
    }
}

TEST(title_screen_motion, vertical_and_combined_tests)
{
    static const struct {
        float sx, sy;
        uint32_t horizontal, vertical;
    } cases[] = {
        {0, -16, 1, 1}, {0, 512, 1, 1}, {0, 513, 1, 0}, {0, -17, 1, 0}, {-40, 0, 0, 1}, {-40, 600, 0, 0},
    };
    for (const auto& c : cases) {
        MotionBench b;
        b.box(0, 0, 0, 0);
        EXPECT_EQ(b.test(gfn::object_screen_pos_offset, c.sx, c.sy), c.vertical) << c.sy;
        EXPECT_EQ(b.test(gfn::object_screen_pos_scaled, c.sx, c.sy), c.horizontal & c.vertical) << c.sx << " " << c.sy;
    }
    // Vertical extents: d = 2 x 3, e = 1 x 3; the limit 480 + 48 + 9 = 537, Y = sy + 6 + 16.
    MotionBench b;
    b.box(0, 0, 1, 2);
    EXPECT_EQ(b.test(gfn::object_screen_pos_offset, 0, 515), 1u);
    EXPECT_EQ(b.test(gfn::object_screen_pos_offset, 0, 516), 0u);
}

TEST(title_screen_motion, one_sided_tests)
{
    static const struct {
        const char* name;
        GuestEntry fn;
        float sy; // projected, or the world y for the edge test
        uint32_t on;
        size_t projections;
    } cases[] = {
        {"top at the limit", gfn::object_screen_top_test, -16, 1, 1},
        {"top above", gfn::object_screen_top_test, -17, 0, 1},
        {"top NaN", gfn::object_screen_top_test, NAN, 1, 1},
        {"bottom at the limit", gfn::object_screen_edge_test_b, 64, 1, 1},
        {"bottom below", gfn::object_screen_edge_test_b, 65, 0, 1},
        {"bottom NaN", gfn::object_screen_edge_test_b, NAN, 1, 1},
        {"camera edge at the value", gfn::object_screen_edge_test, 116, 1, 0},
        {"camera edge past", gfn::object_screen_edge_test, 117, 0, 0},
        {"camera edge NaN", gfn::object_screen_edge_test, NAN, 1, 0},
    };
    for (const auto& c : cases) {
        MotionBench b;
        b.box(0, 0, 0, 0);
        b.g.writef32(b.obj + OBJ_POS + 4, c.sy);
        EXPECT_EQ(b.test(c.fn, 0, c.sy), c.on) << c.name;
        EXPECT_EQ(b.fakes.count("gfx_projection_set"), c.projections) << c.name;
    }
}

TEST(title_screen_motion, sums_follow_the_guest_precision)
{
    // H1 + H2 = 2^24 + 1: 2^24 in single precision (low 16 bits 0), exact otherwise.
    for (uint32_t control : {0x07Fu, 0x27Fu, 0x37Fu}) {
        MotionBench b;
        b.g.writef32(SCREEN_H0, 0);
        b.g.writef32(SCREEN_H1, 16777216.0f);
        b.g.writef32(SCREEN_H2, 1.0f);
        b.box(0, 0, 0, 0);
        guest_cpu()->x87_control = control;
        EXPECT_EQ(b.test(gfn::object_screen_pos, 1, 0), control == 0x07F ? 0u : 1u) << std::hex << control;
    }
}

TEST(title_screen_motion, direction_between_points)
{
    static const struct {
        uint32_t angle, direction;
    } cases[] = {{10, 54}, {100, 220}, {64, 0}, {0, 64}};
    for (const auto& c : cases) {
        MotionBench b;
        const guest_addr from = b.g.alloc(8), to = b.g.alloc(8);
        b.g.write_tablef32(from, {1, 2});
        b.g.write_tablef32(to, {4, 10});
        b.fakes.script("gfx_float_to_int_c", {c.angle});
        EXPECT_EQ(b.g.call_cdecl(gfn::object_direction_to, {from, to}), c.direction);
        EXPECT_EQ(b.fakes["gfx_float_to_int_c"].call(0).args, (std::vector<uint32_t>{bits(8), bits(3)}));
    }
}

TEST(title_screen_motion, polar_motion)
{
    static const struct {
        const char* name;
        bool move; // object_move_polar, else object_place_polar
        uint8_t direction;
        uint32_t speed;
        int32_t angle;
        float ox, oy;
    } cases[] = {
        {"direction 8 moves along x", true, 8, 10, 0, 10, 0},
        {"direction 0 is a quarter turn", true, 0, 10, 16384, 0, 15},
        {"direction 40 behaves as 8", true, 40, 10, 0, 10, 0},
        {"direction 9 is a negative angle", true, 9, 10, -2048, 9.807853f, -2.926402f},
        {"speed 0", true, 8, 0, 0, 0, 0},
        {"speed is 16 bits", true, 8, 0x1FFFF, 0, -1, 0},
        {"placing", false, 24, 4, -32768, -4, 0},
    };
    for (const auto& c : cases) {
        MotionBench b;
        b.g.write8(b.obj + OBJ_DIRECTION, c.direction);
        b.g.write_tablef32(b.obj + OBJ_POS, {100, 200, 5});
        b.g.write_tablef32(b.obj + OBJ_VEL_X, {7, 8});
        b.g.write_tablef32(b.obj + OBJ_BASE_VEL_X, {0.5f, -0.5f});
        b.g.call_cdecl(c.move ? gfn::object_move_polar : gfn::object_place_polar, {b.obj, c.speed});
        ASSERT_EQ(b.angles.size(), 1u) << c.name;
        EXPECT_EQ(b.angles[0], c.angle) << c.name;
        if (c.move) {
            EXPECT_NEAR(guest_ldf32(b.obj + OBJ_VEL_X), 0.5f + c.ox, 1e-4) << c.name;
            EXPECT_NEAR(guest_ldf32(b.obj + OBJ_VEL_Y), -0.5f + c.oy, 1e-4) << c.name;
            EXPECT_NEAR(guest_ldf32(b.obj + OBJ_POS), 100.5f + c.ox, 1e-4) << c.name;
            EXPECT_NEAR(guest_ldf32(b.obj + OBJ_POS + 4), 199.5f + c.oy, 1e-4) << c.name;
        } else {
            EXPECT_EQ(guest_ldf32(b.obj + OBJ_VEL_X), 7.0f) << c.name;
            EXPECT_NEAR(guest_ldf32(b.obj + OBJ_POS), 100 + c.ox, 1e-4) << c.name;
            EXPECT_NEAR(guest_ldf32(b.obj + OBJ_POS + 4), 200 + c.oy, 1e-4) << c.name;
        }
        EXPECT_EQ(guest_ldf32(b.obj + OBJ_POS + 8), 5.0f);
    }
}
