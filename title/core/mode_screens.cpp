#include "title/core/mode_screens.h"

#include "title/core/callees.h"
#include "title/core/entries/unassigned.h"
#include "title/core/frame_queues.h"
#include "title/core/game_state.h"
#include "title/core/loads.h"
#include "title/core/records.h"
#include "title/gfx/screen_quads_gfx.h"
#include "title/game/entries/modes.h"
#include "title/game/entries/screen_objects.h"
#include "title/game/entries/screens.h"
#include "title/sound/entries/sound.h"

namespace {

uint32_t call0(GuestEntry e) { return guest_call_cdecl(e); }
void fade(uint32_t direction) { guest_call_cdecl(gfn::fade_start, {FADE_BLACK, FADE_FRAMES, direction}); }
bool fading() { return call0(gfn::fade_remaining) != 0; }

void set8(guest_addr g, uint32_t off, uint8_t v) { guest_st8(g + off, v); }

// The screen's step and sub-state bytes +0x01 .. +0x07.
void clear_steps(guest_addr g)
{
    for (uint32_t off = GS_SUB_MODE; off <= GS_SUB_STATE + 3; off++)
        guest_st8(g + off, 0);
}

} // namespace

// ---- Option block ----------------------------------------------------------------------------

GUEST_FUNCTION(mode_byte_table_get)
{
    const uint32_t index = guest_arg32(0);
    // The table has eight entries; a wider index names no default.
    const int8_t v = index < 8 ? (int8_t)guest_ld8(OPT_DEFAULTS + index) : 0;
    guest_cpu()->eax = (index & 0xFFFF0000u) | (uint16_t)(int16_t)v;
}

GUEST_FUNCTION(mode_block_setup)
{
    const uint32_t flags = guest_arg32(0);
    if (flags == 0xFF) {
        const uint8_t b = (uint8_t)guest_call_cdecl(gfn::sound_pause_flag_get);
        guest_st8(OPT_SOUND, b);
        guest_st8(OPT_POINTS_SCREEN, 1);
        guest_st8(OPT_A6, 0);
        guest_st8(OPT_PAUSE_SETTING, b);
    }
    if (flags & 1) {
        static const struct {
            guest_addr a;
            uint8_t v;
        } DEFAULTS[] = {{OPT_4F, 1},     {OPT_46, 2},     {OPT_1B, 1},          {OPT_49, 0},
                        {OPT_E0, 7},     {OPT_E1, 7},     {OPT_6555B4, 1},      {OPT_5FC905, 2},
                        {OPT_5FC904, 1}, {OPT_5FC8E4, 0}, {OPT_MUSIC_LEVEL, 7}, {OPT_EFFECTS_LEVEL, 7},
                        {OPT_A7, 0},     {OPT_BF, 0}};
        guest_st8(OPT_PAUSE_SETTING, guest_ld32(OPT_SETTING_WORD) != 0);
        for (const auto& d : DEFAULTS)
            guest_st8(d.a, d.v);
    }
    if (flags & 2) {
        for (uint32_t i = 0; i < 8; i++) {
            const uint16_t v = (uint16_t)(int16_t)(int8_t)guest_ld8(OPT_DEFAULTS + i);
            guest_st16(OPT_WORDS + 2 * i, v);
            guest_st16(OPT_WORDS_COPY + 2 * i, v);
        }
        guest_st8(OPT_A8, 0);
        guest_st8(OPT_A9, 0);
        guest_st8(OPT_BC, 0);
    }
    if (flags & 4) {
        guest_stf32(OPT_OFFSET_X, 0.0f);
        guest_stf32(OPT_OFFSET_Y, 0.0f);
        guest_st8(OPT_BD, 0);
        guest_st8(OPT_BE, 0);
    }
}

GUEST_FUNCTION(mode_block_write)
{
    const guest_addr g = game_state();
    set8(g, GS_PAUSE_OPTION, guest_ld8(OPT_SOUND));
    set8(g, 0x43, 1);
    set8(g, 0x44, 1);
    set8(g, 0x45, 0);
    set8(g, 0x4F, guest_ld8(OPT_4F));
    set8(g, 0x46, guest_ld8(OPT_46));
    set8(g, GS_OPTION_1B, guest_ld8(OPT_1B));
    set8(g, 0x47, 0);
    set8(g, 0x48, 0);
    set8(g, 0x49, guest_ld8(OPT_49));
    set8(g, GS_SCREEN_2A, 0);
    set8(g, 0x4A, 0);
    set8(g, 0x4B, 0);
    set8(g, 0x4D, guest_ld8(OPT_46));
    for (uint32_t off = 0x52; off <= 0x58; off++)
        set8(g, off, 0);
}

// The title brackets the presents with calls of an empty routine (viewport
// and depth range settings that this console build leaves out).
GUEST_FUNCTION(viewport_set_640x480) { guest_call_cdecl(gfx_present_default); }

