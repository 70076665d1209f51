// The four input slots game code reads instead of pads: every frame the pad
// states are brought up to date and each slot is filled from its pad (pad k
// into slot k, or in a two-sided match each side's chosen pad into slots 0
// and 1 and the others behind them), with an auto-repeat word; and the menus'
// confirm, cancel and combination tests on top of them.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/platform.h"

inline constexpr guest_addr SLOTS = 0x600940;            // 4 InputSlots
inline constexpr guest_addr PAD_FLAGS = 0x600A00;        // 4 x {u8 usable, u8 connected, u8 0, -}
inline constexpr guest_addr SLOT_ASSIGN_MODE = 0x6555D0; // u8: 0 pad k -> slot k, 1 two-sided
inline constexpr guest_addr SIDE_PAD = 0x5F8EA0;         // u8 x 2: pad of side 0 / 1, 0xFF none
inline constexpr guest_addr PAD_STATES_POINTER = 0x5C9A08;

enum : uint32_t {
    SLOT_COUNT = 4,
    SLOT_SIZE = 24,
    // InputSlot.
    IS_HELD = 0x00,
    IS_PREVIOUS = 0x02,
    IS_PRESSED = 0x04,
    IS_RELEASED = 0x06,
    IS_STICK_X = 0x0C,
    IS_STICK_Y = 0x0E,
    IS_REPEAT = 0x10,
    IS_REPEAT_COUNT = 0x12,
    IS_PAD = 0x14,
    SLOT_CONFIRM = 0x8040,
    SLOT_CANCEL = 0x22,
    SLOT_REPEAT_FIRST = 36, // frames after a change until the first repeat
    SLOT_REPEAT_AGAIN = 30, // the counter restarts here: a repeat every 6 frames
    SOUND_CONFIRM = 2,
    SOUND_CANCEL = 3,
    SLOT_NO_PAD = 0xFF,
};

#define TITLE_INPUT_SLOTS_FUNCTIONS(FN)                                                            \
    FN(input_slot_fill, CDECL, 2)           /* void (pad, slot) */                                 \
    FN(input_slot_fill_alt, CDECL, 1)       /* void (n): pad n into slot n */                      \
    FN(input_slot_update, CDECL, 1)         /* void (InputSlot*): the auto-repeat */               \
    FN(input_confirm_mask, CDECL, 0)        /* ax = 0x8040 */                                      \
    FN(input_confirm_pressed_any, CDECL, 0) /* int: slot 0 or 1 pressed confirm (sound 2) */       \
    FN(input_confirm_test_any, CDECL, 0)    /* int: the same, silent */                            \
    FN(input_confirm_pressed, CDECL, 2)     /* int (ignored, sound): slot 0 pressed confirm */     \
    FN(input_combo_test, CDECL, 1)          /* int (mask): a slot newly holds a bit of mask */     \
    FN(input_cancel_pressed_any, CDECL, 0)  /* int: slot 0 or 1 pressed cancel (sound 3) */        \
    FN(input_cancel_pressed, CDECL, 1)      /* int (s8 slot): the slot pressed cancel (sound 3) */ \
    FN(input_pads_refresh, CDECL, 0)        /* void (void): pad states, flags and slots */
TITLE_INPUT_SLOTS_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_core_input_slots_functions;

// The slot word of a pad state's held word and its "seen" byte (+0x01).
uint16_t input_slot_word(uint32_t held, uint8_t seen);
