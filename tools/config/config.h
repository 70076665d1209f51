// The settings program: edits settings.ini outside the game. Logic that needs
// no window lives in the plain files; the window, the file and the shell in
// the *_win32.cpp files.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common/settings/settings_schema.h"

#define CONFIG_WINDOW_CLASS  "ZephConfig"
#define CONFIG_WINDOW_TITLE  "Zephduel 2 - Settings"
#define CONFIG_CLIENT_WIDTH  600
#define CONFIG_CLIENT_HEIGHT 636

// Control identifiers.
#define CONFIG_ID_TAB         100
#define CONFIG_ID_KEY_LIST    101
#define CONFIG_ID_CHANGE_KEY  102
#define CONFIG_ID_CHANGE_ALT  103
#define CONFIG_ID_CLEAR_KEY   104
#define CONFIG_ID_RESET       105
#define CONFIG_ID_SAVE        106
#define CONFIG_ID_CLOSE       107
#define CONFIG_ID_STATUS      108
#define CONFIG_ID_VIDEO_FIRST 200
#define CONFIG_ID_HIRES_CHECK 300
#define CONFIG_ID_DOWNLOAD    320
#define CONFIG_ID_REPORT      330

enum ConfigTab {
    CONFIG_TAB_VIDEO = 0,
    CONFIG_TAB_CONTROLS = 1,
    CONFIG_TAB_TEXTURES = 2
};

// ---- Video options --------------------------------------------------------

#define CONFIG_VIDEO_ROW_COUNT   9
#define CONFIG_VIDEO_MAX_CHOICES 4
// Default of the integer read: "no value stored".
#define CONFIG_VIDEO_UNSET       (-1000)

struct VideoSettingRow {
    const char* label;
    const char* key; // under [display]
    int choice_count;
    const char* choice_labels[CONFIG_VIDEO_MAX_CHOICES];
    int choice_values[CONFIG_VIDEO_MAX_CHOICES];
    int default_choice;
};

extern const VideoSettingRow CONFIG_VIDEO_ROWS[CONFIG_VIDEO_ROW_COUNT];

// The choice a stored value selects: the row's default for CONFIG_VIDEO_UNSET,
// else the choice nearest to it (the first of equally near ones).
int config_video_choice(const VideoSettingRow* row, int stored);

// Everything the program edits.
struct ConfigSettings {
    int video_choice[CONFIG_VIDEO_ROW_COUNT];
    int hires_textures;                      // 0 or 1
    uint32_t keys[SETTINGS_ACTION_COUNT][2]; // [action][0 key, 1 alternate]
};

void config_settings_defaults(ConfigSettings* s);
void config_video_defaults(ConfigSettings* s);
void config_keys_defaults(ConfigSettings* s);

// %LOCALAPPDATA%\ZephRecomp ("." for a missing variable) and the file in it.
// Return 0 when the path does not fit.
int config_settings_folder(char* out, size_t size);
int config_settings_path(char* out, size_t size);

// Reads every value; missing or unreadable ones give the defaults.
void config_settings_load(const char* path, ConfigSettings* s);

enum ConfigSaveStatus {
    CONFIG_SAVE_OK = 0,
    CONFIG_SAVE_NO_FOLDER,    // the folder could not be created
    CONFIG_SAVE_READ_ONLY,    // the settings file is marked read-only
    CONFIG_SAVE_READ_FAILED,  // the current file could not be read
    CONFIG_SAVE_WRITE_FAILED, // writing the new copy failed
    CONFIG_SAVE_REPLACE_FAILED,
};

// Writes all values into a new copy beside the file and replaces the file
// with it in one step: the file holds either the old or the new settings.
ConfigSaveStatus config_settings_write(const char* folder, const char* path, const ConfigSettings* s);

// ---- Texture pack -----------------------------------------------------------

// A pack file: longer than 20 characters and ending in ".dds" or ".png", in
// any case.
int config_is_texture_file_name(const char* name);
// 1 when folder or one of its subfolders down to `depth` levels holds a pack
// file; names beginning with "." are skipped.
int config_find_texture_files(const char* folder, int depth);
// The pack beside the program, else under %LOCALAPPDATA%\ZephRecomp.
int config_texture_pack_installed(const char* program_folder);

// ---- Key bindings ---------------------------------------------------------

// Name shown for a virtual-key code.
void config_key_name(uint32_t vk, char* out, size_t size);

enum ConfigCaptureResult {
    CONFIG_CAPTURE_CANCELLED = 0, // Esc: capture ends, nothing changed
    CONFIG_CAPTURE_REFUSED,       // a key the game keeps: capture goes on
    CONFIG_CAPTURE_BOUND,         // the slot took the key: capture ends
};

// Binds vk to keys[action][alternate], taking it away from every other slot
// that has it. Sets the status text and, per action, bit i of *changed_rows
// when row i changed.
ConfigCaptureResult config_keys_assign(uint32_t keys[][2], int action, int alternate, uint32_t vk, char* status,
                                       size_t status_size, uint32_t* changed_rows);

// ---- Problem report -------------------------------------------------------

struct ConfigSystemInfo {
    char game_version[32];
    char product[65];
    char display_version[17];
    char build[17];
    char processor[97];
    char adapter[129];
    unsigned long long memory_gb;
};

#define CONFIG_REPORT_BODY_MAX 2048
#define CONFIG_REPORT_URL_MAX  8192
#define CONFIG_NO_LOG_NAME     "zeph-....log"

// "Windows 10" becomes "Windows 11" for builds above 21999.
void config_fix_windows_name(char* product, const char* build);
// The body for the newest log's file name (NULL when there is none).
void config_report_body(const ConfigSystemInfo* info, const char* log_name, char* out, size_t size);
// Letters, digits and "-_.~" stay; every other byte becomes %XX. Writes at
// most until fewer than four characters of room remain. Returns the length.
size_t config_percent_encode(const char* in, char* out, size_t size);
// The new-problem page with title and body filled in.
void config_report_url(const char* page, const char* body, char* out, size_t size);

// The greatest "zeph-*.log" name in folder; 0 when there is none.
int config_newest_log(const char* folder, char* out, size_t size);
// "%u.%u.%u" of the file version of exe_path, or "?".
void config_file_version(const char* exe_path, char* out, size_t size);
void config_gather_system_info(const char* program_folder, ConfigSystemInfo* info);

// Addresses the program opens; fixed when the program is built.
extern const char CONFIG_NEW_PROBLEM_PAGE[];
extern const char CONFIG_TEXTURE_PACK_PAGE[];

// ---- The window -----------------------------------------------------------

// Runs the program: returns the exit code.
int config_run(void* instance, int show_command);
