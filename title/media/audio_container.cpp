// The container demultiplexer. It works on its rings only through their four
// operations (lock, unlock, commit, available); a chunk that is not complete
// or whose sink has no room stays in the source for the next cycle. Headers
// with more entries than the record holds, chunks naming a sink that does not
// exist and chunks shorter than their payload end the container with a report.
#include "title/media/audio_container.h"

#include <algorithm>
#include <vector>

#include "runtime/core/guest_mem.h"
#include "title/media/media_regions.h"

namespace {

// ---- Ring operations ----------------------------------------------------------------

uint32_t ring_op(guest_addr buffer, uint32_t op, std::initializer_list<uint32_t> rest)
{
    const guest_addr table = guest_ld32(buffer);
    const guest_addr routine = guest_ld32(table + op);
    std::vector<uint32_t> args{buffer};
    args.insert(args.end(), rest);
    switch (args.size()) {
    case 2:
        return guest_call_indirect(routine, GUEST_CONV_CDECL, {args[0], args[1]});
    case 3:
        return guest_call_indirect(routine, GUEST_CONV_CDECL, {args[0], args[1], args[2]});
    default:
        return guest_call_indirect(routine, GUEST_CONV_CDECL, {args[0], args[1], args[2], args[3]});
    }
}

void ring_lock(guest_addr b, uint32_t side, uint32_t max, guest_addr region)
{
    ring_op(b, SB_OP_LOCK, {side, max, region});
}
void ring_unlock(guest_addr b, uint32_t side, guest_addr region) { ring_op(b, SB_OP_UNLOCK, {side, region}); }
void ring_commit(guest_addr b, uint32_t side, guest_addr region) { ring_op(b, SB_OP_COMMIT, {side, region}); }
int32_t ring_available(guest_addr b, uint32_t side) { return (int32_t)ring_op(b, SB_OP_AVAILABLE, {side}); }

int32_t region_length(guest_addr r) { return (int32_t)guest_ld32(r + REGION_LEN); }

void split(guest_addr source, uint32_t n, guest_addr first, guest_addr rest)
{
    media_region_split(source, (int32_t)n, first, rest);
}

void demux_end(guest_addr d, const char* what, uint32_t a = 0, uint32_t b = 0)
{
    audio_report(what, a, b);
    guest_st8(d + AXD_STATE, AIX_STATE_ENDED);
}

// ---- Header -------------------------------------------------------------------------

uint32_t text_length(guest_addr s)
{
    uint32_t n = 0;
    while (n < AIX_HEADER_BYTES && guest_ld8(s + n))
        n++;
    return n;
}

// 0 when the bytes are not (yet) a header chunk the record can hold.
uint32_t header_parse(guest_addr data, int32_t count, guest_addr out)
{
    const guest_addr signature = guest_ld32(AIX_SIGNATURE_POINTER);
    const uint32_t sig_length = text_length(signature);
    if (count < (int32_t)AIX_HEADER_BYTES)
        return 0;
    if (audio_be32(data) != AIX_MAGIC_HEADER)
        return 0;
    const uint32_t size = audio_be32(data + 4);
    // The signature closes the chunk; the chunk must lie inside the bytes given.
    if ((uint64_t)size + 8 > (uint64_t)count || size + 8 < sig_length)
        return 0;
    for (uint32_t i = 0; i < sig_length; i++)
        if (guest_ld8(data + 8 + size - sig_length + i) != guest_ld8(signature + i))
            return 0;
    const uint32_t segments = audio_be16(data + 0x18);
    const uint32_t t2 = 0x20 + 16 * segments;
    const int32_t second = (int8_t)guest_ld8(data + t2);
    const uint32_t t3 = t2 + 8 + 8 * (uint32_t)second;
    const int32_t streams = (int8_t)guest_ld8(data + t3);
    if (segments > AIX_MAX_SEGMENTS || second > (int32_t)AIX_MAX_SECOND || streams > (int32_t)AIX_MAX_STREAMS ||
        t3 + 8 + 8 * (uint32_t)std::max(streams, 0) > size + 8) {
        audio_report("container header with more entries than a record holds", segments, (uint32_t)streams);
        return 0;
    }
    guest_st8(out + AH_BYTE_A, guest_ld8(data + 8));
    guest_st8(out + AH_BYTE_B, guest_ld8(data + 9));
    guest_st32(out + AH_VALUE, audio_be32(data + 0x0C));
    guest_stf32(out + AH_FLOAT, (float)audio_be16(data + 0x0A));
    guest_st32(out + AH_SEGMENTS, segments);
    for (uint32_t i = 0; i < segments; i++)
        for (uint32_t k = 0; k < 4; k++)
            guest_st32(out + AH_SEGMENT + 16 * i + 4 * k, audio_be32(data + 0x20 + 16 * i + 4 * k));
    guest_st32(out + AH_SECOND_COUNT, (uint32_t)second);
    for (int32_t i = 0; i < second; i++)
        for (uint32_t k = 0; k < 4; k++)
            guest_st16(out + AH_SECOND + 8 * (uint32_t)i + 2 * k, audio_be16(data + t2 + 8 + 8 * (uint32_t)i + 2 * k));
    guest_st8(out + AH_STREAMS, (uint8_t)streams);
    for (int32_t i = 0; i < streams; i++) {
        const guest_addr entry = data + t3 + 8 + 8 * (uint32_t)i;
        guest_st32(out + AH_STREAM + 16 * (uint32_t)i + 4, audio_be32(entry));
        guest_st8(out + AH_STREAM + 16 * (uint32_t)i, guest_ld8(entry + 4));
    }
    return size + 8;
}

uint32_t chunk_header_parse(guest_addr data, uint32_t count, guest_addr out)
{
    if (count < AIX_CHUNK_HEADER_BYTES)
        return 0;
    guest_st32(out + AC_MAGIC, audio_be32(data));
    guest_st32(out + AC_SIZE, audio_be32(data + 4));
    guest_st8(out + AC_INDEX, guest_ld8(data + 8));
    guest_st8(out + AC_BYTE, guest_ld8(data + 9));
    guest_st16(out + AC_PAYLOAD, audio_be16(data + 10));
    guest_st32(out + AC_COUNTER, audio_be32(data + 12));
    return AIX_CHUNK_HEADER_BYTES;
}

// Copies length bytes of the payload into the sink, piece by piece as its
// free space allows; false when the sink gives no room after all.
bool deliver(guest_addr sink, guest_addr payload, int32_t length, guest_addr region)
{
    int32_t done = 0;
    while (done < length) {
        ring_lock(sink, SB_SIDE_FREE, (uint32_t)(length - done), region);
        const int32_t piece = std::min(region_length(region), length - done);
        if (piece <= 0)
            return false;
        guest_copy(guest_ld32(region + REGION_ADDR), payload + (uint32_t)done, (uint32_t)piece);
        guest_st32(region + REGION_LEN, (uint32_t)piece);
        ring_commit(sink, SB_SIDE_DATA, region);
        done += piece;
    }
    return true;
}

// One pass of the data step; false when the step ends here.
bool data_pass(guest_addr d, uint32_t* result)
{
    const guest_addr source = guest_ld32(d + AXD_SOURCE);
    AudioScratch locals(64);
    const guest_addr region = locals.at(0), rest = locals.at(8), chunk = locals.at(16), body = locals.at(24);
    const guest_addr payload = locals.at(32), header = locals.at(40), piece = locals.at(56);
    ring_lock(source, SB_SIDE_DATA, 0x7FFFFFFF, region);
    const int32_t readable = region_length(region);
    if (chunk_header_parse(guest_ld32(region + REGION_ADDR), (uint32_t)readable, header) == 0) {
        ring_unlock(source, SB_SIDE_DATA, region);
        return false;
    }
    const uint64_t chunk_length = (uint64_t)guest_ld32(header + AC_SIZE) + 8;
    if ((uint64_t)(int64_t)readable < chunk_length) {
        ring_unlock(source, SB_SIDE_DATA, region);
        return false;
    }
    if (guest_ld32(header + AC_MAGIC) == AIX_MAGIC_END) {
        split(region, (uint32_t)chunk_length, chunk, rest);
        ring_commit(source, SB_SIDE_FREE, chunk);
        ring_unlock(source, SB_SIDE_DATA, rest);
        if (ring_available(source, SB_SIDE_DATA) <= 0)
            guest_st8(d + AXD_CONTINUE, 0);
        if (guest_ld8(d + AXD_CONTINUE) == 0)
            guest_st8(d + AXD_STATE, AIX_STATE_ENDED);
        return false;
    }
    const uint32_t index = guest_ld8(header + AC_INDEX);
    const int32_t sinks = (int8_t)guest_ld8(d + AXD_SINKS);
    const int32_t wanted = (int16_t)guest_ld16(header + AC_PAYLOAD);
    if ((int32_t)index >= std::min(sinks, (int32_t)AIX_MAX_STREAMS)) {
        ring_unlock(source, SB_SIDE_DATA, region);
        demux_end(d, "container chunk for a stream without a sink", index, (uint32_t)sinks);
        return false;
    }
    if ((int64_t)chunk_length < AIX_CHUNK_HEADER_BYTES + (int64_t)std::max(wanted, 0)) {
        ring_unlock(source, SB_SIDE_DATA, region);
        demux_end(d, "container chunk shorter than its payload", (uint32_t)chunk_length, (uint32_t)wanted);
        return false;
    }
    const guest_addr sink = guest_ld32(d + AXD_SINK + 4 * index);
    if (ring_available(sink, SB_SIDE_FREE) < wanted) {
        ring_unlock(source, SB_SIDE_DATA, region);
        return false;
    }
    guest_call_cdecl(gfn::media_busy_enter, {});
    *result = guest_ld32(header + AC_COUNTER);
    split(region, (uint32_t)chunk_length, chunk, rest);
    ring_unlock(source, SB_SIDE_DATA, rest);
    split(chunk, AIX_CHUNK_HEADER_BYTES, body, payload);
    const bool delivered = deliver(sink, guest_ld32(payload + REGION_ADDR), wanted, piece);
    ring_commit(source, SB_SIDE_FREE, body);
    ring_commit(source, SB_SIDE_FREE, payload);
    guest_st32(d + AXD_CONSUMED, guest_ld32(d + AXD_CONSUMED) + (uint32_t)chunk_length);
    guest_call_cdecl(gfn::media_busy_leave, {});
    if (!delivered) {
        demux_end(d, "container sink without the room it reported", index);
        return false;
    }
    return true;
}

} // namespace

