// A placed memory window with the kernel's exports, the push-buffer thread
// and the CPU rasteriser, and the graphics stand-ins in the dispatch table:
// the machine the graphics library tests run on.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/gpu/gpu_backend.h"
#include "runtime/gpu/gpu_services.h"
#include "runtime/gpu/nv2a_cpu_draw.h"
#include "runtime/gpu/nv2a_draw.h"
#include "runtime/gpu/nv2a_raster.h"
#include "runtime/gpu/nv2a_fence.h"
#include "runtime/gpu/pfifo.h"
#include "runtime/gpu/pgraph.h"
#include "runtime/gpu/pushbuf_walk.h"
#include "runtime/core/core_services.h"
#include "runtime/core/title_hooks.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_exports.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/kernel_services.h"
#include "runtime/kernel/memory/kernel_contig.h"
#include "runtime/kernel/memory/kernel_heap.h"
#include "runtime/kernel/memory/memory_window.h"
#include "runtime/kernel/sched/kernel_interrupts.h"
#include "runtime/kernel/sched/kernel_timers.h"
#include "runtime/kernel/sched/kernel_vblank.h"
#include "tests/kit/test_guest.h"
#include "tests/kit/kernel_window.h"
#include "tests/kit/xbe_builder.h"
#include "title/sdk/d3d.h"
#include "title/title_addresses.h"

extern const GuestFunctionList title_sdk_d3d_functions;
extern const GuestFunctionList title_sdk_d3dx_functions;

// Sets (or removes) a switch in both environments the runtime may read.
inline void d3d_setenv(const char* name, const char* value)
{
    SetEnvironmentVariableA(name, value);
    const std::string s = std::string(name) + "=" + (value ? value : "");
    _putenv(s.c_str());
}

class D3dTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        d3d_setenv("RECOMP_NO_KERNEL_LOG", "1");
        d3d_setenv("RECOMP_PB_EXEC", "1");
        d3d_setenv("RECOMP_VBLANK", "paced");
        const std::string log = window_.place();
        ASSERT_TRUE(window_.placed()) << log;
        // As start-up connects them: the kernel's thunks, the push-buffer kick.
        core_services = CoreServices{
            .kernel_lookup = kernel_thunk_lookup, .pfifo_kick = nv2a_pfifo_kick, .pfifo_wake = nv2a_pfifo_wake};
        kernel_timers_reset_for_test();
        irq_reset_for_test();
        vblank_reset_for_test();
        nv2a_pb_reset_for_test();
        nv2a_pgraph_reset_for_test();
        nv2a_pfifo_reset_for_test();
        nv2a_fence_reset_for_test();
        nv2a_clear_reset_for_test();
        nv2a_draw_reset_for_test();
        nv2a_raster_reset_for_test();
        nv2a_cpu_draw_reset_for_test();
        gpu_services = GpuServices{};
        d3d_reset_for_test();
        ASSERT_EQ(nv2a_fence_mirror_register(D3D_DEVICE_VAR, D3D_DEV_FENCE, D3D_DEV_FENCE_DONE_PTR), 0);
        title_addresses_install();
        const GuestFunctionList lists[] = {title_sdk_d3d_functions, title_sdk_d3dx_functions};
        ASSERT_EQ(dispatch_table_build(lists, 2), DISPATCH_OK);
        // Interrupt routines run on worker stacks cut from this block.
        const guest_addr stacks = sdk_heap_alloc(IRQ_WORKER_STACKS * IRQ_WORKER_STACK_BYTES, true);
        ASSERT_NE(stacks, 0u);
        irq_worker_stacks_set_region(stacks, IRQ_WORKER_STACKS * IRQ_WORKER_STACK_BYTES);
        kernel_services = KernelServices{.pfifo_start = nv2a_pfifo_start, .pfifo_stop = nv2a_pfifo_stop};
        ASSERT_EQ(nv2a_pfifo_start(), 1);
        params_ = 0x00580000;
        for (uint32_t i = 0; i < 17; i++)
            guest_st32(params_ + 4 * i, 0);
        guest_st32(params_ + 0x00, 640);
        guest_st32(params_ + 0x04, 480);
        guest_st32(params_ + 0x08, 7);
        guest_st32(params_ + 0x0C, 2);
    }
    void TearDown() override
    {
        nv2a_pfifo_stop(1000);
        kernel_services = KernelServices{};
        nv2a_raster_queue_clear();
        gpu_services = GpuServices{};
        kernel_timers_reset_for_test();
        vblank_reset_for_test();
        irq_reset_for_test();
        d3d_reset_for_test();
        window_.release();
        nv2a_pb_reset_for_test();
        nv2a_pfifo_reset_for_test();
        d3d_setenv("RECOMP_NO_KERNEL_LOG", nullptr);
        d3d_setenv("RECOMP_PB_EXEC", nullptr);
        d3d_setenv("RECOMP_VBLANK", nullptr);
    }

    guest_addr create()
    {
        const uint32_t hr =
            guest_call_stdcall(gfn::sdk_d3d_create_device, {0, 1, 0, 0x40, params_, D3D_TITLE_DEVICE_VAR});
        EXPECT_EQ(hr, 0u);
        return guest_ld32(D3D_TITLE_DEVICE_VAR);
    }
    // Publishes everything and waits until the executor has run it.
    bool drain()
    {
        const uint32_t fence = d3d_kick();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < limit) {
            if (guest_ld32(D3D_DMA_GET) == d3d_device()->ring_phys + d3d_device()->put && d3d_fence_done() == fence)
                return true;
            Sleep(1);
        }
        return false;
    }

    KernelWindow window_;
    guest_addr params_ = 0;
};
