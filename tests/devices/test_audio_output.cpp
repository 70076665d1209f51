// Host output: pacing marks from the buffer settings, and a machine without
// an audio device (XAudio2 and waveOut both fail) still runs the output path.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/devices/apu.h"
#include "runtime/devices/audio.h"
#include "tests/devices/apu_test_fixture.h"

namespace {

TEST(AudioOutput, pacing_marks_follow_buffer_size_and_count)
{
    static const struct {
        int samples, count, low, high;
    } cases[] = {
        {512, 4, 1024, 2048},
        {128, 2, 64, 128},
        {4096, 8, 16384, 32768},
    };
    for (const auto& c : cases) {
        int low = 0, high = 0;
        audio_pacing_marks(c.samples, c.count, &low, &high);
        EXPECT_EQ(low, c.low) << c.samples;
        EXPECT_EQ(high, c.high) << c.samples;
    }
}

TEST(AudioOutput, buffer_settings_are_clamped)
{
    _putenv_s("RECOMP_AUDIO_BUF_SAMPLES", "50");
    _putenv_s("RECOMP_AUDIO_BUF_COUNT", "99");
    EXPECT_EQ(audio_buf_samples_setting(), 128);
    EXPECT_EQ(audio_buf_count_setting(), 8);
    _putenv_s("RECOMP_AUDIO_BUF_SAMPLES", "");
    _putenv_s("RECOMP_AUDIO_BUF_COUNT", "");
    EXPECT_EQ(audio_buf_samples_setting(), 512);
    EXPECT_EQ(audio_buf_count_setting(), 4);
}

using AudioNoDevice = ApuTest;

// No audio device here: both back ends fail cleanly, muting does nothing,
// and every eighth frame's period still reaches the WAV recording.
TEST_F(AudioNoDevice, output_falls_back_and_periods_are_still_recorded)
{
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    const std::string wav = std::string(dir) + "zeph_apu_out.wav";
    _putenv_s("RECOMP_AUDIO_WAV", wav.c_str());
    StderrCapture err;
    audio_output_init(s);
    _putenv_s("RECOMP_AUDIO_WAV", "");
    const std::string out = err.take();
    if (audio_xaudio2_active())
        GTEST_SKIP() << "this machine has an audio device";
    EXPECT_EQ(count_occurrences(out, "[APU] XAudio2 unavailable, falling back to waveOut"), 1);
    audio_set_mute(1); // nothing to mute
    EXPECT_EQ(audio_xaudio2_queued(), 0);

    s->ring[0] = 1234;
    s->frame_counter = 6;
    apu_output_period(s); // not the period's last frame
    EXPECT_EQ(s->ring[0], 1234);
    s->frame_counter = 7;
    apu_output_period(s);
    EXPECT_EQ(s->ring[0], 0);
    EXPECT_EQ(audio_wav_close_timeout(100), 1);
    FILE* f = std::fopen(wav.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    EXPECT_EQ(std::ftell(f), 44 + 1024);
    std::fseek(f, 44, SEEK_SET);
    int16_t first = 0;
    EXPECT_EQ(std::fread(&first, 2, 1, f), 1u);
    EXPECT_EQ(first, 1234);
    std::fclose(f);
    std::remove(wav.c_str());
}

} // namespace
