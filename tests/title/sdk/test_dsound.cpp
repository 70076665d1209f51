// The sound library's stand-in: device bring-up, stream buffers that play
// through APU voices (heard through the APU's WAV recording), the play
// cursor, frequencies, many voices at once, reaping, and buffer locks.
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <thread>

#include "runtime/devices/audio.h"
#include "tests/title/sdk/test_dsound_fixture.h"

namespace {

std::vector<uint8_t> read_file(const std::string& path)
{
    std::vector<uint8_t> data;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return data;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    return data;
}

uint32_t le32(const std::vector<uint8_t>& d, size_t at)
{
    return (uint32_t)d[at] | (uint32_t)d[at + 1] << 8 | (uint32_t)d[at + 2] << 16 | (uint32_t)d[at + 3] << 24;
}

// The left and right channels of a 16-bit stereo WAV file, full scale 1.0.
void wav_channels(const std::vector<uint8_t>& d, std::vector<float>* left, std::vector<float>* right)
{
    size_t at = 12;
    while (at + 8 <= d.size()) {
        const uint32_t size = le32(d, at + 4);
        if (std::memcmp(&d[at], "data", 4) == 0) {
            for (size_t i = at + 8; i + 4 <= d.size() && i + 4 <= at + 8 + size; i += 4) {
                left->push_back((int16_t)(d[i] | d[i + 1] << 8) / 32768.0f);
                right->push_back((int16_t)(d[i + 2] | d[i + 3] << 8) / 32768.0f);
            }
            return;
        }
        at += 8 + size;
    }
}

std::string temp_path(const char* name)
{
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + name;
}

constexpr double PI = 3.14159265358979323846;

} // namespace

TEST_F(DsoundTest, bring_up_programs_the_apu_once_and_a_second_create_gets_the_same_object)
{
    const guest_addr first = device();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(device(), first);
    EXPECT_TRUE(dsound_ready());
    EXPECT_EQ(apu->regs[APU_REG_SECTL], APU_SECTL_RUN_MASK);
    EXPECT_EQ(apu->regs[APU_REG_FECTL], 0u);
    // The voice notification interrupt reaches the library's routine on vector 5.
    EXPECT_EQ(apu->regs[APU_REG_IEN], (uint32_t)(APU_ISTS_SUMMARY | APU_ISTS_NOTIFY));
    const guest_addr object = irq_connected_interrupt(5);
    ASSERT_NE(object, 0u);
    EXPECT_EQ(guest_ld32(object + IRQ_OBJ_ROUTINE), gfn::dsound_apu_isr.addr);
    EXPECT_EQ(apu->idle, 0) << "the first SECTL write starts the APU";
    for (uint32_t list = 0; list < 3; list++)
        EXPECT_EQ(apu->regs[APU_REG_LIST_2D_TOP + list * 0xC], APU_NO_VOICE);
    // The tables lie apart in contiguous memory the APU reaches.
    std::vector<uint32_t> at;
    for (uint32_t reg : {APU_REG_VOICE_ARRAY, APU_REG_SGE_TABLE, APU_REG_SEGMENT_TABLE, APU_REG_NOTIFIER}) {
        EXPECT_NE(apu_phys_range(apu->regs[reg], 4096, "table"), nullptr) << std::hex << reg;
        for (uint32_t other : at)
            EXPECT_GE(apu->regs[reg] > other ? apu->regs[reg] - other : other - apu->regs[reg], 4096u);
        at.push_back(apu->regs[reg]);
    }
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_dsound_configure, {first, 0, 2}), DS_OK);
}

