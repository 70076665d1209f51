#include "runtime/kernel/sched/kernel_vblank.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/core/module_state.h"
#include "runtime/core/switches.h"
#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/sched/kernel_cpulock.h"
#include "runtime/kernel/sched/kernel_interrupts.h"
#include "runtime/kernel/sched/kernel_irql.h"
#include "runtime/kernel/sched/kernel_threads.h"
#include "runtime/kernel/sched/kernel_timers.h"
#include "runtime/kernel/sched/kernel_vblank_private.h"

MLOG_MODULE("  [NV2A] ");
MLOG_MODULE_NAMED(mlog_swm5, "[SWM5] ");

VblankState vb_state;

// Pacing: the timer thread's alone.
static int64_t vb_base_ns;
static uint64_t vb_since_base;

// Acknowledge state.
std::atomic<int> vb_ack_started;
std::atomic<int64_t> vb_last_ack_ms;

static std::atomic<uint32_t> swm_last_va;

struct SwmRecord {
    uint32_t tick, tid, va, source, previous;
};
static SwmRecord swm_ring[SWM_RING];

static std::atomic_ref<uint32_t> vb_reg(guest_addr a) { return std::atomic_ref<uint32_t>(*(uint32_t*)guest_ptr(a)); }

int vblank_mode()
{
    if (vb_state.mode < 0) {
        char text[32];
        if (!switch_text(SW_VBLANK, text, sizeof text))
            vb_state.mode = 0;
        else
            vb_state.mode = (strcmp(text, "paced") == 0 || irq_gate_enabled()) ? 2 : 1;
    }
    return vb_state.mode;
}

uint32_t vblank_set_rate(uint32_t hz)
{
    if (hz < 30)
        hz = 30;
    if (hz > 1000)
        hz = 1000;
    const uint32_t prev = vb_state.rate.load();
    if (hz != prev) {
        vb_state.rate.store(hz);
        vb_state.rebase.store(1);
    }
    return prev;
}

uint64_t vblank_count() { return vb_state.total.load(); }

int vblank_ack_active()
{
    if (!vb_ack_started.load())
        return 0;
    if (vb_state.in_progress.load())
        return 1;
    return host_time_ms() - vb_last_ack_ms.load() <= 1000;
}

static int vb_ack_start_once()
{
    if (vb_ack_started.load())
        return 1;
    return vblank_ack_thread_start();
}

static void vb_report_delivery(int r)
{
    const long n = ++vb_state.deliveries;
    if (n <= 3) {
        LOG_INFO("vblank -> ISR %s", r < 0 ? "not callable" : r ? "claimed it" : "declined it");
        fflush(stderr);
    }
}

void nv2a_vblank_deliver()
{
    const int r = irq_isr_call(VBLANK_GPU_VECTOR);
    if (r < 0) {
        vb_state.in_progress.store(0);
    } else {
        if (vb_ack_start_once()) {
            vb_reg(NV2A_PCRTC_INTR).fetch_and(~NV2A_PCRTC_VBLANK_BIT);
            vb_state.in_progress.store(0);
            vblank_ack_wake();
        } else {
            vb_state.in_progress.store(0);
        }
        if (r == 0)
            vb_state.declined++;
    }
    vb_report_delivery(r);
}

static void vb_statistics(int64_t now)
{
    vb_state.total++;
    if (vb_state.last_tick_ns) {
        const double gap = (now - vb_state.last_tick_ns) / 1e6;
        if (gap < vb_state.gap_min)
            vb_state.gap_min = gap;
        if (gap > vb_state.gap_max)
            vb_state.gap_max = gap;
    }
    vb_state.last_tick_ns = now;
    if (vb_state.paced_ticks++ == 0)
        vb_state.window_ms = host_time_ms();
    if (vb_state.paced_ticks % VBLANK_STATS_TICKS == 0) {
        const int64_t ms = host_time_ms();
        LOG_INFO("vblank %llu: last 600 in %lld ms, gap %.1f-%.1f ms, ack give-ups %ld, late acks %ld (max %ld "
                 "ms), declined %ld",
                 (unsigned long long)vb_state.paced_ticks,
                 (long long)(vb_state.window_ms ? ms - vb_state.window_ms : 0), vb_state.gap_min, vb_state.gap_max,
                 vb_state.give_ups.exchange(0), vb_state.late_acks.exchange(0), vb_state.late_max_ms.exchange(0),
                 vb_state.declined.exchange(0));
        fflush(stderr);
        irq_stats_report();
        cpu_lock_stats_report();
        vb_state.gap_min = 1e9;
        vb_state.gap_max = 0;
        vb_state.window_ms = ms;
    }
}

