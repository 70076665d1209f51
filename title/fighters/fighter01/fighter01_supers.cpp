// Fighter 1's super moves: the striking-and-rising super, the held super,
// the rising super and the dash super.
#include "title/fighters/fighter01/fighter01.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"
#include "title/effects/entries/projectiles_01_11.h"
#include "title/effects/entries/visual_01_12.h"
#include "title/fighters/frame/frame.h"
#include "title/game/entries/fighter_library.h"

enum : uint8_t {
    F01_SUPER_KIND_6 = 6,
    F01_HOLD_BUDGET_PLAYER = 24,
    F01_HOLD_BUDGET_COMPUTER = 12,
    F01_WORK_HOLD_BUDGET = 3, // work-area byte
};

static bool airborne(guest_addr f) { return guest_ld8(f + FM_GROUND) == FIGHTER_AIRBORNE; }

static void sub_plus_one(guest_addr f) { guest_st8(f + FM_SUB, (uint8_t)(guest_ld8(f + FM_SUB) + 1)); }

// Super kind 6 shows its own value for 16 frames from the first frame.
static void kind6_value(guest_addr f)
{
    if (guest_ld8(f + FM_SUPER_KIND) == F01_SUPER_KIND_6) {
        guest_st8(f + FM_KIND6_VALUE, 255);
        guest_st8(f + FM_KIND6_COUNT, 16);
    }
}

// The flash frame's pairs: kind 6 keeps its value alive, others let it go.
static void flash_keep(guest_addr f)
{
    fighter_super_keep(f);
    guest_st8(f + FM_KIND6_COUNT, guest_ld8(f + FM_SUPER_KIND) == F01_SUPER_KIND_6 ? 2 : 0);
}

static void flash_start_super(guest_addr f, std::initializer_list<float> offset, uint32_t levels)
{
    guest_st8(f + FM_KIND6_VALUE, 0);
    guest_st8(f + FM_KIND6_COUNT, 0);
    const FighterStackFloats block(offset);
    guest_call_cdecl(gfn::fighter_super_start, {f, block.addr(), levels});
}

static void pickup(guest_addr f) { fighter_arm_from_frame(f, FM_FRAME11); }

// ---- Striking-and-rising super -----------------------------------------------------------

GUEST_FUNCTION(fighter01_super_entry_68)
{
    const guest_addr f = guest_arg32(0);
    kind6_value(f);
    sub_plus_one(f);
    fighter_service(gfn::fighter_face_opponent, f);
    fighter_service(gfn::fighter_spawn_floor_effect, f);
    fighter_to_floor(f);
    guest_st8(f + FM_GROUND, 0);
    guest_st16(f + FM_TIMER, 0);
    fighter_arm(f, 89);
    fighter_stop_motion(f);
    fighter_anim_set(f, 22, 9);
    pickup(f);
}

GUEST_FUNCTION(fighter01_super_flash_69)
{
    const guest_addr f = guest_arg32(0);
    flash_keep(f);
    fighter_anim_step(f);
    pickup(f);
    if (guest_ld8(f + FM_TAG) != 0) {
        guest_st8(f + FM_TAG, 0);
        guest_st8(f + FM_KIND6_VALUE, 0);
        guest_st8(f + FM_KIND6_COUNT, 0);
        sub_plus_one(f);
        const FighterStackFloats block({-25.0f, 98.571426f, 0.0f});
        guest_call_cdecl(gfn::fighter_super_start, {f, block.addr(), 3});
    }
}

GUEST_FUNCTION(fighter01_super_strike_70)
{
    const guest_addr f = guest_arg32(0);
    fighter_super_keep(f);
    if (fighter_anim_step(f)) {
        // Ran out: straight to the rise, lower.
        guest_st8(f + FM_SUB, 4);
        fighter_service(gfn::fighter_set_airborne, f);
        fighter_set_f32(f + FM_VX, fighter_by_facing(f, F01_STEP_FACING0, F01_STEP_FACING1));
        guest_stf32(f + FM_AX, 0.0f);
        guest_st32(f + FM_VY, 0x42092492); // 34.285713
        guest_st32(f + FM_AY, 0xBF892492); // -1.0714285
        guest_st16(f + FM_WORD30, 1);
        fighter_anim_set(f, 22, 13);
    } else {
        const uint8_t contact = guest_ld8(f + FM_CONTACT);
        const guest_addr hit = guest_ld32(f + FM_HIT_RECORD);
        if (contact != 0 && (contact & 1) == 0 && guest_ld8(hit + FM_MODE) == 0) {
            fighter_sub_next(f);
            guest_st16(f + FM_WORD30, 0);
            fighter_anim_set(f, 22, 10);
        }
    }
    pickup(f);
}

