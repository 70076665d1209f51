#include "title/fighters/states/fstate_hit_flight.h"

#include "title/fighters/states/fstate_hit_steps.h"
#include "title/core/anim.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

namespace {

enum : uint32_t {
    PHASE_LYING = 3,
    VARIANT_TUMBLE = 16,
    VARIANT_FALL = 21,
    FALL_STARTED = 255,
    FS_OBJ_LIFT = 78,       // s16
    FS_OBJ_FLAG_72 = 72,    // u32
    FS_OBJ_ANIM_BANK = 376, // u32
    FS_OBJ_ANIM_BASE = 322, // u16
    FS_OBJ_VARIANT = 360,   // u8
    EFFECT_ANIM_ENTRY = 64, // animation 16's 4-byte entry
    FRAME_BOX_SET = 18,     // u8
    BOX_SET_SIZE = 16,
    BOX_SET_HEIGHT = 14, // u8
};

float ld_vy(guest_addr f) { return fs_vy(f); }

// --- fighter_state_knockback_heavy and its spin twin, by stage -------------

enum HeavyStage {
    HEAVY_FROM_START,
    HEAVY_FROM_RECOVERY,
};

void heavy_landing(guest_addr f)
{
    if (!(fs_below(ld_vy(f)) && fs_reached_floor(f)))
        return;
    if (guest_ld16(f + FR_HEALTH) == 0 || guest_ld8(f + FS_NO_RECOVERY) != 0) {
        fs_impact_step(f);
        fs_shake_step(f);
        fs_lie_down_step(f);
        return;
    }
    fs_bounce_step(f);
    fs_impact_step(f);
    fs_enter_state(f, FS_STATE_AIR_RECOVER);
}

void fall_pose_once(guest_addr f)
{
    if (guest_ld16(f + FS_TIMER_B) == 0 && fs_below(ld_vy(f)) && guest_ld16(f + FS_TIMER_A) == 0) {
        guest_st16(f + FS_TIMER_B, FALL_STARTED);
        guest_call_cdecl(gfn::fighter_set_hit_angle_anim_b, {f});
    }
}

void heavy_body(guest_addr f, HeavyStage from, bool countdown)
{
    if (from == HEAVY_FROM_START) {
        fs_motion_step(f);
        fs_contact_sound_step(f);
    }
    if (fs_air_recovery_step(f))
        return;
    if (countdown) {
        const uint16_t t = guest_ld16(f + FS_TIMER_A);
        if (t != 0) {
            guest_st16(f + FS_TIMER_A, (uint16_t)(t - 1));
            if (t == 1)
                fs_anim(f, VARIANT_TUMBLE + fs_angle_step(f));
        }
    }
    fall_pose_once(f);
    heavy_landing(f);
}

void knockback_body(guest_addr f)
{
    fs_motion_step(f);
    fs_contact_sound_step(f);
    if (fs_air_recovery_step(f))
        return;
    const uint16_t t = guest_ld16(f + FS_TIMER_A);
    if (t != 0) {
        const int16_t left = (int16_t)(t - 1);
        guest_st16(f + FS_TIMER_A, (uint16_t)left);
        if (left <= 0)
            fs_anim(f, FS_VARIANT_TIMER);
    }
    if (!(fs_at_or_below(ld_vy(f)) && fs_reached_floor(f)))
        return;
    fs_impact_step(f);
    if (guest_ld8(f + FS_NO_RECOVERY) == 0 && guest_ld16(f + FR_HEALTH) != 0) {
        fs_bounce_step(f);
        fs_enter_state(f, FS_STATE_AIR_RECOVER);
        return;
    }
    guest_st8(f + FR_GROUND, GROUND_LYING);
    guest_st8(f + FS_MOVE_STEP, PHASE_LYING);
    fs_anim(f, FS_VARIANT_LYING);
}

void knockdown_bounce_landed(guest_addr f)
{
    fs_bounce_step(f);
    fs_phase_next(f);
    fs_impact_step(f);
    guest_st8(f + FR_GROUND, GROUND_AIRBORNE);
    guest_st16(f + FS_TIMER_A, 0);
    fs_anim(f, FS_VARIANT_BOUNCE);
}

void floor_bounce_landed(guest_addr f)
{
    guest_call_cdecl(gfn::sound_play_hit44, {f});
    fs_bounce_step(f);
    fs_phase_next(f);
    if (ld_vy(f) <= guest_ldf32(FSTATE_MIN_BOUNCE))
        guest_st32(f + FR_VEL_Y, FS_MIN_BOUNCE_BITS);
}

} // namespace

