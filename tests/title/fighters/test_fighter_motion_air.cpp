#include <gtest/gtest.h>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/fighter_motion_air.h"

namespace {

struct AirFixture : FighterLibFixture {
    AirFixture()
    {
        g.writef32(0x2CFCFC, 0.5f); // K
        g.writef32(0x2CFD00, -0.25f);
        g.writef32(0x2CFD34, -20.0f);
        g.writef32(0x2CC4C8, 0.5f);
        g.writef32(0x2CFD40, 0.75f);
        g.writef32(0x2CFD3C, -0.75f);
        f = rec(0);
        g.write8(f + FR_CHARACTER, 3);
    }
    void limits(guest_addr table, int16_t low, int16_t high)
    {
        g.write16(table + 4 * 3, (uint16_t)low);
        g.write16(table + 4 * 3 + 2, (uint16_t)high);
    }
    guest_addr f = 0;
};

} // namespace

TEST(fighter_motion_air, integration_and_limits)
{
    static const struct {
        const char* what;
        uint8_t phase, timed, facing;
        float vx;
        float vx_after;
    } cases[] = {
        {"inside", 0, 0, 0, 1.0f, 1.0f},
        {"below the low limit", 0, 0, 0, -9.0f, -2.0f},
        {"above the high limit", 0, 0, 0, 9.0f, 3.0f},
        {"facing 1 mirrors", 0, 0, 1, 9.0f, 2.0f},
        {"facing 1 mirrors, low", 0, 0, 1, -9.0f, -3.0f},
        {"timed block", 0, 1, 0, 9.0f, 5.0f},
        {"jump block", 1, 0, 0, 9.0f, 7.0f},
        {"jump timed block", 2, 1, 0, 9.0f, 9.0f},
        {"crossed limits end at high", 0, 0, 0, -20.0f, 3.0f}, // uses the crossed row below
    };
    for (const auto& c : cases) {
        AirFixture t;
        t.limits(0x2ED368, -4, 6);
        t.limits(0x2ED458, -4, 10);
        t.limits(0x2EDAD0, -4, 14);
        t.limits(0x2EDBC0, -4, 18);
        if (c.vx == -20.0f)
            t.limits(0x2ED368, 8, 6); // low above high
        t.g.write8(t.f + FR_JUMP_PHASE, c.phase);
        t.g.write8(t.f + FR_TIMED_MODE, c.timed);
        t.g.write8(t.f + FR_FACING, c.facing);
        t.g.writef32(t.f + FR_X, 100.0f);
        t.g.writef32(t.f + FR_Y, 50.0f);
        t.g.writef32(t.f + FR_VEL_X, c.vx);
        t.g.writef32(t.f + FR_VEL_Y, 4.0f);
        t.g.writef32(t.f + FR_ACC_Y, -1.0f);
        t.g.call_cdecl(gfn::fighter_air_motion, {t.f});
        EXPECT_EQ(guest_ldf32(t.f + FR_VEL_X), c.vx_after) << c.what;
        EXPECT_EQ(guest_ldf32(t.f + FR_X), 100.0f + c.vx_after) << c.what;
        EXPECT_EQ(guest_ldf32(t.f + FR_Y), 54.0f) << c.what;
        EXPECT_EQ(guest_ldf32(t.f + FR_VEL_Y), 3.0f) << c.what;
        // Once a frame.
        t.g.call_cdecl(gfn::fighter_air_motion, {t.f});
        EXPECT_EQ(guest_ldf32(t.f + FR_Y), 54.0f) << c.what;
        EXPECT_EQ(guest_ldf32(t.f + FR_X), 100.0f + c.vx_after) << c.what;
    }
}

