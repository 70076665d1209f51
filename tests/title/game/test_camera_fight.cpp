#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/title/game/camera_world.h"

namespace {

using W = CameraWorld;
constexpr guest_addr GFX_TRANSFORM_FLAG = 0x347DF0; // u32 set by the graphics layer's flag setter
guest_addr cb(guest_addr off) { return CAM_BLOCK + off; }

} // namespace

TEST(title_camera, reset_values_and_what_it_keeps)
{
    CameraWorld w;
    TitleGuest& g = w.g;
    for (guest_addr off = 0; off < CAM_BLOCK_BYTES; off++)
        g.write8(cb(off), 0x5A);
    const float d = W::eye_distance();
    g.call_cdecl(gfn::camera_reset);
    const struct {
        guest_addr at;
        float v;
    } floats[] = {
        {cb(CAM_EYE), 0.0f},
        {cb(CAM_EYE + 4), 95.0f},
        {cb(CAM_EYE + 8), d},
        {cb(CAM_LOOK), 0.0f},
        {cb(CAM_LOOK + 4), 95.0f},
        {cb(CAM_LOOK + 8), 0.0f},
        {cb(CAM_GOAL_EYE), 0.0f},
        {cb(CAM_GOAL_EYE + 4), 95.0f},
        {cb(CAM_GOAL_EYE + 8), d},
        {cb(CAM_GOAL_LOOK), 0.0f},
        {CAMG_CUR_EYE, 0.0f},
        {CAMG_CUR_EYE + 4, 95.0f},
        {CAMG_CUR_EYE + 8, d},
        {CAMG_CUR_LOOK + 4, 95.0f},
        {cb(CAM_VIEW_ANGLE), 43.0f},
        {cb(CAM_VIEW_SHIFT), -0.41f},
        {cb(CAM_STAGE_LEFT), -1280.0f},
        {cb(CAM_STAGE_RIGHT), 1280.0f},
        {cb(CAM_CEILING), 1238.4f},
        {cb(CAM_WORD_A4), -46.6f},
        {cb(CAM_WORD_70), 95.0f},
        {cb(CAM_TURN_TARGET + 8), 0.0f},
        {cb(CAM_LOOK_STEP + 8), 0.0f},
        {CAMG_ORBIT_BASE + 8, 0.0f},
        {CAMG_TURN_BASE, 0.0f},
    };
    for (const auto& c : floats)
        EXPECT_FLOAT_EQ(W::f(c.at), c.v) << std::hex << c.at;
    for (guest_addr off : {CAM_MODE, CAM_PHASE, CAM_SEQUENCE, CAM_STEP, CAM_BYTE_0A, CAM_FIGHT_STARTED, CAM_FOCUS_SIDE})
        EXPECT_EQ(guest_ld8(cb(off)), 0u) << off;
    EXPECT_EQ(guest_ld32(cb(CAM_CHANNELS)), 0u);
    // Requests and the goal look-at height and depth are left alone; the drawn
    // copies too.
    for (guest_addr off = CAM_REQ_X; off <= CAM_SHAKE_RESTART; off++)
        EXPECT_EQ(guest_ld8(cb(off)), 0x5Au) << off;
    EXPECT_EQ(guest_ld32(cb(CAM_GOAL_LOOK + 4)), 0x5A5A5A5Au);
    EXPECT_EQ(guest_ld32(cb(CAM_GOAL_LOOK + 8)), 0x5A5A5A5Au);
    EXPECT_EQ(guest_ld32(cb(CAM_DRAWN_EYE)), 0x5A5A5A5Au);
    EXPECT_EQ(w.scroll_reset->calls.size(), 1u);

    // Setting a mode restarts the sequence at step 0 without moving the eye.
    g.write8(cb(CAM_STEP), 3);
    g.write32(cb(CAM_CHANNELS), 0x02010201);
    guest_cpu()->eax = 0x12345678;
    EXPECT_EQ(g.call_cdecl(gfn::camera_set_mode, {4}) & 0xFF, 0u);
    EXPECT_EQ(guest_ld8(cb(CAM_SEQUENCE)), 4u);
    EXPECT_EQ(guest_ld8(cb(CAM_PHASE)), 1u);
    EXPECT_EQ(guest_ld8(cb(CAM_STEP)), 0u);
    EXPECT_EQ(guest_ld32(cb(CAM_CHANNELS)), 0u);
    EXPECT_FLOAT_EQ(W::f(cb(CAM_EYE + 8)), d);
}

