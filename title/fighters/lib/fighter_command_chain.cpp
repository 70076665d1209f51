#include "title/fighters/lib/fighter_command_chain.h"

#include "title/core/entries/platform.h"
#include "title/core/guest_locals.h"
#include "title/fighters/lib/fighter_command_match.h"
#include "title/fighters/lib/fighter_record.h"

namespace {

inline constexpr guest_addr CMD_MOVE_PHASE = 0x2EE6F8;    // slot +880
inline constexpr guest_addr CMD_GUARD_CALL = 0x2EE708;    // slot +1008
inline constexpr guest_addr CMD_SHARED = 0x2EE718;        // slot +1000
inline constexpr guest_addr AUTO_CALL_SIDES = 0x6753AF;   // s8: bit per side
inline constexpr guest_addr SCRIPTED_TAP_MODE = 0x6753A5; // u8
inline constexpr guest_addr T_AIR_HEIGHT = 0x2EE068;      // s16 by character
inline constexpr guest_addr K_HEIGHT_UNIT = 0x2CFD00;     // f32

enum : guest_addr {
    FR_BUTTON_PAIR = 439,
    FR_TAP_COUNTER = 606, // u8 x 2
    FR_CALL_KIND = 618,
    FR_COMBO_COUNT = 621,
    FR_HITS_OFF_POINT = 651,
    FR_CHANGE_REQUEST = 688,
    FR_COMBO_MEMBERS = 829,
    FR_METER_LEVEL_PTR = 1056,
    FR_DASH_SLOT = 872,
    FR_DASH_WINDOW = 873,
    FR_DASH_DIR = 876,
    FR_DASH_REQ = 877,
    FR_DASH_WORD = 878,
    FR_TAP_SLOT = 880,
    FR_TAP_WINDOW = 881,
    FR_SHARED_SLOT = 1000,
    FR_GUARD_CALL_SLOT = 1008,
    FR_AIR_DIRECTION = 34,
    FR_SCRIPT_BIT = 1344,
    FR_AI_REQUEST_PENDING = 1137,
    FR_AI_COMMAND = 1116,
};

enum : uint32_t {
    MR_ACTIVE_COUNT = 52,
    GS_NO_KO = 174,
    GS_AUTO_MOVE_COMMAND = 176,
    GS_AUTO_PARTNER_CALL = 177,
    GS_NO_TAP_CHANGE = 189,
    GS_TAP_TESTS_OFF = 190,
    GS_MODE_BYTE = 76,
    AI_ID_PARTNER_CALL = 122,
    AI_ID_TAP_CHANGE = 123,
    AI_ID_TEAM_COMBO = 126,
    FIGHT_OVER_PHASE = 5,
    TAP_FRAMES = 16,
    SPECIAL_TEAM_COMBO = 4,
    CALL_KIND_GUARD = 4,
    AUTO_CALL_HEALTH = 20,
    TRACK_WINDOW = 15,
    ACTION_SPENT = 0xFF,
    STATE27_SCORE_HIGH = 0x700000,
};

uint8_t phase() { return guest_ld8(guest_ld32(MATCH_RECORD_PTR)); }
int8_t side_count(guest_addr f)
{
    return (int8_t)guest_ld8(guest_ld32(MATCH_RECORD_PTR) + MR_ACTIVE_COUNT + guest_ld8(f + FR_SIDE));
}
guest_addr team_entry(uint32_t side, uint32_t i)
{
    return guest_ld32(guest_ld32(MATCH_RECORD_PTR) + MR_TEAM + 12 * side + 4 * i);
}
uint8_t gs8(uint32_t o) { return guest_ld8(game_state() + o); }
bool computer(guest_addr f) { return guest_ld8(f + FR_COMPUTER) != 0; }
bool requests(guest_addr f, int32_t id)
{
    return guest_ld8(f + FR_AI_REQUEST_PENDING) != 0 && (int8_t)guest_ld8(f + FR_AI_COMMAND) == id;
}
bool can_act(guest_addr f) { return (guest_call_cdecl(gfn::fighter_can_act, {f}) & 0xFF) != 0; }
int16_t health(guest_addr r) { return (int16_t)guest_ld16(r + FR_HEALTH); }
bool resting(guest_addr r) { return guest_ld16(r + FR_REGEN_DELAY) != 0; }
int8_t meter_level(guest_addr f) { return (int8_t)guest_ld8(guest_ld32(f + FR_METER_LEVEL_PTR)); }

uint32_t all_pressed(guest_addr f, uint16_t mask, uint32_t id)
{
    GuestLocals out(4);
    return guest_call_cdecl(gfn::fighter_input_all_pressed, {f, mask, out.at(0), id}) & 0xFF;
}

uint32_t pick_partner(guest_addr f)
{
    guest_cpu()->eax = f;
    return guest_call(gfn::fighter_ai_pick_partner, GUEST_CONV_REGISTER, {}) & 0xFF;
}

// A partner index for a call: the one named when it has health, else the
// other; a partner with health must not be resting either way.
int callable_partner(guest_addr f, uint32_t p, bool record_checks)
{
    const uint32_t side = guest_ld8(f + FR_SIDE);
    for (int tries = 0; tries < 2; tries++, p ^= 3u) {
        const guest_addr r = team_entry(side, p);
        if (record_checks && guest_ld8(r + FR_IN_PLAY) != 0)
            return -1;
        if (resting(r))
            return -1;
        if (health(r) != 0)
            return (int)p;
    }
    return -1;
}

void clear_bytes(guest_addr a, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        guest_st8(a + i, 0);
}

bool high_enough(guest_addr f)
{
    const float unit = guest_ldf32(K_HEIGHT_UNIT);
    const float u = (float)(int16_t)guest_ld16(T_AIR_HEIGHT + 2 * guest_ld8(f + FR_CHARACTER));
    return guest_ldf32(f + FR_Y) >= guest_ldf32(f + FR_FLOOR) + unit * u;
}

} // namespace

