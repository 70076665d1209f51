// The framebuffer window: its thread, message loop, paint (through the
// Direct3D 11 presenter when it is up, else GDI), full screen, caption and
// frame dumps, and the window procedure that feeds the keyboard model and
// ends the process when the window is closed.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/gpu/present.h"
#include "runtime/gpu/present_d3d11.h"
#include "runtime/kernel/hal/kernel_hal.h"

MLOG_MODULE("  [FBWIN] ");
MLOG_MODULE_NAMED(mlog_key, "  [KEY] ");

enum : uint32_t {
    FBWIN_CAPTION_MS = 1000,
    FBWIN_IDLE_MS = 16,
    FBWIN_DUMP_DEFAULT_ITERATION = 600,
    FBWIN_KEY_TRACE_MAX = 40,
    FBWIN_CAPTION_MAX = 128,
    FBWIN_PATH_MAX = 520,
};
static const wchar_t FBWIN_CLASS[] = L"VuraVovaraFramebuffer";

static std::atomic<int> fbwin_running{0};
static std::atomic<HWND> fbwin_hwnd{nullptr};
static std::atomic<int> fbwin_fullscreen{0};
static HDC fbwin_dc;
static uint32_t* fbwin_display;
static int fbwin_last_w = -1, fbwin_last_h = -1;
static RECT fbwin_saved_rect;
static LONG_PTR fbwin_saved_style;
static uint32_t fbwin_keys_traced;
static bool fbwin_destroying; // the thread ends the window itself

int present_running(void) { return fbwin_running.load(std::memory_order_acquire); }
void* present_window_handle(void) { return fbwin_hwnd.load(std::memory_order_acquire); }
int present_is_fullscreen(void) { return fbwin_fullscreen.load(std::memory_order_acquire); }

void present_window_info(long* width, long* height, int* refresh_hz)
{
    *width = *height = 0;
    *refresh_hz = 0;
    HWND w = fbwin_hwnd.load(std::memory_order_acquire);
    RECT rc;
    if (!w || !GetClientRect(w, &rc))
        return;
    *width = rc.right - rc.left;
    *height = rc.bottom - rc.top;
    MONITORINFOEXW mi = {};
    mi.cbSize = sizeof mi;
    DEVMODEW dm = {};
    dm.dmSize = sizeof dm;
    if (GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &mi) &&
        EnumDisplaySettingsW(mi.szDevice, ENUM_CURRENT_SETTINGS, &dm) && dm.dmDisplayFrequency > 1)
        *refresh_hz = (int)dm.dmDisplayFrequency; // 0 and 1 mean the hardware's default
}

// ---- Full screen --------------------------------------------------------------

static void fbwin_fullscreen_switch(HWND w)
{
    if (!fbwin_fullscreen.load()) {
        MONITORINFO mi = {};
        mi.cbSize = sizeof mi;
        HMONITOR mon = MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST);
        if (!mon || !GetMonitorInfoW(mon, &mi))
            return;
        GetWindowRect(w, &fbwin_saved_rect);
        fbwin_saved_style = GetWindowLongPtrW(w, GWL_STYLE);
        SetWindowLongPtrW(w, GWL_STYLE, (fbwin_saved_style & ~(LONG_PTR)WS_OVERLAPPEDWINDOW) | WS_POPUP);
        const RECT& m = mi.rcMonitor;
        SetWindowPos(w, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top, SWP_SHOWWINDOW | SWP_FRAMECHANGED);
        fbwin_fullscreen.store(1);
    } else {
        SetWindowLongPtrW(w, GWL_STYLE, fbwin_saved_style);
        const RECT& r = fbwin_saved_rect;
        SetWindowPos(w, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_SHOWWINDOW | SWP_FRAMECHANGED | SWP_NOZORDER);
        fbwin_fullscreen.store(0);
    }
    fbwin_last_w = fbwin_last_h = -1; // repaint the bars
}

