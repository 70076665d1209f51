// A temporary game folder with the handle table, the file layer and the
// path translation set up, and helpers that call the file exports.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/core_services.h"
#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_exports.h"
#include "runtime/kernel/io/kernel_fileinfo.h"
#include "runtime/kernel/io/kernel_files.h"
#include "runtime/kernel/objects/kernel_handles.h"
#include "runtime/kernel/io/kernel_missing.h"
#include "runtime/kernel/io/kernel_paths.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "tests/kernel/kernel_test_util.h"
#include "tests/kit/test_guest.h"

inline void write_host_file(const std::string& path, const std::string& content)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD put = 0;
    WriteFile(h, content.data(), (DWORD)content.size(), &put, nullptr);
    CloseHandle(h);
}

inline std::string read_host_file(const std::string& path)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "<none>";
    char buf[256];
    DWORD got = 0;
    ReadFile(h, buf, sizeof buf, &got, nullptr);
    CloseHandle(h);
    return std::string(buf, got);
}

class KernelFileFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmp[MAX_PATH], name[MAX_PATH];
        GetTempPathA(sizeof tmp, tmp);
        GetTempFileNameA(tmp, "kfi", 0, name);
        DeleteFileA(name);
        CreateDirectoryA(name, nullptr);
        base = name;
        game = base + "\\game";
        CreateDirectoryA(game.c_str(), nullptr);
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", "0");
        SetEnvironmentVariableA("RECOMP_ASYNC_IO", nullptr);
        SetEnvironmentVariableA("RECOMP_SAVE_DIR", nullptr);
        SetEnvironmentVariableA("RECOMP_MISSING_FILES", nullptr);
        kernel_thunk_reset_for_test();
        kernel_exports_reset_for_test();
        kernel_seams_install(nullptr);
        core_services = CoreServices{.kernel_lookup = kernel_thunk_lookup};
        kernel_handles_reset_for_test();
        kernel_files_reset_for_test();
        kernel_fileinfo_reset_for_test();
        missing_files_reset_for_test();
        path_reset_for_test();
        path_init(game.c_str(), (base + "\\parts").c_str());
    }
    void TearDown() override
    {
        for (uint32_t i = 1; i < 64; i++)
            kernel_handle_close(KERNEL_HANDLE_TAG | i);
        kernel_handles_reset_for_test();
        kernel_seams_install(nullptr);
        kernel_thunk_reset_for_test();
        kernel_files_reset_for_test();
        path_reset_for_test();
        for (int n = 0; n <= 5; n++)
            DeleteFileA((base + "\\parts\\Partition" + std::to_string(n) + ".img").c_str());
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", nullptr);
        SetEnvironmentVariableA("RECOMP_ASYNC_IO", nullptr);
    }

    uint32_t call_ordinal(uint32_t ordinal, const std::vector<uint32_t>& args)
    {
        return kernel_test_call_ordinal(ordinal, args);
    }
    // Guest object attributes naming path (root handle optional).
    guest_addr attrs(const char* path, uint32_t root = 0)
    {
        const uint32_t n = (uint32_t)strlen(path);
        const guest_addr text = g.alloc(n + 1);
        g.write_string(text, path);
        const guest_addr str = g.alloc(8);
        g.write16(str, (uint16_t)n);
        g.write16(str + 2, (uint16_t)(n + 1));
        g.write32(str + 4, text);
        const guest_addr oa = g.alloc(12);
        g.write_table32(oa, {root, str, 0x40});
        return oa;
    }
    // NtCreateFile; returns the status, handle in *h and the block in iosb.
    uint32_t create(const char* path, uint32_t access, uint32_t disposition, uint32_t options, uint32_t* h = nullptr)
    {
        const guest_addr out = g.alloc(4), block = g.alloc(8);
        const uint32_t st = call_ordinal(190, {out, access, attrs(path), block, 0, 0x80, 7, disposition, options});
        if (h)
            *h = guest_ld32(out);
        iosb[0] = guest_ld32(block);
        iosb[1] = guest_ld32(block + 4);
        return st;
    }
    uint32_t read(uint32_t h, guest_addr buf, uint32_t len, int64_t offset = -2)
    {
        guest_addr off = 0;
        if (offset != -2) {
            off = g.alloc(8);
            guest_st32(off, (uint32_t)offset);
            guest_st32(off + 4, (uint32_t)((uint64_t)offset >> 32));
        }
        const guest_addr block = g.alloc(8);
        const uint32_t st = call_ordinal(219, {h, 0, 0, 0, block, buf, len, off});
        iosb[0] = guest_ld32(block);
        iosb[1] = guest_ld32(block + 4);
        return st;
    }

    TestGuest g;
    std::string base, game;
    uint32_t iosb[2] = {};
};
