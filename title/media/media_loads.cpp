// Load handles, the trace ring and pack files.
#include "title/media/media_loads.h"

#include <algorithm>

#include "runtime/core/insn_helpers.h"
#include "title/media/media_common.h"
#include "title/media/media_records.h"
#include "title/media/media_threads.h"

enum : uint32_t {
    TRACE_OPEN = 1,
    TRACE_OPEN_FILE = 2,
    TRACE_DESTROY = 3,
    TRACE_START = 4,
    TRACE_STOP = 5,
    TRACE_BEGIN = 0,
    TRACE_END = 1,
    NONE = 0xFFFFFFFF,
    ERR_ARGS = 0xFFFFFFFD, // -3
    ERR_RING = 0xFFFFFFFE, // -2
    ERR_BUSY = 0xFFFFFFFF, // -1
    MSG_OPEN_NULL_NAME = 0x2D6FF4,
    MSG_OPEN_FAILED = 0x2D6FCC,
    MSG_OPEN_FILE_FAILED = 0x2D71EC,
    MSG_START_NULL = 0x2D70A4,
    MSG_START_NEGATIVE = 0x2D7078,
    MSG_START_NO_BUFFER = 0x2D7050,
    MSG_START_RING_ATTACHED = 0x2D7028,
    MSG_START_ALIGN = 0x2D70CC,
    MSG_STOP_NULL = 0x2D712C,
    MSG_STOP_NO_REQUEST = 0x2D7100,
    MSG_STATUS_NULL = 0x2D717C,
    MSG_INFO_NULL = 0x2D7150,
    MSG_PACK_BAD_INDEX = 0x2D6F68,
    MSG_PACK_NULL_RECORD = 0x2D6FA0,
    MSG_PACK_BUSY = 0x2D72E8,
    MSG_PACK_OPEN_FAILED = 0x2D72B4,
    MSG_PACK_WRONG_INDEX = 0x2D7280,
    MSG_PACK_SIGNATURE = 0x2D7248,
    MSG_PACK_COUNT = 0x2D7214,
    MSG_LOOKUP_PACK = 0x2D71A4,
    MSG_LOOKUP_FILE = 0x2D71C8,
    PACK_SIGNATURE_BYTES = 3,
    PACK_COUNT_OFFSET = 4,
    PACK_FIRST_OFFSET = 8,
    PACK_WORDS_PER_SECTOR = MEDIA_SECTOR / 4, // 512
    PACK_CHAIN_ENTRY_BYTES = 8,
    PACK_CHAIN_MAX = 256, // records a lookup follows at most
};

