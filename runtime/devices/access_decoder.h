#pragma once
// Emulates one host instruction that faulted on a trapped device page: the
// memory operand goes through the device's read and write operations, the
// registers, flags and instruction pointer of the faulting context are updated
// as the instruction would have left them.
#include <cstdint>

struct _CONTEXT;

// size is 1, 2, 4 or 8; only the low size bytes of a value count.
typedef uint64_t (*MmioReadFn)(void* device, uint32_t offset, uint32_t size);
typedef void (*MmioWriteFn)(void* device, uint32_t offset, uint64_t value, uint32_t size);

// 1: emulated, context updated and Rip behind the instruction. 0: refused
// before any device access, context untouched.
int mmio_decode_access(struct _CONTEXT* ctx, uint32_t offset, void* device, MmioReadFn read, MmioWriteFn write);
