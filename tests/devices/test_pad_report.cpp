// The 20-byte input report: layout, keyboard bindings, synthetic presses, the
// START filter and the overlay blanking.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "tests/devices/pad_test_support.h"
#include "tests/kit/test_guest.h"

namespace {

using Report = std::array<uint8_t, 20>;

Report build(uint32_t pad)
{
    Report r{};
    EXPECT_EQ(pad_report_build(pad, r.data(), 32), 20u);
    return r;
}

Report rest()
{
    Report r{};
    r[1] = 0x14;
    return r;
}

class PadReport : public ::testing::Test {
protected:
    void SetUp() override { pad_test_clean(); }
    void TearDown() override
    {
        pad_test_clean();
        pad_set_clock_for_test(nullptr);
    }
};

TEST_F(PadReport, AtRestWithoutPadOrKeys)
{
    EXPECT_EQ(build(0), rest());
    EXPECT_EQ(build(1), rest());
    pad_test_env("RECOMP_KEYBOARD", "1");
    EXPECT_EQ(build(0), rest());
    uint8_t small[19];
    EXPECT_EQ(pad_report_fill(0, small, sizeof small), 0u);
}

TEST_F(PadReport, HostStateLayout)
{
    pad_test_env("RECOMP_PAD_DEADZONE", "0");
    PadHostState s{};
    s.buttons = 0x1000 | 0x0001 | 0x0080; // A, d-pad up, right stick click
    s.left_trigger = 200;
    s.thumb_lx = -2;
    s.thumb_ry = 0x1234;
    pad_host_override(2, &s);
    const Report r = build(2);
    const Report want = {0x00, 0x14, 0x81, 0x00, 0xFF, 0, 0, 0, 0, 0, 200, 0, 0xFE, 0xFF, 0, 0, 0, 0, 0x34, 0x12};
    EXPECT_EQ(r, want);
}

TEST_F(PadReport, KeyboardBindings)
{
    pad_test_env("RECOMP_KEYBOARD", "1");
    key_state_set('Z', 1);
    key_state_set('W', 1);
    key_state_set('D', 1);
    key_state_set(0x0D, 1);
    Report r = build(0);
    EXPECT_EQ(r[2], 0x10);
    EXPECT_EQ(r[4], 0xFF);
    EXPECT_EQ(r[12], 0xFF);
    EXPECT_EQ(r[13], 0x7F);
    EXPECT_EQ(r[14], 0xFF);
    EXPECT_EQ(r[15], 0x7F);
    key_state_set('S', 1); // opposite of W
    r = build(0);
    EXPECT_EQ(r[14], 0);
    EXPECT_EQ(r[15], 0);
    // Losing the focus releases everything without key-up messages.
    keys_clear_all();
    EXPECT_EQ(build(0), rest());
    // Keyboard off: pad 0 exists only with a host pad.
    pad_test_env("RECOMP_KEYBOARD", "0");
    key_state_set('Z', 1);
    EXPECT_EQ(build(0), rest());
}

uint32_t lookup_unbind_lstick_up(uint32_t action, uint32_t which, uint32_t fallback)
{
    return action == 16 ? 0 : action == 8 && which == 1 ? 'P' : fallback;
}

TEST_F(PadReport, BindingLookupAndKeyHelpers)
{
    pad_test_env("RECOMP_KEYBOARD", "1");
    keys_set_lookup(lookup_unbind_lstick_up);
    key_state_set('W', 1);
    key_state_set(0x68, 1);
    key_state_set('P', 1);
    Report r = build(0);
    EXPECT_EQ(r[14], 0);
    EXPECT_EQ(r[4], 0xFF); // A through its alternate key

    key_state_set(300, 1);
    EXPECT_EQ(key_state_get(300), 0);
    int down = -1;
    struct MouseCase {
        uint32_t msg;
        uint64_t wparam;
        uint32_t vk;
        int down;
    } cases[] = {{0x201, 0, 1, 1},        {0x202, 0, 1, 0},        {0x204, 0, 2, 1},       {0x208, 0, 4, 0},
                 {0x20B, 1u << 16, 5, 1}, {0x20C, 2u << 16, 6, 0}, {0x20B, 3u << 16, 0, 1}};
    for (const MouseCase& c : cases) {
        EXPECT_EQ(key_mouse_button_vk(c.msg, c.wparam, &down), c.vk);
        EXPECT_EQ(down, c.down);
    }
    EXPECT_EQ(key_mouse_button_vk(0x100, 0, &down), 0u);
    EXPECT_EQ(key_sided_vk(0x10, 0x36u << 16), 0xA1u);
    EXPECT_EQ(key_sided_vk(0x10, 0x2Au << 16), 0xA0u);
    EXPECT_EQ(key_sided_vk(0x11, 1u << 24), 0xA3u);
    EXPECT_EQ(key_sided_vk(0x12, 0), 0xA4u);
    EXPECT_EQ(key_sided_vk('A', 1u << 24), 0u);
}

TEST_F(PadReport, SyntheticPressTable)
{
    struct Case {
        const char* value;
        uint32_t offset; // ms after the first report
        uint8_t byte2;
    } cases[] = {
        {"0x10,1000", 100, 0x10},      {"0x10,1000", 260, 0x00},      {"0x10,1000", 1100, 0x10},
        {"0x10,1000,2000", 240, 0x10}, {"0x10,1000,2000", 260, 0x00}, {"0", 0, 0x00},
        {"0x110", 10, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " at " + std::to_string(c.offset));
        pad_test_clean();
        pad_test_env("RECOMP_PAD_PRESS", c.value);
        StderrCapture cap;
        build(1); // parses and starts the clock
        const std::string log = cap.take();
        EXPECT_EQ(log.find("synthesising") != std::string::npos, std::string(c.value) != "0");
        g_pad_test_now += c.offset;
        EXPECT_EQ(build(0)[2], c.byte2);
        EXPECT_EQ(build(1)[2], 0);
    }
}

// START filter over time: each step sets the clock and the keys, then checks
// whether the title sees START.
TEST_F(PadReport, StartFilterTimeline)
{
    struct Step {
        uint32_t t;
        bool start, back;
        bool title_start;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"tap 30 ms becomes 60 ms after release",
         {{0, true, false, false},
          {30, false, false, true},
          {60, false, false, true},
          {89, false, false, true},
          {90, false, false, false},
          {100, false, false, false}}},
        {"hold 500 ms passes from 80 ms",
         {{0, true, false, false},
          {79, true, false, false},
          {80, true, false, true},
          {500, true, false, true},
          {504, false, false, false}}},
        {"BACK then START, BACK released first",
         {{0, false, true, false},
          {10, true, true, false},
          {20, true, false, false},
          {200, true, false, false},
          {300, false, false, false},
          {310, true, false, false},
          {400, true, false, true}}},
    };
    pad_test_env("RECOMP_KEYBOARD", "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pad_test_clean();
        pad_test_env("RECOMP_KEYBOARD", "1");
        pad_start_filter_enable(1);
        const uint32_t base = g_pad_test_now;
        for (const Step& s : c.steps) {
            g_pad_test_now = base + s.t;
            key_state_set(0x0D, s.start);
            key_state_set(0x08, s.back);
            const Report r = build(0);
            EXPECT_EQ((r[2] & 0x10) != 0, s.title_start) << "t=" << s.t;
            EXPECT_EQ((r[2] & 0x20) != 0, s.back) << "t=" << s.t;
        }
    }
}

