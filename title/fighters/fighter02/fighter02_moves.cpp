// Fighter 2: the moving-attack family (a state that moves the fighter and
// hands the frame to one of four bodies by button kind and stance) and the
// jump family (two air states over two jump bodies, one with a dive and a
// turn), and the two switches on the selector byte that lead into them.
#include "title/fighters/fighter02/fighter02.h"

#include "runtime/core/insn_helpers.h"
#include "title/fighters/frame/frame.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

enum : uint32_t {
    DIVE_VX = 0x4162AAAB,      // 14.166667
    DIVE_VX_BACK = 0xC162AAAB, // -14.166667
    DIVE_VY = 0xC1892492,      // -17.142857
    DIVE_AY = 0xBF092492,      // -0.5357143
};

static void end_action(guest_addr f) { guest_call_cdecl(gfn::fighter_end_action, {f}); }
static void face_and_neutral(guest_addr f) { guest_call_cdecl(gfn::fighter_face_and_neutral, {f}); }
static void sound(guest_addr f, uint32_t n) { guest_call_cdecl(gfn::sound_play_at_object, {f, n}); }

static void camera_effect_1()
{
    guest_st8(F02_CAMERA_EFFECT, 1);
    guest_st8(F02_CAMERA_RESTART, 1);
}

static void flip_display_facing(guest_addr f) { guest_lock_xor16(f + FM_DISPLAY_FACING, 1); }

// Acts on a frame mark when it is set, clearing it.
static bool take_mark(guest_addr f, uint32_t mark)
{
    if (guest_ld8(f + mark) == 0)
        return false;
    guest_st8(f + mark, 0);
    return true;
}

// The strong attacks' swing sound on frame byte 11.
static void strong_swing(guest_addr f)
{
    if (guest_ld8(f + FM_BUTTON) == 2 && guest_ld8(f + FM_FRAME11) != 0) {
        sound(f, 22);
        guest_st8(f + FM_FRAME11, 0);
    }
}

static void landing_check(guest_addr f)
{
    if ((guest_call_cdecl(gfn::fighter_reached_floor, {f}) & 0xFF) != 0)
        guest_call_cdecl(gfn::fighter_land, {f});
}

// ---- Moving attacks ------------------------------------------------------------------

GUEST_FUNCTION(fighter02_move_variant_8)
{
    const guest_addr f = guest_cpu()->esi;
    const uint8_t strength = guest_ld8(f + FM_BUTTON);
    const uint8_t sub = guest_ld8(f + FM_SUB);
    if (strength >= 3 || (strength == 0 && sub >= 2))
        return;
    if (fighter_anim_step(f)) {
        end_action(f);
        return;
    }
    if (strength == 0 && sub == 1) {
        if (take_mark(f, FM_FRAME17)) {
            camera_effect_1();
            sound(f, 44);
        }
        if (take_mark(f, FM_TAG))
            flip_display_facing(f);
    } else if (strength == 2) {
        // The step repeats on every frame that carries the tag.
        if (guest_ld8(f + FM_TAG) != 0)
            fighter_add_f32(f + FM_X, fighter_mirror(f, image_f32(F02_MOVE_STEP_X)));
        strong_swing(f);
    }
}

GUEST_FUNCTION(fighter02_move_variant_9)
{
    const guest_addr f = guest_cpu()->esi;
    if (fighter_anim_step(f)) {
        end_action(f);
        return;
    }
    strong_swing(f);
}

GUEST_FUNCTION(fighter02_move_variant_10)
{
    const guest_addr f = guest_cpu()->esi;
    const uint8_t strength = guest_ld8(f + FM_BUTTON);
    if (strength >= 3)
        return;
    if (fighter_anim_step(f))
        end_action(f);
    if (strength != 2)
        return;
    // The voice once per move, when the attack has made contact.
    if (guest_ld8(f + F02_VOICE_ONCE) == 0 && guest_ld8(f + FM_CONTACT) != 0) {
        guest_st8(f + F02_VOICE_ONCE, 1);
        guest_call_cdecl(gfn::sound_character_play, {f, 4});
    }
    if (take_mark(f, FM_FRAME17))
        fighter_arm(f, 25);
}

GUEST_FUNCTION(fighter02_move_variant_11)
{
    const guest_addr f = guest_cpu()->esi;
    if (fighter_anim_step(f))
        end_action(f);
    strong_swing(f);
}

GUEST_FUNCTION(fighter02_move_body_12)
{
    const guest_addr f = guest_arg32(0);
    fighter_motion_step(f);
    guest_call_cdecl(gfn::fighter_x_brake_stop, {f});
    const bool crouching = guest_ld8(f + FM_GROUND) == 1;
    GuestEntry variant;
    if (guest_ld8(f + FM_KIND) == 1)
        variant = crouching ? gfn::fighter02_move_variant_11 : gfn::fighter02_move_variant_10;
    else
        variant = crouching ? gfn::fighter02_move_variant_9 : gfn::fighter02_move_variant_8;
    fighter_call_esi(variant, f);
}

GUEST_FUNCTION(fighter02_move_state_19)
{
    const guest_addr f = guest_arg32(0);
    guest_call_cdecl(gfn::fighter_spawn_ground_trail, {f});
    guest_call_cdecl(gfn::fighter02_move_body_12, {f});
}

