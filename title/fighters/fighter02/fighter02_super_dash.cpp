// Fighter 2: the super dash that grabs (its start, and a run that starts the
// super on a tagged frame), the hold after the grab (hits, jumps, impacts
// with debris at the held fighter, a release graded by the mash count), an
// airborne catch, a landing and the end of the move.
#include "title/fighters/fighter02/fighter02.h"

#include <bit>

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"
#include "title/fighters/fighter02/fighter02_throw_parts.h"
#include "title/fighters/frame/frame.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

enum : uint32_t {
    SUPER_DASH_VX = 0x40D55555,  // 6.6666665
    SUPER_DASH_AX = 0x3DD55555,  // 0.104166664
    SUPER_OFFSET_X = 0xC2200000, // -40.0
    SUPER_OFFSET_Y = 0x431A4925, // 154.28572
    HIT_OFFSET_X = 0xC3200000,   // -160.0
    HIT75_OFFSET_X = 0xC2D55555, // -106.66666
    JUMP_VX = 0x40BAAAAB,        // 5.8333335
    JUMP_AX = 0x3D555555,        // 0.052083332
    JUMP_VY = 0x41F89249,        // 31.071428
    JUMP_AY = 0xBFAB6DB7,        // -1.3392857
    HIGH_AY = 0xBF2B6DB7,        // -0.66964287
    BACK_VY = 0x419A4925,        // 19.285715
};
static const uint8_t SUPER_KIND_FLASH = 6;

static float word_float(uint32_t bits) { return std::bit_cast<float>(bits); }

// The mash count, signed, divided with truncation toward zero.
static int32_t mash_quarter(guest_addr f) { return (int8_t)guest_ld8(f + F02_MASH) / 4; }
static int32_t mash_half(guest_addr f) { return (int8_t)guest_ld8(f + F02_MASH) / 2; }

// Debris at the held fighter's x on the fighter's floor.
static void debris_at_target(guest_addr f, bool with_limited)
{
    const guest_addr t = guest_ld32(f + FM_LINK);
    FighterStackFloats at({word_float(guest_ld32(t + FM_X)), word_float(guest_ld32(f + FM_FLOOR))});
    guest_call_cdecl(gfn::effect_spawn_limited_b, {at.addr(), 1});
    if (with_limited)
        guest_call_cdecl(gfn::effect_spawn_limited, {f, at.addr(), 4, 126});
}

static void spark_by_mode(guest_addr f, uint32_t offset_x)
{
    if (guest_ld8(f + F02_MODE) != 0) {
        debris_at_target(f, false);
        guest_call_cdecl(gfn::sound_play_at_object, {f, 73});
    } else {
        FighterStackFloats offset({word_float(offset_x), 0.0f});
        guest_call_cdecl(gfn::effect_spawn_kind_at_fighter, {f, offset.addr(), 2});
    }
}

// ---- The super dash ----------------------------------------------------------------------

GUEST_FUNCTION(fighter02_super_dash_start_69)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FM_SUPER_KIND) == SUPER_KIND_FLASH) {
        guest_st8(f + FM_KIND6_VALUE, 0xFF);
        guest_st8(f + FM_KIND6_COUNT, 0x10);
    }
    fighter_sub_next(f);
    fighter_landing_reset(f);
    f02_store_forward(f, FM_VX, SUPER_DASH_VX);
    f02_store_backward(f, FM_AX, SUPER_DASH_AX);
    guest_st16(f + FM_TIMER, 40);
    fighter_anim_set(f, F02_GRAB_GROUP, 35);
    guest_call_cdecl(gfn::fighter_stun_gauge_set, {f, 10, 50, 60});
}

