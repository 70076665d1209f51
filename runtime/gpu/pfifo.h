// The PFIFO of the emulation: the push-buffer thread acknowledges the status
// and interrupt bits the guest waits on, walks new command words when DMA PUT
// moves, sets DMA GET to PUT and publishes fences.
#pragma once

#include <cstdint>

struct PfifoAckEntry {
    uint32_t reg;  // offset into the NV2A window
    uint32_t mask; // bits cleared
};

// Clears the acknowledged status bits. While hold is set the write-back
// cache row is left alone, so the title sees a pending flip as pending.
void nv2a_ack_pass(int hold);
// Sets the run-out and cache status bits.
void nv2a_status_pass(void);

// Starts the thread (1 when it runs) and stops it (stop flag, bounded wait).
int nv2a_pfifo_start(void);
void nv2a_pfifo_stop(uint32_t timeout_ms);
// The title's kick-off: opens the hot window and wakes the thread.
void nv2a_pfifo_kick(void);
// Signals the wake event when it exists.
void nv2a_pfifo_wake(void);

// One cycle of the thread, without its wait; returns 1 when it walked.
int nv2a_pfifo_cycle(void);
// Walks counted and total walk time in performance-counter ticks.
void nv2a_pfifo_walk_stats(uint32_t* walks, uint64_t* ticks);
// Forgets thread state and cached switches (thread stopped). For tests.
void nv2a_pfifo_reset_for_test(void);
