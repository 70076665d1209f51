// The system library's files over the kernel's file exports: open, read
// and write (plain and overlapped), size and position, times, close,
// delete, copy, directory searches and the volume's free space.
#include <cstdio>
#include <mutex>

#include "title/sdk/sdk_common.h"
#include "title/sdk/xapi.h"
#include "title/sdk/xapi_internal.h"

#define TITLE_SDK_XAPI_FILE_FUNCTIONS(FN)          \
    FN(sdk_xapi_create_file, STDCALL, 7)           \
    FN(sdk_xapi_get_file_size, STDCALL, 2)         \
    FN(sdk_xapi_read_file, STDCALL, 5)             \
    FN(sdk_xapi_set_file_pointer, STDCALL, 4)      \
    FN(sdk_xapi_get_overlapped_result, STDCALL, 4) \
    FN(sdk_xapi_close_handle, STDCALL, 1)          \
    FN(sdk_xapi_find_first, STDCALL, 2)            \
    FN(sdk_xapi_find_next, STDCALL, 2)             \
    FN(sdk_xapi_save_find_first, STDCALL, 2)       \
    FN(sdk_xapi_save_find_next, STDCALL, 2)        \
    FN(sdk_xapi_delete_file, STDCALL, 1)           \
    FN(sdk_xapi_copy_file, STDCALL, 3)             \
    FN(sdk_xapi_get_file_time, STDCALL, 4)         \
    FN(sdk_xapi_get_disk_free_space, STDCALL, 4)   \
    FN(sdk_xapi_get_cluster_size, STDCALL, 1)

enum : uint32_t {
    // Access, share and option words of the kernel's open.
    XAPI_SYNCHRONIZE = 0x00100000,
    XAPI_READ_ATTRIBUTES = 0x80,
    XAPI_LIST_DIRECTORY = 0x1,
    XAPI_GENERIC_READ = 0x80000000,
    XAPI_GENERIC_WRITE = 0x40000000,
    XAPI_SHARE_READ_WRITE = 3,
    XAPI_OPT_DIRECTORY = 0x1,
    XAPI_OPT_SEQUENTIAL = 0x4,
    XAPI_OPT_SYNC = 0x20,
    XAPI_OPT_NON_DIRECTORY = 0x40,
    XAPI_OPT_RANDOM = 0x800,
    XAPI_ATTRIBUTE_NORMAL = 0x80,
    // The library's flags.
    XAPI_FLAG_OVERLAPPED = 0x40000000,
    XAPI_FLAG_RANDOM = 0x10000000,
    XAPI_FLAG_SEQUENTIAL = 0x08000000,
    // Information classes and records.
    XAPI_INFO_BASIC = 4,
    XAPI_INFO_STANDARD = 5,
    XAPI_INFO_POSITION = 14,
    XAPI_INFO_RENAME = 10,
    XAPI_BASIC_BYTES = 40,
    XAPI_STANDARD_BYTES = 24,
    XAPI_STANDARD_END = 8,
    XAPI_RENAME_BYTES = 16,
    XAPI_VOLUME_SIZE = 3,
    XAPI_VOLUME_BYTES = 24,
    XAPI_DIR_CLASS = 1,
    XAPI_DIR_HEAD = 64,
    XAPI_DIR_BUFFER = XAPI_DIR_HEAD + 256,
    XAPI_DIR_CREATION = 8,
    XAPI_DIR_END = 40,
    XAPI_DIR_ATTRIBUTES = 56,
    XAPI_DIR_NAME_BYTES = 60,
    XAPI_COPY_CHUNK = 0x10000,
    XAPI_ERROR_NEGATIVE_SEEK = 131,
    XAPI_NT_OPEN_IF_DISPOSITION = 3,
    XAPI_NT_OVERWRITE_IF = 5,
    XAPI_DELETE = 0x00010000,
};

static const char XAPI_BESIDE_SUFFIX[] = ".new";

// The library's creation dispositions 1-5 onto the kernel's.
static const uint32_t xapi_dispositions[6] = {0xFFFFFFFF, 2, 5, 1, 3, 4};

