// The file device layer.
#include "title/media/media_devices.h"

#include <cstring>
#include <string>

#include "title/media/media_common.h"
#include "title/media/media_records.h"

enum : uint32_t {
    DEVICE_NAME_CHARS = MEDIA_DEVICE_NAME_BYTES - 1, // 11
    DEFAULT_NAME_CHARS = MEDIA_DEFAULT_DEVICE_BYTES - 1,
    PATH_SPLIT_DEVICE = 0,
    PATH_SPLIT_PATH = MEDIA_PATH_BUFFER,
    PATH_SPLIT_BYTES = 2 * MEDIA_PATH_BUFFER,
    CONTROL_PREFIX_QUERY = 100,
    // Messages of the layer (title data).
    MSG_CLOSE_NO_ROUTINE = 0x2D7574,
    MSG_CLOSE_NULL = 0x2D758C,
    MSG_TELL_NO_ROUTINE = 0x2D75A8,
    MSG_TELL_NULL = 0x2D75C0,
    MSG_SEEK_NO_ROUTINE = 0x2D75DC,
    MSG_SEEK_NULL = 0x2D75F4,
    MSG_READ_NO_ROUTINE = 0x2D7610,
    MSG_READ_NULL = 0x2D7628,
    MSG_CANCEL_NO_ROUTINE = 0x2D7644,
    MSG_CANCEL_NULL = 0x2D7660,
    MSG_STATUS_NO_ROUTINE = 0x2D767C,
    MSG_STATUS_NULL = 0x2D7698,
    MSG_DEFAULT_UNKNOWN = 0x2D76BC,
    MSG_DEFAULT_NULL = 0x2D76E4,
    MSG_OPEN_NO_ROUTINE = 0x2D770C,
    MSG_OPEN_FAILED = 0x2D7724,
    MSG_OPEN_NO_DEVICE = 0x2D773C,
    MSG_OPEN_NO_RECORD = 0x2D775C,
    MSG_OPEN_NO_PATH = 0x2D7780,
    MSG_SIZE_NO_ROUTINE = 0x2D77A0,
    MSG_SIZE_NO_DEVICE = 0x2D77C0,
    MSG_SIZE_NO_PATH = 0x2D77E4,
    MSG_SIZE_IN_NO_ROUTINE = 0x2D780C,
    MSG_SIZE_IN_NO_DEVICE = 0x2D782C,
    MSG_SIZE_IN_NO_PATH = 0x2D7854,
    MSG_REGISTER_NOT_ENTERED = 0x2D787C,
    MSG_REGISTER_NO_ROUTINE = 0x2D78A0,
    MSG_REGISTER_NO_NAME = 0x2D78C4,
};

