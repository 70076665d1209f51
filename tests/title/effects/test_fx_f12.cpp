// Fighter 12's effect type 0 through the effect kit: the frame and its
// spawners, the arc and edge pieces, the variants anchored to the fighter
// and those bound to another object, each run to its end.
#include <cmath>

#include <gtest/gtest.h>

#include "tests/kit/title/effect_kit.h"
#include "title/effects/effect_frame.h"
#include "title/effects/entries/visual_01_12.h"

namespace {

constexpr guest_addr STATES = 0x2F0660;
constexpr guest_addr INITS = 0x2F0704;
constexpr guest_addr RUNS = 0x2F076C;
constexpr guest_addr ARC_STEPS = 0x2F0730;
constexpr guest_addr OVERLAY_STEPS = 0x2F0764;
constexpr guest_addr BLINK_STEPS = 0x2F0744;
constexpr guest_addr EDGE_ROWS = 0x2F0670;
constexpr guest_addr OFFSET_ROWS = 0x2F06F0;
constexpr guest_addr NIBBLE_ROWS = 0x2F074C;

struct Fighter12Fx : ::testing::Test {
    EffectKit k;
    guest_addr owner = k.owner();
    guest_addr idle = k.code_fake(2).addr;
    ServiceFake& rng = k.fakes.add(TITLE_SERVICE(rng_rand_int, CDECL, 0));

    Fighter12Fx()
    {
        k.g.write_table32(STATES, {gfn::fighter12_fxa_0_start.addr, gfn::fighter12_fxa_0_run.addr, idle, idle});
        k.g.write_table32(ARC_STEPS, {gfn::fighter12_fxa_0_arc_wait.addr, gfn::fighter12_fxa_0_arc_rise.addr,
                                      gfn::fighter12_fxa_0_arc_glide.addr, gfn::fighter12_fxa_0_arc_drift.addr,
                                      gfn::fighter12_fxa_0_arc_hold.addr});
        k.g.write_table32(OVERLAY_STEPS,
                          {gfn::fighter12_fxa_0_overlay_follow.addr, gfn::fighter12_fxa_0_overlay_finish.addr});
        k.g.write_table32(BLINK_STEPS,
                          {gfn::fighter12_fxa_0_bound_blink_wait.addr, gfn::fighter12_fxa_0_bound_blink_show.addr});
        // Scales of 1 keep the table values readable.
        for (guest_addr a : {0x2CFCFC, 0x2CFD00, 0x2CFD8C, 0x2CFD90})
            k.g.writef32(a, 1.0f);
        k.g.writef32(0x2C7B70, 0.0f);
        k.g.writef32(FX_CAMERA_LEFT, 0.0f);
        k.g.writef32(FX_CAMERA_RIGHT, 640.0f);
        k.g.writef32(FX_CAMERA_BOTTOM, 400.0f);
        k.set_pos(owner, 100.0f, 10.0f);
        k.g.write8(owner + FX_CHARACTER, 12);
        k.g.write8(owner + FX_LAYER, 3);
        k.g.write16(owner + FX_ANIM_WORD, 0x1510);
    }
    void slot(uint8_t variant, guest_addr init, guest_addr run)
    {
        k.g.write32(INITS + 4u * variant, init);
        k.g.write32(RUNS + 4u * variant, run);
    }
    guest_addr spawn(uint8_t variant, uint8_t param = 0)
    {
        return k.g.call_cdecl(gfn::fighter12_fxa_spawn_2, {owner, variant, param});
    }
    guest_addr spawn_bound(guest_addr bound, uint8_t variant, uint8_t param)
    {
        return k.g.call_cdecl(gfn::fighter12_fxa_spawn_4, {bound, variant, param});
    }
    // A second-family object of the fighter that bound variants watch.
    guest_addr bound_object(uint8_t state, uint8_t variant, uint8_t param)
    {
        const guest_addr b = k.pool.alloc(1);
        k.g.write32(b + FX_OWNER, owner);
        k.g.write8(b + FX_STATE, state);
        k.g.write8(b + FX_VARIANT, variant);
        k.g.write8(b + FX_SELECT, param);
        k.g.write8(b + FX_LAYER, 9);
        k.g.write8(b + FX_PRIORITY, 0x40);
        k.set_pos(b, 300.0f, 50.0f);
        return b;
    }
    // Frames until the object's main state leaves 1 (limit frames at most).
    int run_to_end(guest_addr obj, int limit)
    {
        return k.run_until([&] { return guest_ld8(obj + FX_STATE) >= 2; }, limit);
    }
};

TEST_F(Fighter12Fx, SpawnersWriteTheirFieldsOrNothing)
{
    const guest_addr bound = bound_object(1, 0, 2);
    struct Case {
        const char* name;
        std::function<guest_addr()> spawn;
        uint8_t list;
        guest_addr parent;
        uint16_t saved;
    };
    const Case cases[] = {
        {"move, list 3", [&] { return spawn(4, 2); }, 3, 0, 0x1510},
        {"move, list 4", [&] { return k.g.call_cdecl(gfn::fighter12_fxa_spawn_3, {owner, 4, 2}); }, 4, 0, 0x1510},
        {"bound", [&] { return spawn_bound(bound, 4, 2); }, 3, bound, 0},
    };
    for (const Case& c : cases) {
        const guest_addr obj = c.spawn();
        ASSERT_NE(obj, 0u) << c.name;
        EXPECT_EQ(k.list(c.list).back(), obj) << c.name << ": at the tail";
        EXPECT_EQ(guest_ld32(obj + FX_ROUTINE), gfn::fighter12_fxa_0_dispatch.addr) << c.name;
        EXPECT_EQ(guest_ld32(obj + FX_OWNER), owner) << c.name;
        EXPECT_EQ(guest_ld32(obj + FX_PARENT), c.parent) << c.name;
        EXPECT_EQ(guest_ld16(obj + FX_ID), 0x0B00u) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_VARIANT), 4u) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_SELECT), 2u) << c.name;
        EXPECT_EQ(guest_ld16(obj + 0x88), c.saved) << c.name;
    }
    k.leave_free(0);
    const auto l3 = k.list(3), l4 = k.list(4);
    for (const Case& c : cases)
        EXPECT_EQ(c.spawn(), 0u) << c.name;
    EXPECT_EQ(k.list(3), l3);
    EXPECT_EQ(k.list(4), l4);
}

