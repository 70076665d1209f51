// The countdown screen's four steps, run by the countdown frame body by
// GameState +0x03: set-up with music and two display objects, the shown
// values taken from one side's record every frame, the leave step, and a
// 181-frame wait that returns the enclosing mode to its step 0.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"

enum : guest_addr {
    COUNTDOWN_FR_COUNT_A = 0x4D4, // s16 counters of the side's record
    COUNTDOWN_FR_COUNT_B = 0x4D6,
};

enum : uint32_t {
    COUNTDOWN_FIRST = 9,
    COUNTDOWN_SECOND = 120,
    COUNTDOWN_WAIT = 180,
};

#define TITLE_MODE_COUNTDOWN_FUNCTIONS(FN) \
    FN(countdown_step_begin, CDECL, 0)     \
    FN(countdown_step_count, CDECL, 0)     \
    FN(countdown_step_leave, CDECL, 0)     \
    FN(countdown_step_wait, CDECL, 0)
TITLE_MODE_COUNTDOWN_FUNCTIONS(GUEST_DECLARE)

// Entries inside the routines: the begin's spawns on, its last request, and
// the wait's test with +0x07 already in al.
#define TITLE_MODE_COUNTDOWN_ENTRIES(FN)                   \
    FN(countdown_step_begin_at_spawns, 0x15088, CDECL, 0)  \
    FN(countdown_step_begin_at_request, 0x1509E, CDECL, 0) \
    FN(countdown_step_wait_at_test, 0x151B9, CDECL, 0)
TITLE_MODE_COUNTDOWN_ENTRIES(GUEST_DECLARE_AT)

extern const GuestFunctionList title_game_mode_countdown_functions;
extern const GuestFunctionList title_game_mode_countdown_entries;
