// The match option block and its defaults, the two mode screens that start a
// match and show the points earned, and the teardowns that put the game back
// in its menu state at the end of a scene.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/platform.h"

// Option block (0x6538A0-0x6538E1).
inline constexpr guest_addr OPT_4F = 0x6538A0;            // u8 -> GameState +0x4F
inline constexpr guest_addr OPT_46 = 0x6538A1;            // u8 -> +0x46 and +0x4D
inline constexpr guest_addr OPT_1B = 0x6538A2;            // u8 -> +0x1B
inline constexpr guest_addr OPT_49 = 0x6538A3;            // u8 -> +0x49
inline constexpr guest_addr OPT_SOUND = 0x6538A4;         // u8 -> +0x42
inline constexpr guest_addr OPT_POINTS_SCREEN = 0x6538A5; // u8: 1 keeps the points screen's banking path
inline constexpr guest_addr OPT_A6 = 0x6538A6;
inline constexpr guest_addr OPT_A7 = 0x6538A7;
inline constexpr guest_addr OPT_A8 = 0x6538A8;
inline constexpr guest_addr OPT_A9 = 0x6538A9;
inline constexpr guest_addr OPT_OFFSET_X = 0x6538B0; // f32
inline constexpr guest_addr OPT_OFFSET_Y = 0x6538B4; // f32
inline constexpr guest_addr OPT_BC = 0x6538BC;
inline constexpr guest_addr OPT_BD = 0x6538BD;
inline constexpr guest_addr OPT_BE = 0x6538BE;
inline constexpr guest_addr OPT_BF = 0x6538BF;
inline constexpr guest_addr OPT_WORDS = 0x6538C0;      // s16 x 8
inline constexpr guest_addr OPT_WORDS_COPY = 0x6538D0; // s16 x 8
inline constexpr guest_addr OPT_E0 = 0x6538E0;
inline constexpr guest_addr OPT_E1 = 0x6538E1;
inline constexpr guest_addr OPT_DEFAULTS = 0x2E1A90; // s8 x 8, title data
// Bytes outside the block that the defaults set.
inline constexpr guest_addr OPT_PAUSE_SETTING = 0x5F8E82;
inline constexpr guest_addr OPT_SETTING_WORD = 0x338E68; // u32
inline constexpr guest_addr OPT_6555B4 = 0x6555B4;
inline constexpr guest_addr OPT_5FC905 = 0x5FC905;
inline constexpr guest_addr OPT_5FC904 = 0x5FC904;
inline constexpr guest_addr OPT_5FC8E4 = 0x5FC8E4;
inline constexpr guest_addr OPT_MUSIC_LEVEL = 0x5F9210;
inline constexpr guest_addr OPT_EFFECTS_LEVEL = 0x602228;

// Mode screens and teardowns.
inline constexpr guest_addr SCREEN_READY = 0x338E4E;         // u8: 0 holds the first screen waiting
inline constexpr guest_addr SCREEN_PRESENT_ONCE = 0x5F91DB;  // u8
inline constexpr guest_addr MATCH_OFFSET_X = 0x335FE0;       // s32
inline constexpr guest_addr MATCH_OFFSET_Y = 0x335FE4;       // s32
inline constexpr guest_addr SHEET_BYTE = 0x5F91D9;           // u8: 0xFF, the sheet object spawns nothing
inline constexpr guest_addr MODE_HOLD_COUNT = 0x5CACC0;      // u32
inline constexpr guest_addr TEARDOWN_653960 = 0x653960;      // u8
inline constexpr guest_addr TEARDOWN_6009AE = 0x6009AE;      // u8
inline constexpr guest_addr TEARDOWN_6555AC = 0x6555AC;      // u8
inline constexpr guest_addr TEARDOWN_ASSIGN_MODE = 0x6555D0; // u8: the input slots' assignment mode
inline constexpr guest_addr TEARDOWN_SIDE_PADS = 0x5F8EA0;   // u8 x 2

enum : uint32_t {
    SCENE_STATE_MATCH = 0x60,
    SCENE_STATE_MENU = 0x40,
    MODE_MENU = 1,
    MODE_MATCH = 3,
    TEARDOWN_MODE_HOLD = 30,
    FADE_BLACK = 0xFF000000,
    FADE_FRAMES = 10,
    POINTS_WAIT = 3000,
    MENU_DONE = 100,
    MENU_SYSTEM = 102,
    MATCH_REQUEST_STEP = 8,
    // Fighter record fields set at a match start (the fighter code's).
    FIGHTER_PLAYER = 0x4D0,        // u8: 1 = a player controls it
    FIGHTER_PLAYER_NUMBER = 0x4DC, // u8
};

#define TITLE_MODE_SCREENS_FUNCTIONS(FN)                                                       \
    FN(mode_byte_table_get, CDECL, 1)    /* ax = option default index, sign-extended */        \
    FN(mode_block_setup, CDECL, 1)       /* void (flags): defaults by flag bit, 0xFF all */    \
    FN(mode_block_write, CDECL, 0)       /* void (void): the options into the game state */    \
    FN(viewport_set_640x480, CDECL, 0)   /* void (void) */                                     \
    FN(viewport_set_640x480_b, CDECL, 0) /* void (void) */                                     \
    FN(mode_screen_run_a, CDECL, 0)      /* one frame of the match-start screen */             \
    FN(mode_screen_run_b, CDECL, 0)      /* one frame of the points screen */                  \
    FN(scene_teardown_menu, CDECL, 1)    /* (flag): back to the menu state, pads reassigned */ \
    FN(scene_teardown, CDECL, 1)         /* (flag): back to the menu state */
TITLE_MODE_SCREENS_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_core_mode_screens_functions;
