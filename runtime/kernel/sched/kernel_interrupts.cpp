#include "runtime/kernel/sched/kernel_interrupts.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "runtime/core/dispatch.h"
#include "runtime/core/mlog.h"
#include "runtime/core/module_state.h"
#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_bridges_private.h"
#include "runtime/kernel/sched/kernel_cpulock.h"
#include "runtime/kernel/sched/kernel_irql.h"
#include "runtime/kernel/sched/kernel_threads.h"
#include "runtime/kernel/sched/kernel_timers.h"
#include "runtime/kernel/memory/xbe_image.h"

MLOG_MODULE("  [IRQ] ");
MLOG_MODULE_NAMED(mlog_kernel, "  [KERNEL] ");

static const char* const irq_kind_names[IRQ_KINDS] = {"vblank", "apu", "ohci"};

struct IrqCounters {
    StateAtomic<int32_t> posted, run_on_holder, poster_retry, forced, ungated, longest_wait_us, ungated_reports;
};

struct IrqState {
    StateAtomic<uint32_t> vectors[IRQ_VECTORS];
    StateAtomic<int> slot_used[IRQ_WORKER_STACKS];
    int region_set;
    StateAtomic<irq_deferred_fn> handlers[IRQ_KINDS];
    StateAtomic<uint32_t> pending;
    StateAtomic<int64_t> posted_ns[IRQ_KINDS];
    IrqCounters counters[IRQ_KINDS];
    StateAtomic<int32_t> refused;
    StateAtomic<int32_t> wait_logs;
    StateAtomic<int64_t> last_report_ns;
    StateAtomic<int> said_no_stack;
};
static IrqState s_irq;
static guest_addr irq_region_base;
static uint32_t irq_region_size;

static const char* irq_kind_name(int k) { return k >= 0 && k < IRQ_KINDS ? irq_kind_names[k] : "?"; }

// ---- Vectors and routine calls ---------------------------------------------

guest_addr irq_connected_interrupt(uint32_t vector) { return vector < IRQ_VECTORS ? s_irq.vectors[vector].load() : 0; }

static guest_host_fn irq_resolve(guest_addr a)
{
    if (a == 0)
        return nullptr;
    guest_host_fn fn = dispatch_lookup(a);
    return fn ? fn : dispatch_fixed_target(a);
}

int irq_isr_call(uint32_t vector)
{
    const guest_addr object = irq_connected_interrupt(vector);
    if (object == 0)
        return -1;
    guest_host_fn fn = irq_resolve(guest_ld32(object + IRQ_OBJ_ROUTINE));
    if (!fn)
        return -1;
    guest_push32(guest_ld32(object + IRQ_OBJ_CONTEXT));
    guest_push32(object);
    guest_push32(0);
    const uint8_t old = irql_raise(IRQL_DEVICE);
    fn();
    irql_lower(old);
    return (int)(guest_cpu()->eax & 1);
}

// ---- Worker stacks ---------------------------------------------------------

void irq_worker_stacks_set_region(guest_addr base, uint32_t size)
{
    irq_region_base = base;
    irq_region_size = size;
    s_irq.region_set = 1;
}

static void irq_region(guest_addr* base, uint32_t* size)
{
    if (s_irq.region_set) {
        *base = irq_region_base;
        *size = irq_region_size;
        return;
    }
    *base = xbe_layout()->stack_base;
    *size = xbe_layout()->stack_size;
}

int isr_stack_acquire()
{
    guest_addr base;
    uint32_t size;
    irq_region(&base, &size);
    for (uint32_t i = 0; i < IRQ_WORKER_STACKS; i++) {
        if ((uint64_t)(i + 1) * IRQ_WORKER_STACK_BYTES > size)
            break;
        int expected = 0;
        if (s_irq.slot_used[i].compare_exchange_strong(expected, 1))
            return (int)i;
    }
    return -1;
}

void isr_stack_release(int slot)
{
    if (slot >= 0 && slot < (int)IRQ_WORKER_STACKS)
        s_irq.slot_used[slot].store(0);
}

uint32_t isr_stack_esp(int slot)
{
    guest_addr base;
    uint32_t size;
    irq_region(&base, &size);
    return base + (uint32_t)slot * IRQ_WORKER_STACK_BYTES + 0x3FFF0;
}

// ---- Posting and delivery --------------------------------------------------

void irq_set_deferred_handler(int kind, irq_deferred_fn handler)
{
    if (kind >= 0 && kind < IRQ_KINDS)
        s_irq.handlers[kind].store(handler);
}

uint32_t irq_pending_mask() { return s_irq.pending.load(); }

