#include "title/core/input_slots.h"

#include "title/sound/entries/sound.h"

namespace {

constexpr uint32_t PAD_STATE_BYTES = 0x88;
constexpr guest_addr PM_CONNECTED = 0x00, PM_SEEN = 0x01, PM_TYPE = 0x02, PM_HELD = 0x08, PM_STICK_X = 0x2C,
                     PM_STICK_Y = 0x2E;
constexpr uint8_t PAD_SEEN_BITS = 0x30;

guest_addr slot_at(uint32_t n) { return SLOTS + SLOT_SIZE * n; }
guest_addr pad_state(uint32_t pad) { return guest_ld32(PAD_STATES_POINTER) + PAD_STATE_BYTES * pad; }

// Held-word bit -> slot bit, besides the four directions.
const struct {
    uint8_t from;
    uint16_t to;
} BUTTON_BITS[] = {{15, 0x8000}, {14, 0x0002}, {8, 0x0200},  {9, 0x0100}, {7, 0x0080},
                   {4, 0x0040},  {5, 0x0020},  {10, 0x0010}, {6, 0x0008}, {11, 0x0004}};
const uint16_t DIRECTION_BITS[4] = {0x2000, 0x1000, 0x0800, 0x0400};

void slot_fill(uint32_t pad, guest_addr s, bool set_pad)
{
    const guest_addr m = pad_state(pad);
    if (guest_ld8(m + PM_CONNECTED) != 1) {
        guest_st16(s + IS_HELD, 0);
        guest_st16(s + IS_STICK_X, 0);
        guest_st16(s + IS_STICK_Y, 0);
    } else {
        guest_st16(s + IS_PREVIOUS, guest_ld16(s + IS_HELD));
        const uint8_t seen = guest_ld8(m + PM_SEEN);
        if (seen & PAD_SEEN_BITS) {
            guest_st16(s + IS_STICK_X, guest_ld16(m + PM_STICK_X));
            guest_st16(s + IS_STICK_Y, guest_ld16(m + PM_STICK_Y));
        }
        guest_st16(s + IS_HELD, input_slot_word(guest_ld32(m + PM_HELD), seen));
    }
    if (set_pad)
        guest_st32(s + IS_PAD, pad);
    const uint16_t held = guest_ld16(s + IS_HELD), previous = guest_ld16(s + IS_PREVIOUS);
    guest_st16(s + IS_PRESSED, held & ~previous);
    guest_st16(s + IS_RELEASED, previous & ~held);
}

// Pad numbers are guest bytes and words: only the four pads have states
// behind them that a slot can read.
void fill_checked(uint32_t pad, uint32_t slot, bool set_pad)
{
    if (pad < SLOT_COUNT && slot < SLOT_COUNT)
        slot_fill(pad, slot_at(slot), set_pad);
}

void play(uint32_t sound) { guest_call_cdecl(gfn::sound_play_system, {sound}); }

uint16_t pressed(uint32_t slot) { return guest_ld16(slot_at(slot) + IS_PRESSED); }

} // namespace

uint16_t input_slot_word(uint32_t h, uint8_t seen)
{
    uint16_t w = 0;
    const bool stick = (seen & PAD_SEEN_BITS) != 0 && (h & 0xF) == 0;
    for (uint32_t d = 0; d < 4; d++)
        if (((h >> d) & 1) || (stick && ((h >> (16 + d)) & 1)))
            w |= DIRECTION_BITS[d];
    for (const auto& b : BUTTON_BITS)
        if ((h >> b.from) & 1)
            w |= b.to;
    return w;
}

GUEST_FUNCTION(input_slot_fill)
{
    const uint32_t pad = guest_arg32(0);
    const uint32_t slot = guest_arg32(1);
    fill_checked(pad, slot, true);
}

GUEST_FUNCTION(input_slot_fill_alt)
{
    const uint32_t n = guest_arg32(0);
    fill_checked(n, n, false);
}

GUEST_FUNCTION(input_slot_update)
{
    const guest_addr s = guest_arg32(0);
    guest_st16(s + IS_REPEAT, 0);
    if (guest_ld16(s + IS_HELD) != guest_ld16(s + IS_PREVIOUS)) {
        guest_st16(s + IS_REPEAT_COUNT, 0);
        return;
    }
    const uint16_t count = (uint16_t)(guest_ld16(s + IS_REPEAT_COUNT) + 1);
    guest_st16(s + IS_REPEAT_COUNT, count);
    if (count >= SLOT_REPEAT_FIRST) {
        guest_st16(s + IS_REPEAT_COUNT, SLOT_REPEAT_AGAIN);
        guest_st16(s + IS_REPEAT, guest_ld16(s + IS_HELD));
    }
}

