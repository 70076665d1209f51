#include "title/core/frame_tail.h"

#include "runtime/core/dispatch.h"
#include "title/core/callees.h"
#include "title/core/records.h"
#include "title/core/rng.h"

TITLE_CALLEE(sprite_palette_set);

namespace {

const float LAYER_DEPTHS_HIGH[8] = {10.0f, 11.0f, 12.0f, 13.0f, 30.0f, 31.0f, 32.0f, 33.0f};

// The image descriptor of the palette write: 18 words, then the colours.
enum : uint32_t {
    DESC_WORDS = 18,
    DESC_COLOURS = 4, // the word holding the colours' address
    DESC_BYTES = 4 * DESC_WORDS + 4 * SLOT_COLOURS,
};
const uint32_t DESC_TEMPLATE[DESC_WORDS] = {0, 16, 1, 0x40, 0, 4, 8, 16, 0xFF, 8, 8, 0xFF, 8, 0, 0xFF, 8, 24, 0xFF};

// The slot range holding s: the first i with t_i <= s < t_(i+1), or the last
// range from t5 up; -1 when s lies below every range.
int slot_range(int32_t s, int32_t* start)
{
    for (int i = 0; i < (int)SLOT_RANGES - 1; i++) {
        const int32_t t = (int8_t)guest_ld8(SLOT_RANGE_STARTS + i);
        const int32_t next = (int8_t)guest_ld8(SLOT_RANGE_STARTS + i + 1);
        if (t <= s && s < next) {
            *start = t;
            return i;
        }
    }
    const int32_t last = (int8_t)guest_ld8(SLOT_RANGE_STARTS + (uint32_t)SLOT_RANGES - 1);
    if (s >= last) {
        *start = last;
        return SLOT_RANGES - 1;
    }
    return -1;
}

} // namespace

uint32_t colour_a4r4g4b4_to_a8r8g8b8(uint16_t w)
{
    const uint32_t a = (w >> 12) & 0xF;
    const uint32_t r = (w >> 8) & 0xF, g = (w >> 4) & 0xF, b = w & 0xF;
    const uint32_t a8 = a == 0xF ? 0xFF : a << 4;
    return a8 << 24 | r << 20 | g << 12 | b << 4;
}

uint16_t colour_darken(uint16_t w) { return (uint16_t)((w & 0xF000) | ((w >> 1) & 0x0777)); }

void color_slot_upload(guest_addr colours, uint32_t slot)
{
    int32_t start = 0;
    const int range = slot_range((int32_t)slot, &start);
    if (range < 0)
        return;
    const int32_t target = (int32_t)guest_ld32(PALETTE_TARGETS + 4 * range);
    if (target == -1)
        return;
    const uint32_t sprite = guest_ld32(SPRITE_RECORDS + SPRITE_RECORD_SIZE * (uint32_t)target + SPRITE_RECORD_SLOT);

    GuestCpuState* c = guest_cpu();
    c->esp -= DESC_BYTES;
    const guest_addr desc = c->esp;
    for (uint32_t i = 0; i < DESC_WORDS; i++)
        guest_st32(desc + 4 * i, DESC_TEMPLATE[i]);
    guest_st32(desc + 4 * DESC_COLOURS, desc + 4 * DESC_WORDS);
    for (uint32_t i = 0; i < SLOT_COLOURS; i++)
        guest_st32(desc + 4 * DESC_WORDS + 4 * i, colour_a4r4g4b4_to_a8r8g8b8(guest_ld16(colours + 2 * i)));
    title_callee_call(callee_sprite_palette_set, GUEST_CONV_CDECL, {sprite, slot - (uint32_t)start, desc});
    guest_cpu()->esp += DESC_BYTES;
}

void frame_tail_update()
{
    const guest_addr gs = game_state();
    uint32_t counter = guest_ld32(FRAME_TAIL_COUNTER);
    if (guest_ld8(gs + GS_SKIP_MODE) == 0 && guest_ld8(gs + GS_PULSE_HOLD) == 0) {
        float pulse = guest_ldf32(FRAME_TAIL_PULSE) + guest_ldf32(FRAME_TAIL_PULSE_STEP);
        counter++;
        guest_st32(FRAME_TAIL_COUNTER, counter);
        if (pulse > guest_ldf32(FRAME_TAIL_PULSE_LIMIT))
            pulse = 0.5f;
        guest_stf32(FRAME_TAIL_PULSE, pulse);
    }
    const bool odd = counter & 1;
    guest_st32(FRAME_TAIL_BLINK_A, odd ? FRAME_TAIL_BLINK_B_START : FRAME_TAIL_BLINK_A_START);
    guest_st32(FRAME_TAIL_BLINK_B, odd ? FRAME_TAIL_BLINK_A_START : FRAME_TAIL_BLINK_B_START);
    guest_st32(gs + GS_SPRITES_DRAWN, 0);
    for (uint32_t i = 0; i < 8; i++)
        guest_st32(LAYER_DEPTHS + 4 * i, guest_ld32(LAYER_DEPTHS_DATA + 4 * i));
    for (uint32_t i = 0; i < 8; i++)
        guest_stf32(LAYER_DEPTHS + 4 * (8 + i), LAYER_DEPTHS_HIGH[i]);
    guest_st32(FRAME_TAIL_LIST_COUNT, 0);
    guest_st32(FRAME_TAIL_LIST, FRAME_TAIL_LIST_START);
    // (an empty routine, called with 0)

    for (uint32_t n = 0; n < COLOUR_SLOT_COUNT; n++) {
        const guest_addr s = COLOUR_SLOTS + COLOUR_SLOT_SIZE * n;
        const guest_addr o = COLOUR_SLOTS_OUT + 2 * SLOT_COLOURS * n;
        const uint32_t f = guest_ld32(s + COLOUR_SLOT_PENDING);
        if (f == 0)
            continue;
        for (uint32_t i = 0; i < SLOT_COLOURS; i++) {
            const uint16_t w = guest_ld16(s + COLOUR_SLOT_COLOURS + 2 * i);
            if (f & 1)
                guest_st16(o + 2 * i, w);
            else if (f & 2)
                guest_st16(o + 2 * i, colour_darken(w));
        }
        guest_st32(s + COLOUR_SLOT_PENDING, 0);
        color_slot_upload(o, guest_ld32(s + COLOUR_SLOT_NUMBER));
    }
}
