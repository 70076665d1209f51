// The disc file device and its read engine.
#include "title/media/mfs_file.h"

#include <algorithm>
#include <thread>

#include "runtime/core/insn_helpers.h"
#include "title/media/media_common.h"
#include "title/media/media_records.h"
#include "title/sdk/sdk_plan.h"

enum : uint32_t {
    MFS_PATH_CHARS = MFS_PATH_BYTES - 1,
    MFS_ROOT_DIR_CHARS = MFS_PATH_BYTES - 2, // room for the backslash and the terminator
    MFS_FIND_RECORD_BYTES = 320,
    MFS_FIND_SIZE_LOW = 32,
    MFS_TABLE_BYTES = MFS_FILES * MFS_FILE_BYTES,
    MFS_OVERLAPPED_BYTES = 20,
    MFS_SECTOR_ALIGN = 32,
    GENERIC_READ_ACCESS = 0x80000000,
    SHARE_READ = 1,
    OPEN_EXISTING_DISPOSITION = 3,
    FLAGS_BUFFERED = 0x10000000,
    FLAGS_UNBUFFERED = 0x70000000,
    INVALID_HANDLE = 0xFFFFFFFF,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_READ_FAULT = 30,
    ERROR_HANDLE_EOF = 38,
    ERROR_OPERATION_ABORTED = 995,
    ERROR_IO_INCOMPLETE = 996,
    ERROR_IO_PENDING = 997,
    ERROR_INVALID_USER_BUFFER = 1784,
    // Messages (title data).
    MSG_ISSUE_MEMORY = 0x2D7DD0,
    MSG_ISSUE_OTHER = 0x2D7DF4,
    MSG_ISSUE_EOF = 0x2D7E20,
    MSG_ISSUE_REOPEN_SAME = 0x2D7E64,
    MSG_ISSUE_READ_FAULT = 0x2D7E8C,
    MSG_ISSUE_ZERO_BYTES = 0x2D7EB8,
    MSG_POLL_OTHER = 0x2D7D2C,
    MSG_POLL_ABORTED = 0x2D7D58,
    MSG_POLL_EOF = 0x2D7D88,
    MSG_NULL_RECORD = 0x2D7EFC,
    MSG_BAD_COUNT = 0x2D7F14,
    MSG_BAD_BUFFER_ALIGN = 0x2D7F30,
    MSG_BAD_OFFSET = 0x2D7F54,
    MSG_NULL_BUFFER = 0x2D7F74,
    MSG_NEGATIVE_SECTORS = 0x2D7F98,
    MSG_STOP_TIMEOUT = 0x2D7FB8,
    MSG_NULL_RECORD_SECTOR = 0x2D7FE8,
    MSG_SECTOR_REFUSED = 0x2D8000,
    MSG_NULL_RECORD_SET_SECTOR = 0x2D801C,
    MSG_OPEN_OS_FAILED = 0x2D8034,
    MSG_SEARCH_FAILED = 0x2D805C,
    MSG_SIZE_HOOK_FAILED = 0x2D808C,
    MSG_SIZE_NULL_NAME = 0x2D80BC,
    MSG_OPEN_HOOK_FAILED = 0x2D80E8,
    MSG_OPEN_NO_RECORD = 0x2D8114,
    MSG_OPEN_WRITE = 0x2D8144,
    MSG_OPEN_NULL_NAME = 0x2D8168,
};

