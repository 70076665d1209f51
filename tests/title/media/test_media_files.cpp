// The media block over the kernel replacement's file services, on a
// temporary folder: pack registration and member loads through load handles
// (buffered and overlapped device reads), one transfer at a time, the retry
// limit, the memory device and pre-opened file sets.
#include <cstdio>
#include <string>

#include "tests/kit/test_guest.h"
#include "tests/title/media/media_test_kit.h"
#include "tests/title/sdk/test_xapi_fixture.h"
#include "title/media/entries/files_streams.h"
#include "title/media/media_startup.h"

namespace {

enum : uint32_t {
    PACK_INDEX = 3,
    STATUS_READING = 2,
    STATUS_DONE = 3,
    STATUS_FAILED = 4,
    PUMP_LIMIT = 2000,
};

std::string pattern(uint32_t n, uint32_t seed)
{
    std::string s(n, 0);
    for (uint32_t i = 0; i < n; i++)
        s[i] = (char)(seed * 31 + i * 7 + (i >> 8));
    return s;
}

std::string guest_bytes(guest_addr a, uint32_t n)
{
    std::string s(n, 0);
    guest_read(s.data(), a, n);
    return s;
}

void put32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        s[at + i] = (char)(v >> (8 * i));
}

// A pack of n members; member k has (k % 5) * 700 + k bytes, member 0 at
// the first sector after the directory.
struct Pack {
    std::string bytes;
    std::vector<std::string> members;
};

Pack make_pack(uint32_t n)
{
    Pack p;
    const uint32_t directory = 8 + 8 * n;
    uint32_t at = (directory + MEDIA_SECTOR - 1) / MEDIA_SECTOR * MEDIA_SECTOR;
    p.bytes.assign(at, 0);
    p.bytes.replace(0, 4, "PAK\x01", 4);
    put32(p.bytes, 4, n);
    for (uint32_t k = 0; k < n; k++) {
        const std::string m = pattern((k % 5) * 700 + k, k + 1);
        put32(p.bytes, 8 + 8 * k, at);
        put32(p.bytes, 12 + 8 * k, (uint32_t)m.size());
        p.members.push_back(m);
        const uint32_t sectors = ((uint32_t)m.size() + MEDIA_SECTOR - 1) / MEDIA_SECTOR;
        p.bytes += m;
        p.bytes.append(sectors * MEDIA_SECTOR - m.size(), 0);
        at += sectors * MEDIA_SECTOR;
    }
    return p;
}

} // namespace

