// settings.ini: the video settings of [display] and the key bindings of
// [keys], read at start, handed to the back end, the presenter and the
// keyboard model through hooks that start-up installs.
#pragma once

#include <cstddef>
#include <cstdint>

// The current video values, read by the overlay and the reports.
struct SettingsVideo {
    int32_t resolution_scale; // 1-3
    int32_t stretch;
    int32_t vsync;
    int32_t upscaling;
    int32_t hires_textures;
    int32_t sprite_filter;    // 0-3
    int32_t sprite_smoothing; // 0-2
    int32_t sprite_sharpen;   // 0-2
};

typedef uint32_t (*settings_key_lookup_fn)(uint32_t action, uint32_t which, uint32_t fallback);

// The values go to the presenter, back end, overlay and keyboard model
// through core_services (core_services.h); absent receivers are skipped.

// "%LOCALAPPDATA%\ZephRecomp\settings.ini" (creating the folder); 0 when
// LOCALAPPDATA is missing or longer than 220 characters.
int settings_path(char* buf, size_t size);
// Writes value ("%d") under [display] key; 0 when the path fails.
int settings_write(const char* key, int value);
// The path start-up built (with its "." fallback); settings_write_fullscreen
// writes there.
void settings_set_startup_path(const char* path);
// Framebuffer window's full-screen-changed callback: [display] fullscreen.
void settings_write_fullscreen(int flag);

void settings_load_video(void);
void settings_load_keys(void);
uint32_t settings_key_lookup(uint32_t action, uint32_t which, uint32_t fallback);

void settings_video_get(SettingsVideo* out);
void settings_video_set(const SettingsVideo* in);

// Integer read of a key from a settings file (the platform's profile read:
// fallback when missing).
int32_t settings_read_int(const char* path, const char* section, const char* key, int32_t fallback);

// Forgets the bindings read so far (tests).
void settings_reset_keys(void);
