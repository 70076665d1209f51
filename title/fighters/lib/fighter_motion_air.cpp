#include "title/fighters/lib/fighter_motion_air.h"

#include "title/core/callees.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/fighter_record.h"

namespace {

TITLE_CALLEE(fighter_anim_select_table);

inline constexpr guest_addr T_LIMITS = 0x2ED368; // {s16 low, s16 high} by character
inline constexpr guest_addr T_LIMITS_TIMED = 0x2ED458;
inline constexpr guest_addr T_LIMITS_JUMP = 0x2EDAD0;
inline constexpr guest_addr T_LIMITS_JUMP_TIMED = 0x2EDBC0;
inline constexpr guest_addr T_STEER = 0x2EDD2C;   // s16, 2 x 3 a character
inline constexpr guest_addr T_DESCENT = 0x2EDCB0; // s16 by character
inline constexpr guest_addr K_SPEED_SCALE = 0x2CFCFC;
inline constexpr guest_addr K_DESCENT_SCALE = 0x2CFD00;
inline constexpr guest_addr K_FALL_THRESHOLD = 0x2CFD34;
inline constexpr guest_addr K_AIR_DAMPING = 0x2CC4C8;
inline constexpr guest_addr K_DRIFT_0 = 0x2CFD40;
inline constexpr guest_addr K_DRIFT_1 = 0x2CFD3C;

enum : uint32_t {
    FALL_SPEED_LIMIT_BITS = 0xC1AB6DB7, // -21.428571
    STEER_FRAMES = 7,
    STEER_ENTRIES = 2 * 3 * 60,
    AIR_JUMP_ANIM_GROUP = 1,
    CHARACTER_HEAVY_JUMP = 5,
    CHARACTERS_TWO_AIR_JUMPS = (1u << 8) | (1u << 27),
    AIR_JUMP_LATCH = 0x80,
    AI_REQUEST_AIR_JUMP = 0x02,
    TAKEOFF_SEARCH_LIMIT = 256, // frame records searched for the end of the take-off
};

float ldf(guest_addr a) { return guest_ldf32(a); }
float table_value(guest_addr a) { return (float)(int16_t)guest_ld16(a) * ldf(K_SPEED_SCALE); }

} // namespace

GUEST_FUNCTION(fighter_air_motion)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FR_AIR_MOTION_DONE) != 0)
        return;
    guest_stf32(f + FR_Y, ldf(f + FR_Y) + ldf(f + FR_VEL_Y));
    guest_st8(f + FR_AIR_MOTION_DONE, 1);
    guest_stf32(f + FR_VEL_Y, ldf(f + FR_VEL_Y) + ldf(f + FR_ACC_Y));
    const bool timed = guest_ld8(f + FR_TIMED_MODE) != 0;
    const guest_addr table = guest_ld8(f + FR_JUMP_PHASE) != 0 ? (timed ? T_LIMITS_JUMP_TIMED : T_LIMITS_JUMP)
                                                               : (timed ? T_LIMITS_TIMED : T_LIMITS);
    const guest_addr row = table + 4 * guest_ld8(f + FR_CHARACTER);
    float low = table_value(row), high = table_value(row + 2);
    if (guest_ld8(f + FR_FACING) != 0) {
        const float l = low;
        low = -high;
        high = -l;
    }
    float v = ldf(f + FR_VEL_X);
    if (v < low)
        v = low;
    if (v > high)
        v = high;
    guest_stf32(f + FR_VEL_X, v);
    guest_stf32(f + FR_X, ldf(f + FR_X) + v);
}

GUEST_FUNCTION(fighter_air_steer)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FR_JUMP_PHASE) == 0)
        return;
    const int8_t frames = (int8_t)guest_ld8(f + FR_AIR_FRAMES);
    if (frames < (int8_t)STEER_FRAMES) {
        guest_st8(f + FR_AIR_FRAMES, (uint8_t)(frames + 1));
        return;
    }
    const uint16_t rel = guest_ld16(f + FR_INPUT_REL);
    if ((rel & INPUT_HORIZONTAL) == 0)
        return;
    // A straight-up jump (direction -1) of character 0 would index before
    // the table; an index outside it steers nothing.
    const int32_t index = 2 * (3 * (int32_t)guest_ld8(f + FR_CHARACTER) + (int8_t)guest_ld8(f + FR_TRAVEL)) +
                          ((rel & INPUT_BACK) != 0 ? 1 : 0);
    if (index < 0 || index >= (int32_t)STEER_ENTRIES)
        return;
    float push = table_value(T_STEER + 2 * (uint32_t)index);
    if (guest_ld8(f + FR_FACING) != 0)
        push = -push;
    guest_stf32(f + FR_VEL_X, ldf(f + FR_VEL_X) + push);
}

