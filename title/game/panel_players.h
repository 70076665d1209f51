// The player panels beside a match: the join prompt of a free side, the
// continue countdown of a beaten player, and the game-over message.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"
#include "title/game/panel_fields.h"

inline constexpr guest_addr PANEL_STATE_ROUTINES = 0x2EBE28; // five routines by panel state (title data)
inline constexpr guest_addr PANEL_SUB_ROUTINES = 0x2EBE3C;   // by sub-state (title data)
inline constexpr guest_addr PANEL_FREEZE = 0x65688C;         // u8 set while the game is paused
inline constexpr guest_addr PANEL_SCREEN_OFFSET = 0x5E96F8;  // f32 vertical screen offset
inline constexpr guest_addr PANEL_OFFSET_REST = 0x2C7B70;    // f32 (title data)
inline constexpr guest_addr PANEL_TEXT_JOIN = 0x2CFC90;
inline constexpr guest_addr PANEL_TEXT_ALT = 0x2CFCA4;
inline constexpr guest_addr PANEL_TEXT_COUNT = 0x2CFCB4;
inline constexpr guest_addr PANEL_TEXT_GAME_OVER = 0x2CFCC4;
inline constexpr guest_addr PANEL_DEFEAT_WORDS = 0x5F9184; // u32 x 4

enum : uint32_t {
    PANEL_STATES = 5,
    PANEL_JOIN_POINTS = 100,
    PANEL_BLINK_FRAMES = 40,
    PANEL_CONTINUE_COUNT = 10,
    PANEL_COUNT_FRAMES = 120,
    PANEL_CONTINUES_MAX = 9,
};

enum : uint8_t {
    PANEL_JOIN = 0,
    PANEL_PLAYING = 1,
    PANEL_CONTINUE = 2,
    PANEL_NAME_ENTRY = 3,
    PANEL_GAME_OVER = 4,
};

#define TITLE_PANEL_FUNCTIONS(FN)                      \
    FN(match_player_panels_run, CDECL, 0)              \
    FN(match_player_join_prompt, CDECL, 1)             \
    FN(match_player_join, REGISTER, 0) /* eax block */ \
    FN(match_player_defeated, CDECL, 1)                \
    FN(match_player_continue_step, CDECL, 1)           \
    FN(match_player_game_over_step, CDECL, 1)          \
    FN(match_player_substate_run, CDECL, 1)            \
    FN(match_init_fighter_extra, CDECL, 1)
TITLE_PANEL_FUNCTIONS(GUEST_DECLARE)

// The second entry of match_init_fighter_extra: eax = block, ecx = 0, the
// clearing from +0x564 on.
#define TITLE_PANEL_AT_FUNCTIONS(FN) FN(match_init_fighter_extra_tail, 0x4D88F, REGISTER, 0)
TITLE_PANEL_AT_FUNCTIONS(GUEST_DECLARE_AT)

extern const GuestFunctionList title_game_panel_functions;
extern const GuestFunctionList title_game_panel_at_functions;
