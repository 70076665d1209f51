// Vertical blank, driven with a fake clock: the absolute schedule and its
// restart after a stall, the rate clamp, a held blank, the statistics line,
// delivery to the GPU routine, and software method 5.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/sched/kernel_interrupts.h"
#include "runtime/kernel/sched/kernel_irql.h"
#include "runtime/kernel/sched/kernel_threads.h"
#include "runtime/kernel/sched/kernel_vblank.h"
#include "tests/kit/test_guest.h"

enum : guest_addr {
    GPU_ISR = 0x150000
};
static std::atomic<int> g_gpu_runs;
static void gpu_isr()
{
    g_gpu_runs++;
    guest_cpu()->eax = 1;
    guest_ret(8);
}

class KernelVblank : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetEnvironmentVariableA("RECOMP_VBLANK", "paced");
        kernel_seams_install(nullptr);
        kthread_seams = KernelThreadSeams{};
        irql_reset_for_test();
        irq_reset_for_test();
        vblank_reset_for_test();
        irq_worker_stacks_set_region(TEST_GUEST_STACK_LOW, TEST_GUEST_STACK_TOP - TEST_GUEST_STACK_LOW);
        *kthread() = KernelThreadState{};
        // The NV2A register pages: committed inside the window's reserved gap.
        for (guest_addr a : {NV2A_PMC_INTR, NV2A_PCRTC_INTR})
            regs_[a == NV2A_PCRTC_INTR] = VirtualAlloc(guest_ptr(a & ~0xFFFu), 0x1000, MEM_COMMIT, PAGE_READWRITE);
        g_gpu_runs = 0;
        dispatch_patch(GPU_ISR, gpu_isr);
    }
    void TearDown() override
    {
        vblank_reset_for_test();
        dispatch_patch(GPU_ISR, nullptr);
        for (void* r : regs_)
            if (r)
                VirtualFree(r, 0x1000, MEM_DECOMMIT);
        SetEnvironmentVariableA("RECOMP_VBLANK", nullptr);
        irq_reset_for_test();
    }
    guest_addr connect_gpu(uint32_t context = 0)
    {
        const guest_addr obj = g.alloc(64);
        xbox_KeInitializeInterrupt(obj, GPU_ISR, context, 3);
        xbox_KeConnectInterrupt(obj);
        return obj;
    }

    TestGuest g;
    void* regs_[2] = {};
};

TEST_F(KernelVblank, absolute_schedule_and_restart_after_a_stall)
{
    ASSERT_NE(regs_[0], nullptr);
    const int64_t base = 5000000000LL;
    int64_t next = 0;
    EXPECT_EQ(nv2a_vblank_tick(base, &next), 1) << "the first deadline is the base";
    EXPECT_EQ(next, base + 1000000000LL / 60);
    for (int64_t k = 1; k <= 200; k++) {
        const int64_t deadline = base + k * 1000000000LL / 60;
        EXPECT_EQ(nv2a_vblank_tick(deadline - 1, &next), 0);
        EXPECT_EQ(next, deadline);
        EXPECT_EQ(nv2a_vblank_tick(deadline, &next), 1);
    }
    EXPECT_EQ(next, base + 201 * 1000000000LL / 60) << "no drift";
    EXPECT_EQ(vblank_count(), 201u);
    // A stall of 150 ms: the next blank comes at once, the following ones
    // 1/60 s apart from it.
    const int64_t late = next + 150000000LL;
    EXPECT_EQ(nv2a_vblank_tick(late, &next), 1);
    EXPECT_EQ(next, late + 1000000000LL / 60);
}

