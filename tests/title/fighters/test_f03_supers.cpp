// Fighter 3: super states, the leaping grab, air landings, throws, the jump
// attack start and requested moves.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tests/kit/title/fighters/fighter_kit.h"
#include "title/fighters/fighter03/fighter03.h"

namespace {

struct S {
    TitleGuest g;
    FighterFixture fx{g, 3};
    ServiceFakes fakes{g};
    std::unique_ptr<FighterAnimScript> anim;
    guest_addr f, o;
    explicit S(FighterAnimFrame frame = {0, 0, 0, 0, false})
    {
        fighter_service_fakes(fakes);
        anim = std::make_unique<FighterAnimScript>(g, std::vector<FighterAnimFrame>{frame});
        f = fx.a;
        o = fx.b;
        g.writef32(F03_VELOCITY_REF, 0.0f);
    }
    float f32(guest_addr r, uint32_t off) const { return guest_ldf32(r + off); }
    uint8_t u8(uint32_t off) const { return guest_ld8(f + off); }
    void motion(float vx, float ax, float vy, float ay)
    {
        g.writef32(f + FM_VX, vx);
        g.writef32(f + FM_AX, ax);
        g.writef32(f + FM_VY, vy);
        g.writef32(f + FM_AY, ay);
    }
    size_t n(const char* name) { return fakes.count(name); }
    std::vector<uint32_t> args(const char* name, size_t i = 0) { return fakes[name].call(i).args; }
    // The two floats an offset argument points at, read during the call.
    void capture_offset(const char* name, std::vector<uint32_t>& out)
    {
        fakes.on_call(name, [&out](const FakeCall& c) {
            out = {guest_ld32(c.args.at(1)), guest_ld32(c.args.at(1) + 4)};
        });
    }
};

TEST(fighter03_supers, flashes)
{
    static const struct {
        GuestEntry state;
        uint32_t x, y;
    } flashes[] = {
        {gfn::fighter03_super_flash_16, 0xC2855555, 0x42676DB7},
        {gfn::fighter03_super_flash_19, 0x40555555, 0x43160000},
        {gfn::fighter03_super_flash_26, 0xC13AAAAB, 0x4322DB6E},
    };
    for (const auto& fl : flashes) {
        for (uint8_t kind : {6, 2}) {
            for (uint8_t tag : {0, 3}) {
                SCOPED_TRACE(testing::Message()
                             << std::hex << fl.state.addr << " kind " << (int)kind << " tag " << (int)tag);
                S t({0, tag, 0, 0, false});
                std::vector<uint32_t> offset;
                t.capture_offset("fighter_super_start", offset);
                t.g.write8(t.f + FM_SUPER_KIND, kind);
                t.g.write8(t.f + FM_KIND6_VALUE, 0xFF);
                t.g.write8(t.f + FM_SUB, 1);
                t.g.call_cdecl(fl.state, {t.f});
                EXPECT_EQ(t.u8(FM_SUB), tag ? 2 : 1);
                EXPECT_EQ(t.u8(FM_TAG), 0);
                EXPECT_EQ(t.u8(FM_FLASH_COUNT), 2);
                EXPECT_EQ(t.u8(FM_SUPER_COUNT), 5);
                EXPECT_EQ(t.u8(FM_KIND6_COUNT), kind == 6 && !tag ? 2 : 0);
                EXPECT_EQ(t.u8(FM_KIND6_VALUE), tag ? 0 : 0xFF);
                ASSERT_EQ(t.n("fighter_super_start"), tag ? 1u : 0u);
                if (tag) {
                    EXPECT_EQ(offset, (std::vector<uint32_t>{fl.x, fl.y}));
                    EXPECT_EQ(t.args("fighter_super_start").at(2), 1u);
                }
            }
        }
    }
}

TEST(fighter03_supers, flash_b)
{
    static const struct {
        uint8_t tag;
        bool ended;
        size_t starts, ends;
    } cases[] = {{0, false, 0, 0}, {2, false, 1, 0}, {2, true, 0, 1}};
    for (const auto& c : cases) {
        S t({0, c.tag, 0, 0, c.ended});
        std::vector<uint32_t> offset;
        t.capture_offset("fighter_super_start_b", offset);
        t.g.call_cdecl(gfn::fighter03_super_flash_b_23, {t.f});
        EXPECT_EQ(t.n("fighter_super_start_b"), c.starts);
        EXPECT_EQ(t.n("fighter_end_action"), c.ends);
        EXPECT_EQ(t.u8(FM_SUB), 0);
        if (c.starts)
            EXPECT_EQ(offset, (std::vector<uint32_t>{0x42200000, 0x432B6DB7}));
    }
}

TEST(fighter03_supers, rush_start_turns_first)
{
    for (uint8_t turned : {0, 1}) {
        S t;
        t.fx.set_facing(t.f, turned ^ 1);
        t.g.write8(t.f + FM_SUPER_KIND, 6);
        t.fakes.on_call("fighter_face_opponent", [&](const FakeCall&) { guest_st8(t.f + FM_FACING, turned); });
        t.g.write8(t.f + FM_GROUND, 2);
        t.g.write8(t.f + FM_JUMP, 1);
        t.fx.set_floor(t.f, 3.0f);
        t.g.call_cdecl(gfn::fighter03_super_rush_start_15, {t.f});
        EXPECT_EQ(guest_ld32(t.f + FM_VX), turned ? 0x41055555u : 0xC1055555u);
        EXPECT_EQ(t.u8(FM_ATTACK), 53);
        EXPECT_EQ(t.u8(FM_KIND6_VALUE), 0xFF);
        EXPECT_EQ(t.u8(FM_KIND6_COUNT), 16);
        EXPECT_EQ(t.u8(FM_GROUND), 0);
        EXPECT_EQ(t.u8(FM_JUMP), 0);
        EXPECT_EQ(t.f32(t.f, FM_Y), 3.0f);
        EXPECT_EQ(t.anim->sets.at(0), std::make_pair((uint8_t)22, (uint8_t)1));
        EXPECT_EQ(t.n("fighter03_fxb_spawn_4"), 1u);
    }
}

TEST(fighter03_supers, fall_landing_on_the_floor)
{
    const float nan = std::nanf("");
    static const struct {
        float y;
        uint8_t b17;
        bool landed, stepped;
    } cases[] = {{2.0f, 0, true, true}, {2.5f, 0x80, false, false}, {nan, 0, true, true}};
    for (const auto& c : cases) {
        S t({0, 0, 0, c.b17, false});
        t.g.write8(t.f + FM_FRAME17, c.b17);
        t.fx.set_floor(t.f, 1.0f);
        t.g.writef32(t.f + FM_Y, c.y);
        t.motion(0.0f, 0.0f, -1.0f, 0.0f); // the step leaves y at y - 1
        t.g.call_cdecl(gfn::fighter03_super_fall_land_17, {t.f});
        EXPECT_EQ(t.u8(FM_SUB), c.landed ? 1 : 0);
        EXPECT_EQ(t.u8(FM_GROUND), c.landed ? 1 : 0);
        EXPECT_EQ(t.anim->steps, c.stepped ? 1 : 0);
        EXPECT_EQ(t.n("fighter_spawn_floor_impact"), c.landed ? 1u : 0u);
        if (c.landed)
            EXPECT_EQ(t.f32(t.f, FM_Y), 1.0f);
    }
}

TEST(fighter03_supers, multi_hit_rearm)
{
    static const struct {
        uint8_t tag, contact;
        uint16_t timer;
        uint16_t timer_after;
        uint8_t attack; // 0x11: not re-armed
    } cases[] =
        {
            {0, 1, 0, 0, 0x11},           {1, 0, 0, 0, 0x70}, {2, 0, 0, 0, 0x71}, {3, 0, 0, 0, 0x71},
            {5, 1, 0, 1, 0x72},           {4, 1, 1, 2, 0x72}, {4, 1, 2, 3, 0x11}, {4, 0, 3, 3, 0x11},
            {0xFE, 0, 0, 0, 0x6F}, // signed: -2 >> 1 is the byte before the table
            {4, 0, 0xFFFF, 0xFFFF, 0x72},
        };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << (int)c.tag << " timer " << c.timer);
        S t;
        for (uint32_t k = 0; k < 8; k++)
            t.g.write8(F03_REARM_ENTRIES + k, (uint8_t)(0x70 + k));
        t.g.write8(F03_REARM_ENTRIES - 1, 0x6F);
        t.g.write8(t.f + FM_TAG, c.tag);
        t.g.write8(t.f + FM_CONTACT, c.contact);
        t.g.write16(t.f + FM_TIMER, c.timer);
        t.g.write8(t.f + FM_ATTACK, 0x11);
        call_with_eax(gfn::fighter03_hit_rearm_18, t.f);
        EXPECT_EQ(guest_ld16(t.f + FM_TIMER), c.timer_after);
        EXPECT_EQ(t.u8(FM_ATTACK), c.attack);
        EXPECT_EQ(t.fx.moves(t.f), c.attack == 0x11 ? 0 : 1);
        EXPECT_EQ(t.u8(FM_TAG), c.tag);
    }
}

