// Stream output records and the pump over a fake voice and real rings: the
// 1488-sample fill of the pump example, the copy at the buffer's end, the
// commit, play tracking across the wrap and an underrun, the bounded wait for
// copies, silence behind the data, the play requests, and the record's
// format settings, refusals and destroy.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "tests/title/media/test_audio_kit.h"
#include "title/media/stream_output.h"
#include "title/media/stream_pump.h"

namespace {

enum : guest_addr {
    VOICE = 0x2E3000,
    VOICE_TABLE = 0x2E3100,
    DRIVER = 0x2E3200,
    FAKES = 0x20F400, // one fake routine per voice slot, 16 bytes apart
    DRIVER_CREATE_FAKE = 0x20F800,
    DRIVER_START_FAKE = 0x20F810,
    RING_MEM = 0x500000,
};

struct VoiceFake {
    TitleGuest& g;
    std::map<uint32_t, FakeFunction*> slots;
    uint32_t position = 0, copy_done = 1, length = 4096;

    explicit VoiceFake(TitleGuest& guest) : g(guest)
    {
        static const struct {
            uint32_t slot;
            int nargs;
        } table[] = {{VOICE_RELEASE, 1},      {VOICE_PLAY, 1},     {VOICE_STOP, 1},         {VOICE_LENGTH, 1},
                     {VOICE_SET_CHANNELS, 2}, {VOICE_POSITION, 2}, {VOICE_SET_RATE, 2},     {VOICE_RATE, 1},
                     {VOICE_SET_BITS, 2},     {VOICE_BITS, 1},     {VOICE_SET_VOLUME, 2},   {VOICE_VOLUME, 1},
                     {VOICE_SET_PAN, 3},      {VOICE_PAN, 2},      {VOICE_SET_PROPERTY, 4}, {VOICE_PROPERTY, 4},
                     {VOICE_COPY, 5},         {VOICE_CANCEL, 2},   {VOICE_COPY_DONE, 2},    {VOICE_POSITION_QUERY, 3}};
        g.write32(VOICE, VOICE_TABLE);
        for (const auto& t : table) {
            const guest_addr at = FAKES + 4 * t.slot;
            g.write32(VOICE_TABLE + t.slot, at);
            slots[t.slot] = &g.fake(at, GUEST_CONV_CDECL, t.nargs);
        }
        slots[VOICE_POSITION]->body = [this] { guest_cpu()->eax = position; };
        slots[VOICE_COPY_DONE]->body = [this] { guest_cpu()->eax = copy_done; };
        slots[VOICE_LENGTH]->body = [this] { guest_cpu()->eax = length; };
        g.write32((guest_addr)DRIVER + DRIVER_CREATE, DRIVER_CREATE_FAKE);
        g.write32((guest_addr)DRIVER + DRIVER_START, DRIVER_START_FAKE);
        g.fake(DRIVER_CREATE_FAKE, GUEST_CONV_CDECL, 1, VOICE);
        g.fake(DRIVER_START_FAKE, GUEST_CONV_CDECL, 1);
        g.write32(STREAM_OUTPUT_DRIVER, DRIVER);
    }
    size_t count(uint32_t slot) { return slots.at(slot)->calls.size(); }
    const FakeCall& last(uint32_t slot) { return slots.at(slot)->calls.back(); }
    void clear()
    {
        for (auto& s : slots)
            s.second->calls.clear();
    }
};

struct OutputFixture {
    TitleGuest g;
    ServiceFakes fakes{g};
    VoiceFake voice{g};
    guest_addr rings[2] = {};
    guest_addr o = 0;