uint32_t xapi_nt_open(const char* path, uint32_t access, uint32_t share, uint32_t nt_disposition, uint32_t options)
{
    XapiScratch s(16 + XAPI_ATTRIBUTES_ROOM);
    const guest_addr oa = xapi_put_attributes(s.at(16), path);
    const uint32_t status =
        sdk_kernel_call(XAPI_K_NT_CREATE_FILE, {s.at(0), access | XAPI_SYNCHRONIZE, oa, s.at(8), 0,
                                                XAPI_ATTRIBUTE_NORMAL, share, nt_disposition, options});
    if (!xapi_status_ok(status)) {
        xapi_set_error_from_status(status);
        return XAPI_INVALID_HANDLE;
    }
    return guest_ld32(s.at(0));
}

uint32_t xapi_nt_rename(uint32_t handle, const char* plain_name)
{
    XapiScratch s(8 + XAPI_RENAME_BYTES + XAPI_PATH_MAX);
    const guest_addr info = s.at(8);
    guest_st8(info, 1); // replace a file of that name
    guest_st32(info + 4, 0);
    xapi_put_string(info + 8, info + XAPI_RENAME_BYTES, plain_name);
    return sdk_kernel_call(XAPI_K_NT_SET_INFORMATION_FILE,
                           {handle, s.at(0), info, XAPI_RENAME_BYTES, XAPI_INFO_RENAME});
}

uint32_t xapi_create_file(guest_addr path, uint32_t access, uint32_t share, uint32_t disposition, uint32_t flags)
{
    char text[XAPI_PATH_MAX];
    if (!xapi_read_string(path, text, sizeof text)) {
        xapi_set_last_error(path ? XAPI_ERROR_FILENAME_TOO_LONG : XAPI_ERROR_PATH_NOT_FOUND);
        return XAPI_INVALID_HANDLE;
    }
    if (disposition == 0 || disposition > 5) {
        xapi_set_last_error(XAPI_ERROR_INVALID_PARAMETER);
        return XAPI_INVALID_HANDLE;
    }
    uint32_t options = XAPI_OPT_NON_DIRECTORY;
    if (!(flags & XAPI_FLAG_OVERLAPPED))
        options |= XAPI_OPT_SYNC;
    if (flags & XAPI_FLAG_SEQUENTIAL)
        options |= XAPI_OPT_SEQUENTIAL;
    if (flags & XAPI_FLAG_RANDOM)
        options |= XAPI_OPT_RANDOM;
    // No-buffering is dropped: the host's cache serves reads of any size.
    return xapi_nt_open(text, access | XAPI_READ_ATTRIBUTES, share, xapi_dispositions[disposition], options);
}

// Read and write share one shape: the overlapped record holds the status
// words and the offset, and its event is signalled at completion.
static bool xapi_transfer(uint32_t ordinal, uint32_t handle, guest_addr buffer, uint32_t length, guest_addr count_out,
                          guest_addr overlapped)
{
    if (count_out)
        guest_st32(count_out, 0);
    if (overlapped) {
        const uint32_t event = guest_ld32(overlapped + XAPI_OV_EVENT);
        guest_st32(overlapped + XAPI_OV_STATUS, XAPI_STATUS_PENDING);
        const uint32_t status =
            sdk_kernel_call(ordinal, {handle, event, 0, 0, overlapped, buffer, length, overlapped + XAPI_OV_OFFSET});
        if (status == XAPI_STATUS_PENDING) {
            xapi_set_last_error(XAPI_ERROR_IO_PENDING);
            return false;
        }
        if (!xapi_status_ok(status)) {
            if (status == XAPI_STATUS_END_OF_FILE)
                xapi_set_last_error(XAPI_ERROR_HANDLE_EOF);
            else
                xapi_set_error_from_status(status);
            return false;
        }
        if (count_out)
            guest_st32(count_out, guest_ld32(overlapped + XAPI_OV_INFORMATION));
        return true;
    }
    XapiScratch s(8);
    const uint32_t status = sdk_kernel_call(ordinal, {handle, 0, 0, 0, s.at(0), buffer, length, 0});
    // Reading at the end of a file is a success that read nothing.
    if (status == XAPI_STATUS_END_OF_FILE && ordinal == XAPI_K_NT_READ_FILE)
        return true;
    if (!xapi_status_ok(status)) {
        xapi_set_error_from_status(status);
        return false;
    }
    if (count_out)
        guest_st32(count_out, guest_ld32(s.at(4)));
    return true;
}

