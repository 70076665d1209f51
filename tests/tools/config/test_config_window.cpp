// config.exe driven from outside under the test session's display: real
// window, real controls, message boxes answered by the test.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "tests/tools/config/config_driver.h"
#include "tests/tools/config/config_test_util.h"
#include "tools/config/config.h"

static const char CFG_STATUS_VIDEO[] =
    "Video: these are also in the game's F1 menu. Changes apply the next time the game starts.";
static const char CFG_STATUS_CONTROLS[] =
    "Controls: select an action, click Change key (or double-click it), then press the key you want.";
static const char CFG_STATUS_CHANGED[] = "Changed. Click Save to keep it.";
static const char CFG_STATUS_SAVED[] = "Saved. The new settings apply the next time the game starts.";

// One test's folders: the program's own folder with a copy of config.exe,
// and a profile whose LOCALAPPDATA holds the settings file.
struct CfgWorld {
    std::string root, app, local, settings;
    CfgApp app_run = {};

    explicit CfgWorld(const char* name)
    {
        root = cfgtest_fresh_dir(name);
        app = root + "\\app";
        local = root + "\\local";
        settings = local + "\\ZephRecomp\\settings.ini";
        cfgtest_make_dirs(app);
        cfgtest_use_profile(root);
        CopyFileA((cfgtest_bin_dir() + "\\config.exe").c_str(), (app + "\\config.exe").c_str(), FALSE);
    }
    ~CfgWorld() { cfgapp_stop(&app_run); }

    void write_settings(const std::string& text)
    {
        cfgtest_make_dirs(local + "\\ZephRecomp");
        ASSERT_TRUE(cfgtest_write_file(settings, text));
    }
    bool start() { return cfgapp_start(&app_run, app); }
    int setting(const char* section, const char* key, int def = -12345) const
    {
        return (int)GetPrivateProfileIntA(section, key, def, settings.c_str());
    }
};

static RECT cfg_client_rect_of(HWND main, HWND child)
{
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(NULL, main, (POINT*)&r, 2);
    return r;
}

static void cfg_expect_rect(HWND main, HWND child, int x, int y, int w, int h)
{
    ASSERT_NE(child, (HWND)NULL);
    const RECT r = cfg_client_rect_of(main, child);
    EXPECT_EQ(r.left, x);
    EXPECT_EQ(r.top, y);
    EXPECT_EQ(r.right - r.left, w);
    // A drop-down list's closed height is its own; its given height is the list's.
    if (h > 0)
        EXPECT_EQ(r.bottom - r.top, h);
}

