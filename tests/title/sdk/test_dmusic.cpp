// The music library's stand-in, called as the title's sound manager calls
// it (through the objects' guest method tables): a synthetic bank of waves
// loaded from memory, notes on audio paths of their own with the voice
// settings on the path's sound buffer, is-playing, stop, unload and release.
#include <cstring>

#include "tests/title/sdk/test_dsound_fixture.h"

namespace {

// Method slots the title calls.
enum : uint32_t {
    RELEASE = 2,
    LOADER_GET_OBJECT = 3,
    LOADER_SLOT4 = 4,
    LOADER_SEARCH_DIRECTORY = 5,
    LOADER_COLLECT = 7,
    LOADER_RELEASE_OBJECT = 8,
    LOADER_LOAD_FILE = 9,
    PERF_IS_PLAYING = 7,
    PERF_PLAY = 16,
    PERF_STOP = 17,
    PERF_CREATE_PATH = 20,
    PERF_DEFAULT_PATH = 21,
    PERF_INIT_AUDIO = 24,
    PATH_GET_OBJECT = 3,
    WAVE_DOWNLOAD = 5,
    WAVE_UNLOAD = 6,
};

// One wave of a synthetic bank: a RIFF image as the title hands it over.
struct WaveLayout {
    uint16_t tag = DS_WAVE_PCM, channels = 1, bits = 16;
    uint32_t rate = 22050, frames = 2000;
    bool loop = false;
    uint32_t loop_start = 0, loop_end = 0;
};

std::vector<uint8_t> riff_wave(const WaveLayout& w)
{
    std::vector<uint8_t> d;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++)
            d.push_back((uint8_t)(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
        d.push_back((uint8_t)v);
        d.push_back((uint8_t)(v >> 8));
    };
    auto tag = [&](const char* t) { d.insert(d.end(), t, t + 4); };
    const uint32_t align = w.tag == DS_WAVE_ADPCM ? 36u * w.channels : w.channels * w.bits / 8u;
    const uint32_t data_bytes = w.tag == DS_WAVE_ADPCM ? w.frames / 64 * align : w.frames * align;
    tag("RIFF");
    put32(0);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(w.tag);
    put16(w.channels);
    put32(w.rate);
    put32(w.rate * align);
    put16((uint16_t)align);
    put16(w.bits);
    if (w.loop) {
        tag("smpl");
        put32(60);
        for (int i = 0; i < 7; i++)
            put32(0);
        put32(1); // one loop
        put32(0); // sampler data
        put32(0); // cue
        put32(0); // type
        put32(w.loop_start);
        put32(w.loop_end);
        put32(0);
        put32(0);
    }
    tag("data");
    put32(data_bytes);
    for (uint32_t i = 0; i < data_bytes; i++)
        d.push_back((uint8_t)(i * 37 + 11));
    const uint32_t riff = (uint32_t)d.size() - 8;
    std::memcpy(&d[4], &riff, 4);
    return d;
}

class DmusicTest : public DsoundTest {
protected:
    guest_addr loader = 0, perf = 0;

    void SetUp() override
    {
        DsoundTest::SetUp();
        if (HasFatalFailure())
            return;
        // The title's class identifiers, in its read-only data.
        for (uint32_t i = 0; i < 16; i++) {
            guest_st8(DM_CLSID_LOADER + i, (uint8_t)(0x10 + i));
            guest_st8(DM_CLSID_PERFORMANCE + i, (uint8_t)(0x40 + i));
        }
        ASSERT_NE(device(), 0u);
        ASSERT_EQ(guest_call_stdcall(gfn::sdk_dmusic_initialize), DS_OK);
        const guest_addr out = scratch(8);
        ASSERT_EQ(guest_call_stdcall(gfn::sdk_dmusic_create_instance, {DM_CLSID_LOADER, 0, 0x2D9B1C, out}), DS_OK);
        ASSERT_EQ(guest_call_stdcall(gfn::sdk_dmusic_create_instance, {DM_CLSID_PERFORMANCE, 0, 0x2D9AEC, out + 4}),
                  DS_OK);
        loader = guest_ld32(out);
        perf = guest_ld32(out + 4);
        ASSERT_EQ(method(perf, PERF_INIT_AUDIO, {perf, 0, 96, 128, 0}), DS_OK);
    }

