// Fighter 2: the rush, the grab rush, the sub-state entries, their switches
// and the state tail with its second entry.
#include <gtest/gtest.h>

#include "tests/kit/title/fighters/fighter_kit.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/core/records.h"
#include "title/fighters/fighter02/fighter02.h"

namespace {

struct F02 {
    TitleGuest g;
    FighterFixture fx{g, 2};
    ServiceFakes fakes{g};
    FighterAnimScript anim{g, {}};
    F02() { fighter_service_fakes(fakes); }
};

TEST(fighter02_rush, rush_state)
{
    static const struct {
        uint8_t kind, select;
        bool armed;
        size_t trails;
    } cases[] = {{0, 3, true, 2}, {0, 2, true, 0}, {1, 3, false, 2}, {2, 0, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << (int)c.kind << " selector " << (int)c.select);
        F02 t;
        const guest_addr f = t.fx.a;
        t.anim.script(9, 9, {{0, 0, 0, 0, false}, {0, 0, 0x81, 0, false}, {0, 0, 0, 0, true}});
        t.g.call_cdecl(gfn::anim_fighter_set, {f, 9, 9});
        t.anim.sets.clear();
        t.g.write8(f + FM_KIND, c.kind);
        t.g.write8(f + FM_SELECT, c.select);
        t.g.write8(f + FM_ATTACK, 0x66);
        t.g.write8(f + FM_CONTACT, 0x80);
        t.g.writef32(f + FM_VX, 4.0f);
        t.g.writef32(f + FM_AX, -1.0f);
        t.g.call_cdecl(gfn::fighter02_rush_state_21, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB), 1);
        EXPECT_EQ(t.fakes["fighter_meter_gain"].call(0).args, (std::vector<uint32_t>{f, 5}));
        EXPECT_EQ(t.fakes.count("fighter_x_motion"), 1u);
        EXPECT_EQ(t.fx.u8(f, FM_ATTACK), c.armed ? 24 : 0x66);
        EXPECT_EQ(t.fx.u8(f, FM_GROUND), c.armed ? 1 : 0);
        EXPECT_EQ(t.fx.u8(f, FM_CONTACT), c.armed ? 0 : 0x80);
        EXPECT_EQ(t.fx.moves(f), c.armed ? 1 : 0);
        EXPECT_EQ(t.anim.sets.size(), c.armed ? 1u : 0u);
        EXPECT_EQ(t.fx.f32(f, FM_X), 4.0f);
        // Later frames: no set-up; the swing sound on its mark, the end.
        t.g.call_cdecl(gfn::fighter02_rush_state_21, {f});
        t.g.call_cdecl(gfn::fighter02_rush_state_21, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB), 1);
        EXPECT_EQ(t.fakes.count("fighter_meter_gain"), 1u);
        EXPECT_EQ(t.fx.f32(f, FM_X), 4.0f + 3.0f + 2.0f);
        EXPECT_EQ(t.fakes.count("fighter_spawn_ground_trail"), c.trails == 0 ? 0u : 3u);
        EXPECT_EQ(t.fakes.count("fighter_x_brake_stop"), 3u);
        EXPECT_EQ(t.fakes.count("fighter_end_action"), c.armed ? 0u : 2u) << "every step on the ended animation";
        if (c.armed)
            EXPECT_EQ(t.fakes.count("sound_play_at_object"), 0u) << "the armed animation has no marks";
        else
            EXPECT_EQ(t.fakes["sound_play_at_object"].call(0).args, (std::vector<uint32_t>{f, 21}));
    }
}

