// Running the program (the real one, or its test build with a stand-in entry
// point) on a synthetic title image: a folder with a copy of the program and
// game_files\default.xbe, runs with a chosen per-user folder, and the
// program's log read back.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

inline std::string boot_run_folder_of_this_program()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s = path;
    return s.substr(0, s.find_last_of('\\'));
}

inline std::string boot_run_read_file(const std::string& path)
{
    std::string text;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        fclose(f);
    }
    return text;
}

// The newest log of a logs folder, read whole ("" when there is none).
inline std::string boot_run_newest_log(const std::string& logs)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((logs + "\\zeph-*.log").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return "";
    std::string newest;
    do
        if (newest < fd.cFileName)
            newest = fd.cFileName;
    while (FindNextFileA(h, &fd));
    FindClose(h);
    return boot_run_read_file(logs + "\\" + newest);
}

// Removes the logs of a logs folder, so that the next run's is the only one.
inline void boot_run_clear_logs(const std::string& logs)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((logs + "\\zeph-*.log").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do
        DeleteFileA((logs + "\\" + fd.cFileName).c_str());
    while (FindNextFileA(h, &fd));
    FindClose(h);
}

// This process's environment with LOCALAPPDATA replaced (empty: removed),
// as a block for CreateProcess.
inline std::string boot_run_environment(const std::string& localappdata)
{
    std::string block;
    char* env = GetEnvironmentStringsA();
    for (const char* p = env; *p; p += strlen(p) + 1)
        if (_strnicmp(p, "LOCALAPPDATA=", 13) != 0)
            block.append(p, strlen(p) + 1);
    FreeEnvironmentStringsA(env);
    if (!localappdata.empty())
        block += "LOCALAPPDATA=" + localappdata + '\0';
    block += '\0';
    return block;
}

// Starts exe with standard output and error into one file (exe.out.txt);
// false when it could not start.
struct BootRunProcess {
    PROCESS_INFORMATION pi;
    HANDLE out;
    std::string out_path;
};

inline bool boot_run_start(const std::string& exe, const std::string& localappdata, BootRunProcess* p)
{
    p->out_path = exe + ".out.txt";
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    p->out = CreateFileA(p->out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = p->out;
    si.hStdError = p->out;
    p->pi = {};
    std::string cmd = "\"" + exe + "\"";
    std::string env = boot_run_environment(localappdata);
    if (!CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, env.data(), nullptr, &si, &p->pi)) {
        CloseHandle(p->out);
        return false;
    }
    return true;
}

// Waits up to wait_ms, ends the process if it still runs; returns its exit
// code (-1 when it was ended here) and its console text.
inline int boot_run_finish(BootRunProcess* p, DWORD wait_ms, std::string* output)
{
    DWORD code = (DWORD)-1;
    if (WaitForSingleObject(p->pi.hProcess, wait_ms) == WAIT_OBJECT_0) {
        GetExitCodeProcess(p->pi.hProcess, &code);
    } else {
        TerminateProcess(p->pi.hProcess, 99);
        WaitForSingleObject(p->pi.hProcess, 10000);
    }
    CloseHandle(p->pi.hProcess);
    CloseHandle(p->pi.hThread);
    CloseHandle(p->out);
    *output = boot_run_read_file(p->out_path);
    return (int)code;
}

// Runs exe to its end (at most a minute); returns the exit code (or -1) and
// the console text.
inline int boot_run_program(const std::string& exe, std::string* output, const std::string& localappdata)
{
    BootRunProcess p;
    if (!boot_run_start(exe, localappdata, &p))
        return -1;
    return boot_run_finish(&p, 60000, output);
}

// Runs exe until the newest log of logs holds every one of lines, or for at
// most wait_ms, then ends it; returns that log (read after the end).
inline std::string boot_run_until_logged(const std::string& exe, const std::string& localappdata,
                                         const std::string& logs, const std::vector<std::string>& lines, DWORD wait_ms,
                                         std::string* console)
{
    BootRunProcess p;
    if (!boot_run_start(exe, localappdata, &p))
        return "";
    for (DWORD waited = 0; waited < wait_ms; waited += 50) {
        const std::string log = boot_run_newest_log(logs);
        bool all = true;
        for (const std::string& line : lines)
            all = all && log.find(line) != std::string::npos;
        if (all || WaitForSingleObject(p.pi.hProcess, 50) == WAIT_OBJECT_0)
            break;
    }
    boot_run_finish(&p, 0, console);
    return boot_run_newest_log(logs);
}

// Makes folder (under this program's folder) with a copy of program (the
// real one, or the test build with a stand-in entry point) and the image as
// game_files\default.xbe; returns the copy's path, or "".
inline std::string boot_run_prepare(const std::string& folder, const std::vector<uint8_t>& image, const char* program)
{
    const std::string bin = boot_run_folder_of_this_program();
    const std::string dir = bin + "\\" + folder;
    CreateDirectoryA(dir.c_str(), nullptr);
    CreateDirectoryA((dir + "\\game_files").c_str(), nullptr);
    const std::string exe = dir + "\\" + program;
    if (!CopyFileA((bin + "\\" + program).c_str(), exe.c_str(), FALSE))
        return "";
    FILE* f = fopen((dir + "\\game_files\\default.xbe").c_str(), "wb");
    if (!f)
        return "";
    const bool written = fwrite(image.data(), 1, image.size(), f) == image.size();
    fclose(f);
    return written ? exe : "";
}
