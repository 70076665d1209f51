// The texts of a match, queued anew every frame over the battle screen: the
// sides' streaks or win counters, the score, the active fighters' names, the
// time of play mode 7 and, when switched on, three lines of numbers about a
// side's lead fighter.
#pragma once

#include "runtime/core/dispatch.h"

// Title data: the formats and labels (the title's text).
inline constexpr guest_addr TEXT_FORMAT_STREAK = 0x2D5824;
inline constexpr guest_addr TEXT_FORMAT_NO_STREAK = 0x2D5804;
inline constexpr guest_addr TEXT_FORMAT_SCORE = 0x2CB6F8;
inline constexpr guest_addr TEXT_FORMAT_SCORE_LOW = 0x2CB74C;
inline constexpr guest_addr TEXT_FORMAT_SCORE_HIGH = 0x2D5820;
inline constexpr guest_addr TEXT_FORMAT_TIME = 0x2D5810;
inline constexpr guest_addr TEXT_FORMAT_NUMBER = 0x2CB704;
inline constexpr guest_addr TEXT_LABEL_A = 0x2D584C;
inline constexpr guest_addr TEXT_LABEL_B = 0x2D583C;
inline constexpr guest_addr TEXT_LABEL_C = 0x2D5830;
inline constexpr guest_addr NAME_TABLES_SIDE0 = 0x343170; // u32 table address by set (0 or 2)
inline constexpr guest_addr NAME_TABLES_SIDE1 = 0x343174;

enum : uint32_t {
    MODE7_TIME_MAX = 359999,
};

#define TITLE_MATCH_TEXT_FUNCTIONS(FN)                                   \
    FN(match_texts_draw, 0x1E1390, CDECL, 0)           /* void (void) */ \
    FN(match_fighter_info_draw, 0x1E1740, REGISTER, 0) /* void (side in eax) */
TITLE_MATCH_TEXT_FUNCTIONS(GUEST_DECLARE_AT)
extern const GuestFunctionList title_core_match_text_functions;

inline constexpr GuestEntry MATCH_TEXTS_DRAW{0x1E1390};
inline constexpr GuestEntry MATCH_FIGHTER_INFO_DRAW{0x1E1740};

// match_fighter_info_draw through the dispatch, side in eax.
void match_fighter_info_call(uint32_t side);
