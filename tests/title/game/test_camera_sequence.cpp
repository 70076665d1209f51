#include <gtest/gtest.h>

#include <vector>

#include "tests/title/game/camera_world.h"

namespace {

using W = CameraWorld;
guest_addr cb(guest_addr off) { return CAM_BLOCK + off; }

// Sequence 1 of a small script: step list, pose and angle records.
struct Script {
    guest_addr steps, poses, angles;
    Script(TitleGuest& g, std::vector<uint32_t> step_list, uint32_t records)
    {
        steps = g.alloc(4 * (uint32_t)step_list.size());
        for (size_t i = 0; i < step_list.size(); i++)
            g.write32(steps + 4 * (uint32_t)i, step_list[i]);
        poses = g.alloc(24 * records);
        angles = g.alloc(24 * records);
        for (uint32_t r = 0; r < records; r++)
            for (uint32_t i = 0; i < 6; i++) {
                g.writef32(poses + 24 * r + 4 * i, (float)(100 * r + i));
                g.writef32(angles + 24 * r + 4 * i, (float)(1000 * r + 10 * i));
            }
        g.write32(CAM_SEQ_STEPS + 4, steps);
        g.write32(CAM_SEQ_POSES + 4, poses);
        g.write32(CAM_SEQ_ANGLES + 4, angles);
    }
};

} // namespace

TEST(title_camera, point_moves)
{
    static const struct {
        int32_t n;
        float from, goal;
        std::vector<float> frames;
        std::vector<uint8_t> states;
    } cases[] = {
        {4, 0, 8, {2, 4, 6, 8, 8}, {1, 1, 1, 2, 2}},
        {1, 0, 8, {8, 8}, {2, 2}},
        {0, 0, 8, {8}, {2}}, // no frames: the goal at once
        {-2, 0, 8, {8}, {2}},
        {3, 5, 5, {5, 5, 5, 5}, {1, 1, 2, 2}}, // already there: steps of exactly 0
    };
    for (const auto& c : cases) {
        for (bool look : {false, true}) {
            CameraWorld w;
            const guest_addr point = cb(look ? CAM_LOOK : CAM_EYE), goal = cb(look ? CAM_GOAL_LOOK : CAM_GOAL_EYE);
            const guest_addr current = look ? CAMG_CUR_LOOK : CAMG_CUR_EYE;
            const guest_addr state = cb(CAM_CHANNELS + (look ? CAM_CH_LOOK : CAM_CH_EYE));
            w.set3(current, c.from, 2 * c.from, 0);
            w.set3(goal, c.goal, 2 * c.goal, 0);
            for (size_t i = 0; i < c.frames.size(); i++) {
                w.set3(point, -99, -99, -99); // a turn of the frame before does not matter
                w.g.call_cdecl(look ? gfn::camera_move_look_at : gfn::camera_move_eye, {0, (uint32_t)c.n});
                EXPECT_FLOAT_EQ(W::f(point), c.frames[i]) << c.n << " frame " << i;
                EXPECT_FLOAT_EQ(W::f(point + 4), 2 * c.frames[i]);
                EXPECT_EQ(W::f(point + 8), 0.0f);
                EXPECT_EQ(guest_ld32(current), guest_ld32(point));
                EXPECT_EQ(guest_ld8(state), c.states[i]);
            }
        }
    }
}

TEST(title_camera, turn_angles_and_roll)
{
    static const struct {
        int32_t n;
        float base, target; // angle 1 and the roll alike
        std::vector<uint32_t> angle1, roll;
    } cases[] = {
        {4, 0, 8, {0, 2, 4, 6, 6}, {2, 4, 6, 8, 8}},
        {1, 0, 8, {0, 0}, {8, 8}},
        {0, 0, 8, {0}, {8}}, // no frames: taken as one
    };
    for (const auto& c : cases) {
        CameraWorld w;
        w.g.writef32(CAMG_TURN_BASE, c.base);
        w.g.writef32(CAMG_TURN_BASE + 8, c.base);
        w.g.write32(CAMG_TURN_COUNTER, 77); // a counter left by a run before: ...
        w.g.writef32(CAMG_TURN_STEP, 0.0f); // ... with a step of 0 it carries nothing
        w.g.writef32(CAMG_TURN_STEP + 4, 0.0f);
        w.g.writef32(cb(CAM_TURN_TARGET), c.target);
        w.g.writef32(cb(CAM_TURN_TARGET + 8), c.target);
        for (size_t i = 0; i < c.angle1.size(); i++) {
            w.cos_fake->calls.clear();
            w.g.call_cdecl(gfn::camera_turn_look_at, {0, (uint32_t)c.n});
            EXPECT_EQ(W::angles(*w.cos_fake).at(0), c.angle1[i]) << c.n << " frame " << i;
            EXPECT_EQ(guest_ld32(cb(CAM_ROLL)), c.roll[i]) << c.n << " frame " << i;
        }
        EXPECT_EQ(guest_ld8(cb(CAM_CHANNELS + CAM_CH_TURN)), 2u);
    }
}