class MediaFiles : public XapiFixture {
protected:
    void SetUp() override
    {
        XapiFixture::SetUp();
        if (HasFatalFailure())
            return;
        start_title();
        media_test_clear();
        media_startup_reset_for_test();
        // The title image's tables and texts the block reads.
        const guest_addr ring_slots[][2] = {{RING_SLOT_DROP, gfn::media_ring_destroy.addr},
                                            {RING_SLOT_TAKE, gfn::media_ring_take.addr},
                                            {RING_SLOT_UNGET, gfn::media_ring_unget.addr},
                                            {RING_SLOT_PUT, gfn::media_ring_put.addr},
                                            {RING_SLOT_COUNT, gfn::media_ring_count.addr}};
        guest_fill(MEDIA_RING_METHODS, 0, 0x40);
        for (const auto& s : ring_slots)
            guest_st32(MEDIA_RING_METHODS + s[0], s[1]);
        const guest_addr device_slots[][3] = {
            {DEV_POLL, gfn::mfs_file_exec_server.addr, 0},
            {DEV_ERROR_CALLBACK, gfn::mfs_file_set_error_callback.addr, gfn::mfs_mem_set_error_callback.addr},
            {DEV_SIZE, gfn::mfs_file_get_size.addr, gfn::mfs_mem_get_size.addr},
            {DEV_OPEN, gfn::mfs_file_open.addr, gfn::mfs_mem_open.addr},
            {DEV_CLOSE, gfn::mfs_file_close.addr, gfn::mfs_mem_close.addr},
            {DEV_SEEK, gfn::mfs_file_seek.addr, gfn::mfs_mem_seek.addr},
            {DEV_TELL, gfn::mfs_file_tell.addr, gfn::mfs_mem_tell.addr},
            {DEV_READ, gfn::mfs_file_request_read.addr, gfn::mfs_mem_request_read.addr},
            {DEV_CANCEL, gfn::mfs_file_stop.addr, gfn::mfs_mem_stop.addr},
            {DEV_STATUS, gfn::mfs_file_get_status.addr, gfn::mfs_mem_get_status.addr}};
        guest_fill(MFS_FILE_INTERFACE, 0, 0x64);
        guest_fill(MFS_MEM_INTERFACE, 0, 0x64);
        for (const auto& s : device_slots) {
            guest_st32(MFS_FILE_INTERFACE + s[0], s[1]);
            guest_st32(MFS_MEM_INTERFACE + s[0], s[2]);
        }
        guest_st32(MEDIA_STREAM_PART_COUNT, 8);
        guest_st32(MEDIA_LOAD_PART_FIRST, 8);
        guest_st32(MEDIA_LOAD_PART_COUNT, 32);
        guest_st32(MEDIA_REGISTER_SERVER_WORD, 0);
        media_test_text(MEDIA_DISC_DEVICE_NAME, "CD");
        media_test_text(MEDIA_MEM_DEVICE_NAME, "MEM");
        media_test_text(MEDIA_PACK_SIGNATURE, "PAK");
        media_test_text(AUDIO_SCAN_PATTERN_FORMAT, "%s\\*");
        media_test_text(AUDIO_SCAN_CHILD_FORMAT, "%s\\%s");
        for (GuestEntry e : {gfn::stream_decoder_table_init, gfn::stream_output_module_init})
            patch(e.addr, [] { guest_ret(); });
        c(gfn::media_init);
        const guest_addr config = text("D:\\media\\");
        const guest_addr record = sdk_heap_alloc(4, true);
        guest_st32(record, config);
        c(gfn::media_fs_setup, {record});
    }
    uint32_t c(GuestEntry f, std::initializer_list<uint32_t> args = {}) { return call(f, args, GUEST_CONV_CDECL); }
    void pump() { c(gfn::media_file_server_pass); }
    // Pumps the file pass until the load handle leaves status 2.
    uint32_t load_wait(guest_addr h)
    {
        for (uint32_t i = 0; i < PUMP_LIMIT && c(gfn::media_load_status, {h}) == STATUS_READING; i++)
            pump();
        return c(gfn::media_load_status, {h});
    }
    // Registers a pack and reads it; the entries read whenever a poll
    // answered 2 after parsing a sector.
    std::vector<uint32_t> register_pack(const std::string& name, guest_addr record)
    {
        EXPECT_EQ(c(gfn::media_pack_register, {PACK_INDEX, text(name), 0, record}), 0u);
        std::vector<uint32_t> seen;
        for (uint32_t i = 0; i < PUMP_LIMIT; i++) {
            pump();
            const uint32_t r = c(gfn::media_pack_register_poll, {PACK_INDEX});
            if (r == STATUS_READING && guest_ld32(MEDIA_PACK_ENTRIES_READ) != 0 &&
                (seen.empty() || seen.back() != guest_ld32(MEDIA_PACK_ENTRIES_READ)))
                seen.push_back(guest_ld32(MEDIA_PACK_ENTRIES_READ));
            if (r != STATUS_READING) {
                EXPECT_EQ(r, STATUS_DONE);
                break;
            }
        }
        return seen;
    }
    std::string load_member(uint32_t file)
    {
        const guest_addr h = c(gfn::media_load_open_file, {PACK_INDEX, file});
        EXPECT_NE(h, 0u) << file;
        if (!h)
            return "";
        const uint32_t sectors = c(gfn::media_load_info_get, {h});
        const guest_addr buffer = sdk_heap_alloc(sectors * MEDIA_SECTOR + 4, true);
        EXPECT_EQ(c(gfn::media_load_start_checked, {h, sectors, buffer}), sectors) << file;
        EXPECT_EQ(load_wait(h), STATUS_DONE) << file;
        const std::string bytes = guest_bytes(buffer, sectors * MEDIA_SECTOR);
        c(gfn::media_load_destroy, {h});
        sdk_heap_free(buffer);
        return bytes;
    }
};

