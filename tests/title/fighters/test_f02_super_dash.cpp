// Fighter 2: the super dash grab and the hold after it.
#include <gtest/gtest.h>

#include "tests/title/fighters/f02_grab_fixture.h"

namespace {

using Sets = std::vector<std::pair<uint8_t, uint8_t>>;

using F02 = F02Grab<0x3B>;

TEST(fighter02_super_dash, start)
{
    for (uint8_t kind : {0, 6}) {
        for (uint8_t facing : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "kind " << (int)kind << " facing " << (int)facing);
            F02 t;
            const guest_addr f = t.fx.a;
            t.g.write8(f + FM_SUPER_KIND, kind);
            t.fx.set_facing(f, facing);
            t.fx.set_floor(f, 3.0f);
            t.g.call_cdecl(gfn::fighter02_super_dash_start_69, {f});
            EXPECT_EQ(t.fx.u8(f, FM_KIND6_VALUE), kind == 6 ? 0xFF : 0);
            EXPECT_EQ(t.fx.u8(f, FM_KIND6_COUNT), kind == 6 ? 0x10 : 0);
            EXPECT_EQ(t.fx.u8(f, FM_SUB), 1);
            EXPECT_EQ(t.fx.f32(f, FM_Y), 3.0f);
            EXPECT_EQ(guest_ld32(f + FM_VX), facing ? 0x40D55555u : 0xC0D55555u);
            EXPECT_EQ(guest_ld32(f + FM_AX), facing ? 0xBDD55555u : 0x3DD55555u);
            EXPECT_EQ(guest_ld16(f + FM_TIMER), 40);
            EXPECT_EQ(t.anim.sets, (Sets{{15, 35}}));
            EXPECT_EQ(t.fakes["fighter_stun_gauge_set"].call(0).args, (std::vector<uint32_t>{f, 10, 50, 60}));
        }
    }
}

