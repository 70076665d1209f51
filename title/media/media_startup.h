// Media start-up and the title's glue: the block's initialisation with the
// title stream and the start-up packs, the one frame of waiting of the
// synchronous load, and whether the title stream lets a disc read start.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/media/entries/files_streams.h"

#define TITLE_MEDIA_STARTUP_FUNCTIONS(FN)         \
    FN(media_startup, CDECL, 0)                   \
    FN(media_startup_load, CDECL, 0)              \
    FN(media_wait_frame, CDECL, 0)                \
    FN(media_title_stream_settled, CDECL, 0)      \
    FN(media_title_stream_settled_tail, CDECL, 0) \
    FN(media_callback_register, CDECL, 2)
TITLE_MEDIA_STARTUP_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_media_startup_functions;

enum : uint32_t {
    // Bounds of the start-up retries, which had none: tries of the title
    // stream's set-up, registrations of one pack, frames one registration may
    // wait for its directory, and queries that find the title stream failed
    // before the loads stop waiting for it.
    MEDIA_STREAM_SETUP_TRIES = 16,
    MEDIA_PACK_TRIES = 8,
    MEDIA_PACK_FRAMES = 600,
    MEDIA_FAILED_STREAM_QUERIES = 600,
};

// For tests: forgets the count of queries that found the stream failed.
void media_startup_reset_for_test();
