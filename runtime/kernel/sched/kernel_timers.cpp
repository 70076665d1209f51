#include "runtime/kernel/sched/kernel_timers.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "runtime/core/dispatch.h"
#include "runtime/core/mlog.h"
#include "runtime/core/module_state.h"
#include "runtime/core/switches.h"
#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_bridges_private.h"
#include "runtime/kernel/sched/kernel_irql.h"
#include "runtime/kernel/sched/kernel_threads.h"

MLOG_MODULE("  [KERNEL] ");

// Ring and table locks: short spin locks held only for table updates.
static std::atomic<int> kdpc_lock, ktimer_lock;

static void klock(std::atomic<int>* l)
{
    int e = 0;
    while (!l->compare_exchange_weak(e, 1)) {
        e = 0;
        kernel_host_yield();
    }
}
static void kunlock(std::atomic<int>* l) { l->store(0); }

struct KDpcSlot {
    guest_addr dpc;
    uint32_t arg1, arg2;
};

struct KTimerEntry {
    guest_addr timer, dpc;
    int64_t due_ms;
    int32_t period_ms;
};

struct KernelTimerState {
    KDpcSlot dpc_ring[KDPC_RING];
    uint32_t dpc_read;
    uint32_t dpc_write;
    KTimerEntry timer_table[KTIMER_TABLE];
    StateAtomic<int> timer_started;
};
static KernelTimerState s_timers;

static int kdpc_wake_setting()
{
    static int v = -1;
    if (v < 0) {
        v = switch_flag(SW_DPC_WAKE);
    }
    return v;
}

static int kdpc_defer_setting()
{
    static int v = -1;
    if (v < 0) {
        v = switch_flag(SW_DPC_DEFER);
    }
    return v;
}

// ---- DPCs ------------------------------------------------------------------

int kernel_dpc_queue(guest_addr dpc, uint32_t arg1, uint32_t arg2)
{
    if (dpc == 0)
        return 0;
    klock(&kdpc_lock);
    if (guest_ld8(dpc + KDPC_OBJ_QUEUED)) {
        kunlock(&kdpc_lock);
        return 0;
    }
    if ((s_timers.dpc_write + 1) % KDPC_RING == s_timers.dpc_read) {
        kunlock(&kdpc_lock);
        LOG_WARN("DPC queue full, dropping 0x%08X", dpc);
        fflush(stderr);
        return 0;
    }
    s_timers.dpc_ring[s_timers.dpc_write] = KDpcSlot{dpc, arg1, arg2};
    guest_st8(dpc + KDPC_OBJ_QUEUED, 1);
    s_timers.dpc_write = (s_timers.dpc_write + 1) % KDPC_RING;
    kunlock(&kdpc_lock);
    if (kdpc_wake_setting() || irq_dpc_on_raise_enabled())
        kernel_timer_thread_wake();
    return 1;
}

int kernel_dpc_call(guest_addr dpc, uint32_t arg1, uint32_t arg2)
{
    if (dpc == 0)
        return 0;
    const guest_addr routine = guest_ld32(dpc + KDPC_OBJ_ROUTINE);
    if (routine == 0)
        return 0;
    guest_host_fn fn = dispatch_lookup(routine);
    if (!fn)
        fn = dispatch_fixed_target(routine);
    if (!fn) {
        LOG_WARN("DPC routine 0x%08X not in dispatch", routine);
        fflush(stderr);
        return 0;
    }
    guest_st32(dpc + KDPC_OBJ_ARG1, arg1);
    guest_st32(dpc + KDPC_OBJ_ARG2, arg2);
    GuestCpuState* c = guest_cpu();
    const uint32_t eax = c->eax, ecx = c->ecx, edx = c->edx, ebx = c->ebx, esi = c->esi, edi = c->edi, esp = c->esp;
    guest_push32(arg2);
    guest_push32(arg1);
    guest_push32(guest_ld32(dpc + KDPC_OBJ_CONTEXT));
    guest_push32(dpc);
    guest_push32(0);
    const uint8_t old = irql_raise(IRQL_DISPATCH);
    fn();
    irql_lower(old);
    c->eax = eax, c->ecx = ecx, c->edx = edx, c->ebx = ebx, c->esi = esi, c->edi = edi, c->esp = esp;
    return 1;
}

// Takes the entry at the read index; returns 0 when the ring is empty.
static int kdpc_take(KDpcSlot* out)
{
    if (s_timers.dpc_read == s_timers.dpc_write)
        return 0;
    *out = s_timers.dpc_ring[s_timers.dpc_read];
    s_timers.dpc_read = (s_timers.dpc_read + 1) % KDPC_RING;
    if (out->dpc)
        guest_st8(out->dpc + KDPC_OBJ_QUEUED, 0);
    return 1;
}

