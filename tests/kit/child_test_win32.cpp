#include "tests/kit/child_test.h"

#include <cstdio>

ChildTestRun run_test_in_child(const char* test, const char* env)
{
    char exe[MAX_PATH], dir[MAX_PATH], note[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    GetTempPathA(MAX_PATH, dir);
    GetTempFileNameA(dir, "cht", 0, note);
    DeleteFileA(note);
    std::string cmd = std::string("\"") + exe + "\" --gtest_brief=1 --gtest_filter=" + test;
    SetEnvironmentVariableA(env, note);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableA(env, nullptr);
    ChildTestRun run = {0xFFFFFFFF, {}};
    if (!started)
        return run;
    if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &run.exit_code);
    else
        TerminateProcess(pi.hProcess, 0xFFFFFFFF);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (FILE* f = std::fopen(note, "r")) {
        char text[256] = {};
        if (std::fgets(text, sizeof text, f))
            run.note = text;
        std::fclose(f);
    }
    DeleteFileA(note);
    return run;
}
