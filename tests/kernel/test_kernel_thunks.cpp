// The kernel call path: thunk addresses, the dispatcher's stack effect, the
// missing-bridge warning, the trace budget and the watch.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/core/core_services.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_exports.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/memory/guest_range.h"
#include "tests/kit/test_guest.h"

enum : guest_addr {
    RET = 0x00123456
};

class KernelThunks : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", nullptr);
        SetEnvironmentVariableA("RECOMP_KERNEL_WATCH", nullptr);
        SetEnvironmentVariableA("RECOMP_KERNEL_WATCH_ALL", nullptr);
        kernel_thunk_reset_for_test();
        kernel_seams_install(nullptr);
        core_services = CoreServices{.kernel_lookup = kernel_thunk_lookup};
        // The copy exports check their ranges against the test guest's windows.
        static const GuestRangeLayout layout = {GUEST_WIN_MEMORY, TEST_GUEST_RAM_SIZE};
        guest_range_use_layout(&layout);
    }
    void TearDown() override
    {
        kernel_seams_install(nullptr);
        kernel_thunk_reset_for_test();
        guest_range_use_layout(nullptr);
        guest_range_reports_reset();
    }

    // Pushes args right to left and calls through the slot's thunk address
    // as translated code does. Returns esp after the call minus esp before the
    // arguments were pushed (0 for a stdcall return that removed them all).
    int32_t call_slot(uint32_t slot, std::initializer_list<uint32_t> args)
    {
        GuestCpuState* c = guest_cpu();
        const uint32_t esp0 = c->esp;
        for (auto it = std::rbegin(args); it != std::rend(args); ++it)
            guest_push32(*it);
        c->eax = 0xAAAAAAAA;
        EXPECT_TRUE(guest_icall(kernel_thunk_address(slot), RET));
        const int32_t delta = (int32_t)(c->esp - esp0);
        c->esp = esp0;
        return delta;
    }

    TestGuest g;
};

TEST_F(KernelThunks, thunk_range_and_slots)
{
    static const struct {
        guest_addr address;
        int32_t slot; // -1: not a kernel thunk
    } cases[] = {
        {0xFE000000, 0},  {0xFE000004, 1},  {0xFE000006, 1},  {0xFE0005E4, 377}, {0xFE0005E7, 377},
        {0xFE0005E8, -1}, {0xFDFFFFFC, -1}, {0x00011000, -1}, {0xFFFFFFFF, -1},
    };
    for (const auto& c : cases) {
        kernel_thunk_set_current_slot(-7);
        const guest_host_fn h = kernel_thunk_lookup(c.address);
        if (c.slot < 0) {
            EXPECT_EQ(h, nullptr) << std::hex << c.address;
            EXPECT_EQ(kernel_thunk_current_slot(), -7) << "a miss records nothing";
        } else {
            EXPECT_EQ(h, kernel_thunk_enter) << std::hex << c.address;
            EXPECT_EQ(kernel_thunk_current_slot(), c.slot) << std::hex << c.address;
        }
    }
}

TEST_F(KernelThunks, a_thread_starts_with_no_call_in_progress)
{
    int32_t seen = 0;
    std::thread t([&] { seen = kernel_thunk_current_slot(); });
    t.join();
    EXPECT_EQ(seen, -1);
}

TEST_F(KernelThunks, bridge_reads_stack_arguments_and_returns_like_stdcall)
{
    const guest_addr src = g.alloc(64), dst = g.alloc(64);
    for (uint32_t i = 0; i < 16; i++)
        g.write32(src + 4 * i, 0x11110000 + i);

    kernel_thunk_slot_fill(5, 331); // copies count dwords: (source, destination, count), 12 bytes
    EXPECT_EQ(call_slot(5, {src, dst, 3}), 0) << "the three arguments are gone, as after ret 12";
    EXPECT_EQ(guest_cpu()->eax, 0u);
    EXPECT_EQ(guest_ld32(dst + 0), 0x11110000u);
    EXPECT_EQ(guest_ld32(dst + 8), 0x11110002u);
    EXPECT_EQ(guest_ld32(dst + 12), 0u) << "count 3 copies 12 bytes";
    EXPECT_EQ(kernel_thunk_saved_return(), RET);

    kernel_thunk_slot_fill(9, 118); // four arguments, answers 1
    EXPECT_EQ(call_slot(9, {1, 2, 3, 4}), 0);
    EXPECT_EQ(guest_cpu()->eax, 1u);

    // An export that takes 0 bytes leaves the arguments to its caller.
    kernel_thunk_slot_fill(10, 1);
    EXPECT_EQ(call_slot(10, {7, 8}), -8);

    // One argument, stub answer 0, 4 bytes removed.
    kernel_thunk_slot_fill(377, 12);
    EXPECT_EQ(call_slot(377, {0x1234}), 0);
    EXPECT_EQ(guest_cpu()->eax, 0u);

    EXPECT_EQ(kernel_call_total(), 4);
    EXPECT_EQ(kernel_calls_for_ordinal(331), 1u);
    EXPECT_EQ(kernel_calls_for_ordinal(118), 1u);
}

