#include "title/game/menu_options.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/core/jump_table.h"
#include "title/game/entries/screen_objects.h"
#include "title/game/mode_frames.h"
#include "title/game/mode_state.h"
#include "title/game/mode_tables.h"
#include "title/sound/entries/sound.h"

namespace {

uint32_t menu_pad()
{
    return (guest_ld32(OPTIONS_PAD_REPEAT) & FRAMES_PAD_DIRECTIONS) | guest_ld32(OPTIONS_PAD_PRESSED);
}

void state_next(guest_addr gs) { guest_lock_add8(gs + MODE_GS_SUB_STEP, 1); }

enum BuildStage {
    BUILD_ALL,
    BUILD_LIST_15,
    BUILD_VIEWPORT,
};

void options_build(BuildStage stage)
{
    const guest_addr gs = game_state();
    switch (stage) {
    case BUILD_ALL:
        guest_call_cdecl(gfn::object_list_free_all, {13});
        [[fallthrough]];
    case BUILD_LIST_15:
        guest_call_cdecl(gfn::object_list_free_all, {15});
        guest_call_cdecl(gfn::screen_panel_pair_spawn, {1});
        guest_call_cdecl(gfn::screen_layout_object_spawn_c, {1, 1});
        guest_call_cdecl(gfn::screen_layout_object_spawn_d, {1});
        guest_call_cdecl(gfn::screen_layout_object_spawn_a);
        state_next(gs);
        guest_call_cdecl(gfn::fade_start, {0xFF000000, 10, 0});
        [[fallthrough]];
    case BUILD_VIEWPORT:
        guest_call_cdecl(gfn::viewport_set_640x480);
        break;
    }
}

void options_choose(guest_addr gs, uint8_t entry)
{
    state_next(gs);
    guest_st8(gs + MODE_GS_SUB_STATE, entry);
    for (guest_addr f = MODE_GS_LOCAL_5; f <= MODE_GS_LOCAL_7; f++)
        guest_st8(gs + f, 0);
    guest_call_cdecl(gfn::fade_start, {0xFF000000, 10, 1});
}

enum SettingsStage {
    SETTINGS_ALL,
    SETTINGS_SPAWN_C,
    SETTINGS_SPAWN_D,
    SETTINGS_SPAWN_B,
    SETTINGS_PANELS,
};

void settings_setup(SettingsStage stage)
{
    const guest_addr gs = game_state();
    switch (stage) {
    case SETTINGS_ALL:
        guest_call_cdecl(gfn::object_list_free_all, {13});
        guest_call_cdecl(gfn::object_list_free_all, {15});
        guest_lock_add8(gs + MODE_GS_LOCAL_5, 1);
        guest_st16(gs + MODE_GS_TIMER, 0);
        [[fallthrough]];
    case SETTINGS_SPAWN_C:
        guest_call_cdecl(gfn::screen_layout_object_spawn_c, {0, 0});
        [[fallthrough]];
    case SETTINGS_SPAWN_D:
        guest_call_cdecl(gfn::screen_layout_object_spawn_d, {0});
        [[fallthrough]];
    case SETTINGS_SPAWN_B:
        guest_call_cdecl(gfn::screen_layout_object_spawn_b);
        [[fallthrough]];
    case SETTINGS_PANELS:
        guest_call_cdecl(gfn::screen_panel_pair_spawn, {1});
        guest_call_cdecl(gfn::fade_start, {0xFF000000, 10, 0});
        break;
    }
}

// Steps an option global of largest value n and returns its new value.
int32_t step_global(guest_addr global, int32_t n)
{
    const int32_t v = menu_option_step((int8_t)guest_ld8(global), n);
    guest_st8(global, (uint8_t)v);
    return v;
}

void stereo_step(guest_addr b)
{
    const int32_t v = step_global(OPTIONS_VALUE_STEREO, 1);
    if (guest_ld8(b + OPTIONS_MB_STEREO) != (uint8_t)v) {
        guest_call_cdecl(gfn::sound_stereo_set, {v != 0 ? 1u : 0u});
        guest_st8(b + OPTIONS_MB_STEREO, (uint8_t)v);
    }
}

void music_levels(uint32_t level)
{
    guest_call_cdecl(gfn::sound_music_level_set, {level});
    guest_call_cdecl(gfn::sound_music_stream_volume_set, {level});
}

} // namespace