TEST(title_camera, orbit_angles_and_its_doubling)
{
    static const struct {
        int32_t n;
        std::vector<uint32_t> angle1;
    } cases[] = {{4, {0, 2, 4, 8, 8}}, {1, {8, 8}}, {0, {8}}};
    for (const auto& c : cases) {
        CameraWorld w;
        w.g.writef32(cb(CAM_ORBIT_TARGET), 8.0f);
        for (size_t i = 0; i < c.angle1.size(); i++) {
            w.cos_fake->calls.clear();
            w.g.call_cdecl(gfn::camera_orbit_eye, {0, (uint32_t)c.n});
            EXPECT_EQ(W::angles(*w.cos_fake).at(0), c.angle1[i]) << c.n << " frame " << i;
        }
        EXPECT_EQ(guest_ld8(cb(CAM_CHANNELS + CAM_CH_ORBIT)), 2u);
    }
    // At angle 0 the first two turns leave the eye and the third doubles its
    // x and y offsets from the look-at point.
    CameraWorld w;
    w.set3(cb(CAM_EYE), 10, 20, 30);
    w.set3(cb(CAM_LOOK), 1, 2, 3);
    w.g.call_cdecl(gfn::camera_orbit_eye, {0, 4});
    EXPECT_FLOAT_EQ(W::f(cb(CAM_EYE)), 19.0f);
    EXPECT_FLOAT_EQ(W::f(cb(CAM_EYE + 4)), 38.0f);
    EXPECT_FLOAT_EQ(W::f(cb(CAM_EYE + 8)), 30.0f);
    // A quarter turn in the y-z plane: the offset (dy, dz) = (18, 27) turns
    // to (-27, 18) before the other two turns (angle 0) run.
    w.set3(cb(CAM_EYE), 1, 20, 30);
    w.set3(cb(CAM_LOOK), 1, 2, 3);
    w.g.write8(cb(CAM_CHANNELS + CAM_CH_ORBIT), 0);
    w.g.writef32(cb(CAM_ORBIT_TARGET), 16384.0f);
    w.g.call_cdecl(gfn::camera_orbit_eye, {0, 1});
    EXPECT_NEAR(W::f(cb(CAM_EYE + 4)), 2 - 27 + -27, 1e-3); // the third turn doubles dy
    EXPECT_NEAR(W::f(cb(CAM_EYE + 8)), 3 + 18, 1e-3);
    // A quarter turn in the x-z plane takes the y difference for z, as the
    // title does: an eye straight above the look-at point moves back in z.
    w.set3(cb(CAM_EYE), 0, 10, 0);
    w.set3(cb(CAM_LOOK), 0, 0, 0);
    w.g.write8(cb(CAM_CHANNELS + CAM_CH_ORBIT), 0);
    w.g.writef32(cb(CAM_ORBIT_TARGET), 0.0f);
    w.g.writef32(cb(CAM_ORBIT_TARGET + 4), 16384.0f);
    w.g.call_cdecl(gfn::camera_orbit_eye, {0, 1});
    EXPECT_NEAR(W::f(cb(CAM_EYE)), 0, 1e-3);
    EXPECT_NEAR(W::f(cb(CAM_EYE + 4)), 20, 1e-3);
    EXPECT_NEAR(W::f(cb(CAM_EYE + 8)), -10, 1e-3);
}

TEST(title_camera, look_at_turn_geometry)
{
    // A quarter turn of angle 2 in the x-z plane about the eye: the look-at
    // offset (dx, dz) = (0, -10) turns to (-10, 0).
    CameraWorld w;
    w.set3(cb(CAM_EYE), 5, 0, 10);
    w.set3(cb(CAM_LOOK), 5, 0, 0);
    // Over two frames the angle runs 0 (no change), then a quarter turn.
    w.g.writef32(cb(CAM_TURN_TARGET + 4), 32768.0f);
    w.g.call_cdecl(gfn::camera_turn_look_at, {0, 2});
    EXPECT_FLOAT_EQ(W::f(cb(CAM_LOOK + 8)), 0.0f);
    w.g.call_cdecl(gfn::camera_turn_look_at, {0, 2});
    EXPECT_NEAR(W::f(cb(CAM_LOOK)), 5 - 10, 1e-4);
    EXPECT_NEAR(W::f(cb(CAM_LOOK + 8)), 10, 1e-4);
    EXPECT_NEAR(W::f(cb(CAM_LOOK + 4)), 0, 1e-4);
}