static void irq_record_wait(int kind)
{
    const int64_t posted = s_irq.posted_ns[kind].load();
    if (posted == 0)
        return;
    const int32_t us = (int32_t)((host_time_ns() - posted) / 1000);
    int32_t best = s_irq.counters[kind].longest_wait_us.load();
    while (us > best && !s_irq.counters[kind].longest_wait_us.compare_exchange_weak(best, us)) {
    }
}

static int irq_may_deliver_here()
{
    const KernelThreadState* t = kthread();
    return !t->in_isr && t->irql <= 2;
}

// Steps that run one kind's handler on this (holder) thread on a worker stack.
static int irq_run_kind_on_holder(int kind, irq_deferred_fn handler)
{
    const int slot = isr_stack_acquire();
    if (slot < 0) {
        if (s_irq.said_no_stack.exchange(1) == 0) {
            LOG_INFO("no worker stack for the %s interrupt on the holder; it stays pending", irq_kind_name(kind));
            fflush(stderr);
        }
        return 0;
    }
    KernelThreadState* t = kthread();
    GuestCpuState* c = guest_cpu();
    irq_record_wait(kind);
    GuestRegisterBlock saved;
    guest_registers_save(&saved);
    c->esp = isr_stack_esp(slot);
    t->runtime_raise_depth++;
    c->eax = c->ecx = c->edx = c->ebx = c->esi = c->edi = 0;
    t->in_isr = 1;
    const uint8_t level = t->irql;
    if (level != IRQL_DEVICE) {
        irql_transition(level, IRQL_DEVICE, __builtin_return_address(0), 0);
        t->irql = IRQL_DEVICE;
        irql_changed();
    }
    handler();
    if (t->irql > 2 && t->runtime_raise_depth > 0)
        t->runtime_raise_depth--;
    if (t->irql != level) {
        irql_transition(t->irql, level, __builtin_return_address(0), 1);
        t->irql = level;
        irql_changed();
    }
    t->in_isr = 0;
    guest_registers_restore(&saved);
    isr_stack_release(slot);
    s_irq.counters[kind].run_on_holder++;
    return 1;
}

int irq_deliver_on_holder(int kind)
{
    if (kind < 0 || kind >= IRQ_KINDS)
        return 1;
    irq_deferred_fn h = s_irq.handlers[kind].load();
    if (!h)
        return 1;
    return irq_run_kind_on_holder(kind, h);
}

void irq_deliver()
{
    for (;;) {
        const uint32_t mask = s_irq.pending.exchange(0);
        if (mask == 0)
            return;
        for (int k = 0; k < IRQ_KINDS; k++) {
            const uint32_t bit = 1u << k;
            if (!(mask & bit))
                continue;
            irq_deferred_fn h = s_irq.handlers[k].load();
            if (!h)
                continue; // dropped
            if (!irq_run_kind_on_holder(k, h)) {
                const uint32_t rest = mask & ~((bit << 1) - 1);
                s_irq.pending.fetch_or(bit | rest);
                s_irq.refused++;
                return;
            }
        }
    }
}

void irq_deliver_on_release()
{
    if (!irq_gate_enabled() || s_irq.pending.load() == 0 || kthread()->gate_depth <= 0)
        return;
    if (!irq_may_deliver_here()) {
        s_irq.refused++;
        return;
    }
    for (;;) {
        const uint32_t mask = s_irq.pending.exchange(0);
        if (mask == 0)
            return;
        for (int k = 0; k < IRQ_KINDS; k++) {
            const uint32_t bit = 1u << k;
            if (!(mask & bit))
                continue;
            if (!irq_deliver_on_holder(k)) {
                s_irq.pending.fetch_or(mask & ~(bit - 1));
                s_irq.refused++;
                return;
            }
        }
    }
}

static void irq_release_gate_after_wait()
{
    irq_gate_release();
    if (kthread()->gate_depth == 0)
        irq_run_pending();
}

int irq_gate_wait(int kind)
{
    if (kind < 0 || kind >= IRQ_KINDS)
        return 2;
    const uint32_t bit = 1u << kind;
    if (!irq_gate_enabled())
        return 2;
    if (irq_gate_try_enter()) {
        if (!irq_safe_points_enabled())
            return 1;
        if (s_irq.pending.fetch_and(~bit) & bit)
            irq_record_wait(kind);
        return 1;
    }
    if (!irq_safe_points_enabled())
        return 2;
    const uint32_t before = s_irq.pending.fetch_or(bit);
    if (!(before & bit)) {
        s_irq.posted_ns[kind].store(host_time_ns());
        s_irq.counters[kind].posted++;
    }
    if (irq_gate_try_enter()) {
        if (s_irq.pending.fetch_and(~bit) & bit) {
            s_irq.counters[kind].poster_retry++;
            irq_record_wait(kind);
            return 1;
        }
        if (s_irq.pending.load() != 0) {
            if (irq_may_deliver_here())
                irq_deliver();
            else
                s_irq.refused++;
        }
        irq_release_gate_after_wait();
        return 0;
    }
    const int64_t now = host_time_ns();
    irq_wait_report(now);
    if (!irq_safe_force_enabled() || !(before & bit))
        return 0;
    if (now - s_irq.posted_ns[kind].load() < irq_safe_wait_ns())
        return 0;
    if (!(s_irq.pending.fetch_and(~bit) & bit))
        return 0;
    s_irq.counters[kind].forced++;
    return 2;
}

