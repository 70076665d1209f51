// Fighter 1: the leap, spin jump, air spin and air shot, its throws, the
// hop, a one-animation action and the requested super.
#include "title/fighters/fighter01/fighter01.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"
#include "title/effects/entries/projectiles_01_11.h"
#include "title/fighters/entries/fighters_30_32.h"
#include "title/fighters/frame/frame.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_library.h"

static uint8_t strength_of(guest_addr f) { return guest_ld8(f + FM_CMD_STRENGTH); }

static double threshold() { return image_f64(F01_THRESHOLD); }

// y += vy, vy += ay; the heavier fall starts on the frame vy crosses the
// threshold downwards.
static void leap_vertical(guest_addr f)
{
    const double old_vy = guest_ldf32(f + FM_VY);
    fighter_motion_y(f);
    const double vy = guest_ldf32(f + FM_VY);
    if (old_vy > threshold() && vy < threshold())
        guest_st32(f + FM_AY, 0xBFCDB6DB); // -1.6071428
}

static void rearm_on_positive_tag(guest_addr f, uint8_t base)
{
    if ((int8_t)guest_ld8(f + FM_TAG) > 0) {
        guest_st8(f + FM_TAG, 0);
        fighter_arm(f, (uint8_t)(strength_of(f) + base));
    }
}

// A negative tag counts a turn; below zero the move goes on to `sub`.
static bool turn_counted_out(guest_addr f, uint8_t sub)
{
    if ((int8_t)guest_ld8(f + FM_TAG) >= 0)
        return false;
    const int16_t left = (int16_t)(guest_lock_add16(f + FM_TIMER, 0xFFFF) - 1);
    guest_st8(f + FM_TAG, 0);
    if (left >= 0)
        return false;
    guest_st8(f + FM_SUB, (uint8_t)(guest_ld8(f + FM_SUB) + 1));
    fighter_anim_set(f, 21, sub);
    return true;
}

// Landing of the spin moves: on the floor, y := floor, standing.
static void land_on_floor(guest_addr f)
{
    fighter_to_floor(f);
    guest_st8(f + FM_GROUND, 0);
}

// ---- The leap -------------------------------------------------------------------------

GUEST_FUNCTION(fighter01_leap_entry_10)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr work = guest_arg32(1);
    fighter_service(gfn::fighter_face_opponent, f);
    fighter_to_floor(f);
    guest_st8(f + FM_SUB, (uint8_t)(guest_ld8(f + FM_SUB) + 1));
    fighter_service(gfn::fighter_spawn_floor_effect, f);
    guest_st8(f + FM_JUMP, 0);
    guest_st8(f + FM_GROUND, 0);
    guest_call_cdecl(gfn::fighter_meter_gain, {f, 10});
    const uint8_t s = strength_of(f);
    guest_st32(f + FM_VY, s == 0 ? 0x41892492 : 0x42092492); // 17.142857, 34.285713
    fighter_set_f32(f + FM_VX, fighter_mirror(f, image_f32(s == 0 ? F01_LEAP_VX_0 : F01_LEAP_VX_1)));
    fighter_set_f32(f + FM_AX, fighter_by_facing(f, F01_LEAP_AX_FACING0, F01_LEAP_AX_FACING1));
    fighter_arm(f, (uint8_t)(s + 51));
    guest_st32(f + FM_AY, 0xBF892492); // -1.0714285
    // The hit counters of the strength; the table lies in the image, two
    // bytes a strength.
    guest_st8(work + 0, guest_ld8(F01_LEAP_COUNTERS + 2 * s));
    guest_st8(work + 1, guest_ld8(F01_LEAP_COUNTERS + 1 + 2 * s));
    fighter_anim_set(f, 21, (uint8_t)(s + 2));
}

GUEST_FUNCTION(fighter01_leap_takeoff_11)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr work = guest_arg32(1);
    fighter_anim_step(f);
    GuestCpuState* c = guest_cpu();
    const uint32_t saved = c->esi;
    c->eax = f;
    c->esi = work;
    guest_call(gfn::fighter31_attack_frame_update, GUEST_CONV_REGISTER, {});
    guest_cpu()->esi = saved;
    if (guest_ld8(f + FM_TAG) == 0) {
        guest_st8(f + FM_SUB, (uint8_t)(guest_ld8(f + FM_SUB) + 1));
        fighter_service(gfn::fighter_set_airborne, f);
    }
}

