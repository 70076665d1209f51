// Title-wide counters: two points counters a match fills, their banked
// totals, a four-digit base-100 score that grows with every bank, 64 flags,
// and the records screen's sum of a fighter's five play counters.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/platform.h"

inline constexpr guest_addr POINTS_1 = 0x5F91C8;       // s32, 0-9999
inline constexpr guest_addr POINTS_2 = 0x5F91CC;       // s32
inline constexpr guest_addr POINTS_TOTAL_1 = 0x676422; // u16, at most 9999
inline constexpr guest_addr POINTS_TOTAL_2 = 0x676426; // u16, at most 9999
inline constexpr guest_addr SCORE_HIGH = 0x676420;     // u8 0-99
inline constexpr guest_addr SCORE_LOW = 0x676421;      // u8 0-99
inline constexpr guest_addr SYSTEM_FLAGS = 0x676444;   // u32 x 2: flags 0-31, 32-63
inline constexpr guest_addr PLAY_COUNTERS = 0x5C9B4A;  // 5 tables of 59 u16, back to back

enum : uint32_t {
    POINTS_LIMIT = 9999,
    SCORE_PAIR_MAX = 99,
    PLAY_COUNTER_TABLES = 5,
    PLAY_COUNTER_FIGHTERS = 59,
    POINTS_2_DIVISOR = 4, // the second counter adds a quarter of its points to the score
    POINTS_1_DIVISOR = 10,
};

#define TITLE_POINTS_FUNCTIONS(FN)                                                    \
    FN(system_points_add, CDECL, 1)   /* void (s32 amount): counter 1, kept 0-9999 */ \
    FN(system_points_bank, CDECL, 0)  /* void (void): counter 1 into its total */     \
    FN(system_points_bank2, CDECL, 0) /* void (void): counter 2 into its total */     \
    FN(system_flag_set, CDECL, 1)     /* void (s32 n) */                              \
    FN(system_flag_test, CDECL, 1)    /* int (s32 n) */                               \
    FN(fighter_stats_total, CDECL, 1) /* int (s16 fighter) */
TITLE_POINTS_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_core_points_functions;