void irq_report_ungated(int kind)
{
    const uint32_t holder = irq_gate_holder();
    if (kind < 0 || kind >= IRQ_KINDS || holder == 0)
        return;
    s_irq.counters[kind].ungated++;
    if (s_irq.counters[kind].ungated_reports.fetch_add(1) < 20) {
        LOG_INFO("%s ISR runs ungated beside gate holder tid %lu (from tid %lu)", irq_kind_name(kind),
                 (unsigned long)holder, (unsigned long)kernel_host_thread_id());
        fflush(stderr);
    }
}

void irq_run_pending()
{
    KernelThreadState* t = kthread();
    if (s_irq.pending.load() == 0 && !(t->runs_guest_code && kernel_dpc_pending()))
        return;
    if (t->in_isr || t->irql > 2 || !irq_gate_try_enter())
        return;
    irq_deliver();
    kernel_dpc_run_on_raise();
    irq_gate_release();
}

void irq_safe_point()
{
    KernelThreadState* t = kthread();
    if (s_irq.pending.load() == 0 || t->gate_depth <= 0)
        return;
    if (t->in_isr || t->irql >= 3) {
        s_irq.refused++;
        return;
    }
    irq_deliver();
}

void irq_wait_report(int64_t now)
{
    const uint32_t mask = s_irq.pending.load();
    if (mask == 0)
        return;
    char names[32] = "";
    int64_t earliest = 0;
    for (int k = 0; k < IRQ_KINDS; k++) {
        if (!(mask & (1u << k)))
            continue;
        if (names[0])
            strcat(names, ",");
        strcat(names, irq_kind_names[k]);
        const int64_t p = s_irq.posted_ns[k].load();
        if (p && (earliest == 0 || p < earliest))
            earliest = p;
    }
    if (earliest == 0 || now - earliest < irq_safe_wait_ns())
        return;
    const int64_t last = s_irq.last_report_ns.load();
    if (last >= earliest && now - last <= 999999999LL)
        return;
    s_irq.last_report_ns.store(now);
    s_irq.wait_logs++;
    const uint32_t holder = irq_gate_holder();
    MlogLine raised{};
    for (int i = 0; i < (int)IRQL_RAISED_TABLE; i++) {
        const IrqlRaisedEntry e = irql_raised_entry(i);
        if (e.thread_id && e.thread_id == holder)
            mlog_line_add(&raised, ", raised from host %p, guest ret %08X", e.host_return, e.guest_return);
    }
    LOG_WARN("wait: %s pending %.0f ms; gate holder tid %lu has reached no safe point (%ld refused)%s%s", names,
             (now - earliest) / 1e6, (unsigned long)holder, (long)s_irq.refused.load(), raised.text,
             irq_safe_force_enabled() ? "; RECOMP_IRQ_SAFE_FORCE delivers it"
                                      : "; a guest loop here makes no kernel call");
    fflush(stderr);
}

IrqKindStats irq_kind_stats(int k)
{
    const IrqCounters& c = s_irq.counters[k];
    return IrqKindStats{c.posted.load(), c.run_on_holder.load(), c.poster_retry.load(),
                        c.forced.load(), c.ungated.load(),       c.longest_wait_us.load()};
}

int32_t irq_refused_count() { return s_irq.refused.load(); }

