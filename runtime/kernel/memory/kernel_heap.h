// The guest heap: guest RAM from the end of the main stack to the end of RAM.
// A bump allocator with a table of blocks in address order; with heap reclaim
// on, freed blocks are merged with free neighbours and reused first-fit.
// Everything it hands out is zero-filled; addresses are guest addresses and 0
// means failure.
//
// It serves the pool and system-memory exports, mapped I/O space, guest
// thread stacks, guest thread-local blocks and the virtual-memory exports.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

enum : uint32_t {
    HEAP_TABLE_MAX = 65536,
    HEAP_RAM_END = 0x04000000, // 64 MB
    HEAP_PAGE_COUNT = 16384,   // one page-map byte per 4 KB page of RAM
    HEAP_STACK_SIZE = 0x80000, // guest thread stack, 512 KB
    HEAP_STACK_TOP = 0x7FFF0,  // the top handed out, from the block start
    HEAP_STACK_MAX = 8,        // stacks out at once
    HEAP_HISTO_MAX = 256,
};

// ---- Allocator ----------------------------------------------------------------

// Caller holds the heap lock exclusively.
guest_addr xbox_HeapAlloc(uint32_t size, uint32_t alignment);
// xbox_HeapAlloc under the heap lock: the allocator every other module uses.
guest_addr guest_alloc(uint32_t size, uint32_t alignment);
// Frees the in-use block that starts exactly at address; anything else is ignored.
void xbox_HeapFree(guest_addr address);
// Bytes from address to the end of the in-use block holding it, else 0.
uint32_t heap_block_remaining(guest_addr address);

// Marks the page of a heap address whose physical address was handed out.
void heap_mark_page(guest_addr address);
// One byte per 4 KB page of guest RAM: 1 = a heap page with its physical
// address handed out.
const uint8_t* heap_page_map(void);
// RECOMP_HEAP_RECLAIM set: freed blocks are reused (read once).
int heap_reclaim_enabled(void);

// Top of a new 512 KB guest thread stack, or 0 when 8 are out or the heap is full.
guest_addr guest_stack_alloc(void);
void guest_stack_free(guest_addr stack_top);

// ---- Typed exports ---------------------------------------------------------------

guest_addr xbox_ExAllocatePool(uint32_t size);
guest_addr xbox_ExAllocatePoolWithTag(uint32_t size, uint32_t tag);
guest_addr xbox_MmAllocateSystemMemory(uint32_t size);
guest_addr xbox_MmMapIoSpace(uint32_t physical, uint32_t size);
// The allocation that answers with the block's end (block + size), 0 on failure.
guest_addr heap_alloc_end(uint32_t size);
// The pool-style allocation: 0 for size 0.
guest_addr heap_pool_alloc(uint32_t size);

// ---- State, for tests ------------------------------------------------------------------

struct HeapBlockInfo {
    guest_addr address;
    uint32_t size;
    uint8_t free;
};

guest_addr heap_top(void);
uint32_t heap_table_count(void);
HeapBlockInfo heap_table_entry(uint32_t index);
uint32_t heap_stacks_out(void);
// Forgets every block, the top, the counters, the page map and the cached
// reclaim switch.
void heap_reset_for_test(void);
// Overrides the cached reclaim switch.
void heap_set_reclaim_for_test(int on);

// ---- Platform: the heap's reader/writer lock -----------------------------------------------

void heap_lock_exclusive(void);
void heap_unlock_exclusive(void);
void heap_lock_shared(void);
void heap_unlock_shared(void);
