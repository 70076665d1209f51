#include <gtest/gtest.h>

#include <vector>

#include "tests/title/game/camera_world.h"

namespace {

using W = CameraWorld;
guest_addr cb(guest_addr off) { return CAM_BLOCK + off; }

} // namespace

TEST(title_camera, dead_zone_follow_and_clamp)
{
    static const struct {
        float xa, xb, goal_before, goal; // K_DEAD 30, K_FAR 500, K_MID 0.5, H 200, stage +-1280
    } cases[] = {
        {10, -20, 0, 0},          // both inside the dead zone
        {100, -20, 0, 70},        // A drags by its excess
        {-100, 500, 0, 200},      // farther apart than K_FAR: K_MID x the sum
        {-470, 30, 0, -440},      // exactly K_FAR apart: the dead-zone rule
        {100, -100, 0, -70},      // a tie goes to B
        {1250, 1200, 1100, 1080}, // clamped to R - H
        {-1270, -1200, -1100, -1080},
    };
    for (const auto& c : cases) {
        CameraWorld w;
        w.g.writef32(w.a + CF_X, c.xa);
        w.g.writef32(w.b + CF_X, c.xb);
        w.g.writef32(cb(CAM_GOAL_EYE), c.goal_before);
        w.g.writef32(CAMG_CUR_EYE, 40.0f);
        w.g.writef32(CAMG_CUR_LOOK, -40.0f);
        w.g.call_cdecl(gfn::camera_follow_x_both, {0});
        EXPECT_FLOAT_EQ(W::f(cb(CAM_GOAL_EYE)), c.goal) << c.xa << " " << c.xb;
        EXPECT_FLOAT_EQ(W::f(cb(CAM_GOAL_LOOK)), c.goal);
        EXPECT_FLOAT_EQ(W::f(cb(CAM_EYE)), 40.0f + 0.25f * (c.goal - 40.0f));
        EXPECT_FLOAT_EQ(W::f(CAMG_CUR_EYE), W::f(cb(CAM_EYE)));
        EXPECT_FLOAT_EQ(W::f(cb(CAM_LOOK)), -40.0f + 0.25f * (c.goal + 40.0f));
    }
}

TEST(title_camera, side_follow_divisors_and_selectors)
{
    static const struct {
        GuestEntry entry;
        uint32_t arg;
        uint8_t phase_a, phase_b, char_a;
        bool follows_a;
        float divisor;
    } cases[] = {
        {gfn::camera_follow_x_side0, 1, 0, 0, 1, true, 1},
        {gfn::camera_follow_x_side0, 2, 0, 0, 1, true, 2},
        {gfn::camera_follow_x_side1, 4, 0, 0, 1, false, 4},
        {gfn::camera_follow_x_side1, 0, 0, 0, 1, false, 1}, // a divisor of 0 snaps
        {gfn::camera_pick_x_hit, 8, 3, 0, 1, true, 16},
        {gfn::camera_pick_x_hit, 8, 2, 0, 1, false, 16},
        {gfn::camera_pick_x_held, 8, 2, 0, 1, true, 16},
        {gfn::camera_pick_x_grab, 8, 1, 0, 1, true, 16},
        {gfn::camera_pick_x_grab, 8, 0, 2, 1, true, 16},
        {gfn::camera_pick_x_grab, 8, 0, 1, 1, false, 16},
        {gfn::camera_pick_x_char26, 8, 0, 0, 26, true, 2},
        {gfn::camera_pick_x_char26, 8, 0, 0, 25, false, 2},
    };
    for (const auto& c : cases) {
        CameraWorld w;
        w.g.writef32(w.a + CF_X, 300.0f);
        w.g.writef32(w.b + CF_X, -500.0f);
        w.g.write8(w.a + CF_MOVE_PHASE, c.phase_a);
        w.g.write8(w.b + CF_MOVE_PHASE, c.phase_b);
        w.g.write8(w.a + CF_CHARACTER, c.char_a);
        w.g.writef32(CAMG_CUR_EYE, 100.0f);
        w.g.writef32(CAMG_CUR_LOOK, 100.0f);
        w.g.call_cdecl(c.entry, {c.arg});
        const float goal = c.follows_a ? 300.0f : -500.0f;
        EXPECT_FLOAT_EQ(W::f(cb(CAM_GOAL_EYE)), goal);
        EXPECT_FLOAT_EQ(W::f(cb(CAM_EYE)), 100.0f + (goal - 100.0f) / c.divisor);
        EXPECT_FLOAT_EQ(W::f(cb(CAM_LOOK)), W::f(cb(CAM_EYE)));
    }
}

