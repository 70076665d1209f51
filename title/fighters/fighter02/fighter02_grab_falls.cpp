// Fighter 2: the airborne phases of its grabs. The fighter falls with its
// partner under its own velocities until the floor; on the way a held
// direction mashes (counts up and hurries the animation) and two phases
// colour the fighter by the mash count. The landing moves the second
// sub-state on and plays the impact; the slams also hit the partner.
#include "title/fighters/fighter02/fighter02.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"
#include "title/fighters/frame/frame.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

namespace {

struct GrabFall {
    bool marks;              // +510, +513, +521 written besides +518
    bool mark_518;           // +518 := 3
    int8_t mash_limit;       // 0: no mash step
    bool stop;               // the landing clears the velocities
    uint8_t camera;          // camera effect kind
    uint8_t land_anim;       // animation 15/n on landing
    int8_t colour_threshold; // 0: no colour step
    guest_addr colour_table;
};

} // namespace

static const uint8_t GRAB_ANIM_GROUP = 15;
static const uint32_t IMPACT_SOUND = 49;

// A held direction counts the mash and ends the animation frame early (a
// computer's fighter shortens it only on a tagged frame).
static void mash_step(guest_addr f, int8_t limit)
{
    if ((guest_call_cdecl(gfn::fighter_any_direction_pressed, {f}) & 0xFF) == 0)
        return;
    if (guest_ld8(f + FM_COMPUTER) == 0) {
        guest_st8(f + F02_FRAME_TIME, 1);
    } else if (guest_ld8(f + FM_TAG) != 0) {
        guest_st8(f + FM_TAG, 0);
        const uint8_t time = guest_ld8(f + F02_FRAME_TIME);
        if (time != 1)
            guest_st8(f + F02_FRAME_TIME, (uint8_t)(time - 1));
    }
    int8_t count = (int8_t)(uint8_t)(guest_ld8(f + F02_MASH) + 1);
    if (count > limit)
        count = limit;
    guest_st8(f + F02_MASH, (uint8_t)count);
}

static void camera(uint8_t kind)
{
    guest_st8(F02_CAMERA_EFFECT, kind);
    guest_st8(F02_CAMERA_RESTART, 1);
}

static void colour_step(guest_addr f, int8_t threshold, guest_addr by_count)
{
    const int8_t count = (int8_t)guest_ld8(f + F02_MASH);
    if (count <= threshold)
        return;
    const guest_addr by_palette = guest_ld8(f + F02_MODE) == 0 ? F02_COLOUR_BY_PALETTE : F02_COLOUR_BY_PALETTE_SECOND;
    const uint32_t colour =
        guest_ld32(by_palette + 4 * guest_ld8(f + F02_PALETTE)) + guest_ld32(by_count + 4 * (uint32_t)count);
    guest_call_cdecl(gfn::object_color_effect_set, {f, 0, colour, 1});
}

// Everything after the store of the new y: the rest of the motion step,
// the animation step, the mash step and the landing test.
static void fall_after_y(guest_addr f, const GrabFall& g)
{
    fighter_add_f32(f + FM_VY, guest_ldf32(f + FM_AY));
    fighter_anim_step(f);
    if (g.mash_limit != 0)
        mash_step(f, g.mash_limit);
    if ((guest_call_cdecl(gfn::fighter_reached_floor, {f}) & 0xFF) == 0) {
        if (g.colour_threshold != 0)
            colour_step(f, g.colour_threshold, g.colour_table);
        return;
    }
    fighter_sub_next(f, FM_SUB2);
    if (g.stop)
        fighter_stop_motion(f);
    camera(g.camera);
    guest_call_cdecl(gfn::sound_play_at_object, {guest_ld32(f + FM_LINK), IMPACT_SOUND});
    fighter_anim_set(f, GRAB_ANIM_GROUP, g.land_anim);
}

