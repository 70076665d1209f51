#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <stdio.h>
#include <string.h>

#include "tools/config/config_win32.h"

static ConfigWindowState config_window_state;

static const char CONFIG_STATUS_CHANGED[] = "Changed. Click Save to keep it.";
static const char CONFIG_STATUS_VIDEO[] =
    "Video: these are also in the game's F1 menu. Changes apply the next time the game starts.";

ConfigWindowState* config_state(void) { return &config_window_state; }

HWND config_add_control(int tab, const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id,
                        DWORD ex_style)
{
    ConfigWindowState* st = config_state();
    HWND hwnd = CreateWindowExA(ex_style, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, st->main,
                                (HMENU)(INT_PTR)id, GetModuleHandleA(NULL), NULL);
    SendMessageA(hwnd, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), TRUE);
    if (tab >= 0 && st->tab_control_count[tab] < CONFIG_MAX_TAB_CONTROLS)
        st->tab_controls[tab][st->tab_control_count[tab]++] = hwnd;
    return hwnd;
}

void config_set_status(const char* text) { SetWindowTextA(config_state()->status, text); }

void config_create_controls(void)
{
    ConfigWindowState* st = config_state();
    st->tab = config_add_control(-1, WC_TABCONTROLA, "", WS_CLIPSIBLINGS | WS_TABSTOP, 10, 10, 580, 540, CONFIG_ID_TAB);
    static const char* const tab_names[3] = {"Video", "Controls", "Textures"};
    for (int i = 0; i < 3; i++) {
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = (char*)tab_names[i];
        SendMessageA(st->tab, TCM_INSERTITEMA, (WPARAM)i, (LPARAM)&item);
    }

    // Video tab.
    config_add_control(CONFIG_TAB_VIDEO, "STATIC",
                       "Video options. These are the same as the game's F1 menu, plus the window size; set them "
                       "here before you start the game.",
                       SS_LEFT, 30, 48, 540, 36, -1);
    for (int i = 0; i < CONFIG_VIDEO_ROW_COUNT; i++) {
        const VideoSettingRow* row = &CONFIG_VIDEO_ROWS[i];
        config_add_control(CONFIG_TAB_VIDEO, "STATIC", row->label, SS_LEFT, 40, 94 + 38 * i, 180, 22, -1);
        HWND combo = config_add_control(CONFIG_TAB_VIDEO, "COMBOBOX", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                                        230, 90 + 38 * i, 320, 200, CONFIG_ID_VIDEO_FIRST + i);
        for (int c = 0; c < row->choice_count; c++)
            SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)row->choice_labels[c]);
        SendMessageA(combo, CB_SETCURSEL, (WPARAM)st->settings.video_choice[i], 0);
        st->video_combo[i] = combo;
    }
    config_add_control(CONFIG_TAB_VIDEO, "STATIC",
                       "Render Scale draws the game larger: Original is the Xbox's 640x480, Medium twice that, High "
                       "three times. Upscaling sharpens the picture when it is shown larger than it is drawn. The "
                       "sprite filter smooths the characters, with its own Smoothing and Sharpen. Fullscreen starts "
                       "in a borderless full-screen window; Window size is the window's size otherwise. Stretch "
                       "image fills the window instead of keeping the 4:3 shape.",
                       SS_LEFT, 30, 436, 540, 100, -1);

    // Controls tab.
    config_create_key_controls();

    // Textures tab.
    st->texture_text = config_add_control(
        CONFIG_TAB_TEXTURES, "STATIC",
        st->texture_pack_installed
            ? "The hi-res texture pack is installed. Switch it on or off here."
            : "The hi-res texture pack is not installed. It replaces the game's menus, backgrounds and other art "
              "with sharper versions (a 635 MB download). Click the button to open its download page; after "
              "installing it, open this program again.",
        SS_LEFT, 30, 52, 540, 52, -1);
    st->hires_check = config_add_control(CONFIG_TAB_TEXTURES, "BUTTON", "Use the hi-res textures",
                                         WS_TABSTOP | BS_AUTOCHECKBOX, 40, 116, 400, 24, CONFIG_ID_HIRES_CHECK);
    st->download_button = config_add_control(CONFIG_TAB_TEXTURES, "BUTTON", "Download the texture pack...",
                                             WS_TABSTOP | BS_PUSHBUTTON, 40, 160, 220, 32, CONFIG_ID_DOWNLOAD);
    config_add_control(CONFIG_TAB_TEXTURES, "STATIC",
                       "The F1 menu in the game has the same switch, Hi-res textures, to turn the pack on or off "
                       "while you play.",
                       SS_LEFT, 30, 470, 540, 40, -1);

    st->status = config_add_control(-1, "STATIC", "", SS_LEFT, 10, 558, 580, 34, CONFIG_ID_STATUS);
    const DWORD button = WS_TABSTOP | BS_PUSHBUTTON;
    config_add_control(-1, "BUTTON", "Reset to defaults", button, 10, 596, 130, 28, CONFIG_ID_RESET);
    config_add_control(-1, "BUTTON", "Report a problem...", button, 150, 596, 140, 28, CONFIG_ID_REPORT);
    config_add_control(-1, "BUTTON", "Save", button, 444, 596, 70, 28, CONFIG_ID_SAVE);
    config_add_control(-1, "BUTTON", "Close", button, 520, 596, 70, 28, CONFIG_ID_CLOSE);

    // The tab control lies under the controls drawn on it.
    SetWindowPos(st->tab, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    config_make_page_brush();
    config_show_tab(CONFIG_TAB_VIDEO);
}

