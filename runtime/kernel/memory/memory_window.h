// The guest memory window: one 4 GB range of host address space standing for
// the console's whole 32-bit address space, so that host address = guest base
// + guest address for every guest pointer.
//
// It holds the 64 MB of guest RAM and its 28 mirrors, the title image at its
// link addresses (see xbe_image.h), the contiguous-memory window with the tiled
// aperture aliasing it, and the NV2A, MCPX and flash apertures. Two device-page
// traps live here: the APU registers (no-access pages routed to the APU model)
// and the AC97 bus-master page (read-only, writes completed by a vectored
// handler).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/guest_mem.h"

struct _EXCEPTION_POINTERS;
struct _CONTEXT;

// ---- Layout constants (guest addresses and sizes) -------------------------

enum : uint32_t {
    MEMLAYOUT_RAM_SIZE = 0x04000000, // 64 MB
    MEMLAYOUT_MIRROR_COUNT = 28,     // RAM repeats at N x 64 MB, N = 1..28

    MEMLAYOUT_CONTIG_BASE = 0x80000000, // contiguous (physical) memory
    MEMLAYOUT_CONTIG_SIZE = 0x04000000,
    MEMLAYOUT_KERNEL_HEADER = 0x80010000, // fake kernel PE header
    MEMLAYOUT_TILED_BASE = 0xF0000000,    // tiled aperture, aliases the contiguous window
    MEMLAYOUT_NV2A_BASE = 0xFD000000,
    MEMLAYOUT_NV2A_SIZE = 0x01000000,
    MEMLAYOUT_THUNK_BASE = 0xFE000000, // kernel thunk call targets, never dereferenced
    MEMLAYOUT_MCPX_BASE = 0xFE800000,
    MEMLAYOUT_MCPX_SIZE = 0x00800000,
    MEMLAYOUT_APU_TRAP_END = 0xFE830000, // APU registers trapped up to here
    MEMLAYOUT_APU_END = 0xFE880000,      // the APU's whole 512 KB
    MEMLAYOUT_AC97_PAGE = 0xFEC00000,
    MEMLAYOUT_AC97_CODEC_STATUS = 0xFEC00130, // bit 8: codec ready
    MEMLAYOUT_USB0_PAGE = 0xFED00000,
    MEMLAYOUT_USB1_PAGE = 0xFED08000,
    MEMLAYOUT_FLASH_BASE = 0xFF000000,
    MEMLAYOUT_FLASH_SIZE = 0x00100000,
};

// ---- Build and release ------------------------------------------------------

// Builds the window from the host copy of default.xbe (image, image_size).
// Returns 1 when the layout stands, 0 on a fatal failure. A second call while
// the layout stands refuses with 0.
int xbox_MemoryLayoutInit(const uint8_t* image, size_t image_size);
// Releases everything; the layout may then be built again.
void xbox_MemoryLayoutShutdown(void);

// Host address of guest address 0.
uint8_t* guest_memory_base(void);
// Host address of the RAM view (equal to the guest base); null before the
// layout stands and after shutdown.
uint8_t* guest_ram_view(void);
// RAM size as mapped: 64 MB, or 0 when no layout stands.
size_t guest_ram_size(void);

// 1 when the four bytes at a lie inside one present window (RAM from 0x10000,
// contiguous, NV2A, MCPX, flash), else 0.
int guest_window_contains(guest_addr a);

// Description of the reservation strategy that placed the window.
const char* memlayout_strategy(void);
// Host address of the MCPX window (null when absent) and whether the APU
// register pages are trapped; read by the push-buffer thread.
uint8_t* memlayout_mcpx_host(void);
int memlayout_apu_trapped(void);
// Push-buffer switches read while building: trace (RECOMP_NV2A_TRACE) and
// execution (any of RECOMP_NV2A_TRACE, RECOMP_PB_SCAN, RECOMP_PB_EXEC).
int memlayout_pb_trace(void);
int memlayout_pb_exec(void);
// Number of RAM mirror views mapped (0-28), and the host address of mirror
// n (1-28), null when that view could not be mapped.
int memlayout_mirrors_mapped(void);
uint8_t* memlayout_mirror_host(int n);
// Whether the AC97 write trap is armed.
int memlayout_ac97_trap_armed(void);

// ---- Trapped device pages ---------------------------------------------------

// Called by the vectored crash handler for an access violation before it
// reports anything: 1 when a device model emulated the access (the context
// has been advanced past the instruction), else 0.
int memlayout_mmio_trap_route(struct _EXCEPTION_POINTERS* ep);

// Vectored handler (first in the chain) completing writes to the read-only
// AC97 page; returns EXCEPTION_CONTINUE_EXECUTION (-1) when it handled the
// event, else EXCEPTION_CONTINUE_SEARCH (0).
long memlayout_ac97_write_trap(struct _EXCEPTION_POINTERS* ep);

// The device models behind trapped pages, the push-buffer thread and the
// caption are reached through kernel_services (kernel_services.h).