static void grab_fall(const GrabFall& g)
{
    const guest_addr f = guest_arg32(0);
    if (g.marks) {
        guest_st8(f + FM_THROW_MARK, 1);
        guest_st8(f + F02_THROW_MARK_B, 2);
        guest_st8(f + F02_THROW_MARK_C, 2);
    }
    if (g.mark_518)
        guest_st8(f + F02_THROW_MARK_D, 3);
    fighter_motion_x(f);
    fighter_add_f32(f + FM_Y, guest_ldf32(f + FM_VY));
    fall_after_y(f, g);
}

static const GrabFall F02_FALL_157 = {true, true, 20, true, 3, 13, 0, 0};
static const GrabFall F02_FALL_158 = {true, true, 20, true, 3, 20, 0, 0};
static const GrabFall F02_FALL_159 = {false, true, 0, false, 2, 27, 0, 0};
static const GrabFall F02_FALL_161 = {false, true, 0, false, 2, 32, 0, 0};
static const GrabFall F02_FALL_163 = {false, false, 15, false, 2, 42, 0, 0};
static const GrabFall F02_FALL_164 = {false, false, 15, true, 3, 46, 3, F02_COLOUR_BY_MASH};
static const GrabFall F02_FALL_172 = {false, false, 16, true, 3, 46, 5, F02_COLOUR_BY_MASH_LONG};

GUEST_FUNCTION(fighter02_grab_fall_157) { grab_fall(F02_FALL_157); }
GUEST_FUNCTION(fighter02_grab_fall_158) { grab_fall(F02_FALL_158); }
GUEST_FUNCTION(fighter02_grab_fall_159) { grab_fall(F02_FALL_159); }
GUEST_FUNCTION(fighter02_grab_fall_161) { grab_fall(F02_FALL_161); }
GUEST_FUNCTION(fighter02_grab_fall_163) { grab_fall(F02_FALL_163); }
GUEST_FUNCTION(fighter02_grab_fall_164) { grab_fall(F02_FALL_164); }
GUEST_FUNCTION(fighter02_grab_fall_172) { grab_fall(F02_FALL_172); }

// Entered inside the motion step at the store of the new y: the value is
// the top of the x87 stack, the fighter in esi, the saved esi on the stack.
GUEST_FUNCTION(fighter02_grab_fall_165)
{
    const guest_addr f = guest_cpu()->esi;
    const double y = guest_fpop();
    fighter_set_f32(f + FM_Y, y);
    fall_after_y(f, F02_FALL_164);
    fighter_unwind_frame(0);
}

// The slams: the landing hits the partner with the throw's entry.
static void grab_slam(uint32_t voice, uint8_t entry, uint8_t anim)
{
    const guest_addr f = guest_arg32(0);
    fighter_motion_step(f);
    fighter_anim_step(f);
    if ((guest_call_cdecl(gfn::fighter_reached_floor, {f}) & 0xFF) == 0)
        return;
    fighter_sub_next(f, FM_SUB2);
    camera(2);
    guest_call_cdecl(gfn::sound_character_play, {f, voice});
    const guest_addr partner = guest_ld32(f + FM_LINK);
    guest_call_cdecl(gfn::sound_play_at_object, {partner, IMPACT_SOUND});
    // Without a partner there is no record to mark (low guest memory is none).
    if (partner != 0)
        guest_st8(partner + FM_ATTACK, entry);
    guest_st8(f + FM_ATTACK, entry);
    {
        const guest_addr p = guest_ld32(f + FM_LINK);
        FighterStackFloats at({guest_ldf32(p + FM_X), guest_ldf32(f + FM_FLOOR)});
        guest_call_cdecl(gfn::effect_spawn_limited_b, {at.addr(), 1});
    }
    guest_call_cdecl(gfn::sound_play_at_object, {f, 73});
    guest_call_cdecl(gfn::hit_apply_attacker_entry, {f});
    fighter_anim_set(f, GRAB_ANIM_GROUP, anim);
}

GUEST_FUNCTION(fighter02_grab_slam_170) { grab_slam(20, 80, 32); }
GUEST_FUNCTION(fighter02_grab_slam_171) { grab_slam(21, 82, 56); }

GUEST_MODULE_LIST(title_fighters_fighter02_grab_fall_functions, "title/fighters/fighter02/grab_falls",
                  FIGHTER02_GRAB_FALL_FUNCTIONS);
