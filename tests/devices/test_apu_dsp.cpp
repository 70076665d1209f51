// Mixdown into the output ring and the GP doorbell acknowledgements.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/devices/apu.h"
#include "tests/devices/apu_test_fixture.h"

namespace {

using ApuDsp = ApuTest;

TEST_F(ApuDsp, mixdown_folds_even_and_odd_bins_and_clamps)
{
    std::vector<float> mix(APU_MIX_BINS * APU_FRAME_SAMPLES, 0.0f);
    for (int k = 0; k < 32; k++) {
        mix[0 * 32 + k] = 0.6f;
        mix[2 * 32 + k] = 0.6f;
        mix[1 * 32 + k] = -1.0f;
    }
    mix[3 * 32 + 5] = 0.5f; // right sample 5: -1.0 + 0.5
    s->frame_counter = 9;   // ring frame 1
    apu_mixdown(s, mix.data());
    const int16_t* f = s->ring + 64;
    EXPECT_EQ(f[0], 32767);
    EXPECT_EQ(f[1], -32767);
    EXPECT_EQ(f[11], (int16_t)(-0.5f * 32767));
    EXPECT_EQ(s->ring[0], 0); // frame 0 untouched
}

TEST_F(ApuDsp, doorbells_are_acknowledged_while_the_gp_runs)
{
    StderrCapture err;
    apu_dsp_init(s);
    s->regs[APU_REG_GPSADDR] = 0x1400000;
    g.write32(0x1400000, 0x1401000); // scratch page 0
    g.write32(0x1401000 + 0x810, 0xAB);
    apu_dsp_doorbell_ack(s);
    EXPECT_EQ(guest_ld32(0x1401810), 0u);
    std::string out = err.take();
    EXPECT_EQ(count_occurrences(out, "[APU] DSP doorbell ack: auto (GP scratch page 0 + 0x810, from GPSADDR)"), 1);
    EXPECT_EQ(count_occurrences(out, "maps page 0x01401000 (ram); doorbell at physical 0x01401810"), 1);
    EXPECT_EQ(count_occurrences(out, "[APU] DSP doorbell (auto): command 0x000000AB acknowledged"), 1);

    apu_dsp_doorbell_ack(s); // already 0: nothing logged
    EXPECT_EQ(err.take(), "");

    apu_gp_reset_write(1); // held in reset
    g.write32(0x1401810, 5);
    apu_dsp_doorbell_ack(s);
    EXPECT_EQ(guest_ld32(0x1401810), 5u);
    apu_gp_reset_write(3);
    apu_dsp_doorbell_ack(s);
    EXPECT_EQ(guest_ld32(0x1401810), 0u);
    out = err.take();
    EXPECT_EQ(count_occurrences(out, "[APU] GPRST 0x1: GP held in reset; DSP doorbell ack paused"), 1);
    EXPECT_EQ(count_occurrences(out, "[APU] GPRST 0x3: GP running; DSP doorbell ack resumed"), 1);

    g.write32(0x1400000, 0x1401004); // not page aligned: no acknowledgement
    g.write32(0x1401814, 7);
    apu_dsp_doorbell_ack(s);
    EXPECT_EQ(guest_ld32(0x1401814), 7u);
}

} // namespace
