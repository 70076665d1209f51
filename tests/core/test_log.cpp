// Line rules of the log and the sink that writes them.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "runtime/core/log.h"

static std::string scrub(const char* profile, const char* user, const std::string& line)
{
    LogScrub s;
    log_scrub_init(&s, profile, user);
    char out[LOG_OUT_MAX];
    return std::string(out, log_scrub_line(&s, line.data(), line.size(), out));
}

TEST(log_line, trace_lines_dropped_by_prefix_and_length)
{
    static const struct {
        const char* line;
        int dropped;
    } cases[] = {
        {"  [TEXUSE", 0},                              // 9 bytes: the prefix is incomplete
        {"  [TEXUSE]", 1},                             // 10 bytes
        {"  [TEXUSE] tex 5\n", 1}, {"  [GPU]   0", 0}, // 11 bytes
        {"  [GPU]   0x", 1},       {"  [GPU]   0x1234 draw\n", 1},
        {"  [GPU] frame\n", 0},    {" [TEXUSE] x\n", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(log_line_dropped(c.line, std::strlen(c.line)), c.dropped) << c.line;
}

TEST(log_line, profile_and_user_name_are_scrubbed)
{
    static const struct {
        const char* profile;
        const char* user;
        const char* in;
        const char* out;
    } cases[] = {
        {"", "ab", "open C:\\Users\\ab\\x\n", "open C:\\Users\\%USERNAME%\\x\n"},
        {"", "ab", "tab abc /AB/ ab\\\n", "tab abc /%USERNAME%/ ab\\\n"},
        {"C:\\Users\\ab", "ab", "open C:\\Users\\ab\\x\n", "open %USERPROFILE%\\x\n"},
        {"C:\\Users\\ab", "ab", "c:\\users\\AB\\y", "%USERPROFILE%\\y"},
        {"C:\\", "ab", "C:\\ab\\", "C:\\%USERNAME%\\"},             // a 3-character profile is not scrubbed
        {"C:\\Users\\a", "a", "C:\\Users\\a\\", "%USERPROFILE%\\"}, // 1-character user is not scrubbed
        {nullptr, nullptr, "plain\n", "plain\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scrub(c.profile, c.user, c.in), c.out) << c.in;
}

TEST(log_line, scrubbing_stops_at_the_output_limit)
{
    LogScrub s;
    log_scrub_init(&s, nullptr, "ab");
    char out[LOG_OUT_MAX];
    std::string in;
    while (in.size() < LOG_LINE_MAX - 4)
        in += "\\ab";
    const size_t n = log_scrub_line(&s, in.data(), in.size(), out);
    EXPECT_LE(n, (size_t)LOG_OUT_MAX);
    EXPECT_GE(n, (size_t)LOG_SCRUB_STOP);
}

TEST(log_line, file_name_is_fixed_width)
{
    char name[MAX_PATH];
    ASSERT_TRUE(log_file_name(name, sizeof name, "C:\\x\\logs", 2024, 3, 7, 9, 5, 1));
    EXPECT_STREQ(name, "C:\\x\\logs\\zeph-20240307-090501.log");
    char tiny[10];
    EXPECT_FALSE(log_file_name(tiny, sizeof tiny, "C:\\x\\logs", 2024, 3, 7, 9, 5, 1));
}

TEST(log_line, prune_keeps_the_newest_two)
{
    char names[5][LOG_PROFILE_MAX] = {"zeph-20240102-000000.log", "zeph-20231231-235959.log",
                                      "zeph-20240101-120000.log", "zeph-20240103-000000.log",
                                      "zeph-20240101-115959.log"};
    ASSERT_EQ(log_prune_sort(names, 5), 3u);
    EXPECT_STREQ(names[0], "zeph-20231231-235959.log");
    EXPECT_STREQ(names[3], "zeph-20240102-000000.log");
    EXPECT_STREQ(names[4], "zeph-20240103-000000.log");
    EXPECT_EQ(log_prune_sort(names, 2), 0u);
}

static std::string read_file(const std::string& path)
{
    std::string s;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        fclose(f);
    }
    return s;
}

TEST(log_sink, after_20_mib_only_reports_and_errors_are_kept)
{
    const std::string path = "log_sink_limit.log";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LogSink sink = {nullptr, file, 0, 0, {}};
    log_scrub_init(&sink.scrub, nullptr, nullptr);

    std::string filler(LOG_LINE_MAX - 1, 'f');
    filler += '\n';
    while (sink.written <= LOG_LIMIT_BYTES)
        log_sink_write(&sink, filler.data(), filler.size());
    const uint64_t at_limit = sink.written;
    const std::string kept = "frame 7 ERROR in the middle\n";
    const std::string dropped = "ordinary line\n";
    const std::string report = "[FREEZE] no new frame\n";
    log_sink_write(&sink, kept.data(), kept.size());
    log_sink_write(&sink, dropped.data(), dropped.size());
    log_sink_write(&sink, dropped.data(), dropped.size());
    log_sink_write(&sink, report.data(), report.size());
    CloseHandle(file);

    EXPECT_EQ(sink.written, at_limit + kept.size() + report.size()); // the notice is not counted
    const std::string text = read_file(path);
    const std::string tail = text.substr((size_t)at_limit);
    EXPECT_EQ(tail, kept + "[LOG] this log reached 20 MB: from here on only reports and errors are kept\n" + report);
    std::remove(path.c_str());
}

TEST(log_sink, console_copy_gets_dropped_lines_never)
{
    const std::string cpath = "log_sink_console.txt";
    HANDLE console = CreateFileA(cpath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    LogSink sink = {console, INVALID_HANDLE_VALUE, 0, 0, {}};
    log_scrub_init(&sink.scrub, nullptr, "ab");
    const std::string a = "  [TEXUSE] x\n", b = "at \\ab\\c\n";
    log_sink_write(&sink, a.data(), a.size());
    log_sink_write(&sink, b.data(), b.size());
    CloseHandle(console);
    EXPECT_EQ(read_file(cpath), "at \\%USERNAME%\\c\n");
    EXPECT_EQ(sink.written, 0u); // no file: nothing counted
    std::remove(cpath.c_str());
}
