#include <windows.h>

#include <cstdio>

#include "runtime/kernel/diag/kernel_log.h"

static CRITICAL_SECTION kernel_log_lock;

void kernel_log_lock_create() { InitializeCriticalSection(&kernel_log_lock); }
void kernel_log_lock_delete() { DeleteCriticalSection(&kernel_log_lock); }
void kernel_log_lock_enter() { EnterCriticalSection(&kernel_log_lock); }
void kernel_log_lock_leave() { LeaveCriticalSection(&kernel_log_lock); }

void kernel_log_local_time(char* out, size_t capacity)
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    snprintf(out, capacity, "%02d:%02d:%02d.%03d", t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}
