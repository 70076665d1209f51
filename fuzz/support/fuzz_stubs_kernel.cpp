// What the image placement and the import-table resolver reach outside the
// files under test: the code range, the title-name hook, the thunk slots and
// host page protection. Plain stand-ins; the slots only check their index.
#include <cstdio>
#include <cstdlib>

#include "fuzz/support/fuzz_expect.h"
#include "fuzz/support/fuzz_guest_window.h"
#include "runtime/core/dispatch.h"
#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_data.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/memory/memory_window_hooks.h"

KernelSeams kernel_seams;

void dispatch_set_code_range(guest_addr, guest_addr) {}
void memlayout_hook_title_name(const uint16_t*, size_t) {}

static KernelThunkSlot s_slot;

static void fuzz_check_slot(uint32_t slot)
{
    fuzz_expect(slot < KERNEL_THUNK_SLOTS, "thunk slot %u out of range", slot);
}

void kernel_thunk_slot_fill(uint32_t slot, uint32_t) { fuzz_check_slot(slot); }
void kernel_thunk_slot_fill_data(uint32_t slot, uint32_t) { fuzz_check_slot(slot); }
const KernelThunkSlot* kernel_thunk_slot(uint32_t slot)
{
    fuzz_check_slot(slot);
    return &s_slot;
}
uint32_t kernel_host_tick_ms() { return 0; }
int kernel_call_within_budget() { return 0; }
uint32_t kernel_guest_ram_size() { return FUZZ_RAM_SIZE; }

// The resolver opens guest pages for writing: they must be guest RAM.
uint32_t kernel_host_make_writable(void* host, uint32_t bytes)
{
    const uint8_t* p = (const uint8_t*)host;
    fuzz_expect(p >= guest_base + 0x10000 && p <= guest_base + FUZZ_RAM_SIZE && bytes <= guest_base + FUZZ_RAM_SIZE - p,
                "made writable: guest 0x%llX + %u, outside RAM", (unsigned long long)(p - guest_base), bytes);
    return 0;
}
void kernel_host_restore_protection(void*, uint32_t, uint32_t) {}
