// Guest records of the stream side of the media block: the stream decoder
// that binds an audio stream record between its input ring and its channel
// rings, and the calls into a ring's method table.
#pragma once

#include "title/media/audio_records.h"
#include "title/media/media_records.h"

#include <vector>

// ---- StreamDecoder (156 bytes, 16 from STREAM_DECODER_TABLE) ----------------------------
enum : uint32_t {
    SDEC_COUNT = 16,
    SDEC_SIZE = 156,
    SDEC_IN_USE = 0x00,     // u8
    SDEC_STATE = 0x01,      // u8
    SDEC_CHANNELS = 0x02,   // u8
    SDEC_END_CHECK = 0x03,  // u8: 1 for AU streams, which end when the input runs dry
    SDEC_DECODER = 0x04,    // AudioStream
    SDEC_INPUT = 0x08,      // MediaRing
    SDEC_RINGS = 0x0C,      // MediaRing x 2
    SDEC_IN_REGION = 0x14,  // region on loan from the input ring
    SDEC_OUT_REGION = 0x1C, // region x 2 on loan from the channel rings
    SDEC_PRODUCED = 0x2C,
    SDEC_CONSUMED = 0x30,
    SDEC_POSITION = 0x34,
    SDEC_LIMIT = 0x38,
    SDEC_MARKER = 0x3C,
    SDEC_MARKER_COUNT = 0x40,
    SDEC_MARKER_BYTES = 0x44,
    SDEC_MARKER_ROUTINE = 0x48,
    SDEC_MARKER_ARG = 0x4C,
    SDEC_OUTPUT_ROUTINE = 0x50,
    SDEC_OUTPUT_ARG = 0x54,
    SDEC_HEADER_COPY = 0x58, // 64 bytes
    SDEC_HEADER_LENGTH = 0x98,
    SDEC_HEADER_COPY_BYTES = 64,
    SDEC_STATE_IDLE = 0,
    SDEC_STATE_HEADER = 1,
    SDEC_STATE_DECODING = 2,
    SDEC_STATE_ENDED = 3,
    SDEC_NO_LIMIT = 0x7FFFFFFF,
    SDEC_NO_MARKER = 0xFFFFFFFF,
    SDEC_NOTHING_REMAINING = 0x1FFFFFFF,
};

inline guest_addr stream_decoder_at(uint32_t i) { return STREAM_DECODER_TABLE + SDEC_SIZE * i; }

// ---- Ring method calls (side 1 data, side 0 free space) --------------------------------
enum : uint32_t {
    RING_SIDE_FREE = 0,
    RING_SIDE_DATA = 1,
};

inline uint32_t stream_ring_call(guest_addr ring, uint32_t slot, std::initializer_list<uint32_t> args)
{
    const guest_addr routine = guest_ld32(guest_ld32(ring + RING_METHODS) + slot);
    return guest_call_indirect(routine, GUEST_CONV_CDECL, args);
}
inline void stream_ring_take(guest_addr ring, uint32_t side, uint32_t wanted, guest_addr region)
{
    stream_ring_call(ring, RING_SLOT_TAKE, {ring, side, wanted, region});
}
inline void stream_ring_unget(guest_addr ring, uint32_t side, guest_addr region)
{
    stream_ring_call(ring, RING_SLOT_UNGET, {ring, side, region});
}
inline void stream_ring_put(guest_addr ring, uint32_t side, guest_addr region)
{
    stream_ring_call(ring, RING_SLOT_PUT, {ring, side, region});
}
inline int32_t stream_ring_count(guest_addr ring, uint32_t side)
{
    return (int32_t)stream_ring_call(ring, RING_SLOT_COUNT, {ring, side});
}

