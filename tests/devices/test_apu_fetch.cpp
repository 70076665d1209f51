// Voice sample fetch: PCM formats, buffer ends (one-shot, loop), stream
// segments and IMA ADPCM.
#include <gtest/gtest.h>

#include "runtime/devices/apu.h"
#include "tests/devices/apu_test_fixture.h"

namespace {

using ApuFetch = ApuTest;

TEST_F(ApuFetch, one_shot_buffer_ends_and_switches_off)
{
    for (int i = 0; i < 100; i++)
        g.write16(APU_T_DATA + i * 2, (uint16_t)(i * 100));
    pcm_voice(1, APU_T_FMT_S16, 90, 99);
    float out[64];
    EXPECT_EQ(apu_voice_fetch(s, 1, out, 32), 10);
    EXPECT_FLOAT_EQ(out[0], 9000.0f / 32768);
    EXPECT_FLOAT_EQ(out[1], out[0]); // mono: right = left
    EXPECT_FLOAT_EQ(out[18], 9900.0f / 32768);
    EXPECT_FALSE(vw(1, APU_V_STATE) & APU_STATE_ACTIVE);
    EXPECT_EQ(notify_status(1, 0), 1);
    EXPECT_EQ(vw(1, APU_V_CUR_OFFSET) & 0xFFFFFF, 99u);
}

TEST_F(ApuFetch, looping_buffer_returns_to_the_loop_offset)
{
    pcm_voice(1, APU_T_FMT_S16 | APU_FMT_LOOP, 90, 99, 10);
    float out[64];
    EXPECT_EQ(apu_voice_fetch(s, 1, out, 32), 10);
    EXPECT_EQ(vw(1, APU_V_CUR_OFFSET) & 0xFFFFFF, 10u);
    EXPECT_TRUE(vw(1, APU_V_STATE) & APU_STATE_ACTIVE);
}

TEST_F(ApuFetch, stopping_on_the_end_frame_plays_it_next_time)
{
    pcm_voice(1, APU_T_FMT_S16, 90, 99);
    set_vw(1, APU_V_CUR_OFFSET, 0x55000000 | 95); // envelope level kept
    float out[64];
    EXPECT_EQ(apu_voice_fetch(s, 1, out, 4), 4);
    EXPECT_EQ(vw(1, APU_V_CUR_OFFSET), 0x55000000u | 99);
    EXPECT_TRUE(vw(1, APU_V_STATE) & APU_STATE_ACTIVE);
    EXPECT_EQ(apu_voice_fetch(s, 1, out, 4), 1);
    EXPECT_FALSE(vw(1, APU_V_STATE) & APU_STATE_ACTIVE);
}

TEST_F(ApuFetch, sample_formats)
{
    static const struct {
        uint32_t format;
        uint32_t word;
        float left, right;
    } cases[] = {
        {APU_T_FMT_U8, 0x00000080, 0.0f, 0.0f},
        {APU_T_FMT_U8, 0x00000000, -1.0f, -1.0f},
        {APU_T_FMT_U8 | APU_FMT_STEREO, 0x0000C040, -0.5f, 0.5f},
        {APU_T_FMT_S16 | APU_FMT_STEREO, 0x80004000, 0.5f, -1.0f},
        {(2u << 28) | (3u << 30), 0x00400000, 0.5f, 0.5f},   // 24-bit in 32
        {(3u << 28) | (3u << 30), 0xC0000000, -0.5f, -0.5f}, // signed 32
    };
    for (const auto& c : cases) {
        g.write32(APU_T_DATA, c.word);
        pcm_voice(2, c.format, 0, 10);
        float out[2];
        ASSERT_EQ(apu_voice_fetch(s, 2, out, 1), 1);
        EXPECT_FLOAT_EQ(out[0], c.left) << std::hex << c.format;
        EXPECT_FLOAT_EQ(out[1], c.right) << std::hex << c.format;
    }
}

TEST_F(ApuFetch, buffer_frames_go_through_the_page_table)
{
    // Page 1 of the voice's buffer maps somewhere else entirely.
    g.write32(APU_T_SGE + 8, 0x1300000);
    g.write16(0x1300000, 0x2000);
    pcm_voice(3, APU_T_FMT_S16, 2048, 3000); // byte 4096: the start of page 1
    float out[2];
    ASSERT_EQ(apu_voice_fetch(s, 3, out, 1), 1);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
}

TEST_F(ApuFetch, paused_voice_fetches_nothing)
{
    pcm_voice(1, APU_T_FMT_S16, 0, 99);
    set_vw(1, APU_V_STATE, APU_STATE_ACTIVE | APU_STATE_PAUSED | APU_STATE_FETCHED);
    float out[4];
    EXPECT_EQ(apu_voice_fetch(s, 1, out, 2), -1);
    EXPECT_EQ(vw(1, APU_V_STATE), APU_STATE_ACTIVE | APU_STATE_PAUSED);
}

TEST_F(ApuFetch, stream_segments_advance_and_switch_lists)
{
    // Two segments of 3 frames in list 0, one in list 1.
    g.write32(APU_T_SEGMENTS + 0, 0x1200000);
    g.write32(APU_T_SEGMENTS + 4, 3);
    g.write32(APU_T_SEGMENTS + 8, 0x1200100);
    g.write32(APU_T_SEGMENTS + 12, 3);
    g.write32(APU_T_SEGMENTS + 16, 0x1200200);
    g.write32(APU_T_SEGMENTS + 20, 3);
    g.write16(0x1200100, 0x4000);
    pcm_voice(4, APU_T_FMT_S16 | APU_FMT_STREAM | APU_FMT_PERSIST, 0, 0);
    s->streams[4].base[0] = 0;
    s->streams[4].count[0] = 2;
    s->streams[4].base[1] = 2;
    s->streams[4].count[1] = 1;
    float out[16];
    EXPECT_EQ(apu_voice_fetch(s, 4, out, 8), 3);
    EXPECT_EQ(s->streams[4].current_segment, 1u);
    EXPECT_EQ(apu_voice_fetch(s, 4, out, 8), 3);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_EQ(s->streams[4].current_list, 1u); // list 0 done and notified
    EXPECT_EQ(notify_status(4, 0), 1);
    EXPECT_EQ(notify_flag(4, 1), 0);
}

TEST_F(ApuFetch, empty_stream_list_notifies_persistent_voice_every_time)
{
    pcm_voice(4, APU_T_FMT_S16 | APU_FMT_STREAM | APU_FMT_PERSIST, 0, 0);
    set_vw(4, APU_V_CUR_OFFSET, 5);
    float out[4];
    for (int i = 0; i < 2; i++) {
        g.write8(APU_T_NOTIFIER + 4 * 64 + 32 + 14, 0);
        EXPECT_EQ(apu_voice_fetch(s, 4, out, 2), -1);
        EXPECT_EQ(notify_flag(4, 0), 1);
    }
    EXPECT_TRUE(vw(4, APU_V_STATE) & APU_STATE_ACTIVE);
    EXPECT_EQ(vw(4, APU_V_CUR_OFFSET) & 0xFFFFFF, 0u);
}

TEST_F(ApuFetch, stream_without_persist_sounds_only_in_release)
{
    pcm_voice(4, APU_T_FMT_S16 | APU_FMT_STREAM, 0, 0);
    float out[4];
    EXPECT_EQ(apu_voice_fetch(s, 4, out, 2), -1);
    EXPECT_FALSE(vw(4, APU_V_STATE) & APU_STATE_ACTIVE);
}

TEST(ApuAdpcm, mono_block_decodes_header_and_codes)
{
    uint8_t block[36] = {};
    block[0] = 0x10; // predictor 0x0010
    block[2] = 0;    // step index 0: step 7
    block[4] = 0x07; // first code 7: diff = 0 + 1 + 3 + 7 = 11 (7>>3 = 0)
    int16_t out[65];
    ASSERT_EQ(adpcm_decode_block(out, block, 36, 1), 65);
    EXPECT_EQ(out[0], 16);
    EXPECT_EQ(out[1], 16 + 0 + 1 + 3 + 7);
    // index 0 + 8 = 8: step 16, code 0 adds 16 >> 3.
    EXPECT_EQ(out[2], out[1] + 2);
    EXPECT_EQ(adpcm_decode_block(out, block, 3, 1), 0);
}

TEST_F(ApuFetch, adpcm_voice_plays_the_first_64_frames_of_each_block)
{
    uint8_t block[36] = {};
    block[0] = 0x00;
    block[1] = 0x40; // predictor 0x4000
    g.write_bytes(APU_T_DATA, block, sizeof block);
    pcm_voice(5, 2u << 30, 0, 63); // ADPCM container
    float out[128];
    EXPECT_EQ(apu_voice_fetch(s, 5, out, 64), 64);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
}

} // namespace
