// The sound request codes, the 256-entry command ring and the request API.
//
// Every sound the title plays, stops or changes becomes a 16-byte command in
// the ring; the sound manager's thread drains it when it is woken (once per
// presented frame and after each bank registration), so requests take
// effect at the next frame boundary, in posting order.
//
// Request code: bank A bits 16-22, sound B bits 8-14, variant C bits 0-6.
#pragma once

#include "title/sound/sound_common.h"

enum : uint32_t {
    SOUND_CMD_VOICE = 1, // sub 0 start, 1 stop, 2 change
    SOUND_CMD_SEGMENT = 2,
    SOUND_CMD_STREAM = 3,
    SOUND_CMD_BANK = 4,
    SOUND_CMD_MANAGER = 5,
    SOUND_VOICE_START = 0,
    SOUND_VOICE_STOP = 1,
    SOUND_VOICE_CHANGE = 2,
    SOUND_MANAGER_STOP_SLOT = 1,
    SOUND_MANAGER_EFFECTS_LEVEL = 5,
    SOUND_MANAGER_STEREO = 9,
    // A full ring wakes the manager and waits this many 1 ms rounds for room.
    SOUND_RING_WAIT_ROUNDS = 200,
};

inline uint32_t sound_code(uint32_t a, uint32_t b, uint32_t c)
{
    return (a & 0x7F) << 16 | (b & 0x7F) << 8 | (c & 0x7F);
}

// Ring (register arguments), posting routines and the request API. The
// batch (sound_request_batch) lives with the per-bank voice rules.
#define TITLE_SOUND_RING_FUNCTIONS(FN)   \
    FN(sound_manager_wake, CDECL, 0)     \
    FN(sound_queue_reset, REGISTER, 0)   \
    FN(sound_queue_post, REGISTER, 0)    \
    FN(sound_queue_pop, REGISTER, 0)     \
    FN(sound_post_voice, CDECL, 4)       \
    FN(sound_post_code, CDECL, 1)        \
    FN(sound_post_params, CDECL, 4)      \
    FN(sound_post_stop, CDECL, 0)        \
    FN(sound_post_volume, CDECL, 1)      \
    FN(sound_post_stereo, CDECL, 1)      \
    FN(sound_manager_start, CDECL, 0)    \
    FN(sound_frame_tick, CDECL, 0)       \
    FN(sound_bank_load, CDECL, 4)        \
    FN(sound_request_voice, CDECL, 3)    \
    FN(sound_request_params_a, CDECL, 3) \
    FN(sound_request_params_b, CDECL, 4) \
    FN(sound_request_stop, CDECL, 0)     \
    FN(sound_request_stereo, CDECL, 1)   \
    FN(sound_request_volume, CDECL, 1)   \
    FN(sound_request2, CDECL, 2)         \
    FN(sound_request3, CDECL, 3)
TITLE_SOUND_RING_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_sound_ring_functions;

// Posts one command (host side of sound_queue_post).
void sound_ring_post(uint32_t type, uint32_t sub, uint32_t value, uint32_t value2);
