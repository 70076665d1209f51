#include "title/core/rounds.h"

#include "title/core/callees.h"
#include "title/core/match_texts.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_library.h"
#include "title/game/entries/hud.h"
#include "title/game/entries/modes.h"
#include "title/game/entries/screens.h"
#include "title/sound/entries/sound.h"

namespace {

enum : uint32_t {
    ROUND_END_PHASE_TIMER = 360,
    ROUND_END_SETTLE_TIMER = 150,
    POSE_COUNTDOWN_START = 4,
    FINISHER_DELAY_FRAMES = 60,
    CHARACTER_HOOKED_FINISH = 18,
    CHARACTER_NO_TIME_WIN = 25,
    CHARACTER_ALONE = 24,
    CHARACTER_FINISH_SOUND = 30,
    FINISH_SOUND_MOVE = 34,
    SUPER_KIND_FINISH = 6,
    STATE_IDLE = 0,
    STATE_RECOVERED = 22,
    STATE_DOWN = 23,
    TIME_OPTION_STOPPED = 3,
    WARNING_SOUND = 24,
    READY_INPUT_MASK = 0xBFF0,
};

guest_addr gs() { return game_state(); }
uint8_t gs8(guest_addr off) { return guest_ld8(game_state() + off); }
guest_addr team_lead(guest_addr m, int32_t side) { return guest_ld32(m + MR_TEAM + 12 * (uint32_t)side); }

// Counts the phase timer down; true while it is still above 0.
bool phase_timer_runs(guest_addr m)
{
    const int16_t t = (int16_t)(guest_ld16(m + MR_PHASE_TIMER) - 1);
    guest_st16(m + MR_PHASE_TIMER, (uint16_t)t);
    return t > 0;
}

bool continuation_scene(guest_addr m)
{
    return guest_ld8(m + MR_SCENE_KIND) == SCENE_KIND_CONTINUATION && gs8(GS_CONTINUATION) != 0;
}

bool any_fighter_busy()
{
    for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++)
        if (match_fighter_busy(fighter_record_at(k)))
            return true;
    return false;
}

void round_clock_reset(guest_addr m)
{
    const uint8_t seconds = guest_ld8(ROUND_LENGTHS + (uint32_t)(int32_t)(int8_t)gs8(GS_TIME_OPTION));
    const uint8_t tick = guest_ld8(TICK_LENGTHS + (uint32_t)(int32_t)(int8_t)gs8(GS_CLOCK_OPTION));
    guest_st8(m + MR_SECONDS, seconds);
    guest_st8(m + MR_SECONDS2, seconds);
    guest_st8(m + MR_TICK_FRAMES, tick);
    guest_st8(m + MR_TICK_LENGTH, tick);
}

// The special finish graded, paid and sounded (the round end's second
// entry starts here); the result kind.
uint32_t special_finish(guest_addr m, guest_addr winner_lead)
{
    guest_call_cdecl(gfn::screen_flash_set_mode8);
    guest_call_cdecl(gfn::effect_round_end_backdrop);
    const int32_t w = (int8_t)guest_ld8(m + MR_WINNER);
    const uint8_t on_screen = guest_ld8(m + MR_ON_SCREEN + (uint32_t)w);
    uint32_t bonus, kind;
    if (guest_ld8(m + MR_TEAM_FINISH) != 0 && on_screen > 1) {
        bonus = on_screen > 2 ? 0x50000000 : 0x30000000;
        kind = RESULT_TEAM;
    } else if (guest_ld8(winner_lead + FIGHTER_SUPER_KIND) == SUPER_KIND_FINISH) {
        bonus = 0x70000000;
        kind = RESULT_SUPER;
    } else {
        bonus = 0x10000000;
        kind = RESULT_SPECIAL;
    }
    guest_st32(m + MR_FINISH_BONUS, bonus);
    guest_st32(m + MR_WORD_68, 0);
    guest_call_cdecl(gfn::fighter_score_add, {winner_lead, 0, bonus});
    const guest_addr by = guest_ld32(m + MR_FINISH_BY);
    if (by != 0 && guest_ld8(by + OBJ_CHARACTER) == CHARACTER_FINISH_SOUND &&
        guest_ld8(m + MR_FINISH_MOVE) == FINISH_SOUND_MOVE)
        guest_call_cdecl(gfn::sound_character_play, {by, 32});
    else
        guest_call_cdecl(gfn::sound_play_at_object, {by, 65});
    guest_call_cdecl(gfn::sound_play_system, {32});
    return kind;
}

