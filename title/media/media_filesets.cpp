// Pre-opened file sets and the directory scan.
#include "title/media/media_filesets.h"

#include "runtime/core/insn_helpers.h"
#include "title/media/media_common.h"
#include "title/media/media_records.h"
#include "title/sdk/sdk_plan.h"
#include "title/sdk/xapi.h"

enum : uint32_t {
    FS_PATH_BYTES = 256, // the hooks' absolute name buffer
    FS_PATH_CHARS = FS_PATH_BYTES - 1,
    SCAN_PATH_CHARS = SCAN_PATH_BYTES - 1,
    FS_POOL_BYTES = MEDIA_FILESETS * MEDIA_FILESET_BYTES,
    FS_HEAP_INITIAL = 0x1000,
    ATTRIBUTE_DIRECTORY = 0x10,
    INVALID_HANDLE = 0xFFFFFFFF,
    GENERIC_READ_ACCESS = 0x80000000,
    SHARE_READ = 1,
    OPEN_EXISTING_DISPOSITION = 3,
    FLAGS_BUFFERED = 0x10000000,
    FLAGS_UNBUFFERED = 0x60000000,
    MSG_PREFIX_TOO_LONG = 0x2D868C,
    MSG_HEAP_FAILED = 0x2D8620,
    MSG_ALLOC_FAILED = 0x2D85FC,
    MSG_FILE_LEFT_OUT = 0x2D8640,
    MSG_BUFFER_FULL = 0x2D8670,
};

