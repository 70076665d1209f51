// Guest side of the file exports: argument reading, the asynchronous-open
// set, the open routine shared by the three open exports and its log lines.
#include "runtime/kernel/io/kernel_files.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/dispatch.h"
#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/kernel/callpath/kernel_bridges_private.h"
#include "runtime/kernel/kernel_services.h"
#include "runtime/kernel/sched/kernel_cpulock.h"
#include "runtime/kernel/hal/kernel_hal.h"
#include "runtime/kernel/objects/kernel_handles.h"
#include "runtime/kernel/io/kernel_missing.h"
#include "runtime/kernel/io/kernel_paths.h"
#include "runtime/kernel/callpath/kernel_thunks.h"

MLOG_MODULE("  [FILE] ");
MLOG_MODULE_NAMED(mlog_read, "  [READ] ");
MLOG_MODULE_NAMED(mlog_kernel, "  [KERNEL] ");

struct KernelFilesState {
    volatile uint32_t async_set[FILE_ASYNC_SLOTS];
    int async_io_cached = -1;
};
static KernelFilesState s_files;

void kernel_files_reset_for_test()
{
    s_files = KernelFilesState{};
    kernel_files_reset_truncation_for_test();
}

int file_async_contains(uint32_t guest_handle)
{
    if (guest_handle == 0)
        return 0;
    for (const auto& s : s_files.async_set)
        if (s == guest_handle)
            return 1;
    return 0;
}

static void file_async_add(uint32_t guest_handle)
{
    if (file_async_contains(guest_handle))
        return;
    for (auto& s : s_files.async_set)
        if (__sync_bool_compare_and_swap(&s, 0u, guest_handle))
            return;
}

void file_async_forget(uint32_t guest_handle)
{
    for (auto& s : s_files.async_set)
        __sync_bool_compare_and_swap(&s, guest_handle, 0u);
}

uint32_t file_access_map(uint32_t desired_access)
{
    const uint32_t kept = desired_access & (0x80000000u | 0x40000000u | 0x10000000u | 0x1u | 0x2u | 0x4u | 0x80u |
                                            0x100u | 0x100000u | 0x10000u);
    if (kept == 0 || kept == 0x100000u)
        return kept | 0x80000000u;
    return kept;
}

static void file_status_write(guest_addr block, uint32_t status, uint32_t information)
{
    if (block == 0)
        return;
    guest_st32(block, status);
    guest_st32(block + 4, information);
}

static int file_ieq_prefix(const char* s, const char* prefix)
{
    for (; *prefix; s++, prefix++)
        if (tolower((unsigned char)*s) != tolower((unsigned char)*prefix))
            return 0;
    return 1;
}

static int file_is_dvd_device(const char* name)
{
    if (file_ieq_prefix(name, "\\??\\"))
        name += 4;
    return file_ieq_prefix(name, "\\Device\\CdRom0") && name[14] == 0;
}

static const char* file_error_suffix(uint32_t error)
{
    switch (error) {
    case 32:
        return " ERROR_SHARING_VIOLATION";
    case 2:
        return " ERROR_FILE_NOT_FOUND";
    case 3:
        return " ERROR_PATH_NOT_FOUND";
    default:
        return "";
    }
}

uint32_t file_open_common(guest_addr handle_out, uint32_t desired_access, guest_addr attributes,
                          guest_addr status_block, uint32_t file_attributes, uint32_t share_access,
                          uint32_t disposition, uint32_t options, int log_success)
{
    KernelObjectAttributes oa;
    KernelString name;
    kernel_object_attributes_from_guest(attributes, &oa, &name);
    char shown[160] = "?";
    if (name.buffer)
        snprintf(shown, sizeof shown, "%s", name.buffer);

    uint32_t status;
    if (!name.buffer) {
        status = KSTATUS_OBJECT_PATH_NOT_FOUND;
        file_status_write(status_block, status, 0);
    } else if (file_is_dvd_device(name.buffer)) {
        LOG_INFO("%s -> synthetic DVD device handle", shown);
        fflush(stderr);
        if (handle_out)
            guest_st32(handle_out, FILE_DVD_HANDLE);
        file_status_write(status_block, 0, 1);
        return 0;
    } else {
        void* host = nullptr;
        KernelIoStatus iosb = {0, 0};
        status = xbox_NtCreateFile(&host, desired_access, &oa, &iosb, nullptr, file_attributes, share_access,
                                   disposition, options);
        if (status == 0) {
            if (handle_out)
                guest_st32(handle_out, kernel_handle_table_add(host, 0));
            file_status_write(status_block, iosb.status, iosb.information);
        } else {
            file_status_write(status_block, status, 0);
        }
    }

    if (status != 0) {
        if (!name.buffer || !missing_files_is_repeat(name.buffer)) {
            const uint32_t error = file_last_open_error();
            LOG_ERROR("%s (disp %u) -> 0x%08X FAILED (win32 err=%u%s)", shown, disposition, status, error,
                      file_error_suffix(error));
        }
        missing_files_record(name.buffer, status, desired_access, disposition, options, 0);
    } else if (log_success || missing_files_all_mode()) {
        LOG_DEBUG("%s (disp %u opts 0x%X from 0x%08X) -> 0x%08X", shown, disposition, options,
                  kernel_thunk_saved_return(), 0u);
    }
    fflush(stderr);
    return status;
}