    // A call through the object's method table, as the title makes it.
    uint32_t method(guest_addr object, uint32_t slot, std::initializer_list<uint32_t> args)
    {
        const guest_addr target = guest_ld32(guest_ld32(object) + 4 * slot);
        EXPECT_NE(target, 0u) << "slot " << slot;
        return guest_call_indirect(target, GUEST_CONV_STDCALL, args);
    }

    // The bank loader's steps for one wave image (copied into a heap block,
    // as the title copies the bank): the wave object, or 0.
    guest_addr load_wave(const WaveLayout& w, uint32_t* hr_out = nullptr)
    {
        const std::vector<uint8_t> bytes = riff_wave(w);
        const guest_addr image = scratch((uint32_t)bytes.size());
        guest_write(image, bytes.data(), bytes.size());
        return load_image(image, (uint32_t)bytes.size(), hr_out);
    }
    guest_addr load_image(guest_addr image, uint32_t length, uint32_t* hr_out = nullptr, uint32_t length_high = 0)
    {
        const guest_addr desc = scratch(0x350), out = scratch(4);
        guest_st32(desc + 0, 0x350);
        guest_st32(desc + 4, 0x402);
        guest_st32(desc + 0x348, image);
        method(loader, LOADER_SLOT4, {loader, desc});
        guest_st32(desc + 0x340, length);
        guest_st32(desc + 0x344, length_high);
        guest_st32(desc + 4, 0x402);
        const uint32_t hr = method(loader, LOADER_GET_OBJECT, {loader, desc, 0x2D9B0C, out});
        if (hr_out)
            *hr_out = hr;
        EXPECT_EQ(method(loader, LOADER_SEARCH_DIRECTORY, {loader, 0x2D9D8C, 0, 1}), DS_OK);
        if ((int32_t)hr >= 0)
            EXPECT_EQ(method(guest_ld32(out), WAVE_DOWNLOAD, {guest_ld32(out), perf}), DS_OK);
        return guest_ld32(out);
    }

    struct Note {
        guest_addr path = 0, buffer = 0, state = 0;
        uint32_t hr = 0;
    };

    // A note as the sequencer starts it: a path of its own, the voice
    // settings on the path's buffer, then the wave as a secondary segment.
    Note note_on(guest_addr wave, int32_t pitch, uint32_t bin_a, int32_t vol_a, uint32_t bin_b, int32_t vol_b)
    {
        Note n;
        const guest_addr out = scratch(4);
        EXPECT_EQ(method(perf, PERF_CREATE_PATH, {perf, 0xFFFF0003, 1, 1, out}), DS_OK);
        n.path = guest_ld32(out);
        EXPECT_EQ(method(n.path, PATH_GET_OBJECT, {n.path, 0xFFFFFFFB, 0x6000, 0, 0x2D9304, 0, 0x2D9304, out}), DS_OK);
        n.buffer = guest_ld32(out);
        const guest_addr envelope = scratch(40);
        guest_call_stdcall(gfn::sdk_dsound_buffer_method_c, {n.buffer, envelope});
        guest_call_stdcall(gfn::sdk_dsound_buffer_method_b, {n.buffer, (uint32_t)pitch});
        guest_call_stdcall(gfn::sdk_dsound_buffer_method_a, {n.buffer, 0});
        const guest_addr block = scratch(8), pairs = scratch(16);
        guest_st32(block, 2);
        guest_st32(block + 4, pairs);
        guest_st32(pairs + 0, bin_a);
        guest_st32(pairs + 4, (uint32_t)vol_a);
        guest_st32(pairs + 8, bin_b);
        guest_st32(pairs + 12, (uint32_t)vol_b);
        guest_call_stdcall(gfn::sdk_dsound_buffer_method_d, {n.buffer, block});
        guest_call_stdcall(gfn::sdk_dsound_buffer_method_e, {n.buffer, block});
        EXPECT_EQ(guest_call_stdcall(gfn::sdk_dsound_release, {n.buffer}), 1u) << "the path keeps its buffer";
        const guest_addr state = scratch(4);
        n.hr = method(perf, PERF_PLAY, {perf, wave, 0, 0, 0x80, 0, 0, state, 0, n.path});
        n.state = guest_ld32(state);
        return n;
    }

