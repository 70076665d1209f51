// printf-style formatting whose arguments are guest words: the kernel's
// formatting exports take them from the guest stack or a guest argument list,
// and their string arguments are guest addresses.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

// Formats into destination (at most capacity - 1 characters and a zero),
// taking arguments from the guest cursor onwards. Returns the characters
// stored, terminator excluded; 0 and nothing written for a null destination
// or a zero capacity.
uint32_t kernel_format_guest_args(char* destination, uint64_t capacity, const char* format, guest_addr cursor);
