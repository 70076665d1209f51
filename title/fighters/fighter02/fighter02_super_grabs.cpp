// Fighter 2: the jumping grab (start, rise, an air window that grabs and
// turns both fighters round, its throw), the advancing attack (start, a run
// that starts the super and re-arms on tags, the stop) and the super grab
// (start, the super at the end of its first animation, the grab, the jump
// and flight of its throw).
#include "title/fighters/fighter02/fighter02.h"

#include <bit>

#include "runtime/core/insn_helpers.h"
#include "title/fighters/fighter02/fighter02_throw_parts.h"
#include "title/fighters/frame/frame.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_library.h"

enum : uint32_t {
    JUMP_GRAB_VY = 0x411A4925,   // 9.642858
    JUMP_GRAB_AY = 0xBE892492,   // -0.26785713
    TURN_OFFSET_X = 0xC3055555,  // -133.33333
    TURN_OFFSET_Y = 0x435EDB6E,  // 222.85715
    ADVANCE_VX = 0x40855555,     // 4.1666665
    SUPER_OFFSET_X = 0xC2200000, // -40.0
    SUPER_OFFSET_Y = 0x431A4925, // 154.28572
    GRAB_JUMP_VX = 0x41055555,   // 8.333333
    GRAB_JUMP_VY = 0x41D64925,   // 26.785715
    GRAB_JUMP_AY = 0xBFAB6DB7,   // -1.3392857
    RISE_AX = 0x40F00000,        // 7.5
};
static const uint8_t SUPER_KIND_FLASH = 6;
static const uint8_t AIR_USES_FRESH = 17;

static void super_start(guest_addr f, uint32_t amount)
{
    FighterStackFloats offset(
        {std::bit_cast<float>((uint32_t)SUPER_OFFSET_X), std::bit_cast<float>((uint32_t)SUPER_OFFSET_Y)});
    guest_call_cdecl(gfn::fighter_super_start, {f, offset.addr(), amount});
}

// ---- Jumping grab ---------------------------------------------------------------------------

GUEST_FUNCTION(fighter02_jump_grab_start_84)
{
    const guest_addr f = guest_arg32(0);
    fighter_sub_next(f);
    fighter_landing_reset(f);
    guest_call_cdecl(gfn::fighter_meter_gain, {f, 12});
    const uint32_t b = f02_button_row(f);
    guest_st16(f + FM_TIMER, guest_ld16(F02_JUMP_GRAB_TIMERS + 2 * b));
    const uint32_t mode_rows = (guest_ld8(f + F02_MODE) & 0x80) != 0 ? 2 : 0;
    const guest_addr row = F02_JUMP_GRAB_ROWS + 8 * (b + mode_rows);
    const double sx = image_f32(F02_LEAP_SCALE_X);
    f02_set_forward(f, FM_VX, sx * (int32_t)guest_ld32(row));
    f02_set_forward(f, FM_AX, sx * (int32_t)guest_ld32(row + 4));
    guest_st32(f + FM_VY, JUMP_GRAB_VY);
    guest_st32(f + FM_AY, JUMP_GRAB_AY);
    fighter_anim_set(f, F02_GRAB_GROUP, 47);
}

GUEST_FUNCTION(fighter02_jump_grab_rise_85)
{
    const guest_addr f = guest_arg32(0);
    if (!fighter_anim_step(f))
        return;
    fighter_sub_next(f);
    guest_st8(f + FM_AIR_USES, AIR_USES_FRESH);
    guest_call_cdecl(gfn::fighter_set_airborne, {f});
    fighter_anim_set(f, F02_GRAB_GROUP, 48);
}

// A grab turns a record round: the display word flips and the facing byte
// follows its low byte.
static void turn_round(guest_addr r)
{
    guest_lock_xor16(r + FM_DISPLAY_FACING, 1);
    guest_st8(r + FM_FACING, guest_ld8(r + FM_DISPLAY_FACING));
}

GUEST_FUNCTION(fighter02_jump_grab_air_86)
{
    const guest_addr f = guest_arg32(0);
    guest_lock_add16(f + FM_TIMER, 0xFFFF);
    const int16_t timer = (int16_t)guest_ld16(f + FM_TIMER);
    if (timer == 0) {
        guest_call_cdecl(gfn::fighter_face_and_neutral, {f});
        return;
    }
    fighter_anim_step(f);
    fighter_motion_step(f);
    // The grab window is the timer's last frames.
    if (timer >= 8)
        return;
    const guest_addr t = guest_call_cdecl(gfn::hit_throw_check, {f});
    if (t == 0)
        return;
    fighter_sub_next(f);
    guest_st8(f + FM_SUB2, 0);
    guest_st8(f + FM_THROW_ID, 0xCB);
    guest_call_cdecl(gfn::camera_fighter_request, {f, 5, 5});
    {
        FighterStackFloats offset(
            {std::bit_cast<float>((uint32_t)TURN_OFFSET_X), std::bit_cast<float>((uint32_t)TURN_OFFSET_Y)});
        guest_call_cdecl(gfn::effect_spawn_near_fighter, {f, offset.addr()});
    }
    turn_round(f);
    turn_round(t);
    fighter_anim_set(f, F02_GRAB_GROUP, 49);
    guest_call_cdecl(gfn::fighter_grab_connect_2, {f, t});
}

