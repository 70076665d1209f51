// Fighter 3: the super-move states, the leaping grab and its carry, the air
// landings, throws, the jump attack start and the requested moves.
#include "title/fighters/fighter03/fighter03.h"

#include <cstring>

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"
#include "title/effects/entries/projectiles_01_11.h"
#include "title/fighters/frame/frame.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

enum : uint32_t {
    F03_COUNTER = 32,   // u8 hold countdown
    F03_MISSED = 33,    // u8 the leap's grab window closed without a hit
    F03_BOUNCED = 487,  // u8
    F03_KEEP_521 = 521, // u8 kept at 2 while the object and hold states run
    F03_LIFT_A = 1064,  // u32 flags of a caught record: bit 29 lifts it
    F03_LIFT_B = 1068,  // u32 flags of a caught record: bit 26 lifts it
    F03_KIND6 = 6,
};

static void set_bits(guest_addr field, uint32_t bits) { guest_st32(field, bits); }
static float bits_f32(uint32_t bits)
{
    float v;
    static_assert(sizeof v == sizeof bits);
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

static bool below_floor(guest_addr f) { return guest_ldf32(f + FM_Y) < guest_ldf32(f + FM_FLOOR); }
// On the floor, as the title's test has it: also when a value is not a number.
static bool on_floor(guest_addr f) { return !(guest_ldf32(f + FM_Y) > guest_ldf32(f + FM_FLOOR)); }

static void end_if_ended(guest_addr f)
{
    if (fighter_anim_step(f))
        guest_call_cdecl(gfn::fighter_end_action, {f});
}

static void kind6_pair(guest_addr f)
{
    if (guest_ld8(f + FM_SUPER_KIND) == F03_KIND6) {
        guest_st8(f + FM_KIND6_VALUE, 0xFF);
        guest_st8(f + FM_KIND6_COUNT, 16);
    }
}

// ---- Super states ----------------------------------------------------------------------

// Holds until a tagged frame, then starts the super move with its effect
// offset (x, y) given by address on this routine's stack.
static void super_flash(guest_addr f, uint32_t x_bits, uint32_t y_bits)
{
    fighter_super_keep(f);
    guest_st8(f + FM_KIND6_COUNT, guest_ld8(f + FM_SUPER_KIND) == F03_KIND6 ? 2 : 0);
    fighter_anim_step(f);
    if (guest_ld8(f + FM_TAG) == 0)
        return;
    fighter_sub_next(f);
    guest_st8(f + FM_TAG, 0);
    guest_st8(f + FM_KIND6_VALUE, 0);
    guest_st8(f + FM_KIND6_COUNT, 0);
    FighterStackFloats offset({bits_f32(x_bits), bits_f32(y_bits)});
    guest_call_cdecl(gfn::fighter_super_start, {f, offset.addr(), 1});
}

GUEST_FUNCTION(fighter03_super_flash_16) { super_flash(guest_arg32(0), 0xC2855555, 0x42676DB7); }
GUEST_FUNCTION(fighter03_super_flash_19) { super_flash(guest_arg32(0), 0x40555555, 0x43160000); }
GUEST_FUNCTION(fighter03_super_flash_26) { super_flash(guest_arg32(0), 0xC13AAAAB, 0x4322DB6E); }

GUEST_FUNCTION(fighter03_super_flash_b_23)
{
    const guest_addr f = guest_arg32(0);
    if (fighter_anim_step(f)) {
        guest_call_cdecl(gfn::fighter_end_action, {f});
        return;
    }
    if (guest_ld8(f + FM_TAG) == 0)
        return;
    guest_st8(f + FM_TAG, 0);
    FighterStackFloats offset({40.0f, bits_f32(0x432B6DB7)});
    guest_call_cdecl(gfn::fighter_super_start_b, {f, offset.addr()});
}

// Still on the floor, facing the opponent.
static void floor_start(guest_addr f)
{
    fighter_stop_motion(f);
    guest_st8(f + FM_JUMP, 0);
    guest_st8(f + FM_GROUND, 0);
    fighter_to_floor(f);
    guest_call_cdecl(gfn::fighter_face_opponent, {f});
}

GUEST_FUNCTION(fighter03_super_rush_start_15)
{
    const guest_addr f = guest_arg32(0);
    fighter_sub_next(f);
    kind6_pair(f);
    floor_start(f);
    fighter_arm(f, 53);
    guest_st16(f + FM_TIMER, 0);
    // The facing the turn above has just set.
    set_bits(f + FM_VX, fighter_facing(f) ? 0x41055555 : 0xC1055555);
    guest_call_cdecl(gfn::fighter_spawn_floor_effect, {f});
    guest_call_cdecl(gfn::fighter03_fxb_spawn_4, {f});
    fighter_anim_set(f, 22, 1);
}

GUEST_FUNCTION(fighter03_super_fall_land_17)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t b = guest_ld8(f + FM_FRAME17);
    fighter_super_keep(f);
    fighter_motion_step(f);
    if ((b & 0x80) == 0)
        fighter_anim_step(f);
    if (!on_floor(f))
        return;
    fighter_sub_next(f);
    fighter_to_floor(f);
    guest_st8(f + FM_GROUND, 1);
    fighter_stop_motion(f);
    guest_call_cdecl(gfn::fighter_spawn_floor_impact, {f});
    fighter_anim_set(f, 22, 5);
}