int nv2a_vblank_tick(int64_t now, int64_t* next)
{
    *next = 0;
    if (vblank_mode() != 2)
        return 0;
    if (!vb_state.started || vb_state.rebase.exchange(0)) {
        vb_state.started = 1;
        vb_base_ns = now;
        vb_since_base = 0;
    }
    const uint64_t rate = vb_state.rate.load();
    const int64_t deadline = vb_base_ns + (int64_t)(vb_since_base * 1000000000ULL / rate);
    if (now < deadline) {
        *next = deadline;
        return 0;
    }
    if (now - deadline > 100000000LL) {
        vb_base_ns = now;
        vb_since_base = 0;
    }
    vb_since_base++;
    *next = vb_base_ns + (int64_t)(vb_since_base * 1000000000ULL / rate);
    vb_statistics(now);

    if (irq_connected_interrupt(VBLANK_GPU_VECTOR) == 0)
        return 1;
    irq_set_deferred_handler(IRQ_KIND_VBLANK, nv2a_vblank_deliver);
    if (!(vb_reg(NV2A_PCRTC_INTR_EN).load() & NV2A_PCRTC_VBLANK_BIT)) {
        vb_state.held++;
        if (!vb_state.said_held++) {
            LOG_INFO("vblank held: PCRTC_INTR_EN_0 off");
            fflush(stderr);
        }
        return 1;
    }
    if (vb_reg(NV2A_PMC_INTR_EN).load() == 0) {
        vb_reg(NV2A_PMC_INTR).fetch_or(NV2A_PMC_PCRTC_BIT);
        vb_ack_start_once();
        vb_state.in_progress.store(0);
        vblank_ack_wake();
        vb_state.declined++;
        return 1;
    }
    vb_state.in_progress.store(1);
    vb_reg(NV2A_PCRTC_INTR).fetch_or(NV2A_PCRTC_VBLANK_BIT);
    vb_reg(NV2A_PMC_INTR).fetch_or(NV2A_PMC_PCRTC_BIT);
    if (irq_safe_points_enabled()) {
        const int w = irq_gate_wait(IRQ_KIND_VBLANK);
        if (w == 1) {
            nv2a_vblank_deliver();
            irq_gate_leave();
            return 1;
        }
        if (w == 0)
            return 1;
    }
    if (irq_gate_enter()) {
        nv2a_vblank_deliver();
        irq_gate_leave();
    } else {
        irq_report_ungated(IRQ_KIND_VBLANK);
        nv2a_vblank_deliver();
    }
    return 1;
}

void nv2a_vblank_tick_mode_round()
{
    const int64_t now = kernel_host_tick_ms64();
    if (now < vb_state.tick_next_ms)
        return;
    vb_state.tick_next_ms = now + 16;
    if (vb_state.window_ms == 0)
        vb_state.window_ms = now;
    const uint64_t n = ++vb_state.total;
    if (n % VBLANK_STATS_TICKS == 0) {
        LOG_INFO("vblank %ld (tick): last 600 in %lld ms", (long)n, (long long)(now - vb_state.window_ms));
        fflush(stderr);
        vb_state.window_ms = now;
    }
    if (irq_connected_interrupt(VBLANK_GPU_VECTOR) == 0)
        return;
    vb_reg(NV2A_PCRTC_INTR).fetch_or(NV2A_PCRTC_VBLANK_BIT);
    vb_reg(NV2A_PMC_INTR).fetch_or(NV2A_PMC_PCRTC_BIT);
    vb_report_delivery(irq_isr_call(VBLANK_GPU_VECTOR));
}