// Steps from the knock-out's marker on: result kind, points, the special
// continuation and the streaks.
void round_end_tail(guest_addr m, uint32_t kind, bool knock_out)
{
    if (knock_out) {
        guest_st16(m + MR_END_MARKER, ROUND_END_MARKER);
        guest_st8(gs() + GS_SETTLE_WAIT, 0);
        guest_st8(m + MR_BYTE_76, 0);
    }
    const int32_t w = (int8_t)guest_ld8(m + MR_WINNER);
    if (w < 0)
        kind = guest_ld8(m + MR_TIME_OVER) != 0 ? RESULT_DRAW : RESULT_DOUBLE_KO;
    guest_st8(m + MR_RESULT_KIND, (uint8_t)kind);
    match_points_award(kind);
    guest_st8(gs() + GS_ROUND_FLAG, 1);
    guest_st8(m + MR_ROUND_ENDED, 1);
    if (w >= 0) {
        const guest_addr lead = team_lead(m, w);
        if (guest_ld8(lead + FIGHTER_COMPUTER) == 0 && continuation_scene(m)) {
            if (guest_ld8(m + MR_ROUNDS_PLAYED) == 2) {
                if (gs8(GS_TWO_PLAYERS) == 0) {
                    guest_st8(gs() + GS_HOLD_POSES, 1);
                    guest_st8(CONTINUATION_BYTE, 0);
                    guest_st8(gs() + GS_BYTE_AC, 1);
                    guest_st8(m + MR_FINISHER_DELAY_ON, 1);
                    guest_st8(m + MR_FINISHER_DELAY, FINISHER_DELAY_FRAMES);
                    guest_call_cdecl(gfn::effect_spawn_from_parent, {lead, 7});
                    guest_call_cdecl(gfn::screen_flash_set_mode9);
                }
            } else {
                guest_st8(m + MR_ROUND_ENDED, 0);
            }
        }
    }
    guest_st8(gs() + GS_ROUND_FLAG, 1);
    match_streaks_update(m);
}

} // namespace

// ---- Fight phase decisions ---------------------------------------------------------------

int32_t match_side_health(guest_addr m, int side)
{
    if (gs8(GS_SINGLE_PLAY) != 0) {
        const uint8_t k = guest_ld8(m + MR_ACTIVE_INDEX + (uint32_t)side);
        return (int16_t)guest_ld16(fighter_record_at(k) + FIGHTER_HEALTH);
    }
    uint32_t sum = 0;
    for (uint32_t k = (uint32_t)side; k < FIGHTER_RECORD_COUNT; k += 2)
        sum += guest_ld32(fighter_record_at(k) + FIGHTER_HEALTH);
    return (int16_t)sum;
}

uint32_t match_ko_check(guest_addr m)
{
    const int32_t a = match_side_health(m, 0), b = match_side_health(m, 1);
    int8_t winner;
    if (a + b == 0)
        winner = -1;
    else if (a != 0 && b != 0)
        return 0;
    else
        winner = b != 0 ? 1 : 0;
    guest_st8(m + MR_WINNER, (uint8_t)winner);
    return 1;
}

