// The option block, the two mode screens and the scene teardowns, over
// fakes of the menu, screen, fade and sound services.
#include <gtest/gtest.h>

#include "tests/kit/sdk_fakes.h"
#include "tests/kit/title/title_kit.h"
#include "title/core/entries/unassigned.h"
#include "title/core/frame_queues.h"
#include "title/core/game_state.h"
#include "title/core/loads.h"
#include "title/core/mode_screens.h"
#include "title/gfx/render_states.h"
#include "title/game/entries/modes.h"
#include "title/game/entries/screen_objects.h"
#include "title/game/entries/screens.h"
#include "title/sound/entries/sound.h"

namespace {

void screen_fakes(ServiceFakes& f)
{
    f.add({TITLE_SERVICE(scene_command, CDECL, 1),
           TITLE_SERVICE(scene_reset, CDECL, 0),
           TITLE_SERVICE(screen_intro_objects_spawn, CDECL, 2),
           TITLE_SERVICE(fade_start, CDECL, 3),
           TITLE_SERVICE(fade_remaining, CDECL, 0),
           TITLE_SERVICE(menu_clear_step_words, CDECL, 0),
           TITLE_SERVICE(menu_step_run, CDECL, 1),
           TITLE_SERVICE(sound_music_stop, CDECL, 0),
           TITLE_SERVICE(match_init_fighter_extra, CDECL, 1),
           TITLE_SERVICE(request_step, CDECL, 1),
           TITLE_SERVICE(menu_system_request, CDECL, 0),
           TITLE_SERVICE(viewport_set_640x480, CDECL, 0),
           TITLE_SERVICE(scene_tint_reset, CDECL, 0),
           TITLE_SERVICE(scene_fog_reset, CDECL, 0),
           TITLE_SERVICE(color_effect_slots_clear, CDECL, 0),
           TITLE_SERVICE(scene_graphics_reset, CDECL, 0),
           TITLE_SERVICE(menu_idle_counter_step, CDECL, 1),
           TITLE_SERVICE(screen_sheet_object_spawn_b, CDECL, 0),
           TITLE_SERVICE(screen_sheet_object_spawn_a, CDECL, 1),
           TITLE_SERVICE(screen_panel_pair_spawn, CDECL, 1),
           TITLE_SERVICE(input_confirm_pressed_any, CDECL, 0),
           TITLE_SERVICE(system_points_bank, CDECL, 0),
           TITLE_SERVICE(menu_step_dispatch, CDECL, 0)});
}

void teardown_fakes(ServiceFakes& f)
{
    f.add({TITLE_SERVICE(menu_counters_clear, CDECL, 0), TITLE_SERVICE(fade_color_stop, CDECL, 1),
           TITLE_SERVICE(sound_music_stream_stop, CDECL, 0), TITLE_SERVICE(sound_music_stop, CDECL, 0),
           TITLE_SERVICE(sound_post_stop_fwd, CDECL, 0), TITLE_SERVICE(sound_bank_fade_to, CDECL, 2),
           TITLE_SERVICE(sound_music_fade_to, CDECL, 1), TITLE_SERVICE(request_handles_release, CDECL, 0),
           TITLE_SERVICE(mode_pad_requests_clear, CDECL, 0), TITLE_SERVICE(menu_pictures_release, CDECL, 0)});
}

} // namespace

