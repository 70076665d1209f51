// Fighter 3: launches and their air phases, the leap and the hop, the
// entries that hand over to a shot or a super flash, and the ground attack
// and motion states.
#include "title/fighters/fighter03/fighter03.h"

#include "title/core/entries/platform.h"
#include "title/effects/entries/projectiles_01_11.h"
#include "title/fighters/frame/frame.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

enum : uint32_t {
    F03_COUNTER = 32, // u8 per-move counter, and the pose index
    F03_LAUNCH_RECORD_SIZE = 16,
    F03_LAUNCH_RECORDS_LAST = 1,
    F03_FRAME17_MOVE = 0x01, // +353: apply the frame's x motion / take off
    F03_FRAME17_HOLD = 0x80, // +353: hold the animation
    F03_KIND6 = 6,           // +617 kind with its own value/countdown pair
};

static void call_with_eax_fighter(GuestEntry e, guest_addr f)
{
    guest_cpu()->eax = f;
    guest_call(e, GUEST_CONV_REGISTER, {});
}

static void set_bits(guest_addr field, uint32_t bits) { guest_st32(field, bits); }

static bool below_floor(guest_addr f) { return guest_ldf32(f + FM_Y) < guest_ldf32(f + FM_FLOOR); }

static void end_if_ended(guest_addr f)
{
    if (fighter_anim_step(f))
        guest_call_cdecl(gfn::fighter_end_action, {f});
}

// ---- Launches and air phases -----------------------------------------------------------

// Lands from an air phase: next sub-state, still on the floor, landing
// animation; an animation that ends at once ends the action.
static void air_landing(guest_addr f)
{
    fighter_sub_next(f);
    fighter_stop_motion(f);
    fighter_to_floor(f);
    guest_st8(f + FM_GROUND, 1);
    guest_call_cdecl(gfn::fighter_spawn_floor_impact, {f});
    fighter_anim_set(f, 21, 4);
    end_if_ended(f);
}

GUEST_FUNCTION(fighter03_air_phase_54)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FM_FRAME0) != 0) {
        guest_st8(f + FM_FRAME0, 0);
        guest_call_cdecl(gfn::fighter03_fxb_spawn_4, {f});
        guest_call_cdecl(gfn::fighter03_fxb_spawn_6, {f, 0});
    }
    if (below_floor(f)) {
        air_landing(f);
        return;
    }
    fighter_motion_step(f);
    fighter_anim_step(f);
}

GUEST_FUNCTION(fighter03_air_phase_55)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FM_FRAME0) != 0) {
        guest_call_cdecl(gfn::fighter03_fxb_spawn_4, {f});
        guest_call_cdecl(gfn::fighter03_fxb_spawn_6, {f, 0});
        guest_st8(f + FM_FRAME0, 0);
    }
    if (below_floor(f)) {
        air_landing(f);
        return;
    }
    const float ref = image_f32(F03_VELOCITY_REF);
    if (guest_ldf32(f + FM_VY) > ref) {
        fighter_motion_step(f);
        fighter_anim_step(f);
        return;
    }
    if (fighter_anim_step(f)) {
        guest_call_cdecl(gfn::fighter_face_and_neutral, {f});
        return;
    }
    if (guest_ldf32(f + FM_VX) <= ref) {
        guest_st32(f + FM_VX, 0);
        guest_st32(f + FM_AX, 0);
    }
    fighter_motion_step(f);
}

enum LaunchKind {
    LAUNCH_FLOOR,
    LAUNCH_CUT,
    LAUNCH_PLAIN
};

