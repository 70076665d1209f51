#include <windows.h>

#include <cstdio>

#include "runtime/core/mlog.h"
#include "runtime/devices/ohci_thread.h"

MLOG_MODULE("  [HCSTAT] ");

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

static volatile LONG s_started;
static volatile LONG s_stop;
static HANDLE s_done_event;

namespace {

// Pass statistics behind RECOMP_HC_STAT, printed at most once a second.
struct PassStats {
    uint64_t start_ms;
    uint64_t last_print;
    uint64_t last_pass;
    uint32_t passes;
    uint32_t max_gap;
    uint32_t long_gaps;
    double work_max_ms;
    double sleep_max_ms;
};

double elapsed_ms(const LARGE_INTEGER& a, const LARGE_INTEGER& b, const LARGE_INTEGER& freq)
{
    return double(b.QuadPart - a.QuadPart) * 1000.0 / double(freq.QuadPart);
}

void stats_pass(PassStats& st, double work_ms, double sleep_ms)
{
    const uint64_t now = GetTickCount64();
    if (st.last_pass) {
        const uint32_t gap = uint32_t(now - st.last_pass);
        if (gap > st.max_gap)
            st.max_gap = gap;
        if (gap > 30)
            ++st.long_gaps;
    }
    st.last_pass = now;
    ++st.passes;
    if (work_ms > st.work_max_ms)
        st.work_max_ms = work_ms;
    if (sleep_ms > st.sleep_max_ms)
        st.sleep_max_ms = sleep_ms;
    if (now - st.last_print < 1000)
        return;
    uint32_t wdh = 0, heldoff = 0, longest = 0;
    ohci_thread_take_counters(&wdh, &heldoff, &longest);
    LOG_INFO("t=%llu passes=%u maxgap=%ums gap>30=%u wdhskip=%u heldoff=%u (longest run %u passes) "
             "workmax=%ums sleepmax=%ums",
             (unsigned long long)(now - st.start_ms), st.passes, st.max_gap, st.long_gaps, wdh, heldoff, longest,
             uint32_t(st.work_max_ms), uint32_t(st.sleep_max_ms));
    const uint64_t start = st.start_ms;
    st = PassStats{};
    st.start_ms = start;
    st.last_print = now;
    st.last_pass = now;
}

} // namespace

static DWORD WINAPI ohci_thread(LPVOID)
{
    SetThreadPriority(GetCurrentThread(), ohci_thread_priority());
    if (ohci_thread_begin()) {
        HANDLE timer =
            CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
        LARGE_INTEGER freq, t0, t1, t2;
        QueryPerformanceFrequency(&freq);
        PassStats st{};
        st.start_ms = st.last_print = GetTickCount64();
        double work_ms = 0;
        while (!s_stop) {
            QueryPerformanceCounter(&t0);
            LARGE_INTEGER due;
            due.QuadPart = -40000; // 4 ms, relative
            if (timer && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
                WaitForSingleObject(timer, 100);
            } else {
                if (timer)
                    CloseHandle(timer);
                timer = nullptr;
                Sleep(4);
            }
            QueryPerformanceCounter(&t1);
            if (ohci_thread_stats_enabled())
                stats_pass(st, work_ms, elapsed_ms(t0, t1, freq));
            if (s_stop || ohci_thread_pass())
                break;
            QueryPerformanceCounter(&t2);
            work_ms = elapsed_ms(t1, t2, freq);
        }
        if (timer)
            CloseHandle(timer);
    }
    SetEvent(s_done_event);
    return 0;
}

void ohci_thread_start(void)
{
    if (InterlockedExchange(&s_started, 1))
        return;
    s_done_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE h = CreateThread(nullptr, 0, ohci_thread, nullptr, 0, nullptr);
    if (h)
        CloseHandle(h);
    else
        SetEvent(s_done_event);
}

int ohci_thread_stop(uint32_t timeout_ms)
{
    if (!s_started || !s_done_event)
        return 1;
    s_stop = 1;
    return WaitForSingleObject(s_done_event, timeout_ms) == WAIT_OBJECT_0;
}
