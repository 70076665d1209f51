// End to end: a synthetic ADPCM stream attached to a stream handle plays
// through the stream decoder, the output pump and the DirectSound output
// records into the console library's stand-in and the audio processor, and
// the processor's WAV recording holds it with the right length and level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/devices/audio.h"
#include "tests/title/media/test_audio_kit.h"
#include "tests/title/sdk/test_dsound_fixture.h"
#include "title/media/audio_sndout_ds.h"
#include "title/media/stream_handles.h"
#include "title/media/stream_output.h"

const GuestFunctionList* const* title_function_lists(size_t* count);

namespace {

enum : guest_addr {
    COPY_DONE_FAKE = 0x20FA00,
};

enum : uint32_t {
    STREAM_FRAMES = 690,             // 22,080 samples, half a second at 44.1 kHz
    APU_FRAMES_PER_VIDEO_FRAME = 25, // 800 output samples at 48 kHz
};

// DirectSound writes are done when the write returns.
void copy_done_now()
{
    guest_cpu()->eax = 1;
    guest_cpu()->esp += guest_return_bytes(GUEST_CONV_CDECL, 2);
}
const GuestFunctionRow COPY_DONE_ROW = GUEST_FN_AT(COPY_DONE_FAKE, copy_done_now, CDECL, 2);

class StreamEndToEnd : public DsoundTest {
protected:
    void SetUp() override
    {
        DsoundTest::SetUp();
        if (HasFatalFailure())
            return;
        size_t n = 0;
        const GuestFunctionList* const* lists = title_function_lists(&n);
        std::vector<GuestFunctionList> all;
        for (size_t i = 0; i < n; i++)
            all.push_back(*lists[i]);
        all.push_back(GuestFunctionList{"test/copy_done", &COPY_DONE_ROW, 1});
        ASSERT_EQ(dispatch_table_build(all.data(), all.size()), DISPATCH_OK);
    }
};

// The title image's tables the stream side reads: the media ring's methods,
// the DirectSound driver and its output operations.
void write_image_tables()
{
    const struct {
        guest_addr at;
        uint32_t routine;
    } words[] = {
        {MEDIA_RING_METHODS + RING_SLOT_DROP, gfn::media_ring_destroy.addr},
        {MEDIA_RING_METHODS + RING_SLOT_CLOSE, gfn::media_ring_reset.addr},
        {MEDIA_RING_METHODS + RING_SLOT_TAKE, gfn::media_ring_take.addr},
        {MEDIA_RING_METHODS + RING_SLOT_UNGET, gfn::media_ring_unget.addr},
        {MEDIA_RING_METHODS + RING_SLOT_PUT, gfn::media_ring_put.addr},
        {MEDIA_RING_METHODS + RING_SLOT_COUNT, gfn::media_ring_count.addr},
        {(guest_addr)SNDOUT_DS_DRIVER_TABLE + DRIVER_START, gfn::sndout_ds_init.addr},
        {(guest_addr)SNDOUT_DS_DRIVER_TABLE + DRIVER_CREATE, gfn::sndout_ds_create.addr},
        {(guest_addr)SNDOUT_DS_OPS_TABLE + VOICE_RELEASE, gfn::sndout_ds_destroy.addr},
        {(guest_addr)SNDOUT_DS_OPS_TABLE + VOICE_PLAY, gfn::sndout_ds_play.addr},
        {(guest_addr)SNDOUT_DS_OPS_TABLE + VOICE_STOP, gfn::sndout_ds_stop.addr},
        {(guest_addr)SNDOUT_DS_OPS_TABLE + VOICE_LENGTH, gfn::sndout_ds_buffer_info.addr},
        {(guest_addr)SNDOUT_DS_OPS_TABLE + VOICE_SET_CHANNELS, gfn::sndout_ds_source_channels_set.addr},
        {(guest_addr)SNDOUT_DS_OPS_TABLE + VOICE_POSITION, gfn::sndout_ds_position.addr},
        {(guest_addr)SNDOUT_DS_OPS_TABLE + VOICE_SET_RATE, gfn::sndout_ds_rate_set.addr},
        {(guest_addr)SNDOUT_DS_OPS_TABLE + VOICE_RATE, gfn::sndout_ds_rate_get.addr},
        {(guest_addr)SNDOUT_DS_OPS_TABLE + VOICE_SET_BITS, gfn::sndout_ds_bits_set.addr},
        {(guest_addr)SNDOUT_DS_OPS_TABLE + VOICE_BITS, gfn::sndout_ds_bits_get.addr},
        {(guest_addr)SNDOUT_DS_OPS_TABLE + VOICE_SET_VOLUME, gfn::sndout_ds_volume_set.addr},
        {(guest_addr)SNDOUT_DS_OPS_TABLE + VOICE_VOLUME, gfn::sndout_ds_query_zero.addr},
        {(guest_addr)SNDOUT_DS_OPS_TABLE + VOICE_SET_PAN, gfn::sndout_ds_noop.addr},
        {(guest_addr)SNDOUT_DS_OPS_TABLE + VOICE_PAN, gfn::sndout_ds_query_zero.addr},
        {(guest_addr)SNDOUT_DS_OPS_TABLE + VOICE_SET_PROPERTY, gfn::sndout_ds_noop.addr},
        {(guest_addr)SNDOUT_DS_OPS_TABLE + VOICE_PROPERTY, gfn::sndout_ds_region_get.addr},
        {(guest_addr)SNDOUT_DS_OPS_TABLE + VOICE_COPY, gfn::sndout_ds_write.addr},
        {(guest_addr)SNDOUT_DS_OPS_TABLE + VOICE_CANCEL, gfn::sndout_ds_query_zero.addr},
        {(guest_addr)SNDOUT_DS_OPS_TABLE + VOICE_COPY_DONE, COPY_DONE_FAKE},
        {(guest_addr)SNDOUT_DS_OPS_TABLE + VOICE_POSITION_QUERY, gfn::sndout_ds_query_zero.addr},
    };
    for (const auto& w : words)
        guest_st32(w.at, w.routine);
    guest_fill(MEDIA_RING_POOL, 0, (uint32_t)MEDIA_RINGS * MEDIA_RING_BYTES);
    for (guest_addr a : std::initializer_list<guest_addr>{MEDIA_STREAM_TABLE, STREAM_DECODER_TABLE, STREAM_QUEUE_TABLE})
        guest_fill(a, 0, 16 * 0x438);
    guest_fill(AUDIO_REQUEST_POOL, 0, 0x2000);
    for (guest_addr a : std::initializer_list<guest_addr>{
             MEDIA_FRAME_PHASE, STREAM_OUTPUT_SERVICE_BUSY, STREAM_OUTPUT_INIT_COUNT, STREAM_OUTPUT_DRIVER,
             MEDIA_LOCK_DEPTH, MEDIA_LOCK_ENTER_HOOK, MEDIA_LOCK_LEAVE_HOOK, MEDIA_TICK_WORD, AUDIO_MONO_OUTPUT_FLAG,
             SNDOUT_DS_3D_MONO, AUDIO_ERROR_ROUTINE})
        guest_st32(a, 0);
    guest_stf64(0x2D7350, 0.5); // the refill factor
    for (uint32_t i = 0; i < 16; i++)
        guest_st32(AUDIO_ADPCM_NIBBLE_TABLE + 4 * i, (uint32_t)(int32_t)(i < 8 ? i : (int32_t)i - 16));
    audio_test_coefficient_constants();
}

std::vector<uint8_t> read_all(const std::string& path)
{
    std::vector<uint8_t> d;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            d.insert(d.end(), buf, buf + n);
        std::fclose(f);
    }
    return d;
}

