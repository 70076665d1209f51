// Contiguous memory: a page arena over the 64 MB contiguous window at guest
// 0x80000000. The physical address of guest V in the window is V - 0x80000000;
// the tiled aperture at 0xF0000000 shows the same bytes. Blocks are
// physically contiguous, aligned and zero-filled.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

enum : uint32_t {
    CONTIG_BASE = 0x80000000,
    CONTIG_END = 0x84000000,
    CONTIG_PAGES = 16384,
    CONTIG_ALLOC_LIMIT = 16352, // the top 128 KB is left for the top claim
    CONTIG_TOP_CLAIM_DEFAULT = 0x20000,
    CONTIG_LOW_16MB_PAGE = 4096,
    CONTIG_LOW_15MB_PAGE = 3840,
    CONTIG_STATS_SIZE = 36,
};

// ---- Arena ------------------------------------------------------------------------

guest_addr contig_alloc(uint32_t size, uint32_t alignment, uint32_t lowest, uint32_t highest);
guest_addr contig_alloc_any(uint32_t size, uint32_t alignment);
// Marks the still-free pages of a range as used (each free run its own
// block); does not zero.
void contig_claim(guest_addr address, uint32_t size);
// 1 when address was a block start and was freed (or heap reclaim is off);
// 0 outside the window or for anything that is not a block start.
int contig_free(guest_addr address);
uint32_t contig_block_remaining(guest_addr address);
// Caller holds the arena lock.
void contig_mark_pages(uint32_t first_page, uint32_t page_count);
void contig_report(const char* event, guest_addr address, uint32_t page_count);
// Counts a refused request of the Ex export; its line prints for the first 8.
uint32_t contig_refused_next(void);
// One byte per page, 1 = in use; read without the lock by device models.
const uint8_t* contig_page_map(void);
// Highest byte offset into the window ever handed out.
uint32_t contig_high_water(void);

// ---- Typed exports ------------------------------------------------------------------

guest_addr xbox_MmAllocateContiguousMemory(uint32_t size);
guest_addr xbox_MmAllocateContiguousMemoryEx(uint32_t size, uint32_t lowest, uint32_t highest, uint32_t alignment,
                                             uint32_t protect);
// The claim of the window's top: 0x84000000 - size; marks nothing.
guest_addr contig_top_claim(uint32_t size, guest_addr out_pointer);
// Contiguous free, else a heap free.
void contig_free_any(guest_addr address);
uint32_t contig_physical_address(guest_addr address);
uint32_t contig_query_protect(guest_addr address);
uint32_t contig_allocation_size(guest_addr address);
uint32_t contig_query_statistics(guest_addr record);
void contig_set_protect(guest_addr address, uint32_t size, uint32_t protect);
// The protection contig_set_protect applies.
uint32_t contig_translate_protect(uint32_t protect);
guest_addr contig_self_pointing_word(void);

// ---- For tests ------------------------------------------------------------------------------

uint32_t contig_pages_in_use(void);
// Empties the arena and the counters; the avoid-image switch is read again.
void contig_reset_for_test(void);

// ---- Platform -----------------------------------------------------------------------------

void contig_host_yield(void);
// Host protection of the page at a host address; 1 (no access) when the
// host cannot describe it.
uint32_t contig_host_query_protect(const void* host);
void contig_host_set_protect(void* host, uint32_t size, uint32_t protect);
// Available host physical memory in bytes; 0 when the query failed.
int contig_host_available_physical(uint64_t* bytes);
