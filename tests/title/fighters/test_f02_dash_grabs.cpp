// Fighter 2: the dash grab and the throw after it, the air and landing
// phases, and the per-button rows at command strength 2.
#include <cmath>

#include <gtest/gtest.h>

#include "tests/title/fighters/f02_grab_fixture.h"

namespace {

using Sets = std::vector<std::pair<uint8_t, uint8_t>>;

using F02 = F02Grab<0x3C>;

TEST(fighter02_dash_grabs, air_landings)
{
    for (bool marks : {true, false}) {
        for (bool floor : {false, true}) {
            SCOPED_TRACE(testing::Message() << marks << floor);
            F02 t;
            const guest_addr f = t.fx.a;
            t.g.writef32(f + FM_VY, -3.0f);
            t.g.writef32(f + FM_Y, 20.0f);
            t.fakes.script("fighter_reached_floor", {floor ? 1u : 0u});
            t.g.call_cdecl(marks ? gfn::fighter02_air_land_55 : gfn::fighter02_air_land_65, {f});
            EXPECT_EQ(t.fx.f32(f, FM_Y), 17.0f);
            EXPECT_EQ(t.anim.steps, 0);
            EXPECT_EQ(t.fx.u8(f, FM_SUB2), floor ? 1 : 0);
            EXPECT_EQ(t.fakes.count("fighter_spawn_floor_impact"), floor ? 1u : 0u);
            EXPECT_EQ(t.anim.sets, (floor ? Sets{{15, 34}} : Sets{}));
            EXPECT_EQ(t.fx.u8(f, FM_THROW_MARK), marks ? 1 : 0);
            EXPECT_EQ(t.fx.u8(f, F02_THROW_MARK_C), marks ? 2 : 0);
        }
    }
}

TEST(fighter02_dash_grabs, air_recovery)
{
    static const struct {
        bool end;
        float y, y_after; // floor 10, vy 0
        size_t neutral;
    } cases[] = {{false, 9.0f, 10.0f, 0},
                 {false, 10.0f, 10.0f, 0},
                 {false, 11.0f, 11.0f, 0},
                 {false, NAN, NAN, 0},
                 {true, 9.0f, 9.0f, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.end << " y " << c.y);
        F02 t;
        const guest_addr f = t.fx.a;
        t.fx.set_floor(f, 10.0f);
        t.g.writef32(f + FM_Y, c.y);
        t.g.write8(f + F02_HIT_VALUE, 7);
        t.show(0, 0, c.end);
        t.g.call_cdecl(gfn::fighter02_air_recover_56, {f});
        if (std::isnan(c.y_after))
            EXPECT_TRUE(std::isnan(t.fx.f32(f, FM_Y)));
        else
            EXPECT_EQ(t.fx.f32(f, FM_Y), c.y_after);
        EXPECT_EQ(t.fakes.count("fighter_face_and_neutral"), c.neutral);
        EXPECT_EQ(t.fx.u8(f, F02_HIT_VALUE), c.neutral ? 0 : 7);
    }
}

TEST(fighter02_dash_grabs, landing)
{
    for (uint8_t kind : {0, 8}) {
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.write8(f + FM_SUPER_KIND, kind);
        t.fx.set_floor(f, 2.0f);
        t.g.writef32(f + FM_VX, 5.0f);
        t.g.write8(f + FM_GROUND, 2);
        t.g.call_cdecl(gfn::fighter02_landing_57, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB), 1);
        EXPECT_EQ(t.fx.f32(f, FM_Y), 2.0f);
        EXPECT_EQ(t.fx.f32(f, FM_VX), 0.0f);
        EXPECT_EQ(t.fx.u8(f, FM_GROUND), 0);
        EXPECT_EQ(t.fakes["fighter_meter_gain"].call(0).args, (std::vector<uint32_t>{f, 10}));
        EXPECT_EQ(t.anim.sets, (Sets{{15, (uint8_t)(kind == 8 ? 61 : 22)}}));
        EXPECT_EQ(t.fakes["fighter_stun_gauge_set"].call(0).args, (std::vector<uint32_t>{f, 10, 30, 60}));
    }
}