// Re-arms the multi-hit attack on tagged frames: the entry by tag pairs,
// counting hits up to three.
GUEST_FUNCTION(fighter03_hit_rearm_18)
{
    const guest_addr f = guest_cpu()->eax;
    const int8_t tag = (int8_t)guest_ld8(f + FM_TAG);
    if (tag == 0)
        return;
    if (guest_ld8(f + FM_CONTACT) != 0)
        guest_lock_add16(f + FM_TIMER, 1);
    if ((int16_t)guest_ld16(f + FM_TIMER) >= 3)
        return;
    const uint8_t n = guest_ld8(F03_REARM_ENTRIES + (uint32_t)(int32_t)(tag >> 1));
    fighter_arm(f, n);
    guest_cpu()->eax = n;
}

GUEST_FUNCTION(fighter03_super_object_step_20)
{
    const guest_addr f = guest_arg32(0);
    fighter_super_keep(f);
    guest_st8(f + F03_KEEP_521, 2);
    if (fighter_anim_step(f)) {
        fighter_anim_set(f, 22, 9);
        fighter_sub_next(f);
        return;
    }
    if (guest_ld8(f + FM_TAG) != 0) {
        guest_call_cdecl(gfn::fighter03_fxb_spawn_2, {f, 0});
        guest_st8(f + FM_TAG, 0);
    }
}

GUEST_FUNCTION(fighter03_super_countdown_21)
{
    const guest_addr f = guest_arg32(0);
    fighter_super_keep(f);
    guest_st8(f + F03_KEEP_521, 2);
    const uint8_t left = (uint8_t)(guest_ld8(f + F03_COUNTER) - 1);
    guest_st8(f + F03_COUNTER, left);
    if (left != 0) {
        const uint32_t r = guest_call_cdecl(gfn::anim_fighter_step, {f});
        guest_cpu()->eax = r;
        return;
    }
    fighter_sub_next(f);
    fighter_super_clear(f);
    fighter_anim_set(f, 22, 10);
}

GUEST_FUNCTION(fighter03_super_strike_start_22)
{
    const guest_addr f = guest_arg32(0);
    fighter_sub_next(f);
    floor_start(f);
    guest_call_cdecl(gfn::fighter_spawn_floor_effect, {f});
    fighter_arm(f, 64);
    fighter_anim_set(f, 21, 5);
}

GUEST_FUNCTION(fighter03_super_land_24)
{
    const guest_addr f = guest_arg32(0);
    fighter_sub_next(f);
    guest_st8(f + FM_GROUND, 0);
    fighter_to_floor(f);
    fighter_anim_set(f, 20, 5);
    guest_call_cdecl(gfn::sound_character_play, {f, 17});
}

// ---- Leaping grab --------------------------------------------------------------------------

