// Interrupt objects and delivery: the 32-entry vector table, the call of a
// connected guest interrupt routine, and for each device interrupt (vblank,
// audio, USB) the choice between running now on the device's thread and
// staying pending until the gate holder reaches a safe point, where it runs
// on a worker stack cut from the bottom of the main stack region.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

enum IrqKind : int {
    IRQ_KIND_VBLANK = 0,
    IRQ_KIND_APU = 1,
    IRQ_KIND_OHCI = 2,
    IRQ_KINDS = 3,
};

enum : uint32_t {
    IRQ_VECTORS = 32,
    IRQ_WORKER_STACKS = 16,
    IRQ_WORKER_STACK_BYTES = 0x40000,
    IRQ_OBJECT_BYTES = 44,
    IRQ_OBJ_ROUTINE = 0,
    IRQ_OBJ_CONTEXT = 4,
    IRQ_OBJ_VECTOR = 8,
    IRQ_OBJ_DISCONNECT = 0x18,
};

typedef void (*irq_deferred_fn)(void);

guest_addr irq_connected_interrupt(uint32_t vector);
int irq_isr_call(uint32_t vector);
int isr_stack_acquire();
void isr_stack_release(int slot);
// Initial guest esp of a worker stack slot.
uint32_t isr_stack_esp(int slot);
void irq_set_deferred_handler(int kind, irq_deferred_fn handler);
int irq_gate_wait(int kind);
void irq_report_ungated(int kind);
void irq_deliver();
int irq_deliver_on_holder(int kind);
void irq_deliver_on_release();
void irq_run_pending();
void irq_safe_point();
void irq_wait_report(int64_t now_ns);
void irq_stats_report();
uint32_t irq_pending_mask();

struct IrqKindStats {
    int32_t posted, run_on_holder, poster_retry, forced, ungated, longest_wait_us;
};
IrqKindStats irq_kind_stats(int kind);
int32_t irq_refused_count();

// Typed exports.
void xbox_KeInitializeInterrupt(guest_addr object, guest_addr routine, uint32_t context, uint32_t vector);
uint32_t xbox_KeConnectInterrupt(guest_addr object);
uint32_t xbox_KeDisconnectInterrupt(guest_addr object);
uint32_t xbox_KeSynchronizeExecution(guest_addr routine, uint32_t context);

// Worker stack region (default: the title's main stack region).
void irq_worker_stacks_set_region(guest_addr base, uint32_t size);

// Clears the vector table, handlers, pending bits, slots and counters. For tests.
void irq_reset_for_test();
