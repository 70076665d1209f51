#include "title/fighters/states/fstate_throw.h"

#include "title/core/guest_locals.h"
#include "title/effects/entries/visual_43_59.h"
#include "title/fighters/states/fstate_ground.h"
#include "title/game/entries/common_effects.h"
#include "title/sound/entries/sound.h"

using namespace fstate;

namespace {

inline constexpr guest_addr K_DROP_DX = 0x2CFCDC; // f32
inline constexpr guest_addr K_DROP_DY = 0x2CFD0C; // f32

enum : guest_addr {
    FR_HOLD_COUNT_30 = 30,   // s16
    FR_ATTACK_TAKEN = 464,   // u32
    FR_HOLD_FLAG = 503,      // u8
    FR_DOWN_COUNT = 506,     // s16
    FR_LAUNCH_VX = 556,      // f32
    FR_LAUNCH_VY = 560,      // f32
    FR_RECOVER_DELAY = 582,  // u8
    FR_HIT_RESULT = 583,     // u8
    FR_NO_HEALTH = 584,      // u8
    FR_RECOVER_COUNT = 589,  // s8
    FR_COMBO_HITS = 590,     // u8
    ENTRY_FLAGS = 1,         // u8 of an AttackEntry: bit 0x20 heavy
    ENTRY_PAUSE = 5,         // u8 of an AttackEntry: hit pause frames
};

enum : uint32_t {
    KNOCKBACK_GRAVITY = 0xBF9A4925, // -1.2053572
    DROP_SPEED = 0xC1092492,        // -8.571428
    ATTACK_HEAVY = 0x20,
    HIT_RESULT_RELEASED = 23,
    HIT_RESULT_NO_RECOVERY = 2,
    STUN_FRAMES = 64,
    SLAM_DOWN = 48,
    LANDING_DOWN = 64,
    HOLD_FLAG_SET = 100,
    DROP_TIMER = 19,
    MULTI_HIT_START = 7,
    HANDLER_SLOT_CHAR = 24,
};

enum : uint8_t {
    CHAR_OWN_SOUND = 1,
    CHAR_HOLDS_STILL_A = 44,
    CHAR_HOLDS_STILL_B = 49,
    CHAR_HOLDS_ANIMATED_A = 16,
    CHAR_HOLDS_ANIMATED_B = 54,
};

void bump(guest_addr f, guest_addr field, uint8_t by = 1)
{
    guest_st8(f + field, (uint8_t)(guest_ld8(f + field) + by));
}

guest_addr thrower(guest_addr f) { return guest_ld32(f + FR_LINK); }

// +464 from the thrower's attack table and +437.
guest_addr take_attack(guest_addr f)
{
    const guest_addr entry =
        guest_ld32(thrower(f) + FR_ATTACKS) + FLIB_ATTACK_ENTRY_SIZE * (guest_ld8(f + FR_ATTACK_NUMBER) & 0x7F);
    guest_st32(f + FR_ATTACK_TAKEN, entry);
    return entry;
}

void apply_attack(guest_addr f)
{
    take_attack(f);
    guest_call_cdecl(gfn::hit_apply_attack, {f});
}

void mark_heavy(guest_addr f)
{
    if ((guest_ld8(guest_ld32(f + FR_ATTACK_TAKEN) + ENTRY_FLAGS) & ATTACK_HEAVY) != 0)
        guest_st8(f + FR_JUGGLE, 1); // +585: a heavy hit
}

void share_pause(guest_addr f)
{
    const uint8_t pause = guest_ld8(guest_ld32(f + FR_ATTACK_TAKEN) + ENTRY_PAUSE);
    guest_st8(thrower(f) + FR_HITSTOP, pause);
    guest_st8(f + FR_HITSTOP, pause);
}

void camera_shake(guest_addr f)
{
    guest_st8(CAMERA_SHAKE_RESTART, 1);
    guest_st8(CAMERA_SHAKE_REQUEST, guest_ld8(f + FR_WEIGHT) < 5 ? 1 : 3);
}

void launch_velocity(guest_addr f)
{
    guest_call_cdecl(gfn::fighter_hit_launch, {f});
    guest_st32(f + FR_ACC_Y, KNOCKBACK_GRAVITY);
    guest_st32(f + FR_VEL_X, guest_ld32(f + FR_LAUNCH_VX));
    guest_st32(f + FR_VEL_Y, guest_ld32(f + FR_LAUNCH_VY));
}

// The launch from its impact effects on; vector: x, floor, z.
void launch_effects(guest_addr f, guest_addr vector, uint32_t side)
{
    guest_call_cdecl(gfn::effect_spawn_set_a, {vector, side});
    camera_shake(f);
    share_pause(f);
    launch_velocity(f);
}

void throw_launch(guest_addr f, bool attach)
{
    bump(f, FR_STEP);
    bump(f, FR_COMBO_HITS);
    guest_call_cdecl(gfn::fighter_score_award, {f});
    apply_attack(f);
    mark_heavy(f);
    if (attach)
        guest_st8(f + FR_RECOVER_COUNT, guest_ld8(f + FR_RECOVER_DELAY));
    guest_st8(f + FR_GROUND, GROUND_AIRBORNE);
    if (guest_ld8(f + FR_CHARACTER) == CHAR_OWN_SOUND &&
        guest_call_indirect(flib_handler(f, HANDLER_SLOT_CHAR), GUEST_CONV_CDECL, {f}) == 0)
        guest_call_cdecl(gfn::sound_play_hit48, {f});
    {
        GuestLocals vector(16);
        guest_st32(vector.at(0), guest_ld32(f + FR_X));
        guest_st32(vector.at(4), guest_ld32(f + FR_FLOOR));
        guest_st32(vector.at(8), guest_ld32(f + FR_Z));
        launch_effects(f, vector.at(0), guest_ld8(f + FR_SIDE));
    }
    if (attach)
        guest_call_cdecl(gfn::effect_box_height_offset, {f});
}

// The release from its floor clamp; below: y compared below the floor.
void release_tail(guest_addr f, bool below)
{
    if (below)
        guest_st32(f + FR_Y, guest_ld32(f + FR_FLOOR));
    entry_convention(f);
    guest_call_cdecl(gfn::anim_fighter_set, {f, 13, 0});
}

void enter_reaction_lying(guest_addr f, uint8_t down)
{
    guest_st8(f + FR_PUSH_EXEMPT, down);
    guest_st16(f + FR_DOWN_COUNT, down);
    guest_st8(f + FR_HOLD_FLAG, HOLD_FLAG_SET);
    enter(f, FSTATE_KEEP_REACTION);
}

} // namespace

