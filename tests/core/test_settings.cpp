// settings.ini reading: defaults, bounds, overrides and key bindings, on a
// settings file in a temporary LOCALAPPDATA of the build folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/settings/settings_schema.h"
#include "runtime/core/core_services.h"
#include "runtime/core/settings.h"

// Points LOCALAPPDATA at a fresh folder for one test and restores it after.
class SettingsEnv {
public:
    explicit SettingsEnv(const char* text, bool set_localappdata = true)
    {
        if (const char* v = std::getenv("LOCALAPPDATA"))
            saved_ = v, had_ = true;
        if (const char* v = std::getenv("RECOMP_PRESENT_VSYNC"))
            vsync_ = v, had_vsync_ = true;
        _putenv_s("RECOMP_PRESENT_VSYNC", "");
        char cwd[MAX_PATH];
        GetCurrentDirectoryA(MAX_PATH, cwd);
        base_ = std::string(cwd) + "\\settings_test_appdata";
        CreateDirectoryA(base_.c_str(), nullptr);
        CreateDirectoryA((base_ + "\\ZephRecomp").c_str(), nullptr);
        path_ = base_ + "\\ZephRecomp\\settings.ini";
        DeleteFileA(path_.c_str());
        if (text) {
            FILE* f = fopen(path_.c_str(), "wb");
            fputs(text, f);
            fclose(f);
        }
        _putenv_s("LOCALAPPDATA", set_localappdata ? base_.c_str() : "");
        settings_reset_keys();
    }
    ~SettingsEnv()
    {
        _putenv_s("LOCALAPPDATA", had_ ? saved_.c_str() : "");
        _putenv_s("RECOMP_PRESENT_VSYNC", had_vsync_ ? vsync_.c_str() : "");
        core_services = CoreServices{};
        settings_reset_keys();
    }
    const std::string& path() const { return path_; }

private:
    std::string saved_, vsync_, base_, path_;
    bool had_ = false, had_vsync_ = false;
};

static struct {
    std::vector<int> presenter; // upscaling, stretch, vsync
    std::vector<int> gpu;
    int overlay = 0;
    settings_key_lookup_fn lookup = nullptr;
} seen;

static CoreServices recording_hooks()
{
    seen = {};
    CoreServices h = {};
    h.present_set_upscaling = [](int v) { seen.presenter.push_back(v); };
    h.present_set_stretch = [](int v) { seen.presenter.push_back(v); };
    h.present_set_vsync = [](int v) { seen.presenter.push_back(v); };
    h.gpu_set_video_options = [](int a, int b, int c, int d, int e) { seen.gpu = {a, b, c, d, e}; };
    h.overlay_install = [] { seen.overlay++; };
    h.keyboard_set_lookup = [](settings_key_lookup_fn fn) { seen.lookup = fn; };
    return h;
}

TEST(settings_video, values_clamped_reset_and_handed_on)
{
    static const struct {
        const char* file;
        std::vector<int> presenter;
        std::vector<int> gpu;
    } cases[] = {
        {nullptr, {0, 0, 1}, {1, 1, 0, 0, 0}}, // no file: defaults
        {"[display]\nresolution_scale=7\nsprite_filter=4\nsprite_smoothing=-1\nsprite_sharpen=2\n",
         {0, 0, 1},
         {3, 1, 0, 0, 2}},
        {"[display]\nresolution_scale=0\nstretch=5\nvsync=0\nupscaling=1\nhires_textures=0\nsprite_filter=3\nsprite_"
         "smoothing=2\n",
         {1, 1, 0},
         {1, 0, 3, 2, 0}},
    };
    for (const auto& c : cases) {
        SettingsEnv env(c.file);
        core_services = recording_hooks();
        settings_load_video();
        EXPECT_EQ(seen.presenter, c.presenter) << (c.file ? c.file : "(none)");
        EXPECT_EQ(seen.gpu, c.gpu) << (c.file ? c.file : "(none)");
        EXPECT_EQ(seen.overlay, 1);
        SettingsVideo v;
        settings_video_get(&v);
        EXPECT_EQ(v.resolution_scale, c.gpu[0]);
        EXPECT_EQ(v.sprite_filter, c.gpu[2]);
        EXPECT_EQ(v.stretch, c.presenter[1]);
    }
}

TEST(settings_video, vsync_override_and_missing_localappdata)
{
    {
        SettingsEnv env("[display]\nvsync=1\n");
        _putenv_s("RECOMP_PRESENT_VSYNC", "0");
        core_services = recording_hooks();
        settings_load_video();
        EXPECT_EQ(seen.presenter, (std::vector<int>{0, 0, 0}));
    }
    {
        // Without LOCALAPPDATA every value is its default.
        SettingsEnv env("[display]\nresolution_scale=3\nstretch=1\n", false);
        core_services = recording_hooks();
        settings_load_video();
        EXPECT_EQ(seen.gpu, (std::vector<int>{1, 1, 0, 0, 0}));
        EXPECT_EQ(seen.presenter, (std::vector<int>{0, 0, 1}));
    }
}

TEST(settings_keys, bindings_read_with_fallbacks)
{
    const int start = settings_schema_action_index("start");
    const int a = settings_schema_action_index("a");
    const int lup = settings_schema_action_index("lstick_up");
    SettingsEnv env("[keys]\nstart_alt=32\na=300\nlstick_up=87\nlstick_up_alt=999\n");
    core_services = recording_hooks();
    settings_load_keys();
    ASSERT_EQ(seen.lookup, &settings_key_lookup);
    static const struct {
        int action;
        uint32_t which;
        uint32_t key;
    } cases[] = {
        {start, 0, 0x0D}, {start, 1, 32}, // only the alternative given: primary is the default
        {a, 0, 0x5A},     {a, 1, 0},      // 300 is out of range; no alternative: the row's (none)
        {lup, 0, 87},     {lup, 1, 0x68}, // alternative out of range: the row's default
        {lup, 3, 0x68},                   // odd selects the alternative
    };
    for (const auto& c : cases)
        EXPECT_EQ(settings_key_lookup(c.action, c.which, 0x77), c.key) << c.action;
    // Unconfigured actions and actions past the table give the caller's value.
    EXPECT_EQ(settings_key_lookup(settings_schema_action_index("back"), 0, 0x77), 0x77u);
    EXPECT_EQ(settings_key_lookup(24, 0, 0x77), 0x77u);
}

TEST(settings_keys, no_keys_installs_no_lookup)
{
    for (const char* file : {(const char*)nullptr, "[display]\nvsync=0\n[keys]\n"}) {
        SettingsEnv env(file);
        core_services = recording_hooks();
        settings_load_keys();
        EXPECT_EQ(seen.lookup, nullptr);
        EXPECT_EQ(settings_key_lookup(0, 0, 0x26), 0x26u);
    }
}

TEST(settings_write, display_values_and_fullscreen)
{
    SettingsEnv env(nullptr);
    ASSERT_EQ(settings_write("sprite_filter", 2), 1);
    EXPECT_EQ(settings_read_int(env.path().c_str(), "display", "sprite_filter", -5), 2);
    settings_set_startup_path(env.path().c_str());
    settings_write_fullscreen(0);
    EXPECT_EQ(settings_read_int(env.path().c_str(), "display", "fullscreen", 9), 0);
    settings_write_fullscreen(7);
    EXPECT_EQ(settings_read_int(env.path().c_str(), "display", "fullscreen", 9), 1);
    settings_set_startup_path("");
    _putenv_s("LOCALAPPDATA", "");
    EXPECT_EQ(settings_write("vsync", 1), 0);
}
