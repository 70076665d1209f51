// ADPCM header readers and coefficients, the open by header, the stream
// record accessors, and the ADPCM decode step into the ring: the schedule's
// frame count, the wanted-length slack, the fold of the guard area and the
// request pool.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/title/media/test_audio_kit.h"
#include "title/media/audio_adpcm_header.h"
#include "title/media/audio_streams.h"

namespace {

enum : guest_addr {
    HDR = 0x200000,
    OUT_A = 0x210000,
    OUT_B = 0x210100,
    FRAMES = 0x220000,
    BUF = 0x300000,
    FILL = 0x20F000,
};

void write_constants(TestGuest& g)
{
    g.writef32(0, 0); // keep the table below untouched by float helpers
    guest_stf64(AUDIO_COEF_K1, 2.0);
    guest_stf64(AUDIO_COEF_K2, 2 * 3.14159265358979323846);
    guest_stf64(AUDIO_COEF_K3, 1.0);
    guest_stf64(AUDIO_COEF_K4, 8192.0);
    guest_stf64(AUDIO_COEF_K5, -4096.0);
}

// An ADPCM header: offset field h (data at h + 4), 18-byte frames of 4 bits.
AudioBytes adpcm_header(uint32_t h, uint32_t enc, uint32_t channels, uint32_t rate, uint32_t samples, uint32_t cutoff,
                        uint32_t version)
{
    AudioBytes a;
    a.be16(0x8000).be16(h).u8(enc).u8(18).u8(4).u8(channels).be32(rate).be32(samples).be16(cutoff).u8(version).u8(0);
    return a;
}

// Loop block: alignment, flag, second word, type, start, start byte, end, end byte.
void loop_block(AudioBytes& a, uint32_t flag, uint32_t start, uint32_t start_byte, uint32_t end, uint32_t end_byte)
{
    a.be16(0).be16(flag).be16(0).be16(7).be32(start).be32(start_byte).be32(end).be32(end_byte);
}

} // namespace

