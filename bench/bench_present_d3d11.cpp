// Presentation cost of the framebuffer window's Direct3D 11 path: one frame
// uploaded from the display buffer, drawn into a 1280 x 960 (2x) and a
// 1920 x 1440 (3x) window and presented without vsync, with upscaling on
// (Lanczos into the intermediate target, then sharpening) and, for
// comparison, off (the plain bilinear stretch). Each frame waits for the GPU
// to finish, so the time is the whole frame's. Printed against a plain copy
// of the 640 x 480 frame (what the window loop does before every paint) in
// the same run, as microseconds per frame and ratios; no goal is asserted.
#include <windows.h>

#include <d3d11.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "runtime/gpu/present.h"
#include "runtime/gpu/present_d3d11.h"
#include "runtime/gpu/present_d3d11_internal.h"

static const uint32_t BPD_FRAMES = 60, BPD_RUNS = 3;

static double bpd_best_us(const std::function<void()>& frame)
{
    double best = 1e30;
    for (uint32_t run = 0; run < BPD_RUNS; ++run) {
        frame(); // settles sizes and first-use compiles outside the timing
        const auto t0 = std::chrono::steady_clock::now();
        for (uint32_t i = 0; i < BPD_FRAMES; ++i)
            frame();
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / BPD_FRAMES;
        best = us < best ? us : best;
    }
    return best;
}

// Waits until the GPU has finished everything queued so far.
static void bpd_finish(void)
{
    PresentD3D& p = present_d3d;
    const D3D11_QUERY_DESC qd = {D3D11_QUERY_EVENT, 0};
    ID3D11Query* q = nullptr;
    if (FAILED(p.dev->CreateQuery(&qd, &q)))
        return;
    p.ctx->End(q);
    BOOL done = FALSE;
    while (p.ctx->GetData(q, &done, sizeof done, 0) == S_FALSE)
        SwitchToThread();
    q->Release();
}

static HWND bpd_window(int w, int h)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZephBenchPresent";
    RegisterClassW(&wc);
    RECT r = {0, 0, w, h};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    return CreateWindowExW(0, wc.lpszClassName, L"bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, r.right - r.left,
                           r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
}

int main()
{
    std::vector<uint32_t> slot(PRESENT_W * PRESENT_H), display(PRESENT_W * PRESENT_H);
    for (uint32_t y = 0; y < PRESENT_H; ++y)
        for (uint32_t x = 0; x < PRESENT_W; ++x)
            slot[y * PRESENT_W + x] = (x * 255 / PRESENT_W) << 16 | (y * 255 / PRESENT_H) << 8 | ((x ^ y) & 0xFF);
    const double copy_us = bpd_best_us([&] { std::memcpy(display.data(), slot.data(), PRESENT_FRAME_BYTES); });
    std::printf("plain copy of a 640x480 frame: %.1f us/frame\n", copy_us);
    present_set_vsync(0);
    for (int scale : {2, 3}) {
        const int w = (int)PRESENT_W * scale, h = (int)PRESENT_H * scale;
        HWND win = bpd_window(w, h);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&m);
        RECT rc = {};
        GetClientRect(win, &rc);
        if (!win || !present_d3d_init(win, PRESENT_W, PRESENT_H)) {
            std::printf("%dx: no Direct3D presenter\n", scale);
            if (win)
                DestroyWindow(win);
            continue;
        }
        for (int upscaling : {1, 0}) {
            present_set_upscaling(upscaling);
            const double us = bpd_best_us([&] {
                std::memcpy(display.data(), slot.data(), PRESENT_FRAME_BYTES);
                present_d3d_frame(display.data());
                bpd_finish();
            });
            std::printf("%dx (client %ldx%ld) %s incl. copy: %.1f us/frame, %.1fx the plain copy\n", scale,
                        rc.right - rc.left, rc.bottom - rc.top,
                        upscaling ? "upscaled (Lanczos + sharpening)" : "plain stretch (comparison)", us, us / copy_us);
        }
        present_d3d_release();
        DestroyWindow(win);
    }
    return 0;
}
