// The settings overlay's popup: a layered, click-through, never-activated
// window owned by the framebuffer window, drawn with GDI into a 32-bit
// bitmap of the framebuffer window's client size and shown with per-pixel
// alpha. Also the overlay's clock, its pause wait and the quit.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "runtime/core/core_services.h"
#include "runtime/core/log.h"
#include "runtime/core/overlay.h"

enum : uint32_t {
    OVERLAY_DIM = 0x96000000,  // black at alpha 0x96 over the picture
    OVERLAY_BORDER = 0x007AFF, // colours as COLORREF (0x00BBGGRR)
    OVERLAY_PANEL = 0x28160E,
    OVERLAY_WHITE = 0xFFFFFF,
    OVERLAY_ROW_SELECTED = 0x007AFF,
    OVERLAY_TEXT_SELECTED = 0x0E0A0A,
    OVERLAY_ROW_GREY = 0x2E221C,
    OVERLAY_TEXT_GREY = 0x72645C,
    OVERLAY_ROW = 0x4E3C34,
    OVERLAY_TEXT = 0xE1D2C8,
    OVERLAY_HELP = 0xB6A296,
    OVERLAY_WAIT_STEP_MS = 5,
};
static const wchar_t OVERLAY_CLASS[] = L"ZephOverlay";
static const wchar_t OVERLAY_FACE[] = L"Bahnschrift SemiCondensed";
static const wchar_t OVERLAY_HELP_TEXT[] =
    L"Up/Down choose, Left/Right change, Enter or A confirms. Saved automatically. Render scale, sprite filters "
    L"and hi-res textures apply when you close this. F1, Esc or B closes.";

struct OverlayWindow {
    HWND hwnd = nullptr;
    int last_w = -1, last_h = -1;
    POINT last_origin = {0, 0};
};
static OverlayWindow s_overlay_window;

uint32_t overlay_tick(void) { return GetTickCount(); }

void overlay_wait_closed(void)
{
    while (overlay_is_open()) {
        // A window closed with the title kept running leaves nobody to close
        // the overlay: the title would never go on.
        if (core_services.present_window_handle && !core_services.present_window_handle()) {
            overlay_drop();
            return;
        }
        Sleep(OVERLAY_WAIT_STEP_MS);
    }
}

void overlay_quit(void)
{
    log_flush();
    ExitProcess(0); // at once: the exit hooks would wait on the paused title
}

static HWND overlay_owner(void)
{
    return core_services.present_window_handle ? (HWND)core_services.present_window_handle() : nullptr;
}

static LRESULT CALLBACK overlay_wnd_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_NCHITTEST:
        return HTTRANSPARENT; // clicks reach the window below
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    default:
        return DefWindowProcW(w, msg, wp, lp);
    }
}

int overlay_window_ensure(void)
{
    OverlayWindow& o = s_overlay_window;
    if (o.hwnd && IsWindow(o.hwnd))
        return 1;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = overlay_wnd_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
    wc.lpszClassName = OVERLAY_CLASS;
    RegisterClassW(&wc); // registered by an earlier call: fine
    o.hwnd = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT, OVERLAY_CLASS,
                             L"", WS_POPUP, 0, 0, 1, 1, overlay_owner(), nullptr, wc.hInstance, nullptr);
    o.last_w = o.last_h = -1;
    return o.hwnd ? 1 : 0;
}

void overlay_window_hide(void)
{
    if (s_overlay_window.hwnd && IsWindow(s_overlay_window.hwnd))
        ShowWindow(s_overlay_window.hwnd, SW_HIDE);
}

// ---- Drawing -------------------------------------------------------------------

struct OverlayCanvas {
    HDC dc;
    uint32_t* px;
    int w, h;
};

static void overlay_fill(const OverlayCanvas& c, int x0, int y0, int x1, int y1, COLORREF colour)
{
    HBRUSH b = CreateSolidBrush(colour);
    const RECT r = {x0, y0, x1, y1};
    FillRect(c.dc, &r, b);
    DeleteObject(b);
}

static void overlay_text(const OverlayCanvas& c, const wchar_t* face, int height, int weight, COLORREF colour, RECT r,
                         const wchar_t* text, UINT format)
{
    HFONT f = CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, face);
    HGDIOBJ old = SelectObject(c.dc, f);
    SetTextColor(c.dc, colour);
    DrawTextW(c.dc, text, -1, &r, format | DT_NOPREFIX);
    SelectObject(c.dc, old);
    DeleteObject(f);
}

