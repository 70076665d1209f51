// Guest thread-local blocks: every host thread that runs guest code needs a
// guest TIB with the title's thread-local data, built from the main thread's.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

enum : uint32_t {
    GUEST_TLS_TIB_SIZE = 64,  // TIB header copied from the main thread's
    GUEST_TLS_ZERO_SIZE = 64, // the thread's TLS data area
    GUEST_TLS_ALIGN = 16,
};

// A new block in the guest heap: TIB header, a copy of the main TLS block and
// the zero area. Returns the header's guest address (the caller's new fs
// base), or 0 when the image has no TLS or the heap is full. The heap is
// reached through kernel_seams.guest_alloc (kernel_bridge_seams.h); while no
// heap is installed the result is 0.
guest_addr guest_tls_block_alloc(void);
// Gives a block of guest_tls_block_alloc back to the guest heap (0: nothing).
void guest_tls_block_free(guest_addr block);
