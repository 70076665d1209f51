// The multi-stream container: chunks of several audio streams interleaved in
// one file. Four demultiplexer records read the file through a source byte
// ring, accept the header chunk once, then copy each data chunk's payload
// into the sink ring of the stream it names; an end chunk ends the pass.
#pragma once

#include "title/media/audio_records.h"
#include "title/media/entries/files_streams.h"

enum : guest_addr {
    AIX_POOL = 0x676A60,              // 4 AixDemux records
    AIX_SIGNATURE_POINTER = 0x32C308, // u32: the header chunk's closing text
};

enum : uint32_t {
    AIX_POOL_COUNT = 4,
    AIX_SIZE = 0x4D8,
    AIX_HEADER_BYTES = 0x1800,
    AIX_CHUNK_HEADER_BYTES = 16,
    AIX_MAX_STREAMS = 32,
    AIX_MAX_SEGMENTS = 32,
    AIX_MAX_SECOND = 4,
    AIX_MAGIC_HEADER = 0x41495846, // "AIXF", big-endian
    AIX_MAGIC_END = 0x41495845,    // "AIXE"
    AIX_STATE_HEADER = 1,
    AIX_STATE_DATA = 2,
    AIX_STATE_ENDED = 3,
    AIX_NOTHING_DELIVERED = 0xFFFFFFFD, // -3
};

// AixDemux.
enum : uint32_t {
    AXD_IN_USE = 0x00,   // u8
    AXD_STATE = 0x01,    // u8
    AXD_SINKS = 0x02,    // s8, sink count
    AXD_PAUSE = 0x03,    // u8
    AXD_CONTINUE = 0x04, // u8
    AXD_CONSUMED = 0x08, // u32
    AXD_SOURCE = 0x1C,   // u32 StreamBuffer
    AXD_SINK = 0x20,     // u32 x 32
    AXD_HEADER = 0xA0,   // AixHeader
};

// AixHeader (inside AixDemux from +0xA0).
enum : uint32_t {
    AH_BYTE_A = 0x000,
    AH_BYTE_B = 0x001,
    AH_VALUE = 0x004,
    AH_FLOAT = 0x008,
    AH_STREAMS = 0x00C, // s8
    AH_STREAM = 0x010,  // + 16 i: u8 at +0, u32 at +4
    AH_SEGMENTS = 0x210,
    AH_SEGMENT = 0x214, // + 16 i: offset, size, third, fourth
    AH_SECOND_COUNT = 0x414,
    AH_SECOND = 0x418, // + 8 i: four u16
};

// AixChunkHeader (16 bytes, host order).
enum : uint32_t {
    AC_MAGIC = 0x00,
    AC_SIZE = 0x04,
    AC_INDEX = 0x08,
    AC_BYTE = 0x09,
    AC_PAYLOAD = 0x0A, // u16
    AC_COUNTER = 0x0C,
};

// StreamBuffer operations (table at the buffer's +0) and sides.
enum : uint32_t {
    SB_OP_LOCK = 0x18,
    SB_OP_UNLOCK = 0x1C,
    SB_OP_COMMIT = 0x20,
    SB_OP_AVAILABLE = 0x24,
    SB_SIDE_FREE = 0,
    SB_SIDE_DATA = 1,
    REGION_ADDR = 0,
    REGION_LEN = 4,
};

// All cdecl; the caller removes the arguments.
#define TITLE_MEDIA_AUDIO_CONTAINER_FUNCTIONS(FN) \
    FN(aix_pause_set, CDECL, 2)                   \
    FN(aix_continue_set, CDECL, 2)                \
    FN(aix_stream_count_get, CDECL, 1)            \
    FN(aix_segment_count_get, CDECL, 1)           \
    FN(aix_segment_get, CDECL, 4)                 \
    FN(aix_header_parse, CDECL, 3)                \
    FN(aix_chunk_header_parse, CDECL, 3)          \
    FN(aix_header_step, CDECL, 1)                 \
    FN(audio_aix_parse, CDECL, 1)                 \
    FN(aix_demux_run, CDECL, 0)
TITLE_MEDIA_AUDIO_CONTAINER_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_media_audio_container_functions;

inline guest_addr aix_demux_at(uint32_t i) { return AIX_POOL + AIX_SIZE * i; }
