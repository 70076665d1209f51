// Kernel log lines, level filtering, the log file switch, the start banner's
// counts, and starting and stopping the kernel replacement twice.
#include <gtest/gtest.h>

#include <windows.h>

#include <direct.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/kernel/callpath/kernel_data.h"
#include "runtime/kernel/callpath/kernel_init.h"
#include "runtime/kernel/diag/kernel_log.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "tests/kit/test_guest.h"

// Runs each test in a fresh temporary folder, since the log file is created
// in the current folder.
class KernelLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmp[MAX_PATH];
        GetTempPathA(sizeof tmp, tmp);
        char name[MAX_PATH];
        GetTempFileNameA(tmp, "klg", 0, name);
        DeleteFileA(name);
        CreateDirectoryA(name, nullptr);
        dir_ = name;
        GetCurrentDirectoryA(sizeof saved_, saved_);
        SetCurrentDirectoryA(name);
        SetEnvironmentVariableA("RECOMP_NO_KERNEL_LOG", nullptr);
        SetEnvironmentVariableA("XBOX_LOG_LEVEL", nullptr);
        kernel_data_reset_for_test();
        kernel_log_set_level(KLOG_INFO);
    }
    void TearDown() override
    {
        kernel_log_set_level(KLOG_INFO);
        SetCurrentDirectoryA(saved_);
        DeleteFileA((dir_ + "\\xbox_kernel.log").c_str());
        RemoveDirectoryA(dir_.c_str());
    }

    static bool file_exists(const char* name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

    static std::string read_file(const char* name)
    {
        std::ifstream f(name); // text mode: the file has the host's line ends
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    std::string dir_;
    char saved_[MAX_PATH] = {};
};

TEST_F(KernelLog, line_format_in_the_log_file)
{
    kernel_replacement_init();
    kernel_log(KLOG_WARN, "PATH", "opened %s (%d)", "D:\\media", 7);
    kernel_log(KLOG_ERROR, "MEMORY", "six");
    kernel_replacement_shutdown();

    const std::string text = read_file("xbox_kernel.log");
    const std::regex warn(R"((^|\n)\[\d\d:\d\d:\d\d\.\d\d\d\] WARN  \[PATH  \] opened D:\\media \(7\)\n)");
    EXPECT_TRUE(std::regex_search(text, warn)) << text;
    const std::regex error(R"(\] ERROR \[MEMORY\] six\n)");
    EXPECT_TRUE(std::regex_search(text, error)) << text;
    EXPECT_NE(text.find("] INFO  [THUNK ] === Xbox Kernel Replacement Layer initializing ===\n"), std::string::npos);
    EXPECT_NE(text.find("] INFO  [THUNK ] Kernel version: 1.0.5849.1 (emulated)\n"), std::string::npos);
    EXPECT_NE(text.find("] INFO  [THUNK ] === Xbox Kernel Replacement Layer ready ===\n"), std::string::npos);
    EXPECT_NE(text.find("] INFO  [THUNK ] === Xbox Kernel Replacement Layer shutting down ===\n"), std::string::npos);
}

TEST_F(KernelLog, level_words)
{
    static const struct {
        int32_t level;
        const char* word;
    } cases[] = {{0, "ERROR"}, {1, "WARN "}, {2, "INFO "}, {3, "DEBUG"}, {4, "TRACE"}, {5, "?????"}, {-1, "?????"}};
    for (const auto& c : cases)
        EXPECT_STREQ(kernel_log_level_word(c.level), c.word) << c.level;
}

TEST_F(KernelLog, level_switch_filters_lines)
{
    static const struct {
        const char* value; // null: unset
        int32_t level;
    } cases[] = {{nullptr, 2}, {"9", 4}, {"-3", 0}, {"3", 3}, {"1x", 1}, {"abc", 0}, {"+4", 4}, {"", 0}};
    for (const auto& c : cases) {
        SetEnvironmentVariableA("XBOX_LOG_LEVEL", c.value);
        SetEnvironmentVariableA("RECOMP_NO_KERNEL_LOG", "1");
        kernel_replacement_init();
        EXPECT_EQ(kernel_log_level(), c.level) << (c.value ? c.value : "unset");
        StderrCapture err;
        for (int32_t l = 0; l <= 4; l++)
            kernel_log(l, "TEST", "level %d", l);
        const std::string out = err.take();
        for (int32_t l = 0; l <= 4; l++) {
            char line[32];
            snprintf(line, sizeof line, "[TEST  ] level %d\n", l);
            EXPECT_EQ(count_occurrences(out, line), l <= c.level ? 1 : 0) << "level " << l << " with " << c.level;
        }
        kernel_replacement_shutdown();
        kernel_log_set_level(KLOG_INFO);
    }
}

TEST_F(KernelLog, no_file_when_switch_is_set_even_empty)
{
    SetEnvironmentVariableA("RECOMP_NO_KERNEL_LOG", "");
    StderrCapture err;
    kernel_replacement_init();
    kernel_log(KLOG_INFO, "IO", "to standard error");
    kernel_replacement_shutdown();
    EXPECT_FALSE(file_exists("xbox_kernel.log"));
    EXPECT_EQ(count_occurrences(err.take(), " INFO  [IO    ] to standard error\n"), 1);
}

TEST_F(KernelLog, start_and_stop_twice)
{
    kernel_replacement_init();
    kernel_log(KLOG_INFO, "OB", "first run");
    kernel_replacement_shutdown();
    EXPECT_NE(read_file("xbox_kernel.log").find("first run"), std::string::npos);

    kernel_replacement_init();
    kernel_log(KLOG_INFO, "OB", "second run");
    kernel_replacement_shutdown();
    const std::string text = read_file("xbox_kernel.log");
    EXPECT_EQ(text.find("first run"), std::string::npos) << "the file starts anew";
    EXPECT_EQ(count_occurrences(text, "second run"), 1);
    EXPECT_EQ(count_occurrences(text, "=== Xbox Kernel Replacement Layer ready ==="), 1);

    // After shutdown the log still works, on standard error.
    StderrCapture err;
    kernel_log(KLOG_WARN, "SYNC", "after");
    EXPECT_EQ(count_occurrences(err.take(), " WARN  [SYNC  ] after\n"), 1);
}

TEST_F(KernelLog, banner_counts_the_builtin_import_list)
{
    // Without a memory window no import table can be read.
    SetEnvironmentVariableA("RECOMP_NO_KERNEL_LOG", "1");
    StderrCapture err;
    kernel_replacement_init();
    kernel_replacement_shutdown();
    const std::string out = err.take();
    // Every import of the list is one the export table serves; the 231
    // zero words after it are not.
    uint32_t resolved = 0, unresolved = 0;
    kernel_init_counts(&resolved, &unresolved);
    EXPECT_EQ(resolved, 147u);
    EXPECT_EQ(unresolved, 231u);
    EXPECT_EQ(count_occurrences(out, " INFO  [THUNK ] Thunk table: 147/378 resolved, 231 unresolved\n"), 1);
    EXPECT_EQ(count_occurrences(out, " WARN  [THUNK ] WARNING: 231 kernel imports are unresolved - game may crash!\n"),
              1);
    EXPECT_EQ(count_occurrences(out, " ERROR [THUNK ] Unresolved kernel ordinal 0\n"), 231);
    EXPECT_EQ(count_occurrences(out, "Unresolved kernel ordinal "), 231) << "only the zero words";
}

// Kernel lines on an unbuffered standard error while other threads print
// whole lines there: every line arrives whole, and so does an overlong one.
// (The runtime library itself writes a formatted line to an unbuffered
// stream in pieces, so the others write theirs with one call.)
TEST_F(KernelLog, lines_on_standard_error_stay_whole_among_other_threads)
{
    enum {
        LINES = 1000
    };
    kernel_log_start(nullptr);
    const std::string long_text(3000, 'x');
    StderrCapture err;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([t, &long_text] {
            for (int i = 0; i < LINES; i++) {
                if (t < 2)
                    kernel_log(KLOG_WARN, "STRESS", "kernel line %d.%d %s", t, i, i == 7 ? long_text.c_str() : "end");
                else
                    fputs(("plain line " + std::to_string(t) + "." + std::to_string(i) + " end\n").c_str(), stderr);
            }
        });
    for (std::thread& t : threads)
        t.join();
    kernel_log_stop();
    std::istringstream text(err.take());
    const std::regex kernel_line(
        R"(\[\d\d:\d\d:\d\d\.\d\d\d\] WARN  \[STRESS\] kernel line [01]\.\d+ (end|x{3000})\r?)");
    const std::regex plain_line(R"(plain line [23]\.\d+ end\r?)");
    std::string line;
    int kernel = 0, plain = 0, broken = 0;
    std::string first_broken;
    while (std::getline(text, line)) {
        if (std::regex_match(line, kernel_line))
            kernel++;
        else if (std::regex_match(line, plain_line))
            plain++;
        else if (broken++ == 0)
            first_broken = line.substr(0, 200);
    }
    EXPECT_EQ(broken, 0) << first_broken;
    EXPECT_EQ(kernel, 2 * LINES);
    EXPECT_EQ(plain, 2 * LINES);
}
