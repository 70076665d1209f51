// The stream handles' playback states: once per frame each handle in use
// moves at most one status on, from started (waiting for the header) through
// prebuffering, playing and draining to finished, or to failed when its read
// or its file queue fails.
#pragma once

#include "title/media/stream_records.h"
#include "title/media/entries/files_streams.h"

enum : guest_addr {
    STREAM_MSG_CHANNELS = 0x2D79CC,
};

enum : uint32_t {
    STREAM_RING_LOW_BYTES = 64, // a channel ring below this is played out
    STREAM_FAILED_WORD = 0xFFFF,
};

// All cdecl (handle); the caller removes the argument.
#define TITLE_MEDIA_STREAM_STATES_FUNCTIONS(FN) \
    FN(stream_state_header, CDECL, 1)           \
    FN(stream_state_prebuffer, CDECL, 1)        \
    FN(stream_state_playing, CDECL, 1)          \
    FN(stream_state_draining, CDECL, 1)         \
    FN(stream_frame_step, CDECL, 1)
TITLE_MEDIA_STREAM_STATES_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_media_stream_states_functions;
