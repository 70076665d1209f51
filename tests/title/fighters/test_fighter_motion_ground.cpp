#include <gtest/gtest.h>

#include <limits>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/fighters/lib/fighter_motion_ground.h"

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();

struct GroundFixture : FighterLibFixture {
    GroundFixture()
    {
        g.writef32(0x2CFCFC, 0.5f);             // table units to speed
        g.write16(0x2EC588 + 4 * 2, 10);        // forward stop of character 2
        g.write16(0x2EC678 + 4 * 2, 20);        //   timed
        g.write16(0x2EC768 + 4 * 2, 30);        //   heavy
        g.write16(0x2EDFF0 + 2 * 2, 4);         // acceleration limit
        g.writef32(0x2CFD54, 8.0f);             // floor lift of state 20
        g.writef32(0x2CFD14, 10.0f);            // backward push
        g.writef32(0x2CDE90, 2.0f);             // push table scale
        g.write16(0x2EC420 + 6 * 4 + 2 * 1, 3); // push of character 4, row 1
        g.writef32(0x2CC4DC, 2.0f);             // fall step, facing 0
        g.writef32(0x2CFD60, -2.0f);            // fall step, facing 1
        g.writef32(0x2CFD5C, 3.0f);
        g.writef32(0x2CDFE8, 5.0f);
        g.writef32(0x2CB730, 0.5f);
        g.writef32(0x2CFD58, 1.0f);
        g.writef32(0x2CDDF4, 10.0f); // edge-jump height window
        g.writef32(0x2CFD64, 50.0f);
        f = rec(0);
        g.write8(f + FR_CHARACTER, 2);
    }
    guest_addr f = 0;
};

} // namespace

TEST(fighter_motion_ground, x_motion_stops_forward_and_caps_the_acceleration)
{
    static const struct {
        const char* what;
        uint8_t facing, timed, armour;
        float vx, ax;
        float vx_after, ax_after;
    } cases[] = {
        {"slow forward stops", 1, 0, 0, 4.0f, 7.0f, 0.0f, 7.0f},
        {"at the limit stops", 1, 0, 0, 5.0f, 7.0f, 0.0f, 7.0f},
        {"fast forward capped", 1, 0, 0, 6.0f, 7.0f, 6.0f, 2.0f},
        {"timed block", 1, 1, 0, 9.0f, 1.0f, 0.0f, 1.0f},
        {"heavy block", 1, 0, 0x80, 14.0f, 1.0f, 0.0f, 1.0f},
        {"timed wins over heavy", 1, 1, 0x80, 14.0f, 1.0f, 14.0f, 1.0f},
        {"backward never stops", 1, 0, 0, -4.0f, -7.0f, -4.0f, -2.0f},
        {"against the motion kept", 1, 0, 0, -4.0f, 1.0f, -4.0f, 1.0f},
        {"facing 0 forward", 0, 0, 0, -4.0f, 7.0f, 0.0f, 7.0f},
        {"standing still", 0, 0, 0, 0.0f, 9.0f, 0.0f, 9.0f},
    };
    for (const auto& c : cases) {
        GroundFixture t;
        t.g.write8(t.f + FR_FACING, c.facing);
        t.g.write8(t.f + FR_TIMED_MODE, c.timed);
        t.g.write8(t.f + FR_ARMOUR, c.armour);
        t.g.writef32(t.f + FR_VEL_X, c.vx);
        t.g.writef32(t.f + FR_ACC_X, c.ax);
        t.g.writef32(t.f + FR_VEL_Y, 3.0f);
        t.g.writef32(t.f + FR_ACC_Y, 3.0f);
        t.g.call_cdecl(gfn::fighter_x_motion, {t.f});
        EXPECT_EQ(guest_ldf32(t.f + FR_VEL_X), c.vx_after) << c.what;
        EXPECT_EQ(guest_ldf32(t.f + FR_ACC_X), c.ax_after) << c.what;
        EXPECT_EQ(guest_ld32(t.f + FR_VEL_Y) | guest_ld32(t.f + FR_ACC_Y), 0u) << c.what;
    }
}

TEST(fighter_motion_ground, brake_stops_once_past_zero)
{
    static const struct {
        float vx, ax;
        bool stops;
    } cases[] = {
        {3.0f, 1.0f, true}, {-3.0f, -1.0f, true}, {3.0f, -1.0f, false}, {3.0f, 0.0f, false}, {3.0f, NaN, false}};
    for (const auto& c : cases) {
        GroundFixture t;
        t.g.writef32(t.f + FR_VEL_X, c.vx);
        t.g.writef32(t.f + FR_ACC_X, c.ax);
        t.g.call_cdecl(gfn::fighter_x_brake_stop, {t.f});
        EXPECT_EQ(guest_ldf32(t.f + FR_VEL_X), c.stops ? 0.0f : c.vx) << c.vx << " " << c.ax;
        EXPECT_EQ(guest_ld32(t.f + FR_ACC_X) == 0, c.stops || c.ax == 0.0f);
    }
}

