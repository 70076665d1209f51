// Fighter 2: the later steps of the super grab's throw.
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
    F02()
    {
        fighter_service_fakes(fakes);
        fx.link_grab(fx.a, fx.b);
    }
    void show(uint8_t b0, uint8_t tag, bool end)
    {
        anim.script(0x39, 0, {{0, 0, 0, 0, false}, {b0, tag, 0, 0, end}});
        g.call_cdecl(gfn::anim_fighter_set, {fx.a, 0x39, 0});
        anim.sets.clear();
        anim.steps = 0;
    }
};

TEST(fighter02_super_throw, waiting_steps)
{
    static const struct {
        GuestEntry state;
        uint8_t anim;
        bool clears_mash, turns;
        uint32_t vy, ay;
    } cases[] = {
        {gfn::fighter02_throw_turn_97, 58, true, true, 0, 0},
        {gfn::fighter02_anim_next_103, 44, true, false, 0, 0},
        {gfn::fighter02_throw_dive_104, 45, false, false, 0xC0CDB6DB, 0xBF9A4925},
    };
    for (const auto& c : cases) {
        for (bool end : {false, true}) {
            SCOPED_TRACE(testing::Message() << std::hex << c.state.addr << " end " << end);
            F02 t;
            const guest_addr f = t.fx.a;
            t.g.write8(f + F02_MASH, 5);
            t.g.writef32(f + FM_VX, 3.0f);
            t.show(0, 1, end);
            t.g.call_cdecl(c.state, {f});
            EXPECT_EQ(t.fx.u8(f, FM_SUB2), end ? 1 : 0);
            EXPECT_EQ(t.fx.u8(f, F02_MASH), end && c.clears_mash ? 0 : 5);
            EXPECT_EQ(t.fx.u8(f, FM_FACING), end && c.turns ? 0 : 1);
            EXPECT_EQ(guest_ld16(f + FM_DISPLAY_FACING), end && c.turns ? 0 : 1);
            EXPECT_EQ(t.anim.sets, (end ? Sets{{15, c.anim}} : Sets{}));
            if (end && c.vy) {
                EXPECT_EQ(guest_ld32(f + FM_VX), 0u);
                EXPECT_EQ(guest_ld32(f + FM_VY), c.vy);
                EXPECT_EQ(guest_ld32(f + FM_AY), c.ay);
            }
        }
    }
}