TEST(title_camera, sequence_steps)
{
    static const struct {
        uint32_t channels; // states before, one byte each
        int8_t step, last;
        int8_t step_after;
        uint32_t n; // the duration handed to the channels
        uint8_t phase_after;
    } cases[] = {
        {0x00000202, 1, 3, 2, 30, 1},                               // two finished, none running: advance
        {0x00000002, 1, 3, 2, 30, 1}, {0x00000102, 1, 3, 1, 20, 1}, // one still running holds the step
        {0x00000000, 1, 3, 1, 20, 1}, {0x02020202, 3, 3, 3, 30, 2}, // at the last step: its element, phase ends
    };
    for (const auto& c : cases) {
        CameraWorld w;
        Script s(w.g, {(uint32_t)c.last, 10, 20, 30, 40}, 4);
        std::vector<std::pair<std::string, uint32_t>> ran;
        for (auto [entry, name] : {std::pair{gfn::camera_move_eye, "eye"},
                                   {gfn::camera_move_look_at, "look"},
                                   {gfn::camera_orbit_eye, "orbit"},
                                   {gfn::camera_turn_look_at, "turn"}}) {
            const std::string n = name;
            w.g.fake(entry, GUEST_CONV_CDECL, 2).body = [&ran, n] { ran.push_back({n, guest_arg32(1)}); };
        }
        w.g.write8(cb(CAM_SEQUENCE), 1);
        w.g.write8(cb(CAM_STEP), (uint8_t)c.step);
        w.g.write8(cb(CAM_PHASE), 1);
        w.g.write32(cb(CAM_CHANNELS), c.channels);
        w.g.call_cdecl(gfn::camera_sequence_update, {1});
        EXPECT_EQ((int8_t)guest_ld8(cb(CAM_STEP)), c.step_after) << std::hex << c.channels;
        EXPECT_EQ(guest_ld8(cb(CAM_PHASE)), c.phase_after);
        if (c.step_after != c.step)
            EXPECT_EQ(guest_ld32(cb(CAM_CHANNELS)), 0u);
        const uint32_t r = (uint32_t)c.step_after;
        EXPECT_FLOAT_EQ(W::f(cb(CAM_GOAL_EYE)), (float)(100 * r));
        EXPECT_FLOAT_EQ(W::f(cb(CAM_GOAL_LOOK + 8)), (float)(100 * r + 5));
        EXPECT_FLOAT_EQ(W::f(cb(CAM_TURN_TARGET + 8)), (float)(1000 * r + 50));
        // Every angle record here holds non-zero targets: all four channels run.
        const std::vector<std::pair<std::string, uint32_t>> all = {
            {"eye", c.n}, {"look", c.n}, {"orbit", c.n}, {"turn", c.n}};
        EXPECT_EQ(ran, all);
    }

    // Zero angle targets skip the orbit and the turn.
    CameraWorld w;
    Script s(w.g, {2, 10, 20}, 3);
    for (uint32_t i = 0; i < 3 * 6; i++)
        w.g.writef32(s.angles + 4 * i, 0.0f);
    std::vector<std::string> ran;
    for (auto [entry, name] : {std::pair{gfn::camera_move_eye, "eye"},
                               {gfn::camera_move_look_at, "look"},
                               {gfn::camera_orbit_eye, "orbit"},
                               {gfn::camera_turn_look_at, "turn"}}) {
        const std::string n = name;
        w.g.fake(entry, GUEST_CONV_CDECL, 2).body = [&ran, n] { ran.push_back(n); };
    }
    w.g.write8(cb(CAM_SEQUENCE), 1);
    w.g.write8(cb(CAM_MODE), 1);
    w.g.call_cdecl(gfn::camera_mode_sequence); // phase 0: cut to pose 0, then a frame
    EXPECT_EQ(ran, (std::vector<std::string>{"eye", "look"}));
    EXPECT_EQ(guest_ld8(cb(CAM_PHASE)), 1u);
    EXPECT_EQ(guest_ld8(cb(CAM_STEP)), 1u);
    EXPECT_FLOAT_EQ(W::f(CAMG_CUR_LOOK + 4), 4.0f);
    EXPECT_FLOAT_EQ(W::f(cb(CAM_DRAWN_LOOK + 4)), 4.0f);
    EXPECT_FLOAT_EQ(W::f(cb(CAM_GOAL_EYE)), 100.0f);
}
