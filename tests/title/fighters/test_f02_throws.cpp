// Fighter 2: the two grab-and-throw sequences: starts, grab attempts (hit
// and miss), holds, leaps, strikes and the end.
#include <cmath>

#include <gtest/gtest.h>

#include "tests/kit/title/fighters/fighter_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/fighter02/fighter02.h"

namespace {

struct F02 {
    TitleGuest g;
    FighterFixture fx{g, 2};
    ServiceFakes fakes{g};
    FighterAnimScript anim{g, {}};
    F02() { fighter_service_fakes(fakes); }
    void show(uint8_t tag, bool end)
    {
        anim.script(0x3D, 0, {{0, 0, 0, 0, false}, {0, tag, 0, 0, end}});
        g.call_cdecl(gfn::anim_fighter_set, {fx.a, 0x3D, 0});
        anim.sets.clear();
        anim.steps = 0;
    }
    std::vector<std::pair<uint8_t, uint8_t>> set(uint8_t index) { return {{15, index}}; }
};

TEST(fighter02_throws, starts)
{
    for (bool second : {false, true}) {
        SCOPED_TRACE(second);
        F02 t;
        const guest_addr f = t.fx.a;
        t.fx.set_floor(f, 4.0f);
        t.g.writef32(f + FM_Y, 9.0f);
        t.g.writef32(f + FM_VX, 3.0f);
        t.g.write8(f + FM_ATTACK, 0x66);
        t.g.call_cdecl(second ? gfn::fighter02_grab_start_49 : gfn::fighter02_grab_start_42, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), 1);
        EXPECT_EQ(t.fakes["fighter_meter_gain"].call(0).args, (std::vector<uint32_t>{f, 10}));
        EXPECT_EQ(t.fx.u8(f, FM_ATTACK), second ? 37 : 0x66);
        EXPECT_EQ(t.fx.moves(f), second ? 1 : 0);
        EXPECT_EQ(t.fx.f32(f, FM_Y), second ? 9.0f : 4.0f) << "only the first start plants the fighter";
        EXPECT_EQ(t.fx.f32(f, FM_VX), second ? 3.0f : 0.0f);
        EXPECT_EQ(t.fakes.count("fighter_spawn_floor_effect"), second ? 0u : 1u);
        EXPECT_EQ(t.fakes.count("fighter_face_opponent"), 1u);
        EXPECT_EQ(t.anim.sets, t.set(second ? 15 : 8));
    }
}

TEST(fighter02_throws, grab_attempts)
{
    static const struct {
        const char* what;
        bool second, end, target;
        uint8_t sub2;
        int anim; // -1: none
        uint8_t throw_id;
        std::vector<std::string> order;
    } cases[] = {
        {"first, nothing yet", false, false, false, 1, -1, 0, {}},
        {"first connects",
         false,
         false,
         true,
         2,
         10,
         195,
         {"camera_fighter_request", "sound_character_play", "effect_spawn_near_fighter", "fighter_grab_connect_2"}},
        {"first misses", false, true, true, 8, 9, 0, {}},
        {"second connects",
         true,
         false,
         true,
         2,
         17,
         196,
         {"sound_character_play", "camera_fighter_request", "effect_spawn_near_fighter", "fighter_grab_connect_2"}},
        {"second misses", true, true, false, 9, 16, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.writef32(F02_MISS_SCALE_VX, 0.5f);
        t.g.writef32(F02_MISS_SCALE_VY, -2.0f);
        t.g.writef32(F02_MISS_SCALE_AY, 0.25f);
        t.g.writef32(f + FM_VX, 3.0f);
        t.g.writef32(f + FM_AX, 1.0f);
        t.g.writef32(f + FM_VY, 1.5f);
        t.g.writef32(f + FM_AY, -4.0f);
        t.g.write8(f + FM_SUB2, 1);
        t.show(0, c.end);
        t.fakes.script("hit_throw_check_any", {c.target ? t.fx.b : 0u});
        std::vector<uint32_t> offset;
        uint8_t sub2_at_voice = 0;
        t.fakes.on_call("effect_spawn_near_fighter", [&](const FakeCall& k) {
            offset = {k.args.at(0), guest_ld32(k.args.at(1)), guest_ld32(k.args.at(1) + 4)};
        });
        t.fakes.on_call("sound_character_play", [&](const FakeCall&) { sub2_at_voice = guest_ld8(f + FM_SUB2); });
        t.fakes.clear_order();
        t.g.call_cdecl(c.second ? gfn::fighter02_grab_try_50 : gfn::fighter02_grab_try_43, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), c.sub2);
        EXPECT_EQ(t.anim.sets, (c.anim < 0 ? std::vector<std::pair<uint8_t, uint8_t>>{} : t.set((uint8_t)c.anim)));
        EXPECT_EQ(trace_of(t.fakes.order(), {"camera_fighter_request", "sound_character_play",
                                             "effect_spawn_near_fighter", "fighter_grab_connect_2"}),
                  c.order);
        if (!c.order.empty()) {
            EXPECT_EQ(t.fx.u8(f, FM_THROW_ID), c.throw_id);
            EXPECT_EQ(offset, (std::vector<uint32_t>{f, 0xC312AAAB, 0x432B6DB7}));
            EXPECT_EQ(t.fakes["fighter_grab_connect_2"].call(0).args, (std::vector<uint32_t>{f, t.fx.b}));
            EXPECT_EQ(t.fakes["camera_fighter_request"].call(0).args, (std::vector<uint32_t>{f, 5, 5}));
            EXPECT_EQ(t.fakes["sound_character_play"].call(0).args, (std::vector<uint32_t>{f, 5}));
            EXPECT_EQ(sub2_at_voice, c.second ? 1 : 2);
        }
        const bool scaled = c.second && c.end;
        EXPECT_EQ(t.fx.f32(f, FM_VX), scaled ? 1.5f : 3.0f);
        EXPECT_EQ(t.fx.f32(f, FM_AX), scaled ? 0.0f : 1.0f);
        EXPECT_EQ(t.fx.f32(f, FM_VY), scaled ? -3.0f : 1.5f);
        EXPECT_EQ(t.fx.f32(f, FM_AY), scaled ? -1.0f : -4.0f);
        EXPECT_EQ(t.fakes.count("hit_throw_check_any"), c.end ? 0u : 1u);
    }
}