// A 1 kHz tone in a looping mono buffer, played at 44.1 kHz and recorded
// through the APU's WAV output: the pitch and the level come through.
TEST_F(DsoundTest, looping_tone_is_heard_with_its_pitch_and_level)
{
    const guest_addr buffer = stream_buffer(device(), 1);
    ASSERT_NE(buffer, 0u);
    // 372 whole cycles in the 16384 frames, so the loop joins without a step.
    const uint32_t frames = 16384, cycles = 372;
    const double tone_hz = cycles * 44100.0 / frames, amplitude = 0.5;
    const guest_addr mem = buffer_memory(buffer);
    for (uint32_t i = 0; i < frames; i++)
        guest_st16(mem + 2 * i,
                   (uint16_t)(int16_t)std::lround(32767 * amplitude * std::sin(2 * PI * cycles * i / frames)));
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_dsound_buffer_set_frequency, {buffer, 44100}), DS_OK);
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_dsound_buffer_play, {buffer, 0, 0, 1}), DS_OK);
    EXPECT_EQ(status(buffer), (uint32_t)(DS_STATUS_PLAYING | DS_STATUS_LOOPING)) << "at once, before any frame";

    const std::string path = temp_path("zeph_dsound_tone.wav");
    DeleteFileA(path.c_str());
    ASSERT_EQ(audio_wav_open(path.c_str(), 0), 1);
    run_frames(8 * 200); // 200 output periods, 1.07 s: the loop wraps twice
    audio_wav_close();
    std::vector<float> left, right;
    wav_channels(read_file(path), &left, &right);
    DeleteFileA(path.c_str());
    ASSERT_EQ(left.size(), 200u * APU_PERIOD_SAMPLES);
    // Skip the first period (the voice starts inside it).
    left.erase(left.begin(), left.begin() + APU_PERIOD_SAMPLES);
    right.erase(right.begin(), right.begin() + APU_PERIOD_SAMPLES);
    const ToneMeasure l = tone_measure(left, DS_APU_RATE), r = tone_measure(right, DS_APU_RATE);
    std::printf("tone %.3f Hz (buffer %.3f Hz), rms %.4f (sine %.4f)\n", l.hz, tone_hz, l.rms,
                amplitude / std::sqrt(2.0));
    EXPECT_NEAR(l.hz, tone_hz, tone_hz * 0.002);
    EXPECT_NEAR(l.rms, amplitude / std::sqrt(2.0), 0.01);
    // A mono buffer feeds both output channels.
    EXPECT_NEAR(r.hz, l.hz, 0.01);
    EXPECT_NEAR(r.rms, l.rms, 0.001);
}

