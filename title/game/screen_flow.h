// Small helpers shared by the menu screens and the match flow: game-state
// bytes, the fade to and from black between screens and the menu pad word.
#pragma once

#include <cstdint>

#include "runtime/core/dispatch.h"
#include "runtime/core/guest_mem.h"
#include "title/core/records.h"
#include "title/core/mode_screens.h"
#include "title/core/input_slots.h"

// Pad slot 0 words the menus read.
inline constexpr guest_addr PAD0_HELD = 0x600940;    // u16
inline constexpr guest_addr PAD0_PRESSED = 0x600944; // u16
inline constexpr guest_addr PAD0_REPEAT = 0x600950;  // u16

enum : uint32_t {
    FADE_IN = 0,
    FADE_OUT = 1,
    PAD_DIRECTIONS = 0x3C00,
    PAD_UP = 0x2000,
    PAD_DOWN = 0x1000,
    PAD_LEFT = 0x0800,
    PAD_RIGHT = 0x0400,
};

// Menu sounds; confirm is the input slots' SOUND_CONFIRM.
inline constexpr uint32_t SOUND_CURSOR = 1;
inline constexpr uint32_t SOUND_BACK = 3;
inline constexpr uint32_t SOUND_STEP = 4;
inline constexpr uint32_t SOUND_REFUSED = 5;

inline uint8_t screen_gs_ld8(guest_addr off) { return guest_ld8(game_state() + off); }
inline int8_t screen_gs_lds8(guest_addr off) { return (int8_t)guest_ld8(game_state() + off); }
inline uint16_t screen_gs_ld16(guest_addr off) { return guest_ld16(game_state() + off); }
inline void screen_gs_st8(guest_addr off, uint32_t v) { guest_st8(game_state() + off, (uint8_t)v); }
inline void screen_gs_st16(guest_addr off, uint32_t v) { guest_st16(game_state() + off, (uint16_t)v); }
inline void screen_gs_add8(guest_addr off, int32_t d) { screen_gs_st8(off, (uint32_t)(screen_gs_ld8(off) + d)); }

// The menus' pad word: pressed buttons of slot 0 with its repeated directions.
inline uint32_t screen_pad_word() { return (guest_ld16(PAD0_REPEAT) & PAD_DIRECTIONS) | guest_ld16(PAD0_PRESSED); }

void screen_flow_fade(uint32_t direction);    // 10 frames through black
bool screen_flow_fading();                    // fade_remaining is not 0
void screen_flow_sound(uint32_t n);           // sound_play_system(n)
bool screen_flow_confirm(bool with_sound);    // input_confirm_pressed(0, sound)
bool screen_flow_cancel();                    // input_cancel_pressed(0), sound 3 itself
void screen_flow_list_free(uint32_t list);    // object_list_free_all(list)
void screen_flow_panel_pair(uint32_t layout); // screen_panel_pair_spawn(layout)
void screen_flow_layout_c(uint32_t a, uint32_t b);
uint32_t screen_flow_cursor_step(uint32_t p, uint32_t v, uint32_t last); // mode_cursor_step
