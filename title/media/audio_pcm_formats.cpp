// PCM sound file headers: the four probes, the AU and AIFF parsers with
// their readers, the WAVE and clip parsers, and the opens with their common
// tail. Every read stays inside the bytes the caller read from the file; a
// header whose channel count or block size would divide by zero is refused.
#include "title/media/audio_pcm_formats.h"

#include <algorithm>
#include <set>

#include "runtime/core/guest_mem.h"

namespace {

enum : uint32_t {
    AU_MIN_BYTES = 8,
    AU_HEADER_BYTES = 24,
    AIFF_MIN_BYTES = 4096,
    AIFF_CHUNKS_START = 12,
    AIFF_COMM_MIN_SIZE = 18,
    AIFF_SSND_HEADER = 8,
    WAVE_FMT_BYTES = 16,
    CLIP_HEADER_UNITS = 0x07, // u8, header length in 16-byte units
    CLIP_SELECTOR = 0x08,     // u8
    CLIP_CHANNELS = 0x09,     // u8, channels - 1 in bits 0-1
    CLIP_DATA_SIZE = 0x0C,    // u32
    CLIP_RATE = 0x2A,         // u16
    CLIP_SELECTORS = 4,
};

// Four-character codes as they read from memory (little-endian dwords).
constexpr uint32_t fourcc(const char (&s)[5])
{
    return (uint32_t)(uint8_t)s[0] | (uint32_t)(uint8_t)s[1] << 8 | (uint32_t)(uint8_t)s[2] << 16 |
           (uint32_t)(uint8_t)s[3] << 24;
}

// Where a parse puts its results: guest addresses (0: not wanted), the header
// length and the sample code also kept for the host caller.
struct FormatSink {
    guest_addr hlen_at = 0, enc = 0, bits = 0, block = 0, channels = 0, rate = 0, frames = 0, spb = 0, code = 0;
    uint32_t code_bytes = 2; // 2 for WAVE and clip, 4 for AU
    uint16_t hlen = 0;
    uint32_t code_value = 0;
    bool code_set = false;

