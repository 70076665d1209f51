#include <gtest/gtest.h>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/fighter_guard.h"

namespace {

struct GuardFixture : FighterLibFixture {
    GuardFixture()
    {
        fakes.add(
            {TITLE_SERVICE(fighter_update_hit_counter, CDECL, 1), TITLE_SERVICE(fighter_air_action_allowed, CDECL, 1),
             TITLE_SERVICE(hit_list_side_attack_active, CDECL, 1), TITLE_SERVICE(fighter_meter_gain_attack, CDECL, 1),
             TITLE_SERVICE(object_color_effect_update, CDECL, 2), TITLE_SERVICE(fighter_counter_update, CDECL, 2)});
        fakes.script("fighter_air_action_allowed", {1});
        g.writef32(FLIB_TURN_MARGIN_0, 0.0f);
        g.writef32(FLIB_TURN_MARGIN_1, 0.0f);
        f = rec(0);
        g.write8(f + FR_STATE, 0xEE);
        g.writef32(f + FR_X, 100.0f);
    }
    void opponent_at(float x) { g.writef32(rec(1) + FR_X, x); }
    guest_addr f = 0;
};

} // namespace

TEST(fighter_guard, direction_away_from_the_opponent)
{
    static const struct {
        const char* what;
        GuestEntry fn;
        uint8_t ground;
        float opponent_x;
        uint16_t held;
        uint32_t attack, al;
    } cases[] = {
        {"test, air, equal x asks 0x0400", gfn::fighter_guard_input_test, 2, 100.0f, 0x0400, 1, 1},
        {"test, air, equal x, 0x0800", gfn::fighter_guard_input_test, 2, 100.0f, 0x0800, 1, 0},
        {"test, ground, opponent toward smaller x", gfn::fighter_guard_input_test, 0, 50.0f, 0x0400, 1, 1},
        {"test, ground, opponent toward larger x", gfn::fighter_guard_input_test, 0, 150.0f, 0x0800, 1, 1},
        {"test, no attack comes", gfn::fighter_guard_input_test, 0, 150.0f, 0x0800, 0, 0},
        {"air guard, equal x asks 0x0800", gfn::fighter_try_air_guard, 2, 100.0f, 0x0800, 1, 1},
        {"air guard, equal x, 0x0400", gfn::fighter_try_air_guard, 2, 100.0f, 0x0400, 1, 0},
        {"air guard, no attack comes", gfn::fighter_try_air_guard, 2, 100.0f, 0x0800, 0, 0},
    };
    for (const auto& c : cases) {
        GuardFixture t;
        t.g.write8(t.f + FR_GROUND, c.ground);
        t.opponent_at(c.opponent_x);
        t.g.write16(t.f + FR_INPUT_HELD, c.held);
        t.fakes.script("hit_list_side_attack_active", {c.attack});
        EXPECT_EQ(t.g.call_cdecl(c.fn, {t.f}) & 0xFF, c.al) << c.what;
        const bool entered = c.fn.addr == gfn::fighter_try_air_guard.addr && c.al;
        EXPECT_EQ(guest_ld8(t.f + FR_STATE), entered ? 19u : 0xEEu) << c.what;
    }
}

