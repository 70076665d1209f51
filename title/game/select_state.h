// The fighter-select block and the globals the select routines share: the
// per-side handshake, selection bits, grid cursor, fighter sets and pad
// words, the cursor-record and member-record fields, and small helpers.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/records.h"
#include "title/game/panel_fields.h"

// The select block (per side s: + s, + 2s for words, + 8s for 64-bit sets).
inline constexpr guest_addr SEL_BANNER_SLOT = 0x5C9DA8;      // u32
inline constexpr guest_addr SEL_HELD = 0x5C9DAC;             // u16 per side
inline constexpr guest_addr SEL_HANDSHAKE = 0x5C9DC0;        // u8 per side
inline constexpr guest_addr SEL_BITS = 0x5C9DC2;             // u8 per side: bit m fighter, bit 4 + m assist
inline constexpr guest_addr SEL_COLUMN = 0x5C9DC4;           // u8 per side
inline constexpr guest_addr SEL_ROW = 0x5C9DC6;              // u8 per side
inline constexpr guest_addr SEL_SIDE_FLAGS = 0x5C9DC8;       // u8 per side
inline constexpr guest_addr SEL_SKIP_MASK = 0x5C9DCA;        // u8
inline constexpr guest_addr SEL_BANNER_HANDSHAKE = 0x5C9DCB; // u8
inline constexpr guest_addr SEL_BYTE_DCC = 0x5C9DCC;         // u8
inline constexpr guest_addr SEL_ALL_FIGHTERS = 0x5C9DCD;     // u8
inline constexpr guest_addr SEL_AVAILABLE = 0x5C9DD0;        // 2 x u32 per side
inline constexpr guest_addr SEL_WORKING = 0x5C9DE0;          // 2 x u32 per side
inline constexpr guest_addr SEL_DISPLAY = 0x5C9DF0;          // u8 per side
inline constexpr guest_addr SEL_BANNER_VARIANT = 0x5C9DF3;   // u8
inline constexpr guest_addr SEL_MEMBER = 0x5C9DF4;           // u8 per side: member + 1
inline constexpr guest_addr SEL_SIDES_DONE = 0x5C9DF6;       // u8
inline constexpr guest_addr SEL_CURRENT_SIDE = 0x5C9DF7;     // u8
inline constexpr guest_addr SEL_JOIN_FLAG = 0x5C9DF8;        // u8
inline constexpr guest_addr SEL_SECOND = 0x5C9DFC;           // 2 x u32 per side
inline constexpr guest_addr SEL_TIMER = 0x5C9E0C;            // s16
inline constexpr guest_addr SEL_EXTRA_STAGES = 0x5C9E0E;     // u8
inline constexpr guest_addr SEL_STAGE_CURSOR = 0x5C9E0F;     // s8
inline constexpr guest_addr SEL_BYTE_E10 = 0x5C9E10;
inline constexpr guest_addr SEL_BYTE_E11 = 0x5C9E11;
inline constexpr guest_addr SEL_CHOICE_DONE = 0x5C9E12; // u8 per side
inline constexpr guest_addr SEL_PRESSED = 0x5C9E18;     // u16 per side
inline constexpr guest_addr SEL_SPRITE_BASE = 0x5C9E1C; // u32

inline constexpr guest_addr SEL_ASSIST_CURSOR = 0x338C06; // s8
inline constexpr guest_addr SEL_ASSIST_MEMBER = 0x338C08; // u32
inline constexpr guest_addr SEL_PREV_FIGHTER = 0x338C0C;  // u8
inline constexpr guest_addr SEL_OWNER = 0x338C0D;         // s8 side bit owning the shared choices, 0xFF none
inline constexpr guest_addr SEL_DONE_MASK = 0x338C10;     // u32
inline constexpr guest_addr SEL_CHOICE_MEMBER = 0x338C14; // u32

inline constexpr guest_addr STAGE_NUMBER = 0x5FC914;       // u8
inline constexpr guest_addr EXTRA_STAGE_SOURCE = 0x5F91AA; // u8
inline constexpr guest_addr PICTURE_FLAG = 0x6555DC;       // u8
inline constexpr guest_addr PICTURE_BITS = 0x6009DC;       // u8
inline constexpr guest_addr CANCEL_COUNT = 0x656884;       // u8
inline constexpr guest_addr OPTION_TEAM_MODE = 0x6753A4;   // u8
inline constexpr guest_addr OPTION_JOIN_IN = 0x6753AF;     // u8
inline constexpr guest_addr SELECT_DRAW_PASS = 0x35A30;    // frame callback
inline constexpr guest_addr SELECT_DRAW_PASS_B = 0x35B60;  // frame callback
inline constexpr guest_addr CAMERA_STATE = 0x5C9E47;       // u8
inline constexpr guest_addr CAMERA_ZOOM = 0x5C9E54;        // f32

