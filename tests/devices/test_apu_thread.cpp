// The APU thread: frame steps, the sample-counter interrupt, pacing on the
// host clock, interrupt delivery to the title's routine, and the thread's
// start, park, run and stop.
#include <gtest/gtest.h>
#include <windows.h>

#include "runtime/devices/apu.h"
#include "runtime/kernel/memory/guest_tls.h"
#include "runtime/kernel/sched/kernel_interrupts.h"
#include "tests/devices/apu_test_fixture.h"

namespace {

using ApuThread = ApuTest;

TEST_F(ApuThread, sample_counter_interval_raises_status_bit_3)
{
    s->regs[APU_REG_SECTL] = 0x18;
    s->regs[APU_REG_SCOUNT_INTERVAL] = 48000;
    int raised = 0;
    for (int i = 0; i < 3000; i++) {
        apu_thread_step(s);
        if (s->regs[APU_REG_ISTS] & APU_ISTS_SCOUNT) {
            raised++;
            EXPECT_TRUE(i == 1499 || i == 2999) << i;
            s->regs[APU_REG_ISTS] = 0;
        }
    }
    EXPECT_EQ(raised, 2);
}

TEST_F(ApuThread, trapped_front_end_produces_nothing)
{
    s->regs[APU_REG_SECTL] = 0x18;
    s->regs[APU_REG_FECTL] = APU_FECTL_TRAPPED;
    EXPECT_EQ(apu_thread_step(s), 1);
    EXPECT_EQ(s->frame_counter, 0);
    EXPECT_EQ(s->sample_counter, 32u);
    s->regs[APU_REG_SECTL] = 0; // engine off: silent periods still count frames
    EXPECT_EQ(apu_thread_step(s), 0);
    EXPECT_EQ(s->frame_counter, 1);
}

TEST_F(ApuThread, pacing_without_a_device_follows_the_host_clock)
{
    const int64_t now = 10000000;
    s->frame_counter = 3; // inside a period: no wait
    EXPECT_EQ(apu_pace(s, now), 0);
    s->frame_counter = 8;
    s->pace_deadline_us = now + 4000;
    EXPECT_EQ(apu_pace(s, now), 4000);
    // Blocked for 50 ms: the deadline restarts at now instead of catching up.
    s->pace_deadline_us = now - 50000;
    EXPECT_EQ(apu_pace(s, now), 0);
    EXPECT_EQ(s->pace_deadline_us, now);
}

// A title interrupt routine that declines and leaves the status bits: it is
// called again on every following loop.
TEST_F(ApuThread, declining_routine_is_called_every_loop)
{
    irq_reset_for_test();
    apu_irq_reset_for_test(1); // the test guest has no TLS directory to copy
    irq_worker_stacks_set_region(0x2000000, 0x40000 * 2);
    const guest_addr object = g.alloc(64);
    FakeFunction& isr = g.fake(0x3F0000, GUEST_CONV_STDCALL, 2, 0);
    xbox_KeInitializeInterrupt(object, 0x3F0000, 0x1234, 5);
    xbox_KeConnectInterrupt(object);
    s->regs[APU_REG_IEN] = 0x41;
    s->regs[APU_REG_ISTS] = 0x40;
    s->irq_update = 1;
    StderrCapture err;
    apu_state_lock(s);
    for (int i = 0; i < 4; i++)
        apu_thread_step(s);
    apu_state_unlock(s);
    ASSERT_EQ(isr.calls.size(), 4u);
    EXPECT_EQ(isr.calls[0].args[0], object);
    EXPECT_EQ(isr.calls[0].args[1], 0x1234u);
    EXPECT_EQ(count_occurrences(err.take(), "[APU] interrupt delivered to 0x003F0000 -> declined"), 3);
    irq_reset_for_test();
}

TEST_F(ApuThread, thread_parks_until_started_then_runs_and_stops)
{
    std::free(s);
    StderrCapture err;
    s = apu_init(guest_base);
    ASSERT_NE(s, nullptr);
    s->regs[APU_REG_VOICE_ARRAY] = APU_T_VOICES;
    s->regs[APU_REG_LIST_2D_TOP] = APU_NO_VOICE;
    s->regs[APU_REG_LIST_2D_TOP + 0xC] = APU_NO_VOICE;
    s->regs[APU_REG_LIST_2D_TOP + 0x18] = APU_NO_VOICE;
    EXPECT_EQ(s->parked, 1);
    Sleep(20);
    EXPECT_EQ(s->frame_counter, 0);
    apu_mmio_write_cb(s, APU_REG_SECTL, 0x18, 4);
    const DWORD start = GetTickCount();
    while (__atomic_load_n(&s->frame_counter, __ATOMIC_RELAXED) < 80 && GetTickCount() - start < 3000)
        Sleep(5);
    EXPECT_GE(s->frame_counter, 80);
    apu_thread_stop(s);
    const std::string out = err.take();
    EXPECT_EQ(count_occurrences(out, "[APU] MCPX APU initialized (standalone)"), 1);
    EXPECT_EQ(count_occurrences(out, "[APU]   VP: 256 max voices, 32 samples/frame"), 1);
    EXPECT_EQ(count_occurrences(out, "[APU] DSP GP/EP initialized (STUBBED - passthrough mode)"), 1);
}

} // namespace