static void fbwin_toggle_and_tell(HWND w)
{
    fbwin_fullscreen_switch(w);
    const PresentHooks* h = present_hooks();
    if (h->fullscreen_changed)
        h->fullscreen_changed(fbwin_fullscreen.load());
}

void present_toggle_fullscreen(void)
{
    HWND w = fbwin_hwnd.load();
    if (w)
        fbwin_toggle_and_tell(w);
}

// ---- Window procedure -----------------------------------------------------------

static void fbwin_key_set(uint32_t vk, LPARAM lp, int down)
{
    const PresentHooks* h = present_hooks();
    if (!h->key_state_set)
        return;
    h->key_state_set(vk, down);
    if (h->key_sided_vk) {
        const uint32_t side = h->key_sided_vk(vk, (uint64_t)lp);
        if (side && side != vk)
            h->key_state_set(side, down);
    }
    if (!down && vk == VK_SHIFT) {
        h->key_state_set(VK_LSHIFT, 0);
        h->key_state_set(VK_RSHIFT, 0);
    }
}

static bool fbwin_any_button_held(void)
{
    return (GetKeyState(VK_LBUTTON) | GetKeyState(VK_RBUTTON) | GetKeyState(VK_MBUTTON) | GetKeyState(VK_XBUTTON1) |
            GetKeyState(VK_XBUTTON2)) < 0;
}

static LRESULT CALLBACK fbwin_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    const PresentHooks* h = present_hooks();
    const bool key_down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
    const bool key_up = msg == WM_KEYUP || msg == WM_SYSKEYUP;
    if ((key_down || key_up) && h->key_callback && h->key_callback((uint32_t)wp, (uint32_t)lp, key_down ? 1 : 0))
        return 0;
    switch (msg) {
    case WM_CLOSE:
    case WM_DESTROY:
        if (fbwin_destroying)
            break;
        fbwin_running.store(0);
        if (switch_flag(SW_CLOSE_KEEPS_RUNNING))
            return 0; // the loop ends and destroys the window; the title runs on
        LOG_INFO("window closed: exiting");
        kernel_exit_hooks_run("window");
        std::fflush(stdout);
        std::fflush(stderr);
        ExitProcess(0);
    case WM_KILLFOCUS:
        if (h->keys_clear_all)
            h->keys_clear_all();
        break;
    case WM_SETCURSOR:
        if (fbwin_fullscreen.load() && LOWORD(lp) == HTCLIENT) {
            SetCursor(nullptr);
            return TRUE;
        }
        break;
    default:
        break;
    }
    if (key_down) {
        const bool repeat = (lp >> 30) & 1;
        const bool alt_enter = wp == VK_RETURN && ((lp >> 29) & 1); // Alt held
        if ((wp == VK_F11 && !repeat) || (alt_enter && !repeat)) {
            fbwin_toggle_and_tell(w);
            return 0;
        }
        if (alt_enter || wp == VK_F11)
            return 0; // a held toggle switches once and is no key for the title
        fbwin_key_set((uint32_t)wp, lp, 1);
        if (switch_flag(SW_KEY_TRACE) && fbwin_keys_traced < FBWIN_KEY_TRACE_MAX) {
            ++fbwin_keys_traced;
            MLOG(mlog_key, MLOG_INFO, "down vk=0x%02X", (unsigned)wp);
        }
        return msg == WM_SYSKEYDOWN ? DefWindowProcW(w, msg, wp, lp) : 0; // Alt+F4 still closes
    }
    if (key_up) {
        fbwin_key_set((uint32_t)wp, lp, 0);
        return msg == WM_SYSKEYUP ? DefWindowProcW(w, msg, wp, lp) : 0;
    }
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP: {
        int down = 0;
        const uint32_t vk = h->key_mouse_button_vk ? h->key_mouse_button_vk(msg, (uint64_t)wp, &down) : 0;
        if (vk && h->key_state_set)
            h->key_state_set(vk, down);
        if (down)
            SetCapture(w);
        else if (!fbwin_any_button_held())
            ReleaseCapture();
        return msg == WM_XBUTTONDOWN || msg == WM_XBUTTONUP ? TRUE : 0;
    }
    default:
        return DefWindowProcW(w, msg, wp, lp);
    }
}