GUEST_FUNCTION(fighter03_leap_grab_start_25)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr work = guest_arg32(1);
    kind6_pair(f);
    fighter_sub_next(f);
    fighter_arm(f, 72);
    guest_call_cdecl(gfn::fighter_face_opponent, {f});
    const guest_addr opponent = guest_ld32(f + FM_OPPONENT);
    fighter_stop_motion(f);
    guest_st8(f + FM_GROUND, FIGHTER_AIRBORNE);
    guest_st8(work + 1, guest_ld8(opponent + FM_CHARACTER));
    guest_st8(f + F03_MISSED, 0);
    guest_st16(f + FM_TIMER, 16);
    guest_st32(f + FM_VX, guest_ld32(fighter_facing(f) ? F03_LEAP_VX_FACING1 : F03_LEAP_VX_FACING0));
    fighter_anim_set(f, 22, 6);
}

static void scale_vx(guest_addr f, guest_addr factor)
{
    fighter_set_f32(f + FM_VX, (double)guest_ldf32(f + FM_VX) * (double)image_f32(factor));
}

GUEST_FUNCTION(fighter03_leap_grab_flight_27)
{
    const guest_addr f = guest_arg32(0);
    fighter_super_keep(f);
    fighter_motion_step(f);
    fighter_anim_step(f);
    if (guest_ld8(f + FM_CONTACT) == 0) {
        guest_lock_add16(f + FM_TIMER, 0xFFFF);
        if (guest_ld16(f + FM_TIMER) != 0)
            return;
        // The grab window closed: fall.
        fighter_sub_next(f);
        fighter_super_clear(f);
        guest_call_cdecl(gfn::sound_character_play, {f, 43});
        scale_vx(f, F03_WINDOW_VX_FACTOR);
        guest_st32(f + FM_AX, 0);
        set_bits(f + FM_VY, 0xC0092492); // -2.142857
        set_bits(f + FM_AY, 0xBF4DB6DB); // -0.8035714
        fighter_anim_set(f, 1, 9);
        guest_st8(f + F03_MISSED, 1);
        return;
    }
    if (guest_call_cdecl(gfn::fighter_hit_target_linked, {f}) == 0) {
        // Hit without a catch: bounce back.
        guest_st16(f + FM_TIMER, 1);
        guest_st8(f + FM_SUB, 5);
        fighter_super_clear(f);
        set_bits(f + FM_VX, fighter_facing(f) ? 0xC0855555 : 0x40855555);
        guest_st32(f + FM_AX, 0);
        set_bits(f + FM_VY, 0x41700000); // 15.0
        set_bits(f + FM_AY, 0xBF892492); // -1.0714285
        guest_st8(f + F03_BOUNCED, 1);
        fighter_anim_set(f, 20, 6);
        return;
    }
    fighter_sub_next(f);
    const guest_addr held = guest_ld32(f + FM_HIT_RECORD);
    // The hit record is the title's; without one there is nothing to lift.
    if (held != 0) {
        const double y = guest_ldf32(f + FM_Y);
        guest_st32(held + FM_Y, guest_ld32(f + FM_Y));
        if ((guest_ld32(held + F03_LIFT_B) & (1u << 26)) != 0)
            fighter_set_f32(held + FM_Y, y + image_f32(F03_CARRY_LIFT));
        if ((guest_ld32(held + F03_LIFT_A) & (1u << 29)) != 0)
            fighter_set_f32(held + FM_Y, y + image_f32(F03_CARRY_LIFT));
        guest_st8(held + FM_GROUND, FIGHTER_AIRBORNE);
    }
    scale_vx(f, F03_CAUGHT_VX_FACTOR);
    fighter_anim_set(f, 22, 7);
}

