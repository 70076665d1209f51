// Frame end: flip indices, FLIP_STALL handing the frame on, the semaphore release.
#include <vector>

#include "runtime/gpu/gpu_backend.h"
#include "runtime/gpu/gpu_services.h"
#include "runtime/gpu/nv2a_fence.h"
#include "runtime/gpu/nv2a_flip.h"
#include "runtime/gpu/pgraph.h"
#include "tests/gpu/gpu_test_util.h"

static int g_flips;
static std::vector<guest_addr> g_slots;
static uint32_t count_flip(const GpuBackendOps*) { return ++g_flips, 0; }
static void slot_fill(guest_addr a, uint32_t) { g_slots.push_back(a); }

class Flip : public PlacedWindow {
protected:
    void SetUp() override
    {
        PlacedWindow::SetUp();
        nv2a_pgraph_reset_for_test();
        nv2a_flip_reset_for_test();
        nv2a_fence_reset_for_test();
        g_flips = 0;
        g_slots.clear();
    }
    void TearDown() override
    {
        nv2a_register_backend(nullptr);
        gpu_services = GpuServices{};
        nv2a_fence_reset_for_test();
        gpu_setenv("RECOMP_FENCE_EXEC", nullptr);
        PlacedWindow::TearDown();
    }
    static void m(uint32_t method, uint32_t p) { nv2a_method_dispatch(0, method, p); }
};

TEST_F(Flip, write_index_wraps_at_the_modulo)
{
    m(0x0128, 3);
    m(0x0124, 0);
    std::vector<uint32_t> seen;
    for (int i = 0; i < 4; ++i) {
        m(0x012C, 0);
        seen.push_back(nv2a_pgraph()->flip_write);
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 0, 1}));
    EXPECT_EQ(nv2a_pgraph()->flips, 4u);
    m(0x0128, 0);
    m(0x012C, 0);
    EXPECT_EQ(nv2a_pgraph()->flip_write, 2u);
}

TEST_F(Flip, stall_flips_the_back_end_and_fills_the_presenter_slot)
{
    static const GpuBackendOps ops = {nullptr, nullptr, count_flip};
    nv2a_register_backend(&ops);
    gpu_services = GpuServices{.present_slot_fill = slot_fill};
    m(0x0124, 1);
    m(0x0210, 0x80300000);
    m(0x0130, 0); // pitch 0: no presenter update
    EXPECT_EQ(g_flips, 1);
    EXPECT_TRUE(g_slots.empty());
    EXPECT_EQ(nv2a_pgraph()->flip_read, 1u);
    m(0x020C, 2560);
    m(0x0130, 0);
    EXPECT_EQ(g_flips, 2);
    ASSERT_EQ(g_slots.size(), 1u);
    EXPECT_EQ(g_slots[0], 0x80300000u);
}

TEST_F(Flip, semaphore_release_writes_through_the_mirror_only_when_switched)
{
    guest_st32(0x2930F8, 0x00300000);
    guest_st32(0x00300030, 0x80200000);
    ASSERT_EQ(nv2a_fence_mirror_register(0x2930F8, 0x2C, 0x30), 0);
    m(0x1D70, 0x55); // no address known: recorded only
    EXPECT_EQ(guest_ld32(0x80200000), 0u);
    gpu_setenv("RECOMP_FENCE_EXEC", "1");
    nv2a_fence_reset_for_test();
    ASSERT_EQ(nv2a_fence_mirror_register(0x2930F8, 0x2C, 0x30), 0);
    m(0x1D70, 0x66);
    EXPECT_EQ(guest_ld32(0x80200000), 0x66u);
    EXPECT_EQ(nv2a_semaphore_known(), 0x80200000u);
}
