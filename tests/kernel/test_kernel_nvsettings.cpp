// Non-volatile settings and the small executive exports.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "runtime/core/core_services.h"
#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/hal/kernel_nvsettings.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "tests/kit/test_guest.h"
#include "tests/kernel/kernel_test_util.h"

static NvsHostZone zone(const char16_t* standard, const char16_t* daylight)
{
    NvsHostZone z = {};
    z.bias = -60;
    z.standard_bias = 0;
    z.daylight_bias = -60;
    const uint16_t sd[4] = {10, 5, 0, 3}, dd[4] = {3, 5, 0, 2};
    memcpy(z.standard_date, sd, 8);
    memcpy(z.daylight_date, dd, 8);
    for (int i = 0; standard[i] && i < 31; i++)
        z.standard_name[i] = standard[i];
    for (int i = 0; daylight[i] && i < 31; i++)
        z.daylight_name[i] = daylight[i];
    return z;
}

class KernelNv : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", "0");
        kernel_thunk_reset_for_test();
        const NvsHostZone z = zone(u"Central European Standard Time", u"CE");
        kernel_nvs_set_zone_for_test(&z);
        core_services = CoreServices{.kernel_lookup = kernel_thunk_lookup};
    }
    void TearDown() override
    {
        kernel_nvs_set_zone_for_test(nullptr);
        kernel_thunk_reset_for_test();
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", nullptr);
    }
    static uint32_t call_ordinal(uint32_t ordinal, const std::vector<uint32_t>& args)
    {
        return kernel_test_call_ordinal(ordinal, args);
    }
    TestGuest g;
};

TEST_F(KernelNv, names_from_the_host_zone)
{
    static const struct {
        const char16_t* name;
        char expect[4];
    } cases[] = {
        {u"ABCDEFGHIJKLMNOPQRSTU", {'A', 'B', 'C', 'D'}},
        {u"CE", {'C', 'E', 0, 0}},
        {u"\u00e9t\u00e9", {'?', 't', '?', 0}},
        {u"A\tB", {'A', '?', 'B', 0}},
    };
    for (const auto& c : cases) {
        const NvsHostZone h = zone(c.name, u"");
        NvsTimeZone z;
        kernel_nvs_snapshot_from(&h, &z);
        EXPECT_EQ(memcmp(z.standard_name, c.expect, 4), 0) << std::string(z.standard_name, 4);
        EXPECT_EQ(memcmp(z.daylight_name, "\0\0\0\0", 4), 0);
    }
}

