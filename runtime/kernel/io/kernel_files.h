// File exports: open (one common routine for the three open exports), read,
// write, flush, delete and completion. Host files sit behind guest handles of
// the handle table; the DVD device itself is a fixed synthetic handle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/guest_mem.h"
#include "runtime/kernel/callpath/kernel_bridge.h"

enum : uint32_t {
    FILE_DVD_HANDLE = 0xDECD0001,
    FILE_ASYNC_SLOTS = 64,
    FILE_TRUNCATE_SLOTS = 64,
    // Open options.
    FILE_OPT_DIRECTORY = 0x1,
    FILE_OPT_NO_BUFFERING = 0x8,
    FILE_OPT_SYNC_ALERT = 0x10,
    FILE_OPT_SYNC_NONALERT = 0x20,
    // Create dispositions.
    FILE_DISP_SUPERSEDE = 0,
    FILE_DISP_OPEN = 1,
    FILE_DISP_CREATE = 2,
    FILE_DISP_OPEN_IF = 3,
    FILE_DISP_OVERWRITE = 4,
    FILE_DISP_OVERWRITE_IF = 5,
    // Status values of the file layer.
    FSTATUS_END_OF_FILE = 0xC0000011,
    FSTATUS_ACCESS_DENIED = 0xC0000022,
    FSTATUS_NAME_COLLISION = 0xC0000035,
    FSTATUS_INVALID_DEVICE_REQUEST = 0xC0000010,
    FSTATUS_NOT_SUPPORTED = 0xC00000BB,
    FSTATUS_INVALID_INFO_CLASS = 0xC0000003,
    FSTATUS_NOT_IMPLEMENTED = 0xC0000002,
    FSTATUS_INFO_LENGTH_MISMATCH = 0xC0000004,
    FSTATUS_OBJECT_NAME_INVALID = 0xC0000033,
    FSTATUS_INSUFFICIENT_RESOURCES = 0xC000009A,
    FSTATUS_NO_MORE_FILES = 0x80000006,
};

// Status block on the host side.
struct KernelIoStatus {
    uint32_t status;
    uint32_t information;
};

uint32_t file_open_common(guest_addr handle_out, uint32_t desired_access, guest_addr attributes,
                          guest_addr status_block, uint32_t file_attributes, uint32_t share_access,
                          uint32_t disposition, uint32_t options, int log_success);
uint32_t xbox_NtCreateFile(void** handle_out, uint32_t desired_access, const KernelObjectAttributes* attributes,
                           KernelIoStatus* iosb, const void* allocation_size, uint32_t file_attributes,
                           uint32_t share_access, uint32_t disposition, uint32_t options);
int file_host_path(const KernelObjectAttributes* attributes, wchar_t* out, size_t capacity);
uint32_t file_access_map(uint32_t desired_access);
int file_pending_truncate_take(void* host);
void file_truncate_keep_position(void* host);
// Applies a pending truncation of host, when there is one.
void file_pending_truncate_apply(void* host);
uint32_t file_read(void* host, KernelIoStatus* iosb, void* buffer, uint32_t length, const int64_t* offset);
uint32_t file_write(void* host, KernelIoStatus* iosb, const void* buffer, uint32_t length, const int64_t* offset);
uint32_t file_last_open_error();
// 1 when the guest handle is in the asynchronous-open set.
int file_async_contains(uint32_t guest_handle);
void file_async_forget(uint32_t guest_handle);
// Clean-up before the close of a host file handle (pending truncation,
// open directory searches).
void file_host_close_prepare(void* host);

// Host side (kernel_files_win32.cpp).
uint32_t file_host_flush(void* host);
uint32_t file_delete(const KernelObjectAttributes* attributes);
int file_host_final_path(void* host, wchar_t* out, size_t capacity);

// Empties the tables and switches. For tests.
void kernel_files_reset_for_test();
void kernel_files_reset_truncation_for_test();
