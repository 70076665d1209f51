#include "title/fighters/lib/fighter_guard.h"

#include "title/core/entries/platform.h"
#include "title/fighters/lib/fighter_record.h"
#include "title/fighters/lib/fighter_state.h"

namespace {

enum : uint8_t {
    GRAB_WINDOW = 120,
    GRAB_RECOVERY = 2,
    GRAB_PUSH_EXEMPT = 2,
    GRAB_COUNT_STEP = 2,
};

uint32_t call1(GuestEntry e, guest_addr f) { return guest_call_cdecl(e, {f}); }

bool guard_forbidden(guest_addr f)
{
    return (guest_ld8(f + FR_ARMOUR) & ARMOUR_HEAVY) != 0 || guest_ld8(f + FR_NO_GUARD) != 0 ||
           guest_ld8(f + FR_TEAM_POSITION) != 0;
}

bool attack_comes(guest_addr f) { return call1(gfn::hit_list_side_attack_active, guest_ld8(f + FR_SIDE)) != 0; }

float own_x(guest_addr f) { return guest_ldf32(f + FR_X); }
float opponent_x(guest_addr f) { return guest_ldf32(guest_ld32(f + FR_OPPONENT) + FR_X); }

// The direction away from the opponent, three ways: on the ground through
// the turning margin, and two air forms that differ at equal positions.
uint16_t ground_guard_mask(guest_addr f)
{
    const float margin = guest_ldf32(guest_ld8(f + FR_FACING) == 0 ? FLIB_TURN_MARGIN_0 : FLIB_TURN_MARGIN_1);
    const float t = opponent_x(f) + margin;
    return t < own_x(f) ? INPUT_RIGHT : INPUT_LEFT;
}
uint16_t air_guard_mask(guest_addr f) { return own_x(f) > opponent_x(f) ? INPUT_RIGHT : INPUT_LEFT; }
uint16_t air_test_mask(guest_addr f) { return own_x(f) >= opponent_x(f) ? INPUT_RIGHT : INPUT_LEFT; }

// Steps shared by the two ground tries from the mask test on.
uint32_t ground_guard_from_mask(guest_addr f, uint16_t direction_word)
{
    if ((direction_word & ground_guard_mask(f)) == 0)
        return 0;
    // Down makes it a crouching guard even when no attack comes.
    if ((guest_ld8(f + FR_INPUT_HELD_HI) & INPUT_HI_DOWN) != 0)
        guest_st8(f + FR_GROUND, GROUND_CROUCHING);
    if (!attack_comes(f))
        return 0;
    guest_call_cdecl(gfn::fighter_set_state_enter, {f, FSTATE_GUARD});
    return 1;
}

// The grabbed side of every grab: state 31 and a clean hold.
void grabbed_common(guest_addr b)
{
    guest_st8(b + FR_MOVE_PHASE, 2);
    fighter_state_write_direct(b, FSTATE_GRABBED);
    for (guest_addr o :
         {FR_ACTION_KIND, FR_HOLD_STATE, FR_SUB_STEP, FR_STEP, FR_HITSTOP, FR_COUNTDOWN_503, FR_OVER_FIGHTER})
        guest_st8(b + o, 0);
    guest_st8(b + FR_HIT_EFFECT_PREV, guest_ld8(b + FR_HIT_EFFECT_KIND));
    guest_st8(b + FR_HIT_EFFECT_KIND, 0);
    guest_st8(b + FR_PLACEMENT_APPLIED, 0xFF);
}

void grabbed_window(guest_addr b)
{
    guest_st32(b + FR_TAP_ARMED, 0);
    guest_st32(b + FR_TAP_884, 0);
    guest_st8(b + FR_WINDOW, GRAB_WINDOW);
}

// +2 a grab; a count that wraps to 0 sticks at 255.
void grab_count(guest_addr b)
{
    const uint8_t n = (uint8_t)(guest_ld8(b + FR_GRAB_COUNT) + GRAB_COUNT_STEP);
    guest_st8(b + FR_GRAB_COUNT, n == 0 ? 0xFF : n);
}

void link_pair(guest_addr a, guest_addr b)
{
    guest_st32(a + FR_LINK, b);
    guest_st32(a + FR_LINK2, b);
    guest_st32(b + FR_LINK, a);
    guest_st32(b + FR_LINK2, a);
}

void mark_grabbed(guest_addr b)
{
    const uint8_t bit = (uint8_t)(1u << (guest_ld8(b + FR_RECORD_INDEX) & 7));
    guest_st8(MATCH_GRABBED_MASK, guest_ld8(MATCH_GRABBED_MASK) | bit);
}

} // namespace

GUEST_FUNCTION(fighter_guard_test)
{
    const guest_addr f = guest_arg32(0);
    uint32_t result;
    if (guard_forbidden(f))
        result = 0;
    else if (guest_ld8(f + FR_STATE) == FSTATE_AIR_GUARD)
        result = 1;
    else
        result = call1(gfn::fighter_air_action_allowed, f) & 0xFF;
    guest_cpu()->eax = result;
}

GUEST_FUNCTION(fighter_guard_input_test)
{
    const guest_addr f = guest_arg32(0);
    const uint16_t mask = guest_ld8(f + FR_GROUND) == GROUND_AIRBORNE ? air_test_mask(f) : ground_guard_mask(f);
    uint32_t result = 0;
    if ((guest_ld16(f + FR_INPUT_HELD) & mask) != 0)
        result = attack_comes(f) ? 1 : 0;
    guest_cpu()->eax = result;
}

