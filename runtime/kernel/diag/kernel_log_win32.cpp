#include <windows.h>

#include <cstdio>

#include "runtime/kernel/diag/kernel_log.h"

// Statically initialised and never deleted: device threads may log until
// the process ends.
static SRWLOCK kernel_log_lock = SRWLOCK_INIT;

void kernel_log_lock_enter() { AcquireSRWLockExclusive(&kernel_log_lock); }
void kernel_log_lock_leave() { ReleaseSRWLockExclusive(&kernel_log_lock); }

void kernel_log_local_time(char* out, size_t capacity)
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    snprintf(out, capacity, "%02d:%02d:%02d.%03d", t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}
