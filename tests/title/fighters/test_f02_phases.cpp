// Fighter 2: the phases of the mode-switch super, the attack-object special,
// the rising super, the one-level super and the leap attack.
#include <cmath>

#include <gtest/gtest.h>

#include "tests/kit/title/fighters/fighter_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/fighter02/fighter02.h"

namespace {

using Sets = std::vector<std::pair<uint8_t, uint8_t>>;

struct F02 {
    TitleGuest g;
    FighterFixture fx{g, 2};
    ServiceFakes fakes{g};
    FighterAnimScript anim{g, {}};
    F02() { fighter_service_fakes(fakes); }
    void show(uint8_t b0, uint8_t tag, uint8_t b11, bool end)
    {
        anim.script(0x38, 0, {{0, 0, 0, 0, false}, {b0, tag, b11, 0, end}});
        g.call_cdecl(gfn::anim_fighter_set, {fx.a, 0x38, 0});
        anim.sets.clear();
        anim.steps = 0;
    }
};

TEST(fighter02_phases, entries)
{
    static const struct {
        const char* what;
        GuestEntry entry;
        uint8_t kind;
        int attack;
        uint8_t anim, ground, jump_after;
        float y;
        size_t floor_fx, colours, meter;
        uint32_t vx; // facing 0
    } cases[] = {
        {"mode super", gfn::fighter02_mode_super_entry_107, 0, -1, 14, 0, 0, 4.0f, 1, 0, 0, 0},
        {"object special", gfn::fighter02_object_special_entry_109, 0, 43, 9, 0, 0, 4.0f, 2, 0, 1, 0},
        {"rising super", gfn::fighter02_rising_super_entry_112, 6, 40, 11, 0, 0, 4.0f, 1, 0, 0, 0},
        {"one-level super keeps the jump phase", gfn::fighter02_flash_super_entry_116, 0, 58, 16, 0, 3, 4.0f, 1, 1, 0,
         0},
        {"leap", gfn::fighter02_leap_entry_118, 0, 54, 6, 2, 3, 9.0f, 0, 1, 0, 0xC162AAAB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        F02 t;
        const guest_addr f = t.fx.a;
        t.fx.set_facing(f, 0);
        t.fx.set_floor(f, 4.0f);
        t.g.writef32(f + FM_Y, 9.0f);
        t.g.write8(f + FM_JUMP, 3);
        t.g.write8(f + FM_GROUND, 1);
        t.g.write8(f + FM_SUPER_KIND, c.kind);
        t.g.write8(f + FM_ATTACK, 0x66);
        t.g.call_cdecl(c.entry, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB), 1);
        EXPECT_EQ(t.fx.u8(f, FM_ATTACK), c.attack < 0 ? 0x66 : c.attack);
        EXPECT_EQ(t.fx.moves(f), c.attack < 0 ? 0 : 1);
        EXPECT_EQ(t.anim.sets, (Sets{{21, c.anim}}));
        EXPECT_EQ(t.fx.u8(f, FM_GROUND), c.ground);
        EXPECT_EQ(t.fx.u8(f, FM_JUMP), c.jump_after);
        EXPECT_EQ(t.fx.f32(f, FM_Y), c.y);
        EXPECT_EQ(t.fakes.count("fighter_spawn_floor_effect"), c.floor_fx);
        EXPECT_EQ(t.fakes.count("object_color_effect_update"), c.colours);
        EXPECT_EQ(t.fakes.count("fighter_meter_gain"), c.meter);
        EXPECT_EQ(guest_ld32(f + FM_VX), c.vx);
        EXPECT_EQ(t.fx.u8(f, FM_KIND6_VALUE), c.kind == 6 ? 0xFF : 0);
    }
}

TEST(fighter02_phases, mode_switch)
{
    static const struct {
        uint8_t before, after;
    } cases[] = {{0, 0x80}, {0x80, 0}, {0x01, 0}};
    for (const auto& c : cases) {
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.write8(f + F02_MODE, c.before);
        t.show(0, 0, 0, false);
        t.g.call_cdecl(gfn::fighter02_mode_super_start_108, {f});
        EXPECT_EQ(t.fx.u8(f, F02_MODE), c.before);
        t.show(0, 0, 0, true);
        t.g.call_cdecl(gfn::fighter02_mode_super_start_108, {f});
        EXPECT_EQ(t.fx.u8(f, F02_MODE), c.after);
        EXPECT_EQ(t.fx.u8(f, FM_SUB), 1);
        EXPECT_EQ(t.anim.sets, (Sets{{21, 15}}));
        ASSERT_EQ(t.fakes.count("fighter_super_start"), 1u);
        EXPECT_EQ(t.fakes["fighter_super_start"].call(0).args.at(2), 1u);
    }
}

TEST(fighter02_phases, attack_object)
{
    for (bool pool_full : {false, true}) {
        SCOPED_TRACE(pool_full);
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.write8(f + F02_OBJECT_DONE, 1);
        t.fakes.script("fighter02_fxb_spawn_2", {pool_full ? 0u : 0x700000u});
        t.show(0, 0, 0, false);
        t.g.call_cdecl(gfn::fighter02_object_special_spawn_110, {f});
        EXPECT_EQ(t.fakes.count("fighter02_fxb_spawn_2"), 0u);
        t.show(0, 1, 0, false);
        t.g.call_cdecl(gfn::fighter02_object_special_spawn_110, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB), 1);
        EXPECT_EQ(t.fx.u8(f, F02_OBJECT_DONE), 0);
        EXPECT_EQ(t.fx.u8(f, FM_TAG), 0);
        EXPECT_EQ(t.fakes.count("fighter_end_action"), pool_full ? 1u : 0u);
    }
    // The wait: steps (and returns the step's al) until the report.
    F02 t;
    const guest_addr f = t.fx.a;
    t.anim.script(0x38, 0, {{0, 0, 0, 0, true}});
    t.g.call_cdecl(gfn::anim_fighter_set, {f, 0x38, 0});
    t.anim.sets.clear();
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter02_object_special_wait_111, {f}) & 0xFF, 0x80u);
    EXPECT_EQ(t.fx.u8(f, FM_SUB), 0);
    t.g.write8(f + F02_OBJECT_DONE, 1);
    const int steps = t.anim.steps;
    t.g.call_cdecl(gfn::fighter02_object_special_wait_111, {f});
    EXPECT_EQ(t.fx.u8(f, FM_SUB), 1);
    EXPECT_EQ(t.anim.steps, steps);
    EXPECT_EQ(t.anim.sets, (Sets{{21, 10}}));
}