// ---- Software method 5 -----------------------------------------------------

void swmethod_ring_add(uint32_t event, uint32_t source, uint32_t previous)
{
    const uint32_t i = vb_state.swm_ring_next.fetch_add(1) % SWM_RING;
    swm_ring[i] = SwmRecord{(uint32_t)kernel_host_tick_ms64(), kernel_host_thread_id(), event, source, previous};
}

int nv2a_swmethod_event(uint32_t method)
{
    if (vb_state.swm_enabled < 0) {
        vb_state.swm_enabled = switch_flag(SW_SWMETHOD_EVENT);
    }
    vb_state.swm_hits[method & 31]++;
    if (!vb_state.swm_enabled || (method & 31) != 5)
        return 0;
    const guest_addr object = irq_connected_interrupt(VBLANK_GPU_VECTOR);
    if (object == 0) {
        vb_state.swm_no_interrupt++;
        return 0;
    }
    const guest_addr ev = guest_ld32(object + IRQ_OBJ_CONTEXT) + SWM_EVENT_OFFSET;
    swm_last_va.store(ev);
    if (ev == 0) {
        vb_state.swm_no_event++;
        return 0;
    }
    KernelHostUse use = kthread_seams.title_kevent ? kthread_seams.title_kevent(ev) : KernelHostUse();
    void* host = use.get();
    if (host) {
        swmethod_ring_add(ev, 1, guest_ld32(ev + 4));
        guest_st32(ev + 4, 1);
    } else {
        use = kthread_seams.ke_shadow_get ? kthread_seams.ke_shadow_get(ev) : KernelHostUse();
        host = use.get();
        if (!host) {
            use = kernel_host_handle_from_guest(ev);
            host = use.get();
        }
        if (!host) {
            vb_state.swm_no_event++;
            return 0;
        }
        swmethod_ring_add(ev, 2, 0);
    }
    kernel_host_event_signal(host);
    const long n = ++vb_state.swm_signals;
    if (n <= 3 || (n & (n - 1)) == 0) {
        MLOG(mlog_swm5, MLOG_INFO, "D3D software method 5: KeSetEvent(%08X) #%ld", ev, n);
        fflush(stderr);
    }
    return 1;
}

void swmethod_report(FILE* f)
{
    fprintf(f, "[SWM] hits by id:");
    for (int i = 0; i < 32; i++)
        if (vb_state.swm_hits[i].load())
            fprintf(f, " %d=%ld", i, vb_state.swm_hits[i].load());
    fprintf(f, "  m5: set=%ld nokint=%ld nohandle=%ld lastva=%08X\n", vb_state.swm_signals.load(),
            vb_state.swm_no_interrupt.load(), vb_state.swm_no_event.load(), swm_last_va.load());
    fprintf(f, "[SWM] last KeSetEvent ring (src 0=KeSetEvent 1=executor sw-method 2=executor handle) tick tid va src "
               "prev:\n");
    const uint32_t next = vb_state.swm_ring_next.load();
    const uint32_t count = next < 32 ? next : 32;
    for (uint32_t k = next - count; k != next; k++) {
        const SwmRecord& r = swm_ring[k % SWM_RING];
        fprintf(f, "[SWM]   %u %u %08X %u %u\n", r.tick, r.tid, r.va, r.source, r.previous);
    }
    fflush(f);
}

VblankStats vblank_stats()
{
    VblankStats s{};
    s.held = vb_state.held.load();
    s.declined = vb_state.declined.load();
    s.give_ups = vb_state.give_ups.load();
    s.late_acks = vb_state.late_acks.load();
    s.deliveries = vb_state.deliveries.load();
    s.swm_signals = vb_state.swm_signals.load();
    s.swm_no_interrupt = vb_state.swm_no_interrupt.load();
    s.swm_no_event = vb_state.swm_no_event.load();
    for (int i = 0; i < 32; i++)
        s.swm_hits[i] = vb_state.swm_hits[i].load();
    return s;
}

void vblank_reset_for_test()
{
    vblank_ack_stop_for_test();
    vb_state = VblankState{};
}