TEST(fighter_motion_air, steering)
{
    static const struct {
        const char* what;
        uint8_t character, phase, frames, travel, facing;
        uint16_t rel;
        float vx_after;
        uint8_t frames_after;
    } cases[] = {
        {"first frames count", 3, 1, 6, 0, 0, 0x0800, 1.0f, 7},
        {"no jump phase", 3, 0, 7, 0, 0, 0x0800, 1.0f, 7},
        {"forward", 3, 1, 7, 0, 0, 0x0800, 1.0f + 2.0f * 0.5f, 7},
        {"back", 3, 1, 7, 0, 0, 0x0400, 1.0f + 3.0f * 0.5f, 7},
        {"back, travel 1, facing 1", 3, 1, 7, 1, 1, 0x0400, 1.0f - 5.0f * 0.5f, 7},
        {"nothing held", 3, 1, 7, 0, 0, 0, 1.0f, 7},
        {"straight up, character 3", 3, 1, 7, 0xFF, 0, 0x0800, 1.0f + 9.0f * 0.5f, 7},
        {"straight up, character 0: outside the table", 0, 1, 7, 0xFF, 0, 0x0800, 1.0f, 7},
    };
    for (const auto& c : cases) {
        AirFixture t;
        const guest_addr table = 0x2EDD2C;
        t.g.write16(table - 4, 100); // before the table
        t.g.write16(table - 2, 100);
        t.g.write16(table + 2 * (2 * (3 * 3 + 0) + 0), 2);
        t.g.write16(table + 2 * (2 * (3 * 3 + 0) + 1), 3);
        t.g.write16(table + 2 * (2 * (3 * 3 + 1) + 1), 5);
        t.g.write16(table + 2 * (2 * (3 * 3 - 1) + 0), 9);
        t.g.write8(t.f + FR_CHARACTER, c.character);
        t.g.write8(t.f + FR_JUMP_PHASE, c.phase);
        t.g.write8(t.f + FR_AIR_FRAMES, c.frames);
        t.g.write8(t.f + FR_TRAVEL, c.travel);
        t.g.write8(t.f + FR_FACING, c.facing);
        t.g.write16(t.f + FR_INPUT_REL, c.rel);
        t.g.writef32(t.f + FR_VEL_X, 1.0f);
        t.g.call_cdecl(gfn::fighter_air_steer, {t.f});
        EXPECT_EQ(guest_ldf32(t.f + FR_VEL_X), c.vx_after) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_AIR_FRAMES), c.frames_after) << c.what;
    }
}

TEST(fighter_motion_air, apex_fall_limit_brake_and_drift)
{
    enum Fn {
        APEX,
        LIMIT,
        BRAKE,
        DRIFT
    };
    static const struct {
        const char* what;
        Fn fn;
        uint8_t phase, contact, damped, drift, facing;
        uint16_t rel;
        int16_t health;
        float vx, vy, ay;
        float vx_after, vy_after, ay_after;
        uint8_t phase_after;
    } cases[] = {
        {"apex reached", APEX, 1, 0, 0, 0, 0, 0, 1, 0, 0.0f, -9.0f, 0, 0, -1.0f, 2},
        {"still rising", APEX, 1, 0, 0, 0, 0, 0, 1, 0, 0.5f, -9.0f, 0, 0.5f, -9.0f, 1},
        {"not rising", APEX, 2, 0, 0, 0, 0, 0, 1, 0, -3.0f, -9.0f, 0, -3.0f, -9.0f, 2},
        {"too fast", LIMIT, 0, 0, 0, 0, 0, 0, 1, 0, -25.0f, 0, 0, -21.428571f, 0, 0},
        {"at the threshold", LIMIT, 0, 0, 0, 0, 0, 0, 1, 0, -20.0f, 0, 0, -20.0f, 0, 0},
        {"damped once", BRAKE, 0, 1, 0, 0, 0, 0, 1, 0, 8.0f, 0, 0, 4.0f, 0, 0},
        {"already damped", BRAKE, 0, 1, 1, 0, 0, 0, 1, 0, 8.0f, 0, 0, 8.0f, 0, 0},
        {"no contact", BRAKE, 0, 0, 0, 0, 0, 0, 1, 0, 8.0f, 0, 0, 8.0f, 0, 0},
        {"drift back, facing 0", DRIFT, 0, 0, 0, 1, 0, 0x0400, 1, 1.0f, 0, 0, 1.75f, 0, 0, 0},
        {"drift forward, facing 1", DRIFT, 0, 0, 0, 1, 1, 0x0800, 1, 1.0f, 0, 0, 1.75f, 0, 0, 0},
        {"drift off", DRIFT, 0, 0, 0, 0, 0, 0x0400, 1, 1.0f, 0, 0, 1.0f, 0, 0, 0},
        {"no drift at zero health", DRIFT, 0, 0, 0, 1, 0, 0x0400, 0, 1.0f, 0, 0, 1.0f, 0, 0, 0},
    };
    for (const auto& c : cases) {
        AirFixture t;
        t.g.write16(0x2EDCB0 + 2 * 3, 4); // descent gravity: 4 x -0.25
        t.g.write8(t.f + FR_JUMP_PHASE, c.phase);
        t.g.write8(t.f + FR_CONTACT, c.contact);
        t.g.write8(t.f + FR_AIR_DAMPED, c.damped);
        t.g.write8(t.f + FR_DRIFT_ON, c.drift);
        t.g.write8(t.f + FR_FACING, c.facing);
        t.g.write16(t.f + FR_INPUT_REL, c.rel);
        t.g.write16(t.f + FR_HEALTH, (uint16_t)c.health);
        t.g.writef32(t.f + FR_VEL_X, c.vx);
        t.g.writef32(t.f + FR_VEL_Y, c.vy);
        t.g.writef32(t.f + FR_ACC_Y, c.ay);
        static const GuestEntry fns[] = {gfn::fighter_jump_apex, gfn::fighter_fall_speed_limit, gfn::fighter_air_brake,
                                         gfn::fighter_input_drift};
        t.g.call_cdecl(fns[c.fn], {t.f});
        EXPECT_EQ(guest_ldf32(t.f + FR_VEL_X), c.vx_after) << c.what;
        EXPECT_EQ(guest_ldf32(t.f + FR_VEL_Y), c.vy_after) << c.what;
        EXPECT_EQ(guest_ldf32(t.f + FR_ACC_Y), c.ay_after) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_JUMP_PHASE), c.phase_after) << c.what;
    }
}