TEST(title_camera, hold_centre_and_ease)
{
    CameraWorld w;
    w.g.writef32(cb(CAM_GOAL_EYE), 1500.0f);
    w.g.writef32(cb(CAM_EYE), 33.0f);
    w.g.write32(cb(CAM_CHANNELS), 0x01010101);
    w.g.call_cdecl(gfn::camera_hold_x, {0});
    EXPECT_FLOAT_EQ(W::f(cb(CAM_GOAL_EYE)), 1080.0f);
    EXPECT_FLOAT_EQ(W::f(cb(CAM_GOAL_LOOK)), 1080.0f);
    EXPECT_FLOAT_EQ(W::f(cb(CAM_EYE)), 33.0f);
    EXPECT_EQ(guest_ld32(cb(CAM_CHANNELS)), 0x01010000u);

    w.g.writef32(CAMG_CUR_EYE, 80.0f);
    w.g.call_cdecl(gfn::camera_ease_x, {0});
    EXPECT_FLOAT_EQ(W::f(cb(CAM_EYE)), 80.0f + 0.25f * 1000.0f);

    w.g.call_cdecl(gfn::camera_center_x, {0});
    for (guest_addr a : {cb(CAM_GOAL_EYE), cb(CAM_GOAL_LOOK), (guest_addr)CAMG_CUR_EYE, (guest_addr)CAMG_CUR_LOOK,
                         cb(CAM_EYE), cb(CAM_LOOK)})
        EXPECT_EQ(W::f(a), 0.0f) << std::hex << a;

    // A stage narrower than the view: the left bound wins.
    w.g.writef32(cb(CAM_STAGE_LEFT), -100.0f);
    w.g.writef32(cb(CAM_STAGE_RIGHT), 100.0f);
    w.g.writef32(cb(CAM_GOAL_EYE), 0.0f);
    w.g.call_cdecl(gfn::camera_hold_x, {0});
    EXPECT_FLOAT_EQ(W::f(cb(CAM_GOAL_EYE)), 100.0f);
}

TEST(title_camera, goal_height_and_its_limits)
{
    static const struct {
        float y;
        uint8_t units, character;
        float excess_before, excess, goal; // K_TOP 300, K_LOW 100, K_HIGH 600, K_UNIT 2
    } cases[] = {
        {0, 100, 1, 0, 0, 100},      // head below the threshold
        {150, 100, 1, 0, 50, 150},   // raised by exactly the excess
        {150, 100, 25, 0, 0, 100},   // 24-26 bring no height units
        {800, 100, 1, 0, 700, 900},  // at or above the upper limit: 900
        {200, 50, 1, 500, 500, 900}, // the excess kept: 600 is not below the limit
        {0, 0, 1, -10, -10, 95},     // below the lower limit: 95
    };
    for (const auto& c : cases) {
        CameraWorld w;
        w.g.writef32(w.a + CF_Y, c.y);
        w.g.write8(w.a + CF_HEIGHT_UNITS, c.units);
        w.g.write8(w.a + CF_CHARACTER, c.character);
        w.g.writef32(cb(CAM_HEIGHT_EXCESS), c.excess_before);
        w.g.call_cdecl(gfn::camera_follow_y_side0, {8});
        EXPECT_FLOAT_EQ(W::f(cb(CAM_HEIGHT_EXCESS)), c.excess) << c.y;
        EXPECT_FLOAT_EQ(W::f(cb(CAM_GOAL_EYE + 4)), c.goal) << c.y;
        EXPECT_FLOAT_EQ(W::f(cb(CAM_GOAL_LOOK + 4)), c.goal);
    }
    // Holding clamps to the limit values themselves.
    for (auto [before, after] : {std::pair{1000.0f, 600.0f}, {50.0f, 100.0f}, {300.0f, 300.0f}}) {
        CameraWorld w;
        w.g.writef32(cb(CAM_GOAL_EYE + 4), before);
        w.g.call_cdecl(gfn::camera_hold_y, {0});
        EXPECT_FLOAT_EQ(W::f(cb(CAM_GOAL_EYE + 4)), after);
        EXPECT_FLOAT_EQ(W::f(cb(CAM_GOAL_LOOK + 4)), after);
    }
}

