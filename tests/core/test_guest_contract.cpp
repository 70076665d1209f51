// The guest-function contract: a declared function returns what its
// declaration says, and a call through the dispatch that disagrees with the
// declaration fails with a message naming the function and the declaration.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/dispatch.h"
#include "tests/kit/test_guest.h"

namespace {

enum : guest_addr {
    AT_ADD2 = 0x30000,
    AT_SHORT_POP = 0x30010,
    AT_LEFT_PUSH = 0x30020,
    AT_CLOBBER_ESI = 0x30030,
    AT_THIS_ADD = 0x30040,
    AT_EARLY_RETURN = 0x30050,
};

#define CONTRACT_TEST_FUNCTIONS(FN)                    \
    FN(contract_add2, AT_ADD2, STDCALL, 2)             \
    FN(contract_left_push, AT_LEFT_PUSH, CDECL, 0)     \
    FN(contract_clobber_esi, AT_CLOBBER_ESI, CDECL, 1) \
    FN(contract_this_add, AT_THIS_ADD, THISCALL, 1)    \
    FN(contract_early_return, AT_EARLY_RETURN, STDCALL, 1)
CONTRACT_TEST_FUNCTIONS(GUEST_DECLARE_AT)

// int __stdcall contract_add2(int a, int b)
GUEST_FUNCTION(contract_add2)
{
    const uint32_t a = guest_arg32(0);
    const uint32_t b = guest_arg32(1);
    guest_cpu()->eax = a + b;
}

// Faulty: pushes a word it never pops, so its return pops 4 bytes too few.
GUEST_FUNCTION(contract_left_push) { guest_push32(0x1234); }

// Faulty: uses esi without restoring it.
GUEST_FUNCTION(contract_clobber_esi) { guest_cpu()->esi = guest_arg32(0); }

// int __thiscall contract_this_add(Counter* this, int n): adds n to the word at this.
GUEST_FUNCTION(contract_this_add)
{
    const guest_addr self = guest_cpu()->ecx;
    const uint32_t n = guest_arg32(0);
    guest_st32(self, guest_ld32(self) + n);
    guest_cpu()->eax = guest_ld32(self);
}

// A body that leaves early still returns through the declaration.
GUEST_FUNCTION(contract_early_return)
{
    const uint32_t n = guest_arg32(0);
    guest_cpu()->eax = 0;
    if (n == 0)
        return;
    guest_cpu()->eax = n * 2;
}

GUEST_MODULE_LIST(contract_test_functions, "tests/core/contract", CONTRACT_TEST_FUNCTIONS);

// Faulty the old way: declared stdcall with two arguments, but its
// hand-counted return pops one.
void contract_short_pop(void) { guest_ret(4); }
const GuestFunctionRow SHORT_POP_ROWS[] = {GUEST_FN_AT(AT_SHORT_POP, contract_short_pop, STDCALL, 2)};

void build_table()
{
    const GuestFunctionList lists[] = {contract_test_functions, GUEST_FUNCTION_LIST("short", SHORT_POP_ROWS)};
    ASSERT_EQ(dispatch_table_build(lists, 2), DISPATCH_OK);
}

// Runs one call through the dispatch; the test failures it raises go to failures.
uint32_t call_collecting(guest_addr at, GuestConv conv, const std::vector<uint32_t>& args,
                         ::testing::TestPartResultArray* failures)
{
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, failures);
    switch (args.size()) {
    case 0:
        return guest_call(GuestEntry{at}, conv, {});
    case 1:
        return guest_call(GuestEntry{at}, conv, {args[0]});
    default:
        return guest_call(GuestEntry{at}, conv, {args[0], args[1]});
    }
}

} // namespace

