#include "title/fighters/states/fstate_ground_stand.h"

#include "title/fighters/states/fstate_ground.h"
#include "title/game/entries/common_effects.h"
#include "title/sound/entries/sound.h"

using namespace fstate;

namespace {

inline constexpr guest_addr K_HOVER_MARGIN = 0x2CFCD4; // f32
inline constexpr guest_addr K_GLIDE_B = 0x2C80A4;      // f32
inline constexpr guest_addr K_GLIDE_A = 0x2CFD08;      // f32

enum : guest_addr {
    FR_Y_SCRATCH = 100,     // f32
    FR_ANIM_WORD = 360,     // u16: variant low, animation high
    FR_ENDING_511 = 511,    // u8
    FR_STAY_STANDING = 524, // u8: bit 7
    FR_IDLE_REQUEST = 688,  // u8
};

enum : uint32_t {
    ANIM_IDLE_POSE = 0x1803, // animation 24, variant 3
    MATCH_PHASE_LATE = 6,
    FSTATE_LATE_MATCH = 22,
    HANDLER_SLOT_CHAR = 24,
    VOICE_DASH = 43,
    BOUNCE_PENDING = 0x80,
};

enum : uint8_t {
    CHAR_STAND_HOOK = 11,
};

// Calls a routine that takes the fighter in a register, keeping ESI.
uint32_t call_in(uint32_t GuestCpuState::*reg, GuestEntry e, guest_addr f)
{
    GuestCpuState* c = guest_cpu();
    const uint32_t esi = c->esi;
    c->*reg = f;
    const uint32_t r = guest_call(e, GUEST_CONV_REGISTER, {});
    guest_cpu()->esi = esi;
    return r;
}

bool hovering(guest_addr f)
{
    return guest_ldf32(f + FR_FLOOR) + guest_ldf32(K_HOVER_MARGIN) > guest_ldf32(f + FR_Y);
}

void hold_hover(guest_addr f)
{
    if (guest_ld8(f + FR_SAVED_FLOOR_ON) != 0 && hovering(f))
        guest_st32(f + FR_Y, guest_ld32(f + FR_SAVED_Y));
}

void idle_step(guest_addr f)
{
    if (anim_step_ended(f))
        call_in(&GuestCpuState::eax, gfn::fighter_stand_character_hook, f);
}

} // namespace

GUEST_FUNCTION(fighter_state_stand)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(MATCH_PHASE_BYTE) >= MATCH_PHASE_LATE && (guest_ld8(f + FR_STAY_STANDING) & 0x80) == 0) {
        guest_st8(f + FR_STAY_STANDING, 0);
        enter(f, FSTATE_LATE_MATCH);
        return;
    }
    if ((call_in(&GuestCpuState::esi, gfn::fighter_stand_try_chain, f) & 0xFF) != 0) {
        hold_hover(f);
        return;
    }
    const bool idle_pose = guest_ld16(f + FR_ANIM_WORD) == ANIM_IDLE_POSE;
    if (idle_pose) {
        if (anim_step_ended(f))
            guest_call_cdecl(gfn::anim_fighter_set, {f, 0, 0});
    } else {
        idle_step(f);
        if (guest_ld8(f + FR_TIMED_MODE) != 0)
            idle_step(f);
    }
    if (guest_ld8(f + FR_IDLE_REQUEST) != 0) {
        hold_hover(f);
        guest_call_cdecl(gfn::anim_fighter_set, {f, 24, 3});
    }
    if (guest_ld16(f + FR_ANIM_WORD) != ANIM_IDLE_POSE && guest_ld8(f + FR_SAVED_FLOOR_ON) != 0) {
        call_in(&GuestCpuState::ecx, gfn::fighter_stand_bob, f);
        if (guest_ld8(f + FR_TIMED_MODE) != 0)
            call_in(&GuestCpuState::ecx, gfn::fighter_stand_bob, f);
        if (hovering(f)) {
            // The floor test runs at the hover height; y comes back after.
            guest_st32(f + FR_Y_SCRATCH, guest_ld32(f + FR_Y));
            guest_st32(f + FR_Y, guest_ld32(f + FR_SAVED_Y));
            guest_call_cdecl(gfn::fighter_face_and_neutral_if_off_floor, {f});
            guest_st32(f + FR_Y, guest_ld32(f + FR_Y_SCRATCH));
            return;
        }
    }
    if (guest_ld8(f + FR_CHARACTER) == CHAR_STAND_HOOK)
        handler(f, HANDLER_SLOT_CHAR);
    guest_call_cdecl(gfn::fighter_face_and_neutral_if_off_floor, {f});
}