// The left channel of a 16-bit stereo WAV file, full scale 1.0.
std::vector<float> wav_left(const std::vector<uint8_t>& d)
{
    std::vector<float> left;
    size_t at = 12;
    while (at + 8 <= d.size()) {
        const uint32_t size = (uint32_t)d[at + 4] | d[at + 5] << 8 | d[at + 6] << 16 | (uint32_t)d[at + 7] << 24;
        if (std::memcmp(&d[at], "data", 4) == 0) {
            for (size_t i = at + 8; i + 4 <= d.size() && i + 4 <= at + 8 + size; i += 4)
                left.push_back((int16_t)(d[i] | d[i + 1] << 8) / 32768.0f);
            break;
        }
        at += 8 + size;
    }
    return left;
}

double rms(const float* x, size_t n)
{
    double s = 0;
    for (size_t i = 0; i < n; i++)
        s += (double)x[i] * x[i];
    return n ? std::sqrt(s / n) : 0;
}

} // namespace

TEST_F(StreamEndToEnd, adpcm_stream_reaches_the_wav_recording)
{
    write_image_tables();
    guest_st32(STREAM_OUTPUT_CONTEXT, device());
    guest_call_cdecl(gfn::stream_output_module_init, {});
    const guest_addr area = scratch(0x20000 + 64);
    const guest_addr h = guest_call_cdecl(gfn::media_stream_setup, {1, area, 0x20000});
    ASSERT_NE(h, 0u);

    // One segment: a loud two-level pattern under the 500 Hz predictor.
    AudioBytes file = audio_test_adpcm_header(0x1C, 0, 1, 44100, STREAM_FRAMES * 32, 500, 3);
    file.pad_to(32);
    for (uint32_t f = 0; f < STREAM_FRAMES; f++) {
        file.be16(1199); // scale 1200
        for (uint32_t k = 0; k < 16; k++)
            file.u8(k < 8 ? 0x33 : 0xDD);
    }
    file.be16(0x8001).be16(12).zeros(12);
    const guest_addr source_mem = scratch(0x4000);
    const guest_addr source = guest_call_cdecl(gfn::media_ring_create, {source_mem, 0x4000, 0});
    const guest_addr region = scratch(8);
    guest_call_cdecl(gfn::media_ring_take, {source, RING_SIDE_FREE, (uint32_t)file.b.size(), region});
    ASSERT_EQ(guest_ld32(region + 4), file.b.size());
    guest_write(guest_ld32(region), file.b.data(), file.b.size());
    guest_call_cdecl(gfn::media_ring_put, {source, RING_SIDE_DATA, region});

    // The reference: the frames decoded in one call with the stream's coefficients.
    const guest_addr ref = scratch(2 * 32 * STREAM_FRAMES), frames_at = scratch(18 * STREAM_FRAMES);
    const guest_addr history = scratch(16), coefs = scratch(8);
    guest_write(frames_at, file.b.data() + 32, 18 * STREAM_FRAMES);
    guest_fill(history, 0, 16);
    guest_call_cdecl(gfn::audio_adpcm_coefficients, {500, 44100, coefs, coefs + 2});
    guest_call_cdecl(gfn::audio_adpcm_decode_mono,
                     {frames_at, STREAM_FRAMES, ref, history, (uint32_t)(int32_t)(int16_t)guest_ld16(coefs),
                      (uint32_t)(int32_t)(int16_t)guest_ld16(coefs + 2)});
    std::vector<float> want(32 * STREAM_FRAMES);
    for (size_t i = 0; i < want.size(); i++)
        want[i] = (int16_t)guest_ld16(ref + 2 * (uint32_t)i) / 32768.0f;

    guest_call_cdecl(gfn::media_stream_attach, {h, source});
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    const std::string path = std::string(dir) + "zeph_stream_end_to_end.wav";
    DeleteFileA(path.c_str());
    ASSERT_EQ(audio_wav_open(path.c_str(), 0), 1);
    std::vector<uint8_t> statuses{guest_ld8(h + SH_STATUS)};
    int frames = 0;
    for (; frames < 240 && statuses.back() != SH_STATUS_FINISHED; frames++) {
        guest_call_cdecl(gfn::media_frame_update, {});
        run_frames(APU_FRAMES_PER_VIDEO_FRAME);
        if (guest_ld8(h + SH_STATUS) != statuses.back())
            statuses.push_back(guest_ld8(h + SH_STATUS));
    }
    run_frames(8 * 8);
    audio_wav_close();
    const std::vector<float> left = wav_left(read_all(path));
    DeleteFileA(path.c_str());
    EXPECT_EQ(statuses, (std::vector<uint8_t>{1, 2, 3, 4, 5})) << frames << " frames";

    // The sounding span: from the first to the last sample above a small level.
    size_t first = left.size(), last = 0;
    for (size_t i = 0; i < left.size(); i++) {
        if (std::fabs(left[i]) > 0.01f) {
            first = std::min(first, i);
            last = i;
        }
    }
    ASSERT_LT(first, last);
    const double length = (double)(last - first + 1);
    const double want_length = want.size() * (double)DS_APU_RATE / 44100.0;
    std::printf("sounding %.0f samples at 48 kHz (stream %.0f), rms %.4f (stream %.4f)\n", length, want_length,
                rms(&left[first], last - first + 1), rms(want.data(), want.size()));
    EXPECT_NEAR(length, want_length, want_length * 0.02);
    EXPECT_NEAR(rms(&left[first], last - first + 1), rms(want.data(), want.size()),
                rms(want.data(), want.size()) * 0.05);
    guest_call_cdecl(gfn::media_stream_destroy, {h});
}
