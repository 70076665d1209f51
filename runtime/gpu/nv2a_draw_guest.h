// The one place where the draw path turns a guest address and length taken
// from the title into a host pointer: through the checked guest ranges, guest
// RAM or the contiguous window only, the whole range inside one window. A
// refused range is reported once per kind (what) and gives null.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"
#include "runtime/kernel/memory/guest_range.h"

enum : uint64_t {
    NV2A_GUEST_RAM_END = 0x4000000,
};

// what: a string literal naming the access for the report; null: quiet.
inline uint8_t* nv2a_draw_guest_span(uint64_t a, uint64_t len, const char* what)
{
    uint8_t* p = a <= 0xFFFFFFFFull ? guest_range_host((guest_addr)a, len, GUEST_WIN_MEMORY) : nullptr;
    if (!p && what)
        guest_range_report("[GPU]", what, (guest_addr)a, len);
    return p;
}
