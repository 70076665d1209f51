// The memory file device.
#include "title/media/mfs_mem.h"

#include <algorithm>

#include "runtime/core/insn_helpers.h"
#include "title/media/media_common.h"
#include "title/media/media_records.h"
#include "title/sdk/crt.h"

enum : uint32_t {
    MM_NAME_CHARS = MM_NAME_BYTES - 1,
    MSG_BAD_LENGTH = 0x2D81FC,
    MSG_NO_POINT = 0x2D81C0,
    MSG_NULL_NAME = 0x2D8290,
    MSG_WRITE = 0x2D826C,
    MSG_NO_RECORD = 0x2D823C,
    MSG_SEEK_NULL = 0x2D82B4,
    MSG_TELL_NULL = 0x2D82D0,
    MSG_READ_NULL = 0x2D8330,
    MSG_READ_NEGATIVE = 0x2D8310,
    MSG_READ_NO_BUFFER = 0x2D82EC,
    MSG_NULL_RECORD = 0x2D7EFC,
    MSG_NULL_SECTOR = 0x2D7FE8,
    MSG_NULL_SET_SECTOR = 0x2D801C,
    MFS_MEM_NAME_POINT = 8,
};

namespace {

int32_t ld_i32(guest_addr a) { return (int32_t)guest_ld32(a); }

void report(guest_addr record, guest_addr message)
{
    if (const uint32_t routine = guest_ld32(MFS_MEM_ERROR_ROUTINE))
        guest_call_indirect(routine, GUEST_CONV_CDECL, {guest_ld32(MFS_MEM_ERROR_USER), message, record});
}

void hook_enter() { guest_call_cdecl(gfn::media_lock_hook_enter, {}); }
void hook_leave() { guest_call_cdecl(gfn::media_lock_hook_leave, {}); }

guest_addr parse_name(guest_addr name, guest_addr size_out)
{
    const uint32_t length = media_text_length(name, MM_NAME_BYTES);
    if (length != MFS_MEM_NAME_LENGTH) {
        media_format_args(MFS_MEM_MESSAGE, MFS_MESSAGE_BYTES, MSG_BAD_LENGTH, {name});
        report(0, MFS_MEM_MESSAGE);
    }
    if (guest_ld8(name + MFS_MEM_NAME_POINT) != '.') {
        media_format_args(MFS_MEM_MESSAGE, MFS_MESSAGE_BYTES, MSG_NO_POINT, {name});
        report(0, MFS_MEM_MESSAGE);
    }
    MediaScratch s(4);
    const guest_addr address = crt_strtoul(name, s.at(), 16);
    const guest_addr stop = guest_ld32(s.at());
    uint32_t size = 0;
    if (guest_ld8(stop) != 0)
        size = crt_strtoul(stop + 1, 0, 16);
    if (size_out)
        guest_st32(size_out, size);
    return address;
}

void record_init(guest_addr r)
{
    MediaScratch s(4);
    parse_name(r + MM_NAME, s.at());
    const int32_t size = ld_i32(s.at());
    guest_st32(r + MM_SECTOR_SIZE, MEDIA_SECTOR);
    guest_st32(r + MM_SIZE, (uint32_t)size);
    guest_st32(r + MM_SECTORS, (uint32_t)(int32_t)(((int64_t)size + MEDIA_SECTOR - 1) / (int64_t)MEDIA_SECTOR));
    guest_st8(r + MM_STATE, 1);
    guest_st32(r + MM_POSITION, 0);
    guest_st32(r + MM_REQUEST, 0);
    guest_st32(r + MM_TRANSFERRED, 0);
    guest_st8(r + MM_STATUS, 0);
}

void stop(guest_addr r)
{
    if (!r) {
        report(0, MSG_NULL_RECORD);
        return;
    }
    hook_enter();
    guest_st8(r + MM_STATUS, 0);
    hook_leave();
}

uint32_t field_or_report(guest_addr r, guest_addr message, uint32_t offset, bool byte)
{
    if (!r) {
        report(0, message);
        return 0;
    }
    return byte ? (uint32_t)(int32_t)(int8_t)guest_ld8(r + offset) : guest_ld32(r + offset);
}

} // namespace

