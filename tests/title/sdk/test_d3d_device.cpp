// The graphics library stand-in against the real NV2A front end: device
// creation, the push-buffer ring (priming, wrap), kick and fences, clear and
// flip, and the vertical blank. A placed memory window with the kernel's
// exports; the push-buffer thread runs as at start-up.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "runtime/gpu/nv2a_cpu_draw.h"
#include "runtime/gpu/nv2a_fence.h"
#include "runtime/gpu/pfifo.h"
#include "runtime/gpu/pgraph.h"
#include "runtime/gpu/pushbuf_walk.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_exports.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/memory/kernel_contig.h"
#include "runtime/kernel/memory/kernel_heap.h"
#include "runtime/kernel/memory/memory_window.h"
#include "runtime/kernel/sched/kernel_interrupts.h"
#include "runtime/kernel/sched/kernel_vblank.h"
#include "runtime/core/title_hooks.h"
#include "tests/title/sdk/test_d3d_fixture.h"

TEST_F(D3dTest, creation_primes_the_ring_and_sets_the_surface_through_the_front_end)
{
    const guest_addr dev = create();
    ASSERT_NE(dev, 0u);
    EXPECT_EQ(guest_ld32(D3D_DEVICE_VAR), dev);
    EXPECT_EQ(guest_ld32(D3D_TITLE_DEVICE_VAR), dev);
    EXPECT_EQ(guest_ld32(dev + D3D_DEV_FIFO_USER), 0xFD800000u);
    EXPECT_EQ(guest_ld32(dev + D3D_DEV_NV2A_BASE), 0xFD000000u);
    EXPECT_NE(guest_ld32(dev + D3D_DEV_FREEZE), 0u);
    EXPECT_NE(guest_ld32(D3D_PCRTC_INTR_EN) & 1, 0u);
    EXPECT_NE(guest_ld32(D3D_PMC_INTR_EN), 0u);
    ASSERT_TRUE(drain());
    // The default state reached the executor: a linear A8R8G8B8 target with
    // D24S8 depth, 640 x 480 at pitch 2560, in the back buffer.
    const PgraphState* g = nv2a_pgraph();
    EXPECT_EQ(g->surface_format, 0x128u);
    EXPECT_EQ(g->colour_pitch, 2560u);
    EXPECT_EQ(g->clip_w, 640u);
    EXPECT_EQ(g->clip_h, 480u);
    const D3dDevice* d = d3d_device();
    EXPECT_EQ(nv2a_gpu_to_guest_address(g->colour_offset), d->front[1]);
    EXPECT_EQ(g->colour_offset, guest_ld32(d->back_surface + D3D_RES_DATA));
    // The first PUT (the ring's base) was never walked: the executor saw
    // each default method once.
    EXPECT_EQ(nv2a_pb_inventory_count(0, 0x0208), 1u);
    EXPECT_EQ(nv2a_pb_inventory_count(0, 0x1E94), 1u);
    // A second creation hands out the same device.
    EXPECT_EQ(create(), dev);
}

TEST_F(D3dTest, software_clear_is_byte_exact_and_stays_inside_the_target)
{
    create();
    const D3dDevice* d = d3d_device();
    const guest_addr back = d->front[1];
    const uint32_t frame = 2560 * 480;
    // Bytes after the target: the next buffer, marked.
    guest_st32(back + frame, 0x5A5A5A5A);
    ASSERT_EQ(guest_call_stdcall(gfn::sdk_d3d_clear, {0, 0, 0xF3, 0x11223344, d3d_u(1.0f), 0}), 0u);
    ASSERT_TRUE(drain());
    std::vector<uint32_t> pixels(640 * 480);
    guest_read(pixels.data(), back, frame);
    size_t wrong = 0;
    for (uint32_t p : pixels)
        wrong += p != 0x11223344;
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(guest_ld32(back + frame), 0x5A5A5A5Au);
    const PgraphState* g = nv2a_pgraph();
    EXPECT_EQ(g->zstencil_clear, 0xFFFFFF00u) << "depth 1.0 is 0xFFFFFF above the stencil byte";
    EXPECT_EQ(g->clears, 1u);
}