namespace {

int32_t ld_i32(guest_addr a) { return (int32_t)guest_ld32(a); }

void error(guest_addr message) { guest_call_cdecl(gfn::media_error, {message}); }

void trace(uint32_t kind, uint32_t phase, uint32_t a, uint32_t b, uint32_t c)
{
    const int32_t index = ld_i32(MEDIA_TRACE_POSITION) % (int32_t)MEDIA_TRACE_RECORDS;
    const uint32_t slot = (uint32_t)(index < 0 ? index + (int32_t)MEDIA_TRACE_RECORDS : index);
    const guest_addr counter = MEDIA_TRACE_COUNTERS + 2 * (kind & 15);
    if (phase == TRACE_BEGIN)
        guest_lock_add16(counter, 1);
    const guest_addr r = MEDIA_TRACE_RING + slot * MEDIA_TRACE_RECORD_BYTES;
    guest_st8(r, (uint8_t)kind);
    guest_st8(r + 1, (uint8_t)phase);
    guest_st16(r + 2, guest_ld16(counter));
    guest_st32(r + 4, a);
    guest_st32(r + 8, b);
    guest_st32(r + 12, c);
    guest_st32(MEDIA_TRACE_POSITION, slot + 1);
}

guest_addr alloc()
{
    for (uint32_t i = 0; i < MEDIA_LOADS; i++) {
        const guest_addr h = MEDIA_LOAD_TABLE + i * MEDIA_LOAD_BYTES;
        if (guest_ld8(h + LH_USED) == 0) {
            guest_st8(h + LH_USED, 1);
            guest_st8(h + LH_STATUS, RQ_IDLE);
            guest_st32(h + LH_MAX, MEDIA_MAX_SECTORS_PER_READ);
            guest_st8(h + LH_KEEP_RING, 0);
            for (uint32_t f : {LH_REQUEST, LH_RING, LH_FIRST, LH_ASKED, LH_DONE})
                guest_st32(h + f, 0);
            return h;
        }
    }
    return 0;
}

bool bind_named(guest_addr h, guest_addr name, uint32_t directory)
{
    if (!name) {
        error(MSG_OPEN_NULL_NAME);
        return false;
    }
    const uint32_t r = guest_call_cdecl(gfn::media_request_open_load_file, {name, directory, 0});
    if (!r) {
        error(MSG_OPEN_FAILED);
        return false;
    }
    guest_st32(h + LH_REQUEST, r);
    const int32_t bytes = (int32_t)guest_call_cdecl(gfn::media_request_size_get, {r});
    guest_st32(h + LH_BYTES, (uint32_t)bytes);
    guest_st32(h + LH_SECTORS, (uint32_t)(int32_t)(((int64_t)bytes + MEDIA_SECTOR - 1) / (int64_t)MEDIA_SECTOR));
    return true;
}

bool bind_pack_file(guest_addr h, uint32_t pack, uint32_t file)
{
    MediaScratch s(MEDIA_PACK_NAME_BYTES + 12);
    const guest_addr name = s.at(0), directory = s.at(MEDIA_PACK_NAME_BYTES), first = directory + 4,
                     size = directory + 8;
    if ((int32_t)guest_call_cdecl(gfn::media_pack_file_lookup, {pack, file, name, directory, first, size}) < 0)
        return false;
    guest_st32(h + LH_BASE, guest_ld32(first));
    const uint32_t r = guest_call_cdecl(gfn::media_request_open_load,
                                        {name, guest_ld32(directory), guest_ld32(first), guest_ld32(size), 0});
    if (!r) {
        error(MSG_OPEN_FILE_FAILED);
        return false;
    }
    guest_st32(h + LH_REQUEST, r);
    guest_st32(h + LH_SECTORS, guest_ld32(size));
    guest_st32(h + LH_BYTES, guest_ld32(size) * MEDIA_SECTOR);
    return true;
}

void ring_destroy(guest_addr h)
{
    const guest_addr ring = guest_ld32(h + LH_RING);
    if (ring && guest_ld8(h + LH_KEEP_RING) == 0) {
        const guest_addr method = guest_ld32(guest_ld32(ring + RING_METHODS) + RING_SLOT_DROP);
        guest_call_indirect(method, GUEST_CONV_CDECL, {ring});
        guest_st32(h + LH_RING, 0);
    }
}

uint32_t progress(guest_addr request)
{
    MediaScratch s(4);
    guest_call_cdecl(gfn::media_request_progress, {request, s.at()});
    return guest_ld32(s.at());
}

uint32_t issue_read(guest_addr h, int32_t sectors, guest_addr ring)
{
    const guest_addr r = guest_ld32(h + LH_REQUEST);
    if (guest_ld8(r + RQ_STATUS) != RQ_IDLE)
        guest_call_cdecl(gfn::media_request_stop, {r});
    media_lock_take();
    const int32_t count = std::min(sectors, ld_i32(h + LH_SECTORS) - ld_i32(h + LH_POSITION));
    guest_st32(h + LH_FIRST, guest_ld32(h + LH_BASE) + guest_ld32(h + LH_POSITION));
    guest_st32(h + LH_ASKED, (uint32_t)count);
    guest_st32(h + LH_DONE, 0);
    uint32_t result = 0;
    if (count <= 0) {
        guest_st8(h + LH_STATUS, RQ_DONE);
    } else {
        guest_call_cdecl(gfn::media_request_size_set, {r, (uint32_t)count});
        guest_call_cdecl(gfn::media_request_end_set, {r, NONE});
        guest_call_cdecl(gfn::media_request_ring_set, {r, ring});
        guest_call_cdecl(gfn::media_request_base_set, {r, guest_ld32(h + LH_FIRST)});
        guest_call_cdecl(gfn::media_request_max_set, {r, guest_ld32(h + LH_MAX)});
        guest_st8(h + LH_STATUS, RQ_READING);
        guest_call_cdecl(gfn::media_request_start, {r});
        result = guest_ld32(h + LH_ASKED);
    }
    media_lock_give();
    return result;
}

uint32_t start(guest_addr h, int32_t sectors, guest_addr buffer)
{
    trace(TRACE_START, TRACE_BEGIN, h, (uint32_t)sectors, buffer);
    if (!h) {
        error(MSG_START_NULL);
        return ERR_ARGS;
    }
    if (sectors < 0) {
        error(MSG_START_NEGATIVE);
        return ERR_ARGS;
    }
    if (!buffer) {
        error(MSG_START_NO_BUFFER);
        return ERR_ARGS;
    }
    if (guest_ld8(h + LH_STATUS) == RQ_READING)
        return 0;
    if (guest_ld32(h + LH_RING)) {
        error(MSG_START_RING_ATTACHED);
        return ERR_BUSY;
    }
    const uint32_t length = (uint32_t)sectors * MEDIA_SECTOR;
    const guest_addr ring = guest_call_cdecl(gfn::media_ring_create, {buffer, length, 0});
    if (!ring)
        return ERR_RING;
    guest_st32(h + LH_BUFFER, buffer);
    guest_st32(h + LH_LENGTH, length);
    const uint32_t result = issue_read(h, sectors, ring);
    if ((int32_t)result > 0) {
        guest_st32(h + LH_RING, ring);
    } else {
        const guest_addr method = guest_ld32(guest_ld32(ring + RING_METHODS) + RING_SLOT_DROP);
        guest_call_indirect(method, GUEST_CONV_CDECL, {ring});
    }
    guest_st8(h + LH_KEEP_RING, 0);
    trace(TRACE_START, TRACE_END, h, (uint32_t)sectors, buffer);
    return result;
}

uint32_t stop(guest_addr h)
{
    trace(TRACE_STOP, TRACE_BEGIN, h, NONE, NONE);
    if (!h) {
        error(MSG_STOP_NULL);
        return ERR_ARGS;
    }
    const uint8_t status = guest_ld8(h + LH_STATUS);
    if (status == RQ_IDLE)
        return guest_ld32(h + LH_POSITION);
    if (status == RQ_DONE) {
        guest_st8(h + LH_STATUS, RQ_IDLE);
        return guest_ld32(h + LH_POSITION);
    }
    const guest_addr r = guest_ld32(h + LH_REQUEST);
    if (!r) {
        error(MSG_STOP_NO_REQUEST);
        return ERR_BUSY;
    }
    guest_call_cdecl(gfn::media_request_stop, {r});
    media_lock_take();
    guest_st32(h + LH_DONE, progress(r));
    ring_destroy(h);
    guest_st8(h + LH_STATUS, RQ_IDLE);
    media_lock_give();
    trace(TRACE_STOP, TRACE_END, h, NONE, NONE);
    return guest_ld32(h + LH_POSITION);
}

void destroy(guest_addr h)
{
    trace(TRACE_DESTROY, TRACE_BEGIN, h, NONE, NONE);
    if (!h)
        return;
    if (guest_ld8(h + LH_STATUS) == RQ_READING)
        guest_call_cdecl(gfn::media_load_stop, {h});
    if (const uint32_t r = guest_ld32(h + LH_REQUEST))
        guest_call_cdecl(gfn::media_request_free, {r});
    guest_fill(h, 0, MEDIA_LOAD_BYTES);
    trace(TRACE_DESTROY, TRACE_END, h, NONE, NONE);
}

template <typename Bind> uint32_t open_with(uint32_t kind, uint32_t a, uint32_t b, Bind bind)
{
    trace(kind, TRACE_BEGIN, a, b, NONE);
    media_lock_take();
    guest_addr h = alloc();
    if (h && !bind(h)) {
        media_lock_give();
        guest_call_cdecl(gfn::media_load_destroy, {h});
        media_lock_take();
        h = 0;
    }
    media_lock_give();
    trace(kind, TRACE_END, a, b, NONE);
    return h;
}

// ---- packs ----

void pack_abort()
{
    guest_call_cdecl(gfn::media_load_destroy, {guest_ld32(MEDIA_PACK_HANDLE)});
    guest_st32(MEDIA_PACK_HANDLE, 0);
    guest_st32(MEDIA_PACK_ENTRIES_READ, 0);
    guest_st32(MEDIA_PACK_LOADING, NONE);
}

uint32_t read_next_sector()
{
    return guest_call_cdecl(gfn::media_load_start, {guest_ld32(MEDIA_PACK_HANDLE), 1, MEDIA_PACK_CHUNK});
}

bool pack_check(uint32_t pack, int32_t file, guest_addr* record)
{
    *record = pack < MEDIA_PACKS ? guest_ld32(MEDIA_PACK_TABLE + 4 * pack) : 0;
    if (!*record) {
        error(MSG_LOOKUP_PACK);
        return false;
    }
    if (file < 0 || file >= ld_i32(*record + PD_COUNT)) {
        error(MSG_LOOKUP_FILE);
        return false;
    }
    return true;
}

} // namespace

