// Guest critical sections: shadows, nesting, single-lock mode, a full table,
// contention reports and traces.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "runtime/core/core_services.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/objects/kernel_critsec.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "tests/kit/test_guest.h"

static uint64_t host_of(guest_addr a) { return (uint64_t)(uintptr_t)guest_ptr(a); }

class KernelCritsec : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", "0");
        kernel_thunk_reset_for_test();
        kernel_seams_install(nullptr);
        kernel_critsec_reset_for_test();
        core_services = CoreServices{.kernel_lookup = kernel_thunk_lookup};
    }
    void TearDown() override
    {
        kernel_critsec_reset_for_test();
        for (const char* v : {"RECOMP_CS_MODE", "RECOMP_CS_TRACE_CRT", "RECOMP_CS_WATCH", "RECOMP_KERNEL_LOG_BUDGET"})
            SetEnvironmentVariableA(v, nullptr);
        kernel_seams_install(nullptr);
        kernel_thunk_reset_for_test();
    }

    static uint32_t call_ordinal(uint32_t ordinal, std::initializer_list<uint32_t> args)
    {
        kernel_thunk_slot_fill(ordinal - 1, ordinal);
        return guest_call_indirect(kernel_thunk_address(ordinal - 1), GUEST_CONV_STDCALL, args);
    }

    TestGuest g;
};

TEST_F(KernelCritsec, nesting_on_one_thread)
{
    const guest_addr rec = g.alloc(32);
    guest_fill(rec, 0x5A, 32);
    CsSlotView v{};
    EXPECT_EQ(call_ordinal(291, {rec}), 0u);
    ASSERT_TRUE(cs_slot_view(host_of(rec), &v));
    EXPECT_EQ(v.users, 0) << "initialise counts no user";

    EXPECT_EQ(call_ordinal(277, {rec}), 0u);
    EXPECT_EQ(call_ordinal(278, {rec}), 0u);
    ASSERT_TRUE(cs_slot_view(host_of(rec), &v));
    EXPECT_EQ(v.depth, 2);
    EXPECT_EQ(v.holder_id, GetCurrentThreadId());
    EXPECT_EQ(v.users, 2);
    EXPECT_EQ(v.holder_return, kernel_thunk_saved_return());

    EXPECT_EQ(call_ordinal(294, {rec}), 0u);
    ASSERT_TRUE(cs_slot_view(host_of(rec), &v));
    EXPECT_EQ(v.depth, 1);
    EXPECT_EQ(v.holder_id, GetCurrentThreadId());
    EXPECT_EQ(call_ordinal(295, {rec}), 0u);
    ASSERT_TRUE(cs_slot_view(host_of(rec), &v));
    EXPECT_EQ(v.depth, 0);
    EXPECT_EQ(v.holder_id, 0u);
    EXPECT_EQ(v.users, 0);

    // Try-enter on this thread nests too.
    EXPECT_EQ(call_ordinal(306, {rec}), 1u);
    EXPECT_EQ(call_ordinal(306, {rec}), 1u);
    cs_leave(host_of(rec));
    cs_leave(host_of(rec));
    ASSERT_TRUE(cs_slot_view(host_of(rec), &v));
    EXPECT_EQ(v.users, 0);
    for (uint32_t off = 0; off < 32; off++)
        EXPECT_EQ(guest_ld8(rec + off), 0x5A) << "the guest record is never touched";

    // Guest address 0 is ignored by every operation.
    for (uint32_t ordinal : {291u, 277u, 294u})
        EXPECT_EQ(call_ordinal(ordinal, {0}), 0u);
    EXPECT_EQ(call_ordinal(306, {0}), 0u);
}

TEST_F(KernelCritsec, shadows_made_on_enter_and_leave_without_one)
{
    const guest_addr fresh = g.alloc(32), never = g.alloc(32);
    CsSlotView v{};
    EXPECT_FALSE(cs_slot_view(host_of(fresh), &v));
    call_ordinal(277, {fresh});
    ASSERT_TRUE(cs_slot_view(host_of(fresh), &v));
    EXPECT_EQ(v.depth, 1);
    call_ordinal(294, {fresh});

    EXPECT_EQ(call_ordinal(294, {never}), 0u);
    EXPECT_FALSE(cs_slot_view(host_of(never), &v)) << "a leave never creates a shadow";

    // A leave by a thread that does not hold it is ignored.
    call_ordinal(277, {fresh});
    std::thread other([&] { cs_leave(host_of(fresh)); });
    other.join();
    ASSERT_TRUE(cs_slot_view(host_of(fresh), &v));
    EXPECT_EQ(v.depth, 1);
    EXPECT_EQ(v.holder_id, GetCurrentThreadId());
    call_ordinal(294, {fresh});
}

