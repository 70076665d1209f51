// Two diagnostics for runs that go wrong, both off unless their switch is set.
//
// Debug watch (RECOMP_WATCH): reports every change of one 32-bit word of guest
// memory, with the guest stack at the moment of the write, by write-protecting
// the word's host page. The word is given directly ("0x400000", "0x400000+8")
// or as a pointer chain resolved once the title has built it ("[[0x400000]+0x40":
// two loads through pointers, then + 0x40).
//
// Exit watchdog (RECOMP_WATCHDOG_SECS): ends a run that has not exited after
// that many seconds with exit code 3, after dumping the main guest thread's
// registers and stack, the recent indirect-call targets and the push-buffer
// pointers.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

struct _EXCEPTION_POINTERS;

// ---- Debug watch --------------------------------------------------------------

struct WatchSpec {
    uint32_t depth; // pointer loads before the offset is added
    guest_addr start;
    uint32_t offset;
};

// Parses a watch specification; 1 when it names an address, else 0.
int watch_parse_spec(const char* text, WatchSpec* out);
// One attempt at the chain: 1 with *out = the word to watch when every load
// stayed inside a present window and found a non-zero pointer, else 0.
int watch_chain_resolve(const WatchSpec* spec, guest_addr* out);

// Called by the memory window with RECOMP_WATCH's text: arms at once, or starts
// watch_chain_thread for a chain. Ignored without a RAM view or once armed.
void watch_setup(const char* spec);
// Arms the watch on guest address a: 1 when armed, else 0.
int watch_arm(guest_addr a);
int watch_armed();
guest_addr watch_address();
// Vectored handler, first in the chain while armed.
long watch_fault_handler(struct _EXCEPTION_POINTERS* ep);

// Stops a chain thread, disarms (handler removed, page writable again) and
// forgets the watch. For tests; the program keeps the watch for the run.
void watch_reset_for_test();
// Waits up to ms for the chain thread to end; 1 when it has.
int watch_chain_wait_for_test(uint32_t ms);

// ---- Exit watchdog --------------------------------------------------------------

// The kernel part the watchdog reads that tests replace: the missing-files
// report's first two counters (null: none).
struct WatchdogSeams {
    void (*missing_files_counts)(uint32_t* high, uint32_t* low);
};
void exit_watchdog_seams_install(const WatchdogSeams* seams);

// Called once by start-up on the main thread: the registers it reports are
// the calling thread's. Reads RECOMP_WATCHDOG_SECS; starts the watchdog thread
// when it is non-zero.
void exit_watchdog_start();
// Seconds of RECOMP_WATCHDOG_SECS (0 when unset, empty, 0 or not a number).
uint32_t exit_watchdog_seconds_from_env();
// The report, steps before the exit; seconds is the period that ran out.
void exit_watchdog_report(uint32_t seconds);
// Waits up to ms for the watchdog thread to end and forgets it; 1 when it
// has ended (or none runs). For tests.
int exit_watchdog_wait_for_test(uint32_t ms);
int exit_watchdog_running();
