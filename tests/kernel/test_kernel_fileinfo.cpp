// File information, renames, volume size, directory enumeration and the
// attribute probe, through the export bridges on a temporary game folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "runtime/kernel/kernel_bridge.h"
#include "runtime/kernel/kernel_bridge_seams.h"
#include "runtime/kernel/kernel_exports.h"
#include "runtime/kernel/kernel_fileinfo.h"
#include "runtime/kernel/kernel_files.h"
#include "runtime/kernel/kernel_handles.h"
#include "runtime/kernel/kernel_missing.h"
#include "runtime/kernel/kernel_paths.h"
#include "runtime/kernel/kernel_thunks.h"
#include "tests/kit/test_guest.h"

static void write_host_file(const std::string& path, const std::string& content)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD put = 0;
    WriteFile(h, content.data(), (DWORD)content.size(), &put, nullptr);
    CloseHandle(h);
}

static std::string read_host_file(const std::string& path)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "<none>";
    char buf[256];
    DWORD got = 0;
    ReadFile(h, buf, sizeof buf, &got, nullptr);
    CloseHandle(h);
    return std::string(buf, got);
}

class KernelFileInfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmp[MAX_PATH], name[MAX_PATH];
        GetTempPathA(sizeof tmp, tmp);
        GetTempFileNameA(tmp, "kfn", 0, name);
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
        dispatch_set_kernel_lookup(kernel_thunk_lookup);
        kernel_handles_reset_for_test();
        kernel_handles_install();
        kernel_files_reset_for_test();
        kernel_files_install();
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
        kernel_fileinfo_reset_for_test();
        path_reset_for_test();
        for (int n = 0; n <= 5; n++)
            DeleteFileA((base + "\\parts\\Partition" + std::to_string(n) + ".img").c_str());
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", nullptr);
        SetEnvironmentVariableA("RECOMP_ASYNC_IO", nullptr);
    }

    uint32_t call_ordinal(uint32_t ordinal, std::initializer_list<uint32_t> args)
    {
        kernel_thunk_slot_fill(ordinal - 1, ordinal);
        return guest_call_indirect(kernel_thunk_address(ordinal - 1), GUEST_CONV_STDCALL, args);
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
        const uint32_t st =
            call_ordinal(190, {out, access, attrs(path), block, 0, 0x80, 7, disposition, options});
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


static uint64_t ld64(guest_addr a) { return guest_ld64(a); }

TEST_F(KernelFileInfo, standard_and_network_open_records)
{
    write_host_file(game + "\\empty.bin", "");
    write_host_file(game + "\\big.bin", std::string(5000, 'x'));
    static const struct {
        const char* path;
        uint64_t alloc, eof;
    } cases[] = {{"D:\\empty.bin", 0, 0}, {"D:\\big.bin", 8192, 5000}};
    for (const auto& c : cases) {
        uint32_t h = 0;
        ASSERT_EQ(create(c.path, 0x80000000u, 1, 0x20, &h), 0u);
        const guest_addr buf = g.alloc(64), block = g.alloc(8);
        guest_fill(buf, 0xEE, 64);
        EXPECT_EQ(call_ordinal(211, {h, block, buf, 24, 5}), 0u) << c.path;
        EXPECT_EQ(ld64(buf), c.alloc);
        EXPECT_EQ(ld64(buf + 8), c.eof);
        EXPECT_EQ(guest_ld8(buf + 20), 0);
        EXPECT_EQ(guest_ld8(buf + 21), 0);
        EXPECT_EQ(guest_ld32(block + 4), 24u);
        EXPECT_EQ(call_ordinal(211, {h, block, buf, 56, 34}), 0u);
        EXPECT_EQ(ld64(buf + 24), ld64(buf + 16)) << "change time = last write";
        EXPECT_EQ(ld64(buf + 32), c.alloc);
        EXPECT_EQ(ld64(buf + 40), c.eof);
        EXPECT_EQ(guest_ld32(block + 4), 56u);
        // Full attributes by name: the same record.
        const guest_addr rec = g.alloc(56);
        EXPECT_EQ(call_ordinal(210, {attrs(c.path), rec}), 0u);
        EXPECT_EQ(ld64(rec + 40), c.eof);
    }
    // Shorter buffer than the record: nothing written past it.
    uint32_t h = 0;
    ASSERT_EQ(create("D:\\big.bin", 0x80000000u, 1, 0x20, &h), 0u);
    const guest_addr buf = g.alloc(64), block = g.alloc(8);
    guest_fill(buf, 0xEE, 64);
    EXPECT_EQ(call_ordinal(211, {h, block, buf, 8, 5}), 0xC0000004u);
    EXPECT_EQ(guest_ld8(buf), 0xEE);
    EXPECT_EQ(call_ordinal(211, {h, block, buf, 64, 9}), 0xC0000002u);
    EXPECT_EQ(guest_ld32(block), 0u);
    // A missing name is a probe of the missing-files report.
    EXPECT_EQ(call_ordinal(210, {attrs("D:\\none.bin"), buf}), 0xC0000034u);
    EXPECT_EQ(call_ordinal(210, {attrs("D:\\nodir\\none.bin"), buf}), 0xC0000034u) << "path not found maps too";
    EXPECT_EQ(call_ordinal(210, {attrs("D:\\none.bin"), 0}), 0xC000000Du);
}

TEST_F(KernelFileInfo, positions_and_end_of_file)
{
    write_host_file(game + "\\p.bin", "0123456789");
    uint32_t h = 0;
    ASSERT_EQ(create("D:\\p.bin", 0xC0000000u, 1, 0x20, &h), 0u);
    const guest_addr rec = g.alloc(16), block = g.alloc(8);
    auto set = [&](uint32_t cls, uint64_t v) {
        guest_st32(rec, (uint32_t)v);
        guest_st32(rec + 4, (uint32_t)(v >> 32));
        return call_ordinal(226, {h, block, rec, 8, cls});
    };
    auto position = [&]() {
        EXPECT_EQ(call_ordinal(211, {h, block, rec, 8, 14}), 0u);
        return ld64(rec);
    };
    EXPECT_EQ(set(14, 7), 0u);
    EXPECT_EQ(position(), 7u);
    EXPECT_EQ(set(20, 4), 0u);
    EXPECT_EQ(position(), 4u) << "below the position: it stays at the new end";
    EXPECT_EQ(read_host_file(game + "\\p.bin"), "0123");
    EXPECT_EQ(set(14, 1), 0u);
    EXPECT_EQ(set(20, 8), 0u);
    EXPECT_EQ(position(), 1u) << "kept";
    EXPECT_EQ(read_host_file(game + "\\p.bin").size(), 8u);
    EXPECT_EQ(set(99, 0), 0xC0000002u);
}

TEST_F(KernelFileInfo, renames)
{
    write_host_file(game + "\\old.bin", "data");
    CreateDirectoryA((game + "\\sub").c_str(), nullptr);
    uint32_t h = 0;
    ASSERT_EQ(create("D:\\old.bin", 0x80010000u, 1, 0x20, &h), 0u);
    auto rename = [&](const char* name, uint32_t length = 16) {
        const uint32_t n = (uint32_t)strlen(name);
        const guest_addr text = g.alloc(n + 1), rec = g.alloc(16), block = g.alloc(8);
        g.write_string(text, name);
        g.write_table32(rec, {0, 0, n | ((n + 1) << 16), text});
        return call_ordinal(226, {h, block, rec, length, 10});
    };
    EXPECT_EQ(rename("new.bin"), 0u);
    EXPECT_EQ(read_host_file(game + "\\new.bin"), "data");
    EXPECT_EQ(rename("D:\\sub\\moved.bin"), 0u);
    EXPECT_EQ(read_host_file(game + "\\sub\\moved.bin"), "data");
    EXPECT_EQ(rename("x", 15), 0xC0000004u);
    EXPECT_EQ(rename(""), 0xC0000033u);
    EXPECT_EQ(rename(".."), 0xC0000033u) << "a plain name stays in the folder";
    EXPECT_EQ(rename("D:\\..\\escape.bin"), 0xC000003Au);
    EXPECT_EQ(read_host_file(base + "\\escape.bin"), "<none>");
}

TEST_F(KernelFileInfo, directory_enumeration)
{
    CreateDirectoryA((game + "\\dir").c_str(), nullptr);
    write_host_file(game + "\\dir\\aaaaaaaaaa", "1");
    write_host_file(game + "\\dir\\b.bin", "22");
    uint32_t h = 0;
    ASSERT_EQ(create("D:\\dir", 0x80000000u, 1, 0x21, &h), 0u);
    const guest_addr buf = g.alloc(400), block = g.alloc(8);
    auto next = [&](int restart, uint32_t len = 400) {
        return call_ordinal(207, {h, 0, 0, 0, block, buf, len, 1, 0, (uint32_t)restart});
    };
    std::vector<std::string> names;
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(next(0), 0u);
        const uint32_t n = guest_ld32(buf + 60);
        EXPECT_EQ(guest_ld32(block + 4), 64 + n);
        names.emplace_back((const char*)guest_ptr(buf + 64), n);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"aaaaaaaaaa", "b.bin"}));
    EXPECT_EQ(next(0), 0x80000006u);
    EXPECT_EQ(guest_ld32(block), 0x80000006u);
    // Restart begins again; a 70-byte buffer takes the head but not a 10-character name.
    ASSERT_EQ(next(1), 0u);
    ASSERT_EQ(next(1, 70), 0u);
    if (guest_ld32(buf + 60) == 10) {
        EXPECT_EQ(guest_ld8(buf + 64), 0) << "no name without room";
        EXPECT_EQ(guest_ld32(block + 4), 74u);
    }
    EXPECT_EQ(next(0, 63), 0xC0000004u);
    EXPECT_EQ(call_ordinal(207, {h, 0, 0, 0, block, buf, 400, 2, 0, 0}), 0xC0000003u);

    // A mask narrows it.
    const guest_addr mask = g.alloc(8), text = g.alloc(8);
    g.write_string(text, "*.bin");
    g.write_table32(mask, {5 | (6 << 16), text});
    ASSERT_EQ(call_ordinal(207, {h, 0, 0, 0, block, buf, 400, 1, mask, 1}), 0u);
    EXPECT_EQ(std::string((const char*)guest_ptr(buf + 64), guest_ld32(buf + 60)), "b.bin");
    EXPECT_EQ(call_ordinal(207, {h, 0, 0, 0, block, buf, 400, 1, mask, 0}), 0x80000006u);
}

TEST_F(KernelFileInfo, volume_size)
{
    const guest_addr buf = g.alloc(32), block = g.alloc(8);
    EXPECT_EQ(call_ordinal(218, {0, block, buf, 24, 3}), 0u);
    EXPECT_EQ(guest_ld32(buf + 16), 32u);
    EXPECT_EQ(guest_ld32(buf + 20), 512u);
    EXPECT_GE(ld64(buf), ld64(buf + 8));
    EXPECT_EQ(guest_ld32(block + 4), 24u);
    g.write_table32(block, {9, 9});
    EXPECT_EQ(call_ordinal(218, {0, block, buf, 24, 1}), 0xC0000002u);
    EXPECT_EQ(guest_ld32(block), 0u);
    EXPECT_EQ(guest_ld32(block + 4), 0u);
    EXPECT_EQ(call_ordinal(218, {0, block, 0x10, 24, 3}), 0xC0000005u);
    EXPECT_EQ(guest_ld32(block), 0xC0000005u);
}