int kernel_dpc_run_all()
{
    int ran = 0;
    for (;;) {
        KDpcSlot s;
        klock(&kdpc_lock);
        const int got = kdpc_take(&s);
        kunlock(&kdpc_lock);
        if (!got)
            return ran;
        if (s.dpc && kernel_dpc_call(s.dpc, s.arg1, s.arg2))
            ran++;
    }
}

int kernel_dpc_pending() { return s_timers.dpc_read != s_timers.dpc_write; }

int kernel_dpc_remove(guest_addr dpc)
{
    int removed = 0;
    klock(&kdpc_lock);
    for (uint32_t i = s_timers.dpc_read; i != s_timers.dpc_write; i = (i + 1) % KDPC_RING)
        if (s_timers.dpc_ring[i].dpc == dpc && dpc) {
            s_timers.dpc_ring[i].dpc = 0;
            removed = 1;
        }
    if (removed)
        guest_st8(dpc + KDPC_OBJ_QUEUED, 0);
    kunlock(&kdpc_lock);
    return removed;
}

int kernel_dpc_run_deferred(int* out_count)
{
    static int64_t deferred_since;
    static int said;
    *out_count = 0;
    for (;;) {
        if (kdpc_defer_setting() && !irq_gate_enabled() && irql_raised_any()) {
            const int64_t now = kernel_host_tick_ms64();
            if (deferred_since == 0)
                deferred_since = now;
            if (now - deferred_since < 250)
                break;
            if (!said++) {
                LOG_INFO("guest IRQL raised for 250 ms; running DPCs anyway");
                fflush(stderr);
            }
        } else {
            deferred_since = 0;
        }
        if (!irq_gate_enter())
            break;
        KDpcSlot s;
        klock(&kdpc_lock);
        const int got = kdpc_take(&s);
        kunlock(&kdpc_lock);
        if (!got) {
            irq_gate_leave();
            return 0;
        }
        if (s.dpc && kernel_dpc_call(s.dpc, s.arg1, s.arg2))
            (*out_count)++;
        irq_gate_leave();
    }
    return kernel_dpc_pending();
}

void kernel_dpc_run_on_raise()
{
    KernelThreadState* t = kthread();
    if (!kernel_dpc_pending() || !t->runs_guest_code || t->in_dpc || t->in_isr || !irq_dpc_on_raise_enabled())
        return;
    GuestRegisterBlock saved;
    guest_registers_save(&saved);
    t->in_dpc = 1;
    kernel_dpc_run_all();
    t->in_dpc = 0;
    guest_registers_restore(&saved);
}

// ---- Timers ----------------------------------------------------------------

int64_t kernel_timer_now_ms()
{
    // The precise base whenever the gate is on or the blank is paced.
    static int precise = -1;
    if (precise < 0) {
        precise = irq_gate_enabled() || switch_set(SW_VBLANK);
    }
    return precise ? host_time_ms() : kernel_host_tick_ms64();
}

uint32_t kernel_timer_set(guest_addr timer, int64_t due, int32_t period_ms, guest_addr dpc)
{
    if (s_timers.timer_started.exchange(1) == 0)
        kernel_timer_thread_start();
    if (kthread_seams.ke_shadow_get) {
        const KernelHostUse ev = kthread_seams.ke_shadow_get(timer);
        if (ev)
            kernel_host_event_reset(ev.get());
    }
    klock(&ktimer_lock);
    KTimerEntry* e = nullptr;
    int existed = 0;
    for (KTimerEntry& t : s_timers.timer_table)
        if (t.timer == timer && timer) {
            e = &t;
            existed = 1;
            break;
        }
    if (!e)
        for (KTimerEntry& t : s_timers.timer_table)
            if (t.timer == 0) {
                e = &t;
                break;
            }
    if (!e) {
        kunlock(&ktimer_lock);
        return 0;
    }
    const int64_t now = kernel_timer_now_ms();
    e->timer = timer;
    e->dpc = dpc;
    e->due_ms = due < 0 ? now + (-due / 10000) : now;
    e->period_ms = period_ms;
    kunlock(&ktimer_lock);
    kernel_timer_thread_wake();
    return existed;
}

int kernel_timer_cancel(guest_addr timer)
{
    if (!s_timers.timer_started.load())
        return 0;
    int removed = 0;
    klock(&ktimer_lock);
    for (KTimerEntry& t : s_timers.timer_table)
        if (t.timer == timer && timer) {
            t = KTimerEntry{};
            removed = 1;
        }
    kunlock(&ktimer_lock);
    return removed;
}