TEST_F(KernelVblank, rate_clamp_and_rebase)
{
    EXPECT_EQ(vblank_set_rate(20), 60u);
    EXPECT_EQ(vblank_set_rate(5000), 30u);
    EXPECT_EQ(vblank_set_rate(1000), 1000u);
    int64_t next = 0;
    nv2a_vblank_tick(1000, &next);
    EXPECT_EQ(next, 1000 + 1000000);
    EXPECT_EQ(vblank_set_rate(1000), 1000u);
    nv2a_vblank_tick(1000 + 1000000, &next);
    EXPECT_EQ(next, 1000 + 2000000) << "setting the same rate does not re-base";
    vblank_set_rate(500);
    nv2a_vblank_tick(1000 + 2000000, &next);
    EXPECT_EQ(next, 1000 + 2000000 + 2000000) << "a new rate re-bases at now";
}

TEST_F(KernelVblank, held_blank_and_statistics_line)
{
    ASSERT_NE(regs_[0], nullptr);
    connect_gpu();
    guest_st32(NV2A_PCRTC_INTR_EN, 0);
    guest_st32(NV2A_PMC_INTR_EN, 1);
    StderrCapture err;
    int64_t next = 0, now = 1000;
    for (int i = 0; i < 600; i++) {
        nv2a_vblank_tick(now, &next);
        now = next;
    }
    EXPECT_EQ(guest_ld32(NV2A_PCRTC_INTR), 0u) << "no status bits while held";
    EXPECT_EQ(guest_ld32(NV2A_PMC_INTR), 0u);
    EXPECT_EQ(vblank_stats().held, 600);
    const std::string out = err.take();
    EXPECT_EQ(count_occurrences(out, "vblank held: PCRTC_INTR_EN_0 off"), 1);
    EXPECT_EQ(count_occurrences(out, "[NV2A] vblank 600: last 600 in"), 1);
    EXPECT_EQ(g_gpu_runs.load(), 0);
}

TEST_F(KernelVblank, paced_blank_delivered_and_acknowledged)
{
    ASSERT_NE(regs_[0], nullptr);
    connect_gpu();
    guest_st32(NV2A_PCRTC_INTR_EN, 1);
    guest_st32(NV2A_PMC_INTR_EN, 1);
    StderrCapture err;
    int64_t next = 0;
    EXPECT_EQ(nv2a_vblank_tick(1000, &next), 1);
    EXPECT_EQ(g_gpu_runs.load(), 1) << "gate off: delivered on the ticking thread";
    EXPECT_EQ(guest_ld32(NV2A_PCRTC_INTR) & 1, 0u) << "cleared after the routine ran";
    EXPECT_EQ(vblank_ack_active(), 1);
    EXPECT_NE(err.take().find("[NV2A] vblank -> ISR claimed it"), std::string::npos);

    // PMC interrupts off: PMC bit set, counted as declined, no routine.
    guest_st32(NV2A_PMC_INTR_EN, 0);
    nv2a_vblank_tick(next, &next);
    EXPECT_EQ(g_gpu_runs.load(), 1);
    EXPECT_EQ(vblank_stats().declined, 1);
}

TEST_F(KernelVblank, software_methods)
{
    EXPECT_EQ(nv2a_swmethod_event(7), 0);
    EXPECT_EQ(nv2a_swmethod_event(5), 0);
    VblankStats s = vblank_stats();
    EXPECT_EQ(s.swm_hits[7], 1);
    EXPECT_EQ(s.swm_no_interrupt, 1) << "method 5 without a GPU interrupt";
    EXPECT_EQ(s.swm_signals, 0);

    const guest_addr ctx = g.alloc(0x200);
    connect_gpu(ctx);
    HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    static HANDLE s_ev;
    static guest_addr s_va;
    s_ev = ev;
    s_va = ctx + SWM_EVENT_OFFSET;
    kthread_seams.title_kevent = [](guest_addr va) { return KernelHostUse(va == s_va ? s_ev : nullptr); };
    StderrCapture err;
    EXPECT_EQ(nv2a_swmethod_event(5), 1);
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
    EXPECT_EQ(guest_ld32(s_va + 4), 1u);
    EXPECT_NE(err.take().find("[SWM5] D3D software method 5: KeSetEvent"), std::string::npos);
    CloseHandle(ev);
}
