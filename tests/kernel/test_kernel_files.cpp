// File open, read, write, flush, delete and completion through the export
// bridges, on host files in a temporary game folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_exports.h"
#include "runtime/kernel/io/kernel_files.h"
#include "runtime/kernel/objects/kernel_handles.h"
#include "runtime/kernel/io/kernel_missing.h"
#include "runtime/kernel/io/kernel_paths.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "tests/kernel/kernel_file_fixture.h"
#include "tests/kit/test_guest.h"

class KernelFiles : public KernelFileFixture {};

TEST_F(KernelFiles, dvd_device_is_a_fixed_handle)
{
    static const char* const names[] = {"\\Device\\CdRom0", "\\??\\\\Device\\CdRom0", "\\device\\CDROM0",
                                        "\\??\\\\DEVICE\\cdrom0"};
    for (const char* n : names) {
        uint32_t h = 0;
        EXPECT_EQ(create(n, 0x80000000u, 1, 0x20, &h), 0u) << n;
        EXPECT_EQ(h, FILE_DVD_HANDLE) << n;
        EXPECT_EQ(iosb[1], 1u) << n;
    }
    EXPECT_EQ(kernel_handle_table_entry(1), nullptr) << "no table entry";
}

TEST_F(KernelFiles, open_results)
{
    write_host_file(game + "\\here.bin", "0123456789");
    static const struct {
        const char* path;
        uint32_t access, disposition, options;
        uint32_t status, information;
    } cases[] = {
        {"D:\\here.bin", 0x80000000u, 1, 0x20, 0, 1},
        {"D:\\new.bin", 0xC0000000u, 2, 0x20, 0, 2},
        {"D:\\here.bin", 0xC0000000u, 2, 0x20, 0xC0000001u, 0}, // host error 80 is not mapped
        {"D:\\absent.bin", 0x80000000u, 1, 0x20, 0xC0000034u, 0},
        {"D:\\nodir\\absent.bin", 0x80000000u, 1, 0x20, 0xC000003Au, 0},
        {"D:\\..\\outside.bin", 0xC0000000u, 5, 0x20, 0xC000003Au, 0},   // refused: climbs out
        {"\\Device\\Harddisk0\\Partition3", 0x80000000u, 1, 0x21, 0, 1}, // its folder instead
    };
    for (const auto& c : cases) {
        EXPECT_EQ(create(c.path, c.access, c.disposition, c.options), c.status) << c.path;
        EXPECT_EQ(iosb[0], c.status) << c.path;
        EXPECT_EQ(iosb[1], c.information) << c.path;
    }
    EXPECT_EQ(read_host_file(base + "\\outside.bin"), "<none>");

    // No name at all.
    const guest_addr out = g.alloc(4), block = g.alloc(8), oa = g.alloc(12);
    EXPECT_EQ(call_ordinal(202, {out, 0x80000000u, oa, block, 7, 0x20}), 0xC000003Au);
    EXPECT_EQ(guest_ld32(block), 0xC000003Au);
}

