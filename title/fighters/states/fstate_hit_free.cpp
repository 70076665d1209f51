#include "title/fighters/states/fstate_hit_free.h"

#include "title/core/records.h"
#include "title/fighters/states/fstate_hit_steps.h"
#include "title/fighters/states/fstate_input.h"
#include "title/game/entries/fighter_library.h"

namespace {

enum : uint32_t {
    FS_ANIM_MARK = 345, // u8: 255 while the state runs
    ATTACK_TIME = 40,
    ATTACK_BUTTONS = 0x0360,
    MATCH_PHASE_OVER = 5,
    PHASE_STAND = 1,
    PHASE_CROUCH = 2,
    PHASE_JUMP = 3,
    PHASE_ATTACK = 4,
    PHASE_KNOCKBACK = 5,
    PHASE_WALK = 6,
};

void slot(guest_addr f, uint32_t n)
{
    guest_call_indirect(guest_ld32(FSTATE_FREE_SLOTS + 4 * n), GUEST_CONV_CDECL, {f});
}

uint16_t input(guest_addr f) { return guest_ld16(f + FR_INPUT_HELD); }
bool computer(guest_addr f) { return guest_ld8(f + FR_COMPUTER) != 0; }
void face(guest_addr f) { guest_call_cdecl(gfn::fighter_face_opponent, {f}); }

void set_phase(guest_addr f, uint8_t phase)
{
    guest_st8(f + FS_MOVE_STEP, phase);
    guest_st8(f + FS_SUB_STEP, 0);
}

bool try_attack(guest_addr f)
{
    if (guest_ld8(f + FR_GROUND) == GROUND_AIRBORNE && guest_ldf32(f + FR_Y) <= guest_ldf32(f + FR_FLOOR))
        return false;
    if (computer(f)) {
        const uint32_t back = 1u << (guest_ld8(f + FR_FACING) & 31);
        if ((guest_ld8(f + FR_EDGE_CONTACT) & back) == 0)
            return false;
    } else if ((guest_ld16(f + FR_INPUT_PRESSED) & ATTACK_BUTTONS) == 0) {
        return false;
    }
    slot(f, FSTATE_FREE_SLOT_ATTACK);
    return true;
}

// Landing of a jump or an air attack.
void land(guest_addr f)
{
    guest_stf32(f + FR_Y, guest_ldf32(f + FR_FLOOR));
    slot(f, FSTATE_FREE_SLOT_STAND);
    face(f);
    guest_call_cdecl(gfn::fighter_spawn_floor_impact, {f});
}

void knockback_body(guest_addr f)
{
    fs_motion_step(f);
    fs_contact_sound_step(f);
    if (!(fs_below(fs_vy(f)) && fs_reached_floor(f)))
        return;
    guest_stf32(f + FR_Y, guest_ldf32(f + FR_FLOOR));
    slot(f, FSTATE_FREE_SLOT_STAND);
    guest_call_cdecl(gfn::fighter_update_hit_counter, {f});
}

} // namespace

GUEST_FUNCTION(fighter_state_free_control)
{
    const guest_addr f = guest_arg32(0);
    const int16_t left = (int16_t)(guest_ld16(f + FS_TIMER_A) - 1);
    guest_st16(f + FS_TIMER_A, (uint16_t)left);
    if (left > 0 && guest_ld8(guest_ld32(MATCH_RECORD_PTR)) < MATCH_PHASE_OVER) {
        guest_st8(f + FR_DISPLAY_ACTIVE, 0);
        guest_st8(f + FS_ANIM_MARK, 255);
        guest_st32(f + FR_BOX_SET, FSTATE_FREE_BOX_SET);
        guest_call_indirect(guest_ld32(FSTATE_FREE_PHASES + 4 * (uint32_t)guest_ld8(f + FS_MOVE_STEP)),
                            GUEST_CONV_CDECL, {f});
        return;
    }
    guest_st8(f + FR_DISPLAY_ACTIVE, 1);
    guest_st8(f + FS_ANIM_MARK, 0);
    if (guest_ld8(f + FR_GROUND) == GROUND_AIRBORNE)
        guest_call_cdecl(gfn::fighter_face_and_neutral, {f});
    else
        guest_call_cdecl(gfn::fighter_end_action, {f});
}

GUEST_FUNCTION(fighter_free_try_attack) { guest_cpu()->eax = try_attack(guest_cpu()->edx) ? 1 : 0; }

GUEST_FUNCTION(fighter_free_phase_stand)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_GROUND, GROUND_STANDING);
    set_phase(f, PHASE_STAND);
}

GUEST_FUNCTION(fighter_free_phase_crouch)
{
    const guest_addr f = guest_arg32(0);
    set_phase(f, PHASE_CROUCH);
    guest_st8(f + FR_GROUND, GROUND_CROUCHING);
}

GUEST_FUNCTION(fighter_free_phase_walk)
{
    const guest_addr f = guest_arg32(0);
    set_phase(f, PHASE_WALK);
    guest_st8(f + FR_GROUND, GROUND_STANDING);
}

