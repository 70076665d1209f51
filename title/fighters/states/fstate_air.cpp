#include "title/fighters/states/fstate_air.h"

#include "title/core/guest_locals.h"
#include "title/fighters/states/fstate_ground.h"
#include "title/game/entries/common_effects.h"
#include "title/sound/entries/sound.h"

using namespace fstate;

namespace {

inline constexpr guest_addr K_ZERO = 0x2C7B70;          // f32 of the comparisons
inline constexpr guest_addr K_WALL_STEP_SCALE = 0x2CDE90; // f32
inline constexpr guest_addr K_PUSHED_ACC_LIMIT = 0x2CFD04; // f32

enum : guest_addr {
    FR_BOUNCE_X = 608,  // f32, with +612 y: the last bounce's contact point
    FR_BOUNCE_Y = 612,  // f32
    FR_ANIM_WORD = 360, // s16: variant low byte, animation high byte
};

enum : uint32_t {
    WALL_JUMP_MASK_HI = 0x02000801,
    WALL_JUMP_MASK_LO = 0x184010A0,
    AIR_JUMP_MASK_LO = 0xA8400960,
    AIR_JUMP_MASK_HI = 0x10,
    WALL_KICK_ALT_LO = 0x80,
    WALL_KICK_ALT_HI = 0x02000000,
    ANIM_GUARD_LANDING = 3355, // animation 13, variant 27
    HANDLER_SLOT_CHAR = 24,
    HANDLER_SLOT_WALL_KICK = 22,
    BOUNCE_PENDING = 0x80,
    BOUNCE_TIMER = 28,
    SOUND_BOUNCE = 68,
    WALL_KICK_COUNTER_490 = 17,
    SLIDE_SLIDING = 128,
};

enum : uint8_t {
    CHAR_WALL_KICK_OWN = 32,
    CHAR_GUARD_OWN = 37,
    CHAR_AIR_HOOK = 42,
};

bool can_wall_jump(guest_addr f)
{
    return ((guest_ld32(f + FR_CHAR_MASK_HI) & WALL_JUMP_MASK_HI) | (guest_ld32(f + FR_CHAR_MASK_LO) & WALL_JUMP_MASK_LO)) != 0;
}

bool can_air_jump(guest_addr f)
{
    return ((guest_ld32(f + FR_CHAR_MASK_LO) & AIR_JUMP_MASK_LO) | (guest_ld32(f + FR_CHAR_MASK_HI) & AIR_JUMP_MASK_HI)) != 0;
}

bool reached_floor(guest_addr f) { return al_of(gfn::fighter_reached_floor, f); }

void clear_motion(guest_addr f)
{
    for (guest_addr o : {FR_VEL_X, FR_VEL_Y, FR_ACC_X, FR_ACC_Y})
        guest_st32(f + o, 0);
}

// The jump from its wall-jump attempt on (made only when wall is set).
void jump_rest(guest_addr f, bool wall)
{
    if (wall && al_of(gfn::fighter_try_wall_jump, f))
        return;
    if (can_air_jump(f))
        guest_call_cdecl(gfn::fighter_try_air_jump, {f}); // not a try: the frame goes on
    if (guest_ld8(f + FR_CHARACTER) == CHAR_AIR_HOOK)
        handler(f, HANDLER_SLOT_CHAR);
    guest_call_cdecl(gfn::anim_fighter_step, {f});
    guest_call_cdecl(gfn::fighter_air_motion, {f});
    if (!reached_floor(f) || al_of(gfn::fighter_try_guard, f))
        return;
    if (guest_ld8(f + FR_COMPUTER) != 0)
        guest_call_cdecl(gfn::fighter_face_opponent, {f});
    guest_call_cdecl(gfn::fighter_land, {f});
}

void jump(guest_addr f)
{
    if (al_of(gfn::fighter_start_normal_attack, f) || al_of(gfn::fighter_try_guard, f))
        return;
    jump_rest(f, can_wall_jump(f));
}

void wall_kick_running(guest_addr f)
{
    if (anim_step_ended(f)) {
        guest_call_cdecl(gfn::fighter_set_state, {f, FSTATE_JUMP});
        guest_st8(f + FR_STEP, 1);
        guest_st8(f + FR_GROUND, GROUND_AIRBORNE);
        guest_st16(f + FR_DISPLAY_FACING, guest_ld8(f + FR_FACING));
        if ((guest_ld32(f + FR_CHAR_MASK_LO) & WALL_KICK_ALT_LO) != 0 ||
            (guest_ld32(f + FR_CHAR_MASK_HI) & WALL_KICK_ALT_HI) != 0)
            guest_call_cdecl(gfn::anim_fighter_set_at, {f, 1, 1, 2});
        else
            guest_call_cdecl(gfn::anim_fighter_set, {f, 1, 9});
        return;
    }
    const int8_t tag = (int8_t)guest_ld8(f + FR_FRAME_TAG);
    if ((double)tag == (double)guest_ldf32(K_ZERO))
        return;
    double step = (double)tag * (double)guest_ldf32(K_WALL_STEP_SCALE);
    if (guest_ld8(f + FR_FACING) != 0)
        step = -step;
    guest_stf32(f + FR_X, (float)((double)guest_ldf32(f + FR_X) + step));
    guest_st8(f + FR_FRAME_TAG, 0);
}

// The end of the air guard's animation: back to air neutral.
void air_guard_over(guest_addr f)
{
    guest_st8(f + FR_MOVE_PHASE, 0);
    guest_st8(f + FR_TRAVEL, 1);
    guest_call_cdecl(gfn::fighter_enter_air_neutral, {f});
}

bool attack_or_guard(guest_addr f)
{
    return al_of(gfn::fighter_start_normal_attack, f) || al_of(gfn::fighter_try_guard, f);
}

// Character 37 guarding in the air after a hit reaction: its own path.
void air_guard_own(guest_addr f)
{
    if (guest_ld16(f + FR_ANIM_WORD) != ANIM_GUARD_LANDING) {
        if (anim_step_ended(f)) {
            air_guard_over(f);
            return;
        }
        handler(f, HANDLER_SLOT_CHAR);
        if (guest_ld8(f + FR_FRAME_TAG) == 0)
            return;
        guest_st8(f + FR_GROUND, GROUND_AIRBORNE);
        clear_motion(f);
        if (attack_or_guard(f))
            guest_call_cdecl(gfn::object_color_effect_update, {f, 1});
        return;
    }
    if (!anim_step_ended(f)) {
        handler(f, HANDLER_SLOT_CHAR);
        if (guest_ld8(f + FR_FRAME_TAG) == 0)
            return;
        guest_st8(f + FR_GROUND, GROUND_STANDING);
        clear_motion(f);
        if (!attack_or_guard(f))
            return;
    }
    guest_call_cdecl(gfn::object_color_effect_update, {f, 1});
    enter(f, FSTATE_STAND);
}

// A jumped-in entry: ESI's saved value on top of the stack, given back on
// the way out.
template <typename Body> void with_saved_esi(Body body)
{
    const uint32_t saved = guest_pop32();
    body();
    guest_cpu()->esi = saved;
}

} // namespace

