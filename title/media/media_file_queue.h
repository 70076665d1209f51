// The file read queue's step (open, poll, finish and re-append the current
// entry), its error reporter, the audio error reporter and the busy count.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/media/entries/files_streams.h"

// The reporters take a format and its arguments (cdecl, variadic).
#define TITLE_MEDIA_FILE_QUEUE_FUNCTIONS(FN)   \
    FN(media_file_queue_step, CDECL, 1)        \
    FN(media_file_queue_begin, CDECL, 1)       \
    FN(media_file_queue_poll, CDECL, 1)        \
    FN(media_file_queue_finish, CDECL, 1)      \
    FN(media_file_error_handler_set, CDECL, 2) \
    FN(media_file_error, CDECL, 1)             \
    FN(audio_error_handler_set, CDECL, 2)      \
    FN(audio_error, CDECL, 1)                  \
    FN(media_busy_enter, CDECL, 1)             \
    FN(media_busy_leave, CDECL, 1)
TITLE_MEDIA_FILE_QUEUE_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_media_file_queue_functions;