GUEST_FUNCTION(fighter_fall_speed_limit)
{
    const guest_addr f = guest_arg32(0);
    const float vy = ldf(f + FR_VEL_Y);
    if (vy < ldf(FLIB_ZERO) && vy < ldf(K_FALL_THRESHOLD))
        guest_st32(f + FR_VEL_Y, FALL_SPEED_LIMIT_BITS);
}

GUEST_FUNCTION(fighter_jump_apex)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FR_JUMP_PHASE) != 1 || !(ldf(f + FR_VEL_Y) <= ldf(FLIB_ZERO)))
        return;
    guest_st8(f + FR_JUMP_PHASE, 2);
    guest_stf32(f + FR_ACC_Y,
                (float)(int16_t)guest_ld16(T_DESCENT + 2 * guest_ld8(f + FR_CHARACTER)) * ldf(K_DESCENT_SCALE));
}

GUEST_FUNCTION(fighter_air_brake)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FR_CONTACT) == 0 || guest_ld8(f + FR_AIR_DAMPED) != 0)
        return;
    guest_st8(f + FR_AIR_DAMPED, 1);
    guest_stf32(f + FR_VEL_Y, ldf(f + FR_VEL_Y) * ldf(K_AIR_DAMPING));
}

GUEST_FUNCTION(fighter_input_drift)
{
    const guest_addr f = guest_arg32(0);
    const uint16_t rel = guest_ld16(f + FR_INPUT_REL);
    if (guest_ld16(f + FR_HEALTH) == 0 || guest_ld8(f + FR_DRIFT_ON) == 0 || (rel & INPUT_HORIZONTAL) == 0)
        return;
    float d = ldf(guest_ld8(f + FR_FACING) == 0 ? K_DRIFT_0 : K_DRIFT_1);
    if ((rel & INPUT_FORWARD) != 0)
        d = -d;
    guest_stf32(f + FR_VEL_X, ldf(f + FR_VEL_X) + d);
}

GUEST_FUNCTION(fighter_start_fall)
{
    const guest_addr f = guest_cpu()->eax;
    guest_st8(f + FR_GROUND, GROUND_AIRBORNE);
    guest_st32(f + FR_ACC_Y, FLIB_GRAVITY_BITS);
    guest_st8(f + FR_MOVE_PHASE, 0);
    const int8_t travel = (int8_t)guest_ld8(f + FR_TRAVEL);
    const uint8_t index = travel < 0 ? 9 : travel == 1 ? 11 : 10;
    guest_st8(f + FR_ANIM_INDEX, index);
    guest_st8(f + FR_TRAVEL, TRAVEL_NONE);
    guest_call_cdecl(gfn::anim_fighter_set, {f, 1, index});
}

GUEST_FUNCTION(fighter_update_posture)
{
    const guest_addr f = guest_cpu()->eax;
    if (guest_ld8(f + FR_GROUND) == GROUND_AIRBORNE) {
        guest_st8(f + FR_POSTURE, guest_ld8(f + FR_JUMP_PHASE) != 0 ? 2 : 1);
        return;
    }
    guest_st32(f + FR_Y, guest_ld32(f + FR_FLOOR));
    guest_st8(f + FR_GROUND, (guest_ld16(f + FR_INPUT_HELD) & INPUT_DOWN) != 0 ? GROUND_CROUCHING : GROUND_STANDING);
    const uint8_t state = guest_ld8(f + FR_STATE);
    guest_st8(f + FR_POSTURE, state == FSTATE_DASH_FORWARD || state == FSTATE_DASH_BACK ? 3 : 0);
}