// Waits for the first untagged frame, then flies with the strength's launch
// record and runs the air phase in the same frame.
static void launch(guest_addr f, LaunchKind kind)
{
    if (guest_ld8(f + FM_TAG) != 0) {
        fighter_anim_step(f);
        return;
    }
    fighter_sub_next(f);
    // Two records, strengths 0 and 1; the shared command's strength 2 (and
    // anything above) takes the second, so nothing past the table is read.
    uint32_t strength = guest_ld8(f + FM_CMD_STRENGTH);
    if (strength > F03_LAUNCH_RECORDS_LAST)
        strength = F03_LAUNCH_RECORDS_LAST;
    const guest_addr rec = F03_LAUNCH_RECORDS + F03_LAUNCH_RECORD_SIZE * strength;
    guest_st32(f + FM_VX, guest_ld32(rec));
    guest_st32(f + FM_AX, guest_ld32(rec + 4));
    guest_st32(f + FM_VY, guest_ld32(rec + 8));
    guest_st32(f + FM_AY, guest_ld32(rec + 12));
    if (kind == LAUNCH_CUT)
        fighter_add_f32(f + FM_AX, -(double)image_f32(F03_LAUNCH_AX_CUT));
    if (!fighter_facing(f)) {
        guest_st32(f + FM_VX, guest_ld32(f + FM_VX) ^ 0x80000000u);
        guest_st32(f + FM_AX, guest_ld32(f + FM_AX) ^ 0x80000000u);
    }
    if (kind == LAUNCH_FLOOR) {
        guest_call_cdecl(gfn::fighter_set_airborne, {f});
        guest_call_cdecl(gfn::fighter03_air_phase_54, {f});
    } else {
        guest_call_cdecl(gfn::fighter03_air_phase_55, {f});
    }
    fighter_anim_step(f);
}

GUEST_FUNCTION(fighter03_launch_72) { launch(guest_arg32(0), LAUNCH_FLOOR); }
GUEST_FUNCTION(fighter03_launch_73) { launch(guest_arg32(0), LAUNCH_CUT); }

GUEST_FUNCTION(fighter03_launch_62)
{
    const guest_addr f = guest_arg32(0);
    fighter_super_keep(f);
    launch(f, LAUNCH_PLAIN);
}

static uint8_t strength_attack(guest_addr f) { return guest_ld8(f + FM_CMD_STRENGTH) == 0 ? 0x33 : 0x32; }

GUEST_FUNCTION(fighter03_entry_79)
{
    const guest_addr f = guest_arg32(0);
    fighter_sub_next(f);
    fighter_stop_motion(f);
    guest_st8(f + FM_JUMP, 0);
    guest_st8(f + FM_GROUND, 0);
    fighter_to_floor(f);
    guest_call_cdecl(gfn::fighter_face_opponent, {f});
    guest_call_cdecl(gfn::fighter_spawn_floor_effect, {f});
    fighter_clear_attack(f);
    if (guest_ld8(f + FM_SUPER_KIND) == 3) {
        fighter_arm(f, 0x3D);
    } else {
        fighter_arm(f, strength_attack(f));
        guest_call_cdecl(gfn::fighter_meter_gain, {f, 5});
    }
    guest_call_cdecl(gfn::fighter_face_opponent, {f});
    fighter_anim_set(f, 21, (uint8_t)(guest_ld8(f + FM_CMD_STRENGTH) + 2));
    guest_call_cdecl(gfn::fighter03_launch_72, {f});
}

GUEST_FUNCTION(fighter03_entry_80)
{
    const guest_addr f = guest_arg32(0);
    fighter_sub_next(f);
    fighter_arm(f, strength_attack(f));
    fighter_stop_motion(f);
    guest_call_cdecl(gfn::fighter_meter_gain, {f, 5});
    guest_call_cdecl(gfn::fighter_face_opponent, {f});
    guest_st16(f + FM_TIMER, 0);
    fighter_anim_set(f, 21, (uint8_t)(guest_ld8(f + FM_CMD_STRENGTH) + 6));
    guest_call_cdecl(gfn::fighter03_launch_73, {f});
}

GUEST_FUNCTION(fighter03_entry_76)
{
    const guest_addr f = guest_arg32(0);
    fighter_sub_next(f);
    fighter_super_keep(f);
    fighter_arm(f, 0x4E);
    guest_st16(f + FM_TIMER, 0);
    fighter_anim_set(f, 21, 7);
    guest_call_cdecl(gfn::fighter03_launch_73, {f});
}

