#include "runtime/kernel/callpath/kernel_thunks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_exports.h"

MLOG_MODULE("  [KERNEL] ");
MLOG_MODULE_NAMED(mlog_kwatch, "  [KWATCH] ");

enum {
    KERNEL_SUMMARY_MS = 2000,
    KERNEL_SUMMARY_MIN_CALLS = 200,
    KERNEL_SUMMARY_TOP = 6,
};

static KernelThunkSlot kernel_slots[KERNEL_THUNK_SLOTS];

// Diagnostics: updated without locks by every thread; lost increments are
// accepted.
static int64_t kernel_total_calls;
static uint64_t kernel_ordinal_calls[KERNEL_THUNK_SLOTS]; // index 0: unfilled slots
static uint8_t kernel_summary_marks[KERNEL_THUNK_SLOTS];
static uint32_t kernel_last_summary;
static int32_t kernel_budget = -1;
static guest_addr kernel_watch_address;
static uint32_t kernel_watch_read;
static uint32_t kernel_watch_last = 0xDEADBEEF;

// The call in progress on this thread. Nested calls overwrite both; the
// outer call does not read them again once its bridge has started.
static constinit thread_local int32_t kernel_current_slot = -1;
static constinit thread_local uint32_t kernel_saved_ret = 0;

int32_t kernel_thunk_current_slot() { return kernel_current_slot; }
void kernel_thunk_set_current_slot(int32_t slot) { kernel_current_slot = slot; }
uint32_t kernel_thunk_saved_return() { return kernel_saved_ret; }

int64_t kernel_call_total() { return kernel_total_calls; }

uint64_t kernel_calls_for_ordinal(uint32_t ordinal)
{
    return ordinal < KERNEL_THUNK_SLOTS ? kernel_ordinal_calls[ordinal] : 0;
}

int32_t kernel_log_budget()
{
    if (kernel_budget < 0) {
        const int64_t n = switch_int(SW_KERNEL_LOG_BUDGET);
        kernel_budget = n < 0 ? 0 : (n > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)n);
    }
    return kernel_budget;
}

int kernel_call_within_budget() { return kernel_total_calls <= kernel_log_budget(); }

guest_host_fn kernel_thunk_lookup(guest_addr address)
{
    const uint32_t off = address - KERNEL_THUNK_BASE;
    if (off >= KERNEL_THUNK_RANGE_BYTES)
        return nullptr;
    kernel_current_slot = (int32_t)(off / 4);
    return kernel_thunk_enter;
}

void kernel_thunk_slot_fill(uint32_t slot, uint32_t ordinal)
{
    if (slot >= KERNEL_THUNK_SLOTS)
        return;
    const int32_t args = stdcall_args_for_ordinal(ordinal);
    KernelThunkSlot* s = &kernel_slots[slot];
    s->ordinal = ordinal;
    s->bridge = kernel_bridge_for_ordinal(ordinal);
    s->no_table_entry = args < 0;
    s->arg_bytes = args < 0 ? 0 : (uint32_t)args;
    s->warned = 0;
}

void kernel_thunk_slot_fill_data(uint32_t slot, uint32_t ordinal)
{
    if (slot < KERNEL_THUNK_SLOTS)
        kernel_slots[slot] = KernelThunkSlot{ordinal, nullptr, 0, 0, 0};
}

const KernelThunkSlot* kernel_thunk_slot(uint32_t slot)
{
    return slot < KERNEL_THUNK_SLOTS ? &kernel_slots[slot] : nullptr;
}

void kernel_thunk_reset_for_test()
{
    memset(kernel_slots, 0, sizeof kernel_slots);
    memset(kernel_ordinal_calls, 0, sizeof kernel_ordinal_calls);
    kernel_total_calls = 0;
    kernel_last_summary = 0;
    kernel_budget = -1;
    kernel_watch_address = 0;
    kernel_watch_read = 0;
    kernel_watch_last = 0xDEADBEEF;
}

void kernel_thunk_enter()
{
    if (kernel_seams.thread_busy_enter)
        kernel_seams.thread_busy_enter();
    const int32_t s = kernel_current_slot;
    const uint32_t ordinal = (s >= 0 && s < (int32_t)KERNEL_THUNK_SLOTS) ? kernel_slots[s].ordinal : 0;
    const int relock =
        kernel_seams.cpu_lock_release_at_kernel_call ? kernel_seams.cpu_lock_release_at_kernel_call(ordinal) : 0;
    kernel_thunk_dispatch();
    if (kernel_seams.thread_busy_leave)
        kernel_seams.thread_busy_leave(1);
    if (relock && kernel_seams.cpu_lock_retake)
        kernel_seams.cpu_lock_retake();
}