TEST(audio_streams, header_readers)
{
    TitleGuest g;
    AudioBytes basic = adpcm_header(0x1C, 0, 2, 44100, 1000000, 500, 3);
    AudioBytes v4 = adpcm_header(60, 2, 1, 22050, 99, 1000, 4);
    v4.be16(0).be16(0).be16(0x1111).be16(0x2222).be16(0x3333).be16(0x4444);
    loop_block(v4, 1, 10, 20, 30, 40);
    v4.pad_to(64);
    AudioBytes v3 = adpcm_header(60, 2, 1, 22050, 99, 1000, 3);
    loop_block(v3, 1, 11, 21, 31, 41);
    v3.pad_to(64);
    AudioBytes noloop = adpcm_header(60, 2, 1, 22050, 99, 1000, 3);
    loop_block(noloop, 0, 11, 21, 31, 41);
    noloop.pad_to(64);
    const guest_addr o = g.alloc(64);

    // Basic fields, with bits in the fifth argument and block size in the sixth.
    g.write_bytes(HDR, basic.b.data(), basic.b.size());
    EXPECT_EQ(
        g.call_cdecl(gfn::audio_adpcm_header_read, {HDR, 16, o, o + 2, o + 3, o + 4, o + 5, o + 8, o + 12, o + 16}),
        0u);
    EXPECT_EQ(guest_ld16(o), 32u);
    EXPECT_EQ(guest_ld8(o + 3), 4u);
    EXPECT_EQ(guest_ld8(o + 4), 18u);
    EXPECT_EQ(guest_ld8(o + 5), 2u);
    EXPECT_EQ(guest_ld32(o + 8), 44100u);
    EXPECT_EQ(guest_ld32(o + 12), 1000000u);
    EXPECT_EQ(guest_ld32(o + 16), 32u);
    EXPECT_EQ(g.call_cdecl(gfn::audio_adpcm_cutoff_read, {HDR, 16, o}), (uint32_t)-1) << "fewer than 18 bytes";
    EXPECT_EQ(g.call_cdecl(gfn::audio_adpcm_header_read, {HDR, 15, o, o, o, o, o, o, o, o}), (uint32_t)-1);
    g.write8(HDR + 6, 0);
    g.call_cdecl(gfn::audio_adpcm_header_read, {HDR, 16, o, o + 2, o + 3, o + 4, o + 5, o + 8, o + 12, o + 16});
    EXPECT_EQ(guest_ld32(o + 16), 0u) << "bits 0: no division";
    g.write8(HDR + 1, 1);
    EXPECT_EQ(g.call_cdecl(gfn::audio_adpcm_header_read, {HDR, 16, o, o, o, o, o, o, o, o}), (uint32_t)-2);

    static const struct {
        const char* what;
        const AudioBytes* bytes;
        uint32_t length;
        uint32_t history_result, loop_result;
        std::vector<uint16_t> history; // first[0], first[1], second[0], second[1]
        uint16_t loop_flag;
        uint32_t loop_start, loop_end_byte;
    } cases[] = {
        {"version 4", &v4, 64, 0, 0, {0x1111, 0x3333, 0x2222, 0x4444}, 1, 10, 40},
        {"version 3", &v3, 64, 0, 0, {0, 0, 0, 0}, 1, 11, 41},
        {"no loop", &noloop, 64, 0, (uint32_t)-2, {0, 0, 0, 0}, 0, 0, 0},
        {"version 4 short", &v4, 40, (uint32_t)0, (uint32_t)-1, {0x1111, 0x3333, 0x2222, 0x4444}, 0, 0, 0},
        {"too short", &v4, 19, (uint32_t)-1, (uint32_t)-1, {9, 9, 9, 9}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        g.write_bytes(HDR, c.bytes->b.data(), c.bytes->b.size());
        guest_fill(o, 0x09, 4);
        guest_fill(o, 0, 64);
        for (uint32_t i = 0; i < 4; i++)
            g.write16(o + 2 * i, 9);
        EXPECT_EQ(g.call_cdecl(gfn::audio_adpcm_history_read, {HDR, c.length, o, o + 4}), c.history_result) << c.what;
        EXPECT_EQ(std::vector<uint16_t>({guest_ld16(o), guest_ld16(o + 2), guest_ld16(o + 4), guest_ld16(o + 6)}),
                  c.history)
            << c.what;
        g.write16(o + 0x14, 0x5555);
        EXPECT_EQ(g.call_cdecl(gfn::audio_adpcm_loop_read,
                               {HDR, c.length, o + 0x10, o + 0x14, o + 0x16, o + 0x18, o + 0x1C, o + 0x20, o + 0x24}),
                  c.loop_result)
            << c.what;
        EXPECT_EQ(guest_ld16(o + 0x14), c.loop_flag) << c.what;
        EXPECT_EQ(guest_ld32(o + 0x18), c.loop_start) << c.what;
        EXPECT_EQ(guest_ld32(o + 0x24), c.loop_end_byte) << c.what;
    }

    // End block and the header search.
    AudioBytes end;
    end.be16(0x8001).be16(0x0E).pad_to(16);
    g.write_bytes(HDR, end.b.data(), end.b.size());
    EXPECT_EQ(g.call_cdecl(gfn::audio_adpcm_end_read, {HDR, 16, o}), 0u);
    EXPECT_EQ(guest_ld16(o), 18u);
    EXPECT_EQ(g.call_cdecl(gfn::audio_adpcm_end_read, {HDR, 15, o}), (uint32_t)-1);
    static const struct {
        std::vector<uint8_t> bytes;
        uint32_t result, offset;
    } syncs[] = {
        {{1, 2, 0x80, 0x00}, 0, 2},
        {{1, 0x80, 0x00, 0}, (uint32_t)-1, 0}, // odd offset
        {{1, 2, 3, 0x80}, (uint32_t)-1, 0},    // last byte
        {{0x80}, (uint32_t)-1, 0},
    };
    for (const auto& s : syncs) {
        g.write_bytes(HDR, s.bytes.data(), s.bytes.size());
        g.write16(o, 0x7777);
        EXPECT_EQ(g.call_cdecl(gfn::audio_adpcm_find_sync, {HDR, (uint32_t)s.bytes.size(), o}), s.result);
        EXPECT_EQ(guest_ld16(o), s.offset);
    }
}

TEST(audio_streams, coefficients_follow_cutoff_and_rate)
{
    TitleGuest g;
    write_constants(g);
    static const struct {
        uint32_t cutoff, rate;
        int16_t c1, c2;
    } cases[] = {{500, 44100, 7334, -3283}, {1000, 22050, 5287, -1706}};
    for (const auto& c : cases) {
        g.call_cdecl(gfn::audio_adpcm_coefficients, {c.cutoff, c.rate, OUT_A, OUT_A + 2});
        EXPECT_EQ((int16_t)guest_ld16(OUT_A), c.c1) << c.cutoff;
        EXPECT_EQ((int16_t)guest_ld16(OUT_A + 2), c.c2) << c.cutoff;
    }
}

TEST(audio_streams, open_by_header_picks_the_format)
{
    TitleGuest g;
    audio_test_image(g);
    write_constants(g);
    ServiceFakes fakes(g);
    fakes.add({TITLE_SERVICE(media_error2, CDECL, 2)});
    g.call_cdecl(gfn::audio_pools_clear);

    AudioBytes v4 = adpcm_header(60, 2, 2, 22050, 99, 1000, 4);
    v4.be16(0).be16(0).be16(1).be16(2).be16(3).be16(4);
    loop_block(v4, 1, 10, 20, 30, 40);
    v4.pad_to(64);
    const guest_addr s = g.call_cdecl(gfn::audio_stream_create, {7, BUF, 256, 320});
    ASSERT_NE(s, 0u);
    g.write_bytes(HDR, v4.b.data(), v4.b.size());
    EXPECT_EQ(g.call_cdecl(gfn::audio_open_by_header, {s, HDR, 64}), 64u);
    const guest_addr req = guest_ld32(s + AS_REQUEST);
    EXPECT_EQ(guest_ld16(s + AS_KIND), AUDIO_KIND_ADPCM);
    EXPECT_EQ(guest_ld32(s + AS_FRAME_SAMPLES), 32u);
    EXPECT_EQ(guest_ld32(s + AS_WORK_FRAME_BYTES), 18u);
    EXPECT_EQ(guest_ld32(s + AS_WORK_CHANNELS), 2u);
    EXPECT_EQ(guest_ld16(s + AS_LOOP_FLAG), 1u);
    EXPECT_EQ(guest_ld32(s + AS_LOOP_END_BYTE), 40u);
    EXPECT_EQ((int16_t)guest_ld16(req + ADR_COEF1), 5287);
    EXPECT_EQ((int16_t)guest_ld16(req + ADR_COEF2), -1706);
    // History words 1, 2, 3, 4 are first[0], second[0], first[1], second[1].
    EXPECT_EQ(std::vector<uint16_t>({guest_ld16(req + ADR_HISTORY), guest_ld16(req + ADR_HISTORY + 2),
                                     guest_ld16(req + ADR_HISTORY_RIGHT), guest_ld16(req + ADR_HISTORY_RIGHT + 2)}),
              std::vector<uint16_t>({1, 2, 3, 4}));
    EXPECT_EQ(g.call_cdecl(gfn::audio_stream_loop_start_get, {s}), 10u);
    EXPECT_EQ(guest_ld32(s + AS_WORK_RING_LENGTH), 256u);
    EXPECT_EQ(guest_ld32(s + AS_WORK_RIGHT_OFFSET), 320u);

    static const struct {
        const char* what;
        uint32_t enc, channels, external, count;
        uint32_t result, kind;
        uint8_t frame_bytes;
        size_t errors;
    } cases[] = {
        {"15 bytes", 0, 1, 0, 15, 0, 0, 0, 0},
        {"encoding 5 without a decoder", 5, 1, 0, 64, 0, 0, 0, 1},
        {"encoding 5 mono with a decoder", 5, 1, 1, 64, 64, AUDIO_KIND_EXTERNAL, 0xC0, 0},
        {"encoding 5 stereo with a decoder", 5, 2, 1, 64, 64, AUDIO_KIND_EXTERNAL, 0x80, 0},
    };
    for (const auto& c : cases) {
        AudioBytes h = adpcm_header(60, c.enc, c.channels, 44100, 99, 500, 3);
        h.pad_to(64);
        g.write_bytes(HDR, h.b.data(), h.b.size());
        const size_t errors = fakes.count("media_error2");
        g.write16(s + AS_KIND, 0x55);
        g.write32(s + AS_EXTERNAL, c.external);
        EXPECT_EQ(g.call_cdecl(gfn::audio_open_by_header, {s, HDR, c.count}), c.result) << c.what;
        EXPECT_EQ(fakes.count("media_error2") - errors, c.errors) << c.what;
        if (!c.result)
            continue;
        EXPECT_EQ(guest_ld16(s + AS_KIND), c.kind) << c.what;
        EXPECT_EQ(guest_ld32(s + AS_FRAME_SAMPLES), 96u) << c.what;
        EXPECT_EQ(guest_ld8(s + AS_FRAME_BYTES), c.frame_bytes) << c.what;
    }
    // Other formats go to their opens; nothing known gives 0.
    g.write_bytes(HDR, "RIFF\0\0\0\0WAVEfmt ", 16);
    g.write_bytes(HDR + 16, "\x10\0\0\0\x01\0\x01\0\x40\x1F\0\0\x40\x1F\0\0\x01\0\x08\0data\x04\0\0\0", 28);
    EXPECT_EQ(g.call_cdecl(gfn::audio_open_by_header, {s, HDR, 64}), 44u);
    EXPECT_EQ(guest_ld16(s + AS_KIND), AUDIO_KIND_WAVE);
    g.write_bytes(HDR, "JUNK....", 8);
    EXPECT_EQ(g.call_cdecl(gfn::audio_open_by_header, {s, HDR, 64}), 0u);
}

TEST(audio_streams, accessors_input_and_pools)
{
    TitleGuest g;
    audio_test_image(g);
    write_constants(g);
    g.call_cdecl(gfn::audio_pools_clear);
    const guest_addr s = g.call_cdecl(gfn::audio_stream_create, {0, BUF, 100, 200});
    static const struct {
        uint16_t kind;
        uint8_t bits, channels, frame_bytes;
        uint32_t bytes, frames;
    } inputs[] = {
        {AUDIO_KIND_ADPCM, 4, 2, 18, 1000, 55}, {AUDIO_KIND_WAVE, 16, 2, 4, 1000, 250},
        {AUDIO_KIND_AU, 8, 1, 1, 1000, 1000},   {AUDIO_KIND_ADPCM, 4, 1, 0, 1000, 0}, // frame size 0 refused
        {AUDIO_KIND_AIFF, 4, 1, 1, 1000, 0},
    };
    for (const auto& c : inputs) {
        g.write16(s + AS_KIND, c.kind);
        g.write8(s + AS_BITS, c.bits);
        g.write8(s + AS_CHANNELS, c.channels);
        g.write8(s + AS_FRAME_BYTES, c.frame_bytes);
        g.write32(s + AS_PRODUCED, 9);
        EXPECT_EQ(g.call_cdecl(gfn::audio_stream_input_set, {s, FRAMES, c.bytes}), c.frames);
        EXPECT_EQ(guest_ld32(s + AS_INPUT_FRAMES), c.frames);
        EXPECT_EQ(guest_ld32(s + AS_PRODUCED), 0u);
    }
    static const struct {
        uint16_t kind, code;
        uint32_t bits;
    } codes[] = {{1, 2, 4}, {1, 1, 16}, {2, 2, 4}, {2, 1, 8}, {2, 0, 16}, {3, 2, 16}, {4, 1, 16}, {10, 2, 16}};
    for (const auto& c : codes) {
        g.write16(s + AS_KIND, c.kind);
        g.write16(s + AS_CODE, c.code);
        EXPECT_EQ(g.call_cdecl(gfn::audio_stream_code_bits_get, {s}), c.bits) << c.kind << "/" << c.code;
    }
    // Default callbacks: the done callback ignores the consumed bytes.
    g.write32(s + AS_WRITE_POSITION, 5);
    g.write32(s + AS_TOTAL_PRODUCED, 40);
    g.write32(s + AS_FRAMES, 100);
    g.call_cdecl(gfn::audio_stream_fill_default, {s, OUT_A, OUT_A + 4, OUT_A + 8});
    EXPECT_EQ(guest_ld32(OUT_A), 5u);
    EXPECT_EQ(guest_ld32(OUT_A + 4), 95u);
    EXPECT_EQ(guest_ld32(OUT_A + 8), 60u);
    g.call_cdecl(gfn::audio_stream_done_default, {s, 12345, 7});
    EXPECT_EQ(guest_ld32(s + AS_WRITE_POSITION), 12u);
    EXPECT_EQ(guest_ld32(s + AS_TOTAL_PRODUCED), 47u);
    // History pairs: first = {1, 2}, second = {3, 4}: left 1, 3; right 2, 4.
    const guest_addr req = guest_ld32(s + AS_REQUEST);
    g.write_table32(OUT_B, {0x00020001, 0x00040003});
    g.call_cdecl(gfn::audio_request_history_set, {req, OUT_B, OUT_B + 4});
    EXPECT_EQ(guest_ld32(req + ADR_HISTORY), 0x00030001u);
    EXPECT_EQ(guest_ld32(req + ADR_HISTORY_RIGHT), 0x00040002u);
    g.call_cdecl(gfn::audio_stream_release, {0});
    // The pool: 16 streams, each with a request; the seventeenth gives 0.
    for (uint32_t i = 1; i < AUDIO_POOL_COUNT; i++)
        EXPECT_NE(g.call_cdecl(gfn::audio_stream_create, {i, BUF, 100, 200}), 0u) << i;
    EXPECT_EQ(g.call_cdecl(gfn::audio_stream_create, {99, BUF, 100, 200}), 0u);
    g.call_cdecl(gfn::audio_stream_release, {s});
    EXPECT_EQ(guest_ld32(req + ADR_IN_USE), 0u);
    EXPECT_EQ(guest_ld16(s + AS_IN_USE), 0u);
    // A free stream but no free request: the stream is given back.
    guest_st32(req + ADR_IN_USE, 1);
    EXPECT_EQ(g.call_cdecl(gfn::audio_stream_create, {99, BUF, 100, 200}), 0u);
    EXPECT_EQ(guest_ld16(s + AS_IN_USE), 0u);
}

TEST(audio_streams, adpcm_step_decodes_into_the_ring)
{
    TitleGuest g;
    audio_test_image(g);
    write_constants(g);
    // Frames of scale 1 whose every nibble is 1 (coefficients zeroed below):
    // every sample is 1 on the left; the right frames hold 2.
    for (uint32_t f = 0; f < 20; f++) {
        g.write16(FRAMES + 18 * f, 0);
        guest_fill(FRAMES + 18 * f + 2, (f & 1) ? 0x22 : 0x11, 16);
    }
    static const struct {
        const char* what;
        uint32_t channels, ring, input_frames, write_pos, frames_total, mono_flag;
        int32_t produced, consumed;
        uint32_t folded; // samples folded to the ring start
    } cases[] = {
        {"wanted 70 of 32-sample frames", 1, 256, 10, 0, 70, 0, 70, 54, 0},
        {"one frame before the ring end", 1, 256, 10, 255, 1000, 0, 32, 18, 31},
        {"less than a frame per channel", 2, 256, 1, 0, 1000, 0, 0, 0, 0},
        {"stereo fold", 2, 256, 10, 250, 1000, 0, 32, 36, 26},
        {"stereo mixed to mono", 2, 256, 4, 0, 1000, 1, 64, 72, 0},
    };
    for (const auto& c : cases) {
        g.call_cdecl(gfn::audio_pools_clear);
        guest_fill(BUF, 0xEE, 0x2000);
        const guest_addr s = g.call_cdecl(gfn::audio_stream_create, {0, BUF, c.ring, c.ring + 64});
        const guest_addr req = guest_ld32(s + AS_REQUEST);
        g.write32(req + ADR_COEF1, 0);
        g.write8(s + AS_CHANNELS, (uint8_t)c.channels);
        g.write8(s + AS_FRAME_BYTES, 18);
        g.write32(s + AS_FRAME_SAMPLES, 32);
        g.write32(s + AS_FRAMES, c.frames_total);
        g.write32(AUDIO_MONO_OUTPUT_FLAG, c.mono_flag);
        // The open's tail copies the working fields; ADPCM is kind 0.
        g.write32(s + AS_WORK_CHANNELS, c.channels);
        g.write32(s + AS_WORK_FRAME_BYTES, 18);
        g.write32(s + AS_WORK_FRAME_SAMPLES, 32);
        g.write32(s + AS_WORK_BUFFER, BUF);
        g.write32(s + AS_WORK_RING_LENGTH, c.ring);
        g.write32(s + AS_WORK_RIGHT_OFFSET, c.ring + 64);
        g.write32(s + AS_WRITE_POSITION, c.write_pos);
        // Where to write: at the write position, with room for the whole run.
        FakeFunction& fill = g.fake(FILL, GUEST_CONV_CDECL, 4);
        const uint32_t pos = c.write_pos, wanted = c.frames_total;
        fill.body = [pos, wanted] {
            guest_st32(guest_arg32(1), pos);
            guest_st32(guest_arg32(2), 1000);
            guest_st32(guest_arg32(3), wanted);
        };
        g.call_cdecl(gfn::audio_stream_fill_callback_set, {s, FILL, s});
        g.call_cdecl(gfn::audio_stream_input_set, {s, FRAMES, 18 * c.input_frames});
        g.call_cdecl(gfn::audio_stream_start, {s});
        g.call_cdecl(gfn::audio_stream_step, {s});
        EXPECT_EQ(guest_ld32(s + AS_STATE), AUDIO_STEP_READY) << c.what;
        EXPECT_EQ((int32_t)g.call_cdecl(gfn::audio_stream_produced_get, {s}), c.produced) << c.what;
        EXPECT_EQ((int32_t)g.call_cdecl(gfn::audio_stream_consumed_get, {s}), c.consumed) << c.what;
        EXPECT_EQ(guest_ld32(s + AS_WRITE_POSITION), c.write_pos + (uint32_t)c.produced) << c.what << ": done callback";
        EXPECT_EQ(guest_ld32(req + ADR_STATE), AUDIO_REQ_IDLE) << c.what;
        const int16_t left = c.mono_flag ? 2 : 1, right = c.mono_flag ? 2 : 2; // (1 + 2) * 7 / 10 = 2
        const guest_addr right_ring = BUF + 2 * (c.ring + 64);
        if (c.produced > 0) {
            EXPECT_EQ((int16_t)guest_ld16(BUF + 2 * c.write_pos), left) << c.what;
            if (c.channels == 2)
                EXPECT_EQ((int16_t)guest_ld16(right_ring + 2 * c.write_pos), right) << c.what;
        }
        for (uint32_t i = 0; i < c.folded; i++) {
            EXPECT_EQ((int16_t)guest_ld16(BUF + 2 * i), left) << c.what << " folded " << i;
            if (c.channels == 2)
                EXPECT_EQ((int16_t)guest_ld16(right_ring + 2 * i), right) << c.what << " folded " << i;
        }
        if (c.write_pos == 0 && c.produced >= 0)
            EXPECT_EQ(guest_ld16(BUF + 2 * (uint32_t)(c.produced + 26 * (c.produced == 70))), 0xEEEE) << c.what;
        else
            EXPECT_EQ(guest_ld16(BUF + 2 * c.folded), 0xEEEE) << c.what << ": fold stops";
        // Taking the output clears the write position and readies the next run.
        g.call_cdecl(gfn::audio_stream_output_taken, {s});
        EXPECT_EQ(guest_ld32(s + AS_STATE), AUDIO_STEP_IDLE) << c.what;
        EXPECT_EQ(guest_ld32(s + AS_WRITE_POSITION), 0u) << c.what;
    }
}
