// The unlock shop screen: the four stocked slots on a carousel of three
// visible positions and an exit, a yes/no dialog and the payment from the
// saved points total. A chain of routines in slot 0 of the extras menu's
// sub-screen table, each moving it on by rewriting the slot.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"

inline constexpr guest_addr SHOP_SLOT = 0x2E0A64;    // the extras sub-screen table's slot 0
inline constexpr guest_addr POINTS_TOTAL = 0x676422; // u16, 0-9999
inline constexpr guest_addr SHOP_SPAWN_BACKGROUND = 0x2EEA0;
inline constexpr guest_addr SHOP_SPAWN_SCALED = 0x2E680;
inline constexpr guest_addr SHOP_SPAWN_SLOT0 = 0x2EEC0;    // (kind, item, price)
inline constexpr guest_addr SHOP_SPAWN_POSITION = 0x2F2C0; // (position, item, price entry)
inline constexpr guest_addr SHOP_SPAWN_CAPTION = 0x2EE10;
inline constexpr guest_addr SHOP_SPAWN_DIALOG = 0x2ECA0;
inline constexpr guest_addr SHOP_SPAWN_CURSOR = 0x2ED80;
inline constexpr guest_addr SHOP_SPAWN_PAID = 0x2E780;
inline constexpr guest_addr SHOP_SPAWN_SOLD = 0x2EE40; // (slot)

enum : guest_addr {
    GS_SHOP_STATE = 0x05,
    CAPTION_MODE = 0x23,  // caption object byte
    DIALOG_OPEN = 0x04,   // dialog object bytes
    DIALOG_ANSWER = 0x05, // 0 = yes
    DIALOG_SOUND = 0xDC,  // dword: non-zero, a no sounds 2
    CURSOR_PULSE_TIME = 0x1E,
};

enum : uint32_t {
    SHOP_BROWSING = 2,
    SHOP_TURN_FORWARD = 3,
    SHOP_TURN_BACKWARD = 4,
    CAROUSEL_FORWARD = 0,
    CAROUSEL_BACKWARD = 1,
    CAROUSEL_TO_EXIT = 2,
    CAROUSEL_FROM_EXIT = 3,
    SOUND_PAID = 42,
};

enum ShopCaption : uint8_t {
    CAPTION_FIGHTER = 0,
    CAPTION_SET_B = 1,
    CAPTION_LEVEL = 2,
    CAPTION_ASK = 3,
    CAPTION_BOUGHT = 4,
    CAPTION_TOO_DEAR = 5,
    CAPTION_EXIT_EMPTY = 6,
    CAPTION_EXIT = 7,
    CAPTION_FLAGGED = 8,
};

#define TITLE_SHOP_SCREEN_FUNCTIONS(FN)                                              \
    FN(mode_shop_begin, CDECL, 2) /* void (pad word, 0) */                           \
    FN(mode_shop_fade_wait, CDECL, 2)                                                \
    FN(mode_shop_browse, CDECL, 2)                                                   \
    FN(mode_shop_settle, CDECL, 2)                                                   \
    FN(mode_shop_purchase, CDECL, 2)                                                 \
    FN(mode_shop_leave, CDECL, 2)                                                    \
    FN(mode_shop_carousel_step, CDECL, 2)     /* int (mode, sound), record in ebx */ \
    FN(mode_shop_caption_update, REGISTER, 0) /* record in eax */
TITLE_SHOP_SCREEN_FUNCTIONS(GUEST_DECLARE)

extern const GuestFunctionList title_game_shop_screen_functions;
