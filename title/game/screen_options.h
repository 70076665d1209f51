// Two option sub-screens: the screen position page (two float offsets moved
// by the pad within their bounds, a reset and a leave) and the points banking
// screen that closes a stretch of play and runs the save steps.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"
#include "title/core/main_loop.h"

inline constexpr guest_addr VIEWPORT_IN_USE = 0x6009C0;      // x, y, w, h (u32), min/max depth (f32)
inline constexpr guest_addr VIEWPORT_DEFAULT = 0x6554E0;     // same layout
inline constexpr guest_addr ADJUST_COPY_18 = 0x335478;       // mode block +0x18 at set-up
inline constexpr guest_addr ADJUST_COPY_10 = 0x33547C;       // mode block +0x10
inline constexpr guest_addr ADJUST_COPY_14 = 0x335480;       // mode block +0x14
inline constexpr guest_addr ADJUST_STEP = 0x2C80A0;          // f32 title data
inline constexpr guest_addr ADJUST_UPPER = 0x2C80A4;         // f32 title data
inline constexpr guest_addr ADJUST_LOWER = 0x2C80A8;         // f32 title data
inline constexpr guest_addr ADJUST_SWITCH = 0x16C58;         // 5 case addresses
inline constexpr guest_addr POINTS_EARNED = 0x5F91C8;        // u32
inline constexpr guest_addr POINTS_EARNED_2 = 0x5F91CC;      // u32
inline constexpr guest_addr POINTS_SHEET_BYTE = 0x5F91D9;    // u8: 0 before banking, 0xFF after
inline constexpr guest_addr MODE_BLOCK_SAVE_BYTE = 0x6538A5; // u8: 1 = save screen wanted
inline constexpr guest_addr POINTS_BANK_SWITCH = 0x16444;    // 6 case addresses

enum : guest_addr {
    // Case bodies of the position page.
    ADJUST_SETUP = 0x16A6E,
    ADJUST_HOLD = 0x16AE1,
    ADJUST_CURSOR = 0x16B1C,
    ADJUST_ACTION = 0x16B76,
    ADJUST_LEAVE = 0x16C4C,
    // Case bodies of the banking screen.
    BANK_START = 0x162BD,
    BANK_AFTER_FADE = 0x16352,
    BANK_WAIT = 0x1638A,
    BANK_SAVE = 0x163C3,
    BANK_LATE = 0x163FD,
    BANK_END = 0x16413,
    // Mode block words.
    MODE_BLOCK_10 = 0x10,
    MODE_BLOCK_14 = 0x14,
    MODE_BLOCK_18 = 0x18,
    // Game-state bytes of these screens.
    GS_PAGE_STATE = 0x05,
    GS_BANK_STEP = 0x06,
    GS_CURSOR_WORD = 0x08,
    GS_HOLD_WORD = 0x0E,
    GS_BYTE_70 = 0x70,
};

enum : uint32_t {
    ADJUST_STATES = 5,
    ADJUST_HOLD_FRAMES = 8,
    BANK_STEPS = 6,
    BANK_WAIT_MS = 1500,
    SAVE_DONE = 100,
    SAVE_SYSTEM = 102,
    RENDER_STATE_VIEWPORT = 0x18,
};

#define TITLE_SCREEN_OPTIONS_FUNCTIONS(FN)                         \
    FN(mode_screen_adjust_frame, CDECL, 1) /* void (mode block) */ \
    FN(mode_screen_offset_step, CDECL, 0)  /* void (void) */       \
    FN(mode_points_bank_frame, CDECL, 0)   /* void (void) */
TITLE_SCREEN_OPTIONS_FUNCTIONS(GUEST_DECLARE)

// Resumption points inside the two routines (same arguments as their routine).
#define TITLE_SCREEN_OPTIONS_AT_FUNCTIONS(FN)                                        \
    FN(mode_screen_adjust_return, 0x16ADA, CDECL, 1)       /* the return sequence */ \
    FN(mode_screen_adjust_cancel_test, 0x16B54, CDECL, 1)  /* cancel: state 4 */     \
    FN(mode_screen_adjust_leave_store, 0x16B6B, CDECL, 1)  /* state 4, return */     \
    FN(mode_screen_adjust_leave_return, 0x16B6C, CDECL, 1) /* return */              \
    FN(mode_points_bank_end, 0x1641C, CDECL, 0)            /* +4 := 4, +5 .. +7 := 0 */
TITLE_SCREEN_OPTIONS_AT_FUNCTIONS(GUEST_DECLARE_AT)

extern const GuestFunctionList title_game_screen_options_functions;
extern const GuestFunctionList title_game_screen_options_at_functions;
