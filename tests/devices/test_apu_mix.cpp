// The voice-processor frame: list walk, idle-voice methods, voice locks,
// bin gains with headroom and ramp, filter, multipass and HRTF.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/devices/apu.h"
#include "runtime/devices/apu_diag.h"
#include "tests/devices/apu_test_fixture.h"

namespace {

class ApuMix : public ApuTest {
protected:
    std::vector<float> mix = std::vector<float>(APU_MIX_BINS * APU_FRAME_SAMPLES, 0.0f);
    float at(uint32_t bin, int k) const { return mix[bin * APU_FRAME_SAMPLES + k]; }

    // Packs the eight 12-bit volumes into the three volume words.
    void set_volumes(uint32_t v, const uint32_t vol[8])
    {
        const uint32_t a = (vol[0] << 4) | (vol[1] << 20) | (vol[6] & 0xF) | ((vol[7] & 0xF) << 16);
        const uint32_t b = (vol[2] << 4) | (vol[3] << 20) | ((vol[6] >> 4) & 0xF) | (((vol[7] >> 4) & 0xF) << 16);
        const uint32_t c = (vol[4] << 4) | (vol[5] << 20) | ((vol[6] >> 8) & 0xF) | (((vol[7] >> 8) & 0xF) << 16);
        set_vw(v, APU_V_VOL_A, a);
        set_vw(v, APU_V_VOL_B, b);
        set_vw(v, APU_V_VOL_C, c);
    }
    // Only slot 0 (and slot 1 when given) sound.
    void two_volumes(uint32_t v, uint32_t v0, uint32_t v1 = 0xFFF)
    {
        const uint32_t vol[8] = {v0, v1, 0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF};
        set_volumes(v, vol);
    }

