// Crash, freeze and build reports written into the log, and the first
// vectored exception handler through which trapped device accesses reach
// their emulation.
#pragma once

#include <cstddef>
#include <cstdint>

struct _EXCEPTION_POINTERS;
struct _CONTEXT;

// The reports read the device models and presenter through core_services
// (core_services.h).

long __stdcall crash_access_violation_handler(struct _EXCEPTION_POINTERS* ep);
long __stdcall crash_unhandled_exception_filter(struct _EXCEPTION_POINTERS* ep);

// Symbol handler: undecorated names, deferred loads.
void report_symbols_init(void);
// printf into 1,024 bytes, one write to the standard-error handle.
void report_print(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void report_symbolize(uint64_t addr, char* text, size_t size);
int report_walk_stack(const struct _CONTEXT* ctx, uint64_t* addrs, int count);
void report_thread_stack_line(const char* tag, unsigned long tid, const uint64_t* addrs, int count);
void diag_print_guest_stack(uint64_t host_code_addr);

// "[BUILD]" line.
void log_build_info(void);
// Product name as the build line shows it: Windows 11 still calls itself
// "Windows 10" in the registry.
void report_fix_product_name(char* product, unsigned long build);

// ---- Freeze watchdog --------------------------------------------------------

struct FreezeWatch {
    uint32_t period; // d, seconds
    int explicit_period;
    uint32_t last_frames; // a
    uint32_t stalled;     // s
    int reports_total;    // default reports of the run
    int stall_reports;    // default reports of this stall
    int start_logged;
    uint32_t moved_after; // stall length when FREEZE_MOVING_AGAIN was returned
};
enum FreezeAction {
    FREEZE_NONE = 0,
    FREEZE_REPORT,
    FREEZE_REPORT_FULL,
    FREEZE_MOVING_AGAIN
};
enum {
    FREEZE_MAX_REPORTS = 6
};

void freeze_watch_init(FreezeWatch* w, uint32_t period, int explicit_period, uint32_t frames);
// One second of the watchdog with frame count b. *log_start is set the first
// time frames exist.
FreezeAction freeze_watch_tick(FreezeWatch* w, uint32_t b, int overlay_open, int* log_start);

void freeze_watchdog_start(uint32_t seconds, int explicit_period);
// One second of the watchdog thread: reads the frame count and writes the
// report or line the schedule asks for.
void freeze_watchdog_second(FreezeWatch* w);
void log_freeze_report(uint32_t seconds, uint32_t frames, int full);
void log_stall_report(int full);

// ---- Video summary ----------------------------------------------------------

void video_summary(char* text, size_t size);
void video_log_change(const char* event);
void report_video_line(const char* event);

// ---- Pad-report scanner (ZEPH_SCAN) ------------------------------------------

struct DiagScan {
    uint64_t last_hash;
};
void diag_scan_init(DiagScan* s);
// Scans guest RAM from 0x10000 up to ram_size and the contiguous window (as
// much of it as RAM fills) for idle pad reports; prints the "[SCAN]" line
// when they changed since the last pass. 1 when it printed.
int diag_scan_pass(DiagScan* s, uint32_t ram_size);
// The scanner thread, a pass every 250 ms for the rest of the run (once).
void diag_scan_start(uint32_t ram_size);