TEST(fighter02_dash_grabs, dash_start_up_and_launch)
{
    // Start-up frames (+353 set): a grab connects at phase 4.
    {
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.write8(f + FM_SUB, 1);
        t.g.write8(f + FM_SUB2, 3);
        t.show(0, 1, false);
        t.g.write8(f + FM_FRAME17, 1);
        t.fakes.script("hit_throw_check", {0, t.fx.b});
        t.g.call_cdecl(gfn::fighter02_grab_dash_start_58, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB), 1);
        EXPECT_EQ(t.anim.steps, 1);
        EXPECT_EQ(guest_ld16(f + F02_COUNTDOWN), 2);
        std::vector<uint32_t> offset;
        t.fakes.on_call("effect_spawn_near_fighter", [&](const FakeCall& k) {
            offset = {guest_ld32(k.args.at(1)), guest_ld32(k.args.at(1) + 4)};
        });
        t.fakes.clear_order();
        t.g.call_cdecl(gfn::fighter02_grab_dash_start_58, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB), 4);
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), 0);
        EXPECT_EQ(t.fx.u8(f, FM_THROW_ID), 0xC5);
        EXPECT_EQ(offset, (std::vector<uint32_t>{0xC312AAAB, 0x432B6DB7}));
        EXPECT_EQ(t.anim.sets, (Sets{{15, 24}}));
        EXPECT_EQ(t.fakes["fighter_grab_connect_2"].call(0).args, (std::vector<uint32_t>{f, t.fx.b}));
        EXPECT_EQ(trace_of(t.fakes.order(),
                           {"effect_spawn_near_fighter", "camera_fighter_request", "fighter_grab_connect_2"}),
                  (std::vector<std::string>{"effect_spawn_near_fighter", "camera_fighter_request",
                                            "fighter_grab_connect_2"}));
    }
    // The first frame without the mark launches by mode, super kind, facing
    // and button, without a step or a grab test.
    static const struct {
        uint8_t mode, kind, facing, button;
        uint32_t vx, ax;
        uint16_t timer;
    } cases[] = {
        {0, 0, 1, 0, 0x40BAAAAB, 0x3C555555, 11},
        {0, 0, 0, 1, 0xC0BAAAAB, 0xBC555555, 12},
        {0, 8, 1, 1, 0x40A00000, 0, 12},
        {0, 8, 0, 0, 0xC0A00000, 0, 11},
        {0x80, 8, 1, 0, 0x40555555, 0x3C555555, 21},
        {0x80, 0, 0, 1, 0xC0555555, 0xBC555555, 22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << (int)c.mode << " kind " << (int)c.kind << " facing "
                                        << (int)c.facing << " button " << (int)c.button);
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.write_table32(F02_DASH_TIMERS, {11 | (12 << 16), 21 | (22 << 16)});
        t.g.write8(f + F02_MODE, c.mode);
        t.g.write8(f + FM_SUPER_KIND, c.kind);
        t.fx.set_facing(f, c.facing);
        t.g.write8(f + FM_CMD_STRENGTH, c.button);
        t.g.writef32(f + FM_AX, 9.0f);
        t.fakes.script("hit_throw_check", {t.fx.b});
        t.g.call_cdecl(gfn::fighter02_grab_dash_start_58, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB), 1);
        EXPECT_EQ(guest_ld32(f + FM_VX), c.vx);
        EXPECT_EQ(guest_ld32(f + FM_AX), c.ax);
        EXPECT_EQ(guest_ld16(f + FM_TIMER), c.timer);
        EXPECT_EQ(t.anim.steps, 0);
        EXPECT_EQ(t.fakes.count("hit_throw_check"), 0u);
    }
}