TEST(title_camera, vertical_follow_smoothing)
{
    static const struct {
        GuestEntry entry;
        uint8_t char_a, char_b;
        float ya, yb;
        float goal, divisor; // divisor 0: the soft smoothing
    } cases[] = {
        {gfn::camera_follow_y_side0, 1, 1, 250, 0, 250, 4},
        {gfn::camera_follow_y_side0, 26, 1, 250, 0, 100, 2}, // 26: no height units, divisor 2
        {gfn::camera_follow_y_side1, 1, 26, 0, 250, 100, 2},
        {gfn::camera_pick_y_char26, 26, 1, 250, 0, 100, 2},
        {gfn::camera_pick_y_super, 1, 1, 250, 0, 250, 4},   // A's super byte set below
        {gfn::camera_follow_y_lower, 1, 1, 250, 0, 100, 4}, // follows the lower fighter
        {gfn::camera_follow_y_both, 1, 1, 250, 0, 250, 0},  // the higher head
        {gfn::camera_follow_y_both, 1, 1, 0, 260, 260, 0},
    };
    for (const auto& c : cases) {
        CameraWorld w;
        w.g.write8(w.a + CF_CHARACTER, c.char_a);
        w.g.write8(w.b + CF_CHARACTER, c.char_b);
        w.g.writef32(w.a + CF_Y, c.ya);
        w.g.writef32(w.b + CF_Y, c.yb);
        w.g.write8(w.a + CF_HEIGHT_UNITS, 100);
        w.g.write8(w.b + CF_HEIGHT_UNITS, 100);
        w.g.write8(w.a + CF_SUPER_START, 1);
        w.set3(CAMG_CUR_EYE, 0, 40, 1000);
        w.set3(CAMG_CUR_LOOK, 0, 60, 0);
        w.g.writef32(cb(CAM_GOAL_EYE + 8), 600.0f);
        w.g.writef32(cb(CAM_GOAL_LOOK + 8), 20.0f);
        w.g.call_cdecl(c.entry, {8});
        EXPECT_FLOAT_EQ(W::f(cb(CAM_GOAL_EYE + 4)), c.goal);
        const float k = c.divisor == 0 ? W::K_SOFT : 1.0f / c.divisor;
        EXPECT_FLOAT_EQ(W::f(cb(CAM_EYE + 4)), 40 + k * (c.goal - 40));
        EXPECT_FLOAT_EQ(W::f(cb(CAM_EYE + 8)), 1000 + k * (600 - 1000));
        EXPECT_FLOAT_EQ(W::f(cb(CAM_LOOK + 4)), 60 + k * (c.goal - 60));
        EXPECT_FLOAT_EQ(W::f(cb(CAM_LOOK + 8)), k * 20);
        EXPECT_EQ(guest_ld32(CAMG_CUR_EYE + 4), guest_ld32(cb(CAM_EYE + 4)));
    }
}

TEST(title_camera, settle_rest_and_zero_divisor)
{
    CameraWorld w;
    w.set3(CAMG_CUR_EYE, 0, 300, 1000);
    w.set3(CAMG_CUR_LOOK, 0, 200, 0);
    w.g.writef32(cb(CAM_GOAL_EYE + 8), 600.0f);
    w.g.call_cdecl(gfn::camera_settle_y, {0});
    EXPECT_FLOAT_EQ(W::f(cb(CAM_GOAL_EYE + 4)), 95.0f);
    EXPECT_FLOAT_EQ(W::f(cb(CAM_EYE + 4)), 300 + 0.5f * (W::K_LOW - 300));
    EXPECT_FLOAT_EQ(W::f(cb(CAM_LOOK + 4)), 200 + 0.5f * (W::K_LOW - 200));
    EXPECT_FLOAT_EQ(W::f(cb(CAM_EYE + 8)), 800.0f);

    w.g.call_cdecl(gfn::camera_rest_y, {0});
    for (guest_addr a : {cb(CAM_GOAL_EYE), cb(CAM_GOAL_LOOK), (guest_addr)CAMG_CUR_EYE, (guest_addr)CAMG_CUR_LOOK,
                         cb(CAM_EYE), cb(CAM_LOOK)})
        EXPECT_FLOAT_EQ(W::f(a + 4), 95.0f) << std::hex << a;
    EXPECT_FLOAT_EQ(W::f(cb(CAM_EYE + 8)), 800.0f);

    // A divisor of 0 snaps to the goal instead of dividing by zero.
    w.g.writef32(cb(CAM_GOAL_LOOK + 4), 10.0f);
    w.g.writef32(cb(CAM_GOAL_LOOK + 8), 20.0f);
    w.g.call_cdecl(gfn::camera_smooth_look_at_yz, {0, 0});
    EXPECT_FLOAT_EQ(W::f(cb(CAM_LOOK + 4)), 10.0f);
    EXPECT_FLOAT_EQ(W::f(cb(CAM_LOOK + 8)), 20.0f);
}