GUEST_FUNCTION(fighter_state_throw_launch) { throw_launch(guest_arg32(0), false); }
GUEST_FUNCTION(fighter_state_throw_launch_attach) { throw_launch(guest_arg32(0), true); }

GUEST_FUNCTION(fighter_state_throw_launch_effects)
{
    GuestCpuState* c = guest_cpu();
    const guest_addr f = c->esi;
    const guest_addr vector = c->esp;
    guest_st32(vector + 4, c->edx);
    launch_effects(f, vector, c->ecx & 0xFF);
    guest_cpu()->esp += 16;
    guest_cpu()->esi = guest_pop32();
}

GUEST_FUNCTION(fighter_state_throw_slam)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FR_STEP) == 0) {
        guest_st8(f + FR_STEP, 1);
        bump(f, FR_COMBO_HITS, 2);
        guest_call_cdecl(gfn::fighter_score_award, {f});
    }
    apply_attack(f);
    guest_st16(f + FR_DISPLAY_FACING, guest_ld8(f + FR_FACING));
    guest_st8(f + FR_GROUND, GROUND_AIRBORNE);
    guest_call_cdecl(gfn::sound_play_hit48, {f});
    share_pause(f);
    guest_st32(f + FR_Y, guest_ld32(f + FR_FLOOR));
    guest_call_cdecl(gfn::effect_spawn_set_a, {f + FR_X, guest_ld8(f + FR_SIDE)});
    entry_convention(f);
    enter(f, FSTATE_KEEP_REACTION);
}

GUEST_FUNCTION(fighter_state_throw_ground_hit)
{
    const guest_addr f = guest_arg32(0);
    take_attack(f);
    guest_call_cdecl(gfn::fighter_counter_update, {f, thrower(f)});
    guest_call_cdecl(gfn::hit_apply_attack, {f});
    guest_st32(f + FR_Y, guest_ld32(f + FR_FLOOR));
    guest_st16(f + FR_DISPLAY_FACING, guest_ld8(f + FR_FACING));
    guest_st16(f + FR_DOWN_COUNT, SLAM_DOWN);
    guest_st8(f + FR_PUSH_EXEMPT, SLAM_DOWN);
    entry_convention(f);
    guest_st8(f + FR_HOLD_FLAG, HOLD_FLAG_SET);
    enter(f, FSTATE_KEEP_REACTION);
}

