// DPCs, kernel timers and time: the ring's limits, a DPC run at DISPATCH
// with the caller's registers kept, a periodic timer on the timer thread,
// the delay export and timeout conversion.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>

#include "runtime/core/core_services.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/sched/kernel_interrupts.h"
#include "runtime/kernel/sched/kernel_irql.h"
#include "runtime/kernel/sched/kernel_threads.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/sched/kernel_timers.h"
#include "runtime/kernel/memory/xbe_image.h"
#include "tests/kit/test_guest.h"
#include "tests/kit/xbe_builder.h"
#include "tests/kernel/kernel_test_util.h"

enum : guest_addr {
    DPC_ADDR = 0x140000
};

static TestGuest* g_guest;
static std::mutex g_alloc_lock;
static guest_addr locked_alloc(uint32_t size, uint32_t align)
{
    std::lock_guard<std::mutex> l(g_alloc_lock);
    return g_guest->alloc(size, align);
}

static std::mutex g_shadow_lock;
static std::map<guest_addr, void*> g_shadows;
static void shadow_set(guest_addr o, void* h)
{
    std::lock_guard<std::mutex> l(g_shadow_lock);
    g_shadows[o] = h;
}
static void* shadow_host(guest_addr o)
{
    std::lock_guard<std::mutex> l(g_shadow_lock);
    auto it = g_shadows.find(o);
    return it == g_shadows.end() ? nullptr : it->second;
}
static KernelHostUse shadow_get(guest_addr o) { return KernelHostUse(shadow_host(o)); }

static std::atomic<int> g_dpc_runs;
static std::atomic<uint32_t> g_dpc_irql, g_dpc_args[4];

static void dpc_routine()
{
    for (int i = 0; i < 4; i++)
        g_dpc_args[i] = guest_arg32(i);
    g_dpc_irql = kthread()->irql;
    g_dpc_runs++;
    guest_cpu()->ebx = 0xDEAD; // the caller's registers come back
    guest_ret(16);
}

class KernelTimers : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_guest = &g;
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", "0");
        kernel_thunk_reset_for_test();
        kernel_seams_install(nullptr);
        kernel_threads_install();
        kernel_seams.guest_alloc = locked_alloc;
        kthread_seams = KernelThreadSeams{};
        kthread_seams.ke_shadow_set = shadow_set;
        kthread_seams.ke_shadow_get = shadow_get;
        irql_reset_for_test();
        irq_reset_for_test();
        kernel_timers_reset_for_test();
        core_services = CoreServices{.kernel_lookup = kernel_thunk_lookup};
        *kthread() = KernelThreadState{};
        g_dpc_runs = 0;
        dispatch_patch(DPC_ADDR, dpc_routine);
    }
    void TearDown() override
    {
        kernel_timers_reset_for_test();
        dispatch_patch(DPC_ADDR, nullptr);
        for (auto& s : g_shadows)
            CloseHandle((HANDLE)s.second);
        g_shadows.clear();
        kthread_seams = KernelThreadSeams{};
        kernel_seams_install(nullptr);
        kernel_thunk_reset_for_test();
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", nullptr);
        g_guest = nullptr;
    }
    static uint32_t call_ordinal(uint32_t ordinal, const std::vector<uint32_t>& args)
    {
        return kernel_test_call_ordinal(ordinal, args);
    }
    guest_addr new_dpc(uint32_t context = 0)
    {
        const guest_addr d = g.alloc(32);
        call_ordinal(107, {d, DPC_ADDR, context});
        return d;
    }

    TestGuest g;
};

TEST_F(KernelTimers, ring_holds_63_and_refuses_requeue)
{
    StderrCapture err;
    guest_addr first = 0;
    for (int i = 0; i < 63; i++) {
        const guest_addr d = new_dpc();
        if (i == 0)
            first = d;
        EXPECT_EQ(call_ordinal(119, {d, 1, 2}), 1u) << i;
    }
    EXPECT_EQ(call_ordinal(119, {first, 1, 2}), 0u) << "already queued";
    const guest_addr last = new_dpc();
    EXPECT_EQ(call_ordinal(119, {last, 0, 0}), 0u);
    EXPECT_NE(err.take().find("DPC queue full, dropping"), std::string::npos);
    EXPECT_EQ(kernel_dpc_run_all(), 63);
    EXPECT_EQ(kernel_dpc_pending(), 0);
    EXPECT_EQ(guest_ld8(first + 2), 0) << "queued flag cleared";
}

