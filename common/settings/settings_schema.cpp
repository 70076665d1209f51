#include "common/settings/settings_schema.h"

#include <stdio.h>
#include <string.h>

// In SettingsDisplayId order.
const SettingsDisplayKey SETTINGS_DISPLAY_KEYS[SETTINGS_DISPLAY_COUNT] = {
    {"fullscreen", 1, 0, 1, SETTINGS_RANGE_FLAG},
    {"window_scale", 2, 1, 4, SETTINGS_RANGE_DROP},
    {"resolution_scale", 1, 1, 3, SETTINGS_RANGE_CLAMP},
    {"stretch", 0, 0, 1, SETTINGS_RANGE_FLAG},
    {"vsync", 1, 0, 1, SETTINGS_RANGE_FLAG},
    {"upscaling", 0, 0, 1, SETTINGS_RANGE_FLAG},
    {"hires_textures", 1, 0, 1, SETTINGS_RANGE_FLAG},
    {"sprite_filter", 0, 0, 3, SETTINGS_RANGE_RESET},    // Off, xBR, OmniScale, ScaleFX
    {"sprite_smoothing", 0, 0, 2, SETTINGS_RANGE_RESET}, // Off, Low, High
    {"sprite_sharpen", 0, 0, 2, SETTINGS_RANGE_RESET},   // Off, Low, High
};

// The pad's 24 actions in the order both programs store and show them.
const KeyAction SETTINGS_ACTIONS[SETTINGS_ACTION_COUNT] = {
    {"dpad_up", "D-pad up", "D-pad up", "Up arrow", 0x26, 0, SETTINGS_ACTION_DIGITAL, 0x01, 0},
    {"dpad_down", "D-pad down", "D-pad down", "Down arrow", 0x28, 0, SETTINGS_ACTION_DIGITAL, 0x02, 0},
    {"dpad_left", "D-pad left", "D-pad left", "Left arrow", 0x25, 0, SETTINGS_ACTION_DIGITAL, 0x04, 0},
    {"dpad_right", "D-pad right", "D-pad right", "Right arrow", 0x27, 0, SETTINGS_ACTION_DIGITAL, 0x08, 0},
    {"start", "Start", "START", "Enter", 0x0D, 0, SETTINGS_ACTION_DIGITAL, 0x10, 0},
    {"back", "Back", "BACK", "Backspace", 0x08, 0, SETTINGS_ACTION_DIGITAL, 0x20, 0},
    {"lthumb", "Left stick click", "Left stick click", "Shift", 0x10, 0, SETTINGS_ACTION_DIGITAL, 0x40, 0},
    {"rthumb", "Right stick click", "Right stick click", "Ctrl", 0x11, 0, SETTINGS_ACTION_DIGITAL, 0x80, 0},
    {"a", "A", "A", "Z", 0x5A, 0, SETTINGS_ACTION_ANALOG, 0, 0},
    {"b", "B", "B", "X", 0x58, 0, SETTINGS_ACTION_ANALOG, 1, 0},
    {"x", "X", "X", "C", 0x43, 0, SETTINGS_ACTION_ANALOG, 2, 0},
    {"y", "Y", "Y", "V", 0x56, 0, SETTINGS_ACTION_ANALOG, 3, 0},
    {"white", "White", "White", "Q", 0x51, 0, SETTINGS_ACTION_ANALOG, 5, 0},
    {"black", "Black", "Black", "E", 0x45, 0, SETTINGS_ACTION_ANALOG, 4, 0},
    {"ltrigger", "Left trigger", "Left trigger", "1", 0x31, 0, SETTINGS_ACTION_ANALOG, 6, 0},
    {"rtrigger", "Right trigger", "Right trigger", "3", 0x33, 0, SETTINGS_ACTION_ANALOG, 7, 0},
    {"lstick_up", "Left stick up", "Left stick up", "W or keypad 8", 0x57, 0x68, SETTINGS_ACTION_STICK, 1, +1},
    {"lstick_down", "Left stick down", "Left stick down", "S or keypad 2", 0x53, 0x62, SETTINGS_ACTION_STICK, 1, -1},
    {"lstick_left", "Left stick left", "Left stick left", "A or keypad 4", 0x41, 0x64, SETTINGS_ACTION_STICK, 0, -1},
    {"lstick_right", "Left stick right", "Left stick right", "D or keypad 6", 0x44, 0x66, SETTINGS_ACTION_STICK, 0, +1},
    {"rstick_up", "Right stick up", "Right stick up", "I", 0x49, 0, SETTINGS_ACTION_STICK, 3, +1},
    {"rstick_down", "Right stick down", "Right stick down", "K", 0x4B, 0, SETTINGS_ACTION_STICK, 3, -1},
    {"rstick_left", "Right stick left", "Right stick left", "J", 0x4A, 0, SETTINGS_ACTION_STICK, 2, -1},
    {"rstick_right", "Right stick right", "Right stick right", "L", 0x4C, 0, SETTINGS_ACTION_STICK, 2, +1},
};

const uint32_t SETTINGS_ACTION_ROWS = sizeof(SETTINGS_ACTIONS) / sizeof(SETTINGS_ACTIONS[0]);

int settings_schema_display_index(const char* key)
{
    if (!key)
        return -1;
    for (int i = 0; i < SETTINGS_DISPLAY_COUNT; i++)
        if (strcmp(SETTINGS_DISPLAY_KEYS[i].key, key) == 0)
            return i;
    return -1;
}

int settings_schema_display_value(SettingsDisplayId id, int32_t stored, int32_t* out)
{
    if (id >= SETTINGS_DISPLAY_COUNT)
        return 0;
    const SettingsDisplayKey& k = SETTINGS_DISPLAY_KEYS[id];
    const bool inside = stored >= k.min_value && stored <= k.max_value;
    switch (k.rule) {
    case SETTINGS_RANGE_FLAG:
        *out = stored != 0 ? 1 : 0;
        return 1;
    case SETTINGS_RANGE_CLAMP:
        *out = stored < k.min_value ? k.min_value : (stored > k.max_value ? k.max_value : stored);
        return 1;
    case SETTINGS_RANGE_RESET:
        *out = inside ? stored : k.default_value;
        return 1;
    case SETTINGS_RANGE_DROP:
        if (!inside)
            return 0;
        *out = stored;
        return 1;
    }
    return 0;
}

int settings_schema_action_index(const char* name)
{
    if (!name)
        return -1;
    for (int i = 0; i < SETTINGS_ACTION_COUNT; i++)
        if (strcmp(SETTINGS_ACTIONS[i].name, name) == 0)
            return i;
    return -1;
}

uint32_t settings_schema_key_code(uint32_t stored, uint32_t default_code)
{
    return stored > SETTINGS_KEY_CODE_MAX ? default_code : stored;
}

int settings_schema_alt_key_name(const char* name, char* out, size_t out_size)
{
    const int n = snprintf(out, out_size, SETTINGS_ALT_KEY_FORMAT, name);
    return n > 0 && (size_t)n < out_size;
}