GUEST_FUNCTION(fighter_state_throw_release)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FR_STEP) == 0) {
        guest_st8(f + FR_STEP, 1);
        bump(f, FR_COMBO_HITS, 2);
        guest_call_cdecl(gfn::fighter_score_award, {f});
    }
    apply_attack(f);
    guest_st8(f + FR_RECOVER_COUNT, guest_ld8(f + FR_RECOVER_DELAY));
    guest_st8(f + FR_MOVE_PHASE, 3);
    guest_st8(f + FR_SUB_STEP, 0);
    guest_st8(f + FR_STEP, 0);
    if (guest_ld16(f + FR_HEALTH) != 0) {
        guest_st8(f + FR_HIT_RESULT, HIT_RESULT_RELEASED);
    } else {
        guest_st8(f + FR_NO_HEALTH, 1);
        guest_st8(f + FR_HIT_RESULT, HIT_RESULT_NO_RECOVERY);
    }
    guest_st8(f + FR_FACING, (uint8_t)guest_ld16(f + FR_DISPLAY_FACING));
    guest_call_cdecl(gfn::fighter_hit_launch, {f});
    guest_st32(f + FR_ACC_Y, KNOCKBACK_GRAVITY);
    guest_st8(f + FR_GROUND, GROUND_AIRBORNE);
    release_tail(f, guest_ldf32(f + FR_Y) < guest_ldf32(f + FR_FLOOR));
}

GUEST_FUNCTION(fighter_state_throw_release_clamp)
{
    GuestCpuState* c = guest_cpu();
    const guest_addr f = c->esi;
    // Below: the comparison found y less than the floor, ordered.
    const bool below = (c->x87_status & (X87_SW_C0 | X87_SW_C2 | X87_SW_C3)) == X87_SW_C0;
    const uint32_t esi = guest_pop32();
    release_tail(f, below);
    guest_cpu()->esi = esi;
}

GUEST_FUNCTION(fighter_state_thrown_land)
{
    const guest_addr f = guest_arg32(0);
    guest_call_cdecl(gfn::anim_fighter_step, {f});
    move_xy(f);
    if (!al_of(gfn::fighter_reached_floor, f))
        return;
    apply_attack(f);
    guest_st16(f + FR_DISPLAY_FACING, guest_ld8(f + FR_FACING));
    guest_call_cdecl(gfn::sound_play_hit48, {f});
    guest_call_cdecl(gfn::effect_spawn_set_a, {f + FR_X, guest_ld8(f + FR_SIDE)});
    guest_st8(CAMERA_SHAKE_REQUEST, 3);
    guest_st8(CAMERA_SHAKE_RESTART, 1);
    guest_st8(f + FR_GROUND, GROUND_LYING);
    enter_reaction_lying(f, LANDING_DOWN);
}

GUEST_FUNCTION(fighter_state_held)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t c = guest_ld8(thrower(f) + FR_CHARACTER);
    if (c == CHAR_HOLDS_STILL_A || c == CHAR_HOLDS_STILL_B)
        return;
    if (c == CHAR_HOLDS_ANIMATED_A || c == CHAR_HOLDS_ANIMATED_B)
        guest_call_cdecl(gfn::anim_fighter_step, {f});
    guest_st8(f + FR_PUSH_EXEMPT, 0);
    if (guest_ld8(f + FR_GROUND) != GROUND_AIRBORNE)
        return;
    move_xy(f);
    if (guest_ldf32(f + FR_Y) <= guest_ldf32(f + FR_FLOOR)) {
        guest_st32(f + FR_Y, guest_ld32(f + FR_FLOOR));
        guest_st8(f + FR_GROUND, GROUND_STANDING);
    }
}

GUEST_FUNCTION(fighter_state_hold_stun)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FR_STEP) == 0) {
        guest_st8(f + FR_STEP, 1);
        guest_st16(f + FR_STATE_TIMER, STUN_FRAMES);
        guest_st8(f + FR_RECOVER_COUNT, guest_ld8(f + FR_RECOVER_DELAY));
    }
    const int8_t recover = (int8_t)(guest_ld8(f + FR_RECOVER_COUNT) - 1);
    const int16_t stun = (int16_t)(guest_ld16(f + FR_STATE_TIMER) - 1);
    guest_st8(f + FR_RECOVER_COUNT, (uint8_t)recover);
    guest_st16(f + FR_STATE_TIMER, (uint16_t)stun);
    guest_st8(f + FR_PUSH_EXEMPT, 0);
    // Released once both counts have run out. Both at exactly 0 at once
    // would need a delay of exactly 64, and would hold every other fighter
    // for good.
    if (recover > 0 || stun > 0)
        return;
    if (guest_ld8(f + FR_GROUND) == GROUND_AIRBORNE)
        guest_call_cdecl(gfn::fighter_face_and_neutral, {f});
    else
        guest_call_cdecl(gfn::fighter_end_action, {f});
}

