#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "tools/config/config.h"

static std::string cfg_name(uint32_t vk)
{
    char buf[64];
    config_key_name(vk, buf, sizeof(buf));
    return buf;
}

TEST(config_key_name, fixed_and_layout_names)
{
    static const struct {
        uint32_t vk;
        const char* name;
    } fixed[] = {
        {0, "(none)"}, {8, "Backspace"}, {13, "Enter"}, {16, "Shift"},    {17, "Ctrl"},
        {32, "Space"}, {'Z', "Z"},       {'1', "1"},    {255, "Key 255"},
    };
    for (const auto& c : fixed)
        EXPECT_EQ(cfg_name(c.vk), c.name) << c.vk;
    // The navigation keys take the extended names, not the keypad's.
    EXPECT_NE(cfg_name(38), cfg_name(104));
    EXPECT_NE(cfg_name(46), cfg_name(110));
    EXPECT_FALSE(cfg_name(38).empty());
}

struct CfgKeys {
    uint32_t keys[SETTINGS_ACTION_COUNT][2];
    CfgKeys()
    {
        for (int i = 0; i < SETTINGS_ACTION_COUNT; i++) {
            keys[i][0] = SETTINGS_ACTIONS[i].key;
            keys[i][1] = SETTINGS_ACTIONS[i].alt_key;
        }
    }
};

enum {
    CFG_START = 4,
    CFG_A = 8,
    CFG_B = 9,
    CFG_LSTICK_UP = 16
};

TEST(config_capture, binding_moves_the_key_from_its_old_place)
{
    static const struct {
        int action, alternate;
        uint32_t vk;
        ConfigCaptureResult result;
        const char* status;
        uint32_t changed_rows;
        int cleared_action, cleared_slot; // -1: nothing cleared
    } cases[] = {
        {CFG_B, 0, 'Z', CONFIG_CAPTURE_BOUND, "Z was moved here from \"A\".", (1u << CFG_A) | (1u << CFG_B), CFG_A, 0},
        {CFG_A, 1, 'Z', CONFIG_CAPTURE_BOUND, "Z was moved here from \"A\".", 1u << CFG_A, CFG_A, 0},
        {CFG_START, 1, 104, CONFIG_CAPTURE_BOUND, nullptr, (1u << CFG_START) | (1u << CFG_LSTICK_UP), CFG_LSTICK_UP, 1},
        {CFG_START, 0, 'P', CONFIG_CAPTURE_BOUND, "\"Start\" is now P.", 1u << CFG_START, -1, -1},
        {CFG_A, 0, 'Z', CONFIG_CAPTURE_BOUND, "\"A\" is now Z.", 1u << CFG_A, -1, -1},
        {CFG_A, 0, 9, CONFIG_CAPTURE_BOUND, nullptr, 1u << CFG_A, -1, -1}, // Tab can be bound
    };
    for (const auto& c : cases) {
        CfgKeys k;
        char status[256] = "";
        uint32_t rows = 0;
        EXPECT_EQ(config_keys_assign(k.keys, c.action, c.alternate, c.vk, status, sizeof(status), &rows), c.result);
        if (c.status)
            EXPECT_STREQ(status, c.status);
        EXPECT_EQ(rows, c.changed_rows) << status;
        EXPECT_EQ(k.keys[c.action][c.alternate], c.vk) << status;
        if (c.cleared_action >= 0)
            EXPECT_EQ(k.keys[c.cleared_action][c.cleared_slot], 0u) << status;
        int holders = 0;
        for (auto& row : k.keys)
            holders += (row[0] == c.vk) + (row[1] == c.vk);
        EXPECT_EQ(holders, 1) << status;
    }
}

TEST(config_capture, moved_key_status_names_the_key)
{
    CfgKeys k;
    char status[256];
    uint32_t rows;
    config_keys_assign(k.keys, CFG_START, 1, 104, status, sizeof(status), &rows);
    EXPECT_EQ(std::string(status), cfg_name(104) + " was moved here from \"Left stick up\".");
}

TEST(config_capture, refused_keys_and_escape_change_nothing)
{
    static const struct {
        uint32_t vk;
        ConfigCaptureResult result;
        const char* first_word;
    } cases[] = {
        {112, CONFIG_CAPTURE_REFUSED, "F1"},   {122, CONFIG_CAPTURE_REFUSED, "F11"},
        {18, CONFIG_CAPTURE_REFUSED, nullptr}, {91, CONFIG_CAPTURE_REFUSED, nullptr},
        {92, CONFIG_CAPTURE_REFUSED, nullptr}, {27, CONFIG_CAPTURE_CANCELLED, nullptr},
    };
    for (const auto& c : cases) {
        CfgKeys k, before;
        char status[256] = "";
        uint32_t rows = 99;
        EXPECT_EQ(config_keys_assign(k.keys, CFG_A, 0, c.vk, status, sizeof(status), &rows), c.result) << c.vk;
        EXPECT_EQ(memcmp(k.keys, before.keys, sizeof(k.keys)), 0) << c.vk;
        EXPECT_EQ(rows, 0u);
        if (c.result == CONFIG_CAPTURE_CANCELLED) {
            EXPECT_STREQ(status, "Cancelled.");
            continue;
        }
        const std::string name = c.first_word ? c.first_word : cfg_name(c.vk);
        EXPECT_EQ(std::string(status),
                  name + " is used by the game itself (F1 settings, F11 or Alt+Enter fullscreen, Esc quit) and "
                         "can't be assigned. Press another key.");
    }
}