TEST(fighter_guard, guard_tries)
{
    static const struct {
        const char* what;
        GuestEntry fn;
        uint8_t ground, over, armour, no_guard, position;
        uint16_t held, pressed;
        uint32_t attack, al;
        uint8_t state, ground_after;
    } cases[] = {
        {"guards", gfn::fighter_try_guard, 0, 0, 0, 0, 0, 0x0800, 0, 1, 1, 18, 0},
        {"down and away, nothing comes", gfn::fighter_try_guard, 0, 0, 0, 0, 0, 0x1800, 0, 0, 0, 0xEE, 1},
        {"not away", gfn::fighter_try_guard, 0, 0, 0, 0, 0, 0x1400, 0, 1, 0, 0xEE, 0},
        {"heavy", gfn::fighter_try_guard, 0, 0, 0x80, 0, 0, 0x0800, 0, 1, 0, 0xEE, 0},
        {"guarding off", gfn::fighter_try_guard, 0, 0, 0, 1, 0, 0x0800, 0, 1, 0, 0xEE, 0},
        {"waiting partner", gfn::fighter_try_guard, 0, 0, 0, 0, 1, 0x0800, 0, 1, 0, 0xEE, 0},
        {"in the air: the air guard", gfn::fighter_try_guard, 2, 0, 0, 0, 0, 0x0800, 0, 1, 1, 19, 2},
        {"in the air over a fighter", gfn::fighter_try_guard, 2, 1, 0, 0, 0, 0x0800, 0, 1, 0, 0xEE, 2},
        {"pressed word", gfn::fighter_try_guard_860, 0, 0, 0, 0, 0, 0x1000, 0x0800, 1, 1, 18, 1},
        {"held only", gfn::fighter_try_guard_860, 0, 0, 0, 0, 0, 0x0800, 0, 1, 0, 0xEE, 0},
        {"pressed, in the air", gfn::fighter_try_guard_860, 2, 0, 0, 0, 0, 0x0800, 0, 1, 1, 19, 2},
    };
    for (const auto& c : cases) {
        GuardFixture t;
        t.opponent_at(150.0f); // away is 0x0800 on the ground and in the air
        t.g.write8(t.f + FR_GROUND, c.ground);
        t.g.write8(t.f + FR_OVER_FIGHTER, c.over);
        t.g.write8(t.f + FR_ARMOUR, c.armour);
        t.g.write8(t.f + FR_NO_GUARD, c.no_guard);
        t.g.write8(t.f + FR_TEAM_POSITION, c.position);
        t.g.write16(t.f + FR_INPUT_HELD, c.held);
        t.g.write16(t.f + FR_INPUT_PRESSED, c.pressed);
        t.fakes.script("hit_list_side_attack_active", {c.attack});
        EXPECT_EQ(t.g.call_cdecl(c.fn, {t.f}) & 0xFF, c.al) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_STATE), c.state) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_GROUND), c.ground_after) << c.what;
        if (c.al)
            EXPECT_EQ(t.fakes["hit_list_side_attack_active"].call(0).args, std::vector<uint32_t>{0}) << c.what;
    }
}

TEST(fighter_guard, may_guard)
{
    static const struct {
        uint8_t state, armour, no_guard, position;
        uint32_t allowed, al;
        size_t asked;
    } cases[] = {
        {19, 0, 0, 0, 0, 1, 0},    {19, 0, 1, 0, 1, 0, 0}, {19, 0, 0, 2, 1, 0, 0},
        {19, 0x80, 0, 0, 1, 0, 0}, {3, 0, 0, 0, 0, 0, 1},  {3, 0, 0, 0, 1, 1, 1},
    };
    for (const auto& c : cases) {
        GuardFixture t;
        t.g.write8(t.f + FR_STATE, c.state);
        t.g.write8(t.f + FR_ARMOUR, c.armour);
        t.g.write8(t.f + FR_NO_GUARD, c.no_guard);
        t.g.write8(t.f + FR_TEAM_POSITION, c.position);
        t.fakes.script("fighter_air_action_allowed", {c.allowed});
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_guard_test, {t.f}) & 0xFF, c.al);
        EXPECT_EQ(t.fakes.count("fighter_air_action_allowed"), c.asked);
    }
}

TEST(fighter_guard, normal_attack_entry)
{
    GuardFixture t;
    FakeFunction& slot2 = t.handler_fake(0, 2, 1);
    t.g.write8(t.f + FR_STATE, 21);
    t.g.write8(t.f + FR_ACTION_KIND, 3);
    t.g.write8(t.f + FR_MOVE_PHASE, 1);
    t.g.write16(t.f + FR_ATTACK_BUTTONS_A, 0x60);
    t.g.write16(t.f + FR_ATTACK_BUTTONS_B, 0x60);
    t.g.call_cdecl(gfn::fighter_enter_normal_attack, {t.f});
    EXPECT_EQ(guest_ld8(t.f + FR_STATE), 20u);
    EXPECT_EQ(guest_ld8(t.f + FR_PREV_STATE), 21u);
    EXPECT_EQ(guest_ld8(t.f + FR_ACTION_KIND), 0u);
    EXPECT_EQ(guest_ld8(t.f + FR_MOVE_PHASE), 0u);
    EXPECT_EQ(guest_ld16(t.f + FR_ATTACK_BUTTONS_A) | guest_ld16(t.f + FR_ATTACK_BUTTONS_B), 0u);
    ASSERT_EQ(slot2.calls.size(), 1u);
    EXPECT_EQ(slot2.calls[0].args, std::vector<uint32_t>{t.f});
    EXPECT_EQ(t.fakes.count("fighter_meter_gain_attack"), 1u);
    EXPECT_TRUE(t.entered.empty()) << "no entry routine";
}

