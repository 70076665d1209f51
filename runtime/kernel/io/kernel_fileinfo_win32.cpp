// Host side of the file-information exports.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "runtime/core/mlog.h"
#include "runtime/kernel/io/kernel_fileinfo.h"
#include "runtime/kernel/diag/kernel_log.h"
#include "runtime/kernel/io/kernel_paths.h"

MLOG_MODULE("  [FILE] ");

struct DirSearchSlot {
    HANDLE dir;
    HANDLE search; // null: slot free
    uint32_t active;
    WIN32_FIND_DATAW last;
};

static DirSearchSlot finfo_slots[FINFO_DIR_SLOTS];
static CRITICAL_SECTION finfo_slot_lock;
static INIT_ONCE finfo_slot_once = INIT_ONCE_STATIC_INIT;

static BOOL CALLBACK finfo_lock_create(PINIT_ONCE, PVOID, PVOID*)
{
    InitializeCriticalSection(&finfo_slot_lock);
    return TRUE;
}

static void finfo_lock()
{
    InitOnceExecuteOnce(&finfo_slot_once, finfo_lock_create, nullptr, nullptr);
    EnterCriticalSection(&finfo_slot_lock);
}
static void finfo_unlock() { LeaveCriticalSection(&finfo_slot_lock); }

static void put64(uint8_t* p, uint64_t v) { memcpy(p, &v, 8); }
static void put32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }
static uint64_t get64(const uint8_t* p)
{
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}
static uint64_t ft64(const FILETIME& t) { return ((uint64_t)t.dwHighDateTime << 32) | t.dwLowDateTime; }
static uint64_t finfo_alloc_size(uint64_t size) { return (size + 4095) & ~(uint64_t)4095; }

// The four times (change = last write), allocation, end of file, attributes.
static void finfo_network_open(uint8_t* b, const FILETIME& c, const FILETIME& a, const FILETIME& w, uint64_t size,
                               uint32_t attrs)
{
    put64(b + 0, ft64(c));
    put64(b + 8, ft64(a));
    put64(b + 16, ft64(w));
    put64(b + 24, ft64(w));
    put64(b + 32, finfo_alloc_size(size));
    put64(b + 40, size);
    put32(b + 48, attrs);
    put32(b + 52, 0);
}

static uint32_t finfo_record_size(uint32_t cls)
{
    switch (cls) {
    case FINFO_BASIC:
        return FINFO_BASIC_BYTES;
    case FINFO_STANDARD:
        return FINFO_STANDARD_BYTES;
    case FINFO_POSITION:
        return FINFO_POSITION_BYTES;
    case FINFO_NETWORK_OPEN:
        return FINFO_NETWORK_OPEN_BYTES;
    default:
        return 0;
    }
}

