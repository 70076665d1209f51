// Host side of the file exports: opening host files, deferred truncation,
// synchronous reads and writes, flush and delete.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "runtime/core/mlog.h"
#include "runtime/kernel/io/kernel_files.h"
#include "runtime/kernel/io/kernel_fileinfo.h"
#include "runtime/kernel/diag/kernel_log.h"
#include "runtime/kernel/io/kernel_paths.h"

MLOG_MODULE("[NTREAD] ");

static SRWLOCK file_truncate_lock = SRWLOCK_INIT;
struct FileHostState {
    void* truncate_table[FILE_TRUNCATE_SLOTS];
    volatile uint32_t last_error;
};
static FileHostState s_fhost;

uint32_t file_last_open_error() { return s_fhost.last_error; }

static void file_truncate_remove(void* host)
{
    for (auto& e : s_fhost.truncate_table)
        if (e == host)
            e = nullptr;
}

int file_pending_truncate_take(void* host)
{
    if (!host)
        return 0;
    AcquireSRWLockExclusive(&file_truncate_lock);
    int found = 0;
    for (auto& e : s_fhost.truncate_table)
        if (e == host) {
            e = nullptr;
            found = 1;
        }
    ReleaseSRWLockExclusive(&file_truncate_lock);
    return found;
}

// 1 when entered, 0 when the table is full.
static int file_truncate_defer(void* host)
{
    AcquireSRWLockExclusive(&file_truncate_lock);
    file_truncate_remove(host);
    int entered = 0;
    for (auto& e : s_fhost.truncate_table)
        if (!e) {
            e = host;
            entered = 1;
            break;
        }
    ReleaseSRWLockExclusive(&file_truncate_lock);
    return entered;
}

static void file_truncate_forget(void* host)
{
    AcquireSRWLockExclusive(&file_truncate_lock);
    file_truncate_remove(host);
    ReleaseSRWLockExclusive(&file_truncate_lock);
}

void file_truncate_keep_position(void* host)
{
    LARGE_INTEGER zero = {}, pos = {};
    SetFilePointerEx(host, zero, &pos, FILE_CURRENT);
    if (!SetFilePointerEx(host, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(host))
        kernel_log(KLOG_WARN, "FILE", "overwrite: truncate failed err=%u", (unsigned)GetLastError());
    SetFilePointerEx(host, pos, nullptr, FILE_BEGIN);
}

void file_pending_truncate_apply(void* host)
{
    if (file_pending_truncate_take(host))
        file_truncate_keep_position(host);
}

static int file_is_relative_name(const char* n)
{
    if (n[0] == '\\')
        return 0;
    return !(((n[0] | 0x20) >= 'a' && (n[0] | 0x20) <= 'z') && n[1] == ':');
}

int file_host_final_path(void* host, wchar_t* out, size_t capacity)
{
    const DWORD n = GetFinalPathNameByHandleW(host, out, (DWORD)capacity, FILE_NAME_NORMALIZED);
    return n > 0 && n < capacity;
}

int file_host_path(const KernelObjectAttributes* attributes, wchar_t* out, size_t capacity)
{
    if (!attributes || !attributes->name || !attributes->name->buffer || !out || capacity == 0)
        return 0;
    const char* name = attributes->name->buffer;
    if (attributes->root && file_is_relative_name(name)) {
        // A name below an open folder must stay below it.
        if (!path_rest_is_safe(name))
            return 0;
        if (!file_host_final_path(attributes->root, out, capacity))
            return 0;
        size_t n = wcslen(out);
        if (n > 0 && out[n - 1] != L'\\') {
            if (n + 1 >= capacity)
                return 0;
            out[n++] = L'\\';
            out[n] = 0;
        }
        const int got = MultiByteToWideChar(CP_ACP, 0, name, -1, out + n, (int)(capacity - n));
        return got > 0;
    }
    return path_translate(name, out, capacity);
}

static uint32_t file_status_from_error(uint32_t error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        return KSTATUS_OBJECT_NAME_NOT_FOUND;
    case ERROR_PATH_NOT_FOUND:
        return KSTATUS_OBJECT_PATH_NOT_FOUND;
    case ERROR_ACCESS_DENIED:
        return FSTATUS_ACCESS_DENIED;
    case ERROR_ALREADY_EXISTS:
        return FSTATUS_NAME_COLLISION;
    default:
        return KSTATUS_UNSUCCESSFUL;
    }
}