    uint32_t is_playing(guest_addr state) { return method(perf, PERF_IS_PLAYING, {perf, 0, state}); }

    void note_off(const Note& n)
    {
        EXPECT_EQ(method(perf, PERF_STOP, {perf, n.state, 0, 0, 0}), DS_OK);
        EXPECT_EQ(method(n.state, RELEASE, {n.state}), 0u);
        EXPECT_EQ(method(n.path, RELEASE, {n.path}), 0u);
    }
};

} // namespace

TEST_F(DmusicTest, objects_carry_method_tables_with_the_planned_slots)
{
    EXPECT_EQ(guest_ld32(perf), dmusic_method_table(DM_PERFORMANCE));
    EXPECT_EQ(guest_ld32(guest_ld32(perf) + 4 * PERF_IS_PLAYING), gfn::dmusic_performance_is_playing.addr);
    EXPECT_EQ(guest_ld32(guest_ld32(loader) + 4 * LOADER_GET_OBJECT), gfn::dmusic_loader_get_object.addr);
    // Another class, and the library's odd entry the title keeps the 1 of.
    const guest_addr other = scratch(16), out = scratch(4);
    guest_st32(out, 0xCDCDCDCD);
    StderrCapture err;
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_dmusic_create_instance, {other, 0, 0x2D9B1C, out}), DM_E_CLASS_NOT_AVAILABLE);
    EXPECT_EQ(guest_ld32(out), 0u);
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_dmusic_return_one, {0}), 1u);
    // Segment files are never loaded.
    guest_st32(out, 0xCDCDCDCD);
    EXPECT_LT((int32_t)method(loader, LOADER_LOAD_FILE, {loader, 0x2D9E9C, 0x2D9B0C, other, out}), 0);
    EXPECT_EQ(guest_ld32(out), 0u);
}

// A note of a synthetic bank plays on a voice of its own with the pitch and
// the bins the title set; is-playing answers 0 while it sounds and 1 once
// it has ended; the ended voice leaves the APU's list.
TEST_F(DmusicTest, note_plays_with_its_pitch_and_bins_and_ends)
{
    WaveLayout w;
    w.rate = 22050;
    const guest_addr wave = load_wave(w);
    ASSERT_NE(wave, 0u);
    const Note n = note_on(wave, 4096, 2, 0, 3, -10000);
    ASSERT_EQ(n.hr, DS_OK);
    ASSERT_NE(n.state, 0u);
    const uint32_t v = dsound_buffer_voice(n.buffer);
    ASSERT_NE(v, (uint32_t)APU_NO_VOICE);
    // 4096 is one octave above the wave's own rate: 44.1 kHz.
    EXPECT_EQ(voice_pitch(v), (int32_t)std::lround(4096 * std::log2(44100.0 / 48000)));
    EXPECT_EQ(voice_word(v, APU_V_BINS) & 0x3FF, 2u | 3u << 5);
    const uint32_t vol_a = voice_word(v, APU_V_VOL_A);
    EXPECT_EQ((vol_a >> 4) & 0xFFF, 0u) << "first bin at full level";
    EXPECT_EQ(vol_a >> 20, 0xFFFu) << "second bin silent";
    EXPECT_EQ(voice_word(v, APU_V_STATE) & APU_STATE_ACTIVE, APU_STATE_ACTIVE);
    EXPECT_EQ(dsound_linked_voices(), 1u);
    EXPECT_EQ(is_playing(n.state), DS_OK);
    run_frames(10);
    EXPECT_EQ(is_playing(n.state), DS_OK);
    EXPECT_NEAR(voice_word(v, APU_V_CUR_OFFSET) & 0xFFFFFF, 10 * 32 * 44100.0 / 48000, 3);
    // 2000 frames at 44.1 kHz: 69 APU frames.
    run_frames(70);
    EXPECT_EQ(is_playing(n.state), DS_FALSE);
    EXPECT_EQ(method(perf, PERF_IS_PLAYING, {perf, wave, 0}), DS_FALSE);
    EXPECT_EQ(dsound_voices_in_use(), 0u);
    EXPECT_EQ(dsound_linked_voices(), 0u);
    note_off(n);
    EXPECT_EQ(dsound_voices_in_use(), 0u);
}