TEST_F(D3dTest, ring_wraps_by_a_jump_to_its_base_and_get_reaches_put)
{
    create();
    const D3dDevice* d = d3d_device();
    // 2 words each: about 1.5 times round the 512 KiB ring.
    const uint32_t n = 100000;
    for (uint32_t i = 1; i <= n; i++)
        guest_call_stdcall(gfn::sdk_d3d_push_method, {0x00040300, i});
    guest_call_stdcall(gfn::sdk_d3d_swap_buffers, {0});
    ASSERT_TRUE(drain());
    EXPECT_EQ(nv2a_pgraph()->shadow[0x300 >> 2], n);
    EXPECT_EQ(nv2a_pb_inventory_count(0, 0x0300), n + 1) << "every method executed once (and the default)";
    EXPECT_EQ(guest_ld32(D3D_DMA_GET), d->ring_phys + d->put);
    // The word after the first lap's last method is the jump to the base.
    bool jump = false;
    for (uint32_t off = 0x80000 - 16; off < 0x80000; off += 4)
        jump |= guest_ld32(d->ring_va + off) == (d->ring_phys | 1);
    EXPECT_TRUE(jump);
}

TEST_F(D3dTest, fence_is_never_published_before_its_commands_ran)
{
    create();
    std::atomic<bool> stop{false};
    std::atomic<int> early{0}, seen{0};
    const guest_addr done_word = d3d_device()->record + D3D_DEV_FENCE_DONE;
    const uint32_t base_fence = d3d_device()->fence;
    const uint32_t kicks = 3000;
    // Kick k carries method 0x0300 = k: once fence k is published the
    // executor must already have run it.
    std::thread checker([&] {
        while (!stop) {
            const uint32_t done = guest_ld32(done_word);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            const uint32_t ran = nv2a_pgraph()->shadow[0x300 >> 2];
            if (done > base_fence) {
                seen++;
                // The closing drain's kick carries no method of its own.
                const uint32_t k = done - base_fence;
                if (k <= kicks && ran < k)
                    early++;
            }
        }
    });
    for (uint32_t k = 1; k <= kicks; k++) {
        guest_call_stdcall(gfn::sdk_d3d_push_method, {0x00040300, k});
        ASSERT_EQ(d3d_kick(), base_fence + k);
    }
    ASSERT_TRUE(drain());
    stop = true;
    checker.join();
    EXPECT_EQ(early.load(), 0);
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(guest_ld32(done_word), d3d_device()->fence);
}

TEST_F(D3dTest, swap_turns_the_back_buffer_round_and_flips)
{
    create();
    const D3dDevice* d = d3d_device();
    const guest_addr surface = d->back_surface;
    std::vector<guest_addr> seen;
    for (int i = 0; i < 3; i++) {
        guest_call_stdcall(gfn::sdk_d3d_swap_buffers, {0});
        seen.push_back(0x80000000u | guest_ld32(surface + D3D_RES_DATA));
    }
    ASSERT_TRUE(drain());
    EXPECT_EQ(seen, (std::vector<guest_addr>{d->front[2], d->front[0], d->front[1]}));
    EXPECT_EQ(nv2a_pb_inventory_count(0, 0x0130), 3u);
    EXPECT_EQ(nv2a_gpu_to_guest_address(nv2a_pgraph()->colour_offset), d->front[1]) << "target follows the object";
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_d3d_get_back_buffer, {0}), surface);
    EXPECT_EQ(guest_ld32(surface + D3D_RES_COMMON) & D3D_COMMON_REFS, 2u);
}

TEST_F(D3dTest, vertical_blank_wait_returns_at_about_sixty_hertz)
{
    create();
    ASSERT_NE(irq_connected_interrupt(3), 0u);
    // The kernel's timer thread paces the blank; here a host thread does the
    // same with the real clock (the synthetic image has no thread-local
    // data for the timer thread's own block).
    std::atomic<bool> stop{false};
    std::thread ticker([&] {
        // A worker stack, as the timer thread takes one.
        const int slot = isr_stack_acquire();
        if (slot < 0)
            return;
        guest_cpu()->esp = isr_stack_esp(slot);
        int64_t next = 0;
        while (!stop) {
            const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count();
            if (now >= next)
                nv2a_vblank_tick(now, &next);
            Sleep(1);
        }
        isr_stack_release(slot);
    });
    guest_call_stdcall(gfn::sdk_d3d_block_until_vertical_blank, {});
    const uint32_t first = guest_ld32(d3d_device()->record + D3D_DEV_VBLANKS);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 30; i++)
        guest_call_stdcall(gfn::sdk_d3d_block_until_vertical_blank, {});
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const uint32_t blanks = guest_ld32(d3d_device()->record + D3D_DEV_VBLANKS) - first;
    stop = true;
    ticker.join();
    EXPECT_GE(blanks, 30u);
    EXPECT_LE(blanks, 32u) << "each wait ends at the next blank";
    EXPECT_GT(s, 30 / 66.0);
    EXPECT_LT(s, 30 / 45.0);
}
