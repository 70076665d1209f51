// While the settings overlay is open the push-buffer thread holds at the next
// flip, on the CPU path (no back end: the flip itself waits) and through the
// Direct3D 11 back end (its frame end waits, before the new video options
// take effect); closing the overlay lets the rest of the push buffer run.
#include <windows.h>

#include <atomic>

#include "runtime/core/core_services.h"
#include "runtime/core/overlay.h"
#include "runtime/gpu/gpu_d3d11.h"
#include "runtime/gpu/gpu_d3d11_internal.h"
#include "runtime/gpu/gpu_services.h"
#include "runtime/gpu/nv2a_fence.h"
#include "runtime/gpu/nv2a_flip.h"
#include "runtime/gpu/nv2a_regs.h"
#include "runtime/gpu/pfifo.h"
#include "runtime/kernel/kernel_services.h"
#include "tests/gpu/golden_scene.h"

namespace {

enum : uint32_t {
    OW_BEFORE = 0xFF204060, // cleared before the flip
    OW_AFTER = 0xFF60A020,  // cleared after it
    OW_HOLD_MS = 300,
};

std::atomic<int> g_published;

bool wait_until(bool (*done)(void), DWORD ms)
{
    const DWORD t0 = GetTickCount();
    while (!done() && GetTickCount() - t0 < ms)
        Sleep(2);
    return done();
}

volatile uint32_t& reg(uint32_t off) { return *nv2a_reg_ptr(off); }

class OverlayWait : public PlacedWindow, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        gpu_setenv("RECOMP_PB_EXEC", "1"); // the window reads the walk flag while it is built
        PlacedWindow::SetUp();
        nv2a_pb_reset_for_test();
        nv2a_pgraph_reset_for_test();
        nv2a_pfifo_reset_for_test();
        nv2a_fence_reset_for_test();
        nv2a_flip_reset_for_test();
        nv2a_clear_reset_for_test();
        nv2a_draw_reset_for_test();
        nv2a_raster_reset_for_test();
        nv2a_cpu_draw_reset_for_test();
        gpu_d3d11_reset();
        overlay_reset_for_test();
        g_published = 0;
        gpu_services = GpuServices{};
        gpu_services.present_frame_published = [](uint32_t) { ++g_published; };
        core_services = CoreServices{.pfifo_kick = nv2a_pfifo_kick, .pfifo_wake = nv2a_pfifo_wake};
    }
    void TearDown() override
    {
        overlay_reset_for_test(); // never leaves the thread held
        nv2a_pfifo_stop(1000);
        gpu_d3d11_reset();
        gpu_services = GpuServices{};
        core_services = CoreServices{};
        kernel_services = KernelServices{};
        PlacedWindow::TearDown();
        gpu_setenv("RECOMP_PB_EXEC", nullptr);
        nv2a_pb_reset_for_test();
        nv2a_pfifo_reset_for_test();
    }
};

TEST_P(OverlayWait, push_buffer_thread_holds_at_the_flip_while_open)
{
    const bool d3d11 = GetParam();
    if (d3d11) {
        StderrCapture err;
        gpu_backend_init();
        ASSERT_NE(nv2a_backend(), nullptr) << err.take();
    } else {
        ASSERT_EQ(nv2a_backend(), nullptr);
    }
    SceneBuilder b;
    b.surface_and_clear(OW_BEFORE);
    b.m1(0x0124, 1);
    b.m1(0x0130, 0); // the flip
    b.m1(0x1D90, OW_AFTER);
    b.m1(0x1D94, 0xF1);

    reg(NV2A_REG_DMA_PUT) = GS_PB & 0x0FFFFFFF; // the first PUT is only remembered
    ASSERT_EQ(nv2a_pfifo_start(), 1);
    static uint32_t start_get;
    start_get = GS_PB & 0x0FFFFFFF;
    ASSERT_TRUE(wait_until([] { return reg(NV2A_REG_DMA_GET) == start_get; }, 2000));

    ASSERT_EQ(overlay_open(OVERLAY_MODE_MENU), 1);
    if (d3d11)
        gpu_set_video_options(2, 1, 0, 0, 0); // as the menu hands on a new render scale
    static uint32_t end;
    end = b.pb.phys();
    reg(NV2A_REG_DMA_PUT) = end;
    nv2a_pfifo_kick();

    ASSERT_TRUE(wait_until([] { return g_published.load() == 1; }, 5000)) << "the flip was not reached";
    Sleep(OW_HOLD_MS);
    // Held: the methods after the flip have not run, the walk is unfinished.
    EXPECT_NE(reg(NV2A_REG_DMA_GET), end);
    EXPECT_EQ(nv2a_pgraph()->colour_clear, (uint32_t)OW_BEFORE);
    if (d3d11) {
        EXPECT_EQ(gpu_frame_count(), 1u) << "the frame end ran up to its wait";
        EXPECT_EQ(gpu_d3d.scale, 1u) << "the new render scale waits for the overlay";
    } else {
        EXPECT_EQ(guest_ld32(GS_SURFACE), (uint32_t)OW_BEFORE);
    }

    overlay_close();
    EXPECT_TRUE(wait_until([] { return reg(NV2A_REG_DMA_GET) == end; }, 5000)) << "still held after closing";
    EXPECT_EQ(nv2a_pgraph()->colour_clear, (uint32_t)OW_AFTER);
    EXPECT_EQ(g_published.load(), 1);
    if (d3d11)
        EXPECT_EQ(gpu_d3d.scale, 2u);
    else
        EXPECT_EQ(guest_ld32(GS_SURFACE), (uint32_t)OW_AFTER);
}

INSTANTIATE_TEST_SUITE_P(Paths, OverlayWait, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "d3d11" : "cpu"; });

} // namespace
