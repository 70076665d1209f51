#include "title/core/rng.h"

uint8_t rng_step(uint8_t* a, uint8_t* b)
{
    const uint32_t w = (uint32_t)*a << 8 | *b;
    const uint32_t g = (3 * w) >> 8; // 0-767
    *a = (uint8_t)g;
    *b = (uint8_t)(*b + g);
    return *b;
}

GUEST_FUNCTION(rng_seed)
{
    guest_st8(RNG_STATE_A, RNG_SEED_A);
    guest_st8(RNG_STATE_B, RNG_SEED_B);
}

GUEST_FUNCTION(rng_next)
{
    uint8_t a = guest_ld8(RNG_STATE_A);
    uint8_t b = guest_ld8(RNG_STATE_B);
    const uint8_t r = rng_step(&a, &b);
    guest_st8(RNG_STATE_A, a);
    guest_st8(RNG_STATE_B, b);
    // The title's code leaves these behind, and some callers use cl.
    GuestCpuState* c = guest_cpu();
    c->edx = 0;
    c->ecx = (c->ecx & ~0xFFu) | r;
    c->eax = r;
}

GUEST_FUNCTION(system_word_store)
{
    const uint32_t value = guest_arg32(0);
    guest_st32(SYSTEM_STARTUP_WORD, value);
    guest_cpu()->eax = value;
}

GUEST_FUNCTION(system_buffer_pointer_copy)
{
    const guest_addr buffer = guest_ld32(SYSTEM_WORK_BUFFER);
    guest_st32(SYSTEM_WORK_BUFFER_COPY, buffer);
    guest_cpu()->eax = buffer;
}

GUEST_FUNCTION(scene_buffers_reset)
{
    if (guest_ld8(SCENE_RESET_DISABLED) != 0)
        return;
    // Word by word: the buffer's address is the title's, and guest address
    // arithmetic wraps inside the guest window.
    const guest_addr buffer = guest_ld32(SCENE_BUFFER);
    for (uint32_t i = 0; i < SCENE_BUFFER_WORDS; i++)
        guest_st32(buffer + 4 * i, 0);
    guest_st32(FRAME_TAIL_COUNTER, 0);
    guest_stf32(FRAME_TAIL_PULSE, 1.0f);
    guest_st32(FRAME_TAIL_BLINK_A, FRAME_TAIL_BLINK_A_START);
    guest_st32(FRAME_TAIL_BLINK_B, FRAME_TAIL_BLINK_B_START);
    guest_st32(FRAME_TAIL_LIST_COUNT, 0);
    guest_st32(FRAME_TAIL_LIST, FRAME_TAIL_LIST_START);
}

GUEST_MODULE_LIST(title_core_rng_functions, "title/core/rng", TITLE_RNG_FUNCTIONS);
