// The pool, system-memory and mapped-I/O exports over the guest heap.
#include <cstdio>

#include "runtime/core/mlog.h"
#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_bridges_private.h"
#include "runtime/kernel/memory/kernel_heap.h"
#include "runtime/kernel/callpath/kernel_thunks.h"

MLOG_MODULE("  [KERNEL] ");

enum : uint32_t {
    HEAP_POOL_ALIGN = 16,
    HEAP_PAGE_ALIGN = 4096,
    HEAP_CONSTANT_ANSWER = 0x10000,
};

guest_addr xbox_ExAllocatePool(uint32_t size)
{
    const guest_addr block = guest_alloc(size, HEAP_POOL_ALIGN);
    if (kernel_call_within_budget())
        LOG_INFO("ExAllocatePool: size=%u \xE2\x86\x92 Xbox VA 0x%08X", size, block);
    return block;
}

guest_addr xbox_ExAllocatePoolWithTag(uint32_t size, uint32_t tag)
{
    const guest_addr block = guest_alloc(size, HEAP_POOL_ALIGN);
    if (kernel_call_within_budget())
        LOG_INFO("ExAllocatePoolWithTag: size=%u tag='%c%c%c%c' \xE2\x86\x92 Xbox VA 0x%08X", size, (char)(tag & 0xFF),
                 (char)((tag >> 8) & 0xFF), (char)((tag >> 16) & 0xFF), (char)(tag >> 24), block);
    return block;
}

guest_addr xbox_MmAllocateSystemMemory(uint32_t size)
{
    if (size == 0)
        return 0;
    const guest_addr block = guest_alloc(size, HEAP_PAGE_ALIGN);
    if (block == 0)
        LOG_INFO("MmAllocateSystemMemory: %u bytes REFUSED", size);
    return block;
}

// Mapped I/O space is a fresh zeroed heap block, not the device window.
guest_addr xbox_MmMapIoSpace(uint32_t physical, uint32_t size)
{
    const guest_addr block = guest_alloc(size, HEAP_PAGE_ALIGN);
    LOG_INFO("MmMapIoSpace: phys=0x%08X size=%u \xE2\x86\x92 Xbox VA 0x%08X", physical, size, block);
    return block;
}

guest_addr heap_alloc_end(uint32_t size)
{
    const guest_addr block = guest_alloc(size, HEAP_POOL_ALIGN);
    return block ? block + size : 0;
}

guest_addr heap_pool_alloc(uint32_t size) { return size == 0 ? 0 : guest_alloc(size, HEAP_POOL_ALIGN); }

void heap_bridge_ExAllocatePool() { kernel_result(xbox_ExAllocatePool(bridge_arg32(0))); }
void heap_bridge_ExAllocatePoolWithTag()
{
    kernel_result(xbox_ExAllocatePoolWithTag(bridge_arg32(0), bridge_arg32(1)));
}

void heap_bridge_free_arg0()
{
    xbox_HeapFree(bridge_arg32(0));
    kernel_result(0);
}

void heap_bridge_block_size() { kernel_result(heap_block_remaining(bridge_arg32(0))); }
void heap_bridge_MmAllocateSystemMemory() { kernel_result(xbox_MmAllocateSystemMemory(bridge_arg32(0))); }
void heap_bridge_alloc_end() { kernel_result(heap_alloc_end(bridge_arg32(0))); }

void heap_bridge_free_arg1()
{
    xbox_HeapFree(bridge_arg32(1));
    kernel_result(0);
}

void heap_bridge_MmMapIoSpace() { kernel_result(xbox_MmMapIoSpace(bridge_arg32(0), bridge_arg32(1))); }
void heap_bridge_pool_alloc() { kernel_result(heap_pool_alloc(bridge_arg32(0))); }
void heap_bridge_constant_64k() { kernel_result(HEAP_CONSTANT_ANSWER); }
void heap_bridge_identity() { kernel_result(bridge_arg32(0)); }
