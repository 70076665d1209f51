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
