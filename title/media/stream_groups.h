// Multi-track stream groups: the tracks of one multi-stream container played
// together, one read request feeding the container's blocks in order (looping
// between two blocks when asked) and one stream handle per track.
#pragma once

#include "title/media/stream_records.h"
#include "title/media/entries/files_streams.h"

enum : uint32_t {
    SG_COUNT = 4,
    SG_SIZE = 472,
    SG_IN_USE = 0x000,
    SG_STATE = 0x001,
    SG_TRACKS = 0x003, // s8
    SG_CONTAINER = 0x004,
    SG_REQUEST = 0x008,
    SG_HANDLES = 0x00C, // per track
    SG_RINGS = 0x090,   // per track
    SG_LOOP = 0x1A8,
    SG_CONTINUE = 0x1A9,
    SG_BLOCK = 0x1B0,
    SG_FIRST = 0x1B4,
    SG_LOOP_START = 0x1B8,
    SG_LOOP_END = 0x1BC,
    SG_MAX_TRACKS = 32, // the record's per-track arrays
    SG_STATE_WAITING = 1,
    SG_STATE_PLAYING = 2,
    SG_STATE_ENDED = 3,
    SG_STATE_FAILED = 4,
    CONTAINER_READY = 2,
    CONTAINER_ENDED = 3,
};

// All cdecl; the caller removes the arguments.
#define TITLE_MEDIA_STREAM_GROUPS_FUNCTIONS(FN) \
    FN(stream_group_block_end, CDECL, 1)        \
    FN(stream_group_service, CDECL, 1)          \
    FN(stream_group_service_all, CDECL, 0)
TITLE_MEDIA_STREAM_GROUPS_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_media_stream_groups_functions;

inline guest_addr stream_group_at(uint32_t i) { return STREAM_GROUP_TABLE + SG_SIZE * i; }