GUEST_FUNCTION(mfs_mem_device_init) { guest_cpu()->eax = MFS_MEM_INTERFACE; }

GUEST_FUNCTION(mfs_mem_parse_name) { guest_cpu()->eax = parse_name(guest_arg32(0), guest_arg32(1)); }

GUEST_FUNCTION(mfs_mem_set_error_callback)
{
    guest_st32(MFS_MEM_ERROR_ROUTINE, guest_arg32(0));
    guest_st32(MFS_MEM_ERROR_USER, guest_arg32(1));
}

GUEST_FUNCTION(mfs_mem_get_size)
{
    MediaScratch s(4);
    parse_name(guest_arg32(0), s.at());
    guest_cpu()->eax = guest_ld32(s.at());
}

GUEST_FUNCTION(mfs_mem_find_free)
{
    guest_addr found = 0;
    for (uint32_t i = 0; i < MFS_MEMS && !found; i++)
        if (guest_ld8(MFS_MEM_TABLE + i * MFS_MEM_BYTES + MM_STATE) == 0)
            found = MFS_MEM_TABLE + i * MFS_MEM_BYTES;
    guest_cpu()->eax = found;
}

GUEST_FUNCTION(mfs_mem_record_init) { record_init(guest_arg32(0)); }

GUEST_FUNCTION(mfs_mem_open)
{
    const guest_addr name = guest_arg32(0);
    const uint32_t third = guest_arg32(2);
    guest_cpu()->eax = 0;
    if (!name) {
        report(0, MSG_NULL_NAME);
        return;
    }
    if (third) {
        report(0, MSG_WRITE);
        return;
    }
    const guest_addr r = guest_call_cdecl(gfn::mfs_mem_find_free, {});
    if (!r) {
        report(0, MSG_NO_RECORD);
        return;
    }
    // The record holds 19 characters of a name; a longer one would run into
    // the next fields (a valid name has 17).
    if (media_text_length(name, MM_NAME_BYTES) > MM_NAME_CHARS) {
        media_report("memory file name longer than 19 characters, cut", name);
    }
    guest_fill(r + MM_NAME, 0, MM_NAME_BYTES);
    media_text_copy(r + MM_NAME, name, MM_NAME_CHARS);
    record_init(r);
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(mfs_mem_close)
{
    const guest_addr r = guest_arg32(0);
    if (!r)
        return;
    hook_enter();
    guest_st8(r + MM_STATUS, 0);
    hook_leave();
    if (guest_ld8(r + MM_STATE) == 1)
        guest_fill(r, 0, MFS_MEM_BYTES);
}

GUEST_FUNCTION(mfs_mem_seek)
{
    const guest_addr r = guest_arg32(0);
    const int32_t sectors = (int32_t)guest_arg32(1);
    const uint32_t origin = guest_arg32(2);
    if (!r) {
        report(0, MSG_SEEK_NULL);
        guest_cpu()->eax = 0;
        return;
    }
    hook_enter();
    const int32_t position = media_seek_position(ld_i32(r + MM_POSITION), ld_i32(r + MM_SECTORS), sectors, origin);
    guest_st32(r + MM_POSITION, (uint32_t)position);
    hook_leave();
    guest_cpu()->eax = (uint32_t)position;
}

GUEST_FUNCTION(mfs_mem_tell) { guest_cpu()->eax = field_or_report(guest_arg32(0), MSG_TELL_NULL, MM_POSITION, false); }

GUEST_FUNCTION(mfs_mem_request_read)
{
    const guest_addr r = guest_arg32(0), buffer = guest_arg32(2);
    const int32_t sectors = (int32_t)guest_arg32(1);
    guest_cpu()->eax = 0;
    if (!r) {
        report(0, MSG_READ_NULL);
        return;
    }
    if (sectors < 0) {
        report(r, MSG_READ_NEGATIVE);
        return;
    }
    if (!buffer) {
        report(r, MSG_READ_NO_BUFFER);
        return;
    }
    if (sectors == 0) {
        guest_st8(r + MM_STATUS, 1);
        return;
    }
    hook_enter();
    guest_st32(r + MM_TRANSFERRED, 0);
    const int32_t sector = ld_i32(r + MM_SECTOR_SIZE);
    const int32_t request = std::max(std::min(sectors, ld_i32(r + MM_SECTORS) - ld_i32(r + MM_POSITION)), 0);
    const int32_t count = request * sector, offset = ld_i32(r + MM_POSITION) * sector;
    guest_st32(r + MM_REQUEST, (uint32_t)request);
    if (count <= 0) {
        guest_st8(r + MM_STATUS, 1);
        hook_leave();
        return;
    }
    guest_st32(r + MM_BYTE_OFFSET, (uint32_t)offset);
    guest_st32(r + MM_BYTE_COUNT, (uint32_t)count);
    guest_st8(r + MM_STATUS, 2);
    MediaScratch s(4);
    const guest_addr block = parse_name(r + MM_NAME, s.at());
    const int32_t copy = std::max(std::min(count, ld_i32(s.at()) - offset), 0);
    guest_copy(buffer, block + (uint32_t)offset, (uint32_t)copy);
    guest_fill(buffer + (uint32_t)copy, 0, (uint32_t)(count - copy));
    guest_st32(r + MM_TRANSFERRED, (uint32_t)(sector * request));
    guest_lock_add32(r + MM_POSITION, (uint32_t)request);
    guest_st8(r + MM_STATUS, 1);
    hook_leave();
    guest_cpu()->eax = (uint32_t)request;
}

GUEST_FUNCTION(mfs_mem_stop) { stop(guest_arg32(0)); }

GUEST_FUNCTION(mfs_mem_stop_record)
{
    GuestCpuState* c = guest_cpu();
    const guest_addr r = c->esi;
    const uint32_t saved = guest_ld32(c->esp);
    c->esp += 4;
    stop(r);
    guest_cpu()->esi = saved;
}

GUEST_FUNCTION(mfs_mem_get_status)
{
    guest_cpu()->eax = field_or_report(guest_arg32(0), MSG_NULL_RECORD, MM_STATUS, true);
}

GUEST_FUNCTION(mfs_mem_get_sector_size)
{
    guest_cpu()->eax = field_or_report(guest_arg32(0), MSG_NULL_SECTOR, MM_SECTOR_SIZE, false);
}

GUEST_FUNCTION(mfs_mem_get_transferred)
{
    guest_cpu()->eax = field_or_report(guest_arg32(0), MSG_NULL_RECORD, MM_TRANSFERRED, false);
}

GUEST_FUNCTION(mfs_mem_set_sector_size)
{
    const guest_addr r = guest_arg32(0);
    const int32_t size = (int32_t)guest_arg32(1);
    if (!r) {
        report(0, MSG_NULL_SET_SECTOR);
        return;
    }
    // The conversions divide by the new size: 0 or below is refused.
    if (size <= 0) {
        media_report("memory file sector size of 0 or below refused", r, (uint32_t)size);
        return;
    }
    const int32_t old = ld_i32(r + MM_SECTOR_SIZE);
    guest_st32(r + MM_SECTORS, (uint32_t)(int32_t)(((int64_t)ld_i32(r + MM_SIZE) + size - 1) / size));
    guest_st32(r + MM_POSITION, (uint32_t)(int32_t)((int64_t)ld_i32(r + MM_POSITION) * old / size));
    guest_st32(r + MM_TRANSFERRED, (uint32_t)(ld_i32(r + MM_REQUEST) * size));
    guest_st32(r + MM_SECTOR_SIZE, (uint32_t)size);
}

GUEST_MODULE_LIST(title_mfs_mem_functions, "title/media/mfs_mem", TITLE_MFS_MEM_FUNCTIONS);
GUEST_MODULE_LIST(title_mfs_mem_at_functions, "title/media/mfs_mem_entries", TITLE_MFS_MEM_AT_FUNCTIONS);
