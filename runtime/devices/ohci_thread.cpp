#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/dispatch.h"
#include "runtime/core/guest_cpu.h"
#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/devices/ohci_device.h"
#include "runtime/devices/ohci_internal.h"
#include "runtime/devices/ohci_thread.h"
#include "runtime/devices/pad.h"
#include "runtime/kernel/memory/guest_tls.h"
#include "runtime/kernel/sched/kernel_interrupts.h"
#include "runtime/kernel/sched/kernel_irql.h"

MLOG_MODULE("");
MLOG_MODULE_NAMED(mlog_ohci0, "  [OHCI0] ");

namespace {

enum : uint32_t {
    USB_VECTOR = 1,
    ARRIVAL_PASSES = 50,
    REMOVAL_MS = 1500,
    HELD_OFF_LIMIT = 500,
    REPEAT_LIMIT = 200,
    RAISE_LINES = 20,
};

struct ThreadState {
    uint32_t start_tick;
    uint32_t wait_limit_ms;
    uint32_t waiting_passes;
    int first_arrival;
    uint32_t port_w;
    uint32_t arrival_counter;
    uint32_t heldoff_run;
    uint32_t heldoff_longest;
    uint32_t last_status;
    uint32_t last_acks;
    uint32_t repeats;
    int delivered_once;
    int fixed_tick;
    int stats;
    uint32_t prev_frame_tick;
    int heldoff_printed;
    int never_dropped_printed;
    uint32_t removal_start[OHCI_MAX_PADS];
    uint32_t wdh_skips;
    uint32_t heldoff_passes;
    uint32_t raise_lines;
    uint32_t periodic_total;
    uint32_t stats_tick;
};

ThreadState s_t;
volatile uint32_t s_isr_controller;

int desc_ok(uint32_t bus) { return bus != 0 && ohci_dma_span(bus, 16) != nullptr; }

void deferred_isr_entry(void) { ohci_deferred_isr(); }

void port_attach(OhciController* hc, uint32_t pad)
{
    pad_set_present(pad, 1);
    const uint32_t port = ohci_pad_port(pad);
    hc->regs[(OHCI_RH_PORT_STATUS / 4) + port - 1] |= OHCI_PORT_CCS | OHCI_PORT_CSC;
    hc->regs[OHCI_INTERRUPT_STATUS / 4] |= OHCI_INT_RHSC;
}

void hot_plug(OhciController* hc)
{
    const OhciModel* m = ohci_model();
    bool all_configured = true;
    for (uint32_t k = 0; k < OHCI_MAX_PADS; ++k)
        if (pad_present(k) && !pad_configured(k))
            all_configured = false;
    bool arrived = false;
    for (uint32_t k = 1; k < uint32_t(m->ndp) && k < OHCI_MAX_PADS; ++k) {
        const bool wanted = m->follow_host ? pad_host_connected(k) != 0 : k < uint32_t(m->pad_count);
        if (wanted) {
            s_t.removal_start[k] = 0;
            if (!pad_present(k) && all_configured && !arrived) {
                if (++s_t.arrival_counter > ARRIVAL_PASSES) {
                    port_attach(hc, k);
                    MLOG(mlog_ohci0, MLOG_INFO, "pad %d arriving on port %u", int(k + 1), ohci_pad_port(k));
                    s_t.arrival_counter = 0;
                    arrived = true;
                }
            }
        } else if (pad_present(k) && m->follow_host) {
            const uint32_t now = ohci_tick_ms();
            if (s_t.removal_start[k] == 0) {
                s_t.removal_start[k] = now ? now : 1;
            } else if (now - s_t.removal_start[k] >= REMOVAL_MS) {
                pad_set_present(k, 0);
                uint32_t& port = hc->regs[(OHCI_RH_PORT_STATUS / 4) + ohci_pad_port(k) - 1];
                port = (port & ~(OHCI_PORT_CCS | OHCI_PORT_PES)) | OHCI_PORT_CSC;
                hc->regs[OHCI_INTERRUPT_STATUS / 4] |= OHCI_INT_RHSC;
                pad_device_reset(k);
                s_t.removal_start[k] = 0;
                MLOG(mlog_ohci0, MLOG_INFO, "pad %d removed from port %u", int(k + 1), ohci_pad_port(k));
            }
        }
    }
}

void run_list(OhciController* hc, uint32_t head_offset, uint32_t done_flag, uint32_t* done)
{
    const uint32_t head = ohci_reg(hc, head_offset) & ~0xFu;
    if (!desc_ok(head))
        return;
    if (ohci_process_list(hc, head, done) > 0)
        hc->regs[OHCI_COMMAND_STATUS / 4] &= ~done_flag;
}

void schedule(OhciController* hc, uint32_t control)
{
    const uint32_t hcca = ohci_reg(hc, OHCI_HCCA);
    if ((ohci_reg(hc, OHCI_INTERRUPT_STATUS) & OHCI_INT_WDH) ||
        (hcca && (ohci_dma_read32(hcca + OHCI_HCCA_DONE_HEAD) & ~0xFu) != 0)) {
        ++s_t.wdh_skips;
        return;
    }
    uint32_t done = 0;
    if (control & OHCI_CTL_PLE) {
        if (!hc->periodic_list_printed) {
            hc->periodic_list_printed = 1;
            LOG_INFO("  [OHCI%d] periodic list enabled (HcControl=%08X HCCA=%08X)", int(hc->index), control, hcca);
        }
        ohci_periodic_run(hc, &done);
    }
    if (control & OHCI_CTL_BLE)
        run_list(hc, OHCI_BULK_HEAD_ED, OHCI_CMD_BLF, &done);
    if (control & OHCI_CTL_CLE)
        run_list(hc, OHCI_CONTROL_HEAD_ED, OHCI_CMD_CLF, &done);
    if (done) {
        if (hcca)
            ohci_dma_write32(hcca + OHCI_HCCA_DONE_HEAD, done);
        hc->regs[OHCI_DONE_HEAD / 4] = done;
        ohci_event_log(OHCI_EV_DONE_QUEUE, hc->index, done, hcca);
        hc->regs[OHCI_INTERRUPT_STATUS / 4] |= OHCI_INT_WDH;
    }
    const uint32_t now = ohci_tick_ms();
    uint32_t step = 4;
    if (!s_t.fixed_tick) {
        step = now - s_t.prev_frame_tick;
        if (step == 0)
            step = 1;
        if (step > 250)
            step = 250;
    }
    s_t.prev_frame_tick = now;
    const uint32_t frame = (hc->regs[OHCI_FM_NUMBER / 4] + step) & 0xFFFF;
    hc->regs[OHCI_FM_NUMBER / 4] = frame;
    if (hcca)
        ohci_dma_write32(hcca + OHCI_HCCA_FRAME_NUMBER, frame);
    hc->regs[OHCI_INTERRUPT_STATUS / 4] |= OHCI_INT_SF;
}

// 1 when the thread must end.
int interrupt_step(OhciController* hc, uint32_t enable)
{
    const uint32_t status = ohci_reg(hc, OHCI_INTERRUPT_STATUS) & enable & 0x7F;
    if (status == 0)
        return 0;
    irq_set_deferred_handler(IRQ_KIND_OHCI, deferred_isr_entry);
    s_isr_controller = hc->index;
    int holding = 0;
    if (irq_safe_points_enabled()) {
        const int r = irq_gate_wait(IRQ_KIND_OHCI);
        if (r == 0)
            return 0;
        if (r == 1)
            holding = 1;
        else
            irq_report_ungated(IRQ_KIND_OHCI);
    } else {
        int may = 0;
        if (irq_gate_enabled()) {
            may = irq_gate_enter();
            holding = may;
        } else {
            may = !irql_raised_any();
        }
        if (!may) {
            ++s_t.heldoff_passes;
            ++s_t.heldoff_run;
            if (s_t.heldoff_run > s_t.heldoff_longest)
                s_t.heldoff_longest = s_t.heldoff_run;
            if (s_t.heldoff_run <= HELD_OFF_LIMIT) {
                if (!s_t.heldoff_printed) {
                    s_t.heldoff_printed = 1;
                    LOG_INFO("  [OHCI%d] irq held off by guest IRQL (depth %d, status=0x%02X)", int(hc->index),
                             int(irql_raised_count()), status);
                }
                return 0;
            }
            if (!s_t.never_dropped_printed) {
                s_t.never_dropped_printed = 1;
                LOG_INFO("  [OHCI%d] guest IRQL never dropped (depth %d); delivering anyway", int(hc->index),
                         int(irql_raised_count()));
            }
            irq_report_ungated(IRQ_KIND_OHCI);
        }
        s_t.heldoff_run = 0;
    }
    if (s_t.delivered_once && status == s_t.last_status && hc->acks == s_t.last_acks) {
        if (++s_t.repeats > REPEAT_LIMIT) {
            LOG_INFO("  [OHCI%d] status %08X delivered 200 times with no acknowledgement; stopping", int(hc->index),
                     status);
            if (holding)
                irq_gate_leave();
            return 1;
        }
    } else {
        s_t.repeats = 0;
        s_t.last_status = status;
        s_t.last_acks = hc->acks;
        s_t.delivered_once = 1;
    }
    ohci_raise_interrupt(hc, status);
    if (holding)
        irq_gate_leave();
    return 0;
}

} // namespace