// Stop and release (the sequencer's note off), a stop of a looping wave,
// and the bank's teardown leave no voice in the APU's list.
TEST_F(DmusicTest, stop_unload_and_release_leave_no_linked_voice)
{
    WaveLayout looped;
    looped.loop = true;
    looped.loop_start = 100;
    looped.loop_end = 999;
    const guest_addr wave = load_wave(WaveLayout{}), loop_wave = load_wave(looped);
    ASSERT_NE(wave, 0u);
    ASSERT_NE(loop_wave, 0u);

    // Note off while the note sounds.
    const Note a = note_on(wave, 0, 0, 0, 1, 0);
    const Note b = note_on(loop_wave, 0, 0, 0, 1, 0);
    EXPECT_EQ(dsound_linked_voices(), 2u);
    run_frames(300); // far past the looping wave's 1000 frames
    EXPECT_EQ(is_playing(b.state), DS_OK) << "a looping wave sounds until stopped";
    note_off(b);
    EXPECT_EQ(dsound_linked_voices(), 0u) << "the other note ended by itself";
    EXPECT_EQ(dsound_voices_in_use(), 0u);
    note_off(a);

    // Two notes of one wave; unloading it stops both before the title frees its image.
    const Note c = note_on(wave, 0, 0, 0, 1, 0), d = note_on(wave, -4096, 0, 0, 1, 0);
    EXPECT_EQ(dsound_linked_voices(), 2u);
    EXPECT_EQ(method(perf, PERF_IS_PLAYING, {perf, wave, 0}), DS_OK);
    EXPECT_EQ(method(wave, WAVE_UNLOAD, {wave, perf}), DS_OK);
    EXPECT_EQ(dsound_linked_voices(), 0u);
    EXPECT_EQ(is_playing(c.state), DS_FALSE);
    EXPECT_EQ(is_playing(d.state), DS_FALSE);
    // The player's clear: the loader's reference, then the title's.
    EXPECT_EQ(method(loader, LOADER_RELEASE_OBJECT, {loader, wave}), DS_OK);
    EXPECT_EQ(method(wave, RELEASE, {wave}), 0u);
    EXPECT_EQ(method(loader, LOADER_COLLECT, {loader}), DS_OK);
    note_off(c);
    note_off(d);

    // A wave released without an unload still stops its voices first.
    const Note e = note_on(loop_wave, 0, 0, 0, 1, 0);
    EXPECT_EQ(dsound_linked_voices(), 1u);
    method(loader, LOADER_RELEASE_OBJECT, {loader, loop_wave});
    EXPECT_EQ(method(loop_wave, RELEASE, {loop_wave}), 0u);
    EXPECT_EQ(dsound_linked_voices(), 0u);
    EXPECT_EQ(is_playing(e.state), DS_FALSE);
    note_off(e);
    EXPECT_EQ(dsound_voices_in_use(), 0u);
}