TEST(fighter02_dash_grabs, dash_run)
{
    static const struct {
        const char* what;
        uint16_t timer;
        uint8_t facing, edges;
        int target_frame; // 0: none
        int frames;
        uint8_t sub;
        uint16_t timer_after, edge_flag;
        bool ended;
    } cases[] = {
        {"timer 3, two frames", 3, 1, 0, 0, 2, 2, 1, 0, false},
        {"timer 3 ends on the third", 3, 1, 0, 0, 3, 3, 0, 0, true},
        {"edge ahead ends at once", 3, 1, 1, 0, 1, 3, 3, 1, true},
        {"edge ahead, facing 0", 3, 0, 2, 0, 1, 3, 3, 1, true},
        {"edge behind does not", 3, 1, 2, 0, 1, 2, 2, 0, false},
        {"grab on the second frame", 3, 1, 0, 2, 2, 5, 2, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.write8(f + FM_SUB, 2);
        t.g.write8(f + FM_SUB2, 7);
        t.g.write16(f + FM_TIMER, c.timer);
        t.fx.set_facing(f, c.facing);
        t.g.write8(f + F02_EDGES, c.edges);
        t.g.write16(f + F02_DASH_EDGE, 9);
        t.g.writef32(f + FM_VX, 2.0f);
        t.g.writef32(f + FM_VY, 2.0f);
        std::vector<uint32_t> targets(c.frames, 0);
        if (c.target_frame)
            targets[c.target_frame - 1] = t.fx.b;
        t.fakes.script("hit_throw_check", targets);
        for (int i = 0; i < c.frames; i++)
            t.g.call_cdecl(gfn::fighter02_grab_dash_run_59, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB), c.sub);
        EXPECT_EQ(guest_ld16(f + FM_TIMER), c.timer_after);
        EXPECT_EQ(t.fx.f32(f, FM_X), 2.0f * c.frames);
        EXPECT_EQ(t.fx.f32(f, FM_Y), 0.0f) << "the run moves horizontally only";
        EXPECT_EQ(t.fakes.count("fighter_spawn_ground_trail"), (size_t)c.frames);
        if (c.target_frame) {
            EXPECT_EQ(t.fx.u8(f, FM_SUB2), 0);
            EXPECT_EQ(t.fx.u8(f, FM_THROW_ID), 0xC6);
            EXPECT_EQ(t.anim.sets, (Sets{{15, 29}}));
        } else {
            EXPECT_EQ(guest_ld16(f + F02_DASH_EDGE), c.edge_flag);
            EXPECT_EQ(t.anim.sets, (c.ended ? Sets{{15, 23}} : Sets{}));
        }
    }
}

TEST(fighter02_dash_grabs, throw_hits_and_releases)
{
    static const struct {
        const char* what;
        GuestEntry state;
        uint8_t kind, button, tag;
        bool end;
        int attack; // -1: none
        bool link, reaction, applied;
        uint8_t sub2;
        Sets sets;
    } cases[] = {
        {"61 tag", gfn::fighter02_throw_hit_61, 0, 1, 1, false, 64, true, false, true, 0, {}},
        {"61 tag, kind 3", gfn::fighter02_throw_hit_61, 3, 1, 1, false, 64, true, false, true, 0, {}},
        {"61 tag, button 0", gfn::fighter02_throw_hit_61, 0, 0, 0x80, false, 63, true, false, true, 0, {}},
        {"61 no tag", gfn::fighter02_throw_hit_61, 0, 0, 0, false, -1, false, false, false, 0, {}},
        {"61 end first", gfn::fighter02_throw_hit_61, 0, 0, 1, true, -1, false, false, false, 1, {{15, 26}}},
        {"64 waits", gfn::fighter02_throw_hop_64, 0, 1, 1, false, -1, false, false, false, 0, {}},
        {"64 end releases", gfn::fighter02_throw_hop_64, 0, 1, 0, true, 66, true, true, false, 1, {{15, 33}}},
        {"64 kind 3", gfn::fighter02_throw_hop_64, 3, 0, 0, true, 66, true, true, false, 1, {{15, 33}}},
        {"64 button 0", gfn::fighter02_throw_hop_64, 0, 0, 0, true, 65, true, true, false, 1, {{15, 33}}},
        {"68 tag releases", gfn::fighter02_throw_hit_68, 0, 1, 1, false, 68, true, true, false, 0, {}},
        {"68 kind 3", gfn::fighter02_throw_hit_68, 3, 0, 1, false, 68, true, true, false, 0, {}},
        {"68 end hops", gfn::fighter02_throw_hit_68, 0, 1, 1, true, -1, false, false, false, 1, {{15, 33}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        F02 t;
        const guest_addr f = t.fx.a, held = t.fx.b;
        t.g.write8(f + FM_SUPER_KIND, c.kind);
        t.g.write8(f + FM_CMD_STRENGTH, c.button);
        t.g.write8(f + FM_ATTACK, 0x66);
        t.g.write8(held + FM_ATTACK, 0x66);
        t.g.writef32(F02_THROW_SHIFT, 12.5f);
        t.g.writef32(f + FM_X, 50.0f);
        t.show(c.tag, 0, c.end);
        t.g.call_cdecl(c.state, {f});
        EXPECT_EQ(t.fx.u8(f, F02_THROW_MARK_D), 3);
        EXPECT_EQ(t.fx.u8(f, FM_ATTACK), c.attack < 0 ? 0x66 : c.attack);
        EXPECT_EQ(t.fx.u8(held, FM_ATTACK), c.attack < 0 ? 0x66 : c.attack);
        EXPECT_EQ(guest_ld32(held + FM_THROWER), c.link ? f : 0u);
        EXPECT_EQ(t.fx.u8(held, FM_RELEASE), c.reaction ? 2 : 0);
        EXPECT_EQ(t.fakes.count("hit_apply_attacker_entry"), c.applied ? 1u : 0u);
        EXPECT_EQ(t.fakes.count("sound_play_hit48_on_target"), c.applied ? 1u : 0u);
        if (c.applied)
            EXPECT_EQ(guest_ld8(F02_CAMERA_EFFECT), 1);
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), c.sub2);
        EXPECT_EQ(t.anim.sets, c.sets);
        if (c.attack >= 0 && !c.end)
            EXPECT_EQ(t.fx.u8(f, FM_TAG), 0);
        const bool hop = c.end && c.state.addr != gfn::fighter02_throw_hit_61.addr;
        EXPECT_EQ(guest_ld32(f + FM_VX), hop ? 0xC0BAAAABu : 0u) << "facing 1: the hop goes back";
        EXPECT_EQ(guest_ld32(f + FM_AX), hop ? 0x3DD55555u : 0u);
        EXPECT_EQ(guest_ld32(f + FM_VY), hop ? 0x414DB6DBu : 0u);
        EXPECT_EQ(t.fx.f32(f, FM_X), c.end && !hop ? 62.5f : 50.0f);
    }
}

