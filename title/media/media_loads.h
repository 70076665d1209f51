// Load handles (whole files and pack members read into memory), the trace
// ring of their calls, and the pack files with their directories.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/media/entries/files_streams.h"

#define TITLE_MEDIA_LOAD_FUNCTIONS(FN)      \
    FN(media_trace_write, CDECL, 5)         \
    FN(media_load_alloc, CDECL, 0)          \
    FN(media_load_bind_named, CDECL, 3)     \
    FN(media_load_release_buffer, CDECL, 1) \
    FN(media_load_issue_read, CDECL, 3)     \
    FN(media_load_start, CDECL, 3)          \
    FN(media_load_start_checked, CDECL, 3)  \
    FN(media_load_stop, CDECL, 1)           \
    FN(media_load_poll_all, CDECL, 0)       \
    FN(media_load_info_get, CDECL, 1)       \
    FN(media_load_status, CDECL, 1)         \
    FN(media_load_bind_pack_file, CDECL, 3) \
    FN(media_load_destroy, CDECL, 1)        \
    FN(media_load_open, CDECL, 2)           \
    FN(media_load_open_file, CDECL, 2)      \
    FN(media_pack_file_check, CDECL, 2)     \
    FN(media_pack_file_lookup, CDECL, 6)    \
    FN(media_pack_register_abort, CDECL, 0) \
    FN(media_pack_register_poll, CDECL, 1)  \
    FN(media_pack_register, CDECL, 4)
TITLE_MEDIA_LOAD_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_media_load_functions;