    void set_hlen(uint16_t v)
    {
        hlen = v;
        if (hlen_at)
            guest_st16(hlen_at, v);
    }
    static void put8(guest_addr a, uint32_t v)
    {
        if (a)
            guest_st8(a, (uint8_t)v);
    }
    static void put32(guest_addr a, uint32_t v)
    {
        if (a)
            guest_st32(a, v);
    }
    void set_code(uint32_t v)
    {
        code_value = v;
        code_set = true;
        if (!code)
            return;
        if (code_bytes == 4)
            guest_st32(code, v);
        else
            guest_st16(code, (uint16_t)v);
    }
};

// The outputs as a reader or parser gets them on the guest stack from
// argument 2 on.
FormatSink sink_from_args(bool with_code, uint32_t code_bytes)
{
    FormatSink s;
    s.hlen_at = guest_arg32(2);
    s.enc = guest_arg32(3);
    s.bits = guest_arg32(4);
    s.block = guest_arg32(5);
    s.channels = guest_arg32(6);
    s.rate = guest_arg32(7);
    s.frames = guest_arg32(8);
    s.spb = guest_arg32(9);
    s.code = with_code ? guest_arg32(10) : 0;
    s.code_bytes = code_bytes;
    return s;
}

// The outputs an open passes: the stream's own format fields; the header
// length and (for AU and AIFF) the code stay with the open.
FormatSink sink_of_stream(guest_addr s, bool code_into_record)
{
    FormatSink k;
    k.enc = s + AS_ENCODING;
    k.bits = s + AS_BITS;
    k.block = s + AS_FRAME_BYTES;
    k.channels = s + AS_CHANNELS;
    k.rate = s + AS_RATE;
    k.frames = s + AS_FRAMES;
    k.spb = s + AS_FRAME_SAMPLES;
    k.code = code_into_record ? s + AS_CODE : 0;
    return k;
}

int32_t sdiv(int32_t a, int32_t b)
{
    if (a == INT32_MIN && b == -1)
        return INT32_MIN; // the console faults; the refusal checks come first
    return a / b;
}

// ---- AU ----------------------------------------------------------------------------

struct AuFields {
    uint32_t rate = 0, channels = 0, bits = 0, frames = 0, code = 0;
    int stage = 0; // 1: bits and code, 2: and rate and channels, 3: and frames
};

guest_addr au_parse(guest_addr buf, int32_t count, AuFields* f)
{
    if (!audio_au_matches(buf))
        return 0;
    const int32_t offset = (int32_t)audio_be32(buf + 4);
    if (offset > count)
        return 0;
    const int32_t size = (int32_t)audio_be32(buf + 8);
    switch (audio_be32(buf + 12)) {
    case 1:
        f->bits = 8, f->code = 2;
        break;
    case 2:
        f->bits = 8, f->code = 1;
        break;
    case 3:
        f->bits = 16, f->code = 0;
        break;
    default:
        return 0;
    }
    f->stage = 1;
    f->rate = audio_be32(buf + 16);
    f->channels = audio_be32(buf + 20);
    f->stage = 2;
    const int32_t ch = (int32_t)f->channels;
    if (ch == 0) {
        audio_report("AU header with 0 channels refused", buf);
        return 0;
    }
    f->frames = (uint32_t)sdiv(f->bits == 16 ? size / 2 : size, ch);
    f->stage = 3;
    return buf + (uint32_t)offset;
}

// ---- AIFF --------------------------------------------------------------------------

struct AiffFields {
    uint32_t rate = 0, channels = 0, bits = 0, frames = 0;
    bool common = false;
};

// The chunk walk, kept inside the count bytes that were read: a chunk whose
// header or needed body lies beyond them ends the walk.
guest_addr aiff_parse(guest_addr buf, uint32_t count, AiffFields* f)
{
    if (guest_ld32(buf) != fourcc("FORM") || guest_ld32(buf + 8) != fourcc("AIFF"))
        return 0;
    const uint64_t form_end = 8ull + audio_be32(buf + 4);
    const uint64_t end = std::min<uint64_t>(form_end, count);
    uint64_t pos = AIFF_CHUNKS_START;
    guest_addr data = 0;
    bool sound = false;
    while (pos < end) {
        if (pos + 8 > count)
            break;
        const uint32_t id = guest_ld32(buf + (uint32_t)pos);
        const uint32_t size = audio_be32(buf + (uint32_t)pos + 4);
        pos += 8;
        if (id == fourcc("SSND")) {
            if (sound)
                continue;
            if (pos + AIFF_SSND_HEADER > count)
                break;
            data = buf + (uint32_t)pos + AIFF_SSND_HEADER + audio_be32(buf + (uint32_t)pos);
            pos += 4;
            sound = true;
            if (f->common)
                break;
        } else if (id == fourcc("COMM")) {
            if (f->common)
                continue;
            if (size < AIFF_COMM_MIN_SIZE)
                return 0;
            if (pos + AIFF_COMM_MIN_SIZE > count)
                break;
            const guest_addr body = buf + (uint32_t)pos;
            f->channels = audio_be16(body);
            f->frames = audio_be32(body + 2);
            f->bits = audio_be16(body + 6);
            const uint32_t exponent = audio_be16(body + 8);
            const uint32_t mantissa = audio_be16(body + 10);
            f->rate = mantissa >> ((0x0E - (exponent & 0xFF)) & 31);
            f->common = true;
            pos += AIFF_COMM_MIN_SIZE;
            if (sound)
                break;
        } else {
            pos += (uint64_t)size + (size & 1);
        }
    }
    return data;
}

// The readers' common tail after the parser found the first sample.
int32_t reader_tail(FormatSink* k, guest_addr buf, guest_addr data, uint32_t rate, uint32_t channels, uint32_t bits,
                    uint32_t frames)
{
    if (data == 0)
        return -1;
    const int32_t length = (int32_t)(data - buf);
    k->set_hlen((uint16_t)length);
    if (length <= 0)
        return -1;
    FormatSink::put32(k->rate, rate);
    FormatSink::put8(k->channels, channels);
    FormatSink::put8(k->bits, bits);
    FormatSink::put32(k->frames, frames);
    FormatSink::put8(k->enc, AUDIO_ENCODING_PCM);
    FormatSink::put8(k->block, (uint32_t)(((int32_t)(int8_t)channels * (int32_t)(int8_t)bits) / 8));
    FormatSink::put32(k->spb, 1);
    return 0;
}

int32_t au_read(guest_addr buf, int32_t count, FormatSink* k)
{
    if (count < (int32_t)AU_MIN_BYTES) {
        k->set_hlen(0);
        return -1;
    }
    AuFields f;
    const guest_addr data = au_parse(buf, count, &f);
    if (data == 0)
        return -1;
    k->set_code(f.code);
    return reader_tail(k, buf, data, f.rate, f.channels, f.bits, f.frames);
}

int32_t aiff_read(guest_addr buf, int32_t count, FormatSink* k)
{
    if (count < (int32_t)AIFF_MIN_BYTES) {
        k->set_hlen(0);
        return -1;
    }
    AiffFields f;
    const guest_addr data = aiff_parse(buf, (uint32_t)count, &f);
    return reader_tail(k, buf, data, f.rate, f.channels, f.bits, f.frames);
}

// ---- WAVE --------------------------------------------------------------------------

// First offset whose dword equals tag, scanning whole dwords inside count.
bool wave_find(guest_addr buf, int32_t count, uint32_t tag, uint32_t* at)
{
    for (int64_t i = 0; i + 4 <= count; i++) {
        if (guest_ld32(buf + (uint32_t)i) == tag) {
            *at = (uint32_t)i;
            return true;
        }
    }
    return false;
}

int32_t wave_parse(guest_addr buf, int32_t count, FormatSink* k)
{
    uint32_t i = 0, j = 0;
    if (!wave_find(buf, count, guest_ld32(guest_ld32(AUDIO_WAVE_FMT_TAG_PTR)), &i))
        return -1;
    if (i % 4 != 0)
        return -1;
    const guest_addr f = buf + i + 8;
    if (i + 8 + WAVE_FMT_BYTES > (uint32_t)count)
        return -1; // the format body must have been read
    if ((int16_t)guest_ld16(f) > 1)
        return -1;
    if (!wave_find(buf, count, guest_ld32(guest_ld32(AUDIO_WAVE_DATA_TAG_PTR)), &j))
        return -1;
    if (j + 8 > (uint32_t)count)
        return -1; // the data size must have been read
    const int32_t data_size = (int32_t)guest_ld32(buf + j + 4);
    const uint32_t rate = guest_ld32(f + 4);
    const uint8_t channels = guest_ld8(f + 2);
    uint8_t bits = guest_ld8(f + 14);
    uint8_t block = guest_ld8(f + 12);
    k->set_hlen((uint16_t)(j + 8));
    FormatSink::put8(k->enc, AUDIO_ENCODING_PCM);
    FormatSink::put32(k->rate, rate);
    FormatSink::put8(k->channels, channels);
    FormatSink::put8(k->bits, bits);
    FormatSink::put8(k->block, block);
    // Refused before the divisions they would reach.
    if (block == 0 || (channels != 1 && channels != 2)) {
        audio_report("WAVE header with a block size of 0 or channels other than 1 and 2 refused", block, channels);
        return -1;
    }
    FormatSink::put32(k->frames, (uint32_t)sdiv(data_size, (int8_t)block));
    FormatSink::put32(k->spb, 1);
    if (bits == 16) {
        k->set_code(0);
    } else if (bits == 8) {
        k->set_code(1);
    } else if (bits == 4) {
        block = (uint8_t)(2 * channels);
        bits = 16;
        FormatSink::put8(k->block, block);
        FormatSink::put32(k->spb, 4);
        FormatSink::put32(k->frames, (uint32_t)((data_size / 2) / channels));
        FormatSink::put8(k->bits, bits);
        k->set_code(2);
    }
    if (bits == 0)
        return -1;
    return rate != 0 ? 0 : -1;
}

// ---- Clip --------------------------------------------------------------------------

// The selector table's entries are the three handlers' addresses, laid out in
// the order of the codes they set: rank among the distinct entries is the code.
uint32_t clip_code_of_selector(uint32_t selector)
{
    std::set<uint32_t> targets;
    for (uint32_t i = 0; i < CLIP_SELECTORS; i++)
        targets.insert(guest_ld32(AUDIO_CLIP_SELECTOR_TABLE + 4 * i));
    const uint32_t target = guest_ld32(AUDIO_CLIP_SELECTOR_TABLE + 4 * selector);
    const uint32_t rank = (uint32_t)std::distance(targets.begin(), targets.find(target));
    return std::min<uint32_t>(rank, 2);
}

int32_t clip_parse(guest_addr buf, FormatSink* k)
{
    k->set_hlen((uint16_t)(guest_ld8(buf + CLIP_HEADER_UNITS) * 16));
    FormatSink::put8(k->channels, (guest_ld8(buf + CLIP_CHANNELS) & 3) + 1);
    FormatSink::put32(k->rate, guest_ld16(buf + CLIP_RATE));
    const uint32_t selector = guest_ld8(buf + CLIP_SELECTOR);
    if (selector < CLIP_SELECTORS)
        k->set_code(clip_code_of_selector(selector));
    // Clips always play as 16-bit little-endian samples.
    FormatSink::put8(k->block, 2);
    FormatSink::put32(k->spb, 1);
    FormatSink::put32(k->frames, (uint32_t)((int32_t)guest_ld32(buf + CLIP_DATA_SIZE) / 2));
    FormatSink::put8(k->bits, 16);
    FormatSink::put8(k->enc, AUDIO_ENCODING_PCM);
    return 0;
}

// ---- Opens -------------------------------------------------------------------------

uint32_t open_tail(guest_addr s, uint16_t kind, const FormatSink& k, bool code_from_open)
{
    guest_st32(s + AS_WORK_CHANNELS, (uint32_t)(int32_t)(int8_t)guest_ld8(s + AS_CHANNELS));
    guest_st32(s + AS_WORK_FRAME_BYTES, (uint32_t)(int32_t)(int8_t)guest_ld8(s + AS_FRAME_BYTES));
    guest_st32(s + AS_WORK_FRAME_SAMPLES, guest_ld32(s + AS_FRAME_SAMPLES));
    guest_st32(s + AS_WORK_BUFFER, guest_ld32(s + AS_BUFFER));
    guest_st32(s + AS_WORK_RING_LENGTH, guest_ld32(s + AS_RING_LENGTH));
    guest_st32(s + AS_WORK_RIGHT_OFFSET, guest_ld32(s + AS_RIGHT_OFFSET));
    for (uint32_t off : {AS_CUTOFF, AS_LOOP_FLAG, AS_LOOP_FLAG2, AS_CREATE_A, AS_CREATE_B, AS_COPY_A, AS_COPY_B})
        guest_st16(s + off, 0);
    for (uint32_t off : {AS_LOOP_ALIGN, AS_LOOP_START, AS_LOOP_START_BYTE, AS_LOOP_END, AS_LOOP_END_BYTE,
                         AS_TOTAL_PRODUCED, AS_WRITE_POSITION, AS_SCRATCH})
        guest_st32(s + off, 0);
    guest_st32(s + AS_SCRATCH_PTR, s + AS_SCRATCH);
    guest_st16(s + AS_KIND, kind);
    if (code_from_open)
        guest_st16(s + AS_CODE, (uint16_t)k.code_value);
    return (uint32_t)(int32_t)(int16_t)k.hlen;
}

struct OpenArgs {
    guest_addr s, buf;
    int32_t count;
};

OpenArgs open_args()
{
    OpenArgs a{guest_arg32(0), guest_arg32(1), (int32_t)guest_arg32(2)};
    guest_st16(a.s + AS_OPENED, 1);
    return a;
}

} // namespace

