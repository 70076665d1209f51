// Stream output records: each binds a stream's channel rings to one voice of
// the sound output (a looping buffer the pump copies samples into), reached
// through the driver's and the voice's routine tables; the module start-up,
// making and destroying records and the format settings.
#pragma once

#include "title/media/stream_records.h"
#include "title/media/entries/files_streams.h"

// All cdecl; the caller removes the arguments.
#define TITLE_MEDIA_STREAM_OUTPUT_FUNCTIONS(FN) \
    FN(stream_output_module_init, CDECL, 0)     \
    FN(stream_output_interface_set, CDECL, 2)   \
    FN(stream_output_reset, CDECL, 1)           \
    FN(stream_output_find_free, CDECL, 0)       \
    FN(stream_output_voice_cancel, CDECL, 1)    \
    FN(stream_output_bits_set, CDECL, 2)        \
    FN(stream_output_rate_set, CDECL, 2)        \
    FN(stream_output_volume_set, CDECL, 2)      \
    FN(stream_output_pan_set, CDECL, 3)         \
    FN(stream_output_format_load, CDECL, 3)     \
    FN(stream_output_progress_get, CDECL, 3)    \
    FN(stream_output_channels_set, CDECL, 2)    \
    FN(stream_output_create, CDECL, 2)          \
    FN(stream_output_destroy, CDECL, 1)
TITLE_MEDIA_STREAM_OUTPUT_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_media_stream_output_functions;

enum : uint32_t {
    STREAM_DESTROY_PASSES = 64, // service passes a destroy waits for the voice to stop
};
