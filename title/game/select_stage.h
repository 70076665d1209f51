// The stage of the coming match (a person's cursor over a stage list, the
// table by opponent, or a random pick with the extra-stage replacement) and
// the computer side's team.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"
#include "title/game/select_state.h"

inline constexpr guest_addr STAGE_LIST_EXTRA = 0x2D25A8; // by cursor, when GameState +0x51 is set (title data)
inline constexpr guest_addr STAGE_LIST = 0x2D25BC;       // by cursor (title data)
inline constexpr guest_addr STAGE_TABLE = 0x30496C;      // 4 x 8 by row and column (title data)
inline constexpr guest_addr STAGE_REMAP = 0x30498C;      // extra stage replacing stage n (title data)
inline constexpr guest_addr DEFAULT_ASSIST = 0x2E4EB8;   // per fighter number (title data)

enum : uint32_t {
    STAGE_CONFIRM = 0x8360,
    STAGE_RANDOM_STAGES = 8,
    CPU_PICK_TRIES = 16,
    CPU_BOSS_OPPONENT = 7, // fighters 24, 25 and 26
    CPU_BOSS_FIGHTER = 24,
};

#define TITLE_SELECT_STAGE_FUNCTIONS(FN)                        \
    FN(select_stage_cursor_input, REGISTER, 0) /* esi record */ \
    FN(select_sub_stage_choose, CDECL, 0)                       \
    FN(select_sub_stage_done, CDECL, 0)                         \
    FN(select_stage_pick, CDECL, 0)                             \
    FN(select_stage_pick_run, CDECL, 0)                         \
    FN(select_stage_pick_entry, CDECL, 0)                       \
    FN(select_cpu_team_pick, CDECL, 1)                          \
    FN(select_cpu_team_confirm, CDECL, 1)
TITLE_SELECT_STAGE_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_game_select_stage_functions;
