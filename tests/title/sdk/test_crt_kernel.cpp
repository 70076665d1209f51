// The C runtime's heap and files over the kernel replacement, on a real
// memory window with a synthetic title image and temporary host folders.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "runtime/core/core_services.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_exports.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/io/kernel_fileinfo.h"
#include "runtime/kernel/io/kernel_files.h"
#include "runtime/kernel/io/kernel_missing.h"
#include "runtime/kernel/io/kernel_paths.h"
#include "runtime/kernel/memory/kernel_contig.h"
#include "runtime/kernel/memory/kernel_heap.h"
#include "runtime/kernel/memory/memory_window.h"
#include "runtime/kernel/objects/kernel_handles.h"
#include "tests/kit/test_guest.h"
#include "tests/kit/kernel_window.h"
#include "tests/kit/xbe_builder.h"
#include "title/sdk/crt.h"
#include "title/title_addresses.h"

extern const GuestFunctionList title_sdk_crt_heap_functions;

namespace {

std::string host_read(const std::string& path)
{
    HANDLE h =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "<none>";
    std::string out(65536, 0);
    DWORD got = 0;
    ReadFile(h, out.data(), (DWORD)out.size(), &got, nullptr);
    CloseHandle(h);
    out.resize(got);
    return out;
}

void host_write(const std::string& path, const std::string& content)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD put = 0;
    WriteFile(h, content.data(), (DWORD)content.size(), &put, nullptr);
    CloseHandle(h);
}

// Removes a folder with everything below it.
void host_remove_tree(const std::string& dir)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = fd.cFileName;
            if (name == "." || name == "..")
                continue;
            const std::string path = dir + "\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                host_remove_tree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(dir.c_str());
}

} // namespace

class CrtKernel : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmp[MAX_PATH], name[MAX_PATH];
        GetTempPathA(sizeof tmp, tmp);
        GetTempFileNameA(tmp, "crt", 0, name);
        DeleteFileA(name);
        CreateDirectoryA(name, nullptr);
        base_ = name;
        game_ = base_ + "\\game";
        CreateDirectoryA(game_.c_str(), nullptr);
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", "0");
        const std::string log = window_.place();
        ASSERT_TRUE(window_.placed()) << log;
        kernel_handles_reset_for_test();
        kernel_files_reset_for_test();
        kernel_fileinfo_reset_for_test();
        missing_files_reset_for_test();
        path_reset_for_test();
        path_init(game_.c_str(), (base_ + "\\parts").c_str());
        title_addresses_install();
        ASSERT_EQ(dispatch_table_build(&title_sdk_crt_heap_functions, 1), DISPATCH_OK);
    }
    void TearDown() override
    {
        crt_files_close_all();
        kernel_handles_reset_for_test();
        kernel_files_reset_for_test();
        path_reset_for_test();
        kernel_seams_install(nullptr);
        window_.release();
        host_remove_tree(base_);
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", nullptr);
    }

    // A zero-terminated guest copy of text, from the heap.
    guest_addr text(const std::string& s)
    {
        const guest_addr a = guest_alloc((uint32_t)s.size() + 1, 16);
        guest_write(a, s.c_str(), s.size() + 1);
        return a;
    }
    guest_addr open(const char* name, const char* mode) { return crt_fopen(text(name), text(mode)); }

    KernelWindow window_;
    std::string base_, game_;
};

TEST_F(CrtKernel, malloc_free_new_and_delete_release_each_others_blocks)
{
    const GuestEntry allocators[] = {gfn::guest_crt_malloc, gfn::guest_crt_new};
    const GuestEntry releasers[] = {gfn::guest_crt_free, gfn::guest_crt_delete};
    for (GuestEntry a : allocators)
        for (GuestEntry r : releasers) {
            const guest_addr block = guest_call_cdecl(a, {100});
            ASSERT_NE(block, 0u);
            EXPECT_GE(heap_block_remaining(block), 100u) << "a live block";
            guest_call_cdecl(r, {block});
            EXPECT_EQ(heap_block_remaining(block), 0u) << std::hex << a.addr << " freed by " << r.addr;
        }
    // A zero-byte request still gets a block of its own; a huge one fails.
    const guest_addr z1 = guest_call_cdecl(gfn::guest_crt_malloc, {0});
    const guest_addr z2 = guest_call_cdecl(gfn::guest_crt_new, {0});
    EXPECT_NE(z1, 0u);
    EXPECT_NE(z2, 0u);
    EXPECT_NE(z1, z2);
    EXPECT_EQ(guest_call_cdecl(gfn::guest_crt_malloc, {0xFFFFFFF0}), 0u);
    // Releasing 0 or an address inside a block changes nothing.
    guest_call_cdecl(gfn::guest_crt_free, {0});
    guest_call_cdecl(gfn::guest_crt_delete, {z1 + 4});
    EXPECT_NE(heap_block_remaining(z1), 0u);
}

