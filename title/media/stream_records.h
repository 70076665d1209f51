// Guest records of the stream side of the media block: the stream decoder
// that binds an audio stream record between its input ring and its channel
// rings, and the calls into a ring's method table.
#pragma once

#include "title/media/audio_records.h"
#include "title/media/media_records.h"

// ---- StreamDecoder (156 bytes, 16 from STREAM_DECODER_TABLE) ----------------------------
enum : uint32_t {
    SDEC_COUNT = 16,
    SDEC_SIZE = 156,
    SDEC_IN_USE = 0x00,    // u8
    SDEC_STATE = 0x01,     // u8
    SDEC_CHANNELS = 0x02,  // u8
    SDEC_END_CHECK = 0x03, // u8: 1 for AU streams, which end when the input runs dry
    SDEC_DECODER = 0x04,   // AudioStream
    SDEC_INPUT = 0x08,     // MediaRing
    SDEC_RINGS = 0x0C,     // MediaRing x 2
    SDEC_IN_REGION = 0x14, // region on loan from the input ring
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
    SH_IN_USE = 0x00,      // u8
    SH_STATUS = 0x01,      // i8
    SH_KIND = 0x02,        // u8 source kind
    SH_CHANNELS = 0x03,    // i8
    SH_DECODER = 0x04,     // StreamDecoder
    SH_REQUEST = 0x08,     // MediaReadRequest
    SH_OUTPUT = 0x0C,      // StreamOutput
    SH_READ_RING = 0x10,   // MediaRing over the read buffer
    SH_INPUT_RING = 0x14,  // MediaRing the decoder reads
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
    SO2_IN_USE = 0x00,       // u8
    SO2_ARMED = 0x01,        // u8
    SO2_PLAYING = 0x02,      // u8 (flag byte +2)
    SO2_CHANNELS = 0x03,     // u8
    SO2_RINGS = 0x04,        // MediaRing x 2
    SO2_RATE = 0x0C,
    SO2_BITS = 0x10,
    SO2_QUEUED = 0x34,
    SO2_WRITTEN = 0x4C,
    SO2_VOLUME_TARGET = 0x60,
    SO2_VOLUME = 0x9C,
};