// The manager's default path: the performance keeps it after the title
// releases its own reference, and a play without a path uses it.
TEST_F(DmusicTest, default_path_outlives_the_title_reference)
{
    const guest_addr out = scratch(4), state = scratch(4);
    ASSERT_EQ(method(perf, PERF_CREATE_PATH, {perf, 0xFFFF0002, 96, 1, out}), DS_OK);
    const guest_addr path = guest_ld32(out);
    EXPECT_EQ(method(perf, PERF_DEFAULT_PATH, {perf, path}), DS_OK);
    EXPECT_EQ(method(path, RELEASE, {path}), 1u);
    const guest_addr wave = load_wave(WaveLayout{});
    EXPECT_EQ(method(perf, PERF_PLAY, {perf, wave, 0, 0, 0, 0, 0, state, 0, 0}), DS_OK);
    EXPECT_EQ(is_playing(guest_ld32(state)), DS_OK);
    // A stop of everything.
    EXPECT_EQ(method(perf, PERF_STOP, {perf, 0, 0, 0, 0}), DS_OK);
    EXPECT_EQ(is_playing(guest_ld32(state)), DS_FALSE);
    EXPECT_EQ(dsound_linked_voices(), 0u);
}

// Wave images: what the APU plays is accepted, anything else refused with
// no object (the title then gives up the bank).
TEST_F(DmusicTest, wave_images_the_apu_cannot_play_are_refused)
{
    static const struct {
        WaveLayout w;
        bool ok;
    } cases[] = {
        {WaveLayout{}, true},
        {WaveLayout{DS_WAVE_PCM, 2, 8, 44100, 500}, true},
        {WaveLayout{DS_WAVE_ADPCM, 1, 4, 44100, 640}, true},
        {WaveLayout{DS_WAVE_ADPCM, 2, 4, 22050, 128}, true},
        {WaveLayout{2, 1, 16, 44100, 500}, false},           // another codec
        {WaveLayout{DS_WAVE_PCM, 1, 24, 44100, 500}, false}, // 24-bit
        {WaveLayout{DS_WAVE_PCM, 1, 16, 0, 500}, false},     // no rate
        {WaveLayout{DS_WAVE_PCM, 1, 16, 44100, 0}, false},   // no samples
    };
    for (const auto& c : cases) {
        StderrCapture err;
        uint32_t hr = 0;
        const guest_addr wave = load_wave(c.w, &hr);
        EXPECT_EQ((int32_t)hr >= 0, c.ok) << c.w.tag << "/" << c.w.bits << "/" << c.w.rate;
        EXPECT_EQ(wave != 0, c.ok);
    }
    // Broken images: bad tags, a chunk running past the image, a 64-bit length.
    const std::vector<uint8_t> good = riff_wave(WaveLayout{});
    const guest_addr image = scratch((uint32_t)good.size());
    static const struct {
        uint32_t at, value, length, high;
        bool ok;
    } broken[] = {
        {0, 0x46464952, 0, 0, true},   // "RIFF" as it was
        {0, 0x12345678, 0, 0, false},  // not RIFF
        {8, 0x12345678, 0, 0, false},  // not WAVE
        {12, 0x12345678, 0, 0, false}, // no format chunk
        {40, 0x7FFFFFF0, 0, 0, true},  // data size past the end: what the image holds plays
        {4, 0xFFFFFFF0, 0, 0, true},   // RIFF size past the end
        {0, 0x46464952, 8, 0, false},  // shorter than a header
        {0, 0x46464952, 0, 1, false},  // a length of 4 GB or more
    };
    for (const auto& k : broken) {
        guest_write(image, good.data(), good.size());
        guest_st32(image + k.at, k.value);
        StderrCapture err;
        uint32_t hr = 0;
        const guest_addr wave = load_image(image, k.length ? k.length : (uint32_t)good.size(), &hr, k.high);
        EXPECT_EQ((int32_t)hr >= 0, k.ok) << k.at << " := " << std::hex << k.value;
        EXPECT_EQ(wave != 0, k.ok);
    }
}
