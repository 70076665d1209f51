// Stream decoders over the media block's real rings: a synthetic ADPCM
// stream (header, frames, end block) goes through the header step, the feed,
// the decode straight into the channel rings and the drain, which publishes
// no sample past the stream's end; short input, markers and the pool.
#include <gtest/gtest.h>

#include <vector>

#include "tests/title/media/test_audio_kit.h"
#include "title/media/media_regions.h"
#include "title/media/stream_decoders.h"

namespace {

enum : guest_addr {
    INPUT_MEM = 0x500000,
    CHANNEL_MEM = 0x520000,
    REF = 0x540000,
    REF_HISTORY = 0x54C000,
    OUTPUT_FAKE = 0x20F300,
    MARKER_FAKE = 0x20F310,
};

enum : uint32_t {
    CHANNEL_RING_BYTES = 4096,
    CHANNEL_MIRROR_BYTES = 128,
};

void install_ring_methods(TestGuest& g)
{
    g.write_table32(MEDIA_RING_METHODS + RING_SLOT_TAKE, {gfn::media_ring_take.addr, gfn::media_ring_unget.addr,
                                                          gfn::media_ring_put.addr, gfn::media_ring_count.addr});
    guest_fill(MEDIA_RING_POOL, 0, (uint32_t)MEDIA_RINGS * MEDIA_RING_BYTES);
    guest_fill(STREAM_DECODER_TABLE, 0, (uint32_t)SDEC_SIZE * SDEC_COUNT);
}

void ring_write(TestGuest& g, guest_addr ring, const std::vector<uint8_t>& bytes)
{
    const guest_addr region = g.alloc(8);
    g.call_cdecl(gfn::media_ring_take, {ring, RING_SIDE_FREE, (uint32_t)bytes.size(), region});
    ASSERT_EQ(guest_ld32(region + 4), bytes.size());
    g.write_bytes(guest_ld32(region), bytes.data(), bytes.size());
    g.call_cdecl(gfn::media_ring_put, {ring, RING_SIDE_DATA, region});
}

std::vector<int16_t> ring_read(TestGuest& g, guest_addr ring)
{
    const guest_addr region = g.alloc(8);
    g.call_cdecl(gfn::media_ring_take, {ring, RING_SIDE_DATA, 0x7FFFFFFF, region});
    std::vector<int16_t> s(guest_ld32(region + 4) / 2);
    guest_read(s.data(), guest_ld32(region), 2 * s.size());
    return s;
}

// Frames whose nibbles step through the scale, different per frame.
std::vector<uint8_t> frames(uint32_t count)
{
    AudioBytes a;
    for (uint32_t f = 0; f < count; f++) {
        a.be16(f % 5);
        for (uint32_t k = 0; k < 16; k++)
            a.u8((uint8_t)(f * 16 + k * 7));
    }
    return a.b;
}

struct DecoderSetup {
    guest_addr input, rings[2], record;
};

DecoderSetup make_decoder(TestGuest& g, uint32_t channels)
{
    install_ring_methods(g);
    g.call_cdecl(gfn::audio_pools_clear);
    DecoderSetup s;
    s.input = g.call_cdecl(gfn::media_ring_create, {INPUT_MEM, 0x8000, 0});
    // The channel rings one after another, as the stream set-up lays them out.
    const uint32_t stride = CHANNEL_RING_BYTES + CHANNEL_MIRROR_BYTES;
    for (uint32_t k = 0; k < 2; k++)
        s.rings[k] =
            g.call_cdecl(gfn::media_ring_create, {CHANNEL_MEM + stride * k, CHANNEL_RING_BYTES, CHANNEL_MIRROR_BYTES});
    const guest_addr array = g.alloc(8);
    g.write_table32(array, {s.rings[0], s.rings[1]});
    s.record = g.call_cdecl(gfn::stream_decoder_create, {s.input, channels, array});
    return s;
}

} // namespace