TEST(fighter02_phases, rising_super)
{
    // Start-up: values kept every frame, the launch at the animation's end.
    for (uint8_t kind : {0, 6}) {
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.write8(f + FM_SUPER_KIND, kind);
        t.g.write8(f + FM_KIND6_VALUE, 0xFF);
        t.g.writef32(f + FM_VX, 1.0f);
        t.show(0, 0, 0, false);
        t.g.call_cdecl(gfn::fighter02_rising_super_start_113, {f});
        EXPECT_EQ(t.fx.u8(f, FM_KIND6_COUNT), kind == 6 ? 2 : 0);
        EXPECT_EQ(t.fx.u8(f, FM_FLASH_COUNT), 2);
        EXPECT_EQ(t.fx.u8(f, FM_SUB), 0);
        t.show(0, 0, 0, true);
        t.g.call_cdecl(gfn::fighter02_rising_super_start_113, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB), 1);
        EXPECT_EQ(t.fx.u8(f, FM_KIND6_VALUE), 0);
        EXPECT_EQ(t.fx.u8(f, FM_KIND6_COUNT), 0);
        EXPECT_EQ(t.fx.u8(f, FM_ATTACK), 40);
        EXPECT_EQ(guest_ld32(f + FM_VY), 0x42092492u);
        EXPECT_EQ(t.fx.f32(f, FM_VX), 1.0f);
        EXPECT_EQ(t.anim.sets, (Sets{{21, 12}}));
    }
    // Flight: frame byte 11 holds; the apex strictly below the threshold; the
    // tag arms its own entry.
    static const struct {
        const char* what;
        uint8_t hold, tag;
        float vy, ay;
        float y_after;
        bool apex;
        int attack;
    } cases[] = {
        {"rising", 0, 0, 3.0f, -0.5f, 13.0f, false, -1},
        {"held in place", 5, 0, 3.0f, -0.5f, 10.0f, false, -1},
        {"reaches the apex", 0, 0, 2.5f, -1.0f, 12.5f, true, -1},
        {"held at a low speed", 5, 0, 1.0f, 0.0f, 10.0f, true, -1},
        {"vy on the threshold", 0, 0, 2.5f, -0.5f, 12.5f, false, -1},
        {"NaN speed", 0, 0, NAN, 0.0f, NAN, false, -1},
        {"tag arms", 0, 44, 3.0f, 0.0f, 13.0f, false, 44},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.writef32(F02_APEX_VY, 2.0f);
        t.g.writef32(f + FM_Y, 10.0f);
        t.g.writef32(f + FM_VY, c.vy);
        t.g.writef32(f + FM_AY, c.ay);
        t.g.write8(f + FM_FRAME11, c.hold);
        t.g.write8(f + FM_TAG, c.tag);
        t.g.write8(f + FM_ATTACK, 0x66);
        t.g.write8(f + FM_SUPER_VALUE, 3);
        t.g.call_cdecl(gfn::fighter02_rising_super_flight_114, {f});
        if (std::isnan(c.y_after))
            EXPECT_TRUE(std::isnan(t.fx.f32(f, FM_Y)));
        else
            EXPECT_EQ(t.fx.f32(f, FM_Y), c.y_after);
        EXPECT_EQ(t.fx.u8(f, FM_GROUND), c.hold ? 0 : 2);
        EXPECT_EQ(t.fx.u8(f, FM_SUB), c.apex ? 1 : 0);
        EXPECT_EQ(t.fx.u8(f, FM_SUPER_VALUE), c.apex ? 0 : 3);
        EXPECT_EQ(t.fx.u8(f, FM_SUPER_COUNT), c.apex ? 0 : 5);
        if (c.apex) {
            EXPECT_EQ(guest_ld32(f + FM_VY), 0xC1092492u);
            EXPECT_EQ(t.anim.sets, (Sets{{21, 13}}));
        }
        EXPECT_EQ(t.fx.u8(f, FM_ATTACK), c.attack < 0 ? 0x66 : c.attack);
        EXPECT_EQ(t.anim.steps, 1);
    }
}

