// IRQL and the interrupt gate. Each guest thread keeps its IRQL (mirrored
// into byte 0x24 of the block at its fs base). With the gate on, a guest
// thread's raise from below DISPATCH to DISPATCH or above takes one recursive
// process-wide lock, released when it drops below DISPATCH again; device
// threads deliver interrupts only while holding the same lock, so a thread
// at DISPATCH keeps interrupts away as the console's single processor did.
#pragma once

#include <cstdint>

enum : uint8_t {
    IRQL_PASSIVE = 0,
    IRQL_DISPATCH = 2,
    IRQL_DEVICE = 16
};
enum : uint32_t {
    IRQL_MIRROR_OFFSET = 0x24,
    IRQL_RAISED_TABLE = 8
};

// Runtime raises and lowers (interrupt routines at 16, DPCs at 2).
uint8_t irql_raise(uint8_t level);
void irql_lower(uint8_t level);
void irql_changed();
void irql_transition(uint8_t old_level, uint8_t new_level, const void* caller, int count);

// The gate.
void irq_gate_acquire();
int irq_gate_try_enter();
void irq_gate_release();
int irq_gate_enter();
void irq_gate_leave();
void irq_gate_acquire_if_on();
uint32_t irq_gate_holder();

int irq_gate_enabled();
int irq_safe_points_enabled();
int irq_dpc_on_raise_enabled();
int irq_safe_force_enabled();
int64_t irq_safe_wait_ns();

int irql_raised_any();
int32_t irql_raised_count();
int irql_above_dispatch_any();
int32_t irql_transitions();
void irql_hold_dump();

struct IrqlRaisedEntry {
    uint32_t thread_id;
    const void* host_return;
    uint32_t guest_return;
    uint32_t guest_esp;
};
// Copy of the raised-thread table entry i (0-7); thread id 0 when free.
IrqlRaisedEntry irql_raised_entry(int i);

// Typed exports.
uint8_t xbox_KfRaiseIrql(uint8_t new_level);
void xbox_KfLowerIrql(uint8_t new_level);
uint8_t kernel_raise_to_dispatch();

// 1 when the calling thread is at DISPATCH or above (the bridge seam).
int irql_thread_at_dispatch();

// Host side (kernel_irql_win32.cpp).
void irq_host_gate_init();
void irq_host_gate_enter();
int irq_host_gate_try_enter();
void irq_host_gate_leave();
int64_t irq_host_perf_counter();
int64_t irq_host_perf_frequency();

// Reads the switches again and clears the counters. For tests (no thread may
// hold the gate).
void irql_reset_for_test();
