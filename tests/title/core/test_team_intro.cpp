// The team intro's three steps and the stage routine dispatch.
#include <gtest/gtest.h>

#include "tests/kit/title/title_kit.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/core/team_intro.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/hud.h"
#include "title/game/entries/modes.h"
#include "title/game/entries/screens.h"
#include "title/sound/entries/sound.h"

namespace {

struct IntroRig {
    TitleGuest g;
    ServiceFakes fakes{g};
    guest_addr gs = 0;
    IntroRig()
    {
        gs = g.game_state_block();
        fakes.add({TITLE_SERVICE(request_queues_idle, CDECL, 0), TITLE_SERVICE(scene_reset, CDECL, 0),
                   TITLE_SERVICE(screen_colour_reset, CDECL, 0), TITLE_SERVICE(scene_tint_reset, CDECL, 0),
                   TITLE_SERVICE(color_effect_slots_clear, CDECL, 0), TITLE_SERVICE(scene_graphics_reset, CDECL, 0),
                   TITLE_SERVICE(scene_command, CDECL, 1), TITLE_SERVICE(sound_play_system, CDECL, 1),
                   TITLE_SERVICE(request_step, CDECL, 1), TITLE_SERVICE(camera_reset, CDECL, 0),
                   TITLE_SERVICE(hud_game_object_spawn_a, CDECL, 0), TITLE_SERVICE(hud_game_object_spawn_b, CDECL, 1),
                   TITLE_SERVICE(hud_game_object_spawn_c, CDECL, 2), TITLE_SERVICE(fade_start, CDECL, 3),
                   TITLE_SERVICE(scene_fog_reset, CDECL, 0), TITLE_SERVICE(scene_fog_update, CDECL, 0),
                   TITLE_SERVICE(guest_ret_stub, CDECL, 0), TITLE_SERVICE(sound_bank_fade_out, CDECL, 2),
                   TITLE_SERVICE(fade_color_stop, CDECL, 1)});
        for (uint32_t k = 0; k < 6; k++)
            g.write8(fighter_record_at(k) + FIGHTER_CHARACTER, 24);
        g.writef32(INTRO_FOG_STEP, 50.0f);
        g.writef32(INTRO_FOG_FADE_END, 4000.0f);
    }
    uint8_t sub_state() { return guest_ld8(gs + GS_SUB_STATE); }
    int16_t timer() { return (int16_t)guest_ld16(gs + GS_INTRO_TIMER); }
    int16_t step() { return (int16_t)guest_ld16(gs + GS_INTRO_STEP); }
};

} // namespace

