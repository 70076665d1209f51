// Fighter 2: the later steps of the super grab's throw, one second
// sub-state each: turn in the air, slam, jump, toss, catch again, dive,
// slam into the floor and hop back with the release attack.
#include "title/fighters/fighter02/fighter02.h"

#include <bit>

#include "runtime/core/insn_helpers.h"
#include "title/fighters/fighter02/fighter02_throw_parts.h"
#include "title/fighters/frame/frame.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

enum : uint32_t {
    DIVE_VY = 0xC0CDB6DB, // -6.428571
    DIVE_AY = 0xBF9A4925, // -1.2053572
    JUMP_VX = 0x41055555, // 8.333333
    JUMP_VY = 0x41E76DB7, // 28.928572
    JUMP_AY = 0xBFAB6DB7, // -1.3392857
    TOSS_VY = 0x422B6DB7, // 42.857143
    TOSS_AY = 0xBF092492, // -0.53571427
    BACK_VX = 0x40D55555, // 6.6666665
    BACK_AX = 0x3DD55555, // 0.104166664
    BACK_VY = 0x419A4925, // 19.285715
    BACK_AY = 0xBF2B6DB7, // -0.66964287
};

// Turns round: the display word flips and the facing byte follows it.
static void turn(guest_addr f)
{
    guest_lock_xor16(f + FM_DISPLAY_FACING, 1);
    guest_st8(f + FM_FACING, guest_ld8(f + FM_DISPLAY_FACING));
}

// The shift here follows the display word, not the facing byte.
static void facing_shift(guest_addr f)
{
    const double k = image_f32(F02_THROW_SHIFT);
    fighter_add_f32(f + FM_X, guest_ld16(f + FM_DISPLAY_FACING) != 0 ? k : -k);
}

static bool take_tag(guest_addr f)
{
    if (guest_ld8(f + FM_TAG) == 0)
        return false;
    guest_st8(f + FM_TAG, 0);
    return true;
}

// Debris at the target's x on the fighter's floor.
static void floor_debris(guest_addr f, bool with_limited)
{
    const guest_addr t = guest_ld32(f + FM_LINK);
    FighterStackFloats at({std::bit_cast<float>(guest_ld32(t + FM_X)), std::bit_cast<float>(guest_ld32(f + FM_FLOOR))});
    guest_call_cdecl(gfn::effect_spawn_limited_b, {at.addr(), 1});
    if (with_limited)
        guest_call_cdecl(gfn::effect_spawn_limited, {f, at.addr(), 4, 0x7E});
}

GUEST_FUNCTION(fighter02_throw_turn_97)
{
    const guest_addr f = guest_arg32(0);
    if (!fighter_anim_step(f))
        return;
    fighter_sub_next(f, FM_SUB2);
    guest_st8(f + F02_MASH, 0);
    turn(f);
    fighter_anim_set(f, F02_GRAB_GROUP, 58);
}

GUEST_FUNCTION(fighter02_anim_next_103)
{
    const guest_addr f = guest_arg32(0);
    if (!fighter_anim_step(f))
        return;
    fighter_sub_next(f, FM_SUB2);
    guest_st8(f + F02_MASH, 0);
    fighter_anim_set(f, F02_GRAB_GROUP, 44);
}

GUEST_FUNCTION(fighter02_throw_dive_104)
{
    const guest_addr f = guest_arg32(0);
    if (!fighter_anim_step(f))
        return;
    fighter_sub_next(f, FM_SUB2);
    guest_st32(f + FM_VX, 0);
    guest_st32(f + FM_AX, 0);
    guest_st32(f + FM_VY, DIVE_VY);
    guest_st32(f + FM_AY, DIVE_AY);
    fighter_anim_set(f, F02_GRAB_GROUP, 45);
}

GUEST_FUNCTION(fighter02_slam_hit_98)
{
    const guest_addr f = guest_arg32(0);
    if (fighter_anim_step(f)) {
        fighter_sub_next(f, FM_SUB2);
        facing_shift(f);
        fighter_anim_set(f, F02_GRAB_GROUP, 59);
        return;
    }
    if (!take_tag(f))
        return;
    f02_camera_effect_1();
    guest_call_cdecl(gfn::sound_play_hit48_on_target, {f});
    f02_throw_link(f);
    f02_attack_pair(f, 81);
    floor_debris(f, false);
    guest_call_cdecl(gfn::sound_play_at_object, {f, 73});
    guest_call_cdecl(gfn::hit_apply_attacker_entry, {f});
}

GUEST_FUNCTION(fighter02_throw_jump_99)
{
    const guest_addr f = guest_arg32(0);
    fighter_anim_step(f);
    if (!take_tag(f))
        return;
    fighter_sub_next(f, FM_SUB2);
    f02_store_forward(f, FM_VX, JUMP_VX);
    guest_st32(f + FM_AX, 0);
    guest_st32(f + FM_VY, JUMP_VY);
    guest_st32(f + FM_AY, JUMP_AY);
}