TEST_F(Fighter12Fx, FrameRunsTheInitWithTheCopyAndEndsWhenTheOwnerRecordChangesHands)
{
    std::vector<std::pair<guest_addr, guest_addr>> inits, runs;
    float seen_x = 0;
    FakeFunction& init = k.code_fake(2);
    init.body = [&] {
        inits.push_back({guest_arg32(0), guest_arg32(1)});
        seen_x = guest_ldf32(owner + FX_X);
        EXPECT_EQ(guest_ld8(guest_arg32(0) + FX_ACTIVE), 1u) << "after the look copy";
    };
    FakeFunction& run = k.code_fake(2);
    run.body = [&] { runs.push_back({guest_arg32(0), guest_arg32(1)}); };
    slot(3, init.addr, run.addr);
    const guest_addr obj = spawn(3);
    k.run_frame();
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_EQ(inits[0], std::make_pair(obj, obj + 0x88));
    EXPECT_EQ(seen_x, 100.0f);
    EXPECT_TRUE(runs.empty()) << "the run starts in the next frame";
    k.g.write8(owner + FX_LAYER, 6);
    k.run_frame();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], std::make_pair(obj, obj + 0x88));
    EXPECT_EQ(guest_ld8(obj + FX_LAYER), 6u) << "the owner's layer every frame";
    k.g.write8(owner + FX_CHARACTER, 13);
    k.run_frame();
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_EQ(guest_ld8(obj + FX_STATE), 2u);
}

TEST_F(Fighter12Fx, ViewTestCountsTheBoundsAsInside)
{
    const guest_addr obj = k.pool.alloc(3);
    const struct {
        float x;
        uint32_t inside;
    } cases[] = {{0.0f, 1}, {640.0f, 1}, {320.0f, 1}, {-0.01f, 0}, {640.01f, 0}, {NAN, 1}};
    for (const auto& c : cases) {
        k.g.writef32(obj + FX_X, c.x);
        uint32_t eax = 0;
        k.g.run_host([&] {
            guest_cpu()->ecx = obj;
            eax = guest_call(gfn::fighter12_fxa_view_test, GUEST_CONV_REGISTER, {});
        });
        EXPECT_EQ(eax, c.inside) << c.x;
        EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), c.inside) << c.x;
    }
}