TEST(title_mode_screens, option_block_defaults_by_flag)
{
    TitleGuest g;
    ServiceFakes f(g);
    f.add({TITLE_SERVICE(sound_pause_flag_get, CDECL, 0)});
    f.script("sound_pause_flag_get", {5});
    const int8_t defaults[8] = {-10, 1, 2, 3, 4, 5, 6, 7};
    g.write_bytes(OPT_DEFAULTS, defaults, 8);
    g.write32(OPT_SETTING_WORD, 9);

    { // 0 changes nothing
        WriteSet ws({{0x6538A0, 0x42}, {OPT_PAUSE_SETTING, 1}});
        g.call_cdecl(gfn::mode_block_setup, {0});
        EXPECT_TRUE(ws.check());
    }
    { // 6: option words and the floats, not the option bytes
        WriteSet ws({{0x6538A0, 0x42}, {OPT_PAUSE_SETTING, 1}});
        for (uint32_t i = 0; i < 8; i++)
            ws.expect(OPT_WORDS + 2 * i, 2, (uint16_t)defaults[i])
                .expect(OPT_WORDS_COPY + 2 * i, 2, (uint16_t)defaults[i]);
        ws.expect(OPT_A8, 1, 0).expect(OPT_A9, 1, 0).expect(OPT_BC, 1, 0).expect(OPT_BD, 1, 0).expect(OPT_BE, 1, 0);
        ws.expect_f32(OPT_OFFSET_X, 0.0f).expect_f32(OPT_OFFSET_Y, 0.0f);
        g.call_cdecl(gfn::mode_block_setup, {6});
        EXPECT_TRUE(ws.check());
        EXPECT_EQ(guest_ld16(OPT_WORDS), 0xFFF6u);
    }
    g.call_cdecl(gfn::mode_block_setup, {0xFF});
    EXPECT_EQ(guest_ld8(OPT_SOUND), 5u);
    EXPECT_EQ(guest_ld8(OPT_POINTS_SCREEN), 1u);
    EXPECT_EQ(guest_ld8(OPT_PAUSE_SETTING), 1u) << "the bit-0 default overwrites the sound byte";
    static const std::pair<guest_addr, uint8_t> bit0[] = {
        {OPT_4F, 1},          {OPT_46, 2},
        {OPT_1B, 1},          {OPT_49, 0},
        {OPT_E0, 7},          {OPT_E1, 7},
        {OPT_6555B4, 1},      {OPT_5FC905, 2},
        {OPT_5FC904, 1},      {OPT_5FC8E4, 0},
        {OPT_A7, 0},          {OPT_BF, 0},
        {OPT_MUSIC_LEVEL, 7}, {OPT_EFFECTS_LEVEL, 7},
        {OPT_A6, 0},
    };
    for (const auto& [a, v] : bit0)
        EXPECT_EQ(guest_ld8(a), v) << std::hex << a;

    guest_cpu()->eax = 0xAAAAAAAA;
    EXPECT_EQ(g.call_cdecl(gfn::mode_byte_table_get, {0}), 0xFFF6u);
    EXPECT_EQ(g.call_cdecl(gfn::mode_byte_table_get, {3}), 3u);
    EXPECT_EQ(g.call_cdecl(gfn::mode_byte_table_get, {0x12340000}), 0x12340000u) << "no entry, upper half kept";
}

TEST(title_mode_screens, option_block_into_the_game_state)
{
    TitleGuest g;
    const guest_addr gs = g.game_state_block();
    guest_fill(gs, 0xEE, 0x110);
    g.write_bytes(0x6538A0, {0x11, 0x22, 0x33, 0x44, 0x55});
    WriteSet ws({{gs, 0x110}});
    ws.expect(gs + 0x42, 1, 0x55).expect(gs + 0x43, 1, 1).expect(gs + 0x44, 1, 1).expect(gs + 0x45, 1, 0);
    ws.expect(gs + 0x4F, 1, 0x11).expect(gs + 0x46, 1, 0x22).expect(gs + 0x1B, 1, 0x33).expect(gs + 0x49, 1, 0x44);
    ws.expect(gs + 0x47, 1, 0).expect(gs + 0x48, 1, 0).expect(gs + 0x2A, 1, 0).expect(gs + 0x4A, 1, 0);
    ws.expect(gs + 0x4B, 1, 0).expect(gs + 0x4D, 1, 0x22);
    for (uint32_t off = 0x52; off <= 0x58; off++)
        ws.expect(gs + off, 1, 0);
    g.call_cdecl(gfn::mode_block_write);
    EXPECT_TRUE(ws.check());
}