TEST_F(KernelThunks, missing_bridge_warns_once_and_returns_zero)
{
    // Ordinal 368 has neither a bridge nor an argument size.
    kernel_thunk_slot_fill(3, 368);
    StderrCapture err;
    EXPECT_EQ(call_slot(3, {1, 2}), -8) << "no argument bytes are removed";
    EXPECT_EQ(guest_cpu()->eax, 0u);
    EXPECT_EQ(call_slot(3, {1, 2}), -8);
    EXPECT_EQ(guest_cpu()->eax, 0u);
    const std::string out = err.take();
    EXPECT_EQ(count_occurrences(out, "  [KERNEL] WARNING: no bridge for ordinal 368 (slot 3), returning 0\n"), 1);
    EXPECT_EQ(count_occurrences(out, "  [KERNEL]   ordinal 368 has no entry in stdcall_args_for_ordinal(). If it "
                                     "takes arguments, this call is corrupting the caller's stack -- add its "
                                     "argument size there before anything else.\n"),
              1);

    // A slot that was never filled: ordinal 0, no stack notice, counted at 0.
    EXPECT_EQ(call_slot(200, {}), 0);
    EXPECT_EQ(guest_cpu()->eax, 0u);
    const std::string out2 = err.take();
    EXPECT_EQ(count_occurrences(out2, "WARNING: no bridge for ordinal 0 (slot 200)"), 1);
    EXPECT_EQ(count_occurrences(out2, "has no entry"), 0);
    EXPECT_EQ(kernel_calls_for_ordinal(0), 1u);
}

TEST_F(KernelThunks, bad_slot_pops_the_return_address_only)
{
    GuestCpuState* c = guest_cpu();
    const uint32_t esp0 = c->esp;
    guest_push32(RET);
    c->eax = 5;
    kernel_thunk_set_current_slot(-1);
    StderrCapture err;
    kernel_thunk_enter();
    EXPECT_EQ(c->esp, esp0);
    EXPECT_EQ(c->eax, 0u);
    EXPECT_EQ(err.take(), "  [KERNEL] bad slot -1\n");
    EXPECT_EQ(kernel_call_total(), 0);
}

TEST_F(KernelThunks, trace_lines_follow_the_budget)
{
    kernel_thunk_slot_fill(7, 118);
    {
        StderrCapture err;
        call_slot(7, {1, 2, 3, 4});
        const std::string out = err.take();
        char want[160];
        snprintf(want, sizeof want, "  [KERNEL] #1: ordinal 118 (slot 7) esp=0x%08X ret=0x%08X\n",
                 guest_cpu()->esp - 20, RET);
        EXPECT_EQ(count_occurrences(out, want), 1) << out;
        EXPECT_EQ(count_occurrences(out, "  [KERNEL] \xE2\x86\x92 returned 0x00000001\n"), 1) << out;
        for (int i = 2; i <= 200; i++)
            call_slot(7, {1, 2, 3, 4});
        EXPECT_EQ(count_occurrences(err.take(), "returned"), 199) << "calls 2-200 are traced";
        call_slot(7, {1, 2, 3, 4});
        EXPECT_EQ(err.take(), "") << "call 201 is not";
    }

    static const struct {
        const char* value;
        int traced; // of 3 calls
    } budgets[] = {{"0", 0}, {"-5", 0}, {"2", 2}, {"0x2", 2}, {"010", 3}};
    for (const auto& b : budgets) {
        kernel_thunk_reset_for_test();
        kernel_thunk_slot_fill(7, 118);
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", b.value);
        StderrCapture err;
        for (int i = 0; i < 3; i++)
            call_slot(7, {1, 2, 3, 4});
        const std::string out = err.take();
        EXPECT_EQ(count_occurrences(out, "  [KERNEL] #"), b.traced) << b.value;
        EXPECT_EQ(count_occurrences(out, "returned"), b.traced) << b.value;
    }
}