bool xapi_read_file(uint32_t handle, guest_addr buffer, uint32_t length, guest_addr count_out, guest_addr overlapped)
{
    return xapi_transfer(XAPI_K_NT_READ_FILE, handle, buffer, length, count_out, overlapped);
}

bool xapi_write_file(uint32_t handle, guest_addr buffer, uint32_t length, guest_addr count_out, guest_addr overlapped)
{
    return xapi_transfer(XAPI_K_NT_WRITE_FILE, handle, buffer, length, count_out, overlapped);
}

GUEST_FUNCTION(sdk_xapi_create_file)
{
    const guest_addr path = guest_arg32(0);
    const uint32_t access = guest_arg32(1), share = guest_arg32(2), disposition = guest_arg32(4),
                   flags = guest_arg32(5);
    guest_cpu()->eax = xapi_create_file(path, access, share, disposition, flags);
}

GUEST_FUNCTION(sdk_xapi_read_file)
{
    const uint32_t handle = guest_arg32(0), length = guest_arg32(2);
    const guest_addr buffer = guest_arg32(1), count_out = guest_arg32(3), overlapped = guest_arg32(4);
    guest_cpu()->eax = xapi_read_file(handle, buffer, length, count_out, overlapped);
}

static bool xapi_query(uint32_t handle, uint32_t cls, guest_addr buffer, uint32_t length)
{
    XapiScratch s(8);
    const uint32_t status = sdk_kernel_call(XAPI_K_NT_QUERY_INFORMATION_FILE, {handle, s.at(0), buffer, length, cls});
    if (!xapi_status_ok(status))
        xapi_set_error_from_status(status);
    return xapi_status_ok(status);
}

GUEST_FUNCTION(sdk_xapi_get_file_size)
{
    const uint32_t handle = guest_arg32(0);
    const guest_addr high_out = guest_arg32(1);
    XapiScratch s(XAPI_STANDARD_BYTES);
    if (!xapi_query(handle, XAPI_INFO_STANDARD, s.at(0), XAPI_STANDARD_BYTES)) {
        guest_cpu()->eax = 0xFFFFFFFF;
        return;
    }
    const uint64_t size = guest_ld64(s.at(XAPI_STANDARD_END));
    if (high_out)
        guest_st32(high_out, (uint32_t)(size >> 32));
    guest_cpu()->eax = (uint32_t)size;
}

GUEST_FUNCTION(sdk_xapi_set_file_pointer)
{
    const uint32_t handle = guest_arg32(0), distance = guest_arg32(1), method = guest_arg32(3);
    const guest_addr high = guest_arg32(2);
    GuestCpuState* c = guest_cpu();
    XapiScratch s(32);
    int64_t base = 0;
    if (method == 1 && xapi_query(handle, XAPI_INFO_POSITION, s.at(8), 8))
        base = (int64_t)guest_ld64(s.at(8));
    else if (method == 2 && xapi_query(handle, XAPI_INFO_STANDARD, s.at(8), XAPI_STANDARD_BYTES))
        base = (int64_t)guest_ld64(s.at(8 + XAPI_STANDARD_END));
    else if (method > 2) {
        xapi_set_last_error(XAPI_ERROR_INVALID_PARAMETER);
        c->eax = 0xFFFFFFFF;
        return;
    }
    const int64_t move = high ? (int64_t)((uint64_t)guest_ld32(high) << 32 | distance) : (int64_t)(int32_t)distance;
    const int64_t target = base + move;
    if (target < 0) {
        xapi_set_last_error(XAPI_ERROR_NEGATIVE_SEEK);
        c->eax = 0xFFFFFFFF;
        return;
    }
    guest_st64(s.at(8), (uint64_t)target);
    const uint32_t status =
        sdk_kernel_call(XAPI_K_NT_SET_INFORMATION_FILE, {handle, s.at(0), s.at(8), 8, XAPI_INFO_POSITION});
    if (!xapi_status_ok(status)) {
        xapi_set_error_from_status(status);
        c->eax = 0xFFFFFFFF;
        return;
    }
    if (high)
        guest_st32(high, (uint32_t)((uint64_t)target >> 32));
    c->eax = (uint32_t)target;
}