TEST_F(Fighter12Fx, ArcWaitsFliesThreePhasesThenHoldsAtTheFighter)
{
    k.set_anim({{1, 1, 0}, {2, 1, 0}, {3, 1, 0x80}});
    k.g.writef32(0x2CFE0C, 30.0f);
    k.g.writef32(0x2CB80C, -30.0f);
    k.g.writef32(0x2CFCD0, 5.0f);
    slot(0, gfn::fighter12_fxa_0_arc_init.addr, gfn::fighter12_fxa_0_arc_run.addr);
    for (uint16_t facing : {0, 1}) {
        k.reset_pool();
        k.anim->starts.clear();
        k.g.write16(owner + FX_FACING, facing);
        k.set_pos(owner, 100.0f, 10.0f);
        const guest_addr obj = spawn(0);
        k.run_frame();
        EXPECT_EQ(guest_ldf32(obj + FX_X), facing ? 70.0f : 130.0f);
        EXPECT_EQ(guest_ldf32(obj + FX_Y), 15.0f);
        EXPECT_EQ(guest_ldf32(obj + FX_VEL_X), facing ? -3.3333333f : 3.3333333f);
        EXPECT_EQ(guest_ld8(obj + FX_PRIORITY), 0xFEu);
        // Each phase: frames spent in it and what it left behind.
        std::vector<int> spent(5, 0);
        int frames = 0;
        float vy_before = 0;
        while (guest_ld8(obj + FX_STATE) == 1 && frames < 1000) {
            const uint8_t sub = guest_ld8(obj + FX_SUBSTATE);
            const float x = guest_ldf32(obj + FX_X);
            vy_before = guest_ldf32(obj + FX_VEL_Y);
            k.run_frame();
            frames++;
            spent[sub]++;
            if (sub == 0) {
                EXPECT_EQ(guest_ldf32(obj + FX_X), x) << "waits in place";
                EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), guest_ld8(obj + FX_SUBSTATE) == 1 ? 1u : 0u);
            }
            if (sub == 1 && guest_ld8(obj + FX_SUBSTATE) == 2)
                EXPECT_EQ(guest_ldf32(obj + FX_VEL_Y), vy_before) << "gravity off before the move";
            if (sub == 2 && guest_ld8(obj + FX_SUBSTATE) == 3)
                EXPECT_FLOAT_EQ(guest_ldf32(obj + FX_ACC_X), facing ? 0.26041666f : -0.26041666f);
            if (sub == 3 && guest_ld8(obj + FX_SUBSTATE) == 4) {
                // The hold's count; cut short here to keep the test quick.
                EXPECT_EQ(guest_ld16(obj + FX_TIMER), 768u);
                k.g.write16(obj + FX_TIMER, 5);
            }
            if (sub == 4)
                EXPECT_EQ(guest_ldf32(obj + FX_X), x) << "holds without moving";
        }
        EXPECT_EQ(spent, (std::vector<int>{40, 2, 2, 48, 5})) << facing;
        EXPECT_EQ(guest_ld8(obj + FX_STATE), 2u);
        std::vector<uint8_t> subs;
        for (const AnimStartCall& s : k.anim->starts)
            subs.push_back(s.sub);
        EXPECT_EQ(subs, (std::vector<uint8_t>{8, 9, 10, 11}));
    }
}

