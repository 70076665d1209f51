// The fighter display outside a fight: a set-up frame routine that puts the
// record on show, and a per-frame routine that moves, turns and steps its
// animation by the pad.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"

inline constexpr guest_addr VIEWER_POSITIONS = 0x2C7CF8; // 3 x f32 per player number (title data)
inline constexpr guest_addr VIEWER_MOVE_STEP = 0x2C818C; // f32 (title data)

enum : guest_addr {
    VIEWER_HELD = 0x4F0,    // u16 held directions
    VIEWER_PRESSED = 0x4F4, // u16 new presses
};

enum : uint32_t {
    VIEWER_SCALE_X = 0x3FD55555, // 1.6666666
    VIEWER_SCALE_Y = 0x40092492, // 2.142857
};

#define TITLE_VIEWER_FUNCTIONS(FN)     \
    FN(viewer_fighter_setup, CDECL, 1) \
    FN(viewer_fighter_step, CDECL, 1)
TITLE_VIEWER_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_game_viewer_functions;
