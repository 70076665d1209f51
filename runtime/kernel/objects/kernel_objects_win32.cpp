#include <windows.h>

#include "runtime/kernel/objects/kernel_objects.h"

// Leaf lock of the Ke shadow table; static initialisation, so the table is
// usable from its first call on any thread.
static SRWLOCK kobj_table_lock = SRWLOCK_INIT;

void kobj_lock() { AcquireSRWLockExclusive(&kobj_table_lock); }
void kobj_unlock() { ReleaseSRWLockExclusive(&kobj_table_lock); }

void* kobj_host_event(int manual_reset, int initial, uint32_t* error)
{
    HANDLE h = CreateEventW(nullptr, manual_reset ? TRUE : FALSE, initial ? TRUE : FALSE, nullptr);
    if (!h)
        *error = (uint32_t)GetLastError();
    return h;
}

void* kobj_host_mutex(int owned, uint32_t* error)
{
    HANDLE h = CreateMutexW(nullptr, owned ? TRUE : FALSE, nullptr);
    if (!h)
        *error = (uint32_t)GetLastError();
    return h;
}

void* kobj_host_semaphore(int32_t count, int32_t limit, uint32_t* error)
{
    HANDLE h = CreateSemaphoreW(nullptr, count, limit, nullptr);
    if (!h)
        *error = (uint32_t)GetLastError();
    return h;
}

void kobj_host_close(void* host) { CloseHandle((HANDLE)host); }

static int kobj_result(BOOL ok, uint32_t* error)
{
    if (!ok && error)
        *error = (uint32_t)GetLastError();
    return ok ? 1 : 0;
}

int kobj_host_set(void* host, uint32_t* error) { return kobj_result(SetEvent((HANDLE)host), error); }
int kobj_host_reset(void* host, uint32_t* error) { return kobj_result(ResetEvent((HANDLE)host), error); }
int kobj_host_pulse(void* host) { return PulseEvent((HANDLE)host) ? 1 : 0; }
int kobj_host_release_mutex(void* host, uint32_t* error) { return kobj_result(ReleaseMutex((HANDLE)host), error); }

int kobj_host_release_semaphore(void* host, int32_t count, int32_t* previous, uint32_t* error)
{
    LONG prev = 0;
    const int ok = kobj_result(ReleaseSemaphore((HANDLE)host, count, &prev), error);
    if (ok && previous)
        *previous = prev;
    return ok;
}

void kobj_host_cancel_timer(void* host) { CancelWaitableTimer((HANDLE)host); }

uint32_t kobj_host_wait_one(void* host, int alertable, uint32_t ms)
{
    const DWORD r = WaitForSingleObjectEx((HANDLE)host, ms, alertable ? TRUE : FALSE);
    switch (r) {
    case WAIT_OBJECT_0:
        return 0;
    case WAIT_ABANDONED:
        return KWAIT_ABANDONED;
    case WAIT_IO_COMPLETION:
        return KWAIT_ALERTED;
    case WAIT_TIMEOUT:
        return KWAIT_TIMEOUT;
    default:
        return 0xC0000001u;
    }
}

uint32_t kobj_host_wait_many(uint32_t count, void* const* hosts, int wait_all, int alertable, uint32_t ms)
{
    const DWORD r =
        WaitForMultipleObjectsEx(count, (const HANDLE*)hosts, wait_all ? TRUE : FALSE, ms, alertable ? TRUE : FALSE);
    if (r < WAIT_OBJECT_0 + count)
        return wait_all ? 0 : r - WAIT_OBJECT_0;
    // Only the first object's abandonment has a console code of its own.
    if (r == WAIT_ABANDONED_0)
        return KWAIT_ABANDONED;
    if (r == WAIT_IO_COMPLETION)
        return KWAIT_ALERTED;
    if (r == WAIT_TIMEOUT)
        return KWAIT_TIMEOUT;
    return 0xC0000001u;
}