TEST(fighter03_supers, object_step_and_countdown)
{
    static const struct {
        uint8_t tag;
        bool ended;
        size_t spawns;
        uint8_t sub;
    } steps[] = {{0, false, 0, 0}, {1, false, 1, 0}, {1, true, 0, 1}};
    for (const auto& c : steps) {
        S t({0, c.tag, 0, 0, c.ended});
        t.g.call_cdecl(gfn::fighter03_super_object_step_20, {t.f});
        EXPECT_EQ(t.n("fighter03_fxb_spawn_2"), c.spawns);
        if (c.spawns)
            EXPECT_EQ(t.args("fighter03_fxb_spawn_2"), (std::vector<uint32_t>{t.f, 0}));
        EXPECT_EQ(t.u8(FM_SUB), c.sub);
        EXPECT_EQ(t.u8(521), 2);
        if (c.ended)
            EXPECT_EQ(t.anim->sets.at(0), std::make_pair((uint8_t)22, (uint8_t)9));
    }
    static const struct {
        uint8_t counter, counter_after;
        bool ended;
    } counts[] = {{1, 0, true}, {0, 255, false}, {3, 2, false}};
    for (const auto& c : counts) {
        S t;
        t.g.write8(t.f + 32, c.counter);
        t.g.write8(t.f + FM_FLASH_VALUE, 7);
        t.g.call_cdecl(gfn::fighter03_super_countdown_21, {t.f});
        EXPECT_EQ(t.u8(32), c.counter_after);
        EXPECT_EQ(t.anim->steps, c.ended ? 0 : 1);
        EXPECT_EQ(t.u8(FM_SUB), c.ended ? 1 : 0);
        EXPECT_EQ(t.u8(FM_FLASH_VALUE), c.ended ? 0 : 7);
        EXPECT_EQ(t.u8(FM_SUPER_COUNT), c.ended ? 0 : 5);
    }
}

