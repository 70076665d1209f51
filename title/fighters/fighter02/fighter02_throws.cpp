// Fighter 2: two grab-and-throw sequences on the second sub-state: a start,
// a grab attempt that connects or misses, a hold, two leaps, a strike that
// gives both records the throw's attack index, and the end.
#include "title/fighters/fighter02/fighter02.h"

#include <bit>

#include "runtime/core/insn_helpers.h"
#include "title/fighters/frame/frame.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

enum : uint32_t {
    GRAB_OFFSET_X = 0xC312AAAB, // -146.66667
    GRAB_OFFSET_Y = 0x432B6DB7, // 171.42857
    LEAP_VX = 0x40A00000,       // 5.0
    LEAP_VX_BACK = 0xC0A00000,
    LEAP_AX = 0xBDD55555, // -0.1041667
    LEAP_AX_BACK = 0x3DD55555,
    LEAP2_VX = 0x40855555, // 4.1666665
    LEAP2_VX_BACK = 0xC0855555,
    LEAP_VY = 0x41892492, // 17.142857
    LEAP_AY = 0xBF2B6DB7, // -0.6696429
};
static const uint8_t GRAB_GROUP = 15;
static const uint32_t GRAB_VOICE = 5;

static void throw_marks(guest_addr f)
{
    guest_st8(f + FM_THROW_MARK, 1);
    guest_st8(f + F02_THROW_MARK_B, 2);
    guest_st8(f + F02_THROW_MARK_C, 2);
}

// The hold and the leaps also keep the thrower from starting actions.
static void throw_marks_held(guest_addr f)
{
    throw_marks(f);
    guest_st8(f + F02_THROW_MARK_D, 3);
}

static void camera_request(guest_addr f, uint32_t a, uint32_t b)
{
    guest_call_cdecl(gfn::camera_fighter_request, {f, a, b});
}

// ---- Starts ------------------------------------------------------------------------------

GUEST_FUNCTION(fighter02_grab_start_42)
{
    const guest_addr f = guest_arg32(0);
    fighter_sub_next(f, FM_SUB2);
    guest_call_cdecl(gfn::fighter_meter_gain, {f, 10});
    fighter_landing_reset(f);
    fighter_anim_set(f, GRAB_GROUP, 8);
}

GUEST_FUNCTION(fighter02_grab_start_49)
{
    const guest_addr f = guest_arg32(0);
    fighter_sub_next(f, FM_SUB2);
    fighter_arm(f, 37);
    guest_call_cdecl(gfn::fighter_meter_gain, {f, 10});
    guest_call_cdecl(gfn::fighter_face_opponent, {f});
    fighter_anim_set(f, GRAB_GROUP, 15);
}

// ---- Grab attempts ------------------------------------------------------------------------

// The connecting grab's last steps: the spark, the hold animation, the link.
static void grab_connect(guest_addr f, guest_addr target, uint8_t anim, uint8_t throw_id)
{
    {
        FighterStackFloats offset(
            {std::bit_cast<float>((uint32_t)GRAB_OFFSET_X), std::bit_cast<float>((uint32_t)GRAB_OFFSET_Y)});
        guest_call_cdecl(gfn::effect_spawn_near_fighter, {f, offset.addr()});
    }
    fighter_anim_set(f, GRAB_GROUP, anim);
    guest_st8(f + FM_THROW_ID, throw_id);
    guest_call_cdecl(gfn::fighter_grab_connect_2, {f, target});
}

GUEST_FUNCTION(fighter02_grab_try_43)
{
    const guest_addr f = guest_arg32(0);
    if (fighter_anim_step(f)) {
        guest_st8(f + FM_SUB2, 8);
        fighter_anim_set(f, GRAB_GROUP, 9);
        return;
    }
    const guest_addr target = guest_call_cdecl(gfn::hit_throw_check_any, {f});
    if (target == 0)
        return;
    fighter_sub_next(f, FM_SUB2);
    camera_request(f, 5, 5);
    guest_call_cdecl(gfn::sound_character_play, {f, GRAB_VOICE});
    grab_connect(f, target, 10, 195);
}

GUEST_FUNCTION(fighter02_grab_try_50)
{
    const guest_addr f = guest_arg32(0);
    if (fighter_anim_step(f)) {
        guest_st8(f + FM_SUB2, 9);
        fighter_set_f32(f + FM_VX, (double)guest_ldf32(f + FM_VX) * image_f32(F02_MISS_SCALE_VX));
        guest_st32(f + FM_AX, 0);
        fighter_set_f32(f + FM_VY, (double)guest_ldf32(f + FM_VY) * image_f32(F02_MISS_SCALE_VY));
        fighter_set_f32(f + FM_AY, (double)guest_ldf32(f + FM_AY) * image_f32(F02_MISS_SCALE_AY));
        fighter_anim_set(f, GRAB_GROUP, 16);
        return;
    }
    const guest_addr target = guest_call_cdecl(gfn::hit_throw_check_any, {f});
    if (target == 0)
        return;
    guest_call_cdecl(gfn::sound_character_play, {f, GRAB_VOICE});
    fighter_sub_next(f, FM_SUB2);
    camera_request(f, 5, 5);
    grab_connect(f, target, 17, 196);
}

