#include "tests/kit/window_capture.h"

#include <cstdio>
#include <cstring>

// Copies a w x h area of a device context at (x, y) into top-down words.
static std::vector<uint32_t> capture(HDC src, int x, int y, int w, int h)
{
    std::vector<uint32_t> px((size_t)w * h);
    HDC mem = CreateCompatibleDC(src);
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof bi.bmiHeader, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bmp) {
        HGDIOBJ old = SelectObject(mem, bmp);
        BitBlt(mem, 0, 0, w, h, src, x, y, SRCCOPY);
        GdiFlush();
        std::memcpy(px.data(), bits, px.size() * 4);
        SelectObject(mem, old);
        DeleteObject(bmp);
    }
    DeleteDC(mem);
    return px;
}

std::vector<uint32_t> window_client_pixels(HWND w, int* cw, int* ch)
{
    RECT rc;
    GetClientRect(w, &rc);
    *cw = rc.right, *ch = rc.bottom;
    HDC src = GetDC(w);
    std::vector<uint32_t> px = capture(src, 0, 0, *cw, *ch);
    ReleaseDC(w, src);
    return px;
}

std::vector<uint32_t> window_screen_pixels(HWND w, int* cw, int* ch)
{
    RECT rc;
    GetClientRect(w, &rc);
    POINT o = {0, 0};
    ClientToScreen(w, &o);
    *cw = rc.right, *ch = rc.bottom;
    HDC src = GetDC(nullptr);
    std::vector<uint32_t> px = capture(src, o.x, o.y, *cw, *ch);
    ReleaseDC(nullptr, src);
    return px;
}

bool write_bmp32(const char* path, const std::vector<uint32_t>& px, int w, int h)
{
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    uint8_t hd[54] = {'B', 'M'};
    auto le32 = [&hd](int at, uint32_t v) { std::memcpy(hd + at, &v, 4); };
    le32(2, 54 + (uint32_t)px.size() * 4);
    le32(10, 54);
    le32(14, 40);
    le32(18, (uint32_t)w);
    le32(22, (uint32_t)-h);
    hd[26] = 1;
    hd[28] = 32;
    const bool ok =
        std::fwrite(hd, 1, sizeof hd, f) == sizeof hd && std::fwrite(px.data(), 4, px.size(), f) == px.size();
    return std::fclose(f) == 0 && ok;
}
