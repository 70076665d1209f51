#include "title/fighters/states/fstate_frame.h"

#include <initializer_list>

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"
#include "title/core/records.h"
#include "title/fighters/states/fstate_fields.h"
#include "title/game/entries/fighter_behaviour.h"
#include "title/game/entries/fighter_library.h"

const PhaseSwitch FSTATE_PHASE_SWITCHES[10] = {
    {gfn::fighter_phase_switch_a, FS_MOVE_STEP, 0x2EE474}, {gfn::fighter_phase_switch_b, FS_MOVE_STEP, 0x2EE488},
    {gfn::fighter_phase_switch_c, FS_MOVE_STEP, 0x2EE498}, {gfn::fighter_phase_switch_d, FS_MOVE_STEP, 0x2EE4A8},
    {gfn::fighter_phase_switch_e, FS_MOVE_STEP, 0x2EE4BC}, {gfn::fighter_phase_switch_f, FS_MOVE_STEP, 0x2EE4D8},
    {gfn::fighter_phase_switch_g, FS_MOVE_STEP, 0x2EE4FC}, {gfn::fighter_phase_switch_h, FS_PHASE_618, 0x2EE39C},
    {gfn::fighter_phase_switch_i, FS_MOVE_STEP, 0x2EE464}, {gfn::fighter_phase_switch_j, FS_MOVE_STEP, 0x2EE4E8},
};

