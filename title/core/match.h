// The match record's resets and team table, the fighters' shared pose tail
// and the play counters.
//
// The match record (MATCH_RECORD, records.h) holds the round and its team
// table: side s, position p at +0x18 + 12 s + 4 p. Two resets: the full one
// (team_bytes_update, record order) and the match start (team_order_setup,
// by each record's order byte), which keeps the win counters and streaks.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/core/game_state.h"
#include "title/core/records.h"

// Guest data.
inline constexpr guest_addr ROUND_LENGTHS = 0x3116E0;         // u8 by the time option (title data)
inline constexpr guest_addr TICK_LENGTHS = 0x3116E4;          // u8 by the clock-speed option (title data)
inline constexpr guest_addr MODE_PLAY_COUNTERS = 0x5C9B40;    // 5 x u16
inline constexpr guest_addr FIGHTER_PLAY_COUNTERS = 0x5C9B4A; // 5 tables of 59 x u16
inline constexpr guest_addr PLAY_COUNT_JUMPS = 0x1E03C4;      // 8 x u32 in the title's code
inline constexpr guest_addr FIGHTER_COUNT_JUMPS = 0x1E04B0;

// Game-state fields of the match flow (byte offsets in GameState); the
// shared ones by the names the match flow gives them.
inline constexpr guest_addr GS_PLAY_MODE = GS_MODE_KIND;      // s8
inline constexpr guest_addr GS_HUMAN_MASK = GS_SIDE_MARKER;   // u8, bit s: side s is human-controlled
inline constexpr guest_addr GS_HOLD_POSES = GS_POSE_HOLD;     // u8
inline constexpr guest_addr GS_TWO_PLAYERS = GS_TWO_PLAYER;   // u8
inline constexpr guest_addr GS_SETTLE_WAIT = GS_NO_BACK_DRAW; // u8
enum : guest_addr {
    GS_ROUND_FLAG = 0x19,    // u8, set and cleared by the round phases
    GS_CLOCK_OPTION = 0x46,  // s8, index of TICK_LENGTHS
    GS_TIME_OPTION = 0x4D,   // s8, index of ROUND_LENGTHS; 3 stops the seconds
    GS_TEAM_OPTION = 0x8E,   // s8
    GS_BYTE_AC = 0xAC,       // u8
    GS_INFO_SWITCH_A = 0xAE, // u8
    GS_CONTINUATION = 0xB3,  // u8, enables the special continuation
    GS_INFO_SWITCH_B = 0xB6, // u8
};

// Fighter-record fields of the match flow beyond records.h.
enum : guest_addr {
    FIGHTER_READY = 0x209,       // u8
    FIGHTER_POSE_STATE = 0x201,  // u8
    FIGHTER_POSE_FLAGS = 0x20C,  // u8, bit 7: the winner ended the pose
    FIGHTER_BYTE_215 = 0x215,    // u8
    FIGHTER_SUPER_KIND = 0x269,  // u8
    FIGHTER_INFO_A = 0x27C,      // s16
    FIGHTER_INFO_B = 0x290,      // s16
    FIGHTER_INFO_C = 0x342,      // s16
    FIGHTER_INPUT = 0x354,       // u16, bit 15 a button
    FIGHTER_INPUT_LAST = 0x356,  // u16
    FIGHTER_ROUND_WORDS = 0x368, // 4 x u32
    FIGHTER_TICKS = 0x4BD,       // u8, per-second counter
    FIGHTER_SCORE_HIGH = 0x4EC,  // u32
};

enum : uint32_t {
    MATCH_RECORD_BYTES = 192,
    MATCH_START_CLEARED = 0x94, // team_order_setup clears +0x00 .. +0x93
    MATCH_TEAM_SIZE = 3,
    TEAM_SETTING_DEFAULT = 6,
    POSE_BLOCK_MASK = 0x07000000, // opponent flags that keep the winner posing
    PLAY_COUNTER_MAX = 9999,
    PLAY_MODES = 8,
    CHARACTER_COUNT = 59,
};

// Play counter jump targets (title code addresses) and what they count.
enum : guest_addr {
    PLAY_COUNT_NONE = 0x1E03C3,
    FIGHTER_COUNT_NONE = 0x1E04AC,
};

#define TITLE_MATCH_FUNCTIONS(FN)                                                    \
    FN(team_bytes_update, CDECL, 0)    /* void (void): the whole record reset */     \
    FN(team_bytes_preset, CDECL, 1)    /* void (MatchRecord*): team setting bytes */ \
    FN(match_flags_clear, CDECL, 0)    /* al 0 */                                    \
    FN(fighter_frame_common, CDECL, 1) /* int (FighterRecord*): 1 ends the state */  \
    FN(team_order_setup, CDECL, 0)     /* void (void): the match start */            \
    FN(mode_flag_dispatch, CDECL, 0)   /* counts a started play; eax = the mode byte */
TITLE_MATCH_FUNCTIONS(GUEST_DECLARE)

// The character counter's second entry (mode in eax) and the entry from the
// top, which reads the mode first.
#define TITLE_MATCH_AT_FUNCTIONS(FN) FN(fighter_play_count_add_mode, 0x1E0402, CDECL, 1) /* eax = mode */
TITLE_MATCH_AT_FUNCTIONS(GUEST_DECLARE_AT)

extern const GuestFunctionList title_core_match_functions;
extern const GuestFunctionList title_core_match_at_functions;

// Routines without a guest entry of their own (host values).
uint32_t match_flag_a_get();
uint32_t match_flag_b_get();
void fighter_play_count_add(uint8_t character);
