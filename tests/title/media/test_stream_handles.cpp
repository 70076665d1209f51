// Stream handles end to end over the media block's rings, decoders, outputs
// and a fake voice: an ADPCM file of two segments (headers, frames, end
// blocks) attached to a handle plays through statuses 1 to 5, the second
// segment chained on without a stop, and the voice receives the samples of a
// direct decode of both; the set-up's work area, failed opens, pans, pauses.
#include <gtest/gtest.h>

#include <vector>

#include "tests/title/media/test_audio_kit.h"
#include "title/media/stream_handles.h"
#include "title/media/audio_container.h"
#include "title/media/stream_chain.h"
#include "title/media/stream_groups.h"
#include "title/media/stream_output.h"

namespace {

enum : guest_addr {
    AREA = 0x400000,
    SOURCE_RING_MEM = 0x600000,
    VOICE = 0x2E3000,
    VOICE_TABLE = 0x2E3100,
    DRIVER = 0x2E3200,
    VOICE_FAKES = 0x20F400,
    DRIVER_CREATE_FAKE = 0x20F800,
    VOICE_BUFFER = 0x700000, // what the fake voice received, by position
    REF = 0x720000,
};

enum : uint32_t {
    VOICE_SAMPLES = 4096,
};

// A voice that copies what it is given into VOICE_BUFFER and plays
// `speed` samples a frame once started.
struct PlayingVoice {
    TitleGuest& g;
    uint32_t position = 0, speed = 0;
    bool playing = false;
    std::vector<uint32_t> copies; // start positions of data copies
    std::vector<int16_t> data;    // the samples of the data copies, in order

    explicit PlayingVoice(TitleGuest& guest) : g(guest)
    {
        g.write32(VOICE, VOICE_TABLE);
        for (uint32_t slot = 0x0C; slot <= 0x58; slot += 4) {
            g.write32(VOICE_TABLE + slot, VOICE_FAKES + 4 * slot);
            g.fake(VOICE_FAKES + 4 * slot, GUEST_CONV_CDECL, 5);
        }
        auto body = [&](uint32_t slot, std::function<void()> f) {
            g.fake(VOICE_FAKES + 4 * slot, GUEST_CONV_CDECL, 5).body = f;
        };
        body(VOICE_LENGTH, [] { guest_cpu()->eax = VOICE_SAMPLES; });
        body(VOICE_COPY_DONE, [] { guest_cpu()->eax = 1; });
        body(VOICE_PLAY, [this] { playing = true; });
        body(VOICE_STOP, [this] { playing = false; });
        body(VOICE_POSITION, [this] { guest_cpu()->eax = position; });
        body(VOICE_COPY, [this] {
            const uint32_t at = guest_arg32(2), n = guest_arg32(4);
            const guest_addr src = guest_arg32(3);
            guest_copy(VOICE_BUFFER + 2 * at, src, 2 * n);
            if (src >= STREAM_SILENCE_PCM && src < STREAM_SILENCE_4BIT + 4096)
                return;
            copies.push_back(at);
            for (uint32_t i = 0; i < n; i++)
                data.push_back((int16_t)guest_ld16(src + 2 * i));
        });
        g.write32((guest_addr)DRIVER + DRIVER_CREATE, DRIVER_CREATE_FAKE);
        g.fake(DRIVER_CREATE_FAKE, GUEST_CONV_CDECL, 1, VOICE);
        g.write32(STREAM_OUTPUT_DRIVER, DRIVER);
    }
    void advance()
    {
        if (playing)
            position = (position + speed) % VOICE_SAMPLES;
    }
};

void clear_media_words()
{
    for (guest_addr a : std::initializer_list<guest_addr>{MEDIA_STREAM_TABLE, STREAM_DECODER_TABLE, STREAM_OUTPUT_TABLE,
                                                          STREAM_QUEUE_TABLE})
        guest_fill(a, 0, 16 * 0x438);
    guest_fill(AUDIO_REQUEST_POOL, 0, 0x2000);
    for (guest_addr a : std::initializer_list<guest_addr>{
             MEDIA_FRAME_PHASE, STREAM_OUTPUT_SERVICE_BUSY, MEDIA_LOCK_DEPTH, MEDIA_LOCK_ENTER_HOOK,
             MEDIA_LOCK_LEAVE_HOOK, MEDIA_TICK_WORD, (guest_addr)AUDIO_MONO_OUTPUT_FLAG})
        guest_st32(a, 0);
    guest_stf64(STREAM_REFILL_FACTOR, 0.5);
    guest_fill(STREAM_SILENCE_PCM, 0, 2080);
}

// A segment: header, frames of nibble patterns, end block of 16 bytes.
std::vector<uint8_t> segment(uint32_t frames, uint32_t seed)
{
    AudioBytes a = audio_test_adpcm_header(0x1C, 0, 1, 44100, frames * 32, 500, 3);
    a.pad_to(32);
    for (uint32_t f = 0; f < frames; f++) {
        a.be16((f + seed) % 4);
        for (uint32_t k = 0; k < 16; k++)
            a.u8((uint8_t)(seed * 31 + f * 16 + k * 5));
    }
    a.be16(0x8001).be16(12).zeros(12);
    return a.b;
}

std::vector<int16_t> reference(TestGuest& g, const std::vector<uint8_t>& seg, uint32_t frames)
{
    g.write_bytes(REF + 0x8000, seg.data() + 32, 18 * frames);
    guest_fill(REF + 0xF000, 0, 8);
    g.write16(REF + 0xF010, 0);
    // The stream's coefficients for 500 Hz at 44100 Hz.
    g.call_cdecl(gfn::audio_adpcm_coefficients, {500, 44100, REF + 0xF010, REF + 0xF012});
    g.call_cdecl(gfn::audio_adpcm_decode_mono,
                 {REF + 0x8000, frames, REF, REF + 0xF000, (uint32_t)(int32_t)(int16_t)guest_ld16(REF + 0xF010),
                  (uint32_t)(int32_t)(int16_t)guest_ld16(REF + 0xF012)});
    std::vector<int16_t> s(32 * frames);
    guest_read(s.data(), REF, 2 * s.size());
    return s;
}

} // namespace