TEST_F(Fighter12Fx, EdgePieceEntersFromTheViewEdgeAndTellsTheFighterWhenFarAway)
{
    k.set_anim({{1, 1, 0}, {2, 1, 0x80}});
    k.g.writef32(0x2CFD14, 50.0f); // beyond the edge
    k.g.writef32(0x2CFE10, 20.0f); // above the floor
    k.g.writef32(0x2CFE14, 0.0f);
    k.g.writef32(0x2CFD80, 300.0f); // the distance that tells the fighter
    k.g.writef32(owner + FXO_FLOOR, 100.0f);
    // Row 5: vx 40, ax 0, vy 60, ay 0.
    k.g.write_table32(EDGE_ROWS + 8 * 5, {(uint32_t)40, (uint32_t)60});
    slot(1, gfn::fighter12_fxa_0_edge_init.addr, gfn::fighter12_fxa_0_edge_run.addr);
    struct Case {
        const char* name;
        uint16_t facing;
        float x0, vx;
        uint8_t told; // x runs -10, 30, ... 350 (facing 1) or 650, 610, ... 290 (facing 0)
    };
    const Case cases[] = {{"facing 1: from the left", 1, -50.0f, 40.0f, 0},
                          {"facing 0: from the right", 0, 690.0f, -40.0f, 1}};
    for (const Case& c : cases) {
        k.reset_pool();
        k.g.write8(owner + 0x2C9, 0);
        k.g.write16(owner + FX_FACING, c.facing);
        k.fakes.script("rng_rand_int", {0x35, 0x101}); // row 5; height (1 * 256) below
        const guest_addr obj = spawn(1);
        k.run_frame();
        EXPECT_EQ(guest_ldf32(obj + FX_X), c.x0) << c.name;
        EXPECT_EQ(guest_ldf32(obj + FX_VEL_X), c.vx) << c.name;
        EXPECT_EQ(guest_ldf32(obj + FX_Y), 100.0f + 20.0f - 256.0f) << c.name;
        std::vector<uint8_t> shown;
        std::vector<uint8_t> told, layers;
        int frames = 0;
        while (guest_ld8(obj + FX_STATE) == 1 && frames < 50) {
            k.run_frame();
            frames++;
            shown.push_back(guest_ld8(obj + FX_ACTIVE));
            told.push_back(guest_ld8(owner + 0x2C9));
            layers.push_back(guest_ld8(obj + FX_LAYER));
        }
        // y: -136 + 60 per frame; past 400 after the move of frame 9, ended on 10.
        EXPECT_EQ(frames, 10) << c.name;
        EXPECT_EQ(shown.front(), 0u) << c.name << ": off the view at first";
        EXPECT_EQ(shown[5], 1u) << c.name;
        // Told while |x - 100| >= 300: never from the left, at once from the right.
        EXPECT_EQ(told.front(), c.told) << c.name;
        EXPECT_EQ(told.back(), c.told) << c.name << ": never cleared";
        EXPECT_EQ(layers[5], 0u) << c.name;
    }
}

TEST_F(Fighter12Fx, AnchoredInitsPlaceByTheirTables)
{
    k.g.write16(OFFSET_ROWS + 12, (uint16_t)-7);
    k.g.write16(OFFSET_ROWS + 14, 9);
    k.g.write8(OFFSET_ROWS + 16, 33);
    k.g.writef32(0x2CB728, 44.0f);
    struct Case {
        const char* name;
        guest_addr init;
        uint8_t param;
        uint16_t facing;
        uint8_t active, sub;
        float offx, offy, x, y; // x, y: NAN where not placed
    };
    const Case cases[] = {
        {"plain", gfn::fighter12_fxa_0_plain_init.addr, 0, 1, 0, 30, 0, 0, NAN, NAN},
        {"row 2, facing 1", gfn::fighter12_fxa_0_row_offset_init.addr, 2, 1, 0, 33, -7, 9, 93, 19},
        {"row 2, facing 0", gfn::fighter12_fxa_0_row_offset_init.addr, 2, 0, 0, 33, 7, 9, 107, 19},
        {"fixed", gfn::fighter12_fxa_0_fixed_offset_init.addr, 0, 1, 1, 40, 58.333332f, 285, NAN, NAN},
        {"facing offset, 0", gfn::fighter12_fxa_0_facing_offset_init.addr, 0, 0, 0, 39, -138.33333f, 150,
         100 - 138.33333f, 54},
        {"overlay", gfn::fighter12_fxa_0_overlay_init.addr, 0, 1, 0, 41, 0, 0, 100, 10},
        {"overlay, parameter", gfn::fighter12_fxa_0_overlay_init.addr, 1, 1, 0, 42, 0, 0, 100, 10},
    };
    for (const Case& c : cases) {
        k.reset_pool();
        k.anim->starts.clear();
        k.g.write16(owner + FX_FACING, c.facing);
        slot(2, c.init, idle);
        const guest_addr obj = spawn(2, c.param);
        k.run_frame();
        EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), c.active) << c.name;
        ASSERT_EQ(k.anim->starts.size(), 1u) << c.name;
        EXPECT_EQ(k.anim->starts[0].anim, 23u) << c.name;
        EXPECT_EQ(k.anim->starts[0].sub, c.sub) << c.name;
        EXPECT_FLOAT_EQ(guest_ldf32(obj + FX_VEL_X), c.offx) << c.name;
        EXPECT_FLOAT_EQ(guest_ldf32(obj + FX_VEL_Y), c.offy) << c.name;
        if (!std::isnan(c.x)) {
            EXPECT_FLOAT_EQ(guest_ldf32(obj + FX_X), c.x) << c.name;
            EXPECT_FLOAT_EQ(guest_ldf32(obj + FX_Y), c.y) << c.name;
        }
    }
}