void ohci_thread_reset_for_test(void) { s_t = ThreadState{}; }

int ohci_thread_stats_enabled(void) { return s_t.stats; }

void ohci_thread_take_counters(uint32_t* wdh_skips, uint32_t* heldoff, uint32_t* longest_run)
{
    *wdh_skips = s_t.wdh_skips;
    *heldoff = s_t.heldoff_passes;
    *longest_run = s_t.heldoff_longest;
    s_t.wdh_skips = s_t.heldoff_passes = s_t.heldoff_longest = 0;
}

uint32_t ohci_pad_port(uint32_t pad) { return (s_t.port_w + pad) % uint32_t(ohci_model()->ndp) + 1; }

int ohci_thread_priority(void)
{
    return int(switch_int(SW_HC_PRIO)); // default THREAD_PRIORITY_HIGHEST
}

int ohci_thread_begin(void)
{
    int64_t v = 0;
    s_t.wait_limit_ms = (switch_int_given(SW_USB_WAIT_S, &v) && v > 0) ? uint32_t(v * 1000) : 180000;
    s_t.start_tick = ohci_tick_ms();
    s_t.prev_frame_tick = s_t.start_tick;
    s_t.fixed_tick = switch_flag(SW_HC_FIXED_TICK);
    s_t.stats = switch_flag(SW_HC_STAT);
    const int ndp = ohci_model()->ndp;
    long w = ndp >= 4 ? 2 : 0;
    if (switch_int_given(SW_USB_PORT, &v))
        w = long(v);
    if (w > ndp - 1)
        w = ndp - 1;
    if (w < 0)
        w = 0;
    s_t.port_w = uint32_t(w);
    const guest_addr tib = guest_tls_block_alloc();
    if (!tib) {
        MLOG(mlog_ohci0, MLOG_INFO, "no TIB for the controller thread; not delivering interrupts");
        return 0;
    }
    guest_cpu()->fs_base = tib;
    return 1;
}