    explicit OutputFixture(uint32_t channels)
    {
        fakes.add({TITLE_SERVICE(audio_error, CDECL, 1)});
        g.write_table32(MEDIA_RING_METHODS + RING_SLOT_TAKE, {gfn::media_ring_take.addr, gfn::media_ring_unget.addr,
                                                              gfn::media_ring_put.addr, gfn::media_ring_count.addr});
        guest_fill(MEDIA_RING_POOL, 0, (uint32_t)MEDIA_RINGS * MEDIA_RING_BYTES);
        guest_fill(STREAM_OUTPUT_TABLE, 0, (uint32_t)SO2_SIZE * SO2_COUNT);
        guest_st32(STREAM_OUTPUT_SERVICE_BUSY, 0);
        for (uint32_t k = 0; k < 2; k++)
            rings[k] = g.call_cdecl(gfn::media_ring_create, {RING_MEM + 0x10000 * k, 0x8000, 0});
        const guest_addr array = g.alloc(8);
        g.write_table32(array, {rings[0], rings[1]});
        o = g.call_cdecl(gfn::stream_output_create, {array, channels});
    }
    void fill_ring(uint32_t k, uint32_t bytes)
    {
        const guest_addr region = g.alloc(8);
        g.call_cdecl(gfn::media_ring_take, {rings[k], RING_SIDE_FREE, bytes, region});
        g.call_cdecl(gfn::media_ring_put, {rings[k], RING_SIDE_DATA, region});
    }
    std::vector<uint32_t> errors()
    {
        std::vector<uint32_t> e;
        for (size_t i = 0; i < fakes.count("audio_error"); i++)
            e.push_back(fakes["audio_error"].call(i).args[0]);
        return e;
    }
};

} // namespace

TEST(stream_output, pump_fill_commit_and_play_tracking)
{
    static const struct {
        const char* what;
        uint32_t queued, write_pos, ring0, ring1;
        uint32_t copied;
    } fills[] = {
        {"the pump example", 1000, 0, 4000, 3000, 1488},
        {"16 samples before the buffer's end", 0, 4080, 8000, 8000, 16},
        {"nothing readable", 0, 0, 30, 4000, 0},
        {"a full buffer", 4096, 0, 8000, 8000, 0},
    };
    for (const auto& c : fills) {
        OutputFixture f(2);
        ASSERT_NE(f.o, 0u) << c.what;
        f.g.call_cdecl(gfn::stream_output_arm, {f.o, 1});
        f.g.write32(f.o + SO2_QUEUED, c.queued);
        f.g.write32(f.o + SO2_WRITE, c.write_pos);
        f.fill_ring(0, c.ring0);
        f.fill_ring(1, c.ring1);
        EXPECT_EQ(f.g.call_cdecl(gfn::stream_output_fill_data, {f.o}), c.copied) << c.what;
        if (c.copied == 0) {
            EXPECT_EQ(f.voice.count(VOICE_COPY), 0u) << c.what;
            EXPECT_EQ(f.g.call_cdecl(gfn::media_ring_count, {f.rings[0], RING_SIDE_DATA}), c.ring0)
                << c.what << ": given back";
            continue;
        }
        ASSERT_EQ(f.voice.count(VOICE_COPY), 2u) << c.what;
        EXPECT_EQ(f.voice.last(VOICE_COPY).args[1], 1u) << c.what << ": channel";
        EXPECT_EQ(f.voice.last(VOICE_COPY).args[2], c.write_pos) << c.what;
        EXPECT_EQ(f.voice.last(VOICE_COPY).args[4], c.copied) << c.what;
        // The commit hands the copied bytes back as free space, the rest as data.
        EXPECT_EQ(f.g.call_cdecl(gfn::stream_output_copies_done, {f.o}), 1u) << c.what;
        f.g.call_cdecl(gfn::stream_output_commit_data, {f.o});
        EXPECT_EQ(guest_ld32(f.o + SO2_QUEUED), c.queued + c.copied) << c.what;
        EXPECT_EQ(guest_ld32(f.o + SO2_WRITE), (c.write_pos + c.copied) % 4096) << c.what;
        EXPECT_EQ(guest_ld32(f.o + SO2_WRITTEN), c.copied) << c.what;
        EXPECT_EQ(f.g.call_cdecl(gfn::media_ring_count, {f.rings[1], RING_SIDE_DATA}), c.ring1 - 2 * c.copied)
            << c.what;
    }

    static const struct {
        const char* what;
        uint32_t previous, position, queued, write_pos;
        uint32_t queued_after, played_after, write_after;
        uint8_t underrun;
    } tracks[] = {
        {"across the wrap", 4000, 96, 500, 600, 308, 192, 600, 0},
        {"rounded to a granule", 0, 100, 500, 600, 404, 96, 600, 0},
        {"past the written data", 4000, 96, 100, 4050, 0, 50, 96, 1},
    };
    for (const auto& c : tracks) {
        OutputFixture f(1);
        f.g.call_cdecl(gfn::stream_output_arm, {f.o, 1});
        f.g.write32(f.o + SO2_PLAY_POS, c.previous);
        f.g.write32(f.o + SO2_QUEUED, c.queued);
        f.g.write32(f.o + SO2_WRITE, c.write_pos);
        f.voice.position = c.position;
        f.g.call_cdecl(gfn::stream_output_track_play, {f.o});
        EXPECT_EQ(guest_ld32(f.o + SO2_QUEUED), c.queued_after) << c.what;
        EXPECT_EQ(guest_ld32(f.o + SO2_PLAYED), c.played_after) << c.what;
        EXPECT_EQ(guest_ld32(f.o + SO2_WRITE), c.write_after) << c.what;
        EXPECT_EQ(guest_ld8(f.o + SO2_UNDERRUN), c.underrun) << c.what;
    }
}