TEST_F(Fighter12Fx, CompanionInitBindsAVariant5ToItsObject)
{
    struct Case {
        const char* name;
        uint8_t param, side, sub;
        bool companion;
    };
    const Case cases[] = {
        {"parameter 0, side 1", 0, 1, 36, true},
        {"parameter 0, side 0", 0, 0, 35, true},
        {"parameter 1, side 1", 1, 1, 38, false},
    };
    for (const Case& c : cases) {
        k.reset_pool();
        k.anim->starts.clear();
        k.g.write8(owner + FX_SIDE, c.side);
        k.g.write16(owner + FX_FACING, 1);
        slot(6, gfn::fighter12_fxa_0_companion_init.addr, idle);
        slot(5, idle, idle);
        const guest_addr obj = spawn(6, c.param);
        k.run_frame();
        EXPECT_EQ(k.anim->starts.at(0).sub, c.sub) << c.name;
        EXPECT_EQ(guest_ld16(obj + FX_FACING), c.companion ? 0u : 1u) << c.name;
        std::vector<guest_addr> companions;
        for (guest_addr r : k.list(3))
            if (guest_ld8(r + FX_VARIANT) == 5)
                companions.push_back(r);
        ASSERT_EQ(companions.size(), c.companion ? 1u : 0u) << c.name;
        if (c.companion) {
            EXPECT_EQ(guest_ld32(companions[0] + FX_PARENT), obj);
            EXPECT_EQ(guest_ld8(companions[0] + FX_SELECT), 1u);
            EXPECT_EQ(guest_ld32(companions[0] + FX_OWNER), owner);
        }
    }
}

TEST_F(Fighter12Fx, OffsetRunsShowOnTheFightersEffectFramesUntilItsAnimationChanges)
{
    k.g.write_table32(NIBBLE_ROWS, {10, 20, 30, 40, 50, 60});
    k.g.write_table32(NIBBLE_ROWS + 24, {0xDEAD, 0xBEEF}); // past the table: never used
    k.g.write16(owner + FX_FACING, 1);
    struct Case {
        const char* name;
        guest_addr run;
        uint8_t cue;
        uint8_t shown;
        float x, y; // NAN: not placed
    };
    const Case cases[] = {
        {"offset, no effect byte", gfn::fighter12_fxa_0_offset_run.addr, 0, 0, NAN, NAN},
        {"offset", gfn::fighter12_fxa_0_offset_run.addr, 1, 1, 100 + 58.333332f, 10 + 285.0f},
        {"table, 0x25: row 1", gfn::fighter12_fxa_0_offset_table_run.addr, 0x25, 1, 130, 50},
        {"table, 0x35: row 2", gfn::fighter12_fxa_0_offset_table_run.addr, 0x35, 1, 150, 70},
        {"table, 0x05: hidden", gfn::fighter12_fxa_0_offset_table_run.addr, 0x05, 0, NAN, NAN},
        {"table, 0x45: no row", gfn::fighter12_fxa_0_offset_table_run.addr, 0x45, 0, NAN, NAN},
        {"table, 0x85: no row", gfn::fighter12_fxa_0_offset_table_run.addr, 0x85, 0, NAN, NAN},
        {"frame run", gfn::fighter12_fxa_0_offset_frame_run.addr, 1, 1, 100 + 58.333332f, 10 + 285.0f},
    };
    for (const Case& c : cases) {
        k.reset_pool();
        k.g.write16(owner + FX_ANIM_WORD, 0x1510);
        k.g.write8(owner + FX_CUE_TAG, c.cue);
        slot(2, gfn::fighter12_fxa_0_fixed_offset_init.addr, c.run);
        const guest_addr obj = spawn(2);
        k.run_frame();
        k.set_pos(obj, -1.0f, -1.0f);
        k.run_frame();
        EXPECT_EQ(guest_ld8(obj + FX_STATE), 1u) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), c.shown) << c.name;
        EXPECT_FLOAT_EQ(guest_ldf32(obj + FX_X), std::isnan(c.x) ? -1.0f : c.x) << c.name;
        EXPECT_FLOAT_EQ(guest_ldf32(obj + FX_Y), std::isnan(c.y) ? -1.0f : c.y) << c.name;
        k.g.write16(owner + FX_ANIM_WORD, 0x1511);
        k.run_frame();
        EXPECT_EQ(guest_ld8(obj + FX_STATE), 2u) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 0u) << c.name;
    }
    // The owner changes animation before the first run frame: never drawn.
    k.reset_pool();
    slot(2, gfn::fighter12_fxa_0_fixed_offset_init.addr, gfn::fighter12_fxa_0_offset_run.addr);
    k.g.write16(owner + FX_ANIM_WORD, 0x1510);
    const guest_addr obj = spawn(2);
    k.g.write16(owner + FX_ANIM_WORD, 0x1512);
    k.run_frame();
    k.run_frame();
    EXPECT_EQ(guest_ld8(obj + FX_STATE), 2u);
    EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 0u);
}

