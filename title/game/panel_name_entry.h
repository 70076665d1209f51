// The ranking name entry on a player's panel: three initials from a ring of
// 46 symbols, an end or back choice, the time limits, default and barred
// initials, and the commit into the ranking tables.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"
#include "title/game/panel_fields.h"
#include "title/gfx/ranking_text.h"

inline constexpr guest_addr NAME_POSITION_ROUTINES = 0x2EBE48; // by position (title data)
inline constexpr guest_addr NAME_SYMBOL_TEXTS = 0x2EBD60;      // 46 string pointers (title data)
inline constexpr guest_addr NAME_RANK_SUFFIXES = 0x2EBE18;     // 3 string pointers, ranks 1-3
inline constexpr guest_addr NAME_RANK_SUFFIX_REST = 0x2EBE24;  // one string pointer
inline constexpr guest_addr NAME_FORMAT = 0x2C8194;
inline constexpr guest_addr NAME_BARRED = 0x2CFB88; // 24 x 3 symbol codes (title data)
inline constexpr guest_addr RANKING_TABLE_KIND7 = 0x5F8F80;
inline constexpr guest_addr RANKING_TABLE_MAIN = 0x6749A0;
inline constexpr guest_addr RANKING_TABLE_SECOND = 0x675400;

enum : uint32_t {
    NAME_SYMBOLS = 46,
    NAME_DIGIT_ZERO = 28,
    NAME_BLANK = 42,
    NAME_UNCHOSEN = 43,
    NAME_BACK = 44,
    NAME_END = 45,
    NAME_POSITIONS = 6, // 0-2 letters, 3 end or back, 5 finished
    NAME_FINISHED = 5,
    NAME_TOTAL_FRAMES = 3600,
    NAME_IDLE_FRAMES = 2400,
    NAME_PRESS_FRAMES = 300,
    NAME_HOLD_FRAMES = 120,
    NAME_FAST_BLINK = 40,
    NAME_GAME_OVER_FRAMES = 60,
    NAME_BARRED_ENTRIES = 20,
    NAME_BARRED_RANDOM = 16, // entries 0-15 get random default initials
    RANKING_ROW_SIZE = 24,
    NAME_ATTR_FINISHED = 12,
};

#define TITLE_NAME_ENTRY_FUNCTIONS(FN)                        \
    FN(records_name_entry_start, REGISTER, 0) /* eax block */ \
    FN(records_name_entry_step, CDECL, 1)                     \
    FN(records_name_letter_step, CDECL, 1)                    \
    FN(records_name_end_step, CDECL, 1)                       \
    FN(records_name_timeout_check, REGISTER, 0) /* eax */     \
    FN(records_name_finalize, CDECL, 1)                       \
    FN(records_name_default_cpu, REGISTER, 0) /* esi */       \
    FN(records_name_filter, REGISTER, 0)      /* edi */       \
    FN(records_name_finish, REGISTER, 0)      /* eax */       \
    FN(records_name_hold_commit, CDECL, 1)                    \
    FN(records_name_cursor_blink, REGISTER, 0) /* ecx */
TITLE_NAME_ENTRY_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_game_name_entry_functions;
