#include "title/fighters/lib/fighter_command_steps.h"

#include "title/fighters/lib/fighter_command_match.h"
#include "title/fighters/lib/fighter_record.h"

namespace {

inline constexpr guest_addr DIRECTION_NIBBLES = 0x2EE774; // u8 x 4

enum : uint32_t {
    DIRECTIONS = 0x3C00,
    SEQUENCE_INPUTS = 0x3F60,
    FLAG_DIRECTIONS_ONLY = 0x80, // record byte +2
    FLAG_NO_TIMING = 0x0040,     // flag word
    FLAG_SPLIT_BUTTONS = 0x8000, // flag word
    RELEASE_RETRY_WINDOW = 10,
};

struct Args {
    guest_addr f, cmd, slot;
};

Args args3() { return {guest_arg32(0), guest_arg32(1), guest_arg32(2)}; }

uint16_t entry(guest_addr cmd, uint32_t k) { return guest_ld16(cmd + CMD_ENTRIES + 2 * k); }
uint8_t count(guest_addr slot) { return guest_ld8(slot + CMD_SLOT_COUNT); }
void set_step(guest_addr slot, uint8_t s) { guest_st8(slot + SLOT_STEP, s); }
void next_step(guest_addr slot) { set_step(slot, (uint8_t)(guest_ld8(slot + SLOT_STEP) + 1)); }
void random_window(const Args& a) { guest_call_cdecl(gfn::input_slot_random_window, {a.f, a.slot}); }
void final_window(const Args& a, uint32_t add)
{
    guest_st8(a.slot + SLOT_WINDOW, fighter_command_final_window(a.f, add));
}
uint32_t run(GuestEntry e, const Args& a) { return guest_call_cdecl(e, {a.f, a.cmd, a.slot}) & 0xFF; }
uint16_t rel(guest_addr f) { return guest_ld16(f + FR_INPUT_REL); }

// The window counts down; at 0 or below the slot starts over.
bool window_runs_out(guest_addr slot)
{
    const int8_t w = (int8_t)(guest_ld8(slot + SLOT_WINDOW) - 1);
    guest_st8(slot + SLOT_WINDOW, (uint8_t)w);
    if (w > 0)
        return false;
    set_step(slot, 0);
    return true;
}

// Direction index of one held direction: up, forward, down, back.
int direction_index(uint16_t d)
{
    switch (d) {
    case INPUT_UP:
        return 0;
    case INPUT_FORWARD:
        return 1;
    case INPUT_DOWN:
        return 2;
    case INPUT_BACK:
        return 3;
    default:
        return -1;
    }
}

uint8_t nibble(uint32_t index) { return guest_ld8(DIRECTION_NIBBLES + (index & 3)); }

uint32_t sequence_start(uint16_t masked)
{
    const Args a = args3();
    guest_st8(a.slot + CMD_SLOT_COUNT, 0);
    if (masked == entry(a.cmd, 0)) {
        random_window(a);
        set_step(a.slot, 1);
        guest_st8(a.slot + CMD_SLOT_COUNT, 1);
    }
    return 0;
}

// The entry matched: one more, and whether the sequence is complete.
bool sequence_advance(const Args& a)
{
    random_window(a);
    const uint8_t n = (uint8_t)(count(a.slot) + 1);
    guest_st8(a.slot + CMD_SLOT_COUNT, n);
    return n == guest_ld16(a.cmd + CMD_COUNT);
}

uint32_t button_step(const Args& a, uint16_t hit, uint16_t want)
{
    if (hit == 0)
        return 0;
    const uint16_t flags = guest_ld16(a.cmd + CMD_FLAGS);
    if ((flags & FLAG_SPLIT_BUTTONS) == 0)
        return (flags & FLAG_NO_TIMING) != 0 ? fighter_command_accept(a.f, a.cmd, a.slot, hit)
                                             : fighter_command_accept_timed(a.f, a.cmd, a.slot, hit);
    if (hit == want)
        return fighter_command_accept_timed(a.f, a.cmd, a.slot, hit);
    next_step(a.slot);
    return 0;
}

} // namespace

FLIB_RESULT_FUNCTION(input_step_dir_seq_start) { return sequence_start(rel(guest_arg32(0)) & DIRECTIONS); }

FLIB_RESULT_FUNCTION(input_step_dir_seq_next)
{
    const Args a = args3();
    if (window_runs_out(a.slot))
        return 0;
    if ((rel(a.f) & DIRECTIONS) != entry(a.cmd, count(a.slot)) || !sequence_advance(a))
        return 0;
    if ((guest_ld8(a.cmd + CMD_FLAGS) & FLAG_DIRECTIONS_ONLY) != 0) {
        return fighter_command_accept(a.f, a.cmd, a.slot, rel(a.f));
    }
    set_step(a.slot, 2);
    final_window(a, 15);
    return run(gfn::input_step_button_change, a);
}

