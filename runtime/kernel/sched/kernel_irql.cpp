#include "runtime/kernel/sched/kernel_irql.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "runtime/core/guest_cpu.h"
#include "runtime/core/mlog.h"
#include "runtime/core/module_state.h"
#include "runtime/core/switches.h"
#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_bridges_private.h"
#include "runtime/kernel/sched/kernel_interrupts.h"
#include "runtime/kernel/diag/kernel_log.h"
#include "runtime/kernel/sched/kernel_threads.h"
#include "runtime/kernel/sched/kernel_timers.h"

MLOG_MODULE("  [IRQ] ");
MLOG_MODULE_NAMED(mlog_irqlhold, "  [IRQLHOLD] ");
MLOG_MODULE_NAMED(mlog_irqlstat, "  [IRQLSTAT] ");
MLOG_MODULE_NAMED(mlog_irql, "  [IRQL] ");
MLOG_MODULE_NAMED(mlog_irqlbug, "  [IRQLBUG] ");

struct IrqlRaisedSlot {
    StateAtomic<uint32_t> thread_id;
    const void* host_return;
    uint32_t guest_return, guest_esp;
};

struct IrqlState {
    StateAtomic<int> config_state; // 0 not read, 1 reading, 2 read
    StateAtomic<int32_t> raise_count;
    StateAtomic<int32_t> transition_count;
    StateAtomic<int32_t> above_count;
    StateAtomic<int32_t> trace_lines;
    StateAtomic<int32_t> bug_lines;
    StateAtomic<int64_t> stat_max_ms;
    StateAtomic<uint32_t> holder;
    IrqlRaisedSlot raised[IRQL_RAISED_TABLE];
};
static IrqlState s_irql;
static int irq_gate_on, irq_safe_on, irq_force_on, irq_dpc_raise_on;
static int64_t irq_safe_ns = 250 * 1000000LL;
static int irql_stat_on, irql_trace_on;

static void irq_gate_config()
{
    if (s_irql.config_state.load(std::memory_order_acquire) == 2)
        return;
    int expected = 0;
    if (!s_irql.config_state.compare_exchange_strong(expected, 1)) {
        while (s_irql.config_state.load(std::memory_order_acquire) != 2)
            kernel_host_yield();
        return;
    }
    irq_host_gate_init();
    irq_gate_on = switch_flag(SW_DISPATCH_GATE);
    irq_safe_on = irq_gate_on && switch_flag(SW_IRQ_SAFE_POINTS);
    irq_force_on = switch_flag(SW_IRQ_SAFE_FORCE);
    irq_safe_ns = switch_int(SW_IRQ_SAFE_MS) * 1000000LL;
    irq_dpc_raise_on = irq_gate_on && switch_flag(SW_DPC_ON_RAISE);
    irql_stat_on = switch_flag(SW_IRQL_STAT);
    irql_trace_on = switch_flag(SW_IRQL_TRACE);
    if (irq_gate_on) {
        LOG_DEBUG("one-CPU DISPATCH gate on (RECOMP_DISPATCH_GATE), DPCs on raise %s", irq_dpc_raise_on ? "on" : "off");
        if (!(irq_safe_on && !irq_force_on))
            LOG_DEBUG(
                "safe points %s%s",
                irq_safe_on ? "on"
                            : "off (RECOMP_IRQ_SAFE_POINTS=0: interrupts run beside the gate holder after a hold-off)",
                irq_force_on ? ", RECOMP_IRQ_SAFE_FORCE=1: delivered beside the holder past RECOMP_IRQ_SAFE_MS" : "");
        fflush(stderr);
    }
    s_irql.config_state.store(2, std::memory_order_release);
}

int irq_gate_enabled()
{
    irq_gate_config();
    return irq_gate_on;
}
int irq_safe_points_enabled()
{
    irq_gate_config();
    return irq_safe_on;
}
int irq_dpc_on_raise_enabled()
{
    irq_gate_config();
    return irq_dpc_raise_on;
}
int irq_safe_force_enabled()
{
    irq_gate_config();
    return irq_force_on;
}
int64_t irq_safe_wait_ns()
{
    irq_gate_config();
    return irq_safe_ns;
}

// ---- The gate --------------------------------------------------------------

void irq_gate_acquire()
{
    irq_gate_config();
    irq_host_gate_enter();
    if (kthread()->gate_depth++ == 0)
        s_irql.holder.store(kernel_host_thread_id());
}

int irq_gate_try_enter()
{
    irq_gate_config();
    if (!irq_host_gate_try_enter())
        return 0;
    if (kthread()->gate_depth++ == 0)
        s_irql.holder.store(kernel_host_thread_id());
    return 1;
}

