// Console paths onto host folders, the storage laid out at start-up, and the
// refusal of paths that would leave the mapped folders.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "runtime/kernel/io/kernel_paths.h"
#include "tests/kit/test_guest.h"

static std::wstring wide(const std::string& s)
{
    wchar_t buf[1024];
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, buf, 1024);
    return buf;
}

static bool is_folder(const std::wstring& p)
{
    const DWORD a = GetFileAttributesW(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

static const char* g_link_name;
static const char* g_link_target;
static const char* fake_symlink_target(const char* name)
{
    return (g_link_name && strcmp(name, g_link_name) == 0) ? g_link_target : nullptr;
}

class KernelPaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmp[MAX_PATH], name[MAX_PATH];
        GetTempPathA(sizeof tmp, tmp);
        GetTempFileNameA(tmp, "kpa", 0, name);
        DeleteFileA(name);
        CreateDirectoryA(name, nullptr);
        base = name;
        game = base + "\\game";
        parts = base + "\\parts";
        CreateDirectoryA(game.c_str(), nullptr);
        SetEnvironmentVariableA("RECOMP_SAVE_DIR", nullptr);
        SetEnvironmentVariableA("LOCALAPPDATA", base.c_str());
        path_reset_for_test();
        path_seams = PathSeams{};
        g_link_name = g_link_target = nullptr;
    }
    void TearDown() override
    {
        SetEnvironmentVariableA("RECOMP_SAVE_DIR", nullptr);
        path_reset_for_test();
        path_seams = PathSeams{};
        // The images are sparse; remove them so temp folders stay small.
        for (int n = 0; n <= 5; n++)
            DeleteFileA((parts + "\\Partition" + std::to_string(n) + ".img").c_str());
    }
    void init() { path_init(game.c_str(), parts.c_str()); }
    std::wstring translate(const char* p)
    {
        wchar_t out[PATH_CHARS];
        EXPECT_EQ(path_translate(p, out, PATH_CHARS), 1) << p;
        return out;
    }

    std::string base, game, parts;
};

TEST_F(KernelPaths, translation_table)
{
    init();
    const std::wstring g = wide(game), p = path_partitions_root(), s = path_save_folder();
    EXPECT_EQ(p, wide(parts)) << "absolute already";
    EXPECT_EQ(s, p) << "no RECOMP_SAVE_DIR: the partitions root";
    static const struct {
        const char* in;
        int root; // 0 game, 1 partitions, 2 save
        const char* tail;
    } cases[] = {
        {"D:\\media\\intro.wmv", 0, "\\media\\intro.wmv"},
        {"d:\\Media\\", 0, "\\Media"},
        {"\\??\\D:\\a/b", 0, "\\a\\b"},
        {"\\Device\\CdRom0\\x", 0, "\\x"},
        {"T:\\abc", 1, "\\TitleData\\abc"},
        {"U:\\u", 1, "\\UserData\\u"},
        {"Z:\\z", 1, "\\Cache\\z"},
        {"\\Device\\Harddisk0\\Partition1\\UDATA\\12345678\\x", 2, "\\UDATA\\\\12345678\\x"},
        {"\\device\\harddisk0\\partition1\\tdata", 2, "\\TDATA"},
        {"\\Device\\Harddisk0\\Partition1\\CACHE\\c", 2, "\\TitleCache\\\\c"},
        {"\\Device\\Harddisk0\\Partition1\\UDATAX", 0, "\\UDATAX"},
        {"\\Device\\Harddisk0\\Partition3\\file", 1, "\\Cache\\\\file"},
        {"\\Device\\Harddisk0\\Partition2\\x", 0, "\\x"},
        {"\\Device\\Harddisk0\\Partition2", 1, "\\Partition2.img"},
        {"\\Device\\Harddisk0\\Partition3", 1, "\\Partition3.img"},
        {"\\Device\\Harddisk0\\Partition3\\", 1, "\\Partition3.img"},
        {"C:\\boot", 0, "\\boot"},
    };
    for (const auto& c : cases) {
        const std::wstring root = c.root == 0 ? g : c.root == 1 ? p : s;
        EXPECT_EQ(translate(c.in), root + wide(c.tail)) << c.in;
    }
    EXPECT_TRUE(is_folder(p + L"\\TitleData"));
    EXPECT_TRUE(is_folder(s + L"\\UDATA")) << "subfolder made on use";
}

