#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "runtime/core/mlog.h"
#include "runtime/core/module_state.h"
#include "runtime/core/switches.h"
#include "runtime/kernel/sched/kernel_cpulock.h"
#include "runtime/kernel/sched/kernel_threads.h"

MLOG_MODULE("  [GUEST] ");
MLOG_MODULE_NAMED(mlog_kernel, "  [KERNEL] ");

struct CpuLockState {
    INIT_ONCE once = INIT_ONCE_STATIC_INIT;
    int on;
    uint32_t quantum_ms = 4;
    int64_t trace_us = -1; // hold-report threshold; -1 = off
    int free = 1;
    uint32_t holder_id;
    uint32_t next_ticket;
    uint32_t serving;
    int32_t waiting;
    int handoff;
    int preempt;
    StateAtomic<long> turns;
    StateAtomic<long> soft;
    StateAtomic<long> switches;
    StateAtomic<long> waits;
    StateAtomic<long> hold_reports;
    StateAtomic<int64_t> longest_turn_us;
    StateAtomic<int64_t> longest_wait_us;
    StateAtomic<int64_t> last_report_ns;
};
static CpuLockState s_cpu;
static CRITICAL_SECTION cpu_cs;
static CONDITION_VARIABLE cpu_cv = CONDITION_VARIABLE_INIT;

static std::atomic<int32_t> cpu_longest_kind;
static std::atomic<uint32_t> cpu_longest_value;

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
    s_cpu.on = switch_flag(SW_GUEST_LOCK);
    if (switch_set(SW_GUEST_QUANTUM)) {
        const int64_t v = switch_int(SW_GUEST_QUANTUM);
        s_cpu.quantum_ms = v < 0 ? 4 : (uint32_t)v;
    }
    if (switch_set(SW_GUEST_CPU_TRACE))
        s_cpu.trace_us = switch_int(SW_GUEST_CPU_TRACE) * 1000LL;
    if (s_cpu.on) {
        MLOG(mlog_kernel, MLOG_DEBUG, "guest CPU lock on: one guest thread runs guest code at a time, %lu ms quantum",
             (unsigned long)s_cpu.quantum_ms);
        fflush(stderr);
    }
    return TRUE;
}

int cpu_lock_enabled()
{
    InitOnceExecuteOnce(&s_cpu.once, cpu_config, nullptr, nullptr);
    return s_cpu.on;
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
    s_cpu.turns++;
    const int64_t held = (release_ns - t->cpu_turn_start_ns) / 1000;
    int64_t best = s_cpu.longest_turn_us.load();
    while (held > best && !s_cpu.longest_turn_us.compare_exchange_weak(best, held)) {
    }
    if (held > best) {
        cpu_longest_kind = kind;
        cpu_longest_value = value;
    }
    if (s_cpu.trace_us >= 0 && held >= s_cpu.trace_us) {
        const long n = ++s_cpu.hold_reports;
        if (n > 50 && release_ns - s_cpu.last_report_ns.load() < 1000000000LL)
            return;
        s_cpu.last_report_ns = release_ns;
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
    if (!(s_cpu.free && !s_cpu.handoff && (urgent || s_cpu.waiting == 0))) {
        waited = 1;
        const uint32_t ticket = s_cpu.next_ticket++;
        s_cpu.waiting++;
        start = cpu_now_ns();
        if (urgent && !s_cpu.free)
            s_cpu.preempt = 1;
        while (!(s_cpu.free && s_cpu.serving == ticket)) {
            SleepConditionVariableCS(&cpu_cv, &cpu_cs, 2);
            if (s_cpu.preempt || (s_cpu.free && s_cpu.serving == ticket))
                continue;
            if (urgent || cpu_now_ns() - start >= (int64_t)s_cpu.quantum_ms * 1000000LL)
                s_cpu.preempt = 1;
        }
        s_cpu.serving++;
        s_cpu.waiting--;
        s_cpu.handoff = 0;
    }
    s_cpu.free = 0;
    s_cpu.holder_id = GetCurrentThreadId();
    LeaveCriticalSection(&cpu_cs);
    t->cpu_held = 1;
    const int64_t now = cpu_now_ns();
    if (waited) {
        s_cpu.waits++;
        const int64_t w = (now - start) / 1000;
        int64_t best = s_cpu.longest_wait_us.load();
        while (w > best && !s_cpu.longest_wait_us.compare_exchange_weak(best, w)) {
        }
        if (t->cpu_turn_open) {
            s_cpu.switches++;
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
    s_cpu.preempt = 0;
    s_cpu.free = 1;
    s_cpu.holder_id = 0;
    if (s_cpu.waiting) {
        s_cpu.handoff = 1;
        WakeAllConditionVariable(&cpu_cv);
    }
    LeaveCriticalSection(&cpu_cs);
}

static void cpu_soft_release(int32_t kind, uint32_t value, int wake)
{
    KernelThreadState* t = kthread();
    t->cpu_held = 0;
    s_cpu.soft++;
    t->cpu_soft_time_ns = cpu_now_ns();
    t->cpu_soft_kind = kind;
    t->cpu_soft_value = value;
    EnterCriticalSection(&cpu_cs);
    s_cpu.free = 1;
    s_cpu.holder_id = 0;
    if (wake && s_cpu.waiting)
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
    const int short_turn =
        !s_cpu.preempt && cpu_now_ns() - t->cpu_turn_start_ns < (int64_t)s_cpu.quantum_ms * 1000000LL;
    if (ordinal != 238 && (s_cpu.waiting == 0 || raised || short_turn))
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
    if (t->cpu_held || !t->cpu_guest || s_cpu.waiting == 0 || !cpu_lock_enabled())
        return;
    EnterCriticalSection(&cpu_cs);
    if (s_cpu.free && s_cpu.waiting)
        WakeAllConditionVariable(&cpu_cv);
    LeaveCriticalSection(&cpu_cs);
}

void cpu_lock_stats_report()
{
    if (!cpu_lock_enabled())
        return;
    const long turns = s_cpu.turns.exchange(0), soft = s_cpu.soft.exchange(0), sw = s_cpu.switches.exchange(0),
               waits = s_cpu.waits.exchange(0);
    const int64_t turn = s_cpu.longest_turn_us.exchange(0), wait = s_cpu.longest_wait_us.exchange(0);
    if (turns == 0 && soft == 0)
        return;
    char buf[32];
    LOG_INFO("cpu: turns %ld (preempts %ld), kernel calls %ld of which switched %ld, waits %ld; longest turn "
             "%.2f ms (%s), longest wait %.2f ms",
             turns, 0L, soft, sw, waits, turn / 1000.0, cpu_place(cpu_longest_kind, cpu_longest_value, buf, sizeof buf),
             wait / 1000.0);
    fflush(stderr);
}

uint32_t cpu_lock_holder() { return s_cpu.holder_id; }
int32_t cpu_lock_waiters() { return s_cpu.waiting; }

void cpu_lock_reset_for_test() { s_cpu = CpuLockState{}; }