int kernel_timer_run_due(int64_t now, int64_t* next)
{
    *next = -1;
    int expired = 0;
    for (KTimerEntry& e : s_timers.timer_table) {
        klock(&ktimer_lock);
        if (e.timer == 0) {
            kunlock(&ktimer_lock);
            continue;
        }
        if (e.due_ms > now) {
            if (*next < 0 || e.due_ms < *next)
                *next = e.due_ms;
            kunlock(&ktimer_lock);
            continue;
        }
        const guest_addr timer = e.timer, dpc = e.dpc;
        if (e.period_ms < 1) {
            e = KTimerEntry{};
        } else {
            e.due_ms = now + e.period_ms;
            if (*next < 0 || e.due_ms < *next)
                *next = e.due_ms;
        }
        kunlock(&ktimer_lock);
        if (dpc) {
            if (irq_gate_enter()) {
                kernel_dpc_call(dpc, 0, 0);
                irq_gate_leave();
            } else {
                kernel_dpc_queue(dpc, 0, 0);
            }
        }
        expired++;
        const KernelHostUse ev = kthread_seams.ke_shadow_get ? kthread_seams.ke_shadow_get(timer) : KernelHostUse();
        if (ev) {
            kernel_host_event_signal(ev.get());
            guest_st32(timer + KTIMER_OBJ_SIGNAL, 1);
        }
    }
    return expired;
}

// ---- Exports ---------------------------------------------------------------

void xbox_KeInitializeDpc(guest_addr dpc, guest_addr routine, uint32_t context)
{
    if (!kernel_check_guest_buffer(dpc, KDPC_BYTES, "KeInitializeDpc"))
        return;
    guest_fill(dpc, 0, KDPC_BYTES);
    guest_st16(dpc, KDPC_TYPE);
    guest_st32(dpc + KDPC_OBJ_ROUTINE, routine);
    guest_st32(dpc + KDPC_OBJ_CONTEXT, context);
}

void xbox_KeInitializeTimerEx(guest_addr timer, uint32_t type)
{
    if (timer == 0)
        return;
    guest_fill(timer, 0, KTIMER_BYTES);
    guest_st8(timer, (uint8_t)(8 + (type & 1)));
    guest_st8(timer + 2, KTIMER_BYTES);
    void* ev = kernel_host_event_create(type == 0);
    if (ev && kthread_seams.ke_shadow_set)
        kthread_seams.ke_shadow_set(timer, ev);
}

void kernel_bridge_KeInitializeDpc()
{
    xbox_KeInitializeDpc(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2));
    kernel_result(0);
}

void kernel_bridge_KeInsertQueueDpc()
{
    kernel_result((uint32_t)kernel_dpc_queue(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2)));
}

void kernel_bridge_KeInitializeTimerEx()
{
    xbox_KeInitializeTimerEx(bridge_arg32(0), bridge_arg32(1));
    kernel_result(0);
}

static int64_t ktimer_due_arg(int k)
{
    return (int64_t)((uint64_t)bridge_arg32(k) | ((uint64_t)bridge_arg32(k + 1) << 32));
}

void kernel_bridge_set_timer()
{
    kernel_result(kernel_timer_set(bridge_arg32(0), ktimer_due_arg(1), 0, bridge_arg32(3)));
}

void kernel_bridge_KeSetTimerEx()
{
    kernel_result(kernel_timer_set(bridge_arg32(0), ktimer_due_arg(1), (int32_t)bridge_arg32(3), bridge_arg32(4)));
}

void kernel_bridge_KeCancelTimer() { kernel_result((uint32_t)kernel_timer_cancel(bridge_arg32(0))); }
void kernel_bridge_NtCreateTimer() { kernel_result(xbox_NtCreateTimer(bridge_arg32(0))); }

void kernel_bridge_delay() { kernel_result(kernel_delay_execution((uint8_t)bridge_arg32(1), bridge_arg32(2))); }

void kernel_bridge_stall()
{
    kernel_stall_us(bridge_arg32(0));
    kernel_result(0);
}

uint32_t guest_timeout_to_ms(guest_addr timeout)
{
    if (timeout == 0)
        return 0xFFFFFFFFu;
    const int64_t t = (int64_t)guest_ld64(timeout);
    if (t == 0)
        return 0;
    if (t < 0) {
        const int64_t ms = -t / 10000;
        return ms < 1 ? 1 : (uint32_t)(ms > 0xFFFFFFFELL ? 0xFFFFFFFEu : ms);
    }
    const int64_t d = (t - kernel_system_time()) / 10000;
    return d > 0 ? (uint32_t)(d > 0xFFFFFFFELL ? 0xFFFFFFFEu : d) : 0;
}

void kernel_timers_reset_ring_for_test() { s_timers = KernelTimerState{}; }
