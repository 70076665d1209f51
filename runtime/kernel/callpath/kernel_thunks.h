// The kernel call path. Start-up rewrites each function import of the title
// into a synthetic guest address 0xFE000000 + 4 x slot that no guest memory
// occupies. An indirect call through such an address finds no guest function,
// so the execution core asks kernel_thunk_lookup, which records the slot for
// this thread and hands back kernel_thunk_enter. The dispatcher then pops the
// return address, runs the slot's bridge and removes the export's stdcall
// argument bytes: the guest sees the console kernel's own stdcall return.
#pragma once

#include <cstdint>

#include "runtime/core/dispatch.h"
#include "runtime/kernel/callpath/kernel_bridge.h"

enum : uint32_t {
    KERNEL_THUNK_BASE = 0xFE000000u,
    KERNEL_THUNK_SLOTS = 378,
    KERNEL_THUNK_RANGE_BYTES = 4 * KERNEL_THUNK_SLOTS, // 1,512
};

inline guest_addr kernel_thunk_address(uint32_t slot) { return KERNEL_THUNK_BASE + 4 * slot; }

struct KernelThunkSlot {
    uint32_t ordinal;        // 0: never filled
    kernel_bridge_fn bridge; // null: no bridge, the call returns 0
    uint32_t arg_bytes;      // removed from the guest stack after the bridge
    uint8_t no_table_entry;  // the ordinal has no argument-bytes entry
    uint8_t warned;          // the missing-bridge warning was written
};

// The execution core's third resolution step: kernel_thunk_enter for an
// address in the thunk range (recording its slot), else null.
guest_host_fn kernel_thunk_lookup(guest_addr address);
// Runs in place of a guest callee at a thunk address.
void kernel_thunk_enter();
// Runs the bridge of the slot recorded for this thread.
void kernel_thunk_dispatch();

// Fills a slot for an ordinal from the export table (start-up only).
void kernel_thunk_slot_fill(uint32_t slot, uint32_t ordinal);
// A variable's slot: the ordinal only; its import word never leads here.
void kernel_thunk_slot_fill_data(uint32_t slot, uint32_t ordinal);
const KernelThunkSlot* kernel_thunk_slot(uint32_t slot);

// The slot of this thread's kernel call in progress (-1 when none), and the
// guest return address the dispatcher popped for it.
int32_t kernel_thunk_current_slot();
void kernel_thunk_set_current_slot(int32_t slot);
uint32_t kernel_thunk_saved_return();

// RECOMP_KERNEL_LOG_BUDGET, read once (default 200): calls up to this count
// write their trace lines, and many bridges their per-call lines.
int32_t kernel_log_budget();
// 1 while the current call is within the budget.
int kernel_call_within_budget();

int64_t kernel_call_total();
uint64_t kernel_calls_for_ordinal(uint32_t ordinal);

// Empties the slot table and the statistics, and lets the budget and the
// watch switches be read again. For tests.
void kernel_thunk_reset_for_test();

// Host millisecond tick count (wraps at 32 bits).
uint32_t kernel_host_tick_ms();