// ---- Bridges ----------------------------------------------------------------

static void file_fmv_handoff()
{
    if (!kernel_services.fmv_start || !switch_flag(SW_FMV_HOST))
        return;
    const wchar_t* w = path_thread_buffer();
    char narrow[520];
    size_t n = 0;
    for (; w[n] && n < sizeof narrow - 1; n++)
        narrow[n] = (char)(w[n] & 0xFF);
    narrow[n] = 0;
    if (n <= 4 || strcasecmp(narrow + n - 4, ".wmv") != 0)
        return;
    if (kernel_services.fmv_active && kernel_services.fmv_active())
        return;
    kernel_services.fmv_start(narrow);
}

void kernel_bridge_NtCreateFile()
{
    const guest_addr handle_out = bridge_arg32(0);
    const uint32_t options = bridge_arg32(8);
    const uint32_t status = file_open_common(handle_out, bridge_arg32(1), bridge_arg32(2), bridge_arg32(3),
                                             bridge_arg32(5), bridge_arg32(6), bridge_arg32(7), options, 1);
    if (status == 0 && handle_out != 0 && (options & (FILE_OPT_SYNC_ALERT | FILE_OPT_SYNC_NONALERT)) == 0) {
        const uint32_t h = guest_ld32(handle_out);
        if (h != 0)
            file_async_add(h);
    }
    if (status == 0)
        file_fmv_handoff();
    kernel_result(status);
}

void kernel_bridge_file_create_66()
{
    kernel_result(file_open_common(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2), bridge_arg32(3), bridge_arg32(5),
                                   bridge_arg32(6), bridge_arg32(7), bridge_arg32(8), 0));
}

void kernel_bridge_file_open_202()
{
    kernel_result(file_open_common(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2), bridge_arg32(3), 0,
                                   bridge_arg32(4), FILE_DISP_OPEN, bridge_arg32(5), 0));
}

static int file_async_io()
{
    if (s_files.async_io_cached < 0) {
        s_files.async_io_cached = switch_flag(SW_ASYNC_IO);
    }
    return s_files.async_io_cached;
}

void kernel_bridge_NtReadFile()
{
    const uint32_t handle = bridge_arg32(0), event = bridge_arg32(1), routine = bridge_arg32(2),
                   context = bridge_arg32(3);
    const guest_addr block = bridge_arg32(4), buffer = bridge_arg32(5), offset_ptr = bridge_arg32(7);
    const uint32_t length = bridge_arg32(6);
    const KernelHostUse use = kernel_handle_use(handle);
    void* host = use.get();
    if (!kernel_check_guest_buffer(buffer, length, "NtReadFile")) {
        file_status_write(block, KSTATUS_ACCESS_VIOLATION, 0);
        kernel_result(KSTATUS_ACCESS_VIOLATION);
        return;
    }
    int64_t offset = -1;
    if (offset_ptr)
        offset = (int64_t)guest_ld64(offset_ptr);
    KernelIoStatus iosb = {0, 0};
    const uint32_t status =
        file_read(host, &iosb, length ? guest_ptr(buffer) : nullptr, length, offset_ptr ? &offset : nullptr);
    uint8_t head[4] = {0, 0, 0, 0};
    for (uint32_t i = 0; i < 4 && i < iosb.information; i++)
        head[i] = guest_ld8(buffer + i);
    if (offset_ptr)
        MLOG(mlog_read, MLOG_INFO, "from=0x%08X ev=%08X apc=%08X @%lld want=%u got=%u st=0x%08X  %02X %02X %02X %02X",
             kernel_thunk_saved_return(), event, routine, (long long)offset, length, iosb.information, status, head[0],
             head[1], head[2], head[3]);
    else
        MLOG(mlog_read, MLOG_INFO, "from=0x%08X @seq want=%u got=%u st=0x%08X  %02X %02X %02X %02X",
             kernel_thunk_saved_return(), length, iosb.information, status, head[0], head[1], head[2], head[3]);
    file_status_write(block, status, iosb.information);
    // The completion routine is guest code: the result goes to eax after it.
    kernel_io_complete(event, routine, context, block);
    kernel_result((file_async_io() && file_async_contains(handle)) ? KSTATUS_PENDING : status);
}

