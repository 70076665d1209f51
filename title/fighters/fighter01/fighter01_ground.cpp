// Fighter 1: normal-attack frames, the travel and pose phases, and the
// module's switch stubs.
#include "title/fighters/fighter01/fighter01.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/effects/entries/projectiles_01_11.h"
#include "title/fighters/entries/fighters_39_43.h"
#include "title/fighters/frame/frame.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

// An attack phase: the marker cleared, then entry n armed.
static void attack_phase(guest_addr f, uint8_t n)
{
    guest_st8(f + FM_TAG, 0);
    fighter_arm(f, n);
}

static void step_or_end(guest_addr f)
{
    if (fighter_anim_step(f))
        fighter_service(gfn::fighter_end_action, f);
}

// ---- Ground normal attacks ---------------------------------------------------------

GUEST_FUNCTION(fighter01_ground_frame_2)
{
    const guest_addr f = guest_cpu()->esi;
    const uint8_t strength = guest_ld8(f + FM_BUTTON);
    if (strength > 2)
        return;
    if (fighter_anim_step(f)) {
        fighter_service(gfn::fighter_end_action, f);
        return;
    }
    if (strength != 2 || guest_ld8(f + FM_SUB) == 0)
        return;
    if (guest_ld8(f + FM_TAG) != 0)
        attack_phase(f, 19);
    // The strength-2 attack steps forward on every frame that says so.
    if (guest_ld8(f + FM_FRAME0) != 0)
        fighter_add_f32(f + FM_X, fighter_by_facing(f, F01_STEP_FACING0, F01_STEP_FACING1));
}

static void hop_attack(guest_addr f)
{
    switch (guest_ld8(f + FM_SUB2)) {
    case 0: // wind-up
        fighter_anim_step(f);
        if (guest_ld8(f + FM_TAG) != 0) {
            guest_st8(f + FM_SUB2, 1);
            guest_st8(f + FM_GROUND, FIGHTER_AIRBORNE);
            fighter_set_f32(f + FM_VX, fighter_by_facing(f, F01_HOP_VX_FACING0, F01_HOP_VX_FACING1));
            guest_stf32(f + FM_AX, 0.0f);
            guest_stf32(f + FM_VY, 8.571428f);
            guest_stf32(f + FM_AY, -0.7533482f);
        }
        break;
    case 1: { // airborne
        fighter_anim_step(f);
        const uint32_t y = guest_ld32(f + FM_Y);
        if ((guest_call_cdecl(gfn::fighter_reached_floor_2, {f, y}) & 0xFF) != 0) {
            fighter_sub_next(f, FM_SUB2);
            fighter_to_floor(f);
            guest_st8(f + FM_GROUND, 0);
            fighter_stop_motion(f);
            fighter_service(gfn::fighter_spawn_floor_impact, f);
            fighter_anim_set(f, 20, 10);
        }
        break;
    }
    case 2: // recovery
        if (fighter_anim_step(f)) {
            guest_st8(guest_ld32(f + FM_OPPONENT) + FM_REACTION, 5);
            fighter_service(gfn::fighter_end_action, f);
        }
        break;
    default:
        break;
    }
}

GUEST_FUNCTION(fighter01_ground_frame_3)
{
    const guest_addr f = guest_cpu()->esi;
    switch (guest_ld8(f + FM_BUTTON)) {
    case 0:
        step_or_end(f);
        break;
    case 1:
        if (fighter_anim_step(f))
            fighter_service(gfn::fighter_end_action, f);
        else if (guest_ld8(f + FM_TAG) != 0)
            attack_phase(f, 26);
        break;
    case 2:
        if (guest_ld8(f + FM_SUB) == 0)
            step_or_end(f);
        else
            hop_attack(f);
        break;
    default:
        break;
    }
}

GUEST_FUNCTION(fighter01_ground_normal_54)
{
    const guest_addr f = guest_arg32(0);
    fighter_motion_step(f);
    fighter_service(gfn::fighter_x_brake_stop, f);
    if (guest_ld8(f + FM_GROUND) == 1)
        step_or_end(f);
    else if (guest_ld8(f + FM_KIND) == 1)
        fighter_call_esi(gfn::fighter01_ground_frame_3, f);
    else
        fighter_call_esi(gfn::fighter01_ground_frame_2, f);
}

GUEST_FUNCTION(fighter01_ground_normal_frame_83)
{
    const guest_addr f = guest_arg32(0);
    fighter_service(gfn::fighter_spawn_ground_trail, f);
    fighter_service(gfn::fighter01_ground_normal_54, f);
}

// ---- Air normal attacks ---------------------------------------------------------------

static void step_or_neutral(guest_addr f)
{
    if (fighter_anim_step(f))
        fighter_service(gfn::fighter_face_and_neutral, f);
}

GUEST_FUNCTION(fighter01_air_frame_4)
{
    const guest_addr f = guest_cpu()->esi;
    switch (guest_ld8(f + FM_BUTTON)) {
    case 0:
    case 2:
        step_or_neutral(f);
        break;
    case 1:
        if (fighter_anim_step(f))
            fighter_service(gfn::fighter_face_and_neutral, f);
        else if (guest_ld8(f + FM_TAG) != 0)
            attack_phase(f, 22);
        break;
    default:
        break;
    }
}

