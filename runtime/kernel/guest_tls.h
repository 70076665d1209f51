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
// base), or 0 when the image has no TLS or the heap is full.
guest_addr guest_tls_block_alloc(void);

// Seam until the guest heap exists: allocates size bytes aligned to align in
// the guest heap under the heap lock and returns the guest address, or 0.
// Without an allocator guest_tls_block_alloc returns 0.
typedef guest_addr (*guest_tls_heap_alloc_fn)(uint32_t size, uint32_t align);
void guest_tls_set_heap_alloc(guest_tls_heap_alloc_fn fn);
