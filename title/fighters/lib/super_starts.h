// Super-move starts (the flash over the scene, the camera's fixed framing,
// the dimmed opposing team, the portrait and the voice), the per-frame body
// push that the flash suspends, and each fighter's set-up at match start.
#pragma once

#include "title/fighters/lib/hit_fields.h"
#include "title/game/entries/fighter_library.h"

enum : guest_addr {
    SUPER_FLASH_SIDES = 0x5F8EC6,  // u8: the +604 bits of the last flash start; 0 when none runs
    PAIR_PUSH_MARK = 0x5F8F0C,     // u8
    CAMERA_FRAMING_A = 0x5C9E43,   // u8 camera framing request bytes
    CAMERA_FRAMING_B = 0x5C9E44,
    CAMERA_FRAMING_C = 0x5C9E45,
    CAMERA_FRAMING_D = 0x5C9E46,
    TEAM_TABLE = 0x5F8ED8,         // 3 u32 records a side
    START_POSITIONS = 0x2C7CF8,    // 12-byte rows (x, y, z) by side
    HANDLER_TABLES = 0x5E93A0,     // 128 bytes a record
};

// Fighter fields of the super starts and the match set-up.
enum : guest_addr {
    HF_ACTION_4 = 4,
    HF_ACTION_6 = 6,
    HF_ACTION_7 = 7,
    HF_TIMER_28 = 28,
    HF_WORD_30 = 30,
    HF_BYTE_32 = 32,
    HF_BYTE_33 = 33,
    HF_BYTE_34 = 34,
    HF_TEAM_NUMBER = 36,
    HF_BYTE_49 = 49,
    HF_SCALE_252 = 252,
    HF_SCALE_256 = 256,
    HF_SCALE_280 = 280,
    HF_BYTE_317 = 317,
    HF_FLASH_SIDES = 604,
    HF_FLASH_605 = 605,
    HF_HOLD_616 = 616,
    HF_VOICE = 621, // voice index + 1 of variant E (the team-combo count elsewhere)
    HF_SUPER_MARKER = 827,
    HF_SUPER_TIMER = 828,
    HF_SUPER_1036 = 1036,
    HF_SUPER_1037 = 1037,
};

enum : uint32_t {
    SOUND_SUPER_START = 30,
    SOUND_SUPER_ONE_LEVEL = 64,
    SOUND_CHARACTER_SUPER = 43,
    PAD_SUPER = 5,
    PAD_SUPER_E = 7,
    COLOUR_DIMMED = 2,
};

// Stack arguments stay for the caller. The second entries of variants D and
// G continue the flash from its two sounds and from the flash bits, with the
// same stack arguments.
#define SUPER_START_FUNCTIONS(FN)                 \
    FN(fighter_super_start_c, CDECL, 3)           \
    FN(fighter_super_start_f, CDECL, 1)           \
    FN(fighter_super_start_e, CDECL, 2)           \
    FN(fighter_super_start_g, CDECL, 1)           \
    FN(fighter_super_start_d, CDECL, 2)           \
    FN(fighter_super_start_b, CDECL, 2)           \
    FN(fighter_match_reset, CDECL, 1)             \
    FN(fighter_pair_push_all, CDECL, 0)           \
    FN(fighter_super_start, CDECL, 3)             \
    FN(fighter_match_setup, CDECL, 0)
#define SUPER_START_ENTRIES(FN)                                   \
    FN(fighter_super_start_g_entry2, 0x592FA, CDECL, 1)           \
    FN(fighter_super_start_g_entry3, 0x59308, CDECL, 1)           \
    FN(fighter_super_start_d_entry2, 0x5944B, CDECL, 2)           \
    FN(fighter_super_start_d_entry3, 0x59455, CDECL, 2)
SUPER_START_FUNCTIONS(GUEST_DECLARE)
SUPER_START_ENTRIES(GUEST_DECLARE_AT)
extern const GuestFunctionList title_fighters_super_starts_functions;
extern const GuestFunctionList title_fighters_super_start_entries_functions;