// ---- MediaStreamHandle (168 bytes, 16 from MEDIA_STREAM_TABLE) ---------------------------
enum : uint32_t {
    SH_IN_USE = 0x00,        // u8
    SH_STATUS = 0x01,        // i8
    SH_KIND = 0x02,          // u8 source kind
    SH_CHANNELS = 0x03,      // i8
    SH_DECODER = 0x04,       // StreamDecoder
    SH_REQUEST = 0x08,       // MediaReadRequest
    SH_OUTPUT = 0x0C,        // StreamOutput
    SH_READ_RING = 0x10,     // MediaRing over the read buffer
    SH_INPUT_RING = 0x14,    // MediaRing the decoder reads
    SH_CHANNEL_RINGS = 0x18, // MediaRing x 2
    SH_READ_BUFFER = 0x20,
    SH_READ_LENGTH = 0x24,
    SH_READ_MIRROR = 0x28,
    SH_CHANNEL_BASE = 0x2C,
    SH_WORD_30 = 0x30,
    SH_WORD_34 = 0x34,
    SH_FPS = 0x38,
    SH_READ_SECTORS = 0x3C, // i16
    SH_REFILL = 0x3E,       // i16
    SH_VOLUME = 0x40,       // i16
    SH_PAN = 0x42,          // i16 x 2
    SH_PREBUFFER = 0x48,
    SH_LOOPS = 0x4C,
    SH_SECTOR_TAIL = 0x50,
    SH_WORD_54 = 0x54,
    SH_WORD_58 = 0x58,
    SH_WORD_5C = 0x5C,
    SH_FAIL = 0x60, // i16
    SH_WORD_64 = 0x64,
    SH_HALF_68 = 0x68,
    SH_HALF_6A = 0x6A,
    SH_LOOPING = 0x6C, // u8
    SH_OPTION = 0x6D,  // u8
    SH_START_FLAG = 0x71,
    SH_PAUSED = 0x72,
    SH_OBJECT = 0x74,
    SH_CHANNEL_OBJECTS_A = 0x78,
    SH_CHANNEL_OBJECTS_B = 0x80,
    SH_POSITION_OFFSET = 0x88,
    SH_WORD_8C = 0x8C,
    SH_LOOP_LENGTH = 0x90,
    SH_QUEUE = 0x94,
    SH_FLAG_98 = 0x98, // u8
    SH_TIME_BASE = 0x9C,
    SH_TICK_AT_START = 0xA0,
    SH_WORD_A4 = 0xA4,
    SH_SIZE = 168,
    SH_COUNT = 16,
    SH_PAN_DEFAULT = 0xFF80, // -128
};

enum : uint32_t {
    SH_STATUS_IDLE = 0,
    SH_STATUS_STARTED = 1,
    SH_STATUS_PREBUFFER = 2,
    SH_STATUS_PLAYING = 3,
    SH_STATUS_DRAINING = 4,
    SH_STATUS_FINISHED = 5,
    SH_STATUS_FAILED = 6,
    SH_KIND_FILE = 0,
    SH_KIND_SEGMENTS = 2,
    SH_KIND_RING = 3,
    SH_KIND_QUEUE = 4,
    MEDIA_SECTOR_BYTES = 2048,
};

inline guest_addr media_stream_at(uint32_t i) { return MEDIA_STREAM_TABLE + SH_SIZE * i; }

// ---- StreamOutput (168 bytes, 16 from STREAM_OUTPUT_TABLE) ------------------------------
enum : uint32_t {
    SO2_IN_USE = 0x00,    // u8
    SO2_FLAGS = 0x01,     // u8: bit 0 data phase, bit 1 play requested
    SO2_CAPACITY = 0x02,  // u8
    SO2_CHANNELS = 0x03,  // u8
    SO2_UNDERRUN = 0x04,  // u8
    SO2_IN_FLIGHT = 0x05, // u8
    SO2_SPARE_06 = 0x06,
    SO2_SPARE_07 = 0x07,
    SO2_BITS = 0x08,
    SO2_RATE = 0x0C,
    SO2_RINGS = 0x10,   // MediaRing x 2
    SO2_REGIONS = 0x18, // region x 2
    SO2_LENGTH = 0x28,  // voice buffer length in samples
    SO2_WRITE = 0x2C,
    SO2_PLAY_POS = 0x30,
    SO2_QUEUED = 0x34,
    SO2_VOICE = 0x38,
    SO2_DATA_COPY = 0x3C,
    SO2_WORD_40 = 0x40,
    SO2_WORD_44 = 0x44,
    SO2_PLAYED = 0x48,
    SO2_WRITTEN = 0x4C,
    SO2_SILENCE_POS = 0x50,
    SO2_SILENCE_COUNT = 0x54,
    SO2_SILENCE_COPY = 0x58,
    SO2_PENDING = 0x5C,
    SO2_VOLUME_TARGET = 0x60,
    SO2_PAN = 0x64,   // i32 x 2
    SO2_PROP0 = 0x6C, // i32 x 2
    SO2_WORD_74 = 0x74,
    SO2_WORD_78 = 0x78,
    SO2_PROP3 = 0x7C, // i32 x 2
    SO2_WORD_84 = 0x84,
    SO2_WORD_88 = 0x88,
    SO2_BUSY = 0x8C,
    SO2_PLAY_REQUEST = 0x90,
    SO2_PLAY_APPLIED = 0x94,
    SO2_STOP_SEEN = 0x98,
    SO2_VOLUME = 0x9C,
    SO2_VOLUME_APPLIED = 0xA0,
    SO2_WORD_A4 = 0xA4,
    SO2_SIZE = 168,
    SO2_COUNT = 16,
    SO2_FLAG_DATA = 1,
    SO2_FLAG_PLAY = 2,
};