TEST(fighter03_supers, one_frame_starts)
{
    {
        S t;
        t.g.write8(t.f + FM_GROUND, 2);
        t.g.call_cdecl(gfn::fighter03_super_strike_start_22, {t.f});
        EXPECT_EQ(t.u8(FM_SUB), 1);
        EXPECT_EQ(t.u8(FM_ATTACK), 64);
        EXPECT_EQ(t.u8(FM_GROUND), 0);
        EXPECT_EQ(t.anim->sets.at(0), std::make_pair((uint8_t)21, (uint8_t)5));
    }
    {
        S t;
        t.g.write8(t.f + FM_GROUND, 2);
        t.g.call_cdecl(gfn::fighter03_super_land_24, {t.f});
        EXPECT_EQ(t.u8(FM_SUB), 1);
        EXPECT_EQ(t.u8(FM_GROUND), 0);
        EXPECT_EQ(t.args("sound_character_play"), (std::vector<uint32_t>{t.f, 17}));
        EXPECT_EQ(t.anim->sets.at(0), std::make_pair((uint8_t)20, (uint8_t)5));
    }
    for (uint8_t facing : {0, 1}) {
        S t;
        t.fx.set_facing(t.f, facing);
        t.g.writef32(F03_JUMP_VX_FACING0, -2.0f);
        t.g.writef32(F03_JUMP_VX_FACING1, 2.0f);
        t.g.call_cdecl(gfn::fighter03_jump_attack_start_40, {t.f});
        EXPECT_EQ(t.args("object_color_effect_update"), (std::vector<uint32_t>{t.f, 0}));
        EXPECT_EQ(t.f32(t.f, FM_VX), facing ? 2.0f : -2.0f);
        EXPECT_EQ(guest_ld32(t.f + FM_VY), 0x40892492u);
        EXPECT_EQ(t.u8(FM_ATTACK), 55);
        EXPECT_EQ(t.u8(FM_GROUND), 2);
        EXPECT_EQ(t.anim->sets.at(0), std::make_pair((uint8_t)20, (uint8_t)0));
    }
}