namespace {

int32_t ld_i32(guest_addr a) { return (int32_t)guest_ld32(a); }

void report(guest_addr record, guest_addr message)
{
    if (const uint32_t routine = guest_ld32(MFS_ERROR_ROUTINE))
        guest_call_indirect(routine, GUEST_CONV_CDECL, {guest_ld32(MFS_ERROR_USER), message, record});
}

void report_formatted(guest_addr format, uint32_t value)
{
    media_format_args(MFS_FILE_MESSAGE, MFS_MESSAGE_BYTES, format, {value});
    report(0, MFS_FILE_MESSAGE);
}

void hook_enter() { guest_call_cdecl(gfn::media_lock_hook_enter, {}); }
void hook_leave() { guest_call_cdecl(gfn::media_lock_hook_leave, {}); }

bool buffered() { return guest_ld32(MFS_BUFFERED_MODE) != 0; }

uint32_t last_error() { return guest_call_stdcall(gfn::sdk_xapi_get_last_error, {}); }

// The lock released completely around a call that can block, then taken
// again to the same depth.
template <typename F> uint32_t unlocked(F f)
{
    const uint32_t levels = guest_call_cdecl(gfn::media_lock_release_all, {});
    const uint32_t r = f();
    guest_call_cdecl(gfn::media_lock_reenter, {levels});
    return r;
}

// Root, drive-relative, complete and relative names; everything cut to the
// 259 characters a path buffer holds.
void build_path(guest_addr dest, guest_addr name)
{
    if (!name) {
        media_text_copy(dest, MFS_FILE_ROOT, MFS_PATH_CHARS);
        return;
    }
    const uint8_t first = guest_ld8(name), second = first ? guest_ld8(name + 1) : 0;
    uint32_t n = 0;
    if (first == '\\') {
        n = media_text_copy(dest, MFS_FILE_ROOT, std::min(2u, media_text_length(MFS_FILE_ROOT, 2)));
    } else if (second == ':') {
        n = 0;
    } else {
        n = media_text_copy(dest, MFS_FILE_ROOT, MFS_PATH_CHARS);
    }
    guest_st8(dest + n, 0);
    if (media_text_length(name, MFS_PATH_BYTES) + n > MFS_PATH_CHARS)
        media_report("file name cut to the 259 characters of a path", name);
    media_text_append(dest, name, MFS_PATH_CHARS);
}

void record_free(guest_addr r)
{
    if (const uint32_t event = guest_ld32(r + MF_EVENT))
        guest_call_stdcall(gfn::sdk_xapi_close_handle, {event});
    guest_fill(r, 0, MFS_FILE_BYTES);
}

void record_init(guest_addr r)
{
    if (const uint32_t event = guest_ld32(r + MF_EVENT))
        guest_call_stdcall(gfn::sdk_xapi_close_handle, {event});
    const int32_t size = ld_i32(r + MF_SIZE);
    guest_st32(r + MF_SECTORS, (uint32_t)(((int64_t)size + MEDIA_SECTOR - 1) / (int64_t)MEDIA_SECTOR));
    guest_st32(r + MF_SECTOR_SIZE, MEDIA_SECTOR);
    for (uint32_t f : {MF_POSITION, MF_BUFFER, MF_REQUEST, MF_TRANSFERRED, MF_ISSUE, MF_IN_FLIGHT})
        guest_st32(r + f, 0);
    guest_st8(r + MF_STATUS, MF_IDLE);
    guest_st8(r + MF_STATE, MF_OPEN);
    guest_fill(r + MF_OVERLAPPED, 0, MFS_OVERLAPPED_BYTES);
    guest_st32(r + MF_EVENT, guest_call_stdcall(gfn::sdk_xapi_create_event, {0, 1, 0, 0}));
}

uint32_t open_os(guest_addr path)
{
    const uint32_t flags = buffered() ? FLAGS_BUFFERED : FLAGS_UNBUFFERED;
    const uint32_t h = unlocked([&] {
        return guest_call_stdcall(gfn::sdk_xapi_create_file,
                                  {path, GENERIC_READ_ACCESS, SHARE_READ, 0, OPEN_EXISTING_DISPOSITION, flags, 0});
    });
    if (h == INVALID_HANDLE) {
        report_formatted(MSG_OPEN_OS_FAILED, path);
        return 0;
    }
    return h;
}

uint32_t size_by_search(guest_addr path)
{
    return unlocked([&]() -> uint32_t {
        MediaScratch s(MFS_FIND_RECORD_BYTES);
        const uint32_t h = guest_call_stdcall(gfn::sdk_xapi_find_first, {path, s.at()});
        if (h == INVALID_HANDLE) {
            report_formatted(MSG_SEARCH_FAILED, path);
            return 0;
        }
        guest_call_stdcall(gfn::sdk_xapi_close_handle, {h});
        return guest_ld32(s.at(MFS_FIND_SIZE_LOW));
    });
}

uint32_t size_of_path(guest_addr path)
{
    if (const uint32_t hook = guest_ld32(MFS_SIZE_HOOK)) {
        const int32_t size = (int32_t)guest_call_indirect(hook, GUEST_CONV_CDECL, {path});
        if (size >= 0)
            return (uint32_t)size;
        report_formatted(MSG_SIZE_HOOK_FAILED, path);
    }
    return size_by_search(path);
}

bool any_busy()
{
    for (uint32_t i = 0; i < MFS_FILES; i++) {
        const guest_addr r = MFS_FILE_TABLE + i * MFS_FILE_BYTES;
        if (guest_ld8(r + MF_STATE) != MF_FREE &&
            ((int8_t)guest_ld8(r + MF_STATUS) == MF_TRANSFERRING || guest_ld32(r + MF_IN_FLIGHT) != 0))
            return true;
    }
    return false;
}

void fail(guest_addr r) { guest_st8(r + MF_STATUS, MF_ERROR); }

void poll_read(guest_addr r)
{
    if (buffered()) {
        guest_st32(r + MF_IN_FLIGHT, guest_ld32(MFS_SYNC_READ_ACTIVE));
        return;
    }
    MediaScratch s(4);
    if (guest_call_stdcall(gfn::sdk_xapi_get_overlapped_result,
                           {guest_ld32(r + MF_HANDLE), r + MF_OVERLAPPED, s.at(), 0}) != 0) {
        guest_st32(r + MF_IN_FLIGHT, 0);
        return;
    }
    const uint32_t error = last_error();
    if (error == ERROR_IO_INCOMPLETE || error == ERROR_IO_PENDING)
        return;
    if (error == ERROR_HANDLE_EOF)
        report(0, MSG_POLL_EOF);
    else if (error == ERROR_OPERATION_ABORTED)
        report(0, MSG_POLL_ABORTED);
    else
        report_formatted(MSG_POLL_OTHER, error);
    // The read has ended with the error: a flag left set would refuse every
    // later request and keep a pending close from finishing.
    hook_enter();
    fail(r);
    guest_st32(r + MF_IN_FLIGHT, 0);
    hook_leave();
}

uint32_t issue_read(guest_addr r)
{
    hook_enter();
    guest_st32(r + MF_ISSUE, 0);
    guest_st32(r + MF_IN_FLIGHT, 1);
    hook_leave();
    guest_st32(MFS_SYNC_READ_ACTIVE, 1);
    const uint32_t bounce = guest_ld32(MFS_BOUNCE_BUFFER);
    const guest_addr dest = bounce ? bounce : guest_ld32(r + MF_BUFFER);
    const uint32_t handle = guest_ld32(r + MF_HANDLE), count = guest_ld32(r + MF_BYTE_COUNT);
    uint32_t ok;
    if (buffered()) {
        MediaScratch s(4);
        guest_call_stdcall(gfn::sdk_xapi_set_file_pointer, {handle, guest_ld32(r + MF_BYTE_OFFSET), 0, 0});
        ok = guest_call_stdcall(gfn::sdk_xapi_read_file, {handle, dest, count, s.at(), 0});
        if (ok && guest_ld32(s.at()) == 0) {
            report(0, MSG_ISSUE_ZERO_BYTES);
            fail(r);
        }
    } else {
        guest_st32(r + MF_OFFSET_LOW, guest_ld32(r + MF_BYTE_OFFSET));
        ok = guest_call_stdcall(gfn::sdk_xapi_read_file, {handle, dest, count, 0, r + MF_OVERLAPPED});
    }
    guest_st32(MFS_SYNC_READ_ACTIVE, 0);
    if (ok == 0) {
        hook_enter();
        const uint32_t error = last_error();
        switch (error) {
        case ERROR_IO_PENDING:
            break;
        case ERROR_HANDLE_EOF:
            report(0, MSG_ISSUE_EOF);
            fail(r);
            break;
        case ERROR_READ_FAULT:
            report(0, MSG_ISSUE_READ_FAULT);
            fail(r);
            break;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_INVALID_USER_BUFFER:
            report(0, MSG_ISSUE_MEMORY);
            guest_st32(r + MF_ISSUE, 1);
            guest_st32(r + MF_IN_FLIGHT, 0);
            break;
        case ERROR_INVALID_HANDLE:
            if (const uint32_t hook = guest_ld32(MFS_OPEN_HOOK)) {
                const uint32_t h = guest_call_indirect(hook, GUEST_CONV_CDECL, {r + MF_PATH, r + MF_SIZE});
                const uint32_t old = guest_ld32(r + MF_HANDLE);
                guest_st32(r + MF_HANDLE, h);
                if (h == old) {
                    report(0, MSG_ISSUE_REOPEN_SAME);
                    fail(r);
                } else {
                    guest_st32(r + MF_ISSUE, 1);
                    guest_st32(r + MF_IN_FLIGHT, 0);
                }
            } else {
                fail(r);
            }
            break;
        default:
            report_formatted(MSG_ISSUE_OTHER, error);
            fail(r);
            break;
        }
        if ((int8_t)guest_ld8(r + MF_STATUS) == MF_ERROR) {
            guest_st32(r + MF_ISSUE, 1);
            guest_st32(r + MF_IN_FLIGHT, 0);
        }
        hook_leave();
    }
    return ok;
}

void finish_close(guest_addr r)
{
    const uint32_t handle = guest_ld32(r + MF_HANDLE);
    if (guest_ld32(r + MF_HOOKED) == 0 && handle != 0)
        unlocked([&] { return guest_call_stdcall(gfn::sdk_xapi_close_handle, {handle}); });
    hook_enter();
    guest_st8(r + MF_STATE, MF_FREE);
    record_free(r);
    hook_leave();
}

void service(guest_addr r)
{
    hook_enter();
    if (guest_ld32(MFS_SERVICE_GUARD) != 0) {
        hook_leave();
        return;
    }
    guest_st32(MFS_SERVICE_GUARD, 1);
    hook_leave();
    if ((int8_t)guest_ld8(r + MF_STATUS) == MF_TRANSFERRING) {
        if (guest_ld32(r + MF_ISSUE) == 1)
            issue_read(r);
        if (guest_ld32(r + MF_IN_FLIGHT) == 1) {
            poll_read(r);
            if ((int8_t)guest_ld8(r + MF_STATUS) != MF_ERROR && guest_ld32(r + MF_IN_FLIGHT) == 0) {
                if (guest_ld8(r + MF_STATE) == MF_CLOSE_PENDING) {
                    finish_close(r);
                } else {
                    hook_enter();
                    const int32_t request = ld_i32(r + MF_REQUEST), sector = ld_i32(r + MF_SECTOR_SIZE);
                    if (const uint32_t bounce = guest_ld32(MFS_BOUNCE_BUFFER))
                        guest_copy(guest_ld32(r + MF_BUFFER), bounce, (uint32_t)(request * sector));
                    guest_st32(r + MF_TRANSFERRED, (uint32_t)(sector * request));
                    guest_lock_add32(r + MF_POSITION, (uint32_t)request);
                    guest_st8(r + MF_STATUS, MF_DONE);
                    hook_leave();
                }
            }
        }
    }
    guest_st32(MFS_SERVICE_GUARD, 0);
}

void wait_1ms()
{
    uint32_t levels = guest_call_cdecl(gfn::media_lock_release_all, {});
    MediaScratch s(16);
    guest_call_stdcall(gfn::sdk_xapi_query_performance_counter, {s.at(0)});
    const int64_t start = (int64_t)guest_ld64(s.at(0));
    for (;;) {
        levels += guest_call_cdecl(gfn::media_lock_release_all, {});
        guest_call_stdcall(gfn::sdk_xapi_query_performance_counter, {s.at(0)});
        guest_call_stdcall(gfn::sdk_xapi_query_performance_frequency, {s.at(8)});
        const int64_t now = (int64_t)guest_ld64(s.at(0)), frequency = (int64_t)guest_ld64(s.at(8));
        if (now <= start || now - start > frequency / 1000)
            break;
        std::this_thread::yield();
    }
    guest_call_cdecl(gfn::media_lock_reenter, {levels});
}

void wait_read(guest_addr r)
{
    for (uint32_t i = 0; i < MFS_STOP_WAIT_POLLS; i++) {
        if (guest_ld32(r + MF_IN_FLIGHT) == 0)
            return;
        poll_read(r);
        wait_1ms();
    }
    report(0, MSG_STOP_TIMEOUT);
    hook_enter();
    guest_st32(r + MF_IN_FLIGHT, 0);
    fail(r);
    hook_leave();
}

void stop(guest_addr r)
{
    if (!r) {
        report(0, MSG_NULL_RECORD);
        return;
    }
    const int8_t status = (int8_t)guest_ld8(r + MF_STATUS);
    if (status == MF_IDLE)
        return;
    if (status == MF_TRANSFERRING) {
        if (guest_ld32(MFS_BOUNCE_BUFFER)) {
            guest_st8(r + MF_STATE, MF_CLOSE_PENDING);
        } else {
            wait_read(r);
            guest_st8(r + MF_STATUS, MF_IDLE);
        }
    }
    guest_st32(r + MF_ISSUE, 0);
}

// The getters with their null-record report.
uint32_t field_or_report(guest_addr r, guest_addr message, uint32_t value)
{
    if (!r) {
        report(0, message);
        return 0;
    }
    return value;
}

} // namespace

