// The title's random-number generator, and three small start-up helpers that
// sit beside it in the title's code.
//
// Every random choice of the game (computer control, effects, screens) draws
// from rng_next: two bytes of state (a, b), one step
//   g = ((a << 8 | b) * 3) >> 8,  a = g & 255,  b = (b + g) & 255,
// returning b.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/platform.h"

// Guest data.
enum : guest_addr {
    RNG_STATE_A = 0x676620,             // u8
    RNG_STATE_B = 0x676621,             // u8, also the last result
    SYSTEM_STARTUP_WORD = 0x653970,     // u32, written once by the game-state set-up
    SYSTEM_WORK_BUFFER = 0x5C9FB4,      // u32, the 64-byte-aligned work buffer of the start-up allocations
    SYSTEM_WORK_BUFFER_COPY = 0x2EBEC0, // u32
    SCENE_RESET_DISABLED = 0x600928,    // u8: when not 0 the scene reset leaves everything alone
    SCENE_BUFFER = 0x5FC900,            // u32, address of the 3,072-byte scene buffer
    // The frame tail's state, which the scene reset restarts.
    FRAME_TAIL_LIST = 0x336AF0,       // u32 pointer
    FRAME_TAIL_BLINK_A = 0x336AF8,    // u32, swapped with FRAME_TAIL_BLINK_B
    FRAME_TAIL_PULSE = 0x336AFC,      // f32
    FRAME_TAIL_BLINK_B = 0x336B00,    // u32
    FRAME_TAIL_LIST_COUNT = 0x336B08, // u32
    FRAME_TAIL_LIST_START = 0x336B10, // the list's first slot
    FRAME_TAIL_COUNTER = 0x337710,    // u32
};

enum : uint32_t {
    RNG_SEED_A = 1,
    RNG_SEED_B = 195,
    SCENE_BUFFER_WORDS = 768,
    FRAME_TAIL_BLINK_A_START = 16,
    FRAME_TAIL_BLINK_B_START = 400,
};

// All cdecl; the caller removes the arguments.
#define TITLE_RNG_FUNCTIONS(FN)                                                                     \
    FN(rng_seed, CDECL, 0)                   /* void rng_seed(void): a = 1, b = 195 */              \
    FN(rng_next, CDECL, 0)                   /* uint32 rng_next(void): 0-255; edx 0, cl = result */ \
    FN(system_word_store, CDECL, 1)          /* uint32 system_word_store(uint32 value) */           \
    FN(system_buffer_pointer_copy, CDECL, 0) /* guest_addr system_buffer_pointer_copy(void) */      \
    FN(scene_buffers_reset, CDECL, 0)        /* void scene_buffers_reset(void) */
TITLE_RNG_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_core_rng_functions;

// One generator step on host values: returns the new b.
uint8_t rng_step(uint8_t* a, uint8_t* b);