namespace {

enum : uint8_t {
    CHAR_SOLO = 26, // runs only slot 24 of its handler table
    CHAR_FIXED_A = 24,
    CHAR_FIXED_B = 25,
    HANDLER_SLOT_LINKED = 12,
    HANDLER_SLOT_SOLO = 24,
    MATCH_NO_INPUT = 0x02,
    MATCH_DIRECTIONS_ONLY = 0x04,
    HIT_PHASE_GRABBING = 1,
    HIT_PHASE_HELD = 2,
    HIT_PHASE_REACTION = 3,
    CHAR_INPUT_BLOCKED = 58,
    STUN_MARK = 80,
    LINKED_UNHITTABLE_A = 17,
    LINKED_UNHITTABLE_B = 18,
    LINKED_UNHITTABLE_TIME = 2,
    GAME_FORCE_TAIL = 187, // GameState byte
    STATE_BIAS_FIRST = 18,
    STATE_BIAS_LAST = 32,
};

uint8_t ld8(guest_addr f, guest_addr off) { return guest_ld8(f + off); }
void st8(guest_addr f, guest_addr off, uint8_t v) { guest_st8(f + off, v); }

void count_down8(guest_addr f, guest_addr off)
{
    const uint8_t v = ld8(f, off);
    if (v != 0)
        st8(f, off, (uint8_t)(v - 1));
}

void count_down16(guest_addr f, guest_addr off)
{
    const uint16_t v = guest_ld16(f + off);
    if (v != 0)
        guest_st16(f + off, (uint16_t)(v - 1));
}

// A byte countdown that clears its flag once it reaches 0 or below (signed).
void count_down_clearing(guest_addr f, guest_addr count, guest_addr flag)
{
    const uint8_t v = ld8(f, count);
    if (v == 0)
        return;
    const int8_t left = (int8_t)(v - 1);
    st8(f, count, (uint8_t)left);
    if (left <= 0) {
        st8(f, count, 0);
        st8(f, flag, 0);
    }
}

// A word countdown that clears its flag when it reaches 0.
void count_down_word_clearing(guest_addr f, guest_addr count, guest_addr flag)
{
    const uint16_t v = guest_ld16(f + count);
    if (v == 0)
        return;
    guest_st16(f + count, (uint16_t)(v - 1));
    if (v == 1)
        st8(f, flag, 0);
}

guest_addr handler(guest_addr f, uint32_t slot) { return guest_ld32(guest_ld32(f + FR_HANDLERS) + 4 * slot); }

// A jump to a routine taken from a title table: the routine returns straight
// to our caller, so its eax is ours.
void jump_to(guest_addr target, guest_addr f) { guest_call_indirect(target, GUEST_CONV_CDECL, {f}); }

void call1(GuestEntry e, guest_addr f) { guest_call_cdecl(e, {f}); }

bool fixed_layer_character(uint8_t c) { return c == CHAR_FIXED_A || c == CHAR_FIXED_B || c == CHAR_SOLO; }

void apply_input_masks(guest_addr f)
{
    const uint8_t flags = guest_ld8(MATCH_FLAGS_BYTE);
    const uint8_t side_bit = (uint8_t)(1u << (ld8(f, FR_SIDE) & 7));
    if ((flags & MATCH_NO_INPUT) != 0 || (guest_ld8(MATCH_SIDE_INPUT_OFF) & side_bit) != 0) {
        guest_lock_and16(f + FR_INPUT_HELD, FS_INPUT_KEPT);
        guest_st16(f + FR_INPUT_REL_PRESSED, 0);
        guest_st16(f + FR_INPUT_REL, 0);
        guest_st16(f + FR_INPUT_PRESSED, 0);
    } else if ((flags & MATCH_DIRECTIONS_ONLY) != 0) {
        for (guest_addr w : std::initializer_list<guest_addr>{FR_INPUT_HELD, FR_INPUT_PRESSED, FR_INPUT_PREV,
                                                              FR_INPUT_REL, FR_INPUT_REL_PRESSED, FR_INPUT_REL_PREV})
            guest_lock_and16(f + w, INPUT_HORIZONTAL);
    }
}

void height_rank(guest_addr f)
{
    call1(gfn::fighter_clamp_to_view, f);
    call1(gfn::fighter_clamp_to_view_alt, f);
}

void normal_frame_timers(guest_addr f, guest_addr opponent)
{
    for (guest_addr c : std::initializer_list<guest_addr>{FR_RECOVERY, FS_COUNT_511, FS_COUNT_587, FS_NO_ATTACK,
                                                          FS_COUNT_500, FR_AUTO_GUARD, FS_COUNT_514, FR_NO_GUARD,
                                                          FR_NO_TEAM, FR_NO_ACT, FR_INPUT_LOCK})
        count_down8(f, c);
    count_down_clearing(f, FS_COLOUR_COUNT, FS_COLOUR_827);
    count_down16(f, FS_SPEED_COUNT_A);
    count_down16(f, FS_SPEED_COUNT_B);
    const bool speed = (int16_t)guest_ld16(f + FS_SPEED_COUNT_A) > 0 || (int16_t)guest_ld16(f + FS_SPEED_COUNT_B) > 0;
    st8(f, FR_TIMED_MODE, speed ? 1 : 0);
    count_down_word_clearing(f, FS_COUNT_1018, FS_FLAG_1026);
    count_down_word_clearing(f, FS_COUNT_1020, FS_FLAG_1027);
    count_down_clearing(f, FS_COUNT_1029, FS_ANIM_ONLY_GATE);
    count_down_clearing(f, FS_COUNT_1036, FS_PARTNER_CHECK);
    const int8_t permit = (int8_t)ld8(f, FR_STATE21_PERMIT);
    if (permit > 0)
        st8(f, FR_STATE21_PERMIT, (uint8_t)(permit - 1));
    jump_to(guest_ld32(FSTATE_PHASE_TABLE + 4 * ld8(f, FR_MOVE_PHASE)), f);
    count_down8(f, FR_CLAMP_SUSPEND);
    count_down8(f, FR_CLAMP_ALT);
    if (ld8(opponent, FR_JUGGLE) == 0)
        height_rank(f);
}

void hitstop_frame(guest_addr f)
{
    guest_lock_or16(f + FR_ATTACK_BUTTONS_A, guest_ld16(f + FR_INPUT_HELD));
    st8(f, FR_HITSTOP, (uint8_t)(ld8(f, FR_HITSTOP) - 1));
    guest_lock_or16(f + FR_ATTACK_BUTTONS_B, guest_ld16(f + FR_INPUT_PRESSED));
    call1(gfn::fighter_hitstop_shake, f);
    const uint8_t phase = ld8(f, FR_MOVE_PHASE);
    if (phase != HIT_PHASE_REACTION)
        call1(gfn::fighter_anim_step_flagged, f);
    if (ld8(f, FR_MOVE_PHASE) == HIT_PHASE_GRABBING)
        st8(f, FR_GRABBER, 1);
    if (ld8(f, FR_CHARACTER) == CHAR_INPUT_BLOCKED && (ld8(f, FR_ARMOUR) & ARMOUR_HEAVY) != 0) {
        for (guest_addr w : std::initializer_list<guest_addr>{FR_INPUT_PREV, FR_INPUT_PRESSED, FR_INPUT_HELD,
                                                              FR_INPUT_REL_PREV, FR_INPUT_REL_PRESSED, FR_INPUT_REL,
                                                              FR_ATTACK_BUTTONS_B, FR_ATTACK_BUTTONS_A})
            guest_st16(f + w, 0);
    }
    height_rank(f);
}

void timed_effect_and_tail(guest_addr f)
{
    const uint16_t timed = guest_ld16(f + FS_TIMED_COUNT);
    if (ld8(f, FR_ARMOUR) == 0 && timed != 0 && ld8(f, FR_HITSTOP) == 0) {
        const uint16_t left = (uint16_t)(timed - 1);
        guest_st16(f + FS_TIMED_COUNT, left);
        if ((int16_t)left > 0) {
            st8(f, FS_TIMED_STATE, 1);
        } else {
            st8(f, FS_TIMED_STATE, 0);
            call1(gfn::fighter_stun_gauge_reset, f);
            guest_call_cdecl(gfn::object_color_effect_update, {f, 1});
        }
    }
    const guest_addr gs = game_state();
    if (guest_ld8(gs + GAME_FORCE_TAIL) != 0 && ld8(f, FR_ARMOUR) == 0 && ld8(f, FS_TIMED_STATE) == 0)
        st8(f, FS_TIMED_STATE, 2);
    if (ld8(f, FR_ARMOUR) != 0 || ld8(f, FS_TIMED_STATE) != 0)
        call1(gfn::fighter_frame_tail, f);
}

void hit_enables(guest_addr f)
{
    st8(f, FR_HIT_CLASSES, ld8(f, FS_NO_ATTACK) != 0 ? 0 : FS_HIT_ENABLE);
    const uint8_t phase = ld8(f, FR_MOVE_PHASE);
    const bool guarded = ld8(f, FR_RECOVERY) != 0 || phase == HIT_PHASE_GRABBING ||
                         (phase == HIT_PHASE_HELD && ld8(f, FR_HOLD_STATE) == 0);
    st8(f, FR_HIT_433, guarded ? 0 : FS_HIT_ENABLE);
}

void phase_switch(const PhaseSwitch& s)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t index = ld8(f, s.index_field);
    jump_to(guest_ld32(s.table + 4 * index), f);
}

} // namespace