FLIB_RESULT_FUNCTION(fighter_chain_team_combo)
{
    const guest_addr f = guest_arg32(0);
    // Both buttons 0x10 and 0x80 changing together, or computer control's
    // request of the team combo.
    const uint16_t prev = guest_ld16(f + FR_INPUT_PREV);
    const uint16_t changed =
        (uint16_t)(((guest_ld16(f + FR_INPUT_PREV + 2) ^ prev) | (guest_ld16(f + FR_INPUT_HELD) ^ prev)) & 0x90);
    const bool triggered = (computer(f) && requests(f, AI_ID_TEAM_COMBO)) || changed == 0x90;
    if (!triggered)
        return 0;
    if (!can_act(f) || guest_ld8(f + FR_GROUND) == GROUND_AIRBORNE || phase() >= FIGHT_OVER_PHASE ||
        side_count(f) > 1 || meter_level(f) == 0 || guest_ld8(f + FR_NO_TEAM) != 0) {
        return 0;
    }
    int32_t n = meter_level(f);
    if (n > 3)
        n = 3;
    uint8_t mask = (uint8_t)(1u << ((guest_ld8(f + FR_RECORD_INDEX) >> 1) & 7));
    int32_t count = 1;
    for (uint32_t i = 1; i <= 2 && count < n; i++) {
        const guest_addr r = team_entry(guest_ld8(f + FR_SIDE), i);
        if (health(r) > 0 && !resting(r)) {
            mask |= (uint8_t)(1u << ((guest_ld8(r + FR_RECORD_INDEX) >> 1) & 7));
            count++;
        }
    }
    guest_st8(f + FR_COMBO_COUNT, (uint8_t)count);
    guest_st8(f + FR_COMBO_MEMBERS, mask);
    guest_st8(f + FR_SPECIAL_MARKER, SPECIAL_TEAM_COMBO);
    return 1;
}

