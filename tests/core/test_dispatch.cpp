#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/core/core_services.h"
#include "runtime/core/dispatch.h"
#include "title/game/entries/camera.h"
#include "title/title_addresses.h"
#include "tests/kit/test_guest.h"

namespace {

int s_hits[4];
void fn_a()
{
    s_hits[0]++;
    guest_ret();
}
void fn_b()
{
    s_hits[1]++;
    guest_ret();
}
void fn_c()
{
    s_hits[2]++;
    guest_ret();
}
void fn_d()
{
    s_hits[3]++;
    guest_ret();
}

const GuestFunctionRow ROWS_1[] = {
    GUEST_FN_AT(TITLE_DISPATCH_LAST, fn_d, CDECL, 0),
    GUEST_FN_AT(0x20000, fn_b, CDECL, 0),
};
const GuestFunctionRow ROWS_2[] = {
    GUEST_FN_AT(TITLE_DISPATCH_FIRST, fn_a, CDECL, 0),
    GUEST_FN_AT(0x20010, fn_c, CDECL, 0),
};
const GuestFunctionList LISTS[] = {GUEST_FUNCTION_LIST("one", ROWS_1), GUEST_FUNCTION_LIST("two", ROWS_2)};

void build_table()
{
    title_addresses_install();
    ASSERT_EQ(dispatch_table_build(LISTS, 2), DISPATCH_OK);
}

} // namespace

TEST(dispatch, lookup_by_both_methods_agrees)
{
    build_table();
    static const struct {
        guest_addr a;
        guest_host_fn expect;
    } cases[] = {
        {TITLE_DISPATCH_FIRST, fn_a},
        {TITLE_DISPATCH_LAST, fn_d},
        {0x20000, fn_b},
        {0x20010, fn_c},
        {0x20008, nullptr},
        {TITLE_DISPATCH_FIRST - 1, nullptr},
        {TITLE_DISPATCH_LAST + 1, nullptr},
        {0, nullptr},
        {0xFFFFFFFF, nullptr},
    };
    for (int flat = 0; flat < 2; flat++) {
        if (flat)
            ASSERT_EQ(dispatch_build_flat(), 1);
        for (const auto& c : cases)
            EXPECT_EQ(dispatch_lookup(c.a), c.expect) << std::hex << c.a << (flat ? " flat" : " search");
    }
    size_t n;
    const DispatchEntry* t = dispatch_table(&n);
    ASSERT_EQ(n, 4u);
    for (size_t i = 1; i < n; i++)
        EXPECT_LT(t[i - 1].guest, t[i].guest);
    ASSERT_NE(dispatch_row(0x20010), nullptr);
    EXPECT_STREQ(dispatch_row(0x20010)->name, "fn_c");
    dispatch_drop_flat();
}

TEST(dispatch, table_build_refuses_duplicates_and_strays)
{
    static const GuestFunctionRow dup[] = {GUEST_FN_AT(0x20000, fn_a, CDECL, 0)};
    static const GuestFunctionRow low[] = {GUEST_FN_AT(0x10FFF, fn_a, CDECL, 0)};
    static const GuestFunctionRow high[] = {GUEST_FN_AT(0x2C7895, fn_a, CDECL, 0)};
    static const GuestFunctionRow null_fn[] = {GUEST_FN_AT(0x30000, nullptr, CDECL, 0)};
    static const struct {
        GuestFunctionList extra;
        DispatchStatus status;
        const char* line;
    } cases[] = {
        {GUEST_FUNCTION_LIST("dup", dup), DISPATCH_ERR_DUPLICATE, "0x00020000 registered twice (fn_b, fn_a)"},
        {GUEST_FUNCTION_LIST("low", low), DISPATCH_ERR_RANGE, "outside the code range"},
        {GUEST_FUNCTION_LIST("high", high), DISPATCH_ERR_RANGE, "outside the code range"},
        {GUEST_FUNCTION_LIST("null", null_fn), DISPATCH_ERR_NULL, "has no host function"},
    };
    for (const auto& c : cases) {
        build_table();
        const GuestFunctionList lists[] = {LISTS[0], LISTS[1], c.extra};
        StderrCapture err;
        EXPECT_EQ(dispatch_table_build(lists, 3), c.status);
        EXPECT_NE(err.take().find(c.line), std::string::npos) << c.line;
        size_t n;
        dispatch_table(&n);
        EXPECT_EQ(n, 4u) << "a refused build keeps the previous table";
    }
}

