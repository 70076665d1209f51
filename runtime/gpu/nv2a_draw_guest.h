// The one place where the draw path turns a guest address and length taken
// from the title into a host pointer: guest RAM [0, 64 MB) or the contiguous
// window [0x80000000, 0x84000000), whole range inside, else null.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

enum : uint64_t {
    NV2A_GUEST_RAM_END = 0x4000000,
    NV2A_CONTIG_BASE = 0x80000000,
    NV2A_CONTIG_END = 0x84000000,
};

inline uint8_t* nv2a_draw_guest_span(uint64_t a, uint64_t len)
{
    const uint64_t end = a + len;
    if (len > NV2A_GUEST_RAM_END || end < a)
        return nullptr;
    if (end <= NV2A_GUEST_RAM_END || (a >= NV2A_CONTIG_BASE && end <= NV2A_CONTIG_END))
        return guest_ptr((guest_addr)a);
    return nullptr;
}
