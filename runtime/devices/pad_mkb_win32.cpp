#include <windows.h>

#include <cstdio>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/devices/pad_mkb.h"

MLOG_MODULE("  [MKB] ");

static volatile LONG s_thread_started;
static int s_hide_count;
static DWORD s_last_cursor_change;

static void mkb_raw_input(HRAWINPUT handle)
{
    RAWINPUT ri;
    UINT size = sizeof ri;
    if (GetRawInputData(handle, RID_INPUT, &ri, &size, sizeof(RAWINPUTHEADER)) == UINT(-1))
        return;
    if (ri.header.dwType == RIM_TYPEMOUSE) {
        const RAWMOUSE& m = ri.data.mouse;
        if (!(m.usFlags & MOUSE_MOVE_ABSOLUTE))
            mkb_mouse_motion(m.lLastX, m.lLastY);
        const USHORT f = m.usButtonFlags;
        uint32_t set = 0, clear = 0;
        if (f & RI_MOUSE_LEFT_BUTTON_DOWN)
            set |= 1;
        if (f & RI_MOUSE_LEFT_BUTTON_UP)
            clear |= 1;
        if (f & RI_MOUSE_RIGHT_BUTTON_DOWN)
            set |= 2;
        if (f & RI_MOUSE_RIGHT_BUTTON_UP)
            clear |= 2;
        if (f & RI_MOUSE_MIDDLE_BUTTON_DOWN)
            set |= 4;
        if (f & RI_MOUSE_MIDDLE_BUTTON_UP)
            clear |= 4;
        if (f & RI_MOUSE_BUTTON_4_DOWN)
            set |= 8;
        if (f & RI_MOUSE_BUTTON_4_UP)
            clear |= 8;
        if (f & RI_MOUSE_BUTTON_5_DOWN)
            set |= 16;
        if (f & RI_MOUSE_BUTTON_5_UP)
            clear |= 16;
        mkb_mouse_buttons(set, clear);
        if (f & RI_MOUSE_WHEEL)
            mkb_mouse_wheel(int32_t(SHORT(m.usButtonData)) / 120);
    } else if (ri.header.dwType == RIM_TYPEKEYBOARD) {
        const RAWKEYBOARD& k = ri.data.keyboard;
        const bool down = k.Message == WM_KEYDOWN || k.Message == WM_SYSKEYDOWN;
        mkb_key(k.VKey, down, k.Message == WM_KEYDOWN);
    }
}

static LRESULT CALLBACK mkb_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INPUT:
        mkb_raw_input(reinterpret_cast<HRAWINPUT>(lp));
        return 0;
    case WM_DESTROY:
    case WM_CLOSE:
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

static DWORD WINAPI mkb_input_thread(LPVOID)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = mkb_window_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VuraVovaraMKB";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, wc.lpszClassName, "mkb", 0, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    if (!hwnd) {
        LOG_ERROR("window creation failed (%lu)", GetLastError());
        return 0;
    }
    RAWINPUTDEVICE dev[2] = {{1, 2, RIDEV_INPUTSINK, hwnd}, {1, 6, RIDEV_INPUTSINK, hwnd}};
    if (!RegisterRawInputDevices(dev, 2, sizeof dev[0])) {
        LOG_ERROR("RegisterRawInputDevices failed (%lu)", GetLastError());
        return 0;
    }
    mkb_input_registered(1);
    const MkbOptions* o = mkb_options();
    LOG_INFO("mouse+keyboard captured (F9 releases; sens=%.2f dz=%.2f full=%ld)", o->sens, o->dz, o->full);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    mkb_input_registered(0);
    return 0;
}

void mkb_input_thread_start(void)
{
    if (InterlockedExchange(&s_thread_started, 1))
        return;
    HANDLE h = CreateThread(nullptr, 0, mkb_input_thread, nullptr, 0, nullptr);
    if (h)
        CloseHandle(h);
}

int mkb_foreground_is_ours(void)
{
    HWND fg = GetForegroundWindow();
    DWORD pid = 0;
    if (fg)
        GetWindowThreadProcessId(fg, &pid);
    return fg && pid == GetCurrentProcessId();
}

// Clip and hide are renewed at most every 500 ms; the hide count stays at 5
// or below so one release undoes it step by step.
void mkb_cursor_confine(void)
{
    const DWORD now = GetTickCount();
    if (now - s_last_cursor_change < 500 && s_hide_count > 0)
        return;
    s_last_cursor_change = now;
    RECT r;
    HWND fg = GetForegroundWindow();
    if (fg && GetWindowRect(fg, &r))
        ClipCursor(&r);
    if (s_hide_count < 5) {
        ShowCursor(FALSE);
        ++s_hide_count;
    }
}

void mkb_cursor_release(void)
{
    if (s_hide_count <= 0)
        return;
    ClipCursor(nullptr);
    ShowCursor(TRUE);
    --s_hide_count;
    s_last_cursor_change = GetTickCount();
}

int mkb_default_ini_path(char* buf, uint32_t size)
{
    char exe[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
    if (n == 0 || n >= sizeof exe || n > 247)
        return 0;
    return snprintf(buf, size, "%s\\..\\mkb.ini", exe) < int(size);
}
