// Handle-based events, mutants and semaphores and the Nt waits.
#include <atomic>
#include <cstdio>

#include "runtime/core/mlog.h"
#include "runtime/core/module_state.h"
#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_bridges_private.h"
#include "runtime/kernel/objects/kernel_handles.h"
#include "runtime/kernel/diag/kernel_log.h"
#include "runtime/kernel/objects/kernel_objects.h"

MLOG_MODULE("  [KERNEL] ");
MLOG_MODULE_NAMED(mlog_bridge, "  [BRIDGE] ");

enum : int32_t {
    KOBJ_NT_WAIT_REPORTS = 20
};

struct KernelObjectsNtState {
    StateAtomic<int32_t> single_reports;
    StateAtomic<int32_t> multiple_reports;
};
static KernelObjectsNtState s_objnt;

// Stores a new host object into the guest handle out (when given).
static void kobj_store_handle(guest_addr handle_out, void* host)
{
    if (handle_out)
        guest_st32(handle_out, kernel_handle_table_add(host, 0));
}

uint32_t xbox_NtCreateEvent(guest_addr handle_out, uint32_t type, uint32_t initial)
{
    uint32_t error = 0;
    void* h = kobj_host_event(type == 0, initial & 0xFF, &error);
    uint32_t status = KSTATUS_SUCCESS;
    if (h) {
        kernel_log(KLOG_DEBUG, "SYNC", "NtCreateEvent: handle=%p, type=%s, initial=%d", h,
                   type ? "synchronization" : "notification", (int)(initial & 0xFF));
    } else {
        kernel_log(KLOG_ERROR, "SYNC", "NtCreateEvent: CreateEventW failed (error %u)", error);
        status = KSTATUS_INSUFFICIENT_RESOURCES;
    }
    // A failed creation still stores its (zero) handle.
    kobj_store_handle(handle_out, h);
    MLOG(mlog_bridge, MLOG_INFO,
         "NtCreateEvent: handle_ptr=0x%08X type=%u init=%u \xE2\x86\x92 status=0x%08X handle=0x%08X", handle_out, type,
         initial, status, (uint32_t)(uintptr_t)h);
    return status;
}

uint32_t xbox_NtCreateMutant(guest_addr handle_out, uint32_t owner)
{
    uint32_t error = 0;
    void* h = kobj_host_mutex(owner & 0xFF, &error);
    if (!h) {
        kernel_log(KLOG_ERROR, "SYNC", "NtCreateMutant: CreateMutexW failed (error %u)", error);
        return KSTATUS_INSUFFICIENT_RESOURCES;
    }
    kernel_log(KLOG_DEBUG, "SYNC", "NtCreateMutant: handle=%p initial_owner=%d", h, (int)(owner & 0xFF));
    kobj_store_handle(handle_out, h);
    return KSTATUS_SUCCESS;
}

uint32_t xbox_NtCreateSemaphore(guest_addr handle_out, int32_t initial, int32_t maximum)
{
    uint32_t error = 0;
    void* h = kobj_host_semaphore(initial, maximum, &error);
    if (!h) {
        kernel_log(KLOG_ERROR, "SYNC", "NtCreateSemaphore: CreateSemaphoreW failed (error %u)", error);
        return KSTATUS_INSUFFICIENT_RESOURCES;
    }
    kernel_log(KLOG_DEBUG, "SYNC", "NtCreateSemaphore: handle=%p, initial=%d, max=%d", h, initial, maximum);
    kobj_store_handle(handle_out, h);
    return KSTATUS_SUCCESS;
}

uint32_t xbox_NtSetEvent(uint32_t handle, guest_addr previous_out)
{
    const KernelHostUse use = kernel_handle_use(handle);
    void* h = use.get();
    if (previous_out)
        guest_st32(previous_out, 0);
    uint32_t error = 0;
    if (!kobj_host_set(h, &error)) {
        kernel_log(KLOG_ERROR, "SYNC", "NtSetEvent: SetEvent failed for handle %p (error %u)", h, error);
        return KSTATUS_INVALID_HANDLE;
    }
    return KSTATUS_SUCCESS;
}

uint32_t xbox_NtClearEvent(uint32_t handle)
{
    uint32_t error = 0;
    if (!kobj_host_reset(kernel_handle_use(handle).get(), &error)) {
        kernel_log(KLOG_ERROR, "SYNC", "NtClearEvent: ResetEvent failed (error %u)", error);
        return KSTATUS_INVALID_HANDLE;
    }
    return KSTATUS_SUCCESS;
}

uint32_t xbox_NtReleaseMutant(uint32_t handle, guest_addr previous_out)
{
    uint32_t error = 0;
    if (!kobj_host_release_mutex(kernel_handle_use(handle).get(), &error)) {
        kernel_log(KLOG_ERROR, "SYNC", "NtReleaseMutant: ReleaseMutex failed (error %u)", error);
        return error == KOBJ_HOST_ERROR_NOT_OWNER ? (uint32_t)KSTATUS_MUTANT_NOT_OWNED
                                                  : (uint32_t)KSTATUS_INVALID_HANDLE;
    }
    if (previous_out)
        guest_st32(previous_out, 0);
    return KSTATUS_SUCCESS;
}

