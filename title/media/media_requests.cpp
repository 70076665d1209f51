// File read requests.
#include "title/media/media_requests.h"

#include <algorithm>

#include "title/media/media_common.h"
#include "title/media/media_records.h"
#include "title/media/media_regions.h"

enum : uint32_t {
    MSG_OPEN_LOAD_FAILED = 0x2D7404,
    MSG_OPEN_STREAM_FAILED = 0x2D7430,
    MSG_OPEN_FILE_FAILED = 0x2D7464,
    REQUEST_TABLE_BYTES = MEDIA_REQUESTS * MEDIA_REQUEST_BYTES,
};

namespace {

int32_t ld_i32(guest_addr a) { return (int32_t)guest_ld32(a); }

int32_t sectors_of(int32_t bytes) { return (int32_t)(((int64_t)bytes + MEDIA_SECTOR - 1) / MEDIA_SECTOR); }

guest_addr record(uint32_t index) { return MEDIA_REQUEST_TABLE + index * MEDIA_REQUEST_BYTES; }

void fill(guest_addr r, uint32_t file, int32_t base, int32_t size, uint32_t ring)
{
    guest_st8(r + RQ_USED, 1);
    guest_st8(r + RQ_STATUS, RQ_IDLE);
    guest_st8(r + RQ_IN_FLIGHT, 0);
    guest_st32(r + RQ_RING, ring);
    guest_st32(r + RQ_FILE, file);
    guest_st32(r + RQ_BASE, (uint32_t)base);
    guest_st32(r + RQ_SIZE, (uint32_t)size);
    guest_st32(r + RQ_START, 0);
    guest_st32(r + RQ_MAX, MEDIA_MAX_SECTORS_PER_READ);
    guest_st32(r + RQ_END, (uint32_t)sectors_of(size));
}

// A partition of the table, bounded to the 40 records whatever the title's
// words say.
guest_addr alloc(uint32_t first, uint32_t count, uint32_t file, int32_t base, int32_t size, uint32_t ring)
{
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t index = first + i;
        if (index >= MEDIA_REQUESTS)
            break;
        if (guest_ld8(record(index) + RQ_USED) == 0) {
            fill(record(index), file, base, size, ring);
            return record(index);
        }
    }
    return 0;
}

guest_addr alloc_stream(uint32_t file, int32_t base, int32_t size, uint32_t ring)
{
    return alloc(guest_ld32(MEDIA_STREAM_PART_FIRST), guest_ld32(MEDIA_STREAM_PART_COUNT), file, base, size, ring);
}

guest_addr alloc_load(uint32_t file, int32_t base, int32_t size, uint32_t ring)
{
    return alloc(guest_ld32(MEDIA_LOAD_PART_FIRST), guest_ld32(MEDIA_LOAD_PART_COUNT), file, base, size, ring);
}

int32_t relative(guest_addr r)
{
    const uint32_t file = guest_ld32(r + RQ_FILE);
    if (!file)
        return 0;
    return (int32_t)guest_call_cdecl(gfn::media_file_tell, {file}) - ld_i32(r + RQ_BASE);
}

void seek_and_tell(guest_addr r)
{
    const uint32_t file = guest_ld32(r + RQ_FILE);
    guest_call_cdecl(gfn::media_file_seek, {file, guest_ld32(r + RQ_BASE), 0});
    guest_call_cdecl(gfn::media_file_tell, {file});
}

uint32_t ring_call(guest_addr ring, uint32_t slot, std::initializer_list<uint32_t> args)
{
    const guest_addr method = guest_ld32(guest_ld32(ring + RING_METHODS) + slot);
    return guest_call_indirect(method, GUEST_CONV_CDECL, args);
}

void give_back(guest_addr r)
{
    const guest_addr ring = guest_ld32(r + RQ_RING);
    ring_call(ring, RING_SLOT_UNGET, {ring, 0, r + RQ_REGION});
}

