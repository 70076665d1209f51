// Interrupt objects and delivery: connecting a routine, calling it at IRQL
// 16, an interrupt posted while a guest thread holds the gate running at that
// thread's next kernel call on a worker stack, dropped kinds, busy slots,
// forced delivery and KeSynchronizeExecution.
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
#include "tests/kernel/kernel_test_util.h"

enum : guest_addr {
    ISR_ADDR = 0x130000,
    SYNC_ADDR = 0x130010
};

static std::atomic<int> g_isr_runs, g_handler_runs;
static std::atomic<uint32_t> g_isr_irql, g_isr_ctx, g_isr_obj, g_handler_esp, g_handler_tid;

static void isr_routine()
{
    g_isr_ctx = guest_arg32(1);
    g_isr_obj = guest_arg32(0);
    g_isr_irql = kthread()->irql;
    g_isr_runs++;
    guest_cpu()->eax = 1;
    guest_ret(8);
}

static void sync_routine()
{
    guest_cpu()->eax = guest_arg32(0) + 1;
    guest_ret(4);
}

static void vblank_handler()
{
    g_handler_esp = guest_cpu()->esp;
    g_handler_tid = GetCurrentThreadId();
    g_handler_runs++;
    guest_cpu()->ebx = 0x1234; // clobbered registers come back after delivery
}

static DWORD WINAPI device_post(void* kind) { return (DWORD)irq_gate_wait((int)(intptr_t)kind); }

static int post_from_device(int kind)
{
    HANDLE t = CreateThread(nullptr, 0, device_post, (void*)(intptr_t)kind, 0, nullptr);
    DWORD code = 99;
    if (WaitForSingleObject(t, 10000) == WAIT_OBJECT_0)
        GetExitCodeThread(t, &code);
    CloseHandle(t);
    return (int)code;
}

class KernelInterrupts : public ::testing::Test {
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
        irq_worker_stacks_set_region(TEST_GUEST_STACK_LOW, TEST_GUEST_STACK_TOP - TEST_GUEST_STACK_LOW);
        core_services = CoreServices{.kernel_lookup = kernel_thunk_lookup};
        *kthread() = KernelThreadState{};
        g_isr_runs = g_handler_runs = 0;
        dispatch_patch(ISR_ADDR, isr_routine);
        dispatch_patch(SYNC_ADDR, sync_routine);
    }
    void TearDown() override
    {
        dispatch_patch(ISR_ADDR, nullptr);
        dispatch_patch(SYNC_ADDR, nullptr);
        kernel_seams_install(nullptr);
        kernel_thunk_reset_for_test();
        for (const char* v :
             {"RECOMP_KERNEL_LOG_BUDGET", "RECOMP_DISPATCH_GATE", "RECOMP_IRQ_SAFE_FORCE", "RECOMP_IRQ_SAFE_MS"})
            SetEnvironmentVariableA(v, nullptr);
        irql_reset_for_test();
        irq_reset_for_test();
    }
    static uint32_t call_ordinal(uint32_t ordinal, const std::vector<uint32_t>& args)
    {
        return kernel_test_call_ordinal(ordinal, args);
    }
    guest_addr connect(uint32_t vector)
    {
        const guest_addr obj = g.alloc(64);
        guest_fill(obj, 0x55, 64);
        call_ordinal(109, {obj, ISR_ADDR, 0xC0C0, vector, 0, 0, 0});
        EXPECT_EQ(guest_ld32(obj + 12), 0u);
        EXPECT_EQ(call_ordinal(98, {obj}), 1u);
        return obj;
    }

    TestGuest g;
};

TEST_F(KernelInterrupts, connect_and_call_at_device_level)
{
    StderrCapture err;
    EXPECT_EQ(irq_isr_call(3), -1) << "nothing connected";
    const guest_addr obj = connect(3);
    EXPECT_NE(err.take().find("KeConnectInterrupt: vector 3 -> routine 0x00130000 context 0x0000C0C0"),
              std::string::npos);
    EXPECT_EQ(irq_connected_interrupt(3), obj);
    const uint32_t esp = guest_cpu()->esp;
    EXPECT_EQ(irq_isr_call(3), 1);
    EXPECT_EQ(guest_cpu()->esp, esp) << "the routine's return removed the pushed words";
    EXPECT_EQ(g_isr_irql.load(), 16u);
    EXPECT_EQ(g_isr_ctx.load(), 0xC0C0u);
    EXPECT_EQ(g_isr_obj.load(), obj);
    EXPECT_EQ(kthread()->irql, 0);

    // Vector 32 and a null object are ignored but still return 1.
    const guest_addr bad = g.alloc(64);
    call_ordinal(109, {bad, ISR_ADDR, 0, 32, 0, 0, 0});
    EXPECT_EQ(call_ordinal(98, {bad}), 1u);
    EXPECT_EQ(call_ordinal(98, {0}), 1u);
    EXPECT_EQ(call_ordinal(100, {obj}), 1u);
    EXPECT_EQ(irq_connected_interrupt(3), 0u);
}

