// Fighter 2: the normal throws after their start: throw states that arm the
// throw's attack on a tag, two mash holds (the thrower's mashing hurries the
// hits, the target's frees it early) with their set-ups and finishes, and
// the follow-up choice with its timeout attack.
#include "title/fighters/fighter02/fighter02.h"

#include <bit>

#include "runtime/core/insn_helpers.h"
#include "title/core/records.h"
#include "title/fighters/fighter02/fighter02_throw_parts.h"
#include "title/fighters/frame/frame.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_library.h"
#include "title/game/entries/stages.h"
#include "title/sound/entries/sound.h"

static const uint32_t GAME_STATE_MASH_SWITCHES = 266; // u16 per side
static const uint8_t HOLD_FRAMES = 64;

static float bits_float(uint32_t b) { return std::bit_cast<float>(b); }

static bool take_tag(guest_addr f)
{
    if (guest_ld8(f + FM_TAG) == 0)
        return false;
    guest_st8(f + FM_TAG, 0);
    return true;
}

static void set_reaction(guest_addr f, uint8_t reaction)
{
    const guest_addr held = guest_ld32(f + FM_LINK);
    if (held != 0)
        guest_st8(held + FM_RELEASE, reaction);
}

static void camera_release(guest_addr f) { guest_call_cdecl(gfn::camera_fighter_request, {f, 0, 0}); }

static void spark(guest_addr f, uint32_t dx, uint32_t dy)
{
    FighterStackFloats offsets({bits_float(dx), bits_float(dy)});
    guest_call_cdecl(gfn::effect_spawn_at_fighter_limited, {f, offsets.addr()});
}

// ---- Throw states --------------------------------------------------------------------------

// Steps; the end runs `end` alone; else the tag runs `on_tag`.
template <typename End, typename OnTag> static void throw_state(guest_addr f, End end, OnTag on_tag)
{
    if (fighter_anim_step(f)) {
        end(f);
        return;
    }
    on_tag(f);
}

static void end_action(guest_addr f) { guest_call_cdecl(gfn::fighter_end_action, {f}); }

GUEST_FUNCTION(fighter02_throw_hit_129)
{
    throw_state(guest_arg32(0), end_action, [](guest_addr f) {
        if (!take_tag(f))
            return;
        camera_release(f);
        f02_throw_link(f);
        set_reaction(f, 2);
        f02_attack_pair(f, 0x20);
    });
}

GUEST_FUNCTION(fighter02_throw_hit_140)
{
    throw_state(guest_arg32(0), end_action, [](guest_addr f) {
        if (!take_tag(f))
            return;
        camera_release(f);
        set_reaction(f, 2);
        f02_attack_pair(f, 0x20);
    });
}

GUEST_FUNCTION(fighter02_throw_hit_142)
{
    throw_state(
        guest_arg32(0),
        [](guest_addr f) {
            guest_call_cdecl(gfn::fighter_face_opponent, {f});
            guest_call_cdecl(gfn::fighter_face_and_neutral, {f});
        },
        [](guest_addr f) {
            if (!take_tag(f))
                return;
            camera_release(f);
            set_reaction(f, 1);
            f02_attack_pair(f, 0x21);
        });
}

// The end enters state 13 when a player holds up, else ends the action.
GUEST_FUNCTION(fighter02_throw_hit_143)
{
    throw_state(
        guest_arg32(0),
        [](guest_addr f) {
            if (guest_ld8(f + FM_COMPUTER) == 0 && (guest_ld8(f + F02_INPUT + 1) & 0x20) != 0) {
                guest_st8(f + F02_TURN_LOCK, 0xFF);
                guest_call_cdecl(gfn::fighter_set_state_enter, {f, 13});
            } else {
                end_action(f);
            }
        },
        [](guest_addr f) {
            if (!take_tag(f))
                return;
            guest_call_cdecl(gfn::sound_character_play, {f, 5});
            {
                FighterStackFloats offsets({0.0f, bits_float(0x43092492)});
                guest_call_cdecl(gfn::effect_spawn_kind_at_fighter, {f, offsets.addr(), 7});
            }
            set_reaction(f, 1);
            f02_attack_pair(f, 0x22);
        });
}