FLIB_RESULT_FUNCTION(fighter_chain_check_2)
{
    const guest_addr f = guest_arg32(0);
    GuestCpuState* c = guest_cpu();
    const uint32_t esi = c->esi;
    uint32_t r = 0;
    c->esi = f;
    if (computer(f)) {
        if (requests(f, AI_ID_TAP_CHANGE)) {
            const uint32_t k = pick_partner(f) + 2;
            c->esi = f;
            r = guest_call(gfn::fighter_partner_tap_request, GUEST_CONV_REGISTER, {k}) & 0xFF;
        }
    } else {
        r = guest_call(gfn::fighter_partner_tap_request, GUEST_CONV_REGISTER, {3}) & 0xFF;
        if (r == 0) {
            c->esi = f;
            r = guest_call(gfn::fighter_partner_tap_request, GUEST_CONV_REGISTER, {4}) & 0xFF;
        }
    }
    c->esi = esi;
    return r;
}

FLIB_RESULT_FUNCTION(fighter_partner_tap_request)
{
    const guest_addr f = guest_cpu()->esi;
    const uint32_t k = guest_arg32(0);
    // k 3: partner 1 with the button 0x80; k 4: partner 2 with 0x10. Other
    // values name no partner.
    if (k != 3 && k != 4)
        return 0;
    const guest_addr counter = f + FR_TAP_COUNTER + (k - 3);
    const uint16_t button = k == 3 ? 0x80 : 0x10;
    uint32_t p = k - 2;
    if (!computer(f)) {
        const uint8_t n = guest_ld8(counter);
        if (n == 0) {
            if ((guest_ld16(f + FR_INPUT_PRESSED) & button) != 0)
                guest_st8(counter, TAP_FRAMES);
            return 0;
        }
        guest_st8(counter, (uint8_t)(n - 1));
        if (n - 1 == 0 || (guest_ld16(f + FR_INPUT_HELD) & button) != 0)
            return 0;
    }
    const uint8_t ground = guest_ld8(f + FR_GROUND);
    if (guest_ld8(f + FR_MOVE_PHASE) != 0 || ground == GROUND_LYING ||
        (ground == GROUND_AIRBORNE && guest_ld8(f + FR_JUMP_PHASE) != 0) ||
        (guest_ld8(f + FR_STATE) == FSTATE_NORMAL_ATTACK && guest_ld8(f + FR_POSTURE) == 2))
        return 0;
    const uint32_t other = guest_ld8(f + FR_SIDE) ^ 1u;
    if (gs8(GS_TAP_TESTS_OFF) == 0)
        for (uint32_t i = 0; i < 3; i++)
            if (guest_ld8(team_entry(other, i) + FR_HITS_OFF_POINT) != 0)
                return 0;
    if (phase() >= FIGHT_OVER_PHASE || gs8(GS_NO_TAP_CHANGE) != 0)
        return 0;
    if (gs8(GS_TAP_TESTS_OFF) == 0 && side_count(f) > 1)
        return 0;
    if (guest_ld8(f + FR_NO_TEAM) != 0)
        return 0;
    const guest_addr chosen = team_entry(guest_ld8(f + FR_SIDE), p);
    if (guest_ld8(chosen + FR_IN_PLAY) != 0 || resting(chosen) || !can_act(f))
        return 0;
    const int q = callable_partner(f, p, true);
    if (q < 0)
        return 0;
    guest_st8(f + FR_CALLED_PARTNER, (uint8_t)q);
    guest_st8(f + FR_CHANGE_REQUEST, 0xFF);
    guest_st8(counter, 0);
    return 1;
}