static const char* file_narrow(const wchar_t* w, char* out, int capacity)
{
    if (WideCharToMultiByte(CP_UTF8, 0, w, -1, out, capacity, nullptr, nullptr) <= 0)
        out[0] = 0;
    return out;
}

uint32_t xbox_NtCreateFile(void** handle_out, uint32_t desired_access, const KernelObjectAttributes* attributes,
                           KernelIoStatus* iosb, const void*, uint32_t file_attributes, uint32_t share_access,
                           uint32_t disposition, uint32_t options)
{
    if (!handle_out || !attributes)
        return KSTATUS_INVALID_PARAMETER;
    wchar_t path[PATH_CHARS];
    if (!file_host_path(attributes, path, PATH_CHARS)) {
        kernel_log(KLOG_ERROR, "FILE", "NtCreateFile: path translation failed");
        if (iosb)
            *iosb = KernelIoStatus{KSTATUS_OBJECT_PATH_NOT_FOUND, 0};
        return KSTATUS_OBJECT_PATH_NOT_FOUND;
    }
    const DWORD share = share_access & 7;
    const DWORD access = file_access_map(desired_access);
    HANDLE h = INVALID_HANDLE_VALUE;
    if (options & FILE_OPT_DIRECTORY) {
        const DWORD a = GetFileAttributesW(path);
        if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY)) {
            wchar_t* cut = wcsrchr(path, L'\\');
            if (cut && cut != path) {
                *cut = 0;
                kernel_log(KLOG_INFO, "FILE",
                           "NtCreateFile: directory open of a device image, using its containing directory instead");
            }
        }
        if (disposition == FILE_DISP_CREATE || disposition == FILE_DISP_OPEN_IF)
            CreateDirectoryW(path, nullptr);
        h = CreateFileW(path, access, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    } else {
        DWORD flags = FILE_ATTRIBUTE_NORMAL;
        if (options & FILE_OPT_NO_BUFFERING)
            flags |= FILE_FLAG_NO_BUFFERING;
        if (file_attributes & 0x1)
            flags |= FILE_ATTRIBUTE_READONLY;
        const bool overwrite = disposition == FILE_DISP_SUPERSEDE || disposition == FILE_DISP_OVERWRITE ||
                               disposition == FILE_DISP_OVERWRITE_IF;
        const bool writes = (access & (0x40000000u | 0x10000000u | 0x2u)) != 0;
        WIN32_FILE_ATTRIBUTE_DATA info;
        const bool nonempty_file = GetFileAttributesExW(path, GetFileExInfoStandard, &info) &&
                                   !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                                   (info.nFileSizeHigh | info.nFileSizeLow) != 0;
        if (overwrite && writes && nonempty_file) {
            // The title may read the old content through another handle before
            // it writes the new one: the truncation waits for the first use.
            h = CreateFileW(path, access, share, nullptr, OPEN_EXISTING, flags, nullptr);
            if (h != INVALID_HANDLE_VALUE && !file_truncate_defer(h))
                file_truncate_keep_position(h);
        } else {
            DWORD create;
            switch (disposition) {
            case FILE_DISP_SUPERSEDE:
            case FILE_DISP_OVERWRITE_IF:
                create = CREATE_ALWAYS;
                break;
            case FILE_DISP_CREATE:
                create = CREATE_NEW;
                break;
            case FILE_DISP_OPEN_IF:
                create = OPEN_ALWAYS;
                break;
            case FILE_DISP_OVERWRITE:
                create = TRUNCATE_EXISTING;
                break;
            default:
                create = OPEN_EXISTING;
                break;
            }
            h = CreateFileW(path, access, share, nullptr, create, flags, nullptr);
            if (h != INVALID_HANDLE_VALUE)
                file_truncate_forget(h);
        }
    }
    if (h == INVALID_HANDLE_VALUE) {
        const uint32_t error = GetLastError();
        s_fhost.last_error = error;
        char shown[PATH_CHARS * 3];
        kernel_log(KLOG_WARN, "FILE", "NtCreateFile FAILED: %s (err=%u)", file_narrow(path, shown, sizeof shown),
                   error);
        if (iosb)
            *iosb = KernelIoStatus{KSTATUS_OBJECT_NAME_NOT_FOUND, 0};
        return file_status_from_error(error);
    }
    *handle_out = h;
    if (iosb)
        *iosb = KernelIoStatus{0, disposition == FILE_DISP_CREATE ? 2u : 1u};
    return 0;
}

