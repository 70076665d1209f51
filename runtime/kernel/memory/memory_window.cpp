// Hooks of the memory window: the subsystems behind its device pages install
// their functions here at start-up; a hook not installed does nothing.
#include "runtime/kernel/memory/memory_window.h"

#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/memory/memory_window_hooks.h"

static memlayout_apu_access_fn s_apu_access;
static memlayout_ohci_page_fn s_ohci_page;
static memlayout_ohci_access_fn s_ohci_access;
static memlayout_pfifo_start_fn s_pfifo_start;
static memlayout_pfifo_stop_fn s_pfifo_stop;
static int s_pfifo_started;
static memlayout_void_fn s_ext_vma_start;
static memlayout_void_fn s_ext_vma_stop;
static memlayout_watch_arm_fn s_watch_arm;
static memlayout_title_name_fn s_title_name;

void memlayout_set_apu_access(memlayout_apu_access_fn fn) { s_apu_access = fn; }

void memlayout_set_ohci_access(memlayout_ohci_page_fn page_trapped, memlayout_ohci_access_fn access)
{
    s_ohci_page = page_trapped;
    s_ohci_access = access;
}

void memlayout_set_pfifo(memlayout_pfifo_start_fn start, memlayout_pfifo_stop_fn stop)
{
    s_pfifo_start = start;
    s_pfifo_stop = stop;
}

void memlayout_set_ext_vma(memlayout_void_fn start, memlayout_void_fn stop)
{
    s_ext_vma_start = start;
    s_ext_vma_stop = stop;
}

void memlayout_set_watch_arm(memlayout_watch_arm_fn fn) { s_watch_arm = fn; }
void memlayout_set_title_name_sink(memlayout_title_name_fn fn) { s_title_name = fn; }

int memlayout_hook_apu_access(struct _CONTEXT* ctx, void* host_addr, uint32_t guest_offset, int is_write)
{
    return s_apu_access ? s_apu_access(ctx, host_addr, guest_offset, is_write) : 0;
}

int memlayout_hook_ohci_page_trapped(uint32_t guest_offset) { return s_ohci_page ? s_ohci_page(guest_offset) : 0; }

int memlayout_hook_ohci_access(struct _CONTEXT* ctx, uint32_t guest_offset)
{
    return s_ohci_access ? s_ohci_access(ctx, guest_offset) : 0;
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
    s_pfifo_started = s_pfifo_start ? s_pfifo_start() != 0 : 0;
    return s_pfifo_started;
}

int memlayout_hook_pfifo_stop(uint32_t timeout_ms)
{
    if (!s_pfifo_started)
        return 0;
    s_pfifo_started = 0;
    if (s_pfifo_stop)
        s_pfifo_stop(timeout_ms);
    return 1;
}

int memlayout_hook_ext_vma_start(void)
{
    if (!s_ext_vma_start)
        return 0;
    s_ext_vma_start();
    return 1;
}

void memlayout_hook_ext_vma_stop(void)
{
    if (s_ext_vma_stop)
        s_ext_vma_stop();
}

void memlayout_hook_watch_arm(const char* spec)
{
    if (s_watch_arm)
        s_watch_arm(spec);
}

void memlayout_hook_title_name(const uint16_t* name, size_t chars)
{
    if (s_title_name)
        s_title_name(name, chars);
}