TEST(guest_contract, calls_through_the_dispatch_are_checked_against_the_declaration)
{
    TestGuest g;
    build_table();
    const guest_addr counter = g.alloc(4);
    g.write32(counter, 5);
    const struct {
        guest_addr at;
        GuestConv conv;
        uint32_t self;
        std::vector<uint32_t> args;
        uint32_t eax;
        const char* fault; // null: the call keeps the contract
    } cases[] = {
        {AT_ADD2, GUEST_CONV_STDCALL, 0, {40, 2}, 42, nullptr},
        {AT_EARLY_RETURN, GUEST_CONV_STDCALL, 0, {0}, 0, nullptr},
        {AT_EARLY_RETURN, GUEST_CONV_STDCALL, 0, {21}, 42, nullptr},
        {AT_THIS_ADD, GUEST_CONV_THISCALL, 1, {3}, 8, nullptr},
        {AT_SHORT_POP,
         GUEST_CONV_STDCALL,
         0,
         {1, 2},
         0,
         "guest function contract_short_pop at 0x00030010, declared stdcall with 2 stack argument(s) (its return "
         "pops 12 bytes); esp 0x00F7FFEC, expected 0x00F7FFF0: popped 4 bytes too few"},
        {AT_LEFT_PUSH,
         GUEST_CONV_CDECL,
         0,
         {},
         0,
         "guest function contract_left_push at 0x00030020, declared cdecl with 0 stack argument(s) (its return "
         "pops 4 bytes); esp 0x00F7FFEC, expected 0x00F7FFF0: popped 4 bytes too few"},
        {AT_CLOBBER_ESI,
         GUEST_CONV_CDECL,
         0,
         {7},
         0,
         "guest function contract_clobber_esi at 0x00030030, declared cdecl with 1 stack argument(s) (its return "
         "pops 4 bytes); esi not kept (0x00000007, was 0x51515151)"},
    };
    GuestCpuState* c = guest_cpu();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.at);
        c->esp = TEST_GUEST_STACK_TOP - 16;
        c->esi = TEST_CANARY_ESI;
        c->eax = 0;
        if (k.self)
            c->ecx = counter;
        ::testing::TestPartResultArray failures;
        StderrCapture err;
        const uint32_t eax = call_collecting(k.at, k.conv, k.args, &failures);
        const std::string printed = err.take();
        // Whatever the callee did, the call helper leaves the stack as it was.
        EXPECT_EQ(c->esp, TEST_GUEST_STACK_TOP - 16);
        if (!k.fault) {
            EXPECT_EQ(failures.size(), 0);
            EXPECT_EQ(eax, k.eax);
            EXPECT_EQ(printed, "");
            continue;
        }
        ASSERT_EQ(failures.size(), 1);
        EXPECT_TRUE(failures.GetTestPartResult(0).nonfatally_failed());
        EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find(k.fault), std::string::npos)
            << failures.GetTestPartResult(0).message();
    }
    EXPECT_EQ(g.call_stdcall(GuestEntry{AT_ADD2}, {1, 2}), 3u);
}

TEST(guest_contract, a_faulty_callee_is_still_repaired_and_reported)
{
    // What the released program does with a faulty function: put the stack
    // right and say so, once per call.
    TestGuest g;
    build_table();
    ::testing::TestPartResultArray failures;
    StderrCapture err;
    const uint32_t esp = guest_cpu()->esp;
    call_collecting(AT_SHORT_POP, GUEST_CONV_STDCALL, {1, 2}, &failures);
    EXPECT_EQ(guest_cpu()->esp, esp);
    EXPECT_EQ(count_occurrences(err.take(), "[ICALL] stack not balanced after guest call to 0x00030010"), 1);
}

TEST(guest_contract, a_declared_return_pops_what_the_declaration_says)
{
    // Called directly (no dispatch): the return itself follows the declaration.
    TestGuest g;
    GuestCpuState* c = guest_cpu();
    static const struct {
        guest_host_fn fn;
        uint32_t popped;
    } cases[] = {{contract_add2, 12}, {contract_this_add, 8}, {contract_early_return, 8}};
    const guest_addr counter = g.alloc(4);
    for (const auto& k : cases) {
        const uint32_t esp = c->esp;
        c->ecx = counter;
        guest_push32(0);
        guest_push32(0);
        guest_push32(GUEST_RETURN_MARKER);
        k.fn();
        EXPECT_EQ(c->esp, esp - 12 + k.popped);
        c->esp = esp;
    }
    EXPECT_EQ(contract_add2_decl.addr, (guest_addr)AT_ADD2);
    EXPECT_STREQ(contract_this_add_decl.name, "contract_this_add");
}

TEST(guest_contract, the_test_kit_fails_a_faulty_call)
{
    TestGuest g;
    build_table();
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        StderrCapture err;
        g.call_stdcall(GuestEntry{AT_SHORT_POP}, {1, 2});
    }
    bool named = false;
    for (int i = 0; i < failures.size(); i++)
        named |= std::string(failures.GetTestPartResult(i).message())
                     .find("contract_short_pop at 0x00030010, declared stdcall") != std::string::npos;
    EXPECT_TRUE(named);
}