uint32_t xbox_NtQueryInformationFile(void* host, KernelIoStatus* iosb, uint8_t* buffer, uint32_t length, uint32_t cls)
{
    if (!iosb || !buffer)
        return KSTATUS_INVALID_PARAMETER;
    if (cls != FINFO_POSITION)
        file_pending_truncate_apply(host);
    const uint32_t size = finfo_record_size(cls);
    if (size == 0) {
        kernel_log(KLOG_WARN, "FILE", "NtQueryInformationFile: unhandled class %d", (int)cls);
        return FSTATUS_NOT_IMPLEMENTED;
    }
    // A record never runs past the caller's buffer.
    if (length < size)
        return FSTATUS_INFO_LENGTH_MISMATCH;
    if (cls == FINFO_POSITION) {
        LARGE_INTEGER zero = {}, pos = {};
        if (!SetFilePointerEx(host, zero, &pos, FILE_CURRENT))
            return KSTATUS_UNSUCCESSFUL;
        put64(buffer, (uint64_t)pos.QuadPart);
    } else {
        BY_HANDLE_FILE_INFORMATION fi;
        if (!GetFileInformationByHandle(host, &fi))
            return KSTATUS_UNSUCCESSFUL;
        const uint64_t eof = ((uint64_t)fi.nFileSizeHigh << 32) | fi.nFileSizeLow;
        if (cls == FINFO_BASIC) {
            put64(buffer + 0, ft64(fi.ftCreationTime));
            put64(buffer + 8, ft64(fi.ftLastAccessTime));
            put64(buffer + 16, ft64(fi.ftLastWriteTime));
            put64(buffer + 24, ft64(fi.ftLastWriteTime));
            put32(buffer + 32, fi.dwFileAttributes);
            put32(buffer + 36, 0);
        } else if (cls == FINFO_STANDARD) {
            memset(buffer, 0, FINFO_STANDARD_BYTES);
            put64(buffer + 0, finfo_alloc_size(eof));
            put64(buffer + 8, eof);
            put32(buffer + 16, fi.nNumberOfLinks);
            buffer[21] = (fi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
        } else {
            finfo_network_open(buffer, fi.ftCreationTime, fi.ftLastAccessTime, fi.ftLastWriteTime, eof,
                               fi.dwFileAttributes);
        }
    }
    *iosb = KernelIoStatus{0, size};
    return 0;
}

static int finfo_set_end_keep_position(HANDLE h, int64_t end, int restore_always)
{
    LARGE_INTEGER zero = {}, pos = {}, at;
    SetFilePointerEx(h, zero, &pos, FILE_CURRENT);
    at.QuadPart = end;
    const BOOL ok = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    if (!ok || restore_always || pos.QuadPart <= end)
        SetFilePointerEx(h, pos, nullptr, FILE_BEGIN);
    return ok ? 1 : 0;
}

uint32_t xbox_NtSetInformationFile(void* host, KernelIoStatus* iosb, const uint8_t* buffer, uint32_t length,
                                   uint32_t cls)
{
    if (!iosb || !buffer)
        return KSTATUS_INVALID_PARAMETER;
    static const struct {
        uint32_t cls, bytes;
    } needs[] = {
        {FINFO_BASIC, 40}, {FINFO_DISPOSITION, 1}, {FINFO_POSITION, 8}, {FINFO_ALLOCATION, 8}, {FINFO_END_OF_FILE, 8}};
    bool known = false;
    for (const auto& n : needs)
        if (n.cls == cls) {
            known = true;
            if (length < n.bytes)
                return FSTATUS_INFO_LENGTH_MISMATCH;
        }
    if (!known) {
        LOG_INFO("NtSetInformationFile: unhandled class %d", (int)cls);
        fflush(stderr);
        return FSTATUS_NOT_IMPLEMENTED;
    }
    switch (cls) {
    case FINFO_BASIC: {
        FILETIME c, a, w;
        const uint64_t t[3] = {get64(buffer), get64(buffer + 8), get64(buffer + 16)};
        FILETIME* f[3] = {&c, &a, &w};
        for (int i = 0; i < 3; i++) {
            f[i]->dwLowDateTime = (DWORD)t[i];
            f[i]->dwHighDateTime = (DWORD)(t[i] >> 32);
        }
        // A zero time means "leave unchanged", as the host reads a null pointer.
        SetFileTime(host, t[0] ? &c : nullptr, t[1] ? &a : nullptr, t[2] ? &w : nullptr);
        break;
    }
    case FINFO_DISPOSITION: {
        FILE_DISPOSITION_INFO d;
        d.DeleteFile = buffer[0] != 0;
        if (!SetFileInformationByHandle(host, FileDispositionInfo, &d, sizeof d))
            kernel_log(KLOG_WARN, "FILE", "SetFileDispositionInfo failed: err=%u", (unsigned)GetLastError());
        break;
    }
    case FINFO_POSITION: {
        LARGE_INTEGER at;
        at.QuadPart = (LONGLONG)get64(buffer);
        if (!SetFilePointerEx(host, at, nullptr, FILE_BEGIN)) {
            kernel_log(KLOG_WARN, "FILE", "SetFilePosition failed: offset=%lld err=%u", (long long)at.QuadPart,
                       (unsigned)GetLastError());
            return KSTATUS_UNSUCCESSFUL;
        }
        break;
    }
    case FINFO_ALLOCATION: {
        file_pending_truncate_apply(host);
        FILE_ALLOCATION_INFO a;
        a.AllocationSize.QuadPart = (LONGLONG)get64(buffer);
        if (!SetFileInformationByHandle(host, FileAllocationInfo, &a, sizeof a))
            finfo_set_end_keep_position(host, a.AllocationSize.QuadPart, 1);
        break;
    }
    default: { // end of file
        file_pending_truncate_take(host);
        const int64_t end = (int64_t)get64(buffer);
        if (!finfo_set_end_keep_position(host, end, 0)) {
            kernel_log(KLOG_WARN, "FILE", "SetEndOfFile failed: size=%lld err=%u", (long long)end,
                       (unsigned)GetLastError());
            return KSTATUS_UNSUCCESSFUL;
        }
        break;
    }
    }
    *iosb = KernelIoStatus{0, 0};
    return 0;
}

uint32_t xbox_NtQueryVolumeInformationFile(KernelIoStatus* iosb, uint8_t* buffer, uint32_t length, uint32_t cls)
{
    if (cls != FINFO_VOLUME_SIZE) {
        kernel_log(KLOG_WARN, "FILE", "NtQueryVolumeInformationFile: unhandled class %d", (int)cls);
        return FSTATUS_NOT_IMPLEMENTED;
    }
    if (!buffer || length < FINFO_VOLUME_SIZE_BYTES)
        return FSTATUS_INFO_LENGTH_MISMATCH;
    ULARGE_INTEGER avail, total, free_all;
    uint64_t units_total = 1048576, units_avail = 524288;
    if (GetDiskFreeSpaceExW(nullptr, &avail, &total, &free_all)) {
        units_total = total.QuadPart / 16384;
        units_avail = avail.QuadPart / 16384;
    }
    put64(buffer, units_total);
    put64(buffer + 8, units_avail);
    put32(buffer + 16, 32);
    put32(buffer + 20, 512);
    if (iosb)
        *iosb = KernelIoStatus{0, FINFO_VOLUME_SIZE_BYTES};
    return 0;
}

static const char* finfo_narrow(const wchar_t* w, char* out, int capacity)
{
    if (WideCharToMultiByte(CP_UTF8, 0, w, -1, out, capacity, nullptr, nullptr) <= 0)
        out[0] = 0;
    return out;
}

uint32_t file_rename(void* host, void* root, const char* name, int replace)
{
    if (!name || !name[0])
        return KSTATUS_INVALID_PARAMETER;
    wchar_t old_path[PATH_CHARS];
    if (!file_host_final_path(host, old_path, PATH_CHARS))
        return KSTATUS_INVALID_HANDLE;
    wchar_t target[PATH_CHARS];
    if (root || strchr(name, '\\') || strchr(name, ':')) {
        KernelString s = {(uint16_t)strlen(name), (uint16_t)(strlen(name) + 1), const_cast<char*>(name)};
        KernelObjectAttributes oa = {root, &s, 0, KernelHostUse()}; // the caller holds root
        if (!file_host_path(&oa, target, PATH_CHARS) || !target[0])
            return KSTATUS_OBJECT_PATH_NOT_FOUND;
    } else {
        // A plain name stays in the file's own folder.
        if (!path_rest_is_safe(name))
            return FSTATUS_OBJECT_NAME_INVALID;
        wcscpy(target, old_path);
        wchar_t* cut = wcsrchr(target, L'\\');
        const size_t keep = cut ? (size_t)(cut - target) + 1 : 0;
        target[keep] = 0;
        if (MultiByteToWideChar(CP_ACP, 0, name, -1, target + keep, (int)(PATH_CHARS - keep)) <= 0)
            return FSTATUS_OBJECT_NAME_INVALID;
    }
    // Through the open handle first; a host that refuses moves by path.
    const size_t tchars = wcslen(target);
    alignas(8) uint8_t info[sizeof(FILE_RENAME_INFO) + PATH_CHARS * sizeof(wchar_t)] = {};
    FILE_RENAME_INFO* ri = (FILE_RENAME_INFO*)info;
    ri->ReplaceIfExists = replace ? TRUE : FALSE;
    ri->RootDirectory = nullptr;
    ri->FileNameLength = (DWORD)(tchars * sizeof(wchar_t));
    memcpy(ri->FileName, target, (tchars + 1) * sizeof(wchar_t));
    BOOL ok = SetFileInformationByHandle(host, FileRenameInfo, ri, sizeof info);
    if (!ok)
        ok = MoveFileExW(old_path, target, replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!ok) {
        const DWORD e = GetLastError();
        if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS)
            return FSTATUS_NAME_COLLISION;
        return e == ERROR_ACCESS_DENIED ? (uint32_t)FSTATUS_ACCESS_DENIED : (uint32_t)KSTATUS_UNSUCCESSFUL;
    }
    char a[PATH_CHARS * 3], b[PATH_CHARS * 3];
    LOG_INFO("rename %s -> %s", finfo_narrow(old_path, a, sizeof a), finfo_narrow(target, b, sizeof b));
    fflush(stderr);
    return 0;
}

