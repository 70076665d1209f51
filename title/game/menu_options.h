// The options menu (four entries, each a sub-screen from the option table,
// run once a frame with the mode block as its argument) and the settings
// page: eight items, each an option stepper from the settings table that
// steps one option with the horizontal pad bits and mirrors it into the
// mode block; the music and effects items apply their levels at once.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"

inline constexpr guest_addr OPTIONS_BODIES = 0x1628C; // 5 case addresses by state
inline constexpr guest_addr OPTIONS_MODE_BLOCK = 0x6538A0;
inline constexpr guest_addr OPTIONS_STEREO_COPY = 0x6766B4; // s32
inline constexpr guest_addr OPTIONS_SUB_SCREEN_1 = 0x2B810; // the first routine of sub-screen 1
inline constexpr guest_addr OPTIONS_PAD_REPEAT = 0x600950;
inline constexpr guest_addr OPTIONS_PAD_PRESSED = 0x600944;
// The options menu's bodies, by address.
inline constexpr guest_addr OPTIONS_BODY_ENTRY = 0x160DD;
inline constexpr guest_addr OPTIONS_BODY_BUILD = 0x1613F;
inline constexpr guest_addr OPTIONS_BODY_FADE_WAIT = 0x1618C;
inline constexpr guest_addr OPTIONS_BODY_INPUT = 0x161A3;
inline constexpr guest_addr OPTIONS_BODY_SUB_SCREEN = 0x16274;
// Option globals (s8) and their mode-block bytes.
inline constexpr guest_addr OPTIONS_VALUE_A = 0x6555B4;
inline constexpr guest_addr OPTIONS_VALUE_B = 0x5FC905;
inline constexpr guest_addr OPTIONS_VALUE_C = 0x5FC904;
inline constexpr guest_addr OPTIONS_VALUE_D = 0x5FC8E4;
inline constexpr guest_addr OPTIONS_VALUE_STEREO = 0x5F8E82;
inline constexpr guest_addr OPTIONS_VALUE_MUSIC = 0x5F9210;
inline constexpr guest_addr OPTIONS_VALUE_EFFECTS = 0x602228;

enum : guest_addr {
    OPTIONS_MB_A = 0x00,
    OPTIONS_MB_B = 0x01,
    OPTIONS_MB_C = 0x02,
    OPTIONS_MB_D = 0x03,
    OPTIONS_MB_STEREO = 0x04,
    OPTIONS_MB_MUSIC = 0x40,
    OPTIONS_MB_EFFECTS = 0x41,
};

enum : uint32_t {
    OPTIONS_ENTRIES = 4,
    OPTIONS_BODY_COUNT = 5,
    OPTIONS_SETTINGS_ITEMS = 8,
    OPTIONS_SOUND_STEP = 4,
    OPTIONS_MUSIC_LEVEL_STEP = 8,
    OPTIONS_EFFECTS_LEVEL_STEP = 35,
};

#define TITLE_MENU_OPTIONS_FUNCTIONS(FN)       \
    FN(mode_options_menu_frame, CDECL, 0)      \
    FN(mode_settings_page_frame, CDECL, 1)     \
    FN(mode_option_step_a, CDECL, 1)           \
    FN(mode_option_step_b, CDECL, 1)           \
    FN(mode_option_step_c, CDECL, 1)           \
    FN(mode_option_step_d, CDECL, 1)           \
    FN(mode_option_step_e, REGISTER, 0)        \
    FN(mode_option_reset_on_confirm, CDECL, 1) \
    FN(mode_option_step_music, CDECL, 1)       \
    FN(mode_option_step_effects, CDECL, 1)
TITLE_MENU_OPTIONS_FUNCTIONS(GUEST_DECLARE)

// Entries inside the build code: the options menu's build from the freeing
// of list 15, its closing viewport call and the fade wait's increment; the
// settings page's set-up from each of its spawn calls.
#define TITLE_MENU_OPTIONS_ENTRIES(FN)                    \
    FN(mode_options_build_at_list_15, 0x16148, CDECL, 0)  \
    FN(mode_options_build_at_viewport, 0x16187, CDECL, 0) \
    FN(mode_options_fade_wait_at_step, 0x1619E, CDECL, 0) \
    FN(mode_settings_setup_at_spawn_c, 0x16888, CDECL, 0) \
    FN(mode_settings_setup_at_spawn_d, 0x16892, CDECL, 0) \
    FN(mode_settings_setup_at_spawn_b, 0x16897, CDECL, 0) \
    FN(mode_settings_setup_at_panels, 0x1689E, CDECL, 0)
TITLE_MENU_OPTIONS_ENTRIES(GUEST_DECLARE_AT)

extern const GuestFunctionList title_game_menu_options_functions;
extern const GuestFunctionList title_game_menu_options_entries;

// The menus' value step: (repeat & 0x3C00) | pressed of slot 0, exactly
// 0x800 down and 0x400 up, wrapping in 0..n; returns the new value and
// plays the option sound when it stepped.
int32_t menu_option_step(int32_t v, int32_t n);
