// Read requests over a faked file (its position, reads and status scripted)
// and a real ring; the disc device's request limits and the memory device's
// names and sector sizes.
#include <gtest/gtest.h>

#include "tests/kit/sdk_fakes.h"
#include "tests/kit/title/title_kit.h"
#include "tests/title/media/media_test_kit.h"
#include "title/media/media_requests.h"

namespace {

constexpr guest_addr FILE_RECORD = 0x00F00800;

// A file of 5000 bytes (3 sectors) whose reads complete when asked.
struct FakeFile {
    uint32_t position = 0, pending = 0, reads = 0, last_read = 0;
    uint32_t status = 0; // scripted device status; 0 = complete the pending read
};

struct RequestFixture {
    TitleGuest g;
    ServiceFakes f{g};
    FakeFile file;
    guest_addr buffer = 0, ring = 0, request = 0;
    RequestFixture(uint32_t ring_bytes, uint32_t size_bytes)
    {
        media_test_clear();
        const guest_addr methods = MEDIA_RING_METHODS;
        guest_fill(methods, 0, 0x40);
        guest_st32(methods + RING_SLOT_TAKE, gfn::media_ring_take.addr);
        guest_st32(methods + RING_SLOT_UNGET, gfn::media_ring_unget.addr);
        guest_st32(methods + RING_SLOT_PUT, gfn::media_ring_put.addr);
        guest_st32(methods + RING_SLOT_COUNT, gfn::media_ring_count.addr);
        f.add({TITLE_SERVICE(media_file_tell, CDECL, 1), TITLE_SERVICE(media_file_seek, CDECL, 3),
               TITLE_SERVICE(media_file_read, CDECL, 3), TITLE_SERVICE(media_file_status, CDECL, 1)});
        f.on_call("media_file_tell", [this](const FakeCall&) { guest_cpu()->eax = file.position; });
        f.on_call("media_file_seek", [this](const FakeCall& c) {
            file.position = c.args[1];
            guest_cpu()->eax = file.position;
        });
        f.on_call("media_file_read", [this](const FakeCall& c) {
            file.reads++;
            file.last_read = c.args[1];
            file.pending = c.args[1];
            guest_cpu()->eax = c.args[1];
        });
        f.on_call("media_file_status", [this](const FakeCall&) {
            if (file.status) {
                guest_cpu()->eax = file.status;
                return;
            }
            file.position += file.pending;
            file.pending = 0;
            guest_cpu()->eax = 1;
        });
        guest_st32(MEDIA_LOAD_PART_FIRST, 0);
        guest_st32(MEDIA_LOAD_PART_COUNT, 40);
        buffer = g.alloc(ring_bytes);
        ring = g.call_cdecl(gfn::media_ring_create, {buffer, ring_bytes, 0});
        request = g.call_cdecl(gfn::media_request_alloc_load, {FILE_RECORD, 0, size_bytes, 0});
        g.call_cdecl(gfn::media_request_ring_set, {request, ring});
    }
    void step() { g.call_cdecl(gfn::media_request_step, {request}); }
    uint8_t status() { return guest_ld8(request + RQ_STATUS); }
    uint32_t buffered() { return g.call_cdecl(gfn::media_ring_count, {ring, 1}); }
};

} // namespace

TEST(title_media_requests, a_5000_byte_file_reads_three_sectors_into_an_empty_ring)
{
    RequestFixture r(8192, 5000);
    EXPECT_EQ(guest_ld32(r.request + RQ_END), 3u);
    EXPECT_EQ(guest_ld32(r.request + RQ_CHUNK), 8192u);
    EXPECT_EQ(guest_ld32(r.request + RQ_HIGH), 8192u);
    EXPECT_EQ(guest_ld32(r.request + RQ_MAX), 512u);
    r.g.call_cdecl(gfn::media_request_start, {r.request});
    EXPECT_EQ(r.status(), (uint8_t)RQ_READING);
    r.step();
    EXPECT_EQ(r.file.last_read, 3u);
    EXPECT_EQ(guest_ld32(r.request + RQ_REGION + 4), 8192u);
    EXPECT_EQ(r.g.call_cdecl(gfn::media_ring_count, {r.ring, 0}), 0u);
    r.step();
    EXPECT_EQ(r.buffered(), 6144u);
    EXPECT_EQ(r.g.call_cdecl(gfn::media_ring_count, {r.ring, 0}), 2048u) << "the unread 2048 bytes go back";
    EXPECT_EQ(r.status(), (uint8_t)RQ_DONE);
    EXPECT_EQ(guest_ld32(r.request + RQ_DELIVERED), 6144u);
    const guest_addr progress = r.g.alloc(4);
    r.g.call_cdecl(gfn::media_request_progress, {r.request, progress});
    EXPECT_EQ(guest_ld32(progress), 3u);
}

