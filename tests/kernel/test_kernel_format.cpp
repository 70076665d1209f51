// Formatting over guest arguments: conversions, the capacity rule, the
// argument cursor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/kernel/memory/guest_range.h"
#include "runtime/kernel/rtl/kernel_format.h"
#include "tests/kit/test_guest.h"

class KernelFormat : public ::testing::Test {
protected:
    // Formats with the words as the guest argument list.
    std::string fmt(const char* format, std::vector<uint32_t> words, uint64_t capacity = 256, uint32_t* count = nullptr)
    {
        const guest_addr args = g.alloc(4 * (uint32_t)words.size() + 16);
        for (size_t i = 0; i < words.size(); i++)
            g.write32(args + 4 * (uint32_t)i, words[i]);
        std::vector<char> out(capacity + 8, '~');
        const uint32_t n = kernel_format_guest_args(out.data(), capacity, format, args);
        if (count)
            *count = n;
        EXPECT_EQ(out[n], 0) << format;
        EXPECT_EQ(n, strlen(out.data())) << format;
        return std::string(out.data());
    }
    guest_addr text(const char* s)
    {
        const guest_addr a = g.alloc((uint32_t)strlen(s) + 1);
        g.write_string(a, s);
        return a;
    }
    TestGuest g;
};

TEST_F(KernelFormat, conversions)
{
    const guest_addr abc = text("abc");
    double d = 2.5;
    uint64_t bits;
    memcpy(&bits, &d, 8);
    static const uint64_t big = 0x123456789ull;
    const struct {
        const char* format;
        std::vector<uint32_t> args;
        const char* expect;
    } cases[] = {
        {"plain %% text", {}, "plain % text"},
        {"%d|%i|%u", {0xFFFFFFFF, 7, 0xFFFFFFFF}, "-1|7|4294967295"},
        {"%x %X %o %#x", {255, 255, 8, 255}, "ff FF 10 0xff"},
        {"%05d|%-4d|%+d", {42, 7, 3}, "00042|7   |+3"},
        {"%hd %hhu", {0x12345, 0x1FF}, "9029 255"},
        {"%ld %lx", {5, 0xAB}, "5 ab"},
        {"%s|%5.2s|%-4s|", {abc, abc, 0}, "abc|   ab|(null)|"},
        {"%c%c", {'h', 'i'}, "hi"},
        {"%p %#p", {0x1234, 0x1234}, "00001234 0x001234"},
        {"%*d|", {0xFFFFFFFA, 12}, "12    |"},                              // negative '*' width left-justifies
        {"%*d|%.*d|%.*d", {4, 5, 0xFFFFFFFF, 7, 0xFFFFFFFF, 0}, "   5|7|"}, // negative '*' precision is 0
        {"%a%d", {9}, "%a9"},                                               // unknown conversion takes no argument
        {"%lld %I64x %qu", {(uint32_t)big, (uint32_t)(big >> 32), 0xFF, 0, 3, 0}, "4886718345 ff 3"},
        {"%d %.2f", {1, (uint32_t)bits, (uint32_t)(bits >> 32)}, "1 2.50"}, // double right after one word
        {"end %", {}, "end "},
        {"end %-08", {}, "end "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fmt(c.format, c.args), c.expect) << c.format;
}

TEST_F(KernelFormat, capacity_and_count)
{
    uint32_t n = 0;
    EXPECT_EQ(fmt("abcdef", {}, 4, &n), "abc");
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(fmt("%d", {123456}, 4, &n), "123");
    EXPECT_EQ(fmt("x", {}, 1, &n), "");
    EXPECT_EQ(n, 0u);
    char c = '~';
    EXPECT_EQ(kernel_format_guest_args(&c, 0, "x", 0), 0u);
    EXPECT_EQ(c, '~') << "capacity 0 writes nothing";
    EXPECT_EQ(kernel_format_guest_args(nullptr, 10, "x", 0), 0u);

    // One conversion yields at most 511 characters.
    EXPECT_EQ(fmt("%600d", {1}, 2000).size(), 511u);
}

TEST_F(KernelFormat, n_stores_the_count_so_far)
{
    const guest_addr at = g.alloc(8);
    g.write32(at, 0xFFFFFFFF);
    EXPECT_EQ(fmt("ab%ncd", {at}), "abcd");
    EXPECT_EQ(guest_ld32(at), 2u);
    EXPECT_EQ(fmt("%n%d", {0, 5}), "5") << "a zero address only consumes the argument";
}

// A %s string the guest left unterminated is copied only as far as its guest
// window reaches: one at the very end of RAM prints its last bytes and stops.
TEST_F(KernelFormat, unterminated_string_stops_at_its_window)
{
    static const GuestRangeLayout layout = {GUEST_WIN_MEMORY, TEST_GUEST_RAM_SIZE};
    guest_range_use_layout(&layout);
    const guest_addr tail = TEST_GUEST_RAM_SIZE - 5;
    guest_write(tail, "tail!", 5);
    const guest_addr long_text = g.alloc(2048);
    guest_fill(long_text, 'x', 2048); // no terminator within reach of one conversion
    EXPECT_EQ(fmt("[%s]", {tail}), "[tail!]");
    EXPECT_EQ(fmt("[%.3s]", {tail}), "[tai]");
    EXPECT_EQ(fmt("%s", {long_text}, 4096).size(), 511u);
    guest_range_use_layout(nullptr);
}
