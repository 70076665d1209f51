// The sound manager: one-time start-up, the thread that executes the ring's
// commands, the 16 ms periodic routine and the lock guard of the executors.
//
// Locks (recursive critical sections): the ring lock alone around each ring
// operation; the slot lock before the key lock and before the stream lock.
#pragma once

#include "title/sound/sound_common.h"

#define TITLE_SOUND_MANAGER_FUNCTIONS(FN)     \
    FN(sound_lock_guard_release, REGISTER, 0) \
    FN(sound_manager_periodic, STDCALL, 5)    \
    FN(sound_manager_thread, STDCALL, 1)      \
    FN(sound_manager_init, CDECL, 0)
TITLE_SOUND_MANAGER_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_sound_manager_functions;

enum : uint32_t {
    SOUND_TIMER_PERIOD_MS = 16,
    SOUND_PERFORMANCE_CHANNELS = 96,
    SOUND_INIT_AUDIO_FLAGS = 128,
};