GUEST_FUNCTION(fighter_state_jump) { jump(guest_arg32(0)); }

GUEST_FUNCTION(fighter_state_jump_esi_saved)
{
    with_saved_esi([] { jump(guest_arg32(0)); });
}

GUEST_FUNCTION(fighter_state_jump_at_wall_jump)
{
    const guest_addr f = guest_cpu()->esi;
    with_saved_esi([f] { jump_rest(f, true); });
}

GUEST_FUNCTION(fighter_state_air_neutral)
{
    const guest_addr f = guest_arg32(0);
    guest_call_cdecl(gfn::fighter_face_opponent, {f});
    if (al_of(gfn::fighter_start_normal_attack, f))
        return;
    if (can_wall_jump(f) && al_of(gfn::fighter_try_wall_jump, f))
        return;
    if (can_air_jump(f))
        guest_call_cdecl(gfn::fighter_try_air_jump, {f});
    if (guest_ld8(f + FR_CHARACTER) == CHAR_AIR_HOOK)
        handler(f, HANDLER_SLOT_CHAR);
    guest_call_cdecl(gfn::anim_fighter_step, {f});
    guest_call_cdecl(gfn::fighter_air_steer, {f});
    guest_call_cdecl(gfn::fighter_air_motion, {f});
    if (al_of(gfn::fighter_try_guard, f))
        return;
    guest_call_cdecl(gfn::fighter_jump_phase_aux, {f});
    guest_call_cdecl(gfn::fighter_jump_apex, {f});
    if (reached_floor(f))
        guest_call_cdecl(gfn::fighter_land, {f});
}