TEST(title_camera, fighter_requests)
{
    static const struct {
        bool null_fighter;
        uint8_t block, rx, ry, char_a, char_b, before_x, before_y;
        uint8_t x, y, focus; // expected; focus side starts at 7
    } cases[] = {
        {false, 0, 5, 6, 1, 1, 9, 9, 5, 6, 7},
        {false, 0, 0, 13, 1, 1, 9, 2, 0, 2, 7},   // only x recomputed; a held y stays
        {false, 0, 0, 0, 26, 1, 9, 9, 4, 4, 7},   // side 0 special character
        {false, 0, 0, 0, 1, 26, 9, 9, 3, 3, 7},   // side 1 special character
        {false, 0, 0, 0, 26, 26, 9, 9, 4, 4, 7},  // both: side 0 wins
        {false, 0, 13, 1, 1, 1, 9, 9, 9, 1, 1},   // focus remembers the side
        {false, 1, 0, 0, 26, 1, 9, 9, 9, 9, 7},   // a blocked fighter changes nothing
        {true, 0, 13, 13, 1, 1, 9, 9, 13, 13, 7}, // no fighter: stored as given
    };
    for (const auto& c : cases) {
        CameraWorld w;
        w.g.write8(w.a + CF_CHARACTER, c.char_a);
        w.g.write8(w.b + CF_CHARACTER, c.char_b);
        w.g.write8(w.b + CF_REQUEST_BLOCK, c.block);
        w.g.write8(cb(CAM_REQ_X), c.before_x);
        w.g.write8(cb(CAM_REQ_Y), c.before_y);
        w.g.write8(cb(CAM_FOCUS_SIDE), 7);
        w.g.call_cdecl(gfn::camera_fighter_request, {c.null_fighter ? 0 : w.b, c.rx, c.ry});
        EXPECT_EQ(guest_ld8(cb(CAM_REQ_X)), c.x) << (int)c.rx << "," << (int)c.ry;
        EXPECT_EQ(guest_ld8(cb(CAM_REQ_Y)), c.y) << (int)c.rx << "," << (int)c.ry;
        EXPECT_EQ(guest_ld8(cb(CAM_FOCUS_SIDE)), c.focus);
    }
    // The whole update overwrites a hold; the one-byte forms keep it.
    CameraWorld w;
    w.g.write8(w.b + CF_CHARACTER, 26);
    w.g.write8(cb(CAM_REQ_X), 2);
    w.g.write8(cb(CAM_REQ_Y), 2);
    w.g.call_cdecl(gfn::camera_update_mode_x);
    w.g.call_cdecl(gfn::camera_update_mode_y);
    EXPECT_EQ(guest_ld16(cb(CAM_REQ_X)), 0x0202u);
    EXPECT_EQ(w.g.call_cdecl(gfn::camera_update_mode) & 0xFF, 3u);
    EXPECT_EQ(guest_ld16(cb(CAM_REQ_X)), 0x0303u);
}

