// The picture viewer of the extras menu: a selection grid, then the chosen
// picture full screen with next and previous, a zoom from 1.0 to 3.0 and a
// pan of the enlarged picture. A chain of routines in slot 1 of the extras
// sub-screen table; the picture is drawn by a screen callback.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"

inline constexpr guest_addr PICTURE_SLOT = 0x2E0A68;           // extras sub-screen table slot 1
inline constexpr guest_addr PICTURE_CURSOR_OBJECT = 0x3355C8;  // u32
inline constexpr guest_addr PICTURE_ENTRY = 0x3355CC;          // u8
inline constexpr guest_addr PICTURE_VIEW_OFFSET = 0x3355D0;    // 2 x f32
inline constexpr guest_addr PICTURE_PAN_TARGET = 0x3355D8;     // 2 x f32
inline constexpr guest_addr PICTURE_SCALE = 0x2E0B18;          // f32
inline constexpr guest_addr PICTURE_DISPLAY_RECORD = 0x2E0AC8; // 16 dwords
inline constexpr guest_addr PICTURE_CENTRE_X = 0x6538B0;       // f32
inline constexpr guest_addr PICTURE_CENTRE_Y = 0x6538B4;       // f32
inline constexpr guest_addr PICTURE_CHANGED = 0x6555DC;        // u8 := 1
inline constexpr guest_addr PICTURE_CHANGED_FRAMES = 0x6009DC; // u8 := 30
// Title constants (f32).
inline constexpr guest_addr PICTURE_ZOOM_STEP = 0x2C8170;
inline constexpr guest_addr PICTURE_PAN_SHARE = 0x2C8174;
inline constexpr guest_addr PICTURE_PAN_Y_UPPER = 0x2C8178;
inline constexpr guest_addr PICTURE_PAN_Y_LOWER = 0x2C817C;
inline constexpr guest_addr PICTURE_PAN_X_UPPER = 0x2C8180;
inline constexpr guest_addr PICTURE_PAN_X_LOWER = 0x2C8184;
inline constexpr guest_addr PICTURE_SPEED_PLUS = 0x2C8188;
inline constexpr guest_addr PICTURE_SPEED_MINUS = 0x2C818C;
inline constexpr guest_addr PICTURE_ZOOM_IN_LIMIT = 0x2C8190;
inline constexpr guest_addr PICTURE_ZOOM_OUT_LIMIT = 0x2C80A0;

enum : guest_addr {
    GS_PICTURE_NUMBER = 0x05,
    GRID_CURSOR_ON_LEAVE = 0x05, // cursor object bytes
    GRID_CURSOR_ENTRY = 0x06,
};

enum : uint32_t {
    PICTURE_TEXTURE = 0x918,
    PICTURE_REQUEST = 25,
    PICTURE_NEXT = 0x04,
    PICTURE_PREVIOUS = 0x80,
};

#define TITLE_SCREEN_PICTURE_FUNCTIONS(FN)                    \
    FN(mode_picture_begin, CDECL, 2) /* void (pad word, 0) */ \
    FN(mode_picture_select_begin, CDECL, 2)                   \
    FN(mode_picture_select_wait, CDECL, 2)                    \
    FN(mode_picture_select, CDECL, 2)                         \
    FN(mode_picture_exit, CDECL, 2)                           \
    FN(mode_picture_leave, CDECL, 2)                          \
    FN(mode_picture_load_wait, CDECL, 2)                      \
    FN(mode_picture_show_wait, CDECL, 2)                      \
    FN(mode_picture_browse, CDECL, 2)                         \
    FN(mode_picture_zoom_in, CDECL, 2)                        \
    FN(mode_picture_pan, CDECL, 2)                            \
    FN(mode_picture_zoom_out, CDECL, 2)                       \
    FN(mode_picture_close, CDECL, 2)                          \
    FN(mode_picture_draw, CDECL, 0) /* frame callback */
TITLE_SCREEN_PICTURE_FUNCTIONS(GUEST_DECLARE)

extern const GuestFunctionList title_game_screen_picture_functions;
