// Stream file queues and loop points: entry sequence numbers and the full
// queue, bounded path copies, the states add and stop move between, the
// chunk and level of a new queue; the loop marker's re-basing, the end of
// read's seek, the default pans and the volume limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/title/media/test_audio_kit.h"
#include "title/media/stream_loops.h"
#include "title/media/stream_queue.h"

namespace {

enum : guest_addr {
    RING_MEM = 0x500000,
    PATH = 0x2E2000,
};

void install_rings(TestGuest& g)
{
    g.write_table32(MEDIA_RING_METHODS + RING_SLOT_TAKE, {gfn::media_ring_take.addr, gfn::media_ring_unget.addr,
                                                          gfn::media_ring_put.addr, gfn::media_ring_count.addr});
    g.write32(MEDIA_RING_METHODS + RING_SLOT_CLOSE, gfn::media_ring_reset.addr);
    guest_fill(MEDIA_RING_POOL, 0, (uint32_t)MEDIA_RINGS * MEDIA_RING_BYTES);
    guest_fill(STREAM_QUEUE_TABLE, 0, (uint32_t)STREAM_QUEUE_BYTES * STREAM_QUEUES);
}

} // namespace

TEST(stream_queue, entries_states_and_paths)
{
    TitleGuest g;
    ServiceFakes fakes(g);
    fakes.add({TITLE_SERVICE(stream_queue_error, CDECL, 1), TITLE_SERVICE(media_request_free, CDECL, 1),
               TITLE_SERVICE(media_request_stop, CDECL, 1)});
    install_rings(g);
    EXPECT_EQ(g.call_cdecl(gfn::stream_queue_create, {0}), 0u);
    EXPECT_EQ(fakes["stream_queue_error"].call(0).args[0], (uint32_t)STREAM_QUEUE_MSG_NO_RING);
    const guest_addr ring = g.call_cdecl(gfn::media_ring_create, {RING_MEM, 65536, 0});
    const guest_addr q = g.call_cdecl(gfn::stream_queue_create, {ring});
    ASSERT_EQ(q, stream_queue_at(0));
    EXPECT_EQ(guest_ld32(q + SQ_BUFFER_SIZE), 65536u);
    EXPECT_EQ(guest_ld32(q + SQ_BUFFER), 52428u);
    EXPECT_EQ(g.call_cdecl(gfn::stream_queue_state, {q}), 0u);

    const std::string p39(39, 'a'), p40(40, 'b');
    g.write_string(PATH, p39.c_str());
    g.write_string(PATH + 64, p40.c_str());
    // A stopped queue takes entries but stays stopped.
    EXPECT_EQ(g.call_cdecl(gfn::stream_queue_add, {q, PATH, 1, 2, 3}), 1u);
    EXPECT_EQ(g.call_cdecl(gfn::stream_queue_add, {q, PATH + 64, 1, 2, 3}), 2u);
    EXPECT_EQ(g.call_cdecl(gfn::stream_queue_state, {q}), 0u);
    const guest_addr e0 = q + SQ_ENTRIES, e1 = e0 + SQ_ENTRY_BYTES;
    EXPECT_EQ(guest_ld8(e0 + SQE_NAME + 39), 0u) << "39 characters and a terminator";
    EXPECT_EQ(guest_ld8(e1 + SQE_NAME + 39), 'b') << "40 characters fill the field";
    EXPECT_EQ(guest_ld32(e1 + SQE_VALUE_C), 3u);
    // An idle queue starts running when an entry comes.
    g.write8(q + SQ_STATE, SQ_STATE_IDLE);
    g.write32(e1 + SQE_SEQUENCE, 0x7FFFFFFF);
    EXPECT_EQ(g.call_cdecl(gfn::stream_queue_add, {q, PATH, 0, 0, 0}), 0u) << "0 follows 0x7fffffff";
    EXPECT_EQ(g.call_cdecl(gfn::stream_queue_state, {q}), (uint32_t)SQ_STATE_RUNNING);
    for (uint32_t i = 3; i < 16; i++)
        EXPECT_EQ(g.call_cdecl(gfn::stream_queue_add, {q, PATH, 0, 0, 0}), i - 2) << i;
    const size_t errors = fakes.count("stream_queue_error");
    EXPECT_EQ(g.call_cdecl(gfn::stream_queue_add, {q, PATH, 0, 0, 0}), 0xFFFFFFFFu) << "full";
    EXPECT_EQ(guest_ld32(q + SQ_PENDING), 16u);
    EXPECT_EQ(fakes.count("stream_queue_error"), errors) << "a full queue refuses quietly";
    g.write32(q + SQ_PENDING, 3);
    EXPECT_EQ(g.call_cdecl(gfn::stream_queue_add, {q, 0, 0, 0, 0}), 0xFFFFFFFFu);
    EXPECT_EQ(fakes["stream_queue_error"].call(fakes.count("stream_queue_error") - 1).args[0],
              (uint32_t)STREAM_QUEUE_MSG_NO_PATH);
    // Stopping a running queue frees its request and empties it; stopping it
    // again changes nothing.
    g.write32(q + SQ_HANDLE, 0x1234);
    g.write8(q + SQ_STARTED, 1);
    g.call_cdecl(gfn::stream_queue_stop, {q});
    EXPECT_EQ(fakes.count("media_request_stop"), 1u);
    EXPECT_EQ(fakes.count("media_request_free"), 1u);
    EXPECT_EQ(guest_ld32(q + SQ_HANDLE), 0u);
    EXPECT_EQ(guest_ld32(q + SQ_PENDING), 0u);
    g.write32(q + SQ_PENDING, 5);
    g.call_cdecl(gfn::stream_queue_stop, {q});
    EXPECT_EQ(guest_ld32(q + SQ_PENDING), 5u);
    g.call_cdecl(gfn::stream_queue_destroy, {q});
    EXPECT_EQ(guest_ld8(q + SQ_USED), 0u);
    EXPECT_EQ(g.call_cdecl(gfn::stream_queue_state, {0}), 0xFFFFFFFFu);
}