GUEST_FUNCTION(fighter_phase_multi_hit_entry)
{
    const guest_addr f = guest_arg32(0);
    bump(f, FR_STEP);
    guest_st8(f + FR_RECOVERY, 2);
    guest_st8(f + FR_GROUND, GROUND_AIRBORNE);
    guest_st16(f + FR_HOLD_COUNT_30, 0);
    guest_stf32(f + FR_DEPTH_OFFSET, 0.0f);
    guest_st16(f + FR_DISPLAY_FACING, guest_ld8(f + FR_FACING));
    entry_convention(f);
    guest_st16(f + FR_STATE_TIMER, MULTI_HIT_START);
    guest_call_cdecl(gfn::anim_fighter_set, {f, 13, 16});
    guest_call_cdecl(gfn::fighter_state_multi_hit_hold, {f});
}

GUEST_FUNCTION(fighter_state_multi_hit_hold)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_RECOVERY, 2);
    guest_call_cdecl(gfn::fighter_anim_step_flagged, {f});
    const int16_t spacing = (int16_t)(guest_ld16(f + FR_HOLD_COUNT_30) - 1);
    guest_st16(f + FR_HOLD_COUNT_30, (uint16_t)spacing);
    if (spacing >= 0)
        return;
    const uint16_t count = guest_ld16(f + FR_STATE_TIMER);
    if (count != 0) {
        guest_call_cdecl(gfn::fighter57_fxa_spawn_6, {f, (uint32_t)(count & 3)});
        const uint16_t left = (uint16_t)(count - 1);
        guest_st16(f + FR_STATE_TIMER, left);
        guest_st16(f + FR_HOLD_COUNT_30, left == 0 ? 10 : 2);
        return;
    }
    bump(f, FR_STEP);
    take_attack(f);
    guest_call_cdecl(gfn::hit_apply_attack_2, {f});
    mark_heavy(f);
    guest_st8(f + FR_RECOVER_COUNT, guest_ld8(f + FR_RECOVER_DELAY));
    guest_st16(f + FR_DISPLAY_FACING, guest_ld8(f + FR_FACING));
    guest_call_cdecl(gfn::fighter_set_hit_angle_anim_a, {f});
    guest_call_cdecl(gfn::fighter_hit_launch, {f});
    guest_st32(f + FR_VEL_X, guest_ld32(f + FR_LAUNCH_VX));
    guest_st32(f + FR_VEL_Y, guest_ld32(f + FR_LAUNCH_VY));
    guest_st32(f + FR_ACC_Y, KNOCKBACK_GRAVITY);
    guest_st16(f + FR_STATE_TIMER, 0);
    guest_call_cdecl(gfn::fighter_state_tumble_late, {f});
}

GUEST_FUNCTION(fighter_state_hold_drop_init)
{
    const guest_addr f = guest_arg32(0);
    bump(f, FR_STEP);
    bump(f, FR_COMBO_HITS);
    guest_call_cdecl(gfn::fighter_score_award, {f});
    entry_convention(f);
    guest_call_cdecl(gfn::anim_fighter_set, {f, 13, 29});
    const guest_addr h = thrower(f);
    guest_st32(f + FR_VEL_Y, DROP_SPEED);
    guest_st32(f + FR_ACC_Y, FLIB_GRAVITY_BITS);
    guest_st32(f + FR_VEL_X, 0);
    guest_st32(f + FR_ACC_X, 0);
    const float dx = guest_ldf32(K_DROP_DX);
    const float x = guest_ldf32(h + FR_X);
    guest_stf32(f + FR_X, guest_ld8(h + FR_FACING) != 0 ? x + dx : x - dx);
    guest_stf32(f + FR_Y, guest_ldf32(h + FR_Y) + guest_ldf32(K_DROP_DY));
    guest_st32(f + FR_Z, guest_ld32(h + FR_Z));
    guest_st16(f + FR_STATE_TIMER, DROP_TIMER);
}

GUEST_MODULE_LIST(title_fighters_fstate_throw_functions, "title/fighters/states/fstate_throw",
                  TITLE_FSTATE_THROW_FUNCTIONS);
GUEST_MODULE_LIST(title_fighters_fstate_throw_at_functions, "title/fighters/states/fstate_throw",
                  TITLE_FSTATE_THROW_AT_FUNCTIONS);
