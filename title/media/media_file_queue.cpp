// File read queue steps, the queue and audio error reporters, the busy count.
#include "title/media/media_file_queue.h"

#include "title/media/media_common.h"
#include "title/media/media_records.h"

enum : uint32_t {
    SQ_IDLE = 1,
    SQ_BUSY = 2,
    SQ_ERROR = 3,
    SQE_WAITING = 0,
    SQE_READING = 1,
    SQE_COMPLETE = 2,
    HANDLE_READING = 2,
    HANDLE_COMPLETE = 3,
    HANDLE_ERROR = 4,
    MSG_BEGIN_EMPTY = 0x2D86EC,
    MSG_OPEN_FAILED = 0x2D7984,
    MSG_POLL_NO_HANDLE = 0x2D8718,
};

namespace {

int32_t ld_i32(guest_addr a) { return (int32_t)guest_ld32(a); }

// The current entry, its index kept inside the 16 entries.
guest_addr current(guest_addr q) { return q + SQ_ENTRIES + ((guest_ld32(q + SQ_CURRENT) & 15) * SQ_ENTRY_BYTES); }

void report(guest_addr format, std::initializer_list<uint32_t> args)
{
    media_format_args(STREAM_QUEUE_MESSAGE, MEDIA_MESSAGE_BYTES, format, args);
    if (const uint32_t routine = guest_ld32(STREAM_QUEUE_ERROR_ROUTINE))
        guest_call_indirect(routine, GUEST_CONV_CDECL, {guest_ld32(STREAM_QUEUE_ERROR_CONTEXT), STREAM_QUEUE_MESSAGE});
}

void begin(guest_addr q)
{
    if (ld_i32(q + SQ_PENDING) <= 0) {
        if (const uint32_t h = guest_ld32(q + SQ_HANDLE))
            report(MSG_BEGIN_EMPTY, {guest_ld32(q + SQ_PENDING), h});
        return;
    }
    const guest_addr e = current(q);
    if (!guest_ld32(q + SQ_HANDLE)) {
        // The name is a 40-byte field: hand a terminated copy to the open.
        MediaScratch s(SQE_NAME_BYTES + 1);
        media_text_copy(s.at(), e + SQE_NAME, SQE_NAME_BYTES);
        const uint32_t h = guest_call_cdecl(gfn::media_file_open_sectors,
                                            {s.at(), guest_ld32(e + SQE_VALUE_A), guest_ld32(e + SQE_VALUE_B),
                                             guest_ld32(e + SQE_VALUE_C), guest_ld32(q + SQ_OPEN_VALUE)});
        guest_st32(q + SQ_HANDLE, h);
        if (!h) {
            report(MSG_OPEN_FAILED, {s.at()});
            return;
        }
        const int32_t bytes = (int32_t)guest_call_cdecl(gfn::media_file_length, {h});
        guest_st32(q + SQ_SECTORS, (uint32_t)(int32_t)(((int64_t)bytes + MEDIA_SECTOR - 1) / (int64_t)MEDIA_SECTOR));
        guest_st8(q + SQ_STARTED, 0);
        guest_st32(e + SQE_PROGRESS, 0);
    }
    const uint32_t h = guest_ld32(q + SQ_HANDLE);
    if (guest_ld8(q + SQ_STARTED) == 0) {
        guest_call_cdecl(gfn::media_file_buffer_set, {h, guest_ld32(q + SQ_BUFFER), guest_ld32(q + SQ_BUFFER_SIZE)});
        guest_call_cdecl(gfn::media_file_seek_sector, {h, 0});
        guest_call_cdecl(gfn::media_file_read_start, {h});
        guest_st8(q + SQ_STARTED, 1);
    }
    guest_st32(e + SQE_STATE, SQE_READING);
}

void poll(guest_addr q)
{
    const uint32_t h = guest_ld32(q + SQ_HANDLE);
    if (!h) {
        report(MSG_POLL_NO_HANDLE, {});
        return;
    }
    const guest_addr e = current(q);
    switch (guest_call_cdecl(gfn::media_handle_status, {h})) {
    case HANDLE_COMPLETE:
        guest_st32(e + SQE_STATE, SQE_COMPLETE);
        guest_st32(e + SQE_PROGRESS, guest_ld32(q + SQ_SECTORS));
        break;
    case HANDLE_READING:
        guest_st32(e + SQE_PROGRESS, guest_call_cdecl(gfn::media_file_read_progress, {h}));
        break;
    case HANDLE_ERROR:
        guest_st8(q + SQ_STATE, SQ_ERROR);
        break;
    default:
        break;
    }
}

void finish(guest_addr q)
{
    const uint32_t h = guest_ld32(q + SQ_HANDLE);
    if (!h)
        return;
    // The queue holds a read request: closing it frees the request and its file.
    guest_call_cdecl(gfn::media_request_free, {h});
    guest_st32(q + SQ_HANDLE, 0);
    const guest_addr e = current(q);
    const bool repeat = guest_ld8(q + SQ_REPEAT) == 1;
    uint32_t a = 0, b = 0, c = 0;
    if (repeat) {
        guest_fill(STREAM_QUEUE_KEPT_NAME, 0, SQ_KEPT_NAME_BYTES);
        guest_copy(STREAM_QUEUE_KEPT_NAME, e + SQE_NAME, SQ_KEPT_NAME_BYTES);
        a = guest_ld32(e + SQE_VALUE_A);
        b = guest_ld32(e + SQE_VALUE_B);
        c = guest_ld32(e + SQE_VALUE_C);
    }
    guest_st32(q + SQ_PENDING, (uint32_t)(ld_i32(q + SQ_PENDING) - 1));
    guest_st32(q + SQ_CURRENT, ((guest_ld32(q + SQ_CURRENT) & 15) + 1) % SQ_ENTRY_COUNT);
    if (ld_i32(q + SQ_PENDING) <= 0) {
        guest_call_cdecl(gfn::media_file_queue_drained, {});
        guest_st8(q + SQ_STATE, SQ_IDLE);
    }
    if (repeat)
        guest_call_cdecl(gfn::media_file_queue_add, {q, STREAM_QUEUE_KEPT_NAME, a, b, c});
}

// A reporter: (format, arguments...) formatted into its 256-byte buffer,
// then to the handler with its context.
void report_variadic(guest_addr buffer, guest_addr routine_word, guest_addr context_word)
{
    const guest_addr format = guest_arg32(0);
    const guest_addr cursor = guest_cpu()->esp + 8;
    guest_fill(buffer, 0, MEDIA_MESSAGE_BYTES);
    if (format)
        media_format(buffer, MEDIA_MESSAGE_BYTES, format, cursor);
    const uint32_t routine = guest_ld32(routine_word);
    guest_cpu()->eax = routine ? guest_call_indirect(routine, GUEST_CONV_CDECL, {guest_ld32(context_word), buffer}) : 0;
}

} // namespace