uint32_t match_clock_tick(guest_addr m)
{
    if (guest_ld8(m + MR_HOLD) != 0)
        return 1;
    const uint8_t frames = guest_ld8(m + MR_TICK_FRAMES);
    guest_st8(m + MR_TICK_FRAMES, (uint8_t)(frames - 1));
    if (frames != 1)
        return 1;
    if (guest_ld8(m + MR_SECONDS) == 0)
        return 0;
    for (int side = 0; side < 2; side++) {
        const guest_addr lead = team_lead(m, side);
        guest_st8(lead + FIGHTER_TICKS, (uint8_t)(guest_ld8(lead + FIGHTER_TICKS) + 1));
    }
    if (gs8(GS_TIME_OPTION) != TIME_OPTION_STOPPED) {
        const int8_t s = (int8_t)guest_ld8(m + MR_SECONDS);
        if (s > 0) {
            guest_st8(m + MR_SECONDS, (uint8_t)(s - 1));
            if (s - 1 == 10 || s - 1 == 20)
                guest_call_cdecl(gfn::sound_play_system, {WARNING_SOUND});
        }
    }
    const int8_t s2 = (int8_t)guest_ld8(m + MR_SECONDS2);
    if (s2 > 0)
        guest_st8(m + MR_SECONDS2, (uint8_t)(s2 - 1));
    const uint8_t tick = guest_ld8(TICK_LENGTHS + (uint32_t)(int32_t)(int8_t)gs8(GS_CLOCK_OPTION));
    guest_st8(m + MR_TICK_LENGTH, tick);
    guest_st8(m + MR_TICK_FRAMES, tick);
    return 1;
}

void match_time_over_decide(guest_addr m)
{
    guest_st8(m + MR_TIME_OVER, 1);
    const int32_t a = match_side_health(m, 0), b = match_side_health(m, 1);
    int8_t w = a == b ? -1 : (b > a ? 1 : 0);
    if (w >= 0 && gs8(GS_TWO_PLAYERS) == 0) {
        // That computer-controlled character never wins a round on time in
        // one-player play.
        const guest_addr lead = team_lead(m, w);
        if (guest_ld8(lead + OBJ_CHARACTER) == CHARACTER_NO_TIME_WIN && guest_ld8(lead + FIGHTER_COMPUTER) != 0)
            w ^= 1;
    }
    guest_st8(m + MR_WINNER, (uint8_t)w);
}

void match_phase_fight(guest_addr m)
{
    const int16_t t = (int16_t)guest_ld16(m + MR_PHASE_TIMER);
    if (t != 0) {
        guest_st16(m + MR_PHASE_TIMER, (uint16_t)(t - 1));
        if ((int16_t)(t - 1) <= 0)
            guest_st8(m + MR_ANNOUNCE, 1);
    }
    if (match_ko_check(m) != 0) {
        match_round_end(m);
    } else if (match_clock_tick(m) == 0) {
        match_time_over_decide(m);
        match_round_end(m);
    }
}

// ---- Round end -------------------------------------------------------------------------

void match_round_end(guest_addr m)
{
    guest_st8(m + MR_ANNOUNCE, 2);
    guest_st8(m + MR_PHASE, PHASE_SETTLE);
    guest_st16(m + MR_SETTLE_TIMER, ROUND_END_SETTLE_TIMER);
    guest_st16(m + MR_PHASE_TIMER, ROUND_END_PHASE_TIMER);
    for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++) {
        const guest_addr r = fighter_record_at(k);
        for (uint32_t i = 0; i < 4; i++)
            guest_st32(r + FIGHTER_ROUND_WORDS + 4 * i, 0);
        guest_st8(r + FIGHTER_POSE_FLAGS, 0);
        guest_st8(r + FIGHTER_POSE_COUNTDOWN, POSE_COUNTDOWN_START);
        guest_st8(r + FIGHTER_BYTE_215, 0);
    }
    if (guest_ld8(m + MR_TIME_OVER) != 0) {
        guest_call_cdecl(gfn::hud_text_display_spawn, {2});
        round_end_tail(m, RESULT_TIME_OVER, false);
        return;
    }
    guest_call_cdecl(gfn::hud_event_effect_spawn, {2});
    uint32_t kind = RESULT_PLAIN;
    const int32_t w = (int8_t)guest_ld8(m + MR_WINNER);
    if (w == 0 || w == 1) {
        uint32_t h = 0;
        const guest_addr by = guest_ld32(m + MR_FINISH_BY);
        if (by != 0 && guest_ld8(by + OBJ_CHARACTER) == CHARACTER_HOOKED_FINISH) {
            const guest_addr handlers = guest_ld32(by + FIGHTER_HANDLER_TABLE);
            h = guest_call_indirect(guest_ld32(handlers + HANDLER_SLOT_FINISH), GUEST_CONV_CDECL, {by});
        }
        const guest_addr lead = team_lead(m, w);
        const guest_addr attack = guest_ld32(m + MR_FINISH_ATTACK);
        if (attack != 0) {
            if ((guest_ld8(attack + 2) & 0x20) != 0 || h != 0) {
                kind = special_finish(m, lead);
            } else {
                guest_call_cdecl(gfn::sound_play_at_object, {lead, 66});
                guest_call_cdecl(gfn::sound_play_system, {31});
            }
        }
    }
    round_end_tail(m, kind, true);
}