int32_t menu_option_step(int32_t v, int32_t n)
{
    const uint32_t d = menu_pad() & FRAMES_PAD_DIRECTIONS;
    if (d == 0x800) {
        if (--v < 0)
            v = n;
        guest_call_cdecl(gfn::sound_play_system, {OPTIONS_SOUND_STEP});
    } else if (d == 0x400) {
        if (++v > n)
            v = 0;
        guest_call_cdecl(gfn::sound_play_system, {OPTIONS_SOUND_STEP});
    }
    return v;
}

GUEST_FUNCTION(mode_options_menu_frame)
{
    const guest_addr gs = game_state();
    jump_table_run(
        OPTIONS_BODIES, OPTIONS_BODY_COUNT, (uint32_t)(int32_t)(int8_t)guest_ld8(gs + MODE_GS_SUB_STEP),
        {
            {OPTIONS_BODY_ENTRY,
             [&] {
                 if (guest_call_cdecl(gfn::fade_remaining) != 0)
                     return;
                 state_next(gs);
                 guest_st16(gs + MODE_GS_TIMER, (uint16_t)(int16_t)(int8_t)guest_ld8(gs + MODE_GS_SUB_STATE));
                 for (guest_addr f = MODE_GS_SUB_STATE; f <= MODE_GS_LOCAL_7; f++)
                     guest_st8(gs + f, 0);
                 guest_st32(OPTIONS_STEREO_COPY, (uint32_t)(int32_t)(int8_t)guest_ld8(OPTIONS_VALUE_STEREO));
                 guest_st32(TABLES_OPTION_SUB_SCREENS + 4, OPTIONS_SUB_SCREEN_1);
                 guest_st32(SCREEN_CALLBACK, 0);
                 options_build(BUILD_ALL);
             }},
            {OPTIONS_BODY_BUILD, [] { options_build(BUILD_ALL); }},
            {OPTIONS_BODY_FADE_WAIT,
             [&] {
                 if (guest_call_cdecl(gfn::fade_remaining) == 0)
                     state_next(gs);
             }},
            {OPTIONS_BODY_INPUT,
             [&] {
                 if (guest_call_cdecl(gfn::input_confirm_pressed, {0, 1}) != 0) {
                     options_choose(gs, (uint8_t)guest_ld16(gs + MODE_GS_TIMER));
                 } else if (guest_call_cdecl(gfn::input_cancel_pressed, {0}) != 0) {
                     options_choose(gs, 3);
                 } else {
                     const uint32_t cursor =
                         guest_call_cdecl(gfn::mode_cursor_step,
                                          {menu_pad(), (uint32_t)(int32_t)(int16_t)guest_ld16(gs + MODE_GS_TIMER), 3});
                     guest_st16(gs + MODE_GS_TIMER, (uint16_t)cursor);
                 }
             }},
            {OPTIONS_BODY_SUB_SCREEN,
             [&] {
                 guest_call_cdecl(gfn::mode_run_substate_d,
                                  {(uint32_t)(int32_t)(int8_t)guest_ld8(gs + MODE_GS_SUB_STATE), OPTIONS_MODE_BLOCK});
             }},
        });
}

GUEST_FUNCTION(mode_options_build_at_list_15) { options_build(BUILD_LIST_15); }
GUEST_FUNCTION(mode_options_build_at_viewport) { options_build(BUILD_VIEWPORT); }
GUEST_FUNCTION(mode_options_fade_wait_at_step) { state_next(game_state()); }

// The input state ends in a tail call (the item routine or the step
// restart) that finds our argument in place and returns for us.
void mode_settings_page_frame(void)
{
    GuestCpuState* c = guest_cpu();
    const guest_addr gs = game_state();
    const uint8_t state = guest_ld8(gs + MODE_GS_LOCAL_5);
    if (state == 0) {
        settings_setup(SETTINGS_ALL);
    } else if (state == 1) {
        if (guest_call_cdecl(gfn::fade_remaining) == 0)
            guest_lock_add8(gs + MODE_GS_LOCAL_5, 1);
    } else if (guest_call_cdecl(gfn::input_cancel_pressed, {0}) != 0) {
        dispatch_resolve(gfn::mode_step_restart.addr);
        return;
    } else {
        const uint32_t p = menu_pad();
        const uint32_t d = p & FRAMES_PAD_DIRECTIONS;
        const int32_t cursor = (int16_t)guest_ld16(gs + MODE_GS_TIMER);
        if (d == FRAMES_PAD_UP || d == FRAMES_PAD_DOWN) {
            guest_st16(
                gs + MODE_GS_TIMER,
                (uint16_t)guest_call_cdecl(gfn::mode_cursor_step, {p, (uint32_t)cursor, OPTIONS_SETTINGS_ITEMS - 1}));
        } else {
            dispatch_resolve(guest_ld32(TABLES_SETTINGS_ITEMS + 4 * (uint32_t)cursor));
            return;
        }
    }
    c->esp += guest_return_bytes(GUEST_CONV_CDECL, 1);
}

