#include "title/fighters/lib/fighter_state.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/fighter_record.h"
#include "title/game/entries/common_effects.h"
#include "title/sound/entries/sound.h"

namespace {

enum : guest_addr {
    GS_SUPER_VARIANT = 180, // u8: variant of the state-29 bookkeeping
    MR_TEAM_MEMBER1 = 28,   // u32 + 12 x side
    TEAM_SIDE_STRIDE = 12,
};

enum : uint8_t {
    SUPER_KIND_PARTNER = 6, // a partner accepted the offer
    SUPER_MEMBERS_BASE = 16,
    SUPER_COUNT_WRAP = 3,
    SUPER_LEVEL_MAX = 3,
    LAND_ANIM_GROUP = 1,
};

bool leaves_move_state(uint8_t old) { return old == FSTATE_SPECIAL || old == FSTATE_SUPER || old == FSTATE_GRABBING; }

void release_action_kind(guest_addr f, uint8_t old)
{
    if (leaves_move_state(old) && guest_ld8(f + FR_ACTION_KIND) != ACTION_KIND_KEPT)
        guest_st8(f + FR_ACTION_KIND, 0);
}

// Entering state 29 keeps per-side counts of the super moves and of the
// members taking part, and clears the input checks of the side's member 1.
void super_state_bookkeeping(guest_addr f, uint8_t old)
{
    if (old == FSTATE_SPECIAL)
        guest_st8(f + FR_ACTION_KIND, 0);
    const uint8_t kind = guest_ld8(f + FR_ACTION_KIND);
    const uint8_t variant = guest_ld8(game_state() + GS_SUPER_VARIANT);
    const uint8_t side = guest_ld8(f + FR_SIDE);
    const uint8_t member_bit = (uint8_t)(1u << ((guest_ld8(f + FR_RECORD_INDEX) >> 1) & 7));
    const guest_addr members = MATCH_SUPER_MEMBERS + side;
    const guest_addr count = MATCH_SUPER_COUNT + side;
    const guest_addr level = MATCH_SUPER_LEVEL + side;
    if (kind == SUPER_KIND_PARTNER) {
        if (variant == 0)
            guest_lock_or8(members, member_bit);
        guest_lock_add8(count, 1);
        if (variant != 0 && guest_ld8(count) > SUPER_COUNT_WRAP)
            guest_st8(count, 1);
        guest_lock_add8(level, 1);
        if (guest_ld8(level) > SUPER_LEVEL_MAX)
            guest_st8(level, SUPER_LEVEL_MAX);
    } else {
        guest_st8(members, (uint8_t)(variant != 0 ? SUPER_MEMBERS_BASE : member_bit + SUPER_MEMBERS_BASE));
        guest_st8(count, 1);
        guest_st8(level, 1);
    }
    const guest_addr partner = guest_ld32(guest_ld32(MATCH_RECORD_PTR) + MR_TEAM_MEMBER1 + TEAM_SIDE_STRIDE * side);
    for (uint32_t i = 0; i < FR_INPUT_SLOT_COUNT * FR_INPUT_SLOT_SIZE / 4; i++)
        guest_st32(partner + FR_INPUT_SLOTS + 4 * i, 0);
}

void enter_full(guest_addr f, uint8_t s) { guest_call_cdecl(gfn::fighter_set_state_enter, {f, s}); }

uint32_t call1(GuestEntry e, guest_addr f) { return guest_call_cdecl(e, {f}); }

void start_fall(guest_addr f)
{
    guest_cpu()->eax = f;
    guest_call(gfn::fighter_start_fall, GUEST_CONV_REGISTER, {});
}

} // namespace

void fighter_state_write_direct(guest_addr f, uint8_t state)
{
    const uint8_t old = guest_ld8(f + FR_STATE);
    guest_st8(f + FR_PREV_STATE, old);
    guest_st8(f + FR_STATE, state);
    release_action_kind(f, old);
}