TEST(title_media_requests, levels_end_positions_and_small_reservations)
{
    {
        // A high-water level of 0 never reads.
        RequestFixture r(8192, 5000);
        r.g.call_cdecl(gfn::media_request_levels_set, {r.request, 0, 8192});
        r.g.call_cdecl(gfn::media_request_start, {r.request});
        r.step();
        EXPECT_EQ(r.file.reads, 0u);
    }
    {
        // A reservation under one sector reads nothing and goes back.
        RequestFixture r(8192, 5000);
        r.g.call_cdecl(gfn::media_request_levels_set, {r.request, 8192, 2000});
        r.g.call_cdecl(gfn::media_request_start, {r.request});
        r.step();
        EXPECT_EQ(r.file.reads, 0u);
        EXPECT_EQ(r.g.call_cdecl(gfn::media_ring_count, {r.ring, 0}), 8192u);
    }
    {
        // The end position: the callback runs there and the request waits.
        RequestFixture r(8192, 5000);
        FakeFunction& callback = r.g.fake(0x00F00900u, GUEST_CONV_CDECL, 1);
        r.g.call_cdecl(gfn::media_request_callback_set, {r.request, callback.addr, 0x77});
        r.g.call_cdecl(gfn::media_request_end_set, {r.request, 2});
        r.g.call_cdecl(gfn::media_request_start, {r.request});
        for (int i = 0; i < 4; i++)
            r.step();
        EXPECT_EQ(r.file.reads, 1u);
        EXPECT_EQ(r.file.last_read, 2u);
        ASSERT_EQ(callback.calls.size(), 1u);
        EXPECT_EQ(callback.calls[0].args[0], 0x77u);
        EXPECT_EQ(r.status(), (uint8_t)RQ_READING) << "waits at its end position";
        r.g.call_cdecl(gfn::media_request_end_set, {r.request, 0xFFFFFFFF});
        r.step();
        r.step();
        EXPECT_EQ(r.file.last_read, 1u);
        EXPECT_EQ(r.status(), (uint8_t)RQ_DONE);
    }
    {
        RequestFixture r(8192, 0);
        r.g.call_cdecl(gfn::media_request_start, {r.request});
        EXPECT_EQ(r.status(), (uint8_t)RQ_DONE) << "size 0 ends at once";
        r.g.call_cdecl(gfn::media_request_free, {0});
    }
}

TEST(title_media_requests, device_errors_count_retries_to_the_limit)
{
    static const struct {
        int32_t limit;
        uint32_t errors_to_fail;
    } cases[] = {{0, 1}, {2, 3}};
    for (const auto& c : cases) {
        RequestFixture r(8192, 5000);
        r.g.call_cdecl(gfn::media_retry_limit_set, {(uint32_t)c.limit});
        r.file.status = DEV_STATUS_ERROR;
        r.g.call_cdecl(gfn::media_request_start, {r.request});
        r.step(); // the first read starts
        uint32_t errors = 0;
        while (r.status() == RQ_READING && errors < 10) {
            r.step();
            errors++;
            EXPECT_EQ(r.file.reads, errors + 1) << "each error gives the space back and reads again";
        }
        EXPECT_EQ(errors, c.errors_to_fail) << c.limit;
        EXPECT_EQ(r.status(), (uint8_t)RQ_FAILED);
    }
}

TEST(title_media_requests, partitions_fill_their_own_records)
{
    TitleGuest g;
    media_test_clear();
    guest_st32(MEDIA_STREAM_PART_FIRST, 0);
    guest_st32(MEDIA_STREAM_PART_COUNT, 2);
    guest_st32(MEDIA_LOAD_PART_FIRST, 38);
    guest_st32(MEDIA_LOAD_PART_COUNT, 5); // beyond the table: only 2 records
    const guest_addr first = MEDIA_REQUEST_TABLE;
    EXPECT_EQ(g.call_cdecl(gfn::media_request_alloc_stream, {1, 0, 10, 0}), first);
    EXPECT_EQ(g.call_cdecl(gfn::media_request_alloc_stream, {1, 0, 10, 0}), first + 64);
    EXPECT_EQ(g.call_cdecl(gfn::media_request_alloc_stream, {1, 0, 10, 0}), 0u);
    EXPECT_EQ(g.call_cdecl(gfn::media_request_alloc_load, {1, 0, 10, 0}), first + 38 * 64);
    EXPECT_EQ(g.call_cdecl(gfn::media_request_alloc_load, {1, 0, 10, 0}), first + 39 * 64);
    EXPECT_EQ(g.call_cdecl(gfn::media_request_alloc_load, {1, 0, 10, 0}), 0u);
    EXPECT_EQ(guest_ld32(MEDIA_REQUEST_TABLE + 40 * 64), 0u) << "nothing written past the table";
}

