// Team control of a fight frame: the end-of-team-move bookkeeping per side,
// the two fighter frame lists (fighters held by a throw run last), the
// fighter frames with one repeat after a state change, the pending team
// requests, the team table with the opponent pointers, and the hit and draw
// registration of the fighters.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"
#include "title/game/team_fields.h"

// The two frame lists, linked through the records' +0x0C.
inline constexpr guest_addr TEAM_LIST_B_TAIL = 0x338BEC;
inline constexpr guest_addr TEAM_LIST_A_HEAD = 0x338BF0;
inline constexpr guest_addr TEAM_LIST_B_HEAD = 0x338BF4;
inline constexpr guest_addr TEAM_LIST_A_TAIL = 0x338BF8;
// Team request routines by code (title data); code 0 is no request.
inline constexpr guest_addr TEAM_REQUEST_TABLE = 0x3046EC;

enum : uint32_t {
    TEAM_REQUEST_CODES = 10, // codes 1-9 name a routine of the table
    TEAM_MOVE_OVER_SOUND = 82,
    TEAM_METER_BOOST = 4,
    TEAM_HELD_KEEP_MASK = 0xBFF0, // held buttons that are not new presses after a team move
};

#define TITLE_TEAM_CONTROL_FUNCTIONS(FN)                                                   \
    FN(match_team_control_frame, CDECL, 0)                                                 \
    FN(team_super_flags_update, CDECL, 0)                                                  \
    FN(team_super_side_update, CDECL, 1) /* edi point, esi position 1, stack position 2 */ \
    FN(team_frame_lists_build, CDECL, 0)                                                   \
    FN(team_requests_run, CDECL, 0)                                                        \
    FN(team_table_rebuild, CDECL, 0)                                                       \
    FN(team_match_flag_sync, CDECL, 0)                                                     \
    FN(match_hit_chains_register, CDECL, 0)                                                \
    FN(fighter_records_draw_add, CDECL, 0)
TITLE_TEAM_CONTROL_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_game_team_control_functions;