TEST(fighter02_super_dash, run)
{
    static const struct {
        const char* what;
        uint8_t tag, b17, kind, edges;
        uint16_t timer;
        bool target;
        // expected
        bool super;
        int steps;
        float x;
        uint8_t sub, kind6_count;
        uint16_t timer_after;
        Sets sets;
    } cases[] = {
        {"positive tag starts the super", 0x05, 0, 6, 0, 9, true, true, 0, 0.0f, 1, 0, 9, {}},
        {"negative tag, kind 6", 0x85, 0, 6, 0, 9, false, false, 1, 2.0f, 1, 2, 8, {}},
        {"negative tag, other kind", 0x85, 0, 1, 0, 9, false, false, 1, 2.0f, 1, 0, 8, {}},
        {"standing frame does not move", 0, 1, 0, 0, 9, false, false, 1, 0.0f, 1, 7, 8, {}},
        {"grab", 0, 0, 0, 0, 9, true, false, 1, 2.0f, 2, 7, 9, {{15, 37}}},
        {"timer ends", 0, 0, 0, 0, 1, false, false, 1, 2.0f, 3, 7, 0, {{15, 36}}},
        {"edge ahead ends", 0, 0, 0, 1, 9, false, false, 1, 2.0f, 3, 7, 9, {{15, 36}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.write8(f + FM_SUB, 1);
        t.g.write8(f + FM_SUB2, 5);
        t.g.write8(f + FM_SUPER_KIND, c.kind);
        t.g.write8(f + F02_EDGES, c.edges);
        t.g.write16(f + FM_TIMER, c.timer);
        t.g.write8(f + FM_KIND6_VALUE, 7);
        t.g.write8(f + FM_KIND6_COUNT, 7);
        t.g.writef32(f + FM_VX, 2.0f);
        t.mark(c.tag, c.b17);
        t.fakes.script("hit_throw_check", {c.target ? t.fx.b : 0u});
        std::vector<uint32_t> offset;
        t.fakes.on_call("fighter_super_start", [&](const FakeCall& k) {
            offset = {guest_ld32(k.args.at(1)), guest_ld32(k.args.at(1) + 4), k.args.at(2)};
        });
        t.g.call_cdecl(gfn::fighter02_super_dash_run_70, {f});
        EXPECT_EQ(guest_ld16(f + F02_COUNTDOWN), 2);
        EXPECT_EQ(t.fx.u8(f, FM_FLASH_COUNT), 2);
        EXPECT_EQ(t.fx.u8(f, FM_SUPER_COUNT), 5);
        EXPECT_EQ(t.fakes.count("fighter_super_start"), c.super ? 1u : 0u);
        if (c.super) {
            EXPECT_EQ(offset, (std::vector<uint32_t>{0xC2200000, 0x431A4925, 1}));
            EXPECT_EQ(t.fx.u8(f, FM_KIND6_VALUE), 0);
            EXPECT_EQ(t.fx.u8(f, FM_TAG), 0);
            EXPECT_EQ(t.fakes.count("hit_throw_check"), 0u);
        } else {
            EXPECT_EQ(t.fx.u8(f, FM_KIND6_VALUE), 7);
        }
        EXPECT_EQ(t.anim.steps, c.steps);
        EXPECT_EQ(t.fx.f32(f, FM_X), c.x);
        EXPECT_EQ(t.fx.u8(f, FM_SUB), c.sub);
        EXPECT_EQ(t.fx.u8(f, FM_KIND6_COUNT), c.kind6_count);
        EXPECT_EQ(guest_ld16(f + FM_TIMER), c.timer_after);
        EXPECT_EQ(t.anim.sets, c.sets);
        if (c.target && !c.super) {
            EXPECT_EQ(t.fx.u8(f, FM_SUB2), 0);
            EXPECT_EQ(t.fx.u8(f, FM_THROW_ID), 0xCA);
        }
    }
}

TEST(fighter02_super_dash, hold_hits)
{
    static const struct {
        const char* what;
        GuestEntry hit;
        uint8_t mode;
        int8_t mash;
        uint8_t attack;
        std::vector<std::string> order;
    } cases[] = {
        {"72, first mode",
         gfn::fighter02_hold_hit_72,
         0,
         0,
         69,
         {"sound_play_hit48_on_target", "effect_spawn_kind_at_fighter", "hit_apply_attacker_entry"}},
        {"72, second mode",
         gfn::fighter02_hold_hit_72,
         0x80,
         0,
         69,
         {"sound_play_hit48_on_target", "effect_spawn_limited_b", "sound_play_at_object", "hit_apply_attacker_entry"}},
        {"73",
         gfn::fighter02_hold_hit_73,
         0,
         9,
         70,
         {"sound_play_hit48_on_target", "effect_spawn_kind_at_fighter", "hit_apply_attacker_entry"}},
        {"75, mash 7",
         gfn::fighter02_hold_hit_75,
         0,
         7,
         73,
         {"hit_apply_attacker_entry", "effect_spawn_kind_at_fighter"}},
        {"75, mash -5",
         gfn::fighter02_hold_hit_75,
         0x80,
         -5,
         71,
         {"hit_apply_attacker_entry", "effect_spawn_limited_b", "sound_play_at_object"}},
        {"75, mash 16",
         gfn::fighter02_hold_hit_75,
         0,
         16,
         76,
         {"hit_apply_attacker_entry", "effect_spawn_kind_at_fighter"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        F02 t;
        const guest_addr f = t.fx.a, held = t.fx.b;
        t.g.write8(f + F02_MODE, c.mode);
        t.g.write8(f + F02_MASH, (uint8_t)c.mash);
        t.g.write8(f + F02_HIT_VALUE, 9);
        t.g.writef32(held + FM_X, 77.0f);
        t.fx.set_floor(f, 1.5f);
        std::vector<uint32_t> spot;
        t.fakes.on_call("effect_spawn_limited_b", [&](const FakeCall& k) {
            spot = {guest_ld32(k.args.at(0)), guest_ld32(k.args.at(0) + 4), k.args.at(1)};
        });
        t.fakes.on_call("effect_spawn_kind_at_fighter", [&](const FakeCall& k) {
            spot = {guest_ld32(k.args.at(1)), guest_ld32(k.args.at(1) + 4), k.args.at(2)};
        });
        t.show(1, 0, false);
        t.fakes.clear_order();
        t.g.call_cdecl(c.hit, {f});
        EXPECT_EQ(t.fx.u8(f, FM_ATTACK), c.attack);
        EXPECT_EQ(t.fx.u8(held, FM_ATTACK), c.attack);
        EXPECT_EQ(guest_ld32(held + FM_THROWER), f);
        EXPECT_EQ(t.fx.u8(f, FM_TAG), 0);
        EXPECT_EQ(
            trace_of(t.fakes.order(), {"sound_play_hit48_on_target", "effect_spawn_kind_at_fighter",
                                       "effect_spawn_limited_b", "sound_play_at_object", "hit_apply_attacker_entry"}),
            c.order);
        const bool is75 = c.hit.addr == gfn::fighter02_hold_hit_75.addr;
        EXPECT_EQ(t.fx.u8(f, F02_HIT_VALUE), is75 ? 0 : 9);
        if (c.mode)
            EXPECT_EQ(spot, (std::vector<uint32_t>{f32_bits(77.0f), f32_bits(1.5f), 1}));
        else
            EXPECT_EQ(spot, (std::vector<uint32_t>{is75 ? 0xC2D55555u : 0xC3200000u, 0, 2}));
    }
}

TEST(fighter02_super_dash, hold_stage_ends)
{
    static const struct {
        GuestEntry state;
        uint8_t anim;
        bool clears_mash;
        uint32_t vx, ax, vy, ay; // facing 1
        float x;                 // from 10 with a 2.5 shift
    } cases[] = {
        {gfn::fighter02_hold_next_71, 38, true, 0, 0, 0, 0, 10.0f},
        {gfn::fighter02_hold_hit_72, 39, false, 0, 0, 0, 0, 12.5f},
        {gfn::fighter02_hold_hit_73, 40, false, 0, 0, 0, 0, 12.5f},
        {gfn::fighter02_hold_jump_74, 41, false, 0x40BAAAAB, 0xBD555555, 0x41F89249, 0xBFAB6DB7, 10.0f},
        {gfn::fighter02_hold_hit_75, 4, false, 0, 0, 0, 0, 10.0f},
        {gfn::fighter02_hold_hit_76, 43, false, 0, 0, 0x41F89249, 0xBF2B6DB7, 10.0f},
        {gfn::fighter02_anim_next_79, 44, false, 0, 0, 0, 0, 10.0f},
        {gfn::fighter02_hold_impact_80, 14, false, 0, 0, 0, 0, 10.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.state.addr);
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.writef32(F02_THROW_SHIFT, 2.5f);
        t.g.writef32(f + FM_X, 10.0f);
        t.g.write8(f + F02_MASH, 6);
        t.g.writef32(f + FM_AX, 3.0f);
        t.show(0, 0, false);
        t.g.call_cdecl(c.state, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), 0);
        t.show(0, 0, true);
        t.g.call_cdecl(c.state, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), 1);
        EXPECT_EQ(t.anim.sets, (Sets{{15, c.anim}}));
        EXPECT_EQ(t.fx.u8(f, F02_MASH), c.clears_mash ? 0 : 6);
        EXPECT_EQ(t.fx.f32(f, FM_X), c.x);
        if (c.vy) {
            EXPECT_EQ(guest_ld32(f + FM_VX), c.vx);
            EXPECT_EQ(guest_ld32(f + FM_AX), c.ax);
            EXPECT_EQ(guest_ld32(f + FM_VY), c.vy);
            EXPECT_EQ(guest_ld32(f + FM_AY), c.ay);
        }
    }
}

TEST(fighter02_super_dash, reaction_17_and_the_tag_stage)
{
    {
        F02 t;
        const guest_addr f = t.fx.a;
        t.show(1, 0, false);
        t.g.call_cdecl(gfn::fighter02_hold_hit_76, {f});
        EXPECT_EQ(t.fx.u8(t.fx.b, FM_RELEASE), 17);
        EXPECT_EQ(t.fx.u8(t.fx.b, FM_ATTACK), 71);
        EXPECT_EQ(t.fakes.count("hit_apply_attacker_entry"), 0u);
    }
    static const struct {
        uint8_t tag;
        bool end;
        uint32_t eax;
        uint8_t sub2, mash;
    } cases[] = {{0, false, 0, 0, 6}, {3, false, 0, 1, 0}, {3, true, 0x80, 1, 0}, {0, true, 0x80, 0, 6}};
    for (const auto& c : cases) {
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.write8(f + F02_MASH, 6);
        t.anim.script(0x3B, 0, {{0, 0, 0, 0, c.end}});
        t.g.call_cdecl(gfn::anim_fighter_set, {f, 0x3B, 0});
        t.mark(c.tag, 0);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter02_hold_tag_77, {f}), c.eax);
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), c.sub2);
        EXPECT_EQ(t.fx.u8(f, F02_MASH), c.mash);
    }
}