// Every two seconds past the first 200 calls: the six busiest ordinals.
static void kernel_thunk_summary(uint32_t ordinal, int32_t s)
{
    const uint32_t now = kernel_host_tick_ms();
    if (kernel_last_summary == 0)
        kernel_last_summary = now;
    if (now - kernel_last_summary < KERNEL_SUMMARY_MS || kernel_total_calls <= KERNEL_SUMMARY_MIN_CALLS)
        return;
    LOG_INFO("summary: %lld total calls, latest ordinal %u (slot %d) esp=0x%08X", (long long)kernel_total_calls,
             ordinal, s, guest_cpu()->esp);
    memset(kernel_summary_marks, 0, sizeof kernel_summary_marks);
    for (int n = 0; n < KERNEL_SUMMARY_TOP; n++) {
        int best = -1;
        for (int o = 0; o < (int)KERNEL_THUNK_SLOTS; o++) {
            if (kernel_ordinal_calls[o] == 0 || kernel_summary_marks[o])
                continue;
            if (best < 0 || kernel_ordinal_calls[o] > kernel_ordinal_calls[best])
                best = o;
        }
        if (best < 0)
            break;
        kernel_summary_marks[best] = 1;
        LOG_INFO("  ordinal %3d x%llu", best, (unsigned long long)kernel_ordinal_calls[best]);
    }
    fflush(stderr);
    kernel_last_summary = now;
}

void kernel_thunk_dispatch()
{
    GuestCpuState* cpu = guest_cpu();
    const int32_t s = kernel_current_slot;
    if (kernel_seams.irq_safe_point)
        kernel_seams.irq_safe_point();
    if (s < 0 || s >= (int32_t)KERNEL_THUNK_SLOTS) {
        LOG_INFO("bad slot %d", s);
        fflush(stderr);
        cpu->esp += 4;
        cpu->eax = 0;
        return;
    }

    KernelThunkSlot* slot = &kernel_slots[s];
    const int64_t total = ++kernel_total_calls;
    const uint32_t ordinal = slot->ordinal;
    if (ordinal < KERNEL_THUNK_SLOTS)
        kernel_ordinal_calls[ordinal]++;
    const int traced = total <= kernel_log_budget();
    if (traced) {
        LOG_DEBUG("#%lld: ordinal %u (slot %d) esp=0x%08X ret=0x%08X", (long long)total, ordinal, s, cpu->esp,
                  cpu->esp ? guest_ld32(cpu->esp) : 0);
        fflush(stderr);
    }
    kernel_thunk_summary(ordinal, s);

    const uint32_t ret = cpu->esp ? guest_ld32(cpu->esp) : 0;
    cpu->esp += 4;
    kernel_saved_ret = ret;

    if (!kernel_watch_read) {
        kernel_watch_address = (guest_addr)switch_int(SW_KERNEL_WATCH);
        kernel_watch_read = 1;
    }
    const guest_addr watch = kernel_watch_address;
    uint32_t before = 0;
    if (watch) {
        before = guest_ld32(watch);
        if (switch_flag(SW_KERNEL_WATCH_ALL) && before != kernel_watch_last) {
            kernel_watch_last = before;
            MLOG(mlog_kwatch, MLOG_INFO, "0x%08X = %08X before ordinal %u (call #%lld)", watch, before, ordinal,
                 (long long)total);
            fflush(stderr);
        }
    }

    if (slot->bridge) {
        slot->bridge();
    } else {
        if (!slot->warned) {
            slot->warned = 1;
            LOG_WARN("WARNING: no bridge for ordinal %u (slot %d), returning 0", ordinal, s);
            if (slot->no_table_entry)
                LOG_INFO("  ordinal %u has no entry in stdcall_args_for_ordinal(). If it takes "
                         "arguments, this call is corrupting the caller's stack -- add its argument size there "
                         "before anything else.",
                         ordinal);
            fflush(stderr);
        }
        cpu->eax = 0;
    }
    cpu->esp += slot->arg_bytes;

    if (watch) {
        const uint32_t after = guest_ld32(watch);
        if (after != before) {
            MLOG(mlog_kwatch, MLOG_INFO, "ordinal %u changed Xbox VA 0x%08X: %08X -> %08X", ordinal, watch, before,
                 after);
            fflush(stderr);
        }
    }
    if (traced) {
        LOG_DEBUG("\xE2\x86\x92 returned 0x%08X", cpu->eax);
        fflush(stderr);
    }
}
