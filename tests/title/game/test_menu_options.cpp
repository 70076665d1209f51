// The options menu chain, the settings page and the option steppers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/screen_objects.h"
#include "title/game/fade_screen.h"
#include "title/game/menu_options.h"
#include "title/game/mode_frames.h"
#include "title/game/mode_state.h"
#include "title/game/mode_tables.h"
#include "title/sound/entries/sound.h"

namespace {

enum : guest_addr {
    SUB_SCREEN_0 = 0x1F100,
    SUB_SCREEN_3 = 0x1F130,
    ITEM_ROUTINE = 0x1F200,
};

struct OptionsGuest {
    TitleGuest g;
    ServiceFakes f{g};
    guest_addr gs = 0;
    OptionsGuest()
    {
        f.add({TITLE_SERVICE(object_list_free_all, CDECL, 1), TITLE_SERVICE(screen_panel_pair_spawn, CDECL, 1),
               TITLE_SERVICE(screen_layout_object_spawn_a, CDECL, 0),
               TITLE_SERVICE(screen_layout_object_spawn_b, CDECL, 0),
               TITLE_SERVICE(screen_layout_object_spawn_c, CDECL, 2),
               TITLE_SERVICE(screen_layout_object_spawn_d, CDECL, 1), TITLE_SERVICE(viewport_set_640x480, CDECL, 0),
               TITLE_SERVICE(input_confirm_pressed, CDECL, 2), TITLE_SERVICE(input_cancel_pressed, CDECL, 1),
               TITLE_SERVICE(sound_play_system, CDECL, 1), TITLE_SERVICE(sound_stereo_set, CDECL, 1),
               TITLE_SERVICE(sound_music_level_set, CDECL, 1), TITLE_SERVICE(sound_music_stream_volume_set, CDECL, 1),
               TITLE_SERVICE(sound_effects_level_post, CDECL, 1), TITLE_SERVICE(mode_block_setup, CDECL, 1)});
        gs = g.game_state_block();
        g.call_cdecl(gfn::fade_reset);
        g.write8(MODE_FREEZE_COUNT, 0);
        g.write32(OPTIONS_PAD_REPEAT, 0);
        g.write32(OPTIONS_PAD_PRESSED, 0);
        g.write_table32(OPTIONS_BODIES, {OPTIONS_BODY_ENTRY, OPTIONS_BODY_BUILD, OPTIONS_BODY_FADE_WAIT,
                                         OPTIONS_BODY_INPUT, OPTIONS_BODY_SUB_SCREEN});
        g.write_table32(TABLES_OPTION_SUB_SCREENS, {SUB_SCREEN_0, 0, 0, SUB_SCREEN_3});
    }
    void frame(GuestEntry body, uint32_t pressed, uint32_t confirm = 0, uint32_t cancel = 0)
    {
        g.write32(OPTIONS_PAD_PRESSED, pressed);
        f.script("input_confirm_pressed", {confirm});
        f.script("input_cancel_pressed", {cancel});
        if (body.addr == gfn::mode_settings_page_frame.addr)
            g.call_cdecl(body, {OPTIONS_MODE_BLOCK});
        else
            g.call_cdecl(body);
        g.call_cdecl(gfn::fade_update);
    }
};

} // namespace