TEST(dispatch, null_pointer_call_is_skipped_and_reported_at_powers_of_ten)
{
    TestGuest g;
    build_table();
    dispatch_set_code_range(0x11000, 0x2C8000);
    StderrCapture err;
    const uint32_t esp = guest_cpu()->esp;
    for (int i = 1; i <= 11; i++) {
        guest_cpu()->eax = 77;
        EXPECT_FALSE(guest_icall(0, 0x12345));
        EXPECT_EQ(guest_cpu()->eax, 0u);
        EXPECT_EQ(guest_cpu()->esp, esp);
        const std::string out = err.take();
        const bool reported = out.find("[ICALL] target 0x00000000 is not code -- skipped") != std::string::npos;
        EXPECT_EQ(reported, i == 1 || i == 10) << "call " << i << ": " << out;
    }
    dispatch_set_code_range(0, 0);
}

TEST(dispatch, only_sixteen_non_code_targets_are_tracked)
{
    TestGuest g;
    build_table();
    dispatch_set_code_range(0x11000, 0x2C8000);
    StderrCapture err;
    for (guest_addr t = 1; t <= 16; t++)
        guest_icall(0x100 * t, 0);
    EXPECT_EQ(count_occurrences(err.take(), "is not code"), 16);
    const uint32_t esp = guest_cpu()->esp;
    EXPECT_FALSE(guest_icall(0x5000000, 0));
    EXPECT_EQ(err.take(), "");
    EXPECT_EQ(guest_cpu()->esp, esp);
    EXPECT_EQ(guest_cpu()->eax, 0u);
    dispatch_set_code_range(0, 0);
}

TEST(dispatch, unresolved_target_prints_recent_ring)
{
    TestGuest g;
    build_table();
    std::fill(std::begin(s_hits), std::end(s_hits), 0);
    EXPECT_TRUE(guest_icall(0x20000, 0x11111));
    EXPECT_TRUE(guest_icall(0x20010, 0x11111));
    EXPECT_EQ(s_hits[1], 1);
    EXPECT_EQ(s_hits[2], 1);
    StderrCapture err;
    const uint32_t esp = guest_cpu()->esp;
    EXPECT_FALSE(guest_icall(0x20008, 0x11111));
    EXPECT_EQ(guest_cpu()->esp, esp);
    EXPECT_EQ(err.take(), "[ICALL] Failed to resolve VA 0x00020008 (total calls: 3)\n"
                          "  Recent ICALL targets:\n"
                          "    [13] 0x00020000\n"
                          "    [14] 0x00020010\n"
                          "    [15] 0x00020008\n");
}

TEST(dispatch, kernel_thunk_range_goes_to_the_kernel_lookup)
{
    TestGuest g;
    build_table();
    dispatch_set_code_range(0x11000, 0x2C8000);
    static guest_addr asked;
    core_services = CoreServices{.kernel_lookup = [](guest_addr a) -> guest_host_fn {
        asked = a;
        return a == 0xFE000004 ? fn_a : nullptr;
    }};
    s_hits[0] = 0;
    EXPECT_TRUE(guest_icall(0xFE000004, 0x11111));
    EXPECT_EQ(asked, 0xFE000004u);
    EXPECT_EQ(s_hits[0], 1);
    core_services = CoreServices{};
    dispatch_set_code_range(0, 0);
}

TEST(dispatch, call_by_name_to_a_missing_callee_is_reported_and_skipped)
{
    TestGuest g;
    build_table();
    StderrCapture err;
    guest_cpu()->eax = 5;
    EXPECT_EQ(g.call_stdcall(gfn::camera_reset, {1, 2}), 0u);
    EXPECT_NE(err.take().find("[ICALL] Failed to resolve VA 0x00011640"), std::string::npos);

    // A fake at the same name is reached, with its arguments.
    FakeFunction& f = g.fake(gfn::camera_reset, GUEST_CONV_STDCALL, 2, 99);
    EXPECT_EQ(g.call_stdcall(gfn::camera_reset, {1, 2}), 99u);
    ASSERT_EQ(f.calls.size(), 1u);
    EXPECT_EQ(f.calls[0].args, (std::vector<uint32_t>{1, 2}));
}