TEST(title_mode_screens, first_screen_waits_opens_and_starts_a_match)
{
    TitleGuest g;
    ServiceFakes f(g);
    screen_fakes(f);
    const guest_addr gs = g.game_state_block();
    g.write8(SCREEN_READY, 0);
    g.write8(SCREEN_PRESENT_ONCE, 1);
    g.write8(gs + GS_STEP, 4);
    g.call_cdecl(gfn::mode_screen_run_a);
    g.call_cdecl(gfn::mode_screen_run_a);
    EXPECT_EQ(guest_ld8(gs + GS_SUB_MODE), 2u);
    EXPECT_EQ(guest_ld8(gs + GS_STEP), 0u);
    EXPECT_EQ(f.count("viewport_set_640x480"), 1u);

    g.write8(SCREEN_READY, 1);
    f.script("fade_remaining", {3, 0});
    f.script("menu_step_run", {0, 1});
    f.clear_order();
    for (int i = 0; i < 4; i++)
        g.call_cdecl(gfn::mode_screen_run_a); // open, fading, menu 0, menu 1
    EXPECT_EQ(guest_ld8(gs + GS_STEP), 2u);
    EXPECT_EQ(trace_of(f.order(), {"scene_command", "scene_reset", "screen_intro_objects_spawn", "fade_start",
                                   "menu_clear_step_words", "menu_step_run"}),
              (std::vector<std::string>{"scene_command", "scene_reset", "screen_intro_objects_spawn", "fade_start",
                                        "menu_clear_step_words", "menu_step_run", "menu_step_run", "fade_start"}));
    EXPECT_EQ(f["fade_start"].call(1).args, (std::vector<uint32_t>{0xFF000000, 10, 1}));

    g.write32(MATCH_OFFSET_X, (uint32_t)-12);
    g.write32(MATCH_OFFSET_Y, 34);
    g.write8(gs + GS_SCREEN_2A, 1);
    for (uint32_t k = 0; k < 6; k++)
        guest_fill(fighter_record_at(k), 0xAB, FIGHTER_RECORD_SIZE);
    g.call_cdecl(gfn::mode_screen_run_a);
    EXPECT_EQ(guest_ld8(gs + GS_MODE), 3u);
    EXPECT_EQ(guest_ld8(gs + GS_STEP), 0u);
    EXPECT_EQ(guest_ld8(gs + GS_HUMAN_SIDES), 3u);
    EXPECT_EQ(guest_ld8(gs + GS_REQUEST_8A), 3u);
    EXPECT_EQ(guest_ld32(gs + GS_PLAY_TYPE), 0x60u);
    EXPECT_EQ(guest_ldf32(OPT_OFFSET_X), -12.0f);
    EXPECT_EQ(guest_ldf32(OPT_OFFSET_Y), 34.0f);
    EXPECT_EQ(guest_ld8(SCREEN_READY), 0xFFu);
    ASSERT_EQ(f.count("match_init_fighter_extra"), 6u);
    for (uint32_t k = 0; k < 6; k++) {
        const guest_addr r = fighter_record_at(k);
        EXPECT_EQ(f["match_init_fighter_extra"].call(k).args[0], r);
        EXPECT_EQ(guest_ld8(r + FIGHTER_RECORD_INDEX), k);
        EXPECT_EQ(guest_ld8(r + FIGHTER_PLAYER), k < 2 ? 1u : 0u) << k;
        EXPECT_EQ(guest_ld8(r + FIGHTER_PLAYER_NUMBER), k < 2 ? k + 1 : 0u) << k;
        EXPECT_EQ(guest_ld8(r + 0x100), 0u) << "cleared";
    }
    EXPECT_EQ(f["request_step"].call(0).args[0], 8u);

    // The menu's system request ends the routine with its result.
    g.write8(gs + GS_STEP, 5);
    f.script("menu_system_request", {0x77});
    EXPECT_EQ(g.call_cdecl(gfn::mode_screen_run_a), 0x77u);
}

TEST(title_mode_screens, points_screen_paths)
{
    static const struct {
        const char* name;
        int32_t points;
        uint8_t option;
        std::vector<uint32_t> idle; // menu_idle_counter_step results
        uint32_t confirm;
        std::vector<int> steps; // step after each frame
        uint32_t banks;
    } cases[] = {
        {"points, option 1", 50, 1, {0xFFFFFFFF, 0xFFFFFFFF, 0}, 0, {2, 2, 3, 4, 5, 6, 7, 0}, 2},
        {"points, confirm ends the wait", 50, 1, {0xFFFFFFFF}, 1, {2, 3, 4, 5, 6, 7, 0}, 2},
        {"points, option 0", 50, 0, {0}, 0, {2, 6, 7, 0}, 1},
        {"no points, option 1", 0, 1, {0}, 0, {3, 4, 5, 6, 7, 0}, 0},
        {"no points, option 0", 0, 0, {0}, 0, {6, 7, 0}, 0},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        ServiceFakes f(g);
        screen_fakes(f);
        const guest_addr gs = g.game_state_block();
        g.write32(POINTS_COUNTER, (uint32_t)c.points);
        g.write8(OPT_POINTS_SCREEN, c.option);
        f.script("menu_idle_counter_step", c.idle);
        f.script("input_confirm_pressed_any", {c.confirm});
        f.script("menu_step_dispatch", {100});
        f.on_call("system_points_bank", [](const FakeCall&) { guest_st32(POINTS_COUNTER, 0); });
        std::vector<int> steps;
        for (size_t i = 0; i < c.steps.size(); i++) {
            g.call_cdecl(gfn::mode_screen_run_b);
            steps.push_back(guest_ld8(gs + GS_STEP));
        }
        EXPECT_EQ(steps, c.steps) << c.name;
        EXPECT_EQ(f.count("system_points_bank"), c.banks > 0 ? 1u : 0u) << c.name << ": banked once";
        EXPECT_EQ(guest_ld8(gs + GS_BYTE_59), 0xFFu) << c.name;
        EXPECT_EQ(f.count("screen_panel_pair_spawn"), c.points > 0 || c.option == 1 ? 2u : 0u) << c.name;
    }
}

