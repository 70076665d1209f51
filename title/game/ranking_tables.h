// The three ranking tables of 21 records each (slots 0-19 the ranking, slot
// 20 where a new result enters): a score table, a count table ranked by the
// best run of wins, and the score table of play kind 7. A side's result is
// written into its slot and moved up past the records it beats; ties favour
// the newer record. The side's slot byte follows its record as it moves.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"

enum : guest_addr {
    RANKING_SCORE_TABLE = 0x6749A0,
    RANKING_COUNT_TABLE = 0x675400,
    RANKING_MODE7_TABLE = 0x5F8F80,
    RANKING_DEFAULTS = 0x2C7D98,       // 21 default records of the title image
    RANKING_COUNT_INITIALS = 0x2C7F90, // 4 bytes a record
    RANKING_MODE7_INITIALS = 0x2C7FE8, // 4 bytes a record
    RANKING_LETTER_MAP = 0x2C8020,     // 256 bytes
};

// RankingRecord, 24 bytes.
enum : guest_addr {
    RANKING_RR_RANK = 0x00,
    RANKING_RR_FIGHTERS = 0x01, // 3 x u8
    RANKING_RR_OPTIONS = 0x04,  // 3 x u8
    RANKING_RR_POINTS_ON = 0x07,
    RANKING_RR_COUNT = 0x08, // best run of wins
    RANKING_RR_MINUTES = 0x09,
    RANKING_RR_SECONDS = 0x0A,
    RANKING_RR_HUNDREDTHS = 0x0B,
    RANKING_RR_INITIALS = 0x0C, // 4 x u8 letter indices
    RANKING_RR_SCORE2 = 0x10,   // u32 second score: the tie-break
    RANKING_RR_SCORE = 0x14,    // u32 score: the score tables' order key
    RANKING_RR_SIZE = 24,
};

// FighterRecord fields the entry routines use.
enum : guest_addr {
    RANKING_FR_OPTION = 0x4DD,
    RANKING_FR_OWN_INDEX = 0x540,
    RANKING_FR_CPU = 0x541,
    RANKING_FR_BEST_RUN = 0x543,
    RANKING_FR_FIGHTER_NUMBER = 0x548,
    RANKING_FR_SCORE_MAIN = 0x550,
    RANKING_FR_SCORE_SECOND = 0x554,
    RANKING_FR_SLOT_SCORE = 0x559,
    RANKING_FR_SLOT_COUNT = 0x55A,
    RANKING_FR_PLAY_FRAMES = 0x574,
};

enum : uint32_t {
    RANKING_RECORDS = 21,
    RANKING_NEW_SLOT = 20,
    RANKING_MARK = 42,         // initials not entered
    RANKING_TIME_CAP = 360000, // frames: 99:59.99 from here on
};

#define TITLE_RANKING_FUNCTIONS(FN)          \
    FN(mode_init_record_tables, CDECL, 0)    \
    FN(records_fix_marks_table, REGISTER, 0) \
    FN(mode_fix_record_marks, CDECL, 0)      \
    FN(records_enter_score, CDECL, 1)        \
    FN(records_enter_count, CDECL, 1)
TITLE_RANKING_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_game_ranking_functions;

// Table by the record-team screen's index 0-2 (score, count, kind 7); any
// other index gives the score table.
guest_addr ranking_table_by_index(uint32_t index);

// Play time in frames as stored: minutes, seconds, hundredths.
void ranking_time_encode(uint32_t frames, uint8_t out[3]);