// StreamVoice routine slots (the voice is the first argument of each).
enum : uint32_t {
    VOICE_RELEASE = 0x0C,
    VOICE_PLAY = 0x10,
    VOICE_STOP = 0x14,
    VOICE_LENGTH = 0x18,
    VOICE_SET_CHANNELS = 0x1C,
    VOICE_POSITION = 0x20,
    VOICE_SET_RATE = 0x24,
    VOICE_RATE = 0x28,
    VOICE_SET_BITS = 0x2C,
    VOICE_BITS = 0x30,
    VOICE_SET_VOLUME = 0x34,
    VOICE_VOLUME = 0x38,
    VOICE_SET_PAN = 0x3C,
    VOICE_PAN = 0x40,
    VOICE_SET_PROPERTY = 0x44,
    VOICE_PROPERTY = 0x48,
    VOICE_COPY = 0x4C,
    VOICE_CANCEL = 0x50,
    VOICE_COPY_DONE = 0x54,
    VOICE_POSITION_QUERY = 0x58,
    DRIVER_START = 0x0C,
    DRIVER_CREATE = 0x14,
};

enum : guest_addr {
    STREAM_OUTPUT_INIT_COUNT = 0x5940E0,
    STREAM_OUTPUT_SERVICE_BUSY = 0x5940EC,
    STREAM_SILENCE_PCM = 0x6832A0,
    STREAM_SILENCE_4BIT = 0x683AC0,
    SOUT_MSG_NULL = 0x2D7A3C,
    SOUT_MSG_RING_COMMIT = 0x2D7A64,
    SOUT_MSG_RING_FILL = 0x2D7A88,
    SOUT_MSG_TOO_MANY = 0x2D7AC0,
    SOUT_MSG_CHANNELS = 0x2D7AF4,
    SOUT_MSG_VOICE = 0x2D7B24,
    SOUT_MSG_NO_RING = 0x2D7B48,
    SOUT_MSG_NO_RECORD = 0x2D7B74,
};

inline guest_addr stream_output_at(uint32_t i) { return STREAM_OUTPUT_TABLE + SO2_SIZE * i; }

inline uint32_t stream_voice_call(guest_addr voice, uint32_t slot, std::initializer_list<uint32_t> rest)
{
    const guest_addr routine = guest_ld32(guest_ld32(voice) + slot);
    std::vector<uint32_t> a{voice};
    a.insert(a.end(), rest);
    switch (a.size()) {
    case 1:
        return guest_call_indirect(routine, GUEST_CONV_CDECL, {a[0]});
    case 2:
        return guest_call_indirect(routine, GUEST_CONV_CDECL, {a[0], a[1]});
    case 3:
        return guest_call_indirect(routine, GUEST_CONV_CDECL, {a[0], a[1], a[2]});
    case 4:
        return guest_call_indirect(routine, GUEST_CONV_CDECL, {a[0], a[1], a[2], a[3]});
    default:
        return guest_call_indirect(routine, GUEST_CONV_CDECL, {a[0], a[1], a[2], a[3], a[4]});
    }
}
