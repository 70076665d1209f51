// The sound and music stand-ins on a real memory window with a synthetic
// title image, the kernel's pool, contiguous memory and interrupts, and an
// audio processor record without its thread: tests step APU frames
// themselves, and its interrupt reaches the routine on this thread.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "runtime/core/core_services.h"
#include "runtime/core/guest_cpu.h"
#include "runtime/devices/apu.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_exports.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/memory/kernel_contig.h"
#include "runtime/kernel/memory/kernel_heap.h"
#include "runtime/kernel/memory/memory_window.h"
#include "runtime/kernel/sched/kernel_interrupts.h"
#include "tests/kit/test_guest.h"
#include "tests/kit/kernel_window.h"
#include "tests/kit/xbe_builder.h"
#include "title/sdk/dmusic.h"
#include "title/sdk/dsound.h"
#include "title/sdk/sdk_common.h"
#include "title/title_addresses.h"

extern const GuestFunctionList title_sdk_dsound_device_functions;
extern const GuestFunctionList title_sdk_dsound_buffer_functions;
extern const GuestFunctionList title_sdk_dmusic_objects_functions;
extern const GuestFunctionList title_sdk_dmusic_performance_functions;

class DsoundTest : public ::testing::Test {
protected:
    MCPXAPUState* apu = nullptr;

    void SetUp() override
    {
        const std::string log = window_.place();
        ASSERT_TRUE(window_.placed()) << log;
        // The stand-ins' method tables lie outside the small image's code.
        dispatch_set_code_range(0, 0);
        title_addresses_install();
        const GuestFunctionList lists[] = {title_sdk_dsound_device_functions, title_sdk_dsound_buffer_functions,
                                           title_sdk_dmusic_objects_functions, title_sdk_dmusic_performance_functions};
        ASSERT_EQ(dispatch_table_build(lists, sizeof lists / sizeof lists[0]), DISPATCH_OK);
        apu = apu_state_create(guest_base);
        ASSERT_NE(apu, nullptr);
        irq_reset_for_test();
        apu_irq_reset_for_test(1); // the test guest has no TLS directory to copy
        const guest_addr stacks = sdk_heap_alloc(2 * IRQ_WORKER_STACK_BYTES, true);
        ASSERT_NE(stacks, 0u);
        irq_worker_stacks_set_region(stacks, 2 * IRQ_WORKER_STACK_BYTES);
        dsound_reset_for_test();
        dmusic_reset_for_test();
    }
    void TearDown() override
    {
        dmusic_reset_for_test();
        dsound_reset_for_test();
        irq_reset_for_test();
        std::free(apu);
        window_.release();
    }

    guest_addr scratch(uint32_t bytes) { return guest_alloc(bytes, 16); }

    guest_addr device()
    {
        const guest_addr out = scratch(4);
        EXPECT_EQ(guest_call_stdcall(gfn::sdk_dsound_create, {0, out, 0}), DS_OK);
        return guest_ld32(out);
    }

    // A looping-stream buffer as the title's stream layer makes it: PCM16
    // at `rate`, 32 KiB a channel.
    guest_addr stream_buffer(guest_addr dev, uint32_t channels, uint32_t rate = 44100)
    {
        const guest_addr wfx = scratch(20);
        guest_st16(wfx + 0, DS_WAVE_PCM);
        guest_st16(wfx + 2, (uint16_t)channels);
        guest_st32(wfx + 4, rate);
        guest_st32(wfx + 8, rate * 2 * channels);
        guest_st16(wfx + 12, (uint16_t)(2 * channels));
        guest_st16(wfx + 14, 16);
        const guest_addr desc = scratch(24);
        guest_st32(desc + 0, 24);
        guest_st32(desc + 4, 0x400A0);
        guest_st32(desc + 8, 32768 * channels);
        guest_st32(desc + 12, wfx);
        const guest_addr out = scratch(4);
        EXPECT_EQ(guest_call_stdcall(gfn::sdk_dsound_create_buffer, {dev, desc, out, 0}), DS_OK);
        return guest_ld32(out);
    }

    // The buffer's memory through a whole-buffer lock.
    guest_addr buffer_memory(guest_addr buffer)
    {
        const guest_addr r = scratch(16);
        EXPECT_EQ(guest_call_stdcall(gfn::sdk_dsound_buffer_lock, {buffer, 0, 4, r, r + 4, r + 8, r + 12, 0}), DS_OK);
        return guest_ld32(r);
    }

    uint32_t status(guest_addr buffer)
    {
        const guest_addr out = scratch(4);
        guest_call_stdcall(gfn::sdk_dsound_buffer_get_status, {buffer, out});
        return guest_ld32(out);
    }

    uint32_t play_cursor(guest_addr buffer)
    {
        const guest_addr out = scratch(8);
        EXPECT_EQ(guest_call_stdcall(gfn::sdk_dsound_buffer_get_position, {buffer, out, out + 4}), DS_OK);
        return guest_ld32(out);
    }

    // Frames as the APU thread runs them, with its lock; an interrupt routine
    // it delivers runs here on a worker stack.
    void run_frames(int n)
    {
        const GuestCpuState saved = *guest_cpu();
        apu_state_lock(apu);
        for (int i = 0; i < n; i++)
            apu_thread_step(apu);
        apu_state_unlock(apu);
        *guest_cpu() = saved;
    }

    int32_t voice_pitch(uint32_t voice) const
    {
        const guest_addr array = 0x80000000u | apu->regs[APU_REG_VOICE_ARRAY];
        return (int16_t)(guest_ld32(array + voice * APU_VOICE_SIZE + APU_V_LINK) >> 16);
    }
    uint32_t voice_word(uint32_t voice, uint32_t off) const
    {
        const guest_addr array = 0x80000000u | apu->regs[APU_REG_VOICE_ARRAY];
        return guest_ld32(array + voice * APU_VOICE_SIZE + off);
    }

    KernelWindow window_;
};

// Frequency (from interpolated rising zero crossings) and RMS of a signal.
struct ToneMeasure {
    double hz = 0, rms = 0;
};

inline ToneMeasure tone_measure(const std::vector<float>& x, double rate)
{
    ToneMeasure m;
    double sum = 0;
    for (float v : x)
        sum += (double)v * v;
    m.rms = x.empty() ? 0 : std::sqrt(sum / x.size());
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < x.size(); i++)
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double t = (i - 1) + x[i - 1] / (double)(x[i - 1] - x[i]);
            if (first < 0)
                first = t;
            last = t;
            crossings++;
        }
    if (crossings > 1)
        m.hz = (crossings - 1) * rate / (last - first);
    return m;
}
