// Stream file queues: the pool, creation over a ring, adding entries in a
// circular list of 16, stopping and destroying, and the state query.
#include "title/media/stream_queue.h"

#include "runtime/core/guest_mem.h"
#include "title/sdk/sdk_plan.h"

namespace {

void report(guest_addr message) { guest_call_cdecl(gfn::stream_queue_error, {message}); }

guest_addr entry_at(guest_addr q, uint32_t index) { return q + SQ_ENTRIES + SQ_ENTRY_BYTES * (index % SQ_ENTRY_COUNT); }

guest_addr find_free()
{
    for (uint32_t i = 0; i < STREAM_QUEUES; i++)
        if (guest_ld8(stream_queue_at(i) + SQ_USED) == 0)
            return stream_queue_at(i);
    return 0;
}

} // namespace

GUEST_FUNCTION(stream_queue_find_free) { guest_cpu()->eax = find_free(); }

GUEST_FUNCTION(stream_queue_create)
{
    const guest_addr ring = guest_arg32(0);
    if (!ring) {
        report(STREAM_QUEUE_MSG_NO_RING);
        guest_cpu()->eax = 0;
        return;
    }
    guest_call_cdecl(gfn::stream_queue_guard_enter, {});
    const guest_addr q = find_free();
    if (!q) {
        report(STREAM_QUEUE_MSG_NO_FREE);
        guest_call_cdecl(gfn::stream_queue_guard_leave, {});
        guest_cpu()->eax = 0;
        return;
    }
    guest_st32(q + SQ_OPEN_VALUE, ring);
    guest_st8(q + SQ_STATE, SQ_STATE_STOPPED);
    const int32_t size = stream_ring_count(ring, RING_SIDE_DATA) + stream_ring_count(ring, RING_SIDE_FREE);
    guest_st32(q + SQ_BUFFER_SIZE, (uint32_t)size);
    guest_st32(q + SQ_BUFFER, (uint32_t)(int32_t)((int64_t)size * 8 / 10));
    for (uint32_t i = 0; i < SQ_ENTRY_COUNT; i++)
        guest_st32(entry_at(q, i) + SQE_STATE, 0);
    guest_st8(q + SQ_USED, 1);
    guest_call_cdecl(gfn::stream_queue_guard_leave, {});
    guest_cpu()->eax = q;
}

GUEST_FUNCTION(stream_queue_add)
{
    const guest_addr q = guest_arg32(0);
    const guest_addr path = guest_arg32(1);
    const uint32_t mode = guest_arg32(2), base = guest_arg32(3), sectors = guest_arg32(4);
    uint32_t result = 0xFFFFFFFF;
    if (!q) {
        report(STREAM_QUEUE_MSG_NO_QUEUE);
    } else if ((int32_t)guest_ld32(q + SQ_PENDING) >= (int32_t)SQ_ENTRY_COUNT) {
        // A full queue refuses quietly.
    } else if (!path) {
        report(STREAM_QUEUE_MSG_NO_PATH);
    } else {
        // The write index is title data of the record: kept inside the array.
        const uint32_t tail = guest_ld32(q + SQ_TAIL) % SQ_ENTRY_COUNT;
        const uint32_t before = guest_ld32(entry_at(q, tail + SQ_ENTRY_COUNT - 1) + SQE_SEQUENCE);
        const uint32_t n = before == SQ_SEQUENCE_MAX ? 0 : before + 1;
        const guest_addr e = entry_at(q, tail);
        guest_st32(e + SQE_SEQUENCE, n);
        guest_call_cdecl(gfn::guest_crt_strncpy, {e + SQE_NAME, path, SQE_NAME_BYTES});
        guest_st32(e + SQE_VALUE_A, mode);
        guest_st32(e + SQE_VALUE_B, base);
        guest_st32(e + SQE_VALUE_C, sectors);
        guest_st32(e + SQE_STATE, 0);
        guest_st32(e + SQE_PROGRESS, 0);
        guest_st32(q + SQ_PENDING, guest_ld32(q + SQ_PENDING) + 1);
        guest_st32(q + SQ_TAIL, (tail + 1) % SQ_ENTRY_COUNT);
        if (guest_ld8(q + SQ_STATE) == SQ_STATE_IDLE)
            guest_st8(q + SQ_STATE, SQ_STATE_RUNNING);
        result = n;
    }
    guest_cpu()->eax = result;
}

GUEST_FUNCTION(stream_queue_stop)
{
    const guest_addr q = guest_arg32(0);
    if (!q) {
        report(STREAM_QUEUE_MSG_NO_QUEUE);
        return;
    }
    if (guest_ld8(q + SQ_STATE) == SQ_STATE_STOPPED)
        return;
    guest_st8(q + SQ_STATE, SQ_STATE_STOPPED);
    const guest_addr request = guest_ld32(q + SQ_HANDLE);
    if (request) {
        if (guest_ld8(q + SQ_STARTED) == 1) {
            guest_call_cdecl(gfn::media_request_stop, {request});
            guest_st8(q + SQ_STARTED, 0);
        }
        guest_call_cdecl(gfn::media_request_free, {request});
        guest_st32(q + SQ_HANDLE, 0);
    }
    for (uint32_t off : std::initializer_list<uint32_t>{SQ_SECTORS, SQ_TAIL, SQ_CURRENT, SQ_PENDING, SQ_CLEARED})
        guest_st32(q + off, 0);
}

GUEST_FUNCTION(stream_queue_destroy)
{
    const guest_addr q = guest_arg32(0);
    if (!q)
        return;
    guest_call_cdecl(gfn::stream_queue_stop, {q});
    guest_fill(q, 0, STREAM_QUEUE_BYTES);
}

GUEST_FUNCTION(stream_queue_state)
{
    const guest_addr q = guest_arg32(0);
    if (!q) {
        report(STREAM_QUEUE_MSG_NO_QUEUE);
        guest_cpu()->eax = 0xFFFFFFFF;
        return;
    }
    guest_cpu()->eax = (uint32_t)(int32_t)(int8_t)guest_ld8(q + SQ_STATE);
}

GUEST_FUNCTION(stream_queue_service_all)
{
    for (uint32_t i = 0; i < STREAM_QUEUES; i++)
        if (guest_ld8(stream_queue_at(i) + SQ_USED) == 1)
            guest_call_cdecl(gfn::stream_queue_service, {stream_queue_at(i)});
}

GUEST_FUNCTION(stream_queue_empty_notify)
{
    const guest_addr routine = guest_ld32(STREAM_QUEUE_NOTIFY_ROUTINE);
    guest_cpu()->eax = routine ? guest_call_indirect(routine, GUEST_CONV_CDECL,
                                                     {guest_ld32(STREAM_QUEUE_NOTIFY_ROUTINE + 4),
                                                      guest_ld32(STREAM_QUEUE_NOTIFY_ROUTINE + 8)})
                               : 0;
}

GUEST_MODULE_LIST(title_media_stream_queue_functions, "title/media/stream_queue", TITLE_MEDIA_STREAM_QUEUE_FUNCTIONS);
