// Host side of the title's setjmp/longjmp. A guest longjmp cannot unwind host
// frames, so the translated setjmp call site takes a host jump buffer keyed by
// the guest jmp_buf address and calls the host setjmp on it; the translated
// longjmp asks guest_longjmp to restore the guest registers and jump there.
#pragma once

#include <csetjmp>
#include <cstdint>

#include "runtime/core/guest_cpu.h"

// The host jump buffer for a guest jmp_buf address (reused for the same
// address; with all 32 slots in use the last slot is taken over).
jmp_buf* guest_setjmp(guest_addr guest_buf);

// Restores ebp, ebx, edi, esi and esp from the guest jmp_buf and longjmps to
// its slot with value (1 when value is 0). Returns 0, without jumping, when no
// slot knows the address: the caller then runs the guest's own longjmp body.
uint32_t guest_longjmp(guest_addr guest_buf, uint32_t value);

// Guest jmp_buf words that guest_longjmp reads.
enum : uint32_t {
    GUEST_JMPBUF_EBP = 0,
    GUEST_JMPBUF_EBX = 4,
    GUEST_JMPBUF_EDI = 8,
    GUEST_JMPBUF_ESI = 12,
    GUEST_JMPBUF_ESP = 16,
};
