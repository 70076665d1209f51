#include "title/game/match_start.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/core/rng.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_library.h"
#include "title/game/entries/screens.h"
#include "title/game/fight_frame.h"
#include "title/game/screen_flow.h"
#include "title/gfx/gfx_plan.h"
#include "title/sound/entries/sound.h"

namespace {

void call(GuestEntry e) { guest_call_cdecl(e); }

void scene(uint32_t command) { guest_call_cdecl(gfn::scene_command, {command}); }

void sub_state_advance() { guest_lock_add8(game_state() + GS_SUB_STATE, 1); }

void seeds_and_clears()
{
    if (screen_gs_ld8(GS_PLAY_KIND) == PLAY_KIND_REPRODUCIBLE) {
        guest_st8(RNG_STATE_A, 1);
        guest_st8(RNG_STATE_B, 195);
        guest_call_cdecl(gfn::gfx_srand, {1});
    }
    call(gfn::color_effect_slots_clear);
    call(gfn::scene_graphics_reset);
    call(gfn::match_slots_clear);
}

// The fighter loop from record number k (held in r), then the rest of the
// set-up.
void fighters_and_rest(uint32_t k, guest_addr r)
{
    for (; k < FIGHTER_RECORD_COUNT; k++, r = fighter_record_at(k))
        guest_call_cdecl(gfn::match_fighter_setup, {r, guest_ld8(r + FIGHTER_BUFFER_SLOT)});
    const bool bare = guest_ld32(game_state() + GS_KIND_WORD) == PLAY_KIND_WORD_BARE;
    if (bare) {
        scene(24);
        scene(23);
    } else {
        scene(2);
        scene(4);
        scene(1);
    }
    call(gfn::sound_banks_load_fighters);
    call(gfn::team_order_setup);
    call(gfn::scene_reset);
    call(gfn::fighter_match_setup);
    call(gfn::hit_list_reset);
    guest_call_cdecl(gfn::sound_music_play_track, {guest_ld8(MATCH_SCENE_NUMBER)});
    call(gfn::camera_reset);
    call(gfn::scene_fog_reset);
    call(gfn::scene_tint_reset);
    if (guest_ld32(game_state() + GS_KIND_WORD) == PLAY_KIND_WORD_BARE)
        return;
    call(gfn::mode_match_intro_start);
    call(gfn::hud_start_match_set);
    if (screen_gs_ld8(GS_PLAY_KIND) != PLAY_KIND_REPRODUCIBLE)
        call(gfn::match_image_unpack);
}

void computer_flags(std::initializer_list<uint32_t> records, uint8_t v)
{
    for (uint32_t k : records)
        guest_st8(fighter_record_at(k) + FIGHTER_COMPUTER, v);
}

} // namespace

void match_string_store_zero(guest_addr a, uint32_t dwords)
{
    const int32_t step = guest_cpu()->direction ? -4 : 4;
    for (uint32_t i = 0; i < dwords; i++)
        guest_st32(a + (uint32_t)(step * (int32_t)i), 0);
}

GUEST_FUNCTION(match_start)
{
    if (guest_call_cdecl(gfn::request_queues_idle) == 0)
        return;
    sub_state_advance();
    screen_gs_st8(GS_ROUND_SCENE, 1);
    guest_st32(game_state() + GS_PLAY_FRAMES, 0);
    seeds_and_clears();
    fighters_and_rest(0, fighter_record_at(0));
}

GUEST_FUNCTION(match_start_after_idle)
{
    guest_st32(guest_cpu()->ecx + GS_PLAY_FRAMES, 0);
    seeds_and_clears();
    fighters_and_rest(0, fighter_record_at(0));
}

GUEST_FUNCTION(match_start_at_seeds)
{
    seeds_and_clears();
    fighters_and_rest(0, fighter_record_at(0));
}

GUEST_FUNCTION(match_start_in_fighters) { fighters_and_rest(guest_cpu()->edi, guest_cpu()->esi); }