TEST(title_menu_options, scripted_menu_chain)
{
    static const struct {
        bool cancel;
        uint8_t entry;
        guest_addr sub_screen;
    } cases[] = {{false, 0, SUB_SCREEN_0}, {true, 3, SUB_SCREEN_3}};
    for (const auto& c : cases) {
        OptionsGuest s;
        FakeFunction& sub = s.g.fake(c.sub_screen, GUEST_CONV_CDECL, 1);
        s.g.write8(s.gs + MODE_GS_SUB_STEP, 0);
        s.g.write8(s.gs + MODE_GS_SUB_STATE, 2); // the entry left last time
        s.g.write8(OPTIONS_VALUE_STEREO, 0xFF);
        s.frame(gfn::mode_options_menu_frame, 0); // entry and build
        EXPECT_EQ(guest_ld8(s.gs + MODE_GS_SUB_STEP), 2u);
        EXPECT_EQ(guest_ld16(s.gs + MODE_GS_TIMER), 2u);
        EXPECT_EQ(guest_ld32(OPTIONS_STEREO_COPY), 0xFFFFFFFFu);
        EXPECT_EQ(guest_ld32(TABLES_OPTION_SUB_SCREENS + 4), OPTIONS_SUB_SCREEN_1);
        EXPECT_EQ(s.f.count("viewport_set_640x480"), 1u);
        for (int i = 0; i < 10; i++)
            s.frame(gfn::mode_options_menu_frame, 0);
        EXPECT_EQ(guest_ld8(s.gs + MODE_GS_SUB_STEP), 3u);
        s.frame(gfn::mode_options_menu_frame, 0x2000); // up: 2 -> 1
        s.frame(gfn::mode_options_menu_frame, 0x2000); // 1 -> 0
        EXPECT_EQ(guest_ld16(s.gs + MODE_GS_TIMER), 0u);
        s.frame(gfn::mode_options_menu_frame, 0, c.cancel ? 0 : 1, c.cancel ? 1 : 0);
        EXPECT_EQ(guest_ld8(s.gs + MODE_GS_SUB_STEP), 4u);
        EXPECT_EQ(guest_ld8(s.gs + MODE_GS_SUB_STATE), c.entry);
        s.frame(gfn::mode_options_menu_frame, 0);
        ASSERT_EQ(sub.calls.size(), 1u);
        EXPECT_EQ(sub.calls[0].args, (std::vector<uint32_t>{OPTIONS_MODE_BLOCK}));
    }
    // States outside the table do nothing.
    OptionsGuest s;
    for (uint8_t state : {5, 0xFF}) {
        s.g.write8(s.gs + MODE_GS_SUB_STEP, state);
        s.g.call_cdecl(gfn::mode_options_menu_frame);
        EXPECT_EQ(guest_ld8(s.gs + MODE_GS_SUB_STEP), state);
    }
    EXPECT_TRUE(s.f.order().empty());
}

TEST(title_menu_options, settings_page)
{
    OptionsGuest s;
    FakeFunction& item = s.g.fake(ITEM_ROUTINE, GUEST_CONV_CDECL, 1);
    FakeFunction& restart = s.g.fake(gfn::mode_step_restart, GUEST_CONV_CDECL, 0);
    for (uint32_t i = 0; i < OPTIONS_SETTINGS_ITEMS; i++)
        s.g.write32(TABLES_SETTINGS_ITEMS + 4 * i, i == 7 ? ITEM_ROUTINE : 0x1F300);
    s.g.write8(s.gs + MODE_GS_LOCAL_5, 0);
    s.frame(gfn::mode_settings_page_frame, 0);
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_LOCAL_5), 1u);
    EXPECT_EQ(s.f.count("screen_layout_object_spawn_b"), 1u);
    for (int i = 0; i < 10; i++)
        s.frame(gfn::mode_settings_page_frame, 0);
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_LOCAL_5), 2u);
    // Vertical bits move the cursor and run no item; up from 0 wraps to 7.
    s.frame(gfn::mode_settings_page_frame, 0x2000);
    EXPECT_EQ(guest_ld16(s.gs + MODE_GS_TIMER), 7u);
    EXPECT_EQ(item.calls.size(), 0u);
    // Anything else runs the item under the cursor, with the block.
    s.frame(gfn::mode_settings_page_frame, 0x0400);
    s.frame(gfn::mode_settings_page_frame, 0x3000);
    ASSERT_EQ(item.calls.size(), 2u);
    EXPECT_EQ(item.calls[1].args, (std::vector<uint32_t>{OPTIONS_MODE_BLOCK}));
    s.frame(gfn::mode_settings_page_frame, 0, 0, 1);
    EXPECT_EQ(restart.calls.size(), 1u);
    EXPECT_EQ(item.calls.size(), 2u);

    // The set-up entries run the rest from their spawn call.
    s.f.clear_order();
    s.g.call_cdecl(mode_settings_setup_at_spawn_d);
    EXPECT_EQ(trace_of(s.f.order(), {"screen_layout_object_spawn_c", "screen_layout_object_spawn_d",
                                     "screen_layout_object_spawn_b", "screen_panel_pair_spawn"}),
              (std::vector<std::string>{"screen_layout_object_spawn_d", "screen_layout_object_spawn_b",
                                        "screen_panel_pair_spawn"}));
    s.f.clear_order();
    s.g.call_cdecl(mode_options_build_at_list_15);
    EXPECT_EQ(trace_of(s.f.order(), {"object_list_free_all", "viewport_set_640x480"}),
              (std::vector<std::string>{"object_list_free_all", "viewport_set_640x480"}));
}