GUEST_FUNCTION(mfs_file_device_init)
{
    guest_fill(MFS_FILE_ROOT, 0, MFS_PATH_BYTES);
    guest_fill(MFS_FILE_TABLE, 0, MFS_TABLE_BYTES);
    guest_cpu()->eax = MFS_FILE_INTERFACE;
}

GUEST_FUNCTION(mfs_file_set_root)
{
    const guest_addr dir = guest_arg32(0);
    guest_fill(MFS_FILE_ROOT, 0, MFS_PATH_BYTES);
    if (!dir)
        return;
    const uint32_t n = media_text_length(dir, MFS_PATH_BYTES);
    const bool slash = n > 0 && guest_ld8(dir + n - 1) == '\\';
    // The root with its backslash and terminator must fit its 260 bytes; a
    // longer one would make every path wrong: leave the root empty.
    if (n > MFS_PATH_CHARS || (!slash && n > MFS_ROOT_DIR_CHARS)) {
        media_report("root directory longer than its 260 bytes, not set", dir, n);
        return;
    }
    media_text_copy(MFS_FILE_ROOT, dir, n);
    if (n > 0 && !slash)
        guest_st8(MFS_FILE_ROOT + n, '\\');
}

GUEST_FUNCTION(mfs_file_build_path) { build_path(guest_arg32(0), guest_arg32(1)); }
GUEST_FUNCTION(mfs_file_full_path) { build_path(guest_arg32(0), guest_arg32(1)); }
GUEST_FUNCTION(mfs_file_report) { report(guest_arg32(0), guest_arg32(1)); }