TEST(title_camera, automatic_request_check)
{
    static const struct {
        uint8_t match_phase, rx, ry, focus, phase_a, phase_b, char_a, char_b, state_a, state_b;
        uint8_t expected;
    } cases[] = {
        {3, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0},                                        // quiet match phases
        {4, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1},                                        // both idle
        {4, 0, 0, 0, 0, 0, 1, 1, 32, 20, 1},                                      // state 32 counts as idle
        {4, 0, 0, 0, 0, 0, 1, 1, 21, 0, 0},   {4, 1, 0, 1, 0, 3, 1, 1, 40, 0, 1}, // focus on side 1 in a hit reaction
        {4, 1, 8, 1, 0, 3, 1, 1, 40, 0, 0},                                       // 8 excludes the focus test
        {4, 0, 0, 0, 1, 2, 1, 1, 0, 0, 0},                                        // different move phases
        {4, 2, 0, 0, 0, 0, 1, 1, 0, 0, 0},                                        // hold
        {4, 0, 0, 0, 2, 2, 1, 1, 50, 50, 1},                                      // same non-zero move phase
        {4, 0, 0, 0, 0, 0, 26, 1, 50, 20, 1}, // side 0 special: only B's state counts
        {4, 0, 0, 0, 0, 0, 1, 26, 21, 0, 0},  // side 1 special: only A's state
    };
    for (const auto& c : cases) {
        CameraWorld w;
        w.g.write8(CAM_MATCH_PHASE, c.match_phase);
        w.g.write8(cb(CAM_REQ_X), c.rx);
        w.g.write8(cb(CAM_REQ_Y), c.ry);
        w.g.write8(cb(CAM_FOCUS_SIDE), c.focus);
        w.g.write8(w.a + CF_MOVE_PHASE, c.phase_a);
        w.g.write8(w.b + CF_MOVE_PHASE, c.phase_b);
        w.g.write8(w.a + CF_CHARACTER, c.char_a);
        w.g.write8(w.b + CF_CHARACTER, c.char_b);
        w.g.write8(w.a + CF_ACTION_STATE, c.state_a);
        w.g.write8(w.b + CF_ACTION_STATE, c.state_b);
        EXPECT_EQ(w.g.call_cdecl(gfn::camera_auto_request_check) & 0xFF, c.expected)
            << (int)c.match_phase << " " << (int)c.rx << " " << (int)c.phase_a << " " << (int)c.state_a;
    }
}

namespace {

// Fakes in the behaviour tables: X routines at 0x2A0000 + 16 i, Y routines at
// 0x2A1000 + 16 i; the trace names each call with its argument.
struct BehaviourTables {
    std::vector<std::string> trace;
    explicit BehaviourTables(CameraWorld& w)
    {
        for (uint32_t i = 0; i < CAM_BEHAVIOUR_COUNT; i++) {
            for (int y = 0; y < 2; y++) {
                const guest_addr at = (y ? 0x2A1000u : 0x2A0000u) + 16 * i;
                w.g.write32((y ? CAM_Y_TABLE : CAM_X_TABLE) + 4 * i, at);
                FakeFunction& fn = w.g.fake(at, GUEST_CONV_CDECL, 1);
                const std::string name = (y ? "y" : "x") + std::to_string(i);
                fn.body = [this, name] { trace.push_back(name + "/" + std::to_string(guest_arg32(0))); };
            }
        }
        for (auto [entry, name] : {std::pair{gfn::camera_follow_x_side0, "fx0"},
                                   {gfn::camera_follow_y_side0, "fy0"},
                                   {gfn::camera_follow_x_side1, "fx1"},
                                   {gfn::camera_follow_y_side1, "fy1"}}) {
            FakeFunction& fn = w.g.fake(entry, GUEST_CONV_CDECL, 1);
            const std::string n = name;
            fn.body = [this, n] { trace.push_back(n + "/" + std::to_string(guest_arg32(0))); };
        }
    }
};

} // namespace