GUEST_FUNCTION(fighter_free_phase_jump)
{
    const guest_addr f = guest_arg32(0);
    set_phase(f, PHASE_JUMP);
    guest_st8(f + FR_JUMP_PHASE, 0);
    guest_st8(f + FR_GROUND, GROUND_AIRBORNE);
    const uint16_t rel = guest_ld16(f + FR_INPUT_REL);
    const int8_t dir = (rel & INPUT_HORIZONTAL) == 0 ? -1 : (rel & INPUT_FORWARD) != 0 ? 0 : 1;
    guest_st8(f + FR_TRAVEL, (uint8_t)dir);
    const guest_addr r = FSTATE_FREE_JUMPS + (guest_addr)(8 * dir);
    const float fy = guest_ldf32(FSTATE_JUMP_SCALE_Y), fx = guest_ldf32(FSTATE_MOVE_SCALE_X);
    guest_stf32(f + FR_VEL_Y, (int16_t)guest_ld16(r) * fy);
    guest_stf32(f + FR_ACC_Y, (int16_t)guest_ld16(r + 2) * fy);
    float vx = (int16_t)guest_ld16(r + 4) * fx, ax = (int16_t)guest_ld16(r + 6) * fx;
    if (guest_ld8(f + FR_FACING) != 0) {
        vx = -vx;
        ax = -ax;
    }
    guest_stf32(f + FR_VEL_X, vx);
    guest_stf32(f + FR_ACC_X, ax);
}

GUEST_FUNCTION(fighter_free_phase_attack)
{
    const guest_addr f = guest_arg32(0);
    const bool air = guest_ld8(f + FR_GROUND) == GROUND_AIRBORNE;
    if (air) {
        guest_st8(f + FR_POSTURE, 1);
    } else {
        guest_stf32(f + FR_Y, guest_ldf32(f + FR_FLOOR));
        guest_st8(f + FR_POSTURE, 0);
    }
    set_phase(f, PHASE_ATTACK);
    guest_st16(f + FS_TIMER_B, ATTACK_TIME);
    if (!air)
        guest_st8(f + FR_GROUND, (input(f) & INPUT_DOWN) != 0 ? GROUND_CROUCHING : GROUND_STANDING);
}

GUEST_FUNCTION(fighter_free_knockback_init)
{
    const guest_addr f = guest_arg32(0);
    guest_st32(f + FR_VEL_X, guest_ld32(f + FS_LAUNCH_VX));
    guest_st32(f + FR_VEL_Y, guest_ld32(f + FS_LAUNCH_VY));
    set_phase(f, PHASE_KNOCKBACK);
    guest_stf32(f + FR_ACC_X, 0.0f);
    guest_st32(f + FR_ACC_Y, FS_HEAVY_GRAVITY_BITS);
    knockback_body(f);
}

GUEST_FUNCTION(fighter_free_stand_body)
{
    const guest_addr f = guest_arg32(0);
    face(f);
    if (try_attack(f))
        return;
    const uint16_t p = input(f);
    if ((p & INPUT_UP) != 0)
        slot(f, FSTATE_FREE_SLOT_JUMP);
    else if ((p & INPUT_DOWN) != 0)
        slot(f, FSTATE_FREE_SLOT_CROUCH);
    else if ((p & INPUT_HORIZONTAL) != 0 || computer(f))
        slot(f, FSTATE_FREE_SLOT_WALK);
}

GUEST_FUNCTION(fighter_free_crouch_body)
{
    const guest_addr f = guest_arg32(0);
    face(f);
    if (try_attack(f))
        return;
    const uint16_t p = input(f);
    if ((p & INPUT_UP) != 0)
        slot(f, FSTATE_FREE_SLOT_JUMP);
    else if ((p & INPUT_DOWN) == 0)
        slot(f, FSTATE_FREE_SLOT_STAND);
}

GUEST_FUNCTION(fighter_free_jump_body)
{
    const guest_addr f = guest_arg32(0);
    guest_call_cdecl(gfn::fighter_air_motion, {f});
    if (try_attack(f))
        return;
    if (fs_reached_floor(f))
        land(f);
}

GUEST_FUNCTION(fighter_free_attack_body)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FR_POSTURE) != 0) {
        guest_call_cdecl(gfn::fighter_air_motion, {f});
        if (fs_reached_floor(f))
            land(f);
        return;
    }
    const int16_t left = (int16_t)(guest_ld16(f + FS_TIMER_B) - 1);
    guest_st16(f + FS_TIMER_B, (uint16_t)left);
    if (left > 0)
        return;
    slot(f, (input(f) & INPUT_DOWN) != 0 ? FSTATE_FREE_SLOT_CROUCH : FSTATE_FREE_SLOT_STAND);
}

GUEST_FUNCTION(fighter_free_knockback_body) { knockback_body(guest_arg32(0)); }

GUEST_FUNCTION(fighter_free_walk_body)
{
    const guest_addr f = guest_arg32(0);
    face(f);
    if (try_attack(f))
        return;
    const uint16_t p = input(f);
    if ((p & INPUT_UP) != 0) {
        slot(f, FSTATE_FREE_SLOT_JUMP);
        return;
    }
    if ((p & INPUT_DOWN) != 0) {
        slot(f, FSTATE_FREE_SLOT_CROUCH);
        return;
    }
    if (computer(f)) {
        guest_st8(f + FR_TRAVEL, 1);
        return;
    }
    guest_st8(f + FR_TRAVEL, (guest_ld16(f + FR_INPUT_REL) & INPUT_BACK) != 0 ? 1 : 0);
    if ((p & INPUT_HORIZONTAL) == 0)
        slot(f, FSTATE_FREE_SLOT_STAND);
}

GUEST_MODULE_LIST(title_fighters_fstate_free_functions, "title/fighters/states/fstate_hit_free",
                  TITLE_FSTATE_FREE_FUNCTIONS);
