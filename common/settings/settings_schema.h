// Keys and defaults of settings.ini and the key-binding actions, shared by the
// main program and the settings program. Plain data and a few helpers; no
// platform calls, so both programs and their tests read the same table.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Files and folders under %LOCALAPPDATA% ("." when that variable is missing).
#define SETTINGS_FOLDER_NAME              "ZephRecomp"
#define SETTINGS_FILE_NAME                "settings.ini"
#define SETTINGS_LOGS_FOLDER_NAME         "logs"
#define SETTINGS_TEXTURE_PACK_FOLDER_NAME "texture_pack"
#define SETTINGS_PATH_FORMAT              "%s\\ZephRecomp\\settings.ini"
#define SETTINGS_FOLDER_FORMAT            "%s\\ZephRecomp"
#define SETTINGS_LOCALAPPDATA_FALLBACK    "."

#define SETTINGS_SECTION_DISPLAY "display"
#define SETTINGS_SECTION_KEYS    "keys"
// The alternative key of an action is stored under its name with this suffix.
#define SETTINGS_ALT_KEY_FORMAT  "%s_alt"

// What a reader does with a stored value outside the accepted range.
enum SettingsRangeRule : uint8_t {
    SETTINGS_RANGE_FLAG = 0,  // 0 or non-zero, kept as 0 or 1
    SETTINGS_RANGE_CLAMP = 1, // clamped into min..max
    SETTINGS_RANGE_RESET = 2, // replaced by the default
    SETTINGS_RANGE_DROP = 3,  // not passed on at all
};

enum SettingsDisplayId : uint8_t {
    SETTINGS_FULLSCREEN = 0,
    SETTINGS_WINDOW_SCALE,
    SETTINGS_RESOLUTION_SCALE,
    SETTINGS_STRETCH,
    SETTINGS_VSYNC,
    SETTINGS_UPSCALING,
    SETTINGS_HIRES_TEXTURES,
    SETTINGS_SPRITE_FILTER,
    SETTINGS_SPRITE_SMOOTHING,
    SETTINGS_SPRITE_SHARPEN,
    SETTINGS_DISPLAY_COUNT
};

// One integer key of [display].
struct SettingsDisplayKey {
    const char* key;
    int32_t default_value;
    int32_t min_value; // accepted range; 0..1 for flags
    int32_t max_value;
    SettingsRangeRule rule;
};

extern const SettingsDisplayKey SETTINGS_DISPLAY_KEYS[SETTINGS_DISPLAY_COUNT];

// Index into SETTINGS_DISPLAY_KEYS, or -1 for an unknown key.
int settings_schema_display_index(const char* key);

// Applies the key's range rule to a stored value. Returns 1 with the value
// to use in *out, or 0 when the value is not passed on (SETTINGS_RANGE_DROP).
int settings_schema_display_value(SettingsDisplayId id, int32_t stored, int32_t* out);

// How an action drives the emulated pad.
enum SettingsActionKind : uint8_t {
    SETTINGS_ACTION_DIGITAL = 0, // value: the bit in the report's digital byte
    SETTINGS_ACTION_ANALOG = 1,  // value: index among the eight analog bytes
    SETTINGS_ACTION_STICK = 2,   // value: axis 0 left X, 1 left Y, 2 right X, 3 right Y
};

// One bindable game-pad action. Key codes are Windows virtual-key codes,
// 0 meaning no key.
struct KeyAction {
    const char* name;         // key under [keys]; the alternative adds "_alt"
    const char* display_name; // row text of the settings program's list
    const char* action_label; // the main program's label of the action
    const char* key_label;    // label of the default key(s)
    uint8_t key;              // default primary key
    uint8_t alt_key;          // default alternative key
    SettingsActionKind kind;
    uint16_t value;
    int8_t direction; // +1 or -1 for stick directions, 0 for buttons
};

#define SETTINGS_ACTION_COUNT 24
#define SETTINGS_KEY_CODE_MAX 255u

extern const KeyAction SETTINGS_ACTIONS[SETTINGS_ACTION_COUNT];
// Row count stored with the table; readers check it before use.
extern const uint32_t SETTINGS_ACTION_ROWS;

// Index into SETTINGS_ACTIONS, or -1 for an unknown name.
int settings_schema_action_index(const char* name);

// A stored key code as read by the platform's integer profile read (which
// returns -1 and other negatives as large unsigned values): anything above
// 255 gives the slot's default.
uint32_t settings_schema_key_code(uint32_t stored, uint32_t default_code);

// "name_alt" for an action's alternative key. Returns 0 when it does not fit.
int settings_schema_alt_key_name(const char* name, char* out, size_t out_size);