// ---- Jumps -----------------------------------------------------------------------------

// The dive: launched down and forward on frame byte 17.
GUEST_FUNCTION(fighter02_dive_start_13)
{
    const guest_addr f = guest_cpu()->esi;
    fighter_anim_step(f);
    if (!take_mark(f, FM_FRAME17))
        return;
    fighter_sub_next(f, FM_SUB2);
    guest_st32(f + FM_VX, DIVE_VX);
    guest_st32(f + FM_AX, 0);
    guest_st32(f + FM_VY, DIVE_VY);
    guest_st32(f + FM_AY, DIVE_AY);
    if (!fighter_facing(f))
        guest_st32(f + FM_VX, DIVE_VX_BACK);
}

GUEST_FUNCTION(fighter02_dive_land_14)
{
    const guest_addr f = guest_cpu()->esi;
    fighter_anim_step(f);
    if ((guest_call_cdecl(gfn::fighter_reached_floor, {f}) & 0xFF) == 0)
        return;
    fighter_sub_next(f, FM_SUB2);
    fighter_stop_motion(f);
    camera_effect_1();
    sound(f, 44);
    guest_st8(f + FM_GROUND, 0);
    fighter_anim_set(f, 11, 9);
}

GUEST_FUNCTION(fighter02_turn_body_15)
{
    const guest_addr f = guest_cpu()->esi;
    if (fighter_anim_step(f)) {
        flip_display_facing(f);
        end_action(f);
    } else if (take_mark(f, FM_TAG)) {
        flip_display_facing(f);
    }
}

static void plain_jump(guest_addr f)
{
    if (fighter_anim_step(f))
        face_and_neutral(f);
    landing_check(f);
}

static void jump_body_16(guest_addr f)
{
    const uint8_t strength = guest_ld8(f + FM_BUTTON);
    const uint8_t sub = guest_ld8(f + FM_SUB);
    switch (strength) {
    case 0:
        if (sub == 0) {
            plain_jump(f);
        } else if (sub == 1) {
            if (fighter_anim_step(f)) {
                face_and_neutral(f);
                fighter_anim_set(f, 1, 12);
            }
            landing_check(f);
        } else if (sub == 2) {
            static const GuestEntry dive[] = {gfn::fighter02_dive_start_13, gfn::fighter02_dive_land_14,
                                              gfn::fighter02_turn_body_15};
            const uint8_t sub2 = guest_ld8(f + FM_SUB2);
            if (sub2 < 3)
                fighter_call_esi(dive[sub2], f);
        }
        return;
    case 1:
        plain_jump(f);
        return;
    case 2:
        if (sub == 0) {
            plain_jump(f);
            return;
        }
        if (sub == 1)
            fighter_anim_step(f);
        landing_check(f);
        return;
    default:
        return;
    }
}

GUEST_FUNCTION(fighter02_jump_body_16)
{
    GuestCpuState* c = guest_cpu();
    const guest_addr f = c->eax;
    const uint32_t saved = c->esi;
    c->esi = f;
    jump_body_16(f);
    guest_cpu()->esi = saved;
}

GUEST_FUNCTION(fighter02_jump_body_17)
{
    const guest_addr f = guest_cpu()->esi;
    const uint8_t strength = guest_ld8(f + FM_BUTTON);
    if (strength == 0) {
        const bool stepped_end = fighter_anim_step(f);
        if (guest_ld8(f + FM_SUB) == 0 && stepped_end)
            face_and_neutral(f);
    } else if (strength <= 2) {
        if (fighter_anim_step(f))
            face_and_neutral(f);
        strong_swing(f);
    }
    landing_check(f);
}

// Runs the jump body of the button kind: kind 1's by a call, the other's by
// the tail jump with the fighter in eax.
static void jump_bodies(guest_addr f)
{
    if (guest_ld8(f + FM_KIND) == 1) {
        fighter_call_esi(gfn::fighter02_jump_body_17, f);
        return;
    }
    guest_cpu()->eax = f;
    guest_call(gfn::fighter02_jump_body_16, GUEST_CONV_REGISTER, {});
}

GUEST_FUNCTION(fighter02_jump_state_18)
{
    const guest_addr f = guest_arg32(0);
    guest_call_cdecl(gfn::fighter_air_motion, {f});
    guest_call_cdecl(gfn::fighter_jump_apex, {f});
    jump_bodies(f);
}

GUEST_FUNCTION(fighter02_air_normal_state)
{
    const guest_addr f = guest_arg32(0);
    guest_call_cdecl(gfn::fighter_air_brake, {f});
    guest_call_cdecl(gfn::fighter_air_steer, {f});
    guest_call_cdecl(gfn::fighter_air_motion, {f});
    guest_call_cdecl(gfn::fighter_jump_apex, {f});
    jump_bodies(f);
}

GUEST_FUNCTION(fighter02_switch_7) { fighter_switch_jump(F02_TABLE_SWITCH_7, FM_SELECT); }
GUEST_FUNCTION(fighter02_switch_20) { fighter_switch_jump(F02_TABLE_SWITCH_20, FM_SELECT); }

GUEST_MODULE_LIST(title_fighters_fighter02_move_functions, "title/fighters/fighter02/moves", FIGHTER02_MOVE_FUNCTIONS);
