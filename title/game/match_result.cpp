#include "title/game/match_result.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/screens.h"
#include "title/game/fight_frame.h"
#include "title/game/match_cpu_level.h"
#include "title/game/match_start.h"
#include "title/game/screen_flow.h"
#include "title/sound/entries/sound.h"

namespace {

void call(GuestEntry e) { guest_call_cdecl(e); }

guest_addr record(uint32_t k) { return fighter_record_at(k); }

// +1 on a byte counter that stops at 99 (compared signed).
void count_to_99(guest_addr a)
{
    const int32_t v = (int8_t)guest_ld8(a) + 1;
    guest_st8(a, (uint8_t)(v > (int32_t)TALLY_MAX ? TALLY_MAX : v));
}

void side_members_reset(uint32_t side)
{
    for (uint32_t m = 0; m < 3; m++)
        guest_st8(record(side + 2 * m) + FIGHTER_TEAM_POSITION, (uint8_t)m);
    guest_call_cdecl(gfn::fighter_side_indices_init, {side});
}

void teardown()
{
    call(gfn::sound_music_stop);
    call(gfn::sound_post_stop_fwd);
    call(gfn::mode_pad_requests_clear);
    call(gfn::mode_pad_requests_release);
    guest_st8(MATCH_CONTINUE_BYTE, 0);
    call(gfn::draw_layers_clear);
    call(gfn::fighter_records_draw_add);
    for (uint32_t list : FIGHT_FIGHTER_LISTS)
        guest_call_cdecl(gfn::object_list_draw_add, {list});
    guest_call_cdecl(gfn::frame_callback_add, {DRAW_PASS_LISTS});
}

void sides_reset_from_6()
{
    for (guest_addr off = 6; off <= 7; off++)
        screen_gs_st8(off, 0);
    screen_gs_st8(GS_HUMANS, 0);
    screen_gs_st8(GS_HUMAN_DEFAULT, 3);
    screen_gs_st8(GS_REQUESTS, 3);
    screen_gs_st8(GS_LAYOUT_ONLY, 3);
    side_members_reset(0);
    side_members_reset(1);
    call(gfn::request_handles_release);
    guest_call_cdecl(gfn::request_step, {12});
}

enum Ending {
    ENDING_POINTS,
    ENDING_SIDES,
    ENDING_BONUS_POINTS,
    ENDING_PLAIN
};

// The ending an entry of the title's ending table reaches. The four bodies
// lie in the code in this order around the sides-reset ending, whose address
// is known: an entry below it is the points ending, the lower of the ones
// above the bonus ending, the higher the plain one.
Ending ending_of(guest_addr target)
{
    if (target == ENDING_SIDES_RESET)
        return ENDING_SIDES;
    if (target < ENDING_SIDES_RESET)
        return ENDING_POINTS;
    for (uint32_t i = 0; i < ENDINGS; i++) {
        const guest_addr other = guest_ld32(ENDING_TABLE + 4 * i);
        if (other > ENDING_SIDES_RESET && other < target)
            return ENDING_PLAIN;
    }
    return ENDING_BONUS_POINTS;
}

void ending(int32_t w)
{
    const uint32_t kind = screen_gs_ld8(GS_PLAY_KIND);
    if (kind >= ENDINGS) {
        teardown();
        return;
    }
    const guest_addr target = guest_ld32(ENDING_TABLE + 4 * kind);
    const bool awards = screen_gs_ld8(GS_AWARDS) != 0;
    switch (ending_of(target)) {
    case ENDING_POINTS:
        if (awards) {
            screen_gs_st8(GS_POINTS_ENDING, 1);
            const int32_t per_level = screen_gs_ld8(GS_HALF_POINTS) != 0 ? 50 : 100;
            guest_call_cdecl(gfn::system_points_add, {(uint32_t)(per_level * (screen_gs_lds8(GS_BASE_LEVEL) + 1))});
        }
        break;
    case ENDING_SIDES:
        call(gfn::match_sides_reset);
        break;
    case ENDING_BONUS_POINTS:
        // With no winner there is no record to ask: no bonus.
        if (w >= 0 && guest_ld8(record((uint32_t)w) + FR_NO_BONUS_ENDING) == 0 && awards)
            guest_call_cdecl(gfn::system_points_add, {ENDING_BONUS});
        break;
    case ENDING_PLAIN:
        break;
    }
    teardown();
}

void defeated_add(guest_addr winner, uint32_t n)
{
    if (n < 32)
        guest_lock_or32(winner + FR_DEFEATED_LOW, 1u << n);
    else
        guest_lock_or32(winner + FR_DEFEATED_HIGH, 1u << ((n - 32) & 31));
}

void tallies(int32_t w)
{
    if (w == -1) {
        count_to_99(record(0) + FR_DRAWS);
        count_to_99(record(1) + FR_DRAWS);
    } else if (w == 0 || w == 1) {
        const guest_addr win = record((uint32_t)w);
        count_to_99(win + FR_WINS);
        count_to_99(record((uint32_t)w ^ 1) + FR_LOSSES);
        guest_st8(win + FR_RUN, guest_ld8(win + FR_WINS));
    }
}

void ranking_entries()
{
    if (screen_gs_ld8(GS_NO_STATS) != 0) {
        guest_call_cdecl(gfn::records_enter_count, {record(0)});
        guest_call_cdecl(gfn::records_enter_count, {record(1)});
        return;
    }
    for (uint32_t k = 0; k < 2; k++) {
        const guest_addr r = record(k);
        if (guest_ld8(r + FIGHTER_COMPUTER) != 0)
            continue;
        guest_st32(r + FR_SCORE_HIGH, guest_ld32(r + FR_CARRY_HIGH));
        guest_st32(r + FR_SCORE_LOW, guest_ld32(r + FR_CARRY_LOW));
        guest_call_cdecl(gfn::records_enter_score, {r});
    }
}

} // namespace