TEST_F(KernelThunks, watch_reports_a_changed_word)
{
    const guest_addr src = g.alloc(16), dst = g.alloc(16);
    g.write32(src, 0xCAFEF00D);
    g.write32(dst, 0x11111111);
    char text[16];
    snprintf(text, sizeof text, "0x%X", dst);
    SetEnvironmentVariableA("RECOMP_KERNEL_WATCH", text);
    SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", "0");
    kernel_thunk_slot_fill(1, 331);
    StderrCapture err;
    call_slot(1, {src, dst, 1});
    call_slot(1, {src, dst, 1}); // copies the same value: no change
    char want[128];
    snprintf(want, sizeof want, "  [KWATCH] ordinal 331 changed Xbox VA 0x%08X: 11111111 -> CAFEF00D\n", dst);
    EXPECT_EQ(err.take(), want);

    SetEnvironmentVariableA("RECOMP_KERNEL_WATCH_ALL", "1");
    call_slot(1, {src, dst, 1});
    call_slot(1, {src, dst, 1}); // same value as last written: no line
    snprintf(want, sizeof want, "  [KWATCH] 0x%08X = CAFEF00D before ordinal 331 (call #3)\n", dst);
    EXPECT_EQ(err.take(), want);
}

// The order in which a kernel call reaches the thread, lock and interrupt
// services.
static std::vector<std::string> g_events;
static int g_release_result;

TEST_F(KernelThunks, services_around_the_bridge)
{
    KernelSeams s = {};
    s.thread_busy_enter = [] { g_events.push_back("busy_enter"); };
    s.thread_busy_leave = [](int park) { g_events.push_back(park ? "busy_leave park" : "busy_leave"); };
    s.cpu_lock_release_at_kernel_call = [](uint32_t ordinal) {
        g_events.push_back("release " + std::to_string(ordinal));
        return g_release_result;
    };
    s.cpu_lock_retake = [] { g_events.push_back("retake"); };
    s.irq_safe_point = [] { g_events.push_back("safe_point"); };
    kernel_seams_install(&s);
    kernel_thunk_slot_fill(4, 118);

    for (int released : {0, 1}) {
        g_events.clear();
        g_release_result = released;
        call_slot(4, {0, 0, 0, 0});
        std::vector<std::string> want = {"busy_enter", "release 118", "safe_point", "busy_leave park"};
        if (released)
            want.push_back("retake");
        EXPECT_EQ(g_events, want);
    }
}

TEST_F(KernelThunks, summary_names_the_busiest_ordinals)
{
    SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", "0");
    const uint32_t ordinals[] = {118, 12, 13, 139, 142, 343, 10};
    for (uint32_t i = 0; i < 7; i++)
        kernel_thunk_slot_fill(i, ordinals[i]);
    // Counts: 118 x60, 12 x50, 13 x40, 139 x30, 142 x11, 343 x11, 10 x1.
    const int counts[] = {60, 50, 40, 30, 11, 11, 1};
    StderrCapture err;
    for (uint32_t i = 0; i < 7; i++)
        for (int n = 0; n < counts[i]; n++)
            call_slot(i, {0, 0, 0, 0});
    Sleep(2100);
    call_slot(0, {0, 0, 0, 0});
    const std::string out = err.take();
    EXPECT_NE(out.find("  [KERNEL] summary: 204 total calls, latest ordinal 118 (slot 0) esp=0x"), std::string::npos)
        << out;
    const size_t at = out.find("  [KERNEL]   ordinal");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.substr(at), "  [KERNEL]   ordinal 118 x61\n"
                              "  [KERNEL]   ordinal  12 x50\n"
                              "  [KERNEL]   ordinal  13 x40\n"
                              "  [KERNEL]   ordinal 139 x30\n"
                              "  [KERNEL]   ordinal 142 x11\n"
                              "  [KERNEL]   ordinal 343 x11\n");
}