TEST_F(MediaFiles, packs_register_and_their_members_load_buffered_and_overlapped)
{
    for (const uint32_t buffered : {1u, 0u}) {
        guest_st32(MFS_BUFFERED_MODE, buffered);
        for (const uint32_t n : {1u, 255u, 256u}) {
            const Pack p = make_pack(n);
            const std::string name = "p" + std::to_string(n) + ".bin";
            write_host("game\\media\\" + name, p.bytes);
            const guest_addr record = sdk_heap_alloc(0x116 + 2 * n + 4, true);
            const std::vector<uint32_t> seen = register_pack(name, record);
            // 255 members fill the first sector exactly; the 256th needs a second.
            EXPECT_EQ(seen, n == 256 ? std::vector<uint32_t>{255} : std::vector<uint32_t>{}) << n << " " << buffered;
            EXPECT_EQ(guest_ld32(record + PD_COUNT), n);
            EXPECT_EQ((int32_t)guest_ld32(MEDIA_PACK_LOADING), -1);
            for (const uint32_t k : {0u, n / 2, n - 1}) {
                const std::string& m = p.members[k];
                const std::string got = load_member(k);
                ASSERT_GE(got.size(), m.size()) << n << " member " << k;
                EXPECT_EQ(got.substr(0, m.size()), m) << n << " member " << k << " buffered " << buffered;
            }
            // File numbers beyond the count are refused.
            EXPECT_EQ(c(gfn::media_load_open_file, {PACK_INDEX, n}), 0u);
        }
    }
    EXPECT_EQ(guest_ld32(MEDIA_FILE_TABLE + 4), 0u) << "every file closed again";
}

TEST_F(MediaFiles, bad_directories_abandon_the_registration)
{
    static const struct {
        const char* signature;
        uint32_t count;
        uint32_t poll;   // the poll's last answer
        int32_t members; // the record's count afterwards, -1: not checked
    } cases[] = {
        {"PAX", 2, STATUS_FAILED, -1},
        {"PAK", 0x10001, STATUS_FAILED, -1},
        {"PAK", 0x10000, STATUS_DONE, 0}, // stored in 16 bits: 0 members
        {"PAK", 0, STATUS_DONE, 0},
    };
    uint32_t n = 0;
    for (const auto& k : cases) {
        const std::string name = "bad" + std::to_string(n++) + ".bin";
        std::string bytes(2 * MEDIA_SECTOR, 0);
        bytes.replace(0, 3, k.signature, 3);
        put32(bytes, 4, k.count);
        put32(bytes, 8, MEDIA_SECTOR);
        put32(bytes, 12, 10);
        write_host("game\\media\\" + name, bytes);
        const guest_addr record = sdk_heap_alloc(0x200, true);
        ASSERT_EQ(c(gfn::media_pack_register, {PACK_INDEX, text(name), 0, record}), 0u);
        uint32_t r = STATUS_READING;
        for (uint32_t i = 0; i < PUMP_LIMIT && r == STATUS_READING; i++) {
            pump();
            r = c(gfn::media_pack_register_poll, {PACK_INDEX});
        }
        EXPECT_EQ(r, k.poll) << k.signature << " " << k.count;
        EXPECT_EQ((int32_t)guest_ld32(MEDIA_PACK_LOADING), -1);
        EXPECT_EQ(guest_ld32(MEDIA_PACK_HANDLE), 0u);
        if (k.members >= 0) {
            EXPECT_EQ((int32_t)guest_ld32(record + PD_COUNT), k.members);
            EXPECT_EQ(c(gfn::media_load_open_file, {PACK_INDEX, 0}), 0u) << "no file number is below 0";
        }
    }
    EXPECT_EQ(guest_ld32(MEDIA_LOAD_TABLE), 0u) << "every load handle given back";
}