TEST(fighter_motion_air, fall_start_and_posture)
{
    static const struct {
        uint8_t travel, anim;
    } falls[] = {{0xFF, 9}, {0, 10}, {1, 11}, {2, 10}};
    for (const auto& c : falls) {
        AirFixture t;
        t.fakes.add(TITLE_SERVICE(anim_fighter_set, CDECL, 3));
        t.g.write8(t.f + FR_TRAVEL, c.travel);
        t.g.write8(t.f + FR_MOVE_PHASE, 3);
        guest_cpu()->eax = t.f;
        t.g.call(gfn::fighter_start_fall, GUEST_CONV_REGISTER);
        EXPECT_EQ(guest_ld8(t.f + FR_GROUND), 2u);
        EXPECT_EQ(guest_ld8(t.f + FR_MOVE_PHASE), 0u);
        EXPECT_EQ(guest_ld8(t.f + FR_TRAVEL), 255u);
        EXPECT_EQ(guest_ld32(t.f + FR_ACC_Y), (uint32_t)FLIB_GRAVITY_BITS);
        EXPECT_EQ(t.fakes["anim_fighter_set"].call(0).args, (std::vector<uint32_t>{t.f, 1, c.anim}));
    }
    static const struct {
        uint8_t ground, phase, state;
        uint16_t held;
        uint8_t posture, ground_after;
        bool on_floor;
    } postures[] = {
        {2, 0, 0, 0, 1, 2, false}, {2, 1, 0, 0, 2, 2, false}, {0, 0, 10, 0x1000, 3, 1, true},
        {1, 0, 11, 0, 3, 0, true}, {3, 0, 5, 0, 0, 0, true},
    };
    for (const auto& c : postures) {
        AirFixture t;
        t.g.write8(t.f + FR_GROUND, c.ground);
        t.g.write8(t.f + FR_JUMP_PHASE, c.phase);
        t.g.write8(t.f + FR_STATE, c.state);
        t.g.write16(t.f + FR_INPUT_HELD, c.held);
        t.g.writef32(t.f + FR_FLOOR, 12.0f);
        t.g.writef32(t.f + FR_Y, 40.0f);
        guest_cpu()->eax = t.f;
        t.g.call(gfn::fighter_update_posture, GUEST_CONV_REGISTER);
        EXPECT_EQ(guest_ld8(t.f + FR_POSTURE), c.posture);
        EXPECT_EQ(guest_ld8(t.f + FR_GROUND), c.ground_after);
        EXPECT_EQ(guest_ldf32(t.f + FR_Y), c.on_floor ? 12.0f : 40.0f);
    }
}

