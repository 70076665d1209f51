// WAV recording of exactly what the APU hands to the host. The header is
// rewritten every second of audio and on close, so the file stays playable
// while it grows and after a crash.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/devices/audio.h"

MLOG_MODULE("[AUDIO-WAV] ");

enum : uint64_t {
    AUDIO_WAV_RATE = 48000,
    AUDIO_WAV_CHUNK = 1024,
    AUDIO_WAV_MAX_DATA = 0xFFFFFFD3u, // largest data size whose RIFF size fits 32 bits
};

static FILE* s_file;
static uint64_t s_written;
static uint64_t s_limit;
static uint64_t s_next_refresh;
static CRITICAL_SECTION s_lock;
static volatile long s_lock_state; // 0 none, 1 being created, 2 ready
static int s_hooks_registered;

static void wav_lock_ready(void)
{
    for (;;) {
        const long st = InterlockedCompareExchange(&s_lock_state, 1, 0);
        if (st == 0) {
            InitializeCriticalSection(&s_lock);
            InterlockedExchange(&s_lock_state, 2);
            return;
        }
        if (st == 2)
            return;
        SwitchToThread();
    }
}

static void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
static void put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

void audio_wav_write_header(void)
{
    if (!s_file)
        return;
    const uint64_t bytes = s_written * 4;
    const uint32_t data = (uint32_t)(bytes < AUDIO_WAV_MAX_DATA ? bytes : AUDIO_WAV_MAX_DATA);
    uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, data + 36);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);
    put16(h + 22, 2);
    put32(h + 24, 48000);
    put32(h + 28, 192000);
    put16(h + 32, 4);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data);
    std::fseek(s_file, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, s_file);
    std::fseek(s_file, 0, SEEK_END);
    std::fflush(s_file);
}

void audio_wav_close(void)
{
    if (!s_file)
        return;
    audio_wav_write_header();
    std::fclose(s_file);
    s_file = nullptr;
    LOG_INFO("closed: %llu samples (%.2f s)", (unsigned long long)s_written, (double)s_written / 48000.0);
}

void audio_wav_close_locked(void)
{
    wav_lock_ready();
    EnterCriticalSection(&s_lock);
    audio_wav_close();
    LeaveCriticalSection(&s_lock);
}

static void wav_exit_hook(void) { audio_wav_close_locked(); }

static BOOL WINAPI wav_console_handler(DWORD)
{
    audio_wav_close_locked();
    return FALSE; // the next handler (or the default) still runs
}

int audio_wav_is_open(void) { return s_file != nullptr; }

int audio_wav_open(const char* path, double seconds)
{
    if (!path || !path[0])
        return 0;
    wav_lock_ready();
    EnterCriticalSection(&s_lock);
    if (s_file) {
        LeaveCriticalSection(&s_lock);
        return 0;
    }
    s_file = std::fopen(path, "wb");
    if (!s_file) {
        LOG_ERROR("cannot open %s", path);
        LeaveCriticalSection(&s_lock);
        return 0;
    }
    s_written = 0;
    s_limit = seconds > 0 ? (uint64_t)(seconds * 48000.0 + 0.5) : 0;
    s_next_refresh = AUDIO_WAV_RATE;
    audio_wav_write_header();
    LOG_INFO("writing %s (48000 Hz s16 stereo%s)", path, s_limit ? ", capped" : "");
    if (!s_hooks_registered) {
        s_hooks_registered = 1;
        std::atexit(wav_exit_hook);
        SetConsoleCtrlHandler(wav_console_handler, TRUE);
    }
    LeaveCriticalSection(&s_lock);
    return 1;
}

void audio_wav_write(const int16_t* frames, int count)
{
    if (!s_file || !frames || count <= 0)
        return;
    EnterCriticalSection(&s_lock);
    while (s_file && count > 0) {
        uint64_t chunk = (uint64_t)count < AUDIO_WAV_CHUNK ? (uint64_t)count : AUDIO_WAV_CHUNK;
        if (s_limit && s_written + chunk > s_limit)
            chunk = s_limit - s_written;
        std::fwrite(frames, 4, (size_t)chunk, s_file);
        s_written += chunk;
        frames += chunk * 2;
        count -= (int)chunk;
        if (s_limit && s_written >= s_limit) {
            audio_wav_close();
            break;
        }
        if (s_written >= s_next_refresh) {
            audio_wav_write_header();
            s_next_refresh = s_written + AUDIO_WAV_RATE;
        }
    }
    LeaveCriticalSection(&s_lock);
}

int audio_wav_close_timeout(int ms)
{
    if (!s_file)
        return 1;
    wav_lock_ready();
    const ULONGLONG start = GetTickCount64();
    const ULONGLONG limit = ms < 0 ? 0 : (ULONGLONG)ms;
    while (!TryEnterCriticalSection(&s_lock)) {
        if (GetTickCount64() - start >= limit)
            return 0;
        Sleep(1);
    }
    audio_wav_close();
    LeaveCriticalSection(&s_lock);
    return 1;
}

void audio_wav_close_seam(uint32_t timeout_ms) { audio_wav_close_timeout((int)timeout_ms); }

void audio_wav_hold_for_test(int hold)
{
    wav_lock_ready();
    if (hold)
        EnterCriticalSection(&s_lock);
    else
        LeaveCriticalSection(&s_lock);
}
