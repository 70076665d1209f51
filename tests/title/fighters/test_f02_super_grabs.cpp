// Fighter 2: the jumping grab, the advancing attack and the super grab.
#include <cmath>

#include <gtest/gtest.h>

#include "tests/title/fighters/f02_grab_fixture.h"

namespace {

using Sets = std::vector<std::pair<uint8_t, uint8_t>>;

using F02 = F02Grab<0x3A>;

TEST(fighter02_super_grabs, jump_grab_start)
{
    static const struct {
        uint8_t mode, button, facing;
        float vx, ax;
        uint16_t timer;
    } cases[] = {
        {0, 0, 1, 1.0f, -0.5f, 30},    {0, 1, 1, 2.0f, -1.0f, 31},    {0x80, 0, 1, 3.0f, -1.5f, 30},
        {0x80, 1, 0, -4.0f, 2.0f, 31}, {0x7F, 1, 1, 2.0f, -1.0f, 31}, {0, 2, 1, 2.0f, -1.0f, 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << (int)c.mode << " button " << (int)c.button << " facing "
                                        << (int)c.facing);
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.writef32(F02_LEAP_SCALE_X, 0.5f);
        t.g.write_table32(F02_JUMP_GRAB_ROWS, {2, (uint32_t)-1, 4, (uint32_t)-2, 6, (uint32_t)-3, 8, (uint32_t)-4});
        t.g.write_table32(F02_JUMP_GRAB_TIMERS, {30 | (31 << 16)});
        t.g.write8(f + F02_MODE, c.mode);
        t.g.write8(f + FM_CMD_STRENGTH, c.button);
        t.fx.set_facing(f, c.facing);
        t.g.call_cdecl(gfn::fighter02_jump_grab_start_84, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB), 1);
        EXPECT_EQ(t.fakes["fighter_meter_gain"].call(0).args, (std::vector<uint32_t>{f, 12}));
        EXPECT_EQ(guest_ld16(f + FM_TIMER), c.timer);
        EXPECT_EQ(t.fx.f32(f, FM_VX), c.vx);
        EXPECT_EQ(t.fx.f32(f, FM_AX), c.ax);
        EXPECT_EQ(guest_ld32(f + FM_VY), 0x411A4925u);
        EXPECT_EQ(guest_ld32(f + FM_AY), 0xBE892492u);
        EXPECT_EQ(t.anim.sets, (Sets{{15, 47}}));
    }
}

TEST(fighter02_super_grabs, jump_grab_rise)
{
    for (bool end : {false, true}) {
        F02 t;
        const guest_addr f = t.fx.a;
        t.show(0, 0, end);
        t.g.call_cdecl(gfn::fighter02_jump_grab_rise_85, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB), end ? 1 : 0);
        EXPECT_EQ(t.fx.u8(f, FM_AIR_USES), end ? 17 : 0);
        EXPECT_EQ(t.fakes.count("fighter_set_airborne"), end ? 1u : 0u);
    }
}

TEST(fighter02_super_grabs, jump_grab_air_window)
{
    // Timer 10: grab tests on the frames the timer reads 7..1, neutral on the
    // tenth.
    F02 t;
    const guest_addr f = t.fx.a;
    t.g.write16(f + FM_TIMER, 10);
    t.g.writef32(f + FM_VX, 1.0f);
    for (int frame = 1; frame <= 10; frame++)
        t.g.call_cdecl(gfn::fighter02_jump_grab_air_86, {f});
    EXPECT_EQ(t.fakes.count("hit_throw_check"), 7u);
    EXPECT_EQ(t.fakes.count("fighter_face_and_neutral"), 1u);
    EXPECT_EQ(t.anim.steps, 9);
    EXPECT_EQ(t.fx.f32(f, FM_X), 9.0f);
    EXPECT_EQ(t.fx.u8(f, FM_SUB), 0);
}

TEST(fighter02_super_grabs, jump_grab_turns_both_round)
{
    for (uint8_t facing : {0, 1}) {
        SCOPED_TRACE((int)facing);
        F02 t;
        const guest_addr f = t.fx.a, target = t.fx.b;
        t.fx.set_facing(f, facing);
        t.fx.set_facing(target, facing ^ 1);
        t.g.write16(f + FM_TIMER, 3);
        t.g.write8(f + FM_SUB, 2);
        t.g.write8(f + FM_SUB2, 4);
        t.fakes.script("hit_throw_check", {target});
        std::vector<uint32_t> at_spark;
        t.fakes.on_call("effect_spawn_near_fighter", [&](const FakeCall& k) {
            at_spark = {guest_ld16(f + FM_DISPLAY_FACING), guest_ld32(k.args.at(1)), guest_ld32(k.args.at(1) + 4)};
        });
        t.g.call_cdecl(gfn::fighter02_jump_grab_air_86, {f});
        EXPECT_EQ(at_spark, (std::vector<uint32_t>{facing, 0xC3055555, 0x435EDB6E}));
        EXPECT_EQ(t.fx.u8(f, FM_FACING), facing ^ 1);
        EXPECT_EQ(guest_ld16(f + FM_DISPLAY_FACING), facing ^ 1);
        EXPECT_EQ(t.fx.u8(target, FM_FACING), facing);
        EXPECT_EQ(guest_ld16(target + FM_DISPLAY_FACING), facing);
        EXPECT_EQ(t.fx.u8(f, FM_SUB), 3);
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), 0);
        EXPECT_EQ(t.fx.u8(f, FM_THROW_ID), 0xCB);
        EXPECT_EQ(t.anim.sets, (Sets{{15, 49}}));
        EXPECT_EQ(t.fakes["fighter_grab_connect_2"].call(0).args, (std::vector<uint32_t>{f, target}));
    }
}