GUEST_FUNCTION(fighter01_air_normal_55)
{
    const guest_addr f = guest_arg32(0);
    fighter_service(gfn::fighter_air_motion, f);
    fighter_service(gfn::fighter_jump_apex, f);
    if (guest_ld8(f + FM_KIND) != 1)
        fighter_call_esi(gfn::fighter01_air_frame_4, f);
    else
        step_or_neutral(f);
    if ((fighter_service(gfn::fighter_reached_floor, f) & 0xFF) != 0)
        fighter_service(gfn::fighter_land, f);
}

GUEST_FUNCTION(fighter01_air_normal_state)
{
    const guest_addr f = guest_arg32(0);
    fighter_service(gfn::fighter_air_brake, f);
    fighter_service(gfn::fighter_air_steer, f);
    fighter_service(gfn::fighter01_air_normal_55, f);
}

// ---- Single moves --------------------------------------------------------------------

GUEST_FUNCTION(fighter01_moving_attack_5)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FM_SUB) == 0) {
        fighter_service(gfn::fighter_x_motion, f);
        guest_st8(f + FM_SUB, 1);
        guest_st8(f + FM_ATTACK, 27);
        guest_st8(f + FM_GROUND, 1);
        fighter_anim_set(f, 20, 11);
        fighter_clear_attack(f);
        fighter_count_move(f);
        guest_call_cdecl(gfn::sound_play_at_object, {f, 22});
        guest_call_cdecl(gfn::fighter_meter_gain, {f, 5});
    }
    if (guest_ld8(f + FM_SELECT) == 3)
        fighter_service(gfn::fighter_spawn_ground_trail, f);
    fighter_motion_step(f);
    fighter_service(gfn::fighter_x_brake_stop, f);
    step_or_end(f);
}

GUEST_FUNCTION(fighter01_shot_frame_9)
{
    const guest_addr f = guest_arg32(0);
    if (fighter_anim_step(f)) {
        fighter_service(gfn::fighter_end_action, f);
        return;
    }
    if (guest_ld8(f + FM_TAG) != 0) {
        guest_st8(f + FM_TAG, 0);
        guest_call_cdecl(gfn::fighter01_fxb_spawn_1, {f, 0});
    }
}

// ---- Travel and pose ---------------------------------------------------------------------

// Waits for the marker to clear, then launches for 24 frames.
static void travel_start(guest_addr f)
{
    fighter_anim_step(f);
    if (guest_ld8(f + FM_TAG) != 0)
        return;
    fighter_sub_next(f);
    fighter_stop_motion(f);
    fighter_set_f32(f + FM_VX, fighter_by_facing(f, F01_TRAVEL_VX_FACING0, F01_TRAVEL_VX_FACING1));
    guest_st16(f + FM_TIMER, 24);
    fighter_set_f32(f + FM_AX, fighter_by_facing(f, F01_TRAVEL_AX_FACING0, F01_TRAVEL_AX_FACING1));
}

GUEST_FUNCTION(fighter01_travel_entry_56)
{
    const guest_addr f = guest_arg32(0);
    fighter_sub_next(f);
    travel_start(f);
}

GUEST_FUNCTION(fighter01_travel_start_6) { travel_start(guest_arg32(0)); }

GUEST_FUNCTION(fighter01_travel_run_7)
{
    const guest_addr f = guest_arg32(0);
    fighter_motion_step(f);
    fighter_anim_step(f);
    const int16_t left = (int16_t)(guest_lock_add16(f + FM_TIMER, 0xFFFF) - 1);
    if (left > 0)
        return;
    guest_st8(f + FM_SUB, (uint8_t)(guest_ld8(f + FM_SUB) + 1));
    fighter_set_f32(f + FM_VX, fighter_by_facing(f, F01_COAST_VX_A, F01_COAST_VX_B));
    fighter_set_f32(f + FM_AX, fighter_by_facing(f, F01_COAST_AX_A, F01_COAST_AX_B));
    fighter_anim_set(f, 2, 2);
}

GUEST_FUNCTION(fighter01_travel_stop_8)
{
    const guest_addr f = guest_arg32(0);
    const double old_vx = guest_ldf32(f + FM_VX);
    fighter_motion_step(f);
    // Stops once the speed has passed zero (a NaN product does not).
    const bool stopped = old_vx * (double)guest_ldf32(f + FM_VX) < image_f64(F01_THRESHOLD);
    const uint32_t r = fighter_service(stopped ? gfn::fighter_end_action : gfn::anim_fighter_step, f);
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(fighter01_travel_entry_85)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FM_SUB, (uint8_t)(guest_ld8(f + FM_SUB) + 1));
    fighter_stop_motion(f);
    fighter_set_f32(f + FM_VX, fighter_by_facing(f, F01_TRAVEL2_VX_FACING0, F01_TRAVEL2_VX_FACING1));
    fighter_set_f32(f + FM_AX, fighter_by_facing(f, F01_COAST_AX_B, F01_COAST_AX_A));
    guest_st16(f + FM_TIMER, 20);
    fighter_anim_step(f);
    fighter_service(gfn::fighter40_travel_state, f);
}

