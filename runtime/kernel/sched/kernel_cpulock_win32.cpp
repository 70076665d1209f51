#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/kernel/sched/kernel_cpulock.h"
#include "runtime/kernel/sched/kernel_threads.h"

MLOG_MODULE("  [GUEST] ");
MLOG_MODULE_NAMED(mlog_kernel, "  [KERNEL] ");

static INIT_ONCE cpu_once = INIT_ONCE_STATIC_INIT;
static CRITICAL_SECTION cpu_cs;
static CONDITION_VARIABLE cpu_cv = CONDITION_VARIABLE_INIT;
static int cpu_on;
static uint32_t cpu_quantum_ms = 4;
static int64_t cpu_trace_us = -1; // hold-report threshold; -1 = off

static int cpu_free = 1;
static uint32_t cpu_holder_id;
static uint32_t cpu_next_ticket, cpu_serving;
static int32_t cpu_waiting;
static int cpu_handoff, cpu_preempt;

static std::atomic<long> cpu_turns, cpu_soft, cpu_switches, cpu_waits, cpu_hold_reports;
static std::atomic<int64_t> cpu_longest_turn_us, cpu_longest_wait_us;
static std::atomic<int32_t> cpu_longest_kind;
static std::atomic<uint32_t> cpu_longest_value;
static std::atomic<int64_t> cpu_last_report_ns;

static int64_t cpu_now_ns()
{
    static LARGE_INTEGER f;
    if (f.QuadPart == 0)
        QueryPerformanceFrequency(&f);
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return (c.QuadPart / f.QuadPart) * 1000000000LL + (c.QuadPart % f.QuadPart) * 1000000000LL / f.QuadPart;
}

static BOOL CALLBACK cpu_config(PINIT_ONCE, PVOID, PVOID*)
{
    InitializeCriticalSection(&cpu_cs);
    cpu_on = switch_flag(SW_GUEST_LOCK);
    if (switch_set(SW_GUEST_QUANTUM)) {
        const int64_t v = switch_int(SW_GUEST_QUANTUM);
        cpu_quantum_ms = v < 0 ? 4 : (uint32_t)v;
    }
    if (switch_set(SW_GUEST_CPU_TRACE))
        cpu_trace_us = switch_int(SW_GUEST_CPU_TRACE) * 1000LL;
    if (cpu_on) {
        MLOG(mlog_kernel, MLOG_DEBUG, "guest CPU lock on: one guest thread runs guest code at a time, %lu ms quantum",
             (unsigned long)cpu_quantum_ms);
        fflush(stderr);
    }
    return TRUE;
}

int cpu_lock_enabled()
{
    InitOnceExecuteOnce(&cpu_once, cpu_config, nullptr, nullptr);
    return cpu_on;
}

static const char* cpu_place(int32_t kind, uint32_t value, char* buf, size_t n)
{
    switch (kind) {
    case CPU_RELEASE_KERNEL_CALL:
        snprintf(buf, n, "ordinal %u", value);
        return buf;
    case CPU_RELEASE_CALLBACK_END:
        return "callback end";
    case CPU_RELEASE_THREAD_END:
        return "thread end";
    default:
        return "?";
    }
}

static void cpu_hold_report(int64_t release_ns, int32_t kind, uint32_t value)
{
    KernelThreadState* t = kthread();
    t->cpu_turn_open = 0;
    cpu_turns++;
    const int64_t held = (release_ns - t->cpu_turn_start_ns) / 1000;
    int64_t best = cpu_longest_turn_us.load();
    while (held > best && !cpu_longest_turn_us.compare_exchange_weak(best, held)) {
    }
    if (held > best) {
        cpu_longest_kind = kind;
        cpu_longest_value = value;
    }
    if (cpu_trace_us >= 0 && held >= cpu_trace_us) {
        const long n = ++cpu_hold_reports;
        if (n > 50 && release_ns - cpu_last_report_ns.load() < 1000000000LL)
            return;
        cpu_last_report_ns = release_ns;
        char buf[32];
        LOG_INFO("cpu held %.2f ms by tid %lu, released at %s", held / 1000.0, (unsigned long)GetCurrentThreadId(),
                 cpu_place(kind, value, buf, sizeof buf));
        fflush(stderr);
    }
}

static void cpu_take(int urgent)
{
    KernelThreadState* t = kthread();
    int waited = 0;
    int64_t start = 0;
    EnterCriticalSection(&cpu_cs);
    if (!(cpu_free && !cpu_handoff && (urgent || cpu_waiting == 0))) {
        waited = 1;
        const uint32_t ticket = cpu_next_ticket++;
        cpu_waiting++;
        start = cpu_now_ns();
        if (urgent && !cpu_free)
            cpu_preempt = 1;
        while (!(cpu_free && cpu_serving == ticket)) {
            SleepConditionVariableCS(&cpu_cv, &cpu_cs, 2);
            if (cpu_preempt || (cpu_free && cpu_serving == ticket))
                continue;
            if (urgent || cpu_now_ns() - start >= (int64_t)cpu_quantum_ms * 1000000LL)
                cpu_preempt = 1;
        }
        cpu_serving++;
        cpu_waiting--;
        cpu_handoff = 0;
    }
    cpu_free = 0;
    cpu_holder_id = GetCurrentThreadId();
    LeaveCriticalSection(&cpu_cs);
    t->cpu_held = 1;
    const int64_t now = cpu_now_ns();
    if (waited) {
        cpu_waits++;
        const int64_t w = (now - start) / 1000;
        int64_t best = cpu_longest_wait_us.load();
        while (w > best && !cpu_longest_wait_us.compare_exchange_weak(best, w)) {
        }
        if (t->cpu_turn_open) {
            cpu_switches++;
            cpu_hold_report(t->cpu_soft_time_ns, t->cpu_soft_kind, t->cpu_soft_value);
        }
        t->cpu_turn_start_ns = now;
    } else if (!t->cpu_turn_open) {
        t->cpu_turn_start_ns = now;
    }
    t->cpu_turn_open = 1;
}

