// Optional guest CPU lock: off by default (hooks do nothing), hand-over at
// the yield export, hand-over after the quantum, and the thread-end release.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

#include "runtime/kernel/sched/kernel_cpulock.h"
#include "runtime/kernel/sched/kernel_threads.h"
#include "tests/kit/test_guest.h"

static std::atomic<int> g_b_holds;
static std::atomic<uint32_t> g_b_tid;

static DWORD WINAPI thread_b(void*)
{
    g_b_tid = GetCurrentThreadId();
    cpu_lock_thread_start(); // waits for the CPU
    g_b_holds = 1;
    Sleep(5);
    cpu_lock_release_at_kernel_call(258); // PsTerminateSystemThread
    cpu_lock_thread_end();
    g_b_holds = 2;
    return 0;
}

class KernelCpuLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        *kthread() = KernelThreadState{};
        g_b_holds = 0;
        g_b_tid = 0;
        cpu_lock_reset_for_test();
    }
    void TearDown() override
    {
        if (kthread()->cpu_held)
            cpu_lock_thread_end();
        for (const char* v : {"RECOMP_GUEST_LOCK", "RECOMP_GUEST_CPU_TRACE", "RECOMP_GUEST_QUANTUM"})
            SetEnvironmentVariableA(v, nullptr);
        cpu_lock_reset_for_test();
        *kthread() = KernelThreadState{};
    }
    HANDLE start_b()
    {
        HANDLE h = CreateThread(nullptr, 0, thread_b, nullptr, 0, nullptr);
        for (int i = 0; i < 1000 && cpu_lock_waiters() == 0; i++)
            Sleep(1);
        return h;
    }
};

TEST_F(KernelCpuLock, off_by_default)
{
    StderrCapture err;
    cpu_lock_thread_start();
    EXPECT_EQ(kthread()->cpu_guest, 1);
    EXPECT_EQ(kthread()->cpu_held, 0);
    EXPECT_EQ(cpu_lock_release_at_kernel_call(238), 0);
    EXPECT_EQ(cpu_lock_callback_enter(), 0);
    cpu_lock_stats_report();
    EXPECT_EQ(err.take(), "");
}

TEST_F(KernelCpuLock, yield_hands_over_and_thread_end_releases)
{
    SetEnvironmentVariableA("RECOMP_GUEST_LOCK", "1");
    SetEnvironmentVariableA("RECOMP_GUEST_CPU_TRACE", "");
    StderrCapture err;
    cpu_lock_thread_start();
    ASSERT_EQ(cpu_lock_holder(), GetCurrentThreadId());
    HANDLE b = start_b();
    ASSERT_EQ(cpu_lock_waiters(), 1);
    EXPECT_EQ(g_b_holds.load(), 0) << "waits while this thread holds the CPU";
    EXPECT_EQ(cpu_lock_release_at_kernel_call(238), 1);
    cpu_lock_retake(); // waits until B has ended its turn
    EXPECT_EQ(cpu_lock_holder(), GetCurrentThreadId());
    ASSERT_EQ(WaitForSingleObject(b, 10000), WAIT_OBJECT_0);
    CloseHandle(b);
    EXPECT_EQ(g_b_holds.load(), 2);
    const std::string out = err.take();
    EXPECT_NE(out.find("guest CPU lock on"), std::string::npos);
    EXPECT_NE(out.find("released at thread end"), std::string::npos);
    cpu_lock_stats_report();
    EXPECT_NE(err.take().find("[GUEST] cpu: turns"), std::string::npos);
}

TEST_F(KernelCpuLock, waiter_past_the_quantum_gets_the_cpu)
{
    SetEnvironmentVariableA("RECOMP_GUEST_LOCK", "1");
    cpu_lock_thread_start();
    HANDLE b = start_b();
    ASSERT_EQ(cpu_lock_waiters(), 1);
    Sleep(30); // past the 4 ms quantum: B has asked for the CPU
    EXPECT_EQ(cpu_lock_release_at_kernel_call(1), 1) << "an ordinary call now hands over";
    for (int i = 0; i < 1000 && g_b_holds.load() == 0; i++)
        Sleep(1);
    EXPECT_GE(g_b_holds.load(), 1);
    cpu_lock_retake();
    ASSERT_EQ(WaitForSingleObject(b, 10000), WAIT_OBJECT_0);
    CloseHandle(b);
}