TEST(stream_decoders, adpcm_stream_through_the_rings)
{
    static const struct {
        const char* what;
        uint32_t channels, frames_per_channel, total;
        int32_t published; // samples per channel
    } cases[] = {
        {"mono, the end short of the last frame", 1, 10, 300, 300},
        {"stereo, every frame whole", 2, 6, 192, 192},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        audio_test_image(g);
        audio_test_coefficient_constants();
        const DecoderSetup s = make_decoder(g, c.channels);
        ASSERT_NE(s.record, 0u) << c.what;
        FakeFunction& output = g.fake(OUTPUT_FAKE, GUEST_CONV_CDECL, 4);
        g.write32(s.record + SDEC_OUTPUT_ROUTINE, OUTPUT_FAKE);
        g.write32(s.record + SDEC_OUTPUT_ARG, 0x77);
        AudioBytes stream = audio_test_adpcm_header(0x1C, 0, c.channels, 44100, c.total, 500, 3);
        stream.pad_to(32);
        const std::vector<uint8_t> body = frames(c.frames_per_channel * c.channels);
        stream.b.insert(stream.b.end(), body.begin(), body.end());
        stream.be16(0x8001).be16(0);
        ring_write(g, s.input, stream.b);
        g.call_cdecl(gfn::stream_decoder_reset, {s.record});
        for (int frame = 0; frame < 4; frame++)
            g.call_cdecl(gfn::stream_decoder_service_all);
        EXPECT_EQ(guest_ld8(s.record + SDEC_STATE), SDEC_STATE_ENDED) << c.what;
        EXPECT_EQ(guest_ld32(s.record + SDEC_HEADER_LENGTH), 32u) << c.what;
        EXPECT_EQ((int32_t)guest_ld32(s.record + SDEC_POSITION), c.published) << c.what;
        EXPECT_EQ(guest_ld32(s.record + SDEC_CONSUMED), (uint32_t)body.size()) << c.what;
        EXPECT_EQ(g.call_cdecl(gfn::media_ring_count, {s.input, RING_SIDE_DATA}), 4u)
            << c.what << ": the end block stays";
        // The reference: the same frames decoded in one call with the
        // stream's own coefficients.
        const guest_addr req = guest_ld32(guest_ld32(s.record + SDEC_DECODER) + AS_REQUEST);
        g.write_bytes(REF + 0x8000, body.data(), body.size());
        guest_fill(REF_HISTORY, 0, 16);
        const uint32_t c1 = (uint32_t)(int32_t)(int16_t)guest_ld16(req + ADR_COEF1);
        const uint32_t c2 = (uint32_t)(int32_t)(int16_t)guest_ld16(req + ADR_COEF2);
        if (c.channels == 1)
            g.call_cdecl(gfn::audio_adpcm_decode_mono, {REF + 0x8000, c.frames_per_channel, REF, REF_HISTORY, c1, c2});
        else
            g.call_cdecl(gfn::audio_adpcm_decode_stereo, {REF + 0x8000, 2 * c.frames_per_channel, REF, REF_HISTORY,
                                                          REF + 0x4000, REF_HISTORY + 4, c1, c2});
        for (uint32_t k = 0; k < c.channels; k++) {
            const std::vector<int16_t> got = ring_read(g, s.rings[k]);
            ASSERT_EQ((int32_t)got.size(), c.published) << c.what << " channel " << k;
            std::vector<int16_t> want(got.size());
            guest_read(want.data(), REF + 0x4000 * k, 2 * want.size());
            EXPECT_EQ(got, want) << c.what << " channel " << k;
        }
        ASSERT_EQ(output.calls.size(), c.channels) << c.what << ": one output call per channel and block";
        for (uint32_t k = 0; k < c.channels; k++) {
            EXPECT_EQ(output.calls[k].args[0], 0x77u) << c.what;
            EXPECT_EQ(output.calls[k].args[1], k) << c.what;
            EXPECT_EQ(output.calls[k].args[3], 2u * (uint32_t)c.published) << c.what;
        }
    }
}

TEST(stream_decoders, header_step_waits_for_enough_input)
{
    static const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        uint8_t state_after;
        uint32_t input_left;
    } cases[] = {
        {"15 bytes", std::vector<uint8_t>(15, 0x80), SDEC_STATE_HEADER, 15},
        {"header longer than the bytes",
         [] {
             auto h = audio_test_adpcm_header(0x1C, 0, 1, 44100, 9, 500, 3);
             h.pad_to(20);
             return h.b;
         }(),
         SDEC_STATE_HEADER, 20},
        {"no known header", std::vector<uint8_t>(64, 0x11), SDEC_STATE_HEADER, 64},
        {"whole header",
         [] {
             auto h = audio_test_adpcm_header(0x1C, 0, 1, 44100, 9, 500, 3);
             h.pad_to(40);
             return h.b;
         }(),
         SDEC_STATE_DECODING, 8},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        audio_test_image(g);
        audio_test_coefficient_constants();
        const DecoderSetup s = make_decoder(g, 1);
        ring_write(g, s.input, c.bytes);
        g.call_cdecl(gfn::stream_decoder_reset, {s.record});
        g.call_cdecl(gfn::stream_decoder_service, {s.record});
        EXPECT_EQ(guest_ld8(s.record + SDEC_STATE), c.state_after) << c.what;
        EXPECT_EQ(g.call_cdecl(gfn::media_ring_count, {s.input, RING_SIDE_DATA}), c.input_left) << c.what;
    }
}