TEST(fighter02_dash_grabs, facing_0_mirrors_the_x_members)
{
    F02 t;
    const guest_addr f = t.fx.a;
    t.fx.set_facing(f, 0);
    t.g.writef32(F02_THROW_SHIFT, 12.5f);
    t.g.writef32(f + FM_X, 50.0f);
    t.show(0, 0, true);
    t.g.call_cdecl(gfn::fighter02_throw_hit_61, {f});
    EXPECT_EQ(t.fx.f32(f, FM_X), 37.5f);
    t.show(0, 0, true);
    t.g.call_cdecl(gfn::fighter02_throw_hit_68, {f});
    EXPECT_EQ(guest_ld32(f + FM_VX), 0x40BAAAABu);
    EXPECT_EQ(guest_ld32(f + FM_AX), 0xBDD55555u);
}

TEST(fighter02_dash_grabs, launches_and_rise)
{
    static const struct {
        GuestEntry state;
        uint8_t facing, button, tag;
        bool end;
        bool launched;
        float vx, ax, vy, ay;
        Sets sets;
    } cases[] = {
        {gfn::fighter02_throw_launch_62, 1, 0, 1, false, true, 2.0f, -0.5f, 6.0f, -1.5f, {}},
        {gfn::fighter02_throw_launch_62, 0, 1, 1, false, true, -4.0f, -0.5f, 3.0f, -3.0f, {}},
        {gfn::fighter02_throw_launch_62, 1, 1, 0, true, false, 0, 0, 0, 0, {}},
        {gfn::fighter02_throw_launch_67, 1, 0, 1, false, false, 0, 0, 0, 0, {}},
        {gfn::fighter02_throw_launch_67, 0, 1, 0, true, true, 8.0f, -1.0f, 1.5f, 0.0f, {{15, 31}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.state.addr << std::dec << " facing " << (int)c.facing
                                        << " button " << (int)c.button);
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.writef32(F02_LEAP_SCALE_X, 0.5f);
        t.g.writef32(F02_LEAP_SCALE_Y, 1.5f);
        t.g.write_table32(F02_THROW_ROWS_FIRST, {4, (uint32_t)-1, 4, (uint32_t)-1, 8, 1, 2, (uint32_t)-2});
        t.g.write_table32(F02_THROW_ROWS_SECOND, {0, 0, 0, 0, (uint32_t)-16, 2, 1, 0});
        t.fx.set_facing(f, c.facing);
        t.g.write8(f + FM_CMD_STRENGTH, c.button);
        t.show(c.tag, 0, c.end);
        t.g.call_cdecl(c.state, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), c.launched ? 1 : 0);
        EXPECT_EQ(t.fx.f32(f, FM_VX), c.vx);
        EXPECT_EQ(t.fx.f32(f, FM_AX), c.ax);
        EXPECT_EQ(t.fx.f32(f, FM_VY), c.vy);
        EXPECT_EQ(t.fx.f32(f, FM_AY), c.ay);
        EXPECT_EQ(t.anim.sets, c.sets);
    }
    // The rise: a greater vy keeps rising; equal, smaller or NaN descends.
    static const struct {
        float vy;
        bool descends;
    } rises[] = {{2.5f, false}, {2.0f, true}, {-1.0f, true}, {NAN, true}};
    for (const auto& r : rises) {
        for (uint8_t facing : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "vy " << r.vy << " facing " << (int)facing);
            F02 t;
            const guest_addr f = t.fx.a;
            t.g.writef32(F02_APEX_VY, 2.0f);
            t.g.writef32(F02_DESCENT_SCALE, 0.25f);
            t.g.write_table32(F02_THROW_DESCENT, {(uint32_t)(12 | (uint32_t)(uint16_t)-20 << 16)});
            t.g.write8(f + FM_CMD_STRENGTH, 1);
            t.fx.set_facing(f, facing);
            t.g.writef32(f + FM_VY, r.vy); // no acceleration: the step keeps vy
            t.g.writef32(f + FM_VX, 1.0f);
            t.g.call_cdecl(gfn::fighter02_throw_rise_63, {f});
            EXPECT_EQ(t.fx.u8(f, FM_SUB2), r.descends ? 1 : 0);
            EXPECT_EQ(t.fx.f32(f, FM_VX), r.descends ? (facing ? -5.0f : 5.0f) : 1.0f);
        }
    }
}