GUEST_FUNCTION(fighter_frame_update)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t character = ld8(f, FR_CHARACTER);
    if (character == CHAR_SOLO || character == CHAR_FIXED_A || character == CHAR_FIXED_B) {
        st8(f, FR_DRAW_ORDER, FS_LAYER_SOLO);
        st8(f, FR_BYTE_49, FS_PRIORITY_FIXED);
        if (character == CHAR_SOLO) {
            jump_to(handler(f, HANDLER_SLOT_SOLO), f);
            return;
        }
    }
    call1(gfn::fighter_opponent_gap, f);
    call1(gfn::ai_scan_fighters, f);
    if (ld8(f, FR_COMPUTER) != 0)
        call1(gfn::ai_frame, f);
    if (ld8(f, FR_TEAM_POSITION) == 0)
        call1(gfn::fighter_read_input_dirs, f);
    apply_input_masks(f);
    st8(f, FR_SPECIAL_MARKER, 0);
    call1(gfn::fighter_call_slot1_if, f);
    if (ld8(f, FS_PARTNER_CHECK) != 0)
        call1(gfn::fighter_offer_partner_join, f);
    count_down8(f, FS_COUNT_595);
    if (ld8(guest_ld32(f + FR_OPPONENT), FR_JUGGLE) != 0)
        call1(gfn::fighter_keep_on_screen, f);
    if (ld8(f, FR_SPECIAL_MARKER) != 0)
        return;

    jump_to(handler(f, HANDLER_SLOT_STATE), f);
    st8(f, FR_AIR_MOTION_DONE, 0);
    call1(gfn::fighter_mash_countdown, f);
    count_down16(f, FR_WORD_506);
    if (ld8(f, FR_HITSTOP) == 0)
        normal_frame_timers(f, guest_ld32(f + FR_OPPONENT));
    else
        hitstop_frame(f);
    timed_effect_and_tail(f);
    call1(gfn::fighter_push_step, f);
    hit_enables(f);
}

GUEST_FUNCTION(fighter_step)
{
    const guest_addr f = guest_arg32(0);
    if (fixed_layer_character(ld8(f, FR_CHARACTER)))
        st8(f, FR_DRAW_ORDER, FS_LAYER_FIXED);
    if (ld8(f, FR_IN_PLAY) == 0)
        return;
    const guest_addr opponent = guest_ld32(f + FR_OPPONENT);
    if (ld8(opponent, FS_BLOCKS_PARTNER) != 0)
        return;
    const uint8_t frozen = guest_ld8(MATCH_FREEZE_SIDES);
    if (frozen != 0) {
        if ((frozen & (1u << ((ld8(f, FR_SIDE) ^ 1) & 7))) != 0)
            return;
        if (ld8(f, FS_ANIM_ONLY_GATE) == 0)
            call1(gfn::fighter_anim_step_flagged, f);
        return;
    }
    jump_to(guest_ld32(FSTATE_STEP_TABLE + 4 * ld8(f, FS_STEP_INDEX)), f);
}

