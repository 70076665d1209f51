#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <string>

#include "common/settings/settings_schema.h"

TEST(settings_schema, display_keys_and_defaults)
{
    static const struct {
        const char* key;
        int32_t def;
    } expected[] = {
        {"fullscreen", 1},     {"window_scale", 2},  {"resolution_scale", 1},
        {"stretch", 0},        {"vsync", 1},         {"upscaling", 0},
        {"hires_textures", 1}, {"sprite_filter", 0}, {"sprite_smoothing", 0},
        {"sprite_sharpen", 0},
    };
    ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), (size_t)SETTINGS_DISPLAY_COUNT);
    for (int i = 0; i < SETTINGS_DISPLAY_COUNT; i++) {
        EXPECT_STREQ(SETTINGS_DISPLAY_KEYS[i].key, expected[i].key);
        EXPECT_EQ(SETTINGS_DISPLAY_KEYS[i].default_value, expected[i].def) << expected[i].key;
        EXPECT_EQ(settings_schema_display_index(expected[i].key), i);
    }
    EXPECT_EQ(settings_schema_display_index("nope"), -1);
}

TEST(settings_schema, display_range_rules)
{
    static const struct {
        SettingsDisplayId id;
        int32_t stored;
        int passed;
        int32_t value;
    } cases[] = {
        {SETTINGS_RESOLUTION_SCALE, 7, 1, 3}, {SETTINGS_RESOLUTION_SCALE, 0, 1, 1},
        {SETTINGS_RESOLUTION_SCALE, 2, 1, 2}, {SETTINGS_SPRITE_FILTER, 4, 1, 0},
        {SETTINGS_SPRITE_FILTER, 3, 1, 3},    {SETTINGS_SPRITE_SMOOTHING, -1, 1, 0},
        {SETTINGS_SPRITE_SHARPEN, 2, 1, 2},   {SETTINGS_VSYNC, 5, 1, 1},
        {SETTINGS_STRETCH, 0, 1, 0},          {SETTINGS_FULLSCREEN, -3, 1, 1},
        {SETTINGS_WINDOW_SCALE, 4, 1, 4},     {SETTINGS_WINDOW_SCALE, 5, 0, 0},
        {SETTINGS_WINDOW_SCALE, 0, 0, 0},
    };
    for (const auto& c : cases) {
        int32_t v = -99;
        const int passed = settings_schema_display_value(c.id, c.stored, &v);
        EXPECT_EQ(passed, c.passed) << SETTINGS_DISPLAY_KEYS[c.id].key << " " << c.stored;
        if (c.passed)
            EXPECT_EQ(v, c.value) << SETTINGS_DISPLAY_KEYS[c.id].key << " " << c.stored;
    }
}

TEST(settings_schema, actions_in_order_with_default_keys)
{
    static const struct {
        const char* name;
        const char* display;
        uint8_t key, alt;
    } expected[] = {
        {"dpad_up", "D-pad up", 38, 0},
        {"dpad_down", "D-pad down", 40, 0},
        {"dpad_left", "D-pad left", 37, 0},
        {"dpad_right", "D-pad right", 39, 0},
        {"start", "Start", 13, 0},
        {"back", "Back", 8, 0},
        {"lthumb", "Left stick click", 16, 0},
        {"rthumb", "Right stick click", 17, 0},
        {"a", "A", 90, 0},
        {"b", "B", 88, 0},
        {"x", "X", 67, 0},
        {"y", "Y", 86, 0},
        {"white", "White", 81, 0},
        {"black", "Black", 69, 0},
        {"ltrigger", "Left trigger", 49, 0},
        {"rtrigger", "Right trigger", 51, 0},
        {"lstick_up", "Left stick up", 87, 104},
        {"lstick_down", "Left stick down", 83, 98},
        {"lstick_left", "Left stick left", 65, 100},
        {"lstick_right", "Left stick right", 68, 102},
        {"rstick_up", "Right stick up", 73, 0},
        {"rstick_down", "Right stick down", 75, 0},
        {"rstick_left", "Right stick left", 74, 0},
        {"rstick_right", "Right stick right", 76, 0},
    };
    ASSERT_EQ(SETTINGS_ACTION_ROWS, 24u);
    ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), (size_t)SETTINGS_ACTION_COUNT);
    std::set<int> keys;
    for (int i = 0; i < SETTINGS_ACTION_COUNT; i++) {
        const KeyAction& a = SETTINGS_ACTIONS[i];
        EXPECT_STREQ(a.name, expected[i].name);
        EXPECT_STREQ(a.display_name, expected[i].display);
        EXPECT_EQ(a.key, expected[i].key) << a.name;
        EXPECT_EQ(a.alt_key, expected[i].alt) << a.name;
        EXPECT_EQ(settings_schema_action_index(a.name), i);
        // No default key serves two slots.
        EXPECT_TRUE(keys.insert(a.key).second) << a.name;
        if (a.alt_key)
            EXPECT_TRUE(keys.insert(a.alt_key).second) << a.name;
        EXPECT_EQ(a.direction != 0, a.kind == SETTINGS_ACTION_STICK) << a.name;
    }
    EXPECT_EQ(settings_schema_action_index("select"), -1);
    EXPECT_STREQ(SETTINGS_ACTIONS[4].action_label, "START");
    EXPECT_EQ(SETTINGS_ACTIONS[12].value, 5); // white is analog byte 5, black 4
    EXPECT_EQ(SETTINGS_ACTIONS[13].value, 4);
}

TEST(settings_schema, key_codes_and_alt_names)
{
    EXPECT_EQ(settings_schema_key_code(300, 13), 13u);
    EXPECT_EQ(settings_schema_key_code((uint32_t)-1, 13), 13u);
    EXPECT_EQ(settings_schema_key_code(256, 13), 13u);
    EXPECT_EQ(settings_schema_key_code(255, 13), 255u);
    EXPECT_EQ(settings_schema_key_code(0, 13), 0u);
    char buf[16];
    ASSERT_TRUE(settings_schema_alt_key_name("lstick_up", buf, sizeof(buf)));
    EXPECT_STREQ(buf, "lstick_up_alt");
    EXPECT_FALSE(settings_schema_alt_key_name("lstick_right", buf, 12));
}