GUEST_FUNCTION(fighter_state_knockback_init)
{
    const guest_addr f = guest_arg32(0);
    fs_launch(f, true, FS_GRAVITY_BITS);
    knockback_body(f);
}

GUEST_FUNCTION(fighter_state_knockback) { knockback_body(guest_arg32(0)); }

GUEST_FUNCTION(fighter_state_knockback_heavy_init)
{
    const guest_addr f = guest_arg32(0);
    fs_launch(f, true, FS_HEAVY_GRAVITY_BITS);
    guest_st16(f + FS_TIMER_B, 0);
    heavy_body(f, HEAVY_FROM_START, true);
}

GUEST_FUNCTION(fighter_state_knockback_heavy) { heavy_body(guest_arg32(0), HEAVY_FROM_START, true); }

GUEST_FUNCTION(fighter_state_spin_init)
{
    const guest_addr f = guest_arg32(0);
    fs_launch(f, true, FS_HEAVY_GRAVITY_BITS);
    guest_st16(f + FS_TIMER_B, 0);
    guest_call_cdecl(gfn::fighter_state_spin_wait, {f});
}

GUEST_FUNCTION(fighter_state_spin_wait)
{
    const guest_addr f = guest_arg32(0);
    guest_call_cdecl(gfn::anim_fighter_step, {f});
    const uint16_t t = (uint16_t)(guest_ld16(f + FS_TIMER_A) - 1);
    guest_st16(f + FS_TIMER_A, t);
    if (t != 0)
        return;
    fs_phase_next(f);
    fs_anim(f, VARIANT_TUMBLE + fs_angle_step(f));
    guest_call_cdecl(gfn::fighter_state_knockback_spin, {f});
}

GUEST_FUNCTION(fighter_state_knockback_spin) { heavy_body(guest_arg32(0), HEAVY_FROM_START, false); }

GUEST_FUNCTION(fighter_state_launch)
{
    const guest_addr f = guest_arg32(0);
    fs_phase_next(f);
    guest_st32(f + FR_VEL_X, guest_ld32(f + FS_LAUNCH_VX));
    guest_st32(f + FR_VEL_Y, guest_ld32(f + FS_LAUNCH_VY));
    guest_stf32(f + FR_ACC_X, 0.0f);
    fs_motion_step(f);
    if (fs_below(ld_vy(f)))
        fs_enter_state(f, FS_STATE_AIR_RECOVER);
}

GUEST_FUNCTION(fighter_state_knockdown_bounce_init)
{
    const guest_addr f = guest_arg32(0);
    fs_launch(f, false, FS_HEAVY_GRAVITY_BITS);
    guest_call_cdecl(gfn::fighter_state_knockdown_bounce, {f});
}

GUEST_FUNCTION(fighter_state_knockdown_bounce)
{
    const guest_addr f = guest_arg32(0);
    fs_motion_step(f);
    if (fs_at_or_below(ld_vy(f)) && fs_reached_floor(f))
        knockdown_bounce_landed(f);
}

GUEST_FUNCTION(fighter_state_floor_bounce_init)
{
    const guest_addr f = guest_arg32(0);
    fs_launch(f, true, FS_GRAVITY_BITS);
    guest_call_cdecl(gfn::fighter_state_floor_bounce, {f});
}

GUEST_FUNCTION(fighter_state_floor_bounce)
{
    const guest_addr f = guest_arg32(0);
    fs_motion_step(f);
    fs_contact_sound_step(f);
    if (fs_reached_floor(f))
        floor_bounce_landed(f);
}

