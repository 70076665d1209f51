// The host video player's thread: its window, a Direct3D 8 device of the
// layer on it, a Media Foundation source reader, and the loop that reads,
// converts, uploads and draws one textured quad per frame.
#include <windows.h>

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "runtime/core/switches.h"
#include "runtime/d3d8/d3d8.h"
#include "runtime/d3d8/d3d8_video.h"
#include "runtime/d3d8/d3d8_video_internal.h"

enum {
    FMV_PATH = 260,
    FMV_BACK_W = 640,
    FMV_BACK_H = 480,
    FMV_FORMAT_X8R8G8B8 = 7,
    FMV_FORMAT_LIN_A8R8G8B8 = 0x12,
    FMV_FORMAT_D24S8 = 0x2A,
    FMV_FVF_XYZRHW_TEX1 = 0x104,
};

// The values other threads touch: the active flag (the file-open and
// firmware-return seams) and the stop request (the window procedure).
// Closing the window only asks the loop to stop; the flag is cleared when
// the thread has given everything back, so a new start never meets a
// player still cleaning up.
static std::atomic<int> fmv_active_flag;
static std::atomic<int> fmv_stop;
static char fmv_path[FMV_PATH];

struct FmvPlayer {
    bool com_initialised; // CoInitializeEx succeeded here (S_OK or S_FALSE)
    bool mf_started;
    IMFSourceReader* reader;
    uint32_t width, height;
    float clip_duration;
    int kind;
    bool bottom_up;
    uint32_t pitch_hint; // the output type's default stride (0: none)
    uint32_t plane_rows; // the output type's frame height (NV12's luma rows)
    uint32_t* frame;
    D3D8Device* device;
    D3D8Texture* texture;
    uint32_t tex_w, tex_h;
    FmvPacer pacer;
};

static FmvPlayer fmv;
static bool fmv_probe_done; // the first decoded sample of the process was probed

int fmv_active(void) { return fmv_active_flag.load() ? 1 : 0; }

