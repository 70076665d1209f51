#include "title/game/screen_options.h"

#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/core/guest_locals.h"
#include "title/core/jump_table.h"
#include "title/game/entries/screen_objects.h"
#include "title/game/entries/screens.h"
#include "title/game/screen_flow.h"

namespace {

// The mode block of the page's frame, for its case bodies.
guest_addr adjust_block;

void adjust_setup()
{
    const guest_addr b = adjust_block;
    screen_flow_list_free(13);
    screen_flow_list_free(15);
    screen_gs_add8(GS_PAGE_STATE, 1);
    screen_gs_st16(GS_HOLD_WORD, 0);
    screen_gs_st8(GS_BYTE_70, 0);
    screen_gs_st16(GS_CURSOR_WORD, 0);
    guest_st32(ADJUST_COPY_10, guest_ld32(b + MODE_BLOCK_10));
    guest_st32(ADJUST_COPY_14, guest_ld32(b + MODE_BLOCK_14));
    guest_st32(ADJUST_COPY_18, guest_ld32(b + MODE_BLOCK_18));
    guest_call_cdecl(gfn::screen_mode_flow_spawn_a);
    guest_call_cdecl(gfn::viewport_set_640x480_b);
    screen_flow_fade(FADE_IN);
}

void adjust_hold()
{
    if (screen_flow_fading())
        return;
    const uint32_t held = screen_gs_ld16(GS_HOLD_WORD) + 1u;
    screen_gs_st16(GS_HOLD_WORD, held);
    if ((int16_t)held >= (int16_t)ADJUST_HOLD_FRAMES) {
        screen_gs_add8(GS_PAGE_STATE, 1);
        screen_gs_st16(GS_HOLD_WORD, ADJUST_HOLD_FRAMES);
    }
}

void adjust_cancel_test()
{
    if (screen_flow_cancel())
        screen_gs_st8(GS_PAGE_STATE, 4);
}

void adjust_cursor()
{
    screen_gs_st16(GS_CURSOR_WORD,
                   screen_flow_cursor_step(screen_pad_word(), (uint32_t)(int16_t)screen_gs_ld16(GS_CURSOR_WORD), 2));
    if (screen_flow_confirm(true)) {
        screen_gs_st8(GS_PAGE_STATE, 3);
        return;
    }
    adjust_cancel_test();
}

void adjust_action()
{
    const guest_addr b = adjust_block;
    switch ((int16_t)screen_gs_ld16(GS_CURSOR_WORD)) {
    case 2:
        screen_gs_st8(GS_PAGE_STATE, 4);
        break;
    case 1: {
        screen_gs_st8(GS_PAGE_STATE, 2);
        guest_call_cdecl(gfn::mode_block_setup, {4});
        GuestLocals viewport(24);
        for (uint32_t i = 0; i < 6; i++)
            guest_st32(viewport.at(4 * i), guest_ld32(VIEWPORT_DEFAULT + 4 * i));
        guest_call_cdecl(gfn::gfx_render_state_set, {RENDER_STATE_VIEWPORT, viewport.at(0)});
        guest_stf32(SCREEN_OFFSET_X, 0.0f);
        guest_stf32(SCREEN_OFFSET_Y, 0.0f);
        break;
    }
    case 0:
        if (screen_flow_cancel()) {
            screen_gs_st8(GS_PAGE_STATE, 2);
            guest_st32(b + MODE_BLOCK_10, 0);
            guest_st32(b + MODE_BLOCK_14, 0);
            const uint32_t full[4] = {0, 0, 640, 480};
            for (uint32_t i = 0; i < 4; i++)
                guest_st32(VIEWPORT_IN_USE + 4 * i, full[i]);
            guest_stf32(VIEWPORT_IN_USE + 16, 0.0f);
            guest_stf32(VIEWPORT_IN_USE + 20, 1.0f);
        } else {
            guest_call_cdecl(gfn::mode_screen_offset_step);
        }
        break;
    default:
        break;
    }
}

void adjust_leave() { guest_call_cdecl(gfn::mode_step_restart); }

// One axis of the offset step: minus wins over plus; past a bound the
// offset stops exactly at it without a sound.
void offset_axis(guest_addr at, uint32_t p, uint32_t minus, uint32_t plus)
{
    const double k = guest_ldf32(ADJUST_STEP);
    const double x = guest_ldf32(at);
    if (p & minus) {
        const double v = x - k;
        if (v < guest_ldf32(ADJUST_LOWER)) {
            guest_stf32(at, -10.0f);
        } else {
            guest_stf32(at, (float)v);
            screen_flow_sound(SOUND_STEP);
        }
    } else if (p & plus) {
        const double v = x + k;
        if (v > guest_ldf32(ADJUST_UPPER)) {
            guest_stf32(at, 10.0f);
        } else {
            guest_stf32(at, (float)v);
            screen_flow_sound(SOUND_STEP);
        }
    }
}

// ---- Points banking ----

uint32_t earned() { return guest_ld32(POINTS_EARNED); }

void bank_finish()
{
    screen_gs_st8(GS_SUB_STATE, 4);
    for (guest_addr off = 5; off <= 7; off++)
        screen_gs_st8(off, 0);
}

void bank_start()
{
    if (guest_ld8(MODE_BLOCK_SAVE_BYTE) == 1) {
        guest_call_cdecl(gfn::menu_clear_step_words);
        guest_call_cdecl(gfn::scene_reset);
        if (earned() != 0) {
            guest_st8(POINTS_SHEET_BYTE, 0);
            guest_call_cdecl(gfn::screen_sheet_object_spawn_b);
        }
        guest_call_cdecl(gfn::screen_sheet_object_spawn_a, {2});
        screen_flow_panel_pair(9);
        screen_gs_add8(GS_BANK_STEP, 1);
        screen_flow_fade(FADE_IN);
        return;
    }
    bank_finish();
    if (earned() != 0)
        guest_call_cdecl(gfn::system_points_bank);
    if (guest_ld32(POINTS_EARNED_2) != 0)
        guest_call_cdecl(gfn::system_points_bank2);
}

void bank_after_fade()
{
    if (screen_flow_fading())
        return;
    if (earned() == 0)
        screen_gs_add8(GS_BANK_STEP, 1);
    guest_call_cdecl(gfn::menu_idle_counter_step, {0});
    screen_gs_add8(GS_BANK_STEP, 1);
}

void bank_wait()
{
    if (guest_call_cdecl(gfn::menu_idle_counter_step, {BANK_WAIT_MS}) != 0)
        return;
    guest_call_cdecl(gfn::menu_idle_counter_step, {0});
    guest_call_cdecl(gfn::system_points_bank);
    guest_st8(POINTS_SHEET_BYTE, 0xFF);
    guest_call_cdecl(gfn::screen_sheet_object_spawn_b);
    screen_gs_add8(GS_BANK_STEP, 1);
}

void bank_save()
{
    const uint32_t r = guest_call_cdecl(gfn::menu_step_dispatch, {game_state() + GS_BANK_STEP});
    if (r == SAVE_DONE) {
        screen_gs_add8(GS_BANK_STEP, 1);
        screen_flow_fade(FADE_OUT);
    } else if (r == SAVE_SYSTEM) {
        guest_call_cdecl(gfn::menu_system_request);
    }
}

void bank_end()
{
    if (!screen_flow_fading())
        bank_finish();
}

void bank_late()
{
    if (earned() != 0)
        guest_call_cdecl(gfn::system_points_bank);
    screen_gs_add8(GS_BANK_STEP, 1);
    bank_end();
}

} // namespace

