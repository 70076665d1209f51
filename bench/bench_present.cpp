// Presentation cost of the framebuffer window's GDI path: one frame painted
// letterboxed with halftone stretching into a 1280 x 960 (2x) and a
// 1920 x 1440 (3x) area, against a plain copy of the 640 x 480 frame (what
// the window loop does before every paint), in the same run. Prints
// microseconds per frame and the ratios (and, for comparison, the same
// stretch without halftone filtering); no goal is asserted.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "runtime/gpu/present.h"

static const uint32_t BP_FRAMES = 60, BP_RUNS = 3;

static double bp_best_us(const std::function<void()>& frame)
{
    double best = 1e30;
    for (uint32_t run = 0; run < BP_RUNS; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        for (uint32_t i = 0; i < BP_FRAMES; ++i)
            frame();
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / BP_FRAMES;
        best = us < best ? us : best;
    }
    return best;
}

// A memory device context over a w x h 32-bit surface.
struct BpSurface {
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    BpSurface(int w, int h)
    {
        BITMAPINFO bi = {};
        bi.bmiHeader = {sizeof bi.bmiHeader, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        dc = CreateCompatibleDC(nullptr);
        bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, bmp);
    }
    ~BpSurface()
    {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
};

int main()
{
    std::vector<uint32_t> slot(PRESENT_W * PRESENT_H), display(PRESENT_W * PRESENT_H);
    for (uint32_t y = 0; y < PRESENT_H; ++y)
        for (uint32_t x = 0; x < PRESENT_W; ++x)
            slot[y * PRESENT_W + x] = (x * 255 / PRESENT_W) << 16 | (y * 255 / PRESENT_H) << 8 | ((x ^ y) & 0xFF);
    const double copy_us = bp_best_us([&] { std::memcpy(display.data(), slot.data(), PRESENT_FRAME_BYTES); });
    std::printf("plain copy of a 640x480 frame: %.1f us/frame\n", copy_us);
    for (int scale : {2, 3}) {
        const int w = (int)PRESENT_W * scale, h = (int)PRESENT_H * scale;
        BpSurface s(w, h);
        if (!s.bmp) {
            std::printf("%dx: no %dx%d surface\n", scale, w, h);
            continue;
        }
        const double us = bp_best_us([&] {
            std::memcpy(display.data(), slot.data(), PRESENT_FRAME_BYTES);
            present_gdi_paint(s.dc, w, h, display.data(), 0);
            GdiFlush();
        });
        std::printf("%dx (%dx%d) halftone paint incl. copy: %.1f us/frame, %.1fx the plain copy\n", scale, w, h, us,
                    us / copy_us);
        // For comparison only: the same stretch without halftone filtering.
        BITMAPINFO bi = {};
        bi.bmiHeader = {sizeof bi.bmiHeader, (LONG)PRESENT_W, -(LONG)PRESENT_H, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        const double plain_us = bp_best_us([&] {
            std::memcpy(display.data(), slot.data(), PRESENT_FRAME_BYTES);
            SetStretchBltMode(s.dc, COLORONCOLOR);
            StretchDIBits(s.dc, 0, 0, w, h, 0, 0, PRESENT_W, PRESENT_H, display.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
            GdiFlush();
        });
        std::printf("%dx (%dx%d) nearest-pixel stretch incl. copy (comparison): %.1f us/frame, %.1fx the plain copy\n",
                    scale, w, h, plain_us, plain_us / copy_us);
    }
    return 0;
}
