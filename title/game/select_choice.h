// The choices a person makes on a cursor record: the fighter on the select
// grid, the assist type of the member just chosen, and the on/off option
// (per side, or once for both sides).
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"
#include "title/game/select_state.h"

inline constexpr guest_addr INPUT_SLOT_PREVIOUS = 0x600942; // u16 per slot (24 bytes apart)

enum : uint32_t {
    SELECT_CONFIRM = 0x83FC,
    SELECT_CONFIRM_KIND5 = 0x03FC,
    SELECT_GRID_SIZE = 8, // a move in one direction comes back to its cell after 8 steps
    SELECT_FIGHTER_BITS = 64,
};

#define TITLE_SELECT_CHOICE_FUNCTIONS(FN)   \
    FN(select_rec_fighter_choose, CDECL, 1) \
    FN(select_rec_assist_choose, CDECL, 1)  \
    FN(select_rec_toggle_choose, CDECL, 1)  \
    FN(select_rec_toggle_choose_b, CDECL, 1)
TITLE_SELECT_CHOICE_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_game_select_choice_functions;
