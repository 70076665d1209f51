#include <gtest/gtest.h>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/fighters/lib/fighter_state.h"

namespace {

enum : uint16_t {
    REL_UP = 0x2000,
    REL_DOWN = 0x1000,
    REL_FORWARD = 0x0800,
    REL_BACK = 0x0400,
};

struct TryFixture : FighterLibFixture {
    explicit TryFixture(float margin0 = 0.0f, float margin1 = 0.0f)
    {
        fakes.add({TITLE_SERVICE(fighter_update_hit_counter, CDECL, 1), TITLE_SERVICE(fighter_face_opponent, CDECL, 1),
                   TITLE_SERVICE(fighter_try_guard, CDECL, 1), TITLE_SERVICE(fighter_start_normal_attack, CDECL, 1),
                   TITLE_SERVICE(fighter_air_action_allowed, CDECL, 1)});
        posture = &g.fake(gfn::fighter_update_posture, GUEST_CONV_REGISTER, 0);
        posture->body = [this] { posture_eax.push_back(guest_cpu()->eax); };
        g.writef32(FLIB_TURN_MARGIN_0, margin0);
        g.writef32(FLIB_TURN_MARGIN_1, margin1);
        g.write8(MATCH_PHASE_BYTE, 4);
        f = rec(0);
        g.writef32(f + FR_X, 100.0f);
        g.writef32(rec(1) + FR_X, 50.0f); // in front of facing 0
    }
    guest_addr f = 0;
    FakeFunction* posture = nullptr;
    std::vector<uint32_t> posture_eax;
};

} // namespace

TEST(fighter_state_try, end_action_decision_table)
{
    static const struct {
        const char* what;
        uint8_t ground, over;
        float height; // above the floor
        float opponent_x;
        uint16_t rel;
        uint32_t guard, attack; // results of the faked tries
        uint8_t state, ground_after;
        size_t attack_calls;
    } cases[] = {
        {"falls, then stands", 0, 0, 10.0f, 50.0f, 0, 0, 0, 0, 2, 0},
        {"falls, opponent behind", 0, 0, 10.0f, 150.0f, 0, 0, 0, 9, 2, 0},
        {"turn on the ground", 0, 0, 0.0f, 150.0f, 0, 0, 0, 8, 0, 0},
        {"guard acts", 0, 0, 0.0f, 50.0f, REL_UP, 1, 0, 0xEE, 0, 0},
        {"crouching, up first", 1, 0, 0.0f, 50.0f, REL_UP | REL_DOWN, 0, 0, 2, 1, 0},
        {"crouching, down", 1, 0, 0.0f, 50.0f, REL_DOWN, 0, 0, 6, 1, 0},
        {"crouching, nothing", 1, 0, 0.0f, 50.0f, 0, 0, 0, 7, 1, 0},
        {"standing, down", 0, 0, 0.0f, 50.0f, REL_DOWN, 0, 0, 5, 0, 0},
        {"airborne: up ignored", 2, 0, 30.0f, 50.0f, REL_UP | REL_FORWARD, 0, 0, 1, 2, 0},
        {"airborne: down ignored", 2, 0, 30.0f, 50.0f, REL_DOWN, 0, 0, 0, 2, 0},
        {"button, attack acts", 0, 0, 0.0f, 50.0f, 0x0040, 0, 1, 0xEE, 0, 1},
        {"button, nothing acts", 0, 0, 0.0f, 50.0f, 0x0040, 0, 0, 0, 0, 1},
        {"over a fighter", 0, 1, 0.0f, 150.0f, REL_UP, 1, 1, 24, 0, 0},
    };
    for (const auto& c : cases) {
        TryFixture t;
        const guest_addr f = t.f;
        t.g.write8(f + FR_STATE, 0xEE);
        t.g.write8(f + FR_GROUND, c.ground);
        t.g.write8(f + FR_OVER_FIGHTER, c.over);
        t.g.writef32(f + FR_FLOOR, 20.0f);
        t.g.writef32(f + FR_Y, 20.0f + c.height);
        t.g.writef32(t.rec(1) + FR_X, c.opponent_x);
        t.g.write16(f + FR_INPUT_REL, c.rel);
        t.g.write16(f + FR_DISPLAY_FACING, 7);
        t.fakes.script("fighter_try_guard", {c.guard});
        t.fakes.script("fighter_start_normal_attack", {c.attack});
        t.g.call_cdecl(gfn::fighter_end_action, {f});
        EXPECT_EQ(guest_ld8(f + FR_STATE), c.state) << c.what;
        EXPECT_EQ(guest_ld8(f + FR_GROUND), c.ground_after) << c.what;
        EXPECT_EQ(guest_ld8(f + FR_DISPLAY_ACTIVE), 1u) << c.what;
        EXPECT_EQ(guest_ld16(f + FR_DISPLAY_FACING), c.over ? 7u : 0u) << c.what;
        EXPECT_EQ(t.fakes.count("fighter_start_normal_attack"), c.attack_calls) << c.what;
        if (c.height > 0 && c.ground == 0)
            EXPECT_EQ(guest_ld32(f + FR_ACC_Y), (uint32_t)FLIB_GRAVITY_BITS) << c.what;
    }
}