FLIB_RESULT_FUNCTION(fighter_chain_check_3)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t ground = guest_ld8(f + FR_GROUND);
    if (ground == GROUND_AIRBORNE || ground == GROUND_LYING || phase() >= FIGHT_OVER_PHASE || side_count(f) > 1 ||
        guest_ld8(f + FR_NO_TEAM) != 0)
        return 0;
    uint32_t p;
    const uint8_t side = guest_ld8(f + FR_SIDE);
    const int8_t auto_sides = (int8_t)guest_ld8(AUTO_CALL_SIDES);
    if (computer(f)) {
        if (!requests(f, AI_ID_PARTNER_CALL))
            return 0;
        p = pick_partner(f);
    } else if (gs8(GS_NO_KO) != 0 && auto_sides > 0 && ((uint32_t)auto_sides & (1u << side)) == 0 &&
               gs8(GS_AUTO_PARTNER_CALL) != 0) {
        if (health(f) > (int32_t)AUTO_CALL_HEALTH)
            return 0;
        p = (guest_call_cdecl(gfn::rng_next, {}) & 1) + 1;
    } else if (all_pressed(f, 0x240, 0) != 0) {
        p = 1;
    } else if (all_pressed(f, 0x120, 0) != 0) {
        p = 2;
    } else {
        return 0;
    }
    if (!can_act(f))
        return 0;
    // Only the indices the team table has.
    if (p != 1 && p != 2)
        return 0;
    const int q = callable_partner(f, p, false);
    if (q < 0)
        return 0;
    guest_st8(f + FR_CALLED_PARTNER, (uint8_t)q);
    guest_call_cdecl(gfn::fighter_set_state, {f, FSTATE_PARTNER_CALL});
    guest_st8(f + FR_SUB_STEP, 0);
    guest_st8(f + FR_STEP, 0);
    guest_st8(f + FR_CALL_KIND, 0);
    return 1;
}

FLIB_RESULT_FUNCTION(fighter_chain_check_4)
{
    const guest_addr f = guest_arg32(0);
    GuestCpuState* c = guest_cpu();
    const uint32_t esi = c->esi;
    c->esi = f;
    c->ecx = 1;
    const uint32_t r = guest_call(gfn::fighter_guard_partner_call, GUEST_CONV_REGISTER, {}) & 0xFF;
    c->esi = esi;
    return r != 0 ? 1 : 0;
}

FLIB_RESULT_FUNCTION(fighter_guard_partner_call)
{
    const guest_addr f = guest_cpu()->esi;
    const uint32_t entry = guest_cpu()->ecx;
    if (guest_ld8(f + FR_STATE) != FSTATE_GUARD || phase() >= FIGHT_OVER_PHASE ||
        resting(team_entry(guest_ld8(f + FR_SIDE), entry & 3)) || side_count(f) != 1)
        return 0;
    if ((guest_call_cdecl(gfn::fighter_match_command, {f, CMD_GUARD_CALL, f + FR_GUARD_CALL_SLOT}) & 0xFF) == 0) {
        return 0;
    }
    if (meter_level(f) == 0 || guest_ld8(f + FR_GUARD_ANIM) == 0) {
        return 0;
    }
    uint32_t p;
    if (computer(f))
        p = pick_partner(f);
    else
        p = (guest_ld16(f + FR_GUARD_CALL_SLOT + SLOT_BUTTONS) & 0x80) != 0 ? 1 : 2;
    const int q = p == 1 || p == 2 ? callable_partner(f, p, false) : -1;
    if (q < 0) {
        return 0;
    }
    guest_st8(f + FR_HITSTOP, 0);
    guest_st8(f + FR_CALLED_PARTNER, (uint8_t)q);
    guest_st8(f + FR_CALL_KIND, CALL_KIND_GUARD);
    guest_st8(f + FR_MOVE_PHASE, 0);
    guest_st8(f + FR_SUB_STEP, 0);
    guest_st8(f + FR_STEP, 0);
    guest_call_cdecl(gfn::fighter_set_state, {f, FSTATE_PARTNER_CALL});
    guest_call_cdecl(gfn::fighter_score_add, {f, 0, STATE27_SCORE_HIGH});
    return 1;
}

// ---- The chain's tail ------------------------------------------------------------