GUEST_FUNCTION(match_fight_reset)
{
    sub_state_advance();
    screen_gs_st8(GS_ROUND_SCENE, 1);
    screen_gs_st8(GS_BYTE_8C, 0);
    guest_st32(game_state() + GS_PLAY_FRAMES, 0);
    screen_gs_st8(GS_CLOSE_PAUSE, 0);
    guest_st8(MATCH_DRAW_BYTE, 0);
    if (screen_gs_ld8(GS_PLAY_KIND) != PLAY_KIND_REPRODUCIBLE)
        guest_st8(MATCH_CONTINUE_BYTE, 1);
    for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++)
        guest_st32(fighter_record_at(k) + FR_STATE_BYTES, 0);
    call(gfn::fighter_reset_all);
    call(gfn::effect_spawn_sprite71);
    guest_call_cdecl(gfn::sound_bank_fade_to, {6, 1});
    call(gfn::sound_music_resume_pending);
    guest_call_cdecl(gfn::sound_music_fade_to, {1});
    call(gfn::mode_session_block_reset);
}

GUEST_FUNCTION(match_demo_fight_start)
{
    call(gfn::mode_match_intro_start);
    call(gfn::match_fight_reset);
    screen_gs_add8(GS_STEP, 1);
    for (guest_addr off = 3; off <= 7; off++)
        screen_gs_st8(off, 0);
    screen_gs_st16(GS_DEMO_TIMER, DEMO_FRAMES);
    screen_gs_st8(GS_CLOSE_PAUSE, 0);
    guest_st32(MATCH_RECORD_PTR, MATCH_RECORD);
    const guest_addr m = MATCH_RECORD;
    guest_st8(m + MR_ANNOUNCE, 1);
    guest_st8(m + MR_BYTE_02, 0);
    guest_st8(m + MR_TIME_OVER, 0);
    guest_st32(m + MR_FINISH_ATTACK, 0);
    guest_st8(m + MR_FINISH_MOVE, 0);
    guest_st32(m + MR_FINISH_BY, 0);
    guest_st8(m + MR_POSE_EARLY, 0);
    guest_st8(m + MR_PHASE, FIGHT_PHASE_FIGHTING);
    guest_st16(m + MR_PHASE_TIMER, 0);
    guest_st8(CAMERA_REQUEST_B, 0);
    guest_st8(CAMERA_REQUEST_A, 0);
    for (uint32_t k = 0; k < 2; k++) {
        const guest_addr r = fighter_record_at(k);
        guest_st8(r + 4, 0);
        guest_st8(r + 5, 1);
        guest_st8(r + 6, 0);
        guest_st8(r + 7, 0);
        guest_call_cdecl(gfn::fighter_match_init, {r});
    }
    guest_call_cdecl(gfn::fade_start, {FADE_BLACK, DEMO_FADE_FRAMES, FADE_IN});
}

GUEST_FUNCTION(match_demo_start)
{
    match_string_store_zero(game_state() + GS_DEMO_FRAMES, GS_CLEARED_DWORDS);
    screen_gs_st8(GS_HUMAN_DEFAULT, 3);
    screen_gs_st8(GS_HUMANS, 0);
    screen_gs_st8(GS_TINT_FLAG, 1);
    screen_gs_st8(GS_PLAY_KIND, 0);
    call(gfn::team_bytes_update);
    call(gfn::match_cpu_level_init);
    call(gfn::fighter_reset_all);
    call(gfn::match_records_prepare);
    call(gfn::match_demo_teams_setup);
    screen_gs_st8(GS_HUMANS, 3);
    call(gfn::match_start);
    scene(14);
    const guest_addr m = guest_ld32(MATCH_RECORD_PTR);
    guest_st8(m + MR_DEMO_5A, 5);
    guest_st8(m + MR_DEMO_5B, 5);
    for (guest_addr off = 3; off <= 7; off++)
        screen_gs_st8(off, 0);
}

