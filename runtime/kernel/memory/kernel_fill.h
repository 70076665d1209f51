// Exports that only fill or copy guest memory: the clearing and set-up of
// small guest objects, and copies in bytes, words or dwords.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

// An object or range outside guest memory (RAM and the contiguous window) is
// skipped, with one line per export.
void kernel_zero_object(guest_addr object, uint32_t bytes);
guest_addr kernel_init_object(guest_addr object, uint32_t value);
// Copies count elements of element_bytes (1, 2 or 4); 0 when a range was
// refused, 1 otherwise (also when an address is 0 and nothing is copied).
int kernel_copy_guest(guest_addr source, guest_addr destination, uint32_t count, uint32_t element_bytes);
