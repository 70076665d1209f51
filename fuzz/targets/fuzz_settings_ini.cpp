// settings.ini: the runtime's reading of [display] and [keys] must hand on
// only values in their ranges, whatever the file holds; the settings
// program's in-place edit must keep a file it edits readable, set the value
// it was asked to set, and come out the same when applied twice. Input: one
// byte choosing the key to edit, then the file's text.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/support/fuzz_expect.h"
#include "common/settings/settings_schema.h"
#include "fuzz/support/fuzz_profile.h"
#include "runtime/core/core_services.h"
#include "runtime/core/settings.h"
#include "tools/config/config_ini.h"

static void fuzz_video_options(int scale, int hires, int filter, int smoothing, int sharpen)
{
    fuzz_expect(scale >= 1 && scale <= 3 && (hires == 0 || hires == 1) && filter >= 0 && filter <= 3 &&
                    smoothing >= 0 && smoothing <= 2 && sharpen >= 0 && sharpen <= 2,
                "video option out of range");
}

static void fuzz_flag(int on) { fuzz_expect(on == 0 || on == 1, "flag other than 0 or 1"); }

static void fuzz_keyboard(settings_key_lookup_fn fn)
{
    for (uint32_t a = 0; a < SETTINGS_ACTION_COUNT; a++)
        for (uint32_t which = 0; which < 2; which++)
            fuzz_expect(fn(a, which, 0) <= SETTINGS_KEY_CODE_MAX, "key code above 255");
}

static void fuzz_load(const std::string& text)
{
    fuzz_profile_set_text(&text);
    settings_reset_keys();
    settings_load_video();
    settings_load_keys();
    fuzz_profile_set_text(nullptr);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    core_services = CoreServices{.present_set_upscaling = fuzz_flag,
                                 .present_set_stretch = fuzz_flag,
                                 .present_set_vsync = fuzz_flag,
                                 .gpu_set_video_options = fuzz_video_options,
                                 .keyboard_set_lookup = fuzz_keyboard};
    if (size < 1)
        return 0;
    const std::string text((const char*)data + 1, size - 1);
    fuzz_load(text);

    const uint32_t pick = data[0] % (SETTINGS_DISPLAY_COUNT + SETTINGS_ACTION_COUNT);
    const bool display = pick < SETTINGS_DISPLAY_COUNT;
    const char* section = display ? SETTINGS_SECTION_DISPLAY : SETTINGS_SECTION_KEYS;
    const char* key = display ? SETTINGS_DISPLAY_KEYS[pick].key : SETTINGS_ACTIONS[pick - SETTINGS_DISPLAY_COUNT].name;
    std::string once = text;
    config_ini_set(&once, section, key, "2");
    std::string value;
    fuzz_expect(fuzz_profile_find(once, section, key, &value) && value == "2", "edited key does not read back");
    std::string twice = once;
    config_ini_set(&twice, section, key, "2");
    fuzz_expect(twice == once, "a second identical edit changed the file");
    fuzz_load(once);
    return 0;
}
