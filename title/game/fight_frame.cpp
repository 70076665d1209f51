#include "title/game/fight_frame.h"

#include <bit>

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/fighter_library.h"
#include "title/game/entries/screens.h"
#include "title/game/entries/stages.h"
#include "title/game/screen_flow.h"

const uint8_t FIGHT_FIGHTER_LISTS[4] = {3, 4, 1, 2};
const uint8_t FIGHT_FIGHTER_LISTS_FREEZE[2] = {4, 2};
const uint8_t FIGHT_MAIN_ROW[10] = {6, 7, 12, 8, 9, 10, 91, 11, 5, 17};
const uint8_t FIGHT_MAIN_ROW_FREEZE[3] = {7, 9, 10};
const uint8_t FIGHT_FIRST_GROUP[20] = {34, 36, 38, 40, 43, 52, 19, 27, 32, 33, 42, 44, 45, 46, 47, 48, 49, 50, 51, 54};
const uint8_t FIGHT_SECOND_GROUP[53] = {17, 20, 21, 22, 23, 24, 25, 26, 28, 29, 30, 31, 35, 37, 39, 41, 53, 55,
                                        56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73,
                                        74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90};
const uint8_t FIGHT_CLOSING_ROW[4] = {13, 15, 14, 18};

namespace {

static_assert(sizeof(FIGHT_SECOND_GROUP) == 92 - 2 - 1 - 4 - 20 - 12,
              "every list but 0, 16, 91 and those of the other rows and groups");

template <size_t N> void run_lists(const uint8_t (&lists)[N], size_t from = 0)
{
    for (size_t i = from; i < N; i++)
        guest_call_cdecl(gfn::object_list_run, {lists[i]});
}

template <size_t N> void free_lists(const uint8_t (&lists)[N], size_t from = 0)
{
    for (size_t i = from; i < N; i++)
        guest_call_cdecl(gfn::object_list_free_all, {lists[i]});
}

guest_addr match() { return guest_ld32(MATCH_RECORD_PTR); }

void queue_pass(guest_addr pass) { guest_call_cdecl(gfn::frame_callback_add, {pass}); }

void call(GuestEntry e) { guest_call_cdecl(e); }

bool slow_frame()
{
    const guest_addr m = match();
    return (guest_ld16(m + MR_SLOW_MASK) >> (guest_ld8(m + MR_SLOW_PHASE) & 15)) & 1;
}

void play_frames_count()
{
    const guest_addr at = game_state() + GS_PLAY_FRAMES;
    if (guest_ld32(at) != 0xFFFFFFFF)
        guest_st32(at, guest_ld32(at) + 1);
}

void slow_phase_advance(guest_addr m)
{
    guest_st8(m + MR_SLOW_PHASE, (uint8_t)((guest_ld8(m + MR_SLOW_PHASE) + 1) & 15));
}

// One fight frame of an ordinary match, with its counters.
void fight_frame_once()
{
    play_frames_count();
    const uint32_t frames = guest_ld32(game_state() + GS_PLAY_FRAMES);
    if (screen_gs_ld8(GS_PLAY_KIND) == POINTS_PLAY_KIND && frames % POINTS_PERIOD == 0)
        guest_call_cdecl(gfn::system_points_add, {POINTS_PER_PERIOD});
    call(gfn::match_flags_clear);
    slow_phase_advance(match());
    call(gfn::match_fight_frame);
    call(gfn::hit_run_frame);
    call(gfn::match_phase_run);
    call(gfn::screen_flash_step);
}

void fighters_draw_add(size_t from)
{
    for (size_t i = from; i < 4; i++)
        guest_call_cdecl(gfn::object_list_draw_add, {FIGHT_FIGHTER_LISTS[i]});
}

bool pause_closes_itself()
{
    if (screen_gs_ld8(GS_PAUSE_SELF_CLOSE) == 0)
        return false;
    const guest_addr f0 = fighter_record_at(0);
    const guest_addr f1 = fighter_record_at(1);
    return guest_ld8(f0 + FIGHTER_STATE) == STATE_PAUSE_CLOSES || guest_ld8(f1 + FIGHTER_STATE) == STATE_PAUSE_CLOSES ||
           guest_ld8(f1 + FR_FREEZE_REQUEST) != 0 || guest_ld8(f0 + FR_FREEZE_REQUEST) != 0 ||
           guest_ld8(match() + MR_FREEZE) != 0 || screen_gs_ld8(GS_CLOSE_PAUSE) != 0;
}

// The pause menu's share of the frame; true when the fight does not run.
bool pause_frame()
{
    if (guest_ld8(PAUSE_BLOCK) == 0)
        return false;
    if (pause_closes_itself()) {
        queue_pass(DRAW_PASS_LISTS);
        if (guest_ld8(PAUSE_BLOCK + 6) != 1 && guest_ld8(PAUSE_BLOCK + 7) != 1) {
            guest_st8(PAUSE_BLOCK, 0);
            guest_st8(PAUSE_BLOCK + 6, 0);
            guest_st8(PAUSE_BLOCK + 7, 0);
            return false;
        }
    }
    if (guest_ld8(PAUSE_PASS_CHOICE_A) == 0)
        queue_pass(DRAW_PASS_LISTS);
    else if (guest_ld8(PAUSE_PASS_CHOICE_B) == 0)
        queue_pass(DRAW_PASS_PAUSED);
    call(gfn::mode_match_menu_frame);
    return true;
}

void fight_step()
{
    if (screen_gs_ld8(GS_LAYOUT_ONLY) != 0) {
        call(gfn::scene_layout_callbacks_add);
        queue_pass(screen_gs_lds8(GS_LAYOUT_PASS) <= 1 ? DRAW_PASS_LISTS : DRAW_PASS_B);
        return;
    }
    if (guest_ld8(match() + MR_PHASE) != 0)
        call(gfn::mode_match_pause_step);
    if (pause_frame())
        return;
    if (guest_ld8(match() + MR_PHASE) == FIGHT_PHASE_FIGHTING && screen_gs_ld8(GS_NO_STATS) == 0) {
        const uint8_t humans = screen_gs_ld8(GS_HUMANS);
        if (humans & 1)
            guest_lock_add32(fighter_record_at(0) + FR_PLAY_FRAMES, 1);
        if (humans & 2)
            guest_lock_add32(fighter_record_at(1) + FR_PLAY_FRAMES, 1);
    }
    call(gfn::match_cpu_points_tick);
    guest_addr m = match();
    guest_st8(m + MR_EXTRA_FRAME, 0);
    if (guest_ld8(m + MR_SPEED_PERIOD) != 0)
        guest_lock_add8(m + MR_SPEED_COUNT, 0xFF);
    for (;;) {
        fight_frame_once();
        m = match();
        if (guest_ld8(m + MR_SPEED_PERIOD) == 0 || guest_ld8(m + MR_SPEED_COUNT) != 0)
            break;
        guest_st8(m + MR_SPEED_COUNT, guest_ld8(m + MR_SPEED_PERIOD));
        guest_st8(m + MR_EXTRA_FRAME, 0xFF);
    }
    m = match();
    if (guest_ld8(m + MR_PHASE) == FIGHT_PHASE_FIGHTING)
        guest_lock_add16(m + MR_FIGHT_FRAMES, 1);
    call(gfn::draw_layers_clear);
    call(gfn::fighter_records_draw_add);
    fighters_draw_add(0);
    queue_pass(DRAW_PASS_LISTS);
    if (guest_ld16(PAUSE_REQUEST_WORD) != 0)
        guest_call_cdecl(gfn::mode_pause_block_step, {PAUSE_BLOCK});
}

bool demo_timer_running() { return screen_gs_ld16(GS_DEMO_TIMER) != 0; }

} // namespace

