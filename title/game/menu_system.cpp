#include "title/game/menu_system.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/core/jump_table.h"
#include "title/game/entries/screen_objects.h"
#include "title/game/entries/screens.h"
#include "title/game/mode_frames.h"
#include "title/game/mode_state.h"
#include "title/sound/entries/sound.h"

namespace {

void fade_out() { guest_call_cdecl(gfn::fade_start, {0xFF000000, 10, 1}); }
void fade_in() { guest_call_cdecl(gfn::fade_start, {0xFF000000, 10, 0}); }
bool fade_done() { return guest_call_cdecl(gfn::fade_remaining) == 0; }

void state_set(guest_addr gs, uint8_t v) { guest_st8(gs + MODE_GS_SUB_STEP, v); }
void state_next(guest_addr gs) { guest_lock_add8(gs + MODE_GS_SUB_STEP, 1); }

void menu_setup(guest_addr gs)
{
    state_set(gs, 2);
    guest_call_cdecl(gfn::scene_reset);
    guest_call_cdecl(gfn::screen_panel_kind_spawn, {0});
    guest_call_cdecl(gfn::screen_panel_pair_spawn, {8});
    fade_in();
}

void menu_input(guest_addr gs, uint32_t p)
{
    const uint32_t cursor =
        guest_call_cdecl(gfn::mode_cursor_step, {p, (uint32_t)(int32_t)(int8_t)guest_ld8(gs + MODE_GS_SUB_STATE), 2});
    guest_st8(gs + MODE_GS_SUB_STATE, (uint8_t)cursor);
    if (guest_call_cdecl(gfn::input_confirm_pressed, {0, 1}) != 0) {
        state_set(gs, guest_ld8(gs + MODE_GS_SUB_STATE) == 2 ? 10 : 4);
        fade_out();
    } else if (guest_call_cdecl(gfn::input_cancel_pressed, {0}) != 0) {
        state_set(gs, 10);
        fade_out();
    }
}

void sub_screen(guest_addr gs)
{
    const uint8_t option = guest_ld8(gs + MODE_GS_SUB_STATE);
    uint32_t r = 1;
    if (option == 0) {
        r = guest_call_cdecl(gfn::menu_substep_run_b, {0});
        if (r == 2) {
            guest_call_cdecl(gfn::sound_music_stop);
            state_set(gs, 99);
            fade_out();
            return;
        }
    } else if (option == 1) {
        r = guest_call_cdecl(gfn::menu_substep_run_a, {0});
    }
    if (r == 1) {
        state_next(gs);
        fade_out();
    }
}

} // namespace

GUEST_FUNCTION(system_menu_step)
{
    const uint32_t p = guest_call_cdecl(gfn::mode_read_pads, {1, 0});
    const guest_addr gs = game_state();
    uint8_t n = 0;
    if (!jump_table_byte(SYSMENU_STATE_CASES, SYSMENU_STATES,
                         (uint32_t)(int32_t)(int8_t)guest_ld8(gs + MODE_GS_SUB_STEP), &n))
        return;
    jump_table_run(
        SYSMENU_CASE_TABLE, SYSMENU_CASES, n,
        {
            {SYSMENU_FIRST_SETUP,
             [&] {
                 guest_call_cdecl(gfn::color_effect_slots_clear);
                 guest_call_cdecl(gfn::scene_graphics_reset);
                 guest_call_cdecl(gfn::scene_command, {19});
                 guest_call_cdecl(gfn::scene_command, {37});
                 guest_st8(gs + MODE_GS_SUB_STATE, 0);
                 guest_st8(gs + MODE_GS_LOCAL_5, 0);
                 menu_setup(gs);
             }},
            {SYSMENU_SETUP, [&] { menu_setup(gs); }},
            {SYSMENU_NOTHING, [] {}},
            {SYSMENU_MENU, [&] { menu_input(gs, p); }},
            {SYSMENU_FADE_IDLE,
             [&] {
                 if (fade_done() && guest_call_cdecl(gfn::menu_idle_counter_step, {SYSMENU_IDLE_FRAMES}) == 0)
                     state_next(gs);
             }},
            {SYSMENU_CLEAR_WORDS,
             [&] {
                 if (guest_ld8(gs + MODE_GS_SUB_STATE) <= 1)
                     guest_call_cdecl(gfn::menu_clear_step_words);
                 state_next(gs);
             }},
            {SYSMENU_SUB_SETUP,
             [&] {
                 state_next(gs);
                 guest_call_cdecl(gfn::scene_reset);
                 guest_call_cdecl(gfn::screen_panel_kind_spawn, {guest_ld8(gs + MODE_GS_SUB_STATE) == 0 ? 3u : 4u});
                 guest_call_cdecl(gfn::screen_panel_pair_spawn, {8});
                 fade_in();
             }},
            {SYSMENU_FADE_WAIT,
             [&] {
                 if (fade_done())
                     state_next(gs);
             }},
            {SYSMENU_SUB_RUN, [&] { sub_screen(gs); }},
            {SYSMENU_SUB_DONE,
             [&] {
                 if (fade_done() && guest_call_cdecl(gfn::menu_idle_counter_step, {SYSMENU_IDLE_FRAMES}) == 0) {
                     state_set(gs, 1);
                     for (guest_addr f = MODE_GS_LOCAL_5; f <= MODE_GS_LOCAL_7; f++)
                         guest_st8(gs + f, 0);
                 }
             }},
            {SYSMENU_LEAVE,
             [&] {
                 if (fade_done())
                     for (guest_addr f = MODE_GS_SUB_MODE; f <= MODE_GS_LOCAL_5; f++)
                         guest_st8(gs + f, 0);
             }},
            {SYSMENU_SYSTEM,
             [&] {
                 if (fade_done())
                     guest_call_cdecl(gfn::menu_system_request);
             }},
        });
}

GUEST_MODULE_LIST(title_game_menu_system_functions, "title/game/menu_system", TITLE_MENU_SYSTEM_FUNCTIONS);