TEST_F(KernelTimers, dpc_runs_at_dispatch_with_registers_kept)
{
    const guest_addr d = new_dpc(0xC7);
    EXPECT_EQ(guest_ld16(d), 19);
    EXPECT_EQ(call_ordinal(119, {d, 0xA1, 0xA2}), 1u);
    GuestCpuState* c = guest_cpu();
    c->ebx = 0x1111;
    const uint32_t esp = c->esp;
    EXPECT_EQ(kernel_dpc_run_all(), 1);
    EXPECT_EQ(g_dpc_runs.load(), 1);
    EXPECT_EQ(g_dpc_args[0].load(), d);
    EXPECT_EQ(g_dpc_args[1].load(), 0xC7u);
    EXPECT_EQ(g_dpc_args[2].load(), 0xA1u);
    EXPECT_EQ(g_dpc_args[3].load(), 0xA2u);
    EXPECT_EQ(g_dpc_irql.load(), 2u);
    EXPECT_EQ(kthread()->irql, 0);
    EXPECT_EQ(c->ebx, 0x1111u);
    EXPECT_EQ(c->esp, esp);
    EXPECT_EQ(guest_ld32(d + 20), 0xA1u);
}

TEST_F(KernelTimers, periodic_timer_fires_on_the_timer_thread)
{
    // The timer thread needs a TLS block, so place an image that has TLS.
    XbeSpec spec = xbe_spec_small();
    xbe_set_tls(spec, 0x12100, 0x12200, std::vector<uint8_t>(16, 0xA5), 0);
    const std::vector<uint8_t> image = xbe_build(spec);
    const uint32_t esp = guest_cpu()->esp;
    ASSERT_EQ(xbe_image_place(image.data(), image.size(), TEST_GUEST_RAM_SIZE), XBE_OK);
    guest_cpu()->esp = esp;
    guest_cpu()->fs_base = XBE_MAIN_TIB;
    ASSERT_NE(xbe_layout()->tls_block_size, 0u);

    const guest_addr timer = g.alloc(64);
    call_ordinal(113, {timer, 1});
    EXPECT_EQ(guest_ld8(timer), 9);
    EXPECT_EQ(guest_ld8(timer + 2), 40);
    HANDLE ev = (HANDLE)shadow_host(timer);
    ASSERT_NE(ev, nullptr);
    const guest_addr d = new_dpc();
    // Absolute due time: expires on the next round; then every 10 ms.
    EXPECT_EQ(call_ordinal(150, {timer, 1000, 0, 10, d}), 0u);
    int signals = 0;
    for (int i = 0; i < 200 && signals < 3; i++)
        if (WaitForSingleObject(ev, 50) == WAIT_OBJECT_0)
            signals++;
    EXPECT_EQ(signals, 3);
    EXPECT_GE(g_dpc_runs.load(), 3);
    EXPECT_EQ(guest_ld32(timer + 4), 1u);
    EXPECT_EQ(call_ordinal(150, {timer, (uint32_t)-100000, 0xFFFFFFFF, 0, 0}), 1u) << "already set";
    EXPECT_EQ(call_ordinal(97, {timer}), 1u);
    EXPECT_EQ(call_ordinal(97, {timer}), 0u);
    EXPECT_GT(kernel_timer_thread_rounds(), 0);
}

TEST_F(KernelTimers, delay_and_timeouts)
{
    EXPECT_EQ(call_ordinal(99, {0, 0, 0}), 0xC000000Du);
    const guest_addr iv = g.alloc(8);
    guest_st64(iv, (uint64_t)-1);
    EXPECT_EQ(call_ordinal(99, {0, 0, iv}), 0u) << "sleeps 1 ms";
    guest_st64(iv, 0);
    EXPECT_EQ(call_ordinal(99, {0, 1, iv}), 0u);
    guest_st64(iv, 5); // an absolute time long past
    EXPECT_EQ(call_ordinal(99, {0, 0, iv}), 0u);

    EXPECT_EQ(guest_timeout_to_ms(0), 0xFFFFFFFFu);
    static const struct {
        int64_t t;
        uint32_t ms;
    } cases[] = {{0, 0}, {-1, 1}, {-10000, 1}, {-250000, 25}, {5, 0}};
    for (const auto& c : cases) {
        guest_st64(iv, (uint64_t)c.t);
        EXPECT_EQ(guest_timeout_to_ms(iv), c.ms) << c.t;
    }
    const int64_t a = host_time_ns();
    kernel_stall_us(200);
    EXPECT_GE(host_time_ns() - a, 200000);
    const int64_t s1 = kernel_system_time();
    Sleep(2);
    EXPECT_GT(kernel_system_time(), s1);
}