GUEST_FUNCTION(fighter_set_state)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t s = (uint8_t)guest_arg32(1);
    const uint8_t old = guest_ld8(f + FR_STATE);
    guest_st8(f + FR_PREV_STATE, old);
    guest_st8(f + FR_STATE, s);
    if (s == FSTATE_SPECIAL) {
        guest_st8(f + FR_STATE21_PERMIT, 0xFF);
        return;
    }
    if (s == FSTATE_SUPER) {
        super_state_bookkeeping(f, old);
        return;
    }
    if (s != FSTATE_GRABBING)
        release_action_kind(f, old);
    if (s == FSTATE_GRABBED || s == FSTATE_HIT)
        guest_st8(f + FR_ACTION_KIND, 0);
}

GUEST_FUNCTION(fighter_set_state_enter)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t s = (uint8_t)guest_arg32(1);
    guest_st8(f + FR_DISPLAY_ACTIVE, 1);
    guest_call_cdecl(gfn::fighter_set_state, {f, s});
    for (guest_addr i = 0; i < 3; i++)
        guest_st32(f + FR_SCALE_X + 4 * i, guest_ld32(f + FR_SCALE_RESTORE + 4 * i));
    guest_st8(f + FR_MOVE_PHASE, 0);
    guest_st8(f + FR_STEP, 0);
    guest_st8(f + FR_SUB_STEP, 0);
    guest_st32(f + FR_DEPTH_OFFSET, 0);
    if (s != FSTATE_KEEP_REACTION) {
        guest_st8(f + FR_REACTION_495, 0);
        guest_st8(f + FR_REACTION_494, 0);
    }
    guest_st8(MATCH_STATE_CHANGED, 1);
    // Only states 0-34 have an entry routine; the table's next datum is not
    // code, so a higher state runs none.
    if (s < FLIB_STATE_ENTRY_COUNT)
        guest_call_indirect(guest_ld32(FLIB_STATE_ENTRY_TABLE + 4 * s), GUEST_CONV_CDECL, {f});
    if (guest_ld8(f + FR_STATE) != FSTATE_KEEP_REACTION)
        call1(gfn::fighter_update_hit_counter, f);
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(fighter_enter_neutral)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_DISPLAY_ACTIVE, 1);
    if (guest_ld8(f + FR_OVER_FIGHTER) != 0) {
        enter_full(f, FSTATE_OVER_FIGHTER);
        return;
    }
    if (guest_ld8(f + FR_JUMP_PHASE) != 0) {
        call1(gfn::fighter_enter_air_neutral, f);
        return;
    }
    fighter_state_write_direct(f, FSTATE_AIR_NEUTRAL);
    guest_st8(f + FR_STEP, 1);
    start_fall(f);
}

GUEST_FUNCTION(fighter_enter_air_neutral)
{
    const guest_addr f = guest_arg32(0);
    fighter_state_write_direct(f, FSTATE_AIR_FALL);
    guest_st8(f + FR_STEP, 1);
    // Equal or unordered count as falling.
    guest_st8(f + FR_JUMP_PHASE, guest_ldf32(f + FR_VEL_Y) > guest_ldf32(FLIB_ZERO) ? 1 : 2);
    start_fall(f);
}

GUEST_FUNCTION(fighter_set_airborne)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FR_GROUND) == GROUND_AIRBORNE)
        return;
    guest_st8(f + FR_GROUND, GROUND_AIRBORNE);
    guest_st8(f + FR_JUMP_PHASE, 0);
    guest_st8(f + FR_AIR_488, 0);
    guest_st8(f + FR_AIR_ACTION_USED, 0);
    guest_st8(f + FR_AIR_NIBBLES, 0x11);
    guest_st8(f + FR_AIR_JUMPS, 0);
}