TEST(fighter02_super_grabs, jump_grab_throw)
{
    static const struct {
        uint8_t tag, kind, button;
        bool end;
        int attack;
    } cases[] = {
        {1, 0, 1, false, 60}, {1, 0, 0, false, 59}, {1, 3, 0, false, 60}, {0, 0, 1, false, -1}, {1, 0, 1, true, -1}};
    for (const auto& c : cases) {
        F02 t;
        const guest_addr f = t.fx.a, held = t.fx.b;
        t.g.write8(f + FM_SUPER_KIND, c.kind);
        t.g.write8(f + FM_CMD_STRENGTH, c.button);
        t.g.write8(f + FM_ATTACK, 0x66);
        t.show(c.tag, 0, c.end);
        t.fakes.clear_order();
        t.g.call_cdecl(gfn::fighter02_jump_grab_hit_87, {f});
        EXPECT_EQ(t.fx.u8(f, F02_THROW_MARK_D), 3);
        EXPECT_EQ(t.fx.u8(f, FM_ATTACK), c.attack < 0 ? 0x66 : c.attack);
        EXPECT_EQ(t.fx.u8(held, FM_RELEASE), c.attack < 0 ? 0 : 1);
        EXPECT_EQ(guest_ld32(held + FM_THROWER), 0u) << "no link written here";
        EXPECT_EQ(trace_of(t.fakes.order(), {"fighter_face_opponent", "fighter_face_and_neutral"}),
                  (c.end ? std::vector<std::string>{"fighter_face_opponent", "fighter_face_and_neutral"}
                         : std::vector<std::string>{}));
    }
}

TEST(fighter02_super_grabs, advancing_attack)
{
    F02 t;
    const guest_addr f = t.fx.a;
    t.fx.set_floor(f, 1.0f);
    t.fx.set_facing(f, 0);
    t.g.call_cdecl(gfn::fighter02_advance_start_88, {f});
    EXPECT_EQ(t.fx.u8(f, FM_SUB), 1);
    EXPECT_EQ(t.fx.u8(f, FM_ATTACK), 55);
    EXPECT_EQ(t.fx.f32(f, FM_Y), 1.0f);
    EXPECT_EQ(guest_ld32(f + FM_VX), 0xC0855555u);
    EXPECT_EQ(t.anim.sets, (Sets{{21, 8}}));
    EXPECT_EQ(t.fx.moves(f), 1);
    // The run: tags 1 and 2 re-arm and count; tag +353 only starts the super.
    static const struct {
        uint8_t tag, b17;
        int attack;
        bool super;
    } frames[] = {{1, 0, 55, false}, {2, 0, 56, false}, {0, 0, -1, false}, {1, 4, -1, true}, {3, 0, -1, false}};
    int counted = 1;
    for (const auto& fr : frames) {
        SCOPED_TRACE(testing::Message() << "tag " << (int)fr.tag << " b17 " << (int)fr.b17);
        t.g.write8(f + FM_ATTACK, 0x66);
        t.g.write8(f + FM_SUPER_COUNT, 0);
        t.mark(fr.tag, fr.b17);
        const size_t supers = t.fakes.count("fighter_super_start");
        const float x = t.fx.f32(f, FM_X);
        t.g.call_cdecl(gfn::fighter02_advance_run_89, {f});
        counted += fr.attack < 0 ? 0 : 1;
        EXPECT_EQ(t.fx.u8(f, FM_ATTACK), fr.attack < 0 ? 0x66 : fr.attack);
        EXPECT_EQ(t.fx.moves(f), counted);
        EXPECT_EQ(t.fakes.count("fighter_super_start"), supers + (fr.super ? 1 : 0));
        EXPECT_EQ(t.fx.u8(f, FM_SUPER_COUNT), fr.super ? 0 : 5);
        EXPECT_EQ(t.fx.f32(f, FM_X) != x, !fr.super);
        if (fr.super)
            EXPECT_EQ(t.fakes["fighter_super_start"].call(supers).args.at(2), 1u);
    }
    t.show(0, 0, true);
    t.g.call_cdecl(gfn::fighter02_advance_run_89, {f});
    EXPECT_EQ(t.fx.u8(f, FM_SUB), 2);
    EXPECT_EQ(t.anim.sets, (Sets{{24, 4}}));
    t.g.call_cdecl(gfn::fighter02_advance_stop_90, {f});
    EXPECT_EQ(t.fx.u8(f, FM_SUB), 3);
    EXPECT_EQ(guest_ld32(f + FM_VX), 0u);
    EXPECT_EQ(t.anim.sets, (Sets{{24, 4}, {21, 7}}));
}