GUEST_FUNCTION(fighter01_travel_step_57)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FM_SUB, (uint8_t)(guest_ld8(f + FM_SUB) + 1));
    fighter_anim_step(f);
    fighter_service(gfn::fighter40_travel_state, f);
}

static void pose_frame(guest_addr f)
{
    const bool end = fighter_service(gfn::fighter_frame_common, f) != 0;
    const uint32_t r = fighter_service(end ? gfn::fighter_end_action : gfn::anim_fighter_step, f);
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(fighter01_pose_59)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FM_SUB) != 0) {
        pose_frame(f);
        return;
    }
    guest_st8(f + FM_SUB, 1);
    const uint8_t request = guest_ld8(f + FM_COUNTER);
    const uint8_t sub = request != 0 ? guest_ld8(F01_POSE_BY_REQUEST + request)
                                     : guest_ld8(F01_POSE_RANDOM + (guest_call_cdecl(gfn::rng_next) & 7));
    const uint32_t r = fighter_anim_set(f, 19, sub);
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(fighter01_pose_frame_60) { pose_frame(guest_arg32(0)); }

GUEST_FUNCTION(fighter01_offset_substate_call_65)
{
    const guest_addr f = guest_arg32(0);
    // The routine runs with the fighter shifted; the shift is undone from
    // wherever the routine left it.
    fighter_add_f32(f + FM_X, -(double)image_f32(F01_OFFSET_X));
    fighter_add_f32(f + FM_Y, -(double)image_f32(F01_OFFSET_Y));
    const uint32_t r = fighter_switch_call_on(f, F01_TABLE_CALL_65);
    fighter_add_f32(f + FM_X, image_f32(F01_OFFSET_X));
    fighter_add_f32(f + FM_Y, image_f32(F01_OFFSET_Y));
    guest_cpu()->eax = r;
}

// ---- Switch stubs ----------------------------------------------------------------------

GUEST_FUNCTION(fighter01_move_dispatch) { fighter_switch_jump(F01_TABLE_MOVES, FM_MOVE); }
GUEST_FUNCTION(fighter01_switch_58) { fighter_switch_jump(F01_TABLE_58, FM_SUB); }
GUEST_FUNCTION(fighter01_substate_call_61) { fighter_switch_call(F01_TABLE_CALL_61); }
GUEST_FUNCTION(fighter01_substate_call_62) { fighter_switch_call(F01_TABLE_CALL_62); }
GUEST_FUNCTION(fighter01_switch_63) { fighter_switch_jump(F01_TABLE_63, FM_SUB); }
GUEST_FUNCTION(fighter01_switch_64) { fighter_switch_jump(F01_TABLE_64, FM_SUB); }
GUEST_FUNCTION(fighter01_substate_call_66) { fighter_switch_call(F01_TABLE_CALL_66); }
GUEST_FUNCTION(fighter01_switch_67) { fighter_switch_jump(F01_TABLE_67, FM_SUB); }
GUEST_FUNCTION(fighter01_switch_75) { fighter_switch_jump(F01_TABLE_75, FM_SUB); }
GUEST_FUNCTION(fighter01_ground_switch_76) { fighter_switch_jump(F01_TABLE_GROUND_76, FM_GROUND); }
GUEST_FUNCTION(fighter01_throw_start_switch_77) { fighter_switch_jump(F01_TABLE_THROW_START_77, FM_THROW_ID, 0x3F); }
GUEST_FUNCTION(fighter01_throw_switch_78)
{
    // Every pass marks the throw, whatever the routine it reaches does.
    guest_st8(guest_arg32(0) + FM_THROW_MARK, 1);
    fighter_switch_jump(F01_TABLE_THROW_78, FM_THROW_ID, 0x3F);
}
GUEST_FUNCTION(fighter01_throw_switch_80) { fighter_switch_jump(F01_TABLE_THROW_80, FM_THROW_ID, 0x3F); }
GUEST_FUNCTION(fighter01_switch_81) { fighter_switch_jump(F01_TABLE_81, FM_SUB); }
GUEST_FUNCTION(fighter01_select_switch_82) { fighter_switch_jump(F01_TABLE_SELECT_82, FM_SELECT); }
GUEST_FUNCTION(fighter01_switch_84) { fighter_switch_jump(F01_TABLE_84, FM_SUB); }
GUEST_FUNCTION(fighter01_switch_86) { fighter_switch_jump(F01_TABLE_86, FM_SUB); }
GUEST_FUNCTION(fighter01_select_switch_87) { fighter_switch_jump(F01_TABLE_SELECT_87, FM_SELECT); }
GUEST_FUNCTION(fighter01_switch_88) { fighter_switch_jump(F01_TABLE_88, FM_SUB); }

GUEST_MODULE_LIST(title_fighters_fighter01_ground_functions, "title/fighters/fighter01/ground",
                  FIGHTER01_GROUND_FUNCTIONS);