TEST(stream_handles, two_segments_play_through_to_the_end)
{
    TitleGuest g;
    audio_test_image(g);
    audio_test_coefficient_constants();
    audio_test_ring_methods(g);
    clear_media_words();
    PlayingVoice voice(g);
    guest_fill(VOICE_BUFFER, 0xEE, 2 * VOICE_SAMPLES);
    const guest_addr h = g.call_cdecl(gfn::media_stream_setup, {1, AREA, 0x20000});
    ASSERT_EQ(h, media_stream_at(0));
    EXPECT_EQ(guest_ld8(h + SH_FLAG_98), 1u);

    const std::vector<uint8_t> one = segment(10, 1), two = segment(6, 2);
    std::vector<uint8_t> file = one;
    file.insert(file.end(), two.begin(), two.end());
    const guest_addr source = g.call_cdecl(gfn::media_ring_create, {SOURCE_RING_MEM, 0x4000, 0});
    const guest_addr region = g.alloc(8);
    g.call_cdecl(gfn::media_ring_take, {source, RING_SIDE_FREE, (uint32_t)file.size(), region});
    g.write_bytes(guest_ld32(region), file.data(), file.size());
    g.call_cdecl(gfn::media_ring_put, {source, RING_SIDE_DATA, region});
    g.call_cdecl(gfn::media_stream_attach, {h, source});

    std::vector<uint8_t> statuses{guest_ld8(h + SH_STATUS)};
    voice.speed = 512;
    for (int frame = 0; frame < 60 && statuses.back() != SH_STATUS_FINISHED; frame++) {
        g.call_cdecl(gfn::media_frame_update);
        voice.advance();
        if (guest_ld8(h + SH_STATUS) != statuses.back())
            statuses.push_back(guest_ld8(h + SH_STATUS));
    }
    EXPECT_EQ(statuses, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(guest_ld32(h + SH_WORD_A4), 320u) << "the first segment's samples, counted at the chain";
    const guest_addr r = guest_ld32(h + SH_DECODER);
    EXPECT_EQ(guest_ld32(r + SDEC_POSITION), 192u) << "the second segment played whole";
    // The voice got both segments' samples in a row from position 0.
    std::vector<int16_t> want = reference(g, one, 10);
    const std::vector<int16_t> second = reference(g, two, 6);
    want.insert(want.end(), second.begin(), second.end());
    ASSERT_GE(voice.data.size(), want.size());
    EXPECT_EQ(std::vector<int16_t>(voice.data.begin(), voice.data.begin() + (long)want.size()), want);
    // Behind the data the rings were padded with silence.
    for (size_t i = want.size(); i < voice.data.size(); i++)
        ASSERT_EQ(voice.data[i], 0) << i;
    ASSERT_FALSE(voice.copies.empty());
    EXPECT_EQ(voice.copies[0], 0u);
    EXPECT_FALSE(voice.playing) << "stopped at the end";
    g.call_cdecl(gfn::media_stream_destroy, {h});
    EXPECT_EQ(guest_ld8(h + SH_IN_USE), 0u);
    EXPECT_EQ(guest_ld8(r + SDEC_IN_USE), 0u);
}

TEST(stream_handles, setup_opens_pans_and_pauses)
{
    TitleGuest g;
    audio_test_image(g);
    audio_test_ring_methods(g);
    clear_media_words();
    PlayingVoice voice(g);
    ServiceFakes fakes(g);
    fakes.add({TITLE_SERVICE(media_request_open_stream_file, CDECL, 2), TITLE_SERVICE(media_error_with_text, CDECL, 2),
               TITLE_SERVICE(media_error, CDECL, 1)});
    // 197,092 bytes for two channels over a 64-aligned area: 80 sectors.
    const guest_addr h = g.call_cdecl(gfn::media_stream_setup, {2, AREA, 197092});
    ASSERT_NE(h, 0u);
    EXPECT_EQ(guest_ld32(h + SH_READ_LENGTH), 163840u);
    EXPECT_EQ(guest_ld16(h + SH_READ_SECTORS), 80u);
    EXPECT_EQ(guest_ld16(h + SH_REFILL), 40u) << "the image's factor, 0.5 here";
    EXPECT_EQ(g.call_cdecl(gfn::media_stream_setup, {3, AREA, 197092}), 0u);
    EXPECT_EQ(g.call_cdecl(gfn::media_stream_setup, {1, AREA, 0x4000}), 0u) << "no room for a read buffer";
    // A missing file: status 6 and the failure word.
    g.write_string(0x2E4000, "missing.adx");
    g.call_cdecl(gfn::media_stream_open_file, {h, 0x2E4000});
    EXPECT_EQ(g.call_cdecl(gfn::media_handle_status, {h}), (uint32_t)SH_STATUS_FAILED);
    EXPECT_EQ(g.call_cdecl(gfn::media_stream_fail_word_get, {h}), 0xFFFFFFFFu);
    EXPECT_EQ(fakes["media_error_with_text"].call(0).args, (std::vector<uint32_t>{STREAM_MSG_FILE_OPEN, 0x2E4000}));
    // Pans: a channel the handle has goes to the output clamped; another is refused.
    g.call_cdecl(gfn::media_stream_pan_set, {h, 1, 40});
    EXPECT_EQ(guest_ld32(guest_ld32(h + SH_OUTPUT) + SO2_PAN + 4), 15u);
    g.call_cdecl(gfn::media_stream_pan_set, {h, 2, 3});
    EXPECT_EQ(fakes["media_error"].call(0).args[0], (uint32_t)STREAM_MSG_PAN_CHANNEL);
    // Pausing outside play only stores the flag; twice is once.
    g.call_cdecl(gfn::media_stream_pause_set, {h, 1});
    EXPECT_EQ(guest_ld8(h + SH_PAUSED), 1u);
    g.write8(h + SH_STATUS, SH_STATUS_PLAYING);
    const guest_addr o = guest_ld32(h + SH_OUTPUT);
    g.call_cdecl(gfn::media_stream_pause_set, {h, 1});
    EXPECT_EQ(guest_ld32(o + SO2_PLAY_REQUEST), 0u);
    g.call_cdecl(gfn::media_stream_pause_set, {h, 0});
    EXPECT_EQ(guest_ld32(o + SO2_PLAY_REQUEST), 1u) << "resumed in play";
    // A finished stream reports its whole length, at the decoder's rate.
    const guest_addr d = guest_ld32(guest_ld32(h + SH_DECODER) + SDEC_DECODER);
    g.write32(d + AS_FRAMES, 5000);
    g.write32(d + AS_RATE, 22050);
    g.write8(h + SH_STATUS, SH_STATUS_FINISHED);
    g.write32(h + SH_POSITION_OFFSET, 7);
    const guest_addr out = g.alloc(8);
    g.call_cdecl(gfn::media_stream_position_get, {h, out, out + 4});
    EXPECT_EQ(guest_ld32(out), 5007u);
    EXPECT_EQ(guest_ld32(out + 4), 22050u);
    g.write8(h + SH_STATUS, SH_STATUS_IDLE);
    g.call_cdecl(gfn::media_stream_position_get, {h, out, out + 4});
    EXPECT_EQ(guest_ld32(out), 7u);
    EXPECT_EQ(guest_ld32(out + 4), 1u);
    // Opening a file closes the playing one and starts at status 1.
    fakes.script("media_request_open_stream_file", {0x9A00});
    fakes.add({TITLE_SERVICE(media_request_levels_set, CDECL, 3), TITLE_SERVICE(media_request_end_set, CDECL, 2),
               TITLE_SERVICE(media_request_start, CDECL, 1), TITLE_SERVICE(media_request_stop, CDECL, 1),
               TITLE_SERVICE(media_request_free, CDECL, 1)});
    g.write32(h + SH_REQUEST, 0x9B00);
    g.write8(h + SH_STATUS, SH_STATUS_PLAYING);
    g.call_cdecl(gfn::media_stream_open_file, {h, 0x2E4000});
    EXPECT_EQ(fakes["media_request_free"].call(0).args[0], 0x9B00u) << "the old source closed";
    EXPECT_EQ(g.call_cdecl(gfn::media_handle_status, {h}), (uint32_t)SH_STATUS_STARTED);
    EXPECT_EQ(guest_ld32(h + SH_REQUEST), 0x9A00u);
    EXPECT_EQ(fakes["media_request_levels_set"].call(0).args, (std::vector<uint32_t>{0x9A00, 40 * 2048, 80 * 2048}));
    EXPECT_EQ(fakes["media_request_end_set"].call(0).args, (std::vector<uint32_t>{0x9A00, 25}));
    EXPECT_EQ(guest_ld8(h + SH_FLAG_98), 0u);
    EXPECT_EQ(g.call_cdecl(gfn::media_option_set, {1}), 1u);
    EXPECT_EQ(guest_ld32(AUDIO_MONO_OUTPUT_FLAG), 1u);
    g.call_cdecl(gfn::media_stream_destroy, {h});
}

TEST(stream_handles, chain_without_a_next_segment_leaves_the_ring)
{
    TitleGuest g;
    audio_test_ring_methods(g);
    static const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        uint8_t flag;
    } cases[] = {
        {"end block, nothing behind",
         [] {
             AudioBytes a;
             a.be16(0x8001).be16(12).zeros(12).zeros(40);
             return a.b;
         }(),
         1},
        {"no end block", std::vector<uint8_t>(64, 0x11), 1},
        {"fewer than 16 bytes", {0x80, 0x01, 0, 0}, 1},
        {"chain flag clear",
         [] {
             AudioBytes a;
             a.be16(0x8001).be16(12).zeros(12).be16(0x8000);
             return a.b;
         }(),
         0},
    };
    for (const auto& c : cases) {
        const guest_addr h = media_stream_at(0);
        guest_fill(h, 0, SH_SIZE);
        const guest_addr ring = g.call_cdecl(gfn::media_ring_create, {SOURCE_RING_MEM, 0x1000, 0});
        const guest_addr region = g.alloc(8);
        g.call_cdecl(gfn::media_ring_take, {ring, RING_SIDE_FREE, (uint32_t)c.bytes.size(), region});
        g.write_bytes(guest_ld32(region), c.bytes.data(), c.bytes.size());
        g.call_cdecl(gfn::media_ring_put, {ring, RING_SIDE_DATA, region});
        g.write32(h + SH_INPUT_RING, ring);
        g.write8(h + SH_FLAG_98, c.flag);
        g.call_cdecl(gfn::stream_chain_next_segment, {h});
        EXPECT_EQ(guest_ld8(h + SH_FLAG_98), 0u) << c.what;
        EXPECT_EQ(g.call_cdecl(gfn::media_ring_count, {ring, RING_SIDE_DATA}), c.bytes.size()) << c.what;
        g.call_cdecl(gfn::media_ring_destroy, {ring});
    }
}