FLIB_RESULT_FUNCTION(fighter_chain_post_1)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_DASH_REQ, 0);
    const uint8_t state = guest_ld8(f + FR_STATE);
    if ((state == FSTATE_GUARD || state == FSTATE_AIR_GUARD) &&
        (guest_call_cdecl(gfn::fighter_chain_guard_gate, {f}) & 0xFF) == 0) {
        return 0;
    }
    if (guest_ld8(guest_ld32(f + FR_OPPONENT) + FR_JUGGLE) != 0) {
        return 0;
    }
    bool dash = false;
    if (all_pressed(f, 0x300, 0) != 0) {
        guest_st16(f + FR_DASH_WORD, guest_ld16(f + FR_INPUT_REL));
        dash = true;
    } else if (guest_ld8(f + FR_DASH_SLOT) != 0) {
        const int8_t old = (int8_t)guest_ld8(f + FR_DASH_WINDOW);
        guest_st8(f + FR_DASH_WINDOW, (uint8_t)(old - 1));
        if (old <= 0) {
            guest_st8(f + FR_DASH_SLOT, 0);
            return 0;
        }
        const uint16_t p = guest_ld16(f + FR_INPUT_REL_PRESSED), d = p & INPUT_HORIZONTAL;
        if (d == 0 || p != d || d != guest_ld16(f + FR_DASH_WORD) || guest_ld8(f + FR_GROUND) == GROUND_CROUCHING) {
            return 0;
        }
        dash = true;
    } else {
        const uint16_t p = guest_ld16(f + FR_INPUT_REL_PRESSED), d = p & INPUT_HORIZONTAL;
        if (d != 0 && p == d) {
            guest_st8(f + FR_DASH_SLOT, 1);
            guest_st16(f + FR_DASH_WORD, d);
            guest_st8(f + FR_DASH_WINDOW, TRACK_WINDOW);
        }
        return 0;
    }
    if (dash) {
        guest_st8(f + FR_DASH_REQ, 1);
        guest_st8(f + FR_DASH_SLOT, 0);
        guest_st8(f + FR_DASH_DIR, (uint8_t)((guest_ld16(f + FR_DASH_WORD) >> 10) & 1));
        return 1;
    }
    return 0;
}

FLIB_RESULT_FUNCTION(fighter_chain_guard_gate)
{
    const guest_addr f = guest_arg32(0);
    uint32_t r = 1;
    if ((int8_t)guest_ld8(f + FR_GUARD_ALLOWANCE) <= 0) {
        clear_bytes(f + FR_DASH_SLOT, 8);
        r = 0;
    } else if (computer(f)) {
        if (requests(f, 0)) {
            guest_st8(f + FR_GUARD_ALLOWANCE, ACTION_SPENT);
            clear_bytes(f + FR_DASH_SLOT, 8);
            r = 0;
        }
    } else if ((guest_ld16(f + FR_INPUT_PRESSED) & 0x300) == 0x300) {
        guest_st8(f + FR_GUARD_ALLOWANCE, ACTION_SPENT);
        clear_bytes(f + FR_DASH_SLOT, 8);
        r = 0;
    }
    return r;
}

FLIB_RESULT_FUNCTION(fighter_chain_post_2)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FR_MOVE_PHASE) != 0) {
        return guest_call_cdecl(gfn::fighter_chain_move_command, {f}) & 0xFF;
    }
    if (guest_ld8(f + FR_HITSTOP) == 0)
        guest_st8(f + FR_TAP_RESULT, 0);
    if (gs8(GS_MODE_BYTE) == 2 && guest_ld8(SCRIPTED_TAP_MODE) == 3 &&
        (int8_t)guest_ld8(AUTO_CALL_SIDES) == 2 - (guest_ld8(f + FR_SCRIPT_BIT) & 1)) {
        guest_st8(f + FR_TAP_SLOT, 0);
        guest_st8(f + FR_TAP_RESULT, 2);
        return 1;
    }
    const uint16_t pressed = guest_ld16(f + FR_INPUT_REL_PRESSED);
    if (guest_ld8(f + FR_TAP_SLOT) == 0) {
        if ((pressed & INPUT_DOWN) != 0) {
            guest_st8(f + FR_TAP_SLOT, 1);
            guest_st8(f + FR_TAP_WINDOW, TRACK_WINDOW);
        }
        return 0;
    }
    const int8_t old = (int8_t)guest_ld8(f + FR_TAP_WINDOW);
    guest_st8(f + FR_TAP_WINDOW, (uint8_t)(old - 1));
    if (old <= 0) {
        guest_st8(f + FR_TAP_SLOT, 0);
        return 0;
    }
    if ((pressed & INPUT_UP) != 0) {
        guest_st8(f + FR_TAP_SLOT, 0);
        guest_st8(f + FR_TAP_RESULT, 2);
        return 1;
    }
    return 0;
}