GUEST_FUNCTION(match_round_end_special_entry)
{
    const guest_addr m = guest_cpu()->esi;
    const guest_addr lead = guest_cpu()->edi;
    round_end_tail(m, special_finish(m, lead), true);
}

void match_streaks_update(guest_addr m)
{
    if (guest_ld8(m + MR_ROUND_ENDED) == 0)
        return;
    const int32_t w = (int8_t)guest_ld8(m + MR_WINNER);
    if (gs8(GS_TWO_PLAYERS) == 0) {
        if (w >= 0) {
            const guest_addr wins = m + MR_WINS + (uint32_t)w;
            const bool clean = guest_ld8(m + MR_KNOCKED_OUT + (uint32_t)w) == 0;
            guest_st8(wins, clean ? (uint8_t)(guest_ld8(wins) + 1) : 0);
        }
        return;
    }
    if (w < 0) {
        guest_st8(m + MR_STREAKS, 0);
        guest_st8(m + MR_STREAKS + 1, 0);
        return;
    }
    if (guest_ld8(fighter_record_at((uint32_t)w) + FIGHTER_COMPUTER) != 0)
        return;
    const guest_addr mine = m + MR_STREAKS + (uint32_t)w;
    const uint32_t n = guest_ld8(mine) + 1u;
    guest_st8(mine, (uint8_t)(n > STREAK_MAX ? STREAK_MAX : n));
    guest_st8(m + MR_STREAKS + (uint32_t)(w ^ 1), 0);
}

void match_points_award(uint32_t kind)
{
    const guest_addr m = MATCH_RECORD;
    const uint8_t mode = gs8(GS_PLAY_MODE);
    const int32_t w = (int8_t)guest_ld8(m + MR_WINNER);
    if (mode == 1 || w < 0 || guest_ld8(fighter_record_at((uint32_t)w) + FIGHTER_COMPUTER) != 0)
        return;
    if (mode != 5)
        guest_call_cdecl(gfn::system_points_add, {guest_ld32(MATCH_POINTS_TABLE + 4 * kind)});
    if (mode == 0 || mode == 7) {
        const int32_t lost = guest_ld8(m + MR_KNOCKED_OUT + (uint32_t)w);
        guest_call_cdecl(gfn::system_points_add, {(uint32_t)((2 - lost) * 50)});
    }
}

// ---- Phase routines -------------------------------------------------------------------

bool match_fighter_busy(guest_addr f)
{
    if (guest_ld8(f + FIGHTER_IN_PLAY) == 0)
        return false;
    const uint8_t state = guest_ld8(f + FIGHTER_STATE);
    if (guest_ld8(f + OBJ_CHARACTER) == CHARACTER_ALONE && guest_ld16(f + FIGHTER_HEALTH) == 0)
        return state != STATE_DOWN;
    if (guest_ld8(f + FIGHTER_BUSY) != 0)
        return true;
    return state != STATE_IDLE && state != STATE_RECOVERED && state != STATE_DOWN;
}

