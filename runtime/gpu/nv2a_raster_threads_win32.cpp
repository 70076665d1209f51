// Raster worker threads and their wake-ups on Windows. A flush is short and
// frequent, so a worker first spins a little on the flush counter and only
// then sleeps on a condition variable; the calling thread does the same for
// the done signal. Slim locks and condition variables stay in the process
// (no kernel event per wake), which matters most where every event call is
// a round trip to another process.
#include <windows.h>

#include <immintrin.h>

#include <atomic>

#include "runtime/gpu/nv2a_raster_threads.h"

enum : uint32_t {
    RT_MAX_WORKERS = 15,
    RT_WORKER_SPIN_US = 1500, // a worker spins this long after a flush before it sleeps
    RT_DONE_SPIN_US = 20000,  // the calling thread's share is done: it spins longer
};

struct alignas(64) RtWorker { // `seen` is written at every wake: one line each
    void (*fn)(uint32_t);
    uint32_t k;
    uint32_t seen; // the last flush this worker took
};

static RtWorker rt_workers[RT_MAX_WORKERS];
static uint32_t rt_created;
static int32_t rt_fail_after = -1;

static SRWLOCK rt_lock = SRWLOCK_INIT;
static CONDITION_VARIABLE rt_wake_cv = CONDITION_VARIABLE_INIT;
static CONDITION_VARIABLE rt_done_cv = CONDITION_VARIABLE_INIT;
// Spun on: each on a line of its own.
alignas(64) static std::atomic<uint32_t> rt_flush; // bumped once per parallel flush
alignas(64) static std::atomic<uint32_t> rt_done;  // set by the last band, taken by the caller

void nv2a_rt_fail_after_for_test(int32_t workers) { rt_fail_after = workers; }

// Spins until ready() or about `us` microseconds have passed; the clock is
// read only every few hundred pauses.
template <typename Ready> static bool rt_spin(uint32_t us, Ready ready)
{
    static LONGLONG per_us = 0;
    if (!per_us) {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        per_us = f.QuadPart / 1000000 > 0 ? f.QuadPart / 1000000 : 1;
    }
    LARGE_INTEGER start, now;
    QueryPerformanceCounter(&start);
    for (;;) {
        for (int i = 0; i < 256; ++i) {
            if (ready())
                return true;
            _mm_pause();
        }
        QueryPerformanceCounter(&now);
        if (now.QuadPart - start.QuadPart > (LONGLONG)us * per_us)
            return false;
    }
}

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
    while (rt_created < workers) {
        if (rt_fail_after >= 0 && rt_created >= (uint32_t)rt_fail_after)
            break;
        RtWorker& w = rt_workers[rt_created];
        w.fn = fn;
        w.k = rt_created;
        w.seen = rt_flush.load(std::memory_order_acquire);
        HANDLE t = CreateThread(nullptr, 0, rt_main, &w, 0, nullptr);
        if (!t)
            break;
        CloseHandle(t); // the workers run until the process ends
        ++rt_created;
    }
    return rt_created;
}

void nv2a_rt_wake_all(void)
{
    AcquireSRWLockExclusive(&rt_lock);
    rt_flush.fetch_add(1, std::memory_order_release);
    ReleaseSRWLockExclusive(&rt_lock);
    WakeAllConditionVariable(&rt_wake_cv);
}

void nv2a_rt_wait_wake(uint32_t k)
{
    uint32_t& seen = rt_workers[k].seen;
    if (rt_spin(RT_WORKER_SPIN_US, [&] { return rt_flush.load(std::memory_order_acquire) != seen; })) {
        seen = rt_flush.load(std::memory_order_acquire);
        return;
    }
    AcquireSRWLockExclusive(&rt_lock);
    while (rt_flush.load(std::memory_order_acquire) == seen)
        SleepConditionVariableSRW(&rt_wake_cv, &rt_lock, INFINITE, 0);
    seen = rt_flush.load(std::memory_order_acquire);
    ReleaseSRWLockExclusive(&rt_lock);
}

void nv2a_rt_done_signal(void)
{
    AcquireSRWLockExclusive(&rt_lock);
    rt_done.store(1, std::memory_order_release);
    ReleaseSRWLockExclusive(&rt_lock);
    WakeAllConditionVariable(&rt_done_cv);
}

void nv2a_rt_done_wait(void)
{
    if (rt_spin(RT_DONE_SPIN_US, [] { return rt_done.exchange(0, std::memory_order_acq_rel) != 0; }))
        return;
    AcquireSRWLockExclusive(&rt_lock);
    while (!rt_done.load(std::memory_order_acquire))
        SleepConditionVariableSRW(&rt_done_cv, &rt_lock, INFINITE, 0);
    rt_done.store(0, std::memory_order_relaxed);
    ReleaseSRWLockExclusive(&rt_lock);
}

uint32_t nv2a_rt_processor_count(void)
{
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    return si.dwNumberOfProcessors;
}
