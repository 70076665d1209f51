#include "runtime/core/mlog.h"
#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_bridges_private.h"
#include "runtime/kernel/io/kernel_devices.h"

#include <cstdio>
#include <cstring>

#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/hal/kernel_hal.h"
#include "runtime/kernel/objects/kernel_handles.h"
#include "runtime/kernel/diag/kernel_log.h"
#include "runtime/kernel/sched/kernel_timers.h"

MLOG_MODULE("  [FILE] ");
MLOG_MODULE_NAMED(mlog_kernel, "  [KERNEL] ");

enum : uint32_t {
    DEVICE_DVD_HANDLE = 0xDECD0001,
    DSTATUS_INVALID_DEVICE_REQUEST = 0xC0000010,
    DSTATUS_INSUFFICIENT_RESOURCES = 0xC000009A,
    DSTATUS_NOT_SUPPORTED = 0xC00000BB,
};

static void device_status_write(guest_addr block, uint32_t status, uint32_t information)
{
    if (block == 0)
        return;
    guest_st32(block, status);
    guest_st32(block + 4, information);
}

guest_addr xbox_IoAllocateIrp(uint32_t stack_size)
{
    const uint64_t size = DEVICE_IRP_HEAD_BYTES + (uint64_t)DEVICE_IRP_STACK_BYTES * stack_size;
    const guest_addr a = size <= 0xFFFFFFu ? kernel_guest_alloc_zeroed((uint32_t)size) : 0;
    if (!a) {
        MLOG(mlog_kernel, MLOG_INFO, "IoAllocateIrp: %u bytes REFUSED", (uint32_t)size);
        fflush(stderr);
    }
    return a;
}

uint32_t xbox_IoCreateDevice(guest_addr driver, uint32_t extension_size, uint32_t device_type, guest_addr device_out)
{
    if (device_out == 0)
        return KSTATUS_INVALID_PARAMETER;
    if (extension_size > 0xFFFFFFu - DEVICE_OBJECT_BYTES)
        return DSTATUS_INSUFFICIENT_RESOURCES;
    const guest_addr d = kernel_guest_alloc_zeroed(DEVICE_OBJECT_BYTES + extension_size);
    if (!d)
        return DSTATUS_INSUFFICIENT_RESOURCES;
    guest_st16(d + 2, DEVICE_OBJECT_BYTES);
    guest_st32(d + 4, 1);
    guest_st32(d + 8, driver);
    guest_st32(d + 24, extension_size ? d + DEVICE_OBJECT_BYTES : 0);
    guest_st8(d + 28, (uint8_t)device_type);
    guest_st8(d + 29, 1);
    guest_st32(device_out, d);
    return 0;
}

uint32_t xbox_NtDeviceIoControlFile(uint32_t guest_handle, uint32_t code, uint32_t in_length, guest_addr out,
                                    uint32_t out_length, uint32_t* information)
{
    *information = 0;
    if (guest_handle == DEVICE_DVD_HANDLE) {
        LOG_INFO("DVD device IOCTL 0x%X (in=%u out=%u) -> STATUS_SUCCESS", code, in_length, out_length);
        fflush(stderr);
        // Zeroed only where it is guest memory.
        if (out && guest_range_valid(out, out_length))
            guest_fill(out, 0, out_length);
        *information = out_length;
        return 0;
    }
    if (code == DEVICE_IOCTL_GEOMETRY) {
        if (!out || out_length < DEVICE_GEOMETRY_BYTES || !guest_range_valid(out, DEVICE_GEOMETRY_BYTES))
            return KSTATUS_BUFFER_TOO_SMALL;
        guest_st64(out, 1216);
        guest_st32(out + 8, 11);
        guest_st32(out + 12, 255);
        guest_st32(out + 16, 63);
        guest_st32(out + 20, 512);
        *information = DEVICE_GEOMETRY_BYTES;
        return 0;
    }
    if (code == DEVICE_IOCTL_PARTITION_INFO) {
        if (!out || out_length < DEVICE_PARTITION_INFO_BYTES || !guest_range_valid(out, DEVICE_PARTITION_INFO_BYTES))
            return KSTATUS_BUFFER_TOO_SMALL;
        const KernelHostUse use = kernel_handle_use(guest_handle);
        void* host = use.get();
        const uint64_t size = (host && host != (void*)(intptr_t)-1) ? device_host_file_size(host) : 0;
        guest_fill(out, 0, DEVICE_PARTITION_INFO_BYTES);
        guest_st64(out + 8, size);
        guest_st32(out + 20, 1);
        guest_st8(out + 24, 6);
        guest_st8(out + 25, 1);
        guest_st8(out + 26, 1);
        *information = DEVICE_PARTITION_INFO_BYTES;
        return 0;
    }
    LOG_INFO("NtDeviceIoControlFile(0x%X) - unhandled", code);
    fflush(stderr);
    return DSTATUS_NOT_SUPPORTED;
}

uint32_t xbox_NtProtectVirtualMemory(guest_addr base, uint32_t size, uint32_t protection, uint32_t* old)
{
    // Only pages of the guest window may change.
    if ((uint64_t)base + size > 0x100000000ull)
        return KSTATUS_ACCESS_VIOLATION;
    uint32_t previous = 0;
    if (!device_host_protect(guest_ptr(base), size, protection, &previous))
        return KSTATUS_ACCESS_VIOLATION;
    if (old)
        *old = previous;
    return 0;
}

