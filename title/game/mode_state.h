// The fields of the game-state block and the match record as the mode, menu
// and match routines use them, and the single globals they share. The block
// layouts themselves are the kit's (title/core/records.h); the names here
// give the mode code's meaning of each byte, which changes with the mode
// that is current (a field a mode relies on is set by that mode itself).
#pragma once

#include "runtime/core/guest_mem.h"
#include "title/core/records.h"

// GameState fields (offsets into the block at game_state()).
enum : guest_addr {
    MODE_GS_MODE = 0x00,          // u8 top-level mode
    MODE_GS_SUB_MODE = 0x01,      // s8 index of the sub-mode table
    MODE_GS_STEP = 0x02,          // u8 step of the sub-mode
    MODE_GS_SUB_STEP = 0x03,      // s8 step below +0x02 / item-screen state
    MODE_GS_SUB_STATE = 0x04,     // s8 sub-state / item cursor
    MODE_GS_LOCAL_5 = 0x05,       // s8 roll value, picture number, sub-screen state
    MODE_GS_LOCAL_6 = 0x06,       // u8
    MODE_GS_LOCAL_7 = 0x07,       // u8; gates the draw pass of the second sub-state runner
    MODE_GS_TIMER = 0x08,         // s16 timer or cursor
    MODE_GS_COUNT_A = 0x0A,       // s16
    MODE_GS_COUNT_B = 0x0C,       // s16
    MODE_GS_COUNT_C = 0x0E,       // s16
    MODE_GS_START_SOUND = 0x10,   // u8
    MODE_GS_PLAY_TYPE = 0x14,     // u32
    MODE_GS_PLAYER_MASK = 0x18,   // u8 bit s: pad slot s / side s
    MODE_GS_SCREEN_LEFT = 0x19,   // u8
    MODE_GS_SKIP_STEP = 0x1A,     // u8
    MODE_GS_PLAY_FLAG = 0x1B,     // u8
    MODE_GS_MODE_FRAMES = 0x1C,   // u32
    MODE_GS_PHASE = 0x20,         // u32
    MODE_GS_LEVEL_MODE = 0x29,    // s8
    MODE_GS_TWO_PLAYER = 0x2A,    // u8
    MODE_GS_LOCAL_2C = 0x2C,      // u8
    MODE_GS_TINT = 0x2E,          // u8 bit 0: tinted scene colour
    MODE_GS_FIGHTERS = 0x30,      // 2 x u32 set of available fighters
    MODE_GS_EXTRAS = 0x38,        // 2 x u32
    MODE_GS_STEREO = 0x42,        // u8
    MODE_GS_CONTINUE = 0x44,      // u8
    MODE_GS_TOGGLE_PRESET = 0x49, // u8
    MODE_GS_JOIN_PROMPT = 0x4A,   // s8
    MODE_GS_PLAY_KIND = 0x4C,     // u8 0-7
    MODE_GS_TIME_OPTION = 0x4D,   // u8
    MODE_GS_BYTE_4E = 0x4E,       // u8
    MODE_GS_OPTION_4F = 0x4F,     // u8 play-mode flag
    MODE_GS_STAGE_LIST = 0x51,    // u8
    MODE_GS_NO_REGEN_A = 0x53,    // u8
    MODE_GS_NO_REGEN_B = 0x57,    // u8
    MODE_GS_LAST_KIND = 0x59,     // s8
    MODE_GS_MUSIC_FLAG = 0x5C,    // u8
    MODE_GS_DEMO_FRAMES = 0x85,   // u8
    MODE_GS_PROGRESS = 0x86,      // u8
    MODE_GS_BASE_LEVEL = 0x88,    // s8
    MODE_GS_HUMAN_SIDES = 0x89,   // u8
    MODE_GS_JOINED = 0x8A,        // u8
    MODE_GS_POINTS_ON = 0x8D,     // u8
    MODE_GS_TOGGLE = 0x8E,        // u8
    MODE_GS_SIDES = 0x8F,         // u8
    MODE_GS_BOTH_HUMAN = 0x90,    // u8
    MODE_GS_LAYOUT_ONLY = 0x91,   // u8
    MODE_GS_JOIN_SHOW = 0x92,     // u8
    MODE_GS_JOIN_PASS = 0x93,     // s8
    MODE_GS_FIRST_MEMBER = 0x94,  // u8
    MODE_GS_PLAY_FRAMES = 0x98,   // u32
    MODE_GS_SWITCH_SHOWN = 0xA0,  // u8
    MODE_GS_HUMAN_COPY = 0xA1,    // u8
    MODE_GS_STEP_END = 0xA2,      // u8
    MODE_GS_RESULT_SIDE = 0xA3,   // s8
    MODE_GS_PAUSE_CLOSE = 0xAE,   // u8
    MODE_GS_METER_ON = 0xB2,      // u8
    MODE_GS_STAGE_8 = 0xB3,       // u8
    MODE_GS_VARIANT = 0xB5,       // u8 0-2
    MODE_GS_HALF_POINTS = 0xB7,   // u8
    MODE_GS_TEXT_ROW = 0xBA,      // u8
    MODE_GS_TOGGLES = 0x10A,      // 2 x s16
};

