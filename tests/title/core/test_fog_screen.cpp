// The fog screen's handler and step routines against fakes of the sound,
// screen, object and fog services.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/core/entries/unassigned.h"
#include "title/core/fog_screen.h"
#include "title/game/entries/screen_objects.h"
#include "title/game/entries/screens.h"
#include "title/game/entries/stages.h"
#include "title/sound/entries/sound.h"

namespace {

constexpr float K = 1000.0f;
constexpr float F = 100.0f;

struct FogBench {
    TitleGuest g;
    ServiceFakes fakes{g};
    guest_addr gs;
    FogBench()
    {
        fakes.add({TITLE_SERVICE(object_list_run, CDECL, 1), TITLE_SERVICE(frame_callback_add, CDECL, 1),
                   TITLE_SERVICE(screen_colour_reset, CDECL, 0), TITLE_SERVICE(scene_tint_reset, CDECL, 0),
                   TITLE_SERVICE(sound_bank_fade_to, CDECL, 2), TITLE_SERVICE(sound_music_play_track, CDECL, 1),
                   TITLE_SERVICE(sound_music_fade_to, CDECL, 1), TITLE_SERVICE(sound_music_resume_pending, CDECL, 0),
                   TITLE_SERVICE(sound_play_system, CDECL, 1), TITLE_SERVICE(screen_obj_core_spawn_b, CDECL, 1),
                   TITLE_SERVICE(screen_obj_core_spawn_a, CDECL, 0), TITLE_SERVICE(scene_fog_reset, CDECL, 0),
                   TITLE_SERVICE(scene_fog_update, CDECL, 0), TITLE_SERVICE(sound_music_stop, CDECL, 0),
                   TITLE_SERVICE(sound_post_stop_fwd, CDECL, 0), TITLE_SERVICE(sound_music_stream_stop, CDECL, 0)});
        gs = g.game_state_block();
        g.write_table32(FOG_STEP_ROUTINES,
                        {gfn::fog_screen_start.addr, gfn::fog_screen_run.addr, gfn::fog_screen_end.addr});
        g.writef32(FOG_FAR_SCALE, K);
        g.writef32(FOG_FAR_BASE, F);
        g.write16(FOG_INPUT_SLOT_0, 0);
        g.write16(FOG_INPUT_SLOT_1, 0);
        g.write8(FOG_SCREEN_FLAG, 1);
        g.write8(gs + GS_SCREEN_2A, 1);
        g.write8(gs + FOG_GS_BYTE_AC, 9);
    }
};

} // namespace

TEST(title_fog_screen, far_value_follows_the_consoles_shift)
{
    EXPECT_EQ(fog_far_value(K, F, 59), F + K / 4);
    EXPECT_EQ(fog_far_value(K, F, 31), F + K / 1073741824.0); // d = 2 << 29
    EXPECT_EQ(fog_far_value(K, F, 30), F - K / 2147483648.0); // d = -2^31
    EXPECT_EQ(fog_far_value(K, F, 29), INFINITY);             // d = 0
    EXPECT_EQ(fog_far_value(-K, F, 29), -INFINITY);
    EXPECT_TRUE(std::isnan(fog_far_value(0, F, 29)));
    EXPECT_EQ(fog_far_value(K, F, 28), F + K / 2); // the shift count wraps at 32
}

TEST(title_fog_screen, start_sets_up_music_objects_and_fog)
{
    FogBench b;
    b.g.call_cdecl(gfn::fog_screen_frame);
    EXPECT_EQ(guest_ld8(b.gs + GS_SUB_STEP), 1u);
    EXPECT_EQ(guest_ld8(b.gs + GS_SCENE_BYTE), 1u);
    EXPECT_EQ(guest_ld8(b.gs + FOG_GS_BYTE_AC), 0u);
    EXPECT_EQ(guest_ld16(b.gs + FOG_GS_TIME_LEFT), 330u);
    EXPECT_EQ(guest_ld16(b.gs + FOG_GS_FOG_LEFT), 60u);
    EXPECT_EQ(guest_ld8(FOG_BLOCK + FOG_MODE), 1u);
    EXPECT_EQ(guest_ld32(FOG_BLOCK + FOG_NEAR), 42u);
    EXPECT_EQ(guest_ldf32(FOG_BLOCK + FOG_FAR), 9000.0f);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(guest_ld8(FOG_BLOCK + FOG_COLOUR + i), 0u);

    std::vector<std::string> want = {"screen_colour_reset",    "scene_tint_reset",    "sound_bank_fade_to",
                                     "sound_music_play_track", "sound_music_fade_to", "sound_music_resume_pending",
                                     "sound_play_system"};
    for (int i = 0; i < 14; i++)
        want.push_back("screen_obj_core_spawn_b");
    for (const char* n : {"screen_obj_core_spawn_a", "scene_fog_reset", "scene_fog_update", "object_list_run",
                          "object_list_run", "frame_callback_add"})
        want.push_back(n);
    EXPECT_EQ(b.fakes.order(), want);
    EXPECT_EQ(b.fakes["sound_bank_fade_to"].call(0).args, (std::vector<uint32_t>{6, 1}));
    EXPECT_EQ(b.fakes["sound_music_play_track"].call(0).args.at(0), 25u);
    EXPECT_EQ(b.fakes["sound_music_fade_to"].call(0).args.at(0), 1u);
    EXPECT_EQ(b.fakes["sound_play_system"].call(0).args.at(0), 61u);
    for (uint32_t i = 0; i < 14; i++)
        EXPECT_EQ(b.fakes["screen_obj_core_spawn_b"].call(i).args.at(0), i);
    EXPECT_EQ(b.fakes["object_list_run"].call(0).args.at(0), 6u);
    EXPECT_EQ(b.fakes["object_list_run"].call(1).args.at(0), 13u);
    EXPECT_EQ(b.fakes["frame_callback_add"].call(0).args.at(0), 0x35CE0u);
}

