#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/kernel/callpath/kernel_bridges_private.h"
#include "runtime/kernel/memory/guest_tls.h"
#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_data.h"
#include "runtime/kernel/objects/kernel_handles.h"
#include "runtime/kernel/sched/kernel_interrupts.h"
#include "runtime/kernel/sched/kernel_irql.h"
#include "runtime/kernel/sched/kernel_threads.h"
#include "runtime/kernel/sched/kernel_timers.h"
#include "runtime/kernel/sched/kernel_vblank.h"

MLOG_MODULE("  [KERNEL] ");

void kernel_timers_reset_ring_for_test();

// ---- Time ------------------------------------------------------------------

static int64_t ktime_frequency()
{
    static std::atomic<int64_t> f;
    int64_t v = f.load();
    if (v == 0) {
        LARGE_INTEGER q;
        v = QueryPerformanceFrequency(&q) && q.QuadPart ? q.QuadPart : -1;
        f.store(v);
    }
    return v;
}

int64_t host_time_ns()
{
    const int64_t f = ktime_frequency();
    if (f <= 0)
        return (int64_t)GetTickCount64() * 1000000LL;
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return (c.QuadPart % f) * 1000000000LL / f + (c.QuadPart / f) * 1000000000LL;
}

int64_t host_time_ms()
{
    const int64_t f = ktime_frequency();
    if (f <= 0)
        return (int64_t)GetTickCount64();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return (c.QuadPart % f) * 1000LL / f + (c.QuadPart / f) * 1000LL;
}

int64_t kernel_host_tick_ms64() { return (int64_t)GetTickCount64(); }