static LRESULT CALLBACK fmv_wnd_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_CLOSE || msg == WM_DESTROY) {
        fmv_stop.store(1);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

template <class T> static void fmv_release(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// ---- Media Foundation ----

int fmv_media_startup(void)
{
    if (fmv.mf_started)
        return 0;
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // RPC_E_CHANGED_MODE: COM is already up in the other model; not ours to undo.
    if (SUCCEEDED(hr)) {
        fmv.com_initialised = true;
    } else if (hr != RPC_E_CHANGED_MODE) {
        std::fprintf(stderr, "  [VIDEO] CoInitializeEx failed: 0x%08lX\n", (unsigned long)hr);
        hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (FAILED(hr)) {
            std::fprintf(stderr, "  [VIDEO] CoInitializeEx (STA) also failed: 0x%08lX\n", (unsigned long)hr);
            return -1;
        }
        fmv.com_initialised = true;
    }
    hr = MFStartup(0x20070, MFSTARTUP_LITE);
    if (FAILED(hr)) {
        std::fprintf(stderr, "  [VIDEO] MFStartup failed: 0x%08lX\n", (unsigned long)hr);
        if (fmv.com_initialised)
            CoUninitialize();
        fmv.com_initialised = false;
        return -1;
    }
    fmv.mf_started = true;
    std::fprintf(stderr, "  [VIDEO] Media Foundation initialized\n");
    return 0;
}

static void fmv_close(void)
{
    fmv_release(fmv.reader);
    fmv_release(fmv.texture);
    delete[] fmv.frame;
    fmv.frame = nullptr;
    fmv.pacer = FmvPacer{};
    fmv.width = fmv.height = 0;
}

void fmv_media_shutdown(void)
{
    fmv_close();
    if (fmv.mf_started)
        MFShutdown();
    fmv.mf_started = false;
    if (fmv.com_initialised)
        CoUninitialize();
    fmv.com_initialised = false;
}

static HRESULT fmv_set_output(const GUID& subtype)
{
    IMFMediaType* t = nullptr;
    HRESULT hr = MFCreateMediaType(&t);
    if (FAILED(hr))
        return hr;
    t->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    t->SetGUID(MF_MT_SUBTYPE, subtype);
    hr = fmv.reader->SetCurrentMediaType((DWORD)MF_SOURCE_READER_FIRST_VIDEO_STREAM, nullptr, t);
    t->Release();
    return hr;
}

static int fmv_open(const char* path)
{
    if (fmv_media_startup() < 0)
        return -1;
    fmv_close();
    if (FILE* f = std::fopen(path, "rb")) {
        std::fclose(f);
    } else {
        std::fprintf(stderr, "  [VIDEO] File not found: %s\n", path);
        return -1;
    }
    IMFAttributes* attrs = nullptr;
    IMFMediaType* type = nullptr;
    wchar_t wide[FMV_PATH];
    HRESULT hr = MFCreateAttributes(&attrs, 1);
    if (SUCCEEDED(hr))
        hr = MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, FMV_PATH) ? S_OK : E_INVALIDARG;
    if (SUCCEEDED(hr))
        hr = MFCreateSourceReaderFromURL(wide, attrs, &fmv.reader);
    fmv_release(attrs);
    if (FAILED(hr)) {
        std::fprintf(stderr, "  [VIDEO] Failed to open: %s (hr=0x%08lX)\n", path, (unsigned long)hr);
        fmv_close();
        return -1;
    }
    hr = fmv.reader->GetNativeMediaType((DWORD)MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, &type);
    if (FAILED(hr)) {
        std::fprintf(stderr, "  [VIDEO] No video stream found (hr=0x%08lX)\n", (unsigned long)hr);
        fmv_close();
        return -1;
    }
    UINT64 size = 0, rate = 0;
    type->GetUINT64(MF_MT_FRAME_SIZE, &size);
    type->GetUINT64(MF_MT_FRAME_RATE, &rate);
    fmv_release(type);
    fmv.width = (uint32_t)(size >> 32);
    fmv.height = (uint32_t)size;
    fmv.pacer.frame_duration = fmv_frame_duration((uint32_t)(rate >> 32), (uint32_t)rate);
    fmv.clip_duration = 60.0f;
    PROPVARIANT var;
    PropVariantInit(&var);
    if (SUCCEEDED(fmv.reader->GetPresentationAttribute((DWORD)MF_SOURCE_READER_MEDIASOURCE, MF_PD_DURATION, &var)) &&
        var.vt == VT_UI8)
        fmv.clip_duration = (float)((double)var.uhVal.QuadPart / 10000000.0);
    PropVariantClear(&var);

    // The frame buffer's size in 64-bit arithmetic, within the player's caps.
    const uint64_t bytes = fmv_frame_bytes(fmv.width, fmv.height);
    if (bytes == 0) {
        std::fprintf(stderr, "  [VIDEO] Unsupported frame size %ux%u\n", fmv.width, fmv.height);
        fmv_close();
        return -1;
    }

    if (FAILED(hr = fmv_set_output(MFVideoFormat_RGB32))) {
        std::fprintf(stderr, "  [VIDEO] RGB32 failed (0x%08lX), trying NV12...\n", (unsigned long)hr);
        if (FAILED(hr = fmv_set_output(MFVideoFormat_NV12))) {
            std::fprintf(stderr, "  [VIDEO] NV12 failed (0x%08lX), trying YUY2...\n", (unsigned long)hr);
            if (FAILED(hr = fmv_set_output(MFVideoFormat_YUY2)))
                std::fprintf(stderr, "  [VIDEO] All formats failed, using decoder default (hr=0x%08lX)\n",
                             (unsigned long)hr);
        }
    }
    hr = fmv.reader->GetCurrentMediaType((DWORD)MF_SOURCE_READER_FIRST_VIDEO_STREAM, &type);
    if (FAILED(hr)) {
        fmv_close();
        return -1;
    }
    GUID subtype = {};
    type->GetGUID(MF_MT_SUBTYPE, &subtype);
    if (subtype == MFVideoFormat_RGB32) {
        fmv.kind = FMV_KIND_RGB32;
        std::fprintf(stderr, "  [VIDEO] Output format: RGB32\n");
    } else if (subtype == MFVideoFormat_NV12) {
        fmv.kind = FMV_KIND_NV12;
        std::fprintf(stderr, "  [VIDEO] Output format: NV12\n");
    } else if (subtype == MFVideoFormat_YUY2) {
        fmv.kind = FMV_KIND_YUY2;
        std::fprintf(stderr, "  [VIDEO] Output format: YUY2\n");
    } else {
        fmv.kind = FMV_KIND_NV12;
        std::fprintf(stderr, "  [VIDEO] Output format: unknown GUID, assuming NV12\n");
    }
    UINT32 stride = 0;
    const bool has_stride = SUCCEEDED(type->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride));
    fmv.bottom_up = !has_stride || (int32_t)stride < 0;
    fmv.pitch_hint = has_stride ? (uint32_t)((int32_t)stride < 0 ? -(int64_t)(int32_t)stride : stride) : 0;
    UINT64 out_size = 0;
    type->GetUINT64(MF_MT_FRAME_SIZE, &out_size);
    fmv.plane_rows = (uint32_t)out_size > fmv.height ? (uint32_t)out_size : fmv.height;
    fmv_release(type);

    fmv.frame = new (std::nothrow) uint32_t[bytes / 4]();
    fmv.tex_w = fmv_pow2(fmv.width);
    fmv.tex_h = fmv_pow2(fmv.height);
    hr = fmv.frame ? fmv.device->CreateTexture(fmv.tex_w, fmv.tex_h, 1, 0, FMV_FORMAT_LIN_A8R8G8B8, 0, &fmv.texture)
                   : E_OUTOFMEMORY;
    if (FAILED(hr) || !fmv.texture) {
        std::fprintf(stderr, "  [VIDEO] Failed to create texture %ux%u (hr=0x%08lX)\n", fmv.tex_w, fmv.tex_h,
                     (unsigned long)hr);
        fmv_close();
        return -1;
    }
    const float duration = fmv.pacer.frame_duration;
    fmv.pacer = FmvPacer{};
    fmv.pacer.frame_duration = duration;
    std::fprintf(stderr, "  [VIDEO] Opened: %s (%dx%d, %.1fs, %.1f fps)\n", path, (int)fmv.width, (int)fmv.height,
                 fmv.clip_duration, 1.0 / duration);
    return 0;
}

