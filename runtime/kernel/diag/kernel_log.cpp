#include "runtime/kernel/diag/kernel_log.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

enum : size_t {
    KLOG_LINE_BYTES = 1024
};

static int32_t kernel_log_level_value = KLOG_INFO;
static FILE* kernel_log_file; // under the lock

int32_t kernel_log_level() { return kernel_log_level_value; }

void kernel_log_set_level(int32_t level) { kernel_log_level_value = level; }

int32_t kernel_log_level_parse(const char* text)
{
    // Text without digits reads as 0, like atoi.
    const long v = strtol(text, nullptr, 10);
    if (v < KLOG_ERROR)
        return KLOG_ERROR;
    if (v > KLOG_TRACE)
        return KLOG_TRACE;
    return (int32_t)v;
}

const char* kernel_log_level_word(int32_t level)
{
    switch (level) {
    case KLOG_ERROR:
        return "ERROR";
    case KLOG_WARN:
        return "WARN ";
    case KLOG_INFO:
        return "INFO ";
    case KLOG_DEBUG:
        return "DEBUG";
    case KLOG_TRACE:
        return "TRACE";
    default:
        return "?????";
    }
}

// The whole line is built first and written with one call, so that lines of
// other threads writing to standard error cannot land inside it.
void kernel_log(int32_t level, const char* tag, const char* format, ...)
{
    if (level > kernel_log_level_value)
        return;
    char stamp[32];
    kernel_log_local_time(stamp, sizeof stamp);
    char small[KLOG_LINE_BYTES];
    char* line = small;
    const int head = snprintf(small, sizeof small, "[%s] %s [%-6s] ", stamp, kernel_log_level_word(level), tag);
    size_t prefix = head > 0 ? (size_t)head : 0;
    if (prefix >= sizeof small)
        prefix = sizeof small - 1; // an overlong tag: its line is cut
    va_list ap;
    va_start(ap, format);
    va_list again;
    va_copy(again, ap);
    const int body = vsnprintf(small + prefix, sizeof small - prefix, format, ap);
    size_t length = prefix + (body > 0 ? (size_t)body : 0);
    if (length + 1 >= sizeof small) {
        char* big = (char*)malloc(length + 2);
        if (big) {
            memcpy(big, small, prefix);
            vsnprintf(big + prefix, length + 1 - prefix, format, again);
            line = big;
        } else {
            length = sizeof small - 2; // cut rather than lose the line
        }
    }
    va_end(again);
    va_end(ap);
    line[length] = '\n';
    kernel_log_lock_enter();
    FILE* out = kernel_log_file ? kernel_log_file : stderr;
    fwrite(line, 1, length + 1, out);
    fflush(out);
    kernel_log_lock_leave();
    if (line != small)
        free(line);
}

void kernel_log_start(const char* file)
{
    FILE* f = file ? fopen(file, "w") : nullptr;
    kernel_log_lock_enter();
    FILE* old = kernel_log_file;
    kernel_log_file = f;
    kernel_log_lock_leave();
    if (old)
        fclose(old);
}

void kernel_log_stop()
{
    kernel_log_lock_enter();
    FILE* old = kernel_log_file;
    kernel_log_file = nullptr;
    kernel_log_lock_leave();
    if (old)
        fclose(old);
}
