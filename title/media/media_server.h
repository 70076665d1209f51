// The media server: seven classes of up to four callbacks, the message
// relay, the lock-hook setters, the hook slots and the file server pass.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/media/entries/files_streams.h"

#define TITLE_MEDIA_SERVER_FUNCTIONS(FN)          \
    FN(media_server_init, CDECL, 0)               \
    FN(media_lock_enter_hook_set, CDECL, 2)       \
    FN(media_lock_leave_hook_set, CDECL, 2)       \
    FN(media_hook_slot_set, CDECL, 3)             \
    FN(media_server_error_callback_set, CDECL, 2) \
    FN(media_server_add, CDECL, 3)                \
    FN(media_server_set, CDECL, 4)                \
    FN(media_server_run, CDECL, 1)                \
    FN(media_server_run_workers, CDECL, 0)        \
    FN(media_server_run_frame, CDECL, 0)          \
    FN(media_server_run_loop, CDECL, 0)           \
    FN(media_error_format, CDECL, 1)              \
    FN(media_error_text, CDECL, 1)                \
    FN(stream_queue_table_init, CDECL, 0)         \
    FN(media_file_server_pass, CDECL, 0)
TITLE_MEDIA_SERVER_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_media_server_functions;

// The relay of a finished text (as media_error_format with "%s"): at most
// 255 characters into the server's buffer, then to its error routine.
void media_server_relay_text(guest_addr text);