// A stereo buffer keeps its channels apart: left samples reach the left
// output only, right samples the right.
TEST_F(DsoundTest, stereo_buffer_keeps_its_channels_apart)
{
    const guest_addr buffer = stream_buffer(device(), 2, 48000);
    const guest_addr mem = buffer_memory(buffer);
    for (uint32_t i = 0; i < 16384; i++) {
        guest_st16(mem + 4 * i, (uint16_t)(int16_t)std::lround(16000 * std::sin(2 * PI * 512 * i / 16384)));
        guest_st16(mem + 4 * i + 2, (uint16_t)(int16_t)(i & 8 ? 4000 : -4000));
    }
    guest_call_stdcall(gfn::sdk_dsound_buffer_play, {buffer, 0, 0, 1});
    const std::string path = temp_path("zeph_dsound_stereo.wav");
    DeleteFileA(path.c_str());
    ASSERT_EQ(audio_wav_open(path.c_str(), 0), 1);
    run_frames(8 * 40);
    audio_wav_close();
    std::vector<float> left, right;
    wav_channels(read_file(path), &left, &right);
    DeleteFileA(path.c_str());
    ASSERT_GT(left.size(), 2u * APU_PERIOD_SAMPLES);
    left.erase(left.begin(), left.begin() + APU_PERIOD_SAMPLES);
    right.erase(right.begin(), right.begin() + APU_PERIOD_SAMPLES);
    const ToneMeasure l = tone_measure(left, DS_APU_RATE), r = tone_measure(right, DS_APU_RATE);
    EXPECT_NEAR(l.hz, 512 * 48000.0 / 16384, 2);
    EXPECT_NEAR(l.rms, 16000 / 32768.0 / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(r.hz, 48000.0 / 16, 10);
    EXPECT_NEAR(r.rms, 4000 / 32768.0, 0.01);
}

// Eight bins with their volumes: the bin fields and the 12-bit attenuations
// (1/64 dB, the buffer's volume added) land where the voice processor reads them.
TEST_F(DsoundTest, mix_bins_and_volumes_fill_the_voice_words)
{
    const guest_addr buffer = stream_buffer(device(), 1);
    guest_call_stdcall(gfn::sdk_dsound_buffer_play, {buffer, 0, 0, 1});
    guest_call_stdcall(gfn::sdk_dsound_buffer_method_a, {buffer, (uint32_t)-500});
    static const struct {
        uint32_t bin;
        int32_t volume;
        uint32_t attenuation;
    } slots[8] = {
        {0, 0, 320},   {1, -100, 384},     {5, -1000, 960}, {31, -5900, 4096 - 1},
        {7, 300, 320}, {8, -20000, 0xFFF}, {12, -1, 320},   {30, -2700, 2048},
    };
    const guest_addr block = scratch(8), pairs = scratch(64);
    guest_st32(block, 8);
    guest_st32(block + 4, pairs);
    for (uint32_t i = 0; i < 8; i++) {
        guest_st32(pairs + 8 * i, slots[i].bin);
        guest_st32(pairs + 8 * i + 4, (uint32_t)slots[i].volume);
    }
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_dsound_buffer_method_d, {buffer, block}), DS_OK);
    const uint32_t v = dsound_buffer_voice(buffer);
    ASSERT_NE(v, (uint32_t)APU_NO_VOICE);
    const uint32_t b0 = voice_word(v, APU_V_BINS), b1 = voice_word(v, APU_V_FORMAT);
    const uint32_t bins[8] = {b0 & 31,       b0 >> 5 & 31,  b0 >> 10 & 31, b0 >> 16 & 31,
                              b0 >> 21 & 31, b0 >> 26 & 31, b1 & 31,       b1 >> 5 & 31};
    const uint32_t a = voice_word(v, APU_V_VOL_A), b = voice_word(v, APU_V_VOL_B), c = voice_word(v, APU_V_VOL_C);
    const uint32_t vol[8] = {a >> 4 & 0xFFF,
                             a >> 20,
                             b >> 4 & 0xFFF,
                             b >> 20,
                             c >> 4 & 0xFFF,
                             c >> 20,
                             (c & 0xF) << 8 | (b & 0xF) << 4 | (a & 0xF),
                             (c >> 16 & 0xF) << 8 | (b >> 16 & 0xF) << 4 | (a >> 16 & 0xF)};
    for (uint32_t i = 0; i < 8; i++) {
        EXPECT_EQ(bins[i], slots[i].bin) << i;
        EXPECT_EQ(vol[i], std::min(slots[i].attenuation, 0xFFFu)) << i;
    }
    // The format word keeps the buffer's own format beside bins 6 and 7.
    EXPECT_EQ(b1 & ~0x3FFu, (1u << 28) | (1u << 30) | APU_FMT_LOOP);
    // Blocks the voice cannot take change nothing.
    guest_st32(block, 9);
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_dsound_buffer_method_e, {buffer, block}), DS_E_INVALIDARG);
    guest_st32(block, 1);
    guest_st32(pairs, 32);
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_dsound_buffer_method_e, {buffer, block}), DS_E_INVALIDARG);
    EXPECT_EQ(voice_word(v, APU_V_BINS), b0);
    EXPECT_EQ(voice_word(v, APU_V_VOL_A), a);
}