FLIB_RESULT_FUNCTION(fighter_chain_move_command)
{
    const guest_addr f = guest_arg32(0);
    if ((int8_t)guest_ld8(f + FR_WINDOW) <= 0) {
        clear_bytes(f + FR_TAP_SLOT, 8);
    } else if (gs8(GS_AUTO_MOVE_COMMAND) != 0) {
        guest_st8(f + FR_WINDOW, ACTION_SPENT);
        guest_st8(f + FR_BUTTON_PAIR, 1);
    } else if ((guest_call_cdecl(gfn::fighter_match_command, {f, CMD_MOVE_PHASE, f + FR_TAP_SLOT}) & 0xFF) != 0) {
        guest_st8(f + FR_WINDOW, ACTION_SPENT);
        guest_call_cdecl(gfn::fighter_latch_command_buttons, {f, f + FR_TAP_SLOT});
        clear_bytes(f + FR_TAP_SLOT, 8);
    }
    return 0;
}

FLIB_RESULT_FUNCTION(fighter_match_shared_command)
{
    const guest_addr f = guest_arg32(0);
    uint32_t r = 0;
    if ((guest_call_cdecl(gfn::fighter_match_command, {f, CMD_SHARED, f + FR_SHARED_SLOT}) & 0xFF) != 0 &&
        guest_ld8(f + FR_GROUND) <= GROUND_CROUCHING) {
        uint8_t pair;
        if (computer(f)) {
            guest_cpu()->eax = f;
            pair = (uint8_t)guest_call(gfn::fighter_ai_pick_rival_partner, GUEST_CONV_REGISTER, {});
        } else {
            pair = (guest_ld16(f + FR_SHARED_SLOT + SLOT_BUTTONS) & 0x80) != 0 ? 1 : 2;
        }
        guest_st8(f + FR_BUTTON_PAIR, pair);
        r = 1;
    }
    return r;
}

FLIB_RESULT_FUNCTION(fighter_cmd_shared)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t id = (uint8_t)guest_arg32(1);
    const bool trigger = computer(f) ? guest_ld8(f + FR_AI_REQUEST_PENDING) != 0 &&
                                           (int32_t)(int8_t)guest_ld8(f + FR_AI_COMMAND) == (int32_t)id
                                     : (guest_ld16(f + FR_INPUT_PRESSED) & 0x0002) != 0;
    if (!trigger)
        return 0;
    const uint8_t ground = guest_ld8(f + FR_GROUND);
    if (ground <= GROUND_CROUCHING) {
        if (!can_act(f)) {
            return 0;
        }
        guest_st32(f + FR_Y, guest_ld32(f + FR_FLOOR));
        if (guest_ld8(f + FR_CHARACTER) != 58)
            guest_st8(f + FR_GROUND, GROUND_STANDING);
        return 1;
    }
    if (ground == GROUND_AIRBORNE && guest_ld8(f + FR_CHARACTER) == 35 &&
        !(guest_ldf32(f + FR_VEL_Y) < guest_ldf32(FLIB_ZERO)) && can_act(f)) {
        return 1;
    }
    return 0;
}

