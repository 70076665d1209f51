// Report lines: the exact text of a line, long lines kept whole, levels that
// skip formatting, and lines of four threads that never run into each other.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/mlog.h"
#include "tests/kit/test_guest.h"

MLOG_MODULE("[TEST] ");
MLOG_MODULE_NAMED(mlog_indented, "  [OTHER] ");

class Mlog : public ::testing::Test {
protected:
    void TearDown() override { mlog_set_level(MLOG_TRACE); }
};

TEST_F(Mlog, LineTextIsPrefixMessageAndNewline)
{
    StderrCapture err;
    LOG_INFO("value %d of %s", 7, "seven");
    MLOG(mlog_indented, MLOG_WARN, "second %08X", 0xABCu);
    MLOG(mlog_untagged, MLOG_INFO, "    plain");
    LOG_ERROR("two\n  lines");
    EXPECT_EQ(err.take(), "[TEST] value 7 of seven\n  [OTHER] second 00000ABC\n    plain\n[TEST] two\n  lines\n");
}

TEST_F(Mlog, LongLinesAreWrittenWhole)
{
    for (size_t n : {1000u, 1013u, 1014u, 1015u, 1016u, 5000u}) {
        const std::string body(n, 'x');
        StderrCapture err;
        LOG_INFO("%s|", body.c_str());
        EXPECT_EQ(err.take(), "[TEST] " + body + "|\n") << n;
    }
}

TEST_F(Mlog, LineFromPiecesIsOneLineAndCutAtItsSize)
{
    MlogLine line{};
    mlog_line_add(&line, "list:");
    for (int i = 0; i < 3; i++)
        mlog_line_add(&line, " %02d", i);
    StderrCapture err;
    LOG_INFO("%s", line.text);
    EXPECT_EQ(err.take(), "[TEST] list: 00 01 02\n");

    MlogLine full{};
    const std::string chunk(100, 'y');
    for (int i = 0; i < 12; i++)
        mlog_line_add(&full, "%s", chunk.c_str());
    EXPECT_EQ(full.used, sizeof full.text - 1);
    EXPECT_EQ(std::string(full.text), std::string(sizeof full.text - 1, 'y'));
    mlog_line_add(&full, "more");
    EXPECT_EQ(full.used, sizeof full.text - 1);
}

static int mlog_arg_evaluations = 0;
static int mlog_counted_arg()
{
    mlog_arg_evaluations++;
    return 1;
}

TEST_F(Mlog, LinesAboveTheLevelAreNeitherFormattedNorWritten)
{
    static const struct {
        int32_t level;
        const char* expected;
        int evaluations;
    } cases[] = {
        {MLOG_TRACE, "[TEST] e1\n[TEST] w1\n[TEST] i1\n[TEST] d1\n[TEST] t1\n", 5},
        {MLOG_INFO, "[TEST] e1\n[TEST] w1\n[TEST] i1\n", 3},
        {MLOG_ERROR, "[TEST] e1\n", 1},
        {-3, "[TEST] e1\n", 1},                                            // clamped to errors
        {9, "[TEST] e1\n[TEST] w1\n[TEST] i1\n[TEST] d1\n[TEST] t1\n", 5}, // clamped to traces
    };
    for (const auto& c : cases) {
        mlog_set_level(c.level);
        mlog_arg_evaluations = 0;
        StderrCapture err;
        LOG_ERROR("e%d", mlog_counted_arg());
        LOG_WARN("w%d", mlog_counted_arg());
        LOG_INFO("i%d", mlog_counted_arg());
        LOG_DEBUG("d%d", mlog_counted_arg());
        LOG_TRACE("t%d", mlog_counted_arg());
        EXPECT_EQ(err.take(), c.expected) << c.level;
        EXPECT_EQ(mlog_arg_evaluations, c.evaluations) << c.level;
    }
}

TEST_F(Mlog, LinesOfFourThreadsStayWhole)
{
    enum {
        THREADS = 4,
        LINES = 3000
    };
    const std::string pad(200, '-');
    std::atomic<int> ready{0};
    StderrCapture err;
    auto writer = [&](char who) {
        ready++;
        while (ready.load() < THREADS)
            std::this_thread::yield(); // start together
        for (int i = 0; i < LINES; i++)
            LOG_INFO("%c%d %s %c%d", who, i, pad.c_str(), who, i);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++)
        threads.emplace_back(writer, (char)('a' + t));
    for (std::thread& t : threads)
        t.join();
    std::istringstream lines(err.take());
    std::set<std::string> seen;
    std::string line;
    while (std::getline(lines, line)) {
        const size_t sp = line.find(' ', 7);
        ASSERT_NE(sp, std::string::npos) << line;
        const std::string id = line.substr(7, sp - 7);
        ASSERT_EQ(line, "[TEST] " + id + " " + pad + " " + id);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), (size_t)THREADS * LINES);
}
