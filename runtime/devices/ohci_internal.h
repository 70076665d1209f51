#pragma once
// Platform and kernel services the USB model uses (ohci_platform_win32.cpp).
#include <cstdint>

#include "runtime/core/guest_mem.h"
#include "runtime/kernel/memory/kernel_contig.h"
#include "runtime/kernel/memory/kernel_heap.h"

struct _CONTEXT;

uint32_t ohci_tick_ms(void);
// First six bytes at the context's instruction pointer.
void ohci_context_code(const struct _CONTEXT* ctx, uint8_t out[6]);
void ohci_title_image_range(guest_addr* low, guest_addr* high);
uint64_t ohci_ram_size(void);
