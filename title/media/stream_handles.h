// Stream handles: the stream API the title's music and the sound manager's
// stream slots use. A handle is set up over a work area (channel rings, read
// ring, decoder, output, file queue), plays files or pack members as they are
// read, pauses, takes volume and pans, reports its status and position, and
// is driven once per frame by the media frame update.
#pragma once

#include "title/media/stream_records.h"
#include "title/media/entries/files_streams.h"

enum : guest_addr {
    MEDIA_FRAME_PHASE = 0x593A70,
    MEDIA_TIME_MODE = 0x593A6C,
    MEDIA_TIME_UNIT = 0x68C4E8,
    MEDIA_PACK_NAME = 0x593A90,      // 256 bytes
    STREAM_REFILL_FACTOR = 0x2D7350, // f64
    STREAM_MSG_PAN_CHANNEL = 0x2D7320,
    STREAM_MSG_PACK_OPEN = 0x2D7358,
    STREAM_MSG_FILE_OPEN = 0x2D737C,
};

enum : uint32_t {
    STREAM_CHANNEL_AREA = 0x40C0,
    STREAM_CHANNEL_RING = 0x4000,
    STREAM_CHANNEL_MIRROR = 0xC0,
    STREAM_READ_MIRROR = 0x24,
    STREAM_FIRST_READ_SECTORS = 25,
};

// All cdecl; the caller removes the arguments.
#define TITLE_MEDIA_STREAM_HANDLES_FUNCTIONS(FN) \
    FN(media_stream_reset_input, CDECL, 2)       \
    FN(media_stream_start_request, CDECL, 1)     \
    FN(media_stream_stop_output, CDECL, 1)       \
    FN(media_stream_close, CDECL, 1)             \
    FN(media_handle_status, CDECL, 1)            \
    FN(media_stream_position_get, CDECL, 3)      \
    FN(media_stream_time_get, CDECL, 3)          \
    FN(media_stream_channels_get, CDECL, 1)      \
    FN(media_stream_pan_set, CDECL, 3)           \
    FN(media_stream_param_set, CDECL, 2)         \
    FN(media_config_field3e_set, CDECL, 2)       \
    FN(media_config_field6d_set, CDECL, 2)       \
    FN(media_frame_update, CDECL, 0)             \
    FN(media_stream_fail_word_get, CDECL, 1)     \
    FN(media_stream_pause_set, CDECL, 2)         \
    FN(media_stream_flag98_set, CDECL, 2)        \
    FN(media_option_set, CDECL, 1)               \
    FN(media_stream_destroy, CDECL, 1)           \
    FN(media_stream_attach, CDECL, 2)            \
    FN(media_stream_setup, CDECL, 3)             \
    FN(media_stream_open_pack_file, CDECL, 3)    \
    FN(media_stream_open_file, CDECL, 2)
TITLE_MEDIA_STREAM_HANDLES_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_media_stream_handles_functions;
