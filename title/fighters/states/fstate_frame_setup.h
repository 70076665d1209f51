// Putting the six fighter records into a known state: team set-up when the
// sides are chosen, the match reset, the round reset with its hand-over to a
// teammate's next form, and the companions some characters start with.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_states.h"

#define TITLE_FSTATE_SETUP_FUNCTIONS(FN)                                           \
    FN(fighter_team_init_side0, CDECL, 0)                                          \
    FN(fighter_team_init_side1, CDECL, 0)                                          \
    FN(fighter_reset, CDECL, 1)                                                    \
    FN(fighter_round_reset, CDECL, 2) /* (fighter, 0: form 24->25, else 25->26) */ \
    FN(fighter_character_setup, CDECL, 1)
TITLE_FSTATE_SETUP_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_fstate_setup_functions;

inline constexpr guest_addr FSTATE_SIDE_OPTION = 0x5F8F5C;     // u8 + side
inline constexpr guest_addr FSTATE_KEEP_POSITIONS = 0x5F8F05;  // u8
inline constexpr guest_addr FSTATE_TEAM_TABLE = 0x5F8ED8;      // u32 x 6, 3 a side
inline constexpr guest_addr FSTATE_DISPLAY_WORDS = 0x2C7CD0;   // s8 by record index
inline constexpr guest_addr FSTATE_START_POSITIONS = 0x2C7CF8; // 12 bytes a side
inline constexpr guest_addr FSTATE_SELECTION_BYTES = 0x2C7D58; // u8 by selected character
inline constexpr guest_addr FSTATE_SETUP_CASE_BYTES = 0x57238; // u8 by character
inline constexpr guest_addr FSTATE_SETUP_CASES = 0x571E8;      // 20 case addresses
