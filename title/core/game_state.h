// System start-up and the game state: system_init sets up memory, graphics,
// sound and media and loads the system files; game_state_init creates the
// game-state block and resets the game's tables; the per-scene graphics reset,
// the per-fighter area tables and a few small routines around the game state.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/unassigned.h"
#include "title/core/records.h"

enum : guest_addr {
    // Memory area pointers.
    FIGHTER_AREA_BLOCK = 0x5FC908,
    SYSTEM_FILE_AREA = 0x6009E0, // B
    // Per-fighter area tables (8 slots each).
    AREA_STARTS = 0x676700,
    AREA_DATA_A = 0x6766C0,
    AREA_DATA_B = 0x6766E0,
    // system_init.
    SYSTEM_WORD_335FD8 = 0x335FD8,
    PAUSE_SETTING = 0x5F8E82,     // u8
    SETTING_WORD_338E68 = 0x338E68,
    MUSIC_LEVEL = 0x5F9210,       // u8
    EFFECTS_LEVEL = 0x602228,     // u8
    TEXTURE_SET_A = 0x5F917C,
    TEXTURE_SET_B = 0x6555D8,
    TEXTURE_SET_C = 0x600924,
    MATRIX_STACK_BASE = 0x5F9220,
    // game_state_init.
    SCENE_BYTE = 0x5FC914,
    STARTUP_VARIANT = 0x6538B8,
    COLOUR_SLOT_BASE = 0x653CE0,
    // game_tables_reset.
    RECORD_TABLES = 0x33B46C,     // 8 x 60 bytes
    FIGHTER_STATS = 0x5C9B4A,     // 5 rows of 59 u16, 118 bytes apart
    // scene_points_penalty.
    POINTS_COUNTER = 0x5F91C8,
    POINTS_COUNTER_B = 0x5F91CC,
    // scene_graphics_reset.
    DISPLAY_DESCRIPTORS = 0x5FC540, // 32 bytes each
};

enum : uint32_t {
    AREA_SIZE = 0x150000,
    AREA_DATA_OFFSET = 0x141000,
    AREA_SLOTS = 8,
    RECORD_TABLE_COUNT = 8,
    RECORD_TABLE_SIZE = 60,
    POINTS_PENALTY = 100,
    POINTS_MAX = 9999,
    MODE_HOLD_AT_START = 3,
    COLOUR_SLOT_TOTAL = 128,
    SYSTEM_TEXTURE_LIST = 2,
    FILE_TABLE_SYSTEM = 2,
};

#define TITLE_GAME_STATE_FUNCTIONS(FN)                                                        \
    FN(system_init, CDECL, 0)              /* void (void): once, in the first game frame */    \
    FN(system_set_area_pointers, CDECL, 2) /* void (b, s) */                                   \
    FN(game_state_init, CDECL, 0)          /* void (void): once, after system_init */          \
    FN(record_table_entry_get, CDECL, 2)   /* int (n, u8* out): 8 bytes out */                 \
    FN(scene_graphics_reset, CDECL, 0)     /* void (void): at every scene and match set-up */
TITLE_GAME_STATE_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_core_game_state_functions;

// Routines without a guest entry of their own.
void game_tables_reset();
uint32_t mode_state_test_212(); // 1 when the mode bytes are 2, 1, 2
uint32_t mode_state_test_214(); // 1 when they are 2, 1, 4
uint32_t mode_flag_test_2e();   // bit 0 of GameState +0x2E
void scene_points_penalty(uint32_t clear);
void mode_run_substate_c_entry();
