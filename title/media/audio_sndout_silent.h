// The silent output driver: output records without sound whose play position
// advances with the performance counter, so that streams are consumed at
// their pace when there is no audio device.
#pragma once

#include "title/media/audio_records.h"
#include "title/media/entries/files_streams.h"

enum : guest_addr {
    SNDOUT_SILENT_OPS_TABLE = 0x32C2A8,
    SNDOUT_SILENT_POOL = 0x677DC0,     // 16 SilentOutput
    SNDOUT_CLOCK_SLOT = 0x5940F0,      // u32: the clock routine, 0 for none
    SNDOUT_CLOCK_UNIT = 0x2D6038,      // f32
    SNDOUT_MARK_FACTOR = 0x2D8760,     // f64
    SNDOUT_POSITION_FACTOR = 0x2D8768, // f64
    SNDOUT_TWO_POW_32 = 0x2CB6F0,      // f64
};

enum : uint32_t {
    SNDOUT_SILENT_COUNT = 16,
    SNDOUT_SILENT_SIZE = 32,
    SNDOUT_SILENT_RING = 16384,
};

// SilentOutput.
enum : uint32_t {
    SO_OPS = 0x00,
    SO_IN_USE = 0x04,
    SO_STOPPED = 0x08,
    SO_RATE = 0x0C,
    SO_RING = 0x10,
    SO_START = 0x14,
    SO_PAUSE = 0x18,
    SO_RAW = 0x1C,
};

// All cdecl; the caller removes the arguments.
#define TITLE_MEDIA_AUDIO_SNDOUT_SILENT_FUNCTIONS(FN) \
    FN(sndout_silent_clock, CDECL, 0)                 \
    FN(sndout_silent_init, CDECL, 1)                  \
    FN(sndout_silent_shutdown, CDECL, 1)              \
    FN(sndout_silent_create, CDECL, 1)                \
    FN(sndout_silent_destroy, CDECL, 1)               \
    FN(sndout_silent_start, CDECL, 1)                 \
    FN(sndout_silent_mark, CDECL, 1)                  \
    FN(sndout_silent_buffer_size, CDECL, 1)           \
    FN(sndout_silent_position, CDECL, 1)              \
    FN(sndout_silent_rate_set, CDECL, 2)              \
    FN(sndout_silent_bits, CDECL, 1)                  \
    FN(sndout_silent_lock, CDECL, 4)                  \
    FN(sndout_silent_stop, CDECL, 1)
TITLE_MEDIA_AUDIO_SNDOUT_SILENT_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_media_audio_sndout_silent_functions;

inline guest_addr sndout_silent_at(uint32_t i) { return SNDOUT_SILENT_POOL + SNDOUT_SILENT_SIZE * i; }