GUEST_FUNCTION(fighter_state_super_jump_start)
{
    const guest_addr f = guest_arg32(0);
    if (al_of(gfn::fighter_try_guard, f))
        return;
    guest_call_cdecl(gfn::anim_fighter_step, {f});
    if ((guest_ld8(f + FR_FRAME_TAG) & 0x0F) != 0)
        return;
    guest_st8(f + FR_GROUND, GROUND_AIRBORNE);
    guest_call_cdecl(gfn::fighter_set_state, {f, FSTATE_AIR_FALL});
    guest_st8(f + FR_AIR_JUMPS, 0);
    guest_call_cdecl(gfn::sound_play_with_character_50, {f});
    guest_call_cdecl(gfn::effect_spawn_set_b, {f + FR_X, 0});
}

GUEST_FUNCTION(fighter_state_air_guard)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FR_CHARACTER) == CHAR_GUARD_OWN && guest_ld8(f + FR_PREV_STATE) == FSTATE_HIT) {
        air_guard_own(f);
        return;
    }
    guest_call_cdecl(gfn::hit_pushback_step, {f});
    if (anim_step_ended(f)) {
        air_guard_over(f);
        return;
    }
    if (attack_or_guard(f))
        return;
    if (reached_floor(f))
        guest_call_cdecl(gfn::fighter_land, {f});
}

GUEST_FUNCTION(fighter_state_wall_kick)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FR_CHARACTER) == CHAR_WALL_KICK_OWN) {
        handler(f, HANDLER_SLOT_WALL_KICK);
        return;
    }
    if (guest_ld8(f + FR_STEP) == 0) {
        guest_st8(f + FR_AIR_ACTION_USED, (uint8_t)(guest_ld8(f + FR_AIR_ACTION_USED) + 1));
        guest_st8(f + FR_STEP, 1);
        guest_st8(f + FR_AIR_488, 0);
        guest_st8(f + FR_AIR_NIBBLES, WALL_KICK_COUNTER_490);
        guest_st8(f + FR_GROUND, GROUND_AIRBORNE);
        guest_call_cdecl(gfn::anim_fighter_set, {f, 1, 12});
        return;
    }
    wall_kick_running(f);
}

GUEST_FUNCTION(fighter_state_wall_kick_running)
{
    const guest_addr f = guest_cpu()->esi;
    with_saved_esi([f] { wall_kick_running(f); });
}

GUEST_FUNCTION(fighter_state_air_drift)
{
    const guest_addr f = guest_arg32(0);
    guest_call_cdecl(gfn::anim_fighter_step, {f});
    move_xy(f);
    if (al_of(gfn::fighter_try_guard, f))
        return;
    if (reached_floor(f))
        guest_call_cdecl(gfn::fighter_land, {f});
}

GUEST_FUNCTION(fighter_state_air_move)
{
    const guest_addr f = guest_arg32(0);
    guest_call_cdecl(gfn::fighter_air_motion, {f});
    guest_call_cdecl(gfn::fighter_jump_apex, {f});
    if (anim_step_ended(f)) {
        guest_st8(f + FR_STEP, (uint8_t)(guest_ld8(f + FR_STEP) + 1));
        guest_call_cdecl(gfn::anim_fighter_set, {f, 6, 1});
        return;
    }
    if (al_of(gfn::fighter_start_normal_attack, f))
        return;
    if (reached_floor(f) && !al_of(gfn::fighter_try_guard, f))
        guest_call_cdecl(gfn::fighter_land, {f});
}

