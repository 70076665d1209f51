// Sound outputs: the DirectSound records over the console library's buffer
// calls (creation, the channel copies of a write, the write after a failed
// lock, frequency limits, rewind, the bounded status wait) and the silent
// outputs' clock arithmetic under both x87 precisions.
#include <gtest/gtest.h>

#include <vector>

#include "tests/kit/sdk_fakes.h"
#include "tests/title/media/test_audio_kit.h"
#include "title/media/audio_sndout_ds.h"
#include "title/media/audio_sndout_silent.h"

namespace {

enum : guest_addr {
    DEVICE = 0xD0D0,
    BUFFER_MEM = 0x500000, // the fake sound buffer's bytes
    SOURCE = 0x510000,
    CLOCK_FAKE = 0x20F200,
};

enum : uint32_t {
    BUFFER_BASE = 0xB000, // fake buffer interface values
};

struct DsFixture {
    TitleGuest g;
    ServiceFakes fakes{g};
    SdkFakes sdk;
    uint32_t next_buffer = BUFFER_BASE;
    uint32_t lock_result = 0;
    int64_t counter = 0;

    DsFixture()
    {
        fakes.add({TITLE_SERVICE(audio_error, CDECL, 1)});
        guest_fill(SNDOUT_DS_POOL, 0, (uint32_t)SNDOUT_DS_SIZE * SNDOUT_DS_COUNT);
        g.write32(SNDOUT_DS_3D_MONO, 0);
        sdk.on_call(gfn::sdk_dsound_create_buffer,
                    [this](const SdkCall& c, SdkResult&) { guest_st32(c.args[2], next_buffer++); });
        // Locks hand out the fake buffer's bytes from the offset asked for.
        sdk.on_call(gfn::sdk_dsound_buffer_lock, [this](const SdkCall& c, SdkResult& r) {
            r.eax = lock_result;
            if (lock_result)
                return;
            guest_st32(c.args[3], BUFFER_MEM + c.args[1]);
            guest_st32(c.args[4], c.args[2]);
            guest_st32(c.args[5], 0);
            guest_st32(c.args[6], 0);
        });
        sdk.on_call(gfn::sdk_xapi_query_performance_counter,
                    [this](const SdkCall& c, SdkResult&) { guest_st64(c.args[0], (uint64_t)++counter); });
        sdk.on_call(gfn::sdk_xapi_query_performance_frequency, [](const SdkCall& c, SdkResult&) {
            guest_st64(c.args[0], 15000); // 10 ticks per status wait
        });
        g.call_cdecl(gfn::sndout_ds_init, {DEVICE});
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

TEST(audio_output, ds_create_refuses_and_fills_the_record)
{
    DsFixture f;
    EXPECT_EQ(f.g.call_cdecl(gfn::sndout_ds_create, {3}), 0u);
    EXPECT_EQ(f.errors(), std::vector<uint32_t>{SNDOUT_MSG_CHANNELS});
    const guest_addr o = f.g.call_cdecl(gfn::sndout_ds_create, {2});
    ASSERT_EQ(o, sndout_ds_at(0));
    EXPECT_EQ(guest_ld32(o + DO_OPS), SNDOUT_DS_OPS_TABLE);
    EXPECT_EQ(guest_ld32(o + DO_BUFFER), (uint32_t)BUFFER_BASE);
    EXPECT_EQ(guest_ld32(o + DO_IN_USE), 1u);
    EXPECT_EQ(guest_ld16(o + DO_FORMAT + WF_CHANNELS), 2u);
    EXPECT_EQ(guest_ld32(o + DO_RATE), 44100u);
    EXPECT_EQ(guest_ld32(o + DO_FORMAT + WF_BYTES_PER_SECOND), 4u * 44100);
    EXPECT_EQ(guest_ld16(o + DO_FORMAT + WF_ALIGN), 4u);
    EXPECT_EQ(guest_ld16(o + DO_BITS), 16u);
    EXPECT_EQ(guest_ld32(o + DO_SOURCE_CHANNELS), 2u);
    const SdkCall create = f.sdk.calls_to(gfn::sdk_dsound_create_buffer).back();
    EXPECT_EQ(create.args[0], (uint32_t)DEVICE);
    EXPECT_EQ(guest_ld32(create.args[1] + 4), 0x400A0u) << "flags";
    EXPECT_EQ(guest_ld32(create.args[1] + 8), 65536u) << "bytes";
    EXPECT_EQ(f.g.call_cdecl(gfn::sndout_ds_buffer_info, {o}), 16384u);
    // Mono buffers get 3-D control when the title's word asks for it.
    f.g.write32(SNDOUT_DS_3D_MONO, 1);
    f.g.call_cdecl(gfn::sndout_ds_create, {1});
    EXPECT_EQ(guest_ld32(f.sdk.calls_to(gfn::sdk_dsound_create_buffer).back().args[1] + 4), 0x400B0u);
    for (uint32_t i = 2; i < SNDOUT_DS_COUNT; i++)
        EXPECT_NE(f.g.call_cdecl(gfn::sndout_ds_create, {1}), 0u);
    EXPECT_EQ(f.g.call_cdecl(gfn::sndout_ds_create, {1}), 0u);
    EXPECT_EQ(f.errors().back(), (uint32_t)SNDOUT_MSG_NO_RECORD);
    // A failed buffer creation is reported and leaves the record free.
    f.g.call_cdecl(gfn::sndout_ds_destroy, {sndout_ds_at(5)});
    EXPECT_EQ(guest_ld32(sndout_ds_at(5) + DO_IN_USE), 0u);
    f.sdk.on_call(gfn::sdk_dsound_create_buffer, [](const SdkCall&, SdkResult& r) { r.eax = 0x80004005; });
    EXPECT_EQ(f.g.call_cdecl(gfn::sndout_ds_create, {1}), 0u);
    EXPECT_EQ(f.errors().back(), (uint32_t)SNDOUT_MSG_CREATE_BUFFER);
    EXPECT_EQ(guest_ld32(sndout_ds_at(5) + DO_IN_USE), 0u);
}

TEST(audio_output, ds_write_copies_by_channels)
{
    static const struct {
        const char* what;
        uint32_t channels, source_channels, selector, frames, lock_result;
        std::vector<uint16_t> want; // the buffer's first words
        std::vector<uint32_t> errors;
    } cases[] = {
        {"mono", 1, 1, 0, 16, 0, {1, 2, 3, 4}, {}},
        {"stereo from one source channel", 2, 1, 0, 16, 0, {1, 1, 2, 2}, {}},
        {"stereo left", 2, 2, 0, 16, 0, {1, 0xEEEE, 2, 0xEEEE}, {}},
        {"stereo right", 2, 2, 1, 16, 0, {0xEEEE, 1, 0xEEEE, 2}, {}},
        {"15 frames: nothing", 1, 1, 0, 15, 0, {0xEEEE, 0xEEEE}, {}},
        {"failed lock writes nothing", 1, 1, 0, 16, 0x88780096, {0xEEEE, 0xEEEE}, {SNDOUT_MSG_LOCK}},
    };
    for (const auto& c : cases) {
        DsFixture f;
        const guest_addr o = f.g.call_cdecl(gfn::sndout_ds_create, {c.channels});
        f.g.call_cdecl(gfn::sndout_ds_source_channels_set, {o, c.source_channels});
        guest_fill(BUFFER_MEM, 0xEE, 0x1000);
        for (uint16_t i = 0; i < 64; i++)
            f.g.write16(SOURCE + 2 * i, (uint16_t)(i + 1));
        f.lock_result = c.lock_result;
        f.g.call_cdecl(gfn::sndout_ds_write, {o, c.selector, 8, SOURCE, c.frames});
        const guest_addr at = BUFFER_MEM + 8 * 2 * c.channels; // frame offset 8
        for (size_t i = 0; i < c.want.size(); i++)
            EXPECT_EQ(guest_ld16(at + 2 * (uint32_t)i), c.want[i]) << c.what << " word " << i;
        EXPECT_EQ(f.errors(), c.errors) << c.what;
        if (c.frames >= 16 && !c.lock_result) {
            const SdkCall lock = f.sdk.calls_to(gfn::sdk_dsound_buffer_lock).back();
            EXPECT_EQ(lock.args[2], 2 * c.frames * c.channels) << c.what;
            EXPECT_EQ(f.sdk.count(gfn::sdk_dsound_buffer_unlock), 1u) << c.what;
        }
        if (c.lock_result)
            EXPECT_EQ(f.sdk.count(gfn::sdk_dsound_buffer_unlock), 0u) << c.what;
    }
}

TEST(audio_output, ds_frequency_rewind_and_waits)
{
    DsFixture f;
    const guest_addr o = f.g.call_cdecl(gfn::sndout_ds_create, {2});
    static const struct {
        uint32_t asked, set;
    } freqs[] = {{0, 188}, {200000, 191983}, {22050, 22050}, {0xFFFFFFFF, 188}};
    for (const auto& c : freqs) {
        f.g.call_cdecl(gfn::sndout_ds_frequency_set, {o, c.asked});
        EXPECT_EQ(f.sdk.calls_to(gfn::sdk_dsound_buffer_set_frequency).back().args[1], c.set) << c.asked;
    }
    f.sdk.on_call(gfn::sdk_dsound_buffer_get_position,
                  [](const SdkCall& c, SdkResult&) { guest_st32(c.args[1], 4000); });
    EXPECT_EQ(f.g.call_cdecl(gfn::sndout_ds_position, {o, 0}), 1000u);
    f.g.call_cdecl(gfn::sndout_ds_rewind, {o});
    EXPECT_EQ(f.g.call_cdecl(gfn::sndout_ds_position, {o, 0}), 0u) << "rewound until the next play";
    // The buffer never reports playing: the wait gives up after 1/1500 s.
    const size_t status_before = f.sdk.count(gfn::sdk_dsound_buffer_get_status);
    f.g.call_cdecl(gfn::sndout_ds_play, {o});
    const size_t status_reads = f.sdk.count(gfn::sdk_dsound_buffer_get_status) - status_before;
    EXPECT_GE(status_reads, 2u);
    EXPECT_LE(status_reads, 12u);
    EXPECT_EQ(f.sdk.calls_to(gfn::sdk_dsound_buffer_set_position).back().args[1], 0u);
    EXPECT_EQ(f.sdk.calls_to(gfn::sdk_dsound_buffer_play).back().args[3], 1u) << "looping";
    EXPECT_EQ(f.g.call_cdecl(gfn::sndout_ds_position, {o, 0}), 1000u);
    // A buffer that reports playing at once ends the wait at the first read.
    f.sdk.returns(gfn::sdk_dsound_buffer_get_status, 0);
    f.sdk.on_call(gfn::sdk_dsound_buffer_get_status, [](const SdkCall& c, SdkResult&) { guest_st32(c.args[1], 1); });
    const size_t before = f.sdk.count(gfn::sdk_dsound_buffer_get_status);
    f.g.call_cdecl(gfn::sndout_ds_play, {o});
    EXPECT_EQ(f.sdk.count(gfn::sdk_dsound_buffer_get_status) - before, 1u);
    // Volume in hundredths of a decibel; a record without a buffer reports.
    f.g.call_cdecl(gfn::sndout_ds_volume_set, {o, (uint32_t)-120});
    EXPECT_EQ(f.sdk.calls_to(gfn::sdk_dsound_buffer_method_a).back().args[1], (uint32_t)-1200);
    f.g.write32(o + DO_BUFFER, 0);
    f.g.call_cdecl(gfn::sndout_ds_play, {o});
    EXPECT_EQ(f.errors().back(), (uint32_t)SNDOUT_MSG_NO_BUFFER);
    EXPECT_EQ(f.g.call_cdecl(gfn::sndout_ds_driver_get), (uint32_t)SNDOUT_DS_DRIVER_TABLE);
}

TEST(audio_output, silent_clock_marks_and_position)
{
    TitleGuest g;
    SdkFakes sdk;
    guest_fill(SNDOUT_SILENT_POOL, 0, (uint32_t)SNDOUT_SILENT_SIZE * SNDOUT_SILENT_COUNT);
    g.writef32(SNDOUT_CLOCK_UNIT, 0.001f);
    guest_stf64(SNDOUT_MARK_FACTOR, 2.0);
    guest_stf64(SNDOUT_POSITION_FACTOR, 1.0);
    guest_stf64(SNDOUT_TWO_POW_32, 4294967296.0);
    // Clock: 5000 counts at 1000 a second with a unit of 0.001 (as a float,
    // 0.0010000000475): 4999 in double precision, 5000 in single.
    sdk.on_call(gfn::sdk_xapi_query_performance_frequency,
                [](const SdkCall& c, SdkResult&) { guest_st64(c.args[0], 1000); });
    sdk.on_call(gfn::sdk_xapi_query_performance_counter,
                [](const SdkCall& c, SdkResult&) { guest_st64(c.args[0], 5000); });
    static const struct {
        uint32_t control;
        uint32_t clock;
    } clocks[] = {{0x37F, 4999}, {0x07F, 5000}};
    for (const auto& c : clocks) {
        guest_cpu()->x87_control = c.control;
        EXPECT_EQ(g.call_cdecl(gfn::sndout_silent_clock), c.clock) << std::hex << c.control;
    }
    guest_cpu()->x87_control = 0x37F;

    int32_t now = 100;
    g.fake(CLOCK_FAKE, GUEST_CONV_CDECL, 0).body = [&now] { guest_cpu()->eax = (uint32_t)now; };
    g.write32(SNDOUT_CLOCK_SLOT, CLOCK_FAKE);
    const guest_addr o = g.call_cdecl(gfn::sndout_silent_create, {0});
    ASSERT_EQ(o, sndout_silent_at(0));
    EXPECT_EQ(guest_ld32(o + SO_RING), 16384u);
    // Start mark 0: (-x) modulo 16384 as unsigned arithmetic.
    EXPECT_EQ(g.call_cdecl(gfn::sndout_silent_position, {o}), (0u - 100u) % 16384);
    EXPECT_EQ(guest_ld32(o + SO_RAW), 0u - 100u);
    g.call_cdecl(gfn::sndout_silent_start, {o});
    EXPECT_EQ(guest_ld32(o + SO_START), 200u) << "mark factor 2";
    now = 150;
    g.call_cdecl(gfn::sndout_silent_mark, {o});
    EXPECT_EQ(guest_ld32(o + SO_PAUSE), 300u);
    g.call_cdecl(gfn::sndout_silent_stop, {o});
    now = 400;
    g.call_cdecl(gfn::sndout_silent_start, {o});
    EXPECT_EQ(guest_ld32(o + SO_START), 300u) << "a stopped output resumes from its pause mark";
    // A negative clock reads as unsigned: 2^32 - 1, which single precision rounds up to 2^32.
    now = -1;
    g.write32(o + SO_STOPPED, 0);
    g.call_cdecl(gfn::sndout_silent_start, {o});
    EXPECT_EQ(guest_ld32(o + SO_START), 0xFFFFFFFEu);
    guest_cpu()->x87_control = 0x07F;
    g.call_cdecl(gfn::sndout_silent_start, {o});
    EXPECT_EQ(guest_ld32(o + SO_START), 0u);
    guest_cpu()->x87_control = 0x37F;
    // Without a clock routine now is 0.
    g.write32(SNDOUT_CLOCK_SLOT, 0);
    g.write32(o + SO_START, 5);
    EXPECT_EQ(g.call_cdecl(gfn::sndout_silent_position, {o}), (0u - 5u) % 16384);
    // The pool: 16 outputs, then 0 with the pool unchanged.
    for (uint32_t i = 1; i < SNDOUT_SILENT_COUNT; i++)
        EXPECT_NE(g.call_cdecl(gfn::sndout_silent_create, {0}), 0u);
    std::vector<uint8_t> before(SNDOUT_SILENT_SIZE * SNDOUT_SILENT_COUNT), after(before.size());
    guest_read(before.data(), SNDOUT_SILENT_POOL, before.size());
    EXPECT_EQ(g.call_cdecl(gfn::sndout_silent_create, {0}), 0u);
    guest_read(after.data(), SNDOUT_SILENT_POOL, after.size());
    EXPECT_EQ(before, after);
    const guest_addr region = g.alloc(8);
    g.write_table32(region, {7, 7});
    g.call_cdecl(gfn::sndout_silent_lock, {o, 0, region, region + 4});
    EXPECT_EQ(guest_ld64(region), 0u);
}
