// System start-up and the game state: system_init sets up memory, graphics,
// sound and media and loads the system files; game_state_init creates the
// game-state block and resets the game's tables; the per-scene graphics reset,
// the per-fighter area tables and a few small routines around the game state.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/unassigned.h"
#include "title/core/records.h"

// Memory area pointers.
inline constexpr guest_addr FIGHTER_AREA_BLOCK = 0x5FC908;
inline constexpr guest_addr SYSTEM_FILE_AREA = 0x6009E0; // B
// Per-fighter area tables (8 slots each).
inline constexpr guest_addr AREA_STARTS = 0x676700;
inline constexpr guest_addr AREA_DATA_A = 0x6766C0;
inline constexpr guest_addr AREA_DATA_B = 0x6766E0;
// system_init.
inline constexpr guest_addr SYSTEM_WORD_335FD8 = 0x335FD8;
inline constexpr guest_addr PAUSE_SETTING = 0x5F8E82; // u8
inline constexpr guest_addr SETTING_WORD_338E68 = 0x338E68;
inline constexpr guest_addr MUSIC_LEVEL = 0x5F9210;   // u8
inline constexpr guest_addr EFFECTS_LEVEL = 0x602228; // u8
inline constexpr guest_addr TEXTURE_SET_A = 0x5F917C;
inline constexpr guest_addr TEXTURE_SET_B = 0x6555D8;
inline constexpr guest_addr TEXTURE_SET_C = 0x600924;
inline constexpr guest_addr MATRIX_STACK_STORAGE = 0x5F9220;
// game_state_init.
inline constexpr guest_addr SCENE_BYTE = 0x5FC914;
inline constexpr guest_addr STARTUP_VARIANT = 0x6538B8;
inline constexpr guest_addr COLOUR_SLOT_BASE = 0x653CE0;
// game_tables_reset.
inline constexpr guest_addr RECORD_TABLES = 0x33B46C; // 8 x 60 bytes
inline constexpr guest_addr FIGHTER_STATS = 0x5C9B4A; // 5 rows of 59 u16, 118 bytes apart
// scene_points_penalty.
inline constexpr guest_addr POINTS_COUNTER = 0x5F91C8;
inline constexpr guest_addr POINTS_COUNTER_B = 0x5F91CC;
// scene_graphics_reset.
inline constexpr guest_addr DISPLAY_DESCRIPTORS = 0x5FC540; // 32 bytes each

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

#define TITLE_GAME_STATE_FUNCTIONS(FN)                                                      \
    FN(system_init, CDECL, 0)              /* void (void): once, in the first game frame */ \
    FN(system_set_area_pointers, CDECL, 2) /* void (b, s) */                                \
    FN(game_state_init, CDECL, 0)          /* void (void): once, after system_init */       \
    FN(record_table_entry_get, CDECL, 2)   /* int (n, u8* out): 8 bytes out */              \
    FN(scene_graphics_reset, CDECL, 0)     /* void (void): at every scene and match set-up */
TITLE_GAME_STATE_FUNCTIONS(GUEST_DECLARE)

// Two entries inside system_init's tail (eax = the second texture set);
// nothing calls them directly.
#define TITLE_GAME_STATE_TAIL_FUNCTIONS(FN)   \
    FN(system_init_tail_a, 0x1B088, CDECL, 0) \
    FN(system_init_tail_b, 0x1B08E, CDECL, 0)
TITLE_GAME_STATE_TAIL_FUNCTIONS(GUEST_DECLARE_AT)
extern const GuestFunctionList title_core_game_state_tail_functions;
extern const GuestFunctionList title_core_game_state_functions;

// Routines without a guest entry of their own.
void game_tables_reset();
uint32_t mode_state_test_212(); // 1 when the mode bytes are 2, 1, 2
uint32_t mode_state_test_214(); // 1 when they are 2, 1, 4
uint32_t mode_flag_test_2e();   // bit 0 of GameState +0x2E
void scene_points_penalty(uint32_t clear);
void mode_run_substate_c_entry();