// The volume in 1/100 dB reaches the output: -20 dB is a tenth.
TEST_F(DsoundTest, volume_attenuates_the_output)
{
    const guest_addr buffer = stream_buffer(device(), 1);
    const guest_addr mem = buffer_memory(buffer);
    for (uint32_t i = 0; i < 16384; i++)
        guest_st16(mem + 2 * i, (uint16_t)(int16_t)(i & 64 ? 16000 : -16000));
    guest_call_stdcall(gfn::sdk_dsound_buffer_method_a, {buffer, (uint32_t)-2000});
    guest_call_stdcall(gfn::sdk_dsound_buffer_play, {buffer, 0, 0, 1});
    const std::string path = temp_path("zeph_dsound_volume.wav");
    DeleteFileA(path.c_str());
    ASSERT_EQ(audio_wav_open(path.c_str(), 0), 1);
    run_frames(8 * 20);
    audio_wav_close();
    std::vector<float> left, right;
    wav_channels(read_file(path), &left, &right);
    DeleteFileA(path.c_str());
    ASSERT_GT(left.size(), 2u * APU_PERIOD_SAMPLES);
    left.erase(left.begin(), left.begin() + APU_PERIOD_SAMPLES);
    EXPECT_NEAR(tone_measure(left, DS_APU_RATE).rms, 16000 / 32768.0 * 0.1, 0.005);
}

// The play cursor (bytes) follows the voice at 44.1 kHz and wraps at the
// end of the 64 KiB stereo ring.
TEST_F(DsoundTest, play_cursor_advances_at_the_buffer_rate_and_wraps)
{
    const guest_addr buffer = stream_buffer(device(), 2);
    guest_call_stdcall(gfn::sdk_dsound_buffer_set_frequency, {buffer, 44100});
    // Stopped, the cursor holds a set position; play goes on from there.
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_dsound_buffer_set_position, {buffer, 4000}), DS_OK);
    EXPECT_EQ(play_cursor(buffer), 4000u);
    guest_call_stdcall(gfn::sdk_dsound_buffer_play, {buffer, 0, 0, 1});
    EXPECT_EQ(play_cursor(buffer), 4000u);
    const uint32_t ring = 65536, frame = 4;
    uint32_t last = play_cursor(buffer), wraps = 0;
    uint64_t advanced = 0;
    const int frames = 1500; // one second of APU frames
    for (int i = 0; i < frames; i++) {
        run_frames(1);
        const uint32_t now = play_cursor(buffer);
        ASSERT_LT(now, ring);
        ASSERT_EQ(now % frame, 0u);
        if (now < last)
            wraps++;
        advanced += (now + ring - last) % ring;
        last = now;
    }
    const double expected = frames * 32.0 * 44100 / 48000 * frame;
    EXPECT_NEAR((double)advanced, expected, 12 * frame) << "44.1 kHz over one second";
    EXPECT_EQ(wraps, 2u);
    // Moved while playing: the cursor reads the new place at once.
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_dsound_buffer_set_position, {buffer, 40000}), DS_OK);
    EXPECT_EQ(play_cursor(buffer), 40000u);
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_dsound_buffer_set_position, {buffer, ring}), DS_E_INVALIDARG);
}

// The title clamps stream pitch to 188-191983 Hz; both ends play at their rate.
TEST_F(DsoundTest, frequency_extremes_play_at_their_rate)
{
    static const struct {
        uint32_t hz;
        int32_t pitch;
        int frames;
    } cases[] = {
        {188, -32752, 300}, {191983, 8191, 100}, {48000, 0, 100}, {50, -32752, 50}, // clamped to 188
        {400000, 8191, 50},                                                         // clamped to 191983
    };
    const guest_addr dev = device();
    for (const auto& c : cases) {
        const guest_addr buffer = stream_buffer(dev, 1);
        guest_call_stdcall(gfn::sdk_dsound_buffer_set_frequency, {buffer, c.hz});
        guest_call_stdcall(gfn::sdk_dsound_buffer_play, {buffer, 0, 0, 1});
        const uint32_t v = dsound_buffer_voice(buffer);
        ASSERT_NE(v, (uint32_t)APU_NO_VOICE) << c.hz;
        EXPECT_EQ(voice_pitch(v), c.pitch) << c.hz;
        const uint32_t before = play_cursor(buffer);
        run_frames(c.frames);
        const double expected = c.frames * 32.0 * std::exp2(c.pitch / 4096.0);
        const double got = ((play_cursor(buffer) + 32768 - before) % 32768) / 2.0;
        EXPECT_NEAR(got, expected, 3 + expected * 0.002) << c.hz;
        guest_call_stdcall(gfn::sdk_dsound_release, {buffer});
    }
    EXPECT_EQ(dsound_voices_in_use(), 0u);
}