GUEST_FUNCTION(media_trace_write)
{
    trace(guest_arg32(0), guest_arg32(1), guest_arg32(2), guest_arg32(3), guest_arg32(4));
}

GUEST_FUNCTION(media_load_alloc) { guest_cpu()->eax = alloc(); }

GUEST_FUNCTION(media_load_bind_named)
{
    const guest_addr h = guest_arg32(0), name = guest_arg32(1);
    const uint32_t directory = guest_arg32(2);
    guest_cpu()->eax = bind_named(h, name, directory) ? 0 : ERR_BUSY;
}

GUEST_FUNCTION(media_load_bind_pack_file)
{
    const guest_addr h = guest_arg32(0);
    const uint32_t pack = guest_arg32(1), file = guest_arg32(2);
    guest_cpu()->eax = bind_pack_file(h, pack, file) ? 0 : ERR_BUSY;
}

GUEST_FUNCTION(media_load_release_buffer) { ring_destroy(guest_arg32(0)); }

GUEST_FUNCTION(media_load_issue_read)
{
    const guest_addr h = guest_arg32(0), ring = guest_arg32(2);
    const int32_t sectors = (int32_t)guest_arg32(1);
    guest_cpu()->eax = issue_read(h, sectors, ring);
}

GUEST_FUNCTION(media_load_start)
{
    const guest_addr h = guest_arg32(0), buffer = guest_arg32(2);
    const int32_t sectors = (int32_t)guest_arg32(1);
    guest_cpu()->eax = start(h, sectors, buffer);
}