GUEST_FUNCTION(fighter01_super_launch_71)
{
    const guest_addr f = guest_arg32(0);
    fighter_super_keep(f);
    fighter_anim_step(f);
    if (guest_ld8(f + FM_TAG) != 0) {
        sub_plus_one(f);
        guest_st8(f + FM_TAG, 0);
        fighter_service(gfn::fighter_set_airborne, f);
        fighter_add_f32(f + FM_X, fighter_by_facing(f, F01_LAUNCH_X_FACING0, F01_LAUNCH_X_FACING1));
        fighter_set_f32(f + FM_VX, fighter_by_facing(f, F01_LAUNCH_VX_FACING0, F01_LAUNCH_VX_FACING1));
        guest_stf32(f + FM_AX, 0.0f);
        guest_stf32(f + FM_VY, 42.857143f);
        guest_st32(f + FM_AY, 0xBF892492); // -1.0714285
    }
    pickup(f);
}

GUEST_FUNCTION(fighter01_super_rise_72)
{
    const guest_addr f = guest_arg32(0);
    fighter_super_keep(f);
    fighter_anim_step(f);
    fighter_motion_step(f);
    if (guest_ldf32(f + FM_VY) < image_f32(F01_APEX_VY)) {
        sub_plus_one(f);
        guest_stf32(f + FM_VX, 0.0f);
        guest_stf32(f + FM_AX, 0.0f);
        fighter_super_clear(f);
        fighter_anim_set(f, 22, guest_ld16(f + FM_WORD30) != 0 ? 14 : 11);
    }
    pickup(f);
}

GUEST_FUNCTION(fighter01_super_fall_73)
{
    const guest_addr f = guest_arg32(0);
    fighter_anim_step(f);
    fighter_motion_step(f);
    if (fighter_on_floor(f)) {
        sub_plus_one(f);
        fighter_to_floor(f);
        guest_st8(f + FM_GROUND, 0);
        fighter_anim_set(f, 22, guest_ld16(f + FM_WORD30) != 0 ? 15 : 12);
        fighter_service(gfn::fighter_spawn_floor_impact, f);
    }
    pickup(f);
}

GUEST_FUNCTION(fighter01_super_land_74)
{
    const guest_addr f = guest_arg32(0);
    if (fighter_anim_step(f))
        fighter_service(gfn::fighter_end_action, f);
    else
        pickup(f);
}

// ---- Held super ----------------------------------------------------------------------------

GUEST_FUNCTION(fighter01_hold_super_entry_25)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr work = guest_arg32(1);
    kind6_value(f);
    sub_plus_one(f);
    fighter_stop_motion(f);
    if (!airborne(f)) {
        fighter_service(gfn::fighter_face_opponent, f);
        fighter_service(gfn::fighter_spawn_floor_effect, f);
        fighter_to_floor(f);
        guest_st8(f + FM_GROUND, 0);
    }
    const bool computer = guest_ld8(f + FM_COMPUTER) != 0;
    guest_st8(work + F01_WORK_HOLD_BUDGET, computer ? F01_HOLD_BUDGET_COMPUTER : F01_HOLD_BUDGET_PLAYER);
    guest_st8(f + FM_ATTACK, 85);
    guest_st16(f + FM_TIMER, 64);
    fighter_clear_attack(f);
    fighter_count_move(f);
    fighter_anim_set(f, 22, airborne(f) ? 6 : 4);
}

