// File read requests: one open file streaming whole sectors into one ring,
// advanced by the service step of the media server's file pass.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/media/entries/files_streams.h"

#define TITLE_MEDIA_REQUEST_FUNCTIONS(FN)        \
    FN(media_request_table_clear, CDECL, 0)      \
    FN(media_request_alloc_stream, CDECL, 4)     \
    FN(media_request_alloc_load, CDECL, 4)       \
    FN(media_request_open_stream, CDECL, 5)      \
    FN(media_request_open_load, CDECL, 5)        \
    FN(media_request_open_stream_file, CDECL, 2) \
    FN(media_request_open_load_file, CDECL, 3)   \
    FN(media_request_free, CDECL, 1)             \
    FN(media_request_start, CDECL, 1)            \
    FN(media_request_stop, CDECL, 1)             \
    FN(media_request_step, CDECL, 1)             \
    FN(media_request_service, CDECL, 0)          \
    FN(media_request_seek, CDECL, 2)             \
    FN(media_request_tell, CDECL, 1)             \
    FN(media_request_progress, CDECL, 2)         \
    FN(media_request_base_set, CDECL, 2)         \
    FN(media_request_end_set, CDECL, 2)          \
    FN(media_request_callback_set, CDECL, 3)     \
    FN(media_request_levels_set, CDECL, 3)       \
    FN(media_request_max_set, CDECL, 2)          \
    FN(media_request_ring_set, CDECL, 2)         \
    FN(media_request_size_get, CDECL, 1)         \
    FN(media_request_size_set, CDECL, 2)         \
    FN(media_retry_limit_set, CDECL, 1)
TITLE_MEDIA_REQUEST_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_media_request_functions;

// Inside the shared tail of the load allocation: the record in ecx and the
// four stack arguments in place; the second also the file in edx and the
// size in bytes in eax.
#define TITLE_MEDIA_REQUEST_AT_FUNCTIONS(FN)              \
    FN(media_request_alloc_load_fill, 0x2003E7, CDECL, 4) \
    FN(media_request_alloc_load_fill_b, 0x200400, CDECL, 4)
TITLE_MEDIA_REQUEST_AT_FUNCTIONS(GUEST_DECLARE_AT)
extern const GuestFunctionList title_media_request_at_functions;