TEST_F(KernelInterrupts, pending_interrupt_runs_at_holders_kernel_call_on_worker_stack)
{
    irq_set_deferred_handler(IRQ_KIND_VBLANK, vblank_handler);
    // The timer thread keeps slot 0 for itself.
    const int timer_slot = isr_stack_acquire();
    EXPECT_EQ(timer_slot, 0);
    xbox_KfRaiseIrql(2);
    EXPECT_EQ(post_from_device(IRQ_KIND_VBLANK), 0) << "posted as pending";
    EXPECT_EQ(irq_pending_mask(), 1u);
    EXPECT_EQ(g_handler_runs.load(), 0);
    GuestCpuState* c = guest_cpu();
    c->ebx = 0xB0B0;
    const uint32_t esp = c->esp;
    call_ordinal(238, {}); // any kernel call is a safe point
    EXPECT_EQ(g_handler_runs.load(), 1);
    EXPECT_EQ(g_handler_tid.load(), GetCurrentThreadId());
    EXPECT_EQ(g_handler_esp.load(), isr_stack_esp(1)) << "lowest free worker stack";
    EXPECT_EQ(c->ebx, 0xB0B0u);
    EXPECT_EQ(c->esp, esp);
    EXPECT_EQ(irq_pending_mask(), 0u);
    EXPECT_EQ(irq_kind_stats(IRQ_KIND_VBLANK).run_on_holder, 1);
    xbox_KfLowerIrql(0);
    isr_stack_release(timer_slot);
}

TEST_F(KernelInterrupts, kind_without_handler_is_dropped_and_busy_slots_keep_bits)
{
    xbox_KfRaiseIrql(2);
    EXPECT_EQ(post_from_device(IRQ_KIND_APU), 0);
    irq_deliver();
    EXPECT_EQ(irq_pending_mask(), 0u) << "no handler: dropped";

    StderrCapture err;
    irq_worker_stacks_set_region(TEST_GUEST_STACK_LOW, IRQ_WORKER_STACK_BYTES); // one slot
    const int only = isr_stack_acquire();
    ASSERT_EQ(only, 0);
    irq_set_deferred_handler(IRQ_KIND_VBLANK, vblank_handler);
    irq_set_deferred_handler(IRQ_KIND_OHCI, vblank_handler);
    EXPECT_EQ(post_from_device(IRQ_KIND_VBLANK), 0);
    EXPECT_EQ(post_from_device(IRQ_KIND_OHCI), 0);
    irq_deliver();
    EXPECT_EQ(g_handler_runs.load(), 0);
    EXPECT_EQ(irq_pending_mask(), 5u) << "both bits put back";
    EXPECT_NE(err.take().find("no worker stack for the vblank interrupt"), std::string::npos);
    isr_stack_release(only);
    irq_deliver();
    EXPECT_EQ(g_handler_runs.load(), 2);
    xbox_KfLowerIrql(0);
}

TEST_F(KernelInterrupts, forced_delivery_past_the_safe_wait)
{
    SetEnvironmentVariableA("RECOMP_IRQ_SAFE_FORCE", "1");
    // Wide enough that a loaded machine cannot push the second post past it.
    SetEnvironmentVariableA("RECOMP_IRQ_SAFE_MS", "1000");
    irql_reset_for_test();
    StderrCapture err;
    xbox_KfRaiseIrql(2);
    EXPECT_EQ(post_from_device(IRQ_KIND_OHCI), 0) << "this call posted it";
    EXPECT_EQ(post_from_device(IRQ_KIND_OHCI), 0);
    Sleep(1300);
    EXPECT_EQ(post_from_device(IRQ_KIND_OHCI), 2) << "older than the safe wait: forced";
    EXPECT_EQ(irq_kind_stats(IRQ_KIND_OHCI).forced, 1);
    EXPECT_EQ(irq_pending_mask(), 0u);
    const std::string out = err.take();
    EXPECT_NE(out.find("[IRQ] wait: ohci pending"), std::string::npos);
    EXPECT_NE(out.find("RECOMP_IRQ_SAFE_FORCE delivers it"), std::string::npos);
    xbox_KfLowerIrql(0);
}

TEST_F(KernelInterrupts, synchronize_execution_nests_and_delivers_on_release)
{
    irq_set_deferred_handler(IRQ_KIND_VBLANK, vblank_handler);
    irq_gate_acquire();
    EXPECT_EQ(post_from_device(IRQ_KIND_VBLANK), 0);
    const uint32_t esp = guest_cpu()->esp;
    EXPECT_EQ(call_ordinal(153, {0, SYNC_ADDR, 41}), 42u);
    EXPECT_EQ(guest_cpu()->esp, esp);
    EXPECT_EQ(kthread()->gate_depth, 1);
    EXPECT_EQ(g_handler_runs.load(), 1) << "delivered when the nested hold was released";
    irq_gate_leave();
    EXPECT_EQ(kthread()->gate_depth, 0);

    StderrCapture err;
    EXPECT_EQ(call_ordinal(153, {0, 0x130FF0, 1}), 0u);
    EXPECT_NE(err.take().find("KeSynchronizeExecution: routine 0x00130FF0 not in dispatch"), std::string::npos);
}
