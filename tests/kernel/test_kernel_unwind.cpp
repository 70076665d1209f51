// The unwind export runs the title's handlers as guest code: with the guest
// CPU lock on, a handler holds it while it runs, and the kernel call that
// unwound gives it up again afterwards.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "runtime/core/dispatch.h"
#include "runtime/core/guest_cpu.h"
#include "runtime/kernel/memory/memory_window.h"
#include "runtime/kernel/memory/xbe_image.h"
#include "runtime/kernel/rtl/kernel_rtl.h"
#include "runtime/kernel/sched/kernel_cpulock.h"
#include "runtime/kernel/sched/kernel_threads.h"
#include "tests/kit/test_guest.h"
#include "tests/kit/xbe_builder.h"

namespace {

enum : guest_addr {
    HANDLER = 0x00011040
};

std::vector<int> g_held; // the lock as each handler run saw it

void handler() { g_held.push_back(kthread()->cpu_held); }

class KernelUnwind : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::vector<uint8_t> image = xbe_build(xbe_spec_small());
        StderrCapture quiet;
        ASSERT_EQ(xbox_MemoryLayoutInit(image.data(), image.size()), 1);
        *kthread() = KernelThreadState{};
        cpu_lock_reset_for_test();
        previous_ = dispatch_patch(HANDLER, handler);
        g_held.clear();
    }
    void TearDown() override
    {
        if (kthread()->cpu_held)
            cpu_lock_thread_end();
        SetEnvironmentVariableA("RECOMP_GUEST_LOCK", nullptr);
        cpu_lock_reset_for_test();
        *kthread() = KernelThreadState{};
        dispatch_patch(HANDLER, previous_);
        StderrCapture quiet;
        xbox_MemoryLayoutShutdown();
    }
    // One registration record on the main stack, its handler HANDLER; the
    // thread block's head points at it.
    void one_record()
    {
        const XbeLayout* l = xbe_layout();
        const guest_addr tib = l->stack_base + 0x100, record = l->stack_base + 0x200;
        guest_st32(record, 0xFFFFFFFF);
        guest_st32(record + 4, HANDLER);
        guest_st32(tib, record);
        guest_cpu()->fs_base = tib;
        guest_cpu()->esp = l->stack_base + l->stack_size - 0x100;
    }
    guest_host_fn previous_ = nullptr;
};

TEST_F(KernelUnwind, handler_holds_the_cpu_lock_and_the_call_releases_it)
{
    static const struct {
        const char* lock; // RECOMP_GUEST_LOCK
        int held_in_handler;
    } cases[] = {{"1", 1}, {nullptr, 0}};
    for (const auto& c : cases) {
        SetEnvironmentVariableA("RECOMP_GUEST_LOCK", c.lock);
        cpu_lock_reset_for_test();
        *kthread() = KernelThreadState{};
        g_held.clear();
        one_record();
        StderrCapture quiet;
        cpu_lock_thread_start();
        cpu_lock_release_at_kernel_call(312); // as the unwind export's kernel call does
        ASSERT_EQ(kthread()->cpu_held, 0);
        xbox_RtlUnwind(0, 0, 0, 0);
        ASSERT_EQ(g_held.size(), 1u) << (c.lock ? c.lock : "off");
        EXPECT_EQ(g_held[0], c.held_in_handler) << (c.lock ? c.lock : "off");
        EXPECT_EQ(kthread()->cpu_held, 0) << "given up again after the handler";
        cpu_lock_thread_end();
    }
}

} // namespace
