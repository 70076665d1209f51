// Fighter 2: the attack phases that animate from group 21: one-shot starts
// that arm an attack, grant meter and plant or launch the fighter, walking
// frames steered by the held direction, a fall, and the shot frame.
#include "title/fighters/fighter02/fighter02.h"

#include "runtime/core/insn_helpers.h"
#include "title/effects/entries/projectiles_01_11.h"
#include "title/fighters/frame/frame.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

enum : uint32_t {
    LAUNCH_VY = 0x40CDB6DB, // 6.4285712
    LAUNCH_AY = 0xBF4DB6DB, // -0.8035714
    FAST = 0x40555555,      // 3.3333333
    FAST_BACK = 0xC0555555,
    SLOW = 0x40200000, // 2.5
    SLOW_BACK = 0xC0200000,
};
static const uint8_t ATTACK_GROUP = 21;
static const uint32_t ATTACK_VOICE = 3;
static const uint8_t DIR_HIGH_FORWARD = 0x04, DIR_HIGH_BACK = 0x08;

static void meter(guest_addr f, uint32_t n) { guest_call_cdecl(gfn::fighter_meter_gain, {f, n}); }
static void voice(guest_addr f, uint32_t n) { guest_call_cdecl(gfn::sound_character_play, {f, n}); }

static bool computer(guest_addr f) { return guest_ld8(f + FM_COMPUTER) != 0; }

// The direction word a move steers by: a player's live input, a computer's
// copy latched at the move's start.
static guest_addr steering_word(guest_addr f) { return computer(f) ? f + (uint32_t)FM_WORK : f + (uint32_t)F02_HELD; }

// ---- Ground starts ----------------------------------------------------------------------

GUEST_FUNCTION(fighter02_attack_start_32)
{
    const guest_addr f = guest_arg32(0);
    fighter_sub_next(f, FM_SUB2);
    fighter_arm(f, 50);
    meter(f, 8);
    fighter_landing_reset(f);
    voice(f, ATTACK_VOICE);
    fighter_anim_set(f, ATTACK_GROUP, 0);
}

GUEST_FUNCTION(fighter02_attack_start_35)
{
    const guest_addr f = guest_arg32(0);
    fighter_sub_next(f, FM_SUB2);
    fighter_arm(f, 51);
    fighter_landing_reset(f);
    meter(f, 8);
    voice(f, ATTACK_VOICE);
    fighter_anim_set(f, ATTACK_GROUP, 2);
}

// Entered at the voice call of the start above: the voice index is the word
// on top of the stack, four argument words beneath it, then the saved esi.
GUEST_FUNCTION(fighter02_attack_start_36)
{
    GuestCpuState* c = guest_cpu();
    const guest_addr f = c->esi;
    const uint32_t index = guest_ld32(c->esp);
    voice(f, index);
    fighter_anim_set(f, ATTACK_GROUP, 2);
    fighter_unwind_frame(20);
}

GUEST_FUNCTION(fighter02_attack_start_40)
{
    const guest_addr f = guest_arg32(0);
    fighter_sub_next(f, FM_SUB);
    fighter_arm(f, 48);
    meter(f, 6);
    fighter_landing_reset(f);
    fighter_anim_set(f, ATTACK_GROUP, (uint8_t)(4 + guest_ld8(f + FM_CMD_STRENGTH)));
}

// ---- Jumping starts -----------------------------------------------------------------------

// Toward the held direction, by the display facing; with none held, forward
// when the display faces (non-zero) and back when it does not.
static void jump_attack_start(guest_addr f, uint8_t attack, uint8_t index, uint32_t speed, uint32_t back)
{
    fighter_sub_next(f, FM_SUB2);
    fighter_arm(f, attack);
    meter(f, 8);
    guest_call_cdecl(gfn::fighter_face_opponent, {f});
    guest_st32(f + FM_VY, LAUNCH_VY);
    guest_st32(f + FM_AY, LAUNCH_AY);
    guest_st32(f + FM_AX, 0);
    fighter_anim_set(f, ATTACK_GROUP, index);
    const uint8_t held = guest_ld8(steering_word(f) + 1);
    uint32_t vx;
    if (guest_ld16(f + FM_DISPLAY_FACING) == 0)
        vx = (held & DIR_HIGH_FORWARD) != 0 ? speed : back;
    else
        vx = (held & DIR_HIGH_BACK) != 0 ? back : speed;
    guest_st32(f + FM_VX, vx);
}

GUEST_FUNCTION(fighter02_jump_attack_start_34) { jump_attack_start(guest_arg32(0), 52, 1, FAST, FAST_BACK); }
GUEST_FUNCTION(fighter02_jump_attack_start_38) { jump_attack_start(guest_arg32(0), 53, 3, SLOW, SLOW_BACK); }

// ---- Walking frames -----------------------------------------------------------------------

static void attack_walk(guest_addr f, bool multi_hit, uint32_t speed, uint32_t back)
{
    guest_call_cdecl(gfn::fighter_spawn_ground_trail, {f});
    fighter_motion_x(f);
    if (fighter_anim_step(f)) {
        guest_call_cdecl(gfn::fighter_end_action, {f});
        return;
    }
    if (multi_hit)
        fighter_arm_from_frame(f, FM_FRAME0);
    uint32_t vx = 0;
    if (guest_ld8(f + FM_TAG) != 0) {
        const uint16_t held = guest_ld16(steering_word(f));
        if ((held & F02_DIR_BACK) != 0)
            vx = back;
        else if ((held & F02_DIR_FORWARD) != 0)
            vx = speed;
    }
    guest_st32(f + FM_VX, vx);
}

GUEST_FUNCTION(fighter02_attack_walk_33) { attack_walk(guest_arg32(0), true, FAST, FAST_BACK); }
GUEST_FUNCTION(fighter02_attack_walk_37) { attack_walk(guest_arg32(0), false, SLOW, SLOW_BACK); }

GUEST_FUNCTION(fighter02_air_fall_39)
{
    const guest_addr f = guest_arg32(0);
    if ((guest_call_cdecl(gfn::fighter_reached_floor, {f}) & 0xFF) != 0) {
        guest_call_cdecl(gfn::fighter_land, {f});
        return;
    }
    fighter_motion_step(f);
    fighter_anim_step(f);
}

// The shot: a one-step push on each tagged frame, the attack object on tag 2.
GUEST_FUNCTION(fighter02_shot_state_41)
{
    const guest_addr f = guest_arg32(0);
    fighter_motion_step(f);
    if (fighter_anim_step(f)) {
        guest_call_cdecl(gfn::fighter_end_action, {f});
        return;
    }
    guest_st32(f + FM_VX, 0);
    const int8_t tag = (int8_t)guest_ld8(f + FM_FRAME17);
    if (tag == 0)
        return;
    const int32_t index = (int32_t)guest_ld8(f + FM_CMD_STRENGTH) + 2 * tag;
    const int16_t e = (int16_t)guest_ld16(F02_SHOT_SPEEDS + (guest_addr)(2 * index));
    const double vx = (double)e * (double)image_f32(F02_SHOT_SCALE);
    fighter_set_f32(f + FM_VX, guest_ld16(f + FM_DISPLAY_FACING) == 0 ? -vx : vx);
    if (tag == 2)
        guest_call_cdecl(gfn::fighter02_fxb_spawn_1, {f});
    guest_st8(f + FM_FRAME17, 0);
}

GUEST_MODULE_LIST(title_fighters_fighter02_attack_functions, "title/fighters/fighter02/attacks",
                  FIGHTER02_ATTACK_FUNCTIONS);