// ---- Ground attack step, leap, hop and entries -------------------------------------------

GUEST_FUNCTION(fighter03_move_step_78)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t button = guest_ld8(f + FM_BUTTON);
    if (button == 0x60 || button == 0x61) {
        // The variants marked by the standing kind-1 start run elsewhere.
        guest_st16(f + FM_TIMER, button == 0x60 ? 0 : 1);
        const guest_addr word = button == 0x60 ? F03_VARIANT_0x60 : F03_VARIANT_0x61;
        const uint32_t r = guest_call_indirect(guest_ld32(word), GUEST_CONV_CDECL, {f});
        guest_cpu()->eax = r;
        return;
    }
    if (guest_ld8(f + FM_KIND) == 1 && guest_ld8(f + FM_GROUND) == 1)
        fighter_call_esi(gfn::fighter03_attack_step_2, f);
    else
        end_if_ended(f);
    fighter_motion_step(f);
    const uint32_t r = guest_call_cdecl(gfn::fighter_x_brake_stop, {f});
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(fighter03_trail_step_82)
{
    const guest_addr f = guest_arg32(0);
    guest_call_cdecl(gfn::fighter_spawn_ground_trail, {f});
    const uint32_t r = guest_call_cdecl(gfn::fighter03_move_step_78, {f});
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(fighter03_leap_takeoff_57)
{
    const guest_addr f = guest_arg32(0);
    fighter_super_keep(f);
    fighter_anim_step(f);
    call_with_eax_fighter(gfn::fighter03_hit_rearm_18, f);
    if ((guest_ld8(f + FM_FRAME17) & F03_FRAME17_MOVE) != 0) {
        fighter_sub_next(f);
        guest_st8(f + FM_GROUND, FIGHTER_AIRBORNE);
        guest_call_cdecl(gfn::fighter_spawn_floor_effect, {f});
        guest_call_cdecl(gfn::fighter03_fxb_spawn_6, {f, 1});
    }
}

GUEST_FUNCTION(fighter03_leap_56)
{
    const guest_addr f = guest_arg32(0);
    fighter_super_keep(f);
    if (!fighter_anim_step(f)) {
        call_with_eax_fighter(gfn::fighter03_hit_rearm_18, f);
        if ((guest_ld8(f + FM_FRAME17) & F03_FRAME17_MOVE) != 0)
            fighter_add_f32(f + FM_X, guest_ldf32(f + FM_VX));
        fighter_add_f32(f + FM_VX, guest_ldf32(f + FM_AX));
        fighter_motion_y(f);
        if (guest_ld8(f + FM_FRAME11) != 0) {
            guest_st8(f + FM_FRAME11, 0);
            guest_call_cdecl(gfn::fighter03_fxb_spawn_6, {f, 1});
        }
        return;
    }
    const bool facing = fighter_facing(f);
    if (guest_ld8(f + FM_SUB) != 2) {
        fighter_sub_next(f);
        fighter_arm(f, 0x36);
        guest_st16(f + FM_TIMER, 0);
        set_bits(f + FM_VX, facing ? 0x41D55555 : 0xC1D55555); // +-26.666666
        set_bits(f + FM_AX, facing ? 0xBFA00000 : 0x3FA00000); // -+1.25
        set_bits(f + FM_VY, 0x42092492);                       // 34.285713
        set_bits(f + FM_AY, 0xBF892492);                       // -1.0714285
        guest_call_cdecl(gfn::fighter03_fxb_spawn_6, {f, 1});
        fighter_anim_set(f, 22, 3);
        return;
    }
    guest_st8(f + FM_SUB, 3);
    set_bits(f + FM_VX, facing ? 0x41055555 : 0xC1055555); // +-8.333333
    fighter_arm(f, 0x35);
    guest_st16(f + FM_TIMER, 0);
    guest_call_cdecl(gfn::fighter_spawn_floor_effect, {f});
    guest_call_cdecl(gfn::fighter03_fxb_spawn_4, {f});
    fighter_anim_set(f, 22, 2);
}

GUEST_FUNCTION(fighter03_leap_rise_58)
{
    const guest_addr f = guest_arg32(0);
    fighter_motion_x(f);
    fighter_super_keep(f);
    fighter_motion_y(f);
    const float ref = image_f32(F03_VELOCITY_REF);
    const float vx = guest_ldf32(f + FM_VX);
    if (fighter_facing(f) ? vx < ref : vx > ref) {
        guest_st32(f + FM_VX, 0);
        guest_st32(f + FM_AX, 0);
    }
    if ((guest_ld8(f + FM_FRAME17) & F03_FRAME17_HOLD) == 0) {
        fighter_anim_step(f);
        call_with_eax_fighter(gfn::fighter03_hit_rearm_18, f);
    }
    if (guest_ldf32(f + FM_VY) < ref) {
        fighter_sub_next(f);
        guest_st32(f + FM_VX, 0);
        guest_st32(f + FM_AX, 0);
        fighter_super_clear(f);
        fighter_anim_set(f, 22, 4);
    }
}

GUEST_FUNCTION(fighter03_hop_50)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FM_TAG) != 0) {
        const uint32_t r = guest_call_cdecl(gfn::anim_fighter_step, {f});
        guest_cpu()->eax = r;
        return;
    }
    fighter_sub_next(f);
    fighter_stop_motion(f);
    guest_st32(f + FM_VX, guest_ld32(fighter_facing(f) ? F03_HOP_VX_FACING1 : F03_HOP_VX_FACING0));
    guest_st32(f + FM_AX, guest_ld32(fighter_facing(f) ? F03_HOP_AX_FACING1 : F03_HOP_AX_FACING0));
    set_bits(f + FM_VY, 0x40CDB6DB); // 6.428571
    set_bits(f + FM_AY, 0xBF092492); // -0.53571427
    const uint32_t r = guest_call_cdecl(gfn::fighter03_fall_land_slide_12, {f});
    guest_cpu()->eax = r;
}