TEST(stream_output, service_arm_play_and_silence)
{
    OutputFixture f(1);
    f.fill_ring(0, 4096);
    f.g.call_cdecl(gfn::stream_output_arm, {f.o, 1});
    // Frame 1 starts a copy; frame 2 commits it and starts the next.
    f.g.call_cdecl(gfn::stream_output_service_all);
    EXPECT_EQ(guest_ld8(f.o + SO2_IN_FLIGHT), 1u);
    EXPECT_EQ(guest_ld32(f.o + SO2_QUEUED), 0u);
    f.g.call_cdecl(gfn::stream_output_service_all);
    EXPECT_EQ(guest_ld32(f.o + SO2_QUEUED), 2048u);
    EXPECT_EQ(f.voice.count(VOICE_PLAY), 0u) << "prebuffering: the voice is not started";
    f.g.call_cdecl(gfn::stream_output_play, {f.o, 1});
    f.g.call_cdecl(gfn::stream_output_service_all);
    EXPECT_EQ(f.voice.count(VOICE_PLAY), 1u);
    // A copy the voice never completes: the arm gives up after 200 polls and
    // commits anyway.
    f.voice.copy_done = 0;
    f.g.write8(f.o + SO2_IN_FLIGHT, 1);
    f.g.write32(f.o + SO2_PENDING, 1);
    f.g.write32(f.o + SO2_DATA_COPY, 64);
    const size_t polls = f.voice.count(VOICE_COPY_DONE);
    const uint32_t queued = guest_ld32(f.o + SO2_QUEUED);
    f.g.call_cdecl(gfn::stream_output_arm, {f.o, 0});
    EXPECT_EQ(f.voice.count(VOICE_COPY_DONE) - polls, (size_t)STREAM_COPY_POLLS);
    EXPECT_EQ(guest_ld32(f.o + SO2_QUEUED), queued + 64);
    EXPECT_EQ(guest_ld8(f.o + SO2_FLAGS) & SO2_FLAG_DATA, 0u);
    EXPECT_EQ(guest_ld32(f.o + SO2_SILENCE_POS), guest_ld32(f.o + SO2_WRITE)) << "silence follows the data";
    // Silence: at most 2048 bytes a frame, from the silence source.
    f.voice.copy_done = 1;
    f.g.write32(f.o + SO2_QUEUED, 0);
    f.voice.clear();
    f.g.call_cdecl(gfn::stream_output_service_all);
    ASSERT_EQ(f.voice.count(VOICE_COPY), 1u);
    EXPECT_EQ(f.voice.last(VOICE_COPY).args[3], (uint32_t)STREAM_SILENCE_PCM + 32);
    EXPECT_LE(f.voice.last(VOICE_COPY).args[4], 1024u);
    // Stop and play between two passes restarts the voice.
    f.voice.clear();
    f.g.call_cdecl(gfn::stream_output_play, {f.o, 0});
    f.g.call_cdecl(gfn::stream_output_play, {f.o, 1});
    f.g.call_cdecl(gfn::stream_output_apply, {f.o});
    EXPECT_EQ(f.voice.count(VOICE_STOP), 1u);
    EXPECT_EQ(f.voice.count(VOICE_PLAY), 1u);
    // Volume is applied once.
    f.g.call_cdecl(gfn::stream_output_volume_set, {f.o, (uint32_t)-300});
    f.g.call_cdecl(gfn::stream_output_apply, {f.o});
    f.g.call_cdecl(gfn::stream_output_apply, {f.o});
    EXPECT_EQ(f.voice.count(VOICE_SET_VOLUME), 1u);
    EXPECT_EQ(f.voice.last(VOICE_SET_VOLUME).args[1], (uint32_t)-300);
}

