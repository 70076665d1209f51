#include <string.h>

#include "tools/config/config.h"

const VideoSettingRow CONFIG_VIDEO_ROWS[CONFIG_VIDEO_ROW_COUNT] = {
    {"Render Scale", "resolution_scale", 3, {"Original", "Medium", "High"}, {1, 2, 3}, 0},
    {"Upscaling", "upscaling", 2, {"Off", "On"}, {0, 1}, 0},
    {"Sprite filter", "sprite_filter", 4, {"Off", "xBR", "OmniScale", "ScaleFX"}, {0, 1, 2, 3}, 0},
    {"Smoothing", "sprite_smoothing", 3, {"Off", "Low", "High"}, {0, 1, 2}, 0},
    {"Sharpen", "sprite_sharpen", 3, {"Off", "Low", "High"}, {0, 1, 2}, 0},
    {"Fullscreen", "fullscreen", 2, {"Off", "On"}, {0, 1}, 1},
    {"Window size",
     "window_scale",
     4,
     {"1x  640x480", "2x  1280x960", "3x  1920x1440", "4x  2560x1920"},
     {1, 2, 3, 4},
     1},
    {"Stretch image", "stretch", 2, {"Off (4:3)", "On (fills window)"}, {0, 1}, 0},
    {"VSync", "vsync", 2, {"Off", "On"}, {0, 1}, 1},
};

int config_video_choice(const VideoSettingRow* row, int stored)
{
    if (stored == CONFIG_VIDEO_UNSET)
        return row->default_choice;
    int best = 0;
    long long best_distance = -1;
    for (int i = 0; i < row->choice_count; i++) {
        long long d = (long long)stored - row->choice_values[i];
        if (d < 0)
            d = -d;
        if (best_distance < 0 || d < best_distance) { // strict: the first of equals wins
            best = i;
            best_distance = d;
        }
    }
    return best;
}

void config_video_defaults(ConfigSettings* s)
{
    for (int i = 0; i < CONFIG_VIDEO_ROW_COUNT; i++)
        s->video_choice[i] = CONFIG_VIDEO_ROWS[i].default_choice;
}

void config_keys_defaults(ConfigSettings* s)
{
    for (int i = 0; i < SETTINGS_ACTION_COUNT; i++) {
        s->keys[i][0] = SETTINGS_ACTIONS[i].key;
        s->keys[i][1] = SETTINGS_ACTIONS[i].alt_key;
    }
}

void config_settings_defaults(ConfigSettings* s)
{
    memset(s, 0, sizeof(*s));
    config_video_defaults(s);
    config_keys_defaults(s);
    s->hires_textures = SETTINGS_DISPLAY_KEYS[SETTINGS_HIRES_TEXTURES].default_value != 0;
}

int config_is_texture_file_name(const char* name)
{
    const size_t n = strlen(name);
    if (n <= 20)
        return 0;
    const char* ext = name + n - 4;
    return _stricmp(ext, ".dds") == 0 || _stricmp(ext, ".png") == 0;
}