GUEST_FUNCTION(fighter_state_dispatch)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t count = ld8(f, FS_COUNT_502);
    if (count != 0) {
        st8(f, FS_COUNT_502, (uint8_t)(count - 1));
        if (count == 1)
            st8(f, FS_STUN_MARK, STUN_MARK);
    }
    st8(f, FS_REACTION_572, 0);
    const uint8_t state = ld8(f, FR_STATE);
    if (guest_ld8(FSTATE_CLEAR_590 + state) == 0)
        st8(f, FS_REACTION_590, 0);
    jump_to(guest_ld32(FSTATE_ROUTINE_TABLE + 4 * state), f);
}

GUEST_FUNCTION(fighter_phase_switch_a) { phase_switch(FSTATE_PHASE_SWITCHES[0]); }
GUEST_FUNCTION(fighter_phase_switch_b) { phase_switch(FSTATE_PHASE_SWITCHES[1]); }
GUEST_FUNCTION(fighter_phase_switch_c) { phase_switch(FSTATE_PHASE_SWITCHES[2]); }
GUEST_FUNCTION(fighter_phase_switch_d) { phase_switch(FSTATE_PHASE_SWITCHES[3]); }
GUEST_FUNCTION(fighter_phase_switch_e) { phase_switch(FSTATE_PHASE_SWITCHES[4]); }
GUEST_FUNCTION(fighter_phase_switch_f) { phase_switch(FSTATE_PHASE_SWITCHES[5]); }
GUEST_FUNCTION(fighter_phase_switch_g) { phase_switch(FSTATE_PHASE_SWITCHES[6]); }
GUEST_FUNCTION(fighter_phase_switch_h) { phase_switch(FSTATE_PHASE_SWITCHES[7]); }
GUEST_FUNCTION(fighter_phase_switch_i)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t linked = ld8(f, FR_HOLD_STATE);
    if (linked == LINKED_UNHITTABLE_A || linked == LINKED_UNHITTABLE_B)
        st8(f, FR_RECOVERY, LINKED_UNHITTABLE_TIME);
    phase_switch(FSTATE_PHASE_SWITCHES[8]);
}
GUEST_FUNCTION(fighter_phase_switch_j) { phase_switch(FSTATE_PHASE_SWITCHES[9]); }

GUEST_FUNCTION(fighter_state_linked_hold)
{
    const guest_addr f = guest_arg32(0);
    st8(f, FR_OVER_FIGHTER, 0);
    st8(f, FS_LINKED_FLAG, 1);
    if (guest_ld16(f + FR_HEALTH) != 0 && guest_ld8(MATCH_PHASE_BYTE) == FLIB_MATCH_FIGHTING) {
        if (guest_call_cdecl(gfn::fighter_run_substep, {f}) != 0)
            return;
    }
    const uint8_t linked = ld8(f, FR_HOLD_STATE);
    if (linked != 0) {
        jump_to(guest_ld32(FSTATE_LINKED_TABLE + 4 * linked), f);
        return;
    }
    const guest_addr r = guest_ld32(f + FR_LINK);
    if (r == 0) {
        call1(gfn::fighter_end_action, f);
        return;
    }
    // The flag on R is only looked at (and then cleared) when neither of the
    // first two holds the hold.
    bool busy = ld8(r, FR_HITSTOP) != 0 || ld8(r, FR_SPECIAL_MARKER) != 0;
    if (!busy && ld8(r, FR_GRABBER) != 0) {
        st8(r, FR_GRABBER, 0);
        busy = true;
    }
    if (busy) {
        jump_to(handler(r, HANDLER_SLOT_LINKED), f);
        return;
    }
    if (guest_ld16(f + FR_HEALTH) == 0) {
        call1(gfn::fighter_enter_reaction, f);
        return;
    }
    guest_call_cdecl(gfn::object_color_effect_update, {f, 1});
    if ((guest_call_cdecl(gfn::fighter_reached_floor, {f}) & 0xFF) != 0)
        call1(gfn::fighter_end_action, f);
    else
        call1(gfn::fighter_face_and_neutral, f);
}