TEST(stream_handles, group_blocks_loop_and_tracks_fail)
{
    TitleGuest g;
    ServiceFakes fakes(g);
    fakes.add({TITLE_SERVICE(media_request_seek, CDECL, 2), TITLE_SERVICE(media_request_end_set, CDECL, 2),
               TITLE_SERVICE(media_request_start, CDECL, 1), TITLE_SERVICE(media_request_callback_set, CDECL, 3),
               TITLE_SERVICE(media_stream_attach, CDECL, 2)});
    const guest_addr grp = stream_group_at(0), container = aix_demux_at(0), track = media_stream_at(0);
    guest_fill(grp, 0, SG_SIZE);
    guest_fill(container, 0, AIX_SIZE);
    guest_fill(track, 0, SH_SIZE);
    guest_st32(AUDIO_BUSY_COUNT, 0);
    g.write8(container + AXD_STATE, 2);
    g.write32(container + AXD_HEADER + AH_SEGMENTS, 8);
    g.write8(container + AXD_HEADER + AH_STREAMS, 1);
    for (uint32_t k = 0; k < 8; k++) {
        g.write32(container + AXD_HEADER + AH_SEGMENT + 16 * k, 0x1800 + 0x1000 * k);
        g.write32(container + AXD_HEADER + AH_SEGMENT + 16 * k + 4, 0x1000);
    }
    g.write8(grp + SG_IN_USE, 1);
    g.write8(grp + SG_STATE, SG_STATE_WAITING);
    g.write8(grp + SG_TRACKS, 1);
    g.write32(grp + SG_CONTAINER, container);
    g.write32(grp + SG_REQUEST, 0x9900);
    g.write32(grp + SG_HANDLES, track);
    g.write8(grp + SG_LOOP, 1);
    g.write8(grp + SG_CONTINUE, 1);
    g.write32(grp + SG_LOOP_START, 2);
    g.write32(grp + SG_LOOP_END, 5);
    g.call_cdecl(gfn::stream_group_service, {grp});
    EXPECT_EQ(guest_ld8(grp + SG_STATE), SG_STATE_PLAYING);
    EXPECT_EQ(guest_ld8(container + AXD_CONTINUE), 1u);
    EXPECT_EQ(guest_ld8(track + SH_FLAG_98), 1u);
    std::vector<uint32_t> blocks{guest_ld32(grp + SG_BLOCK)};
    for (int i = 0; i < 8; i++) {
        g.call_cdecl(gfn::stream_group_block_end, {grp});
        blocks.push_back(guest_ld32(grp + SG_BLOCK));
    }
    EXPECT_EQ(blocks, (std::vector<uint32_t>{0, 1, 2, 3, 4, 2, 3, 4, 2}));
    // Each block read from its sector: block 2 starts at 0x3800 bytes.
    EXPECT_EQ(fakes["media_request_seek"].call(2).args, (std::vector<uint32_t>{0x9900, 0x3800 / 2048}));
    EXPECT_EQ(fakes["media_request_end_set"].call(2).args, (std::vector<uint32_t>{0x9900, 0x4800 / 2048}));
    // A track whose failure word is -1 fails the group.
    g.write16(track + SH_FAIL, 0xFFFF);
    g.call_cdecl(gfn::stream_group_service, {grp});
    EXPECT_EQ(guest_ld8(grp + SG_STATE), SG_STATE_FAILED);
}