namespace {

// What differs between the two mash throws.
struct MashThrow {
    uint8_t attack;
    uint32_t spark_x, spark_y;
    bool voice; // the tag sound is a voice (else a sound at the thrower)
    uint32_t sound;
    guest_addr counter;
    bool by_side; // the mash switch of the side (else by +1344)
    uint8_t hurry_time;
    uint8_t release_anim;
};

} // namespace

static const MashThrow F02_MASH_FIRST = {0x23, 0xC2D55555, 0x434DB6DB, false, 12, F02_MASH_COUNT_FIRST, true, 2, 50};
static const MashThrow F02_MASH_SECOND = {0x24, 0xC33AAAAB, 0x43092492, true, 32, F02_MASH_COUNT_SECOND, false, 1, 51};

static void tag_sound(guest_addr f, const MashThrow& m)
{
    if (m.voice)
        guest_call_cdecl(gfn::sound_character_play, {f, m.sound});
    else
        guest_call_cdecl(gfn::sound_play_at_object, {f, m.sound});
}

// Finishes: tag 1 arms the attack, tag 2 the spark and sound; any other tag
// stays.
static void throw_finish(guest_addr f, const MashThrow& m)
{
    if (fighter_anim_step(f)) {
        end_action(f);
        return;
    }
    const uint8_t tag = guest_ld8(f + FM_TAG);
    if (tag == 1) {
        guest_st8(f + FM_TAG, 0);
        camera_release(f);
        f02_throw_link(f);
        set_reaction(f, 1);
        f02_attack_pair(f, m.attack);
    } else if (tag == 2) {
        guest_st8(f + FM_TAG, 0);
        spark(f, m.spark_x, m.spark_y);
        tag_sound(f, m);
    }
}

GUEST_FUNCTION(fighter02_throw_finish_130) { throw_finish(guest_arg32(0), F02_MASH_FIRST); }
GUEST_FUNCTION(fighter02_throw_finish_135) { throw_finish(guest_arg32(0), F02_MASH_SECOND); }

// ---- Mash holds ----------------------------------------------------------------------------

// The hold from its animation step on.
static void mash_hold(guest_addr f, const MashThrow& m)
{
    fighter_anim_step(f);
    const uint16_t timer = (uint16_t)(guest_ld16(f + FM_TIMER) - 1);
    guest_st16(f + FM_TIMER, timer);
    bool release = timer == 0;
    if (!release) {
        if ((guest_call_cdecl(gfn::fighter_input_countdown_repeat, {f}) & 0xFF) != 0) {
            const int32_t index = m.by_side ? guest_ld8(f + FM_SIDE) : (int8_t)guest_ld8(f + F02_MASH_SWITCH_INDEX);
            const guest_addr game = guest_ld32(GAME_STATE_PTR);
            if (guest_ld16(game + GAME_STATE_MASH_SWITCHES + (guest_addr)(2 * index)) != 0) {
                const uint8_t count = (uint8_t)(guest_ld8(m.counter) + 1);
                guest_st8(m.counter, count);
                if (count % 3 == 0)
                    guest_st8(f + F02_FRAME_TIME, m.hurry_time);
            }
        }
        const guest_addr target = guest_ld32(f + FM_LINK);
        release = (guest_call_cdecl(gfn::fighter_input_countdown, {target}) & 0xFF) != 0;
    }
    if (release) {
        fighter_sub_next(f, FM_SUB2);
        fighter_anim_set(f, F02_GRAB_GROUP, m.release_anim);
        return;
    }
    if (!take_tag(f))
        return;
    f02_throw_link(f);
    f02_attack_pair(f, m.attack);
    guest_st8(m.counter, 0);
    guest_call_cdecl(gfn::hit_apply_attacker_entry, {f});
    spark(f, m.spark_x, m.spark_y);
    tag_sound(f, m);
}

GUEST_FUNCTION(fighter02_mash_hold_131) { mash_hold(guest_arg32(0), F02_MASH_FIRST); }
GUEST_FUNCTION(fighter02_mash_hold_136) { mash_hold(guest_arg32(0), F02_MASH_SECOND); }

