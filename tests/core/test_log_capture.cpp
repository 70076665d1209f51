// The capture itself: this test program's own streams go into a log file.
// One log per process, so the checks run in order in one test.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/core/log.h"

static std::string read_file(const std::string& path)
{
    std::string s;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        fclose(f);
    }
    return s;
}

static std::vector<std::string> logs_in(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\zeph-*.log").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do
        names.push_back(fd.cFileName);
    while (FindNextFileA(h, &fd));
    FindClose(h);
    return names;
}

TEST(log_capture, prunes_old_logs_and_captures_both_streams)
{
    const std::string user = "log_capture_run\\ZephRecomp";
    const std::string logs = user + "\\logs";
    CreateDirectoryA("log_capture_run", nullptr);
    CreateDirectoryA(user.c_str(), nullptr);
    CreateDirectoryA(logs.c_str(), nullptr);
    for (const std::string& n : logs_in(logs))
        DeleteFileA((logs + "\\" + n).c_str());
    const char* old_logs[] = {"zeph-20000101-000000.log", "zeph-20000102-000000.log", "zeph-20000103-000000.log",
                              "zeph-20000104-000000.log", "zeph-20000105-000000.log"};
    for (const char* n : old_logs)
        std::fclose(std::fopen((logs + "\\" + n).c_str(), "wb"));

    log_open(user.c_str());
    const std::string path = log_file_path();
    ASSERT_FALSE(path.empty());

    std::vector<std::string> names = logs_in(logs);
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "zeph-20000104-000000.log");
    EXPECT_EQ(names[1], "zeph-20000105-000000.log");
    EXPECT_EQ(logs + "\\" + names[2], path);

    std::printf("captured on stdout\n");
    std::fprintf(stderr, "captured on stderr\n");
    log_flush();
    std::string text = read_file(path);
    EXPECT_NE(text.find("captured on stdout\n"), std::string::npos) << text;
    EXPECT_NE(text.find("captured on stderr\n"), std::string::npos) << text;

    // A partial line reaches the file after a short silence.
    std::fputs("no newline yet", stdout);
    std::fflush(stdout);
    bool seen = false;
    for (int i = 0; i < 100 && !seen; i++) {
        Sleep(20);
        seen = read_file(path).find("no newline yet") != std::string::npos;
    }
    EXPECT_TRUE(seen);
}
