// Stream file queues: up to 16 files read one after the other into a
// stream's read ring, each through a read request of the stream partition.
// The step that opens, follows and retires the entries is the file read
// queue step of the media block.
#pragma once

#include "title/media/stream_records.h"
#include "title/media/entries/files_streams.h"

enum : guest_addr {
    STREAM_QUEUE_NOTIFY_ROUTINE = 0x5940D4, // routine, then two argument words
    STREAM_QUEUE_MSG_NO_RING = 0x2D7910,
    STREAM_QUEUE_MSG_NO_FREE = 0x2D78E8,
    STREAM_QUEUE_MSG_NO_QUEUE = 0x2D7960,
    STREAM_QUEUE_MSG_NO_PATH = 0x2D793C,
};

enum : uint32_t {
    SQ_CLEARED = 0x34,
    SQ_STATE_STOPPED = 0,
    SQ_STATE_IDLE = 1,
    SQ_STATE_RUNNING = 2,
    SQ_STATE_FAILED = 3,
    SQ_SEQUENCE_MAX = 0x7FFFFFFF,
};

// All cdecl; the caller removes the arguments.
#define TITLE_MEDIA_STREAM_QUEUE_FUNCTIONS(FN) \
    FN(stream_queue_find_free, CDECL, 0)       \
    FN(stream_queue_create, CDECL, 1)          \
    FN(stream_queue_add, CDECL, 5)             \
    FN(stream_queue_stop, CDECL, 1)            \
    FN(stream_queue_service_all, CDECL, 0)     \
    FN(stream_queue_state, CDECL, 1)           \
    FN(stream_queue_empty_notify, CDECL, 0)    \
    FN(stream_queue_destroy, CDECL, 1)
TITLE_MEDIA_STREAM_QUEUE_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_media_stream_queue_functions;

inline guest_addr stream_queue_at(uint32_t i) { return STREAM_QUEUE_TABLE + STREAM_QUEUE_BYTES * i; }
