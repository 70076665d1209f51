// Runtime-library exports: strings, conversions, memory, arithmetic, time,
// reports, raise and unwind, formatting.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/core_services.h"
#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/rtl/kernel_rtl.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "tests/kit/test_guest.h"
#include "tests/kernel/kernel_test_util.h"

static TestGuest* g_guest;
static guest_addr test_alloc(uint32_t size, uint32_t align)
{
    const guest_addr a = g_guest->alloc(size, align);
    guest_fill(a, 0x5A, size); // the export must zero it itself
    return a;
}
static std::vector<guest_addr> g_freed;

class KernelRtl : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_guest = &g;
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", "0");
        kernel_thunk_reset_for_test();
        kernel_rtl_reset_for_test();
        KernelSeams s = {};
        s.guest_alloc = test_alloc;
        s.guest_free = [](guest_addr b) { g_freed.push_back(b); };
        kernel_seams_install(&s);
        g_freed.clear();
        core_services = CoreServices{.kernel_lookup = kernel_thunk_lookup};
    }
    void TearDown() override
    {
        kernel_seams_install(nullptr);
        kernel_rtl_reset_for_test();
        kernel_thunk_reset_for_test();
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", nullptr);
        g_guest = nullptr;
    }
    static uint32_t call_ordinal(uint32_t ordinal, const std::vector<uint32_t>& args, bool variadic = false)
    {
        return kernel_test_call_ordinal(ordinal, args, variadic ? GUEST_CONV_CDECL : GUEST_CONV_STDCALL);
    }
    // A counted string {length, max, buffer}, the buffer holding text.
    guest_addr str(const char* text, uint16_t max = 0, bool wide = false)
    {
        const size_t n = strlen(text);
        const uint32_t bytes = (uint32_t)(wide ? 2 * n : n);
        const guest_addr buf = g.alloc(bytes + 64 + max);
        for (size_t i = 0; i < n; i++) {
            if (wide)
                g.write16(buf + 2 * (uint32_t)i, (uint8_t)text[i]);
            else
                g.write8(buf + (uint32_t)i, (uint8_t)text[i]);
        }
        return str_at(buf, (uint16_t)bytes, max ? max : (uint16_t)bytes);
    }
    guest_addr str_at(guest_addr buf, uint16_t length, uint16_t max)
    {
        const guest_addr s = g.alloc(8);
        g.write16(s, length);
        g.write16(s + 2, max);
        g.write32(s + 4, buf);
        return s;
    }
    std::string narrow(guest_addr s) { return std::string((const char*)guest_ptr(guest_ld32(s + 4)), guest_ld16(s)); }
    std::string wide(guest_addr s)
    {
        std::string out;
        for (uint32_t i = 0; i < guest_ld16(s) / 2u; i++)
            out += (char)guest_ld16(guest_ld32(s + 4) + 2 * i);
        return out;
    }
    TestGuest g;
};