GUEST_FUNCTION(match_result_record)
{
    const guest_addr gs = game_state();
    const int32_t w = (int8_t)guest_ld8(guest_ld32(MATCH_RECORD_PTR) + MR_WINNER);
    guest_lock_add8(gs + GS_SUB_STEP, 1);
    for (guest_addr off = 4; off <= 7; off++)
        screen_gs_st8(off, 0);
    screen_gs_st8(GS_ROUND_SCENE, 1);
    if (screen_gs_ld8(GS_AWARDS) != 0) {
        screen_gs_st8(GS_STEP, 4);
        screen_gs_st8(GS_SUB_STEP, 0);
    }
    screen_gs_st8(GS_RESULT_FLAG, screen_gs_ld8(GS_NO_STATS) == 0 ? screen_gs_ld8(GS_HUMANS_COPY) != 1 : w == 1);
    if (w >= 0) {
        screen_gs_st8(GS_HUMANS, screen_gs_ld8(GS_HUMANS) & (1u << (w & 31)));
        guest_call_cdecl(gfn::match_member_order_reset, {3u - screen_gs_ld8(GS_HUMANS)});
    } else {
        screen_gs_st8(GS_HUMANS, 0);
        side_members_reset(0);
        side_members_reset(1);
        guest_st8(MATCH_DRAW_BYTE, 1);
        guest_st8(MATCH_CONTINUE_BYTE, 0);
    }
    if (screen_gs_ld8(GS_NO_HUMANS_AFTER) != 0)
        screen_gs_st8(GS_HUMANS, 0);
    if (w >= 0) {
        const guest_addr win = record((uint32_t)w);
        if (screen_gs_ld8(GS_NO_STATS) == 0 && guest_ld8(win + FIGHTER_COMPUTER) == 0) {
            guest_lock_add8(gs + GS_RUN_STAGE, 1);
            guest_st8(win + FR_STAGE, screen_gs_ld8(GS_RUN_STAGE));
            const uint32_t l = (uint32_t)w ^ 1;
            for (uint32_t k = l; k < l + 6; k += 2)
                defeated_add(win, guest_ld8(record(k) + FIGHTER_CHARACTER));
        }
        if (screen_gs_ld8(GS_NO_STATS) != 0) {
            count_to_99(win + FR_RUN);
            if (guest_ld8(win + FR_BEST_RUN) < guest_ld8(win + FR_RUN))
                guest_st8(win + FR_BEST_RUN, guest_ld8(win + FR_RUN));
            screen_gs_st8(GS_RUN_STAGE, guest_ld8(win + FR_STAGE));
        }
    }
    const uint8_t kind = screen_gs_ld8(GS_PLAY_KIND);
    if (kind == 1 || kind == PLAY_KIND_REPRODUCIBLE)
        tallies(w);
    else
        ranking_entries();
    ending(w);
}

