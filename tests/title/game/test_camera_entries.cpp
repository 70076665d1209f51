#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/title/game/camera_world.h"

namespace {

using W = CameraWorld;
guest_addr cb(guest_addr off) { return CAM_BLOCK + off; }
uint32_t fbits(float f) { return std::bit_cast<uint32_t>(f); }

// The stack word that will sit at [esp + off] when a two-argument call enters.
guest_addr above_call(uint32_t off) { return guest_cpu()->esp - 12 + off; }

} // namespace

// Each further entry point, entered from the state its place in the routine
// leaves: registers, the x87 stack and the routine's stack locals.
TEST(title_camera, further_entry_points)
{
    struct Case {
        const char* name;
        std::function<void(CameraWorld&, guest_addr third)> prepare;
        GuestEntry entry;
        std::vector<uint32_t> args;
        std::function<void(CameraWorld&, guest_addr third)> check;
    };
    const Case cases[] = {
        {"apply_view_tail",
         [](CameraWorld&, guest_addr) {},
         gfn::camera_apply_view_tail,
         {0, fbits(5.0f)},
         [](CameraWorld& w, guest_addr) {
             ASSERT_EQ(w.scroll_update->calls.size(), 1u);
             EXPECT_EQ(w.scroll_update->calls[0].args, (std::vector<uint32_t>{CAM_BLOCK, 0, fbits(5.0f)}));
         }},
        {"apply_view_far",
         [](CameraWorld& w, guest_addr) {
             w.g.write8(CAM_SCENE_COMMAND, 3); // a scene with the normal far distance
         },
         gfn::camera_apply_view_far,
         {},
         [](CameraWorld& w, guest_addr) {
             ASSERT_EQ(w.scroll_update->calls.size(), 1u);
             EXPECT_EQ(w.scroll_update->calls[0].args[2], fbits(2200000.0f));
         }},
        {"pick_x_grab_entry2",
         [](CameraWorld& w, guest_addr third) {
             // The choice is made on eax; the follow reads the side-0 record.
             w.g.write8(third + CF_MOVE_PHASE, 1);
             w.g.writef32(w.a + CF_X, 11.0f);
             w.g.writef32(w.b + CF_X, -22.0f);
             guest_cpu()->eax = third;
         },
         gfn::camera_pick_x_grab_entry2,
         {8},
         [](CameraWorld&, guest_addr) { EXPECT_FLOAT_EQ(W::f(cb(CAM_GOAL_EYE)), 11.0f); }},
        {"follow_y_lower_entry2",
         [](CameraWorld& w, guest_addr third) {
             w.g.writef32(third + CF_Y, 500.0f); // higher than B: B is followed
             guest_cpu()->eax = third;
         },
         gfn::camera_follow_y_lower_entry2,
         {8},
         [](CameraWorld&, guest_addr) { EXPECT_FLOAT_EQ(W::f(cb(CAM_GOAL_EYE + 4)), 200.0f); }},
        {"follow_y_side1_tail",
         [](CameraWorld& w, guest_addr third) {
             w.g.write8(third + CF_CHARACTER, 26);
             guest_cpu()->ecx = third;
             w.g.writef32(cb(CAM_GOAL_EYE + 4), 60.0f);
         },
         gfn::camera_follow_y_side1_tail,
         {8},
         [](CameraWorld&, guest_addr) { EXPECT_FLOAT_EQ(W::f(cb(CAM_EYE + 4)), 30.0f); }},
        {"pick_y_held_entry2",
         [](CameraWorld&, guest_addr) {},
         GuestEntry{0x13E83},
         {8},
         [](CameraWorld&, guest_addr) { EXPECT_FLOAT_EQ(W::f(cb(CAM_GOAL_EYE + 4)), 100.0f); }},
        {"pick_y_held_entry3",
         [](CameraWorld&, guest_addr) {},
         GuestEntry{0x13E88},
         {8},
         [](CameraWorld&, guest_addr) { EXPECT_FLOAT_EQ(W::f(cb(CAM_GOAL_EYE + 4)), 200.0f); }},
        {"sequence_start_entry2",
         [](CameraWorld& w, guest_addr third) {
             w.g.write32(CAM_SEQ_POSES, third);
             w.g.write32(CAM_SEQ_ANGLES, third + 64);
             for (uint32_t i = 0; i < 6; i++) {
                 w.g.writef32(third + 4 * i, (float)(i + 1));
                 w.g.writef32(third + 64 + 4 * i, (float)(10 * (i + 1)));
             }
             w.g.writef32(cb(CAM_ORBIT_TARGET), -1.0f);
             w.g.write8(cb(CAM_PHASE), 1);
         },
         gfn::camera_sequence_start_entry2,
         {},
         [](CameraWorld&, guest_addr) {
             EXPECT_EQ(guest_ld8(cb(CAM_PHASE)), 1u);
             EXPECT_EQ(W::f(cb(CAM_EYE)), 0.0f);
             EXPECT_EQ(W::f(cb(CAM_ORBIT_TARGET)), -1.0f);
             EXPECT_EQ(W::f(cb(CAM_ORBIT_TARGET + 4)), 20.0f);
             EXPECT_EQ(W::f(cb(CAM_TURN_TARGET + 8)), 60.0f);
             EXPECT_EQ(W::f(CAMG_CUR_EYE + 8), 3.0f);
             EXPECT_EQ(W::f(CAMG_CUR_LOOK), 4.0f);
             EXPECT_EQ(guest_ld8(cb(CAM_STEP)), 1u);
         }},
        {"move_look_at_entry2",
         [](CameraWorld& w, guest_addr) {
             w.g.write8(cb(CAM_CHANNELS + CAM_CH_LOOK), 1);
             w.g.writef32(cb(CAM_LOOK_STEP), 1.0f);
             w.g.writef32(cb(CAM_GOAL_LOOK + 8), 8.0f);
             guest_fpush(123.0); // the y difference
             guest_fpush(5.0);   // the y step
         },
         gfn::camera_move_look_at_entry2,
         {0, 4},
         [](CameraWorld&, guest_addr) {
             EXPECT_EQ(W::f(cb(CAM_LOOK_STEP)), 1.0f);
             EXPECT_EQ(W::f(cb(CAM_LOOK_STEP + 4)), 5.0f);
             EXPECT_EQ(W::f(cb(CAM_LOOK_STEP + 8)), 2.0f);
             EXPECT_EQ(W::f(cb(CAM_LOOK + 4)), 5.0f);
             EXPECT_EQ(guest_ld32(CAMG_LOOK_COUNTER), 1u);
         }},
        {"move_look_at_entry3",
         [](CameraWorld& w, guest_addr) {
             w.g.write8(cb(CAM_CHANNELS + CAM_CH_LOOK), 1);
             w.g.writef32(cb(CAM_LOOK_STEP + 4), 3.0f);
             w.g.writef32(cb(CAM_GOAL_LOOK + 8), 8.0f);
             guest_fpush(123.0);
         },
         gfn::camera_move_look_at_entry3,
         {0, 4},
         [](CameraWorld&, guest_addr) {
             EXPECT_EQ(W::f(cb(CAM_LOOK_STEP + 4)), 3.0f);
             EXPECT_EQ(W::f(cb(CAM_LOOK_STEP + 8)), 2.0f);
             EXPECT_EQ(W::f(cb(CAM_LOOK + 8)), 2.0f);
         }},
        {"turn_look_at_entry2",
         [](CameraWorld& w, guest_addr) {
             w.set3(cb(CAM_LOOK), 0, 0, -10);
             w.g.writef32(CAMG_TURN_DY, 0.0f);
             w.g.writef32(CAMG_TURN_DZ, -10.0f);
             w.g.writef32(CAMG_TURN_STEP + 8, 4.0f);
             w.g.writef32(above_call(12), 3.0f); // t
             guest_fpush(16384.0);               // angle 1: a quarter turn
         },
         gfn::camera_turn_look_at_entry2,
         {0, 4},
         [](CameraWorld&, guest_addr) {
             EXPECT_NEAR(W::f(cb(CAM_LOOK + 4)), 13.0f, 1e-5);
             EXPECT_EQ(guest_ld32(CAMG_TURN_COUNTER), 1u);
             EXPECT_EQ(guest_ld32(cb(CAM_ROLL)), 4u);
         }},
        {"orbit_eye_entry2",
         [](CameraWorld& w, guest_addr) {
             w.set3(cb(CAM_EYE), 0, 0, 5);
             w.g.writef32(CAMG_ORBIT_DZ, 5.0f);
             guest_fpush(4.0); // dy x c(a1)
         },
         gfn::camera_orbit_eye_entry2,
         {0, 4},
         [](CameraWorld&, guest_addr) {
             EXPECT_FLOAT_EQ(W::f(cb(CAM_EYE + 4)), 8.0f); // 4, then doubled by the third turn
             EXPECT_FLOAT_EQ(W::f(cb(CAM_EYE + 8)), 5.0f);
             EXPECT_EQ(guest_ld32(CAMG_ORBIT_COUNTER), 1u);
         }},
        {"orbit_eye_entry3",
         [](CameraWorld& w, guest_addr) {
             w.set3(cb(CAM_EYE), 0, 0, 5);
             w.g.writef32(above_call(20), 7.0f); // u
             guest_cpu()->eax = 0;
         },
         gfn::camera_orbit_eye_entry3,
         {0, 4},
         [](CameraWorld&, guest_addr) { EXPECT_FLOAT_EQ(W::f(cb(CAM_EYE + 8)), 7.0f); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CameraWorld w;
        const guest_addr third = w.g.alloc(FIGHTER_RECORD_SIZE);
        // Heads against the threshold 300: A at 300 (goal 100), B at 400
        // (goal 200), the third record at 300 + 100 units (goal 300).
        w.g.writef32(third + CF_X, 77.0f);
        w.g.writef32(third + CF_Y, 300.0f);
        w.g.write8(third + CF_HEIGHT_UNITS, 100);
        w.g.writef32(w.a + CF_Y, 300.0f);
        w.g.writef32(w.b + CF_Y, 400.0f);
        const uint32_t top = guest_cpu()->x87_top;
        c.prepare(w, third);
        if (c.args.empty())
            w.g.call_cdecl(c.entry);
        else if (c.args.size() == 1)
            w.g.call_cdecl(c.entry, {c.args[0]});
        else
            w.g.call_cdecl(c.entry, {c.args[0], c.args[1]});
        EXPECT_EQ(guest_cpu()->x87_top, top) << "the x87 values taken are popped";
        c.check(w, third);
    }
}

namespace {

// Degrees as the conversion's unit: 65536 / 360 per degree, rounded to the
// nearest 16-bit angle.
void degrees(CameraWorld& w)
{
    // The first and last conversion doubles are the graphics layer's too.
    static_assert((guest_addr)CAM_ANGLE_D1 == (guest_addr)GFX_ANGLE_A1 &&
                  (guest_addr)CAM_ANGLE_D3 == (guest_addr)GFX_ANGLE_B);
    guest_st64(CAM_ANGLE_D1, std::bit_cast<uint64_t>(1.0));
    guest_st64(CAM_ANGLE_D2, std::bit_cast<uint64_t>(65536.0 / 360.0));
    guest_st64(CAM_ANGLE_D3, std::bit_cast<uint64_t>(0.5));
    guest_st64(GFX_ANGLE_S, std::bit_cast<uint64_t>(65536 / (2 * W::PI)));
}

} // namespace

TEST(title_camera, sphere_points)
{
    static const struct {
        float r, a, b;
        float x, y, z;
        size_t cosines; // forced zeros take no cosine
    } cases[] = {
        {2, 90, 0, 0, 0, 2, 1},    // a at the right angle: y exactly 0
        {2, 180, 90, 0, -2, 0, 1}, // a at the flat angle: no sine, b right: no cosine
        {1, 60, 30, 0.4330127f, 0.5f, 0.75f, 2},
    };
    for (const auto& c : cases) {
        CameraWorld w;
        degrees(w);
        const guest_addr out = w.g.alloc(12);
        w.g.call_cdecl(gfn::camera_sphere_point, {out, fbits(c.r), fbits(c.a), fbits(c.b)});
        EXPECT_NEAR(W::f(out), c.x, 1e-4) << c.a << " " << c.b;
        EXPECT_NEAR(W::f(out + 4), c.y, 1e-4);
        EXPECT_NEAR(W::f(out + 8), c.z, 1e-4);
        EXPECT_EQ(w.cos_fake->calls.size(), c.cosines);
        if (c.a == 90)
            EXPECT_EQ(guest_ld32(out + 4), 0u);
    }
    // Elevation and azimuth: y up, azimuth 0 along +z.
    for (auto [elevation, x, y, z] : {std::tuple{0.0f, 0.0f, 0.0f, 3.0f}, {90.0f, 0.0f, 3.0f, 0.0f}}) {
        CameraWorld w;
        degrees(w);
        const guest_addr out = w.g.alloc(12);
        EXPECT_EQ(w.g.call_cdecl(gfn::camera_trig_eval, {out, fbits(3.0f), fbits(elevation), fbits(0.0f)}), out);
        EXPECT_NEAR(W::f(out), x, 1e-4);
        EXPECT_NEAR(W::f(out + 4), y, 1e-4);
        EXPECT_NEAR(W::f(out + 8), z, 1e-4);
    }
}

TEST(title_camera, vector_angles_and_orientation)
{
    static const struct {
        float x, y, z;
        float len;
        uint32_t pitch, heading;
    } cases[] = {
        {0, 5, 0, 5, 0, 0},        // straight up: heading 0
        {0, -2, 0, 2, 32768, 0},   // straight down
        {0, 0, 0, 0, 0, 0},        // the zero vector
        {3, 0, 4, 5, 16384, 6712}, // level: pitch a quarter turn
    };
    for (const auto& c : cases) {
        CameraWorld w;
        degrees(w);
        const guest_addr v = w.g.alloc(32);
        w.set3(v, c.x, c.y, c.z);
        w.g.call_cdecl(gfn::camera_vector_angles, {v, v + 12, v + 16, v + 20});
        EXPECT_FLOAT_EQ(W::f(v + 12), c.len);
        EXPECT_EQ(guest_ld32(v + 16), c.pitch) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(guest_ld32(v + 20), c.heading);
    }
    // The rotations: roll, pitch less a quarter turn, heading, in that order.
    CameraWorld w;
    degrees(w);
    std::vector<std::pair<char, uint32_t>> order;
    for (auto [entry, name] :
         {std::pair{gfn::gfx_matrix_rotate_a, 'a'}, {gfn::gfx_matrix_rotate_b, 'b'}, {gfn::gfx_matrix_rotate_c, 'c'}}) {
        const char n = name;
        w.g.fake(entry, GUEST_CONV_CDECL, 1).body = [&order, n] { order.push_back({n, guest_arg32(0)}); };
    }
    const guest_addr p = w.g.alloc(24);
    w.set3(p, 1, 2, 3);
    w.set3(p + 12, 1, 2, 3);
    w.g.call_cdecl(gfn::camera_apply_orientation, {p, p + 12, 0x1234});
    EXPECT_EQ(order, (std::vector<std::pair<char, uint32_t>>{{'a', 0x1234}, {'c', 0xFFFFC000u}, {'b', 0}}));
}
