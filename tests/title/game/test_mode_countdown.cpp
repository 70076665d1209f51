// The countdown screen's steps.
#include <gtest/gtest.h>

#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/screen_objects.h"
#include "title/game/entries/screens.h"
#include "title/game/entries/stages.h"
#include "title/game/mode_countdown.h"
#include "title/game/mode_state.h"
#include "title/sound/entries/sound.h"

namespace {

struct CountdownGuest {
    TitleGuest g;
    ServiceFakes f{g};
    guest_addr gs = 0;
    CountdownGuest()
    {
        f.add({TITLE_SERVICE(screen_colour_reset, CDECL, 0),
               TITLE_SERVICE(scene_tint_reset, CDECL, 0),
               TITLE_SERVICE(scene_command, CDECL, 1),
               TITLE_SERVICE(fade_color_start, CDECL, 2),
               TITLE_SERVICE(fade_color_stop, CDECL, 1),
               TITLE_SERVICE(menu_counters_clear, CDECL, 0),
               TITLE_SERVICE(sound_bank_fade_to, CDECL, 2),
               TITLE_SERVICE(sound_music_play_track, CDECL, 1),
               TITLE_SERVICE(sound_music_fade_to, CDECL, 1),
               TITLE_SERVICE(sound_music_resume_pending, CDECL, 0),
               TITLE_SERVICE(sound_play_system, CDECL, 1),
               TITLE_SERVICE(sound_music_stop, CDECL, 0),
               TITLE_SERVICE(sound_post_stop_fwd, CDECL, 0),
               TITLE_SERVICE(sound_music_stream_stop, CDECL, 0),
               TITLE_SERVICE(screen_roundsetup_object_spawn_a, CDECL, 0),
               TITLE_SERVICE(screen_roundsetup_object_spawn_b, CDECL, 0),
               TITLE_SERVICE(request_handles_release, CDECL, 0),
               TITLE_SERVICE(request_step, CDECL, 1),
               TITLE_SERVICE(scene_reset, CDECL, 0),
               TITLE_SERVICE(guest_ret_stub, CDECL, 0)});
        gs = g.game_state_block();
    }
    std::vector<uint32_t> sounds()
    {
        std::vector<uint32_t> v;
        for (const auto& c : f["sound_play_system"].fake->calls)
            v.push_back(c.args[0]);
        return v;
    }
};

} // namespace

TEST(title_countdown, begin)
{
    for (uint8_t two : {0, 1}) {
        CountdownGuest s;
        s.g.write8(s.gs + MODE_GS_TWO_PLAYER, two);
        s.g.write16(s.gs + MODE_GS_TOGGLES, 5);
        s.g.call_cdecl(gfn::countdown_step_begin);
        EXPECT_EQ(guest_ld16(s.gs + MODE_GS_TOGGLES), 0u);
        EXPECT_EQ(guest_ld8(s.gs + MODE_GS_SUB_STEP), two ? 2u : 1u);
        EXPECT_EQ(s.f.count("screen_roundsetup_object_spawn_b"), two ? 0u : 1u);
        EXPECT_EQ(s.sounds(), two ? std::vector<uint32_t>{} : std::vector<uint32_t>{60});
        if (!two) {
            EXPECT_EQ(guest_ld16(s.gs + MODE_GS_COUNT_B), 9u);
            EXPECT_EQ(guest_ld16(s.gs + MODE_GS_COUNT_C), 120u);
            EXPECT_EQ(s.f["request_step"].call(0).args, (std::vector<uint32_t>{8}));
        }
    }
    // The entries: from the spawns on, and the request alone.
    CountdownGuest s;
    s.g.call_cdecl(countdown_step_begin_at_spawns);
    EXPECT_EQ(s.f.count("screen_roundsetup_object_spawn_a"), 1u);
    EXPECT_EQ(s.f.count("sound_play_system"), 0u);
    s.g.call_cdecl(countdown_step_begin_at_request);
    EXPECT_EQ(s.f.count("request_step"), 2u);
    EXPECT_EQ(s.f.count("request_handles_release"), 1u);
}

