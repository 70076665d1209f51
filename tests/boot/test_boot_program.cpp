// Runs the real program on a synthetic title image: start-up must build the
// memory window and the kernel replacement, and stop cleanly at the title's
// entry point while the title's code is not part of the build.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "tests/kit/xbe_builder.h"

static std::string folder_of_this_program()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s = path;
    return s.substr(0, s.find_last_of('\\'));
}

// The newest log of a logs folder, read whole ("" when there is none).
static std::string newest_log(const std::string& logs)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((logs + "\\zeph-*.log").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return "";
    std::string newest;
    do
        if (newest < fd.cFileName) newest = fd.cFileName;
    while (FindNextFileA(h, &fd));
    FindClose(h);
    std::string text;
    if (FILE* f = fopen((logs + "\\" + newest).c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        fclose(f);
    }
    return text;
}

// This process's environment with LOCALAPPDATA replaced (empty: removed),
// as a block for CreateProcess.
static std::string environment_with_localappdata(const std::string& value)
{
    std::string block;
    char* env = GetEnvironmentStringsA();
    for (const char* p = env; *p; p += strlen(p) + 1)
        if (_strnicmp(p, "LOCALAPPDATA=", 13) != 0) block.append(p, strlen(p) + 1);
    FreeEnvironmentStringsA(env);
    if (!value.empty()) block += "LOCALAPPDATA=" + value + '\0';
    block += '\0';
    return block;
}

// Runs exe with standard output and error into one file; returns the exit
// code (or -1) and the text.
static int run_program(const std::string& exe, std::string* output, const std::string& localappdata)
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
    std::string env = environment_with_localappdata(localappdata);
    if (!CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, env.data(), nullptr, &si, &pi)) {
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

    // The program's output goes into its log in the per-user folder.
    const std::string appdata = dir + "\\appdata";
    CreateDirectoryA(appdata.c_str(), nullptr);
    std::string console;
    EXPECT_EQ(run_program(exe, &console, appdata), 1);
    const std::string out = newest_log(appdata + "\\ZephRecomp\\logs");
    for (const char* line : {"XBE loaded: ", "Xbox memory mapped. Offset: 0x", "Initializing kernel bridge...",
                             "Entry point: 0x0020EE2F", "ESP: 0x00F7FFF0",
                             "[BOOT] the title's entry point 0x0020EE2F is not built; stopping"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out << "\nconsole:\n" << console;
    EXPECT_NE(out.find("[BUILD] zeph_recomp "), std::string::npos) << out;
    EXPECT_NE(out.find("=== Zephduel 2 (Vura vovara) ==="), std::string::npos) << out;

    // Without LOCALAPPDATA the per-user folder is .\ZephRecomp beside the program.
    RemoveDirectoryA((dir + "\\ZephRecomp").c_str());
    EXPECT_EQ(run_program(exe, &console, ""), 1);
    EXPECT_NE(newest_log(dir + "\\ZephRecomp\\logs").find("Entry point: 0x0020EE2F"), std::string::npos) << console;
}
