#include "title/fighters/lib/fighter_motion_ground.h"

#include <cmath>

#include "title/fighters/lib/fighter_record.h"
#include "title/fighters/lib/fighter_state.h"

namespace {

// Title-image constants.
inline constexpr guest_addr K_SPEED_SCALE = 0x2CFCFC;
inline constexpr guest_addr K_LIFT_STATE20 = 0x2CFD54;
inline constexpr guest_addr K_PUSH = 0x2CFD14;
inline constexpr guest_addr K_PUSH_TABLE_SCALE = 0x2CDE90;
inline constexpr guest_addr K_FALL_STEP_0 = 0x2CC4DC;
inline constexpr guest_addr K_FALL_STEP_1 = 0x2CFD60;
inline constexpr guest_addr K_FALL_VX = 0x2CFD5C;
inline constexpr guest_addr K_FALL_Y = 0x2CDFE8;
inline constexpr guest_addr K_FALL_VY = 0x2CB730;
inline constexpr guest_addr K_FALL_VY0 = 0x2CFD58;
inline constexpr guest_addr K_EDGE_LOW = 0x2CDDF4;
inline constexpr guest_addr K_EDGE_HIGH = 0x2CFD64;
// Per-character tables.
inline constexpr guest_addr T_FORWARD_STOP = 0x2EC588;       // s16, 4-byte rows
inline constexpr guest_addr T_FORWARD_STOP_TIMED = 0x2EC678; // +532 set
inline constexpr guest_addr T_FORWARD_STOP_HEAVY = 0x2EC768; // bit 7 of +534
inline constexpr guest_addr T_ACCEL_LIMIT = 0x2EDFF0;        // s16
inline constexpr guest_addr T_PUSH = 0x2EC420;               // s16, 3 rows a character

enum : uint32_t {
    FALL_GRAVITY_BITS = 0xBFCDB6DB, // -1.6071428
    EDGE_VX_UP_BITS = 0x40A00000,   // 5.0
    EDGE_VY_UP_BITS = 0x41AB6DB7,
    EDGE_AY_UP_BITS = 0xBF892492,
    EDGE_VX_BITS = 0x41055555,
    EDGE_VY_BITS = 0x414DB6DB,
    EDGE_AY_BITS = 0xBF700000,
    CHARACTER_EXACT_EDGE_INPUT = 32,
};

float ldf(guest_addr a) { return guest_ldf32(a); }
float zero() { return ldf(FLIB_ZERO); }

float forward_stop(guest_addr f)
{
    guest_addr table = T_FORWARD_STOP;
    if (guest_ld8(f + FR_TIMED_MODE) != 0)
        table = T_FORWARD_STOP_TIMED;
    else if ((guest_ld8(f + FR_ARMOUR) & ARMOUR_HEAVY) != 0)
        table = T_FORWARD_STOP_HEAVY;
    return (float)(int16_t)guest_ld16(table + 4 * guest_ld8(f + FR_CHARACTER));
}

void land_on_floor(guest_addr f, bool ground)
{
    guest_stf32(f + FR_Y, ldf(f + FR_FLOOR));
    guest_st8(f + FR_JUMP_PHASE, 0);
    guest_st8(f + FR_AIR_GUARDS, 0);
    if (ground)
        guest_st8(f + FR_GROUND, GROUND_STANDING);
}

// The shared tail of the fall set-ups: a backward throw into the air.
void fall_setup(guest_addr f, float push)
{
    const bool toward_larger = (int16_t)guest_ld16(f + FR_DISPLAY_FACING) != 0;
    float x = ldf(f + FR_X);
    if ((guest_ld8(f + FR_EDGE_CONTACT) & (toward_larger ? 2 : 1)) == 0)
        x = toward_larger ? x - push : x + push;
    const float e = ldf(toward_larger ? K_FALL_STEP_1 : K_FALL_STEP_0);
    guest_st32(f + FR_ACC_X, 0);
    x = x + e;
    guest_stf32(f + FR_X, x);
    guest_st32(f + FR_ACC_Y, FALL_GRAVITY_BITS);
    guest_stf32(f + FR_VEL_X, -(ldf(K_FALL_VX) * e));
    const float floor = ldf(f + FR_FLOOR);
    const float y = floor + ldf(K_FALL_Y);
    guest_stf32(f + FR_Y, y);
    const float drop = floor - y;
    const float vy = ldf(K_FALL_VY) * drop;
    guest_stf32(f + FR_VEL_Y, vy - ldf(K_FALL_VY0));
}

} // namespace

GUEST_FUNCTION(fighter_x_motion)
{
    const guest_addr f = guest_arg32(0);
    const float z = zero();
    const uint8_t facing = guest_ld8(f + FR_FACING);
    float vx = ldf(f + FR_VEL_X);
    const bool forward = (facing == 1 && vx > z) || (facing == 0 && vx < z);
    if (forward) {
        const float m = ldf(K_SPEED_SCALE) * forward_stop(f);
        if (std::fabs(vx) <= m) {
            vx = 0.0f;
            guest_stf32(f + FR_VEL_X, vx);
        }
    }
    guest_st32(f + FR_VEL_Y, 0);
    guest_st32(f + FR_ACC_Y, 0);
    const float g = ldf(K_SPEED_SCALE) * (float)(int16_t)guest_ld16(T_ACCEL_LIMIT + 2 * guest_ld8(f + FR_CHARACTER));
    const float ax = ldf(f + FR_ACC_X);
    if (vx != z) {
        if (vx < z && -g > ax)
            guest_stf32(f + FR_ACC_X, -g);
        else if (vx > z && g < ax)
            guest_stf32(f + FR_ACC_X, g);
    }
}

