#include "title/fighters/states/fstate_input.h"

#include <initializer_list>

#include "runtime/core/insn_helpers.h"
#include "title/core/records.h"
#include "title/fighters/states/fstate_fields.h"

namespace {

enum : uint32_t {
    GS_RAPID_FIRE = 266,   // u16 per side
    GS_FRAME_PARITY = 133, // s8
    STATE_DASH_FORWARD = 10,
    CHAR_WALK_MARKS_A = 52,
    CHAR_WALK_MARKS_B = 24,
};

uint16_t ld16(guest_addr f, guest_addr off) { return guest_ld16(f + off); }
void st16(guest_addr f, guest_addr off, uint16_t v) { guest_st16(f + off, v); }

// A facing-relative word swaps the horizontal bits when it has either.
void swap_horizontal(guest_addr f, guest_addr off)
{
    const uint16_t w = ld16(f, off);
    if ((w & INPUT_HORIZONTAL) != 0)
        st16(f, off, (uint16_t)(w ^ INPUT_HORIZONTAL));
}

float walk_sign(guest_addr f, float v) { return guest_ld8(f + FR_FACING) == 0 ? -v : v; }

} // namespace

GUEST_FUNCTION(fighter_read_input_dirs)
{
    const guest_addr f = guest_arg32(0);
    const uint16_t w = (uint16_t)(ld16(f, FS_RAW_INPUT) & FS_INPUT_MASK);
    const uint16_t old = ld16(f, FR_INPUT_HELD);
    st16(f, FS_INPUT_PREV3, ld16(f, FS_INPUT_PREV2));
    st16(f, FS_INPUT_PREV2, ld16(f, FR_INPUT_PREV));
    st16(f, FR_INPUT_PREV, old);
    st16(f, FR_INPUT_REL_PREV, old);
    st16(f, FR_INPUT_HELD, w);
    st16(f, FR_INPUT_REL, w);

    const guest_addr gs = game_state();
    if (guest_ld16(gs + GS_RAPID_FIRE + 2 * (uint32_t)guest_ld8(f + FR_SIDE)) != 0) {
        const bool even = ((int8_t)guest_ld8(gs + GS_FRAME_PARITY) & 1) == 0;
        if ((w & FS_RAPID_A) != 0 && even) {
            const uint16_t v = (uint16_t)(w ^ (old & FS_RAPID_A));
            st16(f, FR_INPUT_REL, v);
            st16(f, FR_INPUT_HELD, v);
        }
        if ((ld16(f, FR_INPUT_HELD) & FS_RAPID_B) != 0 && even) {
            guest_lock_xor16(f + FR_INPUT_REL, (uint16_t)(old & FS_RAPID_B));
            st16(f, FR_INPUT_HELD, ld16(f, FR_INPUT_REL));
        }
    }
    const uint16_t pressed = (uint16_t)(ld16(f, FR_INPUT_HELD) & ~old);
    st16(f, FR_INPUT_REL_PRESSED, pressed);
    st16(f, FR_INPUT_PRESSED, pressed);
    if (guest_ld8(f + FR_FACING) != 0) {
        swap_horizontal(f, FR_INPUT_REL);
        swap_horizontal(f, FR_INPUT_REL_PRESSED);
        swap_horizontal(f, FR_INPUT_REL_PREV);
    }
}

GUEST_FUNCTION(fighter_set_jump_velocities)
{
    const guest_addr f = guest_arg32(0);
    const bool second = guest_ld8(f + FR_JUMP_PHASE) != 0;
    const int32_t column = (int8_t)guest_ld8(f + FR_TRAVEL);
    const guest_addr e = (second ? FSTATE_JUMP_TABLE_2 : FSTATE_JUMP_TABLE) +
                         24 * (uint32_t)guest_ld8(f + FR_CHARACTER) + (guest_addr)(8 * column + 8);
    const float fy = guest_ldf32(FSTATE_JUMP_SCALE_Y);
    const float fx = guest_ldf32(FSTATE_MOVE_SCALE_X);
    guest_stf32(f + FR_VEL_Y, (float)((int16_t)guest_ld16(e) * fy));
    guest_stf32(f + FR_ACC_Y, (float)((int16_t)guest_ld16(e + 2) * fy));
    double h = (double)(int16_t)guest_ld16(e + 4) * fx;
    double w = (double)(int16_t)guest_ld16(e + 6) * fx;
    if (guest_ld8(f + FR_FACING) != 0) {
        h = -h;
        w = -w;
    }
    if (guest_ld8(f + FR_TIMED_MODE) != 0 && !second) {
        guest_stf32(f + FR_VEL_Y, (float)(guest_ldf32(f + FR_VEL_Y) * guest_ldf64(FSTATE_SPEED_VY)));
        guest_stf32(f + FR_ACC_Y, (float)(guest_ldf32(f + FR_ACC_Y) * guest_ldf64(FSTATE_SPEED_AY)));
        const double sx = guest_ldf64(FSTATE_SPEED_X);
        h *= sx;
        w *= sx;
    }
    if (guest_ld8(f + FR_PREV_STATE) == STATE_DASH_FORWARD && column == 0)
        h += guest_ldf32(f + FR_VEL_X);
    guest_stf32(f + FR_VEL_X, (float)h);
    guest_stf32(f + FR_ACC_X, (float)w);
}

GUEST_FUNCTION(fighter_walk_velocity_set)
{
    const guest_addr f = guest_arg32(0);
    const bool heavy = (guest_ld8(f + FR_ARMOUR) & ARMOUR_HEAVY) != 0;
    const uint32_t back = (ld16(f, FR_INPUT_REL) & INPUT_BACK) != 0 ? 1 : 0;
    const uint8_t character = guest_ld8(f + FR_CHARACTER);
    const guest_addr table = heavy ? FSTATE_WALK_TABLE_2 : FSTATE_WALK_TABLE;
    const int16_t v = (int16_t)guest_ld16(table + 2 * (2 * (uint32_t)character + back));
    guest_stf32(f + FR_VEL_X, walk_sign(f, (float)(v * guest_ldf32(FSTATE_MOVE_SCALE_X))));
    if (guest_ld8(f + FR_TIMED_MODE) != 0)
        guest_stf32(f + FR_VEL_X, guest_ldf32(f + FR_VEL_X) * guest_ldf32(FSTATE_SPEED_WALK));
    if (!heavy && character != CHAR_WALK_MARKS_A && character != CHAR_WALK_MARKS_B)
        return;
    if (guest_ld8(f + FS_FRAME_FLAG_347) != 0) {
        guest_st8(f + FS_FRAME_FLAG_347, 0);
        guest_st8(CAMERA_SHAKE_REQUEST, 1);
        guest_st8(CAMERA_SHAKE_RESTART, 1);
    }
    if (guest_ld8(f + FS_FRAME_FLAG_337) != 0)
        guest_stf32(f + FR_VEL_X, 0.0f);
}

GUEST_FUNCTION(fighter_walk_velocity_fixed)
{
    const guest_addr f = guest_arg32(0);
    const bool back = (ld16(f, FR_INPUT_REL) & INPUT_BACK) != 0;
    guest_stf32(f + FR_VEL_X, walk_sign(f, guest_ldf32(back ? FSTATE_WALK_FIXED_BACK : FSTATE_WALK_FIXED)));
}

GUEST_MODULE_LIST(title_fighters_fstate_input_functions, "title/fighters/states/fstate_input",
                  TITLE_FSTATE_INPUT_FUNCTIONS);
