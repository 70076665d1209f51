// The computer level: skill points of the two sides' records grow with the
// fighting time by a table of the play mode; the human side's points give a
// level 0-31 under a ceiling by base level and stage; a flawless computer
// win earns a bonus.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"

inline constexpr guest_addr CPU_BLOCK = 0x653900;          // 8 dwords
inline constexpr guest_addr CPU_BASE_LEVEL = 0x653900;     // s16
inline constexpr guest_addr CPU_LEVEL = 0x653902;          // u16 0-31
inline constexpr guest_addr CPU_SECONDS = 0x653904;        // s16
inline constexpr guest_addr CPU_COUNTDOWN = 0x653906;      // s16
inline constexpr guest_addr CPU_PERIOD = 0x653908;         // s16 0-4
inline constexpr guest_addr CPU_POINT_INDEX = 0x65390A;    // s16 0-31
inline constexpr guest_addr CPU_THRESHOLDS = 0x2EBC48;     // 32 x s16 (title data)
inline constexpr guest_addr CPU_CEILING_TABLES = 0x2EBC28; // u32 by mode
inline constexpr guest_addr CPU_POINT_TABLES = 0x2EBCC8;   // u32 by mode: 32 bytes

enum : guest_addr {
    GS_CPU_MODE = 0x29,
    GS_BASE_LEVEL = 0x88,
    FR_SKILL_POINTS = 0x52A,
};

enum : uint32_t {
    CPU_LEVEL_TOP = 31,
    CPU_BLOCK_DWORDS = 8,
    CPU_SECOND_FRAMES = 59,
    CPU_PERIOD_SECONDS = 5,
    CPU_GROWTH_SECONDS = 160,
    CPU_PERFECT_HEALTH = 3 * 144,
    CPU_PERFECT_BONUS = 80,
};

#define TITLE_MATCH_CPU_LEVEL_FUNCTIONS(FN)                     \
    FN(match_cpu_level_init, CDECL, 0)                          \
    FN(match_cpu_points_tick, CDECL, 0)                         \
    FN(match_cpu_level_update, CDECL, 1) /* (FighterRecord*) */ \
    FN(match_cpu_level_frame, CDECL, 0)                         \
    FN(match_cpu_perfect_bonus, CDECL, 0)
TITLE_MATCH_CPU_LEVEL_FUNCTIONS(GUEST_DECLARE)

extern const GuestFunctionList title_game_match_cpu_level_functions;
