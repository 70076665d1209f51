#include "title/fighters/lib/fighter_state_entry.h"

#include "title/core/entries/platform.h"
#include "title/fighters/lib/fighter_record.h"
#include "title/game/entries/fighter_states.h"
#include "title/sound/entries/sound.h"

namespace {

inline constexpr guest_addr MATCH_FLAG_C3 = 0x5F8EC3;  // u8
inline constexpr guest_addr MATCH_WIN_SIDE = 0x5F8EFE; // s8, negative: none
inline constexpr guest_addr K_ANIM6_GRAVITY_LIMIT = 0x2CFD04;
inline constexpr guest_addr K_LAUNCH_FLOOR_MARGIN = 0x2CFCD8;

enum : uint32_t {
    CHARACTER_OWN_STANDS = 23, // keeps three of its animations
    CHARACTER_SLOT26_STAND = 33,
    CHARACTER_SLOT24_STAND = 35,
    HANDLER_SLOT_24 = 24,
    HANDLER_SLOT_26 = 26,
    SOUND_AIR_ACTION = 58,
    SLIDE_VX_BITS = 0x41555555,  // 13.333333
    SLIDE_AX_BITS = 0xBFA00000,  // -1.25
    LAUNCH_VX_BITS = 0x413AAAAB, // 11.666667
    LAUNCH_VY_BITS = 0x413C9249, // 11.785714
    LAUNCH_AY_BITS = 0xBF092492, // -0.5357143
    SIGN_BIT = 0x80000000,
    NO_SIDE_VARIANT = 4,
};

void clear_velocities(guest_addr f)
{
    for (guest_addr o : {FR_VEL_X, FR_VEL_Y, FR_ACC_X, FR_ACC_Y})
        guest_st32(f + o, 0);
}

void anim(guest_addr f, uint32_t group, uint32_t index) { guest_call_cdecl(gfn::anim_fighter_set, {f, group, index}); }

uint8_t heavy(guest_addr f) { return (guest_ld8(f + FR_ARMOUR) & ARMOUR_HEAVY) != 0 ? 1 : 0; }

void face(guest_addr f) { guest_call_cdecl(gfn::fighter_face_opponent, {f}); }

void side_flags_variant(guest_addr f, int8_t s)
{
    uint8_t v = NO_SIDE_VARIANT;
    if (s >= 0) {
        v = (uint8_t)s != guest_ld8(f + FR_SIDE) ? 1 : 0;
        if (guest_ld8(MATCH_FLAG_C3) != 0)
            v += 2;
    }
    guest_st8(f + FR_VARIANT, v);
    guest_st8(f + FR_GROUND, GROUND_STANDING);
}

} // namespace

GUEST_FUNCTION(fighter_state_init_anim0)
{
    const guest_addr f = guest_arg32(0);
    clear_velocities(f);
    if (guest_ld8(f + FR_SAVED_FLOOR_ON) != 0) {
        guest_st32(f + FR_SAVED_Y, guest_ld32(f + FR_Y));
        guest_st8(f + FR_BYTE_594, 0);
        guest_st8(f + FR_BYTE_593, 0);
    }
    guest_st8(f + FR_JUMP_PHASE, 0);
    guest_st8(f + FR_GROUND, GROUND_STANDING);
    guest_st8(f + FR_TRAVEL, TRAVEL_NONE);
    switch (guest_ld8(f + FR_CHARACTER)) {
    case CHARACTER_OWN_STANDS: {
        const uint16_t shown = guest_ld16(f + FR_ANIM_INDEX);
        if (shown != 0x0702 && shown != 0x0703 && shown != 0x0F01)
            anim(f, 0, 0);
        return;
    }
    case CHARACTER_SLOT26_STAND:
        guest_call_indirect(flib_handler(f, HANDLER_SLOT_26), GUEST_CONV_CDECL, {f});
        return;
    case CHARACTER_SLOT24_STAND:
        guest_call_indirect(flib_handler(f, HANDLER_SLOT_24), GUEST_CONV_CDECL, {f});
        return;
    default:
        guest_st8(f + FR_ANIM_INDEX, heavy(f));
        anim(f, 0, guest_ld8(f + FR_ANIM_INDEX));
    }
}

