#include "runtime/kernel/memory/kernel_vmem.h"

#include <cstdio>

#include "runtime/core/mlog.h"
#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_bridges_private.h"
#include "runtime/kernel/memory/kernel_ext_vma.h"
#include "runtime/kernel/memory/kernel_heap.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/memory/xbe_image.h"

MLOG_MODULE("  [KERNEL] ");

enum : uint32_t {
    VMEM_RAM_END = 0x04000000,
    VMEM_CONTIG_END = 0x84000000,
    VMEM_CONTIG_BASE = 0x80000000,
    VMEM_CLAMP_FLOOR = 0x10000, // reserve-only requests halve down to 64 KB
    VMEM_PRINT_MAX = 8,
};

struct VmemState {
    uint32_t decommits;
    uint32_t releases;
    uint64_t decommitted_bytes;
    uint32_t refusals;
    uint32_t above_ram_warnings;
};
static VmemState s_vmem;

static uint64_t vmem_page_up(uint64_t v) { return (v + 4095) & ~(uint64_t)4095; }

uint32_t xbox_NtAllocateVirtualMemory(guest_addr base_pointer, uint32_t zero_bits, guest_addr size_pointer,
                                      uint32_t type, uint32_t protect)
{
    (void)zero_bits;
    uint32_t size = size_pointer ? guest_ld32(size_pointer) : 0;
    const uint32_t base = base_pointer ? guest_ld32(base_pointer) : 0;
    const bool traced = kernel_call_within_budget();
    if (traced)
        LOG_DEBUG("NtAllocateVirtualMemory: base=0x%08X size=%u type=0x%X prot=0x%X", base, size, type, protect);
    if (base_pointer && size_pointer) {
        uint32_t b = base, n = size, status = 0;
        if (ext_vma_allocate(&b, &n, type, protect, &status)) {
            if (traced)
                LOG_DEBUG("NtAllocateVirtualMemory (extended VMA): base=0x%08X size=%u status=0x%08X", b, n, status);
            if (status == KSTATUS_SUCCESS) {
                guest_st32(base_pointer, b);
                guest_st32(size_pointer, n);
            }
            return status;
        }
    }
    if (size == 0)
        return VMEM_STATUS_ZERO_SIZE;
    if (base >= VMEM_RAM_END && ++s_vmem.above_ram_warnings <= VMEM_PRINT_MAX)
        LOG_WARN("WARNING: allocation at 0x%08X is above %u MB mapped; it aliases 0x%08X", base, VMEM_RAM_END >> 20,
                 base % VMEM_RAM_END);
    if (base != 0 && !(type & VMEM_RESERVE)) {
        // A commit of a range the heap already backs.
        if (traced)
            LOG_DEBUG("\xE2\x86\x92 MEM_COMMIT on existing region 0x%08X, no-op", base);
        return KSTATUS_SUCCESS;
    }
    // The requested base is not honoured: the heap chooses.
    guest_addr block = guest_alloc(size, 4096);
    if (block == 0) {
        const bool reserve_only = (type & VMEM_RESERVE) && !(type & VMEM_COMMIT);
        if (!reserve_only || size <= VMEM_CLAMP_FLOOR)
            return KSTATUS_NO_MEMORY;
        uint32_t granted = size;
        do {
            granted /= 2;
            block = guest_alloc(granted, 4096);
        } while (block == 0 && granted > VMEM_CLAMP_FLOOR);
        if (block == 0)
            return KSTATUS_NO_MEMORY;
        LOG_WARN("NtAllocateVirtualMemory: reserve of %u clamped to %u (heap cannot back the full range)", size,
                 granted);
        size = granted;
    }
    if (base_pointer)
        guest_st32(base_pointer, block);
    if (size_pointer)
        guest_st32(size_pointer, size);
    return KSTATUS_SUCCESS;
}

uint32_t xbox_NtFreeVirtualMemory(guest_addr base_pointer, guest_addr size_pointer, uint32_t type)
{
    uint32_t status = KSTATUS_ACCESS_VIOLATION;
    const bool base_ok =
        base_pointer >= 0x1000 && ((uint64_t)base_pointer + 4 <= VMEM_RAM_END ||
                                   (base_pointer >= VMEM_CONTIG_BASE && (uint64_t)base_pointer + 4 <= VMEM_CONTIG_END));
    if (!base_ok || !guest_range_valid(size_pointer, 4)) {
        kernel_result(status);
        return status;
    }
    const uint32_t base = guest_ld32(base_pointer);
    const uint32_t size = guest_ld32(size_pointer);
    const bool release = type == VMEM_RELEASE && size == 0;
    if (type != VMEM_DECOMMIT && !release) {
        if (++s_vmem.refusals <= VMEM_PRINT_MAX)
            LOG_ERROR("NtFreeVirtualMemory: base=0x%08X size=%u type=0x%X refused (bad type/size)", base, size, type);
        status = VMEM_STATUS_BAD_FREE_TYPE;
        kernel_result(status);
        return status;
    }
    const guest_addr p = base & ~4095u;
    const guest_addr h = xbe_layout()->heap_start;
    if (h == 0 || p < h || p >= VMEM_RAM_END) {
        if (++s_vmem.refusals <= VMEM_PRINT_MAX)
            LOG_INFO("NtFreeVirtualMemory: base=0x%08X type=0x%X outside guest memory", base, type);
        status = VMEM_STATUS_OUTSIDE;
        kernel_result(status);
        return status;
    }
    uint32_t n = heap_block_remaining(p);
    if (release) {
        if (base != p || (n != 0 && heap_block_remaining(p - 1) == n + 1)) {
            if (++s_vmem.refusals <= VMEM_PRINT_MAX)
                LOG_ERROR("NtFreeVirtualMemory: base=0x%08X release inside a block refused", base);
            status = VMEM_STATUS_RELEASE_INSIDE;
            kernel_result(status);
            return status;
        }
        xbox_HeapFree(p);
        s_vmem.releases++;
    } else {
        uint64_t end = vmem_page_up((uint64_t)base + (size ? size : n));
        if (end > VMEM_RAM_END || end < p)
            end = VMEM_RAM_END;
        if (n != 0 && end > (uint64_t)p + n)
            end = (uint64_t)p + n;
        n = (uint32_t)(end - p);
        guest_fill(p, 0, n);
        s_vmem.decommits++;
        s_vmem.decommitted_bytes += n;
    }
    guest_st32(base_pointer, p);
    guest_st32(size_pointer, n);
    const uint32_t done = s_vmem.decommits + s_vmem.releases;
    if (kernel_call_within_budget() || done <= 4 || done % 16384 == 0)
        LOG_INFO("NtFreeVirtualMemory: base=0x%08X size=%u type=0x%X (decommits=%lu/%llu KB releases=%lu)", p, n, type,
                 (unsigned long)s_vmem.decommits, (unsigned long long)(s_vmem.decommitted_bytes / 1024),
                 (unsigned long)s_vmem.releases);
    status = KSTATUS_SUCCESS;
    kernel_result(status);
    return status;
}