GUEST_FUNCTION(aix_pause_set)
{
    const guest_addr d = guest_arg32(0);
    const uint32_t value = guest_arg32(1);
    guest_st8(d + AXD_PAUSE, (uint8_t)value);
}

GUEST_FUNCTION(aix_continue_set)
{
    const guest_addr d = guest_arg32(0);
    const uint32_t value = guest_arg32(1);
    guest_st8(d + AXD_CONTINUE, (uint8_t)value);
}

GUEST_FUNCTION(aix_stream_count_get)
{
    guest_cpu()->eax = (uint32_t)(int32_t)(int8_t)guest_ld8(guest_arg32(0) + AXD_HEADER + AH_STREAMS);
}

GUEST_FUNCTION(aix_segment_count_get) { guest_cpu()->eax = guest_ld32(guest_arg32(0) + AXD_HEADER + AH_SEGMENTS); }

// Segment indices stay inside the record's table.
GUEST_FUNCTION(aix_segment_get)
{
    const guest_addr d = guest_arg32(0);
    const uint32_t i = guest_arg32(1);
    const guest_addr offset = guest_arg32(2), size = guest_arg32(3);
    if (i >= AIX_MAX_SEGMENTS) {
        audio_report("container segment index beyond the table", i);
        return;
    }
    const guest_addr entry = d + AXD_HEADER + AH_SEGMENT + 16 * i;
    if (offset)
        guest_st32(offset, guest_ld32(entry));
    if (size)
        guest_st32(size, guest_ld32(entry + 4));
}