struct Leap : S {
    guest_addr work;
    Leap(FighterAnimFrame frame = {0, 0, 0, 0, false}) : S(frame)
    {
        work = t_work();
        g.writef32(F03_LEAP_VX_FACING0, -9.0f);
        g.writef32(F03_LEAP_VX_FACING1, 9.0f);
        g.writef32(F03_WINDOW_VX_FACTOR, 0.5f);
        g.writef32(F03_CAUGHT_VX_FACTOR, 0.25f);
        g.writef32(F03_CARRY_LIFT, 30.0f);
        g.writef32(F03_CARRY_END_VX_FACTOR, 2.0f);
        g.writef32(F03_SCREEN_LEFT, -100.0f);
        g.writef32(F03_SCREEN_RIGHT, 100.0f);
        g.writef32(F03_EDGE_REACH, 10.0f);
        g.writef32(F03_EDGE_PUT_BACK, 5.0f);
        g.writef32(F03_CARRY_X_FACING0, -20.0f);
        g.writef32(F03_CARRY_X_FACING1, 20.0f);
    }
    guest_addr t_work() const { return f + FM_WORK; }
};

TEST(fighter03_supers, leap_grab_start)
{
    for (uint8_t facing : {0, 1}) {
        Leap t;
        t.fx.set_facing(t.f, facing);
        t.g.write8(t.o + FM_CHARACTER, 41);
        t.g.write8(t.f + FM_SUPER_KIND, 6);
        t.g.call_cdecl(gfn::fighter03_leap_grab_start_25, {t.f, t.work});
        EXPECT_EQ(t.u8(FM_SUB), 1);
        EXPECT_EQ(t.u8(FM_ATTACK), 72);
        EXPECT_EQ(t.u8(FM_GROUND), 2);
        EXPECT_EQ(guest_ld8(t.work + 1), 41);
        EXPECT_EQ(guest_ld16(t.f + FM_TIMER), 16);
        EXPECT_EQ(t.f32(t.f, FM_VX), facing ? 9.0f : -9.0f);
        EXPECT_EQ(t.u8(FM_KIND6_COUNT), 16);
        EXPECT_EQ(t.anim->sets.at(0), std::make_pair((uint8_t)22, (uint8_t)6));
    }
}

TEST(fighter03_supers, leap_grab_window_closes_on_the_sixteenth_frame)
{
    Leap t;
    t.g.write8(t.f + FM_SUB, 1);
    t.g.write16(t.f + FM_TIMER, 16);
    t.motion(8.0f, 0.0f, 0.0f, 0.0f);
    for (int frame = 1; frame <= 16; frame++) {
        t.g.call_cdecl(gfn::fighter03_leap_grab_flight_27, {t.f});
        EXPECT_EQ(t.u8(FM_SUB), frame < 16 ? 1 : 2) << frame;
    }
    EXPECT_EQ(guest_ld16(t.f + FM_TIMER), 0);
    EXPECT_EQ(t.u8(33), 1);
    EXPECT_EQ(t.f32(t.f, FM_VX), 4.0f);
    EXPECT_EQ(guest_ld32(t.f + FM_VY), 0xC0092492u);
    EXPECT_EQ(t.u8(FM_SUPER_COUNT), 0);
    EXPECT_EQ(t.args("sound_character_play"), (std::vector<uint32_t>{t.f, 43}));
    EXPECT_EQ(t.anim->sets.at(0), std::make_pair((uint8_t)1, (uint8_t)9));
}

