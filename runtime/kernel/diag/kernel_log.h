// The kernel log: levelled, tagged lines from every part of the kernel
// replacement, each "[time] LEVEL [TAG   ] message", written whole. Lines go
// to "xbox_kernel.log" when it is open, else to standard error.
#pragma once

#include <cstdint>
#include <cstdio>

enum KernelLogLevel : int32_t {
    KLOG_ERROR = 0,
    KLOG_WARN = 1,
    KLOG_INFO = 2,
    KLOG_DEBUG = 3,
    KLOG_TRACE = 4,
};

// Writes one line when level <= the kernel log level.
void kernel_log(int32_t level, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));

int32_t kernel_log_level();
void kernel_log_set_level(int32_t level);
// The leading decimal integer of an XBOX_LOG_LEVEL value, clamped to 0-4.
int32_t kernel_log_level_parse(const char* text);
// The five-character word of a level ("?????" for unknown levels).
const char* kernel_log_level_word(int32_t level);

// Start: when file is set, opens the log file (truncating it); a failed open
// leaves lines on standard error.
void kernel_log_start(const char* file);
// Stop: closes the file; later lines go to standard error. The line lock
// lives as long as the process, so threads still logging at exit are safe.
void kernel_log_stop();

// Platform side: the line lock (usable from the first line on) and the local
// time "hh:mm:ss.mmm".
void kernel_log_lock_enter();
void kernel_log_lock_leave();
void kernel_log_local_time(char* out, size_t capacity);
