// The register window pointer, the exit-time peek and the fence mirrors.
#include <cstdio>

#include "runtime/gpu/nv2a_fence.h"
#include "runtime/gpu/nv2a_regs.h"
#include "tests/gpu/gpu_test_util.h"

using Nv2aWindow = PlacedWindow;

TEST_F(Nv2aWindow, reg_ptr_bounds)
{
    ASSERT_NE(nv2a_reg_ptr(0xFFFFFC), nullptr);
    EXPECT_EQ((uint8_t*)nv2a_reg_ptr(0xFFFFFC), guest_memory_base() + 0xFDFFFFFCu);
    EXPECT_EQ(nv2a_reg_ptr(0xFFFFFD), nullptr);
    EXPECT_EQ(nv2a_reg_ptr(0xFFFFFFFF), nullptr);
    *nv2a_reg_ptr(NV2A_REG_DMA_GET) = 0x1234;
    EXPECT_EQ(guest_ld32(0xFD800044), 0x1234u);
}

TEST(Nv2aNoWindow, reg_ptr_is_null_without_window) { EXPECT_EQ(nv2a_reg_ptr(0x100), nullptr); }

TEST_F(Nv2aWindow, peek_items)
{
    guest_st32(0x2930F8, 0x00300000);
    guest_st32(0x0030002C, 0xCAFEF00D);
    guest_st32(0x00400000, 0); // a zero pointer word
    static const struct {
        const char* item;
        const char* line;
    } cases[] = {
        {"[0x2930F8]+0x2C", "  exit peek: [0030002C]=CAFEF00D\n"},
        {"[0x400000]+0x10", "  exit peek: [00000010]=??\n"},
        {"[0x100]+4", "  exit peek: [00000104]=??\n"}, // below RAM's start: that address plus the offset
        {"0x2930F8,zz,0x30002C", "  exit peek: [002930F8]=00300000\n"},
    };
    for (const auto& c : cases) {
        gpu_setenv("RECOMP_PEEK", c.item);
        StderrCapture err;
        nv2a_peek_dump("exit peek");
        std::fflush(stderr);
        EXPECT_EQ(err.take(), c.line) << c.item;
    }
    gpu_setenv("RECOMP_PEEK", nullptr);
    StderrCapture err;
    nv2a_peek_dump(nullptr);
    std::fflush(stderr);
    EXPECT_EQ(err.take(), "");
    gpu_setenv("RECOMP_PEEK", nullptr);
}

class Fence : public PlacedWindow {
protected:
    void SetUp() override
    {
        PlacedWindow::SetUp();
        nv2a_fence_reset_for_test();
        gpu_setenv("RECOMP_FENCE_EXEC", nullptr);
        gpu_setenv("RECOMP_FENCE_LEGACY", nullptr);
    }
    void TearDown() override
    {
        nv2a_fence_reset_for_test();
        gpu_setenv("RECOMP_FENCE_LEGACY", nullptr);
        PlacedWindow::TearDown();
    }
    static constexpr guest_addr DEV_VAR = 0x2930F8, DEV = 0x00300000;
};

TEST_F(Fence, fifth_registration_refused_silently)
{
    int results[5];
    std::string four, fifth, fifth_out;
    {
        StderrCapture err;
        for (int i = 0; i < 4; ++i)
            results[i] = nv2a_fence_mirror_register(DEV_VAR, 0x2C, 0x30);
        four = err.take();
        StdoutCapture out; // gtest reports to standard output too: closed before any check
        results[4] = nv2a_fence_mirror_register(DEV_VAR, 0x2C, 0x30);
        fifth_out = out.take();
        fifth = err.take();
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(results[i], 0);
    EXPECT_EQ(count_occurrences(four, "NV2A fence mirror: device at 0x002930F8"), 4) << four;
    EXPECT_EQ(results[4], -1);
    EXPECT_EQ(fifth, "");
    EXPECT_EQ(fifth_out, "");
}

TEST_F(Fence, value_published_after_the_walk_not_before)
{
    const guest_addr target = 0x80200000;
    guest_st32(DEV_VAR, DEV);
    guest_st32(DEV + 0x30, target);
    ASSERT_EQ(nv2a_fence_mirror_register(DEV_VAR, 0x2C, 0x30), 0);
    guest_st32(DEV + 0x2C, 7);
    nv2a_fence_exec(1); // nothing latched yet
    EXPECT_EQ(guest_ld32(target), 0u);
    nv2a_fence_exec(0);
    guest_st32(DEV + 0x2C, 8); // stored during the cycle: waits for the next one
    EXPECT_EQ(guest_ld32(target), 0u);
    nv2a_fence_exec(1);
    EXPECT_EQ(guest_ld32(target), 7u);
    nv2a_fence_exec(1); // not pending any more
    EXPECT_EQ(guest_ld32(target), 7u);
    nv2a_fence_exec(0);
    nv2a_fence_exec(1);
    EXPECT_EQ(guest_ld32(target), 8u);
    // A RAM pointer is good for the fence, not as a semaphore address.
    EXPECT_EQ(nv2a_semaphore_address(), target);
    guest_st32(DEV + 0x30, 0x00500000);
    EXPECT_EQ(nv2a_semaphore_address(), 0u);
    nv2a_fence_exec(0);
    nv2a_fence_exec(1);
    EXPECT_EQ(guest_ld32(0x00500000), 8u);
}

TEST_F(Fence, null_device_or_switches_write_nothing)
{
    const guest_addr target = 0x80200000;
    guest_st32(DEV_VAR, 0);
    ASSERT_EQ(nv2a_fence_mirror_register(DEV_VAR, 0x2C, 0x30), 0);
    nv2a_fence_exec(0);
    nv2a_fence_exec(1);
    EXPECT_EQ(nv2a_semaphore_address(), 0u);

    guest_st32(DEV_VAR, DEV);
    guest_st32(DEV + 0x30, target);
    guest_st32(DEV + 0x2C, 5);
    gpu_setenv("RECOMP_FENCE_EXEC", "1");
    nv2a_fence_reset_for_test();
    ASSERT_EQ(nv2a_fence_mirror_register(DEV_VAR, 0x2C, 0x30), 0);
    nv2a_fence_exec(0);
    nv2a_fence_exec(1);
    EXPECT_EQ(guest_ld32(target), 0u);
    gpu_setenv("RECOMP_FENCE_EXEC", nullptr);

    nv2a_fence_reset_for_test();
    ASSERT_EQ(nv2a_fence_mirror_register(DEV_VAR, 0x2C, 0x30), 0);
    gpu_setenv("RECOMP_FENCE_LEGACY", "1");
    nv2a_fence_exec(1); // legacy: the current value at either phase
    EXPECT_EQ(guest_ld32(target), 5u);
}