GUEST_FUNCTION(fighter02_throw_turn_100)
{
    const guest_addr f = guest_arg32(0);
    if (fighter_anim_step(f)) {
        fighter_sub_next(f, FM_SUB2);
        fighter_anim_set(f, F02_GRAB_GROUP, 60);
        return;
    }
    if (guest_ld8(f + FM_TAG) != 0) {
        turn(f);
        guest_st8(f + FM_TAG, 0);
    }
    if (guest_ld8(f + FM_FRAME0) != 0) {
        guest_st8(f + FM_FRAME0, 0);
        facing_shift(f);
    }
}

GUEST_FUNCTION(fighter02_throw_toss_101)
{
    const guest_addr f = guest_arg32(0);
    if (fighter_anim_step(f)) {
        fighter_sub_next(f, FM_SUB2);
        guest_st32(f + FM_VX, 0);
        guest_st32(f + FM_AX, 0);
        guest_st32(f + FM_VY, TOSS_VY);
        guest_st32(f + FM_AY, TOSS_AY);
        fighter_anim_set(f, F02_GRAB_GROUP, 43);
        return;
    }
    if (!take_tag(f))
        return;
    f02_throw_link(f);
    f02_attack_pair(f, 83);
    const guest_addr held = guest_ld32(f + FM_LINK);
    if (held != 0)
        guest_st8(held + FM_RELEASE, 0x11);
}

// Flies until the target is within reach (strictly), then grabs again.
GUEST_FUNCTION(fighter02_air_regrab_102)
{
    const guest_addr f = guest_arg32(0);
    fighter_motion_step(f);
    fighter_anim_step(f);
    const guest_addr t = guest_ld32(f + FM_LINK);
    const double d = (double)guest_ldf32(t + FM_Y) - guest_ldf32(f + FM_Y) - image_f32(F02_CATCH_LIFT);
    if (!(d < image_f32(F02_CATCH_REACH)))
        return;
    fighter_sub_next(f, FM_SUB2);
    guest_st8(f + FM_THROW_ID, 0xCD);
    {
        FighterStackFloats offset(
            {std::bit_cast<float>((uint32_t)F02_GRAB_OFFSET_X), std::bit_cast<float>((uint32_t)F02_GRAB_OFFSET_Y)});
        guest_call_cdecl(gfn::effect_spawn_near_fighter, {f, offset.addr()});
    }
    guest_call_cdecl(gfn::sound_character_play, {f, 5});
    fighter_anim_set(f, F02_GRAB_GROUP, 29);
    guest_call_cdecl(gfn::fighter_grab_connect_3, {f, t});
}

// The tag is the one shown last: it fires before the step.
GUEST_FUNCTION(fighter02_slam_land_105)
{
    const guest_addr f = guest_arg32(0);
    if (take_tag(f)) {
        floor_debris(f, true);
        guest_call_cdecl(gfn::sound_play_at_object, {f, 74});
    }
    if (!fighter_anim_step(f))
        return;
    fighter_sub_next(f, FM_SUB2);
    fighter_anim_set(f, F02_GRAB_GROUP, 14);
}

GUEST_FUNCTION(fighter02_throw_release_106)
{
    const guest_addr f = guest_arg32(0);
    fighter_motion_step(f);
    if (fighter_anim_step(f)) {
        fighter_sub_next(f, FM_SUB2);
        f02_store_backward(f, FM_VX, BACK_VX);
        f02_store_forward(f, FM_AX, BACK_AX);
        guest_st32(f + FM_VY, BACK_VY);
        guest_st32(f + FM_AY, BACK_AY);
        fighter_anim_set(f, F02_GRAB_GROUP, 33);
        return;
    }
    if (!take_tag(f))
        return;
    guest_call_cdecl(gfn::camera_fighter_request, {f, 0, 0});
    const int32_t n = (int8_t)guest_ld8(f + F02_MASH);
    const guest_addr row = F02_SUPER_RELEASE_ROWS + (guest_addr)(2 * n);
    const guest_addr held = guest_ld32(f + FM_LINK);
    if (held != 0)
        guest_st8(held + FM_RELEASE, guest_ld8(row));
    f02_attack_pair(f, guest_ld8(row + 1));
    fighter_super_clear(f);
    guest_st8(f + F02_HIT_VALUE, (uint8_t)(32 + n / 2));
}

GUEST_MODULE_LIST(title_fighters_fighter02_super_throw_functions, "title/fighters/fighter02/super_throw",
                  FIGHTER02_SUPER_THROW_FUNCTIONS);
