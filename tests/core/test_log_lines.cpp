// Lines of different threads reach the log whole: one thread writes its
// standard-output lines in pieces while another does the same on standard
// error, as the runtime library does for unbuffered and buffered streams.
// One log per process, so this is a program of its own.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

#include "runtime/core/log.h"

enum {
    LINES_PER_STREAM = 400
};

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

// Each line goes out as three writes, with a chance for the other thread to
// write in between.
static void write_in_pieces(FILE* stream, char tag)
{
    for (int i = 0; i < LINES_PER_STREAM; i++) {
        std::fprintf(stream, "<%c%d ", tag, i);
        std::fflush(stream);
        SwitchToThread();
        std::fprintf(stream, "middle ");
        std::fflush(stream);
        SwitchToThread();
        std::fprintf(stream, "end%c>\n", tag);
        std::fflush(stream);
    }
}

TEST(log_lines, lines_of_two_streams_never_interleave)
{
    const std::string user = "log_lines_run\\ZephRecomp";
    CreateDirectoryA("log_lines_run", nullptr);
    CreateDirectoryA(user.c_str(), nullptr);
    log_open(user.c_str());
    const std::string path = log_file_path();
    ASSERT_FALSE(path.empty());

    std::thread out([] { write_in_pieces(stdout, 'O'); });
    std::thread err([] { write_in_pieces(stderr, 'E'); });
    out.join();
    err.join();
    log_flush();

    // A loaded machine may need longer than the flush waits for the reader.
    int whole[2] = {0, 0}, broken = 0;
    std::string first_broken;
    for (int tries = 0; tries < 50 && whole[0] + whole[1] + broken < 2 * LINES_PER_STREAM; tries++) {
        if (tries)
            Sleep(100);
        whole[0] = whole[1] = broken = 0;
        std::istringstream text(read_file(path));
        std::string line;
        while (std::getline(text, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.find('<') == std::string::npos && line.find('>') == std::string::npos)
                continue; // the test framework's own lines
            const char tag = line.size() > 1 ? line[1] : '?';
            int n = -1;
            const bool ok =
                (tag == 'O' || tag == 'E') && std::sscanf(line.c_str() + 2, "%d", &n) == 1 &&
                line == "<" + std::string(1, tag) + std::to_string(n) + " middle end" + std::string(1, tag) + ">";
            if (ok) {
                whole[tag == 'E']++;
            } else if (broken++ == 0) {
                first_broken = line;
            }
        }
    }
    EXPECT_EQ(broken, 0) << "first broken line: " << first_broken;
    EXPECT_EQ(whole[0], (int)LINES_PER_STREAM);
    EXPECT_EQ(whole[1], (int)LINES_PER_STREAM);
}