namespace {

int32_t ld_i32(guest_addr a) { return (int32_t)guest_ld32(a); }

uint32_t round4(uint32_t n) { return (n + 3) & ~3u; }

void device_error(guest_addr object, guest_addr message)
{
    guest_call_cdecl(gfn::media_file_device_error, {object, message});
}

// The absolute form of path with one trailing backslash removed, into dst
// (FS_PATH_BYTES); its length.
uint32_t make_prefix(guest_addr dst, guest_addr path)
{
    MediaScratch s(MFS_PATH_BYTES);
    guest_call_cdecl(gfn::media_path_make_full, {s.at(), path});
    uint32_t n = media_text_copy(dst, s.at(), FS_PATH_CHARS);
    if (n > 0 && guest_ld8(dst + n - 1) == '\\')
        guest_st8(dst + --n, 0);
    return n;
}

uint32_t entry_length(guest_addr path, guest_addr set)
{
    const uint32_t full = media_text_length(path, SCAN_PATH_CHARS);
    const int32_t prefix = ld_i32(set + FS_PREFIX_LENGTH);
    const uint32_t rest = prefix >= 0 && (uint32_t)prefix < full ? full - (uint32_t)prefix : 0;
    return FE_TEXT + round4(rest + 1);
}

int32_t prefix_compare(guest_addr a, guest_addr b, int32_t n)
{
    for (int32_t i = 0; i < n; i++) {
        const int32_t d = (int32_t)(guest_ld8(a + (uint32_t)i) & 0xDF) - (int32_t)(guest_ld8(b + (uint32_t)i) & 0xDF);
        if (d != 0)
            return d;
    }
    return 0;
}

guest_addr find(guest_addr name)
{
    MediaScratch s(MFS_PATH_BYTES);
    const guest_addr full = s.at();
    guest_call_cdecl(gfn::media_path_make_full, {full, name});
    const uint32_t length = media_text_length(full, FS_PATH_CHARS);
    for (uint32_t i = 0; i < MEDIA_FILESETS; i++) {
        const guest_addr set = MEDIA_FILESET_POOL + i * MEDIA_FILESET_BYTES;
        if (guest_ld32(set + FS_IN_USE) == 0)
            continue;
        const int32_t prefix = ld_i32(set + FS_PREFIX_LENGTH);
        if (prefix < 0 || (uint32_t)prefix > length || prefix_compare(guest_ld32(set + FS_PREFIX), full, prefix) != 0)
            continue;
        const guest_addr rest = full + (uint32_t)prefix;
        guest_st32(set + FS_CURSOR, guest_ld32(set + FS_FIRST));
        const int32_t count = ld_i32(set + FS_COUNT);
        for (int32_t k = 0; k < count; k++) {
            const guest_addr e = guest_ld32(set + FS_CURSOR);
            const guest_addr next = guest_ld32(e + FE_NEXT);
            guest_st32(set + FS_CURSOR, next ? next : guest_ld32(set + FS_FIRST));
            if (guest_call_stdcall(gfn::sdk_xapi_lstrcmpi, {rest, guest_ld32(e + FE_NAME)}) == 0)
                return e;
        }
    }
    return 0;
}

// ---- directory scan ----

int32_t scan_recurse(guest_addr path, int32_t depth, guest_addr counter)
{
    MediaScratch s(2u * SCAN_PATH_BYTES + (uint32_t)XAPI_FIND_RECORD_BYTES + SCAN_RECORD_BYTES);
    const guest_addr pattern = s.at(0), found = s.at(SCAN_PATH_BYTES), child = found + XAPI_FIND_RECORD_BYTES,
                     record = child + SCAN_PATH_BYTES;
    media_format_args(pattern, SCAN_PATH_BYTES, AUDIO_SCAN_PATTERN_FORMAT, {path});
    const uint32_t search = guest_call_stdcall(gfn::sdk_xapi_find_first, {pattern, found});
    if (search == INVALID_HANDLE)
        return 0;
    int32_t result = 0;
    do {
        const guest_addr name = found + XAPI_FIND_NAME;
        media_format_args(child, SCAN_PATH_BYTES, AUDIO_SCAN_CHILD_FORMAT, {path, name});
        if (guest_ld32(found + XAPI_FIND_ATTRIBUTES) & ATTRIBUTE_DIRECTORY) {
            if (depth != 0 && guest_ld8(name) != '.')
                result = scan_recurse(child, depth - 1, counter);
        } else {
            guest_st32(record + SCAN_PATH, child);
            guest_st32(record + SCAN_SIZE_HIGH, guest_ld32(found + XAPI_FIND_SIZE_HIGH));
            guest_st32(record + SCAN_SIZE_LOW, guest_ld32(found + XAPI_FIND_SIZE_LOW));
            if (counter)
                guest_lock_add32(counter, 1);
            // The handlers of this title take the file record first and the
            // registered context second.
            if (const uint32_t handler = guest_ld32(AUDIO_SCAN_HANDLER))
                result =
                    (int32_t)guest_call_indirect(handler, GUEST_CONV_CDECL, {record, guest_ld32(AUDIO_SCAN_CONTEXT)});
        }
    } while (result >= 0 && guest_call_stdcall(gfn::sdk_xapi_find_next, {search, found}) != 0);
    guest_call_stdcall(gfn::sdk_xapi_close_handle, {search});
    return result < 0 ? result : 0;
}

int32_t scan(guest_addr path, int32_t depth, guest_addr counter)
{
    if (counter)
        guest_st32(counter, 0);
    if (!path)
        return -1;
    MediaScratch s(SCAN_PATH_BYTES);
    const uint32_t n = media_text_copy(s.at(), path, SCAN_PATH_CHARS);
    if (n > 0 && guest_ld8(s.at() + n - 1) == '\\')
        guest_st8(s.at() + n - 1, 0);
    return scan_recurse(s.at(), depth, counter);
}

void handler_set(uint32_t routine, uint32_t context)
{
    guest_st32(AUDIO_SCAN_HANDLER, routine);
    guest_st32(AUDIO_SCAN_CONTEXT, context);
}

int32_t measure(guest_addr path, int32_t depth)
{
    MediaScratch s((uint32_t)MEDIA_FILESET_BYTES + (uint32_t)FS_PATH_BYTES);
    const guest_addr set = s.at(0), prefix = s.at(MEDIA_FILESET_BYTES);
    handler_set(gfn::media_fileset_size_add.addr, set);
    const uint32_t length = make_prefix(prefix, path);
    guest_st32(set + FS_PREFIX, prefix);
    guest_st32(set + FS_PREFIX_LENGTH, length);
    guest_st32(set + FS_SIZE, round4(length + 1));
    const int32_t r = scan(prefix, depth, 0);
    return r < 0 ? r : ld_i32(set + FS_SIZE);
}

int32_t buffer_alloc(guest_addr set)
{
    if (guest_ld32(set + FS_OWN_BUFFER) == 1) {
        const uint32_t heap = guest_call_stdcall(gfn::sdk_xapi_heap_create, {0, FS_HEAP_INITIAL, 0});
        if (!heap) {
            device_error(0, MSG_HEAP_FAILED);
            return -1;
        }
        const uint32_t buffer = guest_call_stdcall(gfn::sdk_xapi_heap_alloc, {heap, 0, guest_ld32(set + FS_SIZE)});
        if (!buffer) {
            device_error(0, MSG_ALLOC_FAILED);
            return -1;
        }
        guest_st32(set + FS_HEAP, heap);
        guest_st32(set + FS_BUFFER, buffer);
    }
    guest_fill(guest_ld32(set + FS_BUFFER), 0, guest_ld32(set + FS_SIZE));
    return 0;
}

} // namespace