// Sixteen stereo streams at once: each has a voice of its own in the 2D
// list and its cursor moves; stopping them all leaves no voice behind.
TEST_F(DsoundTest, sixteen_outputs_play_at_once_and_stop_cleanly)
{
    const guest_addr dev = device();
    std::vector<guest_addr> buffers;
    for (int i = 0; i < 16; i++) {
        buffers.push_back(stream_buffer(dev, 2));
        ASSERT_NE(buffers.back(), 0u);
        const guest_addr mem = buffer_memory(buffers.back());
        for (uint32_t k = 0; k < 16384; k++)
            guest_st32(mem + 4 * k, k & 32 ? 0x08000800 : 0xF800F800);
        guest_call_stdcall(gfn::sdk_dsound_buffer_set_frequency, {buffers.back(), 44100});
        EXPECT_EQ(guest_call_stdcall(gfn::sdk_dsound_buffer_play, {buffers.back(), 0, 0, 1}), DS_OK);
    }
    EXPECT_EQ(dsound_voices_in_use(), 16u);
    EXPECT_EQ(dsound_linked_voices(), 16u);
    run_frames(40);
    for (guest_addr b : buffers) {
        EXPECT_EQ(status(b) & DS_STATUS_PLAYING, 1u);
        EXPECT_NEAR(play_cursor(b) / 4.0, 40 * 32 * 44100.0 / 48000, 4);
    }
    // Every other one first: voices leave the middle of the list, and the
    // rest of the list still plays.
    for (size_t i = 1; i < buffers.size(); i += 2) {
        EXPECT_EQ(guest_call_stdcall(gfn::sdk_dsound_buffer_stop, {buffers[i]}), DS_OK);
        EXPECT_EQ(status(buffers[i]), 0u) << "at once";
    }
    EXPECT_EQ(dsound_linked_voices(), 8u);
    std::vector<uint32_t> before;
    for (guest_addr b : buffers)
        before.push_back(play_cursor(b));
    run_frames(10);
    for (size_t i = 0; i < buffers.size(); i++)
        EXPECT_EQ(play_cursor(buffers[i]) != before[i], i % 2 == 0) << i;
    for (size_t i = 0; i < buffers.size(); i += 2) {
        EXPECT_EQ(guest_call_stdcall(gfn::sdk_dsound_buffer_stop, {buffers[i]}), DS_OK);
        EXPECT_EQ(status(buffers[i]), 0u) << "at once";
    }
    EXPECT_EQ(dsound_voices_in_use(), 0u);
    EXPECT_EQ(dsound_linked_voices(), 0u);
    // The stopped cursor stays; a second play goes on from it without a cycle in the list.
    const uint32_t kept = play_cursor(buffers[3]);
    EXPECT_NE(kept, 0u);
    guest_call_stdcall(gfn::sdk_dsound_buffer_play, {buffers[3], 0, 0, 1});
    EXPECT_EQ(play_cursor(buffers[3]), kept);
    EXPECT_EQ(dsound_linked_voices(), 1u);
    for (guest_addr b : buffers)
        EXPECT_EQ(guest_call_stdcall(gfn::sdk_dsound_release, {b}), 0u);
    EXPECT_EQ(dsound_voices_in_use(), 0u);
    EXPECT_EQ(dsound_linked_voices(), 0u);
}

