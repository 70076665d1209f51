#include "runtime/core/settings.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/settings/settings_schema.h"
#include "runtime/core/core_services.h"
#include "runtime/core/switches.h"

// Single words each: the window thread, the back end and the watchdog read
// them without a lock.
static std::atomic<int32_t> settings_video[8] = {1, 0, 1, 0, 1, 0, 0, 0};

struct SettingsBinding {
    int configured;
    uint32_t key[2];
};
static SettingsBinding settings_bindings[SETTINGS_ACTION_COUNT];

static int32_t settings_display_value(const char* path, SettingsDisplayId id)
{
    const SettingsDisplayKey& k = SETTINGS_DISPLAY_KEYS[id];
    const int32_t stored =
        path ? settings_read_int(path, SETTINGS_SECTION_DISPLAY, k.key, k.default_value) : k.default_value;
    int32_t v = k.default_value;
    settings_schema_display_value(id, stored, &v);
    return v;
}

void settings_load_video(void)
{
    char buf[300];
    const char* path = settings_path(buf, sizeof buf) ? buf : nullptr;
    SettingsVideo v;
    v.resolution_scale = settings_display_value(path, SETTINGS_RESOLUTION_SCALE);
    v.stretch = settings_display_value(path, SETTINGS_STRETCH);
    v.vsync = settings_display_value(path, SETTINGS_VSYNC);
    v.upscaling = settings_display_value(path, SETTINGS_UPSCALING);
    v.hires_textures = settings_display_value(path, SETTINGS_HIRES_TEXTURES);
    if (switch_set(SW_PRESENT_VSYNC))
        v.vsync = switch_flag(SW_PRESENT_VSYNC);
    if (core_services.present_set_upscaling)
        core_services.present_set_upscaling(v.upscaling);
    if (core_services.present_set_stretch)
        core_services.present_set_stretch(v.stretch);
    if (core_services.present_set_vsync)
        core_services.present_set_vsync(v.vsync);
    v.sprite_filter = settings_display_value(path, SETTINGS_SPRITE_FILTER);
    v.sprite_smoothing = settings_display_value(path, SETTINGS_SPRITE_SMOOTHING);
    v.sprite_sharpen = settings_display_value(path, SETTINGS_SPRITE_SHARPEN);
    settings_video_set(&v);
    if (core_services.gpu_set_video_options)
        core_services.gpu_set_video_options(v.resolution_scale, v.hires_textures, v.sprite_filter, v.sprite_smoothing,
                                            v.sprite_sharpen);
    if (core_services.overlay_install)
        core_services.overlay_install();
}

void settings_load_keys(void)
{
    char path[300];
    if (SETTINGS_ACTION_ROWS != SETTINGS_ACTION_COUNT || !settings_path(path, sizeof path))
        return;
    int any = 0;
    for (int i = 0; i < SETTINGS_ACTION_COUNT; i++) {
        const KeyAction& row = SETTINGS_ACTIONS[i];
        char alt_name[64];
        if (!settings_schema_alt_key_name(row.name, alt_name, sizeof alt_name))
            continue;
        const int32_t primary = settings_read_int(path, SETTINGS_SECTION_KEYS, row.name, -1);
        const int32_t alt = settings_read_int(path, SETTINGS_SECTION_KEYS, alt_name, -1);
        if (primary < 0 && alt < 0)
            continue;
        settings_bindings[i].key[0] = settings_schema_key_code((uint32_t)primary, row.key);
        settings_bindings[i].key[1] = settings_schema_key_code((uint32_t)alt, row.alt_key);
        settings_bindings[i].configured = 1;
        any = 1;
    }
    if (any && core_services.keyboard_set_lookup)
        core_services.keyboard_set_lookup(settings_key_lookup);
}

uint32_t settings_key_lookup(uint32_t action, uint32_t which, uint32_t fallback)
{
    if (action >= SETTINGS_ACTION_COUNT || !settings_bindings[action].configured)
        return fallback;
    return settings_bindings[action].key[which & 1];
}

void settings_reset_keys(void) { std::memset(settings_bindings, 0, sizeof settings_bindings); }

void settings_video_get(SettingsVideo* out)
{
    int32_t* v = &out->resolution_scale;
    for (int i = 0; i < 8; i++)
        v[i] = settings_video[i].load(std::memory_order_acquire);
}

void settings_video_set(const SettingsVideo* in)
{
    const int32_t* v = &in->resolution_scale;
    for (int i = 0; i < 8; i++)
        settings_video[i].store(v[i], std::memory_order_release);
}
