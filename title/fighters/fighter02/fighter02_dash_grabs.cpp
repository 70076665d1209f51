// Fighter 2: the dash that grabs what it runs into (start-up and run), the
// throw that follows (holds, hits, launches from per-button rows, the rise
// to the apex, hops that release the target), and the airborne and landing
// phases around them.
#include "title/fighters/fighter02/fighter02.h"

#include <algorithm>
#include <bit>

#include "runtime/core/insn_helpers.h"
#include "title/fighters/frame/frame.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

#include "title/fighters/fighter02/fighter02_throw_parts.h"

uint32_t f02_button_row(guest_addr f) { return std::min<uint32_t>(guest_ld8(f + FM_CMD_STRENGTH), 1); }

enum : uint32_t {
    DASH_VX_SECOND = 0x40555555, // 3.3333333
    DASH_AX = 0x3C555555,        // 0.013020833
    DASH_VX_SUPER = 0x40A00000,  // 5.0
    DASH_VX = 0x40BAAAAB,        // 5.8333335
    HOP_VX = 0x40BAAAAB,         // 5.8333335, backward
    HOP_AX = 0x3DD55555,         // 0.104166664, forward
    HOP_VY = 0x414DB6DB,         // 12.857142
    HOP_AY = 0xBF4DB6DB,         // -0.8035714
};
static const uint8_t SUPER_KIND_FIXED = 3, SUPER_KIND_ALT = 8;

// ---- Shared throw parts ----------------------------------------------------------------

void f02_store_forward(guest_addr f, uint32_t field, uint32_t bits)
{
    guest_st32(f + field, fighter_facing(f) ? bits : bits ^ 0x80000000u);
}

void f02_store_backward(guest_addr f, uint32_t field, uint32_t bits)
{
    guest_st32(f + field, fighter_facing(f) ? bits ^ 0x80000000u : bits);
}

void f02_set_forward(guest_addr f, uint32_t field, double value)
{
    fighter_set_f32(f + field, value);
    if (!fighter_facing(f))
        guest_st32(f + field, guest_ld32(f + field) ^ 0x80000000u);
}

void f02_grab_connect(guest_addr f, guest_addr target, uint8_t throw_id, uint32_t dx, uint32_t dy, uint8_t anim)
{
    {
        FighterStackFloats offset({std::bit_cast<float>(dx), std::bit_cast<float>(dy)});
        guest_call_cdecl(gfn::effect_spawn_near_fighter, {f, offset.addr()});
    }
    guest_call_cdecl(gfn::camera_fighter_request, {f, 5, 5});
    guest_st8(f + FM_THROW_ID, throw_id);
    fighter_anim_set(f, F02_GRAB_GROUP, anim);
    guest_call_cdecl(gfn::fighter_grab_connect_2, {f, target});
}

// The held record is the grab partner; a throw state reached without one
// writes to no record (low guest memory is none).
void f02_throw_link(guest_addr f)
{
    const guest_addr held = guest_ld32(f + FM_LINK);
    if (held != 0)
        guest_st32(held + FM_THROWER, f);
}

void f02_attack_pair(guest_addr f, uint8_t v)
{
    guest_st8(f + FM_ATTACK, v);
    const guest_addr held = guest_ld32(f + FM_LINK);
    if (held != 0)
        guest_st8(held + FM_ATTACK, v);
}

void f02_release_reaction(guest_addr f)
{
    const guest_addr held = guest_ld32(f + FM_LINK);
    if (held != 0)
        guest_st8(held + FM_RELEASE, 2);
}

// The throw's attack: fixed for the super kind 3, else by the button.
uint8_t f02_throw_attack(guest_addr f, uint8_t fixed)
{
    if (guest_ld8(f + FM_SUPER_KIND) == SUPER_KIND_FIXED)
        return fixed;
    return (uint8_t)(guest_ld8(f + FM_CMD_STRENGTH) + fixed - 1);
}

void f02_camera_effect_1()
{
    guest_st8(F02_CAMERA_EFFECT, 1);
    guest_st8(F02_CAMERA_RESTART, 1);
}

void f02_command_lock(guest_addr f) { guest_st8(f + F02_THROW_MARK_D, 3); }

void f02_air_land(guest_addr f)
{
    fighter_motion_step(f);
    if ((guest_call_cdecl(gfn::fighter_reached_floor, {f}) & 0xFF) == 0)
        return;
    guest_call_cdecl(gfn::fighter_spawn_floor_impact, {f});
    fighter_sub_next(f, FM_SUB2);
    fighter_anim_set(f, F02_GRAB_GROUP, 34);
}

void f02_backward_hop(guest_addr f)
{
    f02_store_backward(f, FM_VX, HOP_VX);
    f02_store_forward(f, FM_AX, HOP_AX);
    guest_st32(f + FM_VY, HOP_VY);
    guest_st32(f + FM_AY, HOP_AY);
}