GUEST_FUNCTION(media_load_start_checked)
{
    const guest_addr h = guest_arg32(0), buffer = guest_arg32(2);
    const int32_t sectors = (int32_t)guest_arg32(1);
    if (buffer & 3) {
        error(MSG_START_ALIGN);
        guest_cpu()->eax = ERR_ARGS;
        return;
    }
    guest_cpu()->eax = start(h, sectors, buffer);
}

GUEST_FUNCTION(media_load_stop) { guest_cpu()->eax = stop(guest_arg32(0)); }

GUEST_FUNCTION(media_load_poll_all)
{
    media_lock_take();
    for (uint32_t i = 0; i < MEDIA_LOADS; i++) {
        const guest_addr h = MEDIA_LOAD_TABLE + i * MEDIA_LOAD_BYTES;
        if (guest_ld8(h + LH_USED) == 0 || guest_ld8(h + LH_STATUS) != RQ_READING)
            continue;
        const guest_addr r = guest_ld32(h + LH_REQUEST);
        if (!r)
            continue;
        const uint8_t status = guest_ld8(r + RQ_STATUS);
        guest_st8(h + LH_STATUS, status);
        guest_st32(h + LH_DONE, progress(r));
        if (status == RQ_DONE || status == RQ_FAILED) {
            guest_st32(h + LH_POSITION, guest_ld32(h + LH_POSITION) + guest_ld32(h + LH_DONE));
            ring_destroy(h);
        }
    }
    media_lock_give();
}

GUEST_FUNCTION(media_load_info_get)
{
    const guest_addr h = guest_arg32(0);
    if (!h) {
        error(MSG_INFO_NULL);
        guest_cpu()->eax = ERR_ARGS;
        return;
    }
    guest_cpu()->eax = guest_ld32(h + LH_SECTORS);
}

GUEST_FUNCTION(media_load_status)
{
    const guest_addr h = guest_arg32(0);
    if (!h) {
        error(MSG_STATUS_NULL);
        guest_cpu()->eax = ERR_ARGS;
        return;
    }
    guest_cpu()->eax = (uint32_t)(int32_t)(int8_t)guest_ld8(h + LH_STATUS);
}

GUEST_FUNCTION(media_load_destroy) { destroy(guest_arg32(0)); }

GUEST_FUNCTION(media_load_open)
{
    const guest_addr name = guest_arg32(0);
    const uint32_t directory = guest_arg32(1);
    guest_cpu()->eax =
        open_with(TRACE_OPEN, name, directory, [&](guest_addr h) { return bind_named(h, name, directory); });
}