uint32_t kernel_dpc_dequeue(guest_addr dpc)
{
    if (dpc == 0 || guest_ld8(dpc + KDPC_OBJ_QUEUED) == 0)
        return 0;
    kernel_dpc_remove(dpc);
    guest_st8(dpc + KDPC_OBJ_QUEUED, 0);
    return 1;
}

// ---- Bridges ------------------------------------------------------------------

void kernel_bridge_IoAllocateIrp() { kernel_result(xbox_IoAllocateIrp(bridge_arg32(0))); }

void kernel_bridge_io_build_device_request_61()
{
    device_status_write(bridge_arg32(8), 0, 0);
    kernel_result(0);
}

void kernel_bridge_IoBuildSynchronousFsdRequest()
{
    device_status_write(bridge_arg32(6), 0, 0);
    kernel_log(KLOG_WARN, "IO", "IoBuildSynchronousFsdRequest: major=%u len=%u - no driver stack, returning NULL",
               bridge_arg32(0), bridge_arg32(3));
    kernel_result(0);
}

void kernel_bridge_IoCreateDevice()
{
    kernel_result(xbox_IoCreateDevice(bridge_arg32(0), bridge_arg32(1), bridge_arg32(3), bridge_arg32(5)));
}

void kernel_bridge_io_init_packet_73()
{
    const guest_addr packet = bridge_arg32(0);
    const uint32_t bytes = bridge_arg32(1) & 0xFFFF;
    if (packet && guest_range_valid(packet, bytes))
        guest_fill(packet, 0, bytes);
    kernel_result(0);
}

void kernel_bridge_io_invalid_request_74() { kernel_result(DSTATUS_INVALID_DEVICE_REQUEST); }
void kernel_bridge_io_invalid_parameter() { kernel_result(KSTATUS_INVALID_PARAMETER); }
// These exports return nothing: eax is what it was.
void kernel_bridge_io_keep_eax() {}
void kernel_bridge_io_return_zero() { kernel_result(0); }
void kernel_bridge_io_return_one() { kernel_result(1); }

static void* device_host_address(guest_addr a) { return a ? (void*)guest_ptr(a) : nullptr; }

void kernel_bridge_IoSetIoCompletion()
{
    kernel_log(KLOG_TRACE, "IO", "IoSetIoCompletion: completion=%p status=0x%08X (stubbed)",
               device_host_address(bridge_arg32(0)), bridge_arg32(3));
    kernel_result(0);
}

void kernel_bridge_IoSynchronousDeviceIoControlRequest()
{
    const guest_addr returned = bridge_arg32(6);
    if (returned)
        guest_st32(returned, 0);
    kernel_log(KLOG_TRACE, "IO", "IoSynchronousDeviceIoControlRequest: ioctl=0x%08X device=%p (stubbed)",
               bridge_arg32(0), device_host_address(bridge_arg32(1)));
    kernel_result(0);
}

void kernel_bridge_IoSynchronousFsdRequest()
{
    kernel_log(KLOG_TRACE, "IO", "IoSynchronousFsdRequest: major=%u device=%p (stubbed)", bridge_arg32(0),
               device_host_address(bridge_arg32(1)));
    kernel_result(0);
}

void kernel_bridge_IofCallDriver()
{
    const GuestCpuState* c = guest_cpu();
    kernel_log(KLOG_TRACE, "IO", "IofCallDriver: device=%p irp=%p (stubbed)", device_host_address(c->ecx),
               device_host_address(c->edx));
    kernel_result(0);
}

void kernel_bridge_NtDeviceIoControlFile()
{
    const guest_addr block = bridge_arg32(4);
    uint32_t information = 0;
    const uint32_t st = xbox_NtDeviceIoControlFile(bridge_arg32(0), bridge_arg32(5), bridge_arg32(7), bridge_arg32(8),
                                                   bridge_arg32(9), &information);
    device_status_write(block, st, information);
    kernel_result(st);
}

void kernel_bridge_protect_virtual_memory_204()
{
    const guest_addr base_ptr = bridge_arg32(0), size_ptr = bridge_arg32(1), old_out = bridge_arg32(3);
    const guest_addr base = base_ptr ? guest_ld32(base_ptr) : 0;
    const uint32_t size = size_ptr ? guest_ld32(size_ptr) : 0;
    uint32_t old = 0;
    const uint32_t st = xbox_NtProtectVirtualMemory(base, size, bridge_arg32(2), &old);
    if (st == 0 && old_out)
        guest_st32(old_out, old);
    kernel_result(st);
}

void kernel_bridge_NtSetSystemTime()
{
    const guest_addr previous = bridge_arg32(1);
    uint64_t now = 0;
    const uint32_t st = xbox_NtSetSystemTime(nullptr, &now);
    if (previous)
        guest_st64(previous, now);
    kernel_result(st);
}

void kernel_bridge_dpc_remove_137() { kernel_result(kernel_dpc_dequeue(bridge_arg32(0))); }