GUEST_FUNCTION(fighter01_leap_rise_12)
{
    const guest_addr f = guest_arg32(0);
    leap_vertical(f);
    const double old_vx = guest_ldf32(f + FM_VX);
    fighter_motion_x(f);
    if (old_vx * (double)guest_ldf32(f + FM_VX) < threshold())
        fighter_sub_next(f);
    fighter_anim_step(f);
}

GUEST_FUNCTION(fighter01_leap_land_13)
{
    const guest_addr f = guest_arg32(0);
    leap_vertical(f);
    if (fighter_on_floor(f)) {
        fighter_sub_next(f);
        land_on_floor(f);
        fighter_service(gfn::fighter_spawn_floor_impact, f);
        return;
    }
    // A tagged frame holds until the landing.
    if (guest_ld8(f + FM_TAG) == 0)
        fighter_anim_step(f);
}

GUEST_FUNCTION(fighter01_tag_rearm_14) { rearm_on_positive_tag(guest_cpu()->eax, 57); }
GUEST_FUNCTION(fighter01_tag_rearm_19) { rearm_on_positive_tag(guest_cpu()->eax, 60); }

// ---- The spin jump ----------------------------------------------------------------------

GUEST_FUNCTION(fighter01_spin_entry_15)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FM_SUB, (uint8_t)(guest_ld8(f + FM_SUB) + 1));
    fighter_service(gfn::fighter_face_opponent, f);
    fighter_service(gfn::fighter_spawn_floor_effect, f);
    guest_call_cdecl(gfn::fighter_meter_gain, {f, 10});
    fighter_to_floor(f);
    const uint8_t s = strength_of(f);
    fighter_arm(f, (uint8_t)(s + 57));
    guest_st32(f + FM_VY, 0x41092492); // 8.571428
    guest_st32(f + FM_AY, 0xBF4DB6DB); // -0.8035714
    fighter_service(gfn::fighter_set_airborne, f);
    fighter_set_f32(f + FM_VX, fighter_mirror(f, image_f32(s == 0 ? F01_SPIN_VX_0 : F01_SPIN_VX_1)));
    guest_stf32(f + FM_AX, 0.0f);
    fighter_anim_set(f, 21, 4);
}

GUEST_FUNCTION(fighter01_spin_rise_16)
{
    const guest_addr f = guest_arg32(0);
    const double old_vy = guest_ldf32(f + FM_VY);
    fighter_motion_step(f);
    if (old_vy * (double)guest_ldf32(f + FM_VY) > threshold()) {
        fighter_anim_step(f);
        return;
    }
    guest_st8(f + FM_SUB, (uint8_t)(guest_ld8(f + FM_SUB) + 1));
    guest_st16(f + FM_TIMER, (uint16_t)(2 * strength_of(f)));
    fighter_anim_set(f, 21, 6);
    rearm_on_positive_tag(f, 57);
}

GUEST_FUNCTION(fighter01_spin_loop_17)
{
    const guest_addr f = guest_arg32(0);
    if (turn_counted_out(f, 5))
        return;
    fighter_motion_x(f);
    fighter_anim_step(f);
    rearm_on_positive_tag(f, 57);
}

GUEST_FUNCTION(fighter01_spin_land_18)
{
    const guest_addr f = guest_arg32(0);
    fighter_motion_step(f);
    if (!fighter_on_floor(f)) {
        fighter_anim_step(f);
        return;
    }
    guest_st8(f + FM_SUB, (uint8_t)(guest_ld8(f + FM_SUB) + 1));
    land_on_floor(f);
    fighter_anim_set(f, 21, 7);
    fighter_service(gfn::fighter_spawn_floor_impact, f);
}

// ---- The air spin ----------------------------------------------------------------------