GUEST_FUNCTION(mfs_file_set_error_callback)
{
    guest_st32(MFS_ERROR_ROUTINE, guest_arg32(0));
    guest_st32(MFS_ERROR_USER, guest_arg32(1));
}

GUEST_FUNCTION(mfs_file_find_free)
{
    guest_addr found = 0;
    for (uint32_t i = 0; i < MFS_FILES && !found; i++)
        if (guest_ld8(MFS_FILE_TABLE + i * MFS_FILE_BYTES + MF_STATE) == MF_FREE)
            found = MFS_FILE_TABLE + i * MFS_FILE_BYTES;
    guest_cpu()->eax = found;
}

GUEST_FUNCTION(mfs_file_record_init) { record_init(guest_arg32(0)); }
GUEST_FUNCTION(mfs_file_record_free) { record_free(guest_arg32(0)); }
GUEST_FUNCTION(mfs_file_open_os) { guest_cpu()->eax = open_os(guest_arg32(0)); }
GUEST_FUNCTION(mfs_file_size_by_search) { guest_cpu()->eax = size_by_search(guest_arg32(0)); }
GUEST_FUNCTION(mfs_file_size_of_path) { guest_cpu()->eax = size_of_path(guest_arg32(0)); }

GUEST_FUNCTION(mfs_file_get_size)
{
    const guest_addr name = guest_arg32(0);
    if (!name) {
        report(0, MSG_SIZE_NULL_NAME);
        guest_cpu()->eax = 0;
        return;
    }
    MediaScratch s(MFS_PATH_BYTES);
    build_path(s.at(), name);
    guest_cpu()->eax = size_of_path(s.at());
}