TEST(config_window, layout_file_values_and_screenshots)
{
    CfgWorld w("window_layout");
    w.write_settings("[display]\r\nresolution_scale=2\r\nsprite_filter=2\r\nfullscreen=0\r\nwindow_scale=3\r\n"
                     "vsync=0\r\nhires_textures=0\r\n[keys]\r\na=80\r\nstart_alt=32\r\nback=-1\r\n");
    ASSERT_TRUE(w.start());
    const CfgApp* app = &w.app_run;

    char cls[64];
    GetClassNameA(app->main, cls, sizeof(cls));
    EXPECT_STREQ(cls, "ZephConfig");
    EXPECT_EQ(cfg_text(app->main), "Zephduel 2 - Settings");
    RECT client;
    GetClientRect(app->main, &client);
    EXPECT_EQ(client.right, 600);
    EXPECT_EQ(client.bottom, 636);
    const LONG style = GetWindowLongA(app->main, GWL_STYLE);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & (WS_THICKFRAME | WS_MAXIMIZEBOX));

    cfg_expect_rect(app->main, cfgapp_control(app, 100), 10, 10, 580, 540);
    cfg_expect_rect(app->main, cfgapp_control(app, 108), 10, 558, 580, 34);
    cfg_expect_rect(app->main, cfgapp_control(app, 105), 10, 596, 130, 28);
    cfg_expect_rect(app->main, cfgapp_control(app, 330), 150, 596, 140, 28);
    cfg_expect_rect(app->main, cfgapp_control(app, 106), 444, 596, 70, 28);
    cfg_expect_rect(app->main, cfgapp_control(app, 107), 520, 596, 70, 28);
    cfg_expect_rect(app->main, cfgapp_control(app, 206), 230, 90 + 38 * 6, 320, 0);
    cfg_expect_rect(app->main, cfgapp_control(app, 101), 20, 48, 560, 440);
    cfg_expect_rect(app->main, cfgapp_control(app, 300), 40, 116, 400, 24);
    EXPECT_EQ(cfg_text(cfgapp_control(app, 105)), "Reset to defaults");
    EXPECT_EQ(cfg_text(cfgapp_control(app, 330)), "Report a problem...");
    EXPECT_EQ(cfg_text(cfgapp_control(app, 106)), "Save");
    EXPECT_EQ(cfg_text(cfgapp_control(app, 107)), "Close");
    EXPECT_EQ(cfgapp_status(app), CFG_STATUS_VIDEO);

    // The file's values, as the rows show them.
    static const char* const shown[CONFIG_VIDEO_ROW_COUNT] = {"Medium", "Off",           "OmniScale", "Off", "Off",
                                                              "Off",    "3x  1920x1440", "Off (4:3)", "Off"};
    for (int i = 0; i < CONFIG_VIDEO_ROW_COUNT; i++) {
        EXPECT_EQ(cfg_text(cfgapp_control(app, 200 + i)), shown[i]) << CONFIG_VIDEO_ROWS[i].label;
        EXPECT_TRUE(IsWindowVisible(cfgapp_control(app, 200 + i)));
    }
    EXPECT_FALSE(IsWindowVisible(cfgapp_control(app, 101)));
    const std::string art = cfgtest_artifact_dir();
    Sleep(300);
    EXPECT_TRUE(cfg_capture_png(app->main, art + "\\config_video.png"));

    cfgapp_click_tab(app, CONFIG_TAB_CONTROLS);
    EXPECT_EQ(cfgapp_wait_status(app, CFG_STATUS_CONTROLS), CFG_STATUS_CONTROLS);
    EXPECT_TRUE(IsWindowVisible(cfgapp_control(app, 101)));
    EXPECT_FALSE(IsWindowVisible(cfgapp_control(app, 200)));
    EXPECT_EQ(cfgapp_row_text(app, 8, 0), "A");
    EXPECT_EQ(cfgapp_row_text(app, 8, 1), "P");
    EXPECT_EQ(cfgapp_row_text(app, 4, 2), "Space");
    EXPECT_EQ(cfgapp_row_text(app, 5, 1), "Backspace");
    EXPECT_EQ(cfgapp_row_text(app, 16, 0), "Left stick up");
    Sleep(300);
    EXPECT_TRUE(cfg_capture_png(app->main, art + "\\config_controls.png"));

    cfgapp_click_tab(app, CONFIG_TAB_TEXTURES);
    const std::string not_installed = "Textures: the hi-res texture pack is not installed. Download it with the "
                                      "button, run its installer, then open this program again.";
    EXPECT_EQ(cfgapp_wait_status(app, not_installed), not_installed);
    EXPECT_TRUE(IsWindowVisible(cfgapp_control(app, 320)));
    EXPECT_FALSE(IsWindowEnabled(cfgapp_control(app, 300)));
    EXPECT_EQ(SendMessageA(cfgapp_control(app, 300), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    Sleep(300);
    EXPECT_TRUE(cfg_capture_png(app->main, art + "\\config_textures.png"));

    cfgapp_click_tab(app, CONFIG_TAB_VIDEO);
    EXPECT_EQ(cfgapp_wait_status(app, CFG_STATUS_VIDEO), CFG_STATUS_VIDEO);
    EXPECT_FALSE(IsWindowVisible(cfgapp_control(app, 320)));

    // Nothing changed: closing asks nothing.
    cfgapp_close(app);
    EXPECT_EQ(cfgapp_wait_exit(&w.app_run, 5000), 0);
}

// The visible labels of the main window's current tab page.
static std::vector<HWND> cfg_visible_labels(HWND main)
{
    struct Found {
        HWND main;
        std::vector<HWND> labels;
    } found = {main, {}};
    EnumChildWindows(
        main,
        [](HWND h, LPARAM lp) -> BOOL {
            auto* f = (Found*)lp;
            char cls[32];
            GetClassNameA(h, cls, sizeof(cls));
            if (lstrcmpiA(cls, "Static") == 0 && IsWindowVisible(h) && GetDlgCtrlID(h) != CONFIG_ID_STATUS)
                f->labels.push_back(h);
            return TRUE;
        },
        (LPARAM)&found);
    return found.labels;
}

// Labels, text blocks and the check box take the tab page's own colour, and
// the selected key row stays highlighted while the list has no focus.
TEST(config_window, page_colours_and_a_visible_selection)
{
    CfgWorld w("window_colours");
    ASSERT_TRUE(w.start());
    const CfgApp* app = &w.app_run;
    Sleep(300);

    // Each control's empty bottom-right corner against the page just left of it.
    auto expect_on_page = [&](const CfgPixels& px, HWND control, const char* what) {
        RECT r;
        GetWindowRect(control, &r);
        const COLORREF inside = px.at_screen(r.right - 2, r.bottom - 2);
        const COLORREF page = px.at_screen(r.left - 4, r.bottom - 2);
        ASSERT_NE(page, CLR_INVALID) << what;
        EXPECT_EQ(inside, page) << what << " " << cfg_text(control);
    };
    CfgPixels px;
    ASSERT_TRUE(cfg_capture(app->main, &px));
    const std::vector<HWND> labels = cfg_visible_labels(app->main);
    EXPECT_EQ(labels.size(), (size_t)CONFIG_VIDEO_ROW_COUNT + 2) << "the rows' labels and two text blocks";
    for (HWND label : labels)
        expect_on_page(px, label, "video label");

    cfgapp_click_tab(app, CONFIG_TAB_TEXTURES);
    ASSERT_TRUE(cfg_wait_until([&] { return IsWindowVisible(cfgapp_control(app, CONFIG_ID_HIRES_CHECK)) != 0; }, 5000));
    Sleep(300);
    ASSERT_TRUE(cfg_capture(app->main, &px));
    expect_on_page(px, cfgapp_control(app, CONFIG_ID_HIRES_CHECK), "check box");
    for (HWND label : cfg_visible_labels(app->main))
        expect_on_page(px, label, "textures label");

    cfgapp_click_tab(app, CONFIG_TAB_CONTROLS);
    EXPECT_EQ(cfgapp_wait_status(app, CFG_STATUS_CONTROLS), CFG_STATUS_CONTROLS);
    HWND list = cfgapp_control(app, CONFIG_ID_KEY_LIST);
    Sleep(300);
    ASSERT_TRUE(cfg_capture(app->main, &px));
    RECT r;
    GetWindowRect(list, &r);
    // Down the empty right end of the first row's third column: the highlight.
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    int lit = 0;
    for (int y = r.top; y < r.top + 60; y++)
        lit += px.at_screen(r.right - 40, y) == highlight;
    EXPECT_GE(lit, 8) << "the selected first row is drawn in the highlight colour";
    EXPECT_LE(lit, 24) << "and only that row";

    cfgapp_close(app);
    EXPECT_EQ(cfgapp_wait_exit(&w.app_run, 5000), 0);
}

TEST(config_window, textures_tab_with_an_installed_pack)
{
    CfgWorld w("window_textures");
    const std::string deep = w.app + "\\texture_pack\\a\\b\\c";
    cfgtest_make_dirs(deep);
    cfgtest_write_file(deep + "\\0123456789ABCDEF0123456789ABCDEF.PNG", "x");
    ASSERT_TRUE(w.start());
    const CfgApp* app = &w.app_run;
    cfgapp_click_tab(app, CONFIG_TAB_TEXTURES);
    const std::string installed =
        "Textures: the hi-res pack is installed. Changes apply the next time the game starts.";
    EXPECT_EQ(cfgapp_wait_status(app, installed), installed);
    HWND check = cfgapp_control(app, 300);
    EXPECT_TRUE(IsWindowEnabled(check));
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_FALSE(IsWindowVisible(cfgapp_control(app, 320)));

    SendMessageA(check, BM_SETCHECK, BST_UNCHECKED, 0);
    cfgapp_click(app, 300);
    EXPECT_EQ(cfgapp_wait_status(app, CFG_STATUS_CHANGED), CFG_STATUS_CHANGED);
    cfgapp_click(app, 106);
    EXPECT_EQ(cfgapp_wait_status(app, CFG_STATUS_SAVED), CFG_STATUS_SAVED);
    EXPECT_EQ(w.setting("display", "hires_textures"), 0);

    cfgapp_click(app, 105);
    const std::string reset = "Hi-res textures switched on. Click Save to keep it.";
    EXPECT_EQ(cfgapp_wait_status(app, reset), reset);
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    cfgapp_click(app, 106);
    EXPECT_EQ(cfgapp_wait_status(app, CFG_STATUS_SAVED), CFG_STATUS_SAVED);
    EXPECT_EQ(w.setting("display", "hires_textures"), 1);
    cfgapp_close(app);
    EXPECT_EQ(cfgapp_wait_exit(&w.app_run, 5000), 0);
}

TEST(config_window, changing_a_row_and_saving_writes_the_file)
{
    CfgWorld w("window_save");
    ASSERT_TRUE(w.start());
    const CfgApp* app = &w.app_run;
    EXPECT_EQ(cfg_text(cfgapp_control(app, 206)), "2x  1280x960");
    cfgapp_select_choice(app, 6, 3); // Window size: 4x
    EXPECT_EQ(cfgapp_wait_status(app, CFG_STATUS_CHANGED), CFG_STATUS_CHANGED);
    cfgapp_select_choice(app, 2, 1); // Sprite filter: xBR
    cfgapp_click(app, 106);
    EXPECT_EQ(cfgapp_wait_status(app, CFG_STATUS_SAVED), CFG_STATUS_SAVED);

    static const struct {
        const char* key;
        int value;
    } expected[] = {
        {"resolution_scale", 1}, {"upscaling", 0},      {"sprite_filter", 1},
        {"sprite_smoothing", 0}, {"sprite_sharpen", 0}, {"fullscreen", 1},
        {"window_scale", 4},     {"stretch", 0},        {"vsync", 1},
        {"hires_textures", 1},
    };
    for (const auto& e : expected)
        EXPECT_EQ(w.setting("display", e.key), e.value) << e.key;
    for (int i = 0; i < SETTINGS_ACTION_COUNT; i++) {
        const std::string alt = std::string(SETTINGS_ACTIONS[i].name) + "_alt";
        EXPECT_EQ(w.setting("keys", SETTINGS_ACTIONS[i].name), SETTINGS_ACTIONS[i].key);
        EXPECT_EQ(w.setting("keys", alt.c_str()), SETTINGS_ACTIONS[i].alt_key);
    }
    EXPECT_FALSE(cfgtest_exists(w.settings + ".new"));

    // Saved: closing asks nothing.
    cfgapp_close(app);
    EXPECT_EQ(cfgapp_wait_exit(&w.app_run, 5000), 0);
    EXPECT_EQ(cfgapp_find_box(&w.app_run, 0), (HWND)NULL);
}

TEST(config_window, closing_after_a_change_asks)
{
    static const struct {
        int answer_first;
        int answer_second;
        int saved;
    } runs[] = {
        {IDCANCEL, IDNO, 0},
        {IDYES, 0, 1},
    };
    int n = 0;
    for (const auto& r : runs) {
        CfgWorld w(n++ == 0 ? "window_close_no" : "window_close_yes");
        ASSERT_TRUE(w.start());
        const CfgApp* app = &w.app_run;
        cfgapp_select_choice(app, 8, 0); // VSync off
        EXPECT_EQ(cfgapp_wait_status(app, CFG_STATUS_CHANGED), CFG_STATUS_CHANGED);
        cfgapp_close(app);
        HWND box = cfgapp_find_box(app, 5000);
        ASSERT_NE(box, (HWND)NULL);
        EXPECT_EQ(cfg_text(box), "Zephduel 2 - Settings");
        EXPECT_EQ(cfg_box_text(box), "Save your changes before closing?");
        cfg_box_answer(box, r.answer_first);
        if (r.answer_first == IDCANCEL) {
            // The window stays.
            EXPECT_EQ(cfgapp_wait_exit(&w.app_run, 500), -1);
            EXPECT_TRUE(cfg_wait_until([&] { return cfgapp_find_box(app, 0) == NULL; }, 5000));
            EXPECT_TRUE(IsWindowVisible(app->main));
            cfgapp_close(app);
            box = cfgapp_find_box(app, 5000);
            ASSERT_NE(box, (HWND)NULL);
            cfg_box_answer(box, r.answer_second);
        }
        EXPECT_EQ(cfgapp_wait_exit(&w.app_run, 5000), 0);
        EXPECT_EQ(cfgtest_exists(w.settings), r.saved != 0);
        if (r.saved)
            EXPECT_EQ(w.setting("display", "vsync"), 0);
    }
}

TEST(config_window, read_only_file_gives_the_message)
{
    CfgWorld w("window_read_only");
    const std::string text = "[display]\r\nvsync=1\r\n";
    w.write_settings(text);
    ASSERT_TRUE(SetFileAttributesA(w.settings.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(w.start());
    const CfgApp* app = &w.app_run;
    cfgapp_select_choice(app, 8, 0);
    EXPECT_EQ(cfgapp_wait_status(app, CFG_STATUS_CHANGED), CFG_STATUS_CHANGED);
    cfgapp_click(app, 106);
    HWND box = cfgapp_find_box(app, 5000);
    ASSERT_NE(box, (HWND)NULL);
    EXPECT_EQ(cfg_text(box), "Zephduel 2 - Settings");
    EXPECT_EQ(cfg_box_text(box), "The settings could not be saved.");
    cfg_box_answer(box, IDOK);
    EXPECT_TRUE(cfg_wait_until([&] { return cfgapp_find_box(app, 0) == NULL; }, 5000));
    EXPECT_EQ(cfgapp_status(app), CFG_STATUS_CHANGED);
    std::string now;
    ASSERT_TRUE(cfgtest_read_file(w.settings, &now));
    EXPECT_EQ(now, text);
    EXPECT_FALSE(cfgtest_exists(w.settings + ".new"));

    // The change is still unsaved, so closing asks.
    cfgapp_close(app);
    box = cfgapp_find_box(app, 5000);
    ASSERT_NE(box, (HWND)NULL);
    EXPECT_EQ(cfg_box_text(box), "Save your changes before closing?");
    cfg_box_answer(box, IDNO);
    EXPECT_EQ(cfgapp_wait_exit(&w.app_run, 5000), 0);
    SetFileAttributesA(w.settings.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The list view's cell rectangle, asked in the program's own memory.
static RECT cfg_cell_rect(const CfgApp* app, int row, int column)
{
    RECT rc = {LVIR_BOUNDS, column, 0, 0};
    void* remote = VirtualAllocEx(app->pi.hProcess, NULL, sizeof(rc), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    SIZE_T io = 0;
    RECT ask = {};
    ask.top = column;
    ask.left = LVIR_BOUNDS;
    if (remote && WriteProcessMemory(app->pi.hProcess, remote, &ask, sizeof(ask), &io)) {
        DWORD_PTR result = 0;
        SendMessageTimeoutA(cfgapp_control(app, 101), LVM_GETSUBITEMRECT, (WPARAM)row, (LPARAM)remote, SMTO_ABORTIFHUNG,
                            5000, &result);
        ReadProcessMemory(app->pi.hProcess, remote, &rc, sizeof(rc), &io);
    }
    if (remote)
        VirtualFreeEx(app->pi.hProcess, remote, 0, MEM_RELEASE);
    return rc;
}

TEST(config_window, key_capture)
{
    CfgWorld w("window_keys");
    // Unreadable values read as the defaults; 0 is no key.
    w.write_settings("[keys]\r\nstart=300\r\nback=-1\r\nlthumb=0\r\nlstick_up_alt=999\r\n");
    ASSERT_TRUE(w.start());
    const CfgApp* app = &w.app_run;
    cfgapp_click_tab(app, CONFIG_TAB_CONTROLS);
    EXPECT_EQ(cfgapp_wait_status(app, CFG_STATUS_CONTROLS), CFG_STATUS_CONTROLS);
    EXPECT_EQ(cfgapp_row_text(app, 4, 1), "Enter");
    EXPECT_EQ(cfgapp_row_text(app, 5, 1), "Backspace");
    EXPECT_EQ(cfgapp_row_text(app, 6, 1), "(none)");
    char keypad8[64];
    config_key_name(104, keypad8, sizeof(keypad8));
    EXPECT_EQ(cfgapp_row_text(app, 16, 2), keypad8);

    // Z to "B" moves it away from "A".
    cfgapp_select_row(app, 9);
    cfgapp_click(app, 102);
    const std::string press_b = "Press the new key for \"B\"  (Esc cancels).";
    EXPECT_EQ(cfgapp_wait_status(app, press_b), press_b);
    cfgapp_key(app, 'Z');
    const std::string moved = "Z was moved here from \"A\".";
    EXPECT_EQ(cfgapp_wait_status(app, moved), moved);
    EXPECT_EQ(cfgapp_row_text(app, 8, 1), "(none)");
    EXPECT_EQ(cfgapp_row_text(app, 9, 1), "Z");

    // F11 is refused and the capture goes on; Esc then cancels it.
    cfgapp_select_row(app, 4);
    cfgapp_click(app, 103);
    const std::string press_start = "Press the new alternate key for \"Start\"  (Esc cancels).";
    EXPECT_EQ(cfgapp_wait_status(app, press_start), press_start);
    cfgapp_key(app, VK_F11);
    const std::string refused = "F11 is used by the game itself (F1 settings, F11 or Alt+Enter fullscreen, Esc "
                                "quit) and can't be assigned. Press another key.";
    EXPECT_EQ(cfgapp_wait_status(app, refused), refused);
    cfgapp_key(app, VK_ESCAPE);
    EXPECT_EQ(cfgapp_wait_status(app, "Cancelled."), "Cancelled.");
    EXPECT_EQ(cfgapp_row_text(app, 4, 2), "(none)");

    // A double-click in the alternate column captures the alternate key; Tab
    // can be bound while capturing.
    const RECT cell = cfg_cell_rect(app, 10, 2);
    ASSERT_GT(cell.right, cell.left);
    const LPARAM at = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    PostMessageA(cfgapp_control(app, 101), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    const std::string press_x = "Press the new alternate key for \"X\"  (Esc cancels).";
    EXPECT_EQ(cfgapp_wait_status(app, press_x), press_x);
    cfgapp_key(app, VK_TAB);
    EXPECT_TRUE(cfg_wait_until([&] { return cfgapp_row_text(app, 10, 2) != "(none)"; }, 5000));

    cfgapp_click(app, 106);
    EXPECT_EQ(cfgapp_wait_status(app, CFG_STATUS_SAVED), CFG_STATUS_SAVED);
    EXPECT_EQ(w.setting("keys", "a"), 0);
    EXPECT_EQ(w.setting("keys", "b"), 'Z');
    EXPECT_EQ(w.setting("keys", "start"), 13);
    EXPECT_EQ(w.setting("keys", "back"), 8);
    EXPECT_EQ(w.setting("keys", "lthumb"), 0);
    EXPECT_EQ(w.setting("keys", "lstick_up_alt"), 104);
    EXPECT_EQ(w.setting("keys", "x_alt"), VK_TAB);

    // Clear, then the defaults back.
    cfgapp_select_row(app, 9);
    cfgapp_click(app, 104);
    const std::string cleared = "Cleared. That action has no key until you assign one.";
    EXPECT_EQ(cfgapp_wait_status(app, cleared), cleared);
    EXPECT_EQ(cfgapp_row_text(app, 9, 1), "(none)");
    cfgapp_click(app, 105);
    const std::string reset = "Default keys restored. Click Save to keep them.";
    EXPECT_EQ(cfgapp_wait_status(app, reset), reset);
    EXPECT_EQ(cfgapp_row_text(app, 8, 1), "Z");
    EXPECT_EQ(cfgapp_row_text(app, 9, 1), "X");
    EXPECT_EQ(cfgapp_row_text(app, 6, 1), "Shift");

    cfgapp_close(app);
    HWND box = cfgapp_find_box(app, 5000);
    ASSERT_NE(box, (HWND)NULL);
    cfg_box_answer(box, IDNO);
    EXPECT_EQ(cfgapp_wait_exit(&w.app_run, 5000), 0);
}

// ---- Problem report ---------------------------------------------------------

static std::string cfg_env(const char* name)
{
    char buf[1024];
    const DWORD n = GetEnvironmentVariableA(name, buf, sizeof(buf));
    return n && n < sizeof(buf) ? std::string(buf, n) : std::string();
}

static std::string cfg_url_decode(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += (char)strtol(s.substr(i + 1, 2).c_str(), NULL, 16);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Wine opens web pages through its browser setting; pointing it at a script
// that writes down what it is given shows the address the shell received.
struct CfgBrowserRecorder {
    bool had_old = false;
    std::vector<char> old;
    std::string log;

    bool install()
    {
        const std::string script = cfg_env("ZEPH_CONFIG_BROWSER");
        log = cfg_env("ZEPH_CONFIG_URL_LOG");
        if (script.empty() || log.empty())
            return false;
        DeleteFileA(log.c_str());
        HKEY key;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\WineBrowser", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key,
                            NULL) != ERROR_SUCCESS)
            return false;
        DWORD size = 0;
        if (RegQueryValueExA(key, "Browsers", NULL, NULL, NULL, &size) == ERROR_SUCCESS) {
            old.resize(size);
            had_old = RegQueryValueExA(key, "Browsers", NULL, NULL, (BYTE*)old.data(), &size) == ERROR_SUCCESS;
        }
        const bool ok = RegSetValueExA(key, "Browsers", 0, REG_SZ, (const BYTE*)script.c_str(),
                                       (DWORD)script.size() + 1) == ERROR_SUCCESS;
        RegCloseKey(key);
        return ok;
    }
    ~CfgBrowserRecorder()
    {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\WineBrowser", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
            return;
        if (had_old)
            RegSetValueExA(key, "Browsers", 0, REG_SZ, (const BYTE*)old.data(), (DWORD)old.size());
        else
            RegDeleteValueA(key, "Browsers");
        RegCloseKey(key);
    }
    // The first address written down, waited for up to ms.
    std::string wait_url(DWORD ms)
    {
        std::string text;
        cfg_wait_until([&] { return cfgtest_read_file(log, &text) && text.find('\n') != std::string::npos; }, ms);
        const size_t nl = text.find('\n');
        return nl == std::string::npos ? text : text.substr(0, nl);
    }
};

struct CfgExplorerFind {
    HWND found;
};

static BOOL CALLBACK cfg_explorer_proc(HWND hwnd, LPARAM lp)
{
    char cls[64];
    if (GetClassNameA(hwnd, cls, sizeof(cls)) && strcmp(cls, "ExplorerWClass") == 0 && cfg_text(hwnd) == "logs") {
        ((CfgExplorerFind*)lp)->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// The file explorer window the report opened on the logs folder; closed
// again so nothing outlives the test.
static bool cfg_close_logs_explorer(DWORD ms)
{
    CfgExplorerFind f = {NULL};
    cfg_wait_until(
        [&] {
            EnumWindows(cfg_explorer_proc, (LPARAM)&f);
            return f.found != NULL;
        },
        ms);
    if (!f.found)
        return false;
    DWORD pid = 0;
    GetWindowThreadProcessId(f.found, &pid);
    PostMessageA(f.found, WM_CLOSE, 0, 0);
    if (!cfg_wait_until([&] { return !IsWindow(f.found); }, 5000)) {
        HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
        if (p) {
            TerminateProcess(p, 0);
            WaitForSingleObject(p, 5000);
            CloseHandle(p);
        }
    }
    return true;
}

TEST(config_window, problem_report_opens_the_filled_in_page)
{
    static const struct {
        bool logs;
        bool versioned;
        const char* log_named;
        const char* game;
        const char* box;
    } runs[] = {
        {true, true, "zeph-20240315-090000.log", "1.2.3", "Two windows opened:"},
        {false, false, "zeph-....log", "?",
         "There is no log yet: play until the problem happens, then click Report "
         "a problem again."},
    };
    int n = 0;
    for (const auto& r : runs) {
        CfgBrowserRecorder browser;
        ASSERT_TRUE(browser.install()) << "ZEPH_CONFIG_BROWSER and ZEPH_CONFIG_URL_LOG must name the recorder";
        CfgWorld w(n++ == 0 ? "window_report_logs" : "window_report_none");
        if (r.logs) {
            const std::string logs = w.local + "\\ZephRecomp\\logs";
            cfgtest_make_dirs(logs);
            cfgtest_write_file(logs + "\\zeph-20240101-101010.log", "older");
            cfgtest_write_file(logs + "\\zeph-20240315-090000.log", "newer");
        }
        if (r.versioned)
            CopyFileA((cfgtest_bin_dir() + "\\config_test_versioned.exe").c_str(),
                      (w.app + "\\zeph_recomp.exe").c_str(), FALSE);
        ASSERT_TRUE(w.start());
        const CfgApp* app = &w.app_run;
        cfgapp_click(app, 330);

        HWND box = cfgapp_find_box(app, 15000);
        ASSERT_NE(box, (HWND)NULL);
        EXPECT_EQ(cfg_text(box), "Zephduel 2 - Settings");
        const std::string said = cfg_box_text(box);
        EXPECT_NE(said.find(r.box), std::string::npos) << said;
        cfg_box_answer(box, IDOK);
        const std::string opened = "The logs folder and the problem report page opened.";
        EXPECT_EQ(cfgapp_wait_status(app, opened), opened);
        EXPECT_TRUE(cfgtest_exists(w.local + "\\ZephRecomp\\logs"));

        const std::string url = browser.wait_url(20000);
        const std::string head = std::string(CONFIG_NEW_PROBLEM_PAGE) + "?title=Problem%3A%20&body=";
        ASSERT_EQ(url.rfind(head, 0), 0u) << url;
        const std::string body = cfg_url_decode(url.substr(head.size()));
        const std::string expected_head =
            std::string("**What happened?**\n\n\n**What were you doing just before?** (menus, a fight, after "
                        "losing, changing settings...)\n\n\n**Log:** drag the selected file from the logs folder "
                        "that just opened (") +
            r.log_named + ") into this box.\n\n---\nGame " + r.game + " | ";
        EXPECT_EQ(body.rfind(expected_head, 0), 0u) << body;
        EXPECT_EQ(body.back(), '\n');
        EXPECT_NE(body.find(" GB\n"), std::string::npos) << body;
        // Nothing of the user's folders in what goes to the page.
        EXPECT_EQ(body.find(w.root.substr(3)), std::string::npos);
        EXPECT_EQ(body.find('\\'), std::string::npos) << body;
        EXPECT_TRUE(cfg_close_logs_explorer(15000));

        cfgapp_close(app);
        EXPECT_EQ(cfgapp_wait_exit(&w.app_run, 5000), 0);
    }
}
