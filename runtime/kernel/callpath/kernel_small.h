// Small kernel exports (fixed answers, plain fills and copies of guest
// memory) and host services shared by several parts of the kernel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/guest_mem.h"

// The process-wide saved display-data address (0 at start).
uint32_t kernel_saved_value_get();
void kernel_saved_value_set(uint32_t value);

// The title asked for a debugger break: logged, and taken only when a host
// debugger is attached.
void kernel_debug_break();
int kernel_host_debugger_present();
void kernel_host_debug_break();

// Typed forms of the small exports. An object or range outside guest memory
// (RAM and the contiguous window) is skipped, with one line per export.
void kernel_zero_object(guest_addr object, uint32_t bytes);
guest_addr kernel_init_object(guest_addr object, uint32_t value);
// Copies count elements of element_bytes (1, 2 or 4); 0 when a range was
// refused, 1 otherwise (also when an address is 0 and nothing is copied).
int kernel_copy_guest(guest_addr source, guest_addr destination, uint32_t count, uint32_t element_bytes);