TEST(fighter02_throws, holds)
{
    for (bool second : {false, true}) {
        for (bool end : {false, true}) {
            SCOPED_TRACE(testing::Message() << second << end);
            F02 t;
            const guest_addr f = t.fx.a;
            t.g.write8(f + F02_MASH, 9);
            t.g.write8(f + FM_SUB2, 2);
            t.show(0, end);
            t.g.call_cdecl(second ? gfn::fighter02_throw_hold_51 : gfn::fighter02_throw_hold_44, {f});
            EXPECT_EQ(t.fx.u8(f, FM_THROW_MARK), 1);
            EXPECT_EQ(t.fx.u8(f, F02_THROW_MARK_B), 2);
            EXPECT_EQ(t.fx.u8(f, F02_THROW_MARK_C), 2);
            EXPECT_EQ(t.fx.u8(f, F02_THROW_MARK_D), 3);
            EXPECT_EQ(t.fx.u8(f, FM_SUB2), end ? 3 : 2);
            EXPECT_EQ(t.fx.u8(f, F02_MASH), end ? 0 : 9);
            if (end)
                EXPECT_EQ(t.anim.sets, t.set(second ? 18 : 11));
        }
    }
}

TEST(fighter02_throws, first_leaps)
{
    static const struct {
        bool second;
        uint8_t strength;
        float x;
        float vx, vy, ay;
    } cases[] = {
        {false, 0, 99.0f, 2.0f, 9.0f, -1.5f},    {false, 1, 99.0f, -4.0f, 12.0f, -3.0f},
        {false, 1, 100.0f, -4.0f, 12.0f, -3.0f}, {false, 0, NAN, 2.0f, 9.0f, -1.5f},
        {true, 0, 150.0f, 6.0f, 3.0f, 0.0f},     {true, 1, -5.0f, 8.0f, 1.5f, -1.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.second << " strength " << (int)c.strength << " x " << c.x);
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.write_table32(F02_LEAP_ROWS_FIRST, {4, 6, (uint32_t)-1, (uint32_t)-8, 8, (uint32_t)-2});
        t.g.write_table32(F02_LEAP_ROWS_SECOND, {12, 2, 0, 16, 1, (uint32_t)-1});
        t.g.writef32(F02_LEAP_SCALE_X, 0.5f);
        t.g.writef32(F02_LEAP_SCALE_Y, 1.5f);
        t.g.writef32(F02_LEAP_TURN_X, 100.0f);
        t.g.write8(f + FM_CMD_STRENGTH, c.strength);
        t.g.writef32(f + FM_X, c.x);
        t.g.writef32(f + FM_AX, 7.0f);
        t.fx.set_facing(f, 0);
        t.show(0, false);
        const GuestEntry leap = c.second ? gfn::fighter02_throw_leap_52 : gfn::fighter02_throw_leap_45;
        t.g.call_cdecl(leap, {f});
        EXPECT_EQ(t.fx.f32(f, FM_AX), 7.0f) << "nothing before the end";
        EXPECT_EQ(t.fx.u8(f, F02_THROW_MARK_D), 3);
        t.show(0, true);
        t.g.call_cdecl(leap, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), 1);
        EXPECT_EQ(t.fx.f32(f, FM_VX), c.x >= 100.0f ? -c.vx : c.vx);
        EXPECT_EQ(t.fx.f32(f, FM_AX), 0.0f);
        EXPECT_EQ(t.fx.f32(f, FM_VY), c.vy);
        EXPECT_EQ(t.fx.f32(f, FM_AY), c.ay);
        EXPECT_EQ(t.anim.sets, t.set(12));
    }
}

