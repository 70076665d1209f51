#include "title/game/team_freeze.h"

#include "title/core/callees.h"
#include "title/game/entries/fighter_library.h"

TITLE_CALLEE(fighter_team_positions_reset);

namespace {

void next_step(guest_addr fx) { guest_st8(fx + TFX_STEP, (uint8_t)(guest_ld8(fx + TFX_STEP) + 1)); }
bool freeze_over() { return guest_ld8(MATCH_RECORD + MR_FREEZE) == 0; }

// Counts the timer down; true while it is still 0 or above (signed 16-bit).
bool timer_holds(guest_addr at)
{
    const int16_t t = (int16_t)(guest_ld16(at) - 1);
    guest_st16(at, (uint16_t)t);
    return t >= 0;
}

void arm(guest_addr fx, int16_t timer)
{
    next_step(fx);
    guest_st16(fx + TFX_TIMER, (uint16_t)timer);
}

// Stop counters for the present members of a side whose hold role passes.
template <typename Pred> void stop_members(uint32_t side, uint8_t frames, Pred pred)
{
    for (uint32_t p = 0; p < TEAM_POSITIONS; p++) {
        const guest_addr r = team_member(side, p);
        if (guest_ld8(r + TF_PRESENT) != 0 && pred(guest_ld8(r + TF_HOLD_ROLE)))
            guest_st8(r + TF_STOP_COUNTER, frames);
    }
}

void owner_counters(guest_addr owner, uint8_t v)
{
    guest_st8(owner + TF_COUNTER_1FF, v);
    guest_st8(owner + TF_COUNTER_201, v);
    guest_st8(owner + TF_HIT_CLASS, 0);
}

void release(guest_addr fx) { guest_call_cdecl(gfn::fighter_team_color_effect, {guest_ld32(fx + TFX_OWNER)}); }

uint32_t opponents_of(guest_addr fx) { return guest_ld8(fx + TFX_SIDE) ^ 1u; }

} // namespace

GUEST_FUNCTION(team_freeze_hold_long) { arm(guest_arg32(0), FREEZE_HOLD_LONG); }

GUEST_FUNCTION(team_freeze_hold_short) { arm(guest_arg32(0), FREEZE_HOLD_SHORT); }

GUEST_FUNCTION(team_freeze_hold_camera)
{
    const guest_addr fx = guest_arg32(0);
    arm(fx, FREEZE_HOLD_SHORT);
    guest_st16(fx + TFX_TIMER2, FREEZE_HOLD_SHORT);
}

GUEST_FUNCTION(team_freeze_release_kind)
{
    const guest_addr fx = guest_arg32(0);
    if (freeze_over()) {
        next_step(fx);
        return;
    }
    if (timer_holds(fx + TFX_TIMER))
        return;
    next_step(fx);
    stop_members(opponents_of(fx), FREEZE_STOP_FRAMES, [](uint8_t role) { return role != 2; });
    const uint8_t kind = guest_ld8(fx + TFX_KIND);
    if (kind == 4)
        owner_counters(guest_ld32(fx + TFX_OWNER), 30);
    else if (kind == 0 || kind == 5)
        owner_counters(guest_ld32(fx + TFX_OWNER), 12);
    release(fx);
}

GUEST_FUNCTION(team_freeze_release_team)
{
    const guest_addr fx = guest_arg32(0);
    if (freeze_over()) {
        next_step(fx);
        return;
    }
    if (guest_ld8(fx + TFX_WAIT) == 0) {
        // The hold starts once the owner's partner entry is over.
        if (guest_ld8(guest_ld32(fx + TFX_OWNER) + TF_KEEP_RUNNING) == 0)
            guest_st8(fx + TFX_WAIT, 1);
        return;
    }
    if (timer_holds(fx + TFX_TIMER))
        return;
    next_step(fx);
    stop_members(guest_ld8(fx + TFX_SIDE), 1, [](uint8_t role) { return role != 2; });
    stop_members(opponents_of(fx), FREEZE_STOP_FRAMES, [](uint8_t role) { return role == 3; });
    owner_counters(guest_ld32(fx + TFX_OWNER), 12);
    release(fx);
}

GUEST_FUNCTION(team_freeze_release_camera)
{
    const guest_addr fx = guest_arg32(0);
    if (freeze_over()) {
        next_step(fx);
        return;
    }
    if (guest_ld16(fx + TFX_TIMER) != 0) {
        const uint16_t t = (uint16_t)(guest_ld16(fx + TFX_TIMER) - 1);
        guest_st16(fx + TFX_TIMER, t);
        if (t == 0) {
            // The camera goes back to the sides' own requests.
            guest_st8(CAMERA_REQUESTS_HELD, guest_ld8(CAMERA_REQUESTS));
            guest_st8(CAMERA_REQUESTS_HELD + 1, guest_ld8(CAMERA_REQUESTS + 1));
        }
        return;
    }
    if (timer_holds(fx + TFX_TIMER2))
        return;
    next_step(fx);
    stop_members(opponents_of(fx), FREEZE_STOP_FRAMES, [](uint8_t role) { return role != 2; });
    release(fx);
}

GUEST_FUNCTION(team_slowmo_end_wait)
{
    const guest_addr fx = guest_arg32(0);
    if (timer_holds(fx + TFX_TIMER))
        return;
    next_step(fx);
    guest_st16(MATCH_RECORD + MR_SLOW_MASK, 0);
}

GUEST_FUNCTION(team_flash_begin)
{
    const guest_addr fx = guest_arg32(0);
    arm(fx, FLASH_TIMER);
    guest_call_cdecl(gfn::fade_start, {FLASH_COLOUR, FLASH_FADE_FRAMES, 1});
}

GUEST_FUNCTION(team_flash_wait)
{
    const guest_addr fx = guest_arg32(0);
    const int16_t t = (int16_t)(guest_ld16(fx + TFX_TIMER) - 1);
    guest_st16(fx + TFX_TIMER, (uint16_t)t);
    if (t == FLASH_RESET_AT) {
        // Works on the side of MatchRecord +0x3E; the argument is not read.
        title_callee_call(callee_fighter_team_positions_reset, GUEST_CONV_CDECL, {fx});
        return;
    }
    if (t < 0) {
        next_step(fx);
        guest_st16(fx + TFX_TIMER, FLASH_AFTER);
        guest_call_cdecl(gfn::fade_start, {FLASH_COLOUR, FLASH_FADE_FRAMES, 0});
    }
}

GUEST_MODULE_LIST(title_game_team_freeze_functions, "title/game/team_freeze", TITLE_TEAM_FREEZE_FUNCTIONS);
