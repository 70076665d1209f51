// Stream decoders: each binds one audio stream record between the input
// ring its file is read into and the channel rings the output plays from.
// The record lends regions out of the rings to the decoder (which reads the
// coded bytes and writes the samples in place), hands back what was used
// and publishes what was made, once per frame.
#pragma once

#include "title/media/stream_records.h"
#include "title/media/entries/files_streams.h"

// All cdecl; the caller removes the arguments.
#define TITLE_MEDIA_STREAM_DECODERS_FUNCTIONS(FN)   \
    FN(stream_region_split, CDECL, 4)               \
    FN(stream_decoder_table_init, CDECL, 0)         \
    FN(stream_decoder_destroy, CDECL, 1)            \
    FN(stream_decoder_set_input, CDECL, 2)          \
    FN(stream_decoder_set_limit, CDECL, 2)          \
    FN(stream_decoder_reset, CDECL, 1)              \
    FN(stream_decoder_stop, CDECL, 1)               \
    FN(stream_decoder_header_step, CDECL, 1)        \
    FN(stream_decoder_output_request, CDECL, 4)     \
    FN(stream_decoder_drain, CDECL, 1)              \
    FN(stream_decoder_count_direct, CDECL, 1)       \
    FN(stream_decoder_samples_out, CDECL, 1)        \
    FN(stream_decoder_set_position, CDECL, 2)       \
    FN(stream_decoder_set_marker_routine, CDECL, 3) \
    FN(stream_decoder_set_marker, CDECL, 2)         \
    FN(stream_decoder_set_marker_count, CDECL, 2)   \
    FN(stream_decoder_set_marker_bytes, CDECL, 2)   \
    FN(stream_decoder_format, CDECL, 1)             \
    FN(stream_decoder_rate, CDECL, 1)               \
    FN(stream_decoder_channels, CDECL, 1)           \
    FN(stream_decoder_sample_bits, CDECL, 1)        \
    FN(stream_decoder_block_samples, CDECL, 1)      \
    FN(stream_decoder_total_samples, CDECL, 1)      \
    FN(stream_decoder_loop_flag, CDECL, 1)          \
    FN(stream_decoder_loop_start, CDECL, 1)         \
    FN(stream_decoder_loop_start_byte, CDECL, 1)    \
    FN(stream_decoder_loop_end, CDECL, 1)           \
    FN(stream_decoder_loop_end_byte, CDECL, 1)      \
    FN(stream_decoder_header, CDECL, 1)             \
    FN(stream_decoder_create, CDECL, 3)             \
    FN(stream_decoder_feed, CDECL, 1)               \
    FN(stream_decoder_decode_step, CDECL, 1)        \
    FN(stream_decoder_service, CDECL, 1)            \
    FN(stream_decoder_service_all, CDECL, 0)
TITLE_MEDIA_STREAM_DECODERS_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_media_stream_decoders_functions;