static void overlay_box(const OverlayCanvas& c, int x, int y, int b, int d, int border)
{
    overlay_fill(c, x, y, x + b, y + d, OVERLAY_BORDER);
    overlay_fill(c, x + border, y + border, x + b - border, y + d - border, OVERLAY_PANEL);
}

// GDI leaves alpha 0 where it draws: the box is made opaque afterwards.
static void overlay_opaque(const OverlayCanvas& c, int x, int y, int b, int d)
{
    const int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    const int x1 = x + b > c.w ? c.w : x + b, y1 = y + d > c.h ? c.h : y + d;
    for (int yy = y0; yy < y1; yy++)
        for (int xx = x0; xx < x1; xx++)
            c.px[(size_t)yy * c.w + xx] |= 0xFF000000u;
}

static void overlay_draw_menu(const OverlayCanvas& c)
{
    const int W = c.w, H = c.h;
    int row = 7 * H / 100 > 22 ? 7 * H / 100 : 22;
    int b = 17 * row;
    if (95 * W / 100 < 17 * row) {
        row = 95 * W / 1700;
        b = 95 * W / 100;
    }
    const int d = H < 14 * row + 3 * row / 10 ? H : 14 * row + 3 * row / 10;
    const int x = (W - b) / 2, y = (H - d) / 2;
    overlay_box(c, x, y, b, d, d / 40 + 2);
    overlay_text(c, L"Impact", 80 * row / 100, FW_BOLD, OVERLAY_WHITE, RECT{x, y + row / 4, x + b, y + 13 * row / 10},
                 L"SETTINGS", DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    const OverlayView v = overlay_view();
    for (int i = 0; i < OVERLAY_ITEM_COUNT; i++) {
        const OverlayRow r = overlay_row(i);
        const int top = y + 14 * row / 10 + i * row, bottom = top + 82 * row / 100;
        const int left = x + row / 3, right = x + b - row / 3;
        COLORREF fill = OVERLAY_ROW, ink = OVERLAY_TEXT;
        if (i == v.item)
            fill = OVERLAY_ROW_SELECTED, ink = OVERLAY_TEXT_SELECTED;
        else if (!r.available)
            fill = OVERLAY_ROW_GREY, ink = OVERLAY_TEXT_GREY;
        overlay_fill(c, left, top, right, bottom, fill);
        wchar_t text[80];
        std::swprintf(text, 80, L"%hs", r.label);
        const UINT one_line = DT_VCENTER | DT_SINGLELINE;
        overlay_text(c, OVERLAY_FACE, 56 * row / 100, FW_NORMAL, ink, RECT{left + row / 3, top, right, bottom}, text,
                     DT_LEFT | one_line);
        text[0] = 0;
        if (r.values)
            std::swprintf(text, 80, L"<  %hs  >", r.value_text);
        else if (r.value_text[0])
            std::swprintf(text, 80, L"%hs", r.value_text);
        if (text[0])
            overlay_text(c, OVERLAY_FACE, 56 * row / 100, FW_NORMAL, ink, RECT{left, top, right - row / 3, bottom},
                         text, DT_RIGHT | one_line);
    }
    const int help_top = y + 14 * row / 10 + 11 * row + row / 6;
    overlay_text(c, OVERLAY_FACE, 38 * row / 100, FW_NORMAL, OVERLAY_HELP,
                 RECT{x + row / 2, help_top, x + b - row / 2, y + d - row / 8}, OVERLAY_HELP_TEXT,
                 DT_CENTER | DT_WORDBREAK);
    overlay_opaque(c, x, y, b, d);
}

static void overlay_draw_confirm(const OverlayCanvas& c)
{
    const int W = c.w, H = c.h;
    const int b = 9 * W / 10 < 4 * H / 5 ? 9 * W / 10 : 4 * H / 5;
    const int h = 9 * b / 20;
    const int x = (W - b) / 2, y = (H - h) / 2, centre = x + b / 2;
    overlay_box(c, x, y, b, h, h / 40 + 2);
    overlay_text(c, OVERLAY_FACE, 17 * h / 100, FW_MEDIUM, OVERLAY_WHITE,
                 RECT{x, y + 12 * h / 100, x + b, y + 50 * h / 100}, L"Do you want to quit?",
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    const int yes = overlay_view().quit_choice;
    const int top = y + 58 * h / 100, bottom = top + 28 * h / 100, bw = 3 * b / 10;
    const RECT no_rect = {centre - b / 25 - bw, top, centre - b / 25, bottom};
    const RECT yes_rect = {centre + b / 25, top, centre + b / 25 + bw, bottom};
    overlay_fill(c, no_rect.left, top, no_rect.right, bottom, yes ? OVERLAY_ROW : OVERLAY_ROW_SELECTED);
    overlay_fill(c, yes_rect.left, top, yes_rect.right, bottom, yes ? OVERLAY_ROW_SELECTED : OVERLAY_ROW);
    const UINT centred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    overlay_text(c, OVERLAY_FACE, 15 * h / 100, FW_MEDIUM, yes ? OVERLAY_TEXT : OVERLAY_TEXT_SELECTED, no_rect, L"NO",
                 centred);
    overlay_text(c, OVERLAY_FACE, 15 * h / 100, FW_MEDIUM, yes ? OVERLAY_TEXT_SELECTED : OVERLAY_TEXT, yes_rect, L"YES",
                 centred);
    overlay_opaque(c, x, y, b, h);
}

// Draws into a fresh bitmap of the client size and hands it to the layered
// window at the client area's screen position.
static void overlay_paint(HWND owner)
{
    OverlayWindow& o = s_overlay_window;
    RECT rc;
    if (!owner || IsIconic(owner) || !GetClientRect(owner, &rc))
        return;
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (w <= 0 || h <= 0)
        return;
    POINT origin = {0, 0};
    ClientToScreen(owner, &origin);
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof bi.bmiHeader, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bmp && bits) {
        HGDIOBJ old = SelectObject(dc, bmp);
        const OverlayCanvas c = {dc, (uint32_t*)bits, w, h};
        for (size_t i = 0; i < (size_t)w * h; i++)
            c.px[i] = OVERLAY_DIM;
        SetBkMode(dc, TRANSPARENT);
        if (overlay_view().mode == OVERLAY_MODE_MENU)
            overlay_draw_menu(c);
        else
            overlay_draw_confirm(c);
        GdiFlush();
        SIZE size = {w, h};
        POINT from = {0, 0};
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        UpdateLayeredWindow(o.hwnd, screen, &origin, &size, dc, &from, 0, &blend, ULW_ALPHA);
        SelectObject(dc, old);
        o.last_w = w, o.last_h = h, o.last_origin = origin;
    }
    if (bmp)
        DeleteObject(bmp);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

void overlay_window_draw(void)
{
    OverlayWindow& o = s_overlay_window;
    if (!o.hwnd || !IsWindow(o.hwnd))
        return;
    overlay_paint(overlay_owner());
    ShowWindow(o.hwnd, SW_SHOWNOACTIVATE);
}

void overlay_window_follow(void)
{
    OverlayWindow& o = s_overlay_window;
    HWND owner = overlay_owner();
    if (!owner || IsIconic(owner) || !o.hwnd || !IsWindow(o.hwnd))
        return;
    if (!IsWindowVisible(o.hwnd)) {
        ShowWindow(o.hwnd, SW_SHOWNOACTIVATE);
        SetWindowPos(o.hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        overlay_paint(owner);
        return;
    }
    RECT rc;
    POINT origin = {0, 0};
    if (!GetClientRect(owner, &rc) || !ClientToScreen(owner, &origin))
        return;
    if (rc.right - rc.left != o.last_w || rc.bottom - rc.top != o.last_h || origin.x != o.last_origin.x ||
        origin.y != o.last_origin.y)
        overlay_paint(owner);
}

void* overlay_window_for_test(void) { return s_overlay_window.hwnd; }

// Windows end with the thread that made them; one made on this thread is
// destroyed here.
void overlay_window_forget(void)
{
    OverlayWindow& o = s_overlay_window;
    if (o.hwnd && IsWindow(o.hwnd))
        DestroyWindow(o.hwnd);
    o = OverlayWindow{};
}