TEST(fighter02_super_dash, air_catch)
{
    // gap = target y - y - lift, caught only when strictly below the reach.
    static const struct {
        float target_y;
        bool caught;
    } cases[] = {{34.0f, true}, {35.0f, false}, {40.0f, false}, {-100.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target_y);
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.writef32(F02_CATCH_LIFT, 5.0f);
        t.g.writef32(F02_CATCH_REACH, 10.0f);
        t.g.writef32(f + FM_Y, 20.0f);
        t.g.writef32(t.fx.b + FM_Y, c.target_y);
        t.g.call_cdecl(gfn::fighter02_air_catch_78, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), c.caught ? 1 : 0);
        EXPECT_EQ(t.fakes.count("fighter_grab_connect_2"), c.caught ? 1u : 0u);
        if (c.caught) {
            EXPECT_EQ(t.fx.u8(f, FM_THROW_ID), 0xCA);
            EXPECT_EQ(t.fakes["sound_character_play"].call(0).args, (std::vector<uint32_t>{f, 5}));
            EXPECT_EQ(t.anim.sets, (Sets{{15, 17}}));
        }
    }
}

TEST(fighter02_super_dash, impact_by_mode)
{
    for (uint8_t mode : {0, 0x80}) {
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.write8(f + F02_MODE, mode);
        t.mark(2, 0);
        t.g.call_cdecl(gfn::fighter02_hold_impact_80, {f});
        EXPECT_EQ(t.fakes.count("effect_spawn_limited_b"), 1u);
        EXPECT_EQ(t.fakes.count("effect_spawn_limited"), mode ? 1u : 0u);
        if (mode)
            EXPECT_EQ(t.fakes["effect_spawn_limited"].call(0).args.at(2), 4u);
        EXPECT_EQ(t.fakes["sound_play_at_object"].call(0).args, (std::vector<uint32_t>{f, mode ? 74u : 73u}));
    }
}