static void irq_gate_drop_one()
{
    KernelThreadState* t = kthread();
    if (--t->gate_depth == 0)
        s_irql.holder.store(0);
    irq_host_gate_leave();
}

void irq_gate_release() { irq_gate_drop_one(); }

int irq_gate_enter() { return irq_gate_enabled() ? irq_gate_try_enter() : 1; }

void irq_gate_leave()
{
    if (!irq_gate_enabled())
        return;
    irq_deliver_on_release();
    irq_gate_drop_one();
    if (kthread()->gate_depth == 0)
        irq_run_pending();
}

void irq_gate_acquire_if_on()
{
    if (irq_gate_enabled())
        irq_gate_acquire();
}

uint32_t irq_gate_holder() { return s_irql.holder.load(); }

int irql_raised_any() { return s_irql.raise_count.load() != 0; }
int32_t irql_raised_count() { return s_irql.raise_count.load(); }
int irql_above_dispatch_any() { return s_irql.above_count.load() != 0; }
int32_t irql_transitions() { return s_irql.transition_count.load(); }

IrqlRaisedEntry irql_raised_entry(int i)
{
    if (i < 0 || i >= (int)IRQL_RAISED_TABLE)
        return IrqlRaisedEntry{};
    const IrqlRaisedSlot& s = s_irql.raised[i];
    return IrqlRaisedEntry{s.thread_id.load(), s.host_return, s.guest_return, s.guest_esp};
}

void irql_hold_dump()
{
    MLOG(mlog_irqlhold, MLOG_INFO, "depth=%d transitions=%d, raised threads:", s_irql.raise_count.load(),
         s_irql.transition_count.load());
    for (const IrqlRaisedSlot& s : s_irql.raised) {
        const uint32_t id = s.thread_id.load();
        if (id)
            MLOG(mlog_irqlhold, MLOG_INFO, "  tid %lu raised from host %p, guest ret %08X (esp %08X)",
                 (unsigned long)id, s.host_return, s.guest_return, s.guest_esp);
    }
    fflush(stderr);
}

// ---- Transitions -----------------------------------------------------------

void irql_changed()
{
    KernelThreadState* t = kthread();
    const uint32_t fs = guest_cpu()->fs_base;
    if (fs != 0)
        guest_st8(fs + IRQL_MIRROR_OFFSET, t->irql);
    if (t->run_pending_next) {
        t->run_pending_next = 0;
        irq_run_pending();
    }
}

void irql_transition(uint8_t old_level, uint8_t new_level, const void* caller, int count)
{
    KernelThreadState* t = kthread();
    const int region = new_level >= 3 && t->runtime_raise_depth == 0;
    if (region != t->in_raised_region) {
        t->in_raised_region = region;
        s_irql.above_count.fetch_add(region ? 1 : -1);
    }
    irq_gate_config();
    const int was = irq_gate_on ? t->counted_raised : old_level >= 2;
    const int now = new_level >= 2;
    if (was == now)
        return;
    if (!now && t->gate_held_by_raise)
        irq_safe_point();
    t->counted_raised = now;
    if (irql_stat_on) {
        if (now) {
            t->raise_start = irq_host_perf_counter();
        } else if (t->raise_start != 0) {
            const int64_t ms = (irq_host_perf_counter() - t->raise_start) * 1000 / irq_host_perf_frequency();
            t->raise_start = 0;
            int64_t best = s_irql.stat_max_ms.load();
            if (ms >= 10 && ms > best && s_irql.stat_max_ms.compare_exchange_strong(best, ms)) {
                MLOG(mlog_irqlstat, MLOG_INFO, "tid %lu raised region %ld ms (new max)",
                     (unsigned long)kernel_host_thread_id(), (long)ms);
                fflush(stderr);
            }
        }
    }
    const uint32_t id = kernel_host_thread_id();
    if (now) {
        if (count && irq_gate_on) {
            irq_gate_acquire();
            t->gate_held_by_raise = 1;
        }
        s_irql.raise_count.fetch_add(1);
        s_irql.transition_count.fetch_add(1);
        const uint32_t esp = guest_cpu()->esp;
        for (IrqlRaisedSlot& s : s_irql.raised) {
            uint32_t expected = 0;
            if (s.thread_id.compare_exchange_strong(expected, id)) {
                s.host_return = caller;
                s.guest_return = esp ? guest_ld32(esp) : 0;
                s.guest_esp = esp;
                break;
            }
        }
    } else {
        s_irql.raise_count.fetch_sub(1);
        s_irql.transition_count.fetch_add(1);
        for (IrqlRaisedSlot& s : s_irql.raised)
            if (s.thread_id.load() == id) {
                s.thread_id.store(0);
                break;
            }
        if (t->gate_held_by_raise) {
            t->gate_held_by_raise = 0;
            irq_gate_drop_one();
            if (t->gate_depth == 0)
                t->run_pending_next = 1;
        }
    }
    if (irql_trace_on && s_irql.trace_lines.fetch_add(1) < 20) {
        MLOG(mlog_irql, MLOG_DEBUG, "tid %lu %s %d->%d depth=%ld", (unsigned long)id, now ? "raise" : "lower",
             old_level, new_level, (long)s_irql.raise_count.load());
        fflush(stderr);
    }
}

