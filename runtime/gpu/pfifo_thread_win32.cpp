// The push-buffer thread itself: start, stop, the kick and the wait between
// cycles (spin while a kick is fresh, then block on the event for 1 ms).
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/gpu/nv2a_flip.h"
#include "runtime/gpu/nv2a_regs.h"
#include "runtime/gpu/pfifo.h"
#include "runtime/gpu/pfifo_host.h"

MLOG_MODULE("");

enum : uint32_t {
    PFIFO_SPIN_CYCLES = 32
};

static HANDLE pf_thread;
static HANDLE pf_event;
static std::atomic<int> pf_stop;
static std::atomic<int64_t> pf_hot_deadline;
static std::atomic<int64_t> pf_hot_length{-1};
static bool pf_timer_raised;

uint64_t pfifo_host_counter(void)
{
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return (uint64_t)c.QuadPart;
}

uint64_t pfifo_host_frequency(void)
{
    static uint64_t f;
    if (!f) {
        LARGE_INTEGER q;
        QueryPerformanceFrequency(&q);
        f = (uint64_t)q.QuadPart;
    }
    return f;
}

uint32_t pfifo_host_ms(void) { return GetTickCount(); }
void pfifo_host_sleep(uint32_t ms) { Sleep(ms); }

typedef UINT(WINAPI* pf_time_period_fn)(UINT);

static void pfifo_raise_timer_resolution(void)
{
    if (switch_flag(SW_NO_TIMERES) || pf_timer_raised)
        return;
    if (HMODULE winmm = LoadLibraryA("winmm.dll")) {
        auto begin =
            reinterpret_cast<pf_time_period_fn>(reinterpret_cast<void*>(GetProcAddress(winmm, "timeBeginPeriod")));
        if (begin && begin(1) == 0)
            pf_timer_raised = true;
    }
}

void nv2a_pfifo_kick(void)
{
    int64_t len = pf_hot_length.load(std::memory_order_relaxed);
    if (len < 0) {
        const uint64_t us = (uint64_t)switch_int(SW_HOT_US);
        len = (int64_t)(us * pfifo_host_frequency() / 1000000);
        if (len < 1)
            len = 1;
        pf_hot_length.store(len, std::memory_order_relaxed);
    }
    pf_hot_deadline.store((int64_t)pfifo_host_counter() + len, std::memory_order_relaxed);
    nv2a_pfifo_wake();
}

void nv2a_pfifo_wake(void)
{
    if (pf_event)
        SetEvent(pf_event);
}

static DWORD WINAPI nv2a_pfifo_thread(LPVOID)
{
    uint32_t spin_put = 0, spins = 0;
    while (!pf_stop.load(std::memory_order_acquire)) {
        nv2a_pfifo_cycle();
        const int hold = nv2a_flip_hold_active();
        const uint32_t put = nv2a_pfifo_last_put();
        if (put != spin_put) {
            spin_put = put;
            spins = 0;
        }
        if (!hold) {
            if ((int64_t)pfifo_host_counter() < pf_hot_deadline.load(std::memory_order_relaxed))
                spins = 0;
            if (++spins <= PFIFO_SPIN_CYCLES) {
                Sleep(0);
                continue;
            }
        }
        if (pf_event && !hold)
            WaitForSingleObject(pf_event, 1);
        else
            Sleep(1);
    }
    return 0;
}

int nv2a_pfifo_start(void)
{
    if (pf_thread)
        return 1;
    pfifo_raise_timer_resolution();
    if (!pf_event)
        pf_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    pfifo_parse_probes();
    pf_stop.store(0, std::memory_order_release);
    pf_thread = CreateThread(nullptr, 0, nv2a_pfifo_thread, const_cast<uint32_t*>(nv2a_reg_ptr(0)), 0, nullptr);
    if (!pf_thread)
        return 0;
    LOG_INFO("  NV2A busy-bit ack: %zu register(s) acknowledged", (size_t)6);
    return 1;
}

void nv2a_pfifo_stop(uint32_t timeout_ms)
{
    if (!pf_thread)
        return;
    pf_stop.store(1, std::memory_order_release);
    nv2a_pfifo_wake();
    WaitForSingleObject(pf_thread, timeout_ms);
    CloseHandle(pf_thread);
    pf_thread = nullptr;
}