GUEST_FUNCTION(fighter_state_init_anim0_dir)
{
    const guest_addr f = guest_arg32(0);
    clear_velocities(f);
    guest_st8(f + FR_JUMP_PHASE, 0);
    guest_st8(f + FR_GROUND, GROUND_STANDING);
    const uint8_t back = (guest_ld16(f + FR_INPUT_REL) & INPUT_BACK) != 0 ? 1 : 0;
    guest_st8(f + FR_TRAVEL, back);
    anim(f, 0, back + 2u + (heavy(f) ? 6u : 0u));
}

GUEST_FUNCTION(fighter_state_init_anim3)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_GROUND, GROUND_STANDING);
    clear_velocities(f);
    anim(f, 3, 2);
}

GUEST_FUNCTION(fighter_state_init_anim4_stand)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_GROUND, GROUND_STANDING);
    clear_velocities(f);
    face(f);
    anim(f, 4, 0);
}

GUEST_FUNCTION(fighter_state_init_anim4_crouch)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_GROUND, GROUND_CROUCHING);
    clear_velocities(f);
    face(f);
    anim(f, 4, 1);
}

GUEST_FUNCTION(fighter_state_init_anim26)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_GROUND, GROUND_AIRBORNE);
    guest_st8(f + FR_AIR_488, 0);
    guest_st8(f + FR_AIR_ACTION_USED, 0);
    guest_st8(f + FR_TRAVEL, 0);
    clear_velocities(f);
    guest_call_cdecl(gfn::sound_play_at_object, {f, SOUND_AIR_ACTION});
    anim(f, 26, 1);
}

GUEST_FUNCTION(fighter_state_init_air_519)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_GROUND, GROUND_AIRBORNE);
    guest_st8(f + FR_INPUT_LOCK, 2);
    guest_st8(f + FR_TRAVEL, 0);
}

GUEST_FUNCTION(fighter_state_init_anim14)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_STUN_GUARD, 0xFF);
    guest_st8(f + FR_HIT_433, 0x80);
    guest_st8(f + FR_RECOVERY, 0);
    guest_st16(f + FR_WORD_504, 150);
    guest_st8(f + FR_COUNTDOWN_503, 90);
    clear_velocities(f);
    guest_st8(f + FR_GROUND, GROUND_STANDING);
    anim(f, 14, 0);
}

GUEST_FUNCTION(fighter_state_init_anim13_30)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_GROUND, GROUND_AIRBORNE);
    guest_st8(f + FR_AIR_NIBBLES, 0xFF);
    guest_st8(f + FR_STEP, 2);
    guest_st8(f + FR_JUMP_PHASE, 1);
    anim(f, 13, 30);
    guest_call_cdecl(gfn::fighter_update_hit_counter, {f});
}

GUEST_FUNCTION(fighter_state_init_anim1_9)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_GROUND, GROUND_AIRBORNE);
    guest_st32(f + FR_VEL_Y, 0);
    guest_st32(f + FR_ACC_Y, FLIB_GRAVITY_BITS);
    anim(f, 1, 9);
}

GUEST_FUNCTION(fighter_state_init_anim17)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_GROUND, GROUND_CROUCHING);
    guest_st8(f + FR_RECOVERY, 1);
    guest_st8(f + FR_HIT_433, 0);
    clear_velocities(f);
    guest_st8(f + FR_ANIM_INDEX, 0);
    const uint8_t travel = guest_ld8(f + FR_TRAVEL);
    if (travel == 0) {
        // Computer control draws once here; the value is not used.
        if (guest_ld8(f + FR_COMPUTER) != 0)
            guest_call_cdecl(gfn::rng_next, {});
        guest_st8(f + FR_ANIM_INDEX, 2);
    } else if (travel == 1) {
        guest_st8(f + FR_ANIM_INDEX, 3);
    }
    anim(f, 17, guest_ld8(f + FR_ANIM_INDEX));
}

GUEST_FUNCTION(fighter_state_init_anim6)
{
    const guest_addr f = guest_arg32(0);
    face(f);
    guest_st8(f + FR_GROUND, GROUND_AIRBORNE);
    guest_st8(f + FR_GUARD_ALLOWANCE, 0);
    if (guest_ld8(f + FR_OVER_FIGHTER) == 0 && guest_ldf32(f + FR_ACC_Y) > guest_ldf32(K_ANIM6_GRAVITY_LIMIT))
        guest_st32(f + FR_ACC_Y, FLIB_GRAVITY_BITS);
    const uint8_t prev = guest_ld8(f + FR_PREV_STATE);
    if (prev != FSTATE_GUARD && prev != FSTATE_AIR_GUARD)
        guest_st8(f + FR_GUARD_ANIM, 0);
    anim(f, 6, 0);
}