GUEST_FUNCTION(aix_header_parse)
{
    const guest_addr data = guest_arg32(0);
    const int32_t count = (int32_t)guest_arg32(1);
    const guest_addr out = guest_arg32(2);
    guest_cpu()->eax = header_parse(data, count, out);
}

GUEST_FUNCTION(aix_chunk_header_parse)
{
    const guest_addr data = guest_arg32(0);
    const uint32_t count = guest_arg32(1);
    const guest_addr out = guest_arg32(2);
    guest_cpu()->eax = chunk_header_parse(data, count, out);
}

GUEST_FUNCTION(aix_header_step)
{
    const guest_addr d = guest_arg32(0);
    const guest_addr source = guest_ld32(d + AXD_SOURCE);
    AudioScratch locals(32);
    const guest_addr region = locals.at(0), header = locals.at(8), rest = locals.at(16);
    ring_lock(source, SB_SIDE_DATA, AIX_HEADER_BYTES, region);
    const int32_t locked = region_length(region);
    const uint32_t length = header_parse(guest_ld32(region + REGION_ADDR), locked, d + AXD_HEADER);
    if (length == 0) {
        ring_unlock(source, SB_SIDE_DATA, region);
        return;
    }
    if ((int32_t)length != locked) {
        ring_unlock(source, SB_SIDE_DATA, region);
        demux_end(d, "container header chunk of another length", length);
        return;
    }
    split(region, length, header, rest);
    ring_commit(source, SB_SIDE_FREE, header);
    ring_unlock(source, SB_SIDE_DATA, rest);
    guest_st32(d + AXD_CONSUMED, guest_ld32(d + AXD_CONSUMED) + length);
    guest_st8(d + AXD_STATE, AIX_STATE_DATA);
}

GUEST_FUNCTION(audio_aix_parse)
{
    const guest_addr d = guest_arg32(0);
    const int32_t passes = (int8_t)guest_ld8(d + AXD_HEADER + AH_STREAMS);
    uint32_t result = AIX_NOTHING_DELIVERED;
    for (int32_t i = 0; i < passes; i++)
        if (!data_pass(d, &result))
            break;
    guest_cpu()->eax = result;
}

GUEST_FUNCTION(aix_demux_run)
{
    for (uint32_t i = 0; i < AIX_POOL_COUNT; i++) {
        const guest_addr d = aix_demux_at(i);
        if (guest_ld8(d + AXD_IN_USE) != 1)
            continue;
        const uint8_t state = guest_ld8(d + AXD_STATE);
        if (state == AIX_STATE_HEADER) {
            guest_call_cdecl(gfn::aix_header_step, {d});
        } else if (state == AIX_STATE_DATA && guest_ld8(d + AXD_PAUSE) == 0) {
            // A chunk counter of -1 asks for a second pass at once.
            if (guest_call_cdecl(gfn::audio_aix_parse, {d}) == 0xFFFFFFFF)
                guest_call_cdecl(gfn::audio_aix_parse, {d});
        }
    }
}

GUEST_MODULE_LIST(title_media_audio_container_functions, "title/media/audio_container",
                  TITLE_MEDIA_AUDIO_CONTAINER_FUNCTIONS);