TEST(fighter_state_try, state34_refused_still_reaches_the_normal_attack)
{
    TryFixture t;
    t.g.write8(t.f + FR_AUTO_GUARD, 1); // the state-34 try refuses at once
    t.g.write16(t.f + FR_INPUT_REL, 0x0020);
    t.g.call_cdecl(gfn::fighter_end_action, {t.f});
    EXPECT_EQ(t.fakes.count("fighter_start_normal_attack"), 1u);
    EXPECT_EQ(t.fakes.count("fighter_update_hit_counter"), 1u) << "only the stand's own state change";
    EXPECT_EQ(guest_ld8(t.f + FR_STATE), 0u);
}

TEST(fighter_state_try, state34_tests)
{
    static const struct {
        const char* what;
        uint8_t auto_guard, ground, cls;
        uint16_t pressed, rel;
        uint32_t allowed;
        uint32_t eax;
        uint8_t row;
        size_t counter_calls;
    } cases[] = {
        {"starts, row 1", 0, 0, 0, 0x0020, 0x1800, 1, 1, 1, 2},
        {"starts, row 0", 0, 1, 0, 0x0100, 0x1800 | 0x0100, 1, 1, 0, 2},
        {"auto-guard", 1, 0, 0, 0x0020, 0x1800, 1, 0, 9, 0},
        {"lying", 0, 3, 0, 0x0020, 0x1800, 1, 0, 9, 1},
        {"frame class", 0, 0, 0x20, 0x0020, 0x1800, 1, 0, 9, 1},
        {"button not the character's", 0, 0, 0, 0x0040, 0x1800, 1, 0, 9, 1},
        {"back held too", 0, 0, 0, 0x0020, 0x1C00, 1, 0, 9, 1},
        {"air action refused", 0, 0, 0, 0x0020, 0x1800, 0, 0, 9, 1},
    };
    for (const auto& c : cases) {
        TryFixture t;
        t.g.write8(t.f + FR_CHARACTER, 3);
        t.g.write16(FLIB_STATE34_BUTTONS + 2 * 3, 0x0120);
        t.g.write8(t.f + FR_AUTO_GUARD, c.auto_guard);
        t.g.write8(t.f + FR_GROUND, c.ground);
        t.g.write8(t.f + FR_FRAME_CLASS, c.cls);
        t.g.write16(t.f + FR_INPUT_PRESSED, c.pressed);
        t.g.write16(t.f + FR_INPUT_REL, c.rel);
        t.g.write8(t.f + FR_BUTTON_ROW, 9);
        t.fakes.script("fighter_air_action_allowed", {c.allowed});
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_try_state34, {t.f}), c.eax) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_BUTTON_ROW), c.row) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_STATE), c.eax ? 34u : 0u) << c.what;
        EXPECT_EQ(t.posture_eax, c.eax ? std::vector<uint32_t>{t.f} : std::vector<uint32_t>{}) << c.what;
        EXPECT_EQ(t.fakes.count("fighter_face_opponent"), c.eax) << c.what;
        EXPECT_EQ(t.fakes.count("fighter_update_hit_counter"), c.counter_calls) << c.what;
    }
}