// Entered at the animation step's call: from the top of the stack the
// thrower (the step's argument), the saved esi, three locals, the return.
GUEST_FUNCTION(fighter02_mash_hold_132)
{
    GuestCpuState* c = guest_cpu();
    const guest_addr f = c->esi;
    mash_hold(f, F02_MASH_FIRST);
    c = guest_cpu();
    c->esi = guest_ld32(c->esp + 4);
    c->esp += 20;
}

static void mash_hold_setup(guest_addr f, GuestEntry hold)
{
    fighter_sub_next(f, FM_SUB2);
    guest_call_cdecl(gfn::fighter_set_input_countdown, {guest_ld32(f + FM_LINK), 20});
    guest_call_cdecl(gfn::fighter_set_input_countdown_2, {f, 3});
    guest_st16(f + FM_TIMER, HOLD_FRAMES);
    guest_call_cdecl(hold, {f});
}

GUEST_FUNCTION(fighter02_mash_hold_setup_133) { mash_hold_setup(guest_arg32(0), gfn::fighter02_mash_hold_131); }
GUEST_FUNCTION(fighter02_mash_hold_setup_137) { mash_hold_setup(guest_arg32(0), gfn::fighter02_mash_hold_136); }

GUEST_FUNCTION(fighter02_substate_switch_134) { fighter_switch_jump(F02_TABLE_134, FM_SUB2); }
GUEST_FUNCTION(fighter02_substate_switch_138) { fighter_switch_jump(F02_TABLE_138, FM_SUB2); }
GUEST_FUNCTION(fighter02_substate_switch_141) { fighter_switch_jump(F02_TABLE_141, FM_SUB); }

// ---- Follow-up choice -----------------------------------------------------------------------

static void turn(guest_addr r)
{
    guest_lock_xor16(r + FM_DISPLAY_FACING, 1);
    guest_st8(r + FM_FACING, guest_ld8(r + FM_DISPLAY_FACING));
}

enum Choice {
    CHOICE_NONE,
    CHOICE_A,
    CHOICE_B
};

static Choice player_choice(guest_addr f)
{
    const uint16_t w = guest_ld16(f + F02_INPUT);
    if ((w & 0x120) == 0)
        return CHOICE_NONE;
    if ((w & 0x100) == 0)
        return CHOICE_B;
    if ((w & F02_DIR_FORWARD) != 0) {
        turn(f);
        const guest_addr t = guest_ld32(f + FM_LINK);
        if (t != 0)
            turn(t);
    }
    return CHOICE_A;
}

// A computer picks at random while a button is held, for its first ten
// tries.
static Choice computer_choice(guest_addr f)
{
    if ((guest_call_cdecl(gfn::fighter_any_button_held, {f}) & 0xFF) == 0)
        return CHOICE_NONE;
    const int16_t tries = (int16_t)guest_ld16(f + FM_WORD30);
    guest_st16(f + FM_WORD30, (uint16_t)(tries + 1));
    if (tries > 10)
        return CHOICE_NONE;
    return (guest_call_cdecl(gfn::rng_rand_int, {}) & 1) != 0 ? CHOICE_A : CHOICE_B;
}

GUEST_FUNCTION(fighter02_throw_choice_139)
{
    const guest_addr f = guest_arg32(0);
    fighter_anim_step(f);
    const int16_t timer = (int16_t)(guest_ld16(f + FM_TIMER) - 1);
    guest_st16(f + FM_TIMER, (uint16_t)timer);
    if (timer < 0) {
        camera_release(f);
        f02_throw_link(f);
        set_reaction(f, 7);
        f02_attack_pair(f, 0x27);
        end_action(f);
        return;
    }
    const Choice choice = guest_ld8(f + FM_COMPUTER) == 0 ? player_choice(f) : computer_choice(f);
    if (choice == CHOICE_A) {
        guest_st8(f + FM_SUB, 1);
        fighter_anim_set(f, F02_GRAB_GROUP, 52);
    } else if (choice == CHOICE_B) {
        guest_st8(f + FM_SUB, 2);
        guest_st8(f + FM_SUB2, 0);
        fighter_anim_set(f, F02_GRAB_GROUP, 7);
    }
}

GUEST_MODULE_LIST(title_fighters_fighter02_throw_state_functions, "title/fighters/fighter02/throw_states",
                  FIGHTER02_THROW_STATE_FUNCTIONS);
