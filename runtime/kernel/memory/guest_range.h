// Checked guest ranges: the one test that a guest-controlled address and size
// lie inside guest memory before a device model (push-buffer walker, clears,
// reports, APU fetch, kernel copies) touches the host bytes behind them.
//
// A range is good when [a, a + n) lies entirely inside ONE present window of
// the allowed set. Windows are the ones the memory window places (see
// guest_window_contains): RAM from 0x10000 to its end (plus the first 64 KB of
// mirror 1 while that mirror is mapped), the contiguous window, the NV2A
// registers, the MCPX window and flash. All arithmetic is 64-bit: a range
// never wraps past 4 GB into low memory.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

enum : uint32_t {
    GUEST_WIN_RAM = 1u << 0,
    GUEST_WIN_CONTIG = 1u << 1,
    GUEST_WIN_NV2A = 1u << 2,
    GUEST_WIN_MCPX = 1u << 3,
    GUEST_WIN_FLASH = 1u << 4,
    GUEST_WIN_MEMORY = GUEST_WIN_RAM | GUEST_WIN_CONTIG, // where titles keep data
    GUEST_WIN_ANY = 0x1F,
};
typedef uint32_t GuestWindowSet;

// Host address of guest address a when [a, a + n) lies inside one present
// window of `allowed`, else null. n == 0 asks only that a lie in such a window.
uint8_t* guest_range_host(guest_addr a, uint64_t n, GuestWindowSet allowed);
// Whether any windows are known: the memory window stands or a test guest
// described its own. Without them every range is refused.
bool guest_range_windows_known(void);
inline bool guest_range_ok(guest_addr a, uint64_t n, GuestWindowSet allowed)
{
    return guest_range_host(a, n, allowed) != nullptr;
}

// One line per (tag, what) for a refused range, e.g.
//   [GPU] push-buffer word at 0x8FFFFFF0 (+0x4) lies outside guest memory: skipped
// later refusals of the same kind stay quiet. tag and what must outlive the
// process (string literals): they are kept by address. Returns 1 when the line was printed.
int guest_range_report(const char* tag, const char* what, guest_addr a, uint64_t n);
// Forgets which kinds were reported (tests, and a layout built again).
void guest_range_reports_reset(void);

// ---- Windows of a test guest -----------------------------------------------
// Tests that build their own guest window (not the memory window) say which
// windows are present and where RAM ends; null returns to the memory window.
struct GuestRangeLayout {
    GuestWindowSet present;
    uint64_t ram_end; // RAM is [0x10000, ram_end)
};
void guest_range_use_layout(const GuestRangeLayout* layout);
