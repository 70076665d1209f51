// The cursor records of the fighter select (fighter records 0 and 1, one
// per side): entry, member set-up, cancel, the step after a member is
// chosen, the hand-set stage number, the done mask and the join check.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"
#include "title/game/select_state.h"

inline constexpr guest_addr SELECT_MEMBER_TABLE = 0x3048E0; // by cursor record +5 (title data)
inline constexpr guest_addr SELECT_DEFAULT_TEAM = 0x304820; // u32 per side and member, low byte (title data)
inline constexpr guest_addr SELECT_STAGE_FORMAT = 0x2D25D0; // (title data)

enum : uint32_t {
    SELECT_MEMBER_STEPS = 6,
    SELECT_STAGE_NUMBERS = 17,
};

#define TITLE_SELECT_RECORD_FUNCTIONS(FN) \
    FN(select_rec_team_default, CDECL, 1) \
    FN(select_rec_enter, CDECL, 1)        \
    FN(select_rec_wait_shown, CDECL, 1)   \
    FN(select_rec_show_a, CDECL, 1)       \
    FN(select_rec_show_b, CDECL, 1)       \
    FN(select_rec_leave, CDECL, 1)        \
    FN(select_rec_member_setup, CDECL, 1) \
    FN(select_rec_member_run, CDECL, 1)   \
    FN(select_rec_after_choose, CDECL, 1) \
    FN(select_rec_stage_number, CDECL, 1) \
    FN(select_rec_to_done, CDECL, 1)      \
    FN(select_rec_mark_done, CDECL, 1)    \
    FN(select_rec_join_check, CDECL, 1)
TITLE_SELECT_RECORD_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_game_select_record_functions;