GUEST_FUNCTION(match_fight_step) { fight_step(); }

GUEST_FUNCTION(match_fight_step_b) { fight_step(); }

GUEST_FUNCTION(match_demo_fight_step)
{
    screen_gs_st8(GS_TINT_FLAG, 1);
    guest_lock_add8(game_state() + GS_DEMO_FRAMES, 1);
    const int32_t step = screen_gs_lds8(GS_STEP);
    guest_call_indirect(guest_ld32(DEMO_STEP_TABLE + 4 * (uint32_t)step), GUEST_CONV_CDECL, {});
    for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++) {
        guest_st16(fighter_record_at(k) + FIGHTER_HEALTH, FULL_HEALTH);
        guest_st16(fighter_record_at(k) + FR_HEALTH_2, FULL_HEALTH);
    }
    play_frames_count();
    call(gfn::match_flags_clear);
    slow_phase_advance(MATCH_RECORD);
    if (demo_timer_running()) {
        call(gfn::match_fight_frame);
        call(gfn::hit_run_frame);
    }
    call(gfn::screen_flash_step);
    call(gfn::draw_layers_clear);
    if (demo_timer_running()) {
        call(gfn::fighter_records_draw_add);
        fighters_draw_add(0);
    }
    queue_pass(DRAW_PASS_LISTS);
}