TEST_F(KernelPaths, thread_buffer_holds_recognised_paths_only)
{
    init();
    path_thread_buffer()[0] = 0;
    const std::wstring a = translate("D:\\a");
    EXPECT_EQ(std::wstring(path_thread_buffer()), a);
    translate("\\Device\\Harddisk0\\Partition4");
    EXPECT_EQ(std::wstring(path_thread_buffer()), a) << "partition images leave it alone";
    translate("relative.txt");
    EXPECT_EQ(std::wstring(path_thread_buffer()), a) << "unrecognised paths leave it alone";
    wchar_t out[8];
    EXPECT_EQ(path_translate(nullptr, out, 8), 0);
    EXPECT_EQ(path_translate("D:\\a", nullptr, 8), 0);
    EXPECT_EQ(path_translate("D:\\a", out, 0), 0);
}

TEST_F(KernelPaths, paths_that_would_leave_the_folders_are_refused)
{
    init();
    static const char* const refused[] = {
        "D:\\..\\secret.txt", "D:\\a\\..\\..\\x",    "T:\\..",      "D:\\a/../../x",
        "D:\\...\\x",          "D:\\. .\\x",          "Q:\\x",       "\\Windows\\system32",
        "\\\\server\\share\\x", "..\\up.txt",         "C:x",         "\\Device\\Harddisk0\\Partition3..\\x",
    };
    for (const char* p : refused)
        EXPECT_EQ(translate(p), L"") << p;
    // Dots inside a name are fine.
    EXPECT_EQ(translate("D:\\a..b\\.x"), wide(game) + L"\\a..b\\.x");
    EXPECT_EQ(translate("plain.txt"), L"plain.txt") << "relative paths resolve against the program folder";
}

TEST_F(KernelPaths, drive_links)
{
    init();
    path_seams.symlink_target = fake_symlink_target;
    g_link_name = "\\??\\D:";
    g_link_target = "\\Device\\CdRom0";
    char out[128];
    EXPECT_EQ(path_resolve_drive_link("d:\\x", out, sizeof out), 1);
    EXPECT_STREQ(out, "\\Device\\CdRom0\\x");
    EXPECT_EQ(path_resolve_drive_link("\\??\\D:\\\\/x", out, sizeof out), 1);
    EXPECT_STREQ(out, "\\Device\\CdRom0\\x");
    EXPECT_EQ(path_resolve_drive_link("D:\\x", out, 16), 0) << "needs 14 + 1 + 2";
    EXPECT_EQ(path_resolve_drive_link("T:\\x", out, sizeof out), 0) << "no link";
    EXPECT_EQ(translate("D:\\x"), wide(game) + L"\\x");

    // A target outside the table is not used.
    g_link_target = "\\Device\\Nowhere";
    EXPECT_EQ(path_resolve_drive_link("D:\\x", out, sizeof out), 0);
    EXPECT_EQ(translate("D:\\x"), wide(game) + L"\\x");

    // A link back to its own drive ends.
    g_link_target = "D:\\";
    EXPECT_EQ(translate("D:\\x"), wide(game) + L"\\x");
    EXPECT_EQ(path_classify("D:\\x"), PATH_KIND_GAME);
}