GUEST_FUNCTION(media_load_open_file)
{
    const uint32_t pack = guest_arg32(0), file = guest_arg32(1);
    guest_cpu()->eax =
        open_with(TRACE_OPEN_FILE, pack, file, [&](guest_addr h) { return bind_pack_file(h, pack, file); });
}

// ---- packs ----------------------------------------------------------------------------

GUEST_FUNCTION(media_pack_file_check)
{
    guest_addr record;
    guest_cpu()->eax = pack_check(guest_arg32(0), (int32_t)guest_arg32(1), &record) ? 0 : ERR_ARGS;
}

GUEST_FUNCTION(media_pack_file_lookup)
{
    const uint32_t pack = guest_arg32(0);
    const int32_t file = (int32_t)guest_arg32(1);
    const guest_addr name = guest_arg32(2), directory = guest_arg32(3), first = guest_arg32(4), size = guest_arg32(5);
    GuestCpuState* c = guest_cpu();
    guest_addr record;
    if (!pack_check(pack, file, &record)) {
        guest_st32(directory, 0);
        guest_st32(first, NONE);
        guest_st32(size, NONE);
        c = guest_cpu();
        c->eax = ERR_ARGS;
        return;
    }
    guest_addr found = 0;
    uint32_t found_first = 0, found_size = 0;
    uint32_t hops = 0;
    while (guest_ld32(record + PD_CHAIN) != 0 && hops++ < PACK_CHAIN_MAX) {
        const uint32_t entries = guest_ld16(record + PD_COUNT16);
        for (uint32_t k = 0; k < entries && !found; k++) {
            const guest_addr e = record + PD_FIRST + k * PACK_CHAIN_ENTRY_BYTES;
            if (guest_ld16(e) == (uint32_t)(file & 0xFFFF)) {
                found = record;
                found_size = guest_ld16(e + 2);
                found_first = guest_ld32(e + 4);
            }
        }
        if (found)
            break;
        record = guest_ld32(record + PD_CHAIN);
    }
    if (!found) {
        // The flat layout of the last record: sizes bounded by its count.
        const int32_t count = ld_i32(record + PD_COUNT);
        const int32_t k = std::min(file, count > 0 ? count - 1 : 0);
        found_first = guest_ld16(record + PD_FIRST);
        for (int32_t i = 0; i < k; i++)
            found_first += guest_ld16(record + PD_SECTORS + 2 * (uint32_t)i);
        found_size = guest_ld16(record + PD_SECTORS + 2 * (uint32_t)k);
        found = record;
    }
    guest_fill(name, 0, MEDIA_PACK_NAME_BYTES);
    for (uint32_t i = 0; i < MEDIA_PACK_NAME_BYTES; i++) {
        const uint8_t ch = guest_ld8(found + PD_NAME + i);
        guest_st8(name + i, ch);
        if (ch == 0)
            break;
    }
    guest_st32(directory, guest_ld32(found + PD_DIRECTORY));
    guest_st32(first, found_first);
    guest_st32(size, found_size);
    c = guest_cpu();
    c->eax = 0;
}

