#include "title/fighters/states/fstate_hit_lying.h"

#include "title/core/anim.h"
#include "title/effects/entries/visual_26_42.h"
#include "title/fighters/states/fstate_hit_steps.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

namespace {

enum : uint32_t {
    RISE_MARK = 8,
    DOWN_SHORT_KIND = 5,
    HOLD_TIME = 60,
    IMPACT_TIME = 16,
    HIT_PHASE_REACTION = 3,
    STATE_AFTER_ANIM = 12,
    VARIANT_FOLLOW_A = 34,
    VARIANT_FOLLOW_B = 31,
    ANIM_WAIT = 17,
    TEAM_REQUEST_LEAVE = 9,
    REGEN_DELAY = 300,
    BURST_GAP = 2,
    BURST_TAIL = 10,
    FS_REACTION_494 = 494,
    FS_BUTTON_STRENGTH = 439, // u8
    FS_PARTNER_CALL = 691,    // u8
};

bool anim_finished(guest_addr f) { return (guest_call_cdecl(gfn::anim_fighter_step, {f}) & 0x80) != 0; }

void rise(guest_addr f)
{
    guest_st8(f + FR_AUTO_GUARD, RISE_MARK);
    guest_call_cdecl(gfn::fighter_end_action, {f});
}

void next_phase_anim(guest_addr f, uint32_t variant)
{
    fs_phase_next(f);
    fs_anim(f, variant);
}

// The holder is the attacker, or the opponent when there is none; a holder
// in its hit reaction lets go.
bool holder_lets_go(guest_addr f)
{
    guest_addr h = guest_ld32(f + FR_LAST_ATTACKER);
    if (h == 0)
        h = guest_ld32(f + FR_OPPONENT);
    if (guest_ld8(h + FR_MOVE_PHASE) != HIT_PHASE_REACTION)
        return false;
    guest_call_cdecl(gfn::fighter_enter_reaction, {f});
    return true;
}

void hold_over(guest_addr f)
{
    if (guest_ld16(f + FR_HEALTH) == 0)
        guest_call_cdecl(gfn::fighter_enter_reaction, {f});
    else if (guest_ld8(f + FR_GROUND) == GROUND_AIRBORNE)
        guest_call_cdecl(gfn::fighter_face_and_neutral, {f});
    else
        guest_call_cdecl(gfn::fighter_end_action, {f});
}

int16_t count_down16(guest_addr f, guest_addr off)
{
    const int16_t v = (int16_t)(guest_ld16(f + off) - 1);
    guest_st16(f + off, (uint16_t)v);
    return v;
}

} // namespace

GUEST_FUNCTION(fighter_state_lying)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld16(f + FR_HEALTH) == 0) {
        rise(f);
        return;
    }
    if ((guest_call_cdecl(gfn::fighter_face_and_neutral_if_off_floor, {f}) & 0xFF) != 0) {
        rise(f);
        return;
    }
    if ((guest_ld8(f + FS_DOWN_KIND) & 7) != DOWN_SHORT_KIND && guest_ld8(f + FR_COUNTDOWN_503) == 0) {
        rise(f);
        return;
    }
    if (count_down16(f, FS_DOWN_TIMER) < 0)
        rise(f);
}

GUEST_FUNCTION(fighter_state_lying_recover)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FS_REACTION_494) != 0) {
        guest_st8(f + FR_RECOVERY, 2);
        guest_st8(f + FR_HIT_433, 0);
    }
    if (guest_ld8(f + FR_JUGGLE) == 0 && fs_quick_recovery_step(f))
        return;
    if (anim_finished(f))
        fs_enter_state(f, FS_STATE_LIE_END);
}

GUEST_FUNCTION(fighter_state_anim_then_getup)
{
    const guest_addr f = guest_arg32(0);
    if (anim_finished(f))
        fs_enter_state(f, FS_STATE_LIE_END);
}

GUEST_FUNCTION(fighter_state_anim_then_state12)
{
    const guest_addr f = guest_arg32(0);
    if (anim_finished(f))
        fs_enter_state(f, STATE_AFTER_ANIM);
}