TEST_F(Fighter12Fx, OverlayEndsWithTheMoveOrPlaysItsClose)
{
    k.set_anim({{1, 1, 0}, {2, 1, 0}, {3, 1, 0x80}});
    slot(2, gfn::fighter12_fxa_0_overlay_init.addr, gfn::fighter12_fxa_0_overlay_run.addr);
    struct Case {
        const char* name;
        uint8_t param, hide;
        uint8_t priority, shown;
        int end_after_change; // frames after the owner's change until state 2
    };
    const Case cases[] = {
        {"parameter 0", 0, 1, 0xFE, 1, 3},
        {"parameter 1", 1, 0, 0xFB, 1, 1},
        {"parameter 1, hidden by the fighter", 1, 1, 0xFB, 0, 1},
    };
    for (const Case& c : cases) {
        k.reset_pool();
        k.anim->starts.clear();
        k.g.write16(owner + FX_ANIM_WORD, 0x1510);
        k.g.write8(owner + FX_CUE_TAG, 1);
        k.g.write8(owner + 0x2C6, c.hide);
        const guest_addr obj = spawn(2, c.param);
        k.run_frame();
        k.run_frame();
        EXPECT_EQ(guest_ld8(obj + FX_PRIORITY), c.priority) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), c.shown) << c.name;
        k.g.write16(owner + FX_ANIM_WORD, 0x1511);
        EXPECT_EQ(run_to_end(obj, 10), c.end_after_change) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 0u) << c.name;
        if (c.param == 0)
            EXPECT_EQ(k.anim->starts.back().sub, 43u) << c.name;
    }
}

TEST_F(Fighter12Fx, BoundVariantsLiveWhileTheirObjectQualifies)
{
    k.set_anim({{1, 1, 0}, {2, 1, 0}, {3, 1, 0x80}});
    k.g.writef32(0x2CFE18, 7.0f);
    k.g.writef32(0x2CE70C, 11.0f);
    k.g.write8(owner + FX_CUE_TAG, 1);
    struct Case {
        const char* name;
        guest_addr init, run;
        uint8_t param, bound_variant, bound_param;
        uint16_t bound_pair;
        std::function<void(guest_addr bound)> spoil; // applied after frame 3
        int end_frame;
        float y; // after frame 2
        uint8_t priority;
    };
    const Case cases[] = {
        {"track, parameter", gfn::fighter12_fxa_0_plain_init.addr, gfn::fighter12_fxa_0_bound_track_run.addr, 1, 7,
         7, 0, [&](guest_addr b) { k.g.write8(b + FX_STATE, 2); }, 4, 57.0f, 0xFF},
        {"track, parameter 0, pair changes", gfn::fighter12_fxa_0_plain_init.addr,
         gfn::fighter12_fxa_0_bound_track_run.addr, 0, 1, 0, 0x1718,
         [&](guest_addr b) { k.g.write16(b + FX_ANIM_WORD, 0x1719); }, 4, 61.0f, 0xFE},
        {"follow, bound leaves", gfn::fighter12_fxa_0_plain_init.addr, gfn::fighter12_fxa_0_bound_follow_run.addr, 1, 0,
         2, 0, [&](guest_addr b) { k.g.write8(b + FX_SELECT, 3); }, 4, 50.0f, 0x3E},
    };
    for (const Case& c : cases) {
        k.reset_pool();
        const guest_addr b = bound_object(1, c.bound_variant, c.bound_param);
        k.g.write16(b + FX_ANIM_WORD, c.bound_pair);
        slot(5, c.init, c.run);
        const guest_addr obj = spawn_bound(b, 5, c.param);
        k.run_frame();
        k.run_frame();
        EXPECT_EQ(guest_ld8(obj + FX_STATE), 1u) << c.name;
        EXPECT_EQ(guest_ldf32(obj + FX_X), 300.0f) << c.name;
        EXPECT_EQ(guest_ldf32(obj + FX_Y), c.y) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_PRIORITY), c.priority) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 1u) << c.name;
        k.run_frame();
        c.spoil(b);
        k.run_frame();
        EXPECT_EQ(guest_ld8(obj + FX_STATE), 2u) << c.name;
    }
    // Follow plays its animation once at most.
    k.reset_pool();
    const guest_addr b = bound_object(1, 0, 2);
    slot(5, gfn::fighter12_fxa_0_plain_init.addr, gfn::fighter12_fxa_0_bound_follow_run.addr);
    const guest_addr obj = spawn_bound(b, 5, 1);
    k.run_frame();
    EXPECT_EQ(run_to_end(obj, 10), 2);
    EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 0u);
    EXPECT_EQ(guest_ld8(obj + FX_LAYER), 9u) << "the bound object's layer";
}

