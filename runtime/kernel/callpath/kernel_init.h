// Start and stop of the kernel replacement: the kernel log, the kernel-call
// lookup of the execution core, and the start banner that counts how many of
// the title's imports the export table serves.
#pragma once

#include <cstdint>

// Once at start-up, after the guest memory window exists.
void kernel_replacement_init();
// Once at the end of the run.
// Stops the kernel's own threads (timers, vertical blank acknowledge), then
// closes the log; 1 when every thread ended in time, else guest code may
// still run on one and the guest memory must stay.
int kernel_replacement_shutdown();

// Counts of the last start banner.
void kernel_init_counts(uint32_t* resolved, uint32_t* unresolved);
