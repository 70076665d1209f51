// Shared set-up of the audio stream tests: the title image's magics, tags and
// tables the format code reads, a stream record with its decode request, and
// host-side byte builders for headers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/guest_mem.h"
#include "tests/kit/title/title_kit.h"
#include "title/media/audio_records.h"
#include "title/media/media_records.h"
#include "title/media/entries/files_streams.h"

enum : guest_addr {
    AUDIO_TEST_TAGS = 0x2E0000, // the WAVE tag strings the title image points to
    AUDIO_TEST_CLIP_HANDLERS = 0x20AE00,
    AUDIO_TEST_CLIP_MAGIC = 0x50494C43,
};

inline uint32_t audio_test_fourcc(const char* s)
{
    uint32_t v;
    std::memcpy(&v, s, 4);
    return v;
}

// G.711 mu-law, the table the title image carries.
inline int16_t audio_test_ulaw(uint8_t u)
{
    u = (uint8_t)~u;
    int32_t t = ((u & 0x0F) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return (int16_t)((u & 0x80) ? 0x84 - t : t - 0x84);
}

inline void audio_test_image(TestGuest& g)
{
    g.write32(AUDIO_AU_MAGIC_A, audio_test_fourcc(".snd"));
    g.write32(AUDIO_AU_MAGIC_B, 0x0064732E);
    g.write32(AUDIO_AIFF_MAGIC_FORM, audio_test_fourcc("FORM"));
    g.write32(AUDIO_AIFF_MAGIC_TYPE, audio_test_fourcc("AIFF"));
    g.write32(AUDIO_WAVE_MAGIC_RIFF, audio_test_fourcc("RIFF"));
    g.write32(AUDIO_WAVE_MAGIC_TYPE, audio_test_fourcc("WAVE"));
    g.write32(AUDIO_CLIP_MAGIC, AUDIO_TEST_CLIP_MAGIC);
    g.write_string(AUDIO_TEST_TAGS, "fmt ");
    g.write_string(AUDIO_TEST_TAGS + 8, "data");
    g.write32(AUDIO_WAVE_FMT_TAG_PTR, AUDIO_TEST_TAGS);
    g.write32(AUDIO_WAVE_DATA_TAG_PTR, AUDIO_TEST_TAGS + 8);
    // Selectors 0-3 lead to the handlers of codes 1, 0, 2, 2.
    g.write_table32(AUDIO_CLIP_SELECTOR_TABLE, {AUDIO_TEST_CLIP_HANDLERS + 0x20, AUDIO_TEST_CLIP_HANDLERS,
                                                AUDIO_TEST_CLIP_HANDLERS + 0x40, AUDIO_TEST_CLIP_HANDLERS + 0x40});
    for (uint32_t i = 0; i < 256; i++)
        g.write16(AUDIO_ULAW_TABLE + 2 * i, (uint16_t)audio_test_ulaw((uint8_t)i));
    for (uint32_t i = 0; i < 16; i++)
        g.write32(AUDIO_ADPCM_NIBBLE_TABLE + 4 * i, (uint32_t)(int32_t)(i < 8 ? i : (int32_t)i - 16));
    g.write32(AUDIO_MONO_OUTPUT_FLAG, 0);
}

// A zeroed stream record (pool slot i) with a zeroed request and an output
// buffer of ring samples per channel, the right ring behind the left one
// with a guard of 64 samples after each.
inline guest_addr audio_test_stream(TestGuest& g, uint32_t ring, uint32_t i = 0)
{
    const guest_addr s = audio_stream_at(i);
    guest_fill(s, 0, AS_SIZE);
    const guest_addr req = audio_request_at(i);
    guest_fill(req, 0, ADR_SIZE);
    const guest_addr buf = g.alloc(4 * (ring + 64));
    g.write16(s + AS_IN_USE, 1);
    g.write32(s + AS_REQUEST, req);
    g.write32(s + AS_BUFFER, buf);
    g.write32(s + AS_RING_LENGTH, ring);
    g.write32(s + AS_RIGHT_OFFSET, ring + 64);
    g.write32(s + AS_WORK_BUFFER, buf);
    g.write32(s + AS_WORK_RING_LENGTH, ring);
    g.write32(s + AS_WORK_RIGHT_OFFSET, ring + 64);
    return s;
}

inline int16_t audio_test_left(guest_addr s, uint32_t i)
{
    return (int16_t)guest_ld16(guest_ld32(s + AS_WORK_BUFFER) + 2 * i);
}
inline int16_t audio_test_right(guest_addr s, uint32_t i)
{
    return (int16_t)guest_ld16(guest_ld32(s + AS_WORK_BUFFER) + 2 * (guest_ld32(s + AS_WORK_RIGHT_OFFSET) + i));
}

// Byte builder for headers.
struct AudioBytes {
    std::vector<uint8_t> b;
    AudioBytes& str(const char* s)
    {
        while (*s)
            b.push_back((uint8_t)*s++);
        return *this;
    }
    AudioBytes& be16(uint32_t v) { return u8(v >> 8).u8(v); }
    AudioBytes& be32(uint32_t v) { return be16(v >> 16).be16(v); }
    AudioBytes& le16(uint32_t v) { return u8(v).u8(v >> 8); }
    AudioBytes& le32(uint32_t v) { return le16(v).le16(v >> 16); }
    AudioBytes& u8(uint32_t v)
    {
        b.push_back((uint8_t)v);
        return *this;
    }
    AudioBytes& zeros(size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
    AudioBytes& pad_to(size_t n)
    {
        if (b.size() < n)
            b.resize(n, 0);
        return *this;
    }
};

// The title image's constants of the ADPCM coefficient formula, as test values.
inline void audio_test_coefficient_constants()
{
    guest_stf64(0x2D7AB8, 2.0);
    guest_stf64(0x2D7BB8, 2 * 3.14159265358979323846);
    guest_stf64(0x2CB8A8, 1.0);
    guest_stf64(0x2D7BB0, 8192.0);
    guest_stf64(0x2D7BA8, -4096.0);
}

// An ADPCM stream header: offset field h (data at h + 4), 18-byte frames of
// 4 bits, version byte as given.
inline AudioBytes audio_test_adpcm_header(uint32_t h, uint32_t enc, uint32_t channels, uint32_t rate, uint32_t samples,
                                          uint32_t cutoff, uint32_t version)
{
    AudioBytes a;
    a.be16(0x8000).be16(h).u8(enc).u8(18).u8(4).u8(channels).be32(rate).be32(samples).be16(cutoff).u8(version).u8(0);
    return a;
}

// The media ring's method table of the title image, pointing at the media
// block's ring routines; the ring pool cleared.
inline void audio_test_ring_methods(TestGuest& g)
{
    g.write32(MEDIA_RING_METHODS + RING_SLOT_DROP, gfn::media_ring_destroy.addr);
    g.write32(MEDIA_RING_METHODS + RING_SLOT_CLOSE, gfn::media_ring_reset.addr);
    g.write_table32(MEDIA_RING_METHODS + RING_SLOT_TAKE, {gfn::media_ring_take.addr, gfn::media_ring_unget.addr,
                                                          gfn::media_ring_put.addr, gfn::media_ring_count.addr});
    guest_fill(MEDIA_RING_POOL, 0, (uint32_t)MEDIA_RINGS * MEDIA_RING_BYTES);
}
