// The system library's files, save games and signature over the kernel
// replacement, on a temporary folder tree.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/title/sdk/test_xapi_fixture.h"

namespace {

enum : uint32_t {
    GENERIC_READ_WORD = 0x80000000,
    GENERIC_WRITE_WORD = 0x40000000,
    OPEN_EXISTING_WORD = 3,
    CREATE_ALWAYS_WORD = 2,
    OVERLAPPED_FLAG = 0x40000000,
    OVERLAPPED_BYTES = 20,
};

std::string pattern_bytes(uint32_t n, uint8_t seed)
{
    std::string s(n, 0);
    for (uint32_t i = 0; i < n; i++)
        s[i] = (char)(seed + i * 7);
    return s;
}

std::string guest_bytes(guest_addr a, uint32_t n)
{
    std::string s(n, 0);
    guest_read(s.data(), a, n);
    return s;
}

} // namespace

class XapiFiles : public XapiFixture {
protected:
    // Start-up links the title's drives (U: onto its save folder), as in a run.
    void SetUp() override
    {
        XapiFixture::SetUp();
        if (!HasFatalFailure())
            start_title();
    }
    // The signature of bytes through the three entries.
    std::string signature(const std::string& bytes)
    {
        const guest_addr data = sdk_heap_alloc((uint32_t)bytes.size() + 1, false);
        guest_write(data, bytes.data(), bytes.size());
        const guest_addr out = sdk_heap_alloc(20, true);
        const uint32_t h = call(gfn::sdk_xapi_signature_begin, {0});
        EXPECT_NE(h, (uint32_t)XAPI_INVALID_HANDLE);
        EXPECT_EQ(call(gfn::sdk_xapi_signature_update, {h, data, (uint32_t)bytes.size()}), 0u);
        EXPECT_EQ(call(gfn::sdk_xapi_signature_end, {h, out}), 0u);
        return guest_bytes(out, 20);
    }
    // Writes a whole save file through the save entries; close's result.
    uint32_t save_write(const std::string& path, const std::string& bytes, bool fail_midway = false)
    {
        const uint32_t h =
            call(gfn::sdk_xapi_save_create_file, {text(path), GENERIC_WRITE_WORD, 0, 0, CREATE_ALWAYS_WORD, 0, 0});
        EXPECT_NE(h, (uint32_t)XAPI_INVALID_HANDLE);
        const guest_addr data = sdk_heap_alloc((uint32_t)bytes.size(), false), count = sdk_heap_alloc(4, true);
        guest_write(data, bytes.data(), bytes.size());
        const uint32_t half = (uint32_t)bytes.size() / 2;
        EXPECT_EQ(call(gfn::sdk_xapi_save_write_file, {h, data, half, count, 0}), 1u);
        // A buffer outside guest memory: the kernel refuses the write.
        const guest_addr rest = fail_midway ? 0xFFFFF000u : data + half;
        const uint32_t ok = call(gfn::sdk_xapi_save_write_file, {h, rest, (uint32_t)bytes.size() - half, count, 0});
        EXPECT_EQ(ok, fail_midway ? 0u : 1u);
        return call(gfn::sdk_xapi_save_close_handle, {h});
    }
    std::string save_read(const std::string& path)
    {
        const uint32_t h =
            call(gfn::sdk_xapi_save_create_file, {text(path), GENERIC_READ_WORD, 0, 0, OPEN_EXISTING_WORD, 0, 0});
        if (h == XAPI_INVALID_HANDLE)
            return "<none>";
        const guest_addr data = sdk_heap_alloc(4096, true), count = sdk_heap_alloc(4, true);
        EXPECT_EQ(call(gfn::sdk_xapi_save_read_file, {h, data, 4096, count, 0}), 1u);
        EXPECT_EQ(call(gfn::sdk_xapi_save_close_handle, {h}), 1u);
        return guest_bytes(data, guest_ld32(count));
    }
};