GUEST_FUNCTION(fighter_state_anim_then_variant34)
{
    const guest_addr f = guest_arg32(0);
    if (anim_finished(f))
        next_phase_anim(f, VARIANT_FOLLOW_A);
}

GUEST_FUNCTION(fighter_state_anim_then_variant31)
{
    const guest_addr f = guest_arg32(0);
    if (anim_finished(f))
        next_phase_anim(f, VARIANT_FOLLOW_B);
}

GUEST_FUNCTION(fighter_state_wait_then_anim17)
{
    const guest_addr f = guest_arg32(0);
    if (count_down16(f, FS_TIMER_A) >= 0)
        return;
    fs_phase_next(f);
    guest_call_cdecl(gfn::anim_fighter_set, {f, ANIM_WAIT, 0});
}

GUEST_FUNCTION(fighter_state_impact_start)
{
    const guest_addr f = guest_arg32(0);
    fs_phase_next(f);
    guest_st16(f + FS_TIMER_A, IMPACT_TIME);
    guest_call_cdecl(gfn::sound_play_hit48, {f});
    guest_call_cdecl(gfn::effect_spawn_set_a, {f + FR_X, guest_ld8(f + FR_SIDE)});
    if (anim_finished(f))
        next_phase_anim(f, VARIANT_FOLLOW_B);
}

GUEST_FUNCTION(fighter_state_hold_timer)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FS_MOVE_STEP) == 0) {
        guest_st8(f + FS_MOVE_STEP, 1);
        guest_st16(f + FS_TIMER_A, HOLD_TIME);
    }
    if (holder_lets_go(f))
        return;
    guest_call_cdecl(gfn::anim_fighter_step, {f});
    if (count_down16(f, FS_TIMER_A) > 0)
        return;
    hold_over(f);
}

GUEST_FUNCTION(fighter_state_hold_countdown)
{
    const guest_addr f = guest_arg32(0);
    if (holder_lets_go(f))
        return;
    const int8_t left = (int8_t)(guest_ld8(f + FS_AIR_RECOVERY) - 1);
    guest_st8(f + FS_AIR_RECOVERY, (uint8_t)left);
    if (left > 0)
        return;
    hold_over(f);
}

GUEST_FUNCTION(fighter_state_exit_wait)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_RECOVERY, 2);
    if (guest_ld8(f + FR_NO_TEAM) != 0)
        return;
    if (guest_ld8(f + FR_TEAM_POSITION) == 0) {
        if (guest_ld8(FSTATE_EXIT_READY + guest_ld8(f + FR_SIDE)) != 1)
            return;
        if (count_down16(f, FS_TIMER_A) > 0)
            return;
    }
    guest_st8(f + FR_SPECIAL_MARKER, TEAM_REQUEST_LEAVE);
    guest_st8(f + FR_CALLED_PARTNER, guest_ld8(f + FS_PARTNER_CALL));
    guest_st8(f + FS_PARTNER_CALL, 0);
    guest_st16(f + FR_REGEN_DELAY, REGEN_DELAY);
    guest_call_cdecl(gfn::fighter_update_hit_counter, {f});
}

GUEST_FUNCTION(fighter_state_effect_burst)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FS_MOVE_STEP) == 0) {
        guest_st8(f + FS_MOVE_STEP, 1);
        guest_st16(f + FS_TIMER_A, 0);
        guest_st16(f + FS_TIMER_B, (uint16_t)(4 * guest_ld8(f + FS_BUTTON_STRENGTH) + 3));
    }
    if (count_down16(f, FS_TIMER_A) >= 0)
        return;
    guest_st16(f + FS_TIMER_A, BURST_GAP);
    const uint16_t left = guest_ld16(f + FS_TIMER_B);
    if (left == 0) {
        guest_call_cdecl(gfn::fighter_enter_reaction, {f});
        return;
    }
    guest_call_cdecl(gfn::fighter41_fxa_spawn_1, {f, (uint32_t)(left & 0xFF)});
    if (count_down16(f, FS_TIMER_B) == 0)
        guest_st16(f + FS_TIMER_A, BURST_TAIL);
}

GUEST_MODULE_LIST(title_fighters_fstate_lying_functions, "title/fighters/states/fstate_hit_lying",
                  TITLE_FSTATE_LYING_FUNCTIONS);
