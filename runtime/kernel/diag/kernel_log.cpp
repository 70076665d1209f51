#include "runtime/kernel/diag/kernel_log.h"

#include <cstdarg>
#include <cstdlib>

static int32_t kernel_log_level_value = KLOG_INFO;
static FILE* kernel_log_file;
static uint32_t kernel_log_lock_ready;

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
    case KLOG_ERROR: return "ERROR";
    case KLOG_WARN: return "WARN ";
    case KLOG_INFO: return "INFO ";
    case KLOG_DEBUG: return "DEBUG";
    case KLOG_TRACE: return "TRACE";
    default: return "?????";
    }
}

void kernel_log(int32_t level, const char* tag, const char* format, ...)
{
    if (level > kernel_log_level_value)
        return;
    char stamp[32];
    kernel_log_local_time(stamp, sizeof stamp);
    const uint32_t locked = kernel_log_lock_ready;
    if (locked)
        kernel_log_lock_enter();
    FILE* out = kernel_log_file ? kernel_log_file : stderr;
    fprintf(out, "[%s] %s [%-6s] ", stamp, kernel_log_level_word(level), tag);
    va_list ap;
    va_start(ap, format);
    vfprintf(out, format, ap);
    va_end(ap);
    fputc('\n', out);
    fflush(out);
    if (locked)
        kernel_log_lock_leave();
}

void kernel_log_start(const char* file)
{
    kernel_log_lock_create();
    kernel_log_lock_ready = 1;
    if (file)
        kernel_log_file = fopen(file, "w");
}

void kernel_log_stop()
{
    if (kernel_log_file) {
        fclose(kernel_log_file);
        kernel_log_file = nullptr;
    }
    if (kernel_log_lock_ready) {
        kernel_log_lock_delete();
        kernel_log_lock_ready = 0;
    }
}
