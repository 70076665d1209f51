// Fighter 2: phases of five specials and supers: the mode-switch super, the
// attack-object special, the rising super, the one-level super and the leap
// attack. Each phase hands over by advancing the sub-state.
#include "title/fighters/fighter02/fighter02.h"

#include <bit>

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"
#include "title/effects/entries/projectiles_01_11.h"
#include "title/fighters/fighter02/fighter02_throw_parts.h"
#include "title/fighters/frame/frame.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

enum : uint32_t {
    MODE_OFFSET_X = 0xC2D55555,  // -106.666664
    MODE_OFFSET_Y = 0x432B6DB7,  // 171.42857
    RISE_OFFSET_X = 0xC2200000,  // -40
    RISE_OFFSET_Y = 0x431A4925,  // 154.28572
    FLASH_OFFSET_X = 0x42855555, // 66.666664
    FLASH_OFFSET_Y = 0x434DB6DB, // 205.71428
    RISE_VY = 0x42092492,        // 34.285713
    RISE_AY = 0xBF4DB6DB,        // -0.8035714
    FALL_VY = 0xC1092492,        // -8.571428
    FALL_AY = 0xBF092492,        // -0.53571427
    LEAP_VX = 0x4162AAAB,        // 14.166667
    LEAP_AX = 0x3F555555,        // 0.8333333
    LEAP_VY = 0x40892492,        // 4.285714
    LEAP_AY = 0xBF4DB6DB,        // -0.8035714
};
static const uint8_t SUPER_KIND_FLASH = 6;
static const uint8_t PHASE_GROUP = 21;

static float bits_float(uint32_t b) { return std::bit_cast<float>(b); }

static void normal_colours(guest_addr f) { guest_call_cdecl(gfn::object_color_effect_update, {f, 0}); }

static void super_start(guest_addr f, uint32_t dx, uint32_t dy)
{
    FighterStackFloats offset({bits_float(dx), bits_float(dy)});
    guest_call_cdecl(gfn::fighter_super_start, {f, offset.addr(), 1});
}

// ---- Mode-switch super -----------------------------------------------------------------

GUEST_FUNCTION(fighter02_mode_super_entry_107)
{
    const guest_addr f = guest_arg32(0);
    fighter_sub_next(f);
    fighter_landing_reset(f);
    fighter_anim_set(f, PHASE_GROUP, 14);
}

GUEST_FUNCTION(fighter02_mode_super_start_108)
{
    const guest_addr f = guest_arg32(0);
    if (!fighter_anim_step(f))
        return;
    fighter_sub_next(f);
    guest_st8(f + F02_MODE, guest_ld8(f + F02_MODE) == 0 ? F02_MODE_SECOND : 0);
    normal_colours(f);
    fighter_anim_set(f, PHASE_GROUP, 15);
    super_start(f, MODE_OFFSET_X, MODE_OFFSET_Y);
}

// ---- Attack-object special ------------------------------------------------------------

GUEST_FUNCTION(fighter02_object_special_entry_109)
{
    const guest_addr f = guest_arg32(0);
    fighter_sub_next(f);
    fighter_landing_reset(f);
    guest_call_cdecl(gfn::fighter_spawn_floor_effect, {f});
    guest_call_cdecl(gfn::fighter_meter_gain, {f, 8});
    fighter_arm(f, 43);
    fighter_anim_set(f, PHASE_GROUP, 9);
}

GUEST_FUNCTION(fighter02_object_special_spawn_110)
{
    const guest_addr f = guest_arg32(0);
    fighter_anim_step(f);
    if (guest_ld8(f + FM_TAG) == 0)
        return;
    guest_st8(f + FM_TAG, 0);
    fighter_sub_next(f);
    guest_st8(f + F02_OBJECT_DONE, 0);
    // No object to spawn (the pool is full): the move ends here.
    if (guest_call_cdecl(gfn::fighter02_fxb_spawn_2, {f}) == 0)
        guest_call_cdecl(gfn::fighter_end_action, {f});
}

GUEST_FUNCTION(fighter02_object_special_wait_111)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + F02_OBJECT_DONE) != 0) {
        fighter_sub_next(f);
        const uint32_t r = fighter_anim_set(f, PHASE_GROUP, 10);
        guest_cpu()->eax = r;
        return;
    }
    const uint32_t r = guest_call_cdecl(gfn::anim_fighter_step, {f});
    guest_cpu()->eax = r;
}

// ---- Rising super -----------------------------------------------------------------------

GUEST_FUNCTION(fighter02_rising_super_entry_112)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FM_SUPER_KIND) == SUPER_KIND_FLASH) {
        guest_st8(f + FM_KIND6_VALUE, 0xFF);
        guest_st8(f + FM_KIND6_COUNT, 0x10);
    }
    fighter_sub_next(f);
    fighter_landing_reset(f);
    fighter_arm(f, 40);
    fighter_anim_set(f, PHASE_GROUP, 11);
}