// A device error: a retry while below the limit, failure at it. A negative
// limit meant retrying for ever, which a device that keeps failing turns
// into a request that never ends: it gets the most retries the count holds,
// then fails with a report.
void count_retry(guest_addr r)
{
    const int32_t limit = ld_i32(MEDIA_RETRY_LIMIT) < 0 ? INT8_MAX : ld_i32(MEDIA_RETRY_LIMIT);
    const int8_t retries = (int8_t)guest_ld8(r + RQ_RETRIES);
    if (retries < limit) {
        guest_st8(r + RQ_RETRIES, (uint8_t)(retries + 1));
        return;
    }
    guest_st8(r + RQ_STATUS, RQ_FAILED);
    if (ld_i32(MEDIA_RETRY_LIMIT) < 0)
        media_report("read failed on every retry; request failed", r, (uint32_t)retries);
}

void step(guest_addr r)
{
    const uint32_t file = guest_ld32(r + RQ_FILE);
    const guest_addr ring = guest_ld32(r + RQ_RING);
    if (guest_ld8(r + RQ_IN_FLIGHT)) {
        const uint32_t status = guest_call_cdecl(gfn::media_file_status, {file});
        if (status == DEV_STATUS_DONE) {
            const int32_t n = ld_i32(r + RQ_SECTORS) * (int32_t)MEDIA_SECTOR;
            MediaScratch s(2 * REGION_BYTES);
            const guest_addr head = s.at(0), tail = s.at(REGION_BYTES);
            media_region_split(r + RQ_REGION, n, head, tail);
            ring_call(ring, RING_SLOT_PUT, {ring, 1, head});
            ring_call(ring, RING_SLOT_UNGET, {ring, 0, tail});
            if (relative(r) == ld_i32(r + RQ_END))
                if (const uint32_t callback = guest_ld32(r + RQ_CALLBACK))
                    guest_call_indirect(callback, GUEST_CONV_CDECL, {guest_ld32(r + RQ_CALLBACK_ARG)});
            guest_st32(r + RQ_DELIVERED, (uint32_t)(ld_i32(r + RQ_DELIVERED) + n));
            guest_st8(r + RQ_IN_FLIGHT, 0);
            if (relative(r) >= sectors_of(ld_i32(r + RQ_SIZE)))
                guest_st8(r + RQ_STATUS, RQ_DONE);
        } else if (status == DEV_STATUS_ERROR) {
            give_back(r);
            count_retry(r);
            guest_st8(r + RQ_IN_FLIGHT, 0);
        } else {
            return;
        }
    }
    if (!ring || guest_ld32(ring + RING_METHODS) == 0) {
        guest_st32(MEDIA_REQUEST_NORING_COUNT, guest_ld32(MEDIA_REQUEST_NORING_COUNT) + 1);
        return;
    }
    if ((int32_t)ring_call(ring, RING_SLOT_COUNT, {ring, 1}) >= ld_i32(r + RQ_HIGH))
        return;
    ring_call(ring, RING_SLOT_TAKE, {ring, 0, guest_ld32(r + RQ_CHUNK), r + RQ_REGION});
    int32_t n = ld_i32(r + RQ_REGION + REGION_LENGTH) / (int32_t)MEDIA_SECTOR;
    n = std::min(n, ld_i32(r + RQ_END) - relative(r));
    n = std::min(n, ld_i32(r + RQ_MAX));
    if (n <= 0) {
        give_back(r);
        return;
    }
    const int32_t started =
        (int32_t)guest_call_cdecl(gfn::media_file_read, {file, (uint32_t)n, guest_ld32(r + RQ_REGION)});
    guest_st32(r + RQ_SECTORS, (uint32_t)started);
    if (started > 0) {
        guest_st8(r + RQ_IN_FLIGHT, 1);
        return;
    }
    give_back(r);
    if (guest_call_cdecl(gfn::media_file_status, {file}) == DEV_STATUS_ERROR)
        count_retry(r);
}

guest_addr open_by_path(bool stream, guest_addr path, uint32_t directory, int32_t base, int32_t sectors, uint32_t ring)
{
    const uint32_t file = guest_call_cdecl(gfn::media_file_open, {path, directory, 0});
    if (!file) {
        guest_call_cdecl(gfn::media_error_with_text, {stream ? MSG_OPEN_STREAM_FAILED : MSG_OPEN_LOAD_FAILED, path});
        return 0;
    }
    const int32_t bytes = (int32_t)((uint32_t)sectors * MEDIA_SECTOR);
    const guest_addr r = stream ? alloc_stream(file, base, bytes, ring) : alloc_load(file, base, bytes, ring);
    if (r)
        seek_and_tell(r);
    return r;
}

