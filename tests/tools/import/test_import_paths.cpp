#include <gtest/gtest.h>

#include <string.h>
#include <wchar.h>

#include <string>

#include "tools/import/import.h"

TEST(import_manifest, rows_add_up_to_the_progress_total)
{
    uint64_t total = 0;
    for (const GameFileEntry& e : import_manifest)
        total += e.size;
    EXPECT_EQ(total, IMPORT_TOTAL_BYTES);
    EXPECT_STREQ(import_manifest[0].path, "default.xbe");
}

// Image names match by ASCII letter case only and over their full length.
TEST(import_manifest, find_folds_ascii_case_only)
{
    static const struct {
        const char* name;
        size_t len;
        int row;
    } cases[] = {
        {"default.xbe", 11, 0},
        {"DEFAULT.XBE", 11, 0},
        {"XBOX/afs00.afs", 14, 76},
        {"xbox/AFS02.AFS", 14, 79},
        {"MEDIA/SHADERS/VS000a.XVU", 24, 19},
        {"default.xbe\0junk", 16, -1}, // an embedded NUL is part of the name
        {"default.xb", 10, -1},
        {"default.xbe/", 12, -1},
        {"xbox\\AFS00.AFS", 14, -1},
        {"d\xc9"
         "fault.xbe",
         11, -1}, // a non-ASCII letter never folds
        {"", 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(import_manifest_find(c.name, c.len), c.row) << c.name;
}

// A destination path that does not fit is refused, never cut short.
TEST(import_dest_path, fits_or_fails)
{
    static const struct {
        size_t root_len;
        const char* path;
        bool ok;
    } cases[] = {
        {10, "media/Fonts/Font.xpr", true},
        {IMPORT_PATH_MAX - 1 - 12, "default.xbe", true}, // exactly 259 characters
        {IMPORT_PATH_MAX - 12, "default.xbe", false},
        {IMPORT_PATH_MAX - 1, "default.xbe", false},
    };
    for (const auto& c : cases) {
        std::wstring root = L"C:\\" + std::wstring(c.root_len - 3, L'g');
        wcscpy(import_run.dest_root, root.c_str());
        import_run.dest_root_ok = true;
        wchar_t out[IMPORT_PATH_MAX];
        ASSERT_EQ(import_dest_path(c.path, out), c.ok) << c.root_len;
        if (c.ok) {
            std::wstring want = root + L"\\" + std::wstring(c.path, c.path + strlen(c.path));
            for (wchar_t& ch : want)
                ch = ch == L'/' ? L'\\' : ch;
            EXPECT_EQ(std::wstring(out), want);
        }
    }
    wcscpy(import_run.dest_root, L"C:\\");
    wchar_t out[IMPORT_PATH_MAX];
    ASSERT_TRUE(import_dest_path("default.xbe", out));
    EXPECT_STREQ(out, L"C:\\default.xbe");
    import_run.dest_root_ok = false; // a destination root that did not fit
    EXPECT_FALSE(import_dest_path("default.xbe", out));
}