// One sample: -1 at the end, 0 without a sample, 1 after a sample.
static int fmv_read_frame(void*)
{
    if (!fmv.reader)
        return -1;
    DWORD index = 0, flags = 0;
    LONGLONG stamp = 0;
    IMFSample* sample = nullptr;
    const HRESULT hr =
        fmv.reader->ReadSample((DWORD)MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, &index, &flags, &stamp, &sample);
    if (FAILED(hr) || (flags & MF_SOURCE_READERF_ENDOFSTREAM)) {
        fmv.pacer.ended = true;
        fmv_release(sample);
        return -1;
    }
    if (!sample)
        return 0;
    IMFMediaBuffer* buffer = nullptr;
    if (FAILED(sample->ConvertToContiguousBuffer(&buffer))) {
        sample->Release();
        return 0;
    }
    IMF2DBuffer* flat = nullptr;
    if (!fmv_probe_done && SUCCEEDED(buffer->QueryInterface(IID_IMF2DBuffer, (void**)&flat))) {
        BYTE* line0 = nullptr;
        LONG pitch = 0;
        if (SUCCEEDED(flat->Lock2D(&line0, &pitch))) {
            fmv.bottom_up = pitch < 0;
            std::fprintf(stderr, "  [VIDEO] source rows are %s\n", pitch < 0 ? "bottom-up" : "top-down");
            flat->Unlock2D();
        }
        flat->Release();
    }
    fmv_probe_done = true;
    BYTE* data = nullptr;
    DWORD max_len = 0, len = 0;
    if (SUCCEEDED(buffer->Lock(&data, &max_len, &len))) {
        if (data && len) {
            FmvSource src;
            src.data = data;
            src.length = len;
            src.plane_rows = fmv.plane_rows;
            src.pitch = fmv_pick_pitch(fmv.kind, len, fmv.width, fmv.height, fmv.plane_rows, fmv.pitch_hint);
            fmv_convert(fmv.kind, &src, fmv.width, fmv.height, fmv.bottom_up, fmv.frame);
            fmv.pacer.frame_ready = true;
        }
        buffer->Unlock();
    }
    buffer->Release();
    sample->Release();
    return 1;
}

