// A private pack folder for the texture-pack tests: LOCALAPPDATA points at a
// fresh temporary folder whose name the ANSI code page cannot spell, so the
// pack is found only through wide-character paths. Removed afterwards.
#pragma once

#include <windows.h>

#include <string>

#include "runtime/gpu/gpu_texpack.h"

inline void test_tree_remove(const std::wstring& dir)
{
    WIN32_FIND_DATAW fd;
    const HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = dir + L"\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                test_tree_remove(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryW(dir.c_str());
}

class TestPackFolder {
public:
    TestPackFolder()
    {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        root_ = std::wstring(tmp) + L"zeph_\u6f22\u5b57_" + std::to_wstring(GetCurrentProcessId());
        test_tree_remove(root_);
        CreateDirectoryW(root_.c_str(), nullptr);
        CreateDirectoryW((root_ + L"\\ZephRecomp").c_str(), nullptr);
        pack_ = root_ + L"\\ZephRecomp\\texture_pack";
        CreateDirectoryW(pack_.c_str(), nullptr);
        wchar_t old[512];
        const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", old, 512);
        had_ = n > 0 && n < 512;
        if (had_)
            old_ = old;
        SetEnvironmentVariableW(L"LOCALAPPDATA", root_.c_str());
        gpu_texture_pack_reset();
    }
    ~TestPackFolder()
    {
        SetEnvironmentVariableW(L"LOCALAPPDATA", had_ ? old_.c_str() : nullptr);
        gpu_texture_pack_reset();
        test_tree_remove(root_);
    }
    const std::wstring& pack() const { return pack_; }
    // An empty file (its content does not matter to the scan).
    std::wstring touch(const std::wstring& relative) const
    {
        const std::wstring path = pack_ + L"\\" + relative;
        const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        return path;
    }
    void folder(const std::wstring& relative) const { CreateDirectoryW((pack_ + L"\\" + relative).c_str(), nullptr); }

private:
    std::wstring root_, pack_, old_;
    bool had_ = false;
};

// "key1_key2_rest.ext" as a pack file name.
inline std::wstring test_pack_name(uint64_t key1, uint64_t key2, const wchar_t* ext)
{
    wchar_t name[80];
    swprintf(name, 80, L"%016llX_%016llx_x%ls", (unsigned long long)key1, (unsigned long long)key2, ext);
    return name;
}
