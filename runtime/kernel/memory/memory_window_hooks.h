// Calls from the memory window and the image placement into the kernel's
// other parts and the services above it (kernel_services.h). Each call does
// nothing, or reports "not handled", while its service is not installed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/guest_mem.h"

struct _CONTEXT;

int memlayout_hook_apu_access(struct _CONTEXT* ctx, void* host_addr, uint32_t guest_offset, int is_write);
int memlayout_hook_ohci_page_trapped(uint32_t guest_offset);
int memlayout_hook_ohci_access(struct _CONTEXT* ctx, uint32_t guest_offset);
void memlayout_hook_busy_enter(void);
void memlayout_hook_busy_leave(void);
int memlayout_hook_pfifo_start(void);
// Whether a push-buffer thread was started (so shutdown stops it).
int memlayout_hook_pfifo_stop(uint32_t timeout_ms);
int memlayout_hook_ext_vma_start(void);
void memlayout_hook_ext_vma_stop(void);
void memlayout_hook_watch_arm(const char* spec);
void memlayout_hook_title_name(const uint16_t* name, size_t chars);
