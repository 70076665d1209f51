// The settings program's window: state and the functions its files share.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "tools/config/config.h"

#define CONFIG_MAX_TAB_CONTROLS 32

struct ConfigWindowState {
    HWND main;
    HWND tab;
    HWND key_list;
    HWND status;
    HWND video_combo[CONFIG_VIDEO_ROW_COUNT];
    HWND texture_text;
    HWND hires_check;
    HWND download_button;
    HWND tab_controls[3][CONFIG_MAX_TAB_CONTROLS]; // shown and hidden together
    int tab_control_count[3];
    int current_tab;
    int changed;
    int texture_pack_installed;
    int capture_action; // -1 when no key is being captured
    int capture_alternate;
    HBRUSH page_brush; // the tab page as drawn, for controls painted on it
    ConfigSettings settings;
    char settings_folder[MAX_PATH];
    char settings_path[MAX_PATH];
    char program_folder[MAX_PATH];
};

ConfigWindowState* config_state(void);

// Creates a child control of the main window in the default GUI font and,
// for tab >= 0, adds it to that tab's list.
HWND config_add_control(int tab, const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id,
                        DWORD ex_style = 0);
void config_set_status(const char* text);

void config_create_controls(void);
void config_show_tab(int tab);
void config_reset_defaults(void);
int config_save_settings(void);
void config_sync_texture_controls(void);
void config_make_page_brush(void);

// Controls tab.
void config_create_key_controls(void);
void config_refresh_key_list(void);
void config_refresh_key_row(int action);
void config_begin_capture(int alternate);
void config_capture_key(uint32_t vk);
void config_end_capture(void);
void config_clear_key(void);
void config_key_list_notify(const NMHDR* hdr);
// NM_CUSTOMDRAW of the key list: the selected row keeps the highlight colours
// while the list has no focus.
LRESULT config_key_list_custom_draw(NMLVCUSTOMDRAW* draw);

// "Report a problem...".
void config_report_problem(HWND main);