static void finfo_slot_clear(DirSearchSlot* s)
{
    if (s->search && s->search != INVALID_HANDLE_VALUE)
        FindClose(s->search);
    s->search = nullptr;
    s->dir = nullptr;
    s->active = 0;
}

void file_dir_close_searches(void* dir)
{
    if (!dir)
        return;
    finfo_lock();
    for (DirSearchSlot& s : finfo_slots)
        if (s.search && s.dir == dir)
            finfo_slot_clear(&s);
    finfo_unlock();
}

void kernel_fileinfo_reset_for_test()
{
    finfo_lock();
    for (DirSearchSlot& s : finfo_slots)
        finfo_slot_clear(&s);
    finfo_unlock();
}

// Writes the entry; status 0.
static uint32_t finfo_dir_entry(const WIN32_FIND_DATAW& f, KernelIoStatus* iosb, uint8_t* buffer, uint32_t length)
{
    char name[261];
    int n = WideCharToMultiByte(CP_ACP, 0, f.cFileName, -1, name, sizeof name, nullptr, nullptr);
    n = n > 0 ? n - 1 : 0;
    memset(buffer, 0, length);
    const uint64_t size = ((uint64_t)f.nFileSizeHigh << 32) | f.nFileSizeLow;
    put64(buffer + 8, ft64(f.ftCreationTime));
    put64(buffer + 16, ft64(f.ftLastAccessTime));
    put64(buffer + 24, ft64(f.ftLastWriteTime));
    put64(buffer + 32, ft64(f.ftLastWriteTime));
    put64(buffer + 40, size);
    put64(buffer + 48, finfo_alloc_size(size));
    put32(buffer + 56, f.dwFileAttributes);
    put32(buffer + 60, (uint32_t)n);
    if (length >= FINFO_DIR_HEAD_BYTES + (uint32_t)n)
        memcpy(buffer + FINFO_DIR_HEAD_BYTES, name, (size_t)n);
    *iosb = KernelIoStatus{0, FINFO_DIR_HEAD_BYTES + (uint32_t)n};
    return 0;
}

