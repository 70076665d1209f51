// The match result: which side stays human, the member orders, the defeated
// fighters, stage progress, tallies or ranking entries, the points of the
// ending and the teardown of the fight scene; the demonstration's end step,
// the sub-step dispatcher of these modes and two tally routines.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"

inline constexpr guest_addr ENDING_TABLE = 0x4D108;       // 8 x u32 by GameState +0x4C (title data)
inline constexpr guest_addr SUBSTEP_TABLE = 0x2EBD28;     // u32 routines by GameState +0x03
inline constexpr guest_addr ENDING_SIDES_RESET = 0x4D080; // the ending that resets the sides

enum : guest_addr {
    // GameState.
    GS_NO_HUMANS_AFTER = 0x2A,
    GS_POINTS_ENDING = 0x51,
    GS_REQUESTS = 0x8A,
    GS_AWARDS = 0x8D,
    GS_RESULT_FLAG = 0xA3,
    GS_HALF_POINTS = 0xB7,
    // FighterRecord.
    FR_TALLY = 0x4D1,
    FR_SIDE_BIT = 0x4DC,
    FR_DEFEATED_LOW = 0x520,
    FR_DEFEATED_HIGH = 0x524,
    FR_BEST_RUN = 0x543,
    FR_RUN = 0x54B,
    FR_NO_BONUS_ENDING = 0x559,
    FR_WINS = 0x55C,
    FR_LOSSES = 0x55D,
    FR_DRAWS = 0x55E,
};

enum : uint32_t {
    TALLY_MAX = 99,
    ENDINGS = 8,
    ENDING_BONUS = 1000,
    DEMO_END_FADE = 60,
    MATCH_RECORD_DWORDS = 48,
};

#define TITLE_MATCH_RESULT_FUNCTIONS(FN)                           \
    FN(match_result_record, CDECL, 0)                              \
    FN(match_member_order_reset, CDECL, 1) /* (side mask) */       \
    FN(match_sides_reset, CDECL, 0)                                \
    FN(match_demo_end_step, CDECL, 0)                              \
    FN(match_substep_dispatch, CDECL, 0)                           \
    FN(fighter_tally_inc, CDECL, 1)         /* (FighterRecord*) */ \
    FN(fighter_tally_inc_guarded, CDECL, 1) /* (FighterRecord*) */
TITLE_MATCH_RESULT_FUNCTIONS(GUEST_DECLARE)

// The ending that resets the sides, and the sides reset from its clearing
// of +0x06 on.
#define TITLE_MATCH_RESULT_AT_FUNCTIONS(FN)         \
    FN(match_ending_sides_reset, 0x4D080, CDECL, 0) \
    FN(match_sides_reset_from_6, 0x4C88E, CDECL, 0)
TITLE_MATCH_RESULT_AT_FUNCTIONS(GUEST_DECLARE_AT)

extern const GuestFunctionList title_game_match_result_functions;
extern const GuestFunctionList title_game_match_result_at_functions;
