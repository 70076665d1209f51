// The menus' routine tables: a screen is a chain of routines, each run once a
// frame while current, that hands over by writing its successor into its own
// slot of a writable table in the title's data. The setters and callers of
// those slots, the sub-mode frame body, the one-slot screen callback run
// after the screen objects are drawn, and the pulse of blinking menu objects.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"

inline constexpr guest_addr TABLES_OPTION_SUB_SCREENS = 0x2E09AC; // 5 slots
inline constexpr guest_addr TABLES_ITEMS = 0x2E09C0;              // main-menu items 0-8
inline constexpr guest_addr TABLES_ITEM_8 = 0x2E09E0;
inline constexpr guest_addr TABLES_SUB_MODES = 0x2E09E8;
inline constexpr guest_addr TABLES_SETTINGS_ITEMS = 0x2E0A44;     // 8 slots
inline constexpr guest_addr TABLES_EXTRAS_SUB_SCREENS = 0x2E0A64; // 4 slots
inline constexpr guest_addr TABLES_MENU_COLOURS = 0x2E09A0;       // 3 colour words
inline constexpr guest_addr SCREEN_CALLBACK = 0x33548C;           // u32 routine, 0 none
inline constexpr guest_addr PAD_PRESSED_COPY = 0x6766AA;          // u16
inline constexpr guest_addr PAD_HELD_COPY = 0x6766AC;             // u16
inline constexpr guest_addr SCREEN_OBJECT_PASS = 0x35D40;
// The pulse's constants in the title's read-only data.
inline constexpr guest_addr PULSE_D1 = 0x2C7B88; // f64
inline constexpr guest_addr PULSE_D2 = 0x2C7B80; // f64
inline constexpr guest_addr PULSE_D3 = 0x2C7B78; // f64
inline constexpr guest_addr PULSE_K0 = 0x2C7B70; // f32 lower bound
inline constexpr guest_addr PULSE_K1 = 0x2C7BC8; // f32 scale
inline constexpr guest_addr PULSE_K2 = 0x2C80A0; // f32 offset and upper bound

enum : guest_addr {
    TABLES_OBJ_PULSE_DEGREES = 0x1E,    // s16
    TABLES_OBJ_PULSE_BRIGHTNESS = 0x74, // f32
};

enum : uint32_t {
    TABLES_PULSE_STEP = 9,
    TABLES_PULSE_TURN = 360,
};

#define TITLE_MODE_TABLES_FUNCTIONS(FN)     \
    FN(mode_set_substate_routine, CDECL, 2) \
    FN(mode_run_substate_d, CDECL, 2)       \
    FN(mode_set_screen_callback, CDECL, 1)  \
    FN(mode_run_screen_callback, CDECL, 0)  \
    FN(mode_pulse_value, CDECL, 1)          \
    FN(mode_run_substate_c, CDECL, 0)
TITLE_MODE_TABLES_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_game_mode_tables_functions;