TEST(stream_output, records_formats_and_refusals)
{
    {
        OutputFixture f(3);
        EXPECT_EQ(f.o, 0u);
        EXPECT_EQ(f.errors(), std::vector<uint32_t>{SOUT_MSG_CHANNELS});
    }
    OutputFixture f(1);
    ASSERT_EQ(f.o, stream_output_at(0));
    EXPECT_EQ(guest_ld32(f.o + SO2_LENGTH), 4096u);
    EXPECT_EQ(guest_ld32(f.o + SO2_RATE), 44100u);
    EXPECT_EQ(guest_ld32(f.o + SO2_PROP0 + 4), (uint32_t)-45);
    f.g.call_cdecl(gfn::stream_output_bits_set, {f.o, 4});
    EXPECT_EQ(guest_ld32(f.o + SO2_LENGTH), 16384u) << "the same 8192 bytes at 4 bits";
    static const struct {
        uint32_t channel;
        int32_t pan;
        int32_t stored0;
        size_t voice_calls;
    } pans[] = {{0, 40, 15, 1}, {0, -40, -15, 1}, {1, 5, -15, 0}};
    for (const auto& c : pans) {
        f.voice.clear();
        f.g.call_cdecl(gfn::stream_output_pan_set, {f.o, c.channel, (uint32_t)c.pan});
        EXPECT_EQ((int32_t)guest_ld32(f.o + SO2_PAN), c.stored0) << c.channel << " " << c.pan;
        EXPECT_EQ(f.voice.count(VOICE_SET_PAN), c.voice_calls) << c.channel << " " << c.pan;
    }
    f.g.call_cdecl(gfn::stream_output_channels_set, {f.o, 2});
    EXPECT_EQ(f.errors().back(), (uint32_t)SOUT_MSG_TOO_MANY);
    f.voice.clear();
    f.g.call_cdecl(gfn::stream_output_channels_set, {f.o, 1});
    EXPECT_EQ(guest_ld32(f.o + SO2_PAN), 0u);
    EXPECT_EQ(f.voice.count(VOICE_SET_PAN), 1u);
    f.g.call_cdecl(gfn::stream_output_bits_set, {0, 16});
    EXPECT_EQ(f.errors().back(), (uint32_t)SOUT_MSG_NULL);
    // The pool: 16 records, then the no-free-record message.
    const guest_addr array = f.g.alloc(8);
    f.g.write_table32(array, {f.rings[0], f.rings[1]});
    for (uint32_t i = 1; i < SO2_COUNT; i++)
        EXPECT_NE(f.g.call_cdecl(gfn::stream_output_create, {array, 1}), 0u);
    EXPECT_EQ(f.g.call_cdecl(gfn::stream_output_create, {array, 1}), 0u);
    EXPECT_EQ(f.errors().back(), (uint32_t)SOUT_MSG_NO_RECORD);
    // Destroying a record still asked to play stops it first and ends.
    f.g.call_cdecl(gfn::stream_output_arm, {f.o, 1});
    f.g.call_cdecl(gfn::stream_output_play, {f.o, 1});
    f.g.call_cdecl(gfn::stream_output_service_all);
    EXPECT_EQ(guest_ld32(f.o + SO2_PLAY_APPLIED), 1u);
    f.voice.clear();
    f.g.call_cdecl(gfn::stream_output_destroy, {f.o});
    EXPECT_EQ(f.voice.count(VOICE_STOP), 1u);
    EXPECT_EQ(f.voice.count(VOICE_RELEASE), 1u);
    EXPECT_EQ(guest_ld8(f.o + SO2_IN_USE), 0u);
}