void kernel_bridge_NtWriteFile()
{
    const uint32_t handle = bridge_arg32(0), event = bridge_arg32(1), routine = bridge_arg32(2),
                   context = bridge_arg32(3);
    const guest_addr block = bridge_arg32(4), buffer = bridge_arg32(5), offset_ptr = bridge_arg32(7);
    const uint32_t length = bridge_arg32(6);
    const KernelHostUse use = kernel_handle_use(handle);
    void* host = use.get();
    if (!kernel_check_guest_buffer(buffer, length, "NtWriteFile")) {
        file_status_write(block, KSTATUS_ACCESS_VIOLATION, 0);
        kernel_result(KSTATUS_ACCESS_VIOLATION);
        return;
    }
    int64_t offset = -1;
    if (offset_ptr)
        offset = (int64_t)guest_ld64(offset_ptr);
    KernelIoStatus iosb = {0, 0};
    const uint32_t status =
        file_write(host, &iosb, length ? guest_ptr(buffer) : nullptr, length, offset_ptr ? &offset : nullptr);
    file_status_write(block, status, iosb.information);
    kernel_io_complete(event, routine, context, block);
    kernel_result(status);
}

void kernel_bridge_file_flush_198()
{
    file_host_flush(kernel_handle_use(bridge_arg32(0)).get());
    file_status_write(bridge_arg32(1), 0, 0);
    kernel_result(0);
}

void kernel_bridge_file_delete_195()
{
    KernelObjectAttributes oa;
    KernelString name;
    kernel_object_attributes_from_guest(bridge_arg32(0), &oa, &name);
    kernel_result(name.buffer ? file_delete(&oa) : KSTATUS_OBJECT_PATH_NOT_FOUND);
}

void kernel_bridge_NtFsControlFile()
{
    LOG_INFO("NtFsControlFile(0x%X) - stub", bridge_arg32(5));
    fflush(stderr);
    file_status_write(bridge_arg32(4), FSTATUS_NOT_SUPPORTED, 0);
    kernel_result(FSTATUS_NOT_SUPPORTED);
}

void kernel_bridge_NtUserIoApcDispatcher()
{
    const guest_addr routine = bridge_arg32(0), block = bridge_arg32(1);
    const uint32_t status = block ? guest_ld32(block) : 0;
    const uint32_t information = block ? guest_ld32(block + 4) : 0;
    guest_host_fn fn = dispatch_lookup(routine);
    if (!fn)
        fn = dispatch_fixed_target(routine);
    if (!fn) {
        MLOG(mlog_kernel, MLOG_WARN, "NtUserIoApcDispatcher: completion routine 0x%08X not in dispatch", routine);
        fflush(stderr);
        kernel_result(0);
        return;
    }
    GuestCpuState* c = guest_cpu();
    const uint32_t ecx = c->ecx, edx = c->edx, ebx = c->ebx, esi = c->esi, edi = c->edi, esp = c->esp;
    guest_push32(block);
    guest_push32(information);
    guest_push32(status);
    guest_push32(0);
    const int taken = cpu_lock_callback_enter();
    fn();
    cpu_lock_callback_exit(taken);
    c->ecx = ecx;
    c->edx = edx;
    c->ebx = ebx;
    c->esi = esi;
    c->edi = edi;
    c->esp = esp;
    kernel_result(0);
}