void f02_launch_from_row(guest_addr f, guest_addr rows)
{
    const guest_addr row = rows + 16 * f02_button_row(f);
    const double sx = image_f32(F02_LEAP_SCALE_X), sy = image_f32(F02_LEAP_SCALE_Y);
    f02_set_forward(f, FM_VX, sx * (int32_t)guest_ld32(row));
    f02_set_forward(f, FM_AX, sx * (int32_t)guest_ld32(row + 4));
    fighter_set_f32(f + FM_VY, sy * (int32_t)guest_ld32(row + 8));
    fighter_set_f32(f + FM_AY, sy * (int32_t)guest_ld32(row + 12));
}

// ---- Air and landing ----------------------------------------------------------------------

GUEST_FUNCTION(fighter02_air_land_55)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FM_THROW_MARK, 1);
    guest_st8(f + F02_THROW_MARK_B, 2);
    guest_st8(f + F02_THROW_MARK_C, 2);
    f02_air_land(f);
}

GUEST_FUNCTION(fighter02_air_land_65) { f02_air_land(guest_arg32(0)); }

GUEST_FUNCTION(fighter02_air_recover_56)
{
    const guest_addr f = guest_arg32(0);
    fighter_motion_step(f);
    if (fighter_anim_step(f)) {
        guest_st8(f + F02_HIT_VALUE, 0);
        guest_call_cdecl(gfn::fighter_face_and_neutral, {f});
        return;
    }
    if (guest_ldf32(f + FM_Y) < guest_ldf32(f + FM_FLOOR))
        fighter_to_floor(f);
}

GUEST_FUNCTION(fighter02_landing_57)
{
    const guest_addr f = guest_arg32(0);
    fighter_sub_next(f);
    fighter_landing_reset(f);
    guest_call_cdecl(gfn::fighter_meter_gain, {f, 10});
    fighter_anim_set(f, F02_GRAB_GROUP, guest_ld8(f + FM_SUPER_KIND) == SUPER_KIND_ALT ? 61 : 22);
    guest_call_cdecl(gfn::fighter_stun_gauge_set, {f, 10, 30, 60});
}

// ---- Dash grab -----------------------------------------------------------------------------

GUEST_FUNCTION(fighter02_grab_dash_start_58)
{
    const guest_addr f = guest_arg32(0);
    guest_st16(f + F02_COUNTDOWN, 2);
    if (guest_ld8(f + FM_FRAME17) != 0) {
        // Start-up frames can already grab.
        fighter_anim_step(f);
        const guest_addr t = guest_call_cdecl(gfn::hit_throw_check, {f});
        if (t != 0) {
            guest_st8(f + FM_SUB, 4);
            guest_st8(f + FM_SUB2, 0);
            f02_grab_connect(f, t, 0xC5, F02_GRAB_OFFSET_X, F02_GRAB_OFFSET_Y, 24);
        }
        return;
    }
    fighter_sub_next(f);
    const uint32_t row = f02_button_row(f);
    if (guest_ld8(f + F02_MODE) != 0) {
        f02_store_forward(f, FM_VX, DASH_VX_SECOND);
        f02_store_forward(f, FM_AX, DASH_AX);
        guest_st16(f + FM_TIMER, guest_ld16(F02_DASH_TIMERS_SECOND + 2 * row));
        return;
    }
    if (guest_ld8(f + FM_SUPER_KIND) == SUPER_KIND_ALT) {
        f02_store_forward(f, FM_VX, DASH_VX_SUPER);
        guest_st32(f + FM_AX, 0);
    } else {
        f02_store_forward(f, FM_VX, DASH_VX);
        f02_store_forward(f, FM_AX, DASH_AX);
    }
    guest_st16(f + FM_TIMER, guest_ld16(F02_DASH_TIMERS + 2 * row));
}

GUEST_FUNCTION(fighter02_grab_dash_run_59)
{
    const guest_addr f = guest_arg32(0);
    guest_st16(f + F02_COUNTDOWN, 2);
    guest_call_cdecl(gfn::fighter_spawn_ground_trail, {f});
    fighter_motion_x(f);
    fighter_anim_step(f);
    const guest_addr t = guest_call_cdecl(gfn::hit_throw_check, {f});
    if (t != 0) {
        guest_st8(f + FM_SUB, 5);
        guest_st8(f + FM_SUB2, 0);
        f02_grab_connect(f, t, 0xC6, F02_GRAB_OFFSET_X, F02_GRAB_OFFSET_Y, 29);
        return;
    }
    // The screen edge ahead ends the dash at once; else the timer does.
    const uint8_t ahead = fighter_facing(f) ? 1 : 2;
    const bool edge = (guest_ld8(f + F02_EDGES) & ahead) != 0;
    guest_st16(f + F02_DASH_EDGE, edge ? 1 : 0);
    if (!edge) {
        guest_lock_add16(f + FM_TIMER, 0xFFFF);
        if (guest_ld16(f + FM_TIMER) != 0)
            return;
    }
    fighter_sub_next(f);
    fighter_anim_set(f, F02_GRAB_GROUP, 23);
}

