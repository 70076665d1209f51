#include "title/game/screen_extras.h"

#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/core/jump_table.h"
#include "title/game/entries/screen_objects.h"
#include "title/game/entries/screens.h"
#include "title/game/screen_flow.h"
#include "title/game/screen_options.h"

namespace {

enum : guest_addr {
    GS_MENU_STATE = 0x03,
    GS_MENU_CURSOR = 0x04,
    GS_SUB_SCREEN_STATE = 0x05,
    GS_LEAVE_STEP = 0x06,
    GS_LEAVE_SUB = 0x07,
};

// The frame's pad word, for the sub-screen call.
uint32_t extras_pad;

void extras_build()
{
    screen_gs_add8(GS_MENU_STATE, 1);
    for (guest_addr off = GS_SUB_SCREEN_STATE; off <= GS_LEAVE_SUB; off++)
        screen_gs_st8(off, 0);
    guest_call_cdecl(gfn::scene_reset);
    screen_flow_panel_pair(4);
    screen_flow_layout_c(9, 9);
    for (guest_addr spawner : EXTRAS_MENU_SPAWNERS)
        guest_call_cdecl(GuestEntry{spawner});
    screen_flow_fade(FADE_IN);
}

void extras_entry()
{
    guest_call_cdecl(gfn::color_effect_slots_clear);
    guest_call_cdecl(gfn::scene_graphics_reset);
    guest_call_cdecl(gfn::scene_command, {0x12});
    guest_call_cdecl(gfn::scene_command, {0x1B});
    screen_gs_add8(GS_MENU_STATE, 1);
    screen_gs_st8(GS_MENU_CURSOR, 0);
    guest_st32(SHOP_VISITS, 0);
    guest_st32(EXTRAS_SUB_SCREENS, gfn::mode_shop_begin.addr);
    guest_st32(EXTRAS_SUB_SCREENS + 4, gfn::mode_picture_begin.addr);
    extras_build();
}

void extras_input()
{
    const uint32_t cursor = screen_flow_cursor_step(extras_pad, (uint32_t)screen_gs_lds8(GS_MENU_CURSOR), EXTRAS_EXIT);
    screen_gs_st8(GS_MENU_CURSOR, cursor);
    if (screen_flow_confirm(true)) {
        screen_flow_fade(FADE_OUT);
        if ((int8_t)cursor == (int8_t)EXTRAS_EXIT)
            screen_gs_add8(GS_MENU_STATE, 1);
        else
            screen_gs_st8(GS_MENU_STATE, 5);
    } else if (screen_flow_cancel()) {
        screen_gs_add8(GS_MENU_STATE, 1);
        screen_flow_fade(FADE_OUT);
    }
}

void extras_leave_wait()
{
    if (screen_flow_fading())
        return;
    screen_gs_st8(GS_MENU_STATE, 7);
    screen_gs_st8(GS_LEAVE_STEP, 0);
    screen_gs_st8(GS_LEAVE_SUB, 0);
}

void extras_sub_wait()
{
    if (!screen_flow_fading())
        screen_gs_add8(GS_MENU_STATE, 1);
}

// The cursor is a guest byte: an entry outside the four-slot table runs nothing.
void extras_sub_run()
{
    const int32_t i = screen_gs_lds8(GS_MENU_CURSOR);
    if (i < 0 || (uint32_t)i >= EXTRAS_ENTRIES)
        return;
    guest_call_indirect(guest_ld32(EXTRAS_SUB_SCREENS + 4 * (uint32_t)i), GUEST_CONV_CDECL, {extras_pad, 0});
}

void extras_leave_start()
{
    if (guest_ld8(MODE_BLOCK_SAVE_BYTE) == 1) {
        guest_call_cdecl(gfn::menu_clear_step_words);
        screen_gs_add8(GS_LEAVE_STEP, 1);
        screen_gs_st8(GS_LEAVE_SUB, 0);
        guest_call_cdecl(gfn::scene_tint_reset);
        guest_call_cdecl(gfn::scene_fog_reset);
        guest_call_cdecl(gfn::color_effect_slots_clear);
        guest_call_cdecl(gfn::scene_graphics_reset);
        guest_call_cdecl(gfn::scene_command, {0x10});
        guest_call_cdecl(gfn::scene_command, {0x1C});
        guest_call_cdecl(gfn::scene_reset);
        screen_flow_panel_pair(9);
        guest_st8(POINTS_SHEET_BYTE, 0xFF);
        guest_call_cdecl(gfn::screen_sheet_object_spawn_a, {2});
        screen_flow_fade(FADE_IN);
        return;
    }
    for (guest_addr off = 7; off >= 1; off--)
        screen_gs_st8(off, 0);
    if (guest_ld32(POINTS_EARNED) != 0)
        guest_call_cdecl(gfn::system_points_bank);
    if (guest_ld32(POINTS_EARNED_2) != 0)
        guest_call_cdecl(gfn::system_points_bank2);
}

void extras_leave_fade()
{
    if (!screen_flow_fading())
        screen_gs_add8(GS_LEAVE_STEP, 1);
}

void extras_leave_clear()
{
    guest_call_cdecl(gfn::menu_clear_step_words);
    guest_call_cdecl(gfn::menu_idle_counter_step, {0});
    screen_gs_add8(GS_LEAVE_STEP, 1);
}

void extras_leave_save()
{
    const uint32_t r = guest_call_cdecl(gfn::menu_step_dispatch, {0});
    if (r == SAVE_DONE) {
        screen_gs_add8(GS_LEAVE_STEP, 1);
        screen_flow_fade(FADE_OUT);
    } else if (r == SAVE_SYSTEM) {
        guest_call_cdecl(gfn::menu_system_request);
    }
}

void extras_leave_end()
{
    if (screen_flow_fading())
        return;
    guest_call_cdecl(gfn::scene_reset);
    screen_gs_st8(GS_SUB_MODE, 1);
    for (guest_addr off = 2; off <= 7; off++)
        screen_gs_st8(off, 0);
    guest_call_cdecl(gfn::screen_panel_set_spawn);
    screen_flow_panel_pair(0);
    screen_flow_fade(FADE_IN);
}

void extras_leave_run()
{
    jump_table_run(EXTRAS_LEAVE_SWITCH, EXTRAS_LEAVE_STEPS, (uint32_t)screen_gs_lds8(GS_LEAVE_STEP),
                   {{EXTRAS_LEAVE_START, [] { extras_leave_start(); }},
                    {EXTRAS_LEAVE_FADE, [] { extras_leave_fade(); }},
                    {EXTRAS_LEAVE_CLEAR, [] { extras_leave_clear(); }},
                    {EXTRAS_LEAVE_SAVE, [] { extras_leave_save(); }},
                    {EXTRAS_LEAVE_END, [] { extras_leave_end(); }}});
}

// ---- Progress picture ----

bool picture_finished()
{
    const guest_addr o = guest_ld32(PROGRESS_PICTURE);
    const uint8_t progress = guest_ld8(o + PICTURE_PROGRESS);
    return guest_ld8(o + PICTURE_MODE) != 0 ? progress != 0 : progress == PICTURE_FINISHED;
}

void progress_setup()
{
    screen_flow_list_free(13);
    screen_flow_panel_pair(5);
    screen_flow_layout_c(11, 11);
    guest_st32(PROGRESS_PICTURE, guest_call_cdecl(GuestEntry{PROGRESS_PICTURE_SPAWN}, {guest_ld8(CURRENT_LEVEL)}));
    guest_call_cdecl(GuestEntry{PROGRESS_SECOND_SPAWN});
    screen_flow_fade(FADE_IN);
    screen_gs_add8(GS_SUB_SCREEN_STATE, 1);
}

void progress_fade_in()
{
    if (!screen_flow_fading())
        screen_gs_add8(GS_SUB_SCREEN_STATE, 1);
}

void progress_input()
{
    bool ok = screen_flow_confirm(true) && picture_finished();
    if (!ok)
        ok = screen_flow_cancel();
    if (!ok)
        return;
    const bool c = screen_flow_confirm(true);
    screen_flow_sound(c ? SOUND_CONFIRM : SOUND_BACK);
    screen_flow_fade(FADE_OUT);
    screen_gs_add8(GS_SUB_SCREEN_STATE, 1);
}

void progress_end()
{
    if (screen_flow_fading())
        return;
    screen_gs_st8(GS_MENU_STATE, 1);
    screen_gs_st8(GS_SUB_SCREEN_STATE, 0);
}

} // namespace