TEST_F(MediaFiles, a_load_by_name_reads_in_pieces_and_ends_at_the_file_end)
{
    const std::string data = pattern(5000, 9);
    write_host("game\\media\\five.bin", data);
    const guest_addr h = c(gfn::media_load_open, {text("five.bin"), 0});
    ASSERT_NE(h, 0u);
    EXPECT_EQ(c(gfn::media_load_info_get, {h}), 3u);
    const guest_addr buffer = sdk_heap_alloc(4 * MEDIA_SECTOR, true);
    EXPECT_EQ(c(gfn::media_load_start, {h, 2, buffer}), 2u);
    EXPECT_EQ(c(gfn::media_load_start, {h, 2, buffer}), 0u) << "already reading";
    EXPECT_EQ(load_wait(h), STATUS_DONE);
    EXPECT_EQ(c(gfn::media_load_start, {h, 2, buffer + 2 * MEDIA_SECTOR}), 1u) << "only the rest is asked";
    EXPECT_EQ(load_wait(h), STATUS_DONE);
    EXPECT_EQ(guest_bytes(buffer, 5000), data);
    EXPECT_EQ(c(gfn::media_load_start, {h, 2, buffer}), 0u) << "nothing left";
    EXPECT_EQ(c(gfn::media_load_status, {h}), STATUS_DONE);
    EXPECT_EQ(c(gfn::media_load_stop, {h}), 3u);
    EXPECT_EQ(c(gfn::media_load_status, {h}), 1u);
    EXPECT_EQ(c(gfn::media_load_start_checked, {h, 1, buffer + 2}), 0xFFFFFFFDu);
    c(gfn::media_load_destroy, {h});
    EXPECT_EQ(guest_ld8(h), 0u);
}

TEST_F(MediaFiles, the_disc_device_runs_one_transfer_at_a_time)
{
    write_host("game\\media\\a.bin", pattern(3 * MEDIA_SECTOR, 1));
    write_host("game\\media\\b.bin", pattern(MEDIA_SECTOR, 2));
    const guest_addr fa = c(gfn::media_file_open, {text("a.bin"), 0, 0});
    const guest_addr fb = c(gfn::media_file_open, {text("b.bin"), 0, 0});
    ASSERT_NE(fa, 0u);
    ASSERT_NE(fb, 0u);
    const guest_addr ra = guest_ld32(fa + 4), rb = guest_ld32(fb + 4);
    const guest_addr buffer_a = sdk_heap_alloc(4 * MEDIA_SECTOR, true), buffer_b = sdk_heap_alloc(MEDIA_SECTOR, true);
    EXPECT_EQ(c(gfn::media_file_read, {fa, 9, buffer_a}), 3u) << "clamped to the file";
    EXPECT_EQ(c(gfn::media_file_read, {fb, 1, buffer_b}), 0u) << "another transfer is running";
    EXPECT_EQ(guest_ld8(rb + MF_STATUS), 0u);
    EXPECT_EQ(guest_ld32(rb + MF_ISSUE), 0u);
    for (uint32_t i = 0; i < PUMP_LIMIT && c(gfn::media_file_status, {fa}) != 1; i++)
        pump();
    EXPECT_EQ(c(gfn::media_file_status, {fa}), 1u);
    EXPECT_EQ(c(gfn::media_file_tell, {fa}), 3u);
    EXPECT_EQ(guest_ld32(ra + MF_TRANSFERRED), 3u * MEDIA_SECTOR);
    EXPECT_EQ(guest_bytes(buffer_a, 3 * MEDIA_SECTOR), pattern(3 * MEDIA_SECTOR, 1));
    EXPECT_EQ(c(gfn::media_file_read, {fa, 1, buffer_a}), 0u) << "at the end of the file";
    EXPECT_EQ(c(gfn::media_file_read, {fb, 1, buffer_b}), 1u);
    for (uint32_t i = 0; i < PUMP_LIMIT && c(gfn::media_file_status, {fb}) != 1; i++)
        pump();
    EXPECT_EQ(guest_bytes(buffer_b, MEDIA_SECTOR), pattern(MEDIA_SECTOR, 2));
    // Seeks clamp to the file; a closed record is freed by the server pass.
    EXPECT_EQ(c(gfn::media_file_seek, {fa, 5, 0}), 3u);
    EXPECT_EQ(c(gfn::media_file_seek, {fa, 0xFFFFFFFD, 1}), 0u);
    c(gfn::media_file_close, {fa});
    EXPECT_EQ(guest_ld8(ra + MF_STATE), (uint32_t)MF_CLOSE_PENDING);
    pump();
    EXPECT_EQ(guest_ld8(ra + MF_STATE), (uint32_t)MF_FREE);
    c(gfn::media_file_close, {fb});
}