namespace {

guest_addr entry_at(uint32_t i) { return MEDIA_DEVICE_TABLE + i * MEDIA_DEVICE_BYTES; }

void fs_report(guest_addr message)
{
    if (const uint32_t routine = guest_ld32(MEDIA_FS_ERROR_ROUTINE))
        guest_call_indirect(routine, GUEST_CONV_CDECL, {guest_ld32(MEDIA_FS_ERROR_CONTEXT), message, 0});
}

void name_upper(guest_addr text)
{
    for (uint32_t i = 0; i < MEDIA_PATH_BUFFER; i++) {
        const uint8_t ch = guest_ld8(text + i);
        if (ch == 0)
            return;
        if (ch >= 'a' && ch <= 'z')
            guest_st8(text + i, (uint8_t)(ch - 'a' + 'A'));
    }
}

// The first entry whose name agrees with the name in the name's length.
guest_addr device_find(guest_addr name)
{
    const uint32_t n = media_text_length(name, MEDIA_PATH_BUFFER);
    for (uint32_t i = 0; i < MEDIA_DEVICES; i++) {
        const guest_addr e = entry_at(i);
        bool same = n <= MEDIA_DEVICE_NAME_BYTES;
        for (uint32_t k = 0; k < n && same; k++)
            same = guest_ld8(e + 4 + k) == guest_ld8(name + k);
        // A name that is the beginning of a longer one finds it; the entry
        // must still end where a longer name would go on.
        if (same)
            return guest_ld32(e);
    }
    return 0;
}

void path_split(guest_addr device, guest_addr path_buffer, guest_addr path)
{
    if (!path)
        return;
    uint32_t n = 0;
    for (uint8_t ch; n < MEDIA_PATH_SPLIT_MAX && (ch = guest_ld8(path + n)) != 0 && ch != ':'; n++)
        guest_st8(device + n, ch);
    guest_st8(device + n, 0);
    const bool colon = n < MEDIA_PATH_SPLIT_MAX && guest_ld8(path + n) == ':';
    if (!colon && n == MEDIA_PATH_SPLIT_MAX) {
        guest_st8(path_buffer, 0); // all device name, no path part
    } else if (!colon || n == 1) {
        // No device: the whole path (a drive letter included) is the path part.
        guest_st8(device, 0);
        media_text_copy(path_buffer, path, MEDIA_PATH_BUFFER - 1);
    } else {
        uint32_t k = 0;
        for (uint32_t src = n + 1; src < MEDIA_PATH_SPLIT_MAX; src++, k++) {
            const uint8_t ch = guest_ld8(path + src);
            if (ch == 0)
                break;
            guest_st8(path_buffer + k, ch);
        }
        guest_st8(path_buffer + k, 0);
    }
    name_upper(device);
}

void path_prefix(guest_addr name, guest_addr path_buffer)
{
    const guest_addr named = name ? name : MEDIA_DEFAULT_DEVICE;
    const guest_addr iface = device_find(named);
    if (!iface)
        return;
    const uint32_t control = guest_ld32(iface + DEV_CONTROL);
    if (!control || guest_call_indirect(control, GUEST_CONV_CDECL, {0, CONTROL_PREFIX_QUERY, 0, 0}) != 1)
        return;
    media_text_copy(MEDIA_PATH_SCRATCH, path_buffer, MEDIA_PATH_SCRATCH_BYTES - 1);
    media_format_args(path_buffer, MEDIA_PATH_BUFFER, MEDIA_PREFIX_FORMAT, {named, MEDIA_PATH_SCRATCH});
}

guest_addr device_resolve(guest_addr device, guest_addr path_buffer, guest_addr full_path)
{
    if (guest_ld8(device) == 0) {
        if (guest_ld8(MEDIA_DEFAULT_DEVICE) == 0)
            return 0;
        media_text_copy(device, MEDIA_DEFAULT_DEVICE, DEFAULT_NAME_CHARS);
    }
    path_prefix(device, path_buffer);
    if (const guest_addr iface = device_find(device))
        return iface;
    media_text_copy(device, MEDIA_DEFAULT_DEVICE, DEFAULT_NAME_CHARS);
    const guest_addr iface = device_find(device);
    if (!iface || guest_ld8(device) == 0)
        return 0;
    media_text_copy(path_buffer, full_path, MEDIA_PATH_BUFFER - 1);
    return iface;
}

// Splits and resolves path into the scratch; the interface or 0 with the
// message to report.
struct Resolved {
    guest_addr iface;
    guest_addr path_part;
    guest_addr message; // 0 when resolved
};

Resolved resolve(const MediaScratch& s, guest_addr path, guest_addr no_path, guest_addr no_device)
{
    if (!path)
        return {0, 0, no_path};
    const guest_addr device = s.at(PATH_SPLIT_DEVICE), part = s.at(PATH_SPLIT_PATH);
    path_split(device, part, path);
    if (guest_ld8(part) == 0)
        return {0, 0, no_path};
    const guest_addr iface = device_resolve(device, part, path);
    return {iface, part, iface ? 0u : no_device};
}

guest_addr slot_alloc()
{
    for (uint32_t i = 0; i < MEDIA_FILES; i++) {
        const guest_addr f = MEDIA_FILE_TABLE + i * MEDIA_FILE_BYTES;
        if (guest_ld32(f + 4) == 0)
            return f;
    }
    return 0;
}

// The shape of every file operation: file 0 and a missing routine are
// reported and give the error result.
uint32_t file_op(uint32_t slot, guest_addr no_routine, guest_addr null_file, uint32_t error_result,
                 std::initializer_list<uint32_t> rest)
{
    const guest_addr file = guest_arg32(0);
    if (!file) {
        fs_report(null_file);
        return error_result;
    }
    const guest_addr iface = guest_ld32(file);
    const uint32_t routine = iface ? guest_ld32(iface + slot) : 0;
    if (!routine) {
        fs_report(no_routine);
        return error_result;
    }
    uint32_t args[4] = {guest_ld32(file + 4), 0, 0, 0};
    uint32_t n = 1;
    for (uint32_t v : rest)
        args[n++] = v;
    switch (n) {
    case 1:
        return guest_call_indirect(routine, GUEST_CONV_CDECL, {args[0]});
    case 2:
        return guest_call_indirect(routine, GUEST_CONV_CDECL, {args[0], args[1]});
    default:
        return guest_call_indirect(routine, GUEST_CONV_CDECL, {args[0], args[1], args[2]});
    }
}

} // namespace