GUEST_FUNCTION(fighter01_air_spin_entry_20)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FM_SUB, (uint8_t)(guest_ld8(f + FM_SUB) + 1));
    guest_call_cdecl(gfn::fighter_meter_gain, {f, 5});
    const uint8_t s = strength_of(f);
    fighter_arm(f, (uint8_t)(s + 60));
    // The boost follows the way the fighter already moves.
    const double b = image_f32(s == 0 ? F01_AIR_SPIN_BOOST_0 : F01_AIR_SPIN_BOOST_1);
    const double vx = guest_ldf32(f + FM_VX);
    const double boost = fighter_facing(f) ? (vx < threshold() ? -b : b) : (vx > threshold() ? b : -b);
    fighter_set_f32(f + FM_VX, vx + boost);
    guest_stf32(f + FM_AX, 0.0f);
    guest_st16(f + FM_TIMER, (uint16_t)(2 * s));
    fighter_anim_set(f, 21, 8);
}

GUEST_FUNCTION(fighter01_air_spin_loop_21)
{
    const guest_addr f = guest_arg32(0);
    fighter_motion_step(f);
    if (fighter_on_floor(f)) {
        guest_st8(f + FM_SUB, 3);
        land_on_floor(f);
        fighter_service(gfn::fighter_spawn_floor_impact, f);
        fighter_anim_set(f, 1, 3);
        return;
    }
    if (turn_counted_out(f, 10))
        return;
    fighter_anim_step(f);
    rearm_on_positive_tag(f, 60);
}

// ---- The air shot ---------------------------------------------------------------------

GUEST_FUNCTION(fighter01_air_shot_entry_22)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FM_SUB, (uint8_t)(guest_ld8(f + FM_SUB) + 1));
    fighter_service(gfn::fighter_face_opponent, f);
    guest_call_cdecl(gfn::fighter_meter_gain, {f, 2});
    const uint8_t s = strength_of(f);
    fighter_arm(f, (uint8_t)(s + 63));
    guest_stf32(f + FM_AX, 0.0f);
    fighter_set_f32(f + FM_VX, (double)guest_ldf32(f + FM_VX) * image_f32(F01_SHOT_VX));
    fighter_set_f32(f + FM_VY, (double)guest_ldf32(f + FM_VY) * image_f32(F01_SHOT_VY));
    fighter_set_f32(f + FM_AY, (double)guest_ldf32(f + FM_AY) * image_f32(F01_SHOT_AY));
    fighter_anim_set(f, 21, (uint8_t)(s + 14));
}

static void shot_flight(guest_addr f)
{
    fighter_motion_step(f);
    if (fighter_on_floor(f))
        fighter_to_floor(f);
}

GUEST_FUNCTION(fighter01_air_shot_fire_23)
{
    const guest_addr f = guest_arg32(0);
    shot_flight(f);
    fighter_anim_step(f);
    if (guest_ld8(f + FM_TAG) != 0) {
        guest_st8(f + FM_SUB, (uint8_t)(guest_ld8(f + FM_SUB) + 1));
        guest_st8(f + FM_TAG, 0);
        guest_call_cdecl(gfn::fighter01_fxb_spawn_1, {f, 1});
    }
}

GUEST_FUNCTION(fighter01_air_shot_end_24)
{
    const guest_addr f = guest_arg32(0);
    shot_flight(f);
    if (fighter_anim_step(f)) {
        guest_stf32(f + FM_VY, 0.0f);
        guest_stf32(f + FM_AY, 0.0f);
        fighter_service(gfn::fighter_face_and_neutral, f);
    }
}

// ---- One-animation action -----------------------------------------------------------------

static void single_anim_step(guest_addr f)
{
    if (fighter_anim_step(f))
        fighter_service(gfn::fighter_end_action, f);
}

GUEST_FUNCTION(fighter01_single_anim_39)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FM_SUB) == 0) {
        guest_st8(f + FM_SUB, 1);
        fighter_anim_set(f, 20, 6);
        return;
    }
    single_anim_step(f);
}

// Entered at the stepping part: esi is the fighter and the caller's esi is
// saved on the stack.
GUEST_FUNCTION(fighter01_single_anim_40)
{
    single_anim_step(guest_cpu()->esi);
    fighter_unwind_frame(0);
}

// ---- Throws ----------------------------------------------------------------------------

enum : uint8_t {
    F01_THROW_TURN_BIT = 0x02,
    F01_THROW_HOLD = 10,
};

static void throw_connect(guest_addr f)
{
    fighter_throw_turn(f, F01_THROW_TURN_BIT);
    guest_call_cdecl(gfn::camera_fighter_request, {f, 5, 5});
    const FighterStackFloats offset({f32_of(0xC2A6AAAB), f32_of(0x431E9249)}); // -83.33333, 158.57143
    guest_call_cdecl(gfn::effect_spawn_near_fighter, {f, offset.addr()});
}