TEST(fighter02_super_throw, tag_reactions)
{
    // A frame that ends does not react to its tag (the slam landing reacts
    // to the tag shown before its step).
    static const struct {
        const char* what;
        GuestEntry state;
        bool end;
        int attack; // -1: none
        uint8_t reaction;
        size_t applied, debris, limited;
        std::vector<uint32_t> sounds;
        Sets sets;
    } cases[] = {
        {"slam hit", gfn::fighter02_slam_hit_98, false, 81, 0, 1, 1, 0, {73}, {}},
        {"slam hit ends", gfn::fighter02_slam_hit_98, true, -1, 0, 0, 0, 0, {}, {{15, 59}}},
        {"toss", gfn::fighter02_throw_toss_101, false, 83, 17, 0, 0, 0, {}, {}},
        {"toss ends", gfn::fighter02_throw_toss_101, true, -1, 0, 0, 0, 0, {}, {{15, 43}}},
        {"slam landing", gfn::fighter02_slam_land_105, false, -1, 0, 0, 1, 1, {74}, {}},
        {"slam landing, last frame", gfn::fighter02_slam_land_105, true, -1, 0, 0, 1, 1, {74}, {{15, 14}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        F02 t;
        const guest_addr f = t.fx.a, held = t.fx.b;
        t.g.write8(f + FM_ATTACK, 0x66);
        t.g.write8(held + FM_ATTACK, 0x66);
        t.g.writef32(held + FM_X, 40.0f);
        t.fx.set_floor(f, 2.0f);
        t.show(0, 0, c.end);
        t.g.write8(f + FM_TAG, 1); // the tag the routine finds
        std::vector<uint32_t> spot;
        t.fakes.on_call("effect_spawn_limited_b", [&](const FakeCall& k) {
            spot = {guest_ld32(k.args.at(0)), guest_ld32(k.args.at(0) + 4)};
        });
        t.g.call_cdecl(c.state, {f});
        const bool before_step = c.state.addr == gfn::fighter02_slam_land_105.addr;
        // Routines that step first see the scripted frame's tag (none).
        if (!before_step && !c.end) {
            t.show(0, 1, false);
            t.anim.script(0x39, 0, {{0, 1, 0, 0, false}});
            t.g.call_cdecl(gfn::anim_fighter_set, {f, 0x39, 0});
            t.anim.sets.clear();
            t.g.call_cdecl(c.state, {f});
        }
        EXPECT_EQ(t.fx.u8(f, FM_ATTACK), c.attack < 0 ? 0x66 : c.attack);
        EXPECT_EQ(t.fx.u8(held, FM_ATTACK), c.attack < 0 ? 0x66 : c.attack);
        EXPECT_EQ(guest_ld32(held + FM_THROWER), c.attack < 0 ? 0u : f);
        EXPECT_EQ(t.fx.u8(held, FM_RELEASE), c.reaction);
        EXPECT_EQ(t.fakes.count("hit_apply_attacker_entry"), c.applied);
        EXPECT_EQ(t.fakes.count("effect_spawn_limited_b"), c.debris);
        EXPECT_EQ(t.fakes.count("effect_spawn_limited"), c.limited);
        if (c.debris)
            EXPECT_EQ(spot, (std::vector<uint32_t>{f32_bits(40.0f), f32_bits(2.0f)}));
        std::vector<uint32_t> sounds;
        for (size_t i = 0; i < t.fakes.count("sound_play_at_object"); i++)
            sounds.push_back(t.fakes["sound_play_at_object"].call(i).args.at(1));
        EXPECT_EQ(sounds, c.sounds);
        EXPECT_EQ(t.anim.sets, c.sets);
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), c.sets.empty() ? 0 : 1);
    }
}

TEST(fighter02_super_throw, facing_shift_follows_the_display_word)
{
    static const struct {
        uint8_t facing;
        uint16_t display;
        float x;
    } cases[] = {{1, 1, 12.5f}, {0, 0, 7.5f}, {1, 0, 7.5f}, {0, 1, 12.5f}};
    for (const auto& c : cases) {
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.writef32(F02_THROW_SHIFT, 2.5f);
        t.g.writef32(f + FM_X, 10.0f);
        t.g.write8(f + FM_FACING, c.facing);
        t.g.write16(f + FM_DISPLAY_FACING, c.display);
        t.show(0, 0, true);
        t.g.call_cdecl(gfn::fighter02_slam_hit_98, {f});
        EXPECT_EQ(t.fx.f32(f, FM_X), c.x) << (int)c.facing << "/" << c.display;
    }
    // The turn with both marks: turns first, then shifts in the new facing.
    F02 t;
    const guest_addr f = t.fx.a;
    t.g.writef32(F02_THROW_SHIFT, 2.5f);
    t.g.writef32(f + FM_X, 10.0f);
    t.show(1, 1, false);
    t.g.call_cdecl(gfn::fighter02_throw_turn_100, {f});
    EXPECT_EQ(guest_ld16(f + FM_DISPLAY_FACING), 0);
    EXPECT_EQ(t.fx.u8(f, FM_FACING), 0);
    EXPECT_EQ(t.fx.f32(f, FM_X), 7.5f);
    EXPECT_EQ(t.fx.u8(f, FM_TAG), 0);
    EXPECT_EQ(t.fx.u8(f, FM_FRAME0), 0);
    t.show(1, 1, true);
    t.g.call_cdecl(gfn::fighter02_throw_turn_100, {f});
    EXPECT_EQ(t.fx.u8(f, FM_SUB2), 1);
    EXPECT_EQ(t.fx.f32(f, FM_X), 7.5f);
    EXPECT_EQ(t.anim.sets, (Sets{{15, 60}}));
}