TEST(title_camera, behaviour_choice)
{
    static const struct {
        uint8_t rx, ry, super_x, super_y, super_a, super_b, crumple_b, paired_a, paired_b, stop_a, stop_b;
        std::vector<std::string> trace;
    } cases[] = {
        {5, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, {"x5/8", "y7/8"}},
        {5, 7, 4, 6, 0, 1, 0, 0, 0, 0, 0, {"x4/8", "y6/8"}},   // super start overrides
        {1, 2, 4, 6, 1, 0, 0, 0, 0, 0, 0, {"x1/8", "y6/8"}},   // ... but keeps a focus x
        {2, 2, 4, 6, 1, 0, 1, 1, 0, 0, 0, {"x4/8", "y6/8"}},   // super before crumple
        {5, 7, 0, 0, 0, 0, 1, 1, 0, 0, 0, {"y0/2"}},           // crumple
        {5, 7, 0, 0, 0, 0, 0, 1, 0, 0, 0, {"fx0/2", "fy0/4"}}, // paired hit, side 0
        {5, 7, 0, 0, 0, 0, 0, 0, 1, 3, 0, {"fx1/2", "fy1/4"}}, // side 1, hit stops differ
        {5, 7, 0, 0, 0, 0, 0, 1, 1, 3, 3, {"x5/8", "y7/8"}},   // equal non-zero hit stops
        {13, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}},              // past the tables: nothing
        {5, 7, 0xFF, 13, 1, 0, 0, 0, 0, 0, 0, {}},             // negative and past
    };
    for (const auto& c : cases) {
        CameraWorld w;
        BehaviourTables t(w);
        w.g.write8(cb(CAM_REQ_X), c.rx);
        w.g.write8(cb(CAM_REQ_Y), c.ry);
        w.g.write8(cb(CAM_SUPER_REQ_X), c.super_x);
        w.g.write8(cb(CAM_SUPER_REQ_Y), c.super_y);
        w.g.write8(w.a + CF_SUPER_START, c.super_a);
        w.g.write8(w.b + CF_SUPER_START, c.super_b);
        w.g.write8(w.b + CF_CRUMPLE, c.crumple_b);
        w.g.write8(w.a + CF_PAIRED_HIT, c.paired_a);
        w.g.write8(w.b + CF_PAIRED_HIT, c.paired_b);
        w.g.write8(w.a + CF_HIT_STOP, c.stop_a);
        w.g.write8(w.b + CF_HIT_STOP, c.stop_b);
        w.g.write32(cb(CAM_CHANNELS), 0x01010101);
        w.g.writef32(cb(CAM_GOAL_EYE), 2000.0f);
        w.g.call_cdecl(gfn::camera_run_behaviours);
        EXPECT_EQ(t.trace, c.trace) << (int)c.rx << "," << (int)c.ry;
        if (c.crumple_b && !c.super_a) {
            EXPECT_EQ(guest_ld32(cb(CAM_CHANNELS)), 0x01010000u);
            EXPECT_FLOAT_EQ(W::f(cb(CAM_GOAL_LOOK)), 1280.0f - W::H);
            EXPECT_FLOAT_EQ(W::f(cb(CAM_GOAL_EYE)), 1280.0f - W::H);
        }
    }
}

TEST(title_camera, frame_step_modes_and_first_frame)
{
    // Mode routines through the table; modes past it do nothing.
    for (int mode : {0, 1, 2, -1}) {
        CameraWorld w;
        std::vector<int> ran;
        for (int m = 0; m < 2; m++) {
            w.g.write32(CAM_MODE_TABLE + 4 * m, 0x2A2000 + 16 * m);
            w.g.fake(0x2A2000 + 16 * m, GUEST_CONV_CDECL, 0).body = [&ran, m] { ran.push_back(m); };
        }
        const guest_addr fa = w.g.alloc(16), fb = w.g.alloc(16);
        w.g.write32(CAM_POINT_FIGHTER_0, fa);
        w.g.write32(CAM_POINT_FIGHTER_1, fb);
        w.g.write8(cb(CAM_MODE), (uint8_t)mode);
        guest_cpu()->eax = 77;
        const uint32_t eax = w.g.call_cdecl(gfn::camera_track_point_fighters);
        EXPECT_EQ(guest_ld32(CAMG_FIGHTER_A), fa);
        EXPECT_EQ(guest_ld32(CAMG_FIGHTER_B), fb);
        if (mode == 0 || mode == 1) {
            EXPECT_EQ(ran, std::vector<int>{mode});
        } else {
            EXPECT_TRUE(ran.empty()) << mode;
            EXPECT_EQ(eax, 0u);
        }
    }

    // Phase 0 resets and prepares: drawn copies and goal depth, no edges.
    CameraWorld w;
    BehaviourTables t(w);
    w.set3(cb(CAM_EYE), 1, 2, 3);
    w.g.writef32(cb(CAM_EDGE_LEFT), 1234.0f);
    w.g.call_cdecl(gfn::camera_mode_fight);
    EXPECT_EQ(guest_ld8(cb(CAM_PHASE)), 1u);
    EXPECT_EQ(guest_ld8(cb(CAM_FIGHT_STARTED)), 1u);
    EXPECT_FLOAT_EQ(W::f(cb(CAM_DRAWN_EYE + 8)), W::eye_distance());
    EXPECT_FLOAT_EQ(W::f(cb(CAM_EDGE_LEFT)), 1234.0f);
    EXPECT_TRUE(t.trace.empty());
    // The next frame runs the behaviours and computes the edges from the eye.
    w.g.write8(CAM_MATCH_PHASE, 0);
    w.g.write8(cb(CAM_REQ_X), 6);
    w.g.write8(cb(CAM_REQ_Y), 9);
    w.set3(cb(CAM_EYE), 40, 100, 500);
    w.g.call_cdecl(gfn::camera_mode_fight);
    EXPECT_EQ(t.trace, (std::vector<std::string>{"x6/8", "y9/8"}));
    EXPECT_FLOAT_EQ(W::f(cb(CAM_DRAWN_EYE)), 40.0f);
    EXPECT_FLOAT_EQ(W::f(cb(CAM_EDGE_LEFT)), 40.0f - W::H);
    EXPECT_FLOAT_EQ(W::f(cb(CAM_EDGE_RIGHT)), 40.0f + W::H);
    EXPECT_FLOAT_EQ(W::f(cb(CAM_CENTRE_Y)), 100.0f + W::C);
    EXPECT_FLOAT_EQ(W::f(cb(CAM_EDGE_TOP)), 100.0f + W::C + W::V);
    EXPECT_FLOAT_EQ(W::f(cb(CAM_EDGE_BOTTOM)), 100.0f + W::C - W::V);
    // A finished phase leaves everything alone.
    w.g.write8(cb(CAM_PHASE), 2);
    w.set3(cb(CAM_EYE), 7, 7, 7);
    w.g.call_cdecl(gfn::camera_mode_fight);
    EXPECT_FLOAT_EQ(W::f(cb(CAM_DRAWN_EYE)), 40.0f);
}

