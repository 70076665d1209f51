// IRQL and the interrupt gate: raises and lowers through the exports, the
// mirror byte, the gate taken on the step to DISPATCH, the lowering export
// used to raise, and the gate switched off.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

#include "runtime/core/core_services.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/sched/kernel_interrupts.h"
#include "runtime/kernel/sched/kernel_irql.h"
#include "runtime/kernel/sched/kernel_threads.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "tests/kit/test_guest.h"

static std::atomic<int> g_second_raised;

class KernelIrql : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", "0");
        SetEnvironmentVariableA("RECOMP_DISPATCH_GATE", "1");
        kernel_thunk_reset_for_test();
        kernel_seams_install(nullptr);
        kernel_threads_install();
        irql_reset_for_test();
        irq_reset_for_test();
        core_services = CoreServices{.kernel_lookup = kernel_thunk_lookup};
        *kthread() = KernelThreadState{};
        g_second_raised = 0;
    }
    void TearDown() override
    {
        kernel_seams_install(nullptr);
        kernel_thunk_reset_for_test();
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", nullptr);
        SetEnvironmentVariableA("RECOMP_DISPATCH_GATE", nullptr);
        irql_reset_for_test();
    }
    static uint32_t raise(uint8_t level)
    {
        guest_cpu()->ecx = level;
        kernel_thunk_slot_fill(159, 160);
        return guest_call_indirect(kernel_thunk_address(159), GUEST_CONV_STDCALL, {});
    }
    static void lower(uint8_t level)
    {
        guest_cpu()->ecx = level;
        kernel_thunk_slot_fill(160, 161);
        guest_call_indirect(kernel_thunk_address(160), GUEST_CONV_STDCALL, {});
    }
    static uint8_t mirror() { return guest_ld8(guest_cpu()->fs_base + IRQL_MIRROR_OFFSET); }

    TestGuest g;
};

static DWORD WINAPI second_raiser(void*)
{
    xbox_KfRaiseIrql(2);
    g_second_raised = 1;
    xbox_KfLowerIrql(0);
    return 0;
}

TEST_F(KernelIrql, raise_to_dispatch_holds_the_gate_against_another_thread)
{
    EXPECT_EQ(raise(2), 0u);
    EXPECT_EQ(mirror(), 2);
    EXPECT_EQ(irq_gate_holder(), GetCurrentThreadId());
    EXPECT_EQ(irql_raised_count(), 1);
    HANDLE t = CreateThread(nullptr, 0, second_raiser, nullptr, 0, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(WaitForSingleObject(t, 100), (DWORD)WAIT_TIMEOUT);
    EXPECT_EQ(g_second_raised.load(), 0) << "blocked while this thread is at DISPATCH";
    // 2 -> 2 and 2 -> 31 take nothing more.
    EXPECT_EQ(raise(2), 2u);
    EXPECT_EQ(raise(31), 2u);
    EXPECT_EQ(mirror(), 31);
    EXPECT_EQ(kthread()->gate_depth, 1);
    lower(2);
    EXPECT_EQ(mirror(), 2);
    EXPECT_EQ(kthread()->gate_depth, 1);
    EXPECT_EQ(g_second_raised.load(), 0);
    lower(0);
    EXPECT_EQ(mirror(), 0);
    EXPECT_EQ(kthread()->gate_depth, 0);
    ASSERT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
    CloseHandle(t);
    EXPECT_EQ(g_second_raised.load(), 1);
    EXPECT_EQ(irql_raised_count(), 0);
    EXPECT_EQ(irq_gate_holder(), 0u);
}

TEST_F(KernelIrql, lowering_export_used_to_raise_sets_level_only)
{
    StderrCapture err;
    for (int i = 0; i < 25; i++) {
        lower(2);
        EXPECT_EQ(mirror(), 2);
        EXPECT_EQ(kthread()->gate_depth, 0) << "no gate taken";
        kthread()->irql = 0;
    }
    const std::string out = err.take();
    EXPECT_EQ(count_occurrences(out, "[IRQLBUG]"), 20);
    EXPECT_NE(out.find("level set, not counted as a raise"), std::string::npos);
    EXPECT_EQ(irql_raised_count(), 0);
}

TEST_F(KernelIrql, ordinal_129_and_runtime_raises)
{
    kernel_thunk_slot_fill(128, 129);
    EXPECT_EQ(guest_call_indirect(kernel_thunk_address(128), GUEST_CONV_STDCALL, {}), 0u);
    EXPECT_EQ(kthread()->irql, 2);
    EXPECT_EQ(kthread()->gate_depth, 1);
    // The runtime's raise to 16 and back neither takes nor drops the gate.
    const uint8_t old = irql_raise(16);
    EXPECT_EQ(mirror(), 16);
    EXPECT_EQ(kthread()->runtime_raise_depth, 1);
    EXPECT_EQ(irql_above_dispatch_any(), 0) << "a runtime raise is not the thread's own region";
    irql_lower(old);
    EXPECT_EQ(kthread()->runtime_raise_depth, 0);
    EXPECT_EQ(kthread()->gate_depth, 1);
    raise(5);
    EXPECT_EQ(irql_above_dispatch_any(), 1);
    lower(0);
    EXPECT_EQ(irql_above_dispatch_any(), 0);
    EXPECT_EQ(kthread()->gate_depth, 0);
}

TEST_F(KernelIrql, gate_off_counts_but_never_blocks)
{
    SetEnvironmentVariableA("RECOMP_DISPATCH_GATE", nullptr);
    irql_reset_for_test();
    raise(2);
    EXPECT_EQ(kthread()->gate_depth, 0);
    EXPECT_EQ(irql_raised_count(), 1);
    EXPECT_EQ(irql_raised_entry(0).thread_id, GetCurrentThreadId());
    HANDLE t = CreateThread(nullptr, 0, second_raiser, nullptr, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
    CloseHandle(t);
    EXPECT_EQ(g_second_raised.load(), 1);
    EXPECT_EQ(irq_gate_enter(), 1) << "succeeds at once with the gate off";
    lower(0);
    EXPECT_EQ(irql_raised_count(), 0);
    EXPECT_EQ(irql_transitions(), 4);
}