int ohci_thread_pass(void)
{
    OhciController* hc = ohci_controller(ohci_model()->active);
    const uint32_t control = ohci_reg(hc, OHCI_CONTROL);
    const uint32_t enable = ohci_reg(hc, OHCI_INTERRUPT_ENABLE);
    if ((control & OHCI_CTL_HCFS_MASK) != OHCI_CTL_HCFS_OPERATIONAL) {
        ++s_t.waiting_passes;
        return ohci_tick_ms() - s_t.start_tick > s_t.wait_limit_ms ? 1 : 0;
    }
    if (!(enable & OHCI_INT_MIE))
        return 0;
    if (!s_t.first_arrival && (enable & OHCI_INT_RHSC)) {
        s_t.first_arrival = 1;
        port_attach(hc, 0);
        MLOG(mlog_ohci0, MLOG_INFO, "operational after %u ms; device arriving on port %u",
             ohci_tick_ms() - s_t.start_tick, ohci_pad_port(0));
    }
    if (s_t.first_arrival)
        hot_plug(hc);
    schedule(hc, control);
    return interrupt_step(hc, enable);
}

uint32_t ohci_periodic_run(OhciController* hc, uint32_t* done_head)
{
    const uint32_t hcca = ohci_reg(hc, OHCI_HCCA);
    if (hcca == 0)
        return 0;
    uint32_t retired = 0;
    for (uint32_t i = 0; i < 32; ++i) {
        const uint32_t slot = ohci_dma_read32(hcca + 4 * i);
        if (slot < 16)
            continue;
        if (!hc->periodic_slot_printed) {
            hc->periodic_slot_printed = 1;
            LOG_INFO("  [OHCI%d] periodic slot %u -> ED %08X info=%08X", int(hc->index), i, slot,
                     ohci_dma_read32(slot & ~0xFu));
        }
        retired += ohci_process_list(hc, slot & ~0xFu, done_head);
    }
    s_t.periodic_total += retired;
    const uint32_t now = ohci_tick_ms();
    if (switch_flag(SW_USB_STATS) && now - s_t.stats_tick >= 5000) {
        s_t.stats_tick = now;
        const OhciTransferCounters* c = ohci_transfer_counters();
        MlogLine lists{};
        uint32_t ctl_head = ohci_reg(hc, OHCI_CONTROL_HEAD_ED) & ~0xFu;
        mlog_line_add(&lists, " cmd=%08X ctlhead=%08X", ohci_reg(hc, OHCI_COMMAND_STATUS), ctl_head);
        for (int n = 0; n < 4 && desc_ok(ctl_head); ++n) {
            mlog_line_add(&lists, " [cED %08X info=%08X head=%08X tail=%08X]", ctl_head, ohci_dma_read32(ctl_head),
                          ohci_dma_read32(ctl_head + 8), ohci_dma_read32(ctl_head + 4));
            ctl_head = ohci_dma_read32(ctl_head + 12) & ~0xFu;
        }
        uint32_t seen[8];
        int seen_count = 0;
        for (uint32_t i = 0; i < 32 && seen_count < 8; ++i) {
            uint32_t e = ohci_dma_read32(hcca + 4 * i) & ~0xFu;
            for (int n = 0; n < 63 && desc_ok(e) && seen_count < 8; ++n) {
                const uint32_t info = ohci_dma_read32(e);
                bool dup = false;
                for (int j = 0; j < seen_count; ++j)
                    dup |= seen[j] == e;
                if (!dup && (info & 0x7FF)) {
                    seen[seen_count++] = e;
                    mlog_line_add(&lists, " | ED %08X info=%08X head=%08X tail=%08X", e, info, ohci_dma_read32(e + 8),
                                  ohci_dma_read32(e + 4));
                }
                e = ohci_dma_read32(e + 12) & ~0xFu;
            }
        }
        LOG_DEBUG("  [OHCI%d] stats: %u periodic transfers; reports %lu setups %lu out0 %lu outN %lu; ctl=%08X "
                  "ien=%08X ists=%08X irql-depth=%d%s",
                  int(hc->index), s_t.periodic_total, (unsigned long)c->reports, (unsigned long)c->setups,
                  (unsigned long)c->out0, (unsigned long)c->outn, ohci_reg(hc, OHCI_CONTROL),
                  ohci_reg(hc, OHCI_INTERRUPT_ENABLE), ohci_reg(hc, OHCI_INTERRUPT_STATUS), int(irql_raised_count()),
                  lists.text);
        if (irql_raised_any())
            irql_hold_dump();
    }
    return retired;
}

