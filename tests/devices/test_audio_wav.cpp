// WAV recording: header, periodic refresh, length limit, second opens and
// the time-limited close.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/devices/audio.h"
#include "tests/kit/test_guest.h"

namespace {

std::string temp_path(const char* name)
{
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + name;
}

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
    return (uint32_t)d[at] | ((uint32_t)d[at + 1] << 8) | ((uint32_t)d[at + 2] << 16) | ((uint32_t)d[at + 3] << 24);
}

TEST(AudioWav, limited_recording_closes_itself_with_a_full_header)
{
    const std::string path = temp_path("zeph_apu_limit.wav");
    StderrCapture err;
    ASSERT_EQ(audio_wav_open(path.c_str(), 1.5), 1);
    std::vector<int16_t> period(256 * 2, 0x0102);
    // Half a second in: the header still says no data.
    for (int i = 0; i < 93; i++)
        audio_wav_write(period.data(), 256);
    std::vector<uint8_t> d = read_file(path);
    ASSERT_GE(d.size(), 44u);
    EXPECT_EQ(le32(d, 40), 0u);
    EXPECT_EQ(std::string((const char*)d.data(), 4), "RIFF");
    EXPECT_EQ(le32(d, 24), 48000u);
    EXPECT_EQ(le32(d, 28), 192000u);

    for (int i = 0; i < 300 && audio_wav_is_open(); i++)
        audio_wav_write(period.data(), 256);
    EXPECT_FALSE(audio_wav_is_open());
    d = read_file(path);
    EXPECT_EQ(d.size(), 288044u);
    EXPECT_EQ(le32(d, 40), 288000u);
    EXPECT_EQ(le32(d, 4), 288036u);
    const std::string out = err.take();
    EXPECT_EQ(count_occurrences(out, "(48000 Hz s16 stereo, capped)"), 1);
    EXPECT_EQ(count_occurrences(out, "[AUDIO-WAV] closed: 72000 samples (1.50 s)"), 1);
    std::remove(path.c_str());
}

TEST(AudioWav, second_open_is_refused_and_close_timeout_closes)
{
    const std::string a = temp_path("zeph_apu_a.wav");
    const std::string b = temp_path("zeph_apu_b.wav");
    StderrCapture err;
    ASSERT_EQ(audio_wav_open(a.c_str(), 0), 1);
    EXPECT_EQ(audio_wav_open(b.c_str(), 0), 0);
    EXPECT_EQ(audio_wav_open("", 0), 0);
    std::vector<int16_t> period(256 * 2, 7);
    audio_wav_write(period.data(), 256);
    EXPECT_EQ(audio_wav_close_timeout(-5), 1);
    EXPECT_FALSE(audio_wav_is_open());
    EXPECT_EQ(audio_wav_close_timeout(0), 1); // nothing open
    EXPECT_EQ(read_file(a).size(), 44u + 1024u);
    EXPECT_EQ(read_file(b).size(), 0u);
    EXPECT_EQ(count_occurrences(err.take(), "[AUDIO-WAV] closed: 256 samples (0.01 s)"), 1);
    std::remove(a.c_str());
}

TEST(AudioWav, close_timeout_gives_up_while_the_writer_holds_the_lock)
{
    const std::string a = temp_path("zeph_apu_c.wav");
    StderrCapture err;
    ASSERT_EQ(audio_wav_open(a.c_str(), 0), 1);
    // Another thread holds the recorder (a wedged writer): closing with a
    // time limit gives up.
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    struct Ctx {
        HANDLE started, release;
    } ctx{started, release};
    HANDLE t = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            Ctx* c = (Ctx*)p;
            audio_wav_hold_for_test(1);
            SetEvent(c->started);
            WaitForSingleObject(c->release, 5000);
            audio_wav_hold_for_test(0);
            return 0;
        },
        &ctx, 0, nullptr);
    WaitForSingleObject(started, 5000);
    EXPECT_EQ(audio_wav_close_timeout(20), 0);
    EXPECT_TRUE(audio_wav_is_open());
    SetEvent(release);
    WaitForSingleObject(t, 5000);
    CloseHandle(t);
    CloseHandle(started);
    CloseHandle(release);
    EXPECT_EQ(audio_wav_close_timeout(100), 1);
    std::remove(a.c_str());
}

} // namespace
