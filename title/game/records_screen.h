// The records screen: a menu of three record pages and an exit; inside a
// page the sub-pages turn left and right with an 11-frame slide. A chain of
// routines in slot 8 of the main-menu item table.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"

inline constexpr guest_addr RECORDS_SLOT = 0x2E09E0;           // slot 8 of the main-menu item table
inline constexpr guest_addr RECORDS_CHOSEN_PAGE = 0x3354D8;    // u8, sub-page of the last move
inline constexpr guest_addr RECORDS_TOTALS = 0x3354E0;         // 59 x u32
inline constexpr guest_addr RECORDS_GRAPHICS_SET_B = 0x5E96F4; // u32
inline constexpr guest_addr RECORDS_MENU_SPAWN = 0x2FF50;
inline constexpr guest_addr RECORDS_RANKING_SPAWN = 0x31370; // (totals table)
inline constexpr guest_addr RECORDS_PAGE_SPAWN_A = 0x31EA0;
inline constexpr guest_addr RECORDS_PAGE_SPAWN_B = 0x32600;
inline constexpr guest_addr RECORDS_PAGE_SPAWN_C = 0x326D0; // (graphics set, layout kind)

enum : guest_addr {
    GS_RECORDS_STATE = 0x03,
    GS_RECORDS_CURSOR = 0x04,
    GS_RECORDS_PAGE_STATE = 0x05,
    GS_RECORDS_SUB_PAGE = 0x06,
    GS_RECORDS_SLIDE_DIR = 0x07,
    GS_RECORDS_SLIDE_WORD = 0x0E,
};

enum : uint32_t {
    RECORDS_SLOT_INDEX = 8,
    RECORDS_EXIT = 3,
    RECORDS_SLIDE_FRAMES = 11,
    RECORDS_LIMIT = 17,
    RECORDS_LIMIT_TOTALS = 53,
    RECORDS_FIGHTERS = 59,
};

#define TITLE_RECORDS_SCREEN_FUNCTIONS(FN) \
    FN(mode_records_begin, CDECL, 0)       \
    FN(mode_records_menu_begin, CDECL, 0)  \
    FN(mode_records_menu_frame, CDECL, 0)  \
    FN(mode_records_page_begin, CDECL, 0)  \
    FN(mode_records_page_frame, CDECL, 0)  \
    FN(mode_records_page_slide, CDECL, 0)  \
    FN(mode_records_menu_return, CDECL, 0) \
    FN(mode_records_leave, CDECL, 0)
TITLE_RECORDS_SCREEN_FUNCTIONS(GUEST_DECLARE)

// The page frame after its sub-page limit was chosen (the limit in esi), and
// the slot write that ends the leave.
#define TITLE_RECORDS_SCREEN_AT_FUNCTIONS(FN)              \
    FN(mode_records_page_frame_limited, 0x18565, CDECL, 0) \
    FN(mode_records_leave_slot, 0x184B9, CDECL, 0)
TITLE_RECORDS_SCREEN_AT_FUNCTIONS(GUEST_DECLARE_AT)

extern const GuestFunctionList title_game_records_screen_functions;
extern const GuestFunctionList title_game_records_screen_at_functions;