TEST(fighter_motion_air, air_jump)
{
    static const struct {
        const char* what;
        uint32_t mask;
        uint8_t computer, request, jumps, phase, character, travel;
        uint16_t rel, held;
        uint32_t al;
        uint8_t jumps_after, travel_after, anim;
        uint8_t request_after;
    } cases[] = {
        {"latch armed, up forward", 0, 0, 0, 0x80, 0, 3, 0, 0x2800, 0x2000, 1, 1, 0, 1, 0},
        {"latch armed, up back", 0, 0, 0, 0x80, 1, 3, 0, 0x2400, 0x2000, 1, 1, 1, 2, 0},
        {"latch armed, straight up, character 5", 0, 0, 0, 0x80, 0, 5, 0, 0x2000, 0x2000, 1, 1, 255, 6, 0},
        {"latch armed, no up", 0, 0, 0, 0x80, 0, 3, 0, 0x0800, 0, 0, 0x80, 0, 0, 0},
        {"up still held: not armed", 0, 0, 0, 0x00, 0, 3, 0, 0x2000, 0x2000, 0, 0x00, 0, 0, 0},
        {"up released arms", 0, 0, 0, 0x00, 0, 3, 0, 0, 0, 0, 0x80, 0, 0, 0},
        {"used up", 0, 0, 0, 0x81, 0, 3, 0, 0x2000, 0x2000, 0, 0x81, 0, 0, 0},
        {"character 8 has two", 1u << 8, 0, 0, 0x81, 0, 8, 0, 0x2000, 0x2000, 1, 2, 255, 0, 0},
        {"computer asks", 0, 1, 0x03, 0x00, 0, 3, 1, 0, 0, 1, 1, 1, 2, 0x01},
        {"computer does not ask", 0, 1, 0x01, 0x80, 0, 3, 1, 0x2000, 0x2000, 0, 0x80, 1, 0, 0x01},
    };
    for (const auto& c : cases) {
        AirFixture t;
        t.fakes.add(
            {TITLE_SERVICE(anim_fighter_set_at, CDECL, 4), TITLE_CALLEE_FAKE(fighter_anim_select_table, CDECL, 1)});
        // Two take-off frames, then a plain one.
        int frame = 0;
        t.fakes.on_call("anim_fighter_set_at",
                        [&](const FakeCall&) { guest_st8(t.f + FR_FRAME_TAG, ++frame < 3 ? 0x21 : 0x20); });
        bool phase_cleared_for_table = false;
        t.fakes.on_call("fighter_anim_select_table",
                        [&](const FakeCall&) { phase_cleared_for_table = guest_ld8(t.f + FR_JUMP_PHASE) == 0; });
        t.g.write32(t.f + FR_CHAR_MASK_LO, c.mask);
        t.g.write8(t.f + FR_COMPUTER, c.computer);
        t.g.write8(t.f + FR_AI_REQUEST, c.request);
        t.g.write8(t.f + FR_AIR_JUMPS, c.jumps);
        t.g.write8(t.f + FR_JUMP_PHASE, c.phase);
        t.g.write8(t.f + FR_CHARACTER, c.character);
        t.g.write8(t.f + FR_TRAVEL, c.travel);
        t.g.write16(t.f + FR_INPUT_REL, c.rel);
        t.g.write16(t.f + FR_INPUT_HELD, c.held);
        t.g.writef32(t.f + FR_VEL_Y, 5.0f);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_try_air_jump, {t.f}) & 0xFF, c.al) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_AIR_JUMPS), c.jumps_after) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_TRAVEL), c.travel_after) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_AI_REQUEST), c.request_after) << c.what;
        if (!c.al) {
            EXPECT_EQ(t.fakes.count("anim_fighter_set_at"), 0u) << c.what;
            continue;
        }
        ASSERT_EQ(t.fakes.count("anim_fighter_set_at"), 3u) << c.what;
        for (uint32_t k = 0; k < 3; k++)
            EXPECT_EQ(t.fakes["anim_fighter_set_at"].call(k).args, (std::vector<uint32_t>{t.f, 1, c.anim, k + 1}));
        EXPECT_EQ(guest_ld8(t.f + FR_AIR_NIBBLES), 17u) << c.what;
        EXPECT_EQ(t.fakes.count("fighter_anim_select_table"), 1u) << c.what;
        EXPECT_TRUE(phase_cleared_for_table) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_JUMP_PHASE), c.phase ? 1u : 0u) << c.what;
        EXPECT_EQ(guest_ld32(t.f + FR_ACC_Y), c.phase ? (uint32_t)FLIB_GRAVITY_BITS : 0u) << c.what;
        EXPECT_EQ(guest_ld32(t.f + FR_VEL_Y), 0u) << c.what;
    }
}

TEST(fighter_motion_air, air_action_gate)
{
    static const struct {
        uint8_t ground, phase, over, b488, guards, nibbles;
        uint32_t al;
    } cases[] = {
        {0, 0, 0, 1, 1, 0, 1},    {2, 1, 0, 1, 1, 0, 1},    {2, 0, 1, 1, 1, 0, 1},    {2, 0, 0, 0, 0, 0x11, 1},
        {2, 0, 0, 1, 0, 0x11, 0}, {2, 0, 0, 0, 1, 0x11, 0}, {2, 0, 0, 0, 0, 0x10, 0}, {2, 0, 0, 0, 0, 0x01, 0},
    };
    for (const auto& c : cases) {
        AirFixture t;
        t.g.write8(t.f + FR_GROUND, c.ground);
        t.g.write8(t.f + FR_JUMP_PHASE, c.phase);
        t.g.write8(t.f + FR_OVER_FIGHTER, c.over);
        t.g.write8(t.f + FR_AIR_488, c.b488);
        t.g.write8(t.f + FR_AIR_GUARDS, c.guards);
        t.g.write8(t.f + FR_AIR_NIBBLES, c.nibbles);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_air_action_allowed, {t.f}) & 0xFF, c.al)
            << int(c.ground) << int(c.phase) << int(c.over) << int(c.b488) << int(c.guards) << int(c.nibbles);
    }
}