TEST(title_mode_screens, teardowns)
{
    static const struct {
        bool menu;
        uint32_t flag, scene;
        int32_t points_after;
    } cases[] = {{false, 0, 0x60, 400}, {false, 1, 0x60, 0}, {true, 0, 0x40, 500}, {true, 1, 0x40, 500}};
    for (const auto& c : cases) {
        TitleGuest g;
        ServiceFakes f(g);
        teardown_fakes(f);
        f.script("menu_pictures_release", {0x99});
        const guest_addr gs = g.game_state_block();
        request_queues_init();
        request_queues_reset();
        g.write32(gs + GS_PLAY_TYPE, c.scene);
        g.write8(gs + GS_SIDE_MARKER, 1); // keeps queue B as it is
        g.write32(POINTS_COUNTER, 500);
        g.write32(FRAME_CALLBACK_COUNT, 5);
        for (uint32_t off = 0; off < 8; off++)
            g.write8(gs + off, 9);
        g.write8(gs + GS_MODE_KIND, 0);
        g.write8(0x6555D0, 1);
        g.write8(0x5F8EA0, 2);
        g.write8(0x653960, 4);
        const uint32_t eax = g.call_cdecl(c.menu ? gfn::scene_teardown_menu : gfn::scene_teardown, {c.flag});
        EXPECT_EQ(eax, 0x99u);
        EXPECT_EQ((int32_t)guest_ld32(POINTS_COUNTER), c.points_after) << c.menu << c.flag;
        EXPECT_EQ(guest_ld32(FRAME_CALLBACK_COUNT), c.flag ? 0u : 5u);
        EXPECT_EQ(guest_ld32(0x5CACC0), 30u);
        EXPECT_EQ(guest_ld32(gs + GS_PLAY_TYPE), 0x40u);
        EXPECT_EQ(guest_ld8(gs + GS_MODE), 1u);
        for (uint32_t off = 1; off < 8; off++)
            EXPECT_EQ(guest_ld8(gs + off), 0u) << off;
        EXPECT_EQ(guest_ld8(gs + GS_PULSE_HOLD), 1u);
        EXPECT_EQ(guest_ld8(gs + GS_BYTE_4E), 7u);
        EXPECT_EQ(guest_ld8(gs + GS_BYTE_59), 0xFFu);
        EXPECT_EQ(guest_ld8(0x653960), 0u);
        EXPECT_EQ(guest_ld8(0x6555D0), c.menu ? 0u : 1u);
        EXPECT_EQ(guest_ld8(0x5F8EA0), c.menu ? 0xFFu : 2u);
        EXPECT_EQ(f.order(), (std::vector<std::string>{
                                 "menu_counters_clear", "fade_color_stop", "sound_music_stream_stop",
                                 "sound_music_stop", "sound_post_stop_fwd", "sound_bank_fade_to", "sound_music_fade_to",
                                 "request_handles_release", "mode_pad_requests_clear", "menu_pictures_release"}));
        EXPECT_EQ(f["sound_bank_fade_to"].call(0).args, (std::vector<uint32_t>{6, 1}));
    }
}

TEST(title_mode_screens, viewport_presents)
{
    TitleGuest g;
    SdkFakes sdk(SDK_LIB_D3D8); // each present ends in one swap and one sound tick
    FakeFunction& tick = g.fake(gfn::sound_frame_tick, GUEST_CONV_CDECL, 0, 1);
    // The title's jump tables the present's full state resend goes through.
    for (uint32_t i = 0; i < 8; i++) {
        g.write32(GFX_ALPHA_COMPARE_TABLE + 4 * i, 0x1ED7D5);
        g.write32(GFX_DEPTH_COMPARE_TABLE + 4 * i, 0x1ED97D);
    }
    for (uint32_t i = 0; i < 10; i++)
        g.write32(GFX_SRC_FACTOR_TABLE + 4 * i, 0x1ED430);
    guest_fill(GFX_DST_FACTOR_INDEX, 0, 0x91);
    g.write32(GFX_DST_FACTOR_TABLE, 0x1ED58F);
    g.call_cdecl(gfn::viewport_set_640x480);
    EXPECT_EQ(sdk.count(gfn::sdk_d3d_swap_buffers), 1u);
    g.call_cdecl(gfn::viewport_set_640x480_b);
    EXPECT_EQ(sdk.count(gfn::sdk_d3d_swap_buffers), 3u);
    EXPECT_EQ(tick.calls.size(), 3u);
}