// A one-shot play ends by itself: the voice switched off raises the
// interrupt, whose routine acknowledges it and unlinks and frees the voice;
// the status says so at once.
TEST_F(DsoundTest, ended_one_shot_voices_are_reaped_by_the_interrupt)
{
    const guest_addr dev = device();
    const guest_addr a = stream_buffer(dev, 1, 48000), b = stream_buffer(dev, 1, 48000);
    guest_call_stdcall(gfn::sdk_dsound_buffer_set_position, {a, 32768 - 2 * 100}); // 100 frames left
    guest_call_stdcall(gfn::sdk_dsound_buffer_play, {a, 0, 0, 0});
    guest_call_stdcall(gfn::sdk_dsound_buffer_play, {b, 0, 0, 1});
    EXPECT_EQ(dsound_linked_voices(), 2u);
    StderrCapture err;
    run_frames(10);
    EXPECT_NE(err.take().find("-> claimed"), std::string::npos);
    EXPECT_EQ(dsound_voices_in_use(), 1u) << "reaped without a call of the title";
    EXPECT_EQ(dsound_linked_voices(), 1u);
    EXPECT_EQ(apu->regs[APU_REG_ISTS], 0u) << "every bit seen is acknowledged";
    EXPECT_EQ(apu_irq_line(), 0);
    EXPECT_EQ(status(a), 0u);
    EXPECT_EQ(play_cursor(a), 0u) << "back at the start";
    EXPECT_EQ(status(b), (uint32_t)(DS_STATUS_PLAYING | DS_STATUS_LOOPING));
    // The entry the title's frame tail jumps to is the periodic work.
    EXPECT_NE(sdk_plan_find(0x2B4D29), nullptr);
    EXPECT_EQ(gfn::sdk_dsound_do_work.addr, 0x2B4D29u);
}

// The routine takes what it sees and claims it; with the sound lock held by
// a guest thread it only acknowledges (it must not wait on that thread), and
// the periodic work reaps the voice afterwards.
TEST_F(DsoundTest, interrupt_routine_acknowledges_and_leaves_a_held_lock_alone)
{
    const guest_addr dev = device();
    const guest_addr object = irq_connected_interrupt(5);
    ASSERT_NE(object, 0u);
    EXPECT_EQ(guest_call_stdcall(gfn::dsound_apu_isr, {object, 0}), 0u) << "nothing raised: not ours";
    for (uint32_t bits : {(uint32_t)APU_ISTS_SCOUNT, (uint32_t)APU_ISTS_NOTIFY, 0x7Bu}) {
        apu->regs[APU_REG_ISTS] = bits | APU_ISTS_SUMMARY;
        EXPECT_EQ(guest_call_stdcall(gfn::dsound_apu_isr, {object, 0}), 1u) << bits;
        EXPECT_EQ(apu->regs[APU_REG_ISTS], 0u) << bits;
    }

    const guest_addr a = stream_buffer(dev, 1, 48000);
    guest_call_stdcall(gfn::sdk_dsound_buffer_set_position, {a, 32768 - 2 * 100});
    guest_call_stdcall(gfn::sdk_dsound_buffer_play, {a, 0, 0, 0});
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr), done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        sdk_lock(SDK_LOCK_SOUND);
        SetEvent(held);
        WaitForSingleObject(done, INFINITE);
        sdk_unlock(SDK_LOCK_SOUND);
    });
    WaitForSingleObject(held, INFINITE);
    StderrCapture err;
    run_frames(10);
    err.take();
    EXPECT_EQ(apu->regs[APU_REG_ISTS], 0u);
    EXPECT_EQ(dsound_voices_in_use(), 1u) << "the lock was taken: nothing reaped";
    SetEvent(done);
    holder.join();
    CloseHandle(held);
    CloseHandle(done);
    guest_call_stdcall(gfn::sdk_dsound_do_work);
    EXPECT_EQ(dsound_voices_in_use(), 0u);
    EXPECT_EQ(dsound_linked_voices(), 0u);
}