TEST(stream_loops, wrap_rewind_pans_and_volume)
{
    TitleGuest g;
    ServiceFakes fakes(g);
    fakes.add({TITLE_SERVICE(media_error, CDECL, 1), TITLE_SERVICE(media_request_seek, CDECL, 2),
               TITLE_SERVICE(media_request_end_set, CDECL, 2), TITLE_SERVICE(stream_output_pan_set, CDECL, 3),
               TITLE_SERVICE(audio_error, CDECL, 1)});
    install_rings(g);
    const guest_addr h = media_stream_at(0), r = stream_decoder_at(0), d = audio_stream_at(0);
    guest_fill(h, 0, SH_SIZE);
    guest_fill(r, 0, SDEC_SIZE);
    guest_fill(d, 0, AS_SIZE);
    g.write32(h + SH_DECODER, r);
    g.write32(r + SDEC_DECODER, d);
    g.write32(d + AS_LOOP_START, 1000);
    g.write32(d + AS_LOOP_START_BYTE, 9000);
    g.write32(d + AS_LOOP_END, 5000);
    static const struct {
        const char* what;
        uint32_t request;
        uint8_t looping;
        uint32_t tail;
        uint32_t marker, left_in_ring;
        size_t errors;
    } wraps[] = {
        {"drops the rest of the sector", 0x99, 1, 2288, 4000, 3000 - 2288, 0},
        {"short take reported", 0x99, 1, 4000, 4000, 0, 1},
        {"looping off without a request", 0, 0, 2288, SDEC_NO_MARKER, 3000, 0},
    };
    for (const auto& c : wraps) {
        const guest_addr ring = g.call_cdecl(gfn::media_ring_create, {RING_MEM, 8192, 0});
        const guest_addr region = g.alloc(8);
        g.call_cdecl(gfn::media_ring_take, {ring, RING_SIDE_FREE, 3000, region});
        g.call_cdecl(gfn::media_ring_put, {ring, RING_SIDE_DATA, region});
        g.write32(h + SH_INPUT_RING, ring);
        g.write32(h + SH_REQUEST, c.request);
        g.write8(h + SH_LOOPING, c.looping);
        g.write32(h + SH_SECTOR_TAIL, c.tail);
        g.write32(h + SH_LOOPS, 0);
        g.write32(r + SDEC_MARKER_COUNT, 4000);
        g.write32(r + SDEC_MARKER, 4000);
        const size_t errors = fakes.count("media_error");
        g.call_cdecl(gfn::stream_loop_wrap, {h});
        EXPECT_EQ(guest_ld32(r + SDEC_MARKER), c.marker) << c.what;
        EXPECT_EQ(g.call_cdecl(gfn::media_ring_count, {ring, RING_SIDE_DATA}), c.left_in_ring) << c.what;
        EXPECT_EQ(fakes.count("media_error") - errors, c.errors) << c.what;
        if (c.marker == SDEC_NO_MARKER)
            continue;
        EXPECT_EQ(guest_ld32(r + SDEC_MARKER_COUNT), 0u) << c.what;
        EXPECT_EQ(guest_ld32(r + SDEC_MARKER_BYTES), 9000u) << c.what;
        EXPECT_EQ(guest_ld32(r + SDEC_POSITION), 1000u) << c.what;
        EXPECT_EQ(guest_ld32(h + SH_LOOP_LENGTH), 4000u) << c.what;
        EXPECT_EQ(guest_ld32(h + SH_LOOPS), 1u) << c.what;
    }
    // End of read: back to the loop start's sector, or read on to the end.
    g.write32(h + SH_REQUEST, 0x99);
    g.write8(h + SH_LOOPING, 1);
    g.call_cdecl(gfn::stream_loop_rewind, {h});
    EXPECT_EQ(fakes["media_request_seek"].call(0).args, (std::vector<uint32_t>{0x99, 9000 / 2048}));
    g.write8(h + SH_LOOPING, 0);
    g.write32(r + SDEC_MARKER, 5);
    g.call_cdecl(gfn::stream_loop_rewind, {h});
    EXPECT_EQ(fakes["media_request_end_set"].call(0).args, (std::vector<uint32_t>{0x99, 0x7FFFFFFF}));
    EXPECT_EQ(guest_ld32(r + SDEC_MARKER), SDEC_NO_MARKER);

    static const struct {
        uint8_t channels;
        int16_t pan0, pan1;
        std::vector<int32_t> sent; // pan per channel
    } pans[] = {{1, -128, 7, {0}}, {2, -128, -128, {-15, 15}}, {2, -20, 4, {-20, 4}}, {1, 9, -128, {9}}};
    for (const auto& c : pans) {
        fakes["stream_output_pan_set"].fake->calls.clear();
        g.write8(d + AS_CHANNELS, c.channels);
        g.write32(h + SH_OUTPUT, 0x7000);
        g.write16(h + SH_PAN, (uint16_t)c.pan0);
        g.write16(h + SH_PAN + 2, (uint16_t)c.pan1);
        g.call_cdecl(gfn::stream_pan_apply, {h});
        ASSERT_EQ(fakes.count("stream_output_pan_set"), c.sent.size());
        for (uint32_t k = 0; k < c.sent.size(); k++)
            EXPECT_EQ(fakes["stream_output_pan_set"].call(k).args,
                      (std::vector<uint32_t>{0x7000, k, (uint32_t)c.sent[k]}));
    }

    const guest_addr o = g.alloc(168);
    static const struct {
        int32_t level, stored;
    } volumes[] = {{5, 0}, {-2000, -999}, {-500, -500}, {0, 0}, {-999, -999}};
    for (const auto& c : volumes) {
        EXPECT_EQ((int32_t)g.call_cdecl(gfn::media_output_volume_set, {o, (uint32_t)c.level}), c.stored);
        EXPECT_EQ((int32_t)guest_ld32(o + SO2_VOLUME), c.stored);
        EXPECT_EQ((int32_t)guest_ld32(o + SO2_VOLUME_TARGET), c.stored);
    }
    EXPECT_EQ(g.call_cdecl(gfn::media_output_queued_get, {0}), 0xFFFFFFFFu);
    EXPECT_EQ(fakes["audio_error"].call(0).args[0], (uint32_t)STREAM_MSG_NO_OUTPUT);
    EXPECT_EQ(g.call_cdecl(gfn::media_output_limit_get, {o}), 0x7FFFFFFFu);
}