static int fmv_advance(float dt)
{
    if (!fmv.reader)
        return -1;
    const int r = fmv_pace(&fmv.pacer, dt, fmv_read_frame, nullptr);
    if (r <= 0)
        return r;
    if (!fmv.texture || !fmv.frame)
        return 1;
    D3D8LockedRect lr;
    if (FAILED(fmv.texture->LockRect(0, &lr, nullptr, 0)) || !lr.bits)
        return 1;
    const size_t row = (size_t)fmv.width * 4;
    if (lr.pitch >= (INT)row)
        for (uint32_t y = 0; y < fmv.height; ++y)
            std::memcpy((uint8_t*)lr.bits + (size_t)lr.pitch * y, fmv.frame + (size_t)y * fmv.width, row);
    fmv.texture->UnlockRect(0);
    return 1;
}

static void fmv_draw_frame(void)
{
    if (!fmv.texture || !fmv.pacer.frame_ready)
        return;
    D3D8Device* d = fmv.device;
    d->SetTexture(0, fmv.texture);
    d->SetRenderState(D3D8RS_LIGHTING, 0);
    d->SetRenderState(D3D8RS_ZENABLE, 0);
    d->SetRenderState(D3D8RS_ALPHABLENDENABLE, 0);
    d->SetTextureStageState(0, D3D8TSS_COLOROP, 2);
    d->SetTextureStageState(0, D3D8TSS_COLORARG1, 2);
    d->SetTextureStageState(0, D3D8TSS_ALPHAOP, 2);
    d->SetTextureStageState(0, D3D8TSS_ALPHAARG1, 2);
    d->SetTextureStageState(1, D3D8TSS_COLOROP, D3D8TOP_DISABLE);
    d->SetVertexShader(FMV_FVF_XYZRHW_TEX1);
    float quad[4][6];
    fmv_quad(FMV_BACK_W, FMV_BACK_H, fmv.width, fmv.height, fmv.tex_w, fmv.tex_h, quad);
    d->DrawPrimitiveUP(D3D8PT_TRIANGLESTRIP, 2, quad, sizeof(quad[0]));
    d->SetTexture(0, nullptr);
}

static void fmv_dump_frame(uint32_t count)
{
    char prefix[FMV_PATH];
    if (!switch_text(SW_FMV_DUMP, prefix, sizeof(prefix)) || !prefix[0])
        return;
    if (!fmv.pacer.frame_ready || !fmv.frame)
        return;
    char name[FMV_PATH];
    std::snprintf(name, sizeof(name), "%s.%u.bmp", prefix, count);
    if (fmv_write_bmp(name, fmv.frame, fmv.width, fmv.height) == 0)
        std::fprintf(stderr, "  [VIDEO] wrote %s (%ux%u)\n", name, fmv.width, fmv.height);
}