guest_addr open_file(bool stream, guest_addr path, uint32_t directory, uint32_t ring)
{
    const int32_t size = (int32_t)(directory ? guest_call_cdecl(gfn::media_file_size_in, {path, directory})
                                             : guest_call_cdecl(gfn::media_file_size, {path}));
    const uint32_t file = guest_call_cdecl(gfn::media_file_open, {path, directory, 0});
    if (!file) {
        guest_call_cdecl(gfn::media_error_with_text, {MSG_OPEN_FILE_FAILED, path});
        return 0;
    }
    const guest_addr r = stream ? alloc_stream(file, 0, size, ring) : alloc_load(file, 0, size, ring);
    if (r)
        seek_and_tell(r);
    return r;
}

void stop(guest_addr r)
{
    guest_st8(r + RQ_STATUS, RQ_IDLE);
    const uint32_t file = guest_ld32(r + RQ_FILE);
    if (guest_ld8(r + RQ_IN_FLIGHT) && file) {
        guest_call_cdecl(gfn::media_file_cancel, {file});
        guest_st8(r + RQ_IN_FLIGHT, 0);
    }
}

} // namespace

GUEST_FUNCTION(media_request_table_clear)
{
    guest_fill(MEDIA_REQUEST_TABLE, 0, REQUEST_TABLE_BYTES);
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(media_request_alloc_stream)
{
    const uint32_t file = guest_arg32(0), ring = guest_arg32(3);
    const int32_t base = (int32_t)guest_arg32(1), size = (int32_t)guest_arg32(2);
    guest_cpu()->eax = alloc_stream(file, base, size, ring);
}

GUEST_FUNCTION(media_request_alloc_load)
{
    const uint32_t file = guest_arg32(0), ring = guest_arg32(3);
    const int32_t base = (int32_t)guest_arg32(1), size = (int32_t)guest_arg32(2);
    guest_cpu()->eax = alloc_load(file, base, size, ring);
}

GUEST_FUNCTION(media_request_alloc_load_fill)
{
    const guest_addr r = guest_cpu()->ecx;
    fill(r, guest_arg32(0), (int32_t)guest_arg32(1), (int32_t)guest_arg32(2), guest_arg32(3));
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(media_request_alloc_load_fill_b)
{
    const GuestCpuState* c = guest_cpu();
    const guest_addr r = c->ecx;
    const uint32_t file = c->edx, size = c->eax;
    fill(r, file, (int32_t)guest_arg32(1), (int32_t)size, guest_arg32(3));
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(media_request_open_stream)
{
    const guest_addr path = guest_arg32(0);
    const uint32_t directory = guest_arg32(1), ring = guest_arg32(4);
    const int32_t base = (int32_t)guest_arg32(2), sectors = (int32_t)guest_arg32(3);
    guest_cpu()->eax = open_by_path(true, path, directory, base, sectors, ring);
}

GUEST_FUNCTION(media_request_open_load)
{
    const guest_addr path = guest_arg32(0);
    const uint32_t directory = guest_arg32(1), ring = guest_arg32(4);
    const int32_t base = (int32_t)guest_arg32(2), sectors = (int32_t)guest_arg32(3);
    guest_cpu()->eax = open_by_path(false, path, directory, base, sectors, ring);
}

GUEST_FUNCTION(media_request_open_stream_file)
{
    const guest_addr path = guest_arg32(0);
    const uint32_t ring = guest_arg32(1);
    guest_cpu()->eax = open_file(true, path, 0, ring);
}

GUEST_FUNCTION(media_request_open_load_file)
{
    const guest_addr path = guest_arg32(0);
    const uint32_t directory = guest_arg32(1), ring = guest_arg32(2);
    guest_cpu()->eax = open_file(false, path, directory, ring);
}

GUEST_FUNCTION(media_request_free)
{
    const guest_addr r = guest_arg32(0);
    if (!r)
        return;
    stop(r);
    if (const uint32_t file = guest_ld32(r + RQ_FILE))
        guest_call_cdecl(gfn::media_file_close, {file});
    guest_fill(r, 0, MEDIA_REQUEST_BYTES);
}

GUEST_FUNCTION(media_request_start)
{
    const guest_addr r = guest_arg32(0);
    guest_st32(r + RQ_DELIVERED, 0);
    if (guest_ld32(r + RQ_SIZE) == 0) {
        guest_st32(r + RQ_START, 0);
        guest_st8(r + RQ_STATUS, RQ_DONE);
    } else {
        guest_st8(r + RQ_STATUS, RQ_READING);
        guest_st32(r + RQ_START, (uint32_t)relative(r));
        guest_st8(r + RQ_RETRIES, 0);
    }
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(media_request_stop) { stop(guest_arg32(0)); }

GUEST_FUNCTION(media_request_step) { step(guest_arg32(0)); }

GUEST_FUNCTION(media_request_service)
{
    for (uint32_t i = 0; i < MEDIA_REQUESTS; i++) {
        const guest_addr r = record(i);
        if (guest_ld8(r + RQ_USED) == 1 && guest_ld8(r + RQ_STATUS) == RQ_READING)
            step(r);
    }
}

GUEST_FUNCTION(media_request_seek)
{
    const guest_addr r = guest_arg32(0);
    const int32_t offset = (int32_t)guest_arg32(1);
    guest_call_cdecl(gfn::media_file_seek, {guest_ld32(r + RQ_FILE), (uint32_t)(ld_i32(r + RQ_BASE) + offset), 0});
    guest_cpu()->eax = (uint32_t)relative(r);
}

GUEST_FUNCTION(media_request_tell) { guest_cpu()->eax = (uint32_t)relative(guest_arg32(0)); }

GUEST_FUNCTION(media_request_progress)
{
    const guest_addr r = guest_arg32(0), result = guest_arg32(1);
    guest_st32(result, (uint32_t)(relative(r) - ld_i32(r + RQ_START)));
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(media_request_base_set)
{
    const guest_addr r = guest_arg32(0);
    const uint32_t base = guest_arg32(1), file = guest_ld32(r + RQ_FILE);
    guest_st32(r + RQ_BASE, base);
    guest_call_cdecl(gfn::media_file_seek, {file, base, 0});
    guest_cpu()->eax = guest_call_cdecl(gfn::media_file_tell, {file});
}

GUEST_FUNCTION(media_request_end_set)
{
    const guest_addr r = guest_arg32(0);
    const int32_t n = (int32_t)guest_arg32(1);
    guest_st32(r + RQ_END, (uint32_t)(n < 0 ? sectors_of(ld_i32(r + RQ_SIZE)) : n));
}

GUEST_FUNCTION(media_request_callback_set)
{
    const guest_addr r = guest_arg32(0);
    guest_st32(r + RQ_CALLBACK, guest_arg32(1));
    guest_st32(r + RQ_CALLBACK_ARG, guest_arg32(2));
}

GUEST_FUNCTION(media_request_levels_set)
{
    const guest_addr r = guest_arg32(0);
    guest_st32(r + RQ_HIGH, guest_arg32(1));
    guest_st32(r + RQ_CHUNK, guest_arg32(2));
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(media_request_max_set)
{
    guest_st32(guest_arg32(0) + RQ_MAX, guest_arg32(1));
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(media_request_ring_set)
{
    const guest_addr r = guest_arg32(0), ring = guest_arg32(1);
    guest_st32(r + RQ_RING, ring);
    const uint32_t free_space = ring_call(ring, RING_SLOT_COUNT, {ring, 0});
    guest_st32(r + RQ_CHUNK, free_space);
    guest_st32(r + RQ_HIGH, free_space);
}

GUEST_FUNCTION(media_request_size_get) { guest_cpu()->eax = guest_ld32(guest_arg32(0) + RQ_SIZE); }

GUEST_FUNCTION(media_request_size_set) { guest_st32(guest_arg32(0) + RQ_SIZE, guest_arg32(1) * MEDIA_SECTOR); }

GUEST_FUNCTION(media_retry_limit_set) { guest_st32(MEDIA_RETRY_LIMIT, guest_arg32(0)); }

GUEST_MODULE_LIST(title_media_request_functions, "title/media/requests", TITLE_MEDIA_REQUEST_FUNCTIONS);
GUEST_MODULE_LIST(title_media_request_at_functions, "title/media/request_entries", TITLE_MEDIA_REQUEST_AT_FUNCTIONS);