TEST(title_countdown, count_shows_the_chosen_record)
{
    static const struct {
        uint8_t sides, joined;
        int16_t a0, b0, a1, b1;
        uint8_t step_after;
        int16_t first, second;
        std::vector<uint32_t> sounds;
    } cases[] = {
        {3, 0, 5, 50, 5, 60, 1, 4, 59, {}},                                     // equal: record 1
        {3, 0, 4, 50, 5, 60, 1, 4, 59, {}},                                     // record 1 larger: record 1
        {3, 0, 6, 50, 5, 60, 1, 5, 49, {}},                                     // record 0 larger
        {1, 0, 0, 7, 9, 9, 1, 0, 6, {62}},                                      // -1 raised to 0, sound once
        {2, 0, 3, 7, 1, 2, 1, 0, 1, {62}},   {0, 0, 3, 7, 1, 2, 2, 0, 0, {62}}, // nobody: on to step 2
        {9, 0, 3, 7, 8, 2, 1, 2, 6, {}},     // a mask beyond the sides reads a side's record
        {3, 1, 3, 7, 1, 2, 3, 9, 120, {65}}, // a join: the wait step
    };
    for (const auto& c : cases) {
        CountdownGuest s;
        s.g.write8(s.gs + MODE_GS_SUB_STEP, 1);
        s.g.write8(s.gs + MODE_GS_SIDES, c.sides);
        s.g.write8(s.gs + MODE_GS_JOINED, c.joined);
        s.g.write16(s.gs + MODE_GS_COUNT_B, 9);
        s.g.write16(s.gs + MODE_GS_COUNT_C, 120);
        s.g.write16(fighter_record_at(0) + COUNTDOWN_FR_COUNT_A, (uint16_t)c.a0);
        s.g.write16(fighter_record_at(0) + COUNTDOWN_FR_COUNT_B, (uint16_t)c.b0);
        s.g.write16(fighter_record_at(1) + COUNTDOWN_FR_COUNT_A, (uint16_t)c.a1);
        s.g.write16(fighter_record_at(1) + COUNTDOWN_FR_COUNT_B, (uint16_t)c.b1);
        s.g.call_cdecl(gfn::countdown_step_count);
        s.g.call_cdecl(gfn::countdown_step_count);
        EXPECT_EQ(guest_ld8(s.gs + MODE_GS_SUB_STEP), c.step_after + (c.sides == 0 ? 1 : 0)) << (int)c.sides;
        if (c.joined) {
            EXPECT_EQ(guest_ld16(s.gs + MODE_GS_COUNT_A), 180u);
            EXPECT_EQ(guest_ld8(s.gs + MODE_GS_LOCAL_7), 2u);
        } else {
            EXPECT_EQ((int16_t)guest_ld16(s.gs + MODE_GS_COUNT_B), c.first) << (int)c.sides;
            EXPECT_EQ((int16_t)guest_ld16(s.gs + MODE_GS_COUNT_C), c.second) << (int)c.sides;
        }
        std::vector<uint32_t> want = c.sounds;
        if (c.joined)
            want = {65, 65};
        EXPECT_EQ(s.sounds(), want) << (int)c.sides;
    }
}

TEST(title_countdown, leave_and_wait)
{
    CountdownGuest s;
    s.g.write8(s.gs + MODE_GS_SUB_STEP, 2);
    s.g.call_cdecl(gfn::countdown_step_leave);
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_STEP), 5u);
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_SUB_STEP), 0u);
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_SCREEN_LEFT), 1u);

    s.g.write8(s.gs + MODE_GS_STEP, 4);
    s.g.write8(s.gs + MODE_GS_SUB_STEP, 3);
    s.g.write8(s.gs + MODE_GS_LOCAL_7, 2);
    s.g.write16(s.gs + MODE_GS_COUNT_A, 180);
    int calls = 0;
    std::vector<uint8_t> local7;
    while (guest_ld8(s.gs + MODE_GS_SUB_STEP) == 3 && calls < 300) {
        s.g.call_cdecl(gfn::countdown_step_wait);
        if (calls < 3)
            local7.push_back(guest_ld8(s.gs + MODE_GS_LOCAL_7));
        calls++;
    }
    EXPECT_EQ(calls, 181);
    EXPECT_EQ(local7, (std::vector<uint8_t>{1, 0, 0}));
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_STEP), 0u);
    EXPECT_EQ(s.f["fade_color_stop"].call(0).args, (std::vector<uint32_t>{0xFF000000}));
    EXPECT_EQ(s.f.count("sound_music_stream_stop"), 1u);

    // The entry at the test takes +0x07 from al.
    s.g.write8(s.gs + MODE_GS_LOCAL_7, 9);
    s.g.write16(s.gs + MODE_GS_COUNT_A, 5);
    guest_cpu()->eax = 4;
    s.g.call_cdecl(countdown_step_wait_at_test);
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_LOCAL_7), 3u);
    EXPECT_EQ(guest_ld16(s.gs + MODE_GS_COUNT_A), 4u);
}