GUEST_FUNCTION(media_fileset_init)
{
    if (guest_ld32(MEDIA_FILESET_INIT_COUNT) == 0) {
        guest_fill(MEDIA_FILESET_POOL, 0, FS_POOL_BYTES);
        guest_st32(MFS_HANDLE_HOOK, gfn::media_fileset_handle_hook.addr);
        guest_st32(MFS_SIZE_HOOK, gfn::media_fileset_size_hook.addr);
        guest_st32(MFS_OPEN_HOOK, gfn::media_fileset_open_hook.addr);
    }
    guest_lock_add32(MEDIA_FILESET_INIT_COUNT, 1);
}

GUEST_FUNCTION(media_fileset_open)
{
    const guest_addr path = guest_arg32(0), buffer = guest_arg32(2);
    const int32_t depth = (int32_t)guest_arg32(1), size_arg = (int32_t)guest_arg32(3);
    GuestCpuState* c = guest_cpu();
    c->eax = 0;
    guest_addr set = 0;
    for (uint32_t i = 0; i < MEDIA_FILESETS && !set; i++)
        if (guest_ld32(MEDIA_FILESET_POOL + i * MEDIA_FILESET_BYTES + FS_IN_USE) == 0)
            set = MEDIA_FILESET_POOL + i * MEDIA_FILESET_BYTES;
    if (!set)
        return;
    // The record is built afresh; it becomes visible only once complete.
    guest_fill(set, 0, MEDIA_FILESET_BYTES);
    guest_st32(set + FS_DEPTH, (uint32_t)depth);
    int32_t size = size_arg;
    if (buffer) {
        guest_st32(set + FS_BUFFER, buffer);
    } else {
        guest_st32(set + FS_OWN_BUFFER, 1);
        size = measure(path, depth);
    }
    // A failed measuring pass or allocation leaves no buffer to build into.
    if (size < 0) {
        media_report("file set measuring failed; set not built", (uint32_t)size);
        guest_fill(set, 0, MEDIA_FILESET_BYTES);
        return;
    }
    guest_st32(set + FS_SIZE, (uint32_t)size);
    if (buffer_alloc(set) < 0) {
        media_report("file set buffer allocation failed; set not built", (uint32_t)size);
        guest_fill(set, 0, MEDIA_FILESET_BYTES);
        return;
    }
    const guest_addr start = guest_ld32(set + FS_BUFFER);
    MediaScratch s(FS_PATH_BYTES);
    const uint32_t length = make_prefix(s.at(), path);
    guest_st32(set + FS_PREFIX_LENGTH, length);
    guest_st32(set + FS_PREFIX, start);
    const uint32_t used = round4(length + 1);
    if ((int32_t)used > size) {
        device_error(0, MSG_PREFIX_TOO_LONG);
        return;
    }
    media_text_copy(start, s.at(), length);
    guest_st32(set + FS_USED, used);
    guest_st32(set + FS_FIRST, start + used);
    guest_st32(set + FS_CURSOR, start + used);
    handler_set(gfn::media_fileset_entry_add.addr, set);
    scan(start, depth, 0);
    guest_st32(set + FS_CURSOR, guest_ld32(set + FS_FIRST));
    guest_st32(set + FS_IN_USE, 1);
    if (const uint32_t done = guest_ld32(MEDIA_FILESET_DONE_CALLBACK))
        guest_call_indirect(done, GUEST_CONV_CDECL, {set});
    guest_cpu()->eax = set;
}

GUEST_FUNCTION(media_fileset_measure) { guest_cpu()->eax = (uint32_t)measure(guest_arg32(0), (int32_t)guest_arg32(1)); }

GUEST_FUNCTION(media_fileset_buffer_alloc) { guest_cpu()->eax = (uint32_t)buffer_alloc(guest_arg32(0)); }

