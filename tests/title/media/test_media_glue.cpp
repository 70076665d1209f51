// Load-handle bookkeeping and the trace ring, media start-up with its
// bounded retries, the title stream's settled answer, the file read queue
// step and the audio error reporter.
#include <gtest/gtest.h>

#include <string>

#include "tests/kit/title/title_kit.h"
#include "tests/title/media/media_test_kit.h"
#include "title/media/media_file_queue.h"
#include "title/media/media_loads.h"
#include "title/gfx/entries/graphics_api.h"
#include "title/media/media_startup.h"

namespace {

struct Trace {
    uint8_t kind, phase;
    uint32_t a;
};

std::vector<Trace> traces_since(uint32_t from)
{
    std::vector<Trace> out;
    for (uint32_t i = from; i != guest_ld32(MEDIA_TRACE_POSITION); i = (i + 1) % MEDIA_TRACE_RECORDS) {
        const guest_addr r = MEDIA_TRACE_RING + i * MEDIA_TRACE_RECORD_BYTES;
        out.push_back({guest_ld8(r), guest_ld8(r + 1), guest_ld32(r + 4)});
    }
    return out;
}

std::string text_at(guest_addr a)
{
    std::string s;
    for (char ch; s.size() < 512 && (ch = (char)guest_ld8(a + (uint32_t)s.size())) != 0;)
        s += ch;
    return s;
}

} // namespace

TEST(title_media_loads, the_handle_table_and_the_trace_ring)
{
    TitleGuest g;
    media_test_clear();
    g.call_cdecl(gfn::media_tables_init);
    ServiceFakes f(g);
    f.add({TITLE_SERVICE(media_request_open_load_file, CDECL, 3), TITLE_SERVICE(media_request_size_get, CDECL, 1),
           TITLE_SERVICE(media_request_free, CDECL, 1), TITLE_SERVICE(media_error, CDECL, 1)});
    f.script("media_request_open_load_file", {0x00F00000});
    f.script("media_request_size_get", {5000});
    const guest_addr name = g.alloc(8);
    g.write_string(name, "x");
    for (uint32_t i = 0; i < MEDIA_LOADS; i++) {
        const guest_addr h = g.call_cdecl(gfn::media_load_open, {name, 0});
        ASSERT_EQ(h, MEDIA_LOAD_TABLE + i * MEDIA_LOAD_BYTES);
        EXPECT_EQ(guest_ld32(h + LH_SECTORS), 3u);
    }
    uint32_t mark = guest_ld32(MEDIA_TRACE_POSITION);
    EXPECT_EQ(g.call_cdecl(gfn::media_load_open, {name, 0}), 0u) << "a 17th open";
    auto t = traces_since(mark);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].kind, 1u);
    EXPECT_EQ(t[0].phase, 0u);
    EXPECT_EQ(t[1].phase, 1u);
    EXPECT_EQ(f.count("media_error"), 0u) << "a full table is not reported";

    mark = guest_ld32(MEDIA_TRACE_POSITION);
    g.call_cdecl(gfn::media_load_destroy, {0});
    t = traces_since(mark);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].kind, 3u);

    // A misaligned buffer is refused before any start record.
    mark = guest_ld32(MEDIA_TRACE_POSITION);
    EXPECT_EQ(g.call_cdecl(gfn::media_load_start_checked, {MEDIA_LOAD_TABLE, 1, 0x00F00002}), 0xFFFFFFFDu);
    EXPECT_TRUE(traces_since(mark).empty());
    EXPECT_EQ(g.call_cdecl(gfn::media_load_status, {0}), 0xFFFFFFFDu);
    EXPECT_EQ(g.call_cdecl(gfn::media_load_info_get, {0}), 0xFFFFFFFDu);

    // The ring wraps: the position stays within 256.
    for (uint32_t i = 0; i < 300; i++)
        g.call_cdecl(gfn::media_trace_write, {2, 0, i, 0, 0});
    EXPECT_LE(guest_ld32(MEDIA_TRACE_POSITION), 256u);
    EXPECT_EQ(guest_ld16(MEDIA_TRACE_COUNTERS + 4), 300u);

    // A failed bind leaves no slot in use.
    for (uint32_t i = 0; i < MEDIA_LOADS; i++)
        g.call_cdecl(gfn::media_load_destroy, {MEDIA_LOAD_TABLE + i * MEDIA_LOAD_BYTES});
    f.script("media_request_open_load_file", {0});
    EXPECT_EQ(g.call_cdecl(gfn::media_load_open, {name, 0}), 0u);
    EXPECT_EQ(guest_ld8(MEDIA_LOAD_TABLE), 0u);
    EXPECT_EQ(f["media_error"].fake->calls.back().args[0], 0x2D6FCCu);
}