// ---- Holds and leaps ----------------------------------------------------------------------

static void throw_hold(guest_addr f, uint8_t anim)
{
    throw_marks_held(f);
    if (!fighter_anim_step(f))
        return;
    fighter_sub_next(f, FM_SUB2);
    guest_st8(f + F02_MASH, 0);
    fighter_anim_set(f, GRAB_GROUP, anim);
}

GUEST_FUNCTION(fighter02_throw_hold_44) { throw_hold(guest_arg32(0), 11); }
GUEST_FUNCTION(fighter02_throw_hold_51) { throw_hold(guest_arg32(0), 18); }

// The first leap: the latched strength's row, turned back once x has passed
// the turning point (whatever the facing).
static void throw_leap_first(guest_addr f, guest_addr rows)
{
    throw_marks_held(f);
    if (!fighter_anim_step(f))
        return;
    fighter_sub_next(f, FM_SUB2);
    const guest_addr row = rows + 12 * f02_button_row(f);
    const double sx = image_f32(F02_LEAP_SCALE_X), sy = image_f32(F02_LEAP_SCALE_Y);
    fighter_set_f32(f + FM_VX, (double)(int32_t)guest_ld32(row) * sx);
    guest_st32(f + FM_AX, 0);
    fighter_set_f32(f + FM_VY, (double)(int32_t)guest_ld32(row + 4) * sy);
    fighter_set_f32(f + FM_AY, (double)(int32_t)guest_ld32(row + 8) * sy);
    if (guest_ldf32(f + FM_X) >= image_f32(F02_LEAP_TURN_X))
        fighter_set_f32(f + FM_VX, -(double)guest_ldf32(f + FM_VX));
    fighter_anim_set(f, GRAB_GROUP, 12);
}

GUEST_FUNCTION(fighter02_throw_leap_45) { throw_leap_first(guest_arg32(0), F02_LEAP_ROWS_FIRST); }
GUEST_FUNCTION(fighter02_throw_leap_52) { throw_leap_first(guest_arg32(0), F02_LEAP_ROWS_SECOND); }

static void throw_leap_second(guest_addr f, uint32_t vx, uint32_t vx_back, uint32_t ax, uint32_t ax_back)
{
    throw_marks_held(f);
    guest_st8(f + FM_TAG, 0);
    if (!fighter_anim_step(f))
        return;
    fighter_sub_next(f, FM_SUB2);
    const bool facing = fighter_facing(f);
    guest_st32(f + FM_VX, facing ? vx_back : vx);
    guest_st32(f + FM_AX, facing ? ax_back : ax);
    guest_st32(f + FM_VY, LEAP_VY);
    guest_st32(f + FM_AY, LEAP_AY);
    fighter_anim_set(f, GRAB_GROUP, 14);
}

GUEST_FUNCTION(fighter02_throw_leap_46)
{
    throw_leap_second(guest_arg32(0), LEAP_VX, LEAP_VX_BACK, LEAP_AX, LEAP_AX_BACK);
}
GUEST_FUNCTION(fighter02_throw_leap_53) { throw_leap_second(guest_arg32(0), LEAP2_VX, LEAP2_VX_BACK, 0, 0); }

// ---- Strike and end ----------------------------------------------------------------------

// On the tag both records take the throw's attack index; the hit value grows
// with the mash count.
static void throw_strike(guest_addr f, uint8_t base, bool mark_thrower)
{
    throw_marks(f);
    fighter_motion_step(f);
    if (fighter_anim_step(f)) {
        fighter_sub_next(f, FM_SUB2);
        fighter_anim_set(f, GRAB_GROUP, 33);
        return;
    }
    if (guest_ld8(f + FM_TAG) == 0)
        return;
    guest_st8(f + FM_TAG, 0);
    camera_request(f, 0, 0);
    const guest_addr held = guest_ld32(f + FM_LINK);
    const uint8_t k = (uint8_t)(guest_ld8(f + FM_CMD_STRENGTH) + base);
    // A strike without a grab partner has no record to write (low guest
    // memory is none); the thrower's own writes still happen.
    if (held != 0) {
        if (mark_thrower)
            guest_st32(held + FM_THROWER, f);
        guest_st8(held + FM_RELEASE, 2);
        guest_st8(held + FM_ATTACK, k);
    }
    guest_st8(f + FM_ATTACK, k);
    const int8_t mash = (int8_t)guest_ld8(f + F02_MASH);
    guest_st8(f + F02_HIT_VALUE, (uint8_t)(mash / 2 + 32));
}

GUEST_FUNCTION(fighter02_throw_strike_47) { throw_strike(guest_arg32(0), 37, true); }
GUEST_FUNCTION(fighter02_throw_strike_54) { throw_strike(guest_arg32(0), 61, false); }

GUEST_FUNCTION(fighter02_throw_end_48)
{
    const guest_addr f = guest_arg32(0);
    if (!fighter_anim_step(f))
        return;
    guest_st8(f + F02_HIT_VALUE, 0);
    guest_call_cdecl(gfn::fighter_end_action, {f});
}

GUEST_MODULE_LIST(title_fighters_fighter02_throw_functions, "title/fighters/fighter02/throws",
                  FIGHTER02_THROW_FUNCTIONS);
