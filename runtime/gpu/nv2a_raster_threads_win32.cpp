// Raster worker threads and their events on Windows.
#include <windows.h>

#include "runtime/gpu/nv2a_raster_threads.h"

enum : uint32_t { RT_MAX_WORKERS = 15 };

struct RtWorker {
    HANDLE wake;
    void (*fn)(uint32_t);
    uint32_t k;
};

static RtWorker rt_workers[RT_MAX_WORKERS];
static uint32_t rt_created;
static HANDLE rt_done;
static int32_t rt_fail_after = -1;

void nv2a_rt_fail_after_for_test(int32_t workers) { rt_fail_after = workers; }

static DWORD WINAPI rt_main(LPVOID arg)
{
    const RtWorker* w = static_cast<const RtWorker*>(arg);
    w->fn(w->k);
    return 0;
}

uint32_t nv2a_rt_workers_create(uint32_t workers, void (*fn)(uint32_t k))
{
    if (workers > RT_MAX_WORKERS)
        workers = RT_MAX_WORKERS;
    if (!rt_done && workers)
        rt_done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!rt_done)
        return 0;
    while (rt_created < workers) {
        if (rt_fail_after >= 0 && rt_created >= (uint32_t)rt_fail_after)
            break;
        RtWorker& w = rt_workers[rt_created];
        w.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!w.wake)
            break;
        w.fn = fn;
        w.k = rt_created;
        HANDLE t = CreateThread(nullptr, 0, rt_main, &w, 0, nullptr);
        if (!t) {
            CloseHandle(w.wake);
            w.wake = nullptr;
            break;
        }
        CloseHandle(t); // the workers run until the process ends
        ++rt_created;
    }
    return rt_created;
}

void nv2a_rt_wake(uint32_t k) { SetEvent(rt_workers[k].wake); }
void nv2a_rt_wait_wake(uint32_t k) { WaitForSingleObject(rt_workers[k].wake, INFINITE); }
void nv2a_rt_done_signal(void) { SetEvent(rt_done); }
void nv2a_rt_done_wait(void) { WaitForSingleObject(rt_done, INFINITE); }

uint32_t nv2a_rt_processor_count(void)
{
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    return si.dwNumberOfProcessors;
}