GUEST_FUNCTION(fighter02_super_dash_run_70)
{
    const guest_addr f = guest_arg32(0);
    guest_st16(f + F02_COUNTDOWN, 2);
    guest_st8(f + FM_FLASH_COUNT, 2);
    guest_st8(f + FM_SUPER_COUNT, 5);
    const int8_t tag = (int8_t)guest_ld8(f + FM_TAG);
    if (tag > 0) {
        // The super starts on this frame and nothing else happens.
        guest_st8(f + FM_KIND6_VALUE, 0);
        guest_st8(f + FM_KIND6_COUNT, 0);
        guest_st8(f + FM_TAG, 0);
        FighterStackFloats offset({word_float(SUPER_OFFSET_X), word_float(SUPER_OFFSET_Y)});
        guest_call_cdecl(gfn::fighter_super_start, {f, offset.addr(), 1});
        return;
    }
    if (tag < 0)
        guest_st8(f + FM_KIND6_COUNT, guest_ld8(f + FM_SUPER_KIND) == SUPER_KIND_FLASH ? 2 : 0);
    if (guest_ld8(f + FM_FRAME17) == 0) {
        guest_call_cdecl(gfn::fighter_spawn_ground_trail, {f});
        fighter_motion_x(f);
    }
    fighter_anim_step(f);
    const guest_addr t = guest_call_cdecl(gfn::hit_throw_check, {f});
    if (t != 0) {
        fighter_sub_next(f);
        guest_st8(f + FM_SUB2, 0);
        f02_grab_connect(f, t, 0xCA, F02_GRAB_OFFSET_X, F02_GRAB_OFFSET_Y, 37);
        return;
    }
    const uint8_t ahead = fighter_facing(f) ? 1 : 2;
    if ((guest_ld8(f + F02_EDGES) & ahead) == 0) {
        guest_lock_add16(f + FM_TIMER, 0xFFFF);
        if (guest_ld16(f + FM_TIMER) != 0)
            return;
    }
    guest_st8(f + FM_SUB, 3);
    fighter_anim_set(f, F02_GRAB_GROUP, 36);
}

// ---- The hold ------------------------------------------------------------------------------

static void next_on_end(guest_addr f, uint8_t anim, bool clear_mash)
{
    if (!fighter_anim_step(f))
        return;
    fighter_sub_next(f, FM_SUB2);
    if (clear_mash)
        guest_st8(f + F02_MASH, 0);
    fighter_anim_set(f, F02_GRAB_GROUP, anim);
}

GUEST_FUNCTION(fighter02_hold_next_71) { next_on_end(guest_arg32(0), 38, true); }
GUEST_FUNCTION(fighter02_anim_next_79) { next_on_end(guest_arg32(0), 44, false); }

// Hits 72 and 73: the spark by mode, then the attack applied.
static void hold_hit(guest_addr f, uint8_t attack, uint8_t end_anim)
{
    if (fighter_anim_step(f)) {
        fighter_sub_next(f, FM_SUB2);
        fighter_add_f32(f + FM_X, fighter_mirror(f, image_f32(F02_THROW_SHIFT)));
        fighter_anim_set(f, F02_GRAB_GROUP, end_anim);
        return;
    }
    if (guest_ld8(f + FM_TAG) == 0)
        return;
    guest_st8(f + FM_TAG, 0);
    f02_camera_effect_1();
    guest_call_cdecl(gfn::sound_play_hit48_on_target, {f});
    f02_throw_link(f);
    f02_attack_pair(f, attack);
    spark_by_mode(f, HIT_OFFSET_X);
    guest_call_cdecl(gfn::hit_apply_attacker_entry, {f});
}

GUEST_FUNCTION(fighter02_hold_hit_72) { hold_hit(guest_arg32(0), 69, 39); }
GUEST_FUNCTION(fighter02_hold_hit_73) { hold_hit(guest_arg32(0), 70, 40); }

GUEST_FUNCTION(fighter02_hold_jump_74)
{
    const guest_addr f = guest_arg32(0);
    if (!fighter_anim_step(f))
        return;
    fighter_sub_next(f, FM_SUB2);
    f02_store_forward(f, FM_VX, JUMP_VX);
    f02_store_backward(f, FM_AX, JUMP_AX);
    guest_st32(f + FM_VY, JUMP_VY);
    guest_st32(f + FM_AY, JUMP_AY);
    fighter_anim_set(f, F02_GRAB_GROUP, 41);
}

// The mash-graded hit: the attack applied before the spark.
GUEST_FUNCTION(fighter02_hold_hit_75)
{
    const guest_addr f = guest_arg32(0);
    if (fighter_anim_step(f)) {
        fighter_sub_next(f, FM_SUB2);
        fighter_anim_set(f, F02_GRAB_GROUP, 4);
        return;
    }
    if (guest_ld8(f + FM_TAG) == 0)
        return;
    guest_st8(f + FM_TAG, 0);
    f02_throw_link(f);
    f02_attack_pair(f, (uint8_t)(mash_quarter(f) + 72));
    guest_call_cdecl(gfn::hit_apply_attacker_entry, {f});
    guest_st8(f + F02_HIT_VALUE, 0);
    spark_by_mode(f, HIT75_OFFSET_X);
}