GUEST_FUNCTION(mode_extras_menu_frame)
{
    if (screen_flow_fading())
        return;
    extras_pad = guest_call_cdecl(gfn::mode_read_pads, {1, 0});
    jump_table_run(EXTRAS_SWITCH, EXTRAS_STATES, (uint32_t)screen_gs_lds8(GS_MENU_STATE),
                   {{EXTRAS_ENTRY, [] { extras_entry(); }},
                    {EXTRAS_BUILD, [] { extras_build(); }},
                    {EXTRAS_INPUT, [] { extras_input(); }},
                    {EXTRAS_LEAVE_WAIT, [] { extras_leave_wait(); }},
                    {EXTRAS_SUB_WAIT, [] { extras_sub_wait(); }},
                    {EXTRAS_SUB_RUN, [] { extras_sub_run(); }},
                    {EXTRAS_LEAVE_RUN, [] { extras_leave_run(); }},
                    {EXTRAS_LEAVE_START, [] { extras_leave_start(); }}});
}

GUEST_FUNCTION(mode_extras_leave_clear) { extras_leave_clear(); }

GUEST_FUNCTION(mode_extras_menu_return) {}

GUEST_FUNCTION(mode_progress_screen_frame)
{
    // Unsigned: a state above 3 does nothing.
    jump_table_run(PROGRESS_SWITCH, PROGRESS_STATES, (uint32_t)screen_gs_ld8(GS_SUB_SCREEN_STATE),
                   {{PROGRESS_SETUP, [] { progress_setup(); }},
                    {PROGRESS_FADE_IN, [] { progress_fade_in(); }},
                    {PROGRESS_INPUT, [] { progress_input(); }},
                    {PROGRESS_END, [] { progress_end(); }}});
}

GUEST_FUNCTION(mode_progress_screen_input) { progress_input(); }

GUEST_MODULE_LIST(title_game_screen_extras_functions, "title/game/screen_extras", TITLE_SCREEN_EXTRAS_FUNCTIONS);
GUEST_MODULE_LIST(title_game_screen_extras_at_functions, "title/game/screen_extras", TITLE_SCREEN_EXTRAS_AT_FUNCTIONS);