TEST(fighter03_supers, leap_grab_hit)
{
    // Bounce: judged before the window counts; the speed the reverse of the
    // launches.
    for (uint8_t facing : {0, 1}) {
        Leap t;
        t.fx.set_facing(t.f, facing);
        t.g.write8(t.f + FM_SUB, 1);
        t.g.write8(t.f + FM_CONTACT, 1);
        t.g.write16(t.f + FM_TIMER, 16);
        t.g.call_cdecl(gfn::fighter03_leap_grab_flight_27, {t.f});
        EXPECT_EQ(t.u8(FM_SUB), 5);
        EXPECT_EQ(guest_ld16(t.f + FM_TIMER), 1);
        EXPECT_EQ(guest_ld32(t.f + FM_VX), facing ? 0xC0855555u : 0x40855555u);
        EXPECT_EQ(t.u8(487), 1);
        EXPECT_EQ(t.anim->sets.at(0), std::make_pair((uint8_t)20, (uint8_t)6));
    }
    // Caught: the caught record's height by its two lift bits.
    static const struct {
        uint32_t a, b;
        float y;
    } lifts[] = {{0, 0, 50.0f}, {1u << 29, 0, 80.0f}, {0, 1u << 26, 80.0f}, {1u << 29, 1u << 26, 80.0f}};
    for (const auto& c : lifts) {
        Leap t;
        t.g.write8(t.f + FM_SUB, 1);
        t.g.write8(t.f + FM_CONTACT, 1);
        t.g.write16(t.f + FM_TIMER, 16);
        t.g.write32(t.f + FM_HIT_RECORD, t.o);
        t.g.write32(t.o + 1064, c.a);
        t.g.write32(t.o + 1068, c.b);
        t.g.writef32(t.f + FM_Y, 50.0f);
        t.motion(8.0f, 0.0f, 0.0f, 0.0f);
        t.fakes.script("fighter_hit_target_linked", {1});
        t.g.call_cdecl(gfn::fighter03_leap_grab_flight_27, {t.f});
        EXPECT_EQ(t.u8(FM_SUB), 2);
        EXPECT_EQ(guest_ld16(t.f + FM_TIMER), 16);
        EXPECT_EQ(t.f32(t.o, FM_Y), c.y);
        EXPECT_EQ(guest_ld8(t.o + FM_GROUND), 2);
        EXPECT_EQ(t.f32(t.f, FM_VX), 2.0f);
        EXPECT_EQ(t.anim->sets.at(0), std::make_pair((uint8_t)22, (uint8_t)7));
    }
}

