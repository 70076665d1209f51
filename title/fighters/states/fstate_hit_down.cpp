#include "title/fighters/states/fstate_hit_down.h"

#include "title/core/anim.h"
#include "title/fighters/states/fstate_hit_steps.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

namespace {

enum : uint32_t {
    VARIANT_BLOWAWAY = 13,
    VARIANT_FALL_POSE = 29,
    VARIANT_FOLLOW_UP = 34,
    REACTION_BOUNCE_POSE = 22,
    FLY_OFF_TIMER = 30,
    DOWN_SHORT_KIND = 5,
    DOWN_SHORT_TIME = 2,
    DOWN_QUICK_MASH = 1,
    DOWN_QUICK_TIME = 48,
    DOWN_MASH = 60,
    DOWN_TIME = 120,
    CHAR_QUICK_DOWN_A = 9,
    CHAR_QUICK_DOWN_B = 44,
    FS_REACTION_494 = 494,
    FS_SCALE_RESTORE = 664, // u32 x 3, copied to +80
    FS_SCALE = 80,
    FS_DEPTH = 72,
    REBOUND_VY_BITS = 0x412B6DB7,  // 10.714286
    SLIDE_SPEED_BITS = 0x41200000, // 10.0
    HOP_VX_BITS = 0x412D5555,      // 10.833333
    HOP_AX_BITS = 0xBEA00000,      // -0.3125
    HOP_VY_BITS = 0x41892492,      // 17.142857
    HOP_AY_BITS = 0xBFCDB6DB,      // -1.6071428
    SIGN_BIT = 0x80000000,
};

void add_rounded(guest_addr f, guest_addr pos, guest_addr vel)
{
    guest_stf32(f + pos, guest_ldf32(f + pos) + guest_ldf32(f + vel));
}

// Down time: the short kind first, then the quick attackers (only for the
// fall), else the full time.
void down_time(guest_addr f, bool quick_attackers)
{
    if ((guest_ld8(f + FS_DOWN_KIND) & 7) == DOWN_SHORT_KIND) {
        guest_st16(f + FS_DOWN_TIMER, DOWN_SHORT_TIME);
        return;
    }
    if (quick_attackers) {
        const uint8_t c = guest_ld8(guest_ld32(f + FR_LAST_ATTACKER) + FR_CHARACTER);
        if (c == CHAR_QUICK_DOWN_A || c == CHAR_QUICK_DOWN_B) {
            guest_st8(f + FR_COUNTDOWN_503, DOWN_QUICK_MASH);
            guest_st16(f + FS_DOWN_TIMER, DOWN_QUICK_TIME);
            return;
        }
    }
    guest_st8(f + FR_COUNTDOWN_503, DOWN_MASH);
    guest_st16(f + FS_DOWN_TIMER, DOWN_TIME);
}

void fall_then_lie_tail(guest_addr f)
{
    if ((guest_call_cdecl(gfn::anim_fighter_step, {f}) & 0x80) != 0)
        fs_enter_state(f, FS_STATE_LIE_END);
}

void fall_then_lie_landed(guest_addr f)
{
    guest_st8(f + FR_GROUND, GROUND_LYING);
    fs_impact_step(f);
    fall_then_lie_tail(f);
}

void floor_rebound(guest_addr f)
{
    guest_call_cdecl(gfn::sound_play_hit48, {f});
    guest_call_cdecl(gfn::effect_spawn_set_a, {f + FR_X, guest_ld8(f + FR_SIDE)});
    guest_st8(CAMERA_SHAKE_REQUEST, guest_ld8(f + FR_WEIGHT) < 5 ? 1 : 3);
    guest_st8(CAMERA_SHAKE_RESTART, 1);
    guest_st32(f + FR_VEL_Y, REBOUND_VY_BITS);
    guest_st32(f + FR_ACC_Y, FS_GRAVITY_BITS);
}

void knockdown_arc_body(guest_addr f)
{
    fs_motion_step(f);
    if (guest_ld16(f + FS_TIMER_A) == 0 && fs_vy(f) <= fs_reference()) {
        guest_st16(f + FS_TIMER_A, 1);
        fs_anim(f, VARIANT_FALL_POSE);
    }
    if (!(fs_at_or_below(fs_vy(f)) && fs_reached_floor(f)))
        return;
    guest_call_cdecl(gfn::effect_spawn_set_a, {f + FR_X, guest_ld8(f + FR_SIDE)});
    fs_phase_next(f);
    guest_st8(f + FR_GROUND, GROUND_LYING);
    fs_anim(f, FS_VARIANT_LYING);
    guest_call_cdecl(gfn::sound_play_hit44, {f});
}

void blowaway_fall_body(guest_addr f)
{
    fs_motion_step(f);
    const uint16_t t = guest_ld16(f + FS_TIMER_A);
    if (t != 0) {
        const int16_t left = (int16_t)(t - 1);
        guest_st16(f + FS_TIMER_A, (uint16_t)left);
        if (left <= 0)
            fs_anim(f, VARIANT_FOLLOW_UP);
    }
    if (!(fs_at_or_below(fs_vy(f)) && fs_reached_floor(f)))
        return;
    floor_rebound(f);
    fs_phase_next(f);
    guest_st8(f + FR_GROUND, GROUND_LYING);
    const bool back = fs_at_or_below(guest_ldf32(f + FR_VEL_X));
    guest_st32(f + FR_VEL_X, SLIDE_SPEED_BITS | (back ? SIGN_BIT : 0));
    guest_stf32(f + FR_ACC_X, 0.0f);
    fs_anim(f, VARIANT_BLOWAWAY);
}

void ground_slide_body(guest_addr f)
{
    guest_call_cdecl(gfn::fighter_push_apart, {f});
    if (!(guest_ldf32(f + FR_VEL_X) == fs_reference()))
        return;
    fs_phase_next(f);
    guest_st8(f + FR_GROUND, GROUND_STANDING);
    down_time(f, false);
    guest_call_cdecl(gfn::fighter_update_hit_counter, {f});
}

void fall_to_down_landed(guest_addr f)
{
    fs_phase_next(f);
    guest_st8(f + FR_GROUND, GROUND_STANDING);
    down_time(f, true);
    guest_call_cdecl(gfn::fighter_update_hit_counter, {f});
}

// From the motion calls on; pushed counts the arguments already on the stack.
enum FallStage {
    FALL_PUSHBACK,
    FALL_ANIM,
    FALL_FLOOR,
    FALL_TEST,
};

void fall_to_down_from(guest_addr f, FallStage stage, uint32_t al)
{
    if (stage <= FALL_PUSHBACK)
        guest_call_cdecl(gfn::hit_pushback_step, {f});
    if (stage <= FALL_ANIM)
        guest_call_cdecl(gfn::anim_fighter_step, {f});
    if (stage <= FALL_FLOOR)
        al = guest_call_cdecl(gfn::fighter_reached_floor, {f});
    if ((al & 0xFF) != 0)
        fall_to_down_landed(f);
}

void hop_velocities(guest_addr f, bool facing_0)
{
    guest_st32(f + FR_VEL_X, HOP_VX_BITS | (facing_0 ? 0 : SIGN_BIT));
    guest_st32(f + FR_ACC_X, HOP_AX_BITS ^ (facing_0 ? 0 : SIGN_BIT));
    guest_st32(f + FR_VEL_Y, HOP_VY_BITS);
    guest_st32(f + FR_ACC_Y, HOP_AY_BITS);
    if (guest_ld8(f + FS_REACTION_494) == 0) {
        guest_stf32(f + FR_VEL_X, 0.0f);
        guest_stf32(f + FR_ACC_X, 0.0f);
    }
}

void hop_frame(guest_addr f)
{
    guest_call_cdecl(gfn::fighter_push_apart, {f});
    add_rounded(f, FR_Y, FR_VEL_Y);
    add_rounded(f, FR_VEL_Y, FR_ACC_Y);
    guest_call_cdecl(gfn::anim_fighter_step, {f});
    const float floor = guest_ldf32(f + FR_FLOOR);
    if (guest_ldf32(f + FR_Y) > floor)
        return;
    guest_stf32(f + FR_Y, floor);
    if (guest_ld8(f + FS_REACTION_494) != 0) {
        guest_st8(f + FS_NEXT_VARIANT, 1);
        fs_enter_state(f, FS_STATE_QUICK_RISE);
        return;
    }
    fs_enter_state(f, FS_STATE_LIE_END);
    guest_call_cdecl(gfn::effect_spawn_set_a, {f + FR_X, guest_ld8(f + FR_SIDE)});
}

} // namespace