GUEST_FUNCTION(fighter03_leap_grab_carry_28)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr work = guest_arg32(1);
    fighter_super_keep(f);
    const guest_addr opponent = guest_ld32(f + FM_OPPONENT);
    if (guest_ld8(opponent + FM_CHARACTER) != guest_ld8(work + 1)) {
        fighter_stop_motion(f);
        guest_call_cdecl(gfn::fighter_face_and_neutral, {f});
        return;
    }
    if (guest_ld8(f + F03_MISSED) == 1) {
        fighter_anim_step(f);
        fighter_motion_step(f);
        if (!below_floor(f))
            return;
        fighter_to_floor(f);
        guest_st8(f + FM_SUB, 4);
        fighter_stop_motion(f);
        guest_st8(f + FM_GROUND, 0);
        guest_call_cdecl(gfn::fighter_spawn_floor_impact, {f});
        fighter_anim_set(f, 1, 3);
        return;
    }
    if (fighter_anim_step(f)) {
        scale_vx(f, F03_CARRY_END_VX_FACTOR);
        set_bits(f + FM_VY, 0x41892492); // 17.142857
        set_bits(f + FM_AY, 0xC0092492); // -2.142857
        guest_st8(f + FM_SUB, 7);
        return;
    }
    fighter_motion_step(f);
    // Kept within reach of the screen edges.
    const double reach = image_f32(F03_EDGE_REACH), back = image_f32(F03_EDGE_PUT_BACK);
    const double left = guest_ldf32(F03_SCREEN_LEFT), right = guest_ldf32(F03_SCREEN_RIGHT);
    // The limits are compared unrounded, as the FPU forms them.
    if ((double)guest_ldf32(f + FM_X) < left - reach)
        fighter_set_f32(f + FM_X, left - back);
    if ((double)guest_ldf32(f + FM_X) > right + reach)
        fighter_set_f32(f + FM_X, right + back);
    const double shift = fighter_by_facing(f, F03_CARRY_X_FACING0, F03_CARRY_X_FACING1);
    fighter_set_f32(opponent + FM_X, (double)guest_ldf32(f + FM_X) + shift);
    fighter_arm_from_frame(f, FM_FRAME11);
}

GUEST_FUNCTION(fighter03_air_fall_land_29)
{
    const guest_addr f = guest_arg32(0);
    fighter_motion_step(f);
    if (!below_floor(f)) {
        fighter_anim_step(f);
        return;
    }
    fighter_sub_next(f);
    guest_st8(f + FM_GROUND, 0);
    fighter_stop_motion(f);
    fighter_to_floor(f);
    guest_call_cdecl(gfn::fighter_spawn_floor_impact, {f});
    fighter_anim_set(f, 20, 7);
}

GUEST_FUNCTION(fighter03_air_volley_30)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t b = guest_ld8(f + FM_FRAME0);
    fighter_super_keep(f);
    if (b != 0) {
        guest_call_cdecl(gfn::fighter03_fxb_spawn_4, {f});
        guest_call_cdecl(gfn::fighter03_fxb_spawn_6, {f, 2});
        guest_st8(f + FM_FRAME0, 0);
    }
    if (below_floor(f)) {
        fighter_sub_next(f);
        guest_st32(f + FM_VY, 0);
        guest_st32(f + FM_AY, 0);
        fighter_to_floor(f);
        guest_st8(f + FM_GROUND, 1);
        guest_call_cdecl(gfn::fighter_spawn_floor_impact, {f});
        fighter_anim_set(f, 21, 4);
        end_if_ended(f);
        return;
    }
    if (!(guest_ldf32(f + FM_VY) < image_f32(F03_VELOCITY_REF))) {
        fighter_motion_x(f);
    } else {
        fighter_super_clear(f);
        if (guest_ld16(f + FM_TIMER) == 0) {
            fighter_anim_set(f, 21, 8);
            guest_st16(f + FM_TIMER, 1);
        }
        guest_st32(f + FM_VX, 0);
        guest_st32(f + FM_AX, 0);
    }
    fighter_motion_y(f);
    fighter_anim_step(f);
}

// ---- Throws ------------------------------------------------------------------------------

