// A guest window for the fuzz harnesses: 4 GB of host address space with no
// access, in which guest RAM, its mirrors, the contiguous-memory window and
// the tiled aperture are mapped read-write onto one 64 MB memory object, as
// the runtime's own window aliases them. Any host access outside those
// ranges faults, and the fuzzer reports it as a crash.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/guest_mem.h"

enum : uint32_t {
    FUZZ_RAM_SIZE = 0x04000000,
    FUZZ_MIRROR_COUNT = 28,
    FUZZ_CONTIG_BASE = 0x80000000,
    FUZZ_TILED_BASE = 0xF0000000,
};

// Maps the window once and points guest_base at it (aborts when the host
// cannot give the reservation).
void fuzz_guest_window_init(void);
// Returns every page of guest RAM to zero (cheap: only touched pages cost).
void fuzz_guest_window_clear(void);

// The window also answers the memory window's questions (memory_window.h):
// RAM, all its mirrors and the contiguous window are present; the device
// apertures are not.
