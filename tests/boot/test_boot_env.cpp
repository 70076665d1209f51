// Start-up's environment switches and its failure path, in this process: the
// environment is saved and restored around each test.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/boot/boot.h"
#include "tests/kit/test_guest.h"

class EnvSnapshot {
public:
    EnvSnapshot()
    {
        for (char** e = _environ; e && *e; e++)
            saved_.push_back(*e);
    }
    ~EnvSnapshot()
    {
        std::vector<std::string> now;
        for (char** e = _environ; e && *e; e++)
            now.push_back(*e);
        for (const std::string& v : now)
            if (size_t eq = v.find('='); eq != std::string::npos && eq > 0)
                _putenv_s(v.substr(0, eq).c_str(), "");
        for (const std::string& v : saved_)
            if (size_t eq = v.find('='); eq != std::string::npos && eq > 0)
                _putenv_s(v.substr(0, eq).c_str(), v.substr(eq + 1).c_str());
    }

private:
    std::vector<std::string> saved_;
};

static std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "(unset)";
}

static void noop_callback(void (*)(int)) {}

static BootSeams test_seams()
{
    BootSeams s = *boot_seams();
    s.fbwin_set_fullscreen_callback = noop_callback;
    s.message_box = [](const char*) { ADD_FAILURE() << "message box reached"; };
    return s;
}

// A settings file under a fresh base folder; returns the base.
static std::string settings_base(const char* name, const char* text)
{
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, cwd);
    const std::string base = std::string(cwd) + "\\" + name;
    CreateDirectoryA(base.c_str(), nullptr);
    CreateDirectoryA((base + "\\ZephRecomp").c_str(), nullptr);
    const std::string path = base + "\\ZephRecomp\\settings.ini";
    DeleteFileA(path.c_str());
    if (text) {
        FILE* f = fopen(path.c_str(), "wb");
        fputs(text, f);
        fclose(f);
    }
    return base;
}

TEST(boot_env, purge_removes_only_recomp_names)
{
    EnvSnapshot snap;
    const std::string long_name = "RECOMP_" + std::string(121, 'L'); // 128 characters
    _putenv_s("RECOMP_PB_EXEC", "0");
    _putenv_s("RECOMP_NO_HEAP_RECLAIM", "1");
    _putenv_s("RECOMP_STALL_DUMP", "5");
    _putenv_s("recomp_lower", "1");
    _putenv_s("DOVADEZADARURI_MODE", "x");
    _putenv_s("XBOX_LOG_LEVEL", "3");
    _putenv_s("ZEPH_SCAN", "1");
    _putenv_s(long_name.c_str(), "kept");
    boot_purge_environment();
    for (char** e = _environ; e && *e; e++)
        if (std::strncmp(*e, "RECOMP_", 7) == 0)
            EXPECT_EQ(std::string(*e), long_name + "=kept");
    EXPECT_EQ(env("recomp_lower"), "1");
    EXPECT_EQ(env("DOVADEZADARURI_MODE"), "x");
    EXPECT_EQ(env("XBOX_LOG_LEVEL"), "3");
    EXPECT_EQ(env("ZEPH_SCAN"), "1");
    EXPECT_EQ(env(long_name.c_str()), "kept");
    EXPECT_EQ(GetEnvironmentVariableA("RECOMP_PB_EXEC", nullptr, 0), 0u); // the system sees the removal too

    const BootSeams seams = test_seams();
    boot_set_switches(settings_base("boot_env_defaults", nullptr).c_str(), &seams);
    static const struct {
        const char* name;
        const char* value;
    } expected[] = {
        {"RECOMP_PB_EXEC", "1"},          {"RECOMP_HEAP_RECLAIM", "1"},  {"RECOMP_NO_HEAP_RECLAIM", "(unset)"},
        {"RECOMP_STALL_DUMP", "(unset)"}, {"RECOMP_D3D_PRESENT", "1"},   {"RECOMP_AC97_READY", "1"},
        {"RECOMP_FB_WINDOW", "1"},        {"RECOMP_VBLANK", "paced"},    {"RECOMP_TITLE_KEVENTS", "1"},
        {"RECOMP_KEYBOARD", "1"},         {"RECOMP_USB", "1"},           {"RECOMP_GUEST_CPUS", "one"},
        {"RECOMP_DISPATCH_GATE", "1"},    {"RECOMP_NO_KERNEL_LOG", "1"}, {"RECOMP_FB_PLAIN_TITLE", "Zephduel 2"},
        {"RECOMP_FULLSCREEN", "1"},       {"RECOMP_WINDOW_SCALE", "2"}, // the settings file's defaults
    };
    for (const auto& c : expected)
        EXPECT_EQ(env(c.name), c.value) << c.name;
    EXPECT_NE(env("RECOMP_SAVE_DIR").find("boot_env_defaults\\ZephRecomp\\SaveData"), std::string::npos);
    EXPECT_NE(std::string(boot_partitions_path()).find("boot_env_defaults\\ZephRecomp\\Partitions"), std::string::npos);
}

