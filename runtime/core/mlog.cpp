#include "runtime/core/mlog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

enum : size_t {
    MLOG_LINE_BYTES = 1024
};

const MlogModule mlog_untagged = {""};
std::atomic<int32_t> mlog_level_current{MLOG_TRACE};

void mlog_set_level(int32_t level)
{
    if (level < MLOG_ERROR)
        level = MLOG_ERROR;
    if (level > MLOG_TRACE)
        level = MLOG_TRACE;
    mlog_level_current.store(level, std::memory_order_relaxed);
}

int32_t mlog_level() { return mlog_level_current.load(std::memory_order_relaxed); }

// Prefix and message into out; returns the full length without the newline
// (what would have been written had out been large enough).
static size_t mlog_vformat_body(char* out, size_t capacity, const char* prefix, const char* format, va_list ap)
{
    const size_t prefix_len = std::strlen(prefix);
    const size_t copied = prefix_len < capacity - 1 ? prefix_len : capacity - 1;
    std::memcpy(out, prefix, copied);
    out[copied] = '\0';
    const int body = std::vsnprintf(out + copied, capacity - copied, format, ap);
    return prefix_len + (body > 0 ? (size_t)body : 0);
}

void mlog_write(const MlogModule* module, const char* format, ...)
{
    char small[MLOG_LINE_BYTES];
    char* line = small;
    va_list ap;
    va_start(ap, format);
    va_list again;
    va_copy(again, ap);
    size_t length = mlog_vformat_body(small, sizeof small, module->prefix, format, ap);
    if (length + 1 >= sizeof small) {
        char* big = (char*)std::malloc(length + 2);
        if (big) {
            mlog_vformat_body(big, length + 1, module->prefix, format, again);
            line = big;
        } else {
            length = sizeof small - 2; // cut rather than lose the line
        }
    }
    va_end(again);
    va_end(ap);
    line[length] = '\n';
    // One call: the runtime library holds the stream's lock for all of it.
    std::fwrite(line, 1, length + 1, stderr);
    if (line != small)
        std::free(line);
}

void mlog_line_add(MlogLine* line, const char* format, ...)
{
    const size_t room = sizeof line->text - line->used;
    if (room <= 1)
        return;
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(line->text + line->used, room, format, ap);
    va_end(ap);
    if (n > 0)
        line->used += (size_t)n < room ? (size_t)n : room - 1;
}