uint32_t vmem_free(guest_addr base_pointer, guest_addr size_pointer, uint32_t type)
{
    if (base_pointer && size_pointer) {
        uint32_t b = guest_ld32(base_pointer), n = guest_ld32(size_pointer), status = 0;
        if (ext_vma_free(&b, &n, type, &status)) {
            if (status == KSTATUS_SUCCESS) {
                guest_st32(base_pointer, b);
                guest_st32(size_pointer, n);
            }
            return status;
        }
    }
    if (heap_reclaim_enabled() && base_pointer && size_pointer) {
        const guest_addr v = guest_ld32(base_pointer);
        const uint32_t b = heap_block_remaining(v);
        if (b != 0) {
            if (type & VMEM_RELEASE) {
                if (v != 0 && heap_block_remaining(v - 1) == b + 1)
                    return VMEM_STATUS_RELEASE_INSIDE;
                xbox_HeapFree(v);
                guest_st32(size_pointer, b);
                return KSTATUS_SUCCESS;
            }
            const uint32_t given = guest_ld32(size_pointer);
            const uint32_t len = (given == 0 || given >= b) ? b : given;
            const guest_addr page = v & ~4095u;
            const guest_addr start = heap_block_remaining(page) == b + (v - page) ? page : v;
            uint64_t end = vmem_page_up((uint64_t)v + len);
            if (end > (uint64_t)v + b)
                end = (uint64_t)v + b;
            guest_fill(start, 0, (size_t)(end - start));
            guest_st32(base_pointer, start);
            guest_st32(size_pointer, (uint32_t)(end - start));
            return KSTATUS_SUCCESS;
        }
    }
    return xbox_NtFreeVirtualMemory(base_pointer, size_pointer, type);
}

uint32_t xbox_NtQueryVirtualMemory(guest_addr base, guest_addr record)
{
    if (record == 0)
        return KSTATUS_INVALID_PARAMETER;
    ExtVmaInfo ext;
    if (ext_vma_query(base, &ext)) {
        const uint32_t words[] = {
            ext.base, ext.allocation_base, ext.allocation_protect, ext.region_size, ext.state, ext.protect, ext.type};
        for (uint32_t i = 0; i < 7; ++i)
            guest_st32(record + 4 * i, words[i]);
        return KSTATUS_SUCCESS;
    }
    const guest_addr p = base & ~4095u;
    uint32_t state = VMEM_COMMIT, size, allocation_protect = VMEM_READWRITE, type = VMEM_PRIVATE;
    if (p < xbe_layout()->code_low || p > VMEM_RAM_END - 1) {
        state = VMEM_FREE;
        allocation_protect = 0;
        type = 0;
        size = 4096;
        if (ext_vma_enabled()) {
            const guest_addr code = xbe_layout()->code_low;
            size = p < code ? code - p : p < VMEM_USER_END ? 4096 : 0xFFFFFFFFu - p;
        }
    } else {
        size = VMEM_RAM_END - p;
    }
    guest_st32(record + VMEM_INFO_BASE, p);
    guest_st32(record + VMEM_INFO_ALLOCATION_BASE, p);
    guest_st32(record + VMEM_INFO_ALLOCATION_PROTECT, allocation_protect);
    guest_st32(record + VMEM_INFO_REGION_SIZE, size);
    guest_st32(record + VMEM_INFO_STATE, state);
    guest_st32(record + VMEM_INFO_PROTECT, VMEM_READWRITE);
    guest_st32(record + VMEM_INFO_TYPE, type);
    if (kernel_call_within_budget())
        LOG_INFO("NtQueryVirtualMemory: base=0x%08X -> state=0x%X size=%u", base, state, size);
    return KSTATUS_SUCCESS;
}

void vmem_bridge_NtAllocateVirtualMemory()
{
    kernel_result(xbox_NtAllocateVirtualMemory(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2), bridge_arg32(3),
                                               bridge_arg32(4)));
}

void vmem_bridge_NtFreeVirtualMemory() { kernel_result(vmem_free(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2))); }
void vmem_bridge_NtQueryVirtualMemory() { kernel_result(xbox_NtQueryVirtualMemory(bridge_arg32(0), bridge_arg32(1))); }

void vmem_reset_for_test(void) { s_vmem = VmemState{}; }