GUEST_FUNCTION(media_fileset_size_add)
{
    const guest_addr e = guest_arg32(0), set = guest_arg32(1);
    guest_st32(set + FS_SIZE, guest_ld32(set + FS_SIZE) + entry_length(guest_ld32(e + SCAN_PATH), set));
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(media_fileset_entry_add)
{
    const guest_addr e = guest_arg32(0), set = guest_arg32(1);
    const guest_addr path = guest_ld32(e + SCAN_PATH);
    const int32_t size_low = ld_i32(e + SCAN_SIZE_LOW);
    const uint32_t flags = guest_ld32(MFS_BUFFERED_MODE) ? FLAGS_BUFFERED : FLAGS_UNBUFFERED;
    const uint32_t handle = guest_call_stdcall(
        gfn::sdk_xapi_create_file, {path, GENERIC_READ_ACCESS, SHARE_READ, 0, OPEN_EXISTING_DISPOSITION, flags, 0});
    if (const uint32_t callback = guest_ld32(MEDIA_FILESET_FILE_CALLBACK))
        guest_call_indirect(callback, GUEST_CONV_CDECL,
                            {path, (uint32_t)size_low, handle, guest_ld32(MEDIA_FILESET_FILE_CALLBACK + 4)});
    GuestCpuState* c = guest_cpu();
    if (handle == INVALID_HANDLE || size_low < 0) {
        media_format_args(MFS_FILE_MESSAGE, MFS_MESSAGE_BYTES, MSG_FILE_LEFT_OUT, {path});
        device_error(set, MFS_FILE_MESSAGE);
        guest_st32(set + FS_ERROR_FLAG, 1);
        guest_st32(set + FS_ERROR_CODE, FS_LEFT_OUT);
        c = guest_cpu();
        c->eax = 0;
        return;
    }
    const uint32_t length = entry_length(path, set);
    const uint32_t used = guest_ld32(set + FS_USED) + length;
    guest_st32(set + FS_USED, used);
    if ((int32_t)used > ld_i32(set + FS_SIZE)) {
        device_error(set, MSG_BUFFER_FULL);
        guest_st32(set + FS_ERROR_FLAG, 1);
        guest_st32(set + FS_ERROR_CODE, FS_LEFT_OUT);
        c = guest_cpu();
        c->eax = 0xFFFFFFFF;
        return;
    }
    const guest_addr at = guest_ld32(set + FS_CURSOR);
    guest_st32(at + FE_HANDLE, handle);
    guest_st32(at + 4, 0);
    guest_st32(at + FE_SIZE, (uint32_t)size_low);
    guest_st32(at + 0x0C, 0);
    guest_st32(at + FE_NEXT, at + length);
    guest_st32(at + FE_NAME, at + FE_TEXT);
    const uint32_t prefix = guest_ld32(set + FS_PREFIX_LENGTH);
    const uint32_t full = media_text_length(path, SCAN_PATH_CHARS);
    media_text_copy(at + FE_TEXT, path + (prefix < full ? prefix : full), length - FE_TEXT - 1);
    guest_lock_add32(set + FS_COUNT, 1);
    guest_st32(set + FS_CURSOR, at + length);
    c = guest_cpu();
    c->eax = 0;
}

GUEST_FUNCTION(media_fileset_prefix_compare)
{
    guest_cpu()->eax = (uint32_t)prefix_compare(guest_arg32(0), guest_arg32(1), (int32_t)guest_arg32(2));
}

GUEST_FUNCTION(media_fileset_find) { guest_cpu()->eax = find(guest_arg32(0)); }

GUEST_FUNCTION(media_fileset_open_hook)
{
    const guest_addr name = guest_arg32(0), size_out = guest_arg32(1);
    const guest_addr e = find(name);
    if (e && size_out)
        guest_st32(size_out, guest_ld32(e + FE_SIZE));
    guest_cpu()->eax = e ? guest_ld32(e + FE_HANDLE) : 0;
}

GUEST_FUNCTION(media_fileset_handle_hook)
{
    const guest_addr e = find(guest_arg32(0));
    guest_cpu()->eax = e ? guest_ld32(e + FE_HANDLE) : 0;
}

GUEST_FUNCTION(media_fileset_size_hook)
{
    const guest_addr e = find(guest_arg32(0));
    guest_cpu()->eax = e ? guest_ld32(e + FE_SIZE) : 0xFFFFFFFF;
}

GUEST_FUNCTION(audio_dir_scan_handler_set)
{
    handler_set(guest_arg32(0), guest_arg32(1));
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(audio_dir_scan)
{
    guest_cpu()->eax = (uint32_t)scan(guest_arg32(0), (int32_t)guest_arg32(1), guest_arg32(2));
}

GUEST_FUNCTION(audio_dir_scan_recurse)
{
    guest_cpu()->eax = (uint32_t)scan_recurse(guest_arg32(0), (int32_t)guest_arg32(1), guest_arg32(2));
}

GUEST_MODULE_LIST(title_media_fileset_functions, "title/media/filesets", TITLE_MEDIA_FILESET_FUNCTIONS);