TEST(fighter02_rush, grab_rush_launch)
{
    static const struct {
        uint8_t mode, facing;
        guest_addr vx, ax;
    } cases[] = {
        {0, 0, F02_GRAB_RUSH_VX_0_FACING0, F02_GRAB_RUSH_AX_0_FACING0},
        {0, 1, F02_GRAB_RUSH_VX_0_FACING1, F02_GRAB_RUSH_AX_0_FACING1},
        {0x80, 0, F02_GRAB_RUSH_VX_1_FACING0, F02_GRAB_RUSH_AX_1_FACING0},
        {0x80, 2, F02_GRAB_RUSH_VX_1_FACING1, F02_GRAB_RUSH_AX_1_FACING1},
    };
    const guest_addr all[] = {F02_GRAB_RUSH_VX_0_FACING0, F02_GRAB_RUSH_AX_0_FACING0, F02_GRAB_RUSH_VX_0_FACING1,
                              F02_GRAB_RUSH_AX_0_FACING1, F02_GRAB_RUSH_VX_1_FACING0, F02_GRAB_RUSH_AX_1_FACING0,
                              F02_GRAB_RUSH_VX_1_FACING1, F02_GRAB_RUSH_AX_1_FACING1};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << (int)c.mode << " facing " << (int)c.facing);
        F02 t;
        const guest_addr f = t.fx.a;
        for (uint32_t i = 0; i < 8; i++)
            t.g.write32(all[i], 0x41000000 + i);
        t.g.write8(f + F02_MODE, c.mode);
        t.fx.set_facing(f, c.facing);
        t.g.writef32(f + FM_VY, 3.0f);
        t.g.write16(f + FM_TIMER, 2);
        // A tagged frame: only the step.
        t.anim.script(1, 1, {{0, 0, 0, 0, false}, {0, 5, 0, 0, false}, {0, 0, 0, 0, false}});
        t.g.call_cdecl(gfn::anim_fighter_set, {f, 1, 1});
        WriteSet ws({fighter_range(f)});
        ws.allow(f + FM_FRAME0, 20);
        t.g.call_cdecl(gfn::fighter02_grab_rush_start_22, {f});
        EXPECT_TRUE(ws.check());
        t.g.call_cdecl(gfn::fighter02_grab_rush_start_22, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB), 1);
        EXPECT_EQ(guest_ld16(f + FM_TIMER), 30);
        EXPECT_EQ(guest_ld32(f + FM_VX), guest_ld32(c.vx));
        EXPECT_EQ(guest_ld32(f + FM_AX), guest_ld32(c.ax));
        EXPECT_EQ(guest_ld32(f + FM_VY), 0u);
        EXPECT_EQ(t.anim.steps, 2);
    }
}

TEST(fighter02_rush, grab_rush_run)
{
    static const struct {
        int target_frame; // the frame (1-based) a target appears; 0: never
        int frames;
        uint16_t timer_after;
        uint8_t sub_after;
        bool timed_out;
    } cases[] = {{0, 29, 1, 1, false}, {0, 30, 0, 2, true}, {5, 5, 26, 0, false}, {30, 30, 1, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "target at " << c.target_frame << ", " << c.frames << " frames");
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.write8(f + FM_SUB, 1);
        t.g.write8(f + FM_SUB2, 4);
        t.g.write16(f + FM_TIMER, 30);
        t.g.writef32(f + FM_VX, 1.0f);
        std::vector<uint32_t> targets(c.frames, 0);
        if (c.target_frame)
            targets[c.target_frame - 1] = t.fx.b;
        t.fakes.script("hit_throw_check", targets);
        for (int i = 0; i < c.frames; i++)
            t.g.call_cdecl(gfn::fighter02_grab_rush_23, {f});
        EXPECT_EQ(guest_ld16(f + FM_TIMER), c.timer_after);
        EXPECT_EQ(t.fx.u8(f, FM_SUB), c.sub_after);
        EXPECT_EQ(t.fx.f32(f, FM_X), (float)c.frames);
        EXPECT_EQ(t.anim.steps, c.frames);
        if (c.timed_out)
            EXPECT_EQ(t.anim.sets, (std::vector<std::pair<uint8_t, uint8_t>>{{15, 5}}));
        else
            EXPECT_TRUE(t.anim.sets.empty());
        ASSERT_EQ(t.fakes.count("fighter_grab_connect"), c.target_frame ? 1u : 0u);
        if (c.target_frame) {
            EXPECT_EQ(t.fakes["fighter_grab_connect"].call(0).args, (std::vector<uint32_t>{f, t.fx.b}));
            EXPECT_EQ(t.fx.u8(f, FM_THROW_ID), 7);
            EXPECT_EQ(t.fx.u8(f, FM_SUB2), 0);
        }
    }
}

