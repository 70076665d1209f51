// Envelopes, pitch and the resampler of one voice.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/devices/apu.h"
#include "tests/devices/apu_test_fixture.h"

namespace {

using ApuVoice = ApuTest;

uint32_t amp_state(ApuTest*, uint32_t v) { return guest_ld32(APU_T_VOICES + v * APU_VOICE_SIZE + APU_V_STATE) >> 28; }

TEST_F(ApuVoice, off_state_plays_at_full_level)
{
    set_vw(1, APU_V_STATE, APU_STATE_ACTIVE);
    for (int i = 0; i < 3; i++)
        EXPECT_FLOAT_EQ(apu_envelope_step(s, 1, APU_ENV_AMP), 1.0f);
    EXPECT_EQ(vw(1, APU_V_CUR_OFFSET) >> 24, 255u);
}

TEST_F(ApuVoice, attack_rises_then_holds)
{
    set_vw(1, APU_V_AMP_ENV_A, 1);          // attack time 1
    set_vw(1, APU_V_AMP_ENV_B, 0x00002000); // hold time 2
    set_vw(1, APU_V_STATE, APU_STATE_ACTIVE | (2u << 28));
    for (uint32_t c = 0; c < 16; c++) {
        EXPECT_FLOAT_EQ(apu_envelope_step(s, 1, APU_ENV_AMP), (float)c / 16.0f) << c;
        EXPECT_EQ(vw(1, APU_V_CUR_OFFSET) >> 24, c * 255 / 16) << c;
    }
    EXPECT_FLOAT_EQ(apu_envelope_step(s, 1, APU_ENV_AMP), 1.0f);
    EXPECT_EQ(vw(1, APU_V_CUR_OFFSET) >> 24, 255u);
    EXPECT_EQ(amp_state(this, 1), 3u);
    EXPECT_EQ(vw(1, APU_V_ENV_COUNTERS) & 0xFFFF, 32u);
}

TEST_F(ApuVoice, delay_counts_down_to_attack)
{
    set_vw(1, APU_V_STATE, APU_STATE_ACTIVE | (1u << 28));
    set_vw(1, APU_V_ENV_COUNTERS, 1);
    EXPECT_FLOAT_EQ(apu_envelope_step(s, 1, APU_ENV_AMP), 0.0f);
    EXPECT_EQ(amp_state(this, 1), 1u);
    apu_envelope_step(s, 1, APU_ENV_AMP);
    EXPECT_EQ(amp_state(this, 1), 2u);
}

TEST_F(ApuVoice, decay_with_full_sustain_moves_to_sustain_at_once)
{
    set_vw(1, APU_V_AMP_ENV_B, 0xFF000004); // sustain 255, decay 4
    set_vw(1, APU_V_STATE, APU_STATE_ACTIVE | (4u << 28));
    set_vw(1, APU_V_ENV_COUNTERS, 64);
    apu_envelope_step(s, 1, APU_ENV_AMP);
    EXPECT_EQ(amp_state(this, 1), 5u);
    EXPECT_FLOAT_EQ(apu_envelope_step(s, 1, APU_ENV_AMP), 1.0f);
}

TEST_F(ApuVoice, decay_falls_exponentially)
{
    set_vw(1, APU_V_AMP_ENV_B, 0x10000004); // sustain 16, decay 4
    set_vw(1, APU_V_STATE, APU_STATE_ACTIVE | (4u << 28));
    set_vw(1, APU_V_ENV_COUNTERS, 60); // four frames into the decay
    const float r = apu_envelope_step(s, 1, APU_ENV_AMP);
    EXPECT_NEAR(r, std::pow(0.999888, 4.0 * 4096 / 4), 1e-5);
    EXPECT_EQ(vw(1, APU_V_ENV_COUNTERS) & 0xFFFF, 59u);
    EXPECT_EQ(vw(1, APU_V_CUR_OFFSET) >> 24, (uint32_t)(255 * std::pow(0.999888, 4096.0)));
    set_vw(1, APU_V_ENV_COUNTERS, 32); // far enough down: reaches the sustain level
    apu_envelope_step(s, 1, APU_ENV_AMP);
    EXPECT_EQ(amp_state(this, 1), 5u);
}

TEST_F(ApuVoice, release_time_zero_ends_and_then_switches_off)
{
    set_vw(1, APU_V_STATE, APU_STATE_ACTIVE | (6u << 28));
    set_vw(1, APU_V_ENV_COUNTERS, 100);
    EXPECT_FLOAT_EQ(apu_envelope_step(s, 1, APU_ENV_AMP), 0.0f);
    EXPECT_EQ(amp_state(this, 1), 7u);
    EXPECT_TRUE(vw(1, APU_V_STATE) & APU_STATE_ACTIVE);
    apu_envelope_step(s, 1, APU_ENV_AMP);
    EXPECT_FALSE(vw(1, APU_V_STATE) & APU_STATE_ACTIVE);
}

TEST_F(ApuVoice, release_falls_by_sixty_db)
{
    set_vw(1, APU_V_AMP_RELEASE, 1);
    set_vw(1, APU_V_CUR_OFFSET, 200u << 24);
    set_vw(1, APU_V_STATE, APU_STATE_ACTIVE | (6u << 28));
    set_vw(1, APU_V_ENV_COUNTERS, 16);
    EXPECT_NEAR(apu_envelope_step(s, 1, APU_ENV_AMP), 200.0f / 255, 1e-6);
    set_vw(1, APU_V_ENV_COUNTERS, 1);
    EXPECT_NEAR(apu_envelope_step(s, 1, APU_ENV_AMP), 200.0f * std::exp(-6.91f * 15 / 16) / 255, 1e-5);
}

TEST_F(ApuVoice, unknown_state_reports)
{
    StderrCapture err;
    set_vw(1, APU_V_STATE, 9u << 28);
    EXPECT_FLOAT_EQ(apu_envelope_step(s, 1, APU_ENV_AMP), 0.0f);
    EXPECT_EQ(count_occurrences(err.take(), "[APU] Unknown envelope state 0x9"), 1);
}

TEST_F(ApuVoice, pitch_and_modulation_depth)
{
    set_vw(1, APU_V_LINK, 4096u << 16);
    EXPECT_FLOAT_EQ(apu_voice_step(s, 1, 0.0f), 2.0f);
    set_vw(1, APU_V_LINK, 0);
    set_vw(1, APU_V_AMP_ENV_A, 0x80000000u); // depth -128
    EXPECT_FLOAT_EQ(apu_voice_step(s, 1, 1.0f), std::exp2(-128.0f * 32 / 4096));
}

TEST_F(ApuVoice, unit_step_outputs_the_source_frames)
{
    for (int i = 0; i < 200; i++)
        g.write16(APU_T_DATA + i * 2, (uint16_t)(i * 64));
    pcm_voice(1, APU_T_FMT_S16, 0, 199);
    float out[64];
    ASSERT_EQ(apu_voice_resample(s, 1, out, 32, 1.0f), 32);
    for (int j = 0; j < 32; j++)
        EXPECT_FLOAT_EQ(out[2 * j], (float)(j * 64) / 32768) << j;
    // Priming took 2 frames, then 31 more were fetched.
    EXPECT_EQ(vw(1, APU_V_CUR_OFFSET) & 0xFFFFFF, 33u);
}

TEST_F(ApuVoice, high_pitches_fetch_more_and_halve_long_requests)
{
    pcm_voice(1, APU_T_FMT_S16, 0, 4000);
    float out[64];
    ASSERT_EQ(apu_voice_resample(s, 1, out, 32, 0.5f), 32); // one octave up
    EXPECT_EQ(vw(1, APU_V_CUR_OFFSET) & 0xFFFFFF, 2u + 62u);

    pcm_voice(2, APU_T_FMT_S16, 0, 4000);
    const float rate = 1.0f / std::exp2(32767.0f / 4096);
    const int n = apu_voice_resample(s, 2, out, 32, rate);
    EXPECT_GT(n, 0);
    EXPECT_LT(n, 32);
}

TEST_F(ApuVoice, ended_voice_resamples_to_minus_one)
{
    pcm_voice(1, APU_T_FMT_S16, 0, 0); // a single frame: cannot prime
    float out[64];
    EXPECT_EQ(apu_voice_resample(s, 1, out, 32, 1.0f), 0);
    EXPECT_FALSE(vw(1, APU_V_STATE) & APU_STATE_ACTIVE);
    EXPECT_EQ(apu_voice_resample(s, 1, out, 32, 1.0f), 0);
}

} // namespace