// ---- Paint, caption, dumps ---------------------------------------------------------

void present_gdi_paint(void* dc, int32_t cw, int32_t ch, const uint32_t* frame, int repaint)
{
    HDC hdc = (HDC)dc;
    if (cw <= 0 || ch <= 0)
        return;
    if (repaint) {
        const RECT rc = {0, 0, cw, ch};
        FillRect(hdc, &rc, (HBRUSH)GetStockObject(BLACK_BRUSH));
    }
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = PRESENT_W;
    bi.bmiHeader.biHeight = -(LONG)PRESENT_H; // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    const PresentRect r = present_letterbox(cw, ch);
    SetStretchBltMode(hdc, HALFTONE);
    SetBrushOrgEx(hdc, 0, 0, nullptr);
    StretchDIBits(hdc, r.x, r.y, r.w, r.h, 0, 0, PRESENT_W, PRESENT_H, frame, &bi, DIB_RGB_COLORS, SRCCOPY);
}

// 1 when the frame was presented with vsync (the loop then does not sleep).
static int fbwin_paint(HWND w)
{
    if (present_d3d_active())
        return present_d3d_frame(fbwin_display);
    RECT rc;
    GetClientRect(w, &rc);
    const int cw = rc.right - rc.left, ch = rc.bottom - rc.top;
    if (cw <= 0 || ch <= 0)
        return 0;
    const bool changed = cw != fbwin_last_w || ch != fbwin_last_h;
    fbwin_last_w = cw, fbwin_last_h = ch;
    present_gdi_paint(fbwin_dc, cw, ch, fbwin_display, changed);
    return 0;
}

struct FbwinCaption {
    DWORD tick;
    uint32_t frames;
    bool first;
};

static void fbwin_caption(HWND w, FbwinCaption* c)
{
    const DWORD now = GetTickCount();
    if (!c->first && now - c->tick < FBWIN_CAPTION_MS)
        return;
    wchar_t text[FBWIN_CAPTION_MAX];
    char plain[FBWIN_CAPTION_MAX];
    const uint32_t frames = present_frames_flipped();
    if (switch_text(SW_FB_PLAIN_TITLE, plain, sizeof plain)) {
        std::swprintf(text, FBWIN_CAPTION_MAX, L"%hs", plain);
    } else {
        const double fps = c->first || now == c->tick ? 0.0 : (frames - c->frames) * 1000.0 / (now - c->tick);
        std::swprintf(text, FBWIN_CAPTION_MAX, L"%ls | FPS: %.1f | draws: %ld", present_base_title(), fps,
                      (long)present_last_draws());
    }
    SetWindowTextW(w, text);
    c->tick = now, c->frames = frames, c->first = false;
}

static void fbwin_dump(uint32_t iteration)
{
    char path[FBWIN_PATH_MAX];
    if (!switch_text(SW_FB_DUMP, path, sizeof path) || !path[0])
        return;
    const int64_t every = switch_int(SW_FB_WINDOW_DUMP_EVERY);
    const bool due = every < 1 ? iteration == FBWIN_DUMP_DEFAULT_ITERATION : iteration % (uint64_t)every == 0;
    const guest_addr a = present_display_address();
    if (!due || !a)
        return;
    if (present_write_bmp(path, fbwin_display))
        LOG_INFO("wrote %s (%ux%u from 0x%08X)", path, PRESENT_W, PRESENT_H, a);
}

// ---- Thread ---------------------------------------------------------------------------

static bool fbwin_fullscreen_asked(void)
{
    char v[8];
    return switch_text(SW_FULLSCREEN, v, sizeof v) && v[0] && v[0] != '0';
}

