// The C runtime's guest entries through the dispatch: arguments from the
// guest stack and the x87 stack, results in eax, edx:eax or ST0, and the
// stack left as each convention says (the checked calls fail otherwise).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/kit/test_guest.h"
#include "title/sdk/crt.h"

extern const GuestFunctionList title_sdk_crt_math_functions;
extern const GuestFunctionList title_sdk_crt_format_functions;
extern const GuestFunctionList title_sdk_crt_string_functions;

namespace {

void build_table()
{
    const GuestFunctionList lists[] = {title_sdk_crt_math_functions, title_sdk_crt_format_functions,
                                       title_sdk_crt_string_functions};
    ASSERT_EQ(dispatch_table_build(lists, 3), DISPATCH_OK);
}

uint32_t lo(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, 8);
    return (uint32_t)b;
}
uint32_t hi(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, 8);
    return (uint32_t)(b >> 32);
}

} // namespace

TEST(crt_entries, ftol_truncates_under_every_rounding_mode_and_pops)
{
    TestGuest g;
    build_table();
    GuestCpuState* c = guest_cpu();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    static const struct {
        double x;
        uint64_t want;
    } cases[] = {
        {-0.5, 0},
        {1.5, 1},
        {-1.5, (uint64_t)-1},
        {2.5, 2},
        {-2.7, (uint64_t)-2},
        {nan, CRT_FTOL_INDEFINITE},
        {9223372036854775808.0, CRT_FTOL_INDEFINITE},
        {-9223372036854775808.0, CRT_FTOL_INDEFINITE},
    };
    // Nearest, down, up, toward zero: the control word's rounding field.
    for (uint32_t rc = 0; rc < 4; rc++) {
        const uint32_t control = 0x27F | rc << 10;
        for (const auto& k : cases) {
            c->x87_control = control;
            guest_fpush(123.0); // below the operand: must survive
            guest_fpush(k.x);
            const uint32_t top = c->x87_top;
            const uint32_t eax = g.call(gfn::guest_crt_ftol, GUEST_CONV_REGISTER);
            EXPECT_EQ((uint64_t)c->edx << 32 | eax, k.want) << k.x << " rounding " << rc;
            EXPECT_EQ(c->x87_top, (top + 1) & 7) << "the operand is popped";
            EXPECT_EQ(guest_st(0), 123.0);
            EXPECT_EQ(c->x87_control, control) << "control word kept";
            guest_fpop();
        }
    }
}

TEST(crt_entries, x87_maths_take_and_give_the_x87_stack)
{
    TestGuest g;
    build_table();
    GuestCpuState* c = guest_cpu();
    // pow: base pushed first, exponent on top; both popped, the result pushed.
    for (GuestEntry e : {gfn::guest_crt_pow, gfn::guest_crt_pow_pair}) {
        const uint32_t top = c->x87_top;
        guest_fpush(10.0);
        guest_fpush(2.0);
        g.call(e, GUEST_CONV_REGISTER);
        EXPECT_EQ(guest_st(0), 100.0);
        EXPECT_EQ(c->x87_top, (top - 1) & 7) << "two popped, one pushed";
        guest_fpop();
    }
    // floor and math_c: a double on the guest stack, the result on the x87 stack.
    for (GuestEntry e : {gfn::guest_crt_floor, gfn::guest_crt_math_c}) {
        const uint32_t top = c->x87_top;
        g.call_cdecl(e, {lo(-2.25), hi(-2.25)});
        EXPECT_EQ(guest_st(0), -3.0);
        EXPECT_EQ(c->x87_top, (top - 1) & 7);
        guest_fpop();
    }
}

TEST(crt_entries, alldiv_removes_its_two_64_bit_operands)
{
    TestGuest g;
    build_table();
    const int64_t a = -3000000000000ll, b = 1000;
    const uint32_t eax = g.call_stdcall(gfn::guest_crt_alldiv, {(uint32_t)a, (uint32_t)((uint64_t)a >> 32), (uint32_t)b,
                                                                (uint32_t)((uint64_t)b >> 32)});
    EXPECT_EQ((int64_t)((uint64_t)guest_cpu()->edx << 32 | eax), -3000000000ll);
}

TEST(crt_entries, rand_after_srand_one_gives_41)
{
    TestGuest g;
    build_table();
    g.call_cdecl(gfn::guest_crt_srand, {1});
    EXPECT_EQ(g.call_cdecl(gfn::guest_crt_rand), 41u);
    EXPECT_EQ(g.call_cdecl(gfn::guest_crt_rand), 18467u);
}

TEST(crt_entries, formatters_take_values_from_the_stack_or_a_list)
{
    TestGuest g;
    build_table();
    const guest_addr fmt = g.alloc(32), dst = g.alloc(64), list = g.alloc(16);
    g.write_string(fmt, "%d-%.1f");
    // sprintf and sprintf_b: the values follow the format on the stack.
    for (GuestEntry e : {gfn::guest_crt_sprintf, gfn::guest_crt_sprintf_b}) {
        EXPECT_EQ(g.call_cdecl(e, {dst, fmt, 7, lo(2.5), hi(2.5)}), 5u);
        EXPECT_STREQ((const char*)guest_ptr(dst), "7-2.5");
    }
    // vsprintf and snprintf: the address of the first value.
    g.write_table32(list, {9, lo(0.5), hi(0.5)});
    for (GuestEntry e : {gfn::guest_crt_vsprintf, gfn::guest_crt_snprintf}) {
        EXPECT_EQ(g.call_cdecl(e, {dst, fmt, list}), 5u);
        EXPECT_STREQ((const char*)guest_ptr(dst), "9-0.5");
    }
}

TEST(crt_entries, string_entries_pass_their_arguments)
{
    TestGuest g;
    build_table();
    const guest_addr src = g.alloc(16), dst = g.alloc(16), end = g.alloc(4);
    g.write_string(src, "1f.x");
    EXPECT_EQ(g.call_cdecl(gfn::guest_crt_strncpy, {dst, src, 6}), dst);
    EXPECT_EQ(std::memcmp(guest_ptr(dst), "1f.x\0\0", 6), 0);
    EXPECT_EQ(g.call_cdecl(gfn::guest_crt_strtoul, {src, end, 16}), 0x1Fu);
    EXPECT_EQ(guest_ld32(end), src + 2);
    EXPECT_EQ(g.call_cdecl(gfn::guest_crt_itoa, {(uint32_t)-42, dst, 10}), dst);
    EXPECT_STREQ((const char*)guest_ptr(dst), "-42");
    const guest_addr wa = g.alloc(8), wb = g.alloc(8);
    g.write_table32(wa, {'a' | 'b' << 16, 0});
    EXPECT_EQ(g.call_cdecl(gfn::guest_crt_wcscpy, {wb, wa}), wb);
    EXPECT_EQ(g.call_cdecl(gfn::guest_crt_wcscmp, {wa, wb}), 0u);
    guest_st16(wb + 2, 'c');
    EXPECT_EQ(g.call_cdecl(gfn::guest_crt_wcscmp, {wa, wb}), (uint32_t)-1);
    // A method of one argument: 0, and its argument removed.
    guest_cpu()->eax = 5;
    EXPECT_EQ(g.call_thiscall(gfn::guest_crt_method_zero, 0x1234, {77}), 0u);
}