TEST(fighter_motion_ground, floor_tests)
{
    enum Fn {
        REACHED,
        REACHED_2,
        SNAP
    };
    static const struct {
        const char* what;
        Fn fn;
        uint8_t state, contact, opponent_guards, over;
        float y, height;
        uint32_t al;
        float y_after;
        uint8_t ground_after, phase_after;
    } cases[] = {
        {"state 20 lift", REACHED, 20, 0, 0, 0, 107.0f, 0, 1, 100.0f, 0, 0},
        {"lift needs no contact", REACHED, 20, 1, 0, 0, 107.0f, 0, 0, 107.0f, 2, 1},
        {"lift needs an unguarded opponent", REACHED, 20, 0, 1, 0, 107.0f, 0, 0, 107.0f, 2, 1},
        {"on the floor", REACHED, 0, 0, 0, 0, 100.0f, 0, 1, 100.0f, 0, 0},
        {"below the floor", REACHED, 0, 0, 0, 0, 90.0f, 0, 1, 100.0f, 0, 0},
        {"above", REACHED, 0, 0, 0, 0, 100.5f, 0, 0, 100.5f, 2, 1},
        {"over a fighter: snaps, refuses", REACHED, 0, 0, 0, 1, 99.0f, 0, 0, 100.0f, 1, 1},
        {"height equal to the floor", REACHED_2, 0, 0, 0, 1, 120.0f, 100.0f, 1, 100.0f, 0, 0},
        {"height above", REACHED_2, 0, 0, 0, 0, 120.0f, 101.0f, 0, 120.0f, 2, 1},
        {"snap keeps the ground state", SNAP, 0, 0, 0, 0, 99.0f, 0, 1, 100.0f, 1, 0},
        {"snap above", SNAP, 0, 0, 0, 0, 101.0f, 0, 0, 101.0f, 1, 1},
    };
    for (const auto& c : cases) {
        GroundFixture t;
        t.g.write8(t.f + FR_STATE, c.state);
        t.g.write8(t.f + FR_CONTACT, c.contact);
        t.g.write8(t.rec(1) + FR_GUARD_COUNT, c.opponent_guards);
        t.g.write8(t.f + FR_OVER_FIGHTER, c.over);
        t.g.write8(t.f + FR_GROUND, 1);
        t.g.write8(t.f + FR_JUMP_PHASE, 1);
        t.g.write8(t.f + FR_AIR_GUARDS, 1);
        t.g.writef32(t.f + FR_FLOOR, 100.0f);
        t.g.writef32(t.f + FR_Y, c.y);
        uint32_t al = 0;
        if (c.fn == REACHED)
            al = t.g.call_cdecl(gfn::fighter_reached_floor, {t.f});
        else if (c.fn == REACHED_2)
            al = t.g.call_cdecl(gfn::fighter_reached_floor_2, {t.f, flt_bits(c.height)});
        else
            al = t.g.call_cdecl(gfn::fighter_snap_to_floor, {t.f});
        EXPECT_EQ(al & 0xFF, c.al) << c.what;
        EXPECT_EQ(guest_ldf32(t.f + FR_Y), c.y_after) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_GROUND), c.ground_after) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_JUMP_PHASE), c.phase_after) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_AIR_GUARDS), c.phase_after) << c.what;
    }
}