static int finfo_is_dot(const wchar_t* n) { return wcscmp(n, L".") == 0 || wcscmp(n, L"..") == 0; }

uint32_t file_dir_query(void* dir, KernelIoStatus* iosb, uint8_t* buffer, uint32_t length, uint32_t cls,
                        const char* mask, uint32_t mask_bytes, int restart)
{
    if (!iosb || !buffer)
        return KSTATUS_INVALID_PARAMETER;
    if (cls != FINFO_DIR_CLASS) {
        *iosb = KernelIoStatus{FSTATUS_INVALID_INFO_CLASS, 0};
        return FSTATUS_INVALID_INFO_CLASS;
    }
    // The head is written whole or not at all.
    if (length < FINFO_DIR_HEAD_BYTES) {
        *iosb = KernelIoStatus{FSTATUS_INFO_LENGTH_MISMATCH, 0};
        return FSTATUS_INFO_LENGTH_MISMATCH;
    }
    finfo_lock();
    DirSearchSlot* slot = nullptr;
    for (DirSearchSlot& s : finfo_slots)
        if (s.search && s.dir == dir) {
            slot = &s;
            break;
        }
    if (!slot)
        for (DirSearchSlot& s : finfo_slots)
            if (!s.search) {
                slot = &s;
                slot->dir = dir;
                slot->active = 0;
                // Claimed: a placeholder keeps it ours until the search opens.
                slot->search = INVALID_HANDLE_VALUE;
                break;
            }
    finfo_unlock();
    if (!slot)
        return FSTATUS_INSUFFICIENT_RESOURCES;

    bool have = false;
    if (!restart && slot->active) {
        have = FindNextFileW(slot->search, &slot->last) != 0;
    } else {
        if (slot->search && slot->search != INVALID_HANDLE_VALUE)
            FindClose(slot->search);
        slot->search = INVALID_HANDLE_VALUE;
        slot->active = 0;
        wchar_t folder[PATH_CHARS];
        if (!file_host_final_path(dir, folder, PATH_CHARS)) {
            finfo_lock();
            finfo_slot_clear(slot);
            finfo_unlock();
            *iosb = KernelIoStatus{KSTATUS_UNSUCCESSFUL, 0};
            return KSTATUS_UNSUCCESSFUL;
        }
        const wchar_t* f = folder;
        if (wcsncmp(f, L"\\\\?\\", 4) == 0)
            f += 4;
        wchar_t pattern[PATH_CHARS + 512];
        if (mask && mask_bytes) {
            wchar_t wmask[512];
            const int n = MultiByteToWideChar(CP_ACP, 0, mask, (int)mask_bytes, wmask, 511);
            wmask[n > 0 ? n : 0] = 0;
            _snwprintf(pattern, sizeof pattern / sizeof pattern[0], L"%ls\\%ls", f, wmask);
        } else {
            _snwprintf(pattern, sizeof pattern / sizeof pattern[0], L"%ls\\*", f);
        }
        pattern[sizeof pattern / sizeof pattern[0] - 1] = 0;
        HANDLE h = FindFirstFileW(pattern, &slot->last);
        if (h == INVALID_HANDLE_VALUE) {
            finfo_lock();
            finfo_slot_clear(slot);
            finfo_unlock();
            *iosb = KernelIoStatus{FSTATUS_NO_MORE_FILES, 0};
            return FSTATUS_NO_MORE_FILES;
        }
        slot->search = h;
        slot->active = 1;
        have = true;
    }
    while (have && finfo_is_dot(slot->last.cFileName))
        have = FindNextFileW(slot->search, &slot->last) != 0;
    if (!have) {
        finfo_lock();
        finfo_slot_clear(slot);
        finfo_unlock();
        *iosb = KernelIoStatus{FSTATUS_NO_MORE_FILES, 0};
        return FSTATUS_NO_MORE_FILES;
    }
    return finfo_dir_entry(slot->last, iosb, buffer, length);
}

uint32_t file_full_attributes(const KernelObjectAttributes* attributes, uint8_t* buffer)
{
    if (!buffer)
        return KSTATUS_INVALID_PARAMETER;
    wchar_t path[PATH_CHARS];
    if (!file_host_path(attributes, path, PATH_CHARS))
        return KSTATUS_OBJECT_PATH_NOT_FOUND;
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &d)) {
        const DWORD e = GetLastError();
        return (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) ? (uint32_t)KSTATUS_OBJECT_NAME_NOT_FOUND
                                                                        : (uint32_t)KSTATUS_UNSUCCESSFUL;
    }
    const uint64_t size = ((uint64_t)d.nFileSizeHigh << 32) | d.nFileSizeLow;
    finfo_network_open(buffer, d.ftCreationTime, d.ftLastAccessTime, d.ftLastWriteTime, size, d.dwFileAttributes);
    return 0;
}
