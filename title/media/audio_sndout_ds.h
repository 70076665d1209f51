// The sound output driver over DirectSound: output records that each own one
// looping 16-bit PCM buffer of 16384 frames at 44100 Hz (one or two channels)
// and answer the operation table the stream layer drives them through.
#pragma once

#include "title/media/audio_records.h"
#include "title/media/entries/files_streams.h"

enum : guest_addr {
    SNDOUT_DS_DRIVER_TABLE = 0x32C218,
    SNDOUT_DS_OPS_TABLE = 0x32C230,
    SNDOUT_DS_POOL = 0x679160, // 16 DsoundOutput
    SNDOUT_DS_DEVICE = 0x679460,
    SNDOUT_DS_3D_MONO = 0x5942A0, // u32, 1: mono buffers get 3-D control too
    // Messages of the title image.
    SNDOUT_MSG_CREATE_BUFFER = 0x2D837C,
    SNDOUT_MSG_CHANNELS = 0x2D83B4,
    SNDOUT_MSG_NO_RECORD = 0x2D83E8,
    SNDOUT_MSG_STOP = 0x2D841C,
    SNDOUT_MSG_PLAY = 0x2D8454,
    SNDOUT_MSG_POSITION = 0x2D848C,
    SNDOUT_MSG_RATE = 0x2D84C8,
    SNDOUT_MSG_NO_BUFFER = 0x2D8508,
    SNDOUT_MSG_LOCK = 0x2D852C,
    SNDOUT_MSG_VOLUME = 0x2D8558,
    SNDOUT_MSG_FREQUENCY = 0x2D8598,
    SNDOUT_MSG_UNLOCK = 0x2D85CC,
};

enum : uint32_t {
    SNDOUT_DS_COUNT = 16,
    SNDOUT_DS_SIZE = 48,
    SNDOUT_RATE = 44100,
    SNDOUT_CHANNEL_BYTES = 32768,
    SNDOUT_FREQUENCY_MIN = 188,
    SNDOUT_FREQUENCY_MAX = 191983,
    SNDOUT_BUFFER_FLAGS = 0x400A0, // volume, frequency, deferred voice
    SNDOUT_BUFFER_FLAG_3D = 0x10,
    SNDOUT_WAIT_DIVISOR = 1500, // status waits give up after 1/1500 s
};

// DsoundOutput.
enum : uint32_t {
    DO_OPS = 0x00,
    DO_IN_USE = 0x04,
    DO_BUFFER = 0x08,
    DO_FORMAT = 0x0C, // 18-byte wave format
    DO_RATE = 0x10,
    DO_BITS = 0x1A,
    DO_ADDRESS = 0x20,
    DO_CHANNELS = 0x24,
    DO_SOURCE_CHANNELS = 0x28,
    DO_REWIND = 0x2C,
};

// Wave format (18 bytes).
enum : uint32_t {
    WF_TAG = 0x00,
    WF_CHANNELS = 0x02,
    WF_RATE = 0x04,
    WF_BYTES_PER_SECOND = 0x08,
    WF_ALIGN = 0x0C,
    WF_BITS = 0x0E,
    WF_EXTRA = 0x10,
    WF_SIZE = 18,
};

// All cdecl; the caller removes the arguments.
#define TITLE_MEDIA_AUDIO_SNDOUT_DS_FUNCTIONS(FN) \
    FN(sndout_wave_format_fill, CDECL, 2)         \
    FN(sndout_ds_init, CDECL, 1)                  \
    FN(sndout_ds_shutdown, CDECL, 0)              \
    FN(sndout_ds_find_free, CDECL, 0)             \
    FN(sndout_ds_buffer_create, CDECL, 2)         \
    FN(sndout_ds_create, CDECL, 1)                \
    FN(sndout_ds_destroy, CDECL, 1)               \
    FN(sndout_ds_play, CDECL, 1)                  \
    FN(sndout_ds_stop, CDECL, 1)                  \
    FN(sndout_ds_buffer_info, CDECL, 1)           \
    FN(sndout_ds_source_channels_set, CDECL, 2)   \
    FN(sndout_ds_position, CDECL, 2)              \
    FN(sndout_ds_rate_set, CDECL, 2)              \
    FN(sndout_ds_rate_get, CDECL, 1)              \
    FN(sndout_ds_bits_set, CDECL, 2)              \
    FN(sndout_ds_bits_get, CDECL, 1)              \
    FN(sndout_ds_volume_set, CDECL, 2)            \
    FN(sndout_ds_query_zero, CDECL, 1)            \
    FN(sndout_ds_noop, CDECL, 1)                  \
    FN(sndout_ds_frequency_set, CDECL, 2)         \
    FN(sndout_ds_copy_mono_to_stereo, CDECL, 3)   \
    FN(sndout_ds_copy_to_channel, CDECL, 3)       \
    FN(sndout_ds_write, CDECL, 5)                 \
    FN(sndout_ds_rewind, CDECL, 1)                \
    FN(sndout_ds_region_get, CDECL, 4)            \
    FN(sndout_ds_driver_get, CDECL, 0)
TITLE_MEDIA_AUDIO_SNDOUT_DS_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_media_audio_sndout_ds_functions;

inline guest_addr sndout_ds_at(uint32_t i) { return SNDOUT_DS_POOL + SNDOUT_DS_SIZE * i; }

// The performance counter through the console library, and the counter
// frequency (0 when unavailable); shared with the silent driver's clock.
int64_t sndout_counter();
int64_t sndout_counter_frequency();