void ohci_raise_interrupt(OhciController* hc, uint32_t status)
{
    hc->regs[OHCI_INTERRUPT_STATUS / 4] |= status;
    const uint32_t enable = ohci_reg(hc, OHCI_INTERRUPT_ENABLE);
    if (!(enable & OHCI_INT_MIE) || !(enable & status))
        return;
    int result = -1;
    if (irq_connected_interrupt(USB_VECTOR) != 0) {
        const int slot = isr_stack_acquire();
        if (slot < 0) {
            LOG_INFO("  [OHCI%d] no worker stack for the ISR", int(hc->index));
        } else {
            GuestCpuState* cpu = guest_cpu();
            cpu->esp = isr_stack_esp(slot);
            cpu->edi = cpu->esi = cpu->ebx = cpu->edx = cpu->ecx = cpu->eax = 0;
            ohci_event_log(OHCI_EV_ISR_ENTER, hc->index, uint32_t(slot), ohci_reg(hc, OHCI_DONE_HEAD),
                           ohci_reg(hc, OHCI_INTERRUPT_STATUS));
            result = ohci_isr_call(hc->index);
            ohci_event_log(OHCI_EV_ISR_RETURN, hc->index, uint32_t(slot), uint32_t(result));
            isr_stack_release(slot);
        }
    }
    if ((ohci_model()->trace || result >= 0) && s_t.raise_lines < RAISE_LINES) {
        ++s_t.raise_lines;
        LOG_INFO("  [OHCI%d] raised %08X -> ISR %s", int(hc->index), status,
                 result < 0 ? "not callable"
                 : result   ? "claimed it"
                            : "declined it");
    }
}

int ohci_isr_call(uint32_t controller_index)
{
    const guest_addr object = irq_connected_interrupt(USB_VECTOR);
    if (object == 0)
        return -1;
    const guest_addr routine = guest_ld32(object + IRQ_OBJ_ROUTINE);
    if (routine == 0)
        return -1;
    const guest_host_fn fn = dispatch_lookup(routine);
    if (!fn) {
        LOG_INFO("  [OHCI%d] ISR 0x%08X has no translation", int(controller_index), routine);
        return -1;
    }
    guest_push32(guest_ld32(object + IRQ_OBJ_CONTEXT));
    guest_push32(object);
    guest_push32(0xDEADBEEF);
    const uint8_t old = irql_raise(IRQL_DEVICE);
    fn();
    irql_lower(old);
    return int(guest_cpu()->eax & 1);
}

int ohci_deferred_isr(void) { return ohci_isr_call(s_isr_controller); }