GUEST_FUNCTION(mode_screen_adjust_frame)
{
    adjust_block = guest_arg32(0);
    jump_table_run(ADJUST_SWITCH, ADJUST_STATES, (uint32_t)screen_gs_lds8(GS_PAGE_STATE),
                   {{ADJUST_SETUP, [] { adjust_setup(); }},
                    {ADJUST_HOLD, [] { adjust_hold(); }},
                    {ADJUST_CURSOR, [] { adjust_cursor(); }},
                    {ADJUST_ACTION, [] { adjust_action(); }},
                    {ADJUST_LEAVE, [] { adjust_leave(); }}});
}

GUEST_FUNCTION(mode_screen_adjust_return) {}

GUEST_FUNCTION(mode_screen_adjust_cancel_test) { adjust_cancel_test(); }

GUEST_FUNCTION(mode_screen_adjust_leave_store) { screen_gs_st8(GS_PAGE_STATE, 4); }

GUEST_FUNCTION(mode_screen_adjust_leave_return) {}

GUEST_FUNCTION(mode_screen_offset_step)
{
    const uint32_t p = screen_pad_word();
    offset_axis(SCREEN_OFFSET_X, p, PAD_LEFT, PAD_RIGHT);
    offset_axis(SCREEN_OFFSET_Y, p, PAD_UP, PAD_DOWN);
}

GUEST_FUNCTION(mode_points_bank_frame)
{
    jump_table_run(POINTS_BANK_SWITCH, BANK_STEPS, (uint32_t)screen_gs_lds8(GS_BANK_STEP),
                   {{BANK_START, [] { bank_start(); }},
                    {BANK_AFTER_FADE, [] { bank_after_fade(); }},
                    {BANK_WAIT, [] { bank_wait(); }},
                    {BANK_SAVE, [] { bank_save(); }},
                    {BANK_LATE, [] { bank_late(); }},
                    {BANK_END, [] { bank_end(); }}});
}

GUEST_FUNCTION(mode_points_bank_end) { bank_finish(); }

GUEST_MODULE_LIST(title_game_screen_options_functions, "title/game/screen_options", TITLE_SCREEN_OPTIONS_FUNCTIONS);
GUEST_MODULE_LIST(title_game_screen_options_at_functions, "title/game/screen_options",
                  TITLE_SCREEN_OPTIONS_AT_FUNCTIONS);
