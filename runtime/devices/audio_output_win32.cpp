// Host audio output: XAudio2 2.9 loaded at run time (a source voice fed from
// a small ring of buffers), waveOut with four fixed buffers as the fallback.
// Both libraries are loaded by name so that a machine without them (or
// without an audio device) still runs the audio processor.
#include <windows.h>
#include <mmdeviceapi.h>
#include <mmsystem.h>
#include <xaudio2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/devices/apu.h"
#include "runtime/devices/apu_diag.h"
#include "runtime/devices/audio.h"

MLOG_MODULE("[APU] ");
MLOG_MODULE_NAMED(mlog_xa2, "[XA2] ");

enum {
    AUDIO_SLOT_FRAMES = 4096,
    AUDIO_MAX_SLOTS = 9,
    AUDIO_WAVE_BUFFERS = 4,
    AUDIO_WAVE_FRAMES = 2048,
    AUDIO_WAVE_RETRIES = 50,
    AUDIO_WAV_NAME_MAX = 520, // the capture file's name
};

typedef HRESULT(WINAPI* XAudio2CreateFn)(IXAudio2**, UINT32, XAUDIO2_PROCESSOR);
typedef HRESULT(WINAPI* XAudio2CreateVersionFn)(IXAudio2**, UINT32, XAUDIO2_PROCESSOR, DWORD);
typedef HRESULT(WINAPI* CoInitializeExFn)(LPVOID, DWORD);
typedef void(WINAPI* CoUninitializeFn)(void);
typedef HRESULT(WINAPI* CoCreateInstanceFn)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);

struct AudioXa2 {
    HMODULE lib;
    IXAudio2* engine;
    IXAudio2MasteringVoice* master;
    IXAudio2SourceVoice* source;
    int active;
    int samples;
    int count;
    int16_t slots[AUDIO_MAX_SLOTS][AUDIO_SLOT_FRAMES * 2];
    int slot;
    int fill;
    uint64_t submitted;
    uint32_t underruns;
    int gap;
    uint64_t last_report_ms;
};
static AudioXa2 s_xa;

typedef MMRESULT(WINAPI* WaveOutOpenFn)(LPHWAVEOUT, UINT, LPCWAVEFORMATEX, DWORD_PTR, DWORD_PTR, DWORD);
typedef MMRESULT(WINAPI* WaveOutHdrFn)(HWAVEOUT, LPWAVEHDR, UINT);

struct AudioWave {
    HMODULE lib;
    WaveOutHdrFn prepare;
    WaveOutHdrFn write;
    HWAVEOUT dev;
    int opened;
    WAVEHDR hdr[AUDIO_WAVE_BUFFERS];
    int16_t buf[AUDIO_WAVE_BUFFERS][AUDIO_WAVE_FRAMES * 2];
    int current;
    int fill;
    uint64_t written;
};
static AudioWave s_wave;

static int16_t s_period[APU_PERIOD_SAMPLES * 2];

static int read_clamped(SwitchInt id, int lo, int hi)
{
    const int64_t n = switch_int(id);
    return n < lo ? lo : (n > hi ? hi : (int)n);
}

int audio_buf_samples_setting(void) { return read_clamped(SW_AUDIO_BUF_SAMPLES, 128, 4096); }
int audio_buf_count_setting(void) { return read_clamped(SW_AUDIO_BUF_COUNT, 2, 8); }

void audio_pacing_marks(int samples, int count, int* low, int* high)
{
    int a = samples * (count + 1) - (int)APU_PERIOD_SAMPLES;
    int b = count * samples;
    int target = a < b ? a : b;
    if (target < 1)
        target = 1;
    *low = target >> 1;
    *high = target;
}

static WAVEFORMATEX sample_format(void)
{
    WAVEFORMATEX f;
    std::memset(&f, 0, sizeof f);
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = 48000;
    f.nAvgBytesPerSec = 192000;
    f.nBlockAlign = 4;
    f.wBitsPerSample = 16;
    return f;
}