// On the floor, facing the opponent, for a move that starts at once.
static void ground_entry(guest_addr f)
{
    fighter_sub_next(f);
    fighter_stop_motion(f);
    guest_st8(f + FM_JUMP, 0);
    guest_st8(f + FM_GROUND, 0);
    fighter_to_floor(f);
    guest_call_cdecl(gfn::fighter_face_opponent, {f});
    guest_call_cdecl(gfn::fighter_spawn_floor_effect, {f});
}

GUEST_FUNCTION(fighter03_entry_53)
{
    const guest_addr f = guest_arg32(0);
    ground_entry(f);
    fighter_arm(f, 0x30);
    guest_call_cdecl(gfn::fighter_meter_gain, {f, 5});
    guest_call_cdecl(gfn::fighter_face_opponent, {f});
    guest_call_cdecl(gfn::sound_character_play, {f, 20});
    fighter_anim_set(f, 21, guest_ld8(f + FM_CMD_STRENGTH));
    guest_call_cdecl(gfn::fighter03_shot_step_14, {f});
}

GUEST_FUNCTION(fighter03_entry_59)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FM_SUPER_KIND) == F03_KIND6) {
        guest_st8(f + FM_KIND6_VALUE, 0xFF);
        guest_st8(f + FM_KIND6_COUNT, 0x10);
    }
    ground_entry(f);
    fighter_arm(f, 0x3C);
    guest_call_cdecl(gfn::fighter_face_opponent, {f});
    guest_st8(f + F03_COUNTER, 120);
    guest_st16(f + FM_TIMER, 0);
    fighter_anim_set(f, 22, 0);
    guest_call_cdecl(gfn::fighter03_super_flash_19, {f});
}

