// Switches and diagnostics: silent by default, register trace on request.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "runtime/devices/apu.h"
#include "runtime/devices/apu_diag.h"
#include "tests/devices/apu_test_fixture.h"

namespace {

using ApuDiag = ApuTest;

TEST_F(ApuDiag, default_switches_are_silent)
{
    apu_diag_reset_for_test();
    apu_dsp_doorbell_ack(s); // its one start-up line comes with the first loop
    StderrCapture err;
    apu_mmio_write_cb(s, 0x2060, 1, 4);
    apu_mmio_read_cb(s, 0x2060, 4);
    s->regs[APU_REG_SECTL] = 0x18;
    for (int i = 0; i < 120; i++)
        apu_thread_step(s);
    EXPECT_EQ(err.take(), "");
    EXPECT_EQ(apu_switch_hrtf(), 1);
    EXPECT_EQ(apu_switch_mixdown_all(), 1);
    EXPECT_EQ(apu_solo_voice(), -1);
}

TEST_F(ApuDiag, trace_prints_register_accesses)
{
    _putenv_s("RECOMP_APU_TRACE", "1");
    apu_diag_reset_for_test();
    StderrCapture err;
    apu_mmio_write_cb(s, 0x2060, 0xAB, 4);
    apu_mmio_read_cb(s, 0x2060, 4);
    static const uint8_t load[] = {0x8B, 0x01};
    CONTEXT ctx = {};
    ctx.Rip = (DWORD64)(uintptr_t)load;
    apu_mmio_trap(&ctx, nullptr, APU_MMIO_BASE + 0x2060u, 0);
    _putenv_s("RECOMP_APU_TRACE", "");
    apu_diag_reset_for_test();
    const std::string out = err.take();
    EXPECT_EQ(count_occurrences(out, "[APU] write [0x02060] size=4 <- 0x000000AB"), 1);
    EXPECT_GE(count_occurrences(out, "[APU] read  [0x02060] size=4 -> 0x000000AB"), 2);
    EXPECT_EQ(count_occurrences(out, "  [APUMMIO] read  0x02060 = 000000AB\n"), 1);
}

TEST_F(ApuDiag, switch_values)
{
    static const struct {
        const char* name;
        const char* value;
        int (*get)(void);
        int want;
    } cases[] = {
        {"RECOMP_APU_HRTF", "0", apu_switch_hrtf, 0},
        {"RECOMP_APU_MIXDOWN_ALL", "0", apu_switch_mixdown_all, 0},
        {"RECOMP_APU_MIXDOWN_ALL", "x", apu_switch_mixdown_all, 0}, // not a number: 0
        {"RECOMP_APU_MIXDOWN_ALL", "2", apu_switch_mixdown_all, 1},
        {"RECOMP_APU_TRACE", "0", apu_switch_trace, 0},
        {"RECOMP_APU_FE_CTX", "1", apu_switch_fe_ctx, 1},
        {"RECOMP_APU_SOLO", "12", apu_solo_voice, 12},
    };
    for (const auto& c : cases) {
        _putenv_s(c.name, c.value);
        apu_diag_reset_for_test();
        EXPECT_EQ(c.get(), c.want) << c.name << "=" << c.value;
        _putenv_s(c.name, "");
    }
    apu_diag_reset_for_test();
}

// A looping 16-bit mono voice 3 over 2,048 frames (four 1,024-byte blocks)
// of a sine of amplitude 0.5 and period 64; the switches are set first.
class ApuVoiceDiag : public ApuTest {
protected:
    static constexpr uint32_t V = 3, FRAMES = 2048;
    void SetUp() override
    {
        ApuTest::SetUp();
        fill(0);
        pcm_voice(V, APU_T_FMT_S16 | APU_FMT_LOOP, 0, FRAMES - 1, 0);
    }
    void TearDown() override
    {
        for (const char* n :
             {"RECOMP_APU_TRACE", "RECOMP_APU_VOICE_DUMP", "RECOMP_APU_VOICE_DUMP_FILE", "RECOMP_APU_RING"})
            _putenv_s(n, "");
        apu_diag_reset_for_test();
        ApuTest::TearDown();
    }
    void fill(int phase)
    {
        for (uint32_t i = 0; i < FRAMES; i++)
            g.write16(APU_T_DATA + 2 * i,
                      (uint16_t)(int16_t)std::lround(16384.0 * std::sin(2 * 3.14159265358979 * (i + phase) / 64)));
    }
    double tone_rms() const
    {
        double sum = 0;
        for (uint32_t i = 0; i < FRAMES; i++) {
            const double v = (int16_t)guest_ld16(APU_T_DATA + 2 * i);
            sum += v * v;
        }
        return std::sqrt(sum / FRAMES);
    }
    // Fetches n frames of voice V in pieces of 256.
    void play(uint32_t n)
    {
        float out[2 * 256];
        for (uint32_t done = 0; done < n; done += 256)
            ASSERT_EQ(apu_voice_fetch(s, V, out, 256), 256);
    }
    void one_second()
    {
        for (int i = 0; i < 1500; i++)
            apu_diag_vp_frame(s);
    }
    static void on(const char* name, const char* value)
    {
        _putenv_s(name, value);
        apu_diag_reset_for_test();
    }
};

TEST_F(ApuVoiceDiag, no_switch_no_line_and_no_file)
{
    apu_diag_reset_for_test();
    StderrCapture err;
    play(3 * FRAMES);
    one_second();
    EXPECT_EQ(err.take(), "");
    FILE* f = std::fopen("voice_dump.raw", "rb");
    EXPECT_EQ(f, nullptr);
    if (f)
        std::fclose(f);
}

TEST_F(ApuVoiceDiag, statistics_give_the_rms_of_a_known_tone)
{
    on("RECOMP_APU_TRACE", "1");
    StderrCapture err;
    play(FRAMES);
    one_second();
    const std::string out = err.take();
    char want[96];
    std::snprintf(want, sizeof want, "addr=00000000 buffer frames=2048 rms=%.0f zcr=0.03\n", tone_rms());
    EXPECT_NE(out.find("[APU-VSTAT] t=1s v=3 fmt=52000000 stream=0 st=0 ss=1 cs=1 spb=1 rate=1.000"), std::string::npos)
        << out;
    EXPECT_NE(out.find(want), std::string::npos) << out;
    EXPECT_NEAR(tone_rms(), 16384 / std::sqrt(2.0), 2.0);
    one_second(); // the sums restarted: nothing played, no line
    EXPECT_EQ(count_occurrences(err.take(), "[APU-VSTAT]"), 0);
}

TEST_F(ApuVoiceDiag, a_voice_dump_keeps_32_frames_a_fetch)
{
    char dir[MAX_PATH], path[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    GetTempFileNameA(dir, "vdm", 0, path);
    _putenv_s("RECOMP_APU_VOICE_DUMP_FILE", path);
    on("RECOMP_APU_VOICE_DUMP", "3");
    StderrCapture err;
    play(FRAMES);              // 8 fetches of 256 frames
    apu_diag_reset_for_test(); // closes the file
    EXPECT_NE(err.take().find(std::string("[APU] voice dump: voice 3 -> ") + path + "\n"), std::string::npos);
    FILE* f = std::fopen(path, "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    EXPECT_EQ(std::ftell(f), 8 * 32 * 4); // stereo 16-bit
    std::fseek(f, 2 * 4, SEEK_SET);
    int16_t lr[2] = {};
    EXPECT_EQ(std::fread(lr, 2, 2, f), 2u);
    std::fclose(f);
    DeleteFileA(path);
    const int16_t src = (int16_t)guest_ld16(APU_T_DATA + 2 * 2);
    EXPECT_NEAR(lr[0], src, 1); // frame 2, both channels of a mono voice
    EXPECT_EQ(lr[0], lr[1]);
}

TEST_F(ApuVoiceDiag, ring_reports_a_block_played_again_unchanged_after_refills)
{
    on("RECOMP_APU_RING", "1");
    StderrCapture err;
    play(FRAMES); // lap 1
    fill(16);     // the title refills the ring
    play(FRAMES); // lap 2: refills seen
    EXPECT_EQ(count_occurrences(err.take(), "stale"), 0);
    play(FRAMES + 256); // lap 3 unchanged: every block is stale
    one_second();
    const std::string out = err.take();
    EXPECT_EQ(count_occurrences(out, "[APU-RING] stale v=3 "), 4) << out;
    EXPECT_NE(out.find("[APU-RING] stale v=3 blk=0/4 lap=2 "), std::string::npos) << out;
    EXPECT_NE(out.find("[APU-RING] t=1s v=3 bytes=4096 entries=13 stale=4 stale_total=4 "), std::string::npos) << out;
}

TEST_F(ApuVoiceDiag, ring_tracks_at_most_1024_blocks_of_a_large_buffer)
{
    on("RECOMP_APU_RING", "1");
    set_vw(V, APU_V_END_OFFSET, (1u << 20) - 1); // 2 MiB: 2,048 blocks
    StderrCapture err;
    set_vw(V, APU_V_CUR_OFFSET, 1500u * 512); // block 1,500: not tracked
    play(256);
    set_vw(V, APU_V_CUR_OFFSET, 1023u * 512); // the last tracked block
    play(256);
    one_second();
    const std::string out = err.take();
    EXPECT_NE(out.find("[APU-RING] t=1s v=3 bytes=2097152 entries=1 stale=0"), std::string::npos) << out;
}

// Host-queue statistics on a synthetic device: 256-frame periods every
// 5.333 ms, a device that stops playing for 100 ms with two underruns, one
// refused submit, and a 30 ms front-end trap spell.
TEST(ApuHostDiag, host_queue_lines_on_a_synthetic_device)
{
    apu_diag_host_reset_for_test();
    StderrCapture err;
    ApuHostSubmit in = {1000000, 256, 1, 1024, 0, 0, 512};
    uint64_t played = 0;
    for (int i = 0; i < 240; ++i) { // 1.28 s
        in.now_us = 1000000 + (int64_t)i * 16000 / 3;
        const bool stalled = i >= 60 && i < 79; // about 100 ms without playing
        if (!stalled)
            played = (uint64_t)(in.now_us - 1000000) * 48 / 1000 - (i >= 79 ? 4800 : 0);
        in.played = played;
        in.underruns = i >= 75 ? 2 : i >= 62 ? 1 : 0; // the second one finds the queue starved
        in.ok = i == 100 ? 0 : 1;
        if (i == 120)
            apu_diag_host_trap(in.now_us, 1);
        if (i == 126)
            apu_diag_host_trap(in.now_us, 0);
        apu_diag_host_submit(&in);
    }
    const std::string out = err.take();
    EXPECT_EQ(count_occurrences(out, "[APU] first submit t=1.000000\n"), 1) << out;
    EXPECT_GE(count_occurrences(out, "[AUDIO-HOST] starve wav="), 1) << out;
    EXPECT_EQ(count_occurrences(out, "[AUDIO-HOST] refused wav=25600 queued=1024\n"), 1) << out;
    EXPECT_EQ(count_occurrences(out, "[AUDIO-HOST] trap spell 32.0 ms ending at wav="), 1) << out;
    EXPECT_EQ(count_occurrences(out, "[AUDIO-HOST] wav="), 1) << out;
    EXPECT_NE(out.find(" starves=1 "), std::string::npos) << out;
    EXPECT_NE(out.find(" refused=1 "), std::string::npos) << out;
    EXPECT_NE(out.find(" trap_spells=1 trap_long=1 trap_max_ms=32.0 underruns=2\n"), std::string::npos) << out;
    EXPECT_EQ(count_occurrences(out, "[APU] last submit t="), 1) << out;
    apu_diag_host_reset_for_test();
}

// The state log on voice 3 (looping, in the 2D list): the front end's pause,
// a current voice used by a thread that did not set it, methods on a looping
// voice, what the voice processor sees, and the voice switched off.
TEST_F(ApuVoiceDiag, state_log_lines)
{
    s->regs[APU_REG_LIST_2D_TOP] = V;
    const auto methods = [this] {
        apu_fe_method(s, 0x2F8, V);                                     // FECV set here
        std::thread([this] { apu_fe_method(s, 0x300, 0x123); }).join(); // used elsewhere
        apu_diag_vp_frame(s);
        apu_fe_method(s, 0x140, V | 1u << 18); // pause
        apu_diag_vp_frame(s);
        apu_fe_method(s, 0x128, V); // off
    };
    {
        apu_diag_reset_for_test();
        StderrCapture err;
        methods();
        EXPECT_EQ(err.take(), "") << "no switch, no line";
    }
    pcm_voice(V, APU_T_FMT_S16 | APU_FMT_LOOP, 0, FRAMES - 1, 0);
    on("RECOMP_APU_STATELOG", "1");
    StderrCapture err;
    methods();
    _putenv_s("RECOMP_APU_STATELOG", "");
    const std::string out = err.take();
    EXPECT_EQ(count_occurrences(out, "[APU-FE] t="), 1) << out;
    EXPECT_NE(out.find("method 0300 arg 00000123 uses FECV set by thread "), std::string::npos) << out;
    EXPECT_NE(out.find(" method 0300 arg 00000123 on looping v=3 (active 1)\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" FE PAUSE v=3 -> 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" VP v=3 paused 0 -> 1 (state "), std::string::npos) << out;
    EXPECT_EQ(count_occurrences(out, "[APU-POS] t="), 1) << "at most every 2 s: " << out;
    EXPECT_NE(out.find(" v=3 cbo 0 lbo 0 ebo 2047 locked 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" OFF looping v=3 fmt 52000000\n"), std::string::npos) << out;
}

} // namespace
