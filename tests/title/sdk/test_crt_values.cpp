// The C runtime's conversions, maths, random generator and string routines,
// on their typed functions over a small test guest.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "tests/kit/test_guest.h"
#include "title/sdk/crt.h"

TEST(crt_values, ftol_truncates_and_gives_the_indefinite_value_out_of_range)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double two63 = 9223372036854775808.0;
    static const struct {
        double x;
        uint64_t want;
    } cases[] = {
        {0.0, 0},
        {-0.5, 0},
        {0.999, 0},
        {-1.999, (uint64_t)-1},
        {2.5, 2},
        {-2.5, (uint64_t)-2},
        {4294967296.75, 0x100000000ull},
        {nan, CRT_FTOL_INDEFINITE},
        {inf, CRT_FTOL_INDEFINITE},
        {-inf, CRT_FTOL_INDEFINITE},
        {two63, CRT_FTOL_INDEFINITE},
        {-two63, CRT_FTOL_INDEFINITE},
        {std::nextafter(two63, 0.0), 0x7FFFFFFFFFFFFC00ull},
        {-std::nextafter(two63, 0.0), 0x8000000000000400ull},
    };
    for (const auto& c : cases)
        EXPECT_EQ(crt_ftol(c.x), c.want) << c.x;
}

TEST(crt_values, alldiv_truncates_toward_zero_and_survives_the_faulting_cases)
{
    static const struct {
        int64_t a, b, q;
    } cases[] = {
        {7, 2, 3}, {-7, 2, -3}, {7, -2, -3}, {3000000000000ll, 1000, 3000000000}, {INT64_MIN, -1, INT64_MIN}, {5, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(crt_alldiv(c.a, c.b), c.q) << c.a << " / " << c.b;
}

TEST(crt_values, floor_and_pow_give_the_library_results)
{
    EXPECT_EQ(crt_floor(-0.5), -1.0);
    EXPECT_EQ(crt_floor(2.75), 2.0);
    EXPECT_TRUE(std::signbit(crt_floor(-0.0)));
    EXPECT_TRUE(std::isnan(crt_floor(std::nan(""))));
    // The title's callers: tens for digit places and powers of two.
    EXPECT_EQ(crt_pow(10.0, 0.0), 1.0);
    EXPECT_EQ(crt_pow(10.0, 1.0), 10.0);
    EXPECT_DOUBLE_EQ(crt_pow(10.0, -2.0), 0.01);
    EXPECT_EQ(crt_pow(2.0, -3.0), 0.125);
    EXPECT_EQ(crt_pow(2.0, 10.0), 1024.0);
}

TEST(crt_values, rand_follows_the_library_sequence_per_thread)
{
    crt_srand(1);
    const std::vector<uint32_t> seed1 = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (size_t i = 0; i < seed1.size(); i++)
        EXPECT_EQ(crt_rand(), seed1[i]) << "draw " << i;
    crt_srand(0);
    EXPECT_EQ(crt_rand(), 38u);
    crt_srand(0xFFFFFFFF);
    EXPECT_EQ(crt_rand(), ((0xFFFFFFFFu * 214013u + 2531011u) >> 16) & 0x7FFF);
    // A thread that never seeded starts where srand(1) does.
    uint32_t first = 0;
    std::thread([&] { first = crt_rand(); }).join();
    EXPECT_EQ(first, 41u);
}

TEST(crt_values, strncpy_fills_with_zeros_and_stops_at_n)
{
    TestGuest g;
    static const struct {
        const char* src;
        uint32_t n;
        std::vector<uint8_t> want; // n bytes, then the guard byte
    } cases[] = {
        {"ab", 5, {'a', 'b', 0, 0, 0, 0xEE}},
        {"abcde", 5, {'a', 'b', 'c', 'd', 'e', 0xEE}},   // exactly n: no terminator
        {"abcdefg", 5, {'a', 'b', 'c', 'd', 'e', 0xEE}}, // past n
        {"", 3, {0, 0, 0, 0xEE}},
        {"abc", 0, {0xEE}},
    };
    for (const auto& c : cases) {
        const guest_addr src = g.alloc(16), dst = g.alloc(16);
        g.write_string(src, c.src);
        guest_fill(dst, 0xEE, 16);
        EXPECT_EQ(crt_strncpy(dst, src, c.n), dst);
        std::vector<uint8_t> got(c.want.size());
        guest_read(got.data(), dst, got.size());
        EXPECT_EQ(got, c.want) << c.src << " n " << c.n;
    }
}

TEST(crt_values, strtoul_reads_digits_of_the_base_and_reports_where_it_stopped)
{
    TestGuest g;
    static const struct {
        const char* text;
        uint32_t base;
        uint32_t value;
        uint32_t end; // offset of the first character not taken
    } cases[] = {
        {"00F80000.00001000", 16, 0x00F80000, 8}, // a memory file name: address, point, size
        {"00001000", 16, 0x1000, 8},
        {"0x1fZ", 16, 0x1F, 4},
        {"0xZ", 16, 0, 1}, // the prefix without a digit: the 0 alone
        {"  +7g", 16, 7, 4},
        {"-1", 16, 0xFFFFFFFF, 2},
        {"123456789", 16, 0xFFFFFFFF, 9}, // overflow
        {"xyz", 16, 0, 0},                // no digit: end is the start
        {"017", 0, 15, 3},
        {"z", 36, 35, 1},
    };
    for (const auto& c : cases) {
        const guest_addr s = g.alloc(32), end = g.alloc(4);
        g.write_string(s, c.text);
        EXPECT_EQ(crt_strtoul(s, end, c.base), c.value) << c.text;
        EXPECT_EQ(guest_ld32(end), s + c.end) << c.text;
    }
    const guest_addr s = g.alloc(8);
    g.write_string(s, "ff");
    EXPECT_EQ(crt_strtoul(s, 0, 16), 0xFFu); // no end pointer
}

TEST(crt_values, itoa_writes_signed_decimal_and_unsigned_other_radices)
{
    TestGuest g;
    static const struct {
        int32_t value;
        uint32_t radix;
        const char* want;
    } cases[] = {
        {0, 10, "0"},         {1234, 10, "1234"}, {-56, 10, "-56"}, {INT32_MIN, 10, "-2147483648"},
        {-1, 16, "ffffffff"}, {5, 2, "101"},      {35, 36, "z"},
    };
    for (const auto& c : cases) {
        const guest_addr dst = g.alloc(40);
        EXPECT_EQ(crt_itoa(c.value, dst, c.radix), dst);
        EXPECT_STREQ((const char*)guest_ptr(dst), c.want) << c.value << " radix " << c.radix;
    }
    const guest_addr dst = g.alloc(8);
    guest_fill(dst, 0xEE, 8);
    crt_itoa(5, dst, 1);
    EXPECT_EQ(guest_ld8(dst), 0xEE); // a bad radix writes nothing
}

TEST(crt_values, wide_copy_and_compare)
{
    TestGuest g;
    auto wide = [&](const char16_t* s) {
        const guest_addr a = g.alloc(64);
        for (uint32_t i = 0;; i++) {
            guest_st16(a + 2 * i, s[i]);
            if (!s[i])
                break;
        }
        return a;
    };
    const guest_addr src = wide(u"Save 1"), dst = g.alloc(64);
    guest_fill(dst, 0xEE, 64);
    EXPECT_EQ(crt_wcscpy(dst, src), dst);
    EXPECT_EQ(crt_wcscmp(dst, src), 0);
    EXPECT_EQ(guest_ld16(dst + 12), 0);      // terminator copied
    EXPECT_EQ(guest_ld16(dst + 14), 0xEEEE); // nothing after it
    static const struct {
        const char16_t *a, *b;
        int32_t want;
    } cases[] = {
        {u"abc", u"abc", 0}, {u"abc", u"abd", -1}, {u"abd", u"abc", 1},
        {u"ab", u"abc", -1}, {u"", u"", 0},        {u"\u00e9", u"z", 1}, // by unit value, not signed
    };
    for (const auto& c : cases)
        EXPECT_EQ(crt_wcscmp(wide(c.a), wide(c.b)), c.want);
}
