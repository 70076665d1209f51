#include "title/fighters/lib/fighter_command_input.h"

#include "runtime/core/insn_helpers.h"
#include "title/fighters/lib/fighter_record.h"

namespace {

enum : guest_addr {
    CMD_CHARGE_TIME = 0, // u8
    CMD_ENTRY0 = 8,      // u16
    SLOT_STEP = 0,       // u8
    SLOT_WINDOW = 1,     // s8
    CMD_SLOT_COUNT = 2,  // u8
    SLOT_BUTTONS = 6,    // u16
};

void advance(guest_addr slot) { guest_lock_add8(slot + SLOT_STEP, 1); }
void reset(guest_addr slot) { guest_st8(slot + SLOT_STEP, 0); }

// The window counts down; its test is signed, after the decrement.
bool window_runs_out(guest_addr slot)
{
    const int8_t w = (int8_t)(guest_ld8(slot + SLOT_WINDOW) - 1);
    guest_st8(slot + SLOT_WINDOW, (uint8_t)w);
    return w <= 0;
}

void held_start(guest_addr f, guest_addr cmd, guest_addr slot, uint16_t word, bool store_facing)
{
    if ((word & guest_ld16(cmd + CMD_ENTRY0)) == 0) {
        reset(slot);
    } else {
        guest_st8(slot + SLOT_WINDOW, guest_ld8(cmd + CMD_CHARGE_TIME));
        if (store_facing)
            guest_st8(slot + CMD_SLOT_COUNT, guest_ld8(f + FR_FACING));
        advance(slot);
    }
    guest_cpu()->eax = 0;
}

void hold_wait(guest_addr cmd, guest_addr slot, uint16_t word)
{
    if (window_runs_out(slot))
        advance(slot);
    else if ((word & guest_ld16(cmd + CMD_ENTRY0)) == 0)
        reset(slot);
    guest_cpu()->eax = 0;
}

} // namespace

GUEST_FUNCTION(input_step_fail) { guest_cpu()->eax = 0; }

GUEST_FUNCTION(input_step_held_start)
{
    const guest_addr f = guest_arg32(0), cmd = guest_arg32(1), slot = guest_arg32(2);
    held_start(f, cmd, slot, guest_ld16(f + FR_INPUT_REL), true);
}

GUEST_FUNCTION(input_step_hold_wait)
{
    const guest_addr f = guest_arg32(0), cmd = guest_arg32(1), slot = guest_arg32(2);
    hold_wait(cmd, slot, guest_ld16(f + FR_INPUT_REL));
}

GUEST_FUNCTION(input_step_press_final)
{
    const guest_addr f = guest_arg32(0), cmd = guest_arg32(1), slot = guest_arg32(2);
    uint32_t al = 0;
    if (window_runs_out(slot))
        reset(slot);
    else
        al = (guest_ld16(f + FR_INPUT_REL_PRESSED) & guest_ld16(cmd + CMD_ENTRY0)) == guest_ld16(slot + SLOT_BUTTONS);
    guest_cpu()->eax = al;
}

GUEST_FUNCTION(input_step_held_start_w)
{
    const guest_addr f = guest_arg32(0), cmd = guest_arg32(1), slot = guest_arg32(2);
    const uint16_t word = (uint16_t)guest_arg32(3);
    held_start(f, cmd, slot, word, false);
}

GUEST_FUNCTION(input_step_hold_wait_w)
{
    const guest_addr cmd = guest_arg32(1), slot = guest_arg32(2);
    const uint16_t word = (uint16_t)guest_arg32(3);
    hold_wait(cmd, slot, word);
}

GUEST_MODULE_LIST(title_fighters_command_input_functions, "title/fighters/lib/fighter_command_input",
                  TITLE_FIGHTER_COMMAND_INPUT_FUNCTIONS);
