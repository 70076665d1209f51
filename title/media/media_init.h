// Media initialisation, the media error report, the file-system set-up and
// the forwarders into the sound output half of the block.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/media/entries/files_streams.h"

#define TITLE_MEDIA_INIT_FUNCTIONS(FN)       \
    FN(media_init, CDECL, 0)                 \
    FN(media_error, CDECL, 1)                \
    FN(media_error_with_text, CDECL, 2)      \
    FN(media_error_callback_set, CDECL, 2)   \
    FN(media_error_clear, CDECL, 0)          \
    FN(media_fs_error_sink, CDECL, 2)        \
    FN(media_format_decimal, CDECL, 3)       \
    FN(media_format_pair, CDECL, 4)          \
    FN(media_fs_setup, CDECL, 1)             \
    FN(media_output_interface_set, CDECL, 1) \
    FN(media_output_init_forward, CDECL, 1)  \
    FN(media_output_open_forward, CDECL, 4)  \
    FN(media_tables_init, CDECL, 0)          \
    FN(media_server_background, CDECL, 0)    \
    FN(media_server_frame_task, CDECL, 0)    \
    FN(media_server_request_task, CDECL, 0)  \
    FN(media_server_poll, CDECL, 0)          \
    FN(gfx_wait_vblank, CDECL, 0)
TITLE_MEDIA_INIT_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_media_init_functions;