GUEST_FUNCTION(fighter02_rising_super_start_113)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FM_FLASH_COUNT, 2);
    guest_st8(f + FM_SUPER_COUNT, 5);
    guest_st8(f + FM_KIND6_COUNT, guest_ld8(f + FM_SUPER_KIND) == SUPER_KIND_FLASH ? 2 : 0);
    if (!fighter_anim_step(f))
        return;
    fighter_sub_next(f);
    guest_st8(f + FM_KIND6_VALUE, 0);
    guest_st8(f + FM_KIND6_COUNT, 0);
    fighter_arm(f, 40);
    guest_st32(f + FM_VY, RISE_VY);
    guest_st32(f + FM_AY, RISE_AY);
    fighter_anim_set(f, PHASE_GROUP, 12);
    super_start(f, RISE_OFFSET_X, RISE_OFFSET_Y);
}

GUEST_FUNCTION(fighter02_rising_super_flight_114)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FM_FLASH_COUNT, 2);
    guest_st8(f + FM_SUPER_COUNT, 5);
    // Frame byte 11 holds the fighter in place.
    if (guest_ld8(f + FM_FRAME11) == 0) {
        guest_st8(f + FM_GROUND, FIGHTER_AIRBORNE);
        fighter_motion_step(f);
    }
    if (guest_ldf32(f + FM_VY) < image_f32(F02_APEX_VY)) {
        fighter_sub_next(f);
        fighter_super_clear(f);
        guest_st32(f + FM_VY, FALL_VY);
        guest_st32(f + FM_AY, FALL_AY);
        fighter_anim_set(f, PHASE_GROUP, 13);
    }
    // The tag names the next hit's attack entry.
    const uint8_t tag = guest_ld8(f + FM_TAG);
    if (tag != 0) {
        fighter_arm(f, tag);
        guest_st8(f + FM_TAG, 0);
    }
    fighter_anim_step(f);
}

GUEST_FUNCTION(fighter02_air_land_115)
{
    const guest_addr f = guest_arg32(0);
    fighter_motion_step(f);
    if ((guest_call_cdecl(gfn::fighter_reached_floor, {f}) & 0xFF) == 0) {
        fighter_anim_step(f);
        return;
    }
    fighter_sub_next(f);
    guest_call_cdecl(gfn::fighter_spawn_floor_impact, {f});
    fighter_anim_set(f, 1, 3);
}

// ---- One-level super ------------------------------------------------------------------

GUEST_FUNCTION(fighter02_flash_super_entry_116)
{
    const guest_addr f = guest_arg32(0);
    fighter_sub_next(f);
    fighter_stop_motion(f);
    guest_st8(f + FM_GROUND, 0);
    fighter_to_floor(f);
    normal_colours(f);
    guest_call_cdecl(gfn::fighter_face_opponent, {f});
    guest_call_cdecl(gfn::fighter_spawn_floor_effect, {f});
    fighter_arm(f, 58);
    fighter_anim_set(f, PHASE_GROUP, 16);
}

GUEST_FUNCTION(fighter02_flash_super_117)
{
    const guest_addr f = guest_arg32(0);
    if (fighter_anim_step(f)) {
        guest_call_cdecl(gfn::fighter_end_action, {f});
        return;
    }
    if (guest_ld8(f + FM_FRAME0) != 0) {
        guest_st8(f + FM_FRAME0, 0);
        FighterStackFloats offset({bits_float(FLASH_OFFSET_X), bits_float(FLASH_OFFSET_Y)});
        guest_call_cdecl(gfn::fighter_super_start_b, {f, offset.addr()});
    }
    if (guest_ld8(f + FM_FRAME11) != 0) {
        guest_call_cdecl(gfn::sound_play_at_object, {f, 22});
        guest_st8(f + FM_FRAME11, 0);
    }
}

// ---- Leap attack --------------------------------------------------------------------------

GUEST_FUNCTION(fighter02_leap_entry_118)
{
    const guest_addr f = guest_arg32(0);
    normal_colours(f);
    fighter_sub_next(f);
    guest_st8(f + FM_GROUND, FIGHTER_AIRBORNE);
    f02_store_forward(f, FM_VX, LEAP_VX);
    f02_store_forward(f, FM_AX, LEAP_AX);
    guest_st32(f + FM_VY, LEAP_VY);
    guest_st32(f + FM_AY, LEAP_AY);
    fighter_arm(f, 54);
    fighter_anim_set(f, PHASE_GROUP, 6);
}

GUEST_FUNCTION(fighter02_air_land_119)
{
    const guest_addr f = guest_arg32(0);
    fighter_anim_step(f);
    fighter_motion_step(f);
    if ((guest_call_cdecl(gfn::fighter_reached_floor, {f}) & 0xFF) == 0)
        return;
    fighter_sub_next(f);
    fighter_anim_set(f, 20, 0);
    guest_call_cdecl(gfn::fighter_spawn_floor_impact, {f});
}

GUEST_MODULE_LIST(title_fighters_fighter02_phase_functions, "title/fighters/fighter02/phases",
                  FIGHTER02_PHASE_FUNCTIONS);