TEST(fighter_state_try, small_tries)
{
    static const struct {
        const char* what;
        GuestEntry fn;
        uint32_t arg;
        uint8_t ground, flags;
        uint16_t held, pressed;
        uint8_t stand_request;
        uint32_t al;
        uint8_t state;
    } cases[] = {
        {"walk on held", gfn::fighter_try_walk, 0, 0, 0, 0x0800, 0, 0, 1, 1},
        {"walk on pressed only", gfn::fighter_try_walk, 1, 0, 0, 0x0800, 0, 0, 0, 0xEE},
        {"walk on pressed", gfn::fighter_try_walk, 1, 0, 0, 0, 0x0400, 0, 1, 1},
        {"jump in the air too", gfn::fighter_try_jump, 0, 2, 0, 0x2000, 0, 0, 1, 2},
        {"jump needs held", gfn::fighter_try_jump, 0, 0, 0, 0, 0x2000, 0, 0, 0xEE},
        {"crouch", gfn::fighter_try_crouch, 0, 0, 0, 0x1000, 0, 0, 1, 5},
        {"no crouch in the air", gfn::fighter_try_crouch, 0, 2, 0, 0x1000, 0, 0, 0, 0xEE},
        {"crouch on held only", gfn::fighter_try_crouch_2, 0, 0, 0, 0x1000, 0, 0, 0, 0xEE},
        {"crouch on pressed", gfn::fighter_try_crouch_2, 0, 1, 0, 0, 0x1000, 0, 1, 5},
        {"stand up", gfn::fighter_try_stand_up, 0, 1, 0, 0, 0, 0, 1, 7},
        {"down keeps crouching", gfn::fighter_try_stand_up, 0, 1, 0, 0x1000, 0, 0, 0, 0xEE},
        {"flag lets it stand", gfn::fighter_try_stand_up, 0, 1, 2, 0x1000, 0, 0, 1, 7},
        {"stand request", gfn::fighter_enter_stand_if_689, 0, 0, 0, 0, 0, 1, 1, 0},
        {"no stand request", gfn::fighter_enter_stand_if_689, 0, 0, 0, 0, 0, 0, 0, 0xEE},
    };
    for (const auto& c : cases) {
        TryFixture t;
        t.g.write8(t.f + FR_STATE, 0xEE);
        t.g.write8(t.f + FR_GROUND, c.ground);
        t.g.write8(MATCH_FLAGS_BYTE, c.flags);
        t.g.write16(t.f + FR_INPUT_HELD, c.held);
        t.g.write16(t.f + FR_INPUT_PRESSED, c.pressed);
        t.g.write8(t.f + FR_STAND_REQUEST, c.stand_request);
        EXPECT_EQ(t.g.call_cdecl(c.fn, {t.f, c.arg}) & 0xFF, c.al) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_STATE), c.state) << c.what;
    }
}

TEST(fighter_state_try, turn_margin_edges)
{
    static const struct {
        uint8_t facing, ground;
        float opponent_x;
        uint8_t state;
    } cases[] = {
        {0, 0, 90.0f, 8},    // exactly at x - margin: facing 0 turns
        {1, 0, 90.0f, 0xEE}, // facing 1 does not
        {0, 0, 89.0f, 0xEE}, {1, 2, 89.0f, 9}, {1, 1, 89.0f, 9},
    };
    for (const auto& c : cases) {
        TryFixture t(10.0f, 10.0f);
        t.g.write8(t.f + FR_STATE, 0xEE);
        t.g.write8(t.f + FR_FACING, c.facing);
        t.g.write8(t.f + FR_GROUND, c.ground);
        t.g.writef32(t.rec(1) + FR_X, c.opponent_x);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_try_turn, {t.f}) & 0xFF, c.state != 0xEE ? 1u : 0u);
        EXPECT_EQ(guest_ld8(t.f + FR_STATE), c.state) << int(c.facing) << " " << c.opponent_x;
        EXPECT_EQ(guest_ld16(t.f + FR_DISPLAY_FACING), c.facing);
    }
}