TEST_F(KernelFiles, access_map)
{
    static const struct {
        uint32_t in, out;
    } cases[] = {
        {0, 0x80000000u},           {0x100000u, 0x80100000u}, {0x40000000u, 0x40000000u},
        {0x80000001u, 0x80000001u}, {0x1F01FFu, 0x110187u},   {0x20000000u, 0x80000000u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(file_access_map(c.in), c.out) << std::hex << c.in;
}

TEST_F(KernelFiles, access_synchronize_alone_opens_for_reading)
{
    write_host_file(game + "\\r.bin", "abc");
    uint32_t h = 0;
    ASSERT_EQ(create("D:\\r.bin", 0x100000u, 1, 0x20, &h), 0u);
    const guest_addr buf = g.alloc(16);
    EXPECT_EQ(read(h, buf, 3), 0u);
    EXPECT_EQ(iosb[1], 3u);
}

TEST_F(KernelFiles, overwrite_waits_for_first_use)
{
    const std::string path = game + "\\save.bin";
    static const char* const uses[] = {"read", "write", "close"};
    for (const char* use : uses) {
        write_host_file(path, "0123456789");
        uint32_t h = 0;
        ASSERT_EQ(create("D:\\save.bin", 0xC0000000u, 5, 0x20, &h), 0u) << use;
        EXPECT_EQ(read_host_file(path), "0123456789") << "content stays until the first use";
        const guest_addr buf = g.alloc(16);
        if (strcmp(use, "read") == 0) {
            EXPECT_EQ(read(h, buf, 16), 0xC0000011u);
            EXPECT_EQ(iosb[1], 0u);
            EXPECT_EQ(read_host_file(path), "");
        } else if (strcmp(use, "write") == 0) {
            g.write_string(buf, "xy");
            const guest_addr block = g.alloc(8);
            EXPECT_EQ(call_ordinal(236, {h, 0, 0, 0, block, buf, 2, 0}), 0u);
            EXPECT_EQ(guest_ld32(block + 4), 2u);
            EXPECT_EQ(read_host_file(path), "xy");
        } else {
            kernel_handle_close(h);
            EXPECT_EQ(read_host_file(path), "");
            continue;
        }
        kernel_handle_close(h);
    }
    // An empty file is simply opened with truncation, nothing deferred.
    write_host_file(path, "");
    uint32_t h = 0;
    ASSERT_EQ(create("D:\\save.bin", 0xC0000000u, 5, 0x20, &h), 0u);
    EXPECT_EQ(file_pending_truncate_take(kernel_handle_to_host(h)), 0);
}

TEST_F(KernelFiles, reads_at_offsets_and_end)
{
    write_host_file(game + "\\data.bin", "ABCDEFGHIJ");
    uint32_t h = 0;
    ASSERT_EQ(create("D:\\data.bin", 0x80000000u, 1, 0x20, &h), 0u);
    const guest_addr buf = g.alloc(32);
    static const struct {
        uint32_t length;
        int64_t offset; // -2: current position
        uint32_t status, got;
        char first;
    } cases[] = {
        {4, 2, 0, 4, 'C'},
        {2, -2, 0, 2, 'G'},
        {0, -2, 0, 0, 0},
        {16, 8, 0, 2, 'I'},
        {16, -2, 0xC0000011u, 0, 0},
        {16, 10, 0xC0000011u, 0, 0},
        {3, -1, 0, 3, 'A'} /* negative offsets read at the current position */,
    };
    // The last case needs the position back at 0.
    for (const auto& c : cases) {
        if (c.offset == -1) {
            LARGE_INTEGER zero = {};
            SetFilePointerEx(kernel_handle_to_host(h), zero, nullptr, FILE_BEGIN);
        }
        EXPECT_EQ(read(h, buf, c.length, c.offset), c.status) << c.length << "@" << c.offset;
        EXPECT_EQ(iosb[0], c.status);
        EXPECT_EQ(iosb[1], c.got);
        if (c.got)
            EXPECT_EQ((char)guest_ld8(buf), c.first);
    }
    // A buffer outside guest memory.
    EXPECT_EQ(read(h, 0x10, 4), 0xC0000005u);
    EXPECT_EQ(iosb[0], 0xC0000005u);
}

TEST_F(KernelFiles, asynchronous_opens_report_pending_with_the_switch)
{
    write_host_file(game + "\\a.bin", "12345");
    SetEnvironmentVariableA("RECOMP_ASYNC_IO", "1");
    kernel_files_reset_for_test();
    uint32_t ha = 0, hs = 0;
    ASSERT_EQ(create("D:\\a.bin", 0x80000000u, 1, 0, &ha), 0u);
    ASSERT_EQ(create("D:\\a.bin", 0x80000000u, 1, 0x10, &hs), 0u);
    EXPECT_NE(ha, hs);
    const guest_addr buf = g.alloc(16);
    EXPECT_EQ(read(ha, buf, 5), KSTATUS_PENDING);
    EXPECT_EQ(iosb[0], 0u) << "the block is already complete";
    EXPECT_EQ(iosb[1], 5u);
    EXPECT_EQ(read(hs, buf, 5), 0u);
    kernel_handle_close(ha);
    EXPECT_EQ(file_async_contains(ha), 0) << "closing forgets it";
}

TEST_F(KernelFiles, delete_flush_and_stubs)
{
    write_host_file(game + "\\gone.bin", "x");
    CreateDirectoryA((game + "\\emptydir").c_str(), nullptr);
    EXPECT_EQ(call_ordinal(195, {attrs("D:\\gone.bin")}), 0u);
    EXPECT_EQ(read_host_file(game + "\\gone.bin"), "<none>");
    EXPECT_EQ(call_ordinal(195, {attrs("D:\\emptydir")}), 0u);
    EXPECT_EQ(GetFileAttributesA((game + "\\emptydir").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(call_ordinal(195, {attrs("D:\\gone.bin")}), 0xC0000034u);
    EXPECT_EQ(call_ordinal(195, {g.alloc(12)}), 0xC000003Au);

    const guest_addr block = g.alloc(8);
    g.write_table32(block, {9, 9});
    EXPECT_EQ(call_ordinal(198, {0x48003000u, block}), 0u) << "a failed flush still succeeds";
    EXPECT_EQ(guest_ld32(block), 0u);
    EXPECT_EQ(call_ordinal(200, {0, 0, 0, 0, block, 0x90000, 0, 0, 0, 0}), 0xC00000BBu);
    EXPECT_EQ(guest_ld32(block), 0xC00000BBu);
}

TEST_F(KernelFiles, user_io_apc_dispatcher)
{
    const guest_addr routine = 0x00401000;
    FakeFunction& f = g.fake(routine, GUEST_CONV_STDCALL, 3);
    f.body = [] { guest_cpu()->ebx = 0x1234; }; // the dispatcher restores it
    const guest_addr block = g.alloc(8);
    g.write_table32(block, {0xC0000011u, 77});
    EXPECT_EQ(call_ordinal(232, {routine, block, 0}), 0u);
    ASSERT_EQ(f.calls.size(), 1u);
    EXPECT_EQ(f.calls[0].args, (std::vector<uint32_t>{0xC0000011u, 77, block}));

    StderrCapture cap;
    EXPECT_EQ(call_ordinal(232, {0x00402000, block, 0}), 0u);
    EXPECT_NE(cap.take().find("completion routine 0x00402000 not in dispatch"), std::string::npos);
}
