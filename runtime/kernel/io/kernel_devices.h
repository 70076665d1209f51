// The I/O manager exports without a driver stack behind them: device objects
// are plain guest records, request packets are never sent, and only a few
// device control codes are answered. Also the small exports served beside
// them: page protection, system time, DPC removal and fixed answers.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"
#include "runtime/kernel/callpath/kernel_bridge.h"

enum : uint32_t {
    DEVICE_OBJECT_BYTES = 56,
    DEVICE_IRP_HEAD_BYTES = 40,
    DEVICE_IRP_STACK_BYTES = 32,
    DEVICE_IOCTL_GEOMETRY = 0x70000,
    DEVICE_IOCTL_PARTITION_INFO = 0x74004,
    DEVICE_GEOMETRY_BYTES = 24,
    DEVICE_PARTITION_INFO_BYTES = 32,
};

// Typed forms.
guest_addr xbox_IoAllocateIrp(uint32_t stack_size);
uint32_t xbox_IoCreateDevice(guest_addr driver, uint32_t extension_size, uint32_t device_type, guest_addr device_out);
// Fills a device-control answer; returns the status, *information the byte count.
uint32_t xbox_NtDeviceIoControlFile(uint32_t guest_handle, uint32_t code, uint32_t in_length, guest_addr out,
                                    uint32_t out_length, uint32_t* information);
uint32_t xbox_NtProtectVirtualMemory(guest_addr base, uint32_t size, uint32_t protection, uint32_t* old);
uint32_t kernel_dpc_dequeue(guest_addr dpc);

// Host side (kernel_devices_win32.cpp).
// Size of the host file behind a handle, 0 when it cannot be read.
uint64_t device_host_file_size(void* host);
// 1 on success with the previous protection in *old.
int device_host_protect(void* address, uint32_t size, uint32_t protection, uint32_t* old);