static void cpu_full_release(int32_t kind, uint32_t value)
{
    kthread()->cpu_held = 0;
    cpu_hold_report(cpu_now_ns(), kind, value);
    EnterCriticalSection(&cpu_cs);
    cpu_preempt = 0;
    cpu_free = 1;
    cpu_holder_id = 0;
    if (cpu_waiting) {
        cpu_handoff = 1;
        WakeAllConditionVariable(&cpu_cv);
    }
    LeaveCriticalSection(&cpu_cs);
}

static void cpu_soft_release(int32_t kind, uint32_t value, int wake)
{
    KernelThreadState* t = kthread();
    t->cpu_held = 0;
    cpu_soft++;
    t->cpu_soft_time_ns = cpu_now_ns();
    t->cpu_soft_kind = kind;
    t->cpu_soft_value = value;
    EnterCriticalSection(&cpu_cs);
    cpu_free = 1;
    cpu_holder_id = 0;
    if (wake && cpu_waiting)
        WakeAllConditionVariable(&cpu_cv);
    LeaveCriticalSection(&cpu_cs);
}

void cpu_lock_thread_start()
{
    kthread()->cpu_guest = 1;
    if (cpu_lock_enabled() && !kthread()->cpu_held)
        cpu_take(0);
}

void cpu_lock_thread_end()
{
    if (kthread()->cpu_held)
        cpu_full_release(CPU_RELEASE_THREAD_END, 0);
    kthread()->cpu_guest = 0;
}

static int cpu_ordinal_may_block(uint32_t o)
{
    static const uint16_t blocking[] = {99,  158, 159, 190, 196, 198, 200, 202, 207, 219,
                                        220, 223, 230, 231, 233, 234, 235, 236, 237};
    for (uint16_t b : blocking)
        if (b == o)
            return 1;
    return 0;
}

int cpu_lock_release_at_kernel_call(uint32_t ordinal)
{
    KernelThreadState* t = kthread();
    if (!t->cpu_held)
        return 0;
    if (ordinal == 258) {
        cpu_full_release(CPU_RELEASE_THREAD_END, 258);
        return 1;
    }
    const int raised = t->counted_raised || t->gate_held_by_raise || t->irql > 1;
    const int short_turn = !cpu_preempt && cpu_now_ns() - t->cpu_turn_start_ns < (int64_t)cpu_quantum_ms * 1000000LL;
    if (ordinal != 238 && (cpu_waiting == 0 || raised || short_turn))
        cpu_soft_release(CPU_RELEASE_KERNEL_CALL, ordinal, cpu_ordinal_may_block(ordinal));
    else
        cpu_full_release(CPU_RELEASE_KERNEL_CALL, ordinal);
    return 1;
}

void cpu_lock_retake()
{
    if (!kthread()->cpu_held && cpu_lock_enabled())
        cpu_take(1);
}

int cpu_lock_callback_enter()
{
    KernelThreadState* t = kthread();
    if (!t->cpu_guest || t->cpu_held || !cpu_lock_enabled())
        return 0;
    cpu_take(1);
    return 1;
}

void cpu_lock_callback_exit(int taken)
{
    if (taken && kthread()->cpu_held)
        cpu_soft_release(CPU_RELEASE_CALLBACK_END, 0, 0);
}

void cpu_lock_poke()
{
    KernelThreadState* t = kthread();
    if (t->cpu_held || !t->cpu_guest || cpu_waiting == 0 || !cpu_lock_enabled())
        return;
    EnterCriticalSection(&cpu_cs);
    if (cpu_free && cpu_waiting)
        WakeAllConditionVariable(&cpu_cv);
    LeaveCriticalSection(&cpu_cs);
}

void cpu_lock_stats_report()
{
    if (!cpu_lock_enabled())
        return;
    const long turns = cpu_turns.exchange(0), soft = cpu_soft.exchange(0), sw = cpu_switches.exchange(0),
               waits = cpu_waits.exchange(0);
    const int64_t turn = cpu_longest_turn_us.exchange(0), wait = cpu_longest_wait_us.exchange(0);
    if (turns == 0 && soft == 0)
        return;
    char buf[32];
    LOG_INFO("cpu: turns %ld (preempts %ld), kernel calls %ld of which switched %ld, waits %ld; longest turn "
             "%.2f ms (%s), longest wait %.2f ms",
             turns, 0L, soft, sw, waits, turn / 1000.0, cpu_place(cpu_longest_kind, cpu_longest_value, buf, sizeof buf),
             wait / 1000.0);
    fflush(stderr);
}

uint32_t cpu_lock_holder() { return cpu_holder_id; }
int32_t cpu_lock_waiters() { return cpu_waiting; }

void cpu_lock_reset_for_test()
{
    cpu_once = INIT_ONCE_STATIC_INIT;
    cpu_on = 0;
    cpu_quantum_ms = 4;
    cpu_trace_us = -1;
    cpu_free = 1;
    cpu_holder_id = 0;
    cpu_next_ticket = cpu_serving = 0;
    cpu_waiting = 0;
    cpu_handoff = cpu_preempt = 0;
    cpu_turns = cpu_soft = cpu_switches = cpu_waits = cpu_hold_reports = 0;
    cpu_longest_turn_us = cpu_longest_wait_us = 0;
    cpu_last_report_ns = 0;
}