// ---- The throw -------------------------------------------------------------------------------

// Waits for the end of the animation, then the next second sub-state.
static void anim_next(guest_addr f, uint8_t anim)
{
    f02_command_lock(f);
    if (!fighter_anim_step(f))
        return;
    fighter_sub_next(f, FM_SUB2);
    fighter_anim_set(f, F02_GRAB_GROUP, anim);
}

GUEST_FUNCTION(fighter02_throw_hold_60) { anim_next(guest_arg32(0), 25); }
GUEST_FUNCTION(fighter02_anim_next_66) { anim_next(guest_arg32(0), 30); }

GUEST_FUNCTION(fighter02_throw_hit_61)
{
    const guest_addr f = guest_arg32(0);
    f02_command_lock(f);
    if (fighter_anim_step(f)) {
        fighter_sub_next(f, FM_SUB2);
        fighter_add_f32(f + FM_X, fighter_mirror(f, image_f32(F02_THROW_SHIFT)));
        fighter_anim_set(f, F02_GRAB_GROUP, 26);
        return;
    }
    if (guest_ld8(f + FM_TAG) == 0)
        return;
    guest_st8(f + FM_TAG, 0);
    f02_camera_effect_1();
    guest_call_cdecl(gfn::sound_play_hit48_on_target, {f});
    f02_throw_link(f);
    f02_attack_pair(f, f02_throw_attack(f, 64));
    guest_call_cdecl(gfn::hit_apply_attacker_entry, {f});
}

GUEST_FUNCTION(fighter02_throw_launch_62)
{
    const guest_addr f = guest_arg32(0);
    f02_command_lock(f);
    fighter_anim_step(f);
    if (guest_ld8(f + FM_TAG) == 0)
        return;
    guest_st8(f + FM_TAG, 0);
    fighter_sub_next(f, FM_SUB2);
    f02_launch_from_row(f, F02_THROW_ROWS_FIRST);
}

GUEST_FUNCTION(fighter02_throw_rise_63)
{
    const guest_addr f = guest_arg32(0);
    f02_command_lock(f);
    fighter_motion_step(f);
    fighter_anim_step(f);
    // Only a greater vy keeps rising (an unordered one does not).
    if (guest_ldf32(f + FM_VY) > image_f32(F02_APEX_VY))
        return;
    fighter_sub_next(f, FM_SUB2);
    const int16_t speed = (int16_t)guest_ld16(F02_THROW_DESCENT + 2 * f02_button_row(f));
    f02_set_forward(f, FM_VX, (double)image_f32(F02_DESCENT_SCALE) * speed);
}

// The release: the held fighter takes the reaction and the attack.
static void release(guest_addr f, uint8_t fixed)
{
    guest_call_cdecl(gfn::camera_fighter_request, {f, 0, 0});
    f02_throw_link(f);
    f02_release_reaction(f);
    f02_attack_pair(f, f02_throw_attack(f, fixed));
}

GUEST_FUNCTION(fighter02_throw_hop_64)
{
    const guest_addr f = guest_arg32(0);
    f02_command_lock(f);
    if (!fighter_anim_step(f))
        return;
    fighter_sub_next(f, FM_SUB2);
    f02_backward_hop(f);
    fighter_anim_set(f, F02_GRAB_GROUP, 33);
    release(f, 66);
}

GUEST_FUNCTION(fighter02_throw_launch_67)
{
    const guest_addr f = guest_arg32(0);
    f02_command_lock(f);
    if (!fighter_anim_step(f))
        return;
    fighter_sub_next(f, FM_SUB2);
    f02_launch_from_row(f, F02_THROW_ROWS_SECOND);
    fighter_anim_set(f, F02_GRAB_GROUP, 31);
}

GUEST_FUNCTION(fighter02_throw_hit_68)
{
    const guest_addr f = guest_arg32(0);
    f02_command_lock(f);
    if (fighter_anim_step(f)) {
        fighter_sub_next(f, FM_SUB2);
        f02_backward_hop(f);
        fighter_anim_set(f, F02_GRAB_GROUP, 33);
        return;
    }
    if (guest_ld8(f + FM_TAG) == 0)
        return;
    guest_st8(f + FM_TAG, 0);
    release(f, 68);
}

GUEST_MODULE_LIST(title_fighters_fighter02_dash_functions, "title/fighters/fighter02/dash_grabs",
                  FIGHTER02_DASH_FUNCTIONS);
