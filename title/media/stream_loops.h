// Loop points of a stream (the read request's end routine sends the read
// back to the loop start's sector; the decoder's marker routine drops the
// rest of the loop end's sector and re-bases the counters), the default
// pans given to the output after the header, and the stream handles' calls
// into the stream output.
#pragma once

#include "title/media/stream_records.h"
#include "title/media/entries/files_streams.h"

enum : guest_addr {
    STREAM_MSG_SHORT_TAKE = 0x2D79A0,
    STREAM_MSG_NO_OUTPUT = 0x2D7A3C,
};

enum : uint32_t {
    STREAM_VOLUME_MIN = 0xFFFFFC19, // -999
};

// All cdecl; the caller removes the arguments.
#define TITLE_MEDIA_STREAM_LOOPS_FUNCTIONS(FN) \
    FN(media_output_module_init, CDECL, 0)     \
    FN(media_output_create, CDECL, 2)          \
    FN(media_output_destroy, CDECL, 1)         \
    FN(media_output_cancel, CDECL, 1)          \
    FN(media_output_arm, CDECL, 2)             \
    FN(media_output_play, CDECL, 2)            \
    FN(media_output_progress_get, CDECL, 3)    \
    FN(media_output_queued_get, CDECL, 1)      \
    FN(media_output_limit_get, CDECL, 1)       \
    FN(media_output_service_all, CDECL, 0)     \
    FN(media_output_channels_set, CDECL, 2)    \
    FN(media_output_rate_set, CDECL, 2)        \
    FN(media_output_volume_set, CDECL, 2)      \
    FN(media_output_pan_set, CDECL, 3)         \
    FN(media_output_bits_set, CDECL, 2)        \
    FN(media_output_format_get, CDECL, 2)      \
    FN(stream_loop_wrap, CDECL, 1)             \
    FN(stream_loop_rewind, CDECL, 1)           \
    FN(stream_pan_apply, CDECL, 1)
TITLE_MEDIA_STREAM_LOOPS_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_media_stream_loops_functions;