TEST(title_fog_screen, the_fog_thins_then_ends_when_t_reaches_30)
{
    FogBench b;
    b.g.call_cdecl(gfn::fog_screen_frame); // start
    const FrameTrace trace = run_frames(32, [&](int) { b.g.call_cdecl(gfn::fog_screen_frame); },
                                        {{"fog", b.gs + FOG_GS_FOG_LEFT, 2},
                                         {"near", FOG_BLOCK + FOG_NEAR, 4},
                                         {"red", FOG_BLOCK + FOG_COLOUR, 1},
                                         {"blue", FOG_BLOCK + FOG_COLOUR + 2, 1},
                                         {"far", FOG_BLOCK + FOG_FAR, 4},
                                         {"time", b.gs + FOG_GS_TIME_LEFT, 2}});
    const auto fog = trace.column("fog");
    const auto near = trace.column("near");
    const auto red = trace.column("red");
    const auto far = trace.column("far");
    for (int f = 0; f < 29; f++) {
        const uint32_t t = 59 - f;
        ASSERT_EQ(fog[f], t) << "frame " << f;
        EXPECT_EQ(near[f], 10 + 32 * t / 60) << "frame " << f;
        EXPECT_EQ(red[f], (uint32_t)(uint8_t)(-4 * (f + 1))) << "frame " << f;
        EXPECT_EQ(trace.column("blue")[f], red[f]);
        float want = (float)fog_far_value(K, F, t);
        EXPECT_EQ(far[f], std::bit_cast<uint32_t>(want)) << "frame " << f;
    }
    EXPECT_EQ(red[0], 252u);
    EXPECT_EQ(red[1], 248u);
    // Frame 29: t = 30, d = -2^31, so the far value drops below F.
    for (int f = 29; f < 32; f++) {
        EXPECT_EQ(fog[f], 0u) << "frame " << f;
        EXPECT_EQ(near[f], 10u);
        EXPECT_EQ(red[f], 0u);
        EXPECT_EQ(far[f], std::bit_cast<uint32_t>(5.0f));
    }
    EXPECT_EQ(trace.column("time")[31], 330u - 32);
    EXPECT_EQ(b.fakes.count("scene_fog_update"), 1u + 32);
    EXPECT_EQ(guest_ld8(b.gs + GS_SUB_STEP), 1u);
}

TEST(title_fog_screen, what_ends_the_screen)
{
    static const struct {
        const char* name;
        uint8_t screen_2a, sides;
        uint16_t slot0, slot1;
        uint16_t time_left; // before the run step
        bool ends;
    } cases[] = {
        {"button in slot 0", 1, 0, 0x8000, 0, 300, true},
        {"button in slot 1", 1, 1, 0, 0x8001, 300, true},
        {"button with +0x18 clear", 0, 0, 0x8000, 0, 300, true},
        {"other buttons", 1, 0, 0x7FFF, 0x7FFF, 300, false},
        {"count-down runs out", 1, 0, 0, 0, 1, true},
        {"count-down already 0", 1, 0, 0, 0, 0, true},
        {"held by the game state", 0, 1, 0x8000, 0x8000, 1, false},
    };
    for (const auto& c : cases) {
        FogBench b;
        b.g.call_cdecl(gfn::fog_screen_frame); // start
        b.g.write8(b.gs + GS_SCREEN_2A, c.screen_2a);
        b.g.write8(b.gs + GS_HUMAN_SIDES, c.sides);
        b.g.write16(FOG_INPUT_SLOT_0, c.slot0);
        b.g.write16(FOG_INPUT_SLOT_1, c.slot1);
        b.g.write16(b.gs + FOG_GS_TIME_LEFT, c.time_left);
        b.g.call_cdecl(gfn::fog_screen_frame);
        EXPECT_EQ(guest_ld8(b.gs + GS_SUB_STEP), c.ends ? 2u : 1u) << c.name;
        EXPECT_EQ(guest_ld16(b.gs + FOG_GS_TIME_LEFT), c.time_left ? c.time_left - 1u : 0u) << c.name;
    }
}

TEST(title_fog_screen, runs_its_course_and_ends)
{
    FogBench b;
    int frames = 0;
    while (guest_ld8(b.gs + GS_STEP) != FOG_NEXT_STEP && frames < 400) {
        b.g.call_cdecl(gfn::fog_screen_frame);
        frames++;
    }
    // Start, 330 run frames (the last one ends it), then the end step.
    EXPECT_EQ(frames, 332);
    EXPECT_EQ(guest_ld8(b.gs + GS_SUB_STEP), 0u);
    EXPECT_EQ(guest_ld8(FOG_SCREEN_FLAG), 0u);
    EXPECT_EQ(trace_of(b.fakes.order(), {"sound_music_stop", "sound_post_stop_fwd", "sound_music_stream_stop"}),
              (std::vector<std::string>{"sound_music_stop", "sound_post_stop_fwd", "sound_music_stream_stop"}));
    EXPECT_EQ(b.fakes.count("frame_callback_add"), 332u);
}