TEST(title_camera, view_hand_off)
{
    // The graphics layer's flag setter runs for real: a shift of 0.0 leaves
    // its flag word alone.
    static const struct {
        uint8_t scene;
        float shift, far;
        uint32_t flag;
    } cases[] = {
        {1, -0.41f, 2200000.0f, 1},  {10, -0.41f, 2200000.0f, 1}, {3, -0.41f, 120000.0f, 1},
        {0x21, 2.0f, 2200000.0f, 1}, {3, 0.0f, 120000.0f, 0},
    };
    for (const auto& c : cases) {
        CameraWorld w;
        w.g.write32(GFX_TRANSFORM_FLAG, 0);
        w.g.write8(CAM_SCENE_COMMAND, c.scene);
        w.g.writef32(cb(CAM_VIEW_SHIFT), c.shift);
        w.g.call_cdecl(gfn::camera_apply_view);
        ASSERT_EQ(w.scroll_update->calls.size(), 1u);
        EXPECT_EQ(w.scroll_update->calls[0].args, (std::vector<uint32_t>{CAM_BLOCK, 1, std::bit_cast<uint32_t>(c.far)}))
            << (int)c.scene;
        EXPECT_EQ(guest_ld32(GFX_TRANSFORM_FLAG), c.flag) << c.shift;
    }
    // The fixed variants: their own view routine, the shift only for the first.
    const struct {
        GuestEntry entry, build;
        bool shift;
    } fixed[] = {{gfn::camera_apply_view_alt1, gfn::screen_view_build_a, true},
                 {gfn::camera_apply_view_alt2, gfn::screen_view_build_b, false},
                 {gfn::camera_apply_view_alt3, gfn::screen_view_build_c, false}};
    for (const auto& c : fixed) {
        CameraWorld w;
        FakeFunction& flag = w.g.fake(gfn::gfx_transform_flag_set, GUEST_CONV_CDECL, 2);
        FakeFunction& build = w.g.fake(c.build, GUEST_CONV_CDECL, 1);
        w.g.writef32(cb(CAM_VIEW_SHIFT), 3.5f);
        w.g.call_cdecl(c.entry);
        ASSERT_EQ(build.calls.size(), 1u);
        EXPECT_EQ(build.calls[0].args[0], CAM_BLOCK);
        EXPECT_EQ(flag.calls.at(0).args[1], c.shift ? std::bit_cast<uint32_t>(3.5f) : 0u);
    }
}