TEST_F(KernelPaths, classify_and_partition_digit)
{
    static const struct {
        const char* path;
        int32_t kind;
    } cases[] = {
        {"D:\\x", PATH_KIND_GAME},
        {"T:\\x", PATH_KIND_HDD},
        {"\\Device\\Harddisk0\\Partition1\\UDATA\\x", PATH_KIND_USER},
        {"\\Device\\Harddisk0\\Partition3", PATH_KIND_DEVICE},
        {"\\Device\\CdRom0", PATH_KIND_DEVICE},
        {"\\??\\\\device\\cdrom0\\", PATH_KIND_DEVICE},
        {"\\??\\device\\cdrom0\\", PATH_KIND_UNKNOWN},
        {"Q:\\x", PATH_KIND_UNKNOWN},
        {"relative", PATH_KIND_UNKNOWN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(path_classify(c.path), c.kind) << c.path;

    EXPECT_EQ(path_partition_digit("\\DEVICE\\harddisk0\\partition7/"), '7');
    EXPECT_EQ(path_partition_digit("\\Device\\Harddisk0\\Partition1\\\\"), 0);
    EXPECT_EQ(path_partition_digit("\\Device\\Harddisk0\\Partition1\\x"), 0);
    EXPECT_EQ(path_partition_digit("\\Device\\Harddisk0\\Partition"), 0);
}

TEST_F(KernelPaths, storage_laid_out_at_start)
{
    init();
    const std::wstring p = path_partitions_root();
    for (const wchar_t* f : {L"TitleData", L"UserData", L"Cache", L"SystemData"})
        EXPECT_TRUE(is_folder(p + L"\\" + f)) << f;
    for (int n = 1; n <= 5; n++) {
        WIN32_FILE_ATTRIBUTE_DATA d;
        ASSERT_TRUE(GetFileAttributesExW((p + L"\\Partition" + std::to_wstring(n) + L".img").c_str(),
                                         GetFileExInfoStandard, &d));
        const uint64_t size = ((uint64_t)d.nFileSizeHigh << 32) | d.nFileSizeLow;
        EXPECT_EQ(size, path_partition_image_size(n)) << n;
    }
    EXPECT_EQ(path_partition_image_size(1), 4609024ull * 512) << "E";
    EXPECT_EQ(path_partition_image_size(2), 1024000ull * 512) << "C";

    HANDLE h = CreateFileW((p + L"\\Partition0.img").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    uint8_t buf[2048 + 512];
    DWORD got = 0;
    ReadFile(h, buf, sizeof buf, &got, nullptr);
    CloseHandle(h);
    ASSERT_EQ(got, sizeof buf);
    const uint8_t* t = buf + 2048;
    EXPECT_EQ(memcmp(t, "****PARTINFO****", 16), 0);
    EXPECT_EQ(memcmp(t + 48, "XBOX_PART_X     ", 16), 0);
    uint32_t w[4];
    memcpy(w, t + 48 + 4 * 32 + 16, 16);
    EXPECT_EQ(w[0], 0x80000000u);
    EXPECT_EQ(w[1], 5633024u);
    EXPECT_EQ(w[2], 4609024u);
    EXPECT_EQ(w[3], 0u);
    EXPECT_EQ(t[208], 0);
}

TEST_F(KernelPaths, save_dir_switch)
{
    static const struct {
        size_t length;
        bool accepted;
    } cases[] = {{163, true}, {200, false}};
    for (const auto& c : cases) {
        std::string dir = base + "\\s";
        dir += std::string(c.length - dir.size() - 1, 'x');
        dir += "/";
        ASSERT_EQ(dir.size(), c.length);
        SetEnvironmentVariableA("RECOMP_SAVE_DIR", dir.c_str());
        path_reset_for_test();
        init();
        if (c.accepted) {
            std::string expect = dir.substr(0, dir.size() - 1);
            EXPECT_EQ(std::wstring(path_save_folder()), wide(expect));
            EXPECT_TRUE(is_folder(path_save_folder()));
        } else {
            EXPECT_EQ(std::wstring(path_save_folder()), std::wstring(path_partitions_root()));
        }
    }
}

TEST_F(KernelPaths, legacy_saves_in_the_game_folder)
{
    CreateDirectoryA((game + "\\UDATA").c_str(), nullptr);
    init();
    EXPECT_EQ(path_legacy_udata(), 1);
    EXPECT_EQ(path_legacy_tdata(), 0);
    EXPECT_EQ(translate("\\Device\\Harddisk0\\Partition1\\UDATA\\a"), wide(game) + L"\\UDATA\\\\a");
}

TEST_F(KernelPaths, default_partitions_root_under_local_app_data)
{
    path_init(game.c_str(), nullptr);
    EXPECT_EQ(std::wstring(path_partitions_root()), wide(base) + L"\\vuravovara");
    parts = base + "\\vuravovara";
}