TEST(fighter02_dash_grabs, holds)
{
    for (bool second : {false, true}) {
        for (bool end : {false, true}) {
            F02 t;
            const guest_addr f = t.fx.a;
            t.show(0, 0, end);
            t.g.call_cdecl(second ? gfn::fighter02_anim_next_66 : gfn::fighter02_throw_hold_60, {f});
            EXPECT_EQ(t.fx.u8(f, F02_THROW_MARK_D), 3);
            EXPECT_EQ(t.fx.u8(f, FM_SUB2), end ? 1 : 0);
            EXPECT_EQ(t.anim.sets, (end ? Sets{{15, (uint8_t)(second ? 30 : 25)}} : Sets{}));
        }
    }
}

TEST(fighter02_dash_grabs, command_strength_2_takes_the_last_row)
{
    // The library can latch strength 2; the two-row tables give it row 1 and
    // never the data after them.
    for (uint8_t button : {1, 2, 0xFF}) {
        SCOPED_TRACE((int)button);
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.write8(f + FM_CMD_STRENGTH, button);
        // Dash timer.
        t.g.write_table32(F02_DASH_TIMERS, {11 | (12 << 16), 21 | (22 << 16)});
        t.g.call_cdecl(gfn::fighter02_grab_dash_start_58, {f});
        EXPECT_EQ(guest_ld16(f + FM_TIMER), 12);
        // Launch rows (the row after them is poisoned).
        t.g.writef32(F02_LEAP_SCALE_X, 1.0f);
        t.g.writef32(F02_LEAP_SCALE_Y, 1.0f);
        t.g.write_table32(F02_THROW_ROWS_SECOND, {0, 0, 0, 0, 3, 0, 0, 0, 999, 999, 999, 999});
        t.show(0, 0, true);
        t.g.call_cdecl(gfn::fighter02_throw_launch_67, {f});
        EXPECT_EQ(t.fx.f32(f, FM_VX), 3.0f);
        // The first leap of the grab-and-throw sequences, likewise.
        t.g.write_table32(F02_LEAP_ROWS_FIRST, {0, 0, 0, 5, 0, 0, 999, 999, 999});
        t.g.writef32(F02_LEAP_TURN_X, 1000.0f);
        t.show(0, 0, true);
        t.g.call_cdecl(gfn::fighter02_throw_leap_45, {f});
        EXPECT_EQ(t.fx.f32(f, FM_VX), 5.0f);
    }
}

} // namespace
