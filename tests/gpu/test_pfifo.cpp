// The push-buffer thread's cycle over a placed window: acknowledge and status
// bits, the walk between PUT values, wrap-around, GET and the tick count; and
// the thread itself, started, kicked and joined.
#include <windows.h>

#include "runtime/core/core_services.h"
#include "runtime/gpu/nv2a_fence.h"
#include "runtime/gpu/nv2a_regs.h"
#include "runtime/gpu/pfifo.h"
#include "runtime/gpu/pgraph.h"
#include "runtime/gpu/pushbuf_walk.h"
#include "runtime/core/title_hooks.h"
#include "runtime/kernel/callpath/kernel_data.h"
#include "runtime/kernel/kernel_services.h"
#include "runtime/kernel/memory/memory_window.h"
#include "tests/gpu/gpu_test_util.h"

class Pfifo : public PlacedWindow {
protected:
    void SetUp() override
    {
        gpu_setenv("RECOMP_PB_EXEC", "1"); // the window reads the walk flag while it is built
        PlacedWindow::SetUp();
        nv2a_pb_reset_for_test();
        nv2a_pgraph_reset_for_test();
        nv2a_pfifo_reset_for_test();
        nv2a_fence_reset_for_test();
    }
    void TearDown() override
    {
        nv2a_pfifo_stop(1000);
        kernel_services = KernelServices{};
        PlacedWindow::TearDown();
        gpu_setenv("RECOMP_PB_EXEC", nullptr);
        nv2a_pb_reset_for_test();
        nv2a_pfifo_reset_for_test();
    }
    static uint32_t shadow(uint32_t m) { return nv2a_pgraph()->shadow[(m >> 2) & 0x7FF]; }
    static volatile uint32_t& reg(uint32_t off) { return *nv2a_reg_ptr(off); }
};

TEST_F(Pfifo, first_put_remembered_then_walked_from)
{
    reg(NV2A_REG_PMC_INTR) = 0x01000001;
    reg(NV2A_REG_PFB_WBC) = 0x00010003;
    reg(NV2A_REG_PCRTC_INTR) = 1;
    PbWriter w{0x80100000};
    w.method(0, 0x0300, {1});
    reg(NV2A_REG_DMA_PUT) = 0x00100000;
    EXPECT_EQ(nv2a_pfifo_cycle(), 1);
    EXPECT_EQ(reg(NV2A_REG_DMA_GET), 0x00100000u);
    EXPECT_EQ(shadow(0x0300), 0u);
    EXPECT_EQ(reg(NV2A_REG_PMC_INTR), 0u);
    EXPECT_EQ(reg(NV2A_REG_PFB_WBC), 0x3u);
    EXPECT_EQ(reg(NV2A_REG_PCRTC_INTR), 0u);
    EXPECT_EQ(reg(NV2A_REG_PFIFO_RUNOUT) & 0x10, 0x10u);
    EXPECT_EQ(reg(NV2A_REG_PFIFO_CACHE1_STATUS) & 0x10, 0x10u);

    reg(NV2A_REG_DMA_PUT) = w.phys();
    EXPECT_EQ(nv2a_pfifo_cycle(), 1);
    EXPECT_EQ(shadow(0x0300), 1u);
    EXPECT_EQ(reg(NV2A_REG_DMA_GET), w.phys());

    // PUT unchanged: no walk, but the acknowledge pass and tick count run.
    reg(NV2A_REG_PGRAPH_INTR) = 0x10;
    guest_st32(kernel_data_block() + KDATA_TICK_COUNT, 0);
    EXPECT_EQ(nv2a_pfifo_cycle(), 0);
    EXPECT_EQ(reg(NV2A_REG_PGRAPH_INTR), 0u);
    EXPECT_NE(guest_ld32(kernel_data_block() + KDATA_TICK_COUNT), 0u);
    uint32_t walks = 0;
    uint64_t ticks = 0;
    nv2a_pfifo_walk_stats(&walks, &ticks);
    EXPECT_EQ(walks, 2u);
}

TEST_F(Pfifo, wrapped_put_walks_tail_to_its_jump_then_from_the_target)
{
    // Ring from 0x100000: commands at 0x100000.., tail at 0x100100 jumps to 0x100000.
    PbWriter head{0x80100000};
    head.method(0, 0x0300, {1});
    PbWriter tail{0x80100100};
    tail.method(0, 0x0304, {2});
    tail.jump(0x00100000);
    tail.method(0, 0x0308, {3}); // past the jump: never walked
    reg(NV2A_REG_DMA_PUT) = 0x00100000;
    nv2a_pfifo_cycle();
    reg(NV2A_REG_DMA_PUT) = 0x00100100;
    nv2a_pfifo_cycle(); // walks head
    EXPECT_EQ(shadow(0x0300), 1u);
    nv2a_pgraph()->shadow[0x300 >> 2] = 0;
    reg(NV2A_REG_DMA_PUT) = head.phys(); // wrapped
    nv2a_pfifo_cycle();
    EXPECT_EQ(shadow(0x0304), 2u);
    EXPECT_EQ(shadow(0x0308), 0u);
    EXPECT_EQ(shadow(0x0300), 1u);
    EXPECT_EQ(reg(NV2A_REG_DMA_GET), head.phys());
}

TEST_F(Pfifo, fence_published_after_the_walk)
{
    guest_st32(0x2930F8, 0x00300000);
    guest_st32(0x0030002C, 42);
    guest_st32(0x00300030, 0x80200000);
    ASSERT_EQ(nv2a_fence_mirror_register(0x2930F8, 0x2C, 0x30), 0);
    nv2a_pfifo_cycle();
    EXPECT_EQ(guest_ld32(0x80200000), 42u);
}

TEST_F(Pfifo, thread_walks_a_kicked_put_and_joins)
{
    PbWriter w{0x80100000};
    w.method(0, 0x0300, {5});
    reg(NV2A_REG_DMA_PUT) = 0x00100000;
    kernel_services = KernelServices{.pfifo_start = nv2a_pfifo_start, .pfifo_stop = nv2a_pfifo_stop};
    core_services = CoreServices{.pfifo_kick = nv2a_pfifo_kick, .pfifo_wake = nv2a_pfifo_wake};
    ASSERT_EQ(nv2a_pfifo_start(), 1);
    const DWORD t0 = GetTickCount();
    while (reg(NV2A_REG_DMA_GET) != 0x00100000u && GetTickCount() - t0 < 2000)
        Sleep(1);
    reg(NV2A_REG_DMA_PUT) = w.phys();
    nv2a_pfifo_kick();
    while (reg(NV2A_REG_DMA_GET) != w.phys() && GetTickCount() - t0 < 4000)
        Sleep(1);
    EXPECT_EQ(reg(NV2A_REG_DMA_GET), w.phys());
    const DWORD t1 = GetTickCount();
    nv2a_pfifo_stop(1000);
    EXPECT_LT(GetTickCount() - t1, 1000u);
    EXPECT_EQ(shadow(0x0300), 5u);
    core_services = CoreServices{};
}