GUEST_FUNCTION(mode_settings_setup_at_spawn_c) { settings_setup(SETTINGS_SPAWN_C); }
GUEST_FUNCTION(mode_settings_setup_at_spawn_d) { settings_setup(SETTINGS_SPAWN_D); }
GUEST_FUNCTION(mode_settings_setup_at_spawn_b) { settings_setup(SETTINGS_SPAWN_B); }
GUEST_FUNCTION(mode_settings_setup_at_panels) { settings_setup(SETTINGS_PANELS); }

GUEST_FUNCTION(mode_option_step_a)
{
    guest_st8(guest_arg32(0) + OPTIONS_MB_A, (uint8_t)step_global(OPTIONS_VALUE_A, 7));
}
GUEST_FUNCTION(mode_option_step_b)
{
    guest_st8(guest_arg32(0) + OPTIONS_MB_B, (uint8_t)step_global(OPTIONS_VALUE_B, 3));
}
GUEST_FUNCTION(mode_option_step_c)
{
    guest_st8(guest_arg32(0) + OPTIONS_MB_C, (uint8_t)step_global(OPTIONS_VALUE_C, 3));
}
GUEST_FUNCTION(mode_option_step_d)
{
    guest_st8(guest_arg32(0) + OPTIONS_MB_D, (uint8_t)step_global(OPTIONS_VALUE_D, 2));
}
GUEST_FUNCTION(mode_option_step_e) { stereo_step(guest_cpu()->edi); }

GUEST_FUNCTION(mode_option_step_music)
{
    const guest_addr b = guest_arg32(0);
    const int32_t v = step_global(OPTIONS_VALUE_MUSIC, 7);
    if (guest_ld8(b + OPTIONS_MB_MUSIC) != (uint8_t)v) {
        music_levels((uint32_t)v * OPTIONS_MUSIC_LEVEL_STEP);
        guest_st8(b + OPTIONS_MB_MUSIC, (uint8_t)v);
    }
}

GUEST_FUNCTION(mode_option_step_effects)
{
    const guest_addr b = guest_arg32(0);
    const int32_t v = step_global(OPTIONS_VALUE_EFFECTS, 7);
    if (guest_ld8(b + OPTIONS_MB_EFFECTS) != (uint8_t)v) {
        guest_call_cdecl(gfn::sound_effects_level_post, {(uint32_t)v * OPTIONS_EFFECTS_LEVEL_STEP});
        guest_st8(b + OPTIONS_MB_EFFECTS, (uint8_t)v);
    }
}

GUEST_FUNCTION(mode_option_reset_on_confirm)
{
    const guest_addr b = guest_arg32(0);
    if (guest_call_cdecl(gfn::input_confirm_pressed, {0, 1}) == 0)
        return;
    guest_call_cdecl(gfn::mode_block_setup, {1});
    GuestCpuState* c = guest_cpu();
    const uint32_t edi = c->edi;
    c->edi = b;
    guest_call(gfn::mode_option_step_e, GUEST_CONV_REGISTER, {});
    c->edi = edi;
    music_levels(7 * OPTIONS_MUSIC_LEVEL_STEP);
    guest_call_cdecl(gfn::sound_effects_level_post, {7 * OPTIONS_EFFECTS_LEVEL_STEP});
}

GUEST_MODULE_LIST(title_game_menu_options_functions, "title/game/menu_options", TITLE_MENU_OPTIONS_FUNCTIONS);
GUEST_MODULE_LIST(title_game_menu_options_entries, "title/game/menu_options", TITLE_MENU_OPTIONS_ENTRIES);