TEST(fighter_state_try, dash_request)
{
    static const struct {
        const char* what;
        uint32_t mask;
        uint8_t request, direction, character, state;
        uint32_t eax;
        uint8_t state_after, request_after;
    } cases[] = {
        {"forward", 0, 1, 0, 5, 0, 1, 10, 0},
        {"back", 0, 1, 1, 5, 0, 1, 11, 0},
        {"character 1 has no back dash", 0, 1, 1, 1, 0, 0, 0, 0},
        {"already dashing", 0, 1, 0, 5, 10, 0, 10, 0},
        {"not pending", 0, 2, 0, 5, 0, 0, 0, 2},
        {"characters 24-26", 0x02000000, 1, 0, 25, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        TryFixture t;
        t.g.write32(t.f + FR_CHAR_MASK_LO, c.mask);
        t.g.write8(t.f + FR_DASH_REQUEST, c.request);
        t.g.write8(t.f + FR_DASH_DIRECTION, c.direction);
        t.g.write8(t.f + FR_CHARACTER, c.character);
        t.g.write8(t.f + FR_STATE, c.state);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_enter_if_876, {t.f}) & 0xFF, c.eax) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_STATE), c.state_after) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_DASH_REQUEST), c.request_after) << c.what;
    }
}

TEST(fighter_state_try, follow_up_from_an_attack)
{
    static const struct {
        const char* what;
        uint8_t request, phase, ground, cls, contact, rel_hi;
        uint8_t e18, e9, e8;
        uint8_t target_kind, target_ground, opponent_ground, opponent_juggle;
        uint32_t eax;
    } cases[] = {
        {"request skips the attack tests", 2, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
        {"request, match not fighting", 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"request, airborne", 2, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"request, opponent juggled", 2, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
        {"attack marked as launching", 0, 4, 0, 0x80, 2, 0x20, 0x40, 0, 0, 0, 0, 0, 0, 1},
        {"launching by its numbers", 0, 4, 0, 0x80, 2, 0x20, 0, 11, 30, 0, 2, 0, 0, 1},
        {"target standing", 0, 4, 0, 0x80, 2, 0x20, 0, 11, 30, 0, 0, 2, 0, 0},
        {"object hit: the opponent counts", 0, 4, 0, 0x80, 2, 0x20, 0, 11, 30, 1, 0, 2, 0, 1},
        {"too weak", 0, 4, 0, 0x80, 2, 0x20, 0, 10, 30, 0, 2, 0, 0, 0},
        {"wrong direction", 0, 4, 0, 0x80, 2, 0x20, 0, 11, 4, 0, 2, 0, 0, 0},
        {"contact closed", 0, 4, 0, 0x80, 3, 0x20, 0x40, 0, 0, 0, 0, 0, 0, 0},
        {"up not held", 0, 4, 0, 0x80, 2, 0x10, 0x40, 0, 0, 0, 0, 0, 0, 0},
        {"attack frame not active", 0, 4, 0, 0x40, 2, 0x20, 0x40, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        TryFixture t;
        const guest_addr attacks = t.g.alloc(28 * 8);
        const guest_addr e = attacks + 28 * 5;
        const guest_addr target = t.g.alloc(FIGHTER_RECORD_SIZE);
        t.g.write32(t.f + FR_ATTACKS, attacks);
        t.g.write8(t.f + FR_ATTACK_NUMBER, 0x85);
        t.g.write8(e + 18, c.e18);
        t.g.write8(e + 9, c.e9);
        t.g.write8(e + 8, c.e8);
        t.g.write32(t.f + FR_HIT_TARGET, target);
        t.g.write8(target + FR_KIND, c.target_kind);
        t.g.write8(target + FR_GROUND, c.target_ground);
        t.g.write8(t.rec(1) + FR_GROUND, c.opponent_ground);
        t.g.write8(t.rec(1) + FR_JUGGLE, c.opponent_juggle);
        t.g.write8(t.f + FR_TAP_RESULT, c.request);
        t.g.write8(MATCH_PHASE_BYTE, c.phase);
        t.g.write8(t.f + FR_GROUND, c.ground);
        t.g.write8(t.f + FR_FRAME_CLASS, c.cls);
        t.g.write8(t.f + FR_CONTACT, c.contact);
        t.g.write8(t.f + FR_INPUT_REL_HI, c.rel_hi);
        t.g.write8(t.f + FR_STATE, 0xEE);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_try_state_from_attack, {t.f}) & 0xFF, c.eax) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_STATE), c.eax ? 13u : 0xEEu) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_TAP_RESULT), c.eax ? 0u : c.request) << c.what;
    }
}