int64_t kernel_system_time()
{
    static INIT_ONCE once = INIT_ONCE_STATIC_INIT;
    static int64_t f, c0, t0;
    InitOnceExecuteOnce(
        &once,
        [](PINIT_ONCE, PVOID, PVOID*) -> BOOL {
            LARGE_INTEGER q;
            QueryPerformanceFrequency(&q);
            f = q.QuadPart ? q.QuadPart : 1;
            QueryPerformanceCounter(&q);
            c0 = q.QuadPart;
            FILETIME ft;
            GetSystemTimeAsFileTime(&ft);
            t0 = (int64_t)(((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime);
            return TRUE;
        },
        nullptr, nullptr);
    LARGE_INTEGER q;
    QueryPerformanceCounter(&q);
    const int64_t e = q.QuadPart - c0;
    return t0 + (e / f) * 10000000LL + ((e % f) * 10000000LL) / f;
}

// ---- Waits -----------------------------------------------------------------

static HANDLE ktimer_wake_event;

void kernel_timer_thread_wake()
{
    if (ktimer_wake_event)
        SetEvent(ktimer_wake_event);
}

static HANDLE ktimer_thread_timer(int wakeable)
{
    KernelThreadState* t = kthread();
    void** slot = wakeable ? &t->wait_timer_wakeable : &t->wait_timer_plain;
    int32_t* failed = wakeable ? &t->wait_timer_wakeable_failed : &t->wait_timer_plain_failed;
    if (!*slot && !*failed) {
        *slot = CreateWaitableTimerExW(nullptr, nullptr, 0x00000002 /* high resolution */, TIMER_ALL_ACCESS);
        if (!*slot)
            *slot = CreateWaitableTimerW(nullptr, FALSE, nullptr);
        if (!*slot)
            *failed = 1;
    }
    return (HANDLE)*slot;
}

void host_wait_ns(int64_t n)
{
    if (n <= 0)
        return;
    LARGE_INTEGER due;
    due.QuadPart = -((n + 99) / 100);
    const DWORD ms = (DWORD)((n + 999999) / 1000000);
    if (ktimer_wake_event) {
        HANDLE timer = ktimer_thread_timer(1);
        if (timer && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
            HANDLE both[2] = {timer, ktimer_wake_event};
            WaitForMultipleObjects(2, both, FALSE, INFINITE);
        } else {
            WaitForSingleObject(ktimer_wake_event, ms);
        }
        return;
    }
    HANDLE timer = ktimer_thread_timer(0);
    if (timer && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE))
        WaitForSingleObject(timer, INFINITE);
    else
        Sleep(ms);
}

// ---- The timer thread ------------------------------------------------------

static std::atomic<int> ktimer_stop;
static std::atomic<int64_t> ktimer_rounds;
static HANDLE ktimer_thread_handle; // kept only so a test can join it

int64_t kernel_timer_thread_rounds() { return ktimer_rounds.load(); }

static void ktimer_loop_paced()
{
    int64_t wait = 10000000;
    while (!ktimer_stop.load()) {
        host_wait_ns(wait);
        const int64_t now = host_time_ns();
        int64_t vblank_next = 0;
        nv2a_vblank_tick(now, &vblank_next);
        int ran = 0;
        const int dpcs_left = kernel_dpc_run_deferred(&ran);
        int64_t next_due = -1;
        kernel_timer_run_due(kernel_timer_now_ms(), &next_due);
        ktimer_rounds++;
        const int64_t t = host_time_ns();
        int64_t cand = t + 10000000;
        if (vblank_next) {
            const int64_t v = vblank_next <= t ? t + 1000000 : vblank_next;
            if (v < cand)
                cand = v;
        }
        if (next_due >= 0) {
            const int64_t d = next_due * 1000000LL;
            const int64_t v = d < t ? t : d;
            if (v < cand)
                cand = v;
        }
        if ((dpcs_left || kernel_dpc_pending()) && cand > t + 1000000)
            cand = t + 1000000;
        wait = cand > t ? cand - t : 0;
    }
}

static DWORD WINAPI kernel_timer_thread(void*)
{
    const int slot = isr_stack_acquire();
    int64_t priority = 0;
    if (switch_int_given(SW_TIMER_PRIO, &priority))
        SetThreadPriority(GetCurrentThread(), (int)priority);
    if (slot < 0) {
        LOG_INFO("timer thread has no worker stack; timer DPCs will not run");
        fflush(stderr);
        return 0;
    }
    guest_cpu()->esp = isr_stack_esp(slot);
    const guest_addr tib = guest_tls_block_alloc();
    if (!tib) {
        LOG_INFO("timer thread has no TIB; timer DPCs will not run");
        fflush(stderr);
        isr_stack_release(slot);
        return 0;
    }
    guest_cpu()->fs_base = tib;
    if (irq_gate_enabled() || vblank_mode() == 2) {
        HMODULE winmm = LoadLibraryA("winmm.dll");
        typedef UINT(WINAPI * period_fn)(UINT);
        period_fn begin = winmm ? (period_fn)(void*)GetProcAddress(winmm, "timeBeginPeriod") : nullptr;
        if (begin)
            begin(1);
        ktimer_loop_paced();
        period_fn end = winmm ? (period_fn)(void*)GetProcAddress(winmm, "timeEndPeriod") : nullptr;
        if (end)
            end(1);
    } else {
        while (!ktimer_stop.load()) {
            Sleep(10);
            if (vblank_mode() == 1)
                nv2a_vblank_tick_mode_round();
            int ran = 0;
            kernel_dpc_run_deferred(&ran);
            int64_t next = -1;
            kernel_timer_run_due(kernel_host_tick_ms64(), &next);
            ktimer_rounds++;
        }
    }
    isr_stack_release(slot);
    return 0;
}

int kernel_timer_thread_start()
{
    if (!ktimer_wake_event)
        ktimer_wake_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ktimer_stop = 0;
    ktimer_thread_handle = CreateThread(nullptr, 0, kernel_timer_thread, nullptr, 0, nullptr);
    return ktimer_thread_handle != nullptr;
}

int kernel_timer_thread_stop(uint32_t timeout_ms)
{
    if (!ktimer_thread_handle)
        return 1;
    ktimer_stop = 1;
    kernel_timer_thread_wake();
    const int stopped = WaitForSingleObject(ktimer_thread_handle, timeout_ms) == WAIT_OBJECT_0;
    CloseHandle(ktimer_thread_handle);
    ktimer_thread_handle = nullptr;
    return stopped;
}

void kernel_timers_reset_for_test()
{
    kernel_timer_thread_stop(5000);
    ktimer_rounds = 0;
    kernel_timers_reset_ring_for_test();
}

// ---- Host objects and exports ----------------------------------------------

void* kernel_host_event_create(int manual_reset)
{
    HANDLE h = CreateEventW(nullptr, manual_reset ? TRUE : FALSE, FALSE, nullptr);
    if (!h) {
        LOG_ERROR("KeInitializeTimerEx: CreateEventW failed (error %u)", (unsigned)GetLastError());
        fflush(stderr);
    }
    return h;
}

void kernel_host_event_reset(void* event) { ResetEvent((HANDLE)event); }
void kernel_host_event_signal(void* event) { SetEvent((HANDLE)event); }

uint32_t xbox_NtCreateTimer(guest_addr handle_out)
{
    HANDLE h = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    if (!h) {
        LOG_ERROR("NtCreateTimer: CreateWaitableTimerW failed (error %u)", (unsigned)GetLastError());
        fflush(stderr);
        return 0xC000009Au; // insufficient resources
    }
    if (handle_out) {
        guest_st32(handle_out, kernel_handle_table_add(h, 0));
    }
    return 0;
}

uint32_t kernel_delay_execution(uint8_t alertable, guest_addr interval)
{
    if (interval == 0)
        return KSTATUS_INVALID_PARAMETER;
    const int64_t v = (int64_t)guest_ld64(interval);
    if (v == 0) {
        SwitchToThread();
        return 0;
    }
    int64_t ms;
    if (v < 0) {
        ms = -v / 10000;
        if (ms < 1)
            ms = 1;
    } else {
        ms = (v - kernel_system_time()) / 10000;
        if (ms <= 0)
            return 0;
    }
    const DWORD d = ms > 0x7FFFFFFF ? 0x7FFFFFFF : (DWORD)ms;
    if (alertable)
        return SleepEx(d, TRUE) == WAIT_IO_COMPLETION ? 0x101 : 0;
    Sleep(d);
    return 0;
}

void kernel_stall_us(uint32_t us)
{
    if (us == 0)
        return;
    LARGE_INTEGER f, start, now;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&start);
    const int64_t ticks = (int64_t)us * f.QuadPart / 1000000;
    do {
        QueryPerformanceCounter(&now);
    } while (now.QuadPart - start.QuadPart < ticks);
}

