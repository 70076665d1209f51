// Host pad mapping: dead zones, triggers, the button map, stick to d-pad,
// simulated connections and the retry pacing of a missing host pad (this
// machine has none, so every real poll fails).
#include <gtest/gtest.h>

#include <string>

#include "tests/devices/pad_test_support.h"
#include "tests/kit/test_guest.h"

namespace {

class PadHost : public ::testing::Test {
protected:
    void SetUp() override { pad_test_clean(); }
    void TearDown() override
    {
        pad_test_clean();
        pad_set_clock_for_test(nullptr);
    }
    ConsolePadState convert(const PadHostState& s)
    {
        ConsolePadState out;
        pad_state_from_xinput(&s, &out);
        return out;
    }
};

TEST_F(PadHost, DeadZoneAndStickToDpad)
{
    struct Case {
        int16_t x, y;
        int16_t want_x, want_y;
        uint16_t buttons;
    } cases[] = {
        {5000, 5000, 0, 0, 0},
        {-32767, 0, -32767, 0, PAD_BTN_LEFT},
        {0, 32767, 0, 32767, PAD_BTN_UP},
        {0, -32768, 0, -32767, PAD_BTN_DOWN},
        {7849, 0, 0, 0, 0},
        {20000, 0, 15978, 0, 0}, // (20000 - 7849) / (32767 - 7849) of full deflection
        {30000, 30000, 23169, 23169, PAD_BTN_UP | PAD_BTN_RIGHT},
    };
    for (const Case& c : cases) {
        PadHostState s{};
        s.thumb_lx = c.x;
        s.thumb_ly = c.y;
        s.thumb_rx = 5000; // inside the right dead zone
        const ConsolePadState out = convert(s);
        EXPECT_EQ(out.stick[0], c.want_x) << c.x << "," << c.y;
        EXPECT_EQ(out.stick[1], c.want_y) << c.x << "," << c.y;
        EXPECT_EQ(out.buttons, c.buttons) << c.x << "," << c.y;
        EXPECT_EQ(out.stick[2], 0);
    }
}

TEST_F(PadHost, TriggersButtonsAndPacket)
{
    for (auto [raw, want] : {std::pair{29, 0}, {30, 30}, {200, 200}}) {
        PadHostState s{};
        s.left_trigger = uint8_t(raw);
        s.right_trigger = uint8_t(raw);
        const ConsolePadState out = convert(s);
        EXPECT_EQ(out.analog[6], want);
        EXPECT_EQ(out.analog[7], want);
    }
    PadHostState s{};
    s.packet = 77;
    s.buttons = 0xF3FF; // every button
    const ConsolePadState out = convert(s);
    EXPECT_EQ(out.packet, 77u);
    EXPECT_EQ(out.buttons, 0xFF);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out.analog[i], 255) << i;
}

TEST_F(PadHost, ButtonMapSwitch)
{
    struct Case {
        const char* map;
        uint16_t buttons;
        uint8_t lt;
        int want_index; // analog byte expected at 255 (or lt value), -1 none
        bool bad_line;
    } cases[] = {
        {"lb=white,rb=black", 0x0100, 0, 5, false},
        {"lb=white, rb=black", 0x0200, 0, 4, false},
        {"LT=None", 0, 200, -1, false},
        {"lb=start", 0x0100, 0, 4, true},
        {"a=b b", 0x1000, 0, 1, false},
        {"lt=a,x=a", 0x4000, 100, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        pad_test_clean();
        pad_test_env("RECOMP_PAD_MAP", c.map);
        StderrCapture cap;
        pad_map_config_load();
        EXPECT_EQ(cap.take().find("  [PAD] bad RECOMP_PAD_MAP entry ignored\n") != std::string::npos, c.bad_line);
        PadHostState s{};
        s.buttons = c.buttons;
        s.left_trigger = c.lt;
        const ConsolePadState out = convert(s);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(out.analog[i] != 0, i == c.want_index) << i;
    }
}

TEST_F(PadHost, DeadZoneSwitchClamps)
{
    for (auto [text, want] : {std::pair{"40000", 30000}, {"-5", 0}, {"100", 100}}) {
        pad_test_clean();
        pad_test_env("RECOMP_PAD_DEADZONE", text);
        pad_map_config_load();
        EXPECT_EQ(pad_map_config()->deadzone_left, want);
        EXPECT_EQ(pad_map_config()->deadzone_right, want);
    }
    // Dead zone 0 passes the axes through, even -32768.
    PadHostState s{};
    s.thumb_lx = -32768;
    s.thumb_ly = 3;
    pad_test_clean();
    pad_test_env("RECOMP_PAD_DEADZONE", "-5");
    const ConsolePadState out = convert(s);
    EXPECT_EQ(out.stick[0], -32768);
    EXPECT_EQ(out.stick[1], 3);
}

TEST_F(PadHost, SimulatedConnectionWindow)
{
    pad_test_env("RECOMP_PAD_FAKE", "1:2000-5000,7:0,2:100-x");
    pad_map_config_load();
    EXPECT_EQ(pad_map_config()->fake_count, 2);
    StderrCapture cap;
    EXPECT_FALSE(pad_host_connected(1)); // the reference tick is taken here
    g_pad_test_now += 2000;
    EXPECT_TRUE(pad_host_connected(1));
    ConsolePadState st;
    EXPECT_EQ(pad_state_get(1, &st), 0u);
    g_pad_test_now += 2999;
    EXPECT_TRUE(pad_host_connected(1));
    g_pad_test_now += 1;
    EXPECT_FALSE(pad_host_connected(1));
    EXPECT_FALSE(pad_host_connected(1));
    g_pad_test_now += 100;
    EXPECT_TRUE(pad_host_connected(2)); // no end: for ever
    const std::string log = cap.take();
    EXPECT_EQ(count_occurrences(log, "  [PAD] host pad 1 connected (simulated)\n"), 1);
    EXPECT_EQ(count_occurrences(log, "  [PAD] host pad 1 disconnected\n"), 1);
}

TEST_F(PadHost, MissingHostPadsFailCleanly)
{
    PadHostState s;
    EXPECT_EQ(pad_host_poll(0, &s), uint32_t(PAD_ERROR_NOT_CONNECTED));
    EXPECT_EQ(pad_host_poll(4, &s), uint32_t(PAD_ERROR_NOT_CONNECTED));
    EXPECT_EQ(pad_rumble_set(0, 1, 1), uint32_t(PAD_ERROR_NOT_CONNECTED));
    EXPECT_EQ(pad_rumble_set(5, 1, 1), uint32_t(PAD_ERROR_NOT_CONNECTED));
    ConsolePadState st;
    EXPECT_NE(pad_state_get(1, &st), 0u);
    EXPECT_NE(pad_state_get(0, &st), 0u);
    EXPECT_EQ(pad_state_get(9, &st), uint32_t(PAD_ERROR_NOT_CONNECTED));
    // With the key bindings on, console pad 0 exists without a host pad.
    pad_test_env("RECOMP_KEYBOARD", "1");
    key_state_set('X', 1);
    EXPECT_EQ(pad_state_get(0, &st), 0u);
    EXPECT_EQ(st.analog[1], 255);
    // Overrides merge with the keys on pad 0.
    PadHostState host{};
    host.buttons = 0x1000;
    host.thumb_lx = 30000;
    pad_host_override(0, &host);
    key_state_set('A', 1);
    EXPECT_EQ(pad_state_get(0, &st), 0u);
    EXPECT_EQ(st.analog[0], 255);
    EXPECT_EQ(st.analog[1], 255);
    EXPECT_EQ(st.stick[0], -32767);
}

} // namespace