void match_result_text_show()
{
    const int32_t w = (int8_t)guest_ld8(MATCH_RECORD + MR_WINNER);
    const uint8_t humans = gs8(GS_HUMAN_MASK);
    uint32_t kind;
    if (w < 0)
        kind = 0;
    else if (humans == 3)
        kind = 6 + (uint32_t)w;
    else
        kind = ((humans >> (w & 31)) & 1) != 0 ? 4 : 5;
    guest_call_cdecl(gfn::hud_text_display_spawn, {kind});
}

GUEST_FUNCTION(round_end_step)
{
    const guest_addr m = guest_arg32(0);
    guest_st8(gs() + GS_ROUND_FLAG, 1);
    guest_st8(gs() + GS_SETTLE_WAIT, 0);
    guest_st8(m + MR_ANNOUNCE, 10);
    guest_st8(m + MR_BYTE_02, 0);
    guest_st8(m + MR_TIME_OVER, 0);
    guest_st8(m + MR_FINISH_MOVE, 0);
    guest_st32(m + MR_FINISH_ATTACK, 0);
    guest_st32(m + MR_FINISH_BY, 0);
    guest_st16(m + MR_PHASE_TIMER, 1);
    const uint8_t rounds = guest_ld8(m + MR_ROUNDS_PLAYED);
    if (rounds == 0) {
        guest_call_cdecl(gfn::camera_fighter_request, {0, 11, 11});
    } else {
        if (continuation_scene(m)) {
            guest_st8(gs() + GS_ROUND_FLAG, 0);
            const bool second = rounds == 1;
            guest_st16(m + MR_PHASE_TIMER, second ? 420 : 300);
            guest_st32(STAGE_EVENT_WORD, second ? 1 : 2);
        }
        for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++) {
            const guest_addr r = fighter_record_at(k);
            if (guest_ld8(r + FIGHTER_STATE) == STATE_RECOVERED)
                guest_call_cdecl(gfn::fighter_end_action, {r});
        }
    }
    guest_st8(m + MR_PHASE, 1);
}

void match_phase_round_setup(guest_addr m)
{
    if (phase_timer_runs(m))
        return;
    guest_call_cdecl(gfn::team_bytes_preset, {m});
    guest_st16(m + MR_PHASE_TIMER, guest_ld8(m + MR_ROUNDS_PLAYED) != 0 ? 1 : 120);
    guest_st8(gs() + GS_ROUND_FLAG, 0);
    guest_st8(m + MR_PHASE, 2);
}

void match_phase_ready(guest_addr m)
{
    guest_st8(team_lead(m, 1) + FIGHTER_READY, 1);
    guest_st8(team_lead(m, 0) + FIGHTER_READY, 1);
    if (phase_timer_runs(m))
        return;
    guest_st16(m + MR_PHASE_TIMER, 250);
    guest_st8(m + MR_PHASE, 3);
    guest_st8(m + MR_ANNOUNCE, 4);
    guest_call_cdecl(gfn::hud_event_effect_spawn, {0});
}

void match_phase_fight_call(guest_addr m)
{
    if ((int16_t)guest_ld16(m + MR_PHASE_TIMER) == 60)
        guest_call_cdecl(gfn::hud_event_effect_spawn, {1});
    if (phase_timer_runs(m))
        return;
    guest_call_cdecl(gfn::camera_update_mode);
    // Buttons held across the start do not count as new presses.
    for (uint32_t k = 0; k < 2; k++) {
        const guest_addr r = fighter_record_at(k);
        const uint16_t held = (uint16_t)(guest_ld32(r + FIGHTER_INPUT_WORD) & READY_INPUT_MASK);
        guest_st16(r + FIGHTER_INPUT, held);
        guest_st16(r + FIGHTER_INPUT_LAST, held);
    }
    guest_st8(m + MR_ANNOUNCE, 9);
    guest_st16(m + MR_PHASE_TIMER, 60);
    guest_st8(m + MR_POSE_EARLY, 0);
    guest_st8(m + MR_PHASE, PHASE_FIGHT);
    const uint8_t rounds = guest_ld8(m + MR_ROUNDS_PLAYED);
    if (rounds != 0 && continuation_scene(m)) {
        guest_call_cdecl(gfn::sound_music_stream_stop);
        guest_call_cdecl(gfn::sound_music_fade_to, {1});
        guest_call_cdecl(gfn::sound_music_play_track, {rounds == 1 ? 17u : 18u});
        guest_call_cdecl(gfn::sound_music_resume_pending);
    }
}