FLIB_RESULT_FUNCTION(input_step_press_seq_start)
{
    sequence_start(guest_ld16(guest_arg32(0) + FR_INPUT_REL_PRESSED) & SEQUENCE_INPUTS);
    return 0;
}

FLIB_RESULT_FUNCTION(input_step_press_seq_next)
{
    const Args a = args3();
    if (window_runs_out(a.slot))
        return 0;
    if ((guest_ld16(a.f + FR_INPUT_REL_PRESSED) & SEQUENCE_INPUTS) != entry(a.cmd, count(a.slot)) ||
        !sequence_advance(a))
        return 0;
    set_step(a.slot, 2);
    final_window(a, 15);
    return 0;
}

FLIB_RESULT_FUNCTION(input_step_press_start)
{
    const Args a = args3();
    const uint16_t hit = guest_ld16(a.f + FR_INPUT_REL_PRESSED) & entry(a.cmd, 0);
    if (hit == 0) {
        set_step(a.slot, 0);
        return 0;
    }
    guest_st16(a.slot + SLOT_BUTTONS, hit);
    guest_st8(a.slot + CMD_SLOT_COUNT, 1);
    next_step(a.slot);
    guest_st8(a.slot + SLOT_WINDOW, guest_ld8(a.cmd + CMD_FLAGS));
    if (guest_ld16(a.cmd + CMD_COUNT) != 1)
        return 0;
    // A one-press command completes on the press.
    set_step(a.slot, 2);
    final_window(a, 13);
    if ((int8_t)guest_ld8(a.slot + SLOT_WINDOW) <= 0) {
        set_step(a.slot, 0);
        return 0;
    }
    return 1;
}

FLIB_RESULT_FUNCTION(input_step_press_next)
{
    const Args a = args3();
    if (window_runs_out(a.slot))
        return 0;
    const uint16_t hit = guest_ld16(a.f + FR_INPUT_REL_PRESSED) & entry(a.cmd, 0);
    if (hit == 0 || hit != guest_ld16(a.slot + SLOT_BUTTONS))
        return 0;
    const uint8_t n = (uint8_t)(count(a.slot) + 1);
    guest_st8(a.slot + CMD_SLOT_COUNT, n);
    guest_st8(a.slot + SLOT_WINDOW, guest_ld8(a.cmd + CMD_FLAGS));
    if (n != guest_ld16(a.cmd + CMD_COUNT))
        return 0;
    set_step(a.slot, 2);
    final_window(a, 14);
    return run(gfn::input_step_press_final, a);
}

FLIB_RESULT_FUNCTION(input_step_rotation_start)
{
    const Args a = args3();
    const int index = direction_index(rel(a.f) & DIRECTIONS);
    if (index < 0) {
        set_step(a.slot, 0);
    } else {
        next_step(a.slot);
        guest_st8(a.slot + CMD_SLOT_COUNT, (uint8_t)(guest_ld8(a.cmd + CMD_COUNT) - 1));
        guest_st8(a.slot + SLOT_DIRECTION, (uint8_t)index);
        random_window(a);
    }
    return 0;
}

FLIB_RESULT_FUNCTION(input_step_rotation_first)
{
    const Args a = args3();
    if (window_runs_out(a.slot))
        return 0;
    const uint8_t n = (rel(a.f) >> 10) & 15;
    const uint32_t i = guest_ld8(a.slot + SLOT_DIRECTION);
    int8_t sense;
    if (n == 0)
        return 0;
    if (n == nibble(i + 1))
        sense = 1;
    else if (n == nibble(i - 1))
        sense = -1;
    else
        return 0;
    guest_st8(a.slot + SLOT_SENSE, (uint8_t)sense);
    next_step(a.slot);
    guest_st8(a.slot + CMD_SLOT_COUNT, (uint8_t)(count(a.slot) - 1));
    guest_st8(a.slot + SLOT_DIRECTION, (uint8_t)((i + (uint32_t)(int32_t)sense) & 3));
    random_window(a);
    return 0;
}

