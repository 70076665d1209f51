// The main menu: the menu scene's two-frame set-up (scene, panels, fade in,
// then the music) and the nine-item menu with its own pad-presence pause.
// A confirm or cancel goes on to the game start; leaving returns the title
// to mode 1, sub-mode 7.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"

inline constexpr guest_addr MENU_OTHER_GROUP_A = 0x2E0A3D; // s8 by cursor 0-4: the item in the other group
inline constexpr guest_addr MENU_OTHER_GROUP_B = 0x2E0A33; // s8 by cursor 5-8 (table base for the cursor)
inline constexpr guest_addr MENU_PAD_PRESENCE = 0x600A00;  // 4 bytes a pad; 1 = usable
inline constexpr guest_addr MENU_SLOT0_PAD = 0x600954;     // u32 pad number of input slot 0
inline constexpr guest_addr MENU_CLEAR_A = 0x653960;

enum : uint32_t {
    MENU_ITEMS = 9,
    MENU_FIRST_GROUP = 5, // items 0-4; 5-8 the second group
    MENU_ENTRY_DELAY = 8,
    MENU_MOVE_DELAY = 4,
    MENU_MUSIC_TRACK = 0x1C,
    MENU_LEFT_PLAY_TYPE = 0x40,
};

#define TITLE_MENU_MAIN_FUNCTIONS(FN)   \
    FN(mode_menu_scene_begin, CDECL, 0) \
    FN(mode_main_menu_frame, CDECL, 0)
TITLE_MENU_MAIN_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_game_menu_main_functions;

// 1 when at most one of the four pads is usable.
uint32_t menu_pads_fewer_than_two();
// One input frame's cursor move (pressed word p, cursor c); *moves counts
// the directions taken (a sound each, and the delay).
int32_t menu_main_cursor(uint32_t p, int32_t c, uint32_t* moves);