bool audio_clip_matches(guest_addr b) { return guest_ld32(b) == guest_ld32(AUDIO_CLIP_MAGIC); }
bool audio_wave_matches(guest_addr b)
{
    return guest_ld32(b) == guest_ld32(AUDIO_WAVE_MAGIC_RIFF) && guest_ld32(b + 8) == guest_ld32(AUDIO_WAVE_MAGIC_TYPE);
}
bool audio_aiff_matches(guest_addr b)
{
    return guest_ld32(b) == guest_ld32(AUDIO_AIFF_MAGIC_FORM) && guest_ld32(b + 8) == guest_ld32(AUDIO_AIFF_MAGIC_TYPE);
}
bool audio_au_matches(guest_addr b)
{
    const uint32_t magic = guest_ld32(b);
    return magic == guest_ld32(AUDIO_AU_MAGIC_A) || magic == guest_ld32(AUDIO_AU_MAGIC_B);
}

GUEST_FUNCTION(audio_clip_probe) { guest_cpu()->eax = audio_clip_matches(guest_arg32(0)); }
GUEST_FUNCTION(audio_wave_probe) { guest_cpu()->eax = audio_wave_matches(guest_arg32(0)); }
GUEST_FUNCTION(audio_aiff_probe) { guest_cpu()->eax = audio_aiff_matches(guest_arg32(0)); }
GUEST_FUNCTION(audio_au_probe) { guest_cpu()->eax = audio_au_matches(guest_arg32(0)); }