GUEST_FUNCTION(fighter02_jump_grab_hit_87)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FM_THROW_MARK, 1);
    guest_st8(f + F02_THROW_MARK_B, 2);
    guest_st8(f + F02_THROW_MARK_C, 2);
    f02_command_lock(f);
    if (fighter_anim_step(f)) {
        guest_call_cdecl(gfn::fighter_face_opponent, {f});
        guest_call_cdecl(gfn::fighter_face_and_neutral, {f});
        return;
    }
    if (guest_ld8(f + FM_TAG) == 0)
        return;
    guest_st8(f + FM_TAG, 0);
    guest_call_cdecl(gfn::camera_fighter_request, {f, 0, 0});
    const guest_addr held = guest_ld32(f + FM_LINK);
    if (held != 0)
        guest_st8(held + FM_RELEASE, 1);
    f02_attack_pair(f, f02_throw_attack(f, 60));
}

// ---- Advancing attack ---------------------------------------------------------------------

GUEST_FUNCTION(fighter02_advance_start_88)
{
    const guest_addr f = guest_arg32(0);
    fighter_sub_next(f);
    fighter_arm(f, 55);
    fighter_landing_reset(f);
    f02_store_forward(f, FM_VX, ADVANCE_VX);
    guest_st32(f + FM_AX, 0);
    fighter_anim_set(f, 21, 8);
}

GUEST_FUNCTION(fighter02_advance_run_89)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FM_FRAME17) != 0) {
        guest_st8(f + FM_FRAME17, 0);
        super_start(f, 1);
        return;
    }
    guest_st8(f + FM_SUPER_COUNT, 5);
    if (guest_ld8(f + FM_TAG) == 1) {
        guest_st8(f + FM_TAG, 0);
        fighter_arm(f, 55);
    }
    if (guest_ld8(f + FM_TAG) == 2) {
        guest_st8(f + FM_TAG, 0);
        fighter_arm(f, 56);
    }
    fighter_motion_x(f);
    if (!fighter_anim_step(f))
        return;
    fighter_sub_next(f);
    fighter_anim_set(f, 24, 4);
}

GUEST_FUNCTION(fighter02_advance_stop_90)
{
    const guest_addr f = guest_arg32(0);
    fighter_sub_next(f);
    fighter_stop_motion(f);
    fighter_anim_set(f, 21, 7);
}

// ---- Super grab ----------------------------------------------------------------------------

static void keep_super_values(guest_addr f)
{
    guest_st16(f + F02_COUNTDOWN, 2);
    guest_st8(f + FM_FLASH_COUNT, 2);
    guest_st8(f + FM_SUPER_COUNT, 5);
}

GUEST_FUNCTION(fighter02_super_grab_start_91)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FM_SUPER_KIND) == SUPER_KIND_FLASH) {
        guest_st8(f + FM_KIND6_VALUE, 0xFF);
        guest_st8(f + FM_KIND6_COUNT, 0x10);
    }
    fighter_sub_next(f);
    fighter_landing_reset(f);
    fighter_anim_set(f, F02_GRAB_GROUP, 53);
    guest_call_cdecl(gfn::fighter_stun_gauge_set, {f, 10, 60, 60});
}

GUEST_FUNCTION(fighter02_super_grab_flash_92)
{
    const guest_addr f = guest_arg32(0);
    keep_super_values(f);
    guest_st8(f + FM_KIND6_COUNT, guest_ld8(f + FM_SUPER_KIND) == SUPER_KIND_FLASH ? 2 : 0);
    if (!fighter_anim_step(f))
        return;
    fighter_sub_next(f);
    guest_st8(f + FM_KIND6_VALUE, 0);
    guest_st8(f + FM_KIND6_COUNT, 0);
    super_start(f, 3);
    fighter_anim_set(f, F02_GRAB_GROUP, 55);
}

GUEST_FUNCTION(fighter02_super_grab_93)
{
    const guest_addr f = guest_arg32(0);
    keep_super_values(f);
    if (fighter_anim_step(f)) {
        guest_st8(f + FM_SUB, 4);
        fighter_anim_set(f, F02_GRAB_GROUP, 54);
        return;
    }
    const guest_addr t = guest_call_cdecl(gfn::hit_throw_check, {f});
    if (t == 0)
        return;
    fighter_sub_next(f);
    guest_st8(f + FM_SUB2, 0);
    f02_grab_connect(f, t, 0xCD, F02_GRAB_OFFSET_X, F02_GRAB_OFFSET_Y, 29);
}

GUEST_FUNCTION(fighter02_anim_next_94)
{
    const guest_addr f = guest_arg32(0);
    if (!fighter_anim_step(f))
        return;
    fighter_sub_next(f, FM_SUB2);
    fighter_anim_set(f, F02_GRAB_GROUP, 30);
}

GUEST_FUNCTION(fighter02_super_grab_jump_95)
{
    const guest_addr f = guest_arg32(0);
    if (!fighter_anim_step(f))
        return;
    fighter_sub_next(f, FM_SUB2);
    f02_store_forward(f, FM_VX, GRAB_JUMP_VX);
    guest_st32(f + FM_AX, 0);
    guest_st32(f + FM_VY, GRAB_JUMP_VY);
    guest_st32(f + FM_AY, GRAB_JUMP_AY);
    fighter_anim_set(f, F02_GRAB_GROUP, 57);
}

GUEST_FUNCTION(fighter02_super_grab_rise_96)
{
    const guest_addr f = guest_arg32(0);
    fighter_motion_step(f);
    fighter_anim_step(f);
    if (!(guest_ldf32(f + FM_VY) < image_f32(F02_APEX_VY)))
        return;
    fighter_sub_next(f, FM_SUB2);
    f02_store_forward(f, FM_AX, RISE_AX);
}

GUEST_MODULE_LIST(title_fighters_fighter02_super_grab_functions, "title/fighters/fighter02/super_grabs",
                  FIGHTER02_SUPER_GRAB_FUNCTIONS);
