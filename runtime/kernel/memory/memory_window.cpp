// Calls of the memory window into the kernel's other parts and, through
// kernel_services, into the layers above.
#include "runtime/kernel/memory/memory_window.h"

#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/diag/kernel_watch.h"
#include "runtime/kernel/kernel_services.h"
#include "runtime/kernel/memory/kernel_ext_vma.h"
#include "runtime/kernel/memory/memory_window_hooks.h"

static int s_pfifo_started;

int memlayout_hook_apu_access(struct _CONTEXT* ctx, void* host_addr, uint32_t guest_offset, int is_write)
{
    return kernel_services.apu_access ? kernel_services.apu_access(ctx, host_addr, guest_offset, is_write) : 0;
}

int memlayout_hook_ohci_page_trapped(uint32_t guest_offset)
{
    return kernel_services.ohci_page_trapped ? kernel_services.ohci_page_trapped(guest_offset) : 0;
}

int memlayout_hook_ohci_access(struct _CONTEXT* ctx, uint32_t guest_offset)
{
    return kernel_services.ohci_access ? kernel_services.ohci_access(ctx, guest_offset) : 0;
}

// A trapped device access is a safe point where a pending suspension may
// park the thread.
void memlayout_hook_busy_enter(void)
{
    if (kernel_seams.thread_busy_enter)
        kernel_seams.thread_busy_enter();
}

void memlayout_hook_busy_leave(void)
{
    if (kernel_seams.thread_busy_leave)
        kernel_seams.thread_busy_leave(1);
}

int memlayout_hook_pfifo_start(void)
{
    s_pfifo_started = kernel_services.pfifo_start ? kernel_services.pfifo_start() != 0 : 0;
    return s_pfifo_started;
}

int memlayout_hook_pfifo_stop(uint32_t timeout_ms)
{
    if (!s_pfifo_started)
        return 0;
    s_pfifo_started = 0;
    if (kernel_services.pfifo_stop)
        kernel_services.pfifo_stop(timeout_ms);
    return 1;
}

int memlayout_hook_ext_vma_start(void)
{
    ext_vma_start();
    return 1;
}

void memlayout_hook_ext_vma_stop(void) { ext_vma_shutdown(); }

void memlayout_hook_watch_arm(const char* spec) { watch_setup(spec); }

void memlayout_hook_title_name(const uint16_t* name, size_t chars)
{
    if (kernel_services.title_name)
        kernel_services.title_name(name, chars);
}