TEST(fighter03_supers, leap_grab_carry)
{
    static const struct {
        const char* what;
        uint8_t facing;
        float x, vx;
        float x_after, o_x;
    } cases[] = {
        {"inside", 1, 0.0f, 4.0f, 4.0f, 24.0f},
        {"exactly at the left reach", 0, -106.0f, -4.0f, -110.0f, -130.0f},
        {"past the left reach", 0, -107.0f, -4.0f, -105.0f, -125.0f},
        {"past the right reach", 1, 107.0f, 4.0f, 105.0f, 125.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Leap t({0, 0, 0x21, 0, false});
        t.fx.set_facing(t.f, c.facing);
        t.g.write8(t.o + FM_CHARACTER, 41);
        t.g.write8(t.work + 1, 41);
        t.g.write8(t.f + FM_SUB, 2);
        t.g.writef32(t.f + FM_X, c.x);
        t.g.write8(t.f + FM_FRAME11, 0x21);
        t.motion(c.vx, 0.0f, 0.0f, 0.0f);
        t.g.call_cdecl(gfn::fighter03_leap_grab_carry_28, {t.f, t.work});
        EXPECT_EQ(t.f32(t.f, FM_X), c.x_after);
        EXPECT_EQ(t.f32(t.o, FM_X), c.o_x);
        EXPECT_EQ(t.u8(FM_ATTACK), 0x21);
        EXPECT_EQ(t.u8(FM_FRAME11), 0);
        EXPECT_EQ(t.u8(FM_FLASH_COUNT), 2);
    }
    // The carry's end throws upward without moving this frame.
    {
        Leap t({0, 0, 0, 0, true});
        t.g.write8(t.work + 1, 3); // the opponent fixture is character 3
        t.g.write8(t.f + FM_SUB, 2);
        t.motion(3.0f, 0.0f, 0.0f, 0.0f);
        t.g.call_cdecl(gfn::fighter03_leap_grab_carry_28, {t.f, t.work});
        EXPECT_EQ(t.u8(FM_SUB), 7);
        EXPECT_EQ(t.f32(t.f, FM_VX), 6.0f);
        EXPECT_EQ(guest_ld32(t.f + FM_VY), 0x41892492u);
        EXPECT_EQ(t.f32(t.f, FM_X), 0.0f);
    }
    // A missed leap lands; a changed opponent ends it at once.
    for (bool changed : {false, true}) {
        Leap t;
        t.g.write8(t.work + 1, changed ? 9 : 3);
        t.g.write8(t.f + 33, 1);
        t.g.write8(t.f + FM_SUB, 3);
        t.g.write8(t.f + FM_GROUND, 2);
        t.motion(1.0f, 0.0f, -1.0f, 0.0f);
        t.g.call_cdecl(gfn::fighter03_leap_grab_carry_28, {t.f, t.work});
        EXPECT_EQ(t.n("fighter_face_and_neutral"), changed ? 1u : 0u);
        EXPECT_EQ(t.u8(FM_SUB), changed ? 3 : 4);
        EXPECT_EQ(t.u8(FM_GROUND), changed ? 2 : 0);
        EXPECT_EQ(t.f32(t.f, FM_VX), 0.0f);
        if (!changed)
            EXPECT_EQ(t.anim->sets.at(0), std::make_pair((uint8_t)1, (uint8_t)3));
    }
}

TEST(fighter03_supers, air_fall_and_volley)
{
    for (float y : {1.0f, 0.5f}) {
        S t;
        t.g.writef32(t.f + FM_Y, y);
        t.g.write8(t.f + FM_GROUND, 2);
        t.motion(0.0f, 0.0f, -1.0f, 0.0f);
        t.g.call_cdecl(gfn::fighter03_air_fall_land_29, {t.f});
        const bool landed = y < 1.0f;
        EXPECT_EQ(t.u8(FM_SUB), landed ? 1 : 0);
        EXPECT_EQ(t.u8(FM_GROUND), landed ? 0 : 2);
        EXPECT_EQ(t.anim->steps, landed ? 0 : 1);
    }
    const float nan = std::nanf("");
    static const struct {
        const char* what;
        float y, vy;
        uint16_t timer;
        bool landed;
        float vx_after;
        size_t sets;
    } cases[] = {
        {"rising", 10.0f, 2.0f, 0, false, 1.5f, 0},
        {"NaN vertical speed moves on", 10.0f, nan, 0, false, 1.5f, 0},
        {"falling: the fall animation once", 10.0f, -1.0f, 0, false, 0.0f, 1},
        {"falling again", 10.0f, -1.0f, 1, false, 0.0f, 0},
        {"below the floor lands", -1.0f, -1.0f, 0, true, 1.0f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        S t({0, 0, 0, 0, false});
        t.g.write8(t.f + FM_FRAME0, 1);
        t.g.writef32(t.f + FM_Y, c.y);
        t.g.write16(t.f + FM_TIMER, c.timer);
        t.motion(1.0f, 0.5f, c.vy, 0.0f);
        t.g.call_cdecl(gfn::fighter03_air_volley_30, {t.f});
        EXPECT_EQ(t.args("fighter03_fxb_spawn_6"), (std::vector<uint32_t>{t.f, 2}));
        EXPECT_EQ(t.u8(FM_SUB), c.landed ? 1 : 0);
        EXPECT_EQ(t.u8(FM_GROUND), c.landed ? 1 : 0);
        EXPECT_EQ(f32_bits(t.f32(t.f, FM_VX)), f32_bits(c.vx_after));
        EXPECT_EQ(t.anim->sets.size(), c.sets);
        if (c.landed)
            EXPECT_EQ(t.anim->sets.at(0), std::make_pair((uint8_t)21, (uint8_t)4));
    }
}

TEST(fighter03_supers, throw_check)
{
    static const struct {
        const char* what;
        uint16_t dirs;
        uint8_t kind, strength;
        float y;
        uint32_t grab;
        uint32_t eax;
        uint8_t buttons, id;
        size_t asks;
    } cases[] = {
        {"no throw button", 0x03FF, 0, 1, 50.0f, 1, 0, 0, 0, 0},
        {"kind 0", 0x0400, 0, 1, 50.0f, 1, 1, 1, 2, 1},
        {"kind 1", 0x1800, 1, 1, 50.0f, 1, 1, 6, 3, 1},
        {"grab test fails", 0x1C00, 0, 1, 50.0f, 0, 0, 7, 0, 1},
        {"height on the boundary", 0x0400, 0, 1, 20.0f, 1, 0, 1, 0, 0},
        {"strength 2", 0x0400, 0, 2, 50.0f, 1, 0, 1, 0, 0},
        {"kind 2", 0x0400, 2, 1, 50.0f, 1, 0, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        S t;
        t.g.writef32(F03_THROW_HEIGHT, 20.0f);
        t.g.write16(t.f + FM_DIRS, c.dirs);
        t.g.write8(t.f + FM_KIND, c.kind);
        t.g.write8(t.f + FM_CMD_STRENGTH, c.strength);
        t.g.writef32(t.f + FM_Y, c.y);
        t.fakes.script("hit_throw_check", {c.grab ? t.o : 0});
        const uint32_t eax = t.g.call_cdecl(gfn::fighter03_throw_check_31, {t.f});
        EXPECT_EQ(eax, c.eax ? t.o : 0u);
        EXPECT_EQ(t.u8(FM_THROW_DIR), c.buttons);
        EXPECT_EQ(t.u8(FM_THROW_ID), c.id);
        EXPECT_EQ(t.n("hit_throw_check"), c.asks);
    }
}

TEST(fighter03_supers, throw_starts)
{
    static const struct {
        GuestEntry start;
        uint8_t buttons;
        bool turned;
        uint32_t x, y;
        uint8_t n;
    } cases[] = {
        {gfn::fighter03_throw_start_32, 1, false, 0xC2E2AAAB, 0x43430000, 0},
        {gfn::fighter03_throw_start_32, 2, true, 0xC2E2AAAB, 0x43430000, 0},
        {gfn::fighter03_throw_start_33, 1, true, 0x42055555, 0x43430000, 1},
        {gfn::fighter03_throw_start_34, 2, false, 0x42AD5555, 0x43960000, 2},
        {gfn::fighter03_throw_start_35, 3, false, 0xC2A00000, 0x43384925, 3},
    };
    for (const auto& c : cases) {
        S t;
        std::vector<uint32_t> offset;
        t.capture_offset("effect_spawn_near_fighter", offset);
        t.g.write8(t.f + FM_THROW_DIR, c.buttons);
        t.g.call_cdecl(c.start, {t.f});
        EXPECT_EQ(t.u8(FM_FACING), c.turned ? 0 : 1);
        EXPECT_EQ(guest_ld16(t.f + FM_DISPLAY_FACING), c.turned ? 0 : 1);
        EXPECT_EQ(t.args("camera_fighter_request"), (std::vector<uint32_t>{t.f, 5, 5}));
        EXPECT_EQ(offset, (std::vector<uint32_t>{c.x, c.y}));
        EXPECT_EQ(t.u8(FM_HOLD), 10);
        EXPECT_EQ(t.n("fighter_meter_gain_8"), 1u);
        EXPECT_EQ(t.anim->sets.at(0), std::make_pair((uint8_t)15, c.n));
        EXPECT_EQ(t.u8(FM_SUB), 0);
    }
}

TEST(fighter03_supers, throw_releases)
{
    static const struct {
        GuestEntry release;
        uint8_t kind, ground, attack;
        bool opposite, hit_sound, neutral;
    } cases[] = {
        {gfn::fighter03_throw_release_36, 1, 0, 33, false, false, false},
        {gfn::fighter03_throw_release_37, 11, 0, 32, false, true, false},
        {gfn::fighter03_throw_release_38, 1, 2, 35, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.release.addr);
        for (bool linked : {true, false}) {
            S t({0, 4, 0, 0, true});
            if (linked)
                t.fx.link_grab(t.f, t.o);
            t.fx.set_facing(t.o, 7);
            t.g.write8(t.f + FM_TAG, 4);
            WriteSet ws({fighter_range(t.o), GuestRange{0, 0x1000}});
            if (linked)
                ws.expect(t.o + FM_THROWER, 4, t.f)
                    .expect(t.o + FM_RELEASE, 1, c.kind)
                    .expect(t.o + FM_GROUND, 1, c.ground)
                    .expect(t.o + FM_ATTACK, 1, c.attack)
                    .expect(t.o + FM_FACING, 1, c.opposite ? 0 : 1);
            t.g.call_cdecl(c.release, {t.f});
            EXPECT_TRUE(ws.check());
            EXPECT_EQ(t.n(c.neutral ? "fighter_face_and_neutral" : "fighter_end_action"), 1u);
            EXPECT_EQ(t.n("camera_update_mode"), c.opposite ? 1u : 0u);
            EXPECT_EQ(t.args("camera_fighter_request"), (std::vector<uint32_t>{t.f, 0, 0}));
            EXPECT_EQ(t.n("sound_play_hit48_on_target"), c.hit_sound ? 1u : 0u);
            EXPECT_EQ(t.u8(FM_TAG), 0);
        }
    }
}

TEST(fighter03_supers, throw_slam)
{
    // On the ground: signed tags.
    static const struct {
        uint8_t tag;
        uint8_t attack, release;
        size_t applies;
    } tags[] = {{0x80, 36, 0, 1}, {0x01, 34, 1, 0}, {0x7F, 34, 1, 0}, {0, 0x11, 0, 0}};
    for (const auto& c : tags) {
        S t({0, c.tag, 0, 0, false});
        t.fx.link_grab(t.f, t.o);
        t.g.write8(t.o + FM_ATTACK, 0x11);
        t.g.write8(t.f + FM_SUB, 1);
        std::vector<uint32_t> offset;
        t.capture_offset("effect_spawn_kind_at_fighter", offset);
        t.g.call_cdecl(gfn::fighter03_throw_slam_39, {t.f});
        EXPECT_EQ(guest_ld8(t.o + FM_ATTACK), c.attack);
        EXPECT_EQ(guest_ld8(t.o + FM_RELEASE), c.release);
        EXPECT_EQ(t.n("hit_apply_attacker_entry"), c.applies);
        if (c.applies) {
            EXPECT_EQ(offset, (std::vector<uint32_t>{0xC2555555, 0x42892492}));
            EXPECT_EQ(t.args("effect_spawn_kind_at_fighter").at(2), 1u);
        }
        EXPECT_EQ(t.u8(FM_TAG), 0);
    }
    // In the air: the landing on the floor, and the low mark.
    static const struct {
        float y;
        uint8_t tag;
        bool landed;
        uint8_t low;
    } air[] = {{1.0f, 0, true, 1}, {1.5f, 0, false, 0}, {1.0f, 2, true, 1}, {31.0f, 0, true, 0}};
    for (const auto& c : air) {
        S t({0, c.tag, 0, 0, false});
        t.g.writef32(F03_SLAM_LOW, 0.0f);
        t.g.write8(t.f + FM_TAG, c.tag);
        t.fx.set_floor(t.f, c.y == 31.0f ? 30.0f : 0.0f);
        t.g.writef32(t.f + FM_Y, c.y);
        t.motion(0.0f, 0.0f, -1.0f, 0.0f);
        t.g.call_cdecl(gfn::fighter03_throw_slam_39, {t.f});
        EXPECT_EQ(t.anim->steps, c.tag ? 0 : 1);
        EXPECT_EQ(t.u8(FM_SUB), c.landed ? 1 : 0);
        EXPECT_EQ(t.u8(FM_SUB2), c.low);
        EXPECT_EQ(t.n("sound_play_hit48_on_target"), c.landed ? 1u : 0u);
        if (c.landed)
            EXPECT_EQ(t.args("sound_play_at_object"), (std::vector<uint32_t>{t.f, 2}));
    }
}

TEST(fighter03_supers, requested_moves)
{
    static const struct {
        GuestEntry routine;
        int8_t request;
        uint8_t move, strength, state;
    } cases[] = {
        {gfn::fighter03_request_move_41, 0, 3, 1, 29},       {gfn::fighter03_request_move_41, 1, 4, 0xEE, 29},
        {gfn::fighter03_request_move_41, 2, 4, 0xEE, 29},    {gfn::fighter03_request_move_41, -1, 0xEE, 0xEE, 29},
        {gfn::fighter03_request_move_42, 0, 1, 1, 21},       {gfn::fighter03_request_move_42, 2, 0, 1, 21},
        {gfn::fighter03_request_move_43, 1, 0, 1, 21},       {gfn::fighter03_request_move_43, 2, 1, 1, 21},
        {gfn::fighter03_request_move_43, 3, 0xEE, 0xEE, 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine.addr << " request " << std::dec << (int)c.request);
        S t;
        t.g.write8(t.f + FM_REQUEST, (uint8_t)c.request);
        t.g.write8(t.f + FM_MOVE, 0xEE);
        t.g.write8(t.f + FM_CMD_STRENGTH, 0xEE);
        for (uint32_t off : {FM_ACTION, FM_SUB, FM_SUB2})
            t.g.write8(t.f + off, 5);
        t.g.call_cdecl(c.routine, {t.f});
        EXPECT_EQ(t.u8(FM_MOVE), c.move);
        EXPECT_EQ(t.u8(FM_CMD_STRENGTH), c.strength);
        EXPECT_EQ(t.u8(FM_ACTION) | t.u8(FM_SUB) | t.u8(FM_SUB2), 0);
        EXPECT_EQ(t.args("fighter_set_state"), (std::vector<uint32_t>{t.f, c.state}));
    }
}

} // namespace
