// Drives a running config.exe from outside, as a user's clicks and keys
// would: posted commands and notifications, remote list-view and tab
// queries, message boxes found and answered, and screen captures.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct CfgApp {
    PROCESS_INFORMATION pi;
    HWND main;
};

// Starts <app_dir>\config.exe (working folder app_dir) and waits for its
// window. The program inherits this process's environment.
bool cfgapp_start(CfgApp* app, const std::string& app_dir);
// Exit code once the program has ended within ms, else -1.
int cfgapp_wait_exit(CfgApp* app, DWORD ms);
// Ends the program if it still runs (bounded) and closes the handles.
void cfgapp_stop(CfgApp* app);

HWND cfgapp_control(const CfgApp* app, int id);
std::string cfg_text(HWND hwnd);
std::string cfgapp_status(const CfgApp* app);
bool cfg_wait_until(const std::function<bool()>& done, DWORD ms);
// Waits until the status line reads text; returns the last text seen.
std::string cfgapp_wait_status(const CfgApp* app, const std::string& text, DWORD ms = 5000);

void cfgapp_click(const CfgApp* app, int id);
void cfgapp_select_choice(const CfgApp* app, int row, int choice);
void cfgapp_click_tab(const CfgApp* app, int tab);
void cfgapp_select_row(const CfgApp* app, int row);
std::string cfgapp_row_text(const CfgApp* app, int row, int column);
void cfgapp_key(const CfgApp* app, UINT vk);
void cfgapp_close(const CfgApp* app);

// A message box of the program that is showing, waited for up to ms.
HWND cfgapp_find_box(const CfgApp* app, DWORD ms);
std::string cfg_box_text(HWND box);
void cfg_box_answer(HWND box, int id);

// Screen pixels of the window: as read, and as a PNG file.
struct CfgPixels {
    POINT origin; // screen position of the first pixel
    int w, h;
    std::vector<uint32_t> bgr;
    // The colour at a screen position; CLR_INVALID outside the window.
    COLORREF at_screen(int x, int y) const;
};
bool cfg_capture(HWND hwnd, CfgPixels* out);
bool cfg_capture_png(HWND hwnd, const std::string& path);