TEST_F(CrtKernel, buffered_reads_return_whole_items_in_order)
{
    std::string data(10000, 0);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = (char)(i * 7 + i / 256);
    host_write(game_ + "\\pics.bin", data);
    const guest_addr f = open("D:\\pics.bin", "rb");
    ASSERT_NE(f, 0u);
    const guest_addr dst = guest_alloc(12000, 16);
    // Headers one record at a time, then a large body, then past the end.
    static const struct {
        uint32_t size, count, items;
    } reads[] = {
        {16, 1, 1}, {48, 1, 1}, {1, 5000, 5000}, {100, 40, 40}, {7, 200, 133}, {1, 10, 0},
    };
    uint32_t at = 0;
    for (const auto& r : reads) {
        EXPECT_EQ(crt_fread(dst + at, r.size, r.count, f), r.items) << r.size << " x " << r.count;
        at += r.items * r.size;
    }
    const uint32_t stored = 16 + 48 + 5000 + 4000 + 133 * 7;
    std::string got(stored, 0);
    guest_read(got.data(), dst, stored);
    EXPECT_EQ(got, data.substr(0, stored));
    // The part item at the end was consumed too: nothing is left.
    EXPECT_EQ(crt_fread(dst, 1, 1, f), 0u);
    EXPECT_EQ(crt_fclose(f), 0u);
    EXPECT_EQ(crt_fclose(f), CRT_EOF) << "closed once";
}

TEST_F(CrtKernel, writes_go_to_storage_and_never_to_the_game_folder)
{
    const std::string log = base_ + "\\parts\\TitleData\\log.txt";
    guest_addr f = open("T:\\log.txt", "w");
    ASSERT_NE(f, 0u);
    EXPECT_EQ(crt_fputs(text("model table full"), f), 0u);
    EXPECT_EQ(crt_fputc(0x10A, f), 0x0Au) << "the byte written";
    EXPECT_EQ(crt_fclose(f), 0u);
    EXPECT_EQ(host_read(log), "model table full\n");
    f = open("T:\\log.txt", "a");
    ASSERT_NE(f, 0u);
    EXPECT_EQ(crt_fputs(text("again"), f), 0u);
    crt_fclose(f);
    EXPECT_EQ(host_read(log), "model table full\nagain");
    f = open("T:\\log.txt", "wt");
    ASSERT_NE(f, 0u);
    crt_fclose(f);
    EXPECT_EQ(host_read(log), "") << "w empties the file";

    host_write(game_ + "\\log.txt", "kept");
    static const struct {
        const char *name, *mode;
    } refused[] = {
        {"D:\\log.txt", "w"},
        {"d:\\log.txt", "a"},
        {"D:\\log.txt", "r+"},
        {"D:\\new.txt", "wb"},
        {"\\Device\\CdRom0\\log.txt", "w"},
        {"log.txt", "w"},
        {"T:\\log.txt", "x"},
        {"T:\\log.txt", "rw"},
        {"D:\\missing.bin", "r"},
    };
    StderrCapture err;
    for (const auto& r : refused)
        EXPECT_EQ(open(r.name, r.mode), 0u) << r.name << " " << r.mode;
    EXPECT_EQ(count_occurrences(err.take(), "[CRT] fopen D:\\log.txt for writing refused"), 2);
    EXPECT_EQ(host_read(game_ + "\\log.txt"), "kept");
    EXPECT_EQ(host_read(game_ + "\\new.txt"), "<none>");
    // Reading the game folder stays possible.
    f = open("D:\\log.txt", "r");
    ASSERT_NE(f, 0u);
    EXPECT_EQ(crt_fputs(text("x"), f), CRT_EOF) << "a read stream takes no writes";
    crt_fclose(f);
}

TEST_F(CrtKernel, streams_not_given_out_are_refused)
{
    const guest_addr dst = guest_alloc(16, 16);
    const guest_addr w = open("T:\\out.bin", "wb");
    ASSERT_NE(w, 0u);
    EXPECT_EQ(crt_fread(dst, 1, 4, w), 0u) << "a write stream gives no data";
    static const guest_addr bogus[] = {0, 0x1234, w + 4};
    for (guest_addr s : bogus) {
        EXPECT_EQ(crt_fputs(text("x"), s), CRT_EOF);
        EXPECT_EQ(crt_fputc('x', s), CRT_EOF);
        EXPECT_EQ(crt_fread(dst, 1, 4, s), 0u);
        EXPECT_EQ(crt_fclose(s), CRT_EOF);
    }
    // The size times the count beyond 32 bits, and a destination outside memory.
    const guest_addr r = open("T:\\out.bin", "rb");
    ASSERT_NE(r, 0u);
    EXPECT_EQ(crt_fread(dst, 0x10000, 0x10000, r), 0u);
    EXPECT_EQ(crt_fread(0xFFFFFFF0u, 1, 64, r), 0u);
    // Every stream slot taken: the next open fails.
    std::vector<guest_addr> open_streams = {w, r};
    while (open_streams.size() < CRT_STREAMS) {
        const guest_addr s = open("T:\\out.bin", "rb");
        ASSERT_NE(s, 0u);
        open_streams.push_back(s);
    }
    EXPECT_EQ(open("T:\\out.bin", "rb"), 0u);
}
