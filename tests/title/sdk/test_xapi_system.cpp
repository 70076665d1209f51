// The system library's small services over the kernel replacement:
// formatting within the caller's buffer, strings, memory and time.
#include "tests/title/sdk/test_xapi_fixture.h"

using XapiSystem = XapiFixture;

TEST_F(XapiSystem, format_message_stays_inside_the_callers_buffer)
{
    const guest_addr out = sdk_heap_alloc(1100, true);
    // One conversion yields at most 511 characters: three make a long result.
    const std::string long_text(500, 'x');
    static const struct {
        guest_addr dst; // 0: the heap buffer
        uint32_t bound; // bytes the result may take, zero included
    } cases[] = {{0, 1024}, {0x6780C0, 256}, {0x677FC0, 256}, {0x6780C0 + 200, 56}};
    for (const auto& k : cases) {
        const guest_addr dst = k.dst ? k.dst : out;
        guest_fill(dst, 0xEE, k.bound + 8);
        const uint32_t n =
            call(gfn::sdk_xapi_format_message,
                 {dst, text("%s%s%s!"), text(long_text), text(long_text), text(long_text)}, GUEST_CONV_CDECL);
        EXPECT_EQ(n, k.bound - 1) << std::hex << dst;
        EXPECT_EQ(guest_ld8(dst + k.bound - 1), 0u) << std::hex << dst;
        EXPECT_EQ(guest_ld8(dst + k.bound), 0xEEu) << "past the buffer at " << std::hex << dst;
    }
    EXPECT_EQ(
        call(gfn::sdk_xapi_format_message, {out, text("%s %d of %u"), text("file"), (uint32_t)-3, 7}, GUEST_CONV_CDECL),
        12u);
    EXPECT_EQ(read_text(out), "file -3 of 7");
}

TEST_F(XapiSystem, strings)
{
    const guest_addr buf = sdk_heap_alloc(64, true);
    EXPECT_EQ(call(gfn::sdk_xapi_string_length, {text("media")}), 5u);
    EXPECT_EQ(call(gfn::sdk_xapi_string_length, {0}), 0u);
    EXPECT_EQ(call(gfn::sdk_xapi_string_copy, {buf, text("D:\\media")}), buf);
    EXPECT_EQ(call(gfn::sdk_xapi_string_append, {buf, text("\\a.bin")}), buf);
    EXPECT_EQ(read_text(buf), "D:\\media\\a.bin");
    EXPECT_EQ(call(gfn::sdk_xapi_copy_string, {buf, text("")}), buf);
    EXPECT_EQ(read_text(buf), "");
    static const struct {
        const char *a, *b;
        int sign;
    } cmp[] = {{"Save", "sAVE", 0}, {"abc", "abd", -1}, {"abd", "ABC", 1}, {"ab", "abc", -1}, {"", "", 0}};
    for (const auto& k : cmp) {
        const int32_t r = (int32_t)call(gfn::sdk_xapi_lstrcmpi, {text(k.a), text(k.b)});
        EXPECT_EQ((r > 0) - (r < 0), k.sign) << k.a << " / " << k.b;
    }
}

TEST_F(XapiSystem, memory_blocks_are_zeroed_when_asked_and_freed)
{
    const guest_addr local = call(gfn::sdk_xapi_local_alloc, {0x40, 256});
    ASSERT_NE(local, 0u);
    uint32_t nonzero = 0;
    for (uint32_t i = 0; i < 256; i++)
        nonzero += guest_ld8(local + i) != 0;
    EXPECT_EQ(nonzero, 0u);
    EXPECT_EQ(call(gfn::sdk_xapi_local_free, {local}), 0u);
    const uint32_t heap = call(gfn::sdk_xapi_heap_create, {0, 0x1000, 0});
    ASSERT_NE(heap, 0u);
    const guest_addr a = call(gfn::sdk_xapi_heap_alloc, {heap, 8, 100});
    const guest_addr b = call(gfn::sdk_xapi_heap_alloc, {heap, 0, 100});
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_TRUE(a + 100 <= b || b + 100 <= a);
    const guest_addr physical = call(gfn::sdk_xapi_physical_alloc, {0x2000, 0xFFFFFFFF, 0x1000, 4});
    ASSERT_NE(physical, 0u);
    EXPECT_EQ(physical % 0x1000, 0u);
    call(gfn::sdk_xapi_physical_free, {physical});
    // A block of the graphics library's contiguous allocator goes back the same way.
    const guest_addr vertices = sdk_contiguous_alloc(100, 0x80);
    ASSERT_NE(vertices, 0u);
    call(gfn::sdk_xapi_physical_free, {vertices});
}

TEST_F(XapiSystem, clocks_and_settings)
{
    const guest_addr t = sdk_heap_alloc(16, true);
    EXPECT_EQ(call(gfn::sdk_xapi_query_performance_frequency, {t}), 1u);
    EXPECT_GT(guest_ld64(t), 0u);
    EXPECT_EQ(call(gfn::sdk_xapi_query_performance_counter, {t}), 1u);
    const uint64_t first = guest_ld64(t);
    Sleep(2);
    call(gfn::sdk_xapi_query_performance_counter, {t});
    EXPECT_GT(guest_ld64(t), first);
    call(gfn::sdk_xapi_get_tick_count, {});
    call(gfn::sdk_xapi_get_system_time, {t});
    EXPECT_GE(guest_ld16(t), 2024u);
    EXPECT_GE(guest_ld16(t + 2), 1u);
    EXPECT_LE(guest_ld16(t + 2), 12u);
    EXPECT_LE(guest_ld16(t + 8), 23u);
    // Stereo (0) on this machine; the title only tests the low half.
    EXPECT_EQ(call(gfn::sdk_xapi_get_audio_setting, {}) & 0xFFFF, 0u);
    // Launching another image is refused; the call returns.
    EXPECT_EQ(call(gfn::sdk_xapi_launch_dashboard, {text("D:\\other.xbe"), sdk_heap_alloc(768, true)}),
              (uint32_t)XAPI_ERROR_NOT_SUPPORTED);
}

// Run alone by the test below in a second process: asks for the dashboard,
// which ends the process with 0; coming back is a failure (exit code 1).
TEST_F(XapiSystem, dashboard_child)
{
    char flag[8];
    if (!GetEnvironmentVariableA("XAPI_DASHBOARD_CHILD", flag, sizeof flag))
        GTEST_SKIP() << "run by the test below";
    call(gfn::sdk_xapi_launch_dashboard, {0, sdk_heap_alloc(768, true)});
    ADD_FAILURE() << "the dashboard launch came back";
}

TEST_F(XapiSystem, the_dashboard_launch_ends_the_process)
{
    EXPECT_EQ(run_child("XapiSystem.dashboard_child", "XAPI_DASHBOARD_CHILD", "1"), 0u);
}
