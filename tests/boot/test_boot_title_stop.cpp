// A fatal stop of the title without a stop handler ends the process the
// runtime's orderly way: the kernel's exit hooks run (start-up's drains the
// log), then the process ends with code 1.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/core/log.h"
#include "runtime/kernel/hal/kernel_hal.h"
#include "runtime/kernel/kernel_services.h"
#include "tests/boot/boot_run.h"
#include "title/core/main_loop.h"

static std::vector<std::string> g_stop_events;

TEST(boot_title_stop, runs_the_exit_hooks_then_exits_with_code_1)
{
    kernel_hal_reset_for_test();
    kernel_services =
        KernelServices{.process_exit = [](uint32_t code) { g_stop_events.push_back("exit " + std::to_string(code)); }};
    kernel_exit_hook_add([](const char* reason) { g_stop_events.push_back(std::string("hook ") + reason); });
    title_stop_set_handler(nullptr);

    title_stop("a test stop");
    EXPECT_EQ(g_stop_events, (std::vector<std::string>{"hook title stop", "exit 1"}));
    kernel_hal_reset_for_test();
    kernel_services = KernelServices{};
}

// The real path, in a child run of this program: the child captures its
// streams into a log as start-up does, adds start-up's kind of exit hook and
// stops; the last lines before the stop must be in the log.
static const char* const STOP_CHILD_VAR = "ZEPH_TEST_TITLE_STOP_FOLDER";

TEST(boot_title_stop, the_process_ends_with_code_1_and_a_whole_log)
{
    if (const char* folder = std::getenv(STOP_CHILD_VAR)) {
        log_open(folder);
        kernel_exit_hook_add([](const char* reason) {
            std::fprintf(stderr, "exit hook: %s\n", reason);
            std::fflush(stderr);
            log_flush();
        });
        title_stop_set_handler(nullptr);
        std::fprintf(stderr, "the last line before the stop\n");
        title_stop("the child stops");
        std::fprintf(stderr, "title_stop returned\n");
        std::fflush(stderr);
        log_flush();
        std::_Exit(7);
    }

    const std::string folder = boot_run_folder_of_this_program() + "\\boot_title_stop_run";
    const std::string logs = folder + "\\logs";
    CreateDirectoryA(folder.c_str(), nullptr);
    boot_run_clear_logs(logs);
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string cmd =
        std::string("\"") + exe + "\" --gtest_filter=boot_title_stop.the_process_ends_with_code_1_and_a_whole_log";
    SetEnvironmentVariableA(STOP_CHILD_VAR, folder.c_str());
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    const bool started = CreateProcessA(exe, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableA(STOP_CHILD_VAR, nullptr);
    ASSERT_TRUE(started);
    DWORD code = 0;
    if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);

    EXPECT_EQ(code, 1u);
    const std::string log = boot_run_newest_log(logs);
    size_t at = 0;
    for (const char* line : {"the last line before the stop\n", "[TITLE] the title cannot go on: the child stops\n",
                             "exit hook: title stop\n"}) {
        const size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << log;
        if (found != std::string::npos)
            at = found;
    }
    EXPECT_EQ(log.find("title_stop returned"), std::string::npos) << log;
}