GUEST_FUNCTION(match_demo_fight_step_lists)
{
    fighters_draw_add(0);
    queue_pass(DRAW_PASS_LISTS);
}

GUEST_FUNCTION(match_demo_fight_step_last_list)
{
    fighters_draw_add(3);
    queue_pass(DRAW_PASS_LISTS);
}

GUEST_FUNCTION(match_fight_frame)
{
    call(gfn::match_team_control_frame);
    const bool freeze = guest_ld8(match() + MR_FREEZE) != 0;
    guest_call_cdecl(gfn::scene_tint_set, {std::bit_cast<uint32_t>(freeze ? 0.5f : 1.0f)});
    if (!slow_frame()) {
        if (freeze)
            run_lists(FIGHT_FIGHTER_LISTS_FREEZE);
        else
            run_lists(FIGHT_FIGHTER_LISTS);
    }
    if (!slow_frame())
        call(gfn::camera_track_point_fighters);
    if (guest_ld8(match() + MR_FREEZE) != 0) {
        run_lists(FIGHT_MAIN_ROW_FREEZE);
        call(gfn::object_lists_run_fight_2);
    } else {
        run_lists(FIGHT_MAIN_ROW);
        call(gfn::object_lists_run_fight);
        call(gfn::object_lists_run_fight_2);
        call(gfn::mode_match_intro_step);
    }
    call(gfn::match_hit_chains_register);
    call(gfn::hud_phase_counters_step);
    const uint8_t bits = (uint8_t)guest_call_cdecl(gfn::match_super_freeze_resolve);
    guest_st8(match() + MR_FREEZE, bits);
    run_lists(FIGHT_CLOSING_ROW);
    call(gfn::scene_fog_update);
}

GUEST_FUNCTION(match_super_freeze_resolve)
{
    const guest_addr m = match();
    const guest_addr p[2] = {guest_ld32(m + MR_TEAM), guest_ld32(m + MR_TEAM + 12)};
    auto requests = [&] {
        return (uint32_t)(guest_ld8(p[0] + FR_FREEZE_REQUEST) | guest_ld8(p[1] + FR_FREEZE_REQUEST));
    };
    auto own_side = [&](uint32_t bits, guest_addr f) { return (bits >> (guest_ld8(f + FR_SIDE) & 31)) & 1; };
    const uint32_t bits = requests();
    for (guest_addr f : p)
        if (own_side(bits, f))
            guest_call_cdecl(gfn::fighter_freeze_step, {f});
    if (requests() != bits)
        for (guest_addr f : p)
            if (own_side(bits, f))
                guest_call_cdecl(gfn::fighter_team_color_effect, {f});
    guest_cpu()->eax = bits;
}

GUEST_FUNCTION(object_lists_run_fight) { run_lists(FIGHT_FIRST_GROUP); }

GUEST_FUNCTION(object_lists_run_fight_2) { run_lists(FIGHT_SECOND_GROUP); }

GUEST_FUNCTION(object_lists_clear_fight) { free_lists(FIGHT_FIRST_GROUP); }

GUEST_FUNCTION(object_lists_clear_fight_2) { free_lists(FIGHT_SECOND_GROUP); }

GUEST_FUNCTION(object_lists_clear_fight_2_from_57)
{
    size_t i = 0;
    while (FIGHT_SECOND_GROUP[i] != 57)
        i++;
    free_lists(FIGHT_SECOND_GROUP, i);
}

GUEST_MODULE_LIST(title_game_fight_frame_functions, "title/game/fight_frame", TITLE_FIGHT_FRAME_FUNCTIONS);
GUEST_MODULE_LIST(title_game_fight_frame_at_functions, "title/game/fight_frame", TITLE_FIGHT_FRAME_AT_FUNCTIONS);