uint32_t xbox_NtReleaseSemaphore(uint32_t handle, int32_t count, guest_addr previous_out)
{
    const KernelHostUse use = kernel_handle_use(handle);
    void* h = use.get();
    int32_t previous = 0;
    uint32_t error = 0;
    if (!kobj_host_release_semaphore(h, count, &previous, &error)) {
        kernel_log(KLOG_ERROR, "SYNC", "NtReleaseSemaphore: failed for handle %p (error %u)", h, error);
        return KSTATUS_INVALID_HANDLE;
    }
    if (previous_out)
        guest_st32(previous_out, (uint32_t)previous);
    return KSTATUS_SUCCESS;
}

uint32_t xbox_NtWaitForSingleObjectEx(uint32_t handle, int alertable, guest_addr timeout)
{
    const KernelHostUse use = kernel_handle_use(handle);
    void* h = use.get();
    if (s_objnt.single_reports.fetch_add(1) < KOBJ_NT_WAIT_REPORTS) {
        LOG_INFO("NtWaitForSingleObjectEx: token=0x%08X handle=%p timeout=%s", handle, h,
                 timeout ? "finite" : "INFINITE");
        fflush(stderr);
    }
    return kernel_wait_one(h, alertable, timeout);
}

uint32_t xbox_NtWaitForMultipleObjectsEx(uint32_t count, guest_addr handles, uint32_t wait_type, int alertable,
                                         guest_addr timeout)
{
    if (count == 0 || count > KOBJ_WAIT_MAX || handles == 0)
        return KSTATUS_INVALID_PARAMETER;
    // The uses keep every object open until the wait is over.
    KernelHostUse uses[KOBJ_WAIT_MAX];
    void* hosts[KOBJ_WAIT_MAX];
    for (uint32_t i = 0; i < count; i++) {
        uses[i] = kernel_handle_use(guest_ld32(handles + 4 * i));
        hosts[i] = uses[i].get();
    }
    if (s_objnt.multiple_reports.fetch_add(1) < KOBJ_NT_WAIT_REPORTS) {
        LOG_INFO("NtWaitForMultipleObjectsEx: count=%u type=%u timeout=%s", count, wait_type,
                 timeout ? "finite" : "INFINITE");
        for (uint32_t i = 0; i < count; i++)
            MLOG(mlog_untagged, MLOG_INFO, "      [%u] token=0x%08X host=%p", i, guest_ld32(handles + 4 * i), hosts[i]);
        fflush(stderr);
    }
    return kernel_wait_many(count, hosts, wait_type, alertable, timeout);
}

// ---- Bridges ---------------------------------------------------------------------------

void kernel_bridge_cancel_timer()
{
    const KernelHostUse h = kernel_handle_use(bridge_arg32(0));
    if (h)
        kobj_host_cancel_timer(h.get());
    kernel_result(0);
}

void kernel_bridge_NtClearEvent() { kernel_result(xbox_NtClearEvent(bridge_arg32(0))); }

void kernel_bridge_NtCreateEvent()
{
    kernel_result(xbox_NtCreateEvent(bridge_arg32(0), bridge_arg32(2), bridge_arg32(3)));
}

void kernel_bridge_NtCreateMutant() { kernel_result(xbox_NtCreateMutant(bridge_arg32(0), bridge_arg32(2))); }

void kernel_bridge_NtCreateSemaphore()
{
    kernel_result(xbox_NtCreateSemaphore(bridge_arg32(0), (int32_t)bridge_arg32(2), (int32_t)bridge_arg32(3)));
}

void kernel_bridge_NtReleaseMutant() { kernel_result(xbox_NtReleaseMutant(bridge_arg32(0), bridge_arg32(1))); }

void kernel_bridge_NtReleaseSemaphore()
{
    kernel_result(xbox_NtReleaseSemaphore(bridge_arg32(0), (int32_t)bridge_arg32(1), bridge_arg32(2)));
}

void kernel_bridge_NtSetEvent() { kernel_result(xbox_NtSetEvent(bridge_arg32(0), bridge_arg32(1))); }

void kernel_bridge_nt_wait_one()
{
    const KernelHostUse h = kernel_handle_use(bridge_arg32(0));
    kernel_result(kernel_wait_one(h.get(), bridge_arg32(1) & 0xFF, bridge_arg32(2)));
}

void kernel_bridge_NtWaitForSingleObjectEx()
{
    kernel_result(xbox_NtWaitForSingleObjectEx(bridge_arg32(0), bridge_arg32(2) & 0xFF, bridge_arg32(3)));
}

void kernel_bridge_NtWaitForMultipleObjectsEx()
{
    kernel_result(xbox_NtWaitForMultipleObjectsEx(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2),
                                                  bridge_arg32(4) & 0xFF, bridge_arg32(5)));
}

void kernel_objects_nt_reset_for_test() { s_objnt = KernelObjectsNtState{}; }