// ---- Attack and motion states ------------------------------------------------------------

GUEST_FUNCTION(fighter03_attack_step_2)
{
    const guest_addr f = guest_cpu()->esi;
    end_if_ended(f);
    // Only the strongest button re-arms on tagged frames.
    if (guest_ld8(f + FM_BUTTON) == 2 && guest_ld8(f + FM_TAG) != 0) {
        guest_st8(f + FM_TAG, 0);
        guest_call_cdecl(gfn::sound_play_at_object, {f, 22});
        fighter_arm(f, 25);
    }
}

static void tagged_launch(guest_addr f, uint8_t ground, uint32_t speed_bits, uint32_t vy_bits, uint32_t ay_bits)
{
    fighter_anim_step(f);
    if (guest_ld8(f + FM_TAG) == 0)
        return;
    fighter_sub_next(f);
    guest_st8(f + FM_TAG, 0);
    guest_st8(f + FM_GROUND, ground);
    set_bits(f + FM_VX, fighter_facing(f) ? speed_bits : speed_bits ^ 0x80000000u);
    guest_st32(f + FM_AX, 0);
    set_bits(f + FM_VY, vy_bits);
    set_bits(f + FM_AY, ay_bits);
}

GUEST_FUNCTION(fighter03_air_dash_launch_3) { tagged_launch(guest_arg32(0), FIGHTER_AIRBORNE, 0x40AD5555, 0, 0); }
GUEST_FUNCTION(fighter03_hop_launch_4) { tagged_launch(guest_arg32(0), 0, 0x40D55555, 0x40CDB6DB, 0xBF4DB6DB); }

GUEST_FUNCTION(fighter03_air_land_5)
{
    const guest_addr f = guest_arg32(0);
    fighter_motion_step(f);
    fighter_anim_step(f);
    if (!below_floor(f))
        return;
    fighter_sub_next(f);
    guest_st8(f + FM_GROUND, 0);
    fighter_to_floor(f);
    fighter_stop_motion(f);
    guest_call_cdecl(gfn::fighter_spawn_floor_impact, {f});
    fighter_anim_set(f, 8, 9);
}

GUEST_FUNCTION(fighter03_dash_attack_6)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FM_SUB) == 0) {
        guest_call_cdecl(gfn::fighter_x_motion, {f});
        fighter_sub_next(f);
        guest_st8(f + FM_ATTACK, 22);
        guest_st8(f + FM_GROUND, 1);
        fighter_anim_set(f, 20, 4);
        fighter_clear_attack(f);
        fighter_count_move(f);
        guest_call_cdecl(gfn::sound_play_at_object, {f, 22});
        guest_call_cdecl(gfn::fighter_meter_gain, {f, 5});
    }
    if (guest_ld8(f + FM_SELECT) == 3)
        guest_call_cdecl(gfn::fighter_spawn_ground_trail, {f});
    fighter_motion_step(f);
    guest_call_cdecl(gfn::fighter_x_brake_stop, {f});
    end_if_ended(f);
}

// Entered after the dash attack's animation step: its result in al, the
// fighter in esi and the caller's esi saved on the stack.
GUEST_FUNCTION(fighter03_dash_attack_end_7)
{
    if ((guest_cpu()->eax & 0x80) != 0)
        guest_call_cdecl(gfn::fighter_end_action, {guest_cpu()->esi});
    fighter_unwind_frame(0);
}

GUEST_FUNCTION(fighter03_slide_start_8)
{
    const guest_addr f = guest_arg32(0);
    fighter_sub_next(f);
    fighter_stop_motion(f);
    const bool facing = fighter_facing(f);
    guest_st32(f + FM_VX, guest_ld32(facing ? F03_SLIDE_VX_FACING1 : F03_SLIDE_VX_FACING0));
    guest_st32(f + FM_AX, guest_ld32(facing ? F03_SLIDE_AX_B : F03_SLIDE_AX_A));
    const uint32_t r = guest_call_cdecl(gfn::anim_fighter_step, {f});
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(fighter03_slide_9)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FM_TAG) == 0)
        fighter_motion_step(f);
    if (!fighter_anim_step(f))
        return;
    fighter_sub_next(f);
    fighter_anim_set(f, 2, 2);
    guest_st32(f + FM_AX, guest_ld32(fighter_facing(f) ? F03_SLIDE_END_AX_FACING1 : F03_SLIDE_END_AX_FACING0));
}