enum : uint32_t {
    XAPI_OVERLAPPED_WAITS = 100000
};

GUEST_FUNCTION(sdk_xapi_get_overlapped_result)
{
    const uint32_t handle = guest_arg32(0), wait = guest_arg32(3);
    const guest_addr overlapped = guest_arg32(1), count_out = guest_arg32(2);
    GuestCpuState* c = guest_cpu();
    if (!overlapped) {
        xapi_set_last_error(XAPI_ERROR_INVALID_PARAMETER);
        c->eax = 0;
        return;
    }
    uint32_t status = guest_ld32(overlapped + XAPI_OV_STATUS);
    for (uint32_t i = 0; status == XAPI_STATUS_PENDING && wait && i < XAPI_OVERLAPPED_WAITS; i++) {
        const uint32_t event = guest_ld32(overlapped + XAPI_OV_EVENT);
        sdk_kernel_call(XAPI_K_NT_WAIT_ONE, {event ? event : handle, 1, 0, 0});
        status = guest_ld32(overlapped + XAPI_OV_STATUS);
    }
    if (status == XAPI_STATUS_PENDING) {
        xapi_set_last_error(XAPI_ERROR_IO_INCOMPLETE);
        c->eax = 0;
        return;
    }
    if (count_out)
        guest_st32(count_out, guest_ld32(overlapped + XAPI_OV_INFORMATION));
    if (!xapi_status_ok(status)) {
        if (status == XAPI_STATUS_END_OF_FILE)
            xapi_set_last_error(XAPI_ERROR_HANDLE_EOF);
        else
            xapi_set_error_from_status(status);
        c->eax = 0;
        return;
    }
    c->eax = 1;
}

// ---- Directory searches -----------------------------------------------------------------------

// A search is the kernel's handle of the open folder; the library only
// remembers which handles are searches.
static std::mutex xapi_find_lock;
static uint32_t xapi_searches[XAPI_FIND_SEARCHES];

static bool xapi_search_take(uint32_t handle, bool add)
{
    std::lock_guard<std::mutex> hold(xapi_find_lock);
    for (uint32_t& h : xapi_searches)
        if (add ? h == 0 : h == handle) {
            h = add ? handle : 0;
            return true;
        }
    return false;
}

// Fills the library's record from the next directory entry; the kernel's
// status otherwise.
static uint32_t xapi_find_fill(uint32_t dir, const char* mask, guest_addr record)
{
    XapiScratch s(8 + XAPI_DIR_BUFFER + XAPI_STRING_BYTES + XAPI_PATH_MAX);
    const guest_addr iosb = s.at(0), buffer = s.at(8), str = s.at(8 + XAPI_DIR_BUFFER);
    if (mask)
        xapi_put_string(str, str + XAPI_STRING_BYTES, mask);
    const uint32_t status =
        sdk_kernel_call(XAPI_K_NT_QUERY_DIRECTORY,
                        {dir, 0, 0, 0, iosb, buffer, XAPI_DIR_BUFFER, XAPI_DIR_CLASS, mask ? str : 0, mask ? 1u : 0u});
    if (!xapi_status_ok(status) || status == XAPI_STATUS_NO_MORE_FILES)
        return status ? status : 1;
    guest_fill(record, 0, XAPI_FIND_RECORD_BYTES);
    guest_st32(record + XAPI_FIND_ATTRIBUTES, guest_ld32(buffer + XAPI_DIR_ATTRIBUTES));
    guest_copy(record + XAPI_FIND_CREATION, buffer + XAPI_DIR_CREATION, 24); // creation, access, write
    const uint64_t size = guest_ld64(buffer + XAPI_DIR_END);
    guest_st32(record + XAPI_FIND_SIZE_HIGH, (uint32_t)(size >> 32));
    guest_st32(record + XAPI_FIND_SIZE_LOW, (uint32_t)size);
    uint32_t n = guest_ld32(buffer + XAPI_DIR_NAME_BYTES);
    if (n > XAPI_DIR_BUFFER - XAPI_DIR_HEAD)
        n = XAPI_DIR_BUFFER - XAPI_DIR_HEAD;
    if (n > XAPI_FIND_NAME_BYTES - 1)
        n = XAPI_FIND_NAME_BYTES - 1;
    guest_copy(record + XAPI_FIND_NAME, buffer + XAPI_DIR_HEAD, n);
    return 0;
}