// MatchRecord fields the mode code names (block at MATCH_RECORD).
enum : guest_addr {
    MODE_MR_PHASE = 0x00,
    MODE_MR_PENDING = 0x04,
    MODE_MR_FREEZE = 0x06,
    MODE_MR_FRAMES = 0x10,
    MODE_MR_TEAM = 0x18,
    MODE_MR_SLOW_PHASE = 0x3B,
    MODE_MR_SLOW_MASK = 0x3C,
    MODE_MR_WINNER = 0x3E,
    MODE_MR_SWITCH_SHOWN = 0x76,
};

// Single globals.
enum : guest_addr {
    MODE_SIDE0_PAD = 0x5F8EA0, // u8 input slot of side 0, 0xFF none
    MODE_SIDE1_PAD = 0x5F8EA1, // u8
    MODE_SIDE0_PAD_MIRROR = 0x6009AE,
    MODE_SIDE1_PAD_MIRROR = 0x6555AC,
    MODE_SLOT_ASSIGN = 0x6555D0,  // u8: 1 each side's pad into slots 0 and 1
    MODE_PAD_CLAIMING = 0x6555D1, // u8
    MODE_JOIN_ALLOWED = 0x6753AF, // u8
    MODE_STAGE = 0x5FC914,        // u8 0-17
    MODE_PICTURE_FLAG = 0x6555DC, // u8
    MODE_PICTURE_BITS = 0x6009DC, // u8
    MODE_CANCEL_COUNT = 0x656884, // u8
    MODE_FREEZE_COUNT = 0x65688C, // u8: the screen fade stands still
    MODE_PAUSE_OWNER = 0x653958,  // u8
    MODE_PAUSE_COUNT = 0x5FA2AC,  // u32
    MODE_FRAME_SKIP = 0x6766B0,   // u32
    MODE_HALF_TINT = 0x5F8EC6,    // u8 (MatchRecord +0x06)
    MODE_FRAME_HOLD = 0x5CACC0,   // u32: the mode step runs nothing
};

// Routine tables of the title image that the mode bytes index.
enum : guest_addr {
    MODE_SUB_MODE_TABLE = 0x2E09E8,
    MODE_MENU_ITEM_TABLE = 0x2E09C0,
    MODE_SETUP_TABLE_A = 0x2E0948,
    MODE_SETUP_TABLE_B = 0x2E0954,
    MODE_COUNTDOWN_TABLE = 0x2E0960,
    MODE_SUB_SCREEN_TABLE = 0x2E09AC,
};

inline guest_addr mode_gs(guest_addr field) { return game_state() + field; }