GUEST_FUNCTION(fighter_state_init_side_flags)
{
    const guest_addr f = guest_arg32(0);
    guest_call_cdecl(gfn::fighter_call_slot23_b, {f});
    side_flags_variant(f, (int8_t)guest_ld8(MATCH_WIN_SIDE));
}

GUEST_FUNCTION(fighter_state_init_side_flags_entry2)
{
    GuestCpuState* c = guest_cpu();
    const guest_addr f = c->esi;
    const int8_t s = (int8_t)(c->ecx & 0xFF);
    // The first entry's frame: its saved esi lies above the return address.
    c->esi = guest_ld32(c->esp);
    c->esp += 4;
    side_flags_variant(f, s);
}

GUEST_FUNCTION(fighter_state_init_anim13_31)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_GROUND, GROUND_LYING);
    clear_velocities(f);
    guest_st8(f + FR_HIT_433, 0x80);
    guest_st8(f + FR_RECOVERY, 0);
    if (guest_ld8(MATCH_PHASE_BYTE) < 5 && guest_ld8(f + FR_KO_DONE) == 0) {
        guest_st8(f + FR_RECOVERY, 2);
        guest_st8(f + FR_HIT_433, 0);
    }
    if (guest_ld16(f + FR_WORD_506) == 0) {
        guest_st16(f + FR_WORD_506, guest_ld16(f + FR_ATTACK_WORD_576));
        if (guest_ld8(f + FR_COUNTDOWN_503) == 0)
            guest_st8(f + FR_COUNTDOWN_503, 10);
    }
    if ((int8_t)guest_ld8(f + FR_REACTION_494) < 0)
        guest_st16(f + FR_WORD_506, 0);
    if (guest_ld16(f + FR_HEALTH) == 0)
        guest_call_cdecl(gfn::fighter_update_hit_counter, {f});
    anim(f, 13, 31);
}

GUEST_FUNCTION(fighter_state_init_anim13_32_33)
{
    const guest_addr f = guest_arg32(0);
    guest_call_cdecl(gfn::object_color_effect_update, {f, 1});
    face(f);
    const bool toward_larger = guest_ld16(f + FR_DISPLAY_FACING) != 0;
    const uint32_t flip = toward_larger ? SIGN_BIT : 0;
    const float floor = guest_ldf32(f + FR_FLOOR);
    for (guest_addr o : {FR_AIR_FRAMES, FR_JUMP_PHASE, FR_AIR_488, FR_AIR_ACTION_USED})
        guest_st8(f + o, 0);
    if (guest_ld8(f + FR_VARIANT) != 0) {
        // Slide along the floor.
        guest_stf32(f + FR_Y, floor);
        guest_st8(f + FR_GROUND, GROUND_CROUCHING);
        guest_st32(f + FR_VEL_X, SLIDE_VX_BITS ^ flip);
        guest_st32(f + FR_ACC_X, SLIDE_AX_BITS ^ flip);
        guest_st32(f + FR_VEL_Y, 0);
        guest_st32(f + FR_ACC_Y, 0);
        anim(f, 13, 33);
        guest_call_cdecl(gfn::fighter_spawn_floor_impact, {f});
        return;
    }
    if (floor + guest_ldf32(K_LAUNCH_FLOOR_MARGIN) > guest_ldf32(f + FR_Y))
        guest_stf32(f + FR_Y, floor);
    guest_st8(f + FR_GROUND, GROUND_AIRBORNE);
    guest_st8(f + FR_AIR_NIBBLES, 0x11);
    guest_st8(f + FR_AIR_JUMPS, 0);
    guest_st32(f + FR_VEL_X, LAUNCH_VX_BITS ^ flip);
    guest_st32(f + FR_ACC_X, 0);
    guest_st32(f + FR_VEL_Y, LAUNCH_VY_BITS);
    guest_st32(f + FR_ACC_Y, LAUNCH_AY_BITS);
    guest_st8(f + FR_TRAVEL, 1);
    anim(f, 13, 32);
}

GUEST_MODULE_LIST(title_fighters_state_entry_functions, "title/fighters/lib/fighter_state_entry",
                  TITLE_FIGHTER_STATE_ENTRY_FUNCTIONS);
