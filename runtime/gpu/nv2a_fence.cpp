#include "runtime/gpu/nv2a_fence.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "runtime/core/mlog.h"
#include "runtime/core/module_state.h"
#include "runtime/core/switches.h"
#include "runtime/kernel/memory/guest_range.h"
#include "runtime/kernel/memory/memory_window.h"

MLOG_MODULE("");

struct FenceMirror {
    uint32_t device_var;
    uint32_t value_offset;
    uint32_t pointer_offset;
};

static FenceMirror fence_rows[NV2A_FENCE_MAX_ROWS];
struct FenceState {
    StateAtomic<uint32_t> count;
    StateAtomic<int> exec_cached{-1};
    StateAtomic<int> legacy_cached{-1};
};
static FenceState s_fence;
static uint32_t fence_latched[NV2A_FENCE_MAX_ROWS];
static bool fence_pending[NV2A_FENCE_MAX_ROWS];

int nv2a_guest_word_ok(guest_addr a, uint32_t min_addr)
{
    return a >= min_addr && guest_range_ok(a, 4, GUEST_WIN_MEMORY);
}

static int fence_switch(std::atomic<int>& cache, SwitchFlag id)
{
    int v = cache.load(std::memory_order_relaxed);
    if (v < 0) {
        v = switch_flag(id) ? 1 : 0;
        cache.store(v, std::memory_order_relaxed);
    }
    return v;
}

int nv2a_fence_exec_switch(void) { return fence_switch(s_fence.exec_cached, SW_FENCE_EXEC); }

int nv2a_fence_mirror_register(uint32_t device_var, uint32_t value_offset, uint32_t pointer_offset)
{
    const uint32_t n = s_fence.count.load(std::memory_order_acquire);
    if (n >= NV2A_FENCE_MAX_ROWS)
        return -1;
    fence_rows[n] = FenceMirror{device_var, value_offset, pointer_offset};
    fence_latched[n] = 0;
    fence_pending[n] = false;
    // The push-buffer thread already runs: the row becomes visible only
    // once its fields are written.
    s_fence.count.store(n + 1, std::memory_order_release);
    LOG_INFO("  NV2A fence mirror: device at 0x%08X, PUT +0x%X -> *(GET +0x%X)", device_var, value_offset,
             pointer_offset);
    return 0;
}

// D, and the addresses of the value and pointer words; 0 when any fails.
static int fence_row_words(const FenceMirror& r, guest_addr* value_addr, guest_addr* pointer_addr)
{
    if (!nv2a_guest_word_ok(r.device_var, NV2A_FENCE_MIN_ADDR))
        return 0;
    const guest_addr d = guest_ld32(r.device_var);
    *value_addr = d + r.value_offset;
    *pointer_addr = d + r.pointer_offset;
    return nv2a_guest_word_ok(*value_addr, NV2A_FENCE_MIN_ADDR) &&
           nv2a_guest_word_ok(*pointer_addr, NV2A_FENCE_MIN_ADDR);
}

void nv2a_fence_exec(int phase)
{
    if (nv2a_fence_exec_switch())
        return;
    const uint32_t n = s_fence.count.load(std::memory_order_acquire);
    const bool legacy = fence_switch(s_fence.legacy_cached, SW_FENCE_LEGACY) != 0;
    for (uint32_t i = 0; i < n; ++i) {
        guest_addr va, pa;
        if (!fence_row_words(fence_rows[i], &va, &pa))
            continue;
        const guest_addr p = guest_ld32(pa);
        if (!nv2a_guest_word_ok(p, NV2A_FENCE_MIN_ADDR))
            continue;
        uint32_t v = guest_ld32(va);
        if (!legacy) {
            if (phase == 0) {
                fence_latched[i] = v;
                fence_pending[i] = true;
                continue;
            }
            if (!fence_pending[i])
                continue;
            v = fence_latched[i];
            fence_pending[i] = false;
        }
        if (guest_ld32(p) != v)
            guest_st32(p, v);
    }
}

guest_addr nv2a_semaphore_address(void)
{
    const uint32_t n = s_fence.count.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < n; ++i) {
        guest_addr va, pa;
        if (!fence_row_words(fence_rows[i], &va, &pa))
            continue;
        const guest_addr a = guest_ld32(pa);
        if (a >= MEMLAYOUT_CONTIG_BASE && a <= 0x83FFFFFCu && (a & 3) == 0 &&
            nv2a_guest_word_ok(a, NV2A_FENCE_MIN_ADDR))
            return a;
    }
    return 0;
}

void nv2a_fence_reset_for_test(void) { s_fence = FenceState{}; }