GUEST_FUNCTION(fighter02_hold_hit_76)
{
    const guest_addr f = guest_arg32(0);
    if (fighter_anim_step(f)) {
        fighter_sub_next(f, FM_SUB2);
        guest_st32(f + FM_VX, 0);
        guest_st32(f + FM_AX, 0);
        guest_st32(f + FM_VY, JUMP_VY);
        guest_st32(f + FM_AY, HIGH_AY);
        fighter_anim_set(f, F02_GRAB_GROUP, 43);
        return;
    }
    if (guest_ld8(f + FM_TAG) == 0)
        return;
    guest_st8(f + FM_TAG, 0);
    f02_throw_link(f);
    f02_attack_pair(f, 71);
    const guest_addr held = guest_ld32(f + FM_LINK);
    if (held != 0)
        guest_st8(held + FM_RELEASE, 17);
}

// Advances on a tag (leaving it set), then the animation step's result.
GUEST_FUNCTION(fighter02_hold_tag_77)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FM_TAG) != 0) {
        fighter_sub_next(f, FM_SUB2);
        guest_st8(f + F02_MASH, 0);
    }
    const uint32_t r = guest_call_cdecl(gfn::anim_fighter_step, {f});
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(fighter02_air_catch_78)
{
    const guest_addr f = guest_arg32(0);
    fighter_motion_step(f);
    fighter_anim_step(f);
    const guest_addr t = guest_ld32(f + FM_LINK);
    const double gap = (double)guest_ldf32(t + FM_Y) - guest_ldf32(f + FM_Y) - image_f32(F02_CATCH_LIFT);
    if (!(gap < image_f32(F02_CATCH_REACH)))
        return;
    fighter_sub_next(f, FM_SUB2);
    guest_st8(f + FM_THROW_ID, 0xCA);
    {
        FighterStackFloats offset({word_float(F02_GRAB_OFFSET_X), word_float(F02_GRAB_OFFSET_Y)});
        guest_call_cdecl(gfn::effect_spawn_near_fighter, {f, offset.addr()});
    }
    guest_call_cdecl(gfn::sound_character_play, {f, 5});
    fighter_anim_set(f, F02_GRAB_GROUP, 17);
    guest_call_cdecl(gfn::fighter_grab_connect_2, {f, t});
}

GUEST_FUNCTION(fighter02_hold_impact_80)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FM_TAG) != 0) {
        guest_st8(f + FM_TAG, 0);
        const bool second = guest_ld8(f + F02_MODE) != 0;
        debris_at_target(f, second);
        guest_call_cdecl(gfn::sound_play_at_object, {f, second ? 74u : 73u});
    }
    next_on_end(f, 14, false);
}

// The release: reaction and attack from the mash count's row.
GUEST_FUNCTION(fighter02_hold_release_81)
{
    const guest_addr f = guest_arg32(0);
    fighter_motion_step(f);
    if (fighter_anim_step(f)) {
        fighter_sub_next(f, FM_SUB2);
        f02_store_backward(f, FM_VX, SUPER_DASH_VX);
        f02_store_forward(f, FM_AX, SUPER_DASH_AX);
        guest_st32(f + FM_VY, BACK_VY);
        guest_st32(f + FM_AY, HIGH_AY);
        fighter_anim_set(f, F02_GRAB_GROUP, 33);
        return;
    }
    if (guest_ld8(f + FM_TAG) == 0)
        return;
    guest_st8(f + FM_TAG, 0);
    guest_call_cdecl(gfn::camera_fighter_request, {f, 0, 0});
    const guest_addr row = F02_RELEASE_ROWS + (guest_addr)(2 * mash_quarter(f));
    const guest_addr held = guest_ld32(f + FM_LINK);
    if (held != 0)
        guest_st8(held + FM_RELEASE, guest_ld8(row));
    f02_attack_pair(f, guest_ld8(row + 1));
    fighter_super_clear(f);
    guest_st8(f + F02_HIT_VALUE, (uint8_t)(mash_half(f) + 32));
}

GUEST_FUNCTION(fighter02_air_land_82)
{
    const guest_addr f = guest_arg32(0);
    fighter_motion_step(f);
    if ((guest_call_cdecl(gfn::fighter_reached_floor, {f}) & 0xFF) == 0)
        return;
    fighter_sub_next(f, FM_SUB2);
    guest_call_cdecl(gfn::fighter_spawn_floor_impact, {f});
    fighter_anim_set(f, F02_GRAB_GROUP, 34);
}

GUEST_FUNCTION(fighter02_move_end_83)
{
    const guest_addr f = guest_arg32(0);
    if (!fighter_anim_step(f))
        return;
    guest_st8(f + F02_HIT_VALUE, 0);
    guest_call_cdecl(gfn::object_color_effect_update, {f, 0});
    guest_call_cdecl(gfn::fighter_end_action, {f});
}

GUEST_MODULE_LIST(title_fighters_fighter02_super_dash_functions, "title/fighters/fighter02/super_dash",
                  FIGHTER02_SUPER_DASH_FUNCTIONS);