GUEST_FUNCTION(fighter03_stop_on_tag_10)
{
    const guest_addr f = guest_arg32(0);
    fighter_motion_step(f);
    if (guest_ld8(f + FM_TAG) == 0) {
        const uint32_t r = guest_call_cdecl(gfn::anim_fighter_step, {f});
        guest_cpu()->eax = r;
        return;
    }
    fighter_sub_next(f);
    guest_st8(f + FM_TAG, 0);
    fighter_stop_motion(f);
}

// The stop's last two stores: both accelerations from ecx.
GUEST_FUNCTION(fighter03_stop_on_tag_end_11)
{
    const GuestCpuState* c = guest_cpu();
    const guest_addr f = c->eax;
    const uint32_t value = c->ecx;
    guest_st32(f + FM_AX, value);
    guest_st32(f + FM_AY, value);
}

GUEST_FUNCTION(fighter03_fall_land_slide_12)
{
    const guest_addr f = guest_arg32(0);
    fighter_motion_step(f);
    if (!below_floor(f)) {
        fighter_anim_step(f);
        return;
    }
    fighter_sub_next(f);
    fighter_to_floor(f);
    guest_call_cdecl(gfn::fighter_spawn_floor_impact, {f});
    fighter_anim_set(f, 2, 3);
    fighter_stop_motion(f);
    const bool facing = fighter_facing(f);
    guest_st32(f + FM_VX, guest_ld32(facing ? F03_LAND_SLIDE_VX_FACING1 : F03_LAND_SLIDE_VX_FACING0));
    guest_st32(f + FM_AX, guest_ld32(facing ? F03_SLIDE_AX_A : F03_SLIDE_AX_B));
}

// The random pose goes through the title's own four-way case table: the
// four case addresses set poses 0-3, anything else is called as a routine.
static const guest_addr F03_POSE_CASE_CODE[4] = {0xA87CE, 0xA87DD, 0xA87EC, 0xA87FB};

GUEST_FUNCTION(fighter03_random_pose_13)
{
    const guest_addr f = guest_arg32(0);
    fighter_sub_next(f);
    if (guest_ld8(f + F03_COUNTER) == 2) {
        fighter_anim_set(f, 19, 4);
        return;
    }
    const uint32_t r = guest_call_cdecl(gfn::rng_next, {}) & 3;
    guest_st16(f + FM_TIMER, (uint16_t)r);
    const guest_addr target = guest_ld32(F03_POSE_CASES + 4 * r);
    for (uint8_t k = 0; k < 4; k++) {
        if (target == F03_POSE_CASE_CODE[k]) {
            fighter_anim_set(f, 19, k);
            return;
        }
    }
    guest_call_indirect(target, GUEST_CONV_CDECL, {f});
}

GUEST_FUNCTION(fighter03_shot_step_14)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FM_TAG) != 0) {
        guest_call_cdecl(gfn::fighter03_fxb_spawn_5, {f});
        guest_call_cdecl(gfn::sound_character_play, {f, 30});
        guest_st8(f + FM_TAG, 0);
    }
    if (guest_ld8(f + FM_FRAME0) != 0) {
        guest_call_cdecl(gfn::fighter03_fxb_spawn_1, {f});
        guest_st8(f + FM_FRAME0, 0);
    }
    end_if_ended(f);
}

GUEST_MODULE_LIST(title_fighters_fighter03_move_functions, "title/fighters/fighter03/moves", FIGHTER03_MOVE_FUNCTIONS);