TEST_F(KernelNv, query_and_save)
{
    const guest_addr type = g.alloc(4), buf = g.alloc(128), len = g.alloc(4);
    static const struct {
        uint32_t index, type, value;
    } cases[] = {{0, 4, (uint32_t)-60},
                 {1, 3, 0x746E6543},
                 {2, 3, 0x4543},
                 {3, 4, 0x0300050A},
                 {6, 4, (uint32_t)-60},
                 {7, 4, 1},
                 {8, 4, 3},
                 {17, 4, 0},
                 {18, 4, 1}};
    for (const auto& c : cases) {
        g.write32(buf, 0xAAAAAAAA);
        EXPECT_EQ(call_ordinal(24, {c.index, type, buf, 4, len}), 0u);
        EXPECT_EQ(guest_ld32(buf), c.value) << c.index;
        EXPECT_EQ(guest_ld32(type), c.type) << c.index;
        EXPECT_EQ(guest_ld32(len), 4u);
    }
    // Too short: untouched.
    guest_fill(buf, 0xAA, 128);
    g.write32(type, 9);
    EXPECT_EQ(call_ordinal(24, {0, type, buf, 2, len}), 0u);
    EXPECT_EQ(guest_ld32(buf), 0xAAAAAAAAu);
    EXPECT_EQ(guest_ld32(type), 9u);
    // The block: type and length first, then the size test.
    EXPECT_EQ(call_ordinal(24, {255, type, buf, 64, len}), KSTATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(guest_ld32(type), 3u);
    EXPECT_EQ(guest_ld32(len), 96u);
    EXPECT_EQ(call_ordinal(24, {255, type, buf, 100, len}), 0u);
    EXPECT_EQ(guest_ld32(buf + 4), (uint32_t)-60);
    EXPECT_EQ(guest_ld32(buf + 48), 1u);
    EXPECT_EQ(guest_ld32(buf + 52), 3u);
    EXPECT_EQ(guest_ld32(buf + 92), 1u);
    EXPECT_EQ(guest_ld32(buf + 96), 0u) << "rest of the buffer zeroed";
    EXPECT_EQ(guest_ld8(buf + 100), 0xAA);
    // Unknown index.
    guest_fill(buf, 0xAA, 16);
    StderrCapture err;
    EXPECT_EQ(call_ordinal(24, {11, type, buf, 16, len}), 0u);
    EXPECT_EQ(guest_ld64(buf) | guest_ld64(buf + 8), 0u);
    EXPECT_EQ(guest_ld32(type), 4u);
    EXPECT_EQ(guest_ld32(len), 16u);
    EXPECT_EQ(call_ordinal(24, {0, type, 0, 4, len}), KSTATUS_INVALID_PARAMETER);
    // Saving is accepted and changes nothing.
    g.write32(buf, 123);
    EXPECT_EQ(call_ordinal(29, {0, 4, buf, 4}), 0u);
    EXPECT_EQ(call_ordinal(24, {0, type, buf, 4, len}), 0u);
    EXPECT_EQ(guest_ld32(buf), (uint32_t)-60);
    const std::string out = err.take();
    EXPECT_EQ(count_occurrences(out, " WARN  [XBOX  ] ExQueryNonVolatileSetting: unhandled index 0x0B\n"), 1);
    EXPECT_EQ(count_occurrences(out, "ExSaveNonVolatileSetting: index=0x00 len=4 (ignored - read-only on PC)\n"), 1);
}

TEST_F(KernelNv, interlocked_64_and_lists)
{
    const guest_addr v = g.alloc(16, 8);
    for (guest_addr a : {v, v + 4}) { // aligned and not
        guest_st64(a, 0xFFFFFFFFull);
        EXPECT_EQ(call_ordinal(19, {a, 1, 0}), 0xFFFFFFFFu);
        EXPECT_EQ(guest_cpu()->edx, 0u);
        EXPECT_EQ(guest_ld64(a), 0x100000000ull);
        EXPECT_EQ(call_ordinal(20, {a, (uint32_t)-2}), 0u);
        EXPECT_EQ(guest_ld64(a), 0xFFFFFFFEull);
        EXPECT_EQ(call_ordinal(21, {a, 5, 6, 0xFFFFFFFE}), 0xFFFFFFFEu);
        EXPECT_EQ(guest_ld64(a), 0x600000005ull);
        EXPECT_EQ(call_ordinal(21, {a, 1, 1, 0x5}), 5u);
        EXPECT_EQ(guest_cpu()->edx, 6u);
        EXPECT_EQ(guest_ld64(a), 0x600000005ull) << "comparand is zero-extended";
    }
    EXPECT_EQ(call_ordinal(19, {0, 1, 0}), 0u);

    const guest_addr head = g.alloc(8), e1 = g.alloc(8), e2 = g.alloc(8), e3 = g.alloc(8);
    g.write32(head, head);
    g.write32(head + 4, head);
    EXPECT_EQ(call_ordinal(34, {head}), 0u) << "empty";
    EXPECT_EQ(guest_ld32(head), head);
    EXPECT_EQ(call_ordinal(32, {e1, head}), head);
    EXPECT_EQ(call_ordinal(32, {e2, head}), e1);
    EXPECT_EQ(call_ordinal(33, {e3, head}), e1) << "old last";
    EXPECT_EQ(guest_ld32(e1), e3);
    EXPECT_EQ(call_ordinal(34, {head}), e2);
    EXPECT_EQ(guest_ld32(head), e1);
    EXPECT_EQ(guest_ld32(e1 + 4), head);
    EXPECT_EQ(call_ordinal(32, {e1, 0}), 0u);
}

TEST_F(KernelNv, small_exports)
{
    EXPECT_EQ(call_ordinal(35, {}), 16u);
    EXPECT_EQ(call_ordinal(37, {99}), 0u);
    EXPECT_EQ(call_ordinal(35, {}), 99u);
    const guest_addr b = g.alloc(32);
    guest_fill(b, 0x11, 32);
    EXPECT_EQ(call_ordinal(44, {0x1234, b}), 0x1234u);
    EXPECT_EQ(guest_ld8(b), 0x34);
    EXPECT_EQ(guest_ld8(b + 1), 0x11);
    call_ordinal(18, {b});
    EXPECT_EQ(guest_ld32(b + 20), 0u);
    EXPECT_EQ(guest_ld8(b + 24), 0x11);
    static const struct {
        uint32_t ordinal;
        int nargs;
    } zero[] = {{36, 0},  {47, 2},  {56, 0},  {88, 0}, {178, 3}, {266, 5},
                {297, 2}, {319, 3}, {365, 0}, {38, 1}, {39, 2},  {48, 1}};
    for (const auto& z : zero) {
        guest_cpu()->eax = 5;
        switch (z.nargs) {
        case 0:
            EXPECT_EQ(call_ordinal(z.ordinal, {}), 0u);
            break;
        case 1:
            EXPECT_EQ(call_ordinal(z.ordinal, {1}), 0u);
            break;
        case 2:
            EXPECT_EQ(call_ordinal(z.ordinal, {1, 2}), 0u);
            break;
        case 3:
            EXPECT_EQ(call_ordinal(z.ordinal, {1, 2, 3}), 0u);
            break;
        default:
            EXPECT_EQ(call_ordinal(z.ordinal, {1, 2, 3, 4, 5}), 0u);
            break;
        }
    }
    // Pulse: an index outside 1-16383 returns at once; a host event is pulsed.
    EXPECT_EQ(call_ordinal(205, {0x48000000, 0}), 0u);
    HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(call_ordinal(205, {(uint32_t)(uintptr_t)ev, 0}), 0u);
    EXPECT_EQ(WaitForSingleObject(ev, 0), (DWORD)WAIT_TIMEOUT) << "pulsed, not left set";
    CloseHandle(ev);
}