FLIB_RESULT_FUNCTION(input_step_rotation_next)
{
    const Args a = args3();
    if (window_runs_out(a.slot))
        return 0;
    const uint8_t n = (rel(a.f) >> 10) & 15;
    const uint32_t i = guest_ld8(a.slot + SLOT_DIRECTION);
    const uint32_t next = (i + (uint32_t)(int32_t)(int8_t)guest_ld8(a.slot + SLOT_SENSE)) & 3;
    if (n == 0 || n != nibble(next))
        return 0;
    const uint8_t left = (uint8_t)(count(a.slot) - 1);
    guest_st8(a.slot + CMD_SLOT_COUNT, left);
    if (left != 0) {
        guest_st8(a.slot + SLOT_DIRECTION, (uint8_t)next);
        random_window(a);
        return 0;
    }
    // The motion is used up: the down-then-up tap cannot fire from it.
    guest_st8(a.f + FR_TAP_ARMED, 0);
    next_step(a.slot);
    final_window(a, 15);
    guest_st8(a.slot + CMD_SLOT_COUNT, 0);
    return run(gfn::input_step_button_change, a);
}

FLIB_RESULT_FUNCTION(input_step_button_change)
{
    const Args a = args3();
    if (window_runs_out(a.slot))
        return 0;
    const uint16_t want = entry(a.cmd, count(a.slot));
    const uint16_t hit = want & (rel(a.f) ^ guest_ld16(a.f + FR_INPUT_REL_PREV));
    return button_step(a, hit, want);
}

FLIB_RESULT_FUNCTION(input_step_button_press)
{
    const Args a = args3();
    if (window_runs_out(a.slot))
        return 0;
    const uint16_t want = entry(a.cmd, count(a.slot));
    const uint16_t hit = guest_ld16(a.f + FR_INPUT_REL_PRESSED) & want & SEQUENCE_INPUTS;
    return button_step(a, hit, want);
}

FLIB_RESULT_FUNCTION(input_step_buttons_together)
{
    const Args a = args3();
    set_step(a.slot, 0);
    const uint16_t want = entry(a.cmd, count(a.slot));
    const uint16_t now = guest_ld16(a.f + FR_INPUT_HELD), prev = guest_ld16(a.f + FR_INPUT_PREV);
    const uint16_t prev2 = guest_ld16(a.f + FR_INPUT_PREV + 2);
    const uint16_t hit = (uint16_t)(((prev ^ now) | (prev2 ^ prev)) & want);
    return hit == want ? fighter_command_accept_timed(a.f, a.cmd, a.slot, hit) : 0;
}

FLIB_RESULT_FUNCTION(input_step_charge_release)
{
    const Args a = args3();
    const uint16_t charged = entry(a.cmd, 0);
    if ((rel(a.f) & charged) != 0)
        return 0;
    // A horizontal charge holds only for the facing it started with.
    if (charged == INPUT_DOWN || charged == INPUT_UP || count(a.slot) == guest_ld8(a.f + FR_FACING)) {
        next_step(a.slot);
        final_window(a, 15);
        return run(gfn::input_step_second_dir, a);
    }
    set_step(a.slot, 0);
    return 0;
}

FLIB_RESULT_FUNCTION(input_step_second_dir)
{
    const Args a = args3();
    if (window_runs_out(a.slot))
        return 0;
    const uint16_t w = entry(a.cmd, 1), held = rel(a.f);
    const bool met = w == INPUT_FORWARD ? held == INPUT_FORWARD : (held & w) != 0;
    if (!met)
        return 0;
    next_step(a.slot);
    final_window(a, 15);
    return run(gfn::input_step_hold_button, a);
}

FLIB_RESULT_FUNCTION(input_step_hold_button)
{
    const Args a = args3();
    if (window_runs_out(a.slot))
        return 0;
    const uint16_t hit = entry(a.cmd, 2) & rel(a.f);
    return hit != 0 ? fighter_command_accept(a.f, a.cmd, a.slot, hit) : 0;
}

FLIB_RESULT_FUNCTION(input_step_release_w)
{
    const Args a = args3();
    const uint16_t word = (uint16_t)guest_arg32(3);
    if ((entry(a.cmd, 0) & word) != 0)
        return 0;
    if (fighter_command_accept(a.f, a.cmd, a.slot, 0) != 0) {
        return 1;
    }
    next_step(a.slot);
    guest_st8(a.slot + SLOT_WINDOW, RELEASE_RETRY_WINDOW);
    return 0;
}

FLIB_RESULT_FUNCTION(input_step_final_w)
{
    const Args a = args3();
    const uint16_t word = (uint16_t)guest_arg32(3);
    const uint8_t w = (uint8_t)(guest_ld8(a.slot + SLOT_WINDOW) - 1);
    guest_st8(a.slot + SLOT_WINDOW, w);
    if (w == 0) {
        set_step(a.slot, 0);
        return 0;
    }
    return fighter_command_accept(a.f, a.cmd, a.slot, word);
}

GUEST_MODULE_LIST(title_fighters_command_step_functions, "title/fighters/lib/fighter_command_steps",
                  TITLE_FIGHTER_COMMAND_STEP_FUNCTIONS);