TEST(fighter02_rush, substate_entries)
{
    static const struct {
        GuestEntry entry;
        uint8_t flags;
        uint8_t group, index;
    } cases[] = {
        {gfn::fighter02_substate_anim_24, 0, 18, 0},
        {gfn::fighter02_substate_anim_25, 1, 19, 0},
        {gfn::fighter02_substate_anim_25, 0xFE, 19, 1},
        {gfn::fighter02_substate_anim_27, 1, 19, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.entry.addr << " flags " << (int)c.flags);
        F02 t;
        const guest_addr state = t.g.alloc(64);
        t.g.write32(GAME_STATE_PTR, state);
        t.g.write8(state + 28, c.flags);
        t.g.write8(t.fx.a + FM_SUB, 0xFF);
        t.g.call_cdecl(c.entry, {t.fx.a});
        EXPECT_EQ(t.fx.u8(t.fx.a, FM_SUB), 0);
        EXPECT_EQ(t.anim.sets, (std::vector<std::pair<uint8_t, uint8_t>>{{c.group, c.index}}));
        EXPECT_EQ(t.anim.steps, 0);
    }
}

TEST(fighter02_rush, substate_switches)
{
    static const struct {
        GuestEntry stub;
        guest_addr table;
    } stubs[] = {{gfn::fighter02_switch_26, F02_TABLE_26},
                 {gfn::fighter02_switch_28, F02_TABLE_28},
                 {gfn::fighter02_switch_29, F02_TABLE_29}};
    for (const auto& s : stubs) {
        for (uint8_t index : {0, 1}) {
            F02 t;
            FakeFunction& fake = t.g.fake(0x2F7400, GUEST_CONV_CDECL, 1, 0x800 + index);
            t.g.write_table32(s.table, {0, 0});
            t.g.write32(s.table + 4 * index, 0x2F7400);
            t.g.write8(t.fx.a + FM_SUB, index);
            t.g.write8(t.fx.a + FM_SUB2, index ^ 1);
            EXPECT_EQ(t.g.call_cdecl(s.stub, {t.fx.a}), 0x800u + index);
            EXPECT_EQ(fake.calls.size(), 1u);
        }
    }
}

TEST(fighter02_rush, state_tail_and_its_second_entry)
{
    static const struct {
        uint32_t common; // the common frame's eax
        uint8_t index;
        bool null_word;
        size_t ended, routine;
    } cases[] = {{1, 2, false, 1, 0}, {0x100, 2, false, 1, 0}, {0, 2, false, 0, 1}, {0, 1, true, 0, 0}};
    for (bool second : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << (second ? "second entry" : "entry") << " common " << c.common);
            F02 t;
            const guest_addr f = t.fx.a;
            FakeFunction& routine = t.g.fake(0x2F7500, GUEST_CONV_CDECL, 1, 0x31);
            t.g.write_table32(F02_TAIL_ROUTINES, {0x2F7500, 0, 0x2F7500});
            t.g.write8(f + FM_COUNTER, c.index);
            t.fakes.script("fighter_frame_common", {c.common});
            if (second) {
                guest_cpu()->eax = c.common;
                call_second_entry(gfn::fighter02_frame_tail_31, f, 0);
                EXPECT_EQ(t.fakes.count("fighter_frame_common"), 0u);
            } else {
                t.g.call_cdecl(gfn::fighter02_frame_tail_30, {f});
                EXPECT_EQ(t.fakes.count("fighter_frame_common"), 1u);
            }
            EXPECT_EQ(t.fakes.count("fighter_end_action"), c.ended);
            ASSERT_EQ(routine.calls.size(), c.routine);
            if (c.routine)
                EXPECT_EQ(routine.calls[0].args.at(0), f);
        }
    }
}

} // namespace
