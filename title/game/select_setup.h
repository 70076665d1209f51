// The fighter-select screen's set-up (first entry and re-entry), the
// per-side fighter sets, and the two closing steps.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"
#include "title/game/select_state.h"

enum : uint32_t {
    SEL_EVERYONE_LOW = 0x00FFFF77,  // fighters every player has: 0-2, 4-6, 8-23
    SEL_EVERYONE_HIGH = 0x02000004, // 34 and 57
    SEL_COMPLETE_LOW = 0xF8FFFFFF,  // every fighter: 0-23 and 27-58
    SEL_COMPLETE_HIGH = 0x07FFFFFF,
    SEL_MUSIC_TRACK = 22,
};

#define TITLE_SELECT_SETUP_FUNCTIONS(FN)  \
    FN(select_screen_setup, CDECL, 0)     \
    FN(select_screen_setup_b, CDECL, 0)   \
    FN(select_side_masks_build, CDECL, 1) \
    FN(select_records_clear, CDECL, 0)    \
    FN(select_finish, CDECL, 0)           \
    FN(select_step_advance, CDECL, 0)
TITLE_SELECT_SETUP_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_game_select_setup_functions;
