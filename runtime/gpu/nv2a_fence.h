// Fence mirrors: the title's graphics library keeps in its device record the
// value a finished push buffer will reach, and a pointer through which the
// processor publishes it. The push-buffer thread writes the value through the
// pointer once the commands up to PUT were executed.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

enum : uint32_t {
    NV2A_FENCE_MAX_ROWS = 4,
    NV2A_FENCE_MIN_ADDR = 0x4000, // the push-buffer thread's fs base: it runs no guest code
};

// Appends a row; -1 when four rows exist.
int nv2a_fence_mirror_register(uint32_t device_var, uint32_t value_offset, uint32_t pointer_offset);
// Phase 0 at the start of every push-buffer cycle, 1 after every walk and
// whenever GET equals PUT.
void nv2a_fence_exec(int phase);
// 1 when RECOMP_FENCE_EXEC is set (read once).
int nv2a_fence_exec_switch(void);
// The semaphore address from the mirror table, or 0.
guest_addr nv2a_semaphore_address(void);

// The guest-address test shared by the push-buffer side: the 4-byte word at a
// lies at or above min_addr and inside RAM or the contiguous window.
int nv2a_guest_word_ok(guest_addr a, uint32_t min_addr);

// Forgets rows, latches and cached switches. For tests.
void nv2a_fence_reset_for_test(void);