GUEST_FUNCTION(match_status_step)
{
    const guest_addr m = guest_arg32(0);
    if (guest_ld8(m + MR_HOLD) != 0)
        return;
    if (guest_ld8(m + MR_FINISHER_DELAY_ON) != 0) {
        const uint8_t d = guest_ld8(m + MR_FINISHER_DELAY);
        guest_st8(m + MR_FINISHER_DELAY, (uint8_t)(d - 1));
        if (d != 1)
            return;
        guest_st8(m + MR_FINISHER_DELAY_ON, 0);
    }
    if (guest_call_cdecl(gfn::screen_flash_on_get) != 0 || gs8(GS_SETTLE_WAIT) != 0)
        return;
    if (phase_timer_runs(m)) {
        const int16_t settle = (int16_t)guest_ld16(m + MR_SETTLE_TIMER);
        if (settle != 0) {
            const int16_t left = (int16_t)(settle - 1);
            guest_st16(m + MR_SETTLE_TIMER, (uint16_t)left);
            if (left >= 1)
                return;
        }
        guest_st16(m + MR_END_MARKER, 0);
        if (any_fighter_busy())
            return;
    }
    guest_st16(m + MR_END_MARKER, 0);
    match_result_text_show();
    guest_call_cdecl(gfn::match_cpu_perfect_bonus);
    if ((int8_t)guest_ld8(m + MR_WINNER) > 0 || guest_ld8(m + MR_TIME_OVER) != 0)
        guest_st8(m + MR_ANNOUNCE, 10);
    guest_st8(m + MR_PHASE, PHASE_RESULT);
    guest_st16(m + MR_PHASE_TIMER, 130);
}

void match_phase_round_result(guest_addr m)
{
    if (phase_timer_runs(m))
        return;
    for (uint32_t i = 0; i < 6; i++)
        guest_call_cdecl(gfn::fighter_update_hit_counter, {guest_ld32(m + MR_TEAM + 4 * i)});
    guest_st8(m + MR_ROUNDS_PLAYED, (uint8_t)(guest_ld8(m + MR_ROUNDS_PLAYED) + 1));
    const int32_t w = (int8_t)guest_ld8(m + MR_WINNER);
    if (w >= 0 && continuation_scene(m) &&
        (guest_ld32(team_lead(m, w == 0 ? 1 : 0) + FIGHTER_FLAG_WORD) & CONTINUE_FLAGS_MASK) != 0) {
        guest_st8(m + MR_ANNOUNCE, 2);
        guest_st16(m + MR_PHASE_TIMER, 360);
        guest_st8(m + MR_PHASE, 7);
        return;
    }
    guest_call_cdecl(gfn::sound_music_fade_out, {60});
    guest_st16(m + MR_PHASE_TIMER, 120);
    guest_st8(m + MR_PHASE, 8);
    if (w >= 0) {
        const guest_addr lead = team_lead(m, w);
        if (guest_ld8(lead + FIGHTER_COMPUTER) == 0) {
            const int32_t side = guest_ld8(lead + OBJ_SIDE);
            uint32_t sum = 0;
            for (uint32_t p = 0; p < MATCH_TEAM_SIZE; p++)
                sum += guest_ld16(guest_ld32(m + MR_TEAM + 12 * (uint32_t)side + 4 * p) + FIGHTER_HEALTH);
            guest_call_cdecl(gfn::hud_text_display_spawn, {(uint16_t)sum == FULL_TEAM_HEALTH ? 3u : 131u});
            return;
        }
    }
    guest_st8(m + MR_PHASE, PHASE_EXIT);
    if (continuation_scene(m) && guest_ld8(m + MR_ROUNDS_PLAYED) == 3)
        guest_st16(m + MR_PHASE_TIMER, (uint16_t)(guest_ld16(m + MR_PHASE_TIMER) + 90));
}

