// The controller-removal pause: four gates around mode steps. When the pad
// of a playing player becomes unusable the mode stops, shows the layout
// message callbacks and waits for that player's resume button; the gates
// differ only in the body they run while no pause is in force.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"
#include "title/game/fade_screen.h"

inline constexpr guest_addr PAD_PAUSE_OWNER = 0x653958;  // u8: 0, 1 (slot 0's player) or 2
inline constexpr guest_addr PAD_PAUSE_FREEZE = 0x65688C; // u8: +1 / +2 per start, 0 on resume
inline constexpr guest_addr PAD_PAUSE_EVENTS = 0x5FA2AC; // u32
inline constexpr guest_addr PLAYER_FIRST = 0x5F8EA0;     // u8, 0xFF none
inline constexpr guest_addr PLAYER_SECOND = 0x5F8EA1;    // u8, 0xFF none
inline constexpr guest_addr SLOT0_PAD = 0x600954;        // u32
inline constexpr guest_addr SLOT1_PAD = 0x60096C;        // u32
inline constexpr guest_addr SLOT0_PRESSED = 0x600944;    // u16
inline constexpr guest_addr SLOT1_PRESSED = 0x60095C;    // u16
inline constexpr guest_addr PAD_STATUS = 0x600A00;       // 4 bytes a pad, first 1 while usable
inline constexpr guest_addr GATE_STEP_TABLE = 0x2EBD44;  // u32 routines by GameState +0x04
inline constexpr guest_addr LAYOUT_DRAW_A = 0x1E6BF0;
inline constexpr guest_addr LAYOUT_DRAW_B = 0x1E6B40;

enum : guest_addr {
    GS_SELECT_DONE = 0xA2,
};

enum : uint32_t {
    PLAYER_NONE = 0xFF,
    RESUME_BUTTON = 0x8000,
    GATE_STEPS_UNGATED = 2,
};

#define TITLE_MATCH_PAUSE_GATES_FUNCTIONS(FN) \
    FN(pad_pause_gate_draw, CDECL, 0)         \
    FN(pad_pause_gate_select, CDECL, 0)       \
    FN(pad_pause_gate_substate, CDECL, 0)     \
    FN(pad_pause_gate_steps, CDECL, 0)
TITLE_MATCH_PAUSE_GATES_FUNCTIONS(GUEST_DECLARE)

extern const GuestFunctionList title_game_match_pause_gates_functions;
