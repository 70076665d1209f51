#include "tests/tools/config/config_test_util.h"

#include <windows.h>

std::string cfgtest_bin_dir(void)
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(NULL, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of('\\'));
}

void cfgtest_remove_tree(const std::string& path)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((path + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = fd.cFileName;
            if (name == "." || name == "..")
                continue;
            const std::string child = path + "\\" + name;
            SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                cfgtest_remove_tree(child);
            else
                DeleteFileA(child.c_str());
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(path.c_str());
}

bool cfgtest_make_dirs(const std::string& path)
{
    for (size_t i = 3; i <= path.size(); i++) {
        if (i == path.size() || path[i] == '\\') {
            const std::string part = path.substr(0, i);
            if (!CreateDirectoryA(part.c_str(), NULL) && GetLastError() != ERROR_ALREADY_EXISTS)
                return false;
        }
    }
    return true;
}

std::string cfgtest_fresh_dir(const char* name)
{
    const std::string dir = cfgtest_bin_dir() + "\\..\\test-tmp\\config\\" + name;
    cfgtest_remove_tree(dir);
    cfgtest_make_dirs(dir);
    return dir;
}

std::string cfgtest_artifact_dir(void)
{
    const std::string dir = cfgtest_bin_dir() + "\\..\\artifacts\\config";
    cfgtest_make_dirs(dir);
    return dir;
}

bool cfgtest_write_file(const std::string& path, const std::string& bytes)
{
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    DWORD put = 0;
    const bool ok = WriteFile(f, bytes.data(), (DWORD)bytes.size(), &put, NULL) && put == bytes.size();
    CloseHandle(f);
    return ok;
}

bool cfgtest_read_file(const std::string& path, std::string* bytes)
{
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    const DWORD size = GetFileSize(f, NULL);
    bytes->resize(size);
    DWORD got = 0;
    const bool ok = size == 0 || (ReadFile(f, &(*bytes)[0], size, &got, NULL) && got == size);
    CloseHandle(f);
    return ok;
}

bool cfgtest_exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void cfgtest_use_profile(const std::string& root)
{
    const std::string local = root + "\\local";
    const std::string temp = root + "\\temp";
    cfgtest_make_dirs(local);
    cfgtest_make_dirs(temp);
    SetEnvironmentVariableA("LOCALAPPDATA", local.c_str());
    SetEnvironmentVariableA("TEMP", temp.c_str());
    SetEnvironmentVariableA("TMP", temp.c_str());
}