// Game-state fields of the select screen (with those of panel_fields.h).
enum : guest_addr {
    GSS_SELECT_STEP = 0x03,
    GSS_SUB = 0x04,
    GSS_SUB5 = 0x05,
    GSS_SUB6 = 0x06,
    GSS_SUB7 = 0x07,
    GSS_WAIT = 0x08,  // s16
    GSS_SET_A = 0x30, // 2 x u32
    GSS_SET_B = 0x38, // 2 x u32
    GSS_OPTION_PRESET = 0x49,
    GSS_STAGE_LIST = 0x51,
    GSS_OPPONENT = 0x86,
    GSS_SHARED_OPTION = 0x8E,
    GSS_SETUP_FLAG = 0xA2,
    GSS_OPTION_AE = 0xAE,
    GSS_STAGE_FLAG = 0xB3,
    GSS_SIDE_OPTION = 0x10A, // u16 per side
};

// Cursor-record and member-record fields.
enum : guest_addr {
    CR_STATE = 0x004,
    CR_STEP = 0x005,
    CR_SUB = 0x006,
    CR_BYTE_7 = 0x007,
    CR_MEMBER_REC = 0x018,   // u32
    CR_COUNTER = 0x01C,      // s16
    CR_MEMBER = 0x01E,       // s16
    CR_OPTION = 0x02C,       // u32
    CR_SIDE_BIT = PB_BIT,    // u8
    CR_HELD = 0x508,         // u16
    CR_PRESSED = 0x50C,      // u16
    CR_OPPOSING_SET = 0x520, // 2 x u32
    CR_RANDOM_ROW = 0x52C,   // u8 0-3
    CR_SIDE = PB_PLAYER,     // u8
    CR_SETS = 0x560,         // 2 x 64-bit
    MR_FIGHTER_COPY = 0x001,
    MR_ASSIST = FIGHTER_PICTURE_INDEX, // u8 0-2
    MR_OPTION_B = 0x4DE,
    MR_FIGHTER = FIGHTER_CHARACTER,
    MR_DISPLAY_RESULT = FIGHTER_PALETTE_GROUP,
    MR_MEMBER_INDEX = FIGHTER_TEAM_POSITION,
    MR_OPTION = 0x55F,
};

enum : uint32_t {
    SEL_TIMER_FRAMES = 3600,
    SEL_TEAM_COMPLETE = 0x77,
    SEL_CHALLENGER_BUTTONS = 0x83FC,
    SEL_CONFIRM_FORCED = 0x0200,
    SELECT_CANCEL_BUTTON = 0x0002,
};

inline uint8_t gs8(guest_addr off) { return guest_ld8(game_state() + off); }
inline void gs_st8(guest_addr off, uint8_t v) { guest_st8(game_state() + off, v); }
inline void gs_add8(guest_addr off, int v) { gs_st8(off, (uint8_t)(gs8(off) + v)); }
inline int16_t gs_wait() { return (int16_t)guest_ld16(game_state() + GSS_WAIT); }
inline void gs_set_wait(int32_t v) { guest_st16(game_state() + GSS_WAIT, (uint16_t)v); }
// Counts the wait word down; true when it has run out (0 or less).
inline bool gs_wait_done()
{
    const int16_t w = (int16_t)(gs_wait() - 1);
    gs_set_wait(w);
    return w <= 0;
}
inline guest_addr cursor_record(uint32_t side) { return fighter_record_at(side & 1); }
inline guest_addr member_record(uint32_t side, uint32_t member) { return fighter_record_at(side + 2 * member); }
inline uint16_t sel_pressed(uint32_t side) { return guest_ld16(SEL_PRESSED + 2 * (side & 1)); }
inline uint8_t sel_current_side() { return guest_ld8(SEL_CURRENT_SIDE); }
inline void add8(guest_addr a, int v) { guest_st8(a, (uint8_t)(guest_ld8(a) + v)); }
inline void or8(guest_addr a, uint8_t v) { guest_st8(a, (uint8_t)(guest_ld8(a) | v)); }

// Calls entry index of a routine table of the title image with args; an
// index past the table's entries does nothing (reported once per table).
void select_table_call(guest_addr table, uint32_t entries, uint32_t index, std::initializer_list<uint32_t> args);

// A select cancel: the scene stops, side 1's pad is given up (side 0 takes
// it when it has none) and the cancel count goes up.
void select_cancel();
