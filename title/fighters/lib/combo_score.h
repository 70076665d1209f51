// Combo counters and scores: hit counters of the combo dealt and taken, the
// side's two hit words, best combos and style bits; packed-decimal scores
// with the first-attack, damage, combo and round-end bonuses.
#pragma once

#include "title/fighters/lib/hit_fields.h"
#include "title/game/entries/fighter_library.h"

enum : guest_addr {
    BCD_CARRY = 0x33772C,     // u8
    SCORE_DAMAGE = 0x2EEA1C,  // s16 x 11
    SCORE_TIME = 0x2EEA34,    // s16 x 10
    SCORE_SIDE_COUNT = 0x2EEA48, // s16 x 5
    HM_FIRST_ATTACK = 2,      // u8: 0x80 | side
    HM_ROUND_WINNER = 62,     // s8
    HM_ROUND_TIME = 64,       // s8
    HM_HIT_WORD = 78,         // s16 + 2 * side
    HM_HIT_WEIGHTED = 82,     // s16 + 2 * side
    HM_LONG_COMBO = 108,      // u32 + 4 * side
    HM_BEST_COMBO = 120,      // s16 + 2 * side
    HM_SIDE_COUNT = 154,      // u8 + side
    HG_SCORES_FIXED = 137,    // u8: 3 = scores do not change
    HG_NO_COMBO_BONUS = 144,  // u8
    HF_STYLE = 632,           // u16
    HF_STYLE_BEFORE = 634,    // u16
    HF_BEST = 638,            // s16
    HF_TAKEN = 640,           // s16
    HF_TAKEN_BEFORE = 642,    // s16
    HF_LAST_STYLE = 647,      // u8
    HF_LAST_STYLE_BEFORE = 648, // u8
    HF_COUNTER_SHOWN = 649,   // u8
    HF_STYLE_SUM = 650,       // u8
    HF_SCORE = 1256,          // 8 bytes packed decimal, records 0 and 1
};

enum : uint32_t {
    COUNTER_MAX = 999,
    SCORE_HIGH_MAX = 0x999,
    SCORE_LOW_MAX = 0x99999999,
    FIRST_ATTACK_POINTS_LOW = 0x01000000, // 1,000,000
    FULL_HEALTH = 144,
};

// Stack arguments stay for the caller; the BCD helpers take registers.
#define COMBO_SCORE_FUNCTIONS(FN)                                                           \
    FN(fighter_counter_show, CDECL, 3)                                                      \
    FN(fighter_counter_set, CDECL, 3)                                                       \
    FN(fighter_bcd_digit_add, REGISTER, 0) /* dl, cl digit pairs; al the sum */             \
    FN(fighter_bcd_from_int, REGISTER, 0)  /* eax value; eax packed decimal */              \
    FN(fighter_bonus_vitality, CDECL, 2)                                                    \
    FN(fighter_bonus_time, CDECL, 2)                                                        \
    FN(fighter_bonus_side_count, CDECL, 2)                                                  \
    FN(fighter_bcd_add, REGISTER, 2)       /* esi score; high dword, low dword */           \
    FN(fighter_score_add, CDECL, 3)                                                         \
    FN(fighter_round_bonus_total, CDECL, 2)                                                 \
    FN(fighter_counter_update, CDECL, 2)                                                    \
    FN(fighter_counter_update_entry, CDECL, 3)                                              \
    FN(fighter_update_hit_counter, CDECL, 1)                                                \
    FN(fighter_score_award, CDECL, 1)                                                       \
    FN(fighter_score_for_damage, CDECL, 2)
COMBO_SCORE_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_combo_score_functions;

// Host forms of the decimal helpers.
uint8_t combo_bcd_digit_add(uint8_t a, uint8_t b); // uses and updates the carry byte
uint32_t combo_bcd_from_int(uint32_t v);
void combo_bcd_add(guest_addr score, uint32_t hi, uint32_t lo);