TEST(title_media_disc, request_limits_and_alignment)
{
    TitleGuest g;
    media_test_clear();
    FakeFunction& errors = g.fake(0x00F00A00u, GUEST_CONV_CDECL, 3);
    g.call_cdecl(gfn::mfs_file_set_error_callback, {errors.addr, 0});
    const guest_addr r = MFS_FILE_TABLE, other = MFS_FILE_TABLE + MFS_FILE_BYTES;
    const guest_addr buffer = g.alloc(16);
    static const struct {
        uint32_t buffered, bounce;
        uint32_t sectors, answer;
        guest_addr buffer_offset;
        guest_addr report; // 0: none
    } cases[] = {
        {1, 0, 600, 512, 0, 0},
        {1, 65536, 600, 32, 0, 0},
        {1, 0, 0, 0, 0, 0},
        {0, 0, 4, 0, 2, 0x2D7F30}, // refused for alignment, still queued
    };
    for (const auto& c : cases) {
        guest_fill(MFS_FILE_TABLE, 0, 2 * MFS_FILE_BYTES);
        guest_st8(r + MF_STATE, MF_OPEN);
        guest_st32(r + MF_SECTOR_SIZE, MEDIA_SECTOR);
        guest_st32(r + MF_SECTORS, 1000);
        guest_st32(MFS_BUFFERED_MODE, c.buffered);
        guest_st32(MFS_BOUNCE_BUFFER, c.bounce ? 0x00E00000 : 0);
        guest_st32(MFS_BOUNCE_SIZE, c.bounce);
        errors.calls.clear();
        const uint32_t answer = g.call_cdecl(gfn::mfs_file_request_read, {r, c.sectors, buffer + c.buffer_offset});
        EXPECT_EQ(answer, c.answer) << c.sectors;
        EXPECT_EQ(guest_ld32(r + MF_POSITION), 0u);
        if (c.report) {
            ASSERT_EQ(errors.calls.size(), 1u);
            EXPECT_EQ(errors.calls[0].args[1], c.report);
        } else {
            EXPECT_TRUE(errors.calls.empty());
        }
        const bool queued = c.sectors != 0;
        EXPECT_EQ(guest_ld8(r + MF_STATUS), queued ? (uint32_t)MF_TRANSFERRING : (uint32_t)MF_DONE);
        EXPECT_EQ(guest_ld32(r + MF_ISSUE), queued ? 1u : 0u);
        if (queued) {
            // While it transfers, another record's request is refused untouched.
            guest_st8(other + MF_STATE, MF_OPEN);
            guest_st32(other + MF_SECTORS, 10);
            guest_st32(other + MF_SECTOR_SIZE, MEDIA_SECTOR);
            EXPECT_EQ(g.call_cdecl(gfn::mfs_file_request_read, {other, 1, buffer}), 0u);
            EXPECT_EQ(guest_ld8(other + MF_STATUS), 0u);
        }
    }
    // Sector sizes of 0 or below would divide by zero: refused.
    guest_fill(r, 0, MFS_FILE_BYTES);
    guest_st32(r + MF_SECTOR_SIZE, MEDIA_SECTOR);
    guest_st32(r + MF_SIZE, 4096);
    for (const uint32_t bad : {0u, 0xFFFFF800u}) {
        g.call_cdecl(gfn::mfs_file_set_sector_size, {r, bad});
        EXPECT_EQ(guest_ld32(r + MF_SECTOR_SIZE), (uint32_t)MEDIA_SECTOR);
    }
    g.call_cdecl(gfn::mfs_file_set_sector_size, {r, 1024});
    EXPECT_EQ(guest_ld32(r + MF_SECTORS), 4u);
}

TEST(title_media_disc, a_failed_completion_releases_the_record)
{
    TitleGuest g;
    media_test_clear();
    SdkFakes sdk(SDK_LIB_XAPI);
    const guest_addr r = MFS_FILE_TABLE, other = MFS_FILE_TABLE + MFS_FILE_BYTES, buffer = g.alloc(MEDIA_SECTOR);
    for (const guest_addr rec : {r, other}) {
        guest_st8(rec + MF_STATE, MF_OPEN);
        guest_st32(rec + MF_SECTOR_SIZE, MEDIA_SECTOR);
        guest_st32(rec + MF_SECTORS, 4);
        guest_st32(rec + MF_HANDLE, 0x40);
    }
    guest_st32(MFS_BUFFERED_MODE, 0);
    ASSERT_EQ(g.call_cdecl(gfn::mfs_file_request_read, {r, 1, buffer}), 1u);
    // The overlapped read is pending when issued, then fails with a read fault.
    sdk.returns(gfn::sdk_xapi_read_file, 0);
    sdk.returns_in_turn(gfn::sdk_xapi_get_last_error, {{997}, {30}});
    sdk.returns(gfn::sdk_xapi_get_overlapped_result, 0);
    g.call_cdecl(gfn::mfs_file_exec_server);
    EXPECT_EQ(guest_ld8(r + MF_STATUS), (uint32_t)MF_ERROR);
    EXPECT_EQ(guest_ld32(r + MF_IN_FLIGHT), 0u) << "a set flag would refuse every later request";
    EXPECT_EQ(g.call_cdecl(gfn::mfs_file_request_read, {other, 1, buffer}), 1u);
    // A close of the failed record is not held up either.
    guest_st8(r + MF_STATE, MF_CLOSE_PENDING);
    g.call_cdecl(gfn::mfs_file_exec_server);
    EXPECT_EQ(guest_ld8(r + MF_STATE), (uint32_t)MF_FREE);
}

