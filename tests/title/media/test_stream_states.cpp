// The playback state machine with the output faked: status 1 to 5 with the
// 1152/2304 prebuffer of a mono 44.1 kHz stream (2240/4480 when it loops),
// a paused start, silence behind a short file, failures at any status and
// headers refused before their divisions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/title/media/test_audio_kit.h"
#include "title/media/stream_states.h"

namespace {

enum : guest_addr {
    OUTPUT = 0x7000,
    REQUEST = 0x7100,
    QUEUE = 0x7200,
    RING_MEM = 0x500000,
};

struct StateFixture {
    TitleGuest g;
    ServiceFakes fakes{g};
    guest_addr h = media_stream_at(0), r = stream_decoder_at(0), d = audio_stream_at(0);
    guest_addr rings[2] = {};

    StateFixture(uint32_t channels, int16_t loop_flag)
    {
        fakes.add({TITLE_SERVICE(stream_output_queued_get, CDECL, 1), TITLE_SERVICE(stream_output_arm, CDECL, 2),
                   TITLE_SERVICE(stream_output_play, CDECL, 2), TITLE_SERVICE(stream_output_bits_set, CDECL, 2),
                   TITLE_SERVICE(stream_output_rate_set, CDECL, 2), TITLE_SERVICE(stream_output_channels_set, CDECL, 2),
                   TITLE_SERVICE(stream_output_volume_set, CDECL, 2), TITLE_SERVICE(stream_output_pan_set, CDECL, 3),
                   TITLE_SERVICE(stream_output_format_load, CDECL, 3), TITLE_SERVICE(media_request_end_set, CDECL, 2),
                   TITLE_SERVICE(media_request_callback_set, CDECL, 3), TITLE_SERVICE(media_stream_close, CDECL, 1),
                   TITLE_SERVICE(media_error_with_text, CDECL, 2)});
        g.write_table32(MEDIA_RING_METHODS + RING_SLOT_TAKE, {gfn::media_ring_take.addr, gfn::media_ring_unget.addr,
                                                              gfn::media_ring_put.addr, gfn::media_ring_count.addr});
        guest_fill(MEDIA_RING_POOL, 0, (uint32_t)MEDIA_RINGS * MEDIA_RING_BYTES);
        for (guest_addr a : {h, r, d})
            guest_fill(a, 0, AS_SIZE);
        guest_fill(REQUEST, 0, 0x300);
        for (uint32_t k = 0; k < 2; k++)
            rings[k] = g.call_cdecl(gfn::media_ring_create, {RING_MEM + 0x10000 * k, 0x4000, 0xC0});
        g.write8(h + SH_IN_USE, 1);
        g.write8(h + SH_CHANNELS, 2);
        g.write32(h + SH_DECODER, r);
        g.write32(h + SH_OUTPUT, OUTPUT);
        g.write32(h + SH_REQUEST, REQUEST);
        g.write32(h + SH_FPS, 60);
        g.write32(h + SH_CHANNEL_RINGS, rings[0]);
        g.write32(h + SH_CHANNEL_RINGS + 4, rings[1]);
        g.write16(h + SH_PAN, SH_PAN_DEFAULT);
        g.write16(h + SH_PAN + 2, SH_PAN_DEFAULT);
        g.write32(r + SDEC_DECODER, d);
        g.write8(r + SDEC_STATE, SDEC_STATE_DECODING);
        g.write8(d + AS_CHANNELS, (uint8_t)channels);
        g.write32(d + AS_RATE, 44100);
        g.write32(d + AS_FRAME_SAMPLES, 32);
        g.write32(d + AS_FRAMES, 100000);
        g.write16(d + AS_LOOP_FLAG, (uint16_t)loop_flag);
        g.write32(d + AS_LOOP_END, 90000);
        g.write32(d + AS_LOOP_END_BYTE, 10000);
        g.write8(h + SH_STATUS, SH_STATUS_STARTED);
        g.write32(MEDIA_TICK_WORD, 777);
    }
    uint8_t status() { return guest_ld8(h + SH_STATUS); }
    void step() { g.call_cdecl(gfn::stream_frame_step, {h}); }
};

} // namespace