TEST(boot_env, fullscreen_and_window_scale_from_settings_and_launcher)
{
    static const struct {
        const char* file;
        const char* mode;
        const char* fullscreen;
        const char* scale;
    } cases[] = {
        {"[display]\nfullscreen=0\nwindow_scale=0\n", nullptr, "(unset)", "(unset)"},
        {"[display]\nfullscreen=0\nwindow_scale=5\n", "BigPicture", "1", "(unset)"},
        {"[display]\nfullscreen=0\nwindow_scale=4\n", "desktop", "(unset)", "4"},
        {"[display]\nwindow_scale=-1\n", nullptr, "1", "(unset)"},
        {"[display]\nwindow_scale=1\n", "BIGPICTURE", "1", "1"},
    };
    for (const auto& c : cases) {
        EnvSnapshot snap;
        boot_purge_environment();
        _putenv_s("DOVADEZADARURI_MODE", c.mode ? c.mode : "");
        const BootSeams seams = test_seams();
        boot_set_switches(settings_base("boot_env_display", c.file).c_str(), &seams);
        EXPECT_EQ(env("RECOMP_FULLSCREEN"), c.fullscreen) << c.file << (c.mode ? c.mode : "");
        EXPECT_EQ(env("RECOMP_WINDOW_SCALE"), c.scale) << c.file;
    }
}

TEST(boot_env, user_base_falls_back_to_the_program_folder)
{
    EnvSnapshot snap;
    static const struct {
        std::string value;
        std::string base;
    } cases[] = {
        {"", "."},
        {std::string(201, 'x'), "."},
        {std::string(200, 'y'), std::string(200, 'y')},
        {"C:\\u", "C:\\u"},
    };
    for (const auto& c : cases) {
        _putenv_s("LOCALAPPDATA", c.value.c_str());
        char base[MAX_PATH];
        boot_user_base(base, sizeof base);
        EXPECT_EQ(std::string(base), c.base);
    }
}

static std::vector<std::string> boxes;

TEST(boot_env, missing_or_empty_title_image_fails_with_the_box)
{
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, cwd);
    const std::string dir = std::string(cwd) + "\\boot_env_fail";
    CreateDirectoryA(dir.c_str(), nullptr);
    CreateDirectoryA((dir + "\\game_files").c_str(), nullptr);
    DeleteFileA((dir + "\\game_files\\default.xbe").c_str());
    ASSERT_TRUE(SetCurrentDirectoryA(dir.c_str()));

    BootSeams seams = test_seams();
    seams.message_box = [](const char* text) { boxes.push_back(text); };
    const std::string text = "Failed to load default.xbe.\n"
                             "The game files are missing or damaged. Run Setup again and select your disc.";
    {
        StderrCapture err;
        EXPECT_EQ(boot_start_title(&seams), 1);
        EXPECT_NE(err.take().find("Cannot open XBE: game_files\\default.xbe\n"), std::string::npos);
    }
    std::fclose(std::fopen("game_files\\default.xbe", "wb")); // 0 bytes
    EXPECT_EQ(boot_start_title(&seams), 1);
    SetCurrentDirectoryA(cwd);
    EXPECT_EQ(boxes, (std::vector<std::string>{text, text}));
}