TEST(title_media_disc, paths_under_the_root)
{
    TitleGuest g;
    media_test_clear();
    const guest_addr dir = g.alloc(300), name = g.alloc(300), out = g.alloc(260);
    auto text = [](guest_addr a) {
        std::string s;
        for (char ch; s.size() < 400 && (ch = (char)guest_ld8(a + (uint32_t)s.size())) != 0;)
            s += ch;
        return s;
    };
    g.write_string(dir, "E:\\game");
    g.call_cdecl(gfn::mfs_file_set_root, {dir});
    EXPECT_EQ(text(MFS_FILE_ROOT), "E:\\game\\");
    static const struct {
        const char* name;
        const char* path;
    } cases[] = {{"a\\b.bin", "E:\\game\\a\\b.bin"}, {"\\x.bin", "E:\\x.bin"}, {"F:\\y.bin", "F:\\y.bin"}};
    for (const auto& c : cases) {
        g.write_string(name, c.name);
        g.call_cdecl(gfn::mfs_file_build_path, {out, name});
        EXPECT_EQ(text(out), c.path) << c.name;
    }
    g.call_cdecl(gfn::mfs_file_build_path, {out, 0});
    EXPECT_EQ(text(out), "E:\\game\\");
    // Names that would overflow the 260-byte path are cut to 259 characters.
    g.write_string(name, std::string(280, 'n').c_str());
    g.write8(out + 259, 0x5A);
    g.write8(out + 260, 0x5A);
    g.call_cdecl(gfn::mfs_file_build_path, {out, name});
    EXPECT_EQ(text(out).size(), 259u);
    EXPECT_EQ(guest_ld8(out + 260), 0x5Au);
    // A root that does not fit is refused and left empty.
    g.write_string(dir, std::string(259, 'r').c_str());
    g.call_cdecl(gfn::mfs_file_set_root, {dir});
    EXPECT_EQ(text(MFS_FILE_ROOT), "");
}

TEST(title_media_mem, names_and_sector_sizes)
{
    TitleGuest g;
    media_test_clear();
    FakeFunction& errors = g.fake(0x00F00A00u, GUEST_CONV_CDECL, 3);
    g.call_cdecl(gfn::mfs_mem_set_error_callback, {errors.addr, 0});
    const guest_addr name = g.alloc(64);
    // Sixteen characters: reported, still opened by what the digits give.
    g.write_string(name, "00100000.0000BB8");
    const guest_addr r = g.call_cdecl(gfn::mfs_mem_open, {name, 0, 0});
    ASSERT_NE(r, 0u);
    EXPECT_EQ(guest_ld32(r + MM_SIZE), 0xBB8u);
    EXPECT_EQ(guest_ld32(r + MM_SECTORS), 2u);
    ASSERT_EQ(errors.calls.size(), 1u);
    EXPECT_EQ(errors.calls[0].args[1], (uint32_t)MFS_MEM_MESSAGE);
    // A name longer than the record's 20 bytes is cut, not spilled.
    g.write_string(name, "00100000.00000BB8-and-more-and-more");
    const guest_addr r2 = g.call_cdecl(gfn::mfs_mem_open, {name, 0, 0});
    ASSERT_NE(r2, 0u);
    EXPECT_EQ(guest_ld8(r2 + MM_NAME + MM_NAME_BYTES - 1), 0u);
    EXPECT_EQ(guest_ld32(r2 + MM_BYTE_OFFSET), 0u);
    StderrCapture err;
    g.call_cdecl(gfn::mfs_mem_set_sector_size, {r, 0});
    EXPECT_EQ(guest_ld32(r + MM_SECTOR_SIZE), (uint32_t)MEDIA_SECTOR);
    g.call_cdecl(gfn::mfs_mem_set_sector_size, {r, 1000});
    EXPECT_EQ(guest_ld32(r + MM_SECTORS), 3u);
    EXPECT_EQ(g.call_cdecl(gfn::mfs_mem_open, {name, 0, 1}), 0u) << "read only";
}
