// Console paths onto host folders, the storage laid out at start-up, and the
// refusal of paths that would leave the mapped folders.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "runtime/kernel/io/kernel_paths.h"
#include "runtime/kernel/objects/kernel_handles.h"
#include "tests/kernel/kernel_file_fixture.h"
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

// Points the drive link at target through the kernel's link table (null:
// no link).
static void set_drive_link(const char* target)
{
    static char name[] = "\\??\\D:";
    KernelString link = {(uint16_t)strlen(name), (uint16_t)sizeof name, name};
    xbox_IoDeleteSymbolicLink(&link);
    if (!target)
        return;
    static char text[64];
    std::snprintf(text, sizeof text, "%s", target);
    KernelString device = {(uint16_t)strlen(text), (uint16_t)sizeof text, text};
    ASSERT_EQ(xbox_IoCreateSymbolicLink(&link, &device), 0u) << target;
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
        set_drive_link(nullptr);
    }
    void TearDown() override
    {
        SetEnvironmentVariableA("RECOMP_SAVE_DIR", nullptr);
        path_reset_for_test();
        set_drive_link(nullptr);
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
        "D:\\..\\secret.txt",   "D:\\a\\..\\..\\x", "T:\\..", "D:\\a/../../x",
        "D:\\...\\x",           "D:\\. .\\x",       "Q:\\x",  "\\Windows\\system32",
        "\\\\server\\share\\x", "..\\up.txt",       "C:x",    "\\Device\\Harddisk0\\Partition3..\\x",
    };
    for (const char* p : refused)
        EXPECT_EQ(translate(p), L"") << p;
    // Dots inside a name are fine.
    EXPECT_EQ(translate("D:\\a..b\\.x"), wide(game) + L"\\a..b\\.x");
    EXPECT_EQ(translate("plain.txt"), L"plain.txt") << "relative paths resolve against the program folder";
}