GUEST_FUNCTION(fighter_state_fall_then_lie)
{
    const guest_addr f = guest_arg32(0);
    add_rounded(f, FR_Y, FR_VEL_Y);
    add_rounded(f, FR_VEL_Y, FR_ACC_Y);
    if (!(guest_ldf32(f + FR_ACC_Y) == fs_reference())) {
        if (fs_reached_floor(f)) {
            guest_stf32(f + FR_VEL_Y, 0.0f);
            guest_stf32(f + FR_ACC_Y, 0.0f);
            fall_then_lie_landed(f);
            return;
        }
    } else if (fs_quick_recovery_step(f)) {
        return;
    }
    fall_then_lie_tail(f);
}

GUEST_FUNCTION(fighter_state_knockdown_arc_init)
{
    const guest_addr f = guest_arg32(0);
    fs_phase_next(f);
    guest_st32(f + FR_VEL_X, guest_ld32(f + FS_LAUNCH_VX));
    guest_st32(f + FR_VEL_Y, guest_ld32(f + FS_LAUNCH_VY));
    guest_stf32(f + FR_ACC_X, 0.0f);
    guest_st16(f + FS_TIMER_A, 0);
    if (guest_ld8(f + FS_REACTION_KIND) == REACTION_BOUNCE_POSE) {
        fs_anim(f, FS_VARIANT_BOUNCE);
        for (uint32_t i = 0; i < 3; i++)
            guest_st32(f + FS_SCALE + 4 * i, guest_ld32(f + FS_SCALE_RESTORE + 4 * i));
        guest_st8(f + FR_DISPLAY_ACTIVE, 1);
        guest_st32(f + FS_DEPTH, 0);
        guest_stf32(f + FR_DISPLAY_280, 1.0f);
    }
    guest_call_cdecl(gfn::fighter_state_knockdown_arc, {f});
}