TEST(fighter02_throws, second_leaps)
{
    static const struct {
        GuestEntry leap;
        uint8_t facing;
        uint32_t vx, ax;
    } cases[] = {
        {gfn::fighter02_throw_leap_46, 0, 0x40A00000, 0xBDD55555},
        {gfn::fighter02_throw_leap_46, 1, 0xC0A00000, 0x3DD55555},
        {gfn::fighter02_throw_leap_53, 0, 0x40855555, 0},
        {gfn::fighter02_throw_leap_53, 5, 0xC0855555, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.leap.addr << " facing " << (int)c.facing);
        F02 t;
        const guest_addr f = t.fx.a;
        t.fx.set_facing(f, c.facing);
        t.g.writef32(f + FM_AX, 7.0f);
        t.show(0x81, false);
        t.g.call_cdecl(c.leap, {f});
        EXPECT_EQ(t.fx.f32(f, FM_AX), 7.0f) << "the tag does nothing else";
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), 0);
        t.show(0x81, true);
        t.g.call_cdecl(c.leap, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), 1);
        EXPECT_EQ(guest_ld32(f + FM_VX), c.vx);
        EXPECT_EQ(guest_ld32(f + FM_AX), c.ax);
        EXPECT_EQ(guest_ld32(f + FM_VY), 0x41892492u);
        EXPECT_EQ(guest_ld32(f + FM_AY), 0xBF2B6DB7u);
        EXPECT_EQ(t.anim.sets, t.set(14));
        EXPECT_EQ(t.fx.u8(f, F02_THROW_MARK_D), 3);
    }
}

TEST(fighter02_throws, strikes)
{
    static const struct {
        bool second;
        uint8_t strength;
        int8_t mash;
        uint8_t k, hit_value;
    } cases[] = {
        {false, 0, -3, 37, 31}, {false, 1, 5, 38, 34},    {false, 0, 0, 37, 32},
        {true, 0, 20, 61, 42},  {true, 1, -128, 62, 224}, {true, 0, 127, 61, 95},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.second << " mash " << (int)c.mash);
        F02 t;
        const guest_addr f = t.fx.a, held = t.fx.b;
        t.fx.link_grab(f, held);
        t.g.write32(held + FM_THROWER, 0x1234);
        t.g.write8(f + FM_CMD_STRENGTH, c.strength);
        t.g.write8(f + F02_MASH, (uint8_t)c.mash);
        t.g.writef32(f + FM_VY, 2.0f);
        const GuestEntry strike = c.second ? gfn::fighter02_throw_strike_54 : gfn::fighter02_throw_strike_47;
        t.show(0x40, false);
        t.g.call_cdecl(strike, {f});
        EXPECT_EQ(t.fx.f32(f, FM_Y), 2.0f);
        EXPECT_EQ(t.fx.u8(f, FM_THROW_MARK), 1);
        EXPECT_EQ(t.fx.u8(f, F02_THROW_MARK_D), 0) << "the strike writes the marks only";
        EXPECT_EQ(t.fx.u8(f, FM_TAG), 0);
        EXPECT_EQ(t.fakes["camera_fighter_request"].call(0).args, (std::vector<uint32_t>{f, 0, 0}));
        EXPECT_EQ(t.fx.u8(f, FM_ATTACK), c.k);
        EXPECT_EQ(t.fx.u8(held, FM_ATTACK), c.k);
        EXPECT_EQ(t.fx.u8(held, FM_RELEASE), 2);
        EXPECT_EQ(guest_ld32(held + FM_THROWER), c.second ? 0x1234u : f);
        EXPECT_EQ(t.fx.u8(f, F02_HIT_VALUE), c.hit_value);
        // The end of the animation moves on.
        t.show(0x40, true);
        t.g.call_cdecl(strike, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), 1);
        EXPECT_EQ(t.anim.sets, t.set(33));
        EXPECT_EQ(t.fakes.count("camera_fighter_request"), 1u);
    }
}

TEST(fighter02_throws, strike_without_a_partner_writes_no_low_memory)
{
    F02 t;
    const guest_addr f = t.fx.a;
    guest_fill(0, 0x5A, 0x400);
    t.g.write32(f + FM_LINK, 0);
    t.show(1, false);
    t.g.call_cdecl(gfn::fighter02_throw_strike_47, {f});
    for (uint32_t o : {(uint32_t)FM_THROWER, (uint32_t)FM_RELEASE, (uint32_t)FM_ATTACK})
        EXPECT_EQ(guest_ld8(o), 0x5A) << o;
    EXPECT_EQ(guest_ld32(FM_THROWER), 0x5A5A5A5Au);
    EXPECT_EQ(t.fx.u8(f, FM_ATTACK), 37);
    EXPECT_EQ(t.fx.u8(f, F02_HIT_VALUE), 32);
}

TEST(fighter02_throws, end)
{
    for (bool end : {false, true}) {
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.write8(f + F02_HIT_VALUE, 40);
        t.show(0, end);
        t.g.call_cdecl(gfn::fighter02_throw_end_48, {f});
        EXPECT_EQ(t.fx.u8(f, F02_HIT_VALUE), end ? 0 : 40);
        EXPECT_EQ(t.fakes.count("fighter_end_action"), end ? 1u : 0u);
    }
}

} // namespace
