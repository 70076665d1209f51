// The extras menu (four entries: the shop, the picture viewer, a third
// sub-screen of its table and the exit; leaving runs the save screen) and
// the progress picture screen, one of its sub-screens.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"

inline constexpr guest_addr EXTRAS_SUB_SCREENS = 0x2E0A64; // 4 x u32 routine addresses
inline constexpr guest_addr SHOP_VISITS = 0x335490;        // u32
inline constexpr guest_addr EXTRAS_SWITCH = 0x1704C;       // 8 case addresses
inline constexpr guest_addr EXTRAS_LEAVE_SWITCH = 0x1706C; // 5 case addresses
inline constexpr guest_addr PROGRESS_SWITCH = 0x18450;     // 4 case addresses
inline constexpr guest_addr PROGRESS_PICTURE = 0x3354D0;   // u32, the picture display object
inline constexpr guest_addr CURRENT_LEVEL = 0x5F91AA;      // u8 0-7
inline constexpr guest_addr EXTRAS_MENU_SPAWNERS[4] = {0x2C930, 0x2CA30, 0x2CC90, 0x2C7D0};
inline constexpr guest_addr PROGRESS_PICTURE_SPAWN = 0x2D510;
inline constexpr guest_addr PROGRESS_SECOND_SPAWN = 0x2DD20;

enum : guest_addr {
    EXTRAS_ENTRY = 0x16D25,
    EXTRAS_BUILD = 0x16D75,
    EXTRAS_INPUT = 0x16DCD,
    EXTRAS_LEAVE_WAIT = 0x16E47,
    EXTRAS_SUB_WAIT = 0x16E71,
    EXTRAS_SUB_RUN = 0x16E88,
    EXTRAS_LEAVE_RUN = 0x16E9A,
    EXTRAS_LEAVE_START = 0x16EAE,
    EXTRAS_LEAVE_FADE = 0x16F71,
    EXTRAS_LEAVE_CLEAR = 0x16F88,
    EXTRAS_LEAVE_SAVE = 0x16FA5,
    EXTRAS_LEAVE_END = 0x16FE2,
    PROGRESS_SETUP = 0x18359,
    PROGRESS_FADE_IN = 0x183A5,
    PROGRESS_INPUT = 0x183BB,
    PROGRESS_END = 0x18430,
    // Picture object bytes.
    PICTURE_PROGRESS = 0x05,
    PICTURE_MODE = 0x23,
};

enum : uint32_t {
    EXTRAS_STATES = 8,
    EXTRAS_LEAVE_STEPS = 5,
    EXTRAS_ENTRIES = 4,
    EXTRAS_EXIT = 3,
    PROGRESS_STATES = 4,
    PICTURE_FINISHED = 7,
};

#define TITLE_SCREEN_EXTRAS_FUNCTIONS(FN)                      \
    FN(mode_extras_menu_frame, CDECL, 0)     /* void (void) */ \
    FN(mode_progress_screen_frame, CDECL, 2) /* void (pad word, 0) */
TITLE_SCREEN_EXTRAS_FUNCTIONS(GUEST_DECLARE)

#define TITLE_SCREEN_EXTRAS_AT_FUNCTIONS(FN)                                         \
    FN(mode_extras_leave_clear, 0x16F88, CDECL, 0)    /* leave step: clear, clock */ \
    FN(mode_extras_menu_return, 0x16FE0, CDECL, 0)    /* the return sequence */      \
    FN(mode_progress_screen_input, 0x183BB, CDECL, 2) /* the input body */
TITLE_SCREEN_EXTRAS_AT_FUNCTIONS(GUEST_DECLARE_AT)

extern const GuestFunctionList title_game_screen_extras_functions;
extern const GuestFunctionList title_game_screen_extras_at_functions;