GUEST_FUNCTION(match_ending_sides_reset)
{
    call(gfn::match_sides_reset);
    teardown();
}

GUEST_FUNCTION(match_member_order_reset)
{
    const uint8_t mask = (uint8_t)guest_arg32(0);
    if (mask & 1)
        side_members_reset(0);
    if (mask & 2)
        side_members_reset(1);
}

GUEST_FUNCTION(match_sides_reset)
{
    for (guest_addr off = 2; off <= 5; off++)
        screen_gs_st8(off, 0);
    sides_reset_from_6();
}

GUEST_FUNCTION(match_sides_reset_from_6) { sides_reset_from_6(); }

GUEST_FUNCTION(match_demo_end_step)
{
    const guest_addr gs = game_state();
    const int16_t left = (int16_t)(guest_lock_add16(gs + GS_DEMO_TIMER, 0xFFFF) - 1);
    if (left == (int16_t)DEMO_END_FADE) {
        guest_call_cdecl(gfn::fade_start, {FADE_BLACK, DEMO_END_FADE, FADE_OUT});
        guest_call_cdecl(gfn::sound_music_fade_out, {DEMO_END_FADE});
    }
    if (left != 0)
        return;
    guest_lock_add8(gs + GS_SUB_MODE, 1);
    for (guest_addr off = 2; off <= 7; off++)
        screen_gs_st8(off, 0);
    screen_gs_st8(GS_TINT_FLAG, 3);
    call(gfn::scene_reset);
    match_string_store_zero(gs + GS_DEMO_FRAMES, GS_CLEARED_DWORDS);
    match_string_store_zero(MATCH_RECORD, MATCH_RECORD_DWORDS);
    call(gfn::sound_music_stop);
    call(gfn::sound_post_stop_fwd);
    call(gfn::sound_music_stream_stop);
    guest_st8(MATCH_CONTINUE_BYTE, 0);
}

GUEST_FUNCTION(match_substep_dispatch)
{
    const int32_t i = screen_gs_lds8(GS_SUB_STEP);
    guest_call_indirect(guest_ld32(SUBSTEP_TABLE + 4 * (uint32_t)i), GUEST_CONV_CDECL, {});
}

GUEST_FUNCTION(fighter_tally_inc) { guest_lock_add8(guest_arg32(0) + FR_TALLY, 1); }

GUEST_FUNCTION(fighter_tally_inc_guarded)
{
    const guest_addr r = guest_arg32(0);
    const bool playing = (guest_ld8(r + FR_SIDE_BIT) & (screen_gs_ld8(GS_HUMANS) | screen_gs_ld8(GS_REQUESTS))) != 0;
    if (playing && screen_gs_ld8(GS_AWARDS) == 0)
        return;
    guest_lock_add8(r + FR_TALLY, 1);
}

GUEST_MODULE_LIST(title_game_match_result_functions, "title/game/match_result", TITLE_MATCH_RESULT_FUNCTIONS);
GUEST_MODULE_LIST(title_game_match_result_at_functions, "title/game/match_result", TITLE_MATCH_RESULT_AT_FUNCTIONS);
