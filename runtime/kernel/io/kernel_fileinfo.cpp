// Guest side of the file-information exports.
#include "runtime/kernel/io/kernel_fileinfo.h"

#include <cstdio>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/kernel/callpath/kernel_bridges_private.h"
#include "runtime/kernel/objects/kernel_handles.h"
#include "runtime/kernel/io/kernel_missing.h"

MLOG_MODULE("  [FILE] ");

static constinit thread_local char finfo_rename_scratch[FINFO_RENAME_NAME_MAX] = {};

static void finfo_status_write(guest_addr block, const KernelIoStatus& s)
{
    if (block == 0)
        return;
    guest_st32(block, s.status);
    guest_st32(block + 4, s.information);
}

static int finfo_buffer_ok(guest_addr block, guest_addr buffer, uint32_t length, const char* name)
{
    if (kernel_check_guest_buffer(buffer, length, name))
        return 1;
    finfo_status_write(block, KernelIoStatus{KSTATUS_ACCESS_VIOLATION, 0});
    kernel_result(KSTATUS_ACCESS_VIOLATION);
    return 0;
}

void kernel_bridge_NtQueryInformationFile()
{
    const guest_addr block = bridge_arg32(1), buffer = bridge_arg32(2);
    const uint32_t length = bridge_arg32(3), cls = bridge_arg32(4);
    if (!finfo_buffer_ok(block, buffer, length, "NtQueryInformationFile"))
        return;
    KernelIoStatus iosb = {0, 0};
    const uint32_t st = xbox_NtQueryInformationFile(kernel_handle_use(bridge_arg32(0)).get(), block ? &iosb : nullptr,
                                                    buffer ? guest_ptr(buffer) : nullptr, length, cls);
    finfo_status_write(block, iosb);
    kernel_result(st);
}

void kernel_bridge_NtSetInformationFile()
{
    const guest_addr block = bridge_arg32(1), buffer = bridge_arg32(2);
    const uint32_t length = bridge_arg32(3), cls = bridge_arg32(4);
    if (!finfo_buffer_ok(block, buffer, length, "NtSetInformationFile"))
        return;
    const KernelHostUse use = kernel_handle_use(bridge_arg32(0));
    void* host = use.get();
    if (cls == FINFO_RENAME) {
        uint32_t st;
        if (length < 16 || buffer == 0) {
            st = FSTATUS_INFO_LENGTH_MISMATCH;
        } else {
            const int16_t name_len = (int16_t)guest_ld16(buffer + 8);
            const guest_addr name_buf = guest_ld32(buffer + 12);
            if (name_len < 1 || name_len > (int16_t)(FINFO_RENAME_NAME_MAX - 1) ||
                !guest_range_valid(name_buf, (uint32_t)name_len)) {
                st = FSTATUS_OBJECT_NAME_INVALID;
            } else {
                guest_read(finfo_rename_scratch, name_buf, (size_t)name_len);
                finfo_rename_scratch[name_len] = 0;
                const uint32_t root_handle = guest_ld32(buffer + 4);
                const KernelHostUse root_use =
                    (root_handle == 0 || root_handle == 0xFFFFFFFDu) ? KernelHostUse() : kernel_handle_use(root_handle);
                void* root = root_use.get();
                st = file_rename(host, root, finfo_rename_scratch, guest_ld8(buffer) != 0);
                if (st != 0) {
                    LOG_ERROR("rename to %s -> 0x%08X FAILED", finfo_rename_scratch, st);
                    fflush(stderr);
                }
            }
        }
        finfo_status_write(block, KernelIoStatus{st, 0});
        kernel_result(st);
        return;
    }
    KernelIoStatus iosb = {0, 0};
    const uint32_t st =
        xbox_NtSetInformationFile(host, block ? &iosb : nullptr, buffer ? guest_ptr(buffer) : nullptr, length, cls);
    finfo_status_write(block, iosb);
    kernel_result(st);
}

void kernel_bridge_NtQueryVolumeInformationFile()
{
    const guest_addr block = bridge_arg32(1), buffer = bridge_arg32(2);
    const uint32_t length = bridge_arg32(3), cls = bridge_arg32(4);
    if (!finfo_buffer_ok(block, buffer, length, "NtQueryVolumeInformationFile"))
        return;
    KernelIoStatus iosb = {0, 0};
    const uint32_t st =
        xbox_NtQueryVolumeInformationFile(block ? &iosb : nullptr, buffer ? guest_ptr(buffer) : nullptr, length, cls);
    finfo_status_write(block, iosb);
    kernel_result(st);
}

void kernel_bridge_file_dir_query_207()
{
    const guest_addr block = bridge_arg32(4), buffer = bridge_arg32(5), mask_str = bridge_arg32(8);
    const uint32_t length = bridge_arg32(6), cls = bridge_arg32(7);
    const int restart = (bridge_arg32(9) & 0xFF) != 0;
    // The mask is copied so host code gets a terminated string.
    char mask[512];
    const char* mask_ptr = nullptr;
    uint32_t mask_bytes = 0;
    if (mask_str) {
        const uint32_t n = guest_ld16(mask_str + GSTRING_LENGTH);
        const guest_addr text = guest_ld32(mask_str + GSTRING_BUFFER);
        if (text && n > 0 && n < sizeof mask && guest_range_valid(text, n)) {
            guest_read(mask, text, n);
            mask[n] = 0;
            mask_ptr = mask;
            mask_bytes = n;
        }
    }
    // The record is written straight into guest memory: it must be there.
    if (buffer && !guest_range_valid(buffer, length)) {
        finfo_status_write(block, KernelIoStatus{KSTATUS_ACCESS_VIOLATION, 0});
        kernel_result(KSTATUS_ACCESS_VIOLATION);
        return;
    }
    KernelIoStatus iosb = {0, 0};
    const uint32_t st =
        file_dir_query(kernel_handle_use(bridge_arg32(0)).get(), block ? &iosb : nullptr,
                       buffer ? guest_ptr(buffer) : nullptr, length, cls, mask_ptr, mask_bytes, restart);
    finfo_status_write(block, iosb);
    kernel_result(st);
}

void kernel_bridge_file_full_attributes_210()
{
    KernelObjectAttributes oa;
    KernelString name;
    kernel_object_attributes_from_guest(bridge_arg32(0), &oa, &name);
    const guest_addr buffer = bridge_arg32(1);
    if (!name.buffer) {
        kernel_result(KSTATUS_OBJECT_PATH_NOT_FOUND);
        return;
    }
    uint32_t st;
    if (buffer && !guest_range_valid(buffer, FINFO_NETWORK_OPEN_BYTES))
        st = KSTATUS_ACCESS_VIOLATION;
    else
        st = file_full_attributes(&oa, buffer ? guest_ptr(buffer) : nullptr);
    if (st != 0)
        missing_files_record(name.buffer, st, 0, 1, 0, 1);
    kernel_result(st);
}