    // A 2D voice (64 and up) playing a constant 16-bit value, in list 2D,
    // slot 0 at volume 0 into bins given by the bins word.
    void constant_voice(uint32_t v, int16_t value, uint32_t bins)
    {
        for (int i = 0; i < 400; i++)
            g.write16(APU_T_DATA + i * 2, (uint16_t)value);
        pcm_voice(v, APU_T_FMT_S16, 0, 399);
        set_vw(v, APU_V_BINS, bins);
        two_volumes(v, 0);
        set_vw(v, APU_V_HRTF, 0xFFFF);
        set_vw(v, APU_V_LINK, (vw(v, APU_V_LINK) & 0xFFFF0000u) | (s->regs[APU_REG_LIST_2D_TOP] & 0xFFFF));
        s->regs[APU_REG_LIST_2D_TOP] = v;
    }
};

TEST_F(ApuMix, mono_voice_reaches_both_bins_with_volume_gains)
{
    // bin0 = 0 at volume 0 (gain 1), bin1 = 1 at volume 0x500 (-20 dB); the
    // other six slots are silent (0xFFF).
    constant_voice(100, 0x2000, (1u << 5));
    two_volumes(100, 0, 0x500);
    apu_vp_frame(s, mix.data());
    for (int k = 0; k < 32; k++) {
        EXPECT_FLOAT_EQ(at(0, k), 0.25f) << k;
        EXPECT_NEAR(at(1, k), 0.025f, 1e-6) << k;
    }
}

TEST_F(ApuMix, headroom_divides_the_gain_and_changes_ramp)
{
    s->submix_headroom[0] = 1;
    constant_voice(100, 0x4000, 0);
    apu_vp_frame(s, mix.data());
    EXPECT_FLOAT_EQ(at(0, 0), 0.25f); // 0.5 / 2^1
    // New gain next frame: volume 0xFFF in slot 0 ramps from 0.5 to 0.
    std::fill(mix.begin(), mix.end(), 0.0f);
    two_volumes(100, 0xFFF);
    apu_vp_frame(s, mix.data());
    EXPECT_FLOAT_EQ(at(0, 0), (0.5f + 1.0f * (0.0f - 0.5f) / 32) * 0.5f);
    EXPECT_FLOAT_EQ(at(0, 31), 0.0f);
}

TEST_F(ApuMix, first_frame_has_no_ramp)
{
    constant_voice(100, 0x4000, 0);
    s->voice_host[100].prev_gain[0] = 0.0f; // stale, and not valid
    apu_vp_frame(s, mix.data());
    EXPECT_FLOAT_EQ(at(0, 0), 0.5f);
    EXPECT_EQ(s->voice_host[100].gains_valid, 1);
}

TEST_F(ApuMix, inactive_voice_in_list_sends_idle_method_until_trapped)
{
    constant_voice(70, 0, 0);
    set_vw(70, APU_V_STATE, 0);
    apu_vp_frame(s, mix.data());
    EXPECT_EQ(s->regs[APU_REG_LAST_METHOD], 0x8000u);
    EXPECT_EQ(s->regs[APU_REG_LAST_ARG], 70u);

    s->regs[APU_REG_FE_TRAP_FORCE] = 0x8000;
    apu_vp_frame(s, mix.data());
    EXPECT_EQ(s->regs[APU_REG_FECTL] & APU_FECTL_MODE_MASK, APU_FECTL_TRAPPED);
    s->regs[APU_REG_LAST_METHOD] = 0;
    apu_vp_frame(s, mix.data());
    EXPECT_EQ(s->regs[APU_REG_LAST_METHOD], 0u); // trapped: no more idle methods
    EXPECT_EQ(s->fe_traps, 1u);
}

TEST_F(ApuMix, cyclic_list_stops_after_256_voices)
{
    // A looping voice linked to itself is mixed once per visit: the frame's
    // sum counts the visits.
    constant_voice(80, 0x4000, 0);
    set_vw(80, APU_V_FORMAT, APU_T_FMT_S16 | APU_FMT_LOOP);
    set_vw(80, APU_V_LINK, 80);
    apu_vp_frame(s, mix.data());
    EXPECT_FLOAT_EQ(at(0, 0), 256 * 0.5f);
}

TEST_F(ApuMix, locked_voice_is_skipped_and_keeps_its_position)
{
    constant_voice(100, 0x4000, 0);
    s->regs[APU_REG_FECV] = 100;
    apu_fe_method_locked(s, 0x2FC, 1);
    apu_vp_frame(s, mix.data());
    EXPECT_FLOAT_EQ(at(0, 0), 0.0f);
    EXPECT_EQ(vw(100, APU_V_CUR_OFFSET) & 0xFFFFFF, 0u);
    EXPECT_EQ(s->lock_skips, 1u);
    apu_fe_method_locked(s, 0x2FC, 0);
    apu_vp_frame(s, mix.data());
    EXPECT_FLOAT_EQ(at(0, 0), 0.5f);
    EXPECT_EQ(vw(100, APU_V_CUR_OFFSET) & 0xFFFFFF, 33u);
}

TEST_F(ApuMix, stereo_voice_sends_left_to_even_slots_and_right_to_odd)
{
    for (int i = 0; i < 200; i++)
        g.write32(APU_T_DATA + i * 4, 0xC0002000);                       // left 0.25, right -0.5
    pcm_voice(100, APU_T_FMT_S16 | APU_FMT_STEREO | (1u << 16), 0, 199); // two samples a block
    set_vw(100, APU_V_BINS, (2u << 0) | (3u << 5));
    two_volumes(100, 0, 0);
    set_vw(100, APU_V_HRTF, 0xFFFF);
    s->regs[APU_REG_LIST_2D_TOP] = 100;
    apu_vp_frame(s, mix.data());
    EXPECT_FLOAT_EQ(at(2, 5), 0.25f);
    EXPECT_FLOAT_EQ(at(3, 5), -0.5f);
}

TEST_F(ApuMix, multipass_voice_reads_a_bin_of_the_same_frame)
{
    constant_voice(100, 0x4000, 5); // 0.5 into bin 5
    // Multipass voice 120: source bin 5, cleared after reading, out to bin 7.
    set_vw(120, APU_V_FORMAT, APU_FMT_MULTIPASS | APU_FMT_CLEAR_MIX | (5u << 16));
    set_vw(120, APU_V_STATE, APU_STATE_ACTIVE);
    set_vw(120, APU_V_BINS, 7);
    two_volumes(120, 0);
    set_vw(120, APU_V_LINK, 0xFFFF);
    s->regs[APU_REG_LIST_2D_TOP + 0x18] = 120;
    apu_vp_frame(s, mix.data());
    EXPECT_FLOAT_EQ(at(7, 3), 0.5f);
    EXPECT_FLOAT_EQ(at(5, 3), 0.0f);
}

TEST_F(ApuMix, solo_other_voices_advance_silently)
{
    _putenv_s("RECOMP_APU_SOLO", "3");
    apu_diag_reset_for_test();
    constant_voice(100, 0x4000, 0);
    apu_vp_frame(s, mix.data());
    _putenv_s("RECOMP_APU_SOLO", "");
    apu_diag_reset_for_test();
    EXPECT_FLOAT_EQ(at(0, 0), 0.0f);
    EXPECT_EQ(vw(100, APU_V_CUR_OFFSET) & 0xFFFFFF, 33u);
}

TEST_F(ApuMix, filter_low_pass_smooths_a_step)
{
    constant_voice(100, 0x4000, 0);
    set_vw(100, APU_V_MOD_RELEASE, 1u << 16);                      // mode 1
    set_vw(100, APU_V_FILTER0, (0x4000u << 16) | (uint16_t)-4096); // cutoff 0.5, damping 0.5
    apu_vp_frame(s, mix.data());
    const ApuFilterState& f = s->voice_host[100].filter[0];
    EXPECT_FLOAT_EQ(f.cutoff, 0.5f);
    EXPECT_FLOAT_EQ(f.damping, 0.5f);
    EXPECT_FLOAT_EQ(f.input_scale, std::sqrt(0.26f));
    // First sample: high = s*x, band = 0.5*high, low = 0.5*band.
    const float x = 0.5f, hp = std::sqrt(0.26f) * x;
    EXPECT_FLOAT_EQ(at(0, 0), 0.25f * hp);
}

TEST(ApuHrtf, unit_tap_entry_normalises_and_passes_through)
{
    HrtfEntry e = {};
    e.left[0] = 0.5f;
    e.right[0] = 0.5f;
    ApuHrtfState h = {};
    apu_hrtf_set_target(&h, &e, 0.0f);
    EXPECT_FLOAT_EQ(h.ear[0].target[0], 1.0f);
    for (int k = 0; k < APU_HRTF_TAPS; k++)
        h.ear[0].current[k] = h.ear[0].target[k], h.ear[1].current[k] = h.ear[1].target[k];
    float buf[64];
    for (int n = 0; n < 32; n++)
        buf[2 * n] = buf[2 * n + 1] = (float)n;
    apu_hrtf_filter(&h, buf, buf);
    for (int n = 0; n < 32; n++) {
        EXPECT_FLOAT_EQ(buf[2 * n], (float)n);
        EXPECT_FLOAT_EQ(buf[2 * n + 1], (float)n);
    }
}

TEST(ApuHrtf, delay_blends_two_samples_on_the_left_ear_only)
{
    HrtfEntry e = {};
    e.left[0] = 1.0f;
    e.right[0] = 1.0f;
    ApuHrtfState h = {};
    apu_hrtf_set_target(&h, &e, 10.5f);
    h.ear[0].current[0] = h.ear[1].current[0] = 1.0f;
    h.current_delay = 10.5f;
    float buf[64];
    for (int n = 0; n < 32; n++)
        buf[2 * n] = buf[2 * n + 1] = (float)(n + 1);
    apu_hrtf_filter(&h, buf, buf);
    EXPECT_FLOAT_EQ(buf[2 * 20], 0.5f * 11 + 0.5f * 10); // input 21 delayed by 10 and 11
    EXPECT_FLOAT_EQ(buf[2 * 20 + 1], 21.0f);
}

TEST(ApuHrtf, targets_clamp_delay_keep_zero_taps_and_glide)
{
    HrtfEntry e = {};
    e.delay = 100.0f;
    ApuHrtfState h = {};
    apu_hrtf_set_target(&h, &e, e.delay);
    EXPECT_FLOAT_EQ(h.target_delay, 42.0f);
    for (int k = 0; k < APU_HRTF_TAPS; k++)
        EXPECT_EQ(h.ear[0].target[k], 0.0f);

    e.left[3] = 1.0f;
    apu_hrtf_set_target(&h, &e, 0.0f);
    float buf[64] = {};
    apu_hrtf_filter(&h, buf, buf);
    // 32 glides of 1 %: 1 - 0.99^32 of the way.
    EXPECT_NEAR(h.ear[0].current[3], 1.0f - std::pow(0.99f, 32.0f), 1e-5);
}

} // namespace