GUEST_FUNCTION(mfs_file_open)
{
    const guest_addr path = guest_arg32(0);
    const uint32_t third = guest_arg32(2);
    guest_cpu()->eax = 0;
    if (!path) {
        report(0, MSG_OPEN_NULL_NAME);
        return;
    }
    if (third) {
        report(0, MSG_OPEN_WRITE);
        return;
    }
    const guest_addr r = guest_call_cdecl(gfn::mfs_file_find_free, {});
    if (!r) {
        report(0, MSG_OPEN_NO_RECORD);
        return;
    }
    MediaScratch s(MFS_PATH_BYTES + 4);
    const guest_addr full = s.at(), size_word = s.at(MFS_PATH_BYTES);
    build_path(full, path);
    media_text_copy(r + MF_PATH, full, MFS_PATH_CHARS);
    uint32_t handle = 0, size = 0;
    if (const uint32_t hook = guest_ld32(MFS_OPEN_HOOK)) {
        guest_st32(size_word, 0);
        handle = guest_call_indirect(hook, GUEST_CONV_CDECL, {full, size_word});
        if (handle) {
            guest_st32(r + MF_HOOKED, 1);
            size = guest_ld32(size_word);
        } else {
            report_formatted(MSG_OPEN_HOOK_FAILED, full);
        }
    }
    if (!handle) {
        handle = open_os(full);
        size = size_of_path(full);
        if (!handle) {
            record_free(r);
            return;
        }
    }
    guest_st32(r + MF_HANDLE, handle);
    guest_st32(r + MF_SIZE, size);
    record_init(r);
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(mfs_file_close)
{
    const guest_addr r = guest_arg32(0);
    if (!r)
        return;
    stop(r);
    if (guest_ld32(r + MF_HOOKED) == 0 && guest_ld32(r + MF_HANDLE) != 0) {
        guest_st8(r + MF_STATE, MF_CLOSE_PENDING);
    } else if (guest_ld8(r + MF_STATE) == MF_OPEN) {
        guest_st8(r + MF_STATE, MF_FREE);
        record_free(r);
    }
}

GUEST_FUNCTION(mfs_file_seek)
{
    const guest_addr r = guest_arg32(0);
    const int32_t sectors = (int32_t)guest_arg32(1);
    const uint32_t origin = guest_arg32(2);
    if (!r) {
        report(0, MSG_NULL_RECORD);
        guest_cpu()->eax = 0;
        return;
    }
    hook_enter();
    const int32_t position = media_seek_position(ld_i32(r + MF_POSITION), ld_i32(r + MF_SECTORS), sectors, origin);
    guest_st32(r + MF_POSITION, (uint32_t)position);
    hook_leave();
    guest_cpu()->eax = (uint32_t)position;
}

GUEST_FUNCTION(mfs_file_tell)
{
    const guest_addr r = guest_arg32(0);
    guest_cpu()->eax = field_or_report(r, MSG_NULL_RECORD, r ? guest_ld32(r + MF_POSITION) : 0);
}

GUEST_FUNCTION(mfs_file_get_status)
{
    const guest_addr r = guest_arg32(0);
    guest_cpu()->eax = field_or_report(r, MSG_NULL_RECORD, r ? (uint32_t)(int32_t)(int8_t)guest_ld8(r + MF_STATUS) : 0);
}

GUEST_FUNCTION(mfs_file_get_sector_size)
{
    const guest_addr r = guest_arg32(0);
    guest_cpu()->eax = field_or_report(r, MSG_NULL_RECORD_SECTOR, r ? guest_ld32(r + MF_SECTOR_SIZE) : 0);
}

GUEST_FUNCTION(mfs_file_get_transferred)
{
    const guest_addr r = guest_arg32(0);
    guest_cpu()->eax = field_or_report(r, MSG_NULL_RECORD, r ? guest_ld32(r + MF_TRANSFERRED) : 0);
}

GUEST_FUNCTION(mfs_file_set_sector_size)
{
    const guest_addr r = guest_arg32(0);
    const int32_t size = (int32_t)guest_arg32(1);
    if (!r) {
        report(0, MSG_NULL_RECORD_SET_SECTOR);
        return;
    }
    const int32_t old = ld_i32(r + MF_SECTOR_SIZE);
    // The conversions divide by the new size; 0 or below is refused too.
    if (old % MFS_SECTOR_ALIGN != 0 || size <= 0) {
        report(0, MSG_SECTOR_REFUSED);
        return;
    }
    const int64_t bytes = (int64_t)ld_i32(r + MF_POSITION) * old;
    guest_st32(r + MF_SECTORS, (uint32_t)(int32_t)(((int64_t)ld_i32(r + MF_SIZE) + size - 1) / size));
    guest_st32(r + MF_POSITION, (uint32_t)(int32_t)(bytes / size));
    guest_st32(r + MF_TRANSFERRED, (uint32_t)(ld_i32(r + MF_REQUEST) * size));
    guest_st32(r + MF_SECTOR_SIZE, (uint32_t)size);
}

GUEST_FUNCTION(mfs_file_set_sector_size_refused) { report(0, MSG_SECTOR_REFUSED); }

GUEST_FUNCTION(mfs_file_request_read)
{
    const guest_addr r = guest_arg32(0), buffer = guest_arg32(2);
    const int32_t sectors = (int32_t)guest_arg32(1);
    GuestCpuState* c = guest_cpu();
    c->eax = 0;
    if (!r) {
        report(0, MSG_NULL_RECORD);
        return;
    }
    if (sectors < 0) {
        report(r, MSG_NEGATIVE_SECTORS);
        return;
    }
    if (!buffer) {
        report(r, MSG_NULL_BUFFER);
        return;
    }
    if (sectors == 0) {
        guest_st8(r + MF_STATUS, MF_DONE);
        return;
    }
    hook_enter();
    if (any_busy()) {
        hook_leave();
        return;
    }
    guest_st32(r + MF_BUFFER, buffer);
    guest_st32(r + MF_TRANSFERRED, 0);
    const int32_t sector = ld_i32(r + MF_SECTOR_SIZE);
    int32_t request = std::min(sectors, ld_i32(r + MF_SECTORS) - ld_i32(r + MF_POSITION));
    request = std::min(request, (int32_t)MEDIA_MAX_SECTORS_PER_READ);
    if (guest_ld32(MFS_BOUNCE_BUFFER)) {
        // A sector size of 0 or below has no bounce capacity: nothing fits.
        request = std::min(request, sector > 0 ? ld_i32(MFS_BOUNCE_SIZE) / sector : 0);
    }
    request = std::max(request, 0);
    guest_st32(r + MF_REQUEST, (uint32_t)request);
    const int32_t count = request * sector;
    if (count == 0) {
        guest_st8(r + MF_STATUS, MF_DONE);
        hook_leave();
        return;
    }
    const int32_t offset = ld_i32(r + MF_POSITION) * sector;
    guest_st32(r + MF_BYTE_OFFSET, (uint32_t)offset);
    guest_st32(r + MF_BYTE_COUNT, (uint32_t)count);
    guest_st8(r + MF_STATUS, MF_TRANSFERRING);
    guest_st32(r + MF_ISSUE, 1);
    guest_st32(r + MF_IN_FLIGHT, 0);
    hook_leave();
    if (!buffered()) {
        if (count < 0 || count % (int32_t)MEDIA_SECTOR != 0) {
            report(0, MSG_BAD_COUNT);
            return;
        }
        if (offset % (int32_t)MEDIA_SECTOR != 0) {
            report(0, MSG_BAD_OFFSET);
            return;
        }
        if (buffer % 4 != 0) {
            report(0, MSG_BAD_BUFFER_ALIGN);
            return;
        }
    }
    c = guest_cpu();
    c->eax = (uint32_t)request;
}

GUEST_FUNCTION(mfs_file_any_busy) { guest_cpu()->eax = any_busy() ? 1 : 0; }
GUEST_FUNCTION(mfs_file_issue_read) { guest_cpu()->eax = issue_read(guest_arg32(0)); }
GUEST_FUNCTION(mfs_file_poll_read) { poll_read(guest_arg32(0)); }
GUEST_FUNCTION(mfs_file_service) { service(guest_arg32(0)); }

GUEST_FUNCTION(mfs_file_exec_server)
{
    for (uint32_t i = 0; i < MFS_FILES; i++) {
        const guest_addr r = MFS_FILE_TABLE + i * MFS_FILE_BYTES;
        const uint8_t state = guest_ld8(r + MF_STATE);
        if (state == MF_OPEN) {
            service(r);
        } else if (state == MF_CLOSE_PENDING) {
            poll_read(r);
            if (guest_ld32(r + MF_IN_FLIGHT) == 0) {
                finish_close(r);
                return;
            }
        }
    }
    if (const uint32_t hook = guest_ld32(MFS_IDLE_HOOK))
        guest_call_indirect(hook, GUEST_CONV_CDECL, {0});
}

GUEST_FUNCTION(mfs_file_stop) { stop(guest_arg32(0)); }
GUEST_FUNCTION(mfs_file_wait_read) { wait_read(guest_arg32(0)); }
GUEST_FUNCTION(mfs_file_wait_1ms) { wait_1ms(); }
GUEST_FUNCTION(mfs_file_finish_close) { finish_close(guest_arg32(0)); }

GUEST_MODULE_LIST(title_mfs_file_functions, "title/media/mfs_file", TITLE_MFS_FILE_FUNCTIONS);
GUEST_MODULE_LIST(title_mfs_file_at_functions, "title/media/mfs_file_entries", TITLE_MFS_FILE_AT_FUNCTIONS);