// A failed lock gives empty regions, so that nothing is written through
// them; a lock across the ring's end gives two.
TEST_F(DsoundTest, lock_regions_split_at_the_ring_end_and_fail_empty)
{
    const guest_addr buffer = stream_buffer(device(), 1);
    const guest_addr mem = buffer_memory(buffer);
    static const struct {
        bool known;
        uint32_t offset, bytes, flags;
        bool ok;
        uint32_t off1, n1, n2;
    } cases[] = {
        {true, 0, 4, 0, true, 0, 4, 0},       {true, 32000, 1536, 0, true, 32000, 768, 768},
        {true, 123, 0, 2, true, 0, 32768, 0}, // the entire buffer
        {true, 32768, 4, 0, false, 0, 0, 0},  {true, 0, 0, 0, false, 0, 0, 0},
        {true, 0, 32772, 0, false, 0, 0, 0},  {false, 0, 4, 0, false, 0, 0, 0},
    };
    const guest_addr r = scratch(16);
    for (const auto& c : cases) {
        for (int i = 0; i < 4; i++)
            guest_st32(r + 4 * i, 0xCDCDCDCD);
        const uint32_t hr = guest_call_stdcall(
            gfn::sdk_dsound_buffer_lock, {c.known ? buffer : mem, c.offset, c.bytes, r, r + 4, r + 8, r + 12, c.flags});
        EXPECT_EQ(hr == DS_OK, c.ok) << c.offset << "+" << c.bytes;
        EXPECT_EQ(guest_ld32(r), c.ok ? mem + c.off1 : 0u);
        EXPECT_EQ(guest_ld32(r + 4), c.n1);
        EXPECT_EQ(guest_ld32(r + 8), c.n2 ? mem : 0u);
        EXPECT_EQ(guest_ld32(r + 12), c.n2);
    }
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_dsound_buffer_unlock, {buffer, mem, 4, 0, 0}), DS_OK);
}

// Formats the APU cannot play and bad descriptions are refused without a buffer.
TEST_F(DsoundTest, unplayable_buffers_are_refused)
{
    const guest_addr dev = device();
    static const struct {
        uint16_t tag, channels, align, bits;
        uint32_t rate, bytes;
    } cases[] = {
        {DS_WAVE_PCM, 3, 6, 16, 44100, 4096},       {DS_WAVE_PCM, 1, 3, 24, 44100, 4096},
        {DS_WAVE_PCM, 1, 2, 16, 0, 4096},           {DS_WAVE_PCM, 1, 2, 16, 44100, 0},
        {DS_WAVE_PCM, 1, 2, 16, 44100, 0x7FFFFFFF}, {2, 1, 2, 16, 44100, 4096},
        {DS_WAVE_ADPCM, 1, 36, 4, 44100, 3600}, // ADPCM waves play through the music library only
    };
    const guest_addr wfx = scratch(20), desc = scratch(24), out = scratch(4);
    for (const auto& c : cases) {
        guest_st16(wfx + 0, c.tag);
        guest_st16(wfx + 2, c.channels);
        guest_st32(wfx + 4, c.rate);
        guest_st16(wfx + 12, c.align);
        guest_st16(wfx + 14, c.bits);
        guest_st32(desc + 0, 24);
        guest_st32(desc + 8, c.bytes);
        guest_st32(desc + 12, wfx);
        guest_st32(out, 0xCDCDCDCD);
        StderrCapture err;
        EXPECT_NE(guest_call_stdcall(gfn::sdk_dsound_create_buffer, {dev, desc, out, 0}), DS_OK) << c.tag;
        EXPECT_EQ(guest_ld32(out), 0u);
    }
    // Calls on something that is not a buffer fail without touching it.
    StderrCapture err;
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_dsound_buffer_play, {wfx, 0, 0, 1}), DS_E_INVALIDARG);
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_dsound_release, {wfx}), 0u);
    EXPECT_EQ(dsound_voices_in_use(), 0u);
}