uint32_t file_read(void* host, KernelIoStatus* iosb, void* buffer, uint32_t length, const int64_t* offset)
{
    static volatile LONG eof_lines;
    file_pending_truncate_apply(host);
    DWORD got = 0;
    BOOL ok;
    const long long at = offset ? *offset : -1;
    if (offset && *offset >= 0) {
        OVERLAPPED ov = {};
        ov.Offset = (DWORD)*offset;
        ov.OffsetHigh = (DWORD)((uint64_t)*offset >> 32);
        ok = ReadFile(host, buffer, length, &got, &ov);
    } else {
        ok = ReadFile(host, buffer, length, &got, nullptr);
    }
    const DWORD error = ok ? 0 : GetLastError();
    uint32_t status;
    if (ok || error == ERROR_HANDLE_EOF) {
        if (got != 0 || length == 0) {
            status = 0;
        } else {
            status = FSTATUS_END_OF_FILE;
            if (InterlockedIncrement(&eof_lines) <= 8)
                LOG_INFO("EOF read len=%u off=%lld event=%p", length, at, (void*)nullptr);
        }
    } else {
        LOG_ERROR("FAILED len=%u off=%lld err=%lu", length, at, (unsigned long)error);
        status = KSTATUS_UNSUCCESSFUL;
        got = 0;
    }
    if (iosb)
        *iosb = KernelIoStatus{status, got};
    return status;
}

uint32_t file_write(void* host, KernelIoStatus* iosb, const void* buffer, uint32_t length, const int64_t* offset)
{
    file_pending_truncate_apply(host);
    DWORD put = 0;
    BOOL ok;
    if (offset && *offset >= 0) {
        OVERLAPPED ov = {};
        ov.Offset = (DWORD)*offset;
        ov.OffsetHigh = (DWORD)((uint64_t)*offset >> 32);
        ok = WriteFile(host, buffer, length, &put, &ov);
    } else {
        ok = WriteFile(host, buffer, length, &put, nullptr);
    }
    const uint32_t status = ok ? 0 : KSTATUS_UNSUCCESSFUL;
    if (iosb)
        *iosb = KernelIoStatus{status, ok ? (uint32_t)put : 0u};
    return status;
}

uint32_t file_host_flush(void* host) { return FlushFileBuffers(host) ? 0 : KSTATUS_UNSUCCESSFUL; }

uint32_t file_delete(const KernelObjectAttributes* attributes)
{
    wchar_t path[PATH_CHARS];
    if (!file_host_path(attributes, path, PATH_CHARS) || !path[0])
        return KSTATUS_OBJECT_PATH_NOT_FOUND;
    if (DeleteFileW(path) || RemoveDirectoryW(path))
        return 0;
    return KSTATUS_OBJECT_NAME_NOT_FOUND;
}

void file_host_close_prepare(void* host)
{
    file_pending_truncate_apply(host);
    file_dir_close_searches(host);
}

void kernel_files_reset_truncation_for_test()
{
    AcquireSRWLockExclusive(&file_truncate_lock);
    s_fhost = FileHostState{};
    ReleaseSRWLockExclusive(&file_truncate_lock);
}
