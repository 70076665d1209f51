// Scripted pad steps and the live input file, on the test clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <windows.h>

#include "tests/devices/pad_test_support.h"
#include "tests/kit/test_guest.h"

namespace {

class PadScript : public ::testing::Test {
protected:
    void SetUp() override { pad_test_clean(); }
    void TearDown() override
    {
        pad_test_clean();
        pad_set_clock_for_test(nullptr);
    }
    uint32_t base = 0;
    // Report of a pad at script time t (the first report starts the clock).
    std::array<uint8_t, 20> at(uint32_t t, uint32_t pad = 0)
    {
        if (base == 0)
            base = g_pad_test_now;
        g_pad_test_now = base + t;
        std::array<uint8_t, 20> r{};
        pad_report_build(pad, r.data(), 32);
        return r;
    }
    static int16_t word(const std::array<uint8_t, 20>& r, int off) { return int16_t(r[off] | (r[off + 1] << 8)); }
};

TEST_F(PadScript, TimedStepsTable)
{
    pad_test_env("RECOMP_PAD_SCRIPT", "500:start,1000:a+lleft:300 2000:P2-b, 3000:lleft+lright");
    StderrCapture cap;
    struct Check {
        uint32_t t;
        uint32_t pad;
        uint8_t byte2, a, b;
        int16_t lx;
    } checks[] = {
        {0, 0, 0, 0, 0, 0},      {499, 0, 0, 0, 0, 0},         {500, 0, 0x10, 0, 0, 0},      {649, 0, 0x10, 0, 0, 0},
        {650, 0, 0, 0, 0, 0},    {1000, 0, 0, 255, 0, -32767}, {1299, 0, 0, 255, 0, -32767}, {1300, 0, 0, 0, 0, 0},
        {2000, 1, 0, 0, 255, 0}, {2000, 0, 0, 0, 0, 0},        {2150, 1, 0, 0, 0, 0},        {3000, 0, 0, 0, 0, 32767},
    };
    for (const Check& c : checks) {
        const auto r = at(c.t, c.pad);
        EXPECT_EQ(r[2], c.byte2) << c.t;
        EXPECT_EQ(r[4], c.a) << c.t;
        EXPECT_EQ(r[5], c.b) << c.t;
        EXPECT_EQ(word(r, 12), c.lx) << c.t;
    }
    const std::string log = cap.take();
    EXPECT_NE(log.find("  PAD: script of 4 step(s)\n"), std::string::npos) << log;
    EXPECT_EQ(count_occurrences(log, "  PAD: t=500 ms step 0 (digital 0x10 analog 0x00)\n"), 1);
}

TEST_F(PadScript, ParseErrors)
{
    StderrCapture cap;
    pad_script_parse("100:jump");
    pad_script_parse("start:100");
    pad_script_parse("0x10:a:0x20");
    const std::string log = cap.take();
    EXPECT_NE(log.find("  PAD: unknown button \"jump\"\n"), std::string::npos);
    EXPECT_NE(log.find("  PAD: script entry without <ms>: at \"start:100\"\n"), std::string::npos);
    // The unknown name still leaves an empty step; the hexadecimal one runs 16-48 ms.
    EXPECT_EQ(at(0)[4], 0);
    EXPECT_EQ(at(16)[4], 255);
    EXPECT_EQ(at(47)[4], 255);
    EXPECT_EQ(at(48)[4], 0);
}

TEST_F(PadScript, LiveFileLines)
{
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    const std::string path = std::string(dir) + "zeph_pad_live_test.txt";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("a\r\n", f);
    fclose(f);
    pad_test_env("RECOMP_PAD_LIVE", path.c_str());
    StderrCapture cap;
    EXPECT_EQ(at(0)[4], 255); // a runs at once
    f = fopen(path.c_str(), "ab");
    fputs("b\nx", f); // "x" has no line end yet
    fclose(f);
    EXPECT_EQ(at(10)[5], 0); // within 50 ms of the last poll: not read yet
    EXPECT_EQ(at(60)[5], 0); // read now; b waits until a's start + 150 + 200
    EXPECT_EQ(at(149)[4], 255);
    EXPECT_EQ(at(150)[4], 0);
    EXPECT_EQ(at(350)[5], 255);
    EXPECT_EQ(at(499)[5], 255);
    EXPECT_EQ(at(500)[5], 0);
    EXPECT_EQ(at(1000)[6], 0); // the unfinished line stays in the buffer
    const std::string log = cap.take();
    EXPECT_NE(log.find("  PAD: live input from "), std::string::npos);
    EXPECT_NE(log.find("  PAD: live \"a\" at t=0 ms\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  PAD: live \"b\" at t=350 ms\n"), std::string::npos) << log;
    remove(path.c_str());
}

} // namespace
