// URL admission, archive verification, the stop conditions and the cache
// folder, against real files in a temporary folder.
#include "tools/download/download.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

// SHA-256 of "abc".
static const wchar_t* const ABC_DIGEST = L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

struct TempFolder {
    std::wstring path;
    TempFolder()
    {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        path = std::wstring(base) + L"zeph_dl_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
               std::to_wstring(GetTickCount64());
        CreateDirectoryW(path.c_str(), nullptr);
    }
    ~TempFolder() { remove_tree(path); }
    static void remove_tree(const std::wstring& dir)
    {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = fd.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring full = dir + L"\\" + name;
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    remove_tree(full);
                else
                    DeleteFileW(full.c_str());
            } while (FindNextFileW(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryW(dir.c_str());
    }
    std::wstring file(const wchar_t* name, const std::string& content) const
    {
        const std::wstring full = path + L"\\" + name;
        HANDLE h = CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD put = 0;
        WriteFile(h, content.data(), (DWORD)content.size(), &put, nullptr);
        CloseHandle(h);
        return full;
    }
};

TEST(download_url, only_https_or_loopback_http_is_fetched)
{
    struct Case {
        const wchar_t* url;
        DownloadUrlStatus want;
        const wchar_t* host;
        uint16_t port;
        int secure;
        const wchar_t* path;
    };
    static const Case cases[] = {
        {L"https://cdn.example.com/packs/t.bin?v=2", DOWNLOAD_URL_OK, L"cdn.example.com", 443, 1, L"/packs/t.bin?v=2"},
        {L"https://cdn.example.com:8443/t.bin", DOWNLOAD_URL_OK, L"cdn.example.com", 8443, 1, L"/t.bin"},
        {L"http://127.0.0.1:8080/t.bin", DOWNLOAD_URL_OK, L"127.0.0.1", 8080, 0, L"/t.bin"},
        {L"http://localhost/t.bin", DOWNLOAD_URL_OK, L"localhost", 80, 0, L"/t.bin"},
        {L"http://example.com/t.bin", DOWNLOAD_URL_NOT_HTTPS, nullptr, 0, 0, nullptr},
        {L"http://10.0.0.1/t.bin", DOWNLOAD_URL_NOT_HTTPS, nullptr, 0, 0, nullptr},
        {L"http://127.0.0.1.example.com/t.bin", DOWNLOAD_URL_NOT_HTTPS, nullptr, 0, 0, nullptr},
        {L"http://localhost.example.com/t.bin", DOWNLOAD_URL_NOT_HTTPS, nullptr, 0, 0, nullptr},
        {L"http://127.0.0.1@example.com/t.bin", DOWNLOAD_URL_BAD, nullptr, 0, 0, nullptr},
        {L"https://user:secret@cdn.example.com/t.bin", DOWNLOAD_URL_BAD, nullptr, 0, 0, nullptr},
        {L"ftp://cdn.example.com/t.bin", DOWNLOAD_URL_BAD, nullptr, 0, 0, nullptr},
        {L"cdn.example.com/t.bin", DOWNLOAD_URL_BAD, nullptr, 0, 0, nullptr},
    };
    static DownloadUrl u;
    for (const auto& c : cases) {
        const std::wstring url = c.url;
        SCOPED_TRACE(std::string(url.begin(), url.end()));
        const DownloadUrlStatus got = download_split_url(c.url, &u);
        // An unknown scheme may be refused either way; it is never fetched.
        if (c.want == DOWNLOAD_URL_BAD)
            EXPECT_NE(got, DOWNLOAD_URL_OK);
        else
            EXPECT_EQ(got, c.want);
        if (c.want != DOWNLOAD_URL_OK || got != DOWNLOAD_URL_OK)
            continue;
        EXPECT_STREQ(u.host, c.host);
        EXPECT_EQ(u.port, c.port);
        EXPECT_EQ(u.secure, c.secure);
        EXPECT_STREQ(u.path, c.path);
    }
}

TEST(download_verify, size_and_digest_must_both_match)
{
    TempFolder dir;
    const std::wstring abc = dir.file(L"abc.bin", "abc");
    const std::wstring abd = dir.file(L"abd.bin", "abd");
    struct Case {
        const char* what;
        std::wstring path;
        uint64_t bytes;
        const wchar_t* digest;
        int want;
    };
    const Case cases[] = {
        {"match", abc, 3, ABC_DIGEST, 1},
        {"digest in capitals", abc, 3, L"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", 1},
        {"wrong bytes", abd, 3, ABC_DIGEST, 0},
        {"wrong size", abc, 4, ABC_DIGEST, 0},
        {"missing", dir.path + L"\\none.bin", 3, ABC_DIGEST, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        download_reset_state();
        DownloadArgs* a = download_args();
        a->bytes = c.bytes;
        wcscpy(a->sha256, c.digest);
        EXPECT_EQ(download_sha256_hex(c.path.c_str()), c.want);
        if (c.want) {
            EXPECT_EQ(download_stage(), (uint32_t)DOWNLOAD_STAGE_VERIFYING);
            EXPECT_EQ(download_progress(), 3u);
        }
    }
}

TEST(download_stop, cancel_file_sets_the_flag_for_good)
{
    TempFolder dir;
    download_reset_state();
    const std::wstring cancel = dir.path + L"\\cancel";
    wcscpy(download_args()->cancel, cancel.c_str());
    EXPECT_FALSE(download_should_stop());
    dir.file(L"cancel", "");
    EXPECT_TRUE(download_should_stop());
    DeleteFileW(cancel.c_str());
    EXPECT_TRUE(download_should_stop()); // never cleared
    // A stop also fails verification at once.
    download_args()->bytes = 3;
    wcscpy(download_args()->sha256, ABC_DIGEST);
    EXPECT_FALSE(download_sha256_hex(dir.file(L"abc.bin", "abc").c_str()));
    download_args()->cancel[0] = 0;
    download_reset_state();
}

TEST(download_stop, watched_process_ending)
{
    download_reset_state();
    EXPECT_FALSE(download_watch_parent(0xFFFFFFF0u));
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    wchar_t cmd[] = L"cmd.exe /c exit 0";
    ASSERT_TRUE(CreateProcessW(nullptr, cmd, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi));
    ASSERT_TRUE(download_watch_parent(pi.dwProcessId));
    EXPECT_FALSE(download_should_stop());
    ResumeThread(pi.hThread);
    WaitForSingleObject(pi.hProcess, 10000);
    EXPECT_TRUE(download_should_stop());
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    download_reset_state();
}

TEST(download_cache, folder_made_with_all_parents)
{
    TempFolder dir;
    const std::wstring deep = dir.path + L"\\a\\b/c";
    EXPECT_TRUE(download_make_folders(deep.c_str()));
    EXPECT_TRUE(download_make_folders(deep.c_str())); // already there
    EXPECT_NE(GetFileAttributesW((dir.path + L"\\a\\b\\c").c_str()), INVALID_FILE_ATTRIBUTES);
    // A file in the way cannot become the folder.
    const std::wstring blocked = dir.file(L"file", "x") + L"\\sub";
    EXPECT_FALSE(download_make_folders(blocked.c_str()));
}
