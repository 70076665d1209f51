#pragma once
// The controller thread: plays the active controller's hardware every 4 ms
// (root-hub hot-plug, schedule lists, done queue, frame number, interrupt).
#include <cstdint>

#include "runtime/devices/ohci.h"

// Starts the thread once; its handle is closed at once.
void ohci_thread_start(void);
// Asks a running thread to end and waits up to timeout_ms for it (tests).
int ohci_thread_stop(uint32_t timeout_ms);

// Start of the thread's life: switches, wait limit, guest thread block.
// 0 when the thread cannot deliver interrupts and must end.
int ohci_thread_begin(void);
// One pass after the sleep; 1 when the thread must end.
int ohci_thread_pass(void);
// Switch values read at the start (fixed tick, statistics, priority).
int ohci_thread_priority(void);

uint32_t ohci_periodic_run(OhciController* hc, uint32_t* done_head);
void ohci_raise_interrupt(OhciController* hc, uint32_t status);
int ohci_isr_call(uint32_t controller_index);
int ohci_deferred_isr(void);
// Root-hub port number (1-4) of console pad k.
uint32_t ohci_pad_port(uint32_t pad);
// RECOMP_HC_STAT: whether pass statistics are on, and the schedule skips and
// held-off passes since the last call (then restarted).
int ohci_thread_stats_enabled(void);
void ohci_thread_take_counters(uint32_t* wdh_skips, uint32_t* heldoff, uint32_t* longest_run);
// Forgets the thread's state (tests).
void ohci_thread_reset_for_test(void);
