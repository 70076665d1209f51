// Services that the kernel call path and the shared bridge helpers need from
// parts of the kernel replacement that are built separately (threads, the
// guest CPU lock, interrupts, handles, heap, crypto). Each one is a function
// pointer; a null entry means the service is not installed, and the caller
// then does what the console would see when the service has nothing to do.
// The modules install their functions once at start-up; tests install fakes.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

struct KernelSeams {
    // Threads. busy_enter claims the calling thread's record when needed and
    // adds 1 to its busy depth; busy_leave subtracts it again and parks the
    // thread when a suspension is pending and parking is allowed.
    void (*thread_busy_enter)(void);
    void (*thread_busy_leave)(int park_allowed);
    void (*thread_mark_guest)(void);
    // Runs a guest APC routine (routine, context, argument) on this thread.
    void (*apc_call)(guest_addr routine, uint32_t context, uint32_t argument);

    // Optional guest CPU lock: release at a kernel call (1 when released, so
    // the caller retakes it after the bridge), retake, and join at start.
    int (*cpu_lock_release_at_kernel_call)(uint32_t ordinal);
    void (*cpu_lock_retake)(void);
    void (*cpu_lock_thread_start)(void);

    // Interrupts: pending device interrupts may run here on this thread.
    void (*irq_safe_point)(void);
    // 1 when the calling thread is at DISPATCH level or above.
    int (*irql_at_dispatch_or_above)(void);

    // Guest heap: a guest address of size bytes aligned to align, 0 on failure.
    guest_addr (*guest_alloc)(uint32_t size, uint32_t align);
    void (*guest_free)(guest_addr address);

    // HMAC over two data ranges; the 20-byte result goes to out.
    void (*hmac)(const uint8_t* key, uint32_t key_len, const uint8_t* data1, uint32_t len1, const uint8_t* data2,
                 uint32_t len2, uint8_t* out);
};

// The installed services (all null until something is installed).
extern KernelSeams kernel_seams;

// Replaces the whole set; null restores the empty set.
void kernel_seams_install(const KernelSeams* seams);
