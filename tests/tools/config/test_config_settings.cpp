#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/tools/config/config_test_util.h"
#include "tools/config/config.h"
#include "tools/config/config_ini.h"

static int cfg_row_index(const char* key)
{
    for (int i = 0; i < CONFIG_VIDEO_ROW_COUNT; i++)
        if (strcmp(CONFIG_VIDEO_ROWS[i].key, key) == 0)
            return i;
    return -1;
}

TEST(config_video, rows_agree_with_the_shared_table)
{
    for (int i = 0; i < CONFIG_VIDEO_ROW_COUNT; i++) {
        const VideoSettingRow& row = CONFIG_VIDEO_ROWS[i];
        const int k = settings_schema_display_index(row.key);
        ASSERT_GE(k, 0) << row.key;
        EXPECT_EQ(row.choice_values[row.default_choice], SETTINGS_DISPLAY_KEYS[k].default_value) << row.key;
        EXPECT_EQ(row.choice_values[0], SETTINGS_DISPLAY_KEYS[k].min_value) << row.key;
        EXPECT_EQ(row.choice_values[row.choice_count - 1], SETTINGS_DISPLAY_KEYS[k].max_value) << row.key;
    }
    EXPECT_EQ(settings_schema_display_index("hires_textures"), SETTINGS_HIRES_TEXTURES);
    EXPECT_EQ(cfg_row_index("hires_textures"), -1); // the Textures tab has it, not a row
}

TEST(config_video, nearest_choice_first_of_equals)
{
    const VideoSettingRow gap = {"Gap", "gap", 2, {"Low", "High"}, {0, 2}, 1};
    EXPECT_EQ(config_video_choice(&gap, 1), 0);
    EXPECT_EQ(config_video_choice(&gap, CONFIG_VIDEO_UNSET), 1);
    EXPECT_EQ(config_video_choice(&gap, -2147483647 - 1), 0);
    EXPECT_EQ(config_video_choice(&gap, 2147483647), 1);
}

// The stored texts go through the platform's integer read, as in the program.
TEST(config_video, file_values_select_choices)
{
    static const struct {
        const char* stored;
        const char* window_scale;
        const char* render_scale;
    } cases[] = {
        {"3", "3x  1920x1440", "High"},      {"7", "4x  2560x1920", "High"},        {NULL, "2x  1280x960", "Original"},
        {"fast", "1x  640x480", "Original"}, {"300", "4x  2560x1920", "High"},      {"-1", "1x  640x480", "Original"},
        {"2", "2x  1280x960", "Medium"},     {"-1000", "2x  1280x960", "Original"},
    };
    const std::string dir = cfgtest_fresh_dir("video_read");
    const int ws = cfg_row_index("window_scale"), rs = cfg_row_index("resolution_scale");
    int n = 0;
    for (const auto& c : cases) {
        // One file per case: the profile functions may cache a file by name.
        const std::string path = dir + "\\settings" + std::to_string(n++) + ".ini";
        std::string text = "[display]\r\nvsync=0\r\n";
        if (c.stored)
            text += std::string("window_scale=") + c.stored + "\r\nresolution_scale=" + c.stored + "\r\n";
        ASSERT_TRUE(cfgtest_write_file(path, text));
        ConfigSettings s;
        config_settings_load(path.c_str(), &s);
        const char* shown = c.stored ? c.stored : "(missing)";
        EXPECT_STREQ(CONFIG_VIDEO_ROWS[ws].choice_labels[s.video_choice[ws]], c.window_scale) << shown;
        EXPECT_STREQ(CONFIG_VIDEO_ROWS[rs].choice_labels[s.video_choice[rs]], c.render_scale) << shown;
        EXPECT_EQ(s.video_choice[cfg_row_index("vsync")], 0) << shown;
        EXPECT_EQ(s.video_choice[cfg_row_index("fullscreen")], 1) << shown; // missing: "On"
    }
}