TEST(title_media_loads, pack_lookups_follow_the_directory)
{
    TitleGuest g;
    media_test_clear();
    const guest_addr record = g.alloc(0x200), name = g.alloc(256), out = g.alloc(16);
    g.write32(record + PD_COUNT, 4);
    g.write16(record + PD_FIRST, 2);
    for (uint32_t k = 0; k < 4; k++)
        g.write16(record + PD_SECTORS + 2 * k, (uint16_t)(k == 1 ? 0 : k + 1));
    g.write_string(record + PD_NAME, "pack.bin");
    g.write32(record + PD_DIRECTORY, 0x99);
    g.write32(MEDIA_PACK_TABLE + 4 * 7, record);
    static const struct {
        uint32_t pack;
        int32_t file;
        uint32_t result, first, size;
    } cases[] = {
        {7, 0, 0, 2, 1},
        {7, 1, 0, 3, 0},
        {7, 2, 0, 3, 3},
        {7, 3, 0, 6, 4},
        {7, 4, 0xFFFFFFFD, 0xFFFFFFFF, 0xFFFFFFFF},
        {7, -1, 0xFFFFFFFD, 0xFFFFFFFF, 0xFFFFFFFF},
        {8, 0, 0xFFFFFFFD, 0xFFFFFFFF, 0xFFFFFFFF},
        {300, 0, 0xFFFFFFFD, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(g.call_cdecl(gfn::media_pack_file_lookup, {c.pack, (uint32_t)c.file, name, out, out + 4, out + 8}),
                  c.result)
            << c.pack << " " << c.file;
        EXPECT_EQ(guest_ld32(out + 4), c.first) << c.file;
        EXPECT_EQ(guest_ld32(out + 8), c.size) << c.file;
        EXPECT_EQ(guest_ld32(out), c.result == 0 ? 0x99u : 0u);
        if (c.result == 0)
            EXPECT_EQ(text_at(name), "pack.bin");
    }
}

TEST(title_media_startup, retries_end_with_a_report)
{
    TitleGuest g;
    media_test_clear();
    ServiceFakes f(g);
    f.add({TITLE_SERVICE(media_init, CDECL, 0), TITLE_SERVICE(media_error_callback_set, CDECL, 2),
           TITLE_SERVICE(gfx_tex_object_call_a, CDECL, 1), TITLE_SERVICE(media_stream_setup, CDECL, 3),
           TITLE_SERVICE(media_config_field3e_set, CDECL, 2), TITLE_SERVICE(media_config_field6d_set, CDECL, 2),
           TITLE_SERVICE(media_retry_limit_set, CDECL, 1), TITLE_SERVICE(media_pack_register, CDECL, 4),
           TITLE_SERVICE(media_pack_register_poll, CDECL, 1), TITLE_SERVICE(media_pack_register_abort, CDECL, 0),
           TITLE_SERVICE(media_server_poll, CDECL, 0), TITLE_SERVICE(gfx_wait_vblank, CDECL, 0)});
    media_test_text(MEDIA_PACK_NAME_FORMAT, "pack%d.bin");
    for (uint32_t k = 0; k < 4; k++) {
        g.write32(MEDIA_STARTUP_PACKS + 12 * k, k + 10);
        g.write32(MEDIA_STARTUP_PACKS + 12 * k + 4, 0x00E00000 + 0x1000 * k);
    }
    f.script("gfx_tex_object_call_a", {0x00D00000});
    f.script("media_stream_setup", {0});
    // Pack 0 registers on its second try; pack 1 never opens; pack 2's
    // directory read never ends; pack 3 reads at once.
    uint32_t registrations[4] = {};
    f.on_call("media_pack_register", [&](const FakeCall& c) {
        const uint32_t k = c.args[0];
        registrations[k]++;
        EXPECT_EQ(text_at(c.args[1]), "pack" + std::to_string(k + 10) + ".bin");
        guest_cpu()->eax = k == 1 || (k == 0 && registrations[0] == 1) ? 0xFFFFFFFF : 0;
    });
    f.on_call("media_pack_register_poll", [&](const FakeCall& c) { guest_cpu()->eax = c.args[0] == 2 ? 2 : 3; });
    StderrCapture err;
    g.call_cdecl(gfn::media_startup);
    const std::string text = err.take();
    EXPECT_EQ(f.count("media_stream_setup"), (size_t)MEDIA_STREAM_SETUP_TRIES);
    EXPECT_EQ(guest_ld32(TITLE_STREAM), 0u);
    EXPECT_EQ(f.count("media_config_field3e_set"), 0u);
    EXPECT_EQ(f["media_retry_limit_set"].call(0).args[0], 0u);
    EXPECT_EQ(registrations[0], 2u);
    EXPECT_EQ(registrations[1], (uint32_t)MEDIA_PACK_TRIES);
    EXPECT_EQ(registrations[2], (uint32_t)MEDIA_PACK_TRIES);
    EXPECT_EQ(registrations[3], 1u);
    EXPECT_EQ(f.count("media_pack_register_abort"), (size_t)MEDIA_PACK_TRIES);
    EXPECT_EQ(count_occurrences(text, "stays unreadable"), 2);
    EXPECT_EQ(count_occurrences(text, "title stream could not be set up"), 1);
    EXPECT_EQ(f["media_error_callback_set"].call(0).args[0], (uint32_t)MEDIA_DROP_ERRORS_ROUTINE);
}

TEST(title_media_startup, the_title_stream_lets_loads_start)
{
    TitleGuest g;
    media_test_clear();
    media_startup_reset_for_test();
    ServiceFakes f(g);
    f.add({TITLE_SERVICE(media_handle_status, CDECL, 1)});
    EXPECT_EQ(g.call_cdecl(gfn::media_title_stream_settled), 1u) << "no title stream yet";
    g.write32(TITLE_STREAM, 0x00F00000);
    static const uint32_t answers[7] = {1, 0, 0, 1, 0, 1, 0};
    for (uint32_t status = 0; status < 7; status++) {
        f.script("media_handle_status", {status});
        EXPECT_EQ(g.call_cdecl(gfn::media_title_stream_settled), answers[status]) << status;
    }
    // A stream that stays failed holds the loads only for a bounded time.
    f.script("media_handle_status", {STREAM_FAILED});
    StderrCapture err;
    uint32_t held = 0;
    while (held < 2 * MEDIA_FAILED_STREAM_QUERIES && g.call_cdecl(gfn::media_title_stream_settled) == 0)
        held++;
    EXPECT_EQ(held, MEDIA_FAILED_STREAM_QUERIES - 2) << "the loop above already saw status 6 once";
    EXPECT_EQ(count_occurrences(err.take(), "title stream stays failed"), 1);
    guest_cpu()->eax = STREAM_PLAYING;
    EXPECT_EQ(g.call_cdecl(gfn::media_title_stream_settled_tail), 1u);
}

TEST(title_media_file_queue, one_repeating_entry_drains_and_comes_back)
{
    TitleGuest g;
    media_test_clear();
    ServiceFakes f(g);
    f.add({TITLE_SERVICE(media_file_open_sectors, CDECL, 5), TITLE_SERVICE(media_file_length, CDECL, 1),
           TITLE_SERVICE(media_file_buffer_set, CDECL, 3), TITLE_SERVICE(media_file_seek_sector, CDECL, 2),
           TITLE_SERVICE(media_file_read_start, CDECL, 1), TITLE_SERVICE(media_handle_status, CDECL, 1),
           TITLE_SERVICE(media_file_read_progress, CDECL, 1), TITLE_SERVICE(media_request_free, CDECL, 1),
           TITLE_SERVICE(media_file_queue_drained, CDECL, 0), TITLE_SERVICE(media_file_queue_add, CDECL, 5)});
    f.script("media_file_open_sectors", {0x00F00000});
    f.script("media_file_length", {2049});
    f.script("media_handle_status", {2, 3});
    f.script("media_file_read_progress", {1});
    const guest_addr q = STREAM_QUEUE_TABLE;
    g.write8(q + SQ_USED, 1);
    g.write8(q + SQ_STATE, 2);
    g.write8(q + SQ_REPEAT, 1);
    g.write32(q + SQ_PENDING, 1);
    g.write32(q + SQ_OPEN_VALUE, 0x44);
    const guest_addr e = q + SQ_ENTRIES;
    // A name that fills all 40 bytes: the open gets a terminated copy.
    g.write_bytes(e + SQE_NAME, std::string(40, 'q').data(), 40);
    g.write32(e + SQE_NAME + 40, 0x11);
    g.write32(e + SQE_VALUE_B, 0x22);
    g.write32(e + SQE_VALUE_C, 0x33);

    std::string opened;
    f.on_call("media_file_open_sectors", [&](const FakeCall& c) { opened = text_at(c.args[0]); });
    g.call_cdecl(gfn::media_file_queue_step, {q});
    ASSERT_EQ(f.count("media_file_open_sectors"), 1u);
    EXPECT_EQ(opened, std::string(40, 'q'));
    EXPECT_EQ(f["media_file_open_sectors"].call(0).args[4], 0x44u);
    EXPECT_EQ(guest_ld32(q + SQ_SECTORS), 2u);
    EXPECT_EQ(guest_ld32(e + SQE_STATE), 1u);
    g.call_cdecl(gfn::media_file_queue_step, {q}); // still reading
    EXPECT_EQ(guest_ld32(e + SQE_PROGRESS), 1u);
    g.call_cdecl(gfn::media_file_queue_step, {q}); // complete: finished, drained, appended again
    EXPECT_EQ(f.count("media_request_free"), 1u);
    EXPECT_EQ(f["media_request_free"].call(0).args[0], 0x00F00000u);
    EXPECT_EQ(f.count("media_file_queue_drained"), 1u);
    EXPECT_EQ(guest_ld8(q + SQ_STATE), 1u);
    EXPECT_EQ(guest_ld32(q + SQ_CURRENT), 1u);
    ASSERT_EQ(f.count("media_file_queue_add"), 1u);
    const FakeCall& add = f["media_file_queue_add"].call(0);
    EXPECT_EQ(add.args[1], (uint32_t)STREAM_QUEUE_KEPT_NAME);
    EXPECT_EQ((std::vector<uint32_t>{add.args[2], add.args[3], add.args[4]}),
              (std::vector<uint32_t>{0x11, 0x22, 0x33}));
    EXPECT_EQ(text_at(STREAM_QUEUE_KEPT_NAME).size(), (size_t)SQ_KEPT_NAME_BYTES);
    // A read error stops the queue.
    g.write8(q + SQ_STATE, 2);
    g.write32(q + SQ_PENDING, 1);
    f.script("media_handle_status", {4});
    g.call_cdecl(gfn::media_file_queue_step, {q});
    g.call_cdecl(gfn::media_file_queue_step, {q});
    EXPECT_EQ(guest_ld8(q + SQ_STATE), 3u);
}

TEST(title_media_file_queue, reporters_format_into_their_buffers)
{
    TitleGuest g;
    media_test_clear();
    std::vector<std::string> heard;
    FakeFunction& handler = g.fake(0x00F00000u, GUEST_CONV_CDECL, 2);
    handler.body = [&] { heard.push_back(text_at(guest_arg32(1))); };
    const guest_addr format = g.alloc(64), long_format = g.alloc(400);
    g.write_string(format, "count %d of %s");
    const guest_addr word = g.alloc(8);
    g.write_string(word, "pack");
    g.write_string(long_format, std::string(300, 'x').c_str());
    g.write_bytes(AUDIO_ERROR_MESSAGE + 256, {0xAB});
    g.call_cdecl(gfn::audio_error_handler_set, {handler.addr, 3});
    g.call_cdecl(gfn::audio_error, {format, 7, word});
    g.call_cdecl(gfn::audio_error, {long_format});
    EXPECT_EQ(guest_ld8(AUDIO_ERROR_MESSAGE + 256), 0xABu) << "nothing past the buffer";
    g.call_cdecl(gfn::media_file_error_handler_set, {handler.addr, 4});
    g.call_cdecl(gfn::media_file_error, {format, 8, word});
    EXPECT_EQ(heard, (std::vector<std::string>{"count 7 of pack", std::string(255, 'x'), "count 8 of pack"}));
    EXPECT_EQ(handler.calls[2].args[0], 4u);
    g.call_cdecl(gfn::audio_error_handler_set, {0, 3});
    EXPECT_EQ(guest_ld32(AUDIO_ERROR_CONTEXT), 0u);
    EXPECT_EQ(guest_ld8(AUDIO_ERROR_MESSAGE), 0u);
    EXPECT_EQ(g.call_cdecl(gfn::media_busy_enter, {0}), 0u);
    EXPECT_EQ(g.call_cdecl(gfn::media_busy_enter, {0}), 1u);
    EXPECT_EQ(g.call_cdecl(gfn::media_busy_leave, {0}), 1u);
}