namespace {

bool air_action_refused(guest_addr f, bool tap_form)
{
    const uint8_t s = guest_ld8(f + FR_STATE);
    bool refused_state = s == FSTATE_AIR_ACTION || s == FSTATE_AIR_GUARD || s == FSTATE_27;
    if (tap_form)
        refused_state = refused_state || s == FSTATE_SPECIAL || s == FSTATE_PARTNER_CALL || s == FSTATE_SUPER;
    return refused_state || guest_ld8(f + FR_GROUND) != GROUND_AIRBORNE || guest_ld8(f + FR_MOVE_PHASE) != 0 ||
           guest_ld8(f + FR_AIR_ACTION_USED) != 0;
}

uint32_t enter_air_action(guest_addr f, uint8_t direction)
{
    if (guest_ld8(f + FR_OVER_FIGHTER) == 0)
        guest_st8(f + FR_AIR_ACTION_USED, 1);
    guest_st8(f + FR_AIR_DIRECTION, direction);
    return guest_call_cdecl(gfn::fighter_set_state_enter, {f, FSTATE_AIR_ACTION});
}

} // namespace

FLIB_RESULT_FUNCTION(fighter_cmd_enter_state)
{
    const guest_addr f = guest_arg32(0), slot = guest_arg32(1);
    if (guest_ld8(guest_ld32(f + FR_OPPONENT) + FR_JUGGLE) != 0 || !high_enough(f))
        return 0;
    const uint32_t hi = guest_ld32(f + FR_CHAR_MASK_HI);
    uint16_t v = INPUT_FORWARD;
    if ((hi & 0x84000) != 0)
        v = 0x3C00;
    if ((hi & 0x200000) != 0 || (guest_ld32(f + FR_CHAR_MASK_LO) & 0x100000) != 0)
        v = INPUT_HORIZONTAL;
    if (all_pressed(f, 0x300, 0) != 0) {
        guest_st16(slot + SLOT_BUTTONS, guest_ld16(f + FR_INPUT_REL));
    } else if (guest_ld8(slot + SLOT_STEP) == 0) {
        const uint16_t hit = guest_ld16(f + FR_INPUT_REL_PRESSED) & v;
        guest_st16(slot + SLOT_BUTTONS, hit);
        if (hit != 0) {
            guest_st8(slot + SLOT_WINDOW, TRACK_WINDOW);
            guest_st8(slot + SLOT_STEP, 1);
        }
        return 0;
    } else {
        const int8_t w = (int8_t)(guest_ld8(slot + SLOT_WINDOW) - 1);
        guest_st8(slot + SLOT_WINDOW, (uint8_t)w);
        if (w <= 0) {
            guest_st8(slot + SLOT_STEP, 0);
            return 0;
        }
        const uint16_t hit = guest_ld16(f + FR_INPUT_REL_PRESSED) & v;
        if (hit == 0 || hit != guest_ld16(slot + SLOT_BUTTONS)) {
            return 0;
        }
    }
    guest_st8(slot + SLOT_STEP, 0);
    if (air_action_refused(f, true) || (guest_ld8(f + FR_FRAME_CLASS) & 0xE0) != 0) {
        return 0;
    }
    return enter_air_action(f, (uint8_t)((guest_ld16(slot + SLOT_BUTTONS) >> 10) & (v >> 10)));
}

FLIB_RESULT_FUNCTION(fighter_cmd_air_state26)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(guest_ld32(f + FR_OPPONENT) + FR_JUGGLE) != 0 || air_action_refused(f, false))
        return 0;
    const bool over = guest_ld8(f + FR_OVER_FIGHTER) != 0;
    if (!over && !high_enough(f))
        return 0;
    if (all_pressed(f, 0x300, 0) == 0) {
        return 0;
    }
    if ((guest_ld8(f + FR_FRAME_CLASS) & 0xE0) != 0 && !over)
        return 0;
    if (!can_act(f)) {
        return 0;
    }
    return enter_air_action(f, (uint8_t)((guest_ld16(f + FR_INPUT_REL) >> 10) & 15));
}

GUEST_MODULE_LIST(title_fighters_command_chain_functions, "title/fighters/lib/fighter_command_chain",
                  TITLE_FIGHTER_COMMAND_CHAIN_FUNCTIONS);