GUEST_FUNCTION(fighter_land)
{
    const guest_addr f = guest_arg32(0);
    for (guest_addr o : {FR_VEL_X, FR_VEL_Y, FR_ACC_X, FR_ACC_Y})
        guest_st32(f + o, 0);
    fighter_state_write_direct(f, FSTATE_LANDING);
    const uint32_t kind = guest_ld8(f + FR_JUMP_PHASE) != 0 ? 1 : 0;
    guest_st8(f + FR_MOVE_PHASE, 0);
    guest_st8(f + FR_STEP, 2);
    guest_call_cdecl(gfn::effect_spawn_six, {f + FR_X, kind});
    call1(gfn::sound_play_hit52, f);
    if ((guest_ld8(f + FR_ARMOUR) & ARMOUR_HEAVY) != 0 || guest_ld8(f + FR_WEIGHT) > 5) {
        guest_st8(CAMERA_SHAKE_REQUEST, 1);
        guest_st8(CAMERA_SHAKE_RESTART, 1);
    }
    const int8_t travel = (int8_t)guest_ld8(f + FR_TRAVEL);
    if (travel >= -1 && travel <= 1)
        guest_st8(f + FR_ANIM_INDEX, (uint8_t)(4 + travel));
    guest_call_cdecl(gfn::anim_fighter_set, {f, LAND_ANIM_GROUP, guest_ld8(f + FR_ANIM_INDEX)});
}

GUEST_FUNCTION(fighter_face_and_neutral)
{
    const guest_addr f = guest_arg32(0);
    call1(gfn::fighter_face_opponent, f);
    call1(gfn::fighter_enter_neutral, f);
}

GUEST_FUNCTION(fighter_face_and_neutral_if_off_floor)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ldf32(f + FR_Y) == guest_ldf32(f + FR_FLOOR)) {
        guest_st8(f + FR_AIR_GUARDS, 0);
        guest_cpu()->eax = 0;
        return;
    }
    call1(gfn::fighter_face_opponent, f);
    call1(gfn::fighter_enter_neutral, f);
    guest_cpu()->eax = 1;
}

// ---- End of action and the try routines ---------------------------------------------

GUEST_FUNCTION(fighter_end_action)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_DISPLAY_ACTIVE, 1);
    if (guest_ld8(f + FR_GROUND) != GROUND_AIRBORNE && guest_ldf32(f + FR_Y) > guest_ldf32(f + FR_FLOOR)) {
        guest_st8(f + FR_GROUND, GROUND_AIRBORNE);
        guest_st32(f + FR_ACC_Y, FLIB_GRAVITY_BITS);
    }
    if (guest_ld8(f + FR_OVER_FIGHTER) != 0) {
        enter_full(f, FSTATE_OVER_FIGHTER);
        return;
    }
    guest_st16(f + FR_DISPLAY_FACING, guest_ld8(f + FR_FACING));
    if ((call1(gfn::fighter_try_turn, f) & 0xFF) != 0)
        return;
    if ((call1(gfn::fighter_try_guard, f) & 0xFF) != 0)
        return;
    const uint8_t ground = guest_ld8(f + FR_GROUND);
    const uint8_t hi = guest_ld8(f + FR_INPUT_REL_HI);
    if (ground != GROUND_AIRBORNE && (hi & INPUT_HI_UP) != 0) {
        enter_full(f, FSTATE_JUMP);
        return;
    }
    if (ground == GROUND_CROUCHING) {
        enter_full(f, (hi & INPUT_HI_DOWN) != 0 ? FSTATE_CROUCH_HOLD : FSTATE_STAND_UP);
        return;
    }
    if (ground == GROUND_STANDING && (hi & INPUT_HI_DOWN) != 0) {
        enter_full(f, FSTATE_CROUCH);
        return;
    }
    const uint16_t w = guest_ld16(f + FR_INPUT_REL);
    if ((w & INPUT_HORIZONTAL) != 0) {
        enter_full(f, FSTATE_WALK);
        return;
    }
    if ((w & 0x0120) != 0 && (call1(gfn::fighter_try_state34, f) & 0xFF) != 0)
        return;
    // The word is read again after the state-34 try.
    if ((guest_ld16(f + FR_INPUT_REL) & 0x0360) != 0 && (call1(gfn::fighter_start_normal_attack, f) & 0xFF) != 0)
        return;
    enter_full(f, FSTATE_STAND);
}