int audio_xaudio2_active(void) { return s_xa.active; }
int audio_xaudio2_buffer_count(void) { return s_xa.count; }
int audio_xaudio2_buffer_samples(void) { return s_xa.samples; }
uint32_t audio_xaudio2_underruns(void) { return s_xa.underruns; }
// The thread paused or parked: also a new host-queue statistics window.
void audio_xaudio2_mark_gap(void)
{
    s_xa.gap = 1;
    apu_diag_host_restart();
}
int audio_waveout_opened(void) { return s_wave.opened; }

// S_OK when the system has a default render device. Some XAudio2
// implementations fault inside CreateMasteringVoice when there is none, so
// the engine is only asked for a mastering voice once a device exists.
static HRESULT default_render_device(HMODULE ole)
{
    CoCreateInstanceFn create = ole ? (CoCreateInstanceFn)(void*)GetProcAddress(ole, "CoCreateInstance") : nullptr;
    if (!create)
        return E_FAIL;
    IMMDeviceEnumerator* e = nullptr;
    HRESULT hr = create(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator), (void**)&e);
    if (FAILED(hr))
        return hr;
    IMMDevice* d = nullptr;
    hr = e->GetDefaultAudioEndpoint(eRender, eConsole, &d);
    if (SUCCEEDED(hr) && !d)
        hr = E_FAIL;
    if (d)
        d->Release();
    e->Release();
    return hr;
}