TEST(fighter02_super_dash, release_by_mash_count)
{
    static const struct {
        int8_t mash;
        uint8_t reaction, attack, hit_value;
    } cases[] = {{0, 10, 80, 32}, {7, 11, 81, 35}, {3, 10, 80, 33}, {-5, 9, 79, 30}, {15, 13, 83, 39}};
    for (const auto& c : cases) {
        SCOPED_TRACE((int)c.mash);
        F02 t;
        const guest_addr f = t.fx.a, held = t.fx.b;
        // Rows from one before the table: (9, 79), (10, 80), (11, 81), ...
        for (int q = -1; q <= 4; q++) {
            t.g.write8(F02_RELEASE_ROWS + 2 * q, (uint8_t)(10 + q));
            t.g.write8(F02_RELEASE_ROWS + 2 * q + 1, (uint8_t)(80 + q));
        }
        t.g.write8(f + F02_MASH, (uint8_t)c.mash);
        for (uint32_t o : {FM_FLASH_VALUE, FM_FLASH_COUNT, FM_SUPER_VALUE, FM_SUPER_COUNT})
            t.g.write8(f + o, 4);
        t.show(1, 0, false);
        t.g.call_cdecl(gfn::fighter02_hold_release_81, {f});
        EXPECT_EQ(t.fx.u8(held, FM_RELEASE), c.reaction);
        EXPECT_EQ(t.fx.u8(held, FM_ATTACK), c.attack);
        EXPECT_EQ(t.fx.u8(f, FM_ATTACK), c.attack);
        EXPECT_EQ(t.fx.u8(f, F02_HIT_VALUE), c.hit_value);
        for (uint32_t o : {FM_FLASH_VALUE, FM_FLASH_COUNT, FM_SUPER_VALUE, FM_SUPER_COUNT})
            EXPECT_EQ(t.fx.u8(f, o), 0) << o;
        EXPECT_EQ(t.fakes["camera_fighter_request"].call(0).args, (std::vector<uint32_t>{f, 0, 0}));
    }
    // The end: the backward jump.
    F02 t;
    const guest_addr f = t.fx.a;
    t.show(0, 0, true);
    t.g.call_cdecl(gfn::fighter02_hold_release_81, {f});
    EXPECT_EQ(guest_ld32(f + FM_VX), 0xC0D55555u);
    EXPECT_EQ(guest_ld32(f + FM_AX), 0x3DD55555u);
    EXPECT_EQ(guest_ld32(f + FM_VY), 0x419A4925u);
    EXPECT_EQ(t.anim.sets, (Sets{{15, 33}}));
}

TEST(fighter02_super_dash, landing_and_end)
{
    for (bool floor : {false, true}) {
        F02 t;
        const guest_addr f = t.fx.a;
        t.fakes.script("fighter_reached_floor", {floor ? 1u : 0u});
        t.g.call_cdecl(gfn::fighter02_air_land_82, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), floor ? 1 : 0);
        EXPECT_EQ(t.fakes.count("fighter_spawn_floor_impact"), floor ? 1u : 0u);
    }
    for (bool end : {false, true}) {
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.write8(f + F02_HIT_VALUE, 5);
        t.show(0, 0, end);
        t.g.call_cdecl(gfn::fighter02_move_end_83, {f});
        EXPECT_EQ(t.fx.u8(f, F02_HIT_VALUE), end ? 0 : 5);
        EXPECT_EQ(t.fakes.count("fighter_end_action"), end ? 1u : 0u);
        if (end)
            EXPECT_EQ(t.fakes["object_color_effect_update"].call(0).args, (std::vector<uint32_t>{f, 0}));
    }
}

} // namespace
