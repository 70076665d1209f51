// The runtime's report lines: one call per line, tagged by the module that
// writes it and filtered by level. The whole line (the module's prefix, the
// message and the newline) is formatted into one buffer and written to
// standard error in one piece, so lines of different threads never run into
// each other. The levels are the kernel log's.
//
//   MLOG_MODULE("[APU] ");                  // once per file
//   LOG_WARN("voice %u has no buffer", v);  // "[APU] voice 3 has no buffer\n"
//
// A file whose lines carry more than one prefix names the others:
//   MLOG_MODULE_NAMED(mlog_irqlhold, "  [IRQLHOLD] ");
//   MLOG(mlog_irqlhold, MLOG_INFO, "depth=%d", d);
// Lines without a tag (the further lines of a multi-line report) use
// mlog_untagged. A line above the current level is not formatted at all.
// The crash handler keeps its own path: this one may allocate for a long line.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

enum MlogLevel : int32_t {
    MLOG_ERROR = 0,
    MLOG_WARN = 1,
    MLOG_INFO = 2,
    MLOG_DEBUG = 3,
    MLOG_TRACE = 4,
};

// The text every line of a module starts with (its bracketed tag, with the
// indentation the module's lines have always had).
struct MlogModule {
    const char* prefix;
};

extern const MlogModule mlog_untagged;

// The current level; every line is kept by default (lines that are traces
// still need their own switch).
extern std::atomic<int32_t> mlog_level_current;

inline bool mlog_enabled(int32_t level) { return level <= mlog_level_current.load(std::memory_order_relaxed); }

void mlog_set_level(int32_t level);
int32_t mlog_level();

// Formats prefix + message + newline and writes it whole; the caller has
// checked the level.
void mlog_write(const MlogModule* module, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A line put together from pieces (a report that lists values in a loop),
// then written with one call: MLOG(module, level, "%s", line.text).
// Pieces beyond its size are cut.
struct MlogLine {
    char text[1024];
    size_t used;
};
void mlog_line_add(MlogLine* line, const char* format, ...) __attribute__((format(printf, 2, 3)));

#define MLOG_MODULE(prefix)             [[maybe_unused]] static const MlogModule mlog_module = {prefix}
#define MLOG_MODULE_NAMED(name, prefix) [[maybe_unused]] static const MlogModule name = {prefix}

#define MLOG(module, level, ...)                \
    do {                                        \
        if (mlog_enabled(level))                \
            mlog_write(&(module), __VA_ARGS__); \
    } while (0)

#define LOG_ERROR(...) MLOG(mlog_module, MLOG_ERROR, __VA_ARGS__)
#define LOG_WARN(...)  MLOG(mlog_module, MLOG_WARN, __VA_ARGS__)
#define LOG_INFO(...)  MLOG(mlog_module, MLOG_INFO, __VA_ARGS__)
#define LOG_DEBUG(...) MLOG(mlog_module, MLOG_DEBUG, __VA_ARGS__)
#define LOG_TRACE(...) MLOG(mlog_module, MLOG_TRACE, __VA_ARGS__)