GUEST_FUNCTION(audio_au_header_parse)
{
    const guest_addr buf = guest_arg32(0);
    const int32_t count = (int32_t)guest_arg32(1);
    const guest_addr rate = guest_arg32(2), channels = guest_arg32(3), bits = guest_arg32(4);
    const guest_addr frames = guest_arg32(5), code = guest_arg32(6);
    AuFields f;
    const guest_addr data = au_parse(buf, count, &f);
    if (f.stage >= 1) {
        guest_st32(bits, f.bits);
        guest_st32(code, f.code);
    }
    if (f.stage >= 2) {
        guest_st32(rate, f.rate);
        guest_st32(channels, f.channels);
    }
    if (f.stage >= 3)
        guest_st32(frames, f.frames);
    guest_cpu()->eax = data;
}

GUEST_FUNCTION(audio_aiff_header_parse)
{
    const guest_addr buf = guest_cpu()->eax;
    const guest_addr rate = guest_arg32(0), channels = guest_arg32(1), bits = guest_arg32(2), frames = guest_arg32(3);
    AiffFields f;
    // Called on its own it has no byte count: it walks the probe's 4096 bytes.
    const guest_addr data = aiff_parse(buf, AIFF_MIN_BYTES, &f);
    if (f.common) {
        guest_st32(rate, f.rate);
        guest_st32(channels, f.channels);
        guest_st32(bits, f.bits);
        guest_st32(frames, f.frames);
    }
    guest_cpu()->eax = data;
}