static HWND fbwin_create(void)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = fbwin_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
    wc.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
    wc.lpszClassName = FBWIN_CLASS;
    RegisterClassW(&wc); // already registered by an earlier window: fine
    char text[16];
    const uint32_t asked = present_scale_from_text(switch_text(SW_WINDOW_SCALE, text, sizeof text) ? text : nullptr);
    RECT work = {0, 0, 1920, 1080};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        work = RECT{0, 0, 1920, 1080};
    RECT frame = {0, 0, 0, 0};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    const int32_t extra_w = frame.right - frame.left, extra_h = frame.bottom - frame.top;
    const int32_t work_w = work.right - work.left, work_h = work.bottom - work.top;
    const uint32_t n = present_fit_scale(asked, extra_w, extra_h, work_w, work_h);
    const int32_t ww = (int32_t)(PRESENT_W * n) + extra_w, wh = (int32_t)(PRESENT_H * n) + extra_h;
    return CreateWindowExW(0, FBWIN_CLASS, L"Vura Vovara - Framebuffer", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                           work.left + (work_w - ww) / 2, work.top + (work_h - wh) / 2, ww, wh, nullptr, nullptr,
                           wc.hInstance, nullptr);
}

static DWORD WINAPI fbwin_thread(LPVOID)
{
    HWND w = fbwin_create();
    if (!w) {
        fbwin_running.store(0);
        return 0;
    }
    fbwin_dc = GetDC(w);
    fbwin_hwnd.store(w);
    if (fbwin_fullscreen_asked())
        fbwin_fullscreen_switch(w);
    fbwin_display = new (std::nothrow) uint32_t[PRESENT_FRAME_BYTES / 4]();
    const bool forced_address = switch_set(SW_FB_VA);
    LOG_INFO("framebuffer window open (%ux%u)", PRESENT_W, PRESENT_H);
    if (present_d3d_enabled())
        present_d3d_init(w, PRESENT_W, PRESENT_H); // on failure the window stays on GDI
    FbwinCaption caption = {0, 0, true};
    uint32_t iteration = 0;
    while (fbwin_running.load(std::memory_order_acquire)) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        const PresentHooks* h = present_hooks();
        if (h->iteration_callback)
            h->iteration_callback();
        const uint32_t* slot = forced_address ? nullptr : present_published_slot();
        int vsynced = 0;
        if (fbwin_display) {
            const guest_addr a = present_display_address();
            const uint32_t p = present_display_pitch();
            if (slot) {
                std::memcpy(fbwin_display, slot, PRESENT_FRAME_BYTES);
                vsynced = fbwin_paint(w);
            } else if (a && p) {
                present_fill_frame(fbwin_display, a, p, present_row_multiplier());
                vsynced = fbwin_paint(w);
            }
            fbwin_dump(++iteration);
        }
        fbwin_caption(w, &caption);
        if (!vsynced)
            Sleep(present_d3d_active() ? present_idle_ms() : FBWIN_IDLE_MS);
    }
    present_d3d_release();
    fbwin_hwnd.store(nullptr);
    ReleaseDC(w, fbwin_dc);
    fbwin_dc = nullptr;
    fbwin_destroying = true;
    DestroyWindow(w);
    fbwin_destroying = false;
    delete[] fbwin_display;
    fbwin_display = nullptr;
    return 0;
}

static HANDLE fbwin_thread_handle;

void present_window_start(void)
{
    if (!switch_flag(SW_FB_WINDOW))
        return;
    int expected = 0;
    if (!fbwin_running.compare_exchange_strong(expected, 1))
        return;
    fbwin_thread_handle = CreateThread(nullptr, 0, fbwin_thread, nullptr, 0, nullptr);
    if (!fbwin_thread_handle)
        fbwin_running.store(0);
}

// Tests: closes the window and waits for its thread.
void present_window_reset_for_test(void)
{
    fbwin_running.store(0);
    if (fbwin_thread_handle) {
        WaitForSingleObject(fbwin_thread_handle, 5000);
        CloseHandle(fbwin_thread_handle);
        fbwin_thread_handle = nullptr;
    }
    fbwin_fullscreen.store(0);
    fbwin_keys_traced = 0;
    fbwin_last_w = fbwin_last_h = -1;
}