GUEST_FUNCTION(fighter_try_walk)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t flag = guest_arg32(1);
    const uint16_t w = guest_ld16(f + (flag != 0 ? FR_INPUT_PRESSED : FR_INPUT_HELD));
    uint32_t acted = 0;
    if ((w & INPUT_HORIZONTAL) != 0) {
        enter_full(f, FSTATE_WALK);
        acted = 1;
    }
    guest_cpu()->eax = acted;
}

GUEST_FUNCTION(fighter_try_state34)
{
    const guest_addr f = guest_arg32(0);
    guest_cpu()->eax = 0;
    if (guest_ld8(f + FR_AUTO_GUARD) != 0 || guest_ld8(f + FR_INPUT_LOCK) != 0)
        return;
    call1(gfn::fighter_update_hit_counter, f);
    guest_cpu()->eax = 0;
    const uint8_t ground = guest_ld8(f + FR_GROUND);
    if (ground == GROUND_AIRBORNE || ground == GROUND_LYING)
        return;
    if ((guest_ld8(f + FR_FRAME_CLASS) & 0xE0) != 0)
        return;
    const uint16_t buttons =
        guest_ld16(FLIB_STATE34_BUTTONS + 2 * guest_ld8(f + FR_CHARACTER)) & guest_ld16(f + FR_INPUT_PRESSED);
    if (buttons == 0)
        return;
    if ((guest_ld16(f + FR_INPUT_REL) & 0x3C00) != (INPUT_DOWN | INPUT_FORWARD))
        return;
    if ((call1(gfn::fighter_air_action_allowed, f) & 0xFF) == 0) {
        guest_cpu()->eax = 0;
        return;
    }
    guest_st8(f + FR_BUTTON_ROW, (buttons & 0x0100) == 0 ? 1 : 0);
    guest_cpu()->eax = f;
    guest_call(gfn::fighter_update_posture, GUEST_CONV_REGISTER, {});
    call1(gfn::fighter_face_opponent, f);
    enter_full(f, FSTATE_34);
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(fighter_try_jump)
{
    const guest_addr f = guest_arg32(0);
    uint32_t acted = 0;
    if ((guest_ld8(f + FR_INPUT_HELD_HI) & INPUT_HI_UP) != 0) {
        enter_full(f, FSTATE_JUMP);
        acted = 1;
    }
    guest_cpu()->eax = acted;
}

GUEST_FUNCTION(fighter_try_turn)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t facing = guest_ld8(f + FR_FACING);
    guest_st16(f + FR_DISPLAY_FACING, facing);
    const float margin = guest_ldf32(facing == 0 ? FLIB_TURN_MARGIN_0 : FLIB_TURN_MARGIN_1);
    const float t = guest_ldf32(guest_ld32(f + FR_OPPONENT) + FR_X) + margin;
    const float x = guest_ldf32(f + FR_X);
    // Unordered turns, in both facings.
    const bool turn = facing == 0 ? !(t < x) : !(t >= x);
    uint32_t acted = 0;
    if (turn) {
        enter_full(f, guest_ld8(f + FR_GROUND) == GROUND_STANDING ? FSTATE_TURN_GROUND : FSTATE_TURN_AIR);
        acted = 1;
    }
    guest_cpu()->eax = acted;
}

namespace {

void try_crouch_on(guest_addr f, guest_addr hi_byte)
{
    uint32_t acted = 0;
    if (guest_ld8(f + FR_GROUND) != GROUND_AIRBORNE && (guest_ld8(f + hi_byte) & INPUT_HI_DOWN) != 0) {
        enter_full(f, FSTATE_CROUCH);
        acted = 1;
    }
    guest_cpu()->eax = acted;
}

} // namespace

GUEST_FUNCTION(fighter_try_crouch) { try_crouch_on(guest_arg32(0), FR_INPUT_HELD_HI); }

GUEST_FUNCTION(fighter_try_crouch_2) { try_crouch_on(guest_arg32(0), FR_INPUT_PRESSED_HI); }