TEST(fighter_guard, grab_connections)
{
    enum Form {
        FIRST,
        SECOND,
        OBJECT
    };
    static const struct {
        Form form;
        uint8_t count_before, count_after;
    } cases[] = {{FIRST, 0, 2}, {FIRST, 254, 255}, {FIRST, 255, 1}, {SECOND, 2, 4}, {OBJECT, 0, 2}};
    for (const auto& c : cases) {
        GuardFixture t;
        const guest_addr a = t.rec(2), b = t.rec(1);
        FakeFunction& slot10 = t.handler_fake(2, 10, 2);
        const guest_addr object = t.g.alloc(FIGHTER_RECORD_SIZE);
        t.g.write8(object + FR_RECORD_INDEX, 2);
        t.g.write8(a + FR_STATE, 21);
        t.g.write8(a + FR_ACTION_KIND, 5);
        t.g.write8(a + FR_HOLD_FLAGS, 0xC0);
        t.g.write8(b + FR_STATE, 21);
        t.g.write8(b + FR_ACTION_KIND, 8);
        t.g.write8(b + FR_GRAB_COUNT, c.count_before);
        t.g.write8(b + FR_HIT_EFFECT_KIND, 6);
        for (guest_addr o : {FR_HOLD_STATE, FR_HITSTOP, FR_COUNTDOWN_503, FR_OVER_FIGHTER, FR_STEP, FR_SUB_STEP})
            t.g.write8(b + o, 9);
        t.g.write32(b + FR_TAP_ARMED, 0x01010101);
        t.g.write8(MATCH_GRABBED_MASK, 0x20);
        const GuestEntry fn = c.form == FIRST    ? gfn::fighter_grab_connect
                              : c.form == SECOND ? gfn::fighter_grab_connect_2
                                                 : gfn::fighter_grab_connect_3;
        t.g.call_cdecl(fn, {c.form == OBJECT ? object : a, b});
        // The grabbed fighter, every form.
        EXPECT_EQ(guest_ld8(b + FR_STATE), 31u);
        EXPECT_EQ(guest_ld8(b + FR_PREV_STATE), 21u);
        EXPECT_EQ(guest_ld8(b + FR_ACTION_KIND), 0u);
        EXPECT_EQ(guest_ld8(b + FR_MOVE_PHASE), 2u);
        EXPECT_EQ(guest_ld8(b + FR_HOLD_FLAGS), 0xC0u);
        for (guest_addr o : {FR_HOLD_STATE, FR_HITSTOP, FR_COUNTDOWN_503, FR_OVER_FIGHTER, FR_STEP, FR_SUB_STEP})
            EXPECT_EQ(guest_ld8(b + o), 0u) << o;
        EXPECT_EQ(guest_ld8(b + FR_HIT_EFFECT_PREV), 6u);
        EXPECT_EQ(guest_ld8(b + FR_HIT_EFFECT_KIND), 0u);
        EXPECT_EQ(guest_ld8(b + FR_PLACEMENT_APPLIED), 255u);
        EXPECT_EQ(guest_ld32(b + FR_TAP_ARMED), 0u);
        EXPECT_EQ(guest_ld8(b + FR_WINDOW), 120u);
        EXPECT_EQ(guest_ld8(b + FR_GRAB_COUNT), c.count_after);
        EXPECT_EQ(t.fakes["object_color_effect_update"].call(0).args, (std::vector<uint32_t>{b, 1}));
        EXPECT_EQ(guest_ld8(a + FR_GRABBER), 1u);
        // Where the forms differ.
        EXPECT_EQ(guest_ld32(b + FR_LINK), a);
        EXPECT_EQ(guest_ld32(b + FR_LINK2), c.form == OBJECT ? object : a);
        EXPECT_EQ(guest_ld32(a + FR_LINK), b);
        EXPECT_EQ(guest_ld8(MATCH_GRABBED_MASK), c.form == OBJECT ? 0x20u : 0x22u);
        EXPECT_EQ(slot10.calls.size(), c.form == FIRST ? 1u : 0u);
        if (c.form == FIRST)
            EXPECT_EQ(slot10.calls[0].args, (std::vector<uint32_t>{a, b}));
        EXPECT_EQ(guest_ld8(a + FR_STATE), c.form == FIRST ? 30u : 21u);
        EXPECT_EQ(guest_ld8(a + FR_ACTION_KIND), 5u) << "the grabber keeps its kind";
        EXPECT_EQ(guest_ld8(a + FR_RECOVERY), c.form == SECOND ? 2u : 0u);
        EXPECT_EQ(guest_ld8(b + FR_RECOVERY), c.form == OBJECT ? 2u : 0u);
        EXPECT_EQ(t.fakes.count("fighter_counter_update"), c.form == OBJECT ? 0u : 1u);
        if (c.form != OBJECT)
            EXPECT_EQ(t.fakes["fighter_counter_update"].call(0).args, (std::vector<uint32_t>{b, a}));
        if (c.form == OBJECT)
            EXPECT_EQ(guest_ld32(object + FR_LINK), b);
    }
}
