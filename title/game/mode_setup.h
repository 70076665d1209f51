// The match set-up screen and the record-team screen: one scene set-up
// (camera view, set-up objects, fog, picture slots) and two families of
// three sub-states (begin, roll, end) that the set-up screens' sub-state
// runners reach by GameState +0x04. The roll steps a column of pictures down
// every 8 frames until it reaches the rank stored in a fighter record.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"

// Camera, fog and screen globals the set-up writes.
enum : guest_addr {
    SETUP_CAMERA_MODE = 0x5C9E40,  // u8 := 1
    SETUP_CAMERA_BYTE = 0x5C9E48,  // u8 := 3
    SETUP_CAMERA_F4C = 0x5C9E4C,   // f32, then 0x5C9E50, 0x5C9E54
    SETUP_CAMERA_F94 = 0x5C9E94,   // f32, then 0x5C9E98
    SETUP_CAMERA_F9C = 0x5C9E9C,   // f32 := -1.0
    SETUP_CAMERA_ANGLE = 0x5C9EAC, // f32 := 90.0
    SETUP_CAMERA_WORD_C0 = 0x5C9EC0,
    SETUP_CAMERA_WORD_C4 = 0x5C9EC4,
    SETUP_FOG_ON = 0x5E9180,     // u8
    SETUP_FOG_WORD = 0x5E9184,   // u32
    SETUP_FOG_COLOUR = 0x5E9189, // 3 x u8
    SETUP_FOG_FAR = 0x5E918C,    // f32
    SETUP_BYTE_9700 = 0x5E9700,
    SETUP_POINT_FIGHTERS = 0x5F8ED8, // 6 x u32 (the match record's team table)
    SETUP_CARRIED = 0x5F8EFE,        // s8
    SETUP_MENU_COUNTER = 0x5FA2A4,   // s16
    SETUP_COLOURS = 0x2E093C,        // three colour words of the title image
    SETUP_PLAY_BYTE = 0x653960,
    SETUP_PAD_SLOT0 = 0x600940, // u16 held word of input slot 0
    SETUP_PAD_SLOT1 = 0x600958,
};

// FighterRecord bytes.
enum : guest_addr {
    SETUP_FR_RANK_SCORE = 0x559, // u8 slot in the score table, 20 none
    SETUP_FR_RANK_COUNT = 0x55A, // u8 slot in the count table
    SETUP_FR_TEAM_FIGHTER = 0x548,
    SETUP_FR_TEAM_COUNT = 0x543,
    SETUP_FR_TEAM_WORD_550 = 0x550,
    SETUP_FR_TEAM_WORD_554 = 0x554,
};

enum : uint32_t {
    SETUP_TIMER = 540,
    SETUP_ROLL_START = 20,
    SETUP_SLOT_START = 7,
    SETUP_PHASE_1_AT = 360,
    SETUP_PHASE_2_AT = 330,
    SETUP_SKIP_BUTTONS = 0x360,
    SETUP_PLAY_TYPE_SHORT = 96,
    SETUP_RANK_NONE = 20,
    SETUP_PICTURE_BITS = 11,
    SETUP_REQUEST_SET = 8,
};

#define TITLE_MODE_SETUP_FUNCTIONS(FN)   \
    FN(match_setup, CDECL, 0)            \
    FN(match_setup_sub_begin, CDECL, 0)  \
    FN(match_setup_sub_roll, CDECL, 0)   \
    FN(match_setup_sub_end, CDECL, 0)    \
    FN(match_record_sub_begin, CDECL, 0) \
    FN(match_record_sub_roll, CDECL, 0)  \
    FN(match_record_sub_end, CDECL, 0)
TITLE_MODE_SETUP_FUNCTIONS(GUEST_DECLARE)

// Entries inside the routines: each runs the rest from its point with the
// registers as found. Words the routine had already pushed there lie at esp
// (the routine's return address above them); the entry releases them.
#define TITLE_MODE_SETUP_ENTRIES(FN)                         \
    FN(match_setup_at_release_args, 0x14084, STDCALL, 3)     \
    FN(match_setup_at_camera_reset, 0x14087, CDECL, 0)       \
    FN(match_setup_at_camera_view, 0x14093, CDECL, 0)        \
    FN(match_setup_at_camera_mode, 0x14098, CDECL, 0)        \
    FN(match_setup_at_camera_byte, 0x1409F, CDECL, 0)        \
    FN(match_setup_at_camera_angle, 0x140A6, CDECL, 0)       \
    FN(match_setup_at_camera_f50, 0x140B6, CDECL, 0)         \
    FN(match_setup_at_camera_f94, 0x140C2, CDECL, 0)         \
    FN(match_setup_at_camera_f98, 0x140C8, CDECL, 0)         \
    FN(match_setup_at_camera_f9c, 0x140CE, CDECL, 0)         \
    FN(match_setup_at_short_release, 0x14142, STDCALL, 2)    \
    FN(match_setup_at_colour_stop, 0x14285, STDCALL, 1)      \
    FN(match_setup_sub_begin_after_setup, 0x14385, CDECL, 0) \
    FN(match_record_sub_begin_at_divide, 0x14685, CDECL, 0)  \
    FN(match_record_sub_begin_at_fade, 0x14785, STDCALL, 1)
TITLE_MODE_SETUP_ENTRIES(GUEST_DECLARE_AT)

extern const GuestFunctionList title_game_mode_setup_functions;
extern const GuestFunctionList title_game_mode_setup_entries;