GUEST_FUNCTION(media_pack_register_abort)
{
    pack_abort();
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(media_pack_register)
{
    const uint32_t pack = guest_arg32(0), directory = guest_arg32(2);
    const guest_addr name = guest_arg32(1), record = guest_arg32(3);
    GuestCpuState* c = guest_cpu();
    if (pack >= MEDIA_PACKS || !record) {
        error(pack >= MEDIA_PACKS ? MSG_PACK_BAD_INDEX : MSG_PACK_NULL_RECORD);
        c->eax = ERR_ARGS;
        return;
    }
    if (ld_i32(MEDIA_PACK_LOADING) >= 0) {
        error(MSG_PACK_BUSY);
        c->eax = ERR_BUSY;
        return;
    }
    const uint32_t h = guest_call_cdecl(gfn::media_load_open, {name, directory});
    guest_st32(MEDIA_PACK_HANDLE, h);
    if (!h) {
        error(MSG_PACK_OPEN_FAILED);
        guest_cpu()->eax = ERR_BUSY;
        return;
    }
    guest_st32(MEDIA_PACK_LOADING, pack);
    guest_st32(MEDIA_PACK_ENTRIES_READ, 0);
    guest_fill(record, 0, MEDIA_PACK_RECORD_MIN);
    guest_st32(MEDIA_PACK_TABLE + 4 * pack, record);
    for (uint32_t i = 0; i < MEDIA_PACK_NAME_BYTES; i++) {
        const uint8_t ch = name ? guest_ld8(name + i) : 0;
        guest_st8(record + PD_NAME + i, ch);
        if (ch == 0)
            break;
    }
    guest_st32(record + PD_DIRECTORY, directory);
    guest_st8(record + PD_FLAG, 0);
    guest_st32(MEDIA_PACK_CHUNK_POINTER, MEDIA_PACK_CHUNK);
    const int32_t started = (int32_t)read_next_sector();
    if (started < 0) {
        pack_abort();
        guest_cpu()->eax = (uint32_t)started;
        return;
    }
    guest_st32(record + PD_COUNT, 0);
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(media_pack_register_poll)
{
    const uint32_t pack = guest_arg32(0);
    GuestCpuState* c = guest_cpu();
    if ((int32_t)pack != ld_i32(MEDIA_PACK_LOADING) || pack >= MEDIA_PACKS) {
        error(MSG_PACK_WRONG_INDEX);
        c->eax = ERR_ARGS;
        return;
    }
    const guest_addr h = guest_ld32(MEDIA_PACK_HANDLE);
    if (!h) {
        error(MSG_STATUS_NULL);
        c->eax = ERR_ARGS;
        return;
    }
    const int8_t status = (int8_t)guest_ld8(h + LH_STATUS);
    if (status == RQ_FAILED) {
        pack_abort();
        guest_cpu()->eax = RQ_FAILED;
        return;
    }
    if (status != RQ_DONE) {
        c->eax = (uint32_t)(int32_t)status;
        return;
    }
    const guest_addr record = guest_ld32(MEDIA_PACK_TABLE + 4 * pack);
    const guest_addr chunk = guest_ld32(MEDIA_PACK_CHUNK_POINTER);
    uint32_t index = 1;
    if (ld_i32(record + PD_COUNT) == 0) {
        bool same = true;
        for (uint32_t i = 0; i < PACK_SIGNATURE_BYTES; i++)
            same = same && guest_ld8(chunk + i) == guest_ld8(MEDIA_PACK_SIGNATURE + i);
        if (!same) {
            error(MSG_PACK_SIGNATURE);
            pack_abort();
            guest_cpu()->eax = RQ_FAILED;
            return;
        }
        const uint32_t count = guest_ld32(chunk + PACK_COUNT_OFFSET);
        if (count > MEDIA_PACK_MAX_FILES) {
            error(MSG_PACK_COUNT);
            pack_abort();
            guest_cpu()->eax = RQ_FAILED;
            return;
        }
        guest_st16(record + PD_COUNT16, (uint16_t)count);
        guest_st32(record + PD_COUNT, count & 0xFFFF);
        guest_st32(record + PD_SIZE,
                   std::max((uint32_t)MEDIA_PACK_RECORD_MIN, (PD_SECTORS + 2 * (count & 0xFFFF) + 3) & ~3u));
        guest_st16(record + PD_FIRST, (uint16_t)(guest_ld32(chunk + PACK_FIRST_OFFSET) / MEDIA_SECTOR));
        index = 3;
    }
    // The record's sizes follow +0x116 for as many members as its count; a
    // count of 0 still takes member 0's size.
    const uint32_t count = guest_ld32(record + PD_COUNT);
    for (; index < PACK_WORDS_PER_SECTOR; index += 2) {
        const uint32_t read = guest_ld32(MEDIA_PACK_ENTRIES_READ);
        const uint32_t length = guest_ld32(chunk + 4 * index);
        guest_st16(record + PD_SECTORS + 2 * read, (uint16_t)((length + MEDIA_SECTOR - 1) / MEDIA_SECTOR));
        guest_st32(MEDIA_PACK_ENTRIES_READ, read + 1);
        if (read + 1 >= count) {
            guest_call_cdecl(gfn::media_load_destroy, {h});
            guest_st32(MEDIA_PACK_HANDLE, 0);
            guest_st32(MEDIA_PACK_ENTRIES_READ, 0);
            guest_st32(MEDIA_PACK_LOADING, NONE);
            guest_cpu()->eax = RQ_DONE;
            return;
        }
    }
    if ((int32_t)read_next_sector() < 0) {
        pack_abort();
        guest_cpu()->eax = RQ_FAILED;
        return;
    }
    guest_cpu()->eax = (uint32_t)(int32_t)(int8_t)guest_ld8(h + LH_STATUS);
}

GUEST_MODULE_LIST(title_media_load_functions, "title/media/loads", TITLE_MEDIA_LOAD_FUNCTIONS);