TEST(dispatch, jump_table_thunks_follow_the_guest_tables)
{
    TestGuest g;
    build_table();
    static const struct {
        guest_host_fn thunk;
        guest_addr routine, table;
        uint32_t index_offset;
    } cases[] = {
        {dispatch_jt_thunk_1, 0x281A0, 0x2E6D84, 4},
        {dispatch_jt_thunk_2, 0x28AB0, 0x2E6DA4, 4},
        {dispatch_jt_thunk_3, 0x65B2B, 0x2EFCF0, 6},
        {dispatch_jt_thunk_4, 0x7651E, 0x2F1310, 7},
    };
    for (const auto& c : cases) {
        const guest_addr obj = g.alloc(16);
        g.write8(obj + c.index_offset, 2);
        g.write_table32(c.table, {0, 0, 0x40000, 0});
        FakeFunction& target = g.fake(0x40000, GUEST_CONV_CDECL, 2, 0);
        GuestCpuState* cpu = guest_cpu();
        // The registers the guest routine sets before it jumps, as the target sees them.
        static uint32_t seen_eax, seen_ecx, seen_edx;
        target.body = [cpu] {
            seen_eax = cpu->eax;
            seen_ecx = cpu->ecx;
            seen_edx = cpu->edx;
        };
        EXPECT_EQ(dispatch_fixed_target(c.routine), c.thunk);
        StderrCapture err;
        cpu->eax = 0xA0;
        cpu->ecx = 0xC0;
        guest_call_indirect(c.routine, GUEST_CONV_CDECL, {obj, 0});
        ASSERT_EQ(target.calls.size(), 1u);
        if (c.thunk == dispatch_jt_thunk_4) {
            EXPECT_EQ(seen_ecx, obj);                  // ecx = p
            EXPECT_EQ(target.calls[0].args[1], 0xA0u); // [esp + 8] = eax on entry
        } else {
            EXPECT_EQ(seen_eax, obj); // eax = p
            if (c.thunk == dispatch_jt_thunk_3)
                EXPECT_EQ(target.calls[0].args[1], 0xC0u); // [esp + 8] = ecx
        }
        EXPECT_EQ(target.calls[0].args[0], obj);
        EXPECT_EQ(seen_edx, 2u); // edx = index
        char line[80];
        std::snprintf(line, sizeof line, "[JT] first call of thunk 0x%08X -> 0x00040000", c.routine);
        EXPECT_NE(err.take().find(line), std::string::npos);
        // Only the first call prints.
        guest_call_indirect(c.routine, GUEST_CONV_CDECL, {obj, 0});
        EXPECT_EQ(err.take().find("[JT]"), std::string::npos);
        dispatch_patch(0x40000, nullptr);
    }
}

TEST(dispatch, untranslated_reports_stop_after_fifty)
{
    StderrCapture err;
    for (int i = 0; i < 51; i++)
        dispatch_report_untranslated("cli", 0x1234);
    const std::string out = err.take();
    EXPECT_EQ(count_occurrences(out, "[UNIMPL] untranslated instruction REACHED: `cli` at 0x00001234"), 50);
}

TEST(dispatch, unresolved_jump_stubs_pop_esi_and_return)
{
    TestGuest g;
    for (guest_host_fn stub : {dispatch_unresolved_stub_1, dispatch_unresolved_stub_2}) {
        // Entered by a jump: esi's saved word on top, the return address below.
        const uint32_t esp = guest_cpu()->esp;
        guest_push32(0x5555);
        guest_push32(0xFEED);
        stub();
        EXPECT_EQ(guest_cpu()->esi, 0xFEEDu);
        EXPECT_EQ(guest_cpu()->esp, esp);
    }
}