GUEST_FUNCTION(fighter01_throw_entry_43)
{
    const guest_addr f = guest_arg32(0);
    throw_connect(f);
    guest_st8(f + FM_HOLD, F01_THROW_HOLD);
    fighter_service(gfn::fighter_meter_gain_8, f);
    fighter_anim_set(f, 15, 1);
}

GUEST_FUNCTION(fighter01_air_throw_entry_44)
{
    const guest_addr f = guest_arg32(0);
    throw_connect(f);
    fighter_set_f32(f + FM_VY, (double)guest_ldf32(f + FM_VY) * image_f32(F01_AIR_THROW_VY));
    guest_st8(f + FM_HOLD, F01_THROW_HOLD);
    guest_stf32(f + FM_VX, 0.0f);
    guest_stf32(f + FM_AX, 0.0f);
    guest_st32(f + FM_AY, 0xBF4DB6DB); // -0.8035714
    fighter_service(gfn::fighter_meter_gain_8, f);
    fighter_anim_set(f, 15, 2);
}

GUEST_FUNCTION(fighter01_throw_release_45)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FM_TAG) != 0)
        fighter_throw_release(f, 33, true);
    if (fighter_anim_step(f)) {
        fighter_service(gfn::fighter_face_opponent, f);
        fighter_service(gfn::fighter_end_action, f);
    }
}

GUEST_FUNCTION(fighter01_air_throw_release_46)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FM_SUB, 0);
    fighter_motion_step(f);
    // The thrower never sinks below this height over the floor.
    const float lowest = (float)x87_round_to_float((double)guest_ldf32(f + FM_FLOOR) + image_f32(F01_AIR_THROW_HEIGHT));
    if (guest_ldf32(f + FM_Y) <= lowest)
        guest_stf32(f + FM_Y, lowest);
    if (guest_ld8(f + FM_TAG) != 0)
        fighter_throw_release(f, 34, false);
    if (fighter_anim_step(f))
        fighter_service(gfn::fighter_end_action, f);
}

GUEST_FUNCTION(fighter01_grab_attach_47)
{
    const guest_addr f = guest_arg32(0);
    guest_call_cdecl(gfn::fighter_attach_effect, {guest_ld32(f + FM_LINK), f});
}

// ---- Requested super and the hop -------------------------------------------------------------

static const FighterRequestMap F01_REQUESTS[] = {{0, 5}, {1, 5}, {2, 6}};

GUEST_FUNCTION(fighter01_super_select_48)
{
    const guest_addr f = guest_arg32(0);
    fighter_requested_move(f, F01_REQUESTS, 3, FIGHTER_STATE_SUPER);
}

GUEST_FUNCTION(fighter01_hop_entry_49)
{
    const guest_addr f = guest_arg32(0);
    guest_call_cdecl(gfn::object_color_effect_update, {f, 0});
    guest_st8(f + FM_SUB, (uint8_t)(guest_ld8(f + FM_SUB) + 1));
    // Airborne by hand: the jump bytes that the airborne service clears stay.
    guest_st8(f + FM_GROUND, FIGHTER_AIRBORNE);
    guest_st32(f + FM_VX, fighter_facing(f) ? 0x41F00000 : 0xC1F00000); // +-30.0
    guest_stf32(f + FM_AX, 0.0f);
    guest_st32(f + FM_VY, 0x40892492); // 4.285714
    guest_st32(f + FM_AY, 0xBF4DB6DB); // -0.8035714
    fighter_arm(f, 84);
    fighter_anim_set(f, 20, 8);
}

GUEST_FUNCTION(fighter01_hop_land_50)
{
    const guest_addr f = guest_arg32(0);
    fighter_anim_step(f);
    fighter_motion_step(f);
    if ((fighter_service(gfn::fighter_reached_floor, f) & 0xFF) != 0) {
        guest_st8(f + FM_SUB, (uint8_t)(guest_ld8(f + FM_SUB) + 1));
        fighter_anim_set(f, 20, 9);
    }
}

GUEST_MODULE_LIST(title_fighters_fighter01_air_functions, "title/fighters/fighter01/air", FIGHTER01_AIR_FUNCTIONS);