GUEST_FUNCTION(fighter_state_knockdown_arc) { knockdown_arc_body(guest_arg32(0)); }

GUEST_FUNCTION(fighter_state_knockdown_drop)
{
    const guest_addr f = guest_arg32(0);
    fs_motion_step(f);
    if (guest_ld16(f + FS_TIMER_A) == 0 && fs_vy(f) > fs_reference()) {
        guest_st16(f + FS_TIMER_A, 1);
        fs_anim(f, VARIANT_FALL_POSE);
    }
    if (!fs_reached_floor(f))
        return;
    fs_impact_step(f);
    fs_phase_next(f);
    guest_st8(f + FR_GROUND, GROUND_LYING);
    fs_anim(f, FS_VARIANT_LYING);
}

GUEST_FUNCTION(fighter_state_blowaway_fall_init)
{
    const guest_addr f = guest_arg32(0);
    fs_launch(f, false, FS_HEAVY_GRAVITY_BITS);
    blowaway_fall_body(f);
}

GUEST_FUNCTION(fighter_state_blowaway_fall) { blowaway_fall_body(guest_arg32(0)); }

GUEST_FUNCTION(fighter_state_blowaway_fly)
{
    const guest_addr f = guest_arg32(0);
    add_rounded(f, FR_X, FR_VEL_X);
    add_rounded(f, FR_VEL_X, FR_ACC_X);
    add_rounded(f, FR_Y, FR_VEL_Y);
    add_rounded(f, FR_VEL_Y, FR_ACC_Y);
    if (guest_ld8(f + FR_DISPLAY_ACTIVE) == 0) {
        fs_phase_next(f);
        guest_st16(f + FS_TIMER_A, FLY_OFF_TIMER);
        return;
    }
    guest_call_cdecl(gfn::anim_fighter_step, {f});
    if (fs_at_or_below(fs_vy(f)) && fs_reached_floor(f))
        floor_rebound(f);
}

GUEST_FUNCTION(fighter_floor_rebound) { floor_rebound(guest_cpu()->esi); }

