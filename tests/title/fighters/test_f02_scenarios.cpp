// Fighter 2: whole moves run frame by frame from the move dispatcher through
// the sub-state switches, with an animation script (the jump tables are
// synthetic: the image decides the real ones).
#include <gtest/gtest.h>

#include "tests/kit/title/fighters/fighter_kit.h"
#include "title/core/records.h"
#include "title/fighters/fighter02/fighter02.h"

namespace {

using Sets = std::vector<std::pair<uint8_t, uint8_t>>;

struct F02 {
    TitleGuest g;
    FighterFixture fx{g, 2};
    ServiceFakes fakes{g};
    FighterAnimScript anim{g, {}};
    F02() { fighter_service_fakes(fakes); }
    void frame() { g.call_cdecl(gfn::fighter02_move_dispatch, {fx.a}); }
};

TEST(fighter02_scenarios, jumping_grab)
{
    // Move 20 runs the jumping grab: start, rise, the air window, the throw.
    for (uint8_t facing : {0, 1}) {
        SCOPED_TRACE((int)facing);
        F02 t;
        const guest_addr f = t.fx.a, target = t.fx.b;
        t.fx.set_facing(f, facing);
        t.fx.set_facing(target, facing ^ 1);
        t.g.write32(F02_TABLE_MOVES + 4 * 20, gfn::fighter02_switch_167.addr);
        t.g.write_table32(F02_TABLE_167, {gfn::fighter02_jump_grab_start_84.addr, gfn::fighter02_jump_grab_rise_85.addr,
                                          gfn::fighter02_jump_grab_air_86.addr, gfn::fighter02_jump_grab_hit_87.addr});
        t.g.write_table32(F02_JUMP_GRAB_TIMERS, {12 | (14 << 16)});
        t.g.write_table32(F02_JUMP_GRAB_ROWS, {4, 0, 6, 0});
        t.g.writef32(F02_LEAP_SCALE_X, 0.5f);
        t.anim.script(15, 47, {{0, 0, 0, 0, false}, {0, 0, 0, 0, false}, {0, 0, 0, 0, true}});
        t.anim.script(15, 49, {{0, 0, 0, 0, false}, {0, 0x21, 0, 0, false}, {0, 0, 0, 0, true}});
        t.g.write8(f + FM_MOVE, 20);
        t.g.write8(f + FM_CMD_STRENGTH, 1);
        t.g.write8(f + FM_SUPER_KIND, 0);
        t.fx.set_floor(f, 0.0f);
        // The opponent is in reach from the air frame where the timer reads 5.
        std::vector<uint32_t> targets(2, 0);
        targets.push_back(target);
        t.fakes.script("hit_throw_check", targets);
        // The library's connect links the two records.
        t.fakes.on_call("fighter_grab_connect_2",
                        [&](const FakeCall& k) { t.fx.link_grab(k.args.at(0), k.args.at(1)); });
        std::vector<int> subs;
        for (int i = 0; i < 20 && t.fakes.count("fighter_face_and_neutral") == 0; i++) {
            t.frame();
            subs.push_back(t.fx.u8(f, FM_SUB));
        }
        // start (1 frame), rise (2 frames), air (timer 14 down to the grab at 5),
        // throw (tag, then the end).
        EXPECT_EQ(subs, (std::vector<int>{1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3}));
        EXPECT_EQ(t.anim.sets, (Sets{{15, 47}, {15, 48}, {15, 49}}));
        EXPECT_EQ(t.fakes.count("fighter_set_airborne"), 1u);
        EXPECT_EQ(t.fakes.count("hit_throw_check"), 3u) << "tested from timer 7 down";
        EXPECT_EQ(t.fx.u8(f, FM_THROW_ID), 0xCB);
        EXPECT_EQ(t.fakes["fighter_grab_connect_2"].call(0).args, (std::vector<uint32_t>{f, target}));
        EXPECT_EQ(t.fx.u8(f, FM_FACING), facing ^ 1) << "both turned at the grab";
        EXPECT_EQ(t.fx.u8(target, FM_FACING), facing);
        EXPECT_EQ(t.fx.u8(target, FM_RELEASE), 1);
        EXPECT_EQ(t.fx.u8(target, FM_ATTACK), 60) << "button 1 + 59";
        EXPECT_EQ(t.fakes.count("fighter_face_opponent"), 2u) << "the start's landing and the end";
        // The air frames moved the fighter forward by the launch row's speed.
        EXPECT_EQ(t.fx.f32(f, FM_X) > 0.0f, facing != 0);
    }
}

TEST(fighter02_scenarios, object_special)
{
    // The attack-object special: entry, spawn on the tag, wait for the report.
    F02 t;
    const guest_addr f = t.fx.a;
    t.g.write32(F02_TABLE_MOVES + 4 * 3, gfn::fighter02_switch_150.addr);
    t.g.write_table32(F02_TABLE_150,
                      {gfn::fighter02_object_special_entry_109.addr, gfn::fighter02_object_special_spawn_110.addr,
                       gfn::fighter02_object_special_wait_111.addr, 0x2F7800});
    FakeFunction& recovery = t.g.fake(0x2F7800, GUEST_CONV_CDECL, 1);
    t.anim.script(21, 9, {{0, 0, 0, 0, false}, {0, 0, 0, 0, false}, {0, 3, 0, 0, false}, {0, 0, 0, 0, false}});
    t.g.write8(f + FM_MOVE, 3);
    t.fakes.on_call("fighter02_fxb_spawn_2", [](const FakeCall&) { guest_cpu()->eax = 0x710000; });
    std::vector<int> subs;
    for (int i = 0; i < 8; i++) {
        if (i == 6)
            t.g.write8(f + F02_OBJECT_DONE, 1); // the object reports back
        t.frame();
        subs.push_back(t.fx.u8(f, FM_SUB));
    }
    EXPECT_EQ(subs, (std::vector<int>{1, 1, 2, 2, 2, 2, 3, 3}));
    EXPECT_EQ(t.fakes.count("fighter02_fxb_spawn_2"), 1u);
    EXPECT_EQ(t.fx.u8(f, FM_ATTACK), 43);
    EXPECT_EQ(t.fx.moves(f), 1);
    EXPECT_EQ(t.anim.sets, (Sets{{21, 9}, {21, 10}}));
    EXPECT_EQ(recovery.calls.size(), 1u);
    EXPECT_EQ(t.fakes.count("fighter_end_action"), 0u);
}

TEST(fighter02_scenarios, mash_throw)
{
    // The forward throw found by the throw check, started through the start
    // switch, then held and mashed through the throw switch until the
    // target escapes, and finished.
    for (uint8_t facing : {0, 1}) {
        SCOPED_TRACE((int)facing);
        F02 t;
        const guest_addr f = t.fx.a, target = t.fx.b;
        t.fx.set_facing(f, facing);
        t.fx.set_facing(target, facing ^ 1);
        const guest_addr game = t.g.alloc(512);
        t.g.write32(GAME_STATE_PTR, game);
        t.g.write16(game + 266 + 2 * 0, 1); // side 0 may mash
        t.g.write_table32(F02_TABLE_THROW_START, {gfn::fighter02_throw_start_121.addr});
        t.g.write_table32(F02_TABLE_THROW, {gfn::fighter02_substate_switch_134.addr});
        t.g.write_table32(F02_TABLE_134, {gfn::fighter02_mash_hold_setup_133.addr, gfn::fighter02_mash_hold_131.addr,
                                          gfn::fighter02_throw_finish_130.addr});
        // The hold hits on every third frame; the finish tags 1 then 2.
        std::vector<FighterAnimFrame> hold;
        for (int i = 0; i < 12; i++)
            hold.push_back({0, (uint8_t)(i % 3 == 2 ? 1 : 0), 0, 0, false});
        t.anim.script(15, 0, hold);
        t.anim.script(15, 50, {{0, 0, 0, 0, false}, {0, 1, 0, 0, false}, {0, 2, 0, 0, false}, {0, 0, 0, 0, true}});
        t.g.write8(f + FM_GROUND, 0);
        t.g.write16(f + FM_DIRS, 0x0400);
        t.g.write8(f + FM_CMD_STRENGTH, 1);
        t.g.write8(f + FM_KIND, 0);
        t.fakes.script("hit_throw_check", {target});
        // The thrower's mash fires on alternate frames; the target escapes on
        // the hold's eighth frame.
        t.fakes.script("fighter_input_countdown_repeat", {1, 0});
        t.fakes.script("fighter_input_countdown", {0, 0, 0, 0, 0, 0, 0, 1, 0});
        ASSERT_EQ(t.g.call_cdecl(gfn::fighter02_throw_check_120, {f}), target);
        EXPECT_EQ(t.fx.u8(f, FM_THROW_ID), 0);
        t.fx.link_grab(f, target); // as the library's connect does
        t.g.call_cdecl(gfn::fighter02_throw_start_switch_128, {f, target});
        EXPECT_EQ(t.fx.u8(f, FM_FACING), facing ^ 1) << "forward latched: both turn";
        EXPECT_EQ(t.fx.u8(target, FM_FACING), facing);
        std::vector<int> subs2;
        for (int i = 0; i < 14 && t.fakes.count("fighter_end_action") == 0; i++) {
            t.g.call_cdecl(gfn::fighter02_throw_switch_144, {f});
            subs2.push_back(t.fx.u8(f, FM_SUB2));
        }
        // set-up (with the hold's first frame), seven more hold frames, the
        // release on the eighth, then the finish's three frames (tag 1, tag 2,
        // the end).
        EXPECT_EQ(subs2, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2}));
        EXPECT_EQ(t.fakes.count("hit_apply_attacker_entry"), 2u) << "the hold's third and sixth frames";
        EXPECT_EQ(t.fx.u8(target, FM_ATTACK), 0x23);
        EXPECT_EQ(t.fx.u8(target, FM_RELEASE), 1);
        EXPECT_EQ(t.fx.u8(f, FM_THROW_MARK), 1);
        EXPECT_EQ(t.anim.sets, (Sets{{15, 0}, {15, 50}}));
        EXPECT_EQ(t.fakes.count("fighter_end_action"), 1u);
        EXPECT_EQ(t.fakes["sound_play_at_object"].call(0).args, (std::vector<uint32_t>{f, 12}));
    }
}

} // namespace
