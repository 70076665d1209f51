// Command records and the command matcher: a command check hands the
// fighter, a 16-byte command record and an 8-byte input-check slot to a
// matcher, which runs the step routine of the slot's step from its routine
// table; a completed command goes through the acceptance test (the record's
// flag word, the can-act test) and leaves its buttons in the slot. Computer
// control completes a command by requesting its id.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_library.h"

#define TITLE_FIGHTER_COMMAND_MATCH_FUNCTIONS(FN)                                                        \
    FN(fighter_match_command, CDECL, 3) /* (fighter, record, slot) al 1: completed */                    \
    FN(fighter_match_command_2, CDECL, 3)                                                                \
    FN(fighter_match_command_3, CDECL, 3)                                                                \
    FN(fighter_match_command_4, CDECL, 3)                                                                \
    FN(fighter_match_command_5, CDECL, 3)                                                                \
    FN(fighter_match_command_w, CDECL, 3)       /* steps get the held word (computer: +1218) */          \
    FN(input_command_accept, REGISTER, 1)       /* eax record, esi fighter, edi slot; [esp+4] buttons */ \
    FN(input_command_accept_timed, REGISTER, 1) /* eax record, ecx buttons, edx slot; [esp+4] fighter */ \
    FN(input_slot_random_window, CDECL, 2)      /* (fighter, slot) */                                    \
    FN(fighter_latch_command_buttons, CDECL, 2) /* (fighter, slot): button pair and row */
TITLE_FIGHTER_COMMAND_MATCH_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_command_match_functions;

// Layout of the command record and the input-check slot.
enum : guest_addr {
    CMD_COUNT = 0, // u16 (low byte: rotation visits, charge time)
    CMD_FLAGS = 2, // u16: byte +2 and byte +3 together
    CMD_FLAGS_HI = 3,
    CMD_ID = 4,         // u8
    CMD_ENTRIES = 8,    // u16 entry k at + 2 k
    SLOT_STEP = 0,      // u8
    SLOT_WINDOW = 1,    // s8
    CMD_SLOT_COUNT = 2, // u8
    SLOT_DIRECTION = 3, // u8: rotation direction index
    SLOT_SENSE = 4,     // s8
    SLOT_RESULT = 5,    // u8
    SLOT_BUTTONS = 6,   // u16
};

// The acceptance routines through the dispatch, with their registers set
// and the caller's esi and edi kept; al of the result.
uint32_t fighter_command_accept(guest_addr fighter, guest_addr record, guest_addr slot, uint16_t buttons);
uint32_t fighter_command_accept_timed(guest_addr fighter, guest_addr record, guest_addr slot, uint16_t buttons);
// 10 x L + add as a window byte, L the side's signed window byte.
uint8_t fighter_command_final_window(guest_addr fighter, uint32_t add);