uint8_t irql_raise(uint8_t level)
{
    KernelThreadState* t = kthread();
    const uint8_t old = t->irql;
    if (level > 2)
        t->runtime_raise_depth++;
    if (level != old) {
        irql_transition(old, level, __builtin_return_address(0), level < 3);
        t->irql = level;
        irql_changed();
    }
    return old;
}

void irql_lower(uint8_t level)
{
    KernelThreadState* t = kthread();
    if (t->irql > 2 && t->runtime_raise_depth > 0)
        t->runtime_raise_depth--;
    if (level != t->irql) {
        irql_transition(t->irql, level, __builtin_return_address(0), 1);
        t->irql = level;
        irql_changed();
    }
}

// ---- Exports ---------------------------------------------------------------

static void irql_set_level(uint8_t level)
{
    kthread()->irql = level;
    const uint32_t fs = guest_cpu()->fs_base;
    if (fs != 0)
        guest_st8(fs + IRQL_MIRROR_OFFSET, level);
}

static void irql_pending_after_change()
{
    KernelThreadState* t = kthread();
    if (t->run_pending_next) {
        t->run_pending_next = 0;
        irq_run_pending();
    }
}

uint8_t xbox_KfRaiseIrql(uint8_t new_level)
{
    const uint8_t old = kthread()->irql;
    if (new_level < old)
        kernel_log(KLOG_WARN, "HAL", "KfRaiseIrql: attempt to lower IRQL from %d to %d (use KfLowerIrql)", old,
                   new_level);
    irql_transition(old, new_level, __builtin_return_address(0), 1);
    irql_set_level(new_level);
    irql_pending_after_change();
    if (old < 2 && new_level >= 2)
        kernel_dpc_run_on_raise();
    return old;
}

void xbox_KfLowerIrql(uint8_t new_level)
{
    KernelThreadState* t = kthread();
    if (new_level > t->irql) {
        irq_gate_config();
        if (s_irql.bug_lines.fetch_add(1) < 20) {
            MLOG(mlog_irqlbug, MLOG_INFO, "tid %lu KfLowerIrql(%d) while at %d -- %s",
                 (unsigned long)kernel_host_thread_id(), new_level, t->irql,
                 irq_gate_on ? "level set, not counted as a raise" : "counted as a raise, depth is now stuck");
            fflush(stderr);
        }
        kernel_log(KLOG_WARN, "HAL", "KfLowerIrql: attempt to raise IRQL from %d to %d (use KfRaiseIrql)", t->irql,
                   new_level);
        if (irq_gate_on) {
            t->irql = new_level;
            irql_changed();
            return;
        }
    }
    const uint8_t old = t->irql;
    irql_transition(old, new_level, __builtin_return_address(0), 1);
    irql_set_level(new_level);
    irql_pending_after_change();
    if (old > 2 && new_level == 2)
        irq_safe_point();
}

uint8_t kernel_raise_to_dispatch()
{
    const uint8_t old = kthread()->irql;
    irql_transition(old, 2, __builtin_return_address(0), 1);
    irql_set_level(2);
    irql_pending_after_change();
    if (old < 2)
        kernel_dpc_run_on_raise();
    return old;
}

void kernel_bridge_KfRaiseIrql() { kernel_result(xbox_KfRaiseIrql((uint8_t)guest_cpu()->ecx)); }

void kernel_bridge_KfLowerIrql()
{
    xbox_KfLowerIrql((uint8_t)guest_cpu()->ecx);
    kernel_result(0);
}

void kernel_bridge_raise_to_dispatch() { kernel_result(kernel_raise_to_dispatch()); }

int irql_thread_at_dispatch() { return kthread()->irql >= 2; }

void irql_reset_for_test() { s_irql = IrqlState{}; }
