// Switches and diagnostics: silent by default, register trace on request.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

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
    static const struct { const char* name; const char* value; int (*get)(void); int want; } cases[] = {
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

} // namespace