TEST_F(MediaFiles, failed_reads_retry_up_to_the_limit)
{
    write_host("game\\media\\a.bin", pattern(4 * MEDIA_SECTOR, 3));
    static const struct {
        int32_t limit;
        uint32_t retries;
    } cases[] = {{0, 0}, {2, 2}, {-1, 127}};
    for (const auto& k : cases) {
        c(gfn::media_retry_limit_set, {(uint32_t)k.limit});
        const guest_addr buffer = sdk_heap_alloc(8 * MEDIA_SECTOR, true);
        const guest_addr ring = c(gfn::media_ring_create, {buffer, 8 * MEDIA_SECTOR, 0});
        const guest_addr r = c(gfn::media_request_open_load_file, {text("a.bin"), 0, ring});
        ASSERT_NE(r, 0u);
        c(gfn::media_request_ring_set, {r, ring});
        // The device's system handle goes bad: every read fails at once.
        const guest_addr record = guest_ld32(guest_ld32(r + RQ_FILE) + 4);
        const uint32_t handle = guest_ld32(record + MF_HANDLE);
        guest_st32(record + MF_HANDLE, 0x7FFF0000);
        guest_st32(MFS_OPEN_HOOK, 0);
        c(gfn::media_request_start, {r});
        StderrCapture err;
        for (uint32_t i = 0; i < PUMP_LIMIT && guest_ld8(r + RQ_STATUS) == RQ_READING; i++)
            pump();
        EXPECT_EQ(guest_ld8(r + RQ_STATUS), (uint32_t)RQ_FAILED) << k.limit;
        EXPECT_EQ(guest_ld8(r + RQ_RETRIES), k.retries) << k.limit;
        EXPECT_EQ(err.take().find("read failed on every retry") != std::string::npos, k.limit < 0);
        guest_st32(record + MF_HANDLE, handle);
        c(gfn::media_request_free, {r});
        c(gfn::media_ring_destroy, {ring});
        pump(); // the close finishes
    }
}

TEST_F(MediaFiles, the_memory_device_reads_a_block_with_zero_padding)
{
    const std::string data = pattern(3000, 4);
    const guest_addr block = sdk_heap_alloc(3000, false);
    guest_write(block, data.data(), data.size());
    char name[64];
    std::snprintf(name, sizeof name, "mem:%08X.%08X", block, 3000u);
    const guest_addr f = c(gfn::media_file_open, {text(name), 0, 0});
    ASSERT_NE(f, 0u);
    EXPECT_EQ(guest_ld32(f), (uint32_t)MFS_MEM_INTERFACE);
    const guest_addr buffer = sdk_heap_alloc(2 * MEDIA_SECTOR, false);
    guest_fill(buffer, 0xEE, 2 * MEDIA_SECTOR);
    EXPECT_EQ(c(gfn::media_file_read, {f, 2, buffer}), 2u);
    EXPECT_EQ(guest_bytes(buffer, 3000), data);
    EXPECT_EQ(guest_bytes(buffer + 3000, 1096), std::string(1096, '\0'));
    EXPECT_EQ(c(gfn::media_file_tell, {f}), 2u);
    EXPECT_EQ(c(gfn::media_file_status, {f}), 1u);
    EXPECT_EQ(c(gfn::media_file_read, {f, 1, buffer}), 0u);
    EXPECT_EQ(c(gfn::media_file_status, {f}), 1u);
    EXPECT_EQ(c(gfn::media_file_seek, {f, 1, 0}), 1u);
    EXPECT_EQ(c(gfn::media_file_read, {f, 4, buffer}), 1u);
    EXPECT_EQ(guest_bytes(buffer, 952), data.substr(2048));
    c(gfn::media_file_close, {f});
    EXPECT_EQ(guest_ld8(MFS_MEM_TABLE), 0u);
}