TEST(title_menu_options, option_steppers)
{
    static const struct {
        GuestEntry routine;
        guest_addr global;
        guest_addr block_byte;
        int8_t v, block;
        uint32_t pad;
        int8_t v_after;
        const char* applied; // the service called with the level, if any
        uint32_t level;
    } cases[] = {
        {gfn::mode_option_step_a, OPTIONS_VALUE_A, OPTIONS_MB_A, 7, 0, 0x400, 0, nullptr, 0},
        {gfn::mode_option_step_b, OPTIONS_VALUE_B, OPTIONS_MB_B, 0, 0, 0x800, 3, nullptr, 0},
        {gfn::mode_option_step_c, OPTIONS_VALUE_C, OPTIONS_MB_C, 2, 0, 0x800 | 0x2000, 2, nullptr,
         0}, // combined: no step
        {gfn::mode_option_step_d, OPTIONS_VALUE_D, OPTIONS_MB_D, 2, 0, 0x400, 0, nullptr, 0},
        {gfn::mode_option_step_music, OPTIONS_VALUE_MUSIC, OPTIONS_MB_MUSIC, 0, 0, 0x800, 7, "sound_music_level_set",
         56},
        {gfn::mode_option_step_music, OPTIONS_VALUE_MUSIC, OPTIONS_MB_MUSIC, 3, 3, 0, 3, nullptr,
         0}, // unchanged: nothing
        {gfn::mode_option_step_effects, OPTIONS_VALUE_EFFECTS, OPTIONS_MB_EFFECTS, 6, 6, 0x400, 7,
         "sound_effects_level_post", 245},
    };
    for (const auto& c : cases) {
        OptionsGuest s;
        s.g.write8(c.global, (uint8_t)c.v);
        s.g.write8(OPTIONS_MODE_BLOCK + c.block_byte, (uint8_t)c.block);
        s.g.write32(OPTIONS_PAD_PRESSED, c.pad);
        s.g.call_cdecl(c.routine, {OPTIONS_MODE_BLOCK});
        EXPECT_EQ((int8_t)guest_ld8(c.global), c.v_after) << std::hex << c.global;
        EXPECT_EQ((int8_t)guest_ld8(OPTIONS_MODE_BLOCK + c.block_byte), c.v_after) << std::hex << c.global;
        const bool stepped = c.v_after != c.v;
        EXPECT_EQ(s.f.count("sound_play_system"), stepped ? 1u : 0u);
        if (c.applied) {
            ASSERT_EQ(s.f.count(c.applied), 1u);
            EXPECT_EQ(s.f[c.applied].call(0).args, (std::vector<uint32_t>{c.level}));
        } else {
            EXPECT_EQ(s.f.count("sound_music_level_set") + s.f.count("sound_effects_level_post"), 0u);
        }
    }
}

TEST(title_menu_options, reset_on_confirm)
{
    static const struct {
        uint8_t stereo, block_stereo;
        uint32_t confirm;
        size_t stereo_calls;
    } cases[] = {{1, 0, 1, 1}, {1, 1, 1, 0}, {1, 0, 0, 0}};
    for (const auto& c : cases) {
        OptionsGuest s;
        s.g.write8(OPTIONS_VALUE_STEREO, c.stereo);
        s.g.write8(OPTIONS_MODE_BLOCK + OPTIONS_MB_STEREO, c.block_stereo);
        s.f.script("input_confirm_pressed", {c.confirm});
        s.g.call_cdecl(gfn::mode_option_reset_on_confirm, {OPTIONS_MODE_BLOCK});
        EXPECT_EQ(s.f.count("sound_stereo_set"), c.stereo_calls);
        EXPECT_EQ(s.f.count("mode_block_setup"), c.confirm ? 1u : 0u);
        EXPECT_EQ(s.f.count("sound_effects_level_post"), c.confirm ? 1u : 0u);
        if (c.confirm) {
            EXPECT_EQ(s.f["sound_music_level_set"].call(0).args, (std::vector<uint32_t>{56}));
            EXPECT_EQ(s.f["sound_effects_level_post"].call(0).args, (std::vector<uint32_t>{245}));
            EXPECT_EQ(guest_ld8(OPTIONS_MODE_BLOCK + OPTIONS_MB_STEREO), c.stereo);
        }
    }
}