TEST(title_camera, shake_series)
{
    static const struct {
        uint8_t strength;
        int32_t length;
        float amplitude;
        std::vector<float> offsets; // then the shake ends
    } cases[] = {
        {2, 4, 8.0f, {8.0f, -6.0f, 4.0f, -2.0f}},
        {3, 1, 5.0f, {5.0f}},
        {1, 0, 5.0f, {}},  // no length: ends at once, no division
        {1, -3, 5.0f, {}}, // a negative length ends too
        {4, 4, 8.0f, {}},  // past the strength tables
    };
    for (const auto& c : cases) {
        for (GuestEntry routine : {gfn::camera_shake_a, gfn::camera_shake_b}) {
            CameraWorld w;
            if (c.strength <= 3) {
                w.g.writef32(CAM_SHAKE_AMP + 4 * c.strength, c.amplitude);
                w.g.write32(CAM_SHAKE_LEN + 4 * c.strength, (uint32_t)c.length);
            }
            w.g.write8(cb(CAM_SHAKE_REQ), c.strength);
            w.g.write8(CAMG_SHAKE_ACTIVE, 0);
            std::vector<float> seen;
            for (int frame = 0; frame < 8 && guest_ld8(cb(CAM_SHAKE_REQ)) != 0; frame++) {
                w.g.writef32(cb(CAM_EYE + 4), 100.0f); // the vertical behaviour's height
                w.g.call_cdecl(routine, {c.strength});
                if (guest_ld8(cb(CAM_SHAKE_REQ)) != 0) {
                    seen.push_back(W::f(cb(CAM_EYE + 4)) - 100.0f);
                    EXPECT_EQ(guest_ld32(cb(CAM_LOOK + 4)), guest_ld32(cb(CAM_EYE + 4)));
                } else {
                    EXPECT_FLOAT_EQ(W::f(cb(CAM_EYE + 4)), 100.0f) << "the ending frame has no offset";
                }
            }
            EXPECT_EQ(seen, c.offsets) << (int)c.strength;
            EXPECT_EQ(guest_ld8(cb(CAM_SHAKE_REQ)), 0u);
            EXPECT_EQ(guest_ld8(CAMG_SHAKE_ACTIVE), 0u);
        }
    }
}

TEST(title_camera, shake_dispatch_and_restart)
{
    static const struct {
        uint8_t strength, kind, restart;
        bool called;
    } cases[] = {{2, 1, 1, true}, {1, 0, 0, true}, {3, 2, 0, false}, {9, 0, 1, false}};
    for (const auto& c : cases) {
        CameraWorld w;
        std::vector<std::pair<int, uint32_t>> ran;
        for (int k = 0; k < 2; k++) {
            w.g.write32(CAM_SHAKE_TABLE + 4 * k, 0x2A3000 + 16 * k);
            w.g.fake(0x2A3000 + 16 * k, GUEST_CONV_CDECL, 1).body = [&ran, k] { ran.push_back({k, guest_arg32(0)}); };
        }
        w.g.write8(CAM_SHAKE_KIND + c.strength, c.kind);
        w.g.write8(cb(CAM_FIGHT_STARTED), 1);
        w.g.write8(cb(CAM_REQ_X), 13); // no behaviour
        w.g.write8(cb(CAM_REQ_Y), 13);
        w.g.write8(cb(CAM_SHAKE_REQ), c.strength);
        w.g.write8(cb(CAM_SHAKE_RESTART), c.restart);
        w.g.write8(CAMG_SHAKE_ACTIVE, 1);
        w.g.call_cdecl(gfn::camera_fight_frame);
        EXPECT_EQ(guest_ld8(cb(CAM_SHAKE_RESTART)), 0u);
        EXPECT_EQ(guest_ld8(CAMG_SHAKE_ACTIVE), c.restart ? 0u : 1u);
        if (c.called)
            EXPECT_EQ(ran, (std::vector<std::pair<int, uint32_t>>{{c.kind, c.strength}}));
        else
            EXPECT_TRUE(ran.empty());
    }
}
