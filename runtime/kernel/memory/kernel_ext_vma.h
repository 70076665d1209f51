// The extended virtual-memory tracker (RECOMP_EXT_VMA): a real reserve and
// commit address range above the RAM mirrors, for titles that ask for
// addresses of their own choosing. One host reservation (no access) covers
// the tracker's guest range; a page table records each 4 KB page's
// allocation base, state and protection. Off unless the switch is set when
// the memory window is built; when off, every request goes to the heap paths.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

struct ExtVmaInfo {
    uint32_t base, allocation_base, allocation_protect, region_size, state, protect, type;
};

// Start and stop, called by the memory window (start does nothing without
// RECOMP_EXT_VMA).
void ext_vma_start(void);
void ext_vma_shutdown(void);
int ext_vma_enabled(void);

// Each returns 1 when the tracker handled the request (status in *status),
// 0 when the heap paths should. On status 0, *base and *size hold the
// page-aligned range.
int ext_vma_allocate(uint32_t* base, uint32_t* size, uint32_t type, uint32_t protect, uint32_t* status);
int ext_vma_free(uint32_t* base, uint32_t* size, uint32_t type, uint32_t* status);
int ext_vma_query(guest_addr base, ExtVmaInfo* info);

// The tracker over [start, end) with a page table but no host reservation of
// its own (the caller's memory backs it); the platform start uses it too.
// ram_size is the low bound. 0 when the table could not be allocated.
int ext_vma_begin(uint32_t ram_size, uint32_t start, uint32_t end);
void ext_vma_end(void);
