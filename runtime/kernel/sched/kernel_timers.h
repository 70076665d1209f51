// DPCs, kernel timers, the timer thread and time. DPCs queue in a ring of 64
// slots and run at DISPATCH, on the timer thread when it can take the
// interrupt gate or on a guest thread that raises to DISPATCH. Kernel timers
// live in a 32-entry table that the timer thread scans; the same thread
// paces the vertical blank.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

enum : uint32_t {
    KDPC_RING = 64,
    KDPC_BYTES = 32,
    KDPC_TYPE = 19,
    KDPC_OBJ_QUEUED = 2,
    KDPC_OBJ_ROUTINE = 12,
    KDPC_OBJ_CONTEXT = 16,
    KDPC_OBJ_ARG1 = 20,
    KDPC_OBJ_ARG2 = 24,
    KTIMER_TABLE = 32,
    KTIMER_BYTES = 40,
    KTIMER_OBJ_SIGNAL = 4,
};

int kernel_dpc_queue(guest_addr dpc, uint32_t arg1, uint32_t arg2);
int kernel_dpc_call(guest_addr dpc, uint32_t arg1, uint32_t arg2);
int kernel_dpc_run_all();
int kernel_dpc_pending();
int kernel_dpc_run_deferred(int* out_count);
void kernel_dpc_run_on_raise();
// Empties ring slot entries that name a DPC (for the DPC removal export).
int kernel_dpc_remove(guest_addr dpc);

uint32_t kernel_timer_set(guest_addr timer, int64_t due, int32_t period_ms, guest_addr dpc);
int kernel_timer_cancel(guest_addr timer);
int kernel_timer_run_due(int64_t now_ms, int64_t* next_due);
// The table's time base in milliseconds.
int64_t kernel_timer_now_ms();

int64_t host_time_ns();
int64_t host_time_ms();
void host_wait_ns(int64_t ns);
void kernel_timer_thread_wake();
uint32_t guest_timeout_to_ms(guest_addr timeout);
// System time in 100 ns units since 1601, steady from the first use.
int64_t kernel_system_time();

// Typed exports.
void xbox_KeInitializeDpc(guest_addr dpc, guest_addr routine, uint32_t context);
void xbox_KeInitializeTimerEx(guest_addr timer, uint32_t type);
uint32_t xbox_NtCreateTimer(guest_addr handle_out);
uint32_t kernel_delay_execution(uint8_t alertable, guest_addr interval);
void kernel_stall_us(uint32_t us);

// Host side.
int kernel_timer_thread_start();
void* kernel_host_event_create(int manual_reset);
void kernel_host_event_reset(void* event);
void kernel_host_event_signal(void* event);
int64_t kernel_host_tick_ms64();

// Asks the timer thread to end and waits up to timeout_ms; 1 when it ended
// (or never ran). At shutdown, before the guest memory goes.
int kernel_timer_thread_stop(uint32_t timeout_ms);
// Stops the timer thread (bounded wait) and empties the ring and table.
// For tests.
void kernel_timers_reset_for_test();
// Timer thread rounds so far (tests watch it progress).
int64_t kernel_timer_thread_rounds();