// Labels and the check box lie on the tab page, not on the window: they are
// painted with a brush made from the tab control's own drawing, so they match
// its page whatever colour or theme the system gives it.
void config_make_page_brush(void)
{
    ConfigWindowState* st = config_state();
    if (st->page_brush)
        DeleteObject(st->page_brush);
    st->page_brush = NULL;
    RECT r;
    GetClientRect(st->tab, &r);
    HDC screen = GetDC(st->tab);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
    ReleaseDC(st->tab, screen);
    if (dc && bitmap) {
        HGDIOBJ old = SelectObject(dc, bitmap);
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        SendMessageA(st->tab, WM_PRINTCLIENT, (WPARAM)dc, PRF_ERASEBKGND | PRF_CLIENT);
        SelectObject(dc, old);
        st->page_brush = CreatePatternBrush(bitmap);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (dc)
        DeleteDC(dc);
}

static int config_on_tab_page(HWND control)
{
    const ConfigWindowState* st = config_state();
    for (int t = 0; t < 3; t++)
        for (int i = 0; i < st->tab_control_count[t]; i++)
            if (st->tab_controls[t][i] == control)
                return 1;
    return 0;
}

static LRESULT config_page_colour(HWND hwnd, HDC dc, HWND control)
{
    ConfigWindowState* st = config_state();
    if (!st->page_brush || !config_on_tab_page(control))
        return DefWindowProcA(hwnd, WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)control);
    POINT at = {0, 0};
    MapWindowPoints(control, st->tab, &at, 1);
    SetBrushOrgEx(dc, -at.x, -at.y, NULL);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(IsWindowEnabled(control) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    return (LRESULT)st->page_brush;
}

void config_sync_texture_controls(void)
{
    ConfigWindowState* st = config_state();
    SendMessageA(st->hires_check, BM_SETCHECK, st->settings.hires_textures ? BST_CHECKED : BST_UNCHECKED, 0);
    EnableWindow(st->hires_check, st->texture_pack_installed);
    ShowWindow(st->download_button,
               st->current_tab == CONFIG_TAB_TEXTURES && !st->texture_pack_installed ? SW_SHOW : SW_HIDE);
}

void config_show_tab(int tab)
{
    ConfigWindowState* st = config_state();
    config_end_capture();
    st->current_tab = tab;
    for (int t = 0; t < 3; t++)
        for (int i = 0; i < st->tab_control_count[t]; i++)
            ShowWindow(st->tab_controls[t][i], t == tab ? SW_SHOW : SW_HIDE);
    switch (tab) {
    case CONFIG_TAB_VIDEO:
        config_set_status(CONFIG_STATUS_VIDEO);
        break;
    case CONFIG_TAB_CONTROLS:
        config_set_status("Controls: select an action, click Change key (or double-click it), then press the key "
                          "you want.");
        break;
    default:
        config_set_status(st->texture_pack_installed
                              ? "Textures: the hi-res pack is installed. Changes apply the next time the game starts."
                              : "Textures: the hi-res texture pack is not installed. Download it with the button, "
                                "run its installer, then open this program again.");
        config_sync_texture_controls();
        break;
    }
}

void config_reset_defaults(void)
{
    ConfigWindowState* st = config_state();
    switch (st->current_tab) {
    case CONFIG_TAB_VIDEO:
        config_video_defaults(&st->settings);
        for (int i = 0; i < CONFIG_VIDEO_ROW_COUNT; i++)
            SendMessageA(st->video_combo[i], CB_SETCURSEL, (WPARAM)st->settings.video_choice[i], 0);
        config_set_status("Default video settings restored. Click Save to keep them.");
        break;
    case CONFIG_TAB_TEXTURES:
        st->settings.hires_textures = 1;
        config_sync_texture_controls();
        config_set_status("Hi-res textures switched on. Click Save to keep it.");
        break;
    default:
        config_end_capture();
        config_keys_defaults(&st->settings);
        config_refresh_key_list();
        config_set_status("Default keys restored. Click Save to keep them.");
        break;
    }
    st->changed = 1;
}

int config_save_settings(void)
{
    ConfigWindowState* st = config_state();
    if (config_settings_write(st->settings_folder, st->settings_path, &st->settings) == CONFIG_SAVE_OK) {
        st->changed = 0;
        config_set_status("Saved. The new settings apply the next time the game starts.");
        return 1;
    }
    MessageBoxA(st->main, "The settings could not be saved.", CONFIG_WINDOW_TITLE, MB_OK | MB_ICONERROR);
    return 0;
}

static void config_command(int id, int code)
{
    ConfigWindowState* st = config_state();
    if (id >= CONFIG_ID_VIDEO_FIRST && id < CONFIG_ID_VIDEO_FIRST + CONFIG_VIDEO_ROW_COUNT) {
        if (code != CBN_SELCHANGE)
            return;
        const int row = id - CONFIG_ID_VIDEO_FIRST;
        const int choice = (int)SendMessageA(st->video_combo[row], CB_GETCURSEL, 0, 0);
        if (choice >= 0 && choice < CONFIG_VIDEO_ROWS[row].choice_count)
            st->settings.video_choice[row] = choice;
        st->changed = 1;
        config_set_status(CONFIG_STATUS_CHANGED);
        return;
    }
    if (code != BN_CLICKED)
        return;
    switch (id) {
    case CONFIG_ID_HIRES_CHECK:
        st->settings.hires_textures = SendMessageA(st->hires_check, BM_GETCHECK, 0, 0) == BST_CHECKED;
        config_sync_texture_controls();
        st->changed = 1;
        config_set_status(CONFIG_STATUS_CHANGED);
        break;
    case CONFIG_ID_DOWNLOAD:
        ShellExecuteA(st->main, "open", CONFIG_TEXTURE_PACK_PAGE, NULL, NULL, SW_SHOWNORMAL);
        config_set_status("The download page opened in your browser.");
        break;
    case CONFIG_ID_RESET:
        config_reset_defaults();
        break;
    case CONFIG_ID_SAVE:
        config_save_settings();
        break;
    case CONFIG_ID_CLOSE:
        PostMessageA(st->main, WM_CLOSE, 0, 0);
        break;
    case CONFIG_ID_REPORT:
        config_report_problem(st->main);
        break;
    case CONFIG_ID_CHANGE_KEY:
        config_begin_capture(0);
        break;
    case CONFIG_ID_CHANGE_ALT:
        config_begin_capture(1);
        break;
    case CONFIG_ID_CLEAR_KEY:
        config_clear_key();
        break;
    default:
        break;
    }
}

static LRESULT CALLBACK config_wnd_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    ConfigWindowState* st = config_state();
    switch (msg) {
    case WM_CREATE:
        st->main = hwnd;
        config_create_controls();
        return 0;
    case WM_COMMAND:
        config_command(LOWORD(wp), HIWORD(wp));
        return 0;
    case WM_CTLCOLORSTATIC:
        return config_page_colour(hwnd, (HDC)wp, (HWND)lp);
    case WM_SYSCOLORCHANGE:
    case WM_THEMECHANGED:
        config_make_page_brush();
        InvalidateRect(hwnd, NULL, TRUE);
        return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_NOTIFY: {
        const NMHDR* hdr = (const NMHDR*)lp;
        if (hdr->idFrom == CONFIG_ID_KEY_LIST && hdr->code == NM_CUSTOMDRAW)
            return config_key_list_custom_draw((NMLVCUSTOMDRAW*)lp);
        if (hdr->idFrom == CONFIG_ID_TAB && hdr->code == TCN_SELCHANGE)
            config_show_tab((int)SendMessageA(st->tab, TCM_GETCURSEL, 0, 0));
        else if (hdr->idFrom == CONFIG_ID_KEY_LIST)
            config_key_list_notify(hdr);
        return 0;
    }
    case WM_CLOSE:
        if (st->changed) {
            const int answer = MessageBoxA(hwnd, "Save your changes before closing?", CONFIG_WINDOW_TITLE,
                                           MB_YESNOCANCEL | MB_ICONQUESTION);
            if (answer == IDCANCEL)
                return 0;
            if (answer == IDYES && !config_save_settings())
                return 0;
        }
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        if (st->page_brush)
            DeleteObject(st->page_brush);
        st->page_brush = NULL;
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

int config_run(void* instance, int show_command)
{
    ConfigWindowState* st = config_state();
    const HINSTANCE inst = (HINSTANCE)instance;
    st->capture_action = -1;

    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);

    if (!config_settings_folder(st->settings_folder, sizeof(st->settings_folder)) ||
        !config_settings_path(st->settings_path, sizeof(st->settings_path)))
        st->settings_path[0] = 0;
    if (st->settings_path[0])
        config_settings_load(st->settings_path, &st->settings);
    else
        config_settings_defaults(&st->settings);

    const DWORD n = GetModuleFileNameA(NULL, st->program_folder, sizeof(st->program_folder));
    if (n == 0 || n >= sizeof(st->program_folder))
        st->program_folder[0] = 0;
    char* slash = strrchr(st->program_folder, '\\');
    if (slash)
        *slash = 0;
    else
        snprintf(st->program_folder, sizeof(st->program_folder), ".");
    st->texture_pack_installed = config_texture_pack_installed(st->program_folder);

    WNDCLASSA wc = {};
    wc.lpfnWndProc = config_wnd_proc;
    wc.hInstance = inst;
    wc.hIcon = LoadIconA(inst, MAKEINTRESOURCEA(1));
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = CONFIG_WINDOW_CLASS;
    if (!RegisterClassA(&wc))
        return 1;

    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT r = {0, 0, CONFIG_CLIENT_WIDTH, CONFIG_CLIENT_HEIGHT};
    AdjustWindowRect(&r, style, FALSE);
    HWND hwnd = CreateWindowExA(0, CONFIG_WINDOW_CLASS, CONFIG_WINDOW_TITLE, style | WS_VISIBLE, CW_USEDEFAULT,
                                CW_USEDEFAULT, r.right - r.left, r.bottom - r.top, NULL, NULL, inst, NULL);
    if (!hwnd)
        return 1;
    ShowWindow(hwnd, show_command);
    UpdateWindow(hwnd);

    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        if (st->capture_action >= 0) {
            // Every key, Tab, Enter and the arrows included, goes to the
            // capture; key releases must not reach the controls either.
            if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
                if (!(msg.lParam & (1 << 30)))
                    config_capture_key((uint32_t)msg.wParam);
                continue;
            }
            if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP)
                continue;
        } else if (IsDialogMessageA(hwnd, &msg)) {
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return (int)msg.wParam;
}