TEST(fighter_motion_ground, fall_setups)
{
    static const struct {
        const char* what;
        GuestEntry fn;
        int16_t facing;
        uint8_t edge;
        float x_after, vx_after;
    } cases[] = {
        {"fixed, facing 0", gfn::fighter_fall_setup, 0, 0, 112.0f, -6.0f},
        {"fixed, facing 1", gfn::fighter_fall_setup, 1, 0, 88.0f, 6.0f},
        {"at the edge behind", gfn::fighter_fall_setup, 1, 2, 98.0f, 6.0f},
        {"edge bit of the other facing", gfn::fighter_fall_setup, 1, 1, 88.0f, 6.0f},
        {"scaled by the team position", gfn::fighter_fall_setup_scaled, 0, 0, 122.0f, -6.0f},
        {"per character", gfn::fighter_fall_setup_table, 0, 0, 108.0f, -6.0f},
        {"per character, facing 1", gfn::fighter_fall_setup_table, -1, 0, 92.0f, 6.0f},
    };
    for (const auto& c : cases) {
        GroundFixture t;
        t.g.write8(t.f + FR_CHARACTER, 4);
        t.g.write8(t.f + FR_PUSH_ROW, 1);
        t.g.write8(t.f + FR_TEAM_POSITION, 2);
        t.g.write16(t.f + FR_DISPLAY_FACING, (uint16_t)c.facing);
        t.g.write8(t.f + FR_EDGE_CONTACT, c.edge);
        t.g.writef32(t.f + FR_X, 100.0f);
        t.g.writef32(t.f + FR_FLOOR, 0.0f);
        t.g.writef32(t.f + FR_ACC_X, 9.0f);
        t.g.call_cdecl(c.fn, {t.f});
        EXPECT_EQ(guest_ldf32(t.f + FR_X), c.x_after) << c.what;
        EXPECT_EQ(guest_ldf32(t.f + FR_VEL_X), c.vx_after) << c.what;
        EXPECT_EQ(guest_ldf32(t.f + FR_Y), 5.0f) << c.what;
        EXPECT_EQ(guest_ldf32(t.f + FR_VEL_Y), -3.5f) << c.what;
        EXPECT_EQ(guest_ld32(t.f + FR_ACC_X), 0u) << c.what;
        EXPECT_EQ(guest_ld32(t.f + FR_ACC_Y), 0xBFCDB6DBu) << c.what;
    }
}

TEST(fighter_motion_ground, jump_away_from_the_edge)
{
    static const struct {
        const char* what;
        uint8_t edge, character, air_used;
        uint16_t held, pressed;
        float y;
        uint32_t al;
        uint8_t facing;
        uint32_t vx, vy;
    } cases[] = {
        {"right edge, away held", 1, 2, 0, 0x0800, 0, 20.0f, 1, 0, 0xC1055555, 0x414DB6DB},
        {"right edge, toward held", 1, 2, 0, 0x0400, 0, 20.0f, 0, 0, 0, 0},
        {"left edge, up too", 2, 2, 0, 0x2400, 0, 20.0f, 1, 1, 0x40A00000, 0x41AB6DB7},
        {"character 32 needs it pressed", 1, 32, 0, 0x0800, 0x0400, 20.0f, 1, 0, 0xC1055555, 0x414DB6DB},
        {"character 32, other direction", 1, 32, 0, 0x0400, 0x0800, 20.0f, 0, 0, 0, 0},
        {"no edge", 0, 2, 0, 0x0C00, 0, 20.0f, 0, 0, 0, 0},
        {"air action used", 1, 2, 1, 0x0800, 0, 20.0f, 0, 0, 0, 0},
        {"too low", 1, 2, 0, 0x0800, 0, 9.0f, 0, 0, 0, 0},
        {"lowest", 1, 2, 0, 0x0800, 0, 10.0f, 1, 0, 0xC1055555, 0x414DB6DB},
        {"too high", 1, 2, 0, 0x0800, 0, 50.0f, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        GroundFixture t;
        t.g.write8(t.f + FR_STATE, 29);
        t.g.write8(t.f + FR_ACTION_KIND, 4);
        t.g.write8(t.f + FR_EDGE_CONTACT, c.edge);
        t.g.write8(t.f + FR_CHARACTER, c.character);
        t.g.write8(t.f + FR_AIR_ACTION_USED, c.air_used);
        t.g.write16(t.f + FR_INPUT_HELD, c.held);
        t.g.write16(t.f + FR_INPUT_PRESSED, c.pressed);
        t.g.writef32(t.f + FR_Y, c.y);
        t.g.write8(t.f + FR_FACING, 7);
        t.g.write8(t.f + FR_STEP, 5);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_jump_start_dir, {t.f}) & 0xFF, c.al) << c.what;
        if (!c.al) {
            EXPECT_EQ(guest_ld8(t.f + FR_STATE), 29u) << c.what;
            EXPECT_EQ(guest_ld8(t.f + FR_FACING), 7u) << c.what;
            continue;
        }
        EXPECT_EQ(guest_ld8(t.f + FR_STATE), 25u) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_PREV_STATE), 29u) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_ACTION_KIND), 0u) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_FACING), c.facing) << c.what;
        EXPECT_EQ(guest_ld16(t.f + FR_DISPLAY_FACING), c.facing ^ 1u) << c.what;
        EXPECT_EQ(guest_ld32(t.f + FR_VEL_X), c.vx) << c.what;
        EXPECT_EQ(guest_ld32(t.f + FR_VEL_Y), c.vy) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_STEP), 0u) << c.what;
    }
}