GUEST_FUNCTION(fighter_try_stand_up)
{
    const guest_addr f = guest_arg32(0);
    if ((guest_ld8(MATCH_FLAGS_BYTE) & FLIB_FLAG_STAND_WHILE_DOWN) == 0 &&
        (guest_ld8(f + FR_INPUT_HELD_HI) & INPUT_HI_DOWN) != 0) {
        guest_cpu()->eax = 0;
        return;
    }
    enter_full(f, FSTATE_STAND_UP);
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(fighter_enter_stand_if_689)
{
    const guest_addr f = guest_arg32(0);
    uint32_t acted = 0;
    if (guest_ld8(f + FR_STAND_REQUEST) != 0) {
        enter_full(f, FSTATE_STAND);
        acted = 1;
    }
    guest_cpu()->eax = acted;
}

GUEST_FUNCTION(fighter_enter_if_876)
{
    const guest_addr f = guest_arg32(0);
    guest_cpu()->eax = 0;
    if ((guest_ld32(f + FR_CHAR_MASK_LO) & FLIB_CHARS_24_26) != 0)
        return;
    if (guest_ld8(f + FR_DASH_REQUEST) != 1)
        return;
    guest_st8(f + FR_DASH_REQUEST, 0);
    uint8_t target = FSTATE_DASH_FORWARD;
    if (guest_ld8(f + FR_DASH_DIRECTION) != 0) {
        // Character id 1 has no back dash: the request is consumed.
        if (guest_ld8(f + FR_CHARACTER) == 1)
            return;
        target = FSTATE_DASH_BACK;
    }
    if (guest_ld8(f + FR_STATE) == target)
        return;
    guest_cpu()->eax = guest_call_cdecl(gfn::fighter_set_state_enter, {f, target});
}

namespace {

bool attack_contact_open(guest_addr f)
{
    const uint8_t contact = guest_ld8(f + FR_CONTACT);
    return contact != 0 && (contact & 1) == 0;
}

// The attack that is running must be one that launches its target upward.
bool follow_up_attack_ok(guest_addr f)
{
    if ((guest_ld8(f + FR_FRAME_CLASS) & 0x80) == 0 || !attack_contact_open(f) ||
        (guest_ld8(f + FR_INPUT_REL_HI) & INPUT_HI_UP) == 0)
        return false;
    const guest_addr e = guest_ld32(f + FR_ATTACKS) + FLIB_ATTACK_ENTRY_SIZE * (guest_ld8(f + FR_ATTACK_NUMBER) & 0x7F);
    if ((guest_ld8(e + 18) & 0x40) != 0)
        return true;
    if (guest_ld8(e + 9) <= 10 || ((guest_ld8(e + 8) + 3) & 31) > 5)
        return false;
    guest_addr target = guest_ld32(f + FR_HIT_TARGET);
    if (guest_ld8(target + FR_KIND) != 0)
        target = guest_ld32(f + FR_OPPONENT);
    return guest_ld8(target + FR_GROUND) == GROUND_AIRBORNE;
}

} // namespace

GUEST_FUNCTION(fighter_try_state_from_attack)
{
    const guest_addr f = guest_arg32(0);
    guest_cpu()->eax = 0;
    if (guest_ld8(f + FR_TAP_RESULT) != 2 && !follow_up_attack_ok(f))
        return;
    if (guest_ld8(MATCH_PHASE_BYTE) < FLIB_MATCH_FIGHTING)
        return;
    if (guest_ld8(f + FR_GROUND) == GROUND_AIRBORNE)
        return;
    const uint8_t cls = guest_ld8(f + FR_FRAME_CLASS) & 0xE0;
    if (!(cls == 0 || (cls == 0x80 && attack_contact_open(f))))
        return;
    if (guest_ld8(guest_ld32(f + FR_OPPONENT) + FR_JUGGLE) != 0)
        return;
    guest_st8(f + FR_TAP_RESULT, 0);
    enter_full(f, FSTATE_FOLLOW_UP);
    guest_cpu()->eax = 1;
}

GUEST_MODULE_LIST(title_fighters_state_functions, "title/fighters/lib/fighter_state",
                  TITLE_FIGHTER_LIB_STATE_FUNCTIONS);
