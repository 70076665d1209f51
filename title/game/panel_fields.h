// The player block inside fighter records 0 and 1 (+0x4D0 .. +0x577) that
// the player panels and the ranking name entry share, and the pad bytes of
// the two sides.
#pragma once

#include "title/core/records.h"

enum : guest_addr {
    PB_STATE = 0x4D0,                 // u8 panel state
    PB_SUB = 0x4D1,                   // u8 sub-state
    PB_POS = 0x4D2,                   // s8 name-entry position 0-3, 5 finished
    PB_SHOWN = 0x4D3,                 // u8 shown in this blink phase
    PB_TIMER_A = 0x4D4,               // s16
    PB_TIMER_B = 0x4D6,               // s16
    PB_CURSOR = 0x4D8,                // s16 symbol under the name-entry cursor
    PB_BLINK = 0x4DA,                 // s16
    PB_BIT = 0x4DC,                   // u8 the player's bit in the game-state masks
    PB_JOINED = 0x4DE,                // u8
    PB_SET_520 = 0x520,               // u32
    PB_SET_524 = 0x524,               // u32
    PB_CONFIRMED = 0x528,             // s8 confirmed-letter mask
    PB_PLAYER = FIGHTER_RECORD_INDEX, // u8 player number: input slot and text column
    PB_BYTE_543 = 0x543,
    PB_BYTE_54A = 0x54A,
    PB_WINS_RUN = 0x54B,  // u8
    PB_INITIALS = 0x54C,  // u8 x 4
    PB_SCORE = 0x550,     // u32
    PB_CONTINUES = 0x554, // u32, low 4 bits continues used
    PB_BEST_RANK = 0x558, // u8
    PB_RANK_A = 0x559,    // u8, 20 = not ranked
    PB_RANK_B = 0x55A,    // u8
    PB_RESULTS = 0x55C,   // u8 x 3
    PB_SETS = 0x560,      // u32 x 4 (+0x560 .. +0x56C)
    PB_FRAMES = 0x574,    // u32
};

inline constexpr guest_addr PAD_OF_SIDE = 0x5F8EA0; // u8 per side: pad number, 0xFF none
inline constexpr guest_addr PAD_MIRROR_SIDE0 = 0x6009AE;
inline constexpr guest_addr PAD_MIRROR_SIDE1 = 0x6555AC;
inline constexpr guest_addr PAD_RELEASE_A = 0x6555D0;
inline constexpr guest_addr PAD_RELEASE_B = 0x6555D1;
inline constexpr guest_addr PAD_RELEASE_BOTH = 0x653960;
inline constexpr guest_addr PANEL_INPUT_SLOTS = 0x600940; // 24 bytes each

enum : guest_addr {
    SLOT_HELD = 0x00,    // u16
    SLOT_PRESSED = 0x04, // u16
    SLOT_REPEAT = 0x10,  // u16
    SLOT_PAD = 0x14,     // u8
    PANEL_INPUT_SLOT_SIZE = 24,
};

enum : uint32_t {
    PAD_NONE = 0xFF,
    PANEL_TEXT_ATTR = 11,
    BUTTON_START = 0x8000,
    BUTTONS_SIX = 0x03F0,
    RANK_NONE = 20,
};

inline guest_addr input_slot(uint32_t k) { return PANEL_INPUT_SLOTS + PANEL_INPUT_SLOT_SIZE * k; }
inline guest_addr player_slot(guest_addr block) { return input_slot(guest_ld8(block + PB_PLAYER) & 1); }
inline bool right_column(guest_addr block) { return (guest_ld8(block + PB_PLAYER) & 1) != 0; }

// Game-state fields of the panels, the name entry and the select screen.
enum : guest_addr {
    GSP_SUB_MODE = 0x01,
    GSP_STEP = 0x02,
    GSP_PLAYERS = 0x18,     // u8 bits of playing players
    GSP_FADE = 0x19,        // u8
    GSP_PANELS_OFF = 0x2A,  // u8
    GSP_RANK_FLAG = 0x2C,   // u8 the best rank came from the second table
    GSP_CONTINUE_A = 0x44,  // u8
    GSP_ALT_PROMPT = 0x4A,  // s8
    GSP_PLAY_KIND = 0x4C,   // u8
    GSP_HUMANS = 0x89,      // u8 sides played by a person
    GSP_JOINED = 0x8A,      // u8
    GSP_CONTINUE_B = 0x8D,  // u8
    GSP_IN_CONTINUE = 0x8F, // u8
    GSP_NO_CONTINUE = 0x90, // u8
    GSP_JOINING = 0x91,     // u8
    GSP_JOIN_SHOWN = 0x92,  // u8
    GSP_JOIN_93 = 0x93,     // u8
    GSP_PAD_SIDE = 0xA3,    // u8 side kept when a panel frees its pad
    GSP_NAME_HOLD = 0xAC,   // u8
    GSP_JOIN_B7 = 0xB7,     // u8
    GSP_TEXT_ROW = 0xBA,    // u8
};

inline uint8_t gsp8(guest_addr off) { return guest_ld8(game_state() + off); }
inline void gsp_st8(guest_addr off, uint8_t v) { guest_st8(game_state() + off, v); }
