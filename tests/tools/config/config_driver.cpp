#include "tests/tools/config/config_driver.h"

#include <commctrl.h>

#include <vector>

// Generous: a loaded machine can keep Wine from answering for seconds.
static const DWORD CFG_SEND_TIMEOUT = 30000;

static LRESULT cfg_send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(hwnd, msg, wp, lp, SMTO_NORMAL, CFG_SEND_TIMEOUT, &result))
        return -1;
    return (LRESULT)result;
}

struct CfgFind {
    DWORD pid;
    const char* cls;
    HWND found;
};

static BOOL CALLBACK cfg_find_proc(HWND hwnd, LPARAM lp)
{
    CfgFind* f = (CfgFind*)lp;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char cls[64];
    if (pid == f->pid && IsWindowVisible(hwnd) && GetClassNameA(hwnd, cls, sizeof(cls)) && strcmp(cls, f->cls) == 0) {
        f->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

static HWND cfg_find_window(DWORD pid, const char* cls)
{
    CfgFind f = {pid, cls, NULL};
    EnumWindows(cfg_find_proc, (LPARAM)&f);
    return f.found;
}

bool cfg_wait_until(const std::function<bool()>& done, DWORD ms)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (done())
            return true;
        if (GetTickCount() - start > ms)
            return false;
        Sleep(20);
    }
}

// The tests run the program on a desktop of their own: no other test's
// windows overlap it, and its display is the session's X display even when
// the session's default desktop came up without one. This thread moves
// there too, so window searches and screen captures see that desktop.
static const char CFG_DESKTOP[] = "zeph_config_test";

static bool cfg_use_test_desktop(void)
{
    static int state = 0;
    if (state == 0) {
        HDESK desk = CreateDesktopA(CFG_DESKTOP, NULL, NULL, 0, GENERIC_ALL, NULL);
        state = desk && SetThreadDesktop(desk) ? 1 : -1;
    }
    return state > 0;
}

bool cfgapp_start(CfgApp* app, const std::string& app_dir)
{
    memset(app, 0, sizeof(*app));
    if (!cfg_use_test_desktop())
        return false;
    std::string cmd = "\"" + app_dir + "\\config.exe\"";
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    si.lpDesktop = (char*)CFG_DESKTOP;
    if (!CreateProcessA(NULL, &cmd[0], NULL, NULL, FALSE, 0, NULL, app_dir.c_str(), &si, &app->pi))
        return false;
    WaitForInputIdle(app->pi.hProcess, 10000);
    cfg_wait_until([&] { return (app->main = cfg_find_window(app->pi.dwProcessId, "ZephConfig")) != NULL; }, 10000);
    return app->main != NULL;
}

int cfgapp_wait_exit(CfgApp* app, DWORD ms)
{
    if (!app->pi.hProcess || WaitForSingleObject(app->pi.hProcess, ms) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    GetExitCodeProcess(app->pi.hProcess, &code);
    return (int)code;
}

void cfgapp_stop(CfgApp* app)
{
    if (!app->pi.hProcess)
        return;
    if (WaitForSingleObject(app->pi.hProcess, 0) != WAIT_OBJECT_0) {
        TerminateProcess(app->pi.hProcess, 99);
        WaitForSingleObject(app->pi.hProcess, 5000);
    }
    CloseHandle(app->pi.hThread);
    CloseHandle(app->pi.hProcess);
    memset(app, 0, sizeof(*app));
}

HWND cfgapp_control(const CfgApp* app, int id) { return GetDlgItem(app->main, id); }

std::string cfg_text(HWND hwnd)
{
    char buf[4096] = "";
    const LRESULT n = cfg_send(hwnd, WM_GETTEXT, sizeof(buf), (LPARAM)buf);
    return n > 0 ? std::string(buf, (size_t)n) : std::string();
}

std::string cfgapp_status(const CfgApp* app) { return cfg_text(cfgapp_control(app, 108)); }

std::string cfgapp_wait_status(const CfgApp* app, const std::string& text, DWORD ms)
{
    std::string seen;
    cfg_wait_until([&] { return (seen = cfgapp_status(app)) == text; }, ms);
    return seen;
}

void cfgapp_click(const CfgApp* app, int id)
{
    PostMessageA(app->main, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)cfgapp_control(app, id));
}