GUEST_FUNCTION(fighter_state_air_pushed)
{
    const guest_addr f = guest_arg32(0);
    if ((guest_ld8(f + FR_GUARD_ALLOWANCE) & BOUNCE_PENDING) != 0 && guest_ld8(f + FR_GUARD_ANIM) != 0) {
        GuestLocals point(12);
        guest_stf32(point.at(0), guest_ldf32(f + FR_BOUNCE_X));
        guest_stf32(point.at(4), guest_ldf32(f + FR_BOUNCE_Y));
        guest_stf32(point.at(8), guest_ldf32(f + FR_Z));
        guest_st8(f + FR_STEP, 2);
        guest_st16(f + FR_STATE_TIMER, BOUNCE_TIMER);
        guest_st8(f + FR_GUARD_ALLOWANCE, 0);
        guest_call_cdecl(gfn::effect_spawn_set_c, {point.at(0), (uint32_t)(int32_t)(int16_t)guest_ld16(f + FR_DISPLAY_FACING)});
        guest_call_cdecl(gfn::sound_play_at_object, {f, SOUND_BOUNCE});
        return;
    }
    guest_call_cdecl(gfn::fighter_air_motion, {f});
    guest_call_cdecl(gfn::fighter_jump_apex, {f});
    guest_call_cdecl(gfn::anim_fighter_step, {f});
    const uint8_t frames = guest_ld8(f + FR_GUARD_ANIM);
    if (frames != 0) {
        guest_st8(f + FR_GUARD_ANIM, (uint8_t)(frames - 1));
        guest_call_cdecl(gfn::fighter_push_apart, {f});
    } else {
        guest_st8(f + FR_GUARD_COUNT, 0);
        if (al_of(gfn::fighter_start_normal_attack, f))
            return;
        if (!al_of(gfn::fighter_guard_held_test, f)) {
            if (guest_ldf32(f + FR_ACC_Y) > guest_ldf32(K_PUSHED_ACC_LIMIT))
                guest_st32(f + FR_ACC_Y, FLIB_GRAVITY_BITS);
            guest_st32(f + FR_ACC_X, 0);
            guest_st8(f + FR_STEP, 1);
            const uint8_t next = guest_ld8(f + FR_JUMP_PHASE) != 0 ? FSTATE_AIR_FALL : FSTATE_AIR_NEUTRAL;
            guest_call_cdecl(gfn::fighter_set_state, {f, next});
            guest_call_cdecl(gfn::anim_fighter_set, {f, 1, 9});
            return;
        }
    }
    if (!reached_floor(f))
        return;
    if (guest_ld8(f + FR_GUARD_ANIM) != 0)
        guest_st8(f + FR_AUTO_GUARD, 8);
    if (al_of(gfn::fighter_try_guard, f) || al_of(gfn::fighter_try_crouch, f))
        return;
    guest_call_cdecl(gfn::fighter_land, {f});
}

GUEST_FUNCTION(fighter_state_slide)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_RECOVERY, 2);
    const int8_t phase = (int8_t)guest_ld8(f + FR_VARIANT);
    if (phase == 0) {
        if (anim_step_ended(f)) {
            guest_call_cdecl(gfn::fighter_face_and_neutral, {f});
            return;
        }
        move_xy(f);
        if (!reached_floor(f) || al_of(gfn::fighter_try_guard, f) || al_of(gfn::fighter_try_crouch, f))
            return;
        guest_call_cdecl(gfn::fighter_land, {f});
        return;
    }
    if (phase > 0) {
        add_f32(f + FR_X, f + FR_VEL_X);
        if (anim_step_ended(f)) {
            guest_call_cdecl(gfn::anim_fighter_set, {f, 3, 1});
            guest_st8(f + FR_VARIANT, SLIDE_SLIDING);
        }
        return;
    }
    guest_call_cdecl(gfn::anim_fighter_step, {f});
    guest_call_cdecl(gfn::fighter_spawn_ground_trail, {f});
    move_x(f);
    const double product = (double)guest_ldf32(f + FR_VEL_X) * (double)guest_ldf32(f + FR_ACC_X);
    if (!(product < (double)guest_ldf32(K_ZERO)))
        enter(f, FSTATE_CROUCH_HOLD);
}

GUEST_MODULE_LIST(title_fighters_fstate_air_functions, "title/fighters/states/fstate_air", TITLE_FSTATE_AIR_FUNCTIONS);
GUEST_MODULE_LIST(title_fighters_fstate_air_at_functions, "title/fighters/states/fstate_air",
                  TITLE_FSTATE_AIR_AT_FUNCTIONS);
