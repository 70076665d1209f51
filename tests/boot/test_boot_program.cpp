// Runs the real program on a synthetic title image: start-up must build the
// memory window and the kernel replacement, and stop cleanly at the title's
// entry point while the title's code is not part of the build.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/kit/xbe_builder.h"

static std::string folder_of_this_program()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s = path;
    return s.substr(0, s.find_last_of('\\'));
}

// Runs exe with standard output and error into one file; returns the exit
// code (or -1) and the text.
static int run_program(const std::string& exe, std::string* output)
{
    const std::string out_path = exe + ".out.txt";
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE out = CreateFileA(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    si.hStdError = out;
    PROCESS_INFORMATION pi = {};
    std::string cmd = "\"" + exe + "\"";
    if (!CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        CloseHandle(out);
        return -1;
    }
    DWORD code = (DWORD)-1;
    if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    else TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    CloseHandle(out);
    output->clear();
    if (FILE* f = fopen(out_path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) output->append(buf, n);
        fclose(f);
    }
    return (int)code;
}

TEST(boot_program, starts_the_runtime_on_a_synthetic_title)
{
    const std::string bin = folder_of_this_program();
    const std::string dir = bin + "\\boot_program_run";
    CreateDirectoryA(dir.c_str(), nullptr);
    CreateDirectoryA((dir + "\\game_files").c_str(), nullptr);
    const std::string exe = dir + "\\zeph_recomp.exe";
    ASSERT_TRUE(CopyFileA((bin + "\\zeph_recomp.exe").c_str(), exe.c_str(), FALSE));

    XbeSpec spec = xbe_spec_small();
    xbe_set_kernel_imports(spec, {156, 2});
    const std::vector<uint8_t> image = xbe_build(spec);
    FILE* f = fopen((dir + "\\game_files\\default.xbe").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(image.data(), 1, image.size(), f);
    fclose(f);

    std::string out;
    EXPECT_EQ(run_program(exe, &out), 1);
    for (const char* line : {"XBE loaded: ", "Xbox memory mapped. Offset: 0x", "Initializing kernel bridge...",
                             "Entry point: 0x0020EE2F", "ESP: 0x00F7FFF0",
                             "[BOOT] the title's entry point 0x0020EE2F is not built; stopping"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}