int audio_xaudio2_open(void)
{
    if (s_xa.active)
        return 1;
    s_xa.samples = audio_buf_samples_setting();
    s_xa.count = audio_buf_count_setting();

    HMODULE ole = LoadLibraryExW(L"ole32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    CoInitializeExFn co_init = ole ? (CoInitializeExFn)(void*)GetProcAddress(ole, "CoInitializeEx") : nullptr;
    CoUninitializeFn co_uninit = ole ? (CoUninitializeFn)(void*)GetProcAddress(ole, "CoUninitialize") : nullptr;
    HRESULT hr = co_init ? co_init(nullptr, COINIT_MULTITHREADED) : E_FAIL;
    const bool co_done = hr == S_OK || hr == S_FALSE;
    if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) {
        MLOG(mlog_xa2, MLOG_ERROR, "CoInitializeEx failed: 0x%08lX", (unsigned long)hr);
        return 0;
    }

    if (!s_xa.lib)
        s_xa.lib = LoadLibraryExW(L"xaudio2_9.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const char* failed = "XAudio2Create"; // the step that failed
    if (!s_xa.lib) {
        hr = HRESULT_FROM_WIN32(GetLastError());
    } else {
        XAudio2CreateVersionFn with_version =
            (XAudio2CreateVersionFn)(void*)GetProcAddress(s_xa.lib, "XAudio2CreateWithVersionInfo");
        XAudio2CreateFn plain = (XAudio2CreateFn)(void*)GetProcAddress(s_xa.lib, "XAudio2Create");
        if (with_version)
            hr = with_version(&s_xa.engine, 0, XAUDIO2_DEFAULT_PROCESSOR, 0x0A000010);
        else if (plain)
            hr = plain(&s_xa.engine, 0, XAUDIO2_DEFAULT_PROCESSOR);
        else
            hr = HRESULT_FROM_WIN32(GetLastError());
    }
    if (SUCCEEDED(hr)) {
        failed = "CreateMasteringVoice";
        hr = default_render_device(ole);
    }
    if (SUCCEEDED(hr)) {
        hr = s_xa.engine->CreateMasteringVoice(&s_xa.master, 2, 48000, 0, nullptr, nullptr, AudioCategory_GameEffects);
    }
    if (SUCCEEDED(hr)) {
        failed = "CreateSourceVoice";
        const WAVEFORMATEX f = sample_format();
        hr = s_xa.engine->CreateSourceVoice(&s_xa.source, &f, 0, 2.0f, nullptr, nullptr, nullptr);
    }
    if (SUCCEEDED(hr)) {
        failed = "Start";
        hr = s_xa.source->Start(0, XAUDIO2_COMMIT_NOW);
    }
    if (FAILED(hr)) {
        MLOG(mlog_xa2, MLOG_ERROR, "%s failed: 0x%08lX", failed, (unsigned long)hr);
        if (s_xa.source) {
            s_xa.source->Stop(0, XAUDIO2_COMMIT_NOW);
            s_xa.source->FlushSourceBuffers();
            s_xa.source->DestroyVoice();
            s_xa.source = nullptr;
        }
        if (s_xa.master) {
            s_xa.master->DestroyVoice();
            s_xa.master = nullptr;
        }
        if (s_xa.engine) {
            s_xa.engine->Release();
            s_xa.engine = nullptr;
        }
        if (co_done && co_uninit)
            co_uninit();
        return 0;
    }
    s_xa.slot = 0;
    s_xa.fill = 0;
    s_xa.gap = 0;
    s_xa.submitted = 0;
    s_xa.active = 1;
    MLOG(mlog_xa2, MLOG_INFO, "XAudio2 initialized (%d Hz stereo 16-bit, %d x %d-sample buffers, %.1f ms queued max)",
         48000, s_xa.count, s_xa.samples, s_xa.count * 1000.0 * s_xa.samples / 48000.0);
    return 1;
}

int audio_xaudio2_submit(const int16_t* frames, int n)
{
    if (!s_xa.active)
        return 0;
    int ok = 1;
    while (n > 0) {
        int take = s_xa.samples - s_xa.fill;
        if (take > n)
            take = n;
        std::memcpy(&s_xa.slots[s_xa.slot][s_xa.fill * 2], frames, (size_t)take * 4);
        s_xa.fill += take;
        frames += take * 2;
        n -= take;
        if (s_xa.fill < s_xa.samples)
            continue;
        s_xa.fill = 0;
        XAUDIO2_VOICE_STATE vs;
        s_xa.source->GetState(&vs, XAUDIO2_VOICE_NOSAMPLESPLAYED);
        if ((int)vs.BuffersQueued >= s_xa.count) {
            ok = 0; // dropped; the slot is reused
            continue;
        }
        XAUDIO2_BUFFER b;
        std::memset(&b, 0, sizeof b);
        b.AudioBytes = (UINT32)s_xa.samples * 4;
        b.pAudioData = (const BYTE*)s_xa.slots[s_xa.slot];
        if (FAILED(s_xa.source->SubmitSourceBuffer(&b, nullptr))) {
            ok = 0;
            continue;
        }
        s_xa.submitted++;
        s_xa.slot = (s_xa.slot + 1) % (s_xa.count + 1);
    }
    return ok;
}

int audio_xaudio2_queued(void)
{
    if (!s_xa.active)
        return 0;
    XAUDIO2_VOICE_STATE vs;
    s_xa.source->GetState(&vs, XAUDIO2_VOICE_NOSAMPLESPLAYED);
    if (vs.BuffersQueued > 0 || s_xa.submitted == 0) {
        s_xa.gap = 0;
    } else if (!s_xa.gap) {
        s_xa.underruns++;
        s_xa.gap = 1;
        const uint64_t now = GetTickCount64();
        if (now - s_xa.last_report_ms >= 1000) {
            s_xa.last_report_ms = now;
            MLOG(mlog_xa2, MLOG_INFO, "underrun x%u", s_xa.underruns);
        }
    }
    return s_xa.samples * (int)vs.BuffersQueued + s_xa.fill;
}

uint64_t audio_xaudio2_played(void)
{
    if (!s_xa.active)
        return 0;
    XAUDIO2_VOICE_STATE vs;
    s_xa.source->GetState(&vs, 0);
    return vs.SamplesPlayed;
}

void audio_set_mute(int mute)
{
    if (s_xa.active && s_xa.master)
        s_xa.master->SetVolume(mute ? 0.0f : 1.0f, XAUDIO2_COMMIT_NOW);
}

static void waveout_open(void)
{
    s_wave.lib = LoadLibraryExW(L"winmm.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    WaveOutOpenFn open = s_wave.lib ? (WaveOutOpenFn)(void*)GetProcAddress(s_wave.lib, "waveOutOpen") : nullptr;
    s_wave.prepare = s_wave.lib ? (WaveOutHdrFn)(void*)GetProcAddress(s_wave.lib, "waveOutPrepareHeader") : nullptr;
    s_wave.write = s_wave.lib ? (WaveOutHdrFn)(void*)GetProcAddress(s_wave.lib, "waveOutWrite") : nullptr;
    const WAVEFORMATEX f = sample_format();
    const MMRESULT r = (open && s_wave.prepare && s_wave.write)
                           ? open(&s_wave.dev, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL)
                           : (MMRESULT)MMSYSERR_NODRIVER;
    if (r != MMSYSERR_NOERROR) {
        LOG_ERROR("waveOutOpen failed (error %u)", (unsigned)r);
        return;
    }
    for (int i = 0; i < AUDIO_WAVE_BUFFERS; i++) {
        std::memset(&s_wave.hdr[i], 0, sizeof s_wave.hdr[i]);
        s_wave.hdr[i].lpData = (LPSTR)s_wave.buf[i];
        s_wave.hdr[i].dwBufferLength = AUDIO_WAVE_FRAMES * 4;
        s_wave.prepare(s_wave.dev, &s_wave.hdr[i], sizeof(WAVEHDR));
    }
    s_wave.current = 0;
    s_wave.fill = 0;
    s_wave.opened = 1;
    LOG_INFO("waveOut audio output initialized (48kHz stereo 16-bit, %d buffers)", (int)AUDIO_WAVE_BUFFERS);
}

void audio_output_init(MCPXAPUState* s)
{
    char wav[AUDIO_WAV_NAME_MAX];
    if (switch_text(SW_AUDIO_WAV, wav, sizeof wav) && wav[0])
        audio_wav_open(wav, switch_real(SW_AUDIO_WAV_SECS));
    if (audio_xaudio2_open()) {
        int low = 0, high = 0;
        audio_pacing_marks(s_xa.samples, s_xa.count, &low, &high);
        s->pace_low_bytes = low * 4;
        s->pace_high_bytes = high * 4;
        LOG_INFO("Using %s audio backend (pacing: %d..%d samples queued)", "XAudio2", low, high);
        if (high <= 511)
            LOG_INFO("device buffers hold under two EP periods; expect underruns");
        return;
    }
    LOG_INFO("%s unavailable, falling back to waveOut", "XAudio2");
    waveout_open();
}

void apu_output_period(MCPXAPUState* s)
{
    if ((s->frame_counter + 1) % 8 != 0)
        return;
    std::memcpy(s_period, s->ring, sizeof s_period);
    std::memset(s->ring, 0, sizeof s->ring);
    if (!(s_xa.active && s->host_stalled))
        audio_wav_write(s_period, APU_PERIOD_SAMPLES);
    if (s_xa.active) {
        if (!s->host_stalled) {
            const int ok = audio_xaudio2_submit(s_period, APU_PERIOD_SAMPLES);
            if (apu_switch_trace() || apu_switch_audio_host()) {
                const ApuHostSubmit in = {
                    apu_now_us(),           APU_PERIOD_SAMPLES, ok,          audio_xaudio2_queued(),
                    audio_xaudio2_played(), s_xa.underruns,     s_xa.samples};
                apu_diag_host_submit(&in);
            }
        }
        return;
    }
    if (!s_wave.opened)
        return;
    WAVEHDR* h = &s_wave.hdr[s_wave.current];
    for (int tries = 0;
         s_wave.fill == 0 && !(h->dwFlags & WHDR_DONE) && (h->dwFlags & WHDR_INQUEUE) && tries < AUDIO_WAVE_RETRIES;
         tries++) {
        apu_state_unlock(s);
        Sleep(1);
        apu_state_lock(s);
    }
    std::memcpy(&s_wave.buf[s_wave.current][s_wave.fill * 2], s_period, sizeof s_period);
    s_wave.fill += APU_PERIOD_SAMPLES;
    if (s_wave.fill >= AUDIO_WAVE_FRAMES) {
        h->dwFlags &= ~(DWORD)WHDR_DONE;
        s_wave.write(s_wave.dev, h, sizeof(WAVEHDR));
        s_wave.written++;
        s_wave.current = (s_wave.current + 1) % AUDIO_WAVE_BUFFERS;
        s_wave.fill = 0;
    }
}
