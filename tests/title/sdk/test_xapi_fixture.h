// The system library over the real kernel replacement: a synthetic title
// image in the memory window, the kernel started as at start-up, a
// temporary game, partitions and save folder, and the title's modules in
// the dispatch table.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/core/core_services.h"
#include "runtime/core/dispatch.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_exports.h"
#include "runtime/kernel/callpath/kernel_init.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/io/kernel_files.h"
#include "runtime/kernel/io/kernel_paths.h"
#include "runtime/kernel/memory/kernel_contig.h"
#include "runtime/kernel/memory/kernel_heap.h"
#include "runtime/kernel/memory/memory_window.h"
#include "runtime/kernel/sched/kernel_threads.h"
#include "tests/kit/xbe_builder.h"
#include "title/sdk/sdk_common.h"
#include "title/sdk/xapi.h"
#include "title/title_addresses.h"
#include "title/title_functions.h"

class XapiFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmp[MAX_PATH], name[MAX_PATH];
        GetTempPathA(sizeof tmp, tmp);
        GetTempFileNameA(tmp, "xap", 0, name);
        DeleteFileA(name);
        base_ = name;
        std::filesystem::create_directories(base_ + "\\game");
        std::filesystem::create_directories(base_ + "\\save");
        SetEnvironmentVariableA("RECOMP_NO_KERNEL_LOG", "1");
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", "0");
        SetEnvironmentVariableA("RECOMP_HEAP_RECLAIM", "1");
        SetEnvironmentVariableA("RECOMP_SAVE_DIR", (base_ + "\\save").c_str());
        kernel_thunk_reset_for_test();
        kernel_exports_reset_for_test();
        kernel_seams_install(nullptr);
        image_ = xbe_build(xbe_spec_small());
        placed_ = xbox_MemoryLayoutInit(image_.data(), image_.size());
        ASSERT_EQ(placed_, 1);
        heap_reset_for_test();
        contig_reset_for_test();
        kernel_threads_reset_for_test();
        kernel_replacement_init();
        core_services = CoreServices{.kernel_lookup = kernel_thunk_lookup}; // as start-up connects it
        path_reset_for_test();
        path_init((base_ + "\\game").c_str(), (base_ + "\\parts").c_str());
        dispatch_set_code_range(0, 0);
        dispatch_set_range(TITLE_DISPATCH_FIRST, TITLE_DISPATCH_LAST);
        size_t count = 0;
        const GuestFunctionList* const* lists = title_function_lists(&count);
        std::vector<GuestFunctionList> all;
        for (size_t i = 0; i < count; i++)
            all.push_back(*lists[i]);
        ASSERT_EQ(dispatch_table_build(all.data(), all.size()), DISPATCH_OK);
        xapi_threads_reset_for_test();
        xapi_files_reset_for_test();
        xapi_save_reset_for_test();
        xapi_start_hooks = XapiStartHooks{};
    }
    void TearDown() override
    {
        EXPECT_TRUE(xapi_timers_stop(3000));
        for (guest_addr a : patched_)
            dispatch_patch(a, nullptr);
        xapi_start_hooks = XapiStartHooks{};
        kernel_replacement_shutdown();
        path_reset_for_test();
        contig_reset_for_test();
        heap_reset_for_test();
        kernel_thunk_reset_for_test();
        if (placed_)
            xbox_MemoryLayoutShutdown();
        dispatch_set_code_range(0, 0);
        core_services = CoreServices{};
        for (const char* v : {"RECOMP_NO_KERNEL_LOG", "RECOMP_KERNEL_LOG_BUDGET", "RECOMP_HEAP_RECLAIM",
                              "RECOMP_SAVE_DIR", "RECOMP_ASYNC_IO"})
            SetEnvironmentVariableA(v, nullptr);
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }

    // A guest routine in place of a title function.
    void patch(guest_addr a, guest_host_fn fn)
    {
        dispatch_patch(a, fn);
        patched_.push_back(a);
    }
    // Calls an entry through the dispatch and checks that esp balanced.
    uint32_t call(GuestEntry f, std::initializer_list<uint32_t> args, GuestConv conv = GUEST_CONV_STDCALL)
    {
        const uint32_t esp = guest_cpu()->esp;
        const uint32_t eax = guest_call(f, conv, args);
        EXPECT_EQ(guest_cpu()->esp, esp) << "entry 0x" << std::hex << f.addr;
        return eax;
    }
    guest_addr text(const std::string& s)
    {
        const guest_addr a = sdk_heap_alloc((uint32_t)s.size() + 1, true);
        guest_write(a, s.c_str(), s.size() + 1);
        return a;
    }
    guest_addr wide(const std::u16string& s)
    {
        const guest_addr a = sdk_heap_alloc(2 * (uint32_t)s.size() + 2, true);
        guest_write(a, s.c_str(), 2 * s.size() + 2);
        return a;
    }
    std::string read_text(guest_addr a)
    {
        std::string s;
        for (char ch; (ch = (char)guest_ld8(a + (uint32_t)s.size())) != 0 && s.size() < 1024;)
            s += ch;
        return s;
    }
    void write_host(const std::string& rel, const std::string& bytes)
    {
        const std::filesystem::path p = base_ + "\\" + rel;
        std::filesystem::create_directories(p.parent_path());
        HANDLE h = CreateFileA(p.string().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD put = 0;
        WriteFile(h, bytes.data(), (DWORD)bytes.size(), &put, nullptr);
        CloseHandle(h);
    }
    // Runs the title's entry with a game_main that returns at once, so the
    // first thread creation (which the kernel runs inline) is spent and
    // later ones get threads of their own.
    void start_title()
    {
        patch(XAPI_GAME_MAIN, [] { guest_ret(); });
        call(gfn::sdk_xapi_start, {}, GUEST_CONV_CDECL);
    }

    // Runs one test of this program in a second process with a variable set;
    // its exit code.
    static DWORD run_child(const char* test, const char* variable, const std::string& value)
    {
        char exe[MAX_PATH];
        GetModuleFileNameA(nullptr, exe, sizeof exe);
        std::string cmd = std::string("\"") + exe + "\" --gtest_brief=1 --gtest_filter=" + test;
        SetEnvironmentVariableA(variable, value.c_str());
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        const BOOL started =
            CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
        SetEnvironmentVariableA(variable, nullptr);
        if (!started)
            return 0xFFFFFFFF;
        DWORD code = 0xFFFFFFFF;
        if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0)
            GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return code;
    }

    std::string base_;
    std::vector<uint8_t> image_;
    int placed_ = 0;
    std::vector<guest_addr> patched_;
};