TEST_F(MediaFiles, file_sets_answer_for_their_files_and_the_device_uses_them)
{
    write_host("game\\sets\\a.bin", pattern(10, 5));
    write_host("game\\sets\\sub\\B.bin", pattern(2049, 6));
    write_host("game\\sets\\sub\\c.bin", pattern(3, 7));
    const guest_addr set = c(gfn::media_fileset_open, {text("D:\\sets\\"), 0xFFFFFFFF, 0, 0});
    ASSERT_NE(set, 0u);
    EXPECT_EQ(guest_ld32(set + FS_IN_USE), 1u);
    EXPECT_EQ(guest_ld32(set + FS_COUNT), 3u);
    EXPECT_EQ(guest_ld32(set + FS_PREFIX_LENGTH), 7u) << "one trailing backslash removed";
    EXPECT_EQ(guest_ld32(set + FS_ERROR_FLAG), 0u);
    const guest_addr size = sdk_heap_alloc(4, true);
    static const struct {
        const char* name;
        int32_t size; // -1: not pre-opened
    } cases[] = {
        {"D:\\sets\\a.bin", 10},
        {"d:\\SETS\\sub\\b.bin", 2049},
        {"D:\\sets\\sub\\c.bin", 3},
        {"D:\\sets\\sub\\c.bin", 3},
        {"D:\\sets\\none.bin", -1},
        {"D:\\se", -1},
        {"a.bin", -1}, // under the root D:\media\, not the set
    };
    for (const auto& k : cases) {
        EXPECT_EQ((int32_t)c(gfn::media_fileset_size_hook, {text(k.name)}), k.size) << k.name;
        guest_st32(size, 0x5A5A5A5A);
        const uint32_t handle = c(gfn::media_fileset_open_hook, {text(k.name), size});
        EXPECT_EQ(handle != 0, k.size >= 0) << k.name;
        EXPECT_EQ(guest_ld32(size), k.size >= 0 ? (uint32_t)k.size : 0x5A5A5A5Au) << k.name;
    }
    // The disc device opens a pre-opened file through the hook and reads it.
    const guest_addr f = c(gfn::media_file_open, {text("D:\\sets\\sub\\B.bin"), 0, 0});
    ASSERT_NE(f, 0u);
    const guest_addr record = guest_ld32(f + 4);
    EXPECT_EQ(guest_ld32(record + MF_HOOKED), 1u);
    EXPECT_EQ(guest_ld32(record + MF_SECTORS), 2u);
    const guest_addr buffer = sdk_heap_alloc(2 * MEDIA_SECTOR, true);
    EXPECT_EQ(c(gfn::media_file_read, {f, 2, buffer}), 2u);
    for (uint32_t i = 0; i < PUMP_LIMIT && c(gfn::media_file_status, {f}) != 1; i++)
        pump();
    EXPECT_EQ(guest_bytes(buffer, 2049), pattern(2049, 6));
    // Closing frees the record at once and keeps the set's handle open.
    const uint32_t handle = guest_ld32(record + MF_HANDLE);
    c(gfn::media_file_close, {f});
    EXPECT_EQ(guest_ld8(record + MF_STATE), (uint32_t)MF_FREE);
    EXPECT_EQ(c(gfn::media_fileset_handle_hook, {text("D:\\sets\\sub\\B.bin")}), handle);

    // A set whose buffer cannot be had is not built.
    patch(gfn::sdk_xapi_heap_create.addr, [] {
        guest_cpu()->eax = 0;
        guest_cpu()->esp += 16;
    });
    StderrCapture err;
    EXPECT_EQ(c(gfn::media_fileset_open, {text("D:\\sets"), 0xFFFFFFFF, 0, 0}), 0u);
    EXPECT_EQ(guest_ld32(set + MEDIA_FILESET_BYTES + FS_IN_USE), 0u);
    EXPECT_NE(err.take().find("set not built"), std::string::npos);
}