static HWND fmv_window(void)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = fmv_wnd_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = "VuraVovaraVideo";
    RegisterClassA(&wc); // a second playback finds it registered
    RECT r = {0, 0, FMV_BACK_W, FMV_BACK_H};
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    AdjustWindowRect(&r, style, FALSE);
    return CreateWindowExA(0, wc.lpszClassName, "Vura Vovara - Video", style, CW_USEDEFAULT, CW_USEDEFAULT,
                           r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
}

static void fmv_play(HWND hwnd)
{
    D3D8Object* d3d = Direct3DCreate8(220);
    if (!d3d) {
        std::fprintf(stderr, "  [VIDEO] Direct3DCreate8 failed\n");
        return;
    }
    D3D8PresentParameters pp = {};
    pp.back_buffer_width = FMV_BACK_W;
    pp.back_buffer_height = FMV_BACK_H;
    pp.back_buffer_format = FMV_FORMAT_X8R8G8B8;
    pp.back_buffer_count = 1;
    pp.swap_effect = 1;
    pp.device_window = hwnd;
    pp.windowed = TRUE;
    pp.enable_auto_depth_stencil = TRUE;
    pp.auto_depth_stencil_format = FMV_FORMAT_D24S8;
    const HRESULT hr = d3d->CreateDevice(0, 0, hwnd, 0, &pp, &fmv.device);
    if (FAILED(hr) || !fmv.device) {
        std::fprintf(stderr, "  [VIDEO] CreateDevice failed: 0x%08lX\n", (unsigned long)hr);
        fmv.device = nullptr;
        d3d->Release();
        return;
    }
    if (fmv_media_startup() == 0) {
        if (fmv_open(fmv_path) < 0) {
            std::fprintf(stderr, "  [VIDEO] could not open %s\n", fmv_path);
        } else {
            std::fprintf(stderr, "  [VIDEO] playing %s\n", fmv_path);
            DWORD t0 = GetTickCount();
            uint32_t frames = 0;
            while (!fmv_stop.load()) {
                const DWORD t = GetTickCount();
                MSG msg;
                while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    TranslateMessage(&msg);
                    DispatchMessageA(&msg);
                }
                if (fmv_advance((float)(t - t0) / 1000.0f) < 0 || fmv.pacer.ended)
                    break;
                fmv.device->Clear(0, nullptr, D3D8_CLEAR_TARGET | D3D8_CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
                fmv.device->BeginScene();
                fmv_draw_frame();
                fmv.device->EndScene();
                fmv.device->Present(nullptr, nullptr, nullptr, nullptr);
                ++frames;
                if (frames == 60 || frames == 80)
                    fmv_dump_frame(frames);
                Sleep(1);
                t0 = t;
            }
            std::fprintf(stderr, "  [VIDEO] finished %s after %u presented frames\n", fmv_path, frames);
        }
    }
    fmv_close();
    fmv_media_shutdown();
    // Each playback gives back its device and with it the Direct3D 11
    // objects, so repeated videos do not accumulate them.
    fmv_release(fmv.device);
    d3d->Release();
}

static DWORD WINAPI fmv_thread(void*)
{
    HWND hwnd = fmv_window();
    if (!hwnd)
        std::fprintf(stderr, "  [VIDEO] window creation failed\n");
    else
        fmv_play(hwnd);
    if (hwnd)
        DestroyWindow(hwnd);
    fmv_active_flag.store(0);
    return 0;
}

int fmv_start(const char* path)
{
    if (!path || !path[0])
        return -1;
    int expected = 0;
    if (!fmv_active_flag.compare_exchange_strong(expected, 1))
        return -1;
    std::snprintf(fmv_path, sizeof(fmv_path), "%s", path);
    fmv_stop.store(0);
    HANDLE h = CreateThread(nullptr, 0, fmv_thread, nullptr, 0, nullptr);
    if (!h) {
        fmv_active_flag.store(0);
        return -1;
    }
    CloseHandle(h);
    return 0;
}