TEST(title_team_intro, setup_waits_for_the_loads_then_runs_once)
{
    IntroRig r;
    r.g.write8(fighter_record_at(4) + FIGHTER_CHARACTER, 3); // side 0: 24, 24, 3 stays
    r.fakes.script("request_queues_idle", {0, 0, 1});
    for (int i = 0; i < 3; i++)
        r.g.run_host([] { scene_team_intro_setup(); });
    EXPECT_EQ(r.sub_state(), 1u);
    EXPECT_EQ(r.timer(), 300);
    EXPECT_EQ(r.fakes.count("scene_reset"), 1u);
    EXPECT_EQ(guest_ld8(r.gs + GS_SCENE_BYTE), 1u) << "no human side";
    const uint8_t expect[6] = {24, 24, 24, 25, 3, 26};
    for (uint32_t k = 0; k < 6; k++)
        EXPECT_EQ(guest_ld8(fighter_record_at(k) + FIGHTER_CHARACTER), expect[k]) << k;
    EXPECT_EQ(
        trace_of(r.fakes.order(), {"scene_reset", "screen_colour_reset", "scene_tint_reset", "color_effect_slots_clear",
                                   "scene_graphics_reset", "scene_command", "sound_play_system", "request_step",
                                   "camera_reset", "fade_start", "scene_fog_reset", "scene_fog_update"}),
        (std::vector<std::string>{"scene_reset", "screen_colour_reset", "scene_tint_reset", "color_effect_slots_clear",
                                  "scene_graphics_reset", "scene_command", "sound_play_system", "request_step",
                                  "request_step", "request_step", "camera_reset", "scene_tint_reset", "fade_start",
                                  "scene_fog_reset", "scene_fog_update"}));
    EXPECT_EQ(r.fakes["scene_command"].call(0).args[0], 6u);
    EXPECT_EQ(r.fakes.count("hud_game_object_spawn_c"), 18u);
    EXPECT_EQ(r.fakes["hud_game_object_spawn_c"].call(6).args, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(guest_ldf32(CAMERA_EYE + 8), 900.0f);
    EXPECT_EQ(guest_ldf32(INTRO_FOG_DISTANCE), 7000.0f);
    EXPECT_EQ(guest_ld8(INTRO_FOG_COLOUR + 2), 0x80u);
}

TEST(title_team_intro, hold_and_fade)
{
    IntroRig r;
    r.g.write8(r.gs + GS_SUB_STATE, 1);
    r.g.write16(r.gs + GS_INTRO_TIMER, 300);
    r.g.writef32(INTRO_FOG_DISTANCE, 7000.0f);
    r.g.write8(INTRO_FOG_COLOUR + 2, 0x80);
    r.g.writef32(CAMERA_EYE, 3.0f);
    // Loads stay busy for 5 frames at 60.
    r.fakes.script("request_queues_idle", {0, 0, 0, 0, 0, 1});
    int frames = 0;
    std::vector<int> step_changes;
    int16_t last_step = 0;
    while (r.sub_state() == 1 && frames < 400) {
        r.g.write16(INPUT_SLOT_WORDS[0], 0xFFFF);
        r.g.write16(INPUT_SLOT_WORDS[1], 0x0360);
        r.g.run_host([] { scene_team_intro_hold(); });
        frames++;
        EXPECT_EQ(guest_ld16(INPUT_SLOT_WORDS[0]), 0xFC9Fu);
        EXPECT_EQ(guest_ld16(INPUT_SLOT_WORDS[1]), 0u);
        if (r.step() != last_step)
            step_changes.push_back(frames), last_step = r.step();
    }
    EXPECT_EQ(frames, 240 + 5) << "held at 60 while the loads are busy";
    EXPECT_EQ(step_changes, (std::vector<int>{150, 245}));
    EXPECT_EQ(r.timer(), 60);
    EXPECT_EQ(guest_ldf32(CAMERA_EYE + 12), 3.0f);

    std::vector<uint32_t> fog;
    int fade_frames = 0;
    while (r.sub_state() == 2 && fade_frames < 100) {
        r.g.run_host([] { scene_team_intro_fade(); });
        fade_frames++;
    }
    EXPECT_EQ(fade_frames, 60);
    EXPECT_EQ(r.fakes.count("sound_bank_fade_out"), 31u) << "timer 30 down to 0";
    EXPECT_EQ(r.step(), 3);
    // 7000 - 60 x 50 = 4000, not below: the fade colour is never stopped.
    EXPECT_EQ(guest_ldf32(INTRO_FOG_DISTANCE), 4000.0f);
    EXPECT_EQ(r.fakes.count("fade_color_stop"), 0u);
    EXPECT_EQ(guest_ld8(INTRO_FOG_COLOUR + 2), (uint8_t)(0x80 + 120));
    r.g.run_host([] { scene_team_intro_fade(); });
    EXPECT_EQ(r.fakes.count("fade_color_stop"), 1u) << "below the end distance";
}

TEST(title_team_intro, stage_routine_dispatch)
{
    IntroRig r;
    r.g.write32(STAGE_ROUTINES + 4, 0x2C7500);
    FakeFunction& stage = r.g.fake(0x2C7500, GUEST_CONV_CDECL, 1, 0x77);
    EXPECT_EQ(r.g.call_cdecl(gfn::stage_routine_dispatch, {1}), 0x77u);
    ASSERT_EQ(stage.calls.size(), 1u);
    EXPECT_EQ(stage.calls[0].args[0], 1u);
    r.g.write32(STAGE_ROUTINES, 0x12);
    StderrCapture err;
    EXPECT_EQ(r.g.call_cdecl(gfn::stage_routine_dispatch, {0}), 0u) << "no code there";
}