GUEST_FUNCTION(media_device_register)
{
    const guest_addr name = guest_arg32(0), routine = guest_arg32(1);
    if (!name) {
        fs_report(MSG_REGISTER_NO_NAME);
        return;
    }
    if (!routine) {
        fs_report(MSG_REGISTER_NO_ROUTINE);
        return;
    }
    const uint32_t saved_eax = guest_cpu()->eax;
    guest_cpu()->eax = name;
    const guest_addr iface = guest_call_cdecl(gfn::media_device_add, {routine});
    guest_cpu()->eax = saved_eax;
    if (!iface) {
        fs_report(MSG_REGISTER_NOT_ENTERED);
        return;
    }
    if (const uint32_t set = guest_ld32(iface + DEV_ERROR_CALLBACK))
        guest_call_indirect(set, GUEST_CONV_CDECL, {gfn::media_fs_error_forward.addr, 0});
}

GUEST_FUNCTION(media_device_add)
{
    const guest_addr name = guest_cpu()->eax, routine = guest_arg32(0);
    name_upper(name);
    const guest_addr iface = guest_call_indirect(routine, GUEST_CONV_CDECL, {});
    GuestCpuState* c = guest_cpu();
    if (device_find(name)) {
        c->eax = iface;
        return;
    }
    // Names longer than an entry holds are not entered.
    const uint32_t n = media_text_length(name, MEDIA_DEVICE_NAME_BYTES);
    if (n > DEVICE_NAME_CHARS) {
        media_report("device name longer than 11 characters, not entered", name);
        c->eax = 0;
        return;
    }
    for (uint32_t i = 0; i < MEDIA_DEVICES; i++) {
        const guest_addr e = entry_at(i);
        if (guest_ld8(e + 4) == 0) {
            guest_st32(e, iface);
            media_text_copy(e + 4, name, DEVICE_NAME_CHARS);
            c->eax = iface;
            return;
        }
    }
    c->eax = 0;
}

GUEST_FUNCTION(media_device_find) { guest_cpu()->eax = device_find(guest_arg32(0)); }

GUEST_FUNCTION(media_default_device_set)
{
    const guest_addr name = guest_arg32(0);
    if (!name) {
        fs_report(MSG_DEFAULT_NULL);
        return;
    }
    if (guest_ld8(name) == 0) {
        guest_fill(MEDIA_DEFAULT_DEVICE, 0, MEDIA_DEFAULT_DEVICE_BYTES);
        return;
    }
    name_upper(name);
    if (!device_find(name)) {
        fs_report(MSG_DEFAULT_UNKNOWN);
        return;
    }
    guest_fill(MEDIA_DEFAULT_DEVICE, 0, MEDIA_DEFAULT_DEVICE_BYTES);
    media_text_copy(MEDIA_DEFAULT_DEVICE, name, DEFAULT_NAME_CHARS);
}