TEST(fighter02_super_throw, jump_on_the_tag)
{
    for (uint8_t facing : {0, 1}) {
        F02 t;
        const guest_addr f = t.fx.a;
        t.fx.set_facing(f, facing);
        t.show(0, 0, true);
        t.g.call_cdecl(gfn::fighter02_throw_jump_99, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), 0) << "the end is not tested";
        t.show(0, 1, false);
        t.g.call_cdecl(gfn::fighter02_throw_jump_99, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), 1);
        EXPECT_EQ(guest_ld32(f + FM_VX), facing ? 0x41055555u : 0xC1055555u);
        EXPECT_EQ(guest_ld32(f + FM_VY), 0x41E76DB7u);
        EXPECT_EQ(guest_ld32(f + FM_AY), 0xBFAB6DB7u);
    }
}

TEST(fighter02_super_throw, regrab)
{
    static const struct {
        float target_y;
        bool caught;
    } cases[] = {{34.0f, true}, {35.0f, false}, {NAN, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target_y);
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.writef32(F02_CATCH_LIFT, 5.0f);
        t.g.writef32(F02_CATCH_REACH, 10.0f);
        t.g.writef32(f + FM_Y, 20.0f);
        t.g.writef32(t.fx.b + FM_Y, c.target_y);
        t.show(0, 0, true);
        t.g.call_cdecl(gfn::fighter02_air_regrab_102, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), c.caught ? 1 : 0);
        ASSERT_EQ(t.fakes.count("fighter_grab_connect_3"), c.caught ? 1u : 0u);
        if (c.caught) {
            EXPECT_EQ(t.fakes["fighter_grab_connect_3"].call(0).args, (std::vector<uint32_t>{f, t.fx.b}));
            EXPECT_EQ(t.fx.u8(f, FM_THROW_ID), 0xCD);
            EXPECT_EQ(t.anim.sets, (Sets{{15, 29}}));
        } else {
            EXPECT_TRUE(t.anim.sets.empty()) << "no exit at the animation's end";
        }
    }
}

TEST(fighter02_super_throw, release_by_mash_count)
{
    static const struct {
        int8_t mash;
        uint8_t reaction, attack, hit_value;
    } cases[] = {{0, 20, 90, 32}, {5, 25, 95, 34}, {-3, 17, 87, 31}};
    for (const auto& c : cases) {
        SCOPED_TRACE((int)c.mash);
        F02 t;
        const guest_addr f = t.fx.a, held = t.fx.b;
        for (int n = -3; n <= 5; n++) {
            t.g.write8(F02_SUPER_RELEASE_ROWS + 2 * n, (uint8_t)(20 + n));
            t.g.write8(F02_SUPER_RELEASE_ROWS + 2 * n + 1, (uint8_t)(90 + n));
        }
        t.g.write8(f + F02_MASH, (uint8_t)c.mash);
        t.g.write8(f + FM_SUPER_COUNT, 5);
        t.show(0, 1, false);
        t.g.call_cdecl(gfn::fighter02_throw_release_106, {f});
        EXPECT_EQ(t.fx.u8(held, FM_RELEASE), c.reaction);
        EXPECT_EQ(t.fx.u8(held, FM_ATTACK), c.attack);
        EXPECT_EQ(t.fx.u8(f, FM_ATTACK), c.attack);
        EXPECT_EQ(t.fx.u8(f, F02_HIT_VALUE), c.hit_value);
        EXPECT_EQ(t.fx.u8(f, FM_SUPER_COUNT), 0);
    }
    F02 t;
    const guest_addr f = t.fx.a;
    t.fx.set_facing(f, 0);
    t.show(0, 1, true);
    t.g.call_cdecl(gfn::fighter02_throw_release_106, {f});
    EXPECT_EQ(t.fx.u8(t.fx.b, FM_RELEASE), 0) << "the ending frame ignores the tag";
    EXPECT_EQ(guest_ld32(f + FM_VX), 0x40D55555u);
    EXPECT_EQ(guest_ld32(f + FM_AX), 0xBDD55555u);
    EXPECT_EQ(guest_ld32(f + FM_VY), 0x419A4925u);
    EXPECT_EQ(t.anim.sets, (Sets{{15, 33}}));
}

} // namespace