GUEST_FUNCTION(audio_au_header_read)
{
    const guest_addr buf = guest_arg32(0);
    const int32_t count = (int32_t)guest_arg32(1);
    FormatSink k = sink_from_args(true, 4);
    guest_cpu()->eax = (uint32_t)au_read(buf, count, &k);
}

GUEST_FUNCTION(audio_aiff_header_read)
{
    const guest_addr buf = guest_arg32(0);
    const int32_t count = (int32_t)guest_arg32(1);
    FormatSink k = sink_from_args(false, 2);
    guest_cpu()->eax = (uint32_t)aiff_read(buf, count, &k);
}

GUEST_FUNCTION(audio_wave_header_parse)
{
    const guest_addr buf = guest_arg32(0);
    const int32_t count = (int32_t)guest_arg32(1);
    FormatSink k = sink_from_args(true, 2);
    guest_cpu()->eax = (uint32_t)wave_parse(buf, count, &k);
}

GUEST_FUNCTION(audio_clip_header_parse)
{
    const guest_addr buf = guest_arg32(0);
    FormatSink k = sink_from_args(true, 2);
    guest_cpu()->eax = (uint32_t)clip_parse(buf, &k);
}

GUEST_FUNCTION(audio_au_open)
{
    const OpenArgs a = open_args();
    FormatSink k = sink_of_stream(a.s, false);
    guest_cpu()->eax = au_read(a.buf, a.count, &k) == 0 ? open_tail(a.s, AUDIO_KIND_AU, k, true) : 0;
}

GUEST_FUNCTION(audio_aiff_open)
{
    const OpenArgs a = open_args();
    FormatSink k = sink_of_stream(a.s, false);
    uint32_t result = 0;
    if (aiff_read(a.buf, a.count, &k) == 0) {
        k.code_value = guest_ld8(a.s + AS_BITS) == 8 ? 1 : 0;
        result = open_tail(a.s, AUDIO_KIND_AIFF, k, true);
    }
    guest_cpu()->eax = result;
}

GUEST_FUNCTION(audio_wave_open)
{
    const OpenArgs a = open_args();
    FormatSink k = sink_of_stream(a.s, true);
    guest_cpu()->eax = wave_parse(a.buf, a.count, &k) == 0 ? open_tail(a.s, AUDIO_KIND_WAVE, k, false) : 0;
}

GUEST_FUNCTION(audio_clip_open)
{
    const OpenArgs a = open_args();
    FormatSink k = sink_of_stream(a.s, true);
    guest_cpu()->eax = clip_parse(a.buf, &k) == 0 ? open_tail(a.s, AUDIO_KIND_CLIP, k, false) : 0;
}

GUEST_MODULE_LIST(title_media_audio_pcm_formats_functions, "title/media/audio_pcm_formats",
                  TITLE_MEDIA_AUDIO_PCM_FORMATS_FUNCTIONS);