TEST(fighter02_phases, apex_and_tag_on_one_frame)
{
    // The apex sets 21/13 first; the tag test then reads that animation's
    // first frame.
    F02 t;
    const guest_addr f = t.fx.a;
    t.g.writef32(F02_APEX_VY, 2.0f);
    t.g.writef32(f + FM_VY, 1.0f);
    t.g.write8(f + FM_TAG, 44);
    t.anim.script(21, 13, {{0, 47, 0, 0, false}, {0, 0, 0, 0, false}});
    t.g.call_cdecl(gfn::fighter02_rising_super_flight_114, {f});
    EXPECT_EQ(t.fx.u8(f, FM_ATTACK), 47);
}

TEST(fighter02_phases, landings)
{
    // 115 plays the impact before its animation, 119 after.
    static const struct {
        GuestEntry state;
        bool floor;
        uint8_t group, index;
        int steps;
        bool set_before_impact;
    } cases[] = {
        {gfn::fighter02_air_land_115, false, 0, 0, 1, false},
        {gfn::fighter02_air_land_115, true, 1, 3, 0, false},
        {gfn::fighter02_air_land_119, false, 0, 0, 1, false},
        {gfn::fighter02_air_land_119, true, 20, 0, 1, true},
    };
    for (const auto& c : cases) {
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.writef32(f + FM_VY, -1.0f);
        t.g.write8(f + FM_ANIM, 0x77);
        t.fakes.script("fighter_reached_floor", {c.floor ? 1u : 0u});
        int group_at_impact = -1;
        t.fakes.on_call("fighter_spawn_floor_impact",
                        [&](const FakeCall&) { group_at_impact = guest_ld8(f + FM_ANIM); });
        t.g.call_cdecl(c.state, {f});
        EXPECT_EQ(t.anim.steps, c.steps);
        EXPECT_EQ(t.fx.f32(f, FM_Y), -1.0f);
        EXPECT_EQ(t.fx.u8(f, FM_SUB), c.floor ? 1 : 0);
        if (c.floor) {
            EXPECT_EQ(t.anim.sets, (Sets{{c.group, c.index}}));
            EXPECT_EQ(group_at_impact, c.set_before_impact ? c.group : 0x77);
        } else {
            EXPECT_EQ(group_at_impact, -1);
        }
    }
}

TEST(fighter02_phases, one_level_super)
{
    static const struct {
        uint8_t b0, b11;
        bool end;
        size_t super, sound, ended;
    } cases[] = {{1, 1, false, 1, 1, 0}, {0, 1, false, 0, 1, 0}, {1, 0, false, 1, 0, 0}, {1, 1, true, 0, 0, 1}};
    for (const auto& c : cases) {
        F02 t;
        const guest_addr f = t.fx.a;
        std::vector<uint32_t> offset;
        t.fakes.on_call("fighter_super_start_b", [&](const FakeCall& k) {
            offset = {guest_ld32(k.args.at(1)), guest_ld32(k.args.at(1) + 4)};
        });
        t.show(c.b0, 0, c.b11, c.end);
        t.g.call_cdecl(gfn::fighter02_flash_super_117, {f});
        EXPECT_EQ(t.fakes.count("fighter_super_start_b"), c.super);
        if (c.super)
            EXPECT_EQ(offset, (std::vector<uint32_t>{0x42855555, 0x434DB6DB}));
        EXPECT_EQ(t.fakes.count("sound_play_at_object"), c.sound);
        EXPECT_EQ(t.fakes.count("fighter_end_action"), c.ended);
        EXPECT_EQ(t.fx.u8(f, FM_FRAME0), c.end ? c.b0 : 0);
    }
}

} // namespace