TEST_F(KernelRtl, ansi_and_unicode_string_conversion)
{
    // Allocating: max = needed, zero unit after the text.
    const guest_addr dst = g.alloc(8), src = str("Hello");
    EXPECT_EQ(call_ordinal(260, {dst, src, 1}), 0u);
    EXPECT_EQ(wide(dst), "Hello");
    EXPECT_EQ(guest_ld16(dst + 2), 12);
    EXPECT_EQ(guest_ld16(guest_ld32(dst + 4) + 10), 0);
    // Back to narrow into a caller buffer.
    const guest_addr back = str_at(g.alloc(16), 0, 16);
    EXPECT_EQ(call_ordinal(308, {back, dst, 0}), 0u);
    EXPECT_EQ(narrow(back), "Hello");
    EXPECT_EQ(guest_ld8(guest_ld32(back + 4) + 5), 0);

    const guest_addr empty = str("");
    const guest_addr d2 = g.alloc(8);
    static const struct {
        guest_addr dst, src;
        uint32_t allocate, status;
    } cases[] = {
        {d2, empty, 1, KSTATUS_UNSUCCESSFUL}, // allocated first, then nothing to convert
        {d2, empty, 0, KSTATUS_UNSUCCESSFUL},
        {0, src, 1, KSTATUS_INVALID_PARAMETER},
        {d2, 0, 1, KSTATUS_INVALID_PARAMETER},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kernel_rtl_ansi_to_unicode_string(c.dst, c.src, c.allocate), c.status);
    EXPECT_NE(guest_ld32(d2 + 4), 0u) << "the buffer was allocated";
    EXPECT_EQ(kernel_rtl_ansi_to_unicode_string(str_at(g.alloc(16), 0, 11), src, 0), KSTATUS_STRING_TOO_SMALL);
    EXPECT_EQ(kernel_rtl_ansi_to_unicode_string(str_at(0, 0, 12), src, 0), KSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(kernel_rtl_unicode_to_ansi_string(str_at(g.alloc(16), 0, 5), dst, 0), KSTATUS_STRING_TOO_SMALL);
}

TEST_F(KernelRtl, append_copy_compare_equal)
{
    const guest_addr d = str("ab", 6), s = str("cd");
    EXPECT_EQ(call_ordinal(261, {d, s}), 0u);
    EXPECT_EQ(narrow(d), "abcd");
    EXPECT_EQ(call_ordinal(262, {d, s}), 0u) << "exactly full";
    EXPECT_EQ(call_ordinal(262, {d, s}), KSTATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(narrow(d), "abcdcd");
    EXPECT_EQ(call_ordinal(261, {d, 0}), KSTATUS_INVALID_PARAMETER);

    const guest_addr wd = str("x", 8, true), text = g.alloc(16);
    g.write_bytes(text, u"yz", 6);
    EXPECT_EQ(call_ordinal(263, {wd, text}), 0u);
    EXPECT_EQ(wide(wd), "xyz");
    EXPECT_EQ(call_ordinal(263, {wd, text}), KSTATUS_BUFFER_TOO_SMALL);

    // Copy: n = min(source length, destination maximum).
    const guest_addr c = str("", 3);
    call_ordinal(272, {c, str("hello")});
    EXPECT_EQ(narrow(c), "hel");
    call_ordinal(317, {c, str("xy")});
    EXPECT_EQ(narrow(c), "XY");
    const guest_addr nobuf = str_at(0, 0, 9);
    call_ordinal(273, {nobuf, str("abc")});
    EXPECT_EQ(guest_ld16(nobuf), 3) << "length follows even without a buffer";

    static const struct {
        const char *a, *b;
        uint32_t fold;
        int32_t cmp;
        uint32_t equal;
    } cases[] = {
        {"abc", "abd", 0, -1, 0}, {"abc", "ABC", 1, 0, 1}, {"abc", "ABC", 0, 32, 0},
        {"ab", "abc", 0, -1, 0},  {"abc", "abc", 0, 0, 1}, {"", "", 0, 0, 1},
    };
    for (const auto& k : cases) {
        EXPECT_EQ((int32_t)call_ordinal(270, {str(k.a), str(k.b), k.fold}), k.cmp) << k.a << " " << k.b;
        EXPECT_EQ((int32_t)call_ordinal(271, {str(k.a, 0, true), str(k.b, 0, true), k.fold}),
                  k.cmp < 0 && strlen(k.a) < strlen(k.b) ? -2 : k.cmp)
            << k.a << " " << k.b;
        EXPECT_EQ(call_ordinal(279, {str(k.a), str(k.b), k.fold}), k.equal) << k.a << " " << k.b;
        EXPECT_EQ(call_ordinal(280, {str(k.a, 0, true), str(k.b, 0, true), k.fold}), k.equal) << k.a << " " << k.b;
    }
    EXPECT_EQ(call_ordinal(270, {0, str("a"), 0}), 0u);
    EXPECT_EQ(call_ordinal(280, {str_at(0, 0, 0), str_at(0, 0, 0), 0}), 1u) << "no buffers, length 0";
    EXPECT_EQ(call_ordinal(280, {str_at(0, 2, 2), str_at(0, 2, 2), 0}), 0u);
}

TEST_F(KernelRtl, create_init_case_and_free)
{
    const guest_addr text = g.alloc(16), d = g.alloc(8);
    g.write_bytes(text, u"Ab", 6);
    EXPECT_EQ(call_ordinal(274, {d, text}), 1u);
    EXPECT_EQ(wide(d), "Ab");
    EXPECT_EQ(guest_ld16(d + 2), 6);
    EXPECT_EQ(call_ordinal(274, {d, 0}), 0u);

    const guest_addr low = g.alloc(8);
    EXPECT_EQ(call_ordinal(276, {low, d, 1}), 0u);
    EXPECT_EQ(wide(low), "ab");
    const guest_addr up = str("", 4, true);
    EXPECT_EQ(call_ordinal(314, {up, d, 0}), 0u);
    EXPECT_EQ(wide(up), "AB");
    EXPECT_EQ(call_ordinal(314, {str("", 3, true), d, 0}), KSTATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(call_ordinal(276, {low, str_at(0, 2, 2), 0}), KSTATUS_INVALID_PARAMETER);

    const guest_addr buf = guest_ld32(d + 4);
    EXPECT_EQ(call_ordinal(286, {d}), 0u);
    EXPECT_EQ(g_freed, std::vector<guest_addr>{buf});
    EXPECT_EQ(guest_ld32(d), 0u);
    EXPECT_EQ(guest_ld32(d + 4), 0u);
    call_ordinal(287, {d});
    EXPECT_EQ(g_freed.size(), 1u) << "no buffer, nothing freed";

    const guest_addr s = g.alloc(8), hello = g.alloc(8);
    g.write_string(hello, "hello");
    call_ordinal(289, {s, hello});
    EXPECT_EQ(guest_ld16(s), 5);
    EXPECT_EQ(guest_ld16(s + 2), 6);
    EXPECT_EQ(guest_ld32(s + 4), hello);
    call_ordinal(290, {s, text});
    EXPECT_EQ(guest_ld16(s), 4);
    EXPECT_EQ(guest_ld16(s + 2), 6);
    call_ordinal(289, {s, 0});
    EXPECT_EQ(guest_ld64(s), 0u);
    const guest_addr huge = g.alloc(70000);
    guest_fill(huge, 'a', 69999);
    call_ordinal(289, {s, huge});
    EXPECT_EQ(guest_ld16(s), 65534);
    EXPECT_EQ(guest_ld16(s + 2), 65535);

    EXPECT_EQ(call_ordinal(275, {0x12340041}), 0x61u);
    EXPECT_EQ(call_ordinal(313, {'q'}), 'Q');
    EXPECT_EQ(call_ordinal(296, {0x1FF41}), 0x61u);
    EXPECT_EQ(call_ordinal(316, {'z'}), 'Z');
}

TEST_F(KernelRtl, text_to_integer)
{
    const guest_addr out = g.alloc(4);
    static const struct {
        const char* text;
        uint32_t base, status, value;
    } cases[] = {
        {" -0x1F", 0, 0, 0xFFFFFFE1},
        {"4294967296", 10, KSTATUS_INTEGER_OVERFLOW, 0xFFFFFFFF},
        {"-4294967296", 10, KSTATUS_INTEGER_OVERFLOW, 1},
        {"4294967295", 10, 0, 0xFFFFFFFF},
        {"017", 0, 0, 15},
        {"\t+12z", 0, 0, 12},
        {"1010", 2, 0, 10},
        {"ff", 16, 0, 255},
        {"19", 8, 0, 1},
        {"", 10, 0, 0},
    };
    for (const auto& c : cases) {
        const guest_addr t = g.alloc(32);
        g.write_string(t, c.text);
        g.write32(out, 0x77);
        EXPECT_EQ(call_ordinal(267, {t, c.base, out}), c.status) << c.text;
        EXPECT_EQ(guest_ld32(out), c.value) << c.text;
        EXPECT_EQ(call_ordinal(309, {str(c.text, 0, true), c.base, out}), c.status) << c.text;
        EXPECT_EQ(guest_ld32(out), c.value) << c.text;
    }
    EXPECT_EQ(call_ordinal(267, {str("1"), 1, out}), KSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(call_ordinal(267, {str("1"), 17, out}), KSTATUS_INVALID_PARAMETER);
    g.write32(out, 5);
    EXPECT_EQ(call_ordinal(267, {0, 10, out}), 0u);
    EXPECT_EQ(guest_ld32(out), 0u);
    // The 16-bit form does not skip 11 and 12, and stops at its length.
    EXPECT_EQ(call_ordinal(309, {str("\v5", 0, true), 10, out}), 0u);
    EXPECT_EQ(guest_ld32(out), 0u);
    const guest_addr s = str("123", 0, true);
    g.write16(s, 4);
    call_ordinal(309, {s, 10, out});
    EXPECT_EQ(guest_ld32(out), 12u);
}

TEST_F(KernelRtl, integer_to_text)
{
    const guest_addr buf = g.alloc(16);
    guest_fill(buf, '~', 16);
    EXPECT_EQ(call_ordinal(292, {255, 16, 4, buf}), 0u);
    EXPECT_STREQ((const char*)guest_ptr(buf), "00FF");
    EXPECT_EQ(call_ordinal(292, {255, 16, 1, buf}), KSTATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(call_ordinal(292, {0, 10, 1, buf}), 0u);
    EXPECT_STREQ((const char*)guest_ptr(buf), "0");
    EXPECT_EQ(call_ordinal(292, {1, 17, 4, buf}), KSTATUS_INVALID_PARAMETER);

    static const struct {
        uint32_t value, base;
        const char* text;
    } cases[] = {{(uint32_t)-12, 10, "-12"}, {(uint32_t)-12, 16, "FFFFFFF4"}, {5, 2, "101"}, {0, 10, "0"}};
    for (const auto& c : cases) {
        const guest_addr s = str("", 40, true);
        EXPECT_EQ(call_ordinal(293, {c.value, c.base, s}), 0u);
        EXPECT_EQ(wide(s), c.text);
        EXPECT_EQ(guest_ld16(s), 2 * strlen(c.text));
        EXPECT_EQ(guest_ld16(guest_ld32(s + 4) + guest_ld16(s)), 0);
    }
    EXPECT_EQ(call_ordinal(293, {(uint32_t)-12, 10, str("", 4, true)}), KSTATUS_BUFFER_TOO_SMALL);
    // Exactly room for the digits: no zero unit past the maximum.
    const guest_addr tight = str("", 6, true);
    guest_fill(guest_ld32(tight + 4), 0x7E, 16);
    EXPECT_EQ(call_ordinal(293, {(uint32_t)-12, 10, tight}), 0u);
    EXPECT_EQ(guest_ld16(guest_ld32(tight + 4) + 6), 0x7E7E);
}

TEST_F(KernelRtl, buffer_conversions)
{
    const guest_addr src = g.alloc(8), dst = g.alloc(32), count = g.alloc(4);
    g.write_string(src, "abc");
    EXPECT_EQ(call_ordinal(299, {dst, 32, count, src, 3}), 0u);
    EXPECT_EQ(guest_ld32(count), 6u);
    EXPECT_EQ(guest_ld16(dst + 4), 'c');
    EXPECT_EQ(call_ordinal(299, {0, 32, count, src, 3}), KSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(call_ordinal(299, {0, 0, count, src, 3}), 0u) << "measures";
    EXPECT_EQ(call_ordinal(300, {count, src, 2}), 0u);
    EXPECT_EQ(guest_ld32(count), 4u);
    EXPECT_EQ(call_ordinal(300, {count, src, 0}), KSTATUS_UNSUCCESSFUL);
    EXPECT_EQ(guest_ld32(count), 0u);

    const guest_addr narrow_out = g.alloc(16);
    EXPECT_EQ(call_ordinal(310, {narrow_out, 16, count, dst, 6}), 0u);
    EXPECT_EQ(guest_ld32(count), 3u);
    EXPECT_EQ(std::string((const char*)guest_ptr(narrow_out), 3), "abc");
    EXPECT_EQ(call_ordinal(311, {count, dst, 4}), 0u);
    EXPECT_EQ(guest_ld32(count), 2u);
    EXPECT_EQ(call_ordinal(315, {narrow_out, 16, count, dst, 6}), 0u);
    EXPECT_EQ(std::string((const char*)guest_ptr(narrow_out), 3), "ABC");
    EXPECT_EQ(call_ordinal(315, {narrow_out, 16, count, 0, 6}), KSTATUS_INVALID_PARAMETER);
}

TEST_F(KernelRtl, memory_and_arithmetic)
{
    const guest_addr a = g.alloc(32), b = g.alloc(32);
    g.write_string(a, "abcdef");
    g.write_string(b, "abcxef");
    EXPECT_EQ(call_ordinal(268, {a, b, 6}), 3u);
    EXPECT_EQ(call_ordinal(268, {a, a, 5}), 5u);
    EXPECT_EQ(call_ordinal(268, {0, a, 5}), 0u);

    g.write_table32(b, {7, 7, 8});
    EXPECT_EQ(call_ordinal(269, {b, 11, 7}), 8u);
    EXPECT_EQ(call_ordinal(269, {b, 7, 7}), 4u) << "rounded down";
    EXPECT_EQ(call_ordinal(269, {0, 8, 7}), 0u);

    guest_cpu()->eax = 0x1234;
    EXPECT_EQ(call_ordinal(285, {0, 8, 1}), 0x1234u) << "eax left as it was";
    EXPECT_EQ(call_ordinal(285, {b, 7, 0xAABBCCDD}), 0u);
    EXPECT_EQ(guest_ld32(b), 0xAABBCCDDu);
    EXPECT_EQ(guest_ld32(b + 4), 7u) << "7 bytes are one word";
    call_ordinal(284, {a, 2, 'z'});
    EXPECT_EQ(guest_ld8(a + 1), 'z');
    EXPECT_EQ(guest_ld8(a + 2), 'c');
    call_ordinal(298, {a + 1, a, 4}); // overlapping move
    EXPECT_EQ(std::string((const char*)guest_ptr(a), 6), "zzzcdf");
    call_ordinal(320, {a, 2});
    EXPECT_EQ(guest_ld8(a + 1), 0);
    guest_fill(b, 1, 32);
    call_ordinal(288, {b, 0});
    EXPECT_EQ(guest_ld32(b), 0u);
    const guest_addr rec = g.alloc(720);
    guest_fill(rec, 1, 720);
    call_ordinal(265, {rec});
    EXPECT_EQ(guest_ld32(rec + 712), 0u);
    EXPECT_EQ(guest_ld32(rec + 716), 0x01010101u);

    EXPECT_EQ(call_ordinal(281, {0x80000000, 1, 4}), 0u);
    EXPECT_EQ(guest_cpu()->edx, 6u);
    const guest_addr rem = g.alloc(4);
    for (uint32_t ord : {282u, 283u}) {
        EXPECT_EQ(call_ordinal(ord, {0, 1, 3, rem}), 0x55555555u);
        EXPECT_EQ(guest_cpu()->edx, 0u);
        EXPECT_EQ(guest_ld32(rem), 1u);
        EXPECT_EQ(call_ordinal(ord, {5, 5, 0, rem}), 0u);
        EXPECT_EQ(guest_ld32(rem), 0u);
    }
    EXPECT_EQ(call_ordinal(307, {0x11223344}), 0x44332211u);
    EXPECT_EQ(call_ordinal(318, {0xFFFF1234}), 0x3412u);
}

TEST_F(KernelRtl, time_fields_round_trip)
{
    const guest_addr f = g.alloc(16), t = g.alloc(8);
    const int16_t fields[8] = {2004, 2, 29, 13, 45, 30, 250, 0};
    g.write_bytes(f, fields, 16);
    EXPECT_EQ(call_ordinal(304, {f, t}), 1u);
    const guest_addr back = g.alloc(16);
    call_ordinal(305, {t, back});
    int16_t got[8];
    guest_read(got, back, 16);
    EXPECT_EQ(got[0], 2004);
    EXPECT_EQ(got[2], 29);
    EXPECT_EQ(got[6], 250);
    EXPECT_EQ(got[7], 0) << "29 February 2004 was a Sunday";

    g.write16(f + 2, 13); // month 13
    guest_st64(t, 0x1234);
    EXPECT_EQ(call_ordinal(304, {f, t}), 0u);
    EXPECT_EQ(guest_ld64(t), 0x1234u) << "nothing stored";
    guest_st64(t, 0xFFFFFFFFFFFFFFFFull);
    guest_fill(back, 0x33, 16);
    call_ordinal(305, {t, back});
    EXPECT_EQ(guest_ld64(back) | guest_ld64(back + 8), 0u);
    EXPECT_EQ(call_ordinal(304, {0, t}), 0u);
}

TEST_F(KernelRtl, reports_and_status_codes)
{
    static const uint32_t table[][2] = {
        {0, 0},           {0x102, 1460},   {0x103, 997},     {0x80000005, 234}, {0xC0000001, 317},
        {0xC000000D, 87}, {0xC0000034, 2}, {0xC00000BB, 50}, {0xDEAD, 317}};
    for (const auto& r : table)
        EXPECT_EQ(call_ordinal(301, {r[0]}), r[1]) << std::hex << r[0];

    StderrCapture err;
    const guest_addr e = g.alloc(16), f = g.alloc(16);
    g.write_string(e, "x > 0");
    g.write_string(f, "a.c");
    call_ordinal(264, {e, f, 42});
    call_ordinal(352, {e, 0, f});
    call_ordinal(303, {0xC0000005});
    const guest_addr rec = g.alloc(8);
    g.write32(rec, 0xC0000094);
    for (int i = 0; i < 11; i++)
        EXPECT_EQ(call_ordinal(302, {rec}), 0u);
    const std::string out = err.take();
    EXPECT_EQ(count_occurrences(out, " ERROR [RTL   ] RtlAssert: a.c:42 x > 0\n"), 1) << out;
    EXPECT_EQ(count_occurrences(out, "RtlRip: x > 0 - ?: a.c\n"), 1) << out;
    EXPECT_EQ(count_occurrences(out, "  [KERNEL] RtlRaiseStatus: 0xC0000005 (swallowed)\n"), 1);
    EXPECT_EQ(count_occurrences(out, "  [KERNEL] RtlRaiseException: record="), 10) << "the first ten only";
    EXPECT_NE(out.find("code=0xC0000094 (#10)\n"), std::string::npos);
    EXPECT_EQ(kernel_rtl_raise_count(), 11);
}

TEST_F(KernelRtl, unwind_outside_the_main_stack_only_sets_the_head)
{
    const guest_addr tib = g.alloc(64), r1 = g.alloc(8);
    guest_cpu()->fs_base = tib;
    g.write32(tib, r1);
    g.write32(r1, 0xFFFFFFFF);
    g.write32(r1 + 4, 0x11000);
    guest_cpu()->eax = 0x4242;
    const uint32_t esp0 = guest_cpu()->esp;
    kernel_thunk_slot_fill(311, 312);
    guest_call_indirect(kernel_thunk_address(311), GUEST_CONV_STDCALL, {0x900, 0x11234, 0, 7});
    EXPECT_EQ(guest_cpu()->esp, esp0) << "the temporary record is gone";
    EXPECT_EQ(guest_cpu()->eax, 0x4242u) << "eax unchanged";
    EXPECT_EQ(guest_ld32(tib), 0x900u);
    EXPECT_EQ(guest_ld32(r1), 0xFFFFFFFFu) << "nothing unlinked";

    // With a record: its flags gain 2 (6 without a target frame).
    const guest_addr rec = g.alloc(16);
    g.write32(tib, 0);
    kernel_rtl_reset_for_test();
    xbox_RtlUnwind(0, 0, rec, 0);
    EXPECT_EQ(guest_ld32(rec + 4), 6u);
    EXPECT_EQ(guest_ld32(tib), 0u) << "target frame 0 leaves the head";
    xbox_RtlUnwind(0x1000, 0, rec, 0);
    EXPECT_EQ(guest_ld32(rec + 4), 6u);
    guest_cpu()->fs_base = 0x4000;
}

TEST_F(KernelRtl, formatting_exports)
{
    const guest_addr dst = g.alloc(128), fmt = g.alloc(32), list = g.alloc(16);
    g.write_string(fmt, "%d-%x");
    g.write_table32(list, {7, 255});
    EXPECT_EQ(call_ordinal(361, {dst, 4, fmt, 12, 255}, true), 3u);
    EXPECT_STREQ((const char*)guest_ptr(dst), "12-");
    EXPECT_EQ(call_ordinal(362, {dst, fmt, 12, 255}, true), 5u);
    EXPECT_STREQ((const char*)guest_ptr(dst), "12-ff");
    EXPECT_EQ(call_ordinal(363, {dst, 100, fmt, list}, true), 4u);
    EXPECT_STREQ((const char*)guest_ptr(dst), "7-ff");
    EXPECT_EQ(call_ordinal(364, {dst, fmt, list}, true), 4u);
    EXPECT_EQ(call_ordinal(364, {dst, fmt, 0}, true), 0u);
    EXPECT_EQ(call_ordinal(362, {0, fmt}, true), 0u);

    const guest_addr big = g.alloc(70001), out = g.alloc(70001);
    guest_fill(big, 'q', 70000);
    guest_fill(out, 0x55, 70001);
    EXPECT_EQ(call_ordinal(362, {out, big}, true), 65535u);
    EXPECT_EQ(guest_ld8(out + 65534), 'q');
    EXPECT_EQ(guest_ld8(out + 65535), 0);
    EXPECT_EQ(guest_ld8(out + 65536), 0x55);
}