GUEST_FUNCTION(media_default_device_copy)
{
    media_text_copy(guest_cpu()->eax, MEDIA_DEFAULT_DEVICE, DEFAULT_NAME_CHARS);
}

GUEST_FUNCTION(media_devices_poll)
{
    for (uint32_t i = 0; i < MEDIA_DEVICES; i++) {
        const guest_addr iface = guest_ld32(entry_at(i));
        if (iface)
            if (const uint32_t poll = guest_ld32(iface + DEV_POLL))
                guest_call_indirect(poll, GUEST_CONV_CDECL, {});
    }
}

GUEST_FUNCTION(media_fs_error_callback_set)
{
    const uint32_t routine = guest_arg32(0), context = guest_arg32(1);
    guest_st32(MEDIA_FS_ERROR_ROUTINE, routine);
    guest_st32(MEDIA_FS_ERROR_CONTEXT, routine ? context : 0);
}

GUEST_FUNCTION(media_fs_error_forward)
{
    const guest_addr message = guest_arg32(1);
    const uint32_t code = guest_arg32(2);
    const uint32_t routine = guest_ld32(MEDIA_FS_ERROR_ROUTINE);
    guest_cpu()->eax =
        routine ? guest_call_indirect(routine, GUEST_CONV_CDECL, {guest_ld32(MEDIA_FS_ERROR_CONTEXT), message, code})
                : 0;
}

GUEST_FUNCTION(media_fs_error_report) { fs_report(guest_arg32(0)); }

GUEST_FUNCTION(media_name_upper) { name_upper(guest_cpu()->edx); }

GUEST_FUNCTION(media_path_split) { path_split(guest_arg32(0), guest_arg32(1), guest_arg32(2)); }

GUEST_FUNCTION(media_device_path_prefix)
{
    const GuestCpuState* c = guest_cpu();
    path_prefix(c->eax, c->esi);
}

GUEST_FUNCTION(media_device_resolve)
{
    const guest_addr device = guest_cpu()->ebx, path_buffer = guest_arg32(0), full = guest_arg32(1);
    guest_cpu()->eax = device_resolve(device, path_buffer, full);
}

GUEST_FUNCTION(media_file_slot_alloc) { guest_cpu()->eax = slot_alloc(); }

GUEST_FUNCTION(media_file_open)
{
    const guest_addr path = guest_arg32(0);
    const uint32_t directory = guest_arg32(1), third = guest_arg32(2);
    GuestCpuState* c = guest_cpu();
    c->eax = 0;
    MediaScratch s(PATH_SPLIT_BYTES);
    if (!path) {
        fs_report(MSG_OPEN_NO_PATH);
        return;
    }
    path_split(s.at(PATH_SPLIT_DEVICE), s.at(PATH_SPLIT_PATH), path);
    if (guest_ld8(s.at(PATH_SPLIT_PATH)) == 0) {
        fs_report(MSG_OPEN_NO_PATH);
        return;
    }
    const guest_addr file = slot_alloc();
    if (!file) {
        fs_report(MSG_OPEN_NO_RECORD);
        return;
    }
    const guest_addr iface = device_resolve(s.at(PATH_SPLIT_DEVICE), s.at(PATH_SPLIT_PATH), path);
    guest_st32(file, iface);
    const uint32_t open = iface ? guest_ld32(iface + DEV_OPEN) : 0;
    if (!iface || !open) {
        fs_report(iface ? MSG_OPEN_NO_ROUTINE : MSG_OPEN_NO_DEVICE);
        guest_st32(file, 0);
        guest_st32(file + 4, 0);
        return;
    }
    const uint32_t handle = guest_call_indirect(open, GUEST_CONV_CDECL, {s.at(PATH_SPLIT_PATH), directory, third});
    guest_st32(file + 4, handle);
    if (!handle) {
        fs_report(MSG_OPEN_FAILED);
        guest_st32(file, 0);
        return;
    }
    guest_cpu()->eax = file;
}