static void ktime_result64(uint64_t v)
{
    guest_cpu()->eax = (uint32_t)v;
    guest_cpu()->edx = (uint32_t)(v >> 32);
}

void kernel_bridge_tick_count() { ktime_result64((uint64_t)GetTickCount64() * 10000); }

void kernel_bridge_perf_counter()
{
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    ktime_result64((uint64_t)c.QuadPart);
}

void kernel_bridge_perf_frequency()
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    ktime_result64((uint64_t)f.QuadPart);
}

void kernel_bridge_system_time()
{
    if (bridge_arg32(0))
        guest_st64(bridge_arg32(0), (uint64_t)kernel_system_time());
    kernel_result(0);
}

void kernel_bridge_tick_cell()
{
    const guest_addr cell = kernel_data_block() + 0x520;
    guest_st64(cell, (uint64_t)GetTickCount64() * 10000);
    kernel_result(cell);
}

void kernel_bridge_system_time_cell()
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    const guest_addr cell = kernel_data_block() + 0x530;
    guest_st64(cell, ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime);
    kernel_result(cell);
}

void kernel_bridge_data_cell_500() { kernel_result(kernel_data_block() + 0x500); }

void kernel_bridge_data_cell_540()
{
    const guest_addr cell = kernel_data_block() + 0x540;
    guest_st32(cell, cell);
    kernel_result(cell);
}