GUEST_FUNCTION(fighter_try_air_guard)
{
    const guest_addr f = guest_arg32(0);
    call1(gfn::fighter_update_hit_counter, f);
    uint32_t result = 0;
    if (!guard_forbidden(f) && guest_ld8(f + FR_OVER_FIGHTER) == 0 && (call1(gfn::fighter_guard_test, f) & 0xFF) != 0 &&
        (guest_ld16(f + FR_INPUT_HELD) & air_guard_mask(f)) != 0 && attack_comes(f))
        result = guest_call_cdecl(gfn::fighter_set_state_enter, {f, FSTATE_AIR_GUARD});
    guest_cpu()->eax = result;
}

GUEST_FUNCTION(fighter_try_guard)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FR_GROUND) == GROUND_AIRBORNE) {
        guest_cpu()->eax = call1(gfn::fighter_try_air_guard, f);
        return;
    }
    call1(gfn::fighter_update_hit_counter, f);
    uint32_t result = 0;
    if (!guard_forbidden(f))
        result = ground_guard_from_mask(f, guest_ld16(f + FR_INPUT_HELD));
    guest_cpu()->eax = result;
}

GUEST_FUNCTION(fighter_try_guard_860)
{
    const guest_addr f = guest_arg32(0);
    call1(gfn::fighter_update_hit_counter, f);
    uint32_t result = 0;
    if (guard_forbidden(f))
        result = 0;
    else if (guest_ld8(f + FR_GROUND) == GROUND_AIRBORNE)
        result = call1(gfn::fighter_try_air_guard, f);
    else
        result = ground_guard_from_mask(f, guest_ld16(f + FR_INPUT_PRESSED));
    guest_cpu()->eax = result;
}

GUEST_FUNCTION(fighter_enter_normal_attack)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_MOVE_PHASE, 0);
    fighter_state_write_direct(f, FSTATE_NORMAL_ATTACK);
    guest_st8(f + FR_SUB_STEP, 0);
    guest_st8(f + FR_STEP, 0);
    guest_st16(f + FR_ATTACK_BUTTONS_A, 0);
    guest_st16(f + FR_ATTACK_BUTTONS_B, 0);
    guest_call_indirect(flib_handler(f, HANDLER_SLOT_NORMAL_ATTACK), GUEST_CONV_CDECL, {f});
    call1(gfn::fighter_meter_gain_attack, f);
}

GUEST_FUNCTION(fighter_grab_connect)
{
    const guest_addr a = guest_arg32(0);
    const guest_addr b = guest_arg32(1);
    link_pair(a, b);
    guest_call_indirect(flib_handler(a, HANDLER_SLOT_GRAB), GUEST_CONV_CDECL, {a, b});
    guest_st8(a + FR_SUB_STEP, 0);
    guest_st8(a + FR_STEP, 0);
    guest_st8(a + FR_MOVE_PHASE, 1);
    guest_st8(a + FR_GRABBER, 1);
    guest_st8(b + FR_HOLD_FLAGS, guest_ld8(a + FR_HOLD_FLAGS));
    grabbed_common(b);
    mark_grabbed(b);
    grabbed_window(b);
    // The grabber's state is written without releasing its action kind.
    guest_st8(a + FR_PREV_STATE, guest_ld8(a + FR_STATE));
    guest_st8(a + FR_STATE, FSTATE_GRABBING);
    guest_call_cdecl(gfn::object_color_effect_update, {b, 1});
    guest_call_cdecl(gfn::fighter_counter_update, {b, a});
    grab_count(b);
}

GUEST_FUNCTION(fighter_grab_connect_2)
{
    const guest_addr a = guest_arg32(0);
    const guest_addr b = guest_arg32(1);
    link_pair(a, b);
    guest_st8(a + FR_GRABBER, 1);
    guest_st8(a + FR_RECOVERY, GRAB_RECOVERY);
    guest_st8(a + FR_PUSH_EXEMPT, GRAB_PUSH_EXEMPT);
    guest_st8(b + FR_HOLD_FLAGS, guest_ld8(a + FR_HOLD_FLAGS));
    grabbed_common(b);
    mark_grabbed(b);
    grabbed_window(b);
    guest_call_cdecl(gfn::object_color_effect_update, {b, 1});
    guest_call_cdecl(gfn::fighter_counter_update, {b, a});
    grab_count(b);
}

GUEST_FUNCTION(fighter_grab_connect_3)
{
    const guest_addr o = guest_arg32(0);
    const guest_addr b = guest_arg32(1);
    // The object's owner: its record index names one of the six records.
    const guest_addr r = flib_record(guest_ld8(o + FR_RECORD_INDEX));
    guest_st32(r + FR_LINK2, b);
    guest_st32(r + FR_LINK, b);
    guest_st32(o + FR_LINK2, b);
    guest_st32(o + FR_LINK, b);
    guest_st32(b + FR_LINK2, o);
    guest_st32(b + FR_LINK, r);
    guest_st8(r + FR_GRABBER, 1);
    guest_st8(b + FR_HOLD_FLAGS, guest_ld8(r + FR_HOLD_FLAGS));
    guest_st8(b + FR_MOVE_PHASE, 2);
    guest_st8(b + FR_HIT_433, 0);
    guest_st8(b + FR_RECOVERY, GRAB_RECOVERY);
    grabbed_common(b);
    grabbed_window(b);
    guest_call_cdecl(gfn::object_color_effect_update, {b, 1});
    grab_count(b);
}

GUEST_MODULE_LIST(title_fighters_guard_functions, "title/fighters/lib/fighter_guard", TITLE_FIGHTER_GUARD_FUNCTIONS);