TEST_F(XapiFiles, a_folder_tree_read_buffered_overlapped_and_searched)
{
    const std::string a = pattern_bytes(1000, 3);
    write_host("game\\media\\a.bin", a);
    write_host("game\\media\\sub\\b.txt", "bee");
    const guest_addr buffer = sdk_heap_alloc(1024, true), count = sdk_heap_alloc(4, true),
                     high = sdk_heap_alloc(4, true);

    // Buffered: size, reads to the end, a seek.
    const uint32_t h =
        call(gfn::sdk_xapi_create_file, {text("D:\\media\\a.bin"), GENERIC_READ_WORD, 1, 0, OPEN_EXISTING_WORD, 0, 0});
    ASSERT_NE(h, (uint32_t)XAPI_INVALID_HANDLE);
    EXPECT_EQ(call(gfn::sdk_xapi_get_file_size, {h, high}), 1000u);
    EXPECT_EQ(guest_ld32(high), 0u);
    static const struct {
        uint32_t want, got, from;
    } reads[] = {{600, 600, 0}, {600, 400, 600}, {600, 0, 1000}};
    for (const auto& r : reads) {
        EXPECT_EQ(call(gfn::sdk_xapi_read_file, {h, buffer, r.want, count, 0}), 1u);
        ASSERT_EQ(guest_ld32(count), r.got);
        EXPECT_EQ(guest_bytes(buffer, r.got), a.substr(r.from, r.got));
    }
    EXPECT_EQ(call(gfn::sdk_xapi_set_file_pointer, {h, 100, 0, 0}), 100u);
    EXPECT_EQ(call(gfn::sdk_xapi_set_file_pointer, {h, 20, 0, 1}), 120u);
    EXPECT_EQ(call(gfn::sdk_xapi_set_file_pointer, {h, (uint32_t)-10, 0, 2}), 990u);
    EXPECT_EQ(call(gfn::sdk_xapi_set_file_pointer, {h, (uint32_t)-2000, 0, 1}), 0xFFFFFFFFu);
    EXPECT_EQ(call(gfn::sdk_xapi_read_file, {h, buffer, 100, count, 0}), 1u);
    EXPECT_EQ(guest_bytes(buffer, guest_ld32(count)), a.substr(990));
    EXPECT_EQ(call(gfn::sdk_xapi_close_handle, {h}), 1u);

    // Overlapped: the offset from the record, completion through its words,
    // with and without the kernel answering "pending".
    for (const char* async : {"0", "1"}) {
        SetEnvironmentVariableA("RECOMP_ASYNC_IO", async[0] == '1' ? "1" : nullptr);
        kernel_files_reset_for_test();
        const uint32_t o = call(gfn::sdk_xapi_create_file, {text("D:\\media\\a.bin"), GENERIC_READ_WORD, 1, 0,
                                                            OPEN_EXISTING_WORD, OVERLAPPED_FLAG, 0});
        ASSERT_NE(o, (uint32_t)XAPI_INVALID_HANDLE);
        const guest_addr ov = sdk_heap_alloc(OVERLAPPED_BYTES, true);
        guest_st32(ov + XAPI_OV_OFFSET, 500);
        const uint32_t done = call(gfn::sdk_xapi_read_file, {o, buffer, 100, 0, ov});
        if (!done) {
            EXPECT_EQ(call(gfn::sdk_xapi_get_last_error, {}), (uint32_t)XAPI_ERROR_IO_PENDING) << async;
        }
        EXPECT_EQ(call(gfn::sdk_xapi_get_overlapped_result, {o, ov, count, 1}), 1u) << async;
        EXPECT_EQ(guest_ld32(count), 100u) << async;
        EXPECT_EQ(guest_bytes(buffer, 100), a.substr(500, 100)) << async;
        // Still pending, without waiting: 996.
        guest_st32(ov + XAPI_OV_STATUS, 0x103);
        EXPECT_EQ(call(gfn::sdk_xapi_get_overlapped_result, {o, ov, count, 0}), 0u);
        EXPECT_EQ(call(gfn::sdk_xapi_get_last_error, {}), (uint32_t)XAPI_ERROR_IO_INCOMPLETE);
        // Past the end.
        guest_fill(ov, 0, OVERLAPPED_BYTES);
        guest_st32(ov + XAPI_OV_OFFSET, 5000);
        if (!call(gfn::sdk_xapi_read_file, {o, buffer, 100, 0, ov}))
            EXPECT_NE(call(gfn::sdk_xapi_get_last_error, {}), 0u);
        EXPECT_EQ(call(gfn::sdk_xapi_close_handle, {o}), 1u);
    }

    // The search lists both entries once, then ends with 18.
    const guest_addr record = sdk_heap_alloc(XAPI_FIND_RECORD_BYTES, true);
    const uint32_t f = call(gfn::sdk_xapi_find_first, {text("D:\\media\\*"), record});
    ASSERT_NE(f, (uint32_t)XAPI_INVALID_HANDLE);
    std::set<std::string> seen;
    do {
        const std::string name = read_text(record + XAPI_FIND_NAME);
        seen.insert(name);
        const uint32_t attributes = guest_ld32(record + XAPI_FIND_ATTRIBUTES);
        EXPECT_EQ((attributes & 0x10) != 0, name == "sub") << name;
        if (name == "a.bin")
            EXPECT_EQ(guest_ld32(record + XAPI_FIND_SIZE_LOW), 1000u);
        EXPECT_NE(guest_ld64(record + XAPI_FIND_WRITE), 0u) << name;
    } while (call(gfn::sdk_xapi_find_next, {f, record}));
    EXPECT_EQ(call(gfn::sdk_xapi_get_last_error, {}), (uint32_t)XAPI_ERROR_NO_MORE_FILES);
    EXPECT_EQ(seen, (std::set<std::string>{"a.bin", "sub"}));
    EXPECT_EQ(call(gfn::sdk_xapi_close_handle, {f}), 1u);

    // Missing files and folders.
    EXPECT_EQ(call(gfn::sdk_xapi_create_file,
                   {text("D:\\media\\none.bin"), GENERIC_READ_WORD, 1, 0, OPEN_EXISTING_WORD, 0, 0}),
              (uint32_t)XAPI_INVALID_HANDLE);
    EXPECT_EQ(call(gfn::sdk_xapi_get_last_error, {}), (uint32_t)XAPI_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(call(gfn::sdk_xapi_find_first, {text("D:\\none\\*"), record}), (uint32_t)XAPI_INVALID_HANDLE);
    EXPECT_EQ(call(gfn::sdk_xapi_create_file, {text(std::string(300, 'a')), GENERIC_READ_WORD, 1, 0, 3, 0, 0}),
              (uint32_t)XAPI_INVALID_HANDLE);
}

TEST_F(XapiFiles, a_save_round_trip_through_the_save_game_file_and_signature_entries)
{
    const std::u16string name = u"Zephduel Save";
    const guest_addr folder = sdk_heap_alloc(XAPI_PATH_MAX, true);
    // Opening a save game that does not exist fails; creating it gives its folder.
    EXPECT_NE(call(gfn::sdk_xapi_create_save_game, {text("U:\\"), wide(name), 3, 0, folder, XAPI_PATH_MAX}), 0u);
    ASSERT_EQ(call(gfn::sdk_xapi_create_save_game, {text("U:\\"), wide(name), 4, 1, folder, XAPI_PATH_MAX}), 0u);
    const std::string path = read_text(folder);
    char hashed[13];
    xapi_save_folder_name((const uint16_t*)name.c_str(), (uint32_t)name.size(), hashed);
    EXPECT_EQ(path, std::string("U:\\") + hashed + "\\");
    EXPECT_EQ(call(gfn::sdk_xapi_create_save_game, {text("U:\\"), wide(name), 3, 0, folder, XAPI_PATH_MAX}), 0u);
    EXPECT_EQ(call(gfn::sdk_xapi_create_save_game, {text("U:\\"), wide(name), 3, 0, folder, 5}), 122u)
        << "a folder buffer too small";

    // Data and its signature, written, read back and verified.
    const std::string data = pattern_bytes(300, 9);
    const std::string sig = signature(data);
    EXPECT_EQ(call(gfn::sdk_xapi_save_write_file, {0x1234, 0, 0, 0, 0}), 0u) << "no such handle";
    EXPECT_EQ(save_write(path + "data.bin", data + sig), 1u);
    const std::string back = save_read(path + "data.bin");
    ASSERT_EQ(back.size(), 320u);
    EXPECT_EQ(back.substr(0, 300), data);
    EXPECT_EQ(signature(back.substr(0, 300)), back.substr(300));

    // The file's times convert to a date in this century.
    const uint32_t h = call(gfn::sdk_xapi_save_create_file,
                            {text(path + "data.bin"), GENERIC_READ_WORD, 0, 0, OPEN_EXISTING_WORD, 0, 0});
    const guest_addr times = sdk_heap_alloc(24, true), local = sdk_heap_alloc(8, true), st = sdk_heap_alloc(16, true);
    EXPECT_EQ(call(gfn::sdk_xapi_get_file_time, {h, times, times + 8, times + 16}), 1u);
    EXPECT_EQ(call(gfn::sdk_xapi_file_time_to_local, {times, local}), 1u);
    EXPECT_EQ(call(gfn::sdk_xapi_file_time_to_system_time, {local, st}), 1u);
    EXPECT_GE(guest_ld16(st), 2020u);
    EXPECT_EQ(call(gfn::sdk_xapi_save_close_handle, {h}), 1u);

    // The enumeration finds it, then ends with last error 18.
    const std::u16string other = u"Other";
    ASSERT_EQ(call(gfn::sdk_xapi_create_save_game, {text("U:\\"), wide(other), 4, 0, folder, XAPI_PATH_MAX}), 0u);
    const guest_addr record = sdk_heap_alloc(XAPI_SAVE_RECORD_BYTES, true);
    const uint32_t e = call(gfn::sdk_xapi_find_first_save_game, {text("U:\\"), record});
    ASSERT_NE(e, (uint32_t)XAPI_INVALID_HANDLE);
    std::set<std::u16string> names;
    do {
        std::u16string n;
        for (uint32_t i = 0; guest_ld16(record + XAPI_SAVE_NAME + 2 * i) != 0; i++)
            n += (char16_t)guest_ld16(record + XAPI_SAVE_NAME + 2 * i);
        names.insert(n);
        if (n == name)
            EXPECT_EQ(read_text(record + XAPI_SAVE_FOLDER), path);
    } while (call(gfn::sdk_xapi_find_next_save_game, {e, record}));
    EXPECT_EQ(call(gfn::sdk_xapi_save_get_last_error, {}), (uint32_t)XAPI_ERROR_NO_MORE_FILES);
    EXPECT_EQ(names, (std::set<std::u16string>{name, other}));
    EXPECT_EQ(call(gfn::sdk_xapi_find_close_save_game, {e}), 1u);
    EXPECT_EQ(call(gfn::sdk_xapi_find_close_save_game, {e}), 0u) << "ended already";

    // A storage root without save games: -1 and 18 at once.
    EXPECT_EQ(call(gfn::sdk_xapi_find_first_save_game, {text("T:\\"), record}), (uint32_t)XAPI_INVALID_HANDLE);
    EXPECT_EQ(call(gfn::sdk_xapi_save_get_last_error, {}), (uint32_t)XAPI_ERROR_NO_MORE_FILES);
}

TEST_F(XapiFiles, a_save_that_fails_or_stops_part_way_leaves_the_previous_one)
{
    const guest_addr folder = sdk_heap_alloc(XAPI_PATH_MAX, true);
    ASSERT_EQ(call(gfn::sdk_xapi_create_save_game, {text("U:\\"), wide(u"S"), 4, 0, folder, XAPI_PATH_MAX}), 0u);
    const std::string path = read_text(folder) + "data.bin";
    const std::string first = pattern_bytes(200, 1), second = pattern_bytes(260, 2);
    ASSERT_EQ(save_write(path, first), 1u);

    // A write that fails half-way: close reports it, the old save stays and
    // the half-written file is gone.
    EXPECT_EQ(save_write(path, second, true), 0u);
    EXPECT_EQ(save_read(path), first);
    const guest_addr record = sdk_heap_alloc(XAPI_FIND_RECORD_BYTES, true);
    EXPECT_EQ(call(gfn::sdk_xapi_save_find_first, {text(read_text(folder) + "*.new"), record}),
              (uint32_t)XAPI_INVALID_HANDLE);

    // A write that has not been closed (the title stopped): the old save is
    // what a reader sees.
    const uint32_t h =
        call(gfn::sdk_xapi_save_create_file, {text(path), GENERIC_WRITE_WORD, 0, 0, CREATE_ALWAYS_WORD, 0, 0});
    ASSERT_NE(h, (uint32_t)XAPI_INVALID_HANDLE);
    const guest_addr data = sdk_heap_alloc(260, false), count = sdk_heap_alloc(4, true);
    guest_write(data, second.data(), 100);
    EXPECT_EQ(call(gfn::sdk_xapi_save_write_file, {h, data, 100, count, 0}), 1u);
    EXPECT_EQ(save_read(path), first);
    // Closed after every write succeeded: the new save replaces it.
    EXPECT_EQ(call(gfn::sdk_xapi_save_close_handle, {h}), 1u);
    EXPECT_EQ(save_read(path), second.substr(0, 100));
    EXPECT_EQ(save_write(path, second), 1u);
    EXPECT_EQ(save_read(path), second);
}

// Run alone by the test below in a second process: prints the signature.
TEST_F(XapiFiles, signature_child)
{
    char out[MAX_PATH];
    if (!GetEnvironmentVariableA("XAPI_SIGNATURE_OUT", out, sizeof out))
        GTEST_SKIP() << "run by the two-process test";
    std::ofstream(out, std::ios::binary) << signature("the same save bytes");
}

TEST_F(XapiFiles, the_same_bytes_sign_alike_in_two_processes_and_a_changed_byte_differently)
{
    const std::string mine = signature("the same save bytes");
    ASSERT_EQ(mine.size(), 20u);
    EXPECT_EQ(signature("the same save bytes"), mine);
    EXPECT_NE(signature("the same save byteS"), mine);
    EXPECT_NE(signature(""), mine);
    // A second process computes the same 20 bytes.
    const std::string out = base_ + "\\child.sig";
    EXPECT_EQ(run_child("XapiFiles.signature_child", "XAPI_SIGNATURE_OUT", out), 0u);
    std::ifstream in(out, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), mine);
    // Unknown handles are refused.
    EXPECT_NE(call(gfn::sdk_xapi_signature_update, {0x1234, 0, 0}), 0u);
}