GUEST_FUNCTION(fighter03_throw_check_31)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t buttons = (uint8_t)((guest_ld16(f + FM_DIRS) >> 10) & 7);
    guest_st8(f + FM_THROW_DIR, buttons);
    uint32_t r = 0;
    const uint8_t kind = guest_ld8(f + FM_KIND);
    const bool high = guest_ldf32(f + FM_Y) > image_f32(F03_THROW_HEIGHT);
    if (buttons != 0 && kind <= 1 && guest_ld8(f + FM_CMD_STRENGTH) == 1 && high) {
        r = guest_call_cdecl(gfn::hit_throw_check, {f});
        if (r != 0)
            guest_st8(f + FM_THROW_ID, kind == 0 ? 2 : 3);
    }
    guest_cpu()->eax = r;
}

static void throw_start(guest_addr f, uint8_t keep_bit, uint32_t x_bits, uint32_t y_bits, uint8_t n)
{
    if ((guest_ld8(f + FM_THROW_DIR) & keep_bit) == 0) {
        const uint8_t facing = guest_ld8(f + FM_FACING) ^ 1;
        guest_st8(f + FM_FACING, facing);
        guest_st16(f + FM_DISPLAY_FACING, facing);
    }
    guest_call_cdecl(gfn::camera_fighter_request, {f, 5, 5});
    {
        FighterStackFloats offset({bits_f32(x_bits), bits_f32(y_bits)});
        guest_call_cdecl(gfn::effect_spawn_near_fighter, {f, offset.addr()});
    }
    guest_st8(f + FM_HOLD, 10);
    guest_call_cdecl(gfn::fighter_meter_gain_8, {f});
    fighter_anim_set(f, 15, n);
}

GUEST_FUNCTION(fighter03_throw_start_32) { throw_start(guest_arg32(0), 0x01, 0xC2E2AAAB, 0x43430000, 0); }
GUEST_FUNCTION(fighter03_throw_start_33) { throw_start(guest_arg32(0), 0x02, 0x42055555, 0x43430000, 1); }
GUEST_FUNCTION(fighter03_throw_start_34) { throw_start(guest_arg32(0), 0x02, 0x42AD5555, 0x43960000, 2); }
GUEST_FUNCTION(fighter03_throw_start_35) { throw_start(guest_arg32(0), 0x02, 0xC2A00000, 0x43384925, 3); }

struct ThrowRelease {
    uint8_t kind, ground, attack;
    bool opposite, hit_sound, neutral;
};

static void throw_release(guest_addr f, const ThrowRelease& r)
{
    if (fighter_anim_step(f))
        guest_call_cdecl(r.neutral ? gfn::fighter_face_and_neutral : gfn::fighter_end_action, {f});
    if (guest_ld8(f + FM_TAG) == 0)
        return;
    guest_st8(f + FM_TAG, 0);
    // A release without a held record would write into low guest memory;
    // the thrower's own calls still run.
    const guest_addr held = guest_ld32(f + FM_LINK);
    if (held != 0) {
        guest_st32(held + FM_THROWER, f);
        guest_st8(held + FM_RELEASE, r.kind);
        guest_st8(held + FM_GROUND, r.ground);
    }
    if (r.opposite)
        guest_call_cdecl(gfn::camera_update_mode, {});
    guest_call_cdecl(gfn::camera_fighter_request, {f, 0, 0});
    if (held != 0) {
        guest_st8(held + FM_ATTACK, r.attack);
        const uint8_t facing = guest_ld8(f + FM_FACING);
        guest_st8(held + FM_FACING, r.opposite ? (uint8_t)(facing ^ 1) : facing);
    }
    if (r.hit_sound)
        guest_call_cdecl(gfn::sound_play_hit48_on_target, {f});
}

GUEST_FUNCTION(fighter03_throw_release_36) { throw_release(guest_arg32(0), {1, 0, 33, false, false, false}); }
GUEST_FUNCTION(fighter03_throw_release_37) { throw_release(guest_arg32(0), {11, 0, 32, false, true, false}); }
GUEST_FUNCTION(fighter03_throw_release_38) { throw_release(guest_arg32(0), {1, 2, 35, true, false, true}); }

