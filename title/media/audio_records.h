// Guest records and words of the title's audio streams: the decode records
// (AudioStream) with their decode requests, the title image's tables the
// decoders and format probes read, and the few words the stream layer keeps.
#pragma once

#include <cstdint>
#include <cstdio>

#include "runtime/core/dispatch.h"
#include "runtime/core/guest_mem.h"

// ---- Title image data read at run time ----------------------------------------------
enum : guest_addr {
    AUDIO_ADPCM_NIBBLE_TABLE = 0x2D9018,  // 16 s32, by the low nibble of a data byte
    AUDIO_ULAW_TABLE = 0x32C310,          // 256 s16, by the mu-law byte
    AUDIO_AU_MAGIC_B = 0x2D8FC0,          // dword
    AUDIO_AU_MAGIC_A = 0x2D8FC4,          // dword (".snd")
    AUDIO_AIFF_MAGIC_FORM = 0x2D8FD4,     // dword at +0
    AUDIO_AIFF_MAGIC_TYPE = 0x2D8FCC,     // dword at +8
    AUDIO_CLIP_MAGIC = 0x2D8FDC,          // dword at +0
    AUDIO_WAVE_MAGIC_RIFF = 0x2D65EC,     // dword at +0
    AUDIO_WAVE_MAGIC_TYPE = 0x2D65E4,     // dword at +8
    AUDIO_WAVE_FMT_TAG_PTR = 0x32C510,    // u32 pointer to the format-chunk tag dword
    AUDIO_WAVE_DATA_TAG_PTR = 0x32C514,   // u32 pointer to the data-chunk tag dword
    AUDIO_CLIP_SELECTOR_TABLE = 0x20AEA8, // 4 code addresses, by the clip's selector byte
    AUDIO_ADPCM_ERROR_TEXT_A = 0x2D86A8,  // message pair of an encoding without a decoder
    AUDIO_ADPCM_ERROR_TEXT_B = 0x2D86C8,
};

// ---- Words the stream layer keeps ---------------------------------------------------
enum : guest_addr {
    AUDIO_MONO_OUTPUT_FLAG = 0x5940FC, // u32: non-zero mixes stereo ADPCM down to mono
    AUDIO_BUSY_COUNT = 0x5942B8,       // u32, shared with the media block's busy pair
    AUDIO_REQUEST_POOL = 0x676720,     // 16 AudioDecodeRequest
    AUDIO_STREAM_POOL = 0x6781E0,      // 16 AudioStream
    AUDIO_HOOK_STEP = 0x6781C0,        // external decoder: step routine
    AUDIO_HOOK_STREAM = 0x6781C4,      // external decoder: per-stream routine
};

enum : uint32_t {
    AUDIO_POOL_COUNT = 16,
    AUDIO_ADPCM_FRAME_BYTES = 18,
    AUDIO_ADPCM_FRAME_SAMPLES = 32,
    AUDIO_ADPCM_END_FLAG = 0x8000,
    AUDIO_ADPCM_SCALE_MASK = 0x1FFF,
    AUDIO_DEFAULT_CUTOFF_HZ = 500,
    AUDIO_DEFAULT_RATE_HZ = 44100,
    AUDIO_EXTERNAL_FRAME_SAMPLES = 96,
    AUDIO_EXTERNAL_FRAME_BYTES_PER_CHANNEL = 192,
    AUDIO_ENCODING_PCM = 0xFF,
    AUDIO_ENCODING_ADPCM_LAST = 4, // ADPCM encodings 0-4 are decoded by the title
    AUDIO_HEADER_PROBE_BYTES = 4096,
};

// AudioFormatKind (+0xA8).
enum : uint16_t {
    AUDIO_KIND_ADPCM = 0,
    AUDIO_KIND_WAVE = 1,
    AUDIO_KIND_CLIP = 2,
    AUDIO_KIND_AIFF = 3,
    AUDIO_KIND_AU = 4,
    AUDIO_KIND_EXTERNAL = 10,
};

// AudioStream step state (+0x04) and AudioDecodeRequest state (+0x0C).
enum : uint32_t {
    AUDIO_STEP_IDLE = 0,
    AUDIO_STEP_DUE = 1,
    AUDIO_STEP_DECODED = 2,
    AUDIO_STEP_READY = 3,
    AUDIO_REQ_IDLE = 0,
    AUDIO_REQ_QUEUED = 1,
    AUDIO_REQ_RUNNING = 2,
    AUDIO_REQ_DONE = 3,
    AUDIO_REQ_MONO = 1,
    AUDIO_REQ_STEREO = 2,
};