// A cut after the climb check once turned D:\.\.\...\..x into D:\...\.. (the
// program folder), and a long save name into a shorter one: a path that does
// not fit is refused whole.
TEST_F(KernelPaths, long_paths_are_refused_never_cut)
{
    init();
    const std::wstring g = wide(game);
    const size_t fixed = g.size() + 1 + 3; // game folder, separator, "..x"
    const size_t n_limit = (PATH_CHARS - 1 - fixed) / 2;
    int refused = 0, kept = 0;
    for (size_t n = n_limit - 3; n <= n_limit + 3; n++) {
        std::string dots;
        for (size_t i = 0; i < n; i++)
            dots += ".\\";
        const std::wstring got = translate(("D:\\" + dots + "..x").c_str());
        const std::wstring whole = g + L"\\" + wide(dots) + L"..x";
        if (whole.size() <= PATH_CHARS - 1) {
            EXPECT_EQ(got, whole) << n;
            kept++;
        } else {
            EXPECT_EQ(got, L"") << n;
            refused++;
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(kept, 0);

    // 312 characters ending in a file name, under each kind of root.
    for (const char* prefix : {"D:\\", "T:\\", "\\Device\\Harddisk0\\Partition1\\UDATA\\"}) {
        std::string p = prefix;
        while (p.size() < 312 - 9)
            p += "folder\\";
        p.resize(312 - 9, 'x');
        p += "\\save.dat";
        ASSERT_EQ(p.size(), 312u);
        EXPECT_EQ(translate(p.c_str()), L"") << prefix;
    }
    std::string relative(300, 'r');
    EXPECT_EQ(translate(relative.c_str()), L"") << "unrecognised paths too";

    // The longest path that fits is kept; one unit more is refused, also
    // into a smaller buffer. Trailing separators do not count.
    std::string name(PATH_CHARS - 1 - (g.size() + 1), 'n');
    EXPECT_EQ(translate(("D:\\" + name + "\\\\").c_str()), g + L"\\" + wide(name));
    EXPECT_EQ(translate(("D:\\" + name + "n").c_str()), L"");
    wchar_t small[16];
    EXPECT_EQ(path_translate("D:\\a", small, 16), 1);
    EXPECT_EQ(small[0], 0) << "a buffer too small for the game folder";
}

TEST_F(KernelPaths, host_device_names_are_refused_in_every_component)
{
    init();
    const std::wstring g = wide(game), s = path_save_folder();
    static const char* const devices[] = {
        "CON",      "prn",  "Aux",   "nul",      "COM1",   "com9",    "LPT1",       "lpt9",
        "LPT1.txt", "con.", "NUL  ", "CON .txt", "conin$", "CONOUT$", "aux.tar.gz", "CON:x",
    };
    static const char* const places[] = {
        "D:\\%s",
        "D:\\a\\%s\\b.txt",
        "\\??\\D:\\%s\\x",
        "T:\\%s",
        "\\Device\\Harddisk0\\Partition1\\UDATA\\%s\\save.dat",
        "%s",
    };
    StderrCapture err;
    int lines = 0;
    for (const char* place : places)
        for (const char* d : devices) {
            char p[128];
            snprintf(p, sizeof p, place, d);
            EXPECT_EQ(translate(p), L"") << p;
            lines += strchr(d, ':') ? 0 : 1; // with a colon the relative form is refused as a drive
        }
    const std::string out = err.take();
    EXPECT_GE(count_occurrences(out, "Refused path that names a host device: "), lines);

    // Neighbours of device names are plain file names.
    static const char* const plain[] = {"CONSOLE.txt", "CO",       "xCON",  "CON1",  "COM10", "COM1x",
                                        "LPT",         "NULL.bin", "a.CON", "CONIN", "_AUX"};
    for (const char* n : plain) {
        EXPECT_EQ(translate((std::string("D:\\a\\") + n + "\\b.txt").c_str()), g + L"\\a\\" + wide(n) + L"\\b.txt")
            << n;
        EXPECT_EQ(translate((std::string("\\Device\\Harddisk0\\Partition1\\UDATA\\") + n).c_str()),
                  s + L"\\UDATA\\\\" + wide(n))
            << n;
    }
}

// The decision itself, without the host: fixed roots, byte-wide text.
TEST(KernelPathBuild, kinds_and_limits)
{
    set_drive_link(nullptr);
    const PathRoots roots = {L"G", L"P", L"S", 0, 0};
    static const struct {
        const char* in;
        size_t capacity;
        int32_t kind;
        const wchar_t* out;
    } cases[] = {
        {"D:\\abc", 6, PATH_BUILT_HOST, L"G\\abc"},
        {"D:\\abc", 5, PATH_BUILT_REFUSED_LENGTH, L""},
        {"D:\\abc\\\\//", 6, PATH_BUILT_HOST, L"G\\abc"},
        {"D:\\", 2, PATH_BUILT_HOST, L"G"},
        {"T:\\a/b", 16, PATH_BUILT_HOST, L"P\\TitleData\\a\\b"},
        {"T:\\a/b", 15, PATH_BUILT_REFUSED_LENGTH, L""},
        {"T:\\", 12, PATH_BUILT_HOST, L"P\\TitleData"},
        {"\\Device\\Harddisk0\\Partition2", 17, PATH_BUILT_PARTITION, L"P\\Partition2.img"},
        {"\\Device\\Harddisk0\\Partition2", 16, PATH_BUILT_REFUSED_LENGTH, L""},
        {"rel\\x", 6, PATH_BUILT_RELATIVE, L"rel\\x"},
        {"rel\\x", 5, PATH_BUILT_REFUSED_LENGTH, L""},
        {"Q:\\x", 64, PATH_BUILT_REFUSED_ROOTED, L""},
        {"/x", 64, PATH_BUILT_REFUSED_ROOTED, L""},
        {"D:\\a\\..\\..\\x", 64, PATH_BUILT_REFUSED_CLIMB, L""},
        {"D:\\a\\. .", 64, PATH_BUILT_REFUSED_CLIMB, L""},
        {"D:\\COM\xB9", 64, PATH_BUILT_REFUSED_DEVICE, L""}, // superscript one
        {"D:\\lpt\xB3.log", 64, PATH_BUILT_REFUSED_DEVICE, L""},
        {"D:\\COM\xB4", 64, PATH_BUILT_HOST, L"G\\COM\xB4"},
        {"..\\x", 64, PATH_BUILT_REFUSED_CLIMB, L""},
        {"nul.txt", 64, PATH_BUILT_REFUSED_DEVICE, L""},
    };
    for (const auto& c : cases) {
        wchar_t out[PATH_CHARS];
        wmemset(out, L'#', PATH_CHARS);
        PathBuilt b;
        EXPECT_EQ(path_build(&roots, c.in, out, c.capacity, nullptr, &b), c.kind) << c.in << " " << c.capacity;
        EXPECT_EQ(std::wstring(out), c.out) << c.in << " " << c.capacity;
        EXPECT_EQ(out[c.capacity], L'#') << "nothing past the buffer: " << c.in;
    }

    // No folder for a row refuses instead of rooting the rest at the host drive.
    const PathRoots no_save = {L"G", L"P", L"", 0, 0};
    wchar_t out[PATH_CHARS];
    PathBuilt b;
    EXPECT_EQ(path_build(&no_save, "\\Device\\Harddisk0\\Partition1\\UDATA\\x", out, PATH_CHARS, nullptr, &b),
              PATH_BUILT_REFUSED_NO_ROOT);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(path_build(&no_save, "D:\\x", out, PATH_CHARS, nullptr, &b), PATH_BUILT_HOST);
    EXPECT_EQ(b.root_units, 1u);
    EXPECT_EQ(b.folder_units, 0u);
    EXPECT_EQ(path_build(&roots, "U:\\x", out, PATH_CHARS, nullptr, &b), PATH_BUILT_HOST);
    EXPECT_EQ(b.folder_units, 10u) << "P\\UserData";

    // A root that ends in a separator may lose it with an empty rest.
    const PathRoots drive = {L"C:\\", L"P", L"S", 0, 0};
    EXPECT_EQ(path_build(&drive, "D:\\", out, PATH_CHARS, nullptr, &b), PATH_BUILT_HOST);
    EXPECT_EQ(std::wstring(out), L"C:");
}

TEST(KernelPathBuild, rest_checks)
{
    static const struct {
        const char* rest;
        int32_t kind;
    } cases[] = {
        {"a\\b.txt", PATH_BUILT_HOST},
        {"", PATH_BUILT_HOST},
        {"a/../b", PATH_BUILT_REFUSED_CLIMB},
        {"a\\ ..\\b", PATH_BUILT_REFUSED_CLIMB},
        {"a/con/b", PATH_BUILT_REFUSED_DEVICE},
        {"Com7.", PATH_BUILT_REFUSED_DEVICE},
        {"x\\CONOUT$ .a", PATH_BUILT_REFUSED_DEVICE},
        {"x\\CONOUT$x", PATH_BUILT_HOST},
        {"LPT0", PATH_BUILT_HOST},
        {" CON", PATH_BUILT_HOST},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_rest_check(c.rest), c.kind) << c.rest;
        EXPECT_EQ(path_rest_check_wide(wide(c.rest).c_str()), c.kind) << c.rest;
        EXPECT_EQ(path_rest_is_safe(c.rest), c.kind == PATH_BUILT_HOST) << c.rest;
    }
}

TEST_F(KernelPaths, drive_links)
{
    init();
    set_drive_link("\\Device\\CdRom0");
    char out[128];
    EXPECT_EQ(path_resolve_drive_link("d:\\x", out, sizeof out), 1);
    EXPECT_STREQ(out, "\\Device\\CdRom0\\x");
    EXPECT_EQ(path_resolve_drive_link("\\??\\D:\\\\/x", out, sizeof out), 1);
    EXPECT_STREQ(out, "\\Device\\CdRom0\\x");
    EXPECT_EQ(path_resolve_drive_link("D:\\x", out, 16), 0) << "needs 14 + 1 + 2";
    EXPECT_EQ(path_resolve_drive_link("T:\\x", out, sizeof out), 0) << "no link";
    EXPECT_EQ(translate("D:\\x"), wide(game) + L"\\x");

    // A target outside the table is not used.
    set_drive_link("\\Device\\Nowhere");
    EXPECT_EQ(path_resolve_drive_link("D:\\x", out, sizeof out), 0);
    EXPECT_EQ(translate("D:\\x"), wide(game) + L"\\x");

    // A link back to its own drive ends.
    set_drive_link("D:\\");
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

    HANDLE h = CreateFileW((p + L"\\Partition0.img").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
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

// Refused paths reach the file exports as a failed open, like a climb always
// did; so do device names below an open folder.
class KernelPathOpens : public KernelFileFixture {};

TEST_F(KernelPathOpens, refused_paths_fail_to_open)
{
    write_host_file(game + "\\CONSOLE.txt", "plain");
    std::string dots;
    while (game.size() + 1 + dots.size() + 3 <= PATH_CHARS)
        dots += ".\\";
    const std::string cut = "D:\\" + dots + "..x";
    static const struct {
        const char* path;
        uint32_t options;
    } cases[] = {
        {"D:\\CON", 0x20},     {"D:\\NUL", 0x20}, {"D:\\COM1", 0x20},  {"D:\\LPT1.txt", 0x20},
        {"D:\\conout$", 0x20}, {"CON", 0x20},     {cut.c_str(), 0x21}, {cut.c_str(), 0x20},
    };
    StderrCapture err;
    for (const auto& c : cases) {
        uint32_t h = 0;
        EXPECT_EQ(create(c.path, 0xC0000000u, 1, c.options, &h), 0xC000003Au) << c.path;
        EXPECT_EQ(iosb[0], 0xC000003Au) << c.path;
        EXPECT_EQ(h, 0u) << c.path;
    }
    EXPECT_GE(count_occurrences(err.take(), " WARN  [PATH  ] "), (int)(sizeof cases / sizeof cases[0]));

    uint32_t h = 0;
    ASSERT_EQ(create("D:\\CONSOLE.txt", 0x80000000u, 1, 0x20, &h), 0u) << "the neighbour opens";
    uint32_t dir = 0;
    ASSERT_EQ(create("D:\\", 0x80000000u, 1, 0x21, &dir), 0u);
    for (const char* name : {"CON", "aux.txt", "..\\x"}) {
        const guest_addr out = g.alloc(4), block = g.alloc(8);
        EXPECT_EQ(call_ordinal(190, {out, 0xC0000000u, attrs(name, dir), block, 0, 0x80, 7, 1, 0x20}), 0xC000003Au)
            << name << " below an open folder";
    }
    const guest_addr out = g.alloc(4), block = g.alloc(8);
    EXPECT_EQ(call_ordinal(190, {out, 0x80000000u, attrs("CONSOLE.txt", dir), block, 0, 0x80, 7, 1, 0x20}), 0u);
}