TEST_F(PadReport, OverlayBlanksEveryPad)
{
    pad_test_env("RECOMP_KEYBOARD", "1");
    pad_start_filter_enable(1);
    PadHostState s{};
    s.buttons = 0x2000;
    pad_host_override(1, &s);
    key_state_set(0x0D, 1);
    key_state_set('Z', 1);
    pad_overlay_set_open(1);
    EXPECT_EQ(build(0), rest());
    EXPECT_EQ(build(1), rest());
    EXPECT_EQ(pad_start_filter_state(), 3); // START held: hidden until released
    pad_overlay_set_open(0);
    g_pad_test_now += 500;
    EXPECT_EQ(build(0)[2] & 0x10, 0);
    key_state_set(0x0D, 0);
    build(0);
    EXPECT_EQ(pad_start_filter_state(), 0);
}

TEST_F(PadReport, DebugLinesAreRateLimited)
{
    pad_test_env("RECOMP_PAD_DEBUG", "1");
    pad_test_env("RECOMP_KEYBOARD", "1");
    StderrCapture cap;
    build(0);
    key_state_set('Z', 1);
    g_pad_test_now += 50;
    build(0); // changed, but within 100 ms
    g_pad_test_now += 60;
    build(0);
    const std::string log = cap.take();
    EXPECT_EQ(count_occurrences(log, "  [PAD1] #"), 2) << log;
    EXPECT_NE(
        log.find("  [PAD1] #3 report=00 14 00 00 | FF 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00  btn=00 A255 "),
        std::string::npos)
        << log;
}

} // namespace