// ---- AudioStream (184 bytes) --------------------------------------------------------
enum : uint32_t {
    AS_IN_USE = 0x00,      // u16
    AS_OPENED = 0x02,      // u16, 1 at the start of every open
    AS_STATE = 0x04,       // u32
    AS_REQUEST = 0x08,     // u32 AudioDecodeRequest
    AS_ENCODING = 0x0C,    // u8
    AS_BITS = 0x0D,        // u8
    AS_CHANNELS = 0x0E,    // s8
    AS_FRAME_BYTES = 0x0F, // s8 bytes per frame
    AS_FRAME_SAMPLES = 0x10,
    AS_RATE = 0x14,
    AS_FRAMES = 0x18,
    AS_CUTOFF = 0x1C,     // u16
    AS_LOOP_ALIGN = 0x20, // u32
    AS_LOOP_FLAG = 0x24,  // u16
    AS_LOOP_FLAG2 = 0x26, // u16
    AS_LOOP_START = 0x28,
    AS_LOOP_START_BYTE = 0x2C,
    AS_LOOP_END = 0x30,
    AS_LOOP_END_BYTE = 0x34,
    AS_OWNER = 0x38,
    AS_BUFFER = 0x3C,
    AS_RING_LENGTH = 0x40,
    AS_RIGHT_OFFSET = 0x44,
    AS_CREATE_A = 0x48, // u16
    AS_CREATE_B = 0x4A, // u16
    AS_SCRATCH = 0x4C,  // u32, +0x80 points here
    AS_INPUT = 0x50,
    AS_INPUT_FRAMES = 0x54, // s32
    AS_WORK_CHANNELS = 0x58,
    AS_WORK_FRAME_BYTES = 0x5C,
    AS_WORK_FRAME_SAMPLES = 0x60,
    AS_WORK_BUFFER = 0x64,
    AS_WORK_RING_LENGTH = 0x68,
    AS_WORK_RIGHT_OFFSET = 0x6C,
    AS_FILL_POSITION = 0x70, // s32
    AS_FILL_ROOM = 0x74,     // s32
    AS_FILL_WANTED = 0x78,   // s32
    AS_COPY_A = 0x7C,        // u16
    AS_COPY_B = 0x7E,        // u16
    AS_SCRATCH_PTR = 0x80,
    AS_INPUT_MARK = 0x84,
    AS_FILL_ROUTINE = 0x88,
    AS_FILL_CONTEXT = 0x8C,
    AS_DONE_ROUTINE = 0x90,
    AS_DONE_CONTEXT = 0x94,
    AS_TOTAL_PRODUCED = 0x98,
    AS_WRITE_POSITION = 0x9C,
    AS_PRODUCED = 0xA0, // s32
    AS_CONSUMED = 0xA4, // s32
    AS_KIND = 0xA8,     // u16
    AS_CODE = 0xAA,     // u16
    AS_EXTERNAL = 0xAC,
    AS_HOOK_PARAM = 0xB0,
    AS_HOOK_FRAMES = 0xB4,
    AS_SIZE = 0xB8,
};

// ---- AudioDecodeRequest (52 bytes) --------------------------------------------------
enum : uint32_t {
    ADR_IN_USE = 0x00,
    ADR_INDEX = 0x04,
    ADR_ZERO = 0x08,
    ADR_STATE = 0x0C,
    ADR_RESULT = 0x10,
    ADR_KIND = 0x14,
    ADR_INPUT = 0x18,
    ADR_COUNT = 0x1C,
    ADR_OUTPUT = 0x20,
    ADR_OUTPUT_RIGHT = 0x24,
    ADR_HISTORY = 0x28,       // s16 x 2
    ADR_HISTORY_RIGHT = 0x2C, // s16 x 2
    ADR_COEF1 = 0x30,         // s16
    ADR_COEF2 = 0x32,         // s16
    ADR_SIZE = 0x34,
};

inline guest_addr audio_stream_at(uint32_t i) { return AUDIO_STREAM_POOL + AS_SIZE * i; }
inline guest_addr audio_request_at(uint32_t i) { return AUDIO_REQUEST_POOL + ADR_SIZE * i; }

// Big-endian reads of header fields.
inline uint16_t audio_be16(guest_addr a) { return (uint16_t)(guest_ld8(a) << 8 | guest_ld8(a + 1)); }
inline uint32_t audio_be32(guest_addr a) { return (uint32_t)audio_be16(a) << 16 | audio_be16(a + 2); }

// "[TITLE] audio: <what> (a, b)" on standard error: title data the stream
// layer refused, or a wait it gave up.
inline void audio_report(const char* what, uint32_t a = 0, uint32_t b = 0)
{
    std::fprintf(stderr, "[TITLE] audio: %s (0x%X, 0x%X)\n", what, a, b);
}

// Guest stack space for the locals a routine hands to other guest routines
// as output addresses: esp moves down for the life of the object.
class AudioScratch {
public:
    explicit AudioScratch(uint32_t bytes)
    {
        GuestCpuState* c = guest_cpu();
        saved_ = c->esp;
        c->esp = (c->esp - ((bytes + 15) & ~15u)) & ~15u;
        base_ = c->esp;
        guest_fill(base_, 0, bytes);
    }
    ~AudioScratch() { guest_cpu()->esp = saved_; }
    AudioScratch(const AudioScratch&) = delete;
    AudioScratch& operator=(const AudioScratch&) = delete;
    guest_addr at(uint32_t offset = 0) const { return base_ + offset; }

private:
    guest_addr saved_, base_;
};

// Signed division as the title's code does it, with the divisor checked
// first: a zero divisor (title data) gives 0 and a report.
inline int32_t audio_div(int32_t a, int32_t b, const char* what)
{
    if (b == 0) {
        audio_report(what);
        return 0;
    }
    if (a == INT32_MIN && b == -1)
        return INT32_MIN;
    return a / b;
}