TEST(config_keys, stored_values_read_as_the_game_reads_them)
{
    const std::string dir = cfgtest_fresh_dir("keys_read");
    const std::string path = dir + "\\settings.ini";
    ASSERT_TRUE(cfgtest_write_file(path, "[keys]\r\nstart=300\r\nback=-1\r\nlthumb=0\r\na=abc\r\nb=80\r\n"
                                         "lstick_up_alt=4294967295\r\nlstick_down_alt=0\r\nrstick_up_alt=32\r\n"
                                         "x=255\r\n[display]\r\nhires_textures=7\r\n"));
    ConfigSettings s;
    config_settings_load(path.c_str(), &s);
    static const struct {
        const char* name;
        uint32_t key, alt;
    } expected[] = {
        {"start", 13, 0}, // 300: out of range, the default
        {"back", 8, 0},   // -1: the default
        {"lthumb", 0, 0}, // 0: no key
        {"a", 0, 0},      // text reads as 0, as in the game
        {"b", 80, 0},
        {"lstick_up", 87, 104}, // alternate out of range: its default
        {"lstick_down", 83, 0},
        {"rstick_up", 73, 32},
        {"x", 255, 0},
        {"dpad_up", 38, 0}, // missing: the defaults
    };
    for (const auto& e : expected) {
        const int i = settings_schema_action_index(e.name);
        ASSERT_GE(i, 0);
        EXPECT_EQ(s.keys[i][0], e.key) << e.name;
        EXPECT_EQ(s.keys[i][1], e.alt) << e.name;
    }
    EXPECT_EQ(s.hires_textures, 1);

    ASSERT_TRUE(cfgtest_write_file(dir + "\\off.ini", "[display]\r\nhires_textures=0\r\n"));
    config_settings_load((dir + "\\off.ini").c_str(), &s);
    EXPECT_EQ(s.hires_textures, 0);
    config_settings_load((dir + "\\absent.ini").c_str(), &s);
    EXPECT_EQ(s.hires_textures, 1);
    EXPECT_EQ(s.keys[4][0], 13u);
}

TEST(config_ini, set_keeps_other_lines)
{
    static const struct {
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    } cases[] = {
        {"", "display", "vsync", "0", "[display]\r\nvsync=0\r\n"},
        {"; mine\n[display]\nVSync = 1\nstretch=1\n", "display", "vsync", "0",
         "; mine\r\n[display]\r\nvsync=0\r\nstretch=1\r\n"},
        {"[Display]\r\nstretch=1\r\n\r\n[keys]\r\na=90\r\n", "display", "vsync", "1",
         "[Display]\r\nstretch=1\r\nvsync=1\r\n\r\n[keys]\r\na=90\r\n"},
        {"[keys]\r\na=90", "display", "vsync", "1", "[keys]\r\na=90\r\n\r\n[display]\r\nvsync=1\r\n"},
        {"[other]\r\nvsync=5\r\n", "display", "vsync", "1", "[other]\r\nvsync=5\r\n\r\n[display]\r\nvsync=1\r\n"},
    };
    for (const auto& c : cases) {
        std::string text = c.before;
        config_ini_set(&text, c.section, c.key, c.value);
        EXPECT_EQ(text, c.after) << c.before;
    }
}

static std::string cfg_settings_file(const std::string& root) { return root + "\\local\\ZephRecomp\\settings.ini"; }

