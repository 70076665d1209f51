// Guest virtual memory: the reserve/commit/free/query exports served from the
// guest heap, whose blocks are already committed and zero-filled at fixed
// guest addresses; frees give heap blocks back or zero them.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

enum : uint32_t {
    VMEM_COMMIT = 0x1000,
    VMEM_RESERVE = 0x2000,
    VMEM_DECOMMIT = 0x4000,
    VMEM_RELEASE = 0x8000,
    VMEM_FREE = 0x10000,
    VMEM_PRIVATE = 0x20000,
    VMEM_READWRITE = 0x04,
    VMEM_USER_END = 0x7FFE0000,

    VMEM_STATUS_ZERO_SIZE = 0xC0000045,
    VMEM_STATUS_RELEASE_INSIDE = 0xC000009F,
    VMEM_STATUS_OUTSIDE = 0xC00000A0,
    VMEM_STATUS_BAD_FREE_TYPE = 0xC00000F0,
    VMEM_STATUS_CONFLICT = 0xC0000018,

    // The 28-byte query record.
    VMEM_INFO_BASE = 0,
    VMEM_INFO_ALLOCATION_BASE = 4,
    VMEM_INFO_ALLOCATION_PROTECT = 8,
    VMEM_INFO_REGION_SIZE = 12,
    VMEM_INFO_STATE = 16,
    VMEM_INFO_PROTECT = 20,
    VMEM_INFO_TYPE = 24,
    VMEM_INFO_SIZE = 28,
};

uint32_t xbox_NtAllocateVirtualMemory(guest_addr base_pointer, uint32_t zero_bits, guest_addr size_pointer,
                                      uint32_t type, uint32_t protect);
// The free with its fast heap path in front of the general one.
uint32_t vmem_free(guest_addr base_pointer, guest_addr size_pointer, uint32_t type);
// The general free path; also writes its status to guest eax.
uint32_t xbox_NtFreeVirtualMemory(guest_addr base_pointer, guest_addr size_pointer, uint32_t type);
uint32_t xbox_NtQueryVirtualMemory(guest_addr base, guest_addr record);

// Commits host memory for [start, end) at the guest base: 1 on success.
int guest_vmem(guest_addr start, guest_addr end);

// The extended tracker above the RAM mirrors (RECOMP_EXT_VMA) answers first
// when it is on: see kernel_ext_vma.h.

// Clears the counters. For tests.
void vmem_reset_for_test(void);