TEST(fighter02_super_grabs, super_grab)
{
    for (uint8_t kind : {0, 6}) {
        SCOPED_TRACE((int)kind);
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.write8(f + FM_SUPER_KIND, kind);
        t.g.call_cdecl(gfn::fighter02_super_grab_start_91, {f});
        EXPECT_EQ(t.fx.u8(f, FM_KIND6_VALUE), kind == 6 ? 0xFF : 0);
        EXPECT_EQ(t.fx.u8(f, FM_SUB), 1);
        EXPECT_EQ(t.fakes["fighter_stun_gauge_set"].call(0).args, (std::vector<uint32_t>{f, 10, 60, 60}));
        // The flash: values kept, the super at the animation's end.
        t.show(0, 0, false);
        t.g.call_cdecl(gfn::fighter02_super_grab_flash_92, {f});
        EXPECT_EQ(t.fx.u8(f, FM_KIND6_COUNT), kind == 6 ? 2 : 0);
        EXPECT_EQ(guest_ld16(f + F02_COUNTDOWN), 2);
        EXPECT_EQ(t.fakes.count("fighter_super_start"), 0u);
        t.show(0, 0, true);
        t.g.call_cdecl(gfn::fighter02_super_grab_flash_92, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB), 2);
        EXPECT_EQ(t.fx.u8(f, FM_KIND6_VALUE), 0);
        EXPECT_EQ(t.fx.u8(f, FM_KIND6_COUNT), 0);
        EXPECT_EQ(t.fakes["fighter_super_start"].call(0).args.at(2), 3u);
        EXPECT_EQ(t.anim.sets, (Sets{{15, 55}}));
    }
    // The grab: the end of the animation comes before the grab test.
    static const struct {
        bool end, target;
        uint8_t sub, sub2;
        Sets sets;
    } cases[] = {{false, false, 2, 5, {}}, {false, true, 3, 0, {{15, 29}}}, {true, true, 4, 5, {{15, 54}}}};
    for (const auto& c : cases) {
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.write8(f + FM_SUB, 2);
        t.g.write8(f + FM_SUB2, 5);
        t.fakes.script("hit_throw_check", {c.target ? t.fx.b : 0u});
        t.show(0, 0, c.end);
        t.g.call_cdecl(gfn::fighter02_super_grab_93, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB), c.sub);
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), c.sub2);
        EXPECT_EQ(t.anim.sets, c.sets);
        EXPECT_EQ(t.fakes.count("fighter_grab_connect_2"), c.target && !c.end ? 1u : 0u);
        if (c.target && !c.end)
            EXPECT_EQ(t.fx.u8(f, FM_THROW_ID), 0xCD);
        EXPECT_EQ(t.fx.u8(f, FM_SUPER_COUNT), 5);
    }
}

TEST(fighter02_super_grabs, throw_jump_and_flight)
{
    {
        F02 t;
        const guest_addr f = t.fx.a;
        t.show(0, 0, true);
        t.g.call_cdecl(gfn::fighter02_anim_next_94, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), 1);
        EXPECT_EQ(t.anim.sets, (Sets{{15, 30}}));
        t.fx.set_facing(f, 0);
        t.show(0, 0, true);
        t.g.call_cdecl(gfn::fighter02_super_grab_jump_95, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), 2);
        EXPECT_EQ(guest_ld32(f + FM_VX), 0xC1055555u);
        EXPECT_EQ(guest_ld32(f + FM_VY), 0x41D64925u);
        EXPECT_EQ(guest_ld32(f + FM_AY), 0xBFAB6DB7u);
        EXPECT_EQ(t.anim.sets, (Sets{{15, 57}}));
    }
    // The flight: strictly below the threshold the forward push starts.
    static const struct {
        float vy;
        bool pushed;
    } cases[] = {{1.0f, true}, {2.0f, false}, {3.0f, false}, {NAN, false}};
    for (const auto& c : cases) {
        for (uint8_t facing : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.vy << " facing " << (int)facing);
            F02 t;
            const guest_addr f = t.fx.a;
            t.g.writef32(F02_APEX_VY, 2.0f);
            t.fx.set_facing(f, facing);
            t.g.writef32(f + FM_VY, c.vy);
            t.g.call_cdecl(gfn::fighter02_super_grab_rise_96, {f});
            EXPECT_EQ(t.fx.u8(f, FM_SUB2), c.pushed ? 1 : 0);
            EXPECT_EQ(t.fx.f32(f, FM_AX), c.pushed ? (facing ? 7.5f : -7.5f) : 0.0f);
            EXPECT_EQ(t.anim.steps, 1);
        }
    }
}

} // namespace