uint32_t xapi_find_first(guest_addr pattern, guest_addr record)
{
    char text[XAPI_PATH_MAX];
    if (!record || !xapi_read_string(pattern, text, sizeof text)) {
        xapi_set_last_error(pattern ? XAPI_ERROR_FILENAME_TOO_LONG : XAPI_ERROR_PATH_NOT_FOUND);
        return XAPI_INVALID_HANDLE;
    }
    // "folder\mask": the folder keeps its backslash only when it is a root.
    char* cut = strrchr(text, '\\');
    const char* mask = "*";
    if (cut) {
        mask = cut[1] ? cut + 1 : "*";
        if (cut > text && cut[-1] == ':')
            cut[1] = 0;
        else
            cut[0] = 0;
    }
    char folder[XAPI_PATH_MAX], mask_copy[XAPI_PATH_MAX];
    strcpy(mask_copy, mask);
    strcpy(folder, text);
    const uint32_t dir =
        xapi_nt_open(folder, XAPI_LIST_DIRECTORY, XAPI_SHARE_READ_WRITE, 1, XAPI_OPT_DIRECTORY | XAPI_OPT_SYNC);
    if (dir == XAPI_INVALID_HANDLE)
        return XAPI_INVALID_HANDLE;
    const uint32_t status = xapi_find_fill(dir, mask_copy, record);
    if (status != 0 || !xapi_search_take(dir, true)) {
        sdk_kernel_call(XAPI_K_NT_CLOSE, {dir});
        xapi_set_last_error(status ? XAPI_ERROR_FILE_NOT_FOUND : XAPI_ERROR_NOT_ENOUGH_MEMORY);
        return XAPI_INVALID_HANDLE;
    }
    return dir;
}

bool xapi_find_next(uint32_t handle, guest_addr record)
{
    bool known;
    {
        std::lock_guard<std::mutex> hold(xapi_find_lock);
        known = false;
        for (const uint32_t h : xapi_searches)
            known = known || (h == handle && h != 0);
    }
    if (!known || !record) {
        xapi_set_last_error(XAPI_ERROR_INVALID_HANDLE);
        return false;
    }
    if (xapi_find_fill(handle, nullptr, record) != 0) {
        xapi_set_last_error(XAPI_ERROR_NO_MORE_FILES);
        return false;
    }
    return true;
}

bool xapi_find_close(uint32_t handle)
{
    if (handle == 0 || !xapi_search_take(handle, false))
        return false;
    sdk_kernel_call(XAPI_K_NT_CLOSE, {handle});
    return true;
}

bool xapi_close_handle(uint32_t handle)
{
    if (xapi_find_close(handle))
        return true;
    const uint32_t status = sdk_kernel_call(XAPI_K_NT_CLOSE, {handle});
    if (!xapi_status_ok(status))
        xapi_set_error_from_status(status);
    return xapi_status_ok(status);
}

void xapi_files_reset_for_test()
{
    std::lock_guard<std::mutex> hold(xapi_find_lock);
    for (uint32_t& h : xapi_searches)
        h = 0;
}

GUEST_FUNCTION(sdk_xapi_close_handle) { guest_cpu()->eax = xapi_close_handle(guest_arg32(0)); }
GUEST_FUNCTION(sdk_xapi_find_first) { guest_cpu()->eax = xapi_find_first(guest_arg32(0), guest_arg32(1)); }
GUEST_FUNCTION(sdk_xapi_find_next) { guest_cpu()->eax = xapi_find_next(guest_arg32(0), guest_arg32(1)); }
GUEST_FUNCTION(sdk_xapi_save_find_first) { guest_cpu()->eax = xapi_find_first(guest_arg32(0), guest_arg32(1)); }
GUEST_FUNCTION(sdk_xapi_save_find_next) { guest_cpu()->eax = xapi_find_next(guest_arg32(0), guest_arg32(1)); }