TEST_F(XapiFiles, storage_queries_copy_and_delete)
{
    const guest_addr sizes = sdk_heap_alloc(24, true);
    EXPECT_EQ(call(gfn::sdk_xapi_get_disk_free_space, {text("U:\\"), sizes, sizes + 8, sizes + 16}), 1u);
    EXPECT_EQ(guest_ld64(sizes) % XAPI_CLUSTER_BYTES, 0u);
    EXPECT_GE(guest_ld64(sizes + 8), guest_ld64(sizes));
    EXPECT_EQ(call(gfn::sdk_xapi_get_cluster_size, {text("U:\\")}), (uint32_t)XAPI_CLUSTER_BYTES);

    write_host("game\\media\\movie.bin", pattern_bytes(70000, 5));
    const guest_addr folder = sdk_heap_alloc(XAPI_PATH_MAX, true);
    ASSERT_EQ(call(gfn::sdk_xapi_create_save_game, {text("U:\\"), wide(u"C"), 4, 0, folder, XAPI_PATH_MAX}), 0u);
    const std::string copy = read_text(folder) + "movie.bin";
    EXPECT_EQ(call(gfn::sdk_xapi_copy_file, {text("D:\\media\\movie.bin"), text(copy), 0}), 1u);
    const uint32_t h = call(gfn::sdk_xapi_create_file, {text(copy), GENERIC_READ_WORD, 1, 0, 3, 0, 0});
    ASSERT_NE(h, (uint32_t)XAPI_INVALID_HANDLE);
    EXPECT_EQ(call(gfn::sdk_xapi_get_file_size, {h, 0}), 70000u);
    EXPECT_EQ(call(gfn::sdk_xapi_close_handle, {h}), 1u);
    // A second copy replaces the first whole, through a file beside it.
    write_host("game\\media\\short.bin", "short");
    EXPECT_EQ(call(gfn::sdk_xapi_copy_file, {text("D:\\media\\short.bin"), text(copy), 0}), 1u);
    const uint32_t again = call(gfn::sdk_xapi_create_file, {text(copy), GENERIC_READ_WORD, 1, 0, 3, 0, 0});
    EXPECT_EQ(call(gfn::sdk_xapi_get_file_size, {again, 0}), 5u);
    EXPECT_EQ(call(gfn::sdk_xapi_close_handle, {again}), 1u);
    const guest_addr record = sdk_heap_alloc(XAPI_FIND_RECORD_BYTES, true);
    EXPECT_EQ(call(gfn::sdk_xapi_find_first, {text(copy + ".new"), record}), (uint32_t)XAPI_INVALID_HANDLE);
    // Without a source nothing changes.
    EXPECT_EQ(call(gfn::sdk_xapi_copy_file, {text("D:\\media\\none.bin"), text(copy), 0}), 0u);
    EXPECT_EQ(call(gfn::sdk_xapi_delete_file, {text(copy)}), 1u);
    EXPECT_EQ(call(gfn::sdk_xapi_create_file, {text(copy), GENERIC_READ_WORD, 1, 0, 3, 0, 0}),
              (uint32_t)XAPI_INVALID_HANDLE);
    EXPECT_EQ(call(gfn::sdk_xapi_delete_file, {text(copy)}), 0u);
}

TEST(xapi_time, file_times_become_date_records)
{
    static const struct {
        uint64_t file_time;
        XapiSystemTime t;
    } cases[] = {
        {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
        {116444736000000000ull, {1970, 1, 4, 1, 0, 0, 0, 0}}, // 1970-01-01, a Thursday
        {132223104000000000ull + 864000000000ull * 59 + 12345678, {2020, 2, 6, 29, 0, 0, 1, 234}}, // leap day
        {133485408000000000ull - 10000, {2023, 12, 0, 31, 23, 59, 59, 999}},
    };
    for (const auto& k : cases) {
        XapiSystemTime t{};
        ASSERT_TRUE(xapi_file_time_to_system_time(k.file_time, &t)) << k.file_time;
        EXPECT_EQ(memcmp(&t, &k.t, sizeof t), 0)
            << k.file_time << ": " << t.year << "-" << t.month << "-" << t.day << " dow " << t.day_of_week << " "
            << t.hour << ":" << t.minute << ":" << t.second << "." << t.milliseconds;
    }
    XapiSystemTime t{};
    EXPECT_FALSE(xapi_file_time_to_system_time(0x8000000000000000ull, &t));
}