// The title only sets ax; callers may rely on the rest of eax.
GUEST_FUNCTION(input_confirm_mask) { guest_cpu()->eax = (guest_cpu()->eax & 0xFFFF0000u) | SLOT_CONFIRM; }

GUEST_FUNCTION(input_confirm_pressed_any)
{
    const bool hit = ((pressed(0) | pressed(1)) & SLOT_CONFIRM) != 0;
    if (hit)
        play(SOUND_CONFIRM);
    guest_cpu()->eax = hit;
}

GUEST_FUNCTION(input_confirm_test_any) { guest_cpu()->eax = ((pressed(0) | pressed(1)) & SLOT_CONFIRM) != 0; }

// The first argument (a slot number at the call sites) is not used: the
// title tests slot 0.
GUEST_FUNCTION(input_confirm_pressed)
{
    const uint32_t sound = guest_arg32(1);
    const bool hit = (pressed(0) & SLOT_CONFIRM) != 0;
    if (hit && sound != 0)
        play(SOUND_CONFIRM);
    guest_cpu()->eax = hit;
}

GUEST_FUNCTION(input_combo_test)
{
    const uint32_t mask = guest_arg32(0);
    uint32_t hit = 0;
    for (uint32_t n = 0; n < SLOT_COUNT && !hit; n++) {
        const guest_addr s = slot_at(n);
        hit = (guest_ld16(s + IS_HELD) & mask) != 0 && (guest_ld16(s + IS_PREVIOUS) & mask) == 0;
    }
    guest_cpu()->eax = hit;
}

GUEST_FUNCTION(input_cancel_pressed_any)
{
    const bool hit = ((pressed(0) | pressed(1)) & 0xFF & SLOT_CANCEL) != 0;
    if (hit)
        play(SOUND_CANCEL);
    guest_cpu()->eax = hit;
}

GUEST_FUNCTION(input_cancel_pressed)
{
    const int8_t n = (int8_t)guest_arg32(0);
    // A slot number past the four reads no slot.
    const bool hit = n >= 0 && n < (int8_t)SLOT_COUNT && (pressed((uint32_t)n) & 0xFF & SLOT_CANCEL) != 0;
    if (hit)
        play(SOUND_CANCEL);
    guest_cpu()->eax = hit;
}

GUEST_FUNCTION(input_pads_refresh)
{
    guest_call_cdecl(gfn::gfx_pad_map_update);
    for (uint32_t k = 0; k < SLOT_COUNT; k++) {
        const guest_addr m = pad_state(k);
        const uint8_t connected = guest_ld8(m + PM_CONNECTED);
        const guest_addr f = PAD_FLAGS + 4 * k;
        guest_st8(f + 1, connected);
        guest_st8(f + 0, connected == 1 && (guest_ld16(m + PM_TYPE) & 3) != 0);
        guest_st8(f + 2, 0);
    }
    switch (guest_ld8(SLOT_ASSIGN_MODE)) {
    case 0:
        for (uint32_t k = 0; k < SLOT_COUNT; k++) {
            guest_st32(slot_at(k) + IS_PAD, k);
            guest_call_cdecl(gfn::input_slot_fill_alt, {k});
        }
        break;
    case 1: {
        const uint8_t a = guest_ld8(SIDE_PAD), b = guest_ld8(SIDE_PAD + 1);
        if (a != SLOT_NO_PAD)
            guest_call_cdecl(gfn::input_slot_fill, {a, 0});
        if (b != SLOT_NO_PAD)
            guest_call_cdecl(gfn::input_slot_fill, {b, 1});
        uint32_t rest[SLOT_COUNT], n = 0;
        for (uint32_t k = 0; k < SLOT_COUNT; k++)
            if (k != a && k != b)
                rest[n++] = k;
        // The slots the sides leave free, in order.
        uint32_t free_slots[3], m = 0;
        if (a != SLOT_NO_PAD && b != SLOT_NO_PAD) {
            free_slots[m++] = 2;
            free_slots[m++] = 3;
        } else if (a != SLOT_NO_PAD) {
            free_slots[m++] = 1, free_slots[m++] = 2, free_slots[m++] = 3;
        } else if (b != SLOT_NO_PAD) {
            free_slots[m++] = 0, free_slots[m++] = 2, free_slots[m++] = 3;
        }
        for (uint32_t i = 0; i < m && i < n; i++)
            guest_call_cdecl(gfn::input_slot_fill, {rest[i], free_slots[i]});
        break;
    }
    default:
        break;
    }
}

GUEST_MODULE_LIST(title_core_input_slots_functions, "title/core/input_slots", TITLE_INPUT_SLOTS_FUNCTIONS);