TEST_F(Fighter12Fx, BoundBlinkShowsThenHides180FramesAndEndsWithItsObject)
{
    k.set_anim({{1, 1, 0}, {2, 1, 0}, {3, 1, 0x80}});
    const guest_addr b = bound_object(1, 1, 0);
    slot(5, gfn::fighter12_fxa_0_bound_blink_init.addr, gfn::fighter12_fxa_0_bound_blink_run.addr);
    const guest_addr obj = spawn_bound(b, 5, 0);
    k.run_frame(); // start
    std::vector<uint8_t> shown;
    for (int f = 0; f < 190; f++) {
        k.run_frame();
        shown.push_back(guest_ld8(obj + FX_ACTIVE));
    }
    // Run frame 1 shows (restart), 2 steps, 3 ends the playing (hidden), then
    // 180 hidden frames, and frame 184 shows again.
    EXPECT_EQ(std::vector<uint8_t>(shown.begin(), shown.begin() + 3), (std::vector<uint8_t>{1, 1, 0}));
    int hidden = 0;
    for (size_t i = 3; i < shown.size() && shown[i] == 0; i++)
        hidden++;
    EXPECT_EQ(hidden, 180);
    EXPECT_EQ(shown[183], 1u);
    // Outside the view it plays hidden.
    k.set_pos(b, 700.0f, 50.0f);
    k.run_frame();
    EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 0u);
    k.g.write8(b + FX_SELECT, 1);
    k.run_frame();
    EXPECT_EQ(guest_ld8(obj + FX_STATE), 2u);
}

TEST_F(Fighter12Fx, BoundSpritePlaysOnceWhereItsObjectStood)
{
    k.set_anim({{1, 1, 0}, {2, 1, 0}, {3, 1, 0x80}});
    struct Case {
        const char* name;
        uint8_t param;
        int end_frame; // frames including the start
        size_t starts;
    };
    const Case cases[] = {{"parameter 3", 3, 2, 1}, {"parameter 7", 7, 1, 0}, {"parameter 0", 0, 1, 0}};
    for (const Case& c : cases) {
        k.reset_pool();
        k.anim->starts.clear();
        const guest_addr b = bound_object(1, 0, 0);
        slot(5, gfn::fighter12_fxa_0_bound_sprite_init.addr, gfn::fighter12_fxa_0_bound_sprite_run.addr);
        const guest_addr obj = spawn_bound(b, 5, c.param);
        k.run_frame();
        k.set_pos(b, 0.0f, 0.0f);
        const int frames = 1 + run_to_end(obj, 10);
        EXPECT_EQ(frames, c.end_frame) << c.name;
        EXPECT_EQ(k.anim->starts.size(), c.starts) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_STATE), 2u) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 0u) << c.name;
        EXPECT_EQ(guest_ldf32(obj + FX_X), 300.0f) << c.name;
        if (c.starts != 0) {
            EXPECT_FALSE(k.anim->starts[0].fighter) << c.name;
            EXPECT_EQ(k.anim->starts[0].sub, c.param) << c.name;
        }
    }
}

} // namespace