// ---- Delete, copy, times, volume ---------------------------------------------------------------

bool xapi_delete_file(guest_addr path)
{
    char text[XAPI_PATH_MAX];
    if (!xapi_read_string(path, text, sizeof text)) {
        xapi_set_last_error(XAPI_ERROR_PATH_NOT_FOUND);
        return false;
    }
    XapiScratch s(XAPI_ATTRIBUTES_ROOM);
    const uint32_t status = sdk_kernel_call(XAPI_K_NT_DELETE_FILE, {xapi_put_attributes(s.at(0), text)});
    if (!xapi_status_ok(status))
        xapi_set_error_from_status(status);
    return xapi_status_ok(status);
}

bool xapi_beside_names(guest_addr path, XapiBesideFile* out)
{
    char text[XAPI_PATH_MAX];
    if (!xapi_read_string(path, text, sizeof text))
        return false;
    const char* name = strrchr(text, '\\');
    if (!name || !name[1])
        return false;
    snprintf(out->temporary, sizeof out->temporary, "%s%s", text, XAPI_BESIDE_SUFFIX);
    snprintf(out->final_name, sizeof out->final_name, "%s", name + 1);
    return strlen(out->temporary) < XAPI_PATH_MAX;
}

uint32_t xapi_beside_open(const XapiBesideFile& file, uint32_t access, uint32_t share)
{
    // Delete access lets the finished file be renamed over the old one.
    return xapi_nt_open(file.temporary, access | XAPI_DELETE | XAPI_READ_ATTRIBUTES, share, XAPI_NT_OVERWRITE_IF,
                        XAPI_OPT_NON_DIRECTORY | XAPI_OPT_SYNC);
}

bool xapi_beside_finish(uint32_t handle, const XapiBesideFile& file, bool keep)
{
    if (keep) {
        const uint32_t status = xapi_nt_rename(handle, file.final_name);
        keep = xapi_status_ok(status);
        if (!keep)
            xapi_set_error_from_status(status);
    }
    const uint32_t error = xapi_last_error();
    const bool closed = xapi_close_handle(handle);
    if (keep)
        return closed;
    XapiScratch s(XAPI_ATTRIBUTES_ROOM + 8);
    sdk_kernel_call(XAPI_K_NT_DELETE_FILE, {xapi_put_attributes(s.at(0), file.temporary)});
    xapi_set_last_error(error ? error : XAPI_ERROR_WRITE_FAULT);
    return false;
}

// A copy that replaces its destination is made beside it, like a save.
bool xapi_copy_file(guest_addr source, guest_addr destination, bool fail_if_exists)
{
    XapiBesideFile beside;
    const bool aside = !fail_if_exists && xapi_beside_names(destination, &beside);
    const uint32_t from = xapi_create_file(source, XAPI_GENERIC_READ, 1, 3, 0);
    if (from == XAPI_INVALID_HANDLE)
        return false;
    const uint32_t to = aside ? xapi_beside_open(beside, XAPI_GENERIC_WRITE, 0)
                              : xapi_create_file(destination, XAPI_GENERIC_WRITE, 0, fail_if_exists ? 1 : 2, 0);
    if (to == XAPI_INVALID_HANDLE) {
        xapi_close_handle(from);
        return false;
    }
    const guest_addr chunk = sdk_heap_alloc(XAPI_COPY_CHUNK, false);
    bool ok = chunk != 0;
    if (!ok)
        xapi_set_last_error(XAPI_ERROR_NOT_ENOUGH_MEMORY);
    {
        XapiScratch s(8);
        while (ok) {
            ok = xapi_read_file(from, chunk, XAPI_COPY_CHUNK, s.at(0), 0);
            const uint32_t got = guest_ld32(s.at(0));
            if (!ok || got == 0)
                break;
            ok = xapi_write_file(to, chunk, got, s.at(4), 0) && guest_ld32(s.at(4)) == got;
            if (!ok && xapi_last_error() == 0)
                xapi_set_last_error(XAPI_ERROR_WRITE_FAULT);
        }
    }
    sdk_heap_free(chunk);
    xapi_close_handle(from);
    if (aside)
        return xapi_beside_finish(to, beside, ok);
    return xapi_close_handle(to) && ok;
}