namespace {

enum : uint32_t {
    DRAW_MAX = 6, // records of both lists together
    BIAS_AIRBORNE = 8,
    OBJECT_NEXT = 12,
};

struct DrawEntry {
    guest_addr record;
    uint8_t index; // +440
};

int32_t default_bias(guest_addr r)
{
    const uint8_t phase = ld8(r, FR_MOVE_PHASE);
    if (phase != HIT_PHASE_HELD && ld8(r, FR_GROUND) == GROUND_AIRBORNE)
        return BIAS_AIRBORNE;
    if (phase == HIT_PHASE_GRABBING)
        return -8;
    if (phase == HIT_PHASE_HELD)
        return -16;
    return 0;
}

// The state's bias: the title's byte per state picks one of four cases, the
// last of which is the default rule.
int32_t state_bias(guest_addr r)
{
    const uint8_t state = ld8(r, FR_STATE);
    if (state < STATE_BIAS_FIRST || state > STATE_BIAS_LAST)
        return default_bias(r);
    switch (guest_ld8(FSTATE_BIAS_INDEX + state)) {
    case 0:
        return 16;
    case 1:
        return 32;
    case 2:
        return -32;
    default:
        return default_bias(r);
    }
}

uint8_t draw_key(guest_addr r)
{
    const int32_t key =
        5 * ld8(r, FR_TEAM_POSITION) - ld8(r, FR_CHAR_825) - ld8(r, FR_SIDE) + ld8(r, FS_ANIM_BYTE) + state_bias(r);
    return (uint8_t)key;
}

} // namespace

GUEST_FUNCTION(fighter_draw_order_update)
{
    const guest_addr heads[2] = {guest_arg32(0), guest_arg32(1)};
    DrawEntry list[DRAW_MAX];
    uint32_t n = 0;
    // Old layers by record index; a record outside both lists has none.
    int8_t old_layer[256] = {};
    for (guest_addr head : heads) {
        for (guest_addr r = head; r != 0 && n < DRAW_MAX; r = guest_ld32(r + OBJECT_NEXT)) {
            if (fixed_layer_character(ld8(r, FR_CHARACTER))) {
                st8(r, FR_DRAW_ORDER, FS_LAYER_FIXED);
                st8(r, FR_BYTE_49, FS_PRIORITY_FIXED);
            }
            const uint8_t index = ld8(r, FR_RECORD_INDEX);
            old_layer[index] = (int8_t)ld8(r, FR_DRAW_ORDER);
            list[n++] = {r, index};
        }
    }
    for (uint32_t i = 0; i < n; i++)
        st8(list[i].record, FR_DRAW_ORDER, draw_key(list[i].record));
    for (uint32_t pass = 1; pass < n; pass++) {
        for (uint32_t i = 0; i + 1 < n; i++) {
            const uint8_t a = ld8(list[i].record, FR_DRAW_ORDER);
            const uint8_t b = ld8(list[i + 1].record, FR_DRAW_ORDER);
            if (a > b || (a == b && list[i].index < list[i + 1].index)) {
                const DrawEntry t = list[i];
                list[i] = list[i + 1];
                list[i + 1] = t;
            }
        }
    }
    for (uint32_t i = 0; i < n; i++)
        st8(list[i].record, FR_DRAW_ORDER, (uint8_t)(DRAW_MAX - i));

    // A paired fighter keeps its side of its partner from frame to frame.
    uint32_t walked = 0;
    for (guest_addr u = heads[1]; u != 0 && walked < DRAW_MAX; u = guest_ld32(u + OBJECT_NEXT), walked++) {
        const guest_addr j = guest_ld32(u + FR_LINK);
        bool j_listed = false;
        for (uint32_t i = 0; i < n; i++)
            j_listed |= list[i].record == j;
        if (!j_listed)
            continue;
        const int8_t o_u = old_layer[ld8(u, FR_RECORD_INDEX)];
        const int8_t o_j = old_layer[ld8(j, FR_RECORD_INDEX)];
        const int8_t n_u = (int8_t)ld8(u, FR_DRAW_ORDER);
        const int8_t n_j = (int8_t)ld8(j, FR_DRAW_ORDER);
        if ((o_u < o_j && n_u > n_j) || (o_u >= o_j && n_u < n_j)) {
            st8(j, FR_DRAW_ORDER, (uint8_t)n_u);
            st8(u, FR_DRAW_ORDER, (uint8_t)n_j);
        }
    }
}

GUEST_MODULE_LIST(title_fighters_fstate_frame_functions, "title/fighters/states/fstate_frame",
                  TITLE_FSTATE_FRAME_FUNCTIONS);
