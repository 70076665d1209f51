// The run's log: standard output and standard error of every thread go
// through one pipe into a log file per run in the per-user folder, with a copy
// on the console the process started with.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint64_t {
    LOG_LIMIT_BYTES = 0x1400000
}; // 20 MiB, then reports and errors only
enum : size_t {
    LOG_LINE_MAX = 8192,   // the reader cuts longer lines here
    LOG_OUT_MAX = 8256,    // scrubbed line buffer
    LOG_SCRUB_STOP = 8240, // scrubbing stops once the output holds this much
    LOG_PROFILE_MAX = 260,
    LOG_USER_MAX = 128,
};

// Profile path and user name, replaced in every line by placeholders so that
// a shared log names no person.
struct LogScrub {
    char profile[LOG_PROFILE_MAX + 1];
    size_t profile_len; // 0: not scrubbed
    char user[LOG_USER_MAX + 1];
    size_t user_len; // 0: not scrubbed
};

// Where scrubbed lines go: an optional console copy and the log file
// (platform handles, null or invalid when absent).
struct LogSink {
    void* console;
    void* file;
    uint64_t written;
    int limit_notice_done;
    LogScrub scrub;
};

enum LogLimitAction {
    LOG_LIMIT_WRITE = 0,
    LOG_LIMIT_NOTICE_THEN_DROP,
    LOG_LIMIT_DROP
};

// ---- Line rules (no platform calls) -----------------------------------------

// Takes the profile text and user name (either may be null); short ones are
// not scrubbed.
void log_scrub_init(LogScrub* s, const char* profile, const char* user);
// High-volume trace lines that never reach the log.
int log_line_dropped(const char* line, size_t n);
// Copies line into out (LOG_OUT_MAX bytes) with the profile and user name
// replaced; returns the output length.
size_t log_scrub_line(const LogScrub* s, const char* line, size_t n, char* out);
// Whether a line is still kept once the file is past LOG_LIMIT_BYTES.
int log_line_kept_after_limit(const char* line, size_t n);
// What to do with a line given the bytes written so far.
LogLimitAction log_limit_decide(uint64_t written, int* notice_done, const char* line, size_t n);
// "<folder>\zeph-YYYYMMDD-hhmmss.log"; 0 when it does not fit.
int log_file_name(char* out, size_t size, const char* folder, int year, int month, int day, int hour, int minute,
                  int second);
// Sorts names (byte-wise) and returns how many of the first ones to delete so
// that the newest two remain.
size_t log_prune_sort(char (*names)[LOG_PROFILE_MAX], size_t count);

// ---- Capture (platform) ------------------------------------------------------

// Filters, scrubs and writes one line to a sink.
void log_sink_write(LogSink* sink, const char* line, size_t n);
// Opens the run's log under <user_folder>\logs and captures both streams.
// Every failure leaves the program running with less capture.
void log_open(const char* user_folder);
// The reader's entry for one line of the captured streams.
void log_write(const char* line, size_t n);
// Drains the pipe (at most about 1 s) and flushes the file to disk.
void log_flush(void);
// Thread id of the pipe reader (0 before log_open); the freeze report skips it.
unsigned long log_reader_thread_id(void);
// Full path of this run's log file ("" when none was created).
const char* log_file_path(void);
// Starts the thread that flushes a buffered standard error every 200 ms.
void log_start_stderr_flusher(void);
