// The mapping self-test: every check passes, the settings it changes come
// back, and a failing comparison prints the expected bytes.
#include <gtest/gtest.h>

#include <string>

#include "tests/devices/pad_test_support.h"
#include "tests/kit/test_guest.h"

namespace {

TEST(PadSelftest, AllChecksPassAndSettingsAreRestored)
{
    pad_test_clean();
    pad_test_env("RECOMP_PAD_MAP", "a=b");
    pad_test_env("RECOMP_PAD_DEADZONE", "1234");
    pad_map_config_load();
    pad_start_filter_enable(1);
    StderrCapture cap;
    EXPECT_EQ(pad_selftest(), 0);
    const std::string log = cap.take();
    EXPECT_EQ(log.find("  [PADTEST] begin (default layout, deadzone off, stick->dpad off)\n"), 0u);
    EXPECT_EQ(count_occurrences(log, " PASS  report=00 14 "), 10) << log;
    EXPECT_NE(log.find("  [PADTEST] dpad/start/back/clicks/B/X/RB pad 0 PASS  report=00 14 F9 00|00 FF FF 00 00 FF "
                       "00 00|00 00 00 00 00 00 00 00 \n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("  [PADTEST] done: ALL PASS (0 failing)\n"), std::string::npos);
    EXPECT_EQ(pad_map_config()->map[0], 1);
    EXPECT_EQ(pad_map_config()->deadzone_left, 1234);
    EXPECT_EQ(pad_map_config()->stick_dpad, 1);
    EXPECT_EQ(pad_start_filter_enabled(), 1);
    PadHostState s;
    EXPECT_NE(pad_host_poll(3, &s), 0u); // overrides cleared
    pad_test_clean();
    pad_set_clock_for_test(nullptr);
}

TEST(PadSelftest, FailingCheckPrintsExpected)
{
    uint8_t expected[20] = {0, 0x14};
    uint8_t report[20] = {0, 0x14, 1};
    StderrCapture cap;
    EXPECT_EQ(pad_selftest_check("x", 2, expected, report), 0);
    EXPECT_EQ(cap.take(),
              "  [PADTEST] x                            pad 2 FAIL  report=00 14 01 00|00 00 00 00 00 00 00 "
              "00|00 00 00 00 00 00 00 00  expected=00 14 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
              "00 00 \n");
}

} // namespace