TEST(stream_states, one_to_five_with_the_prebuffer)
{
    static const struct {
        const char* what;
        int16_t loop_flag;
        uint32_t unit;
        uint32_t marker;
        uint32_t sector_tail;
    } cases[] = {
        {"no loop", 0, 1152, 100000, 0},
        {"loop", 1, 2240, 90000, 2048 * 5 - 10000},
    };
    for (const auto& c : cases) {
        StateFixture f(1, c.loop_flag);
        f.g.write8(f.r + SDEC_STATE, SDEC_STATE_HEADER);
        f.step();
        EXPECT_EQ(f.status(), SH_STATUS_STARTED) << c.what << ": no header yet";
        f.g.write8(f.r + SDEC_STATE, SDEC_STATE_DECODING);
        f.step();
        ASSERT_EQ(f.status(), SH_STATUS_PREBUFFER) << c.what;
        EXPECT_EQ(guest_ld32(f.h + SH_PREBUFFER), c.unit) << c.what;
        EXPECT_EQ(guest_ld32(f.r + SDEC_LIMIT), c.unit) << c.what;
        EXPECT_EQ(guest_ld32(f.r + SDEC_MARKER), c.marker) << c.what;
        EXPECT_EQ(guest_ld32(f.r + SDEC_MARKER_ROUTINE),
                  c.loop_flag ? gfn::stream_loop_wrap.addr : gfn::stream_chain_next_segment.addr)
            << c.what;
        EXPECT_EQ(guest_ld32(f.h + SH_SECTOR_TAIL), c.sector_tail) << c.what;
        EXPECT_EQ(f.fakes["media_request_end_set"].call(0).args[1], c.loop_flag ? 5u : 0x7FFFFFFFu) << c.what;
        EXPECT_EQ(f.fakes["stream_output_arm"].call(0).args, (std::vector<uint32_t>{OUTPUT, 1})) << c.what;
        EXPECT_EQ(f.fakes["stream_output_pan_set"].call(0).args, (std::vector<uint32_t>{OUTPUT, 0, 0})) << c.what;
        // One sample short of two units: still prebuffering.
        f.fakes.script("stream_output_queued_get", {2 * c.unit - 1});
        f.step();
        EXPECT_EQ(f.status(), SH_STATUS_PREBUFFER) << c.what;
        f.fakes.script("stream_output_queued_get", {2 * c.unit});
        f.step();
        EXPECT_EQ(f.status(), SH_STATUS_PLAYING) << c.what;
        EXPECT_EQ(f.fakes["stream_output_play"].call(0).args, (std::vector<uint32_t>{OUTPUT, 1})) << c.what;
        EXPECT_EQ(guest_ld32(f.h + SH_TICK_AT_START), 777u) << c.what;
        EXPECT_EQ(guest_ld8(f.h + SH_START_FLAG), 1u) << c.what;
        // Playing ends once the decoder has ended and the rings ran low.
        f.step();
        EXPECT_EQ(f.status(), SH_STATUS_PLAYING) << c.what << ": decoder still running";
        f.g.write8(f.r + SDEC_STATE, SDEC_STATE_ENDED);
        f.step();
        EXPECT_EQ(f.status(), SH_STATUS_DRAINING) << c.what;
        EXPECT_EQ(f.fakes["stream_output_arm"].call(1).args, (std::vector<uint32_t>{OUTPUT, 0})) << c.what;
        f.fakes.script("stream_output_queued_get", {10, 0});
        f.step();
        EXPECT_EQ(f.status(), SH_STATUS_DRAINING) << c.what;
        f.step();
        EXPECT_EQ(f.status(), SH_STATUS_FINISHED) << c.what;
        EXPECT_EQ(f.fakes["stream_output_play"].call(1).args, (std::vector<uint32_t>{OUTPUT, 0})) << c.what;
        // A read failure even after the end.
        f.g.write8((guest_addr)REQUEST + RQ_STATUS, RQ_FAILED);
        f.step();
        EXPECT_EQ(f.status(), SH_STATUS_FAILED) << c.what;
        EXPECT_EQ(guest_ld16(f.h + SH_FAIL), 0xFFFFu) << c.what;
    }
}

TEST(stream_states, paused_start_short_files_and_refusals)
{
    {
        StateFixture f(2, 0);
        f.step();
        f.g.write8(f.h + SH_PAUSED, 1);
        f.g.write32(f.h + SH_TIME_BASE, 55);
        f.fakes.script("stream_output_queued_get", {1 << 20});
        f.step();
        EXPECT_EQ(f.status(), SH_STATUS_PLAYING);
        EXPECT_EQ(f.fakes.count("stream_output_play"), 0u) << "paused: the voice stays stopped";
        EXPECT_EQ(guest_ld32(f.h + SH_TIME_BASE), 55u);
    }
    {
        // The decoder ended before two units were queued: both channel rings
        // get 2 x 2 x 1152 bytes of silence and playback starts.
        StateFixture f(2, 0);
        f.step();
        f.g.write8(f.r + SDEC_STATE, SDEC_STATE_ENDED);
        f.step();
        EXPECT_EQ(f.status(), SH_STATUS_PLAYING);
        for (uint32_t k = 0; k < 2; k++)
            EXPECT_EQ(f.g.call_cdecl(gfn::media_ring_count, {f.rings[k], RING_SIDE_DATA}), 2u * 2 * 1152) << k;
        f.step();
        EXPECT_EQ(f.status(), SH_STATUS_PLAYING) << "the silence is still to play";
    }
    static const struct {
        const char* what;
        uint32_t channels, block, fps;
        uint8_t status;
        size_t closes;
    } refusals[] = {
        {"three channels on a stereo handle", 3, 32, 60, SH_STATUS_STARTED, 1},
        {"0 samples per block", 1, 0, 60, SH_STATUS_FAILED, 0},
        {"0 frames per second", 1, 32, 0, SH_STATUS_FAILED, 0},
    };
    for (const auto& c : refusals) {
        StateFixture f(c.channels, 0);
        f.g.write32(f.d + AS_FRAME_SAMPLES, c.block);
        f.g.write32(f.h + SH_FPS, c.fps);
        f.step();
        EXPECT_EQ(f.status(), c.status) << c.what;
        EXPECT_EQ(f.fakes.count("media_stream_close"), c.closes) << c.what;
        EXPECT_EQ(f.fakes.count("stream_output_arm"), 0u) << c.what;
    }
    {
        StateFixture f(1, 0);
        f.g.write8(f.h + SH_STATUS, SH_STATUS_IDLE);
        f.g.write32(f.h + SH_QUEUE, QUEUE);
        f.g.write8((guest_addr)QUEUE + SQ_STATE, 3);
        f.step();
        EXPECT_EQ(f.status(), SH_STATUS_FAILED) << "failed file queue";
    }
}
