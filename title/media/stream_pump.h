// The stream output pump: once per frame per output record, commits the
// voice copy that completed, follows the voice's play position, copies the
// next decoded samples (or silence behind the last data) into the looping
// voice buffer and applies the requested play state and volume.
#pragma once

#include "title/media/stream_records.h"
#include "title/media/entries/files_streams.h"

// All cdecl; the caller removes the arguments.
#define TITLE_MEDIA_STREAM_PUMP_FUNCTIONS(FN)  \
    FN(stream_output_copies_done, CDECL, 1)    \
    FN(stream_output_commit_data, CDECL, 1)    \
    FN(stream_output_commit_silence, CDECL, 1) \
    FN(stream_output_wait_copies, CDECL, 1)    \
    FN(stream_output_fill_data, CDECL, 1)      \
    FN(stream_output_fill_silence, CDECL, 1)   \
    FN(stream_output_apply, CDECL, 1)          \
    FN(stream_output_queued_get, CDECL, 1)     \
    FN(stream_output_track_play, CDECL, 1)     \
    FN(stream_output_arm, CDECL, 2)            \
    FN(stream_output_play, CDECL, 2)           \
    FN(stream_output_service, CDECL, 1)        \
    FN(stream_output_service_all, CDECL, 0)    \
    FN(stream_output_resync, CDECL, 1)
TITLE_MEDIA_STREAM_PUMP_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_media_stream_pump_functions;

enum : uint32_t {
    STREAM_COPY_POLLS = 200,
    STREAM_SILENCE_BYTES = 2048,
};
