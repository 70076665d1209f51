// Step changes of the menus: starting a game on a main-menu confirm (the
// play kind's flags through the title's mode switch, six fresh fighter
// records), entering the play mode after the fade, restarting a mode's step
// behind a fade to black, and opening a panel screen.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"

enum : guest_addr {
    START_MODE_SWITCH = 0x15810, // 8 case addresses by play kind
    START_CANCEL_BYTE = 0x653960,
    START_FR_HUMAN = 0x4D0,
    START_FR_SIDE_BIT = 0x4DC,
    START_FR_NUMBER = 0x540,
};

// The mode switch's case bodies, by their address in the title's code.
enum : guest_addr {
    START_CASE_BLOCK_WRITE = 0x15689,
    START_CASE_TWO_PLAYER = 0x15693,
    START_CASE_SINGLE_TIMED = 0x156A6,
    START_CASE_TWO_PLAYER_TIMED = 0x156C5,
    START_CASE_CHALLENGE = 0x156F7,
    START_CASE_NONE = 0x15734,
};

enum : uint32_t {
    START_PLAY_TYPE = 96,
    START_KINDS = 8,
};

#define TITLE_MODE_START_FUNCTIONS(FN)         \
    FN(mode_start_on_confirm, CDECL, 0)        \
    FN(mode_start_after_fade, CDECL, 0)        \
    FN(mode_step_restart, CDECL, 0)            \
    FN(mode_step_restart_on_confirm, CDECL, 0) \
    FN(mode_panel_screen_begin, CDECL, 0)
TITLE_MODE_START_FUNCTIONS(GUEST_DECLARE)

// The record loop inside the start: its head (record in esi, number in bl)
// and its test (back to the head while bl is below 6).
#define TITLE_MODE_START_ENTRIES(FN)               \
    FN(mode_start_records_head, 0x15786, CDECL, 0) \
    FN(mode_start_records_test, 0x157A8, CDECL, 0)
TITLE_MODE_START_ENTRIES(GUEST_DECLARE_AT)

extern const GuestFunctionList title_game_mode_start_functions;
extern const GuestFunctionList title_game_mode_start_entries;