GUEST_FUNCTION(viewport_set_640x480_b)
{
    guest_call_cdecl(gfx_present_default);
    guest_call_cdecl(gfx_present_default);
}

// ---- Mode screens ----------------------------------------------------------------------------

namespace {

void match_start(guest_addr g)
{
    guest_stf32(OPT_OFFSET_X, (float)(int32_t)guest_ld32(MATCH_OFFSET_X));
    guest_stf32(OPT_OFFSET_Y, (float)(int32_t)guest_ld32(MATCH_OFFSET_Y));
    const uint8_t sides = guest_ld8(g + GS_SCREEN_2A) != 0 ? 3 : 1;
    set8(g, GS_HUMAN_SIDES, sides);
    set8(g, GS_REQUEST_8A, sides);
    guest_st32(g + GS_PLAY_TYPE, SCENE_STATE_MATCH);
    for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++) {
        const guest_addr r = fighter_record_at(k);
        guest_fill(r, 0, FIGHTER_RECORD_SIZE);
        guest_st8(r + FIGHTER_RECORD_INDEX, (uint8_t)k);
        guest_call_cdecl(gfn::match_init_fighter_extra, {r});
    }
    // Re-read: the fighter set-up may have changed the game state.
    const uint8_t human = guest_ld8(g + GS_HUMAN_SIDES);
    if (human & 1)
        guest_st8(fighter_record_at(0) + FIGHTER_PLAYER, 1);
    if (human & 2)
        guest_st8(fighter_record_at(1) + FIGHTER_PLAYER, 1);
    guest_st8(fighter_record_at(0) + FIGHTER_PLAYER_NUMBER, 1);
    guest_st8(fighter_record_at(1) + FIGHTER_PLAYER_NUMBER, 2);
    set8(g, GS_MODE, MODE_MATCH);
    guest_call_cdecl(gfn::request_step, {MATCH_REQUEST_STEP});
    clear_steps(g);
    for (uint32_t i = 0; i < 4; i++)
        guest_st16(g + GS_SCREEN_WORDS + 2 * i, 0);
    guest_st8(SCREEN_READY, 0xFF);
}

} // namespace

GUEST_FUNCTION(mode_screen_run_a)
{
    const guest_addr g = game_state();
    if (guest_ld8(SCREEN_READY) == 0) {
        set8(g, GS_SUB_MODE, (uint8_t)(guest_ld8(g + GS_SUB_MODE) + 1));
        for (uint32_t off = GS_STEP; off <= GS_SUB_STATE + 1; off++)
            set8(g, off, 0);
        if (guest_ld8(SCREEN_PRESENT_ONCE) != 0) {
            guest_st8(SCREEN_PRESENT_ONCE, 0);
            guest_call_cdecl(gfn::viewport_set_640x480);
        }
        return;
    }
    switch (guest_ld8(g + GS_STEP)) {
    case 0:
        guest_call_cdecl(gfn::scene_command, {20});
        call0(gfn::scene_reset);
        guest_call_cdecl(gfn::screen_intro_objects_spawn, {0, 0});
        fade(0);
        call0(gfn::menu_clear_step_words);
        set8(g, GS_STEP, (uint8_t)(guest_ld8(g + GS_STEP) + 1));
        break;
    case 1: {
        if (fading())
            return;
        const uint32_t r = guest_call_cdecl(gfn::menu_step_run, {0});
        if (r == 1) {
            set8(g, GS_STEP, (uint8_t)(guest_ld8(g + GS_STEP) + 1));
            fade(1);
        } else if (r == 2) {
            call0(gfn::sound_music_stop);
            set8(g, GS_STEP, 5);
        }
        break;
    }
    case 2:
        if (fading())
            return;
        match_start(g);
        break;
    case 5:
        guest_cpu()->eax = call0(gfn::menu_system_request);
        break;
    default:
        break;
    }
}