// The media threads run the file pass while the main thread registers and
// loads: the lock's holders really exclude each other.
TEST_F(MediaFiles, the_worker_thread_carries_loads_while_the_main_thread_waits)
{
    const Pack p = make_pack(40);
    write_host("game\\media\\threads.bin", p.bytes);
    patch(gfn::sdk_d3d_block_until_vertical_blank.addr, [] {
        Sleep(1);
        guest_ret();
    });
    patch(gfn::media_frame_update.addr, [] { guest_ret(); });
    // The server classes as a start-up with registration leaves them.
    c(gfn::media_server_set, {MEDIA_SERVER_CLASS_WORKERS, 3, gfn::media_server_request_task.addr, 0});
    c(gfn::stream_threads_start, {0});
    ASSERT_EQ(c(gfn::stream_threads_started), 1u);
    const guest_addr record = sdk_heap_alloc(0x116 + 2 * 40 + 4, true);
    ASSERT_EQ(c(gfn::media_pack_register, {PACK_INDEX, text("threads.bin"), 0, record}), 0u);
    uint32_t r = STATUS_READING;
    for (uint32_t i = 0; i < 5000 && r == STATUS_READING; i++) {
        Sleep(1);
        r = c(gfn::media_pack_register_poll, {PACK_INDEX});
    }
    EXPECT_EQ(r, STATUS_DONE);
    for (const uint32_t k : {1u, 17u, 39u}) {
        const guest_addr h = c(gfn::media_load_open_file, {PACK_INDEX, k});
        ASSERT_NE(h, 0u);
        const uint32_t sectors = c(gfn::media_load_info_get, {h});
        const guest_addr buffer = sdk_heap_alloc(sectors * MEDIA_SECTOR + 4, true);
        EXPECT_EQ(c(gfn::media_load_start_checked, {h, sectors, buffer}), sectors);
        uint32_t status = STATUS_READING;
        for (uint32_t i = 0; i < 5000 && status == STATUS_READING; i++) {
            Sleep(1);
            status = c(gfn::media_load_status, {h});
        }
        EXPECT_EQ(status, STATUS_DONE) << k;
        EXPECT_EQ(guest_bytes(buffer, (uint32_t)p.members[k].size()), p.members[k]) << k;
        c(gfn::media_load_destroy, {h});
    }
    EXPECT_GT(guest_ld32(MEDIA_WORKER_PASSES), 0u);
    EXPECT_EQ(guest_ld32(MEDIA_HOOK_NESTING), 0u);
    // The threads stop: server first (the worker keeps waking it), then the
    // worker, then the idle thread.
    for (const guest_addr stop : {(guest_addr)MEDIA_SERVER_STOP, (guest_addr)MEDIA_WORKER_STOP}) {
        guest_st32(stop, 1);
        for (uint32_t i = 0; i < 5000 && guest_ld32(stop + 4) == 0; i++)
            Sleep(1);
        EXPECT_EQ(guest_ld32(stop + 4), 1u) << std::hex << stop;
    }
    guest_st32(MEDIA_IDLE_STOP, 1);
    call(gfn::sdk_xapi_resume_thread, {guest_ld32(MEDIA_IDLE_HANDLE)});
    for (uint32_t i = 0; i < 5000 && guest_ld32(MEDIA_IDLE_STOP + 4) == 0; i++)
        Sleep(1);
    EXPECT_EQ(guest_ld32(MEDIA_IDLE_STOP + 4), 1u);
}