TEST(stream_decoders, markers_limits_and_the_pool)
{
    TitleGuest g;
    audio_test_image(g);
    audio_test_coefficient_constants();
    const DecoderSetup s = make_decoder(g, 1);
    const guest_addr r = s.record;
    // The output request: offset from the ring start, count capped by the
    // limit, samples left until the marker.
    const guest_addr out = g.alloc(16);
    g.write8(guest_ld32(r + SDEC_DECODER) + AS_CHANNELS, 1); // as the header would have set it
    static const struct {
        uint32_t limit, marker, marker_count;
        uint32_t count, remaining;
    } requests[] = {
        {SDEC_NO_LIMIT, SDEC_NO_MARKER, 0, CHANNEL_RING_BYTES / 2, SDEC_NOTHING_REMAINING},
        {100, 500, 120, 100, 380},
    };
    for (const auto& c : requests) {
        g.write32(r + SDEC_LIMIT, c.limit);
        g.write32(r + SDEC_MARKER, c.marker);
        g.write32(r + SDEC_MARKER_COUNT, c.marker_count);
        EXPECT_EQ(g.call_cdecl(gfn::stream_decoder_output_request, {r, out, out + 4, out + 8}), (uint32_t)CHANNEL_MEM);
        EXPECT_EQ(guest_ld32(out), 0u);
        EXPECT_EQ(guest_ld32(out + 4), c.count);
        EXPECT_EQ(guest_ld32(out + 8), c.remaining);
        g.call_cdecl(gfn::media_ring_unget, {s.rings[0], RING_SIDE_FREE, r + SDEC_OUT_REGION});
    }
    // Regions split after 40 bytes, or whole with an empty tail.
    static const struct {
        uint32_t at;
        uint32_t head, tail_address, tail;
    } splits[] = {{40, 40, 0x1000 + 40, 60}, {100, 100, 0, 0}, {150, 100, 0, 0}};
    for (const auto& c : splits) {
        const guest_addr src = g.alloc(24);
        g.write_table32(src, {0x1000, 100});
        g.call_cdecl(gfn::stream_region_split, {src, c.at, src + 8, src + 16});
        EXPECT_EQ(guest_ld32(src + 8), 0x1000u) << c.at;
        EXPECT_EQ(guest_ld32(src + 12), c.head) << c.at;
        EXPECT_EQ(guest_ld32(src + 16), c.tail_address) << c.at;
        EXPECT_EQ(guest_ld32(src + 20), c.tail) << c.at;
    }
    // Reset turns the marker off and the limit to none.
    g.call_cdecl(gfn::stream_decoder_reset, {r});
    EXPECT_EQ(guest_ld32(r + SDEC_MARKER), SDEC_NO_MARKER);
    EXPECT_EQ(guest_ld32(r + SDEC_LIMIT), SDEC_NO_LIMIT);
    EXPECT_EQ(guest_ld8(r + SDEC_STATE), SDEC_STATE_HEADER);
    // The pool: 16 records; then 0 and no decoder taken.
    const guest_addr array = g.alloc(8);
    g.write_table32(array, {s.rings[0], s.rings[1]});
    for (uint32_t i = 1; i < SDEC_COUNT; i++)
        EXPECT_NE(g.call_cdecl(gfn::stream_decoder_create, {s.input, 1, array}), 0u) << i;
    EXPECT_EQ(g.call_cdecl(gfn::stream_decoder_create, {s.input, 1, array}), 0u);
    EXPECT_EQ(g.call_cdecl(gfn::stream_decoder_create, {s.input, 3, array}), 0u);
    g.call_cdecl(gfn::stream_decoder_destroy, {r});
    EXPECT_EQ(guest_ld8(r + SDEC_IN_USE), 0u);
    // Every audio stream is taken: creation fails and the record stays free.
    g.write16(audio_stream_at(0) + AS_IN_USE, 1);
    for (uint32_t i = 0; i < AUDIO_POOL_COUNT; i++)
        g.write16(audio_stream_at(i) + AS_IN_USE, 1);
    EXPECT_EQ(g.call_cdecl(gfn::stream_decoder_create, {s.input, 1, array}), 0u);
    EXPECT_EQ(guest_ld8(r + SDEC_IN_USE), 0u);
}