GUEST_FUNCTION(mode_screen_run_b)
{
    const guest_addr g = game_state();
    const auto step = [&] { return guest_ld8(g + GS_STEP); };
    const auto advance = [&](uint8_t by) { set8(g, GS_STEP, (uint8_t)(step() + by)); };
    const auto points = [] { return (int32_t)guest_ld32(POINTS_COUNTER); };
    switch (step()) {
    case 0:
        if (guest_ld8(OPT_POINTS_SCREEN) != 1 && points() <= 0) {
            set8(g, GS_STEP, 6);
            return;
        }
        advance(1);
        set8(g, GS_SUB_STEP, 0);
        call0(gfn::scene_tint_reset);
        call0(gfn::scene_fog_reset);
        call0(gfn::color_effect_slots_clear);
        call0(gfn::scene_graphics_reset);
        guest_call_cdecl(gfn::scene_command, {16});
        guest_call_cdecl(gfn::scene_command, {28});
        call0(gfn::scene_reset);
        guest_call_cdecl(gfn::menu_idle_counter_step, {0});
        guest_st8(SHEET_BYTE, 0);
        if (points() != 0)
            call0(gfn::screen_sheet_object_spawn_b);
        guest_call_cdecl(gfn::screen_sheet_object_spawn_a, {2});
        guest_call_cdecl(gfn::screen_panel_pair_spawn, {9});
        guest_call_cdecl(gfn::screen_panel_pair_spawn, {9});
        fade(0);
        [[fallthrough]];
    case 1:
        if (fading())
            return;
        if (points() != 0) {
            advance(1);
            return;
        }
        guest_st8(SHEET_BYTE, 0xFF);
        call0(gfn::screen_sheet_object_spawn_b);
        advance(2);
        break;
    case 2:
        if (guest_call_cdecl(gfn::menu_idle_counter_step, {POINTS_WAIT}) != 0 &&
            call0(gfn::input_confirm_pressed_any) == 0)
            return;
        guest_call_cdecl(gfn::menu_idle_counter_step, {0});
        call0(gfn::system_points_bank);
        if (guest_ld8(OPT_POINTS_SCREEN) == 1) {
            guest_st8(SHEET_BYTE, 0xFF);
            call0(gfn::screen_sheet_object_spawn_b);
            advance(1);
        } else {
            set8(g, GS_STEP, 6);
        }
        break;
    case 3:
        call0(gfn::menu_clear_step_words);
        advance(1);
        break;
    case 4: {
        const uint32_t r = call0(gfn::menu_step_dispatch);
        if (r == MENU_DONE)
            advance(1);
        else if (r == MENU_SYSTEM)
            guest_cpu()->eax = call0(gfn::menu_system_request);
        break;
    }
    case 5:
        if (points() != 0)
            call0(gfn::system_points_bank);
        advance(1);
        break;
    case 6:
        fade(1);
        advance(1);
        break;
    case 7:
        if (fading())
            return;
        set8(g, GS_SUB_MODE, 0);
        set8(g, GS_STEP, 0);
        set8(g, GS_SUB_STEP, 0);
        set8(g, GS_BYTE_59, 0xFF);
        break;
    default:
        break;
    }
}

// ---- Teardowns ----------------------------------------------------------------------------------

namespace {

uint32_t teardown(uint32_t flag, bool menu)
{
    guest_addr g = game_state();
    if (guest_ld32(g + GS_PLAY_TYPE) == SCENE_STATE_MATCH)
        scene_points_penalty(flag);
    g = game_state();
    guest_st32(MODE_HOLD_COUNT, TEARDOWN_MODE_HOLD);
    guest_st32(g + GS_PLAY_TYPE, SCENE_STATE_MENU);
    set8(g, GS_MODE, MODE_MENU);
    clear_steps(g);
    set8(g, 0x5D, 0);
    set8(g, 0x5E, 0);
    set8(g, GS_MODE_KIND, 0);
    set8(g, GS_PULSE_HOLD, 1);
    set8(g, GS_BYTE_4E, 7);
    set8(g, GS_BYTE_59, 0xFF);
    guest_st16(g + GS_WORD_10A, 0);
    guest_st16(g + GS_WORD_10C, 0);
    call0(gfn::menu_counters_clear);
    guest_call_cdecl(gfn::fade_color_stop, {0});
    if (flag != 0)
        frame_queues_clear();
    call0(gfn::sound_music_stream_stop);
    call0(gfn::sound_music_stop);
    call0(gfn::sound_post_stop_fwd);
    guest_call_cdecl(gfn::sound_bank_fade_to, {6, 1});
    guest_call_cdecl(gfn::sound_music_fade_to, {1});
    call0(gfn::request_handles_release);
    request_reset_unless_busy();
    call0(gfn::mode_pad_requests_clear);
    if (menu) {
        guest_st8(TEARDOWN_6009AE, 0);
        guest_st8(TEARDOWN_6555AC, 0);
        guest_st8(TEARDOWN_ASSIGN_MODE, 0);
    }
    guest_st8(TEARDOWN_653960, 0);
    if (menu) {
        guest_st8(TEARDOWN_SIDE_PADS, 0xFF);
        guest_st8(TEARDOWN_SIDE_PADS + 1, 0xFF);
    }
    return call0(gfn::menu_pictures_release);
}

} // namespace

GUEST_FUNCTION(scene_teardown)
{
    const uint32_t flag = guest_arg32(0);
    guest_cpu()->eax = teardown(flag, false);
}

GUEST_FUNCTION(scene_teardown_menu)
{
    const uint32_t flag = guest_arg32(0);
    guest_cpu()->eax = teardown(flag, true);
}

GUEST_MODULE_LIST(title_core_mode_screens_functions, "title/core/mode_screens", TITLE_MODE_SCREENS_FUNCTIONS);
