// The missing-files report: filter, one record per path, lines, summary and
// list file.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "runtime/kernel/io/kernel_missing.h"
#include "runtime/kernel/io/kernel_paths.h"
#include "tests/kit/test_guest.h"

class KernelMissing : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmp[MAX_PATH], name[MAX_PATH];
        GetTempPathA(sizeof tmp, tmp);
        GetTempFileNameA(tmp, "kmi", 0, name);
        DeleteFileA(name);
        CreateDirectoryA(name, nullptr);
        base = name;
        CreateDirectoryA((base + "\\game").c_str(), nullptr);
        CreateDirectoryA((base + "\\game\\media").c_str(), nullptr);
        SetEnvironmentVariableA("RECOMP_MISSING_FILES_LIST", nullptr);
        path_reset_for_test();
        path_init((base + "\\game").c_str(), (base + "\\parts").c_str());
    }
    void TearDown() override
    {
        SetEnvironmentVariableA("RECOMP_MISSING_FILES", nullptr);
        SetEnvironmentVariableA("RECOMP_MISSING_FILES_LIST", nullptr);
        missing_files_reset_for_test();
        path_reset_for_test();
        for (int n = 0; n <= 5; n++)
            DeleteFileA((base + "\\parts\\Partition" + std::to_string(n) + ".img").c_str());
    }
    void mode(const char* m)
    {
        SetEnvironmentVariableA("RECOMP_MISSING_FILES", m);
        missing_files_reset_for_test();
    }
    // A failed plain open, as the open routine reports it (translation first,
    // so the thread's path buffer holds the host path).
    void miss(const char* p, uint32_t status = 0xC0000034u, uint32_t access = 0x80000000u, uint32_t disp = 1,
              uint32_t options = 0, int probe = 0)
    {
        wchar_t out[PATH_CHARS];
        path_translate(p, out, PATH_CHARS);
        missing_files_record(p, status, access, disp, options, probe);
    }
    std::string base;
};

TEST_F(KernelMissing, game_file_twice_gives_one_line_and_a_summary)
{
    mode(nullptr);
    StderrCapture cap;
    miss("D:\\media\\intro.xmv");
    EXPECT_EQ(missing_files_is_repeat("D:\\MEDIA\\intro.xmv"), 1) << "letter case does not matter";
    miss("D:\\Media\\INTRO.xmv");
    path_missing_files_summary("exit");
    path_missing_files_summary("exit");
    const std::string out = cap.take();
    EXPECT_EQ(count_occurrences(out, "  [FILE] missing D:\\media\\intro.xmv -> "), 1) << out;
    EXPECT_EQ(count_occurrences(out, "  [FILE] summary: 1 game file missing, 0 not found under absent directories, 2 "
                                     "failed opens, 1 repeat not printed\n"),
              1)
        << out;
    int32_t a, b, c;
    missing_files_counts(&a, &b, &c);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 2);
}

TEST_F(KernelMissing, filter_and_modes)
{
    mode(nullptr);
    StderrCapture cap;
    miss("D:\\w.bin", 0xC0000034u, 0x40000000u);       // write access
    miss("D:\\w.bin", 0xC0000034u, 0x80000000u, 3);    // create disposition
    miss("D:\\w.bin", 0xC0000034u, 0x80000000u, 1, 1); // directory
    miss("D:\\w.bin", 0xC0000022u);                    // other status
    miss("T:\\x");                                     // hdd, game mode
    miss("relative.bin");
    miss("D:\\nodir\\x.bin"); // absent folder: counted, no line in mode 1
    int32_t a, b, c;
    missing_files_counts(&a, &b, &c);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 1);
    path_missing_files_summary("exit");
    EXPECT_EQ(cap.take().find("[FILE]"), std::string::npos) << "no lines, no summary without a missing game file";

    mode("all");
    miss("T:\\x");
    miss("D:\\nodir\\x.bin");
    miss("D:\\probe.bin", 0xC0000034u, 0, 1, 0, 1);
    path_missing_files_summary("firmware");
    const std::string out = cap.take();
    EXPECT_NE(out.find("  [FILE] not found (hdd) T:\\x -> "), std::string::npos) << out;
    EXPECT_NE(out.find("  [FILE] not found (no such directory) D:\\nodir\\x.bin -> "), std::string::npos);
    EXPECT_NE(out.find("  [FILE] not found (game, probe) D:\\probe.bin -> "), std::string::npos);
    EXPECT_NE(out.find("summary: 0 game files missing, 1 not found under absent directories, 1 failed open, 1 "
                       "other, 1 probe [at firmware]\n"),
              std::string::npos)
        << out;

    mode("0");
    miss("D:\\off.bin");
    path_missing_files_summary("exit");
    EXPECT_EQ(cap.take().find("[FILE]"), std::string::npos);
}

TEST_F(KernelMissing, table_full_and_list_file)
{
    mode("all");
    StderrCapture cap;
    for (uint32_t i = 0; i < MISSING_TABLE_SIZE + 2; i++)
        missing_files_record(("Q:\\f" + std::to_string(i)).c_str(), 0xC0000034u, 0, 1, 0, 0);
    std::string out = cap.take();
    EXPECT_EQ(count_occurrences(out, "missing-file table full (1024 paths)"), 1);

    SetEnvironmentVariableA("RECOMP_MISSING_FILES_LIST", (base + "\\no\\such\\dir\\list.txt").c_str());
    path_missing_files_summary(nullptr);
    out = cap.take();
    EXPECT_NE(out.find("RECOMP_MISSING_FILES_LIST: cannot write"), std::string::npos);
    EXPECT_NE(out.find("1024 other, 2 past the 1024-path table [at ]"), std::string::npos) << out;
}

TEST_F(KernelMissing, list_file_and_keys)
{
    mode(nullptr);
    const std::string list = base + "\\list.txt";
    SetEnvironmentVariableA("RECOMP_MISSING_FILES_LIST", list.c_str());
    StderrCapture cap;
    miss("D:\\media\\a.bin");
    miss("D:\\media\\a.bin");
    path_missing_files_summary("exit");
    FILE* f = fopen(list.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[512] = {};
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    fclose(f);
    EXPECT_EQ(std::string(line).rfind("high 2 D:\\media\\a.bin ", 0), 0u) << line;

    char key[MISSING_PATH_CHARS];
    EXPECT_EQ(missing_files_key("", key), 0x811C9DC5u);
    EXPECT_EQ(missing_files_key("A", key), missing_files_key("a", key));
    EXPECT_EQ(missing_files_key("a", key), 0xE40C292Cu) << "FNV-1a of 'a'";
    EXPECT_STREQ(missing_files_kind_name(4), "device");
    EXPECT_STREQ(missing_files_kind_name(9), "unknown");
    EXPECT_EQ(file_parent_dir_exists(L"\\x"), 0);
    EXPECT_EQ(file_parent_dir_exists(L"noseparator"), 0);
}