GUEST_FUNCTION(media_file_queue_step)
{
    const guest_addr q = guest_arg32(0);
    if (guest_ld8(q + SQ_HOLD) == 1 || guest_ld8(q + SQ_STATE) != SQ_BUSY || ld_i32(q + SQ_PENDING) <= 0)
        return;
    if (guest_ld32(current(q) + SQE_STATE) == SQE_READING)
        poll(q);
    if (guest_ld32(current(q) + SQE_STATE) == SQE_COMPLETE)
        finish(q);
    if (guest_ld32(current(q) + SQE_STATE) == SQE_WAITING)
        begin(q);
}

GUEST_FUNCTION(media_file_queue_begin) { begin(guest_arg32(0)); }
GUEST_FUNCTION(media_file_queue_poll) { poll(guest_arg32(0)); }
GUEST_FUNCTION(media_file_queue_finish) { finish(guest_arg32(0)); }

GUEST_FUNCTION(media_file_error_handler_set)
{
    const uint32_t routine = guest_arg32(0), context = guest_arg32(1);
    guest_st32(STREAM_QUEUE_ERROR_ROUTINE, routine);
    guest_st32(STREAM_QUEUE_ERROR_CONTEXT, routine ? context : 0);
}

GUEST_FUNCTION(media_file_error)
{
    report_variadic(STREAM_QUEUE_MESSAGE, STREAM_QUEUE_ERROR_ROUTINE, STREAM_QUEUE_ERROR_CONTEXT);
}

GUEST_FUNCTION(audio_error_handler_set)
{
    const uint32_t routine = guest_arg32(0), context = guest_arg32(1);
    guest_st32(AUDIO_ERROR_ROUTINE, routine);
    guest_st32(AUDIO_ERROR_CONTEXT, routine ? context : 0);
    guest_fill(AUDIO_ERROR_MESSAGE, 0, MEDIA_MESSAGE_BYTES);
}

GUEST_FUNCTION(audio_error) { report_variadic(AUDIO_ERROR_MESSAGE, AUDIO_ERROR_ROUTINE, AUDIO_ERROR_CONTEXT); }

GUEST_FUNCTION(media_busy_enter)
{
    const uint32_t old = guest_ld32(MEDIA_GUARD_COUNT);
    guest_st32(MEDIA_GUARD_COUNT, old + 1);
    guest_cpu()->eax = old;
}

GUEST_FUNCTION(media_busy_leave)
{
    const uint32_t now = guest_ld32(MEDIA_GUARD_COUNT) - 1;
    guest_st32(MEDIA_GUARD_COUNT, now);
    guest_cpu()->eax = now;
}

GUEST_MODULE_LIST(title_media_file_queue_functions, "title/media/file_queue", TITLE_MEDIA_FILE_QUEUE_FUNCTIONS);