GUEST_FUNCTION(match_records_prepare)
{
    screen_gs_add8(GS_SUB_STEP, 1);
    for (guest_addr off = 4; off <= 7; off++)
        screen_gs_st8(off, 0);
    screen_gs_st8(GS_BYTE_8B, 0);
    screen_gs_st8(GS_ROUND_SCENE, 1);
    screen_gs_st8(GS_FLAG_AC, 0);
    computer_flags({0, 1, 2, 3, 4, 5}, 1);
    // Each record takes the selections of the record its member and side
    // name; all are read before any is written.
    struct Carried {
        uint8_t character, picture, palette, slot;
    } carried[FIGHTER_RECORD_COUNT];
    for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++) {
        const guest_addr r = fighter_record_at(k);
        const uint32_t m = guest_ld8(r + FIGHTER_TEAM_POSITION);
        const uint32_t s = guest_ld8(r + FIGHTER_RECORD_INDEX) & 1;
        const guest_addr from = fighter_record_at(2 * m + s);
        carried[k] = {guest_ld8(from + FIGHTER_CHARACTER), guest_ld8(from + FR_PICTURE),
                      guest_ld8(from + FIGHTER_PALETTE_GROUP), guest_ld8(from + FIGHTER_BUFFER_SLOT)};
        guest_st8(r + FIGHTER_TEAM_POSITION, (uint8_t)(k / 2));
    }
    for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++) {
        const guest_addr r = fighter_record_at(k);
        guest_st8(r + FIGHTER_CHARACTER, carried[k].character);
        guest_st8(r + FR_PICTURE, carried[k].picture);
        guest_st8(r + FIGHTER_PALETTE_GROUP, carried[k].palette);
        guest_st8(r + FIGHTER_BUFFER_SLOT, carried[k].slot);
    }
    screen_gs_st8(GS_HUMANS_COPY, screen_gs_ld8(GS_HUMANS));
    if (screen_gs_ld8(GS_HUMANS_COPY) == 3) {
        screen_gs_st8(GS_NO_STATS, 1);
        screen_gs_st8(GS_RUN_STAGE, 0);
    } else {
        screen_gs_st8(GS_NO_STATS, 0);
        const bool first = screen_gs_ld8(GS_HUMANS) == 1;
        const guest_addr h = fighter_record_at(first ? 0 : 1);
        const guest_addr c = fighter_record_at(first ? 1 : 0);
        guest_st32(h + FR_CARRY_HIGH, guest_ld32(h + FR_SCORE_HIGH));
        guest_st32(h + FR_CARRY_LOW, guest_ld32(h + FR_SCORE_LOW));
        guest_st32(c + FR_CARRY_HIGH, 0);
        guest_st32(c + FR_CARRY_LOW, 0);
        screen_gs_st8(GS_RUN_STAGE, guest_ld8(h + FR_STAGE));
        if (screen_gs_ld8(GS_CARRY_TEAM) == 0)
            screen_gs_st8(GS_TEAM_SETTING, guest_ld8(h + FR_TEAM_OPTION));
    }
    if (screen_gs_ld8(GS_PLAY_KIND) == 2) {
        if (guest_ld8(MATCH_HUMAN_SWITCH) == 1)
            screen_gs_st8(GS_HUMANS, screen_gs_ld8(GS_HUMAN_DEFAULT));
        else
            computer_flags({0, 1, 2, 3, 4, 5}, 0);
    }
    if (screen_gs_ld8(GS_HUMANS) & 1)
        computer_flags({0, 2, 4}, 0);
    if (screen_gs_ld8(GS_HUMANS) & 2)
        computer_flags({1, 3, 5}, 0);
    call(gfn::fighter_records_clear_sides);
    call(gfn::scene_reset);
    guest_call_cdecl(gfn::sound_bank_fade_to, {6, 1});
}

GUEST_FUNCTION(match_demo_teams_setup)
{
    const uint32_t count = screen_gs_ld8(GS_DEMO_COUNT);
    const uint32_t row = count & 3;
    for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++) {
        const guest_addr r = fighter_record_at(k);
        guest_st8(r + FIGHTER_IN_PLAY, 1);
        guest_st8(r + OBJ_ACTIVE, 0);
        guest_st8(r + FIGHTER_RECORD_INDEX, (uint8_t)k);
        guest_st8(r + FIGHTER_BUFFER_SLOT, (uint8_t)k);
        guest_st8(r + FIGHTER_TEAM_POSITION, (uint8_t)(k >> 1));
        guest_st8(r + FR_PICTURE, 0);
        guest_st8(r + FIGHTER_PALETTE_GROUP, 0);
        guest_st8(r + FIGHTER_CHARACTER, guest_ld8(DEMO_LINE_UPS + 6 * row + k));
    }
    guest_st8(MATCH_SCENE_NUMBER, (uint8_t)(count & 7));
    screen_gs_st8(GS_RUN_STAGE, count & 7);
}

GUEST_MODULE_LIST(title_game_match_start_functions, "title/game/match_start", TITLE_MATCH_START_FUNCTIONS);
GUEST_MODULE_LIST(title_game_match_start_at_functions, "title/game/match_start", TITLE_MATCH_START_AT_FUNCTIONS);