void cfgapp_select_choice(const CfgApp* app, int row, int choice)
{
    HWND combo = cfgapp_control(app, 200 + row);
    cfg_send(combo, CB_SETCURSEL, (WPARAM)choice, 0);
    // What the drop-down tells its parent after the user picks an entry.
    PostMessageA(app->main, WM_COMMAND, MAKEWPARAM(200 + row, CBN_SELCHANGE), (LPARAM)combo);
}

// Memory in the program's process for the list-view and tab messages that
// pass pointers.
struct CfgRemote {
    HANDLE process;
    char* base;
};

static CfgRemote cfg_remote_open(const CfgApp* app)
{
    CfgRemote r = {app->pi.hProcess, NULL};
    r.base = (char*)VirtualAllocEx(r.process, NULL, 8192, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    return r;
}

static void cfg_remote_close(CfgRemote* r)
{
    if (r->base)
        VirtualFreeEx(r->process, r->base, 0, MEM_RELEASE);
}

void cfgapp_click_tab(const CfgApp* app, int tab)
{
    HWND tabs = cfgapp_control(app, 100);
    CfgRemote r = cfg_remote_open(app);
    RECT rc = {};
    SIZE_T io = 0;
    if (r.base && cfg_send(tabs, TCM_GETITEMRECT, (WPARAM)tab, (LPARAM)r.base) > 0)
        ReadProcessMemory(r.process, r.base, &rc, sizeof(rc), &io);
    cfg_remote_close(&r);
    const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    PostMessageA(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(tabs, WM_LBUTTONUP, 0, at);
}

void cfgapp_select_row(const CfgApp* app, int row)
{
    CfgRemote r = cfg_remote_open(app);
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SIZE_T io = 0;
    if (r.base && WriteProcessMemory(r.process, r.base, &item, sizeof(item), &io))
        cfg_send(cfgapp_control(app, 101), LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)r.base);
    cfg_remote_close(&r);
}

std::string cfgapp_row_text(const CfgApp* app, int row, int column)
{
    CfgRemote r = cfg_remote_open(app);
    std::string out;
    if (!r.base)
        return out;
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = r.base + 1024;
    item.cchTextMax = 256;
    SIZE_T io = 0;
    char buf[257] = "";
    if (WriteProcessMemory(r.process, r.base, &item, sizeof(item), &io) &&
        cfg_send(cfgapp_control(app, 101), LVM_GETITEMTEXTA, (WPARAM)row, (LPARAM)r.base) >= 0 &&
        ReadProcessMemory(r.process, r.base + 1024, buf, 256, &io))
        out = buf;
    cfg_remote_close(&r);
    return out;
}

void cfgapp_key(const CfgApp* app, UINT vk)
{
    const UINT scan = MapVirtualKeyA(vk, MAPVK_VK_TO_VSC);
    const bool sys = vk == VK_MENU || vk == VK_F10;
    PostMessageA(app->main, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, (LPARAM)(1 | (scan << 16)));
    PostMessageA(app->main, sys ? WM_SYSKEYUP : WM_KEYUP, vk, (LPARAM)(1 | (scan << 16) | (3u << 30)));
}

void cfgapp_close(const CfgApp* app) { PostMessageA(app->main, WM_CLOSE, 0, 0); }

HWND cfgapp_find_box(const CfgApp* app, DWORD ms)
{
    HWND box = NULL;
    cfg_wait_until([&] { return (box = cfg_find_window(app->pi.dwProcessId, "#32770")) != NULL; }, ms);
    return box;
}

static BOOL CALLBACK cfg_box_text_proc(HWND hwnd, LPARAM lp)
{
    char cls[32];
    if (GetClassNameA(hwnd, cls, sizeof(cls)) && _stricmp(cls, "Static") == 0) {
        const std::string t = cfg_text(hwnd);
        if (!t.empty())
            *(std::string*)lp += t;
    }
    return TRUE;
}

std::string cfg_box_text(HWND box)
{
    std::string text;
    EnumChildWindows(box, cfg_box_text_proc, (LPARAM)&text);
    return text;
}

void cfg_box_answer(HWND box, int id)
{
    // What the box's button sends when it is clicked.
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(box, id));
}

// ---- PNG: stored (uncompressed) deflate blocks are enough here ----------

