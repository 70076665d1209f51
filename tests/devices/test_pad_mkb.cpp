// Mouse-and-keyboard mode: key stick, mouse stick through the response
// curve, buttons, the F9 capture toggle and the options.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/devices/pad_test_support.h"
#include "tests/kit/test_guest.h"

namespace {

class PadMkb : public ::testing::Test {
protected:
    void SetUp() override
    {
        pad_test_clean();
        mkb_set_for_test(1);
    }
    void TearDown() override
    {
        pad_test_clean();
        pad_set_clock_for_test(nullptr);
    }
    ConsolePadState merged(int* result = nullptr)
    {
        ConsolePadState st{};
        const int r = mkb_pad_merge(0, &st);
        if (result)
            *result = r;
        return st;
    }
};

TEST_F(PadMkb, KeyStickAndMouseStick)
{
    mkb_key('D', 1, 1);
    ConsolePadState st = merged();
    EXPECT_EQ(st.stick[0], 32767);
    EXPECT_EQ(st.stick[1], 0);
    mkb_key('W', 1, 1);
    st = merged();
    EXPECT_EQ(st.stick[0], 22978);
    EXPECT_EQ(st.stick[1], 22978);
    mkb_key('D', 0, 0);
    mkb_key('W', 0, 0);

    mkb_mouse_motion(4, 0);
    st = merged();
    EXPECT_EQ(st.stick[2], 19332);
    EXPECT_EQ(st.stick[3], 0);
    int r = -1;
    st = merged(&r); // motion was taken: nothing left
    EXPECT_EQ(r, 0);
    mkb_mouse_motion(0, -8); // mouse up: stick up
    st = merged();
    EXPECT_EQ(st.stick[3], 32767);
    mkb_options()->swap_sticks = 1;
    mkb_mouse_motion(-8, 0);
    st = merged();
    EXPECT_EQ(st.stick[0], -32767);
    EXPECT_EQ(st.stick[2], 0);
}

TEST_F(PadMkb, ButtonsAndCapture)
{
    mkb_mouse_buttons(2, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(merged().analog[6], 255);
    mkb_mouse_buttons(0, 2);
    int r = -1;
    EXPECT_EQ(merged(&r).analog[6], 0);
    EXPECT_EQ(r, 0);
    mkb_key(0x1B, 1, 1);
    mkb_mouse_wheel(-1);
    ConsolePadState st = merged(&r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(st.buttons, PAD_BTN_START);
    EXPECT_EQ(st.analog[3], 255);
    EXPECT_EQ(merged().analog[3], 0); // the notch was taken

    StderrCapture cap;
    mkb_key(0x78, 1, 1);
    mkb_key(0x78, 1, 1); // auto-repeat while held: no toggle
    EXPECT_EQ(merged(&r).buttons, 0);
    EXPECT_EQ(r, 0);
    mkb_key(0x78, 0, 0);
    mkb_key(0x78, 1, 1);
    EXPECT_EQ(merged().buttons, PAD_BTN_START);
    EXPECT_EQ(cap.take(), "  [MKB] released (F9)\n  [MKB] captured\n");
}

TEST_F(PadMkb, OptionsAndIniFile)
{
    EXPECT_EQ(mkb_set_option("sens", "150"), 1);
    EXPECT_EQ(mkb_options()->sens, 1.0);
    EXPECT_EQ(mkb_set_option("sens", "0x2"), 1);
    EXPECT_EQ(mkb_options()->sens, 2.0);
    EXPECT_EQ(mkb_set_option("full", "1000"), 1);
    EXPECT_EQ(mkb_options()->full, 8);
    EXPECT_EQ(mkb_set_option("speed", "1"), 0);

    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    const std::string path = std::string(dir) + "zeph_mkb_test.ini";
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("  dz = 0.25 trailing\nnoequals\nfull=\n\tacc\t=2\nsens=150\n", f);
    fclose(f);
    pad_test_env("RECOMP_MKB_INI", path.c_str());
    pad_test_env("RECOMP_MKB_SENS", "3");
    mkb_set_for_test(1);
    mkb_load_ini();
    EXPECT_EQ(mkb_options()->dz, 0.25);
    EXPECT_EQ(mkb_options()->acc, 2.0);
    EXPECT_EQ(mkb_options()->full, 8);
    EXPECT_EQ(mkb_options()->sens, 3.0);
    remove(path.c_str());
}

TEST_F(PadMkb, OffModeAndPadStateMerge)
{
    mkb_set_for_test(0); // RECOMP_MKB unset: off
    ConsolePadState st{};
    EXPECT_EQ(mkb_pad_merge(0, &st), 0);
    EXPECT_EQ(mkb_enabled(), 0);
    EXPECT_NE(pad_state_get(0, &st), 0u); // no host pad, no keys, no mode
    mkb_set_for_test(1);
    EXPECT_EQ(mkb_pad_merge(1, &st), 0);
    mkb_key('E', 1, 1);
    EXPECT_EQ(pad_state_get(0, &st), 0u);
    EXPECT_EQ(st.analog[1], 255);
}

} // namespace