TEST_F(KernelCritsec, other_thread_blocks_and_single_mode_shares_one_lock)
{
    for (int single : {0, 1}) {
        kernel_critsec_reset_for_test();
        SetEnvironmentVariableA("RECOMP_CS_MODE", single ? "single" : nullptr);
        StderrCapture err;
        const guest_addr a = g.alloc(32), b = g.alloc(32);
        cs_enter(host_of(a));
        int same = -1, other = -1;
        std::thread t([&] {
            same = cs_try_enter(host_of(a));
            other = cs_try_enter(host_of(b));
            if (other)
                cs_leave(host_of(b));
        });
        t.join();
        cs_leave(host_of(a));
        EXPECT_EQ(same, 0) << single;
        EXPECT_EQ(other, single ? 0 : 1) << single;
        EXPECT_EQ(count_occurrences(err.take(), "RECOMP_CS_MODE=single: every guest lock shares one recursive lock"),
                  single);
    }
}

TEST_F(KernelCritsec, full_table_leaves_new_sections_unprotected_until_reclaim)
{
    const guest_addr base = g.alloc(16 * (CS_TABLE_SIZE + 2), 16);
    for (uint32_t i = 0; i < CS_TABLE_SIZE; i++)
        cs_enter(host_of(base + 16 * i));
    StderrCapture err;
    const uint64_t extra = host_of(base + 16 * CS_TABLE_SIZE);
    EXPECT_EQ(cs_shadow_lookup(extra, 1, 0), nullptr);
    EXPECT_EQ(cs_try_enter(extra), 0);
    cs_enter(extra); // unprotected: returns at once
    const std::string text = err.take();
    EXPECT_EQ(count_occurrences(text, "critical-section table full at 4096 entries after reclaim"), 1);

    for (uint32_t i = 0; i < CS_TABLE_SIZE; i++)
        cs_leave(host_of(base + 16 * i));
    EXPECT_NE(cs_shadow_lookup(extra, 1, 0), nullptr);
    EXPECT_EQ(cs_reclaimed_total(), (int64_t)CS_TABLE_SIZE);
    EXPECT_NE(err.take().find("critical-section table reclaimed 4096 idle shadow(s) (total 4096)"), std::string::npos);
    CsSlotView v{};
    EXPECT_FALSE(cs_slot_view(host_of(base), &v)) << "reclaimed shadows are gone";
    cs_enter(host_of(base));
    EXPECT_TRUE(cs_slot_view(host_of(base), &v)) << "and come back on use";
    cs_leave(host_of(base));
}

TEST_F(KernelCritsec, contention_reports_for_the_first_sixteen)
{
    const guest_addr rec = g.alloc(32);
    const guest_addr stack = g.alloc(64);
    g.write_table32(stack, {0x1234, 0x20010, 0x5, 0x2FFFC, 0});
    dispatch_set_code_range(0x20000, 0x30000);
    StderrCapture err;
    std::string seen;
    for (int round = 0; round < 17; round++) {
        cs_enter(host_of(rec));
        std::thread waiter([&] {
            guest_cpu()->esp = stack;
            cs_enter(host_of(rec));
            cs_leave(host_of(rec));
        });
        const std::string needle = "(outstanding ";
        if (round < 16) {
            // Wait for this round's report before letting the waiter in.
            for (int i = 0; i < 500 && count_occurrences(seen, needle) <= round; i++) {
                seen += err.take();
                Sleep(5);
            }
        } else {
            Sleep(50);
        }
        cs_leave(host_of(rec));
        waiter.join();
    }
    seen += err.take();
    dispatch_set_code_range(0, 0);
    EXPECT_EQ(count_occurrences(seen, "waiting on guest lock"), 16);
    EXPECT_EQ(count_occurrences(seen, "  [CS]   holder thread "), 16);
    EXPECT_EQ(count_occurrences(seen, " acquired 0x"), 16);
    EXPECT_EQ(count_occurrences(seen, "  [CS]     guest 0x00020010\n"), 16);
    EXPECT_EQ(count_occurrences(seen, "  [CS]     guest 0x0002FFFC\n"), 16);
    char holder[96];
    snprintf(holder, sizeof holder, "(held by thread %lu)", GetCurrentThreadId());
    EXPECT_EQ(count_occurrences(seen, holder), 16);
}

TEST_F(KernelCritsec, traces_and_watch)
{
    const guest_addr rec = g.alloc(32), other = g.alloc(32);
    char watch[32];
    snprintf(watch, sizeof watch, "0x%X", rec);
    SetEnvironmentVariableA("RECOMP_CS_TRACE_CRT", "all");
    SetEnvironmentVariableA("RECOMP_CS_WATCH", watch);
    StderrCapture err;
    cs_enter(host_of(rec));
    cs_leave(host_of(rec));
    cs_enter(host_of(other));
    cs_leave(host_of(other));
    const std::string text = err.take();
    EXPECT_EQ(count_occurrences(text, "  [CSWATCH] t"), 2);
    EXPECT_EQ(count_occurrences(text, "  [CSTRACE] t"), 4);
    char line[64];
    snprintf(line, sizeof line, "drop 0x%08X idx -1\n", other);
    EXPECT_NE(text.find(line), std::string::npos);

    // Watch without the trace switch: nothing.
    kernel_critsec_reset_for_test();
    SetEnvironmentVariableA("RECOMP_CS_TRACE_CRT", nullptr);
    cs_enter(host_of(rec));
    cs_leave(host_of(rec));
    EXPECT_EQ(err.take(), "");
}
