// The system menu: one state machine on GameState +0x03 whose state numbers
// reach their case through two tables of the title image (a byte per state
// 0-99 giving a case number, then the case's address). Three options: two
// sub-screens and leave; one sub-screen result hands the title to the
// console's system request.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"

enum : guest_addr {
    SYSMENU_STATE_CASES = 0x1EB874, // u8 case number by state 0-99
    SYSMENU_CASE_TABLE = 0x1EB844,  // 12 case addresses
    // The cases, by address.
    SYSMENU_FIRST_SETUP = 0x1EB5AE,
    SYSMENU_SETUP = 0x1EB5E0,
    SYSMENU_NOTHING = 0x1EB606,
    SYSMENU_MENU = 0x1EB609,
    SYSMENU_FADE_IDLE = 0x1EB67C,
    SYSMENU_CLEAR_WORDS = 0x1EB694,
    SYSMENU_SUB_SETUP = 0x1EB6CB,
    SYSMENU_FADE_WAIT = 0x1EB707,
    SYSMENU_SUB_RUN = 0x1EB724,
    SYSMENU_SUB_DONE = 0x1EB7AC,
    SYSMENU_LEAVE = 0x1EB7F5,
    SYSMENU_SYSTEM = 0x1EB830,
};

enum : uint32_t {
    SYSMENU_STATES = 100,
    SYSMENU_CASES = 12,
    SYSMENU_IDLE_FRAMES = 500,
};

#define TITLE_MENU_SYSTEM_FUNCTIONS(FN) FN(system_menu_step, CDECL, 0)
TITLE_MENU_SYSTEM_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_game_menu_system_functions;