GUEST_FUNCTION(fighter_state_ground_slide_init)
{
    const guest_addr f = guest_arg32(0);
    fs_phase_next(f);
    guest_st32(f + FR_VEL_X, guest_ld32(f + FS_LAUNCH_VX));
    guest_stf32(f + FR_VEL_Y, 0.0f);
    guest_stf32(f + FR_ACC_Y, 0.0f);
    ground_slide_body(f);
}

GUEST_FUNCTION(fighter_state_ground_slide) { ground_slide_body(guest_arg32(0)); }

GUEST_FUNCTION(fighter_state_fall_to_down) { fall_to_down_from(guest_arg32(0), FALL_PUSHBACK, 0); }

GUEST_FUNCTION(fighter_state_recovery_hop)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FS_MOVE_STEP) == 0) {
        guest_st8(f + FS_MOVE_STEP, 1);
        guest_call_cdecl(gfn::fighter_face_opponent, {f});
        hop_velocities(f, guest_ld8(f + FR_FACING) == 0);
    }
    hop_frame(f);
}

// ---- Further entries --------------------------------------------------------

GUEST_FUNCTION(fighter_state_fall_then_lie_landed)
{
    fall_then_lie_landed(guest_cpu()->esi);
    fs_leave_frame(1); // the impact sound's argument
}

GUEST_FUNCTION(fighter_state_knockdown_drop_lie_down)
{
    GuestCpuState* c = guest_cpu();
    const guest_addr f = c->esi;
    guest_st8(f + FS_MOVE_STEP, (uint8_t)c->ecx);
    guest_st8(f + FR_GROUND, GROUND_LYING);
    fs_anim(f, FS_VARIANT_LYING);
    fs_leave_frame(1); // the variant, pushed before the entry
}

// Esi saved, the argument not yet loaded.
GUEST_FUNCTION(fighter_state_fall_to_down_saved)
{
    const guest_addr f = guest_ld32(guest_cpu()->esp + 8);
    fall_to_down_from(f, FALL_PUSHBACK, 0);
    fs_leave_frame(0);
}

GUEST_FUNCTION(fighter_state_fall_to_down_loaded)
{
    fall_to_down_from(guest_cpu()->esi, FALL_PUSHBACK, 0);
    fs_leave_frame(0);
}

GUEST_FUNCTION(fighter_state_fall_to_down_pushback)
{
    fall_to_down_from(guest_cpu()->esi, FALL_PUSHBACK, 0);
    fs_leave_frame(1);
}

GUEST_FUNCTION(fighter_state_fall_to_down_anim)
{
    fall_to_down_from(guest_cpu()->esi, FALL_ANIM, 0);
    fs_leave_frame(2);
}

GUEST_FUNCTION(fighter_state_fall_to_down_after_anim)
{
    fall_to_down_from(guest_cpu()->esi, FALL_FLOOR, 0);
    fs_leave_frame(2);
}

GUEST_FUNCTION(fighter_state_fall_to_down_floor)
{
    fall_to_down_from(guest_cpu()->esi, FALL_FLOOR, 0);
    fs_leave_frame(3);
}

GUEST_FUNCTION(fighter_state_fall_to_down_landed)
{
    fall_to_down_landed(guest_cpu()->esi);
    fs_leave_frame(0);
}

GUEST_FUNCTION(fighter_state_fall_to_down_short_down)
{
    const guest_addr f = guest_cpu()->esi;
    guest_st8(f + FR_COUNTDOWN_503, DOWN_QUICK_MASH);
    guest_st16(f + FS_DOWN_TIMER, DOWN_QUICK_TIME);
    guest_call_cdecl(gfn::fighter_update_hit_counter, {f});
    fs_leave_frame(0);
}

GUEST_FUNCTION(fighter_state_recovery_hop_facing_0)
{
    const guest_addr f = guest_cpu()->esi;
    hop_velocities(f, true);
    hop_frame(f);
    fs_leave_frame(0);
}

GUEST_MODULE_LIST(title_fighters_fstate_down_functions, "title/fighters/states/fstate_hit_down",
                  TITLE_FSTATE_DOWN_FUNCTIONS);
GUEST_MODULE_LIST(title_fighters_fstate_down_at_functions, "title/fighters/states/fstate_hit_down",
                  TITLE_FSTATE_DOWN_AT_FUNCTIONS);