GUEST_FUNCTION(fighter_try_air_jump)
{
    const guest_addr f = guest_arg32(0);
    guest_cpu()->eax = 0;
    const uint32_t limit = (guest_ld32(f + FR_CHAR_MASK_LO) & CHARACTERS_TWO_AIR_JUMPS) != 0 ? 2 : 1;
    const uint8_t jumps = guest_ld8(f + FR_AIR_JUMPS);
    if ((jumps & 0x7Fu) >= limit)
        return;
    if (guest_ld8(f + FR_COMPUTER) != 0) {
        const uint8_t request = guest_ld8(f + FR_AI_REQUEST);
        if ((request & AI_REQUEST_AIR_JUMP) == 0)
            return;
        guest_st8(f + FR_AI_REQUEST, request & ~AI_REQUEST_AIR_JUMP);
    } else if ((jumps & AIR_JUMP_LATCH) != 0) {
        const uint16_t rel = guest_ld16(f + FR_INPUT_REL);
        if ((rel & INPUT_UP) == 0)
            return;
        guest_st8(f + FR_TRAVEL, (rel & INPUT_BACK) != 0 ? 1 : (rel & INPUT_FORWARD) != 0 ? 0 : TRAVEL_NONE);
    } else {
        // Up must be let go once before an air jump.
        if ((guest_ld16(f + FR_INPUT_HELD) & INPUT_UP) == 0)
            guest_st8(f + FR_AIR_JUMPS, jumps | AIR_JUMP_LATCH);
        return;
    }
    const uint8_t travel = guest_ld8(f + FR_TRAVEL);
    uint8_t index = travel == 0 ? 1 : travel == 1 ? 2 : 0;
    if (guest_ld8(f + FR_CHARACTER) == CHARACTER_HEAVY_JUMP)
        index += 6;
    guest_st8(f + FR_ANIM_INDEX, index);
    // Past the take-off frames. The title searches without end; a script
    // whose every frame is a take-off stops at a bound here.
    for (uint32_t k = 1; k <= TAKEOFF_SEARCH_LIMIT; k++) {
        guest_call_cdecl(gfn::anim_fighter_set_at, {f, AIR_JUMP_ANIM_GROUP, guest_ld8(f + FR_ANIM_INDEX), k});
        if ((guest_ld8(f + FR_FRAME_TAG) & 0x0F) == 0)
            break;
    }
    guest_st8(f + FR_AIR_JUMPS, (uint8_t)((guest_ld8(f + FR_AIR_JUMPS) + 1) & 0x7F));
    for (guest_addr o : {FR_VEL_X, FR_VEL_Y, FR_ACC_X, FR_ACC_Y})
        guest_st32(f + o, 0);
    guest_st8(f + FR_AIR_NIBBLES, 0x11);
    if (guest_ld8(f + FR_JUMP_PHASE) != 0) {
        guest_st8(f + FR_JUMP_PHASE, 0);
        title_callee_call(callee_fighter_anim_select_table, GUEST_CONV_CDECL, {f});
        guest_st8(f + FR_JUMP_PHASE, 1);
        guest_st32(f + FR_ACC_Y, FLIB_GRAVITY_BITS);
    } else {
        title_callee_call(callee_fighter_anim_select_table, GUEST_CONV_CDECL, {f});
    }
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(fighter_air_action_allowed)
{
    const guest_addr f = guest_arg32(0);
    uint32_t result;
    const uint8_t nibbles = guest_ld8(f + FR_AIR_NIBBLES);
    if (guest_ld8(f + FR_GROUND) != GROUND_AIRBORNE || guest_ld8(f + FR_JUMP_PHASE) != 0 ||
        guest_ld8(f + FR_OVER_FIGHTER) != 0)
        result = 1;
    else if (guest_ld8(f + FR_AIR_488) != 0 || guest_ld8(f + FR_AIR_GUARDS) != 0 || (nibbles & 0x0F) == 0)
        result = 0;
    else
        result = (nibbles & 0xF0) != 0 ? 1 : 0;
    guest_cpu()->eax = result;
}

GUEST_MODULE_LIST(title_fighters_motion_air_functions, "title/fighters/lib/fighter_motion_air",
                  TITLE_FIGHTER_MOTION_AIR_FUNCTIONS);
