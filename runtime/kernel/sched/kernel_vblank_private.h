// State of the vertical blank shared by its two files: what a test reset
// restores, in one struct.
#pragma once

#include <cstdint>

#include "runtime/core/module_state.h"

struct VblankState {
    int mode = -1;
    StateAtomic<uint32_t> rate = 60;
    StateAtomic<int> rebase;
    int started; // pacing: the timer thread's alone
    // Acknowledge state.
    StateAtomic<int> in_progress;
    StateAtomic<long> give_ups;
    StateAtomic<long> late_acks;
    StateAtomic<long> late_max_ms;
    StateAtomic<long> declined;
    // Statistics.
    StateAtomic<uint64_t> total;
    uint64_t paced_ticks;
    int64_t window_ms;
    int64_t last_tick_ns;
    double gap_min = 1e9;
    double gap_max;
    StateAtomic<long> held;
    StateAtomic<long> deliveries;
    int said_held;
    int64_t tick_next_ms;
    // Software method 5 (the title's event signal).
    StateAtomic<long> swm_hits[32];
    StateAtomic<long> swm_signals;
    StateAtomic<long> swm_no_interrupt;
    StateAtomic<long> swm_no_event;
    StateAtomic<uint32_t> swm_ring_next;
    int swm_enabled = -1;
};
extern VblankState vb_state;
