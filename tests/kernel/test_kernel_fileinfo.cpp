// File information, renames, volume size, directory enumeration and the
// attribute probe, through the export bridges on a temporary game folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_exports.h"
#include "runtime/kernel/io/kernel_fileinfo.h"
#include "runtime/kernel/io/kernel_files.h"
#include "runtime/kernel/objects/kernel_handles.h"
#include "runtime/kernel/io/kernel_missing.h"
#include "runtime/kernel/io/kernel_paths.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "tests/kernel/kernel_file_fixture.h"
#include "tests/kit/test_guest.h"

class KernelFileInfo : public KernelFileFixture {};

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
