// Optional guest CPU lock (RECOMP_GUEST_LOCK=1): one process-wide guest CPU
// that a guest thread holds while it runs guest code, given up only at safe
// points (kernel calls, callback ends, thread end), waiters served in ticket
// order with a quantum after which a waiter asks the holder to hand over.
// With the lock off every hook returns at once.
#pragma once

#include <cstdint>

enum CpuLockReleaseKind : int32_t {
    CPU_RELEASE_KERNEL_CALL = 0,
    CPU_RELEASE_CALLBACK_END = 1,
    CPU_RELEASE_THREAD_END = 3,
};

int cpu_lock_enabled();
void cpu_lock_thread_start();
void cpu_lock_thread_end();
int cpu_lock_release_at_kernel_call(uint32_t ordinal);
void cpu_lock_retake();
int cpu_lock_callback_enter();
void cpu_lock_callback_exit(int taken);
void cpu_lock_poke();
void cpu_lock_stats_report();

// Current holder's host thread id (0 when free) and the waiter count.
uint32_t cpu_lock_holder();
int32_t cpu_lock_waiters();

// Reads the switches again on next use. For tests (no thread may hold it).
void cpu_lock_reset_for_test();