GUEST_FUNCTION(fighter_x_brake_stop)
{
    const guest_addr f = guest_arg32(0);
    const float ax = ldf(f + FR_ACC_X);
    if (ax == zero())
        return;
    if (ldf(f + FR_VEL_X) * ax > zero()) {
        guest_st32(f + FR_ACC_X, 0);
        guest_st32(f + FR_VEL_X, 0);
    }
}

GUEST_FUNCTION(fighter_reached_floor)
{
    const guest_addr f = guest_arg32(0);
    float lift = zero();
    if (guest_ld8(f + FR_STATE) == FSTATE_NORMAL_ATTACK && guest_ld8(f + FR_CONTACT) == 0 &&
        guest_ld8(guest_ld32(f + FR_OPPONENT) + FR_GUARD_COUNT) == 0)
        lift = ldf(K_LIFT_STATE20);
    const float top = ldf(f + FR_FLOOR) + lift;
    if (top < ldf(f + FR_Y)) {
        guest_st8(f + FR_GROUND, GROUND_AIRBORNE);
        guest_cpu()->eax = 0;
        return;
    }
    // Landing on another fighter is refused, but y still snaps.
    guest_stf32(f + FR_Y, ldf(f + FR_FLOOR));
    if (guest_ld8(f + FR_OVER_FIGHTER) != 0) {
        guest_cpu()->eax = 0;
        return;
    }
    land_on_floor(f, true);
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(fighter_reached_floor_2)
{
    const guest_addr f = guest_arg32(0);
    const float h = guest_argf32(1);
    if (h > ldf(f + FR_FLOOR)) {
        guest_st8(f + FR_GROUND, GROUND_AIRBORNE);
        guest_cpu()->eax = 0;
        return;
    }
    land_on_floor(f, true);
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(fighter_snap_to_floor)
{
    const guest_addr f = guest_arg32(0);
    if (ldf(f + FR_Y) > ldf(f + FR_FLOOR)) {
        guest_cpu()->eax = 0;
        return;
    }
    land_on_floor(f, false);
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(fighter_fall_setup)
{
    const guest_addr f = guest_arg32(0);
    fall_setup(f, ldf(K_PUSH));
}

GUEST_FUNCTION(fighter_fall_setup_scaled)
{
    const guest_addr f = guest_arg32(0);
    fall_setup(f, ldf(K_PUSH) * (float)guest_ld8(f + FR_TEAM_POSITION));
}

GUEST_FUNCTION(fighter_fall_setup_table)
{
    const guest_addr f = guest_arg32(0);
    const int32_t row = (int8_t)guest_ld8(f + FR_PUSH_ROW);
    const int16_t push = (int16_t)guest_ld16(T_PUSH + 6 * guest_ld8(f + FR_CHARACTER) + 2 * row);
    fall_setup(f, ldf(K_PUSH_TABLE_SCALE) * (float)push);
}

GUEST_FUNCTION(fighter_jump_start_dir)
{
    const guest_addr f = guest_arg32(0);
    guest_cpu()->eax = 0;
    const int32_t m = (int8_t)guest_ld8(f + FR_EDGE_CONTACT);
    if (m == 0)
        return;
    // Character 32 needs exactly the direction away from the edge, pressed.
    const bool direction_ok = guest_ld8(f + FR_CHARACTER) == CHARACTER_EXACT_EDGE_INPUT
                                  ? (int32_t)((guest_ld16(f + FR_INPUT_PRESSED) >> 10) & 3) == m
                                  : (int32_t)(((guest_ld16(f + FR_INPUT_HELD) >> 10) & 3) | (uint32_t)m) == 3;
    if (!direction_ok || guest_ld8(f + FR_AIR_ACTION_USED) != 0)
        return;
    const float floor = ldf(f + FR_FLOOR);
    const float y = ldf(f + FR_Y);
    if (floor + ldf(K_EDGE_LOW) > y || floor + ldf(K_EDGE_HIGH) <= y)
        return;
    const bool up = (guest_ld8(f + FR_INPUT_HELD_HI) & INPUT_HI_UP) != 0;
    float vx = flib_bits_float(up ? EDGE_VX_UP_BITS : EDGE_VX_BITS);
    const uint8_t facing = (uint8_t)((m >> 1) & 1);
    guest_st8(f + FR_FACING, facing);
    guest_st16(f + FR_DISPLAY_FACING, (uint16_t)(facing ^ 1));
    if (facing == 0)
        vx = -vx;
    guest_stf32(f + FR_VEL_X, vx);
    guest_st32(f + FR_VEL_Y, up ? EDGE_VY_UP_BITS : EDGE_VY_BITS);
    guest_st32(f + FR_ACC_Y, up ? EDGE_AY_UP_BITS : EDGE_AY_BITS);
    guest_st32(f + FR_ACC_X, 0);
    fighter_state_write_direct(f, FSTATE_EDGE_JUMP);
    guest_st8(f + FR_SUB_STEP, 0);
    guest_st8(f + FR_STEP, 0);
    guest_cpu()->eax = 1;
}

GUEST_MODULE_LIST(title_fighters_motion_ground_functions, "title/fighters/lib/fighter_motion_ground",
                  TITLE_FIGHTER_MOTION_GROUND_FUNCTIONS);