GUEST_FUNCTION(fighter_set_hit_angle_anim_a)
{
    const guest_addr f = guest_arg32(0);
    fs_anim(f, VARIANT_TUMBLE + fs_angle_step(f));
}

GUEST_FUNCTION(fighter_set_hit_angle_anim_b)
{
    const guest_addr f = guest_arg32(0);
    fs_anim(f, VARIANT_FALL + fs_angle_step(f));
}

GUEST_FUNCTION(effect_box_height_offset)
{
    const guest_addr o = guest_arg32(0);
    guest_st16(o + FS_OBJ_LIFT, 0);
    if (guest_ld32(o + FS_OBJ_FLAG_72) == 0)
        return;
    const guest_addr base = guest_ld32(o + FS_OBJ_ANIM_BANK);
    const guest_addr g = guest_ld32(base + guest_ld16(o + FS_OBJ_ANIM_BASE) + EFFECT_ANIM_ENTRY);
    const guest_addr j = guest_ld32(base + g + 4 * (uint32_t)guest_ld8(o + FS_OBJ_VARIANT));
    const uint8_t n = guest_ld8(base + j + FRAME_BOX_SET);
    const guest_addr e = guest_ld32(o + FR_BOX_SETS) + BOX_SET_SIZE * (uint32_t)n;
    guest_st16(o + FS_OBJ_LIFT, (uint16_t)(int16_t)(-(guest_ld8(e + BOX_SET_HEIGHT) >> 1)));
}

// ---- Further entries --------------------------------------------------------

GUEST_FUNCTION(fighter_state_knockback_heavy_after_sound)
{
    const guest_addr f = guest_cpu()->esi;
    guest_cpu()->esp += 8; // the contact sound's two arguments
    heavy_body(f, HEAVY_FROM_RECOVERY, true);
    fs_leave_frame(0);
}

GUEST_FUNCTION(fighter_state_knockback_heavy_recovery)
{
    const guest_addr f = guest_cpu()->esi;
    heavy_body(f, HEAVY_FROM_RECOVERY, true);
    fs_leave_frame(0);
}

GUEST_FUNCTION(fighter_state_knockback_heavy_lie_down)
{
    const guest_addr f = guest_cpu()->esi;
    fs_impact_step(f);
    fs_shake_step(f);
    fs_lie_down_step(f);
    fs_leave_frame(0);
}

GUEST_FUNCTION(fighter_state_knockback_spin_bounce)
{
    const guest_addr f = guest_cpu()->esi;
    fs_bounce_from_product(f, guest_fpop()); // vy x factor, left on the x87 stack
    fs_impact_step(f);
    fs_enter_state(f, FS_STATE_AIR_RECOVER);
    fs_leave_frame(0);
}

GUEST_FUNCTION(fighter_state_knockdown_bounce_floor_test)
{
    const guest_addr f = guest_cpu()->esi;
    if ((guest_cpu()->eax & 0xFF) != 0)
        knockdown_bounce_landed(f);
    fs_leave_frame(0);
}

GUEST_FUNCTION(fighter_state_knockdown_bounce_landed)
{
    knockdown_bounce_landed(guest_cpu()->esi);
    fs_leave_frame(0);
}

GUEST_FUNCTION(fighter_state_floor_bounce_after_floor)
{
    const guest_addr f = guest_cpu()->esi;
    guest_cpu()->esp += 4; // the floor test's argument
    if ((guest_cpu()->eax & 0xFF) != 0)
        floor_bounce_landed(f);
    fs_leave_frame(0);
}

GUEST_FUNCTION(fighter_state_floor_bounce_floor_test)
{
    const guest_addr f = guest_cpu()->esi;
    if ((guest_cpu()->eax & 0xFF) != 0)
        floor_bounce_landed(f);
    fs_leave_frame(0);
}

GUEST_MODULE_LIST(title_fighters_fstate_flight_functions, "title/fighters/states/fstate_hit_flight",
                  TITLE_FSTATE_FLIGHT_FUNCTIONS);
GUEST_MODULE_LIST(title_fighters_fstate_flight_at_functions, "title/fighters/states/fstate_hit_flight",
                  TITLE_FSTATE_FLIGHT_AT_FUNCTIONS);
