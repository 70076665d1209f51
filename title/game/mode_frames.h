// The mode frame bodies (a screen's current sub-state or step routine from a
// routine table of the title image, its two object lists and its draw pass),
// the pad action blocks of the two sides, the main-menu handler table with
// its pause gate, the menus' cursor steppers and pad reader, and the four
// phase words of the battle HUD.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"
#include "title/game/fight_frame.h"
#include "title/game/match_pause_gates.h"

inline constexpr guest_addr FRAMES_TABLE_E = 0x2E0948; // 3 sub-state routines
inline constexpr guest_addr FRAMES_TABLE_A = 0x2E0954; // 3 sub-state routines
inline constexpr guest_addr FRAMES_TABLE_B = 0x2E0960; // 4 countdown steps
inline constexpr guest_addr FRAMES_ITEM_TABLE = 0x2E09C0;
inline constexpr guest_addr FRAMES_BUTTON_MASKS = 0x2E0970; // 8 x u16
inline constexpr guest_addr FRAMES_ACTIONS = 0x2E0980;      // u16 by action number
inline constexpr guest_addr FRAMES_BUTTON_MAP = 0x6538C0;   // 8 x u16 action numbers, 16 bytes a side
inline constexpr guest_addr FRAMES_MASKED = 0x335458;       // 8 x u16, 16 bytes a side
inline constexpr guest_addr FRAMES_DELAY = 0x335484;        // u32: one idle frame after every fade
inline constexpr guest_addr FRAMES_PAD_STATES = 0x600A00;   // 4 bytes a port; 1 = pad usable
inline constexpr guest_addr FRAMES_PAD_SLOTS = 0x600940;    // 24 bytes a slot
inline constexpr guest_addr FRAMES_SHARED_BLOCK_0 = 0x5E9720;
inline constexpr guest_addr FRAMES_SHARED_BLOCK_1 = 0x5E9738;
inline constexpr guest_addr HUD_PHASE_A = 0x653928; // u16 phases: +4096, +2048, +1024, +512 a fight frame
inline constexpr guest_addr HUD_PHASE_B = 0x5CACC4;
inline constexpr guest_addr HUD_PHASE_C = 0x6537C8;
inline constexpr guest_addr HUD_PHASE_D = 0x6009AC;
// Routines handed to frame_callback_add.
inline constexpr guest_addr DRAW_PASS_SCREEN = 0x35C10;
inline constexpr guest_addr DRAW_PASS_SCREEN_B = 0x35CE0;

// Pad slot words and the pad action block (FighterRecord +0x4F0).
inline constexpr guest_addr FRAMES_SLOT_SIZE = 24;
inline constexpr guest_addr FRAMES_SLOT_HELD = 0x00;
inline constexpr guest_addr FRAMES_SLOT_PRESSED = 0x04;
inline constexpr guest_addr FRAMES_SLOT_REPEAT = 0x10;
inline constexpr guest_addr FRAMES_SLOT_PORT = 0x14;
inline constexpr guest_addr FRAMES_FR_PAD_ACTIONS = 0x4F0;
inline constexpr guest_addr FRAMES_PA_CURRENT = 0x00;
inline constexpr guest_addr FRAMES_PA_PREVIOUS = 0x02;
inline constexpr guest_addr FRAMES_PA_PRESSED = 0x04;
inline constexpr guest_addr FRAMES_PA_RELEASED = 0x06;
inline constexpr guest_addr FRAMES_PA_SIZE = 24;

enum : uint32_t {
    FRAMES_PAD_DIRECTIONS = 0x3C00,
    FRAMES_PAD_UP = 0x2000,
    FRAMES_PAD_DOWN = 0x1000,
    FRAMES_PAD_PASS_THROUGH = 0xBC02, // pad bits that reach the action word unmapped
    FRAMES_PAD_RESUME = 0x8000,
    FRAMES_SOUND_CURSOR = 1,
    FRAMES_BUTTONS = 8,
};

#define TITLE_MODE_FRAMES_FUNCTIONS(FN)       \
    FN(mode_run_substate_e, CDECL, 0)         \
    FN(mode_run_substate_a, CDECL, 0)         \
    FN(hud_start_match_set, CDECL, 0)         \
    FN(hud_phase_counters_step, CDECL, 0)     \
    FN(mode_run_substate_b, CDECL, 0)         \
    FN(match_input_block_derive, REGISTER, 0) \
    FN(match_share_input_block, CDECL, 0)     \
    FN(mode_handler_table_set, CDECL, 2)      \
    FN(mode_handler_table_call, CDECL, 0)     \
    FN(mode_pause_gate, CDECL, 0)             \
    FN(mode_cursor_step, CDECL, 3)            \
    FN(mode_cursor_step_clamped, CDECL, 3)    \
    FN(mode_read_pads, CDECL, 2)
TITLE_MODE_FRAMES_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_game_mode_frames_functions;

// The menus' pad bits of a player mask: held words (kind non-zero) or the
// pressed words with the repeat's direction bits (kind 0).
uint32_t mode_pad_bits(uint32_t mask, uint32_t kind);

// Calls entry index of a routine table of count entries; an index outside
// the table calls nothing (reported).
void mode_table_call(guest_addr table, uint32_t count, int32_t index);