void match_phase_next_round(guest_addr m)
{
    if (phase_timer_runs(m) && any_fighter_busy())
        return;
    round_clock_reset(m);
    const guest_addr lead = team_lead(m, 1);
    if (continuation_scene(m) && (guest_ld32(lead + FIGHTER_FLAG_WORD) & CONTINUE_FLAGS_MASK) != 0) {
        const uint32_t flag = guest_ld8(lead + OBJ_CHARACTER) == CHARACTER_ALONE ? 0 : 1;
        guest_call_cdecl(gfn::fighter_prepare_all_records, {flag});
        guest_call_cdecl(gfn::sound_music_fade_out, {60});
    }
    guest_st8(m + MR_PHASE, 0);
}

void match_phase_match_end(guest_addr m)
{
    if (phase_timer_runs(m))
        return;
    guest_st8(m + MR_TEAM_SETTING, 0);
    guest_st8(m + MR_TEAM_31, 0);
    guest_st8(m + MR_TEAM_32, 0);
    guest_st16(m + MR_PHASE_TIMER, 0);
    guest_st8(m + MR_PHASE, PHASE_EXIT);
    if (gs8(GS_HOLD_POSES) != 0) {
        guest_st16(m + MR_PHASE_TIMER, 390);
        for (uint32_t list = 13; list <= 15; list++)
            guest_call_cdecl(gfn::object_list_free_all, {list});
    }
}

void match_phase_exit(guest_addr m)
{
    if (!phase_timer_runs(m))
        guest_st8(gs() + GS_SUB_STATE, 3);
}

namespace {
void phase_round_init_host(guest_addr m) { guest_call_cdecl(gfn::round_end_step, {m}); }
void phase_settle_host(guest_addr m) { guest_call_cdecl(gfn::match_status_step, {m}); }
} // namespace

const MatchPhaseRoutine MATCH_PHASE_ROUTINES[MATCH_PHASES] = {
    phase_round_init_host, match_phase_round_setup,  match_phase_ready,      match_phase_fight_call, match_phase_fight,
    phase_settle_host,     match_phase_round_result, match_phase_next_round, match_phase_match_end,  match_phase_exit,
};

GUEST_FUNCTION(match_phase_run)
{
    const guest_addr m = MATCH_RECORD;
    const uint8_t phase = guest_ld8(m + MR_PHASE);
    const guest_addr routine = guest_ld32(MATCH_PHASE_TABLE + 4 * phase);
    // The table's routines other than phases 0 and 5 have no known guest
    // entry: a table word without a registered function runs the phase's
    // routine by number (the table lists them in phase order).
    if (phase < MATCH_PHASES && dispatch_find(routine) == nullptr)
        MATCH_PHASE_ROUTINES[phase](m);
    else
        guest_call_indirect(routine, GUEST_CONV_CDECL, {m});
    guest_call_cdecl(MATCH_TEXTS_DRAW);
    if (gs8(GS_INFO_SWITCH_A) != 0 && guest_ld8(m + MR_PHASE) == PHASE_FIGHT && gs8(GS_INFO_SWITCH_B) != 0) {
        const uint8_t sides = guest_ld8(SIDE_INFO_SWITCHES);
        if (sides & 1)
            match_fighter_info_call(1);
        if (sides & 2)
            match_fighter_info_call(0);
    }
}

GUEST_MODULE_LIST(title_core_rounds_functions, "title/core/rounds", TITLE_ROUNDS_FUNCTIONS);
GUEST_MODULE_LIST(title_core_rounds_at_functions, "title/core/rounds", TITLE_ROUNDS_AT_FUNCTIONS);