GUEST_FUNCTION(fighter01_super_flash_26)
{
    const guest_addr f = guest_arg32(0);
    flash_keep(f);
    fighter_anim_step(f);
    if (guest_ld8(f + FM_TAG) != 0) {
        fighter_sub_next(f);
        guest_st8(f + FM_TAG, 0);
        flash_start_super(f, {40.0f, f32_of(0x43092492), 0.0f}, 1); // 137.14285
    }
}

static void hold_fire(guest_addr f)
{
    fighter_super_keep(f);
    fighter_anim_step(f);
    if (guest_ld8(f + FM_TAG) == 0)
        return;
    sub_plus_one(f);
    guest_st8(f + FM_TAG, 0);
    // The fire reads the ground state on the frame of the tag.
    const bool air = airborne(f);
    const uint32_t x = air ? 0x432D5555 : 0x43430000; // 173.33333 / 195.0
    const uint32_t y = air ? 0x431A4925 : 0x42E32492; // 154.28572 / 113.57143
    const uint32_t variant = air ? 1 : 0;
    guest_call_cdecl(gfn::fighter01_fxa_spawn_2, {f, variant});
    guest_call_cdecl(gfn::fighter01_fxb_spawn_2, {f, 0, x, y});
}

GUEST_FUNCTION(fighter01_hold_super_fire_27) { hold_fire(guest_arg32(0)); }

// Entered after the routine's start: 8 bytes of locals and the caller's esi
// on the stack, the fighter in esi.
GUEST_FUNCTION(fighter01_hold_super_fire_28)
{
    hold_fire(guest_cpu()->esi);
    fighter_unwind_frame(8);
}

GUEST_FUNCTION(fighter01_hold_super_hold_29)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr work = guest_arg32(1);
    fighter_super_keep(f);
    fighter_anim_step(f);
    // A held button stretches the hold while the budget lasts.
    if ((int8_t)guest_ld8(work + F01_WORK_HOLD_BUDGET) >= 0 && fighter_service(gfn::fighter_any_button_held, f) != 0) {
        guest_lock_add8(work + F01_WORK_HOLD_BUDGET, 0xFF);
        guest_lock_add16(f + FM_TIMER, 1);
    }
    const int16_t left = (int16_t)(guest_lock_add16(f + FM_TIMER, 0xFFFF) - 1);
    if (left > 0)
        return;
    sub_plus_one(f);
    fighter_super_clear(f);
    fighter_anim_set(f, 22, airborne(f) ? 7 : 5);
}

GUEST_FUNCTION(fighter01_super_recover_30)
{
    const guest_addr f = guest_arg32(0);
    if (fighter_anim_step(f))
        fighter_service(airborne(f) ? gfn::fighter_face_and_neutral : gfn::fighter_end_action, f);
}

// ---- Rising super ----------------------------------------------------------------------------

static void hover_arm(guest_addr f)
{
    if (fighter_arm_from_frame(f, FM_FRAME11))
        guest_st16(f + FM_ATTACK_PARAM, 16);
}

GUEST_FUNCTION(fighter01_frame_arm_31) { hover_arm(guest_cpu()->eax); }

GUEST_FUNCTION(fighter01_rising_super_entry_32)
{
    const guest_addr f = guest_arg32(0);
    kind6_value(f);
    sub_plus_one(f);
    fighter_service(gfn::fighter_face_opponent, f);
    fighter_service(gfn::fighter_spawn_floor_effect, f);
    fighter_to_floor(f);
    guest_st8(f + FM_GROUND, 0);
    fighter_arm(f, 81);
    guest_st16(f + FM_ATTACK_PARAM, 16);
    guest_stf32(f + FM_VX, 0.0f);
    guest_stf32(f + FM_AX, 0.0f);
    guest_st32(f + FM_VY, 0x41092492); // 8.571428
    guest_st32(f + FM_AY, 0xBF892492); // -1.0714285
    fighter_anim_set(f, 22, 0);
}

GUEST_FUNCTION(fighter01_super_flash_33)
{
    const guest_addr f = guest_arg32(0);
    flash_keep(f);
    fighter_anim_step(f);
    // This flash waits on frame byte 0, not on the tag.
    if (guest_ld8(f + FM_FRAME0) != 0) {
        fighter_sub_next(f);
        guest_st8(f + FM_FRAME0, 0);
        flash_start_super(f, {80.0f, f32_of(0x43092492), 0.0f}, 1);
    }
}