TEST(config_save, writes_every_value_and_keeps_the_rest)
{
    const std::string root = cfgtest_fresh_dir("save_all");
    cfgtest_use_profile(root);
    char folder[MAX_PATH], path[MAX_PATH];
    ASSERT_TRUE(config_settings_folder(folder, sizeof(folder)));
    ASSERT_TRUE(config_settings_path(path, sizeof(path)));
    EXPECT_EQ(std::string(path), cfg_settings_file(root));
    ASSERT_TRUE(CreateDirectoryA(folder, NULL));
    ASSERT_TRUE(cfgtest_write_file(path, "; written by hand\r\n[display]\r\nwindow_scale=3\r\nextra=9\r\n"));

    ConfigSettings s;
    config_settings_load(path, &s);
    s.video_choice[cfg_row_index("sprite_filter")] = 3;
    s.hires_textures = 0;
    s.keys[8][0] = 80;
    s.keys[16][1] = 0;
    ASSERT_EQ(config_settings_write(folder, path, &s), CONFIG_SAVE_OK);
    EXPECT_FALSE(cfgtest_exists(std::string(path) + ".new"));

    ConfigSettings back;
    config_settings_load(path, &back);
    EXPECT_EQ(memcmp(&back, &s, sizeof(s)), 0);
    EXPECT_EQ(GetPrivateProfileIntA("display", "window_scale", 0, path), 3u);
    EXPECT_EQ(GetPrivateProfileIntA("display", "sprite_filter", 0, path), 3u);
    EXPECT_EQ(GetPrivateProfileIntA("display", "hires_textures", 1, path), 0u);
    EXPECT_EQ(GetPrivateProfileIntA("display", "extra", 0, path), 9u);
    EXPECT_EQ(GetPrivateProfileIntA("keys", "a", 0, path), 80u);
    EXPECT_EQ(GetPrivateProfileIntA("keys", "lstick_up_alt", 1, path), 0u);
    std::string text;
    ASSERT_TRUE(cfgtest_read_file(path, &text));
    EXPECT_EQ(text.rfind("; written by hand\r\n", 0), 0u);
    // 10 display values (9 rows and the texture switch), 48 key slots, 1 extra.
    size_t lines = 0;
    for (char ch : text)
        lines += ch == '=';
    EXPECT_EQ(lines, 10u + 48u + 1u);
}

TEST(config_save, creates_the_folder)
{
    const std::string root = cfgtest_fresh_dir("save_folder");
    cfgtest_use_profile(root);
    char folder[MAX_PATH], path[MAX_PATH];
    config_settings_folder(folder, sizeof(folder));
    config_settings_path(path, sizeof(path));
    ConfigSettings s;
    config_settings_defaults(&s);
    ASSERT_EQ(config_settings_write(folder, path, &s), CONFIG_SAVE_OK);
    EXPECT_EQ(GetPrivateProfileIntA("display", "fullscreen", 7, path), 1u);
    EXPECT_EQ(GetPrivateProfileIntA("keys", "start", 7, path), 13u);
}