GUEST_FUNCTION(fighter03_throw_slam_39)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FM_SUB) != 0) {
        if (fighter_anim_step(f)) {
            guest_call_cdecl(gfn::fighter_end_action, {f});
            return;
        }
        const int8_t tag = (int8_t)guest_ld8(f + FM_TAG);
        const guest_addr held = guest_ld32(f + FM_LINK);
        if (tag < 0) {
            guest_st8(f + FM_TAG, 0);
            if (held != 0)
                guest_st8(held + FM_ATTACK, 36);
            guest_call_cdecl(gfn::hit_apply_attacker_entry, {f});
            FighterStackFloats offset({bits_f32(0xC2555555), bits_f32(0x42892492)});
            guest_call_cdecl(gfn::effect_spawn_kind_at_fighter, {f, offset.addr(), 1});
        } else if (tag > 0) {
            guest_st8(f + FM_TAG, 0);
            if (held != 0) {
                guest_st32(held + FM_THROWER, f);
                guest_st8(held + FM_RELEASE, 1);
                guest_st8(held + FM_ATTACK, 34);
            }
        }
        return;
    }
    const uint8_t tag = guest_ld8(f + FM_TAG);
    fighter_motion_step(f);
    if (tag == 0)
        fighter_anim_step(f);
    if (!on_floor(f))
        return;
    if (guest_ld8(f + FM_SUB2) == 0 && guest_ldf32(f + FM_Y) <= image_f32(F03_SLAM_LOW))
        guest_st8(f + FM_SUB2, 1);
    fighter_sub_next(f);
    fighter_anim_set(f, 15, 4);
    fighter_to_floor(f);
    guest_st8(f + FM_GROUND, 0);
    guest_call_cdecl(gfn::sound_play_hit48_on_target, {f});
    guest_call_cdecl(gfn::sound_play_at_object, {f, 2});
}

GUEST_FUNCTION(fighter03_jump_attack_start_40)
{
    const guest_addr f = guest_arg32(0);
    guest_call_cdecl(gfn::object_color_effect_update, {f, 0});
    fighter_sub_next(f);
    guest_st8(f + FM_GROUND, FIGHTER_AIRBORNE);
    guest_st32(f + FM_VX, guest_ld32(fighter_facing(f) ? F03_JUMP_VX_FACING1 : F03_JUMP_VX_FACING0));
    guest_st32(f + FM_AX, 0);
    set_bits(f + FM_VY, 0x40892492); // 4.285714
    set_bits(f + FM_AY, 0xBF4DB6DB); // -0.8035714
    fighter_arm(f, 55);
    fighter_anim_set(f, 20, 0);
}

// ---- Requested moves -----------------------------------------------------------------------

// One row per request 0, 1, 2: the move id and whether the strength becomes 1.
struct RequestRow {
    uint8_t move;
    bool strength1;
};

static void requested(guest_addr f, const RequestRow rows[3], uint8_t state)
{
    guest_st8(f + FM_ACTION, 0);
    guest_st8(f + FM_SUB2, 0);
    guest_st8(f + FM_SUB, 0);
    const int8_t r = (int8_t)guest_ld8(f + FM_REQUEST);
    if (r >= 0 && r <= 2) {
        guest_st8(f + FM_MOVE, rows[r].move);
        if (rows[r].strength1)
            guest_st8(f + FM_CMD_STRENGTH, 1);
    }
    guest_call_cdecl(gfn::fighter_set_state, {f, state});
}

GUEST_FUNCTION(fighter03_request_move_41)
{
    static const RequestRow rows[3] = {{3, true}, {4, false}, {4, false}};
    requested(guest_arg32(0), rows, FIGHTER_STATE_SUPER);
}

GUEST_FUNCTION(fighter03_request_move_42)
{
    static const RequestRow rows[3] = {{1, true}, {0, true}, {0, true}};
    requested(guest_arg32(0), rows, FIGHTER_STATE_SPECIAL);
}

GUEST_FUNCTION(fighter03_request_move_43)
{
    static const RequestRow rows[3] = {{1, true}, {0, true}, {1, true}};
    requested(guest_arg32(0), rows, FIGHTER_STATE_SPECIAL);
}

GUEST_MODULE_LIST(title_fighters_fighter03_super_functions, "title/fighters/fighter03/supers",
                  FIGHTER03_SUPER_FUNCTIONS);