GUEST_FUNCTION(fighter01_rising_super_takeoff_34)
{
    const guest_addr f = guest_arg32(0);
    fighter_super_keep(f);
    fighter_anim_step(f);
    if (guest_ld8(f + FM_TAG) != 0) {
        sub_plus_one(f);
        guest_st8(f + FM_TAG, 0);
        fighter_service(gfn::fighter_set_airborne, f);
    }
}

GUEST_FUNCTION(fighter01_rising_super_rise_35)
{
    const guest_addr f = guest_arg32(0);
    fighter_super_keep(f);
    const double old_vy = guest_ldf32(f + FM_VY);
    fighter_motion_step(f);
    if (old_vy * (double)guest_ldf32(f + FM_VY) <= image_f32(F01_APEX_VY)) {
        fighter_sub_next(f);
        guest_st16(f + FM_TIMER, 8);
        fighter_service(gfn::fighter01_fxa_spawn_3, f);
        fighter_anim_set(f, 22, 1);
    } else {
        fighter_anim_step(f);
    }
}

GUEST_FUNCTION(fighter01_rising_super_hover_36)
{
    const guest_addr f = guest_arg32(0);
    fighter_super_keep(f);
    if (fighter_anim_step(f)) {
        const int16_t left = (int16_t)(guest_lock_add16(f + FM_TIMER, 0xFFFF) - 1);
        if (left <= 0) {
            sub_plus_one(f);
            fighter_anim_set(f, 22, 8);
        }
        return;
    }
    fighter_add_f32(f + FM_Y, -(double)image_f32(F01_HOVER_DROP));
    hover_arm(f);
}

GUEST_FUNCTION(fighter01_rising_super_descend_37)
{
    const guest_addr f = guest_arg32(0);
    fighter_super_keep(f);
    if (fighter_anim_step(f)) {
        sub_plus_one(f);
        fighter_anim_set(f, 22, 2);
        fighter_super_clear(f);
        return;
    }
    fighter_add_f32(f + FM_Y, -(double)image_f32(F01_HOVER_DROP));
    fighter_arm_from_frame(f, FM_FRAME11);
}

GUEST_FUNCTION(fighter01_rising_super_land_38)
{
    const guest_addr f = guest_arg32(0);
    fighter_motion_step(f);
    if (!fighter_on_floor(f)) {
        fighter_anim_step(f);
        return;
    }
    sub_plus_one(f);
    fighter_to_floor(f);
    guest_st8(f + FM_GROUND, 0);
    fighter_anim_set(f, 22, 3);
}

// ---- Dash super --------------------------------------------------------------------------------

GUEST_FUNCTION(fighter01_dash_super_entry_41)
{
    const guest_addr f = guest_arg32(0);
    sub_plus_one(f);
    fighter_stop_motion(f);
    guest_st8(f + FM_GROUND, 0);
    fighter_to_floor(f);
    guest_call_cdecl(gfn::object_color_effect_update, {f, 0});
    fighter_service(gfn::fighter_face_opponent, f);
    fighter_service(gfn::fighter_spawn_floor_effect, f);
    fighter_arm(f, 94);
    fighter_anim_set(f, 21, 23);
}

GUEST_FUNCTION(fighter01_dash_super_42)
{
    const guest_addr f = guest_arg32(0);
    if (fighter_anim_step(f)) {
        fighter_service(gfn::fighter_end_action, f);
        return;
    }
    if ((int8_t)guest_ld8(f + FM_TAG) < 0) {
        guest_st8(f + FM_TAG, 0);
        const FighterStackFloats offset({25.0f, 165.0f});
        guest_call_cdecl(gfn::fighter_super_start_b, {f, offset.addr()});
    }
    if (guest_ld8(f + FM_FRAME0) != 0)
        fighter_add_f32(f + FM_X, fighter_by_facing(f, F01_STEP_FACING0, F01_STEP_FACING1));
}

GUEST_MODULE_LIST(title_fighters_fighter01_super_functions, "title/fighters/fighter01/supers",
                  FIGHTER01_SUPER_FUNCTIONS);