GUEST_FUNCTION(media_file_size)
{
    const guest_addr path = guest_arg32(0);
    MediaScratch s(PATH_SPLIT_BYTES);
    const Resolved r = resolve(s, path, MSG_SIZE_NO_PATH, MSG_SIZE_NO_DEVICE);
    uint32_t size = 0;
    if (r.message) {
        fs_report(r.message);
    } else if (const uint32_t routine = guest_ld32(r.iface + DEV_SIZE)) {
        size = guest_call_indirect(routine, GUEST_CONV_CDECL, {r.path_part});
    } else {
        fs_report(MSG_SIZE_NO_ROUTINE);
    }
    guest_cpu()->eax = size;
}

GUEST_FUNCTION(media_file_size_in)
{
    const guest_addr path = guest_arg32(0);
    const uint32_t directory = guest_arg32(1);
    MediaScratch s(PATH_SPLIT_BYTES);
    const Resolved r = resolve(s, path, MSG_SIZE_IN_NO_PATH, MSG_SIZE_IN_NO_DEVICE);
    uint32_t size = 0;
    if (r.message) {
        fs_report(r.message);
    } else if (const uint32_t routine = guest_ld32(r.iface + DEV_SIZE_IN)) {
        size = guest_call_indirect(routine, GUEST_CONV_CDECL, {r.path_part, directory});
    } else {
        fs_report(MSG_SIZE_IN_NO_ROUTINE);
    }
    guest_cpu()->eax = size;
}

GUEST_FUNCTION(media_file_close)
{
    const guest_addr file = guest_arg32(0);
    if (!file) {
        fs_report(MSG_CLOSE_NULL);
        return;
    }
    const guest_addr iface = guest_ld32(file);
    const uint32_t routine = iface ? guest_ld32(iface + DEV_CLOSE) : 0;
    if (!routine) {
        fs_report(MSG_CLOSE_NO_ROUTINE);
        return;
    }
    guest_call_indirect(routine, GUEST_CONV_CDECL, {guest_ld32(file + 4)});
    guest_st32(file, 0);
    guest_st32(file + 4, 0);
}

GUEST_FUNCTION(media_file_close_null_report)
{
    GuestCpuState* c = guest_cpu();
    const uint32_t routine = c->eax, context = c->ecx;
    const uint32_t saved = guest_ld32(c->esp);
    c->esp += 4;
    guest_call_indirect(routine, GUEST_CONV_CDECL, {context, MSG_CLOSE_NULL, 0});
    guest_cpu()->esi = saved;
}

GUEST_FUNCTION(media_file_seek)
{
    const uint32_t position = guest_arg32(1), origin = guest_arg32(2);
    guest_cpu()->eax = file_op(DEV_SEEK, MSG_SEEK_NO_ROUTINE, MSG_SEEK_NULL, 0, {position, origin});
}

GUEST_FUNCTION(media_file_tell) { guest_cpu()->eax = file_op(DEV_TELL, MSG_TELL_NO_ROUTINE, MSG_TELL_NULL, 0, {}); }

GUEST_FUNCTION(media_file_read)
{
    const uint32_t sectors = guest_arg32(1), buffer = guest_arg32(2);
    guest_cpu()->eax = file_op(DEV_READ, MSG_READ_NO_ROUTINE, MSG_READ_NULL, 0, {sectors, buffer});
}

GUEST_FUNCTION(media_file_cancel)
{
    guest_cpu()->eax = file_op(DEV_CANCEL, MSG_CANCEL_NO_ROUTINE, MSG_CANCEL_NULL, 0, {});
}

GUEST_FUNCTION(media_file_status)
{
    guest_cpu()->eax = file_op(DEV_STATUS, MSG_STATUS_NO_ROUTINE, MSG_STATUS_NULL, DEV_STATUS_ERROR, {});
}

GUEST_MODULE_LIST(title_media_device_functions, "title/media/devices", TITLE_MEDIA_DEVICE_FUNCTIONS);
GUEST_MODULE_LIST(title_media_device_at_functions, "title/media/device_entries", TITLE_MEDIA_DEVICE_AT_FUNCTIONS);