GUEST_FUNCTION(sdk_xapi_delete_file) { guest_cpu()->eax = xapi_delete_file(guest_arg32(0)); }

GUEST_FUNCTION(sdk_xapi_copy_file)
{
    const guest_addr source = guest_arg32(0), destination = guest_arg32(1);
    const uint32_t fail_if_exists = guest_arg32(2);
    guest_cpu()->eax = xapi_copy_file(source, destination, fail_if_exists != 0);
}

GUEST_FUNCTION(sdk_xapi_get_file_time)
{
    const uint32_t handle = guest_arg32(0);
    const guest_addr outs[3] = {guest_arg32(1), guest_arg32(2), guest_arg32(3)};
    XapiScratch s(XAPI_BASIC_BYTES);
    const bool ok = xapi_query(handle, XAPI_INFO_BASIC, s.at(0), XAPI_BASIC_BYTES);
    if (ok)
        for (uint32_t i = 0; i < 3; i++)
            if (outs[i])
                guest_st64(outs[i], guest_ld64(s.at(8 * i)));
    guest_cpu()->eax = ok;
}

// Volume size in units of sectors per unit times bytes per sector.
static bool xapi_volume(guest_addr root, uint64_t* unit_bytes, uint64_t* total, uint64_t* available)
{
    char text[XAPI_PATH_MAX];
    if (!xapi_read_string(root, text, sizeof text)) {
        xapi_set_last_error(XAPI_ERROR_PATH_NOT_FOUND);
        return false;
    }
    // The console's storage roots always exist; here one is made on first use.
    const uint32_t dir = xapi_nt_open(text, XAPI_LIST_DIRECTORY, XAPI_SHARE_READ_WRITE, XAPI_NT_OPEN_IF_DISPOSITION,
                                      XAPI_OPT_DIRECTORY | XAPI_OPT_SYNC);
    if (dir == XAPI_INVALID_HANDLE)
        return false;
    XapiScratch s(8 + XAPI_VOLUME_BYTES);
    const uint32_t status =
        sdk_kernel_call(XAPI_K_NT_QUERY_VOLUME, {dir, s.at(0), s.at(8), XAPI_VOLUME_BYTES, XAPI_VOLUME_SIZE});
    sdk_kernel_call(XAPI_K_NT_CLOSE, {dir});
    if (!xapi_status_ok(status)) {
        xapi_set_error_from_status(status);
        return false;
    }
    *total = guest_ld64(s.at(8));
    *available = guest_ld64(s.at(16));
    *unit_bytes = (uint64_t)guest_ld32(s.at(24)) * guest_ld32(s.at(28));
    return true;
}

GUEST_FUNCTION(sdk_xapi_get_disk_free_space)
{
    const guest_addr root = guest_arg32(0), available_out = guest_arg32(1), total_out = guest_arg32(2),
                     free_out = guest_arg32(3);
    uint64_t unit = 0, total = 0, available = 0;
    const bool ok = xapi_volume(root, &unit, &total, &available);
    if (ok) {
        if (available_out)
            guest_st64(available_out, available * unit);
        if (total_out)
            guest_st64(total_out, total * unit);
        if (free_out)
            guest_st64(free_out, available * unit);
    }
    guest_cpu()->eax = ok;
}

GUEST_FUNCTION(sdk_xapi_get_cluster_size)
{
    const guest_addr root = guest_arg32(0);
    uint64_t unit = 0, total = 0, available = 0;
    const bool ok = xapi_volume(root, &unit, &total, &available);
    guest_cpu()->eax = ok ? (unit ? (uint32_t)unit : (uint32_t)XAPI_CLUSTER_BYTES) : 0;
}

GUEST_MODULE_LIST(title_sdk_xapi_file_functions, "title/sdk/xapi_file", TITLE_SDK_XAPI_FILE_FUNCTIONS);
