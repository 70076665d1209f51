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

struct KernelThunkState {
    KernelThunkSlot slots[KERNEL_THUNK_SLOTS];
    // Diagnostics: updated without locks by every thread; lost increments are
    // accepted.
    int64_t total_calls;
    uint64_t ordinal_calls[KERNEL_THUNK_SLOTS]; // index 0: unfilled slots
    uint32_t last_summary;
    int32_t budget = -1;
    guest_addr watch_address;
    uint32_t watch_read;
    uint32_t watch_last = 0xDEADBEEF;
};
static KernelThunkState s_thunk;

static uint8_t kernel_summary_marks[KERNEL_THUNK_SLOTS];

// The call in progress on this thread. Nested calls overwrite both; the
// outer call does not read them again once its bridge has started.
static constinit thread_local int32_t kernel_current_slot = -1;
static constinit thread_local uint32_t kernel_saved_ret = 0;

int32_t kernel_thunk_current_slot() { return kernel_current_slot; }
void kernel_thunk_set_current_slot(int32_t slot) { kernel_current_slot = slot; }
uint32_t kernel_thunk_saved_return() { return kernel_saved_ret; }

int64_t kernel_call_total() { return s_thunk.total_calls; }

uint64_t kernel_calls_for_ordinal(uint32_t ordinal)
{
    return ordinal < KERNEL_THUNK_SLOTS ? s_thunk.ordinal_calls[ordinal] : 0;
}

int32_t kernel_log_budget()
{
    if (s_thunk.budget < 0) {
        const int64_t n = switch_int(SW_KERNEL_LOG_BUDGET);
        s_thunk.budget = n < 0 ? 0 : (n > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)n);
    }
    return s_thunk.budget;
}

int kernel_call_within_budget() { return s_thunk.total_calls <= kernel_log_budget(); }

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
    KernelThunkSlot* s = &s_thunk.slots[slot];
    s->ordinal = ordinal;
    s->bridge = kernel_bridge_for_ordinal(ordinal);
    s->no_table_entry = args < 0;
    s->arg_bytes = args < 0 ? 0 : (uint32_t)args;
    s->warned = 0;
}

void kernel_thunk_slot_fill_data(uint32_t slot, uint32_t ordinal)
{
    if (slot < KERNEL_THUNK_SLOTS)
        s_thunk.slots[slot] = KernelThunkSlot{ordinal, nullptr, 0, 0, 0};
}

const KernelThunkSlot* kernel_thunk_slot(uint32_t slot)
{
    return slot < KERNEL_THUNK_SLOTS ? &s_thunk.slots[slot] : nullptr;
}

void kernel_thunk_reset_for_test() { s_thunk = KernelThunkState{}; }

void kernel_thunk_enter()
{
    if (kernel_seams.thread_busy_enter)
        kernel_seams.thread_busy_enter();
    const int32_t s = kernel_current_slot;
    const uint32_t ordinal = (s >= 0 && s < (int32_t)KERNEL_THUNK_SLOTS) ? s_thunk.slots[s].ordinal : 0;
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
    if (s_thunk.last_summary == 0)
        s_thunk.last_summary = now;
    if (now - s_thunk.last_summary < KERNEL_SUMMARY_MS || s_thunk.total_calls <= KERNEL_SUMMARY_MIN_CALLS)
        return;
    LOG_INFO("summary: %lld total calls, latest ordinal %u (slot %d) esp=0x%08X", (long long)s_thunk.total_calls,
             ordinal, s, guest_cpu()->esp);
    memset(kernel_summary_marks, 0, sizeof kernel_summary_marks);
    for (int n = 0; n < KERNEL_SUMMARY_TOP; n++) {
        int best = -1;
        for (int o = 0; o < (int)KERNEL_THUNK_SLOTS; o++) {
            if (s_thunk.ordinal_calls[o] == 0 || kernel_summary_marks[o])
                continue;
            if (best < 0 || s_thunk.ordinal_calls[o] > s_thunk.ordinal_calls[best])
                best = o;
        }
        if (best < 0)
            break;
        kernel_summary_marks[best] = 1;
        LOG_INFO("  ordinal %3d x%llu", best, (unsigned long long)s_thunk.ordinal_calls[best]);
    }
    fflush(stderr);
    s_thunk.last_summary = now;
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

    KernelThunkSlot* slot = &s_thunk.slots[s];
    const int64_t total = ++s_thunk.total_calls;
    const uint32_t ordinal = slot->ordinal;
    if (ordinal < KERNEL_THUNK_SLOTS)
        s_thunk.ordinal_calls[ordinal]++;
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

    if (!s_thunk.watch_read) {
        s_thunk.watch_address = (guest_addr)switch_int(SW_KERNEL_WATCH);
        s_thunk.watch_read = 1;
    }
    const guest_addr watch = s_thunk.watch_address;
    uint32_t before = 0;
    if (watch) {
        before = guest_ld32(watch);
        if (switch_flag(SW_KERNEL_WATCH_ALL) && before != s_thunk.watch_last) {
            s_thunk.watch_last = before;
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
