// Audio stream records (AudioStream) and their decode requests: creation
// from the pool, the open by header (ADPCM here, PCM formats by their probes),
// the record accessors of the stream layer, the decode step by format kind,
// and the ADPCM decode scheduled straight into the stream's output ring.
#pragma once

#include "title/media/audio_records.h"
#include "title/media/entries/files_streams.h"

// All cdecl; the caller removes the arguments. Stream routines take the
// AudioStream first, request routines the AudioDecodeRequest first.
#define TITLE_MEDIA_AUDIO_STREAMS_FUNCTIONS(FN)  \
    FN(media_busy_enter_2, CDECL, 0)             \
    FN(media_busy_leave_2, CDECL, 0)             \
    FN(audio_pools_clear, CDECL, 0)              \
    FN(audio_stream_fill_default, CDECL, 4)      \
    FN(audio_stream_done_default, CDECL, 3)      \
    FN(audio_stream_release, CDECL, 1)           \
    FN(audio_adpcm_open, CDECL, 3)               \
    FN(audio_open_by_header, CDECL, 3)           \
    FN(audio_stream_fill_callback_set, CDECL, 3) \
    FN(audio_stream_output_get, CDECL, 1)        \
    FN(audio_stream_kind_get, CDECL, 1)          \
    FN(audio_stream_channels_get, CDECL, 1)      \
    FN(audio_stream_code_bits_get, CDECL, 1)     \
    FN(audio_stream_block_unit_get, CDECL, 1)    \
    FN(audio_stream_frames_get, CDECL, 1)        \
    FN(audio_stream_loop_flag_get, CDECL, 1)     \
    FN(audio_stream_loop_start_get, CDECL, 1)    \
    FN(audio_stream_loop_end_byte_get, CDECL, 1) \
    FN(audio_stream_state_get, CDECL, 1)         \
    FN(audio_stream_input_set, CDECL, 3)         \
    FN(audio_stream_start, CDECL, 1)             \
    FN(audio_stream_stop, CDECL, 1)              \
    FN(audio_stream_output_taken, CDECL, 1)      \
    FN(audio_stream_consumed_get, CDECL, 1)      \
    FN(audio_stream_produced_get, CDECL, 1)      \
    FN(audio_stream_adpcm_schedule, CDECL, 1)    \
    FN(audio_stream_wrap_copy_stereo, CDECL, 4)  \
    FN(audio_stream_adpcm_finish, CDECL, 1)      \
    FN(audio_stream_adpcm_step, CDECL, 1)        \
    FN(audio_stream_step, CDECL, 1)              \
    FN(audio_stream_create, CDECL, 4)            \
    FN(audio_stream_hook_run, CDECL, 1)          \
    FN(audio_stream_hook_param_set, CDECL, 2)    \
    FN(audio_stream_external_step, CDECL, 1)     \
    FN(audio_request_pool_clear, CDECL, 0)       \
    FN(audio_request_alloc, CDECL, 0)            \
    FN(audio_request_coefficients_set, CDECL, 3) \
    FN(audio_request_history_set, CDECL, 3)      \
    FN(audio_request_free, CDECL, 1)             \
    FN(audio_request_state_get, CDECL, 1)        \
    FN(audio_request_set_mono, CDECL, 4)         \
    FN(audio_request_set_stereo, CDECL, 5)       \
    FN(audio_request_queue, CDECL, 1)            \
    FN(audio_request_reset, CDECL, 1)            \
    FN(audio_request_ack, CDECL, 1)              \
    FN(audio_request_run, CDECL, 1)
TITLE_MEDIA_AUDIO_STREAMS_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_media_audio_streams_functions;