void irq_stats_report()
{
    int32_t v[6][IRQ_KINDS];
    int any = 0, any_ungated = 0;
    for (int k = 0; k < IRQ_KINDS; k++) {
        IrqCounters& c = s_irq.counters[k];
        v[0][k] = c.posted.exchange(0);
        v[1][k] = c.run_on_holder.exchange(0);
        v[2][k] = c.poster_retry.exchange(0);
        v[3][k] = c.forced.exchange(0);
        v[4][k] = c.ungated.exchange(0);
        v[5][k] = c.longest_wait_us.exchange(0);
        for (int i = 0; i < 6; i++)
            any |= v[i][k] != 0;
        any_ungated |= v[4][k] != 0;
    }
    const int32_t logs = s_irq.wait_logs.exchange(0), refused = s_irq.refused.exchange(0);
    any |= logs != 0 || refused != 0;
    if (irq_safe_points_enabled() && any) {
        LOG_INFO("posted vbl/apu/ohci %ld/%ld/%ld, run on holder %ld/%ld/%ld, poster's retry %ld/%ld/%ld, "
                 "forced %ld/%ld/%ld, ungated %ld/%ld/%ld, longest wait %.2f/%.2f/%.2f ms, wait logs %ld, refused %ld",
                 (long)v[0][0], (long)v[0][1], (long)v[0][2], (long)v[1][0], (long)v[1][1], (long)v[1][2],
                 (long)v[2][0], (long)v[2][1], (long)v[2][2], (long)v[3][0], (long)v[3][1], (long)v[3][2],
                 (long)v[4][0], (long)v[4][1], (long)v[4][2], v[5][0] / 1000.0, v[5][1] / 1000.0, v[5][2] / 1000.0,
                 (long)logs, (long)refused);
        fflush(stderr);
    } else if (!irq_safe_points_enabled() && any_ungated) {
        LOG_DEBUG("ungated ISRs beside the gate holder vbl/apu/ohci %ld/%ld/%ld", (long)v[4][0], (long)v[4][1],
                  (long)v[4][2]);
        fflush(stderr);
    }
}

// ---- Exports ---------------------------------------------------------------

void xbox_KeInitializeInterrupt(guest_addr object, guest_addr routine, uint32_t context, uint32_t vector)
{
    if (!kernel_check_guest_buffer(object, IRQ_OBJECT_BYTES, "KeInitializeInterrupt"))
        return;
    guest_fill(object, 0, IRQ_OBJECT_BYTES);
    guest_st32(object + IRQ_OBJ_ROUTINE, routine);
    guest_st32(object + IRQ_OBJ_CONTEXT, context);
    guest_st32(object + IRQ_OBJ_VECTOR, vector);
}

uint32_t xbox_KeConnectInterrupt(guest_addr object)
{
    if (object == 0)
        return 1;
    const uint32_t vector = guest_ld32(object + IRQ_OBJ_VECTOR);
    if (vector >= IRQ_VECTORS)
        return 1;
    s_irq.vectors[vector].store(object);
    MLOG(mlog_kernel, MLOG_INFO, "KeConnectInterrupt: vector %u -> routine 0x%08X context 0x%08X", vector,
         guest_ld32(object + IRQ_OBJ_ROUTINE), guest_ld32(object + IRQ_OBJ_CONTEXT));
    fflush(stderr);
    return 1;
}

// A disconnect removes the object from its vector, so a device no longer
// calls a routine the title has taken back; 1 when it was connected.
uint32_t xbox_KeDisconnectInterrupt(guest_addr object)
{
    if (object == 0)
        return 0;
    const uint32_t vector = guest_ld32(object + IRQ_OBJ_VECTOR);
    if (vector >= IRQ_VECTORS)
        return 0;
    uint32_t expected = object;
    return s_irq.vectors[vector].compare_exchange_strong(expected, 0) ? 1 : 0;
}

uint32_t xbox_KeSynchronizeExecution(guest_addr routine, uint32_t context)
{
    guest_host_fn fn = irq_resolve(routine);
    GuestCpuState* c = guest_cpu();
    if (!fn) {
        MLOG(mlog_kernel, MLOG_WARN, "KeSynchronizeExecution: routine 0x%08X not in dispatch", routine);
        fflush(stderr);
        return 0;
    }
    const uint32_t ecx = c->ecx, edx = c->edx, ebx = c->ebx, esi = c->esi, edi = c->edi, esp = c->esp;
    guest_push32(context);
    guest_push32(0);
    irq_gate_acquire_if_on();
    const int taken = cpu_lock_callback_enter();
    fn();
    cpu_lock_callback_exit(taken);
    irq_gate_leave();
    const uint32_t eax = c->eax;
    c->ecx = ecx, c->edx = edx, c->ebx = ebx, c->esi = esi, c->edi = edi, c->esp = esp;
    return eax;
}

void kernel_bridge_KeInitializeInterrupt()
{
    xbox_KeInitializeInterrupt(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2), bridge_arg32(3));
    kernel_result(0);
}

void kernel_bridge_KeConnectInterrupt() { kernel_result(xbox_KeConnectInterrupt(bridge_arg32(0))); }
void kernel_bridge_KeDisconnectInterrupt() { kernel_result(xbox_KeDisconnectInterrupt(bridge_arg32(0))); }

void kernel_bridge_KeSynchronizeExecution()
{
    kernel_result(xbox_KeSynchronizeExecution(bridge_arg32(1), bridge_arg32(2)));
}

void irq_reset_for_test() { s_irq = IrqState{}; }