static uint32_t cfg_crc(const uint8_t* p, size_t n, uint32_t c = 0xFFFFFFFFu)
{
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        for (int k = 0; k < 8; k++)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return c;
}

static void cfg_be32(std::vector<uint8_t>* out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out->push_back((uint8_t)(v >> s));
}

static void cfg_chunk(std::vector<uint8_t>* png, const char* type, const std::vector<uint8_t>& data)
{
    cfg_be32(png, (uint32_t)data.size());
    const size_t at = png->size();
    png->insert(png->end(), type, type + 4);
    png->insert(png->end(), data.begin(), data.end());
    cfg_be32(png, cfg_crc(&(*png)[at], png->size() - at) ^ 0xFFFFFFFFu);
}

static std::vector<uint8_t> cfg_png(int w, int h, const std::vector<uint8_t>& rows)
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    cfg_be32(&ihdr, (uint32_t)w);
    cfg_be32(&ihdr, (uint32_t)h);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0}); // 8-bit RGB
    cfg_chunk(&png, "IHDR", ihdr);
    std::vector<uint8_t> z = {0x78, 0x01};
    uint32_t a = 1, b = 0;
    for (size_t at = 0; at < rows.size();) {
        const size_t n = rows.size() - at < 65535 ? rows.size() - at : 65535;
        z.push_back(at + n == rows.size() ? 1 : 0);
        z.push_back((uint8_t)n);
        z.push_back((uint8_t)(n >> 8));
        z.push_back((uint8_t)~n);
        z.push_back((uint8_t)(~n >> 8));
        z.insert(z.end(), rows.begin() + at, rows.begin() + at + n);
        for (size_t i = 0; i < n; i++) {
            a = (a + rows[at + i]) % 65521;
            b = (b + a) % 65521;
        }
        at += n;
    }
    cfg_be32(&z, (b << 16) | a);
    cfg_chunk(&png, "IDAT", z);
    cfg_chunk(&png, "IEND", {});
    return png;
}

bool cfg_capture(HWND hwnd, CfgPixels* out)
{
    RECT rc;
    if (!GetWindowRect(hwnd, &rc))
        return false;
    // Frame and client painted before the pixels are read.
    RedrawWindow(hwnd, NULL, NULL, RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(200);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    HDC screen = GetDC(NULL);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h; // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = NULL;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
    bool ok = bmp != NULL;
    if (ok) {
        HGDIOBJ old = SelectObject(mem, bmp);
        ok = BitBlt(mem, 0, 0, w, h, screen, rc.left, rc.top, SRCCOPY | CAPTUREBLT) != 0;
        GdiFlush();
        SelectObject(mem, old);
    }
    if (ok) {
        out->origin = {rc.left, rc.top};
        out->w = w;
        out->h = h;
        out->bgr.assign((const uint32_t*)bits, (const uint32_t*)bits + (size_t)w * h);
    }
    if (bmp)
        DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(NULL, screen);
    return ok;
}

COLORREF CfgPixels::at_screen(int x, int y) const
{
    x -= origin.x;
    y -= origin.y;
    if (x < 0 || y < 0 || x >= w || y >= h)
        return CLR_INVALID;
    const uint32_t p = bgr[(size_t)y * w + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

bool cfg_capture_png(HWND hwnd, const std::string& path)
{
    CfgPixels px;
    if (!cfg_capture(hwnd, &px))
        return false;
    const int w = px.w, h = px.h;
    std::vector<uint8_t> rows;
    rows.reserve((size_t)(w * 3 + 1) * h);
    const uint8_t* p = (const uint8_t*)px.bgr.data();
    for (int y = 0; y < h; y++) {
        rows.push_back(0); // no filter
        for (int x = 0; x < w; x++, p += 4) {
            rows.push_back(p[2]);
            rows.push_back(p[1]);
            rows.push_back(p[0]);
        }
    }
    const std::vector<uint8_t> png = cfg_png(w, h, rows);
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    DWORD put = 0;
    const bool ok =
        f != INVALID_HANDLE_VALUE && WriteFile(f, png.data(), (DWORD)png.size(), &put, NULL) && put == png.size();
    if (f != INVALID_HANDLE_VALUE)
        CloseHandle(f);
    return ok;
}