// A failed save leaves the old file exactly as it was: nothing half-written.
TEST(config_save, failures_leave_the_old_file_whole)
{
    const std::string root = cfgtest_fresh_dir("save_fail");
    cfgtest_use_profile(root);
    char folder[MAX_PATH], path[MAX_PATH];
    config_settings_folder(folder, sizeof(folder));
    config_settings_path(path, sizeof(path));
    CreateDirectoryA(folder, NULL);
    const std::string old_text = "[display]\r\nwindow_scale=1\r\n[keys]\r\na=90\r\n";
    ConfigSettings s;
    config_settings_defaults(&s);
    s.keys[8][0] = 81;

    // Read-only file.
    ASSERT_TRUE(cfgtest_write_file(path, old_text));
    ASSERT_TRUE(SetFileAttributesA(path, FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(config_settings_write(folder, path, &s), CONFIG_SAVE_READ_ONLY);
    std::string now;
    ASSERT_TRUE(cfgtest_read_file(path, &now));
    EXPECT_EQ(now, old_text);
    SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);

    // The new copy cannot be written (a folder stands in its place).
    const std::string temp = std::string(path) + ".new";
    ASSERT_TRUE(CreateDirectoryA(temp.c_str(), NULL));
    EXPECT_EQ(config_settings_write(folder, path, &s), CONFIG_SAVE_WRITE_FAILED);
    ASSERT_TRUE(cfgtest_read_file(path, &now));
    EXPECT_EQ(now, old_text);
    RemoveDirectoryA(temp.c_str());

    // The folder cannot be made (a file stands in its place).
    const std::string other = root + "\\blocked";
    ASSERT_TRUE(cfgtest_write_file(other, "x"));
    EXPECT_EQ(config_settings_write(other.c_str(), (other + "\\settings.ini").c_str(), &s), CONFIG_SAVE_NO_FOLDER);

    // And a good save afterwards works.
    EXPECT_EQ(config_settings_write(folder, path, &s), CONFIG_SAVE_OK);
    EXPECT_EQ(GetPrivateProfileIntA("keys", "a", 0, path), 81u);
}

TEST(config_settings, missing_localappdata_uses_the_current_folder)
{
    char saved[MAX_PATH];
    const DWORD n = GetEnvironmentVariableA("LOCALAPPDATA", saved, MAX_PATH);
    SetEnvironmentVariableA("LOCALAPPDATA", NULL);
    char path[MAX_PATH];
    ASSERT_TRUE(config_settings_path(path, sizeof(path)));
    EXPECT_STREQ(path, ".\\ZephRecomp\\settings.ini");
    if (n)
        SetEnvironmentVariableA("LOCALAPPDATA", saved);
}

TEST(config_texture, pack_file_names)
{
    static const struct {
        const char* name;
        int pack;
    } cases[] = {
        {"abcdefghijklmnop.png", 0},  // exactly 20 characters
        {"abcdefghijklmnopq.PNG", 1}, // 21, upper case
        {"0123456789abcdef0123456789abcdef.dds", 1},
        {"0123456789abcdef0123456789abcdef.Dds", 1},
        {"0123456789abcdef0123456789abcdef.jpg", 0},
        {"0123456789abcdef0123456789abcdefpng", 0},
        {".png", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(config_is_texture_file_name(c.name), c.pack) << c.name;
}

TEST(config_texture, search_depth_and_hidden_entries)
{
    const std::string root = cfgtest_fresh_dir("texture_find");
    static const struct {
        const char* file;
        int found;
    } cases[] = {
        {"abcdefghijklmnop.png", 0},
        {"a\\b\\c\\abcdefghijklmnopq.PNG", 1},    // three folders deep
        {"a\\b\\c\\d\\abcdefghijklmnopq.png", 0}, // four is too deep
        {".cache\\abcdefghijklmnopq.png", 0},     // hidden folder skipped
        {".abcdefghijklmnopqrstu.png", 0},        // hidden file skipped
        {"x\\abcdefghijklmnopq.dds", 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string pack = root + "\\case" + std::to_string(n++);
        const std::string file = pack + "\\" + c.file;
        ASSERT_TRUE(cfgtest_make_dirs(file.substr(0, file.find_last_of('\\'))));
        ASSERT_TRUE(cfgtest_write_file(file, "x"));
        EXPECT_EQ(config_find_texture_files(pack.c_str(), 3), c.found) << c.file;
    }
    EXPECT_EQ(config_find_texture_files((root + "\\missing").c_str(), 3), 0);
}

TEST(config_texture, beside_the_program_then_the_user_folder)
{
    const std::string root = cfgtest_fresh_dir("texture_places");
    cfgtest_use_profile(root);
    const std::string program = root + "\\app";
    cfgtest_make_dirs(program + "\\texture_pack");
    EXPECT_EQ(config_texture_pack_installed(program.c_str()), 0);

    const std::string user_pack = root + "\\local\\ZephRecomp\\texture_pack\\sub";
    cfgtest_make_dirs(user_pack);
    cfgtest_write_file(user_pack + "\\0123456789abcdef0123456789abcdef.png", "x");
    EXPECT_EQ(config_texture_pack_installed(program.c_str()), 1);

    cfgtest_remove_tree(root + "\\local\\ZephRecomp\\texture_pack");
    cfgtest_write_file(program + "\\texture_pack\\0123456789abcdef0123456789abcdef.dds", "x");
    EXPECT_EQ(config_texture_pack_installed(program.c_str()), 1);
}