GUEST_FUNCTION(fighter_state_jump_takeoff)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_GROUND, GROUND_STANDING);
    if (al_of(gfn::fighter_try_guard, f))
        return;
    if (guest_ld8(f + FR_FRAME_TAG) != 0) {
        guest_call_cdecl(gfn::anim_fighter_step, {f});
        if ((guest_ld8(f + FR_FRAME_TAG) & 0x0F) != 0)
            return;
    }
    guest_st8(f + FR_STEP, (uint8_t)(guest_ld8(f + FR_STEP) + 1));
    guest_st8(f + FR_AIR_JUMPS, 0);
    guest_st8(f + FR_GROUND, GROUND_AIRBORNE);
    guest_call_cdecl(gfn::fighter_set_state, {f, FSTATE_AIR_NEUTRAL});
    guest_call_cdecl(gfn::fighter_state_jump, {f});
}

GUEST_FUNCTION(fighter_state_move_end)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_STEP, (uint8_t)(guest_ld8(f + FR_STEP) + 1));
    guest_st8(f + FR_ENDING_511, 8);
    guest_st8(f + FR_HIT_433, 0);
    guest_st8(f + FR_RECOVERY, 1);
    const uint8_t variant = guest_ld8(f + FR_TRAVEL);
    if ((variant & 0x80) != 0) {
        guest_st8(f + FR_ENDING_511, 4);
        guest_st8(f + FR_GROUND, GROUND_STANDING);
        if (anim_step_ended(f)) {
            guest_call_cdecl(gfn::fighter_end_action, {f});
            guest_call_cdecl(gfn::sound_fighter_voice_stop, {f, VOICE_DASH});
        }
        return;
    }
    guest_st8(f + FR_STEP, (uint8_t)(guest_ld8(f + FR_STEP) + 1));
    guest_call_cdecl(gfn::fighter_face_opponent, {f});
    float vx = guest_ldf32(variant != 0 ? K_GLIDE_B : K_GLIDE_A);
    if (guest_ld8(f + FR_FACING) != 0)
        vx = -vx;
    guest_stf32(f + FR_VEL_X, vx);
    guest_call_cdecl(gfn::fighter_state_end_on_anim_move, {f});
}

GUEST_FUNCTION(fighter_state_guard)
{
    const guest_addr f = guest_arg32(0);
    if ((guest_ld8(f + FR_GUARD_ALLOWANCE) & BOUNCE_PENDING) != 0 && guest_ld8(f + FR_GUARD_ANIM) != 0) {
        call_in(&GuestCpuState::esi, gfn::fighter_spawn_contact_spark, f);
        return;
    }
    const bool down = (guest_ld8(f + FR_INPUT_HELD_HI) & INPUT_HI_DOWN) != 0;
    if (guest_ld8(f + FR_GROUND) == GROUND_CROUCHING) {
        if (!down) {
            guest_st8(f + FR_GROUND, GROUND_STANDING);
            guest_call_cdecl(gfn::anim_fighter_set, {f, 5, 1});
        }
    } else if (down) {
        guest_st8(f + FR_GROUND, GROUND_CROUCHING);
        guest_call_cdecl(gfn::anim_fighter_set, {f, 5, 5});
    }
    guest_call_cdecl(gfn::anim_fighter_step, {f});
    const uint8_t countdown = guest_ld8(f + FR_GUARD_ANIM);
    if (countdown != 0) {
        guest_st8(f + FR_GUARD_ANIM, (uint8_t)(countdown - 1));
        return;
    }
    if (al_of(gfn::fighter_enter_if_876, f))
        return;
    if (al_of(gfn::fighter_try_state_from_attack, f)) {
        const uint8_t p = guest_ld8(f + FR_STEP);
        enter(f, FSTATE_AIR_GUARD);
        guest_call_cdecl(gfn::effect_spawn_set_b, {f + FR_X, 0});
        guest_st8(f + FR_STEP, p);
        return;
    }
    if (guest_call_cdecl(gfn::fighter_try_state34, {f}) != 0 || al_of(gfn::fighter_start_normal_attack, f))
        return;
    if (al_of(gfn::fighter_try_jump, f)) {
        const uint8_t p = guest_ld8(f + FR_STEP);
        enter(f, FSTATE_AIR_GUARD);
        guest_st8(f + FR_STEP, p);
        return;
    }
    if (al_of(gfn::fighter_guard_held_test, f))
        return;
    guest_st8(f + FR_STEP, 2);
    const uint8_t v = guest_ld8(f + FR_GROUND) == GROUND_CROUCHING ? 6 : 2;
    guest_st8(f + FR_ANIM_INDEX, v);
    guest_call_cdecl(gfn::anim_fighter_set, {f, 5, v});
}

GUEST_MODULE_LIST(title_fighters_fstate_stand_functions, "title/fighters/states/fstate_ground_stand",
                  TITLE_FSTATE_STAND_FUNCTIONS);
