#include <gtest/gtest.h>

#include <functional>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/anim.h"
#include "title/effects/entries/visual_26_42.h"
#include "title/fighters/states/fstate_hit_lying.h"
#include "title/fighters/states/fstate_hit_steps.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_behaviour.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

namespace {

struct LyingFixture : FighterLibFixture {
    LyingFixture()
    {
        fakes.add({TITLE_SERVICE(anim_fighter_step, CDECL, 1), TITLE_SERVICE(anim_fighter_set, CDECL, 3),
                   TITLE_SERVICE(fighter_set_state_enter, CDECL, 2), TITLE_SERVICE(fighter_end_action, CDECL, 1),
                   TITLE_SERVICE(fighter_enter_reaction, CDECL, 1), TITLE_SERVICE(fighter_face_and_neutral, CDECL, 1),
                   TITLE_SERVICE(fighter_face_and_neutral_if_off_floor, CDECL, 1),
                   TITLE_SERVICE(ai_random_pick, CDECL, 3), TITLE_SERVICE(sound_play_hit48, CDECL, 1),
                   TITLE_SERVICE(effect_spawn_set_a, CDECL, 2), TITLE_SERVICE(fighter_update_hit_counter, CDECL, 1),
                   TITLE_SERVICE(fighter41_fxa_spawn_1, CDECL, 2)});
        f = rec(0);
        g.write16(f + FR_HEALTH, 100);
    }
    // Runs the routine until one of the exits is called (at most limit
    // frames); the 1-based frame and the exit's name.
    std::pair<int, std::string> run_until_exit(GuestEntry e, int limit)
    {
        static const char* const EXITS[] = {"fighter_set_state_enter", "fighter_end_action", "fighter_enter_reaction",
                                            "fighter_face_and_neutral"};
        for (int frame = 1; frame <= limit; frame++) {
            g.call_cdecl(e, {f});
            for (const char* x : EXITS)
                if (fakes.count(x) != 0)
                    return {frame, x};
            if (guest_ld8(f + FR_SPECIAL_MARKER) != 0)
                return {frame, "team request"};
        }
        return {0, ""};
    }
    guest_addr f = 0;
};

} // namespace

TEST(fstate_lying, exits_by_frame)
{
    static const struct {
        const char* what;
        GuestEntry entry;
        std::function<void(LyingFixture&)> setup;
        int frame;
        const char* exit;
    } cases[] = {
        {"lying, no health", gfn::fighter_state_lying, [](LyingFixture& t) { t.g.write16(t.f + FR_HEALTH, 0); }, 1,
         "fighter_end_action"},
        {"lying, mash done", gfn::fighter_state_lying, [](LyingFixture& t) { t.g.write16(t.f + FS_DOWN_TIMER, 90); }, 1,
         "fighter_end_action"},
        {"lying, kind 5 waits its timer", gfn::fighter_state_lying,
         [](LyingFixture& t) {
             t.g.write8(t.f + FS_DOWN_KIND, 0x05);
             t.g.write16(t.f + FS_DOWN_TIMER, 2);
         },
         3, "fighter_end_action"},
        {"lying, timer", gfn::fighter_state_lying,
         [](LyingFixture& t) {
             t.g.write8(t.f + FR_COUNTDOWN_503, 9);
             t.g.write16(t.f + FS_DOWN_TIMER, 4);
         },
         5, "fighter_end_action"},
        {"lying, off the floor", gfn::fighter_state_lying,
         [](LyingFixture& t) {
             t.g.write8(t.f + FR_COUNTDOWN_503, 9);
             t.g.write16(t.f + FS_DOWN_TIMER, 40);
             t.fakes.script("fighter_face_and_neutral_if_off_floor", {0, 0, 1});
         },
         3, "fighter_end_action"},
        {"hold timer: 60 frames", gfn::fighter_state_hold_timer, [](LyingFixture&) {}, 60, "fighter_end_action"},
        {"hold timer: airborne", gfn::fighter_state_hold_timer,
         [](LyingFixture& t) { t.g.write8(t.f + FR_GROUND, GROUND_AIRBORNE); }, 60, "fighter_face_and_neutral"},
        {"hold timer: holder in reaction", gfn::fighter_state_hold_timer,
         [](LyingFixture& t) { t.g.write8(FighterLibFixture::rec(1) + FR_MOVE_PHASE, 3); }, 1,
         "fighter_enter_reaction"},
        {"hold countdown: +589 = 1", gfn::fighter_state_hold_countdown,
         [](LyingFixture& t) { t.g.write8(t.f + FS_AIR_RECOVERY, 1); }, 1, "fighter_end_action"},
        {"hold countdown: no health", gfn::fighter_state_hold_countdown,
         [](LyingFixture& t) {
             t.g.write8(t.f + FS_AIR_RECOVERY, 3);
             t.g.write16(t.f + FR_HEALTH, 0);
         },
         3, "fighter_enter_reaction"},
        {"exit wait: inactive member at once", gfn::fighter_state_exit_wait,
         [](LyingFixture& t) {
             t.g.write8(t.f + FR_TEAM_POSITION, 1);
             t.g.write16(t.f + FS_TIMER_A, 500);
         },
         1, "team request"},
        {"exit wait: +517 never", gfn::fighter_state_exit_wait,
         [](LyingFixture& t) {
             t.g.write8(t.f + FR_TEAM_POSITION, 1);
             t.g.write8(t.f + FR_NO_TEAM, 1);
         },
         0, ""},
        {"exit wait: active member waits its side", gfn::fighter_state_exit_wait,
         [](LyingFixture& t) {
             t.g.write16(t.f + FS_TIMER_A, 3);
             t.g.write8(FSTATE_EXIT_READY, 1);
         },
         3, "team request"},
        {"exit wait: side not ready", gfn::fighter_state_exit_wait,
         [](LyingFixture& t) { t.g.write16(t.f + FS_TIMER_A, 1); }, 0, ""},
        {"effect burst, strength 0", gfn::fighter_state_effect_burst, [](LyingFixture&) {}, 18,
         "fighter_enter_reaction"},
        {"anim then getup", gfn::fighter_state_anim_then_getup,
         [](LyingFixture& t) {
             t.fakes.script("anim_fighter_step", {0, 0, 0x80});
         },
         3, "fighter_set_state_enter"},
    };
    for (const auto& c : cases) {
        LyingFixture t;
        c.setup(t);
        const auto r = t.run_until_exit(c.entry, 80);
        EXPECT_EQ(r.first, c.frame) << c.what;
        EXPECT_EQ(r.second, c.exit) << c.what;
    }
}

TEST(fstate_lying, effect_burst_frames)
{
    LyingFixture t;
    std::vector<int> spawned;
    t.fakes.on_call("fighter41_fxa_spawn_1", [&](const FakeCall& call) { spawned.push_back((int)call.args.at(1)); });
    std::vector<int> frames;
    for (int frame = 1; frame <= 18; frame++) {
        const size_t before = spawned.size();
        t.g.call_cdecl(gfn::fighter_state_effect_burst, {t.f});
        if (spawned.size() != before)
            frames.push_back(frame);
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 4, 7}));
    EXPECT_EQ(spawned, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(t.fakes.count("fighter_enter_reaction"), 1u);
}

TEST(fstate_lying, phases_and_exit_request)
{
    static const struct {
        GuestEntry entry;
        uint32_t anim_done;
        std::vector<uint32_t> set; // anim_fighter_set (anim, variant)
        uint8_t phase;
    } cases[] = {
        {gfn::fighter_state_anim_then_variant34, 0x80, {13, 34}, 1},
        {gfn::fighter_state_anim_then_variant31, 0x80, {13, 31}, 1},
        {gfn::fighter_state_anim_then_variant31, 0x00, {}, 0},
        {gfn::fighter_state_impact_start, 0x80, {13, 31}, 2},
        {gfn::fighter_state_impact_start, 0x00, {}, 1},
        {gfn::fighter_state_wait_then_anim17, 0, {17, 0}, 1}, // +28 at 0 goes negative
    };
    for (const auto& c : cases) {
        LyingFixture t;
        t.fakes.script("anim_fighter_step", {c.anim_done});
        t.g.call_cdecl(c.entry, {t.f});
        std::vector<uint32_t> set;
        if (t.fakes.count("anim_fighter_set"))
            set = {t.fakes["anim_fighter_set"].call(0).args.at(1), t.fakes["anim_fighter_set"].call(0).args.at(2)};
        EXPECT_EQ(set, c.set) << std::hex << c.entry.addr;
        EXPECT_EQ(guest_ld8(t.f + FS_MOVE_STEP), c.phase) << std::hex << c.entry.addr;
    }
    LyingFixture t;
    t.g.write8(t.f + FR_TEAM_POSITION, 2);
    t.g.write8(t.f + 691, 5);
    t.g.call_cdecl(gfn::fighter_state_exit_wait, {t.f});
    EXPECT_EQ(guest_ld8(t.f + FR_SPECIAL_MARKER), 9);
    EXPECT_EQ(guest_ld8(t.f + FR_CALLED_PARTNER), 5);
    EXPECT_EQ(guest_ld8(t.f + 691), 0);
    EXPECT_EQ(guest_ld16(t.f + FR_REGEN_DELAY), 300);
    EXPECT_EQ(guest_ld8(t.f + FR_RECOVERY), 2);
}

TEST(fstate_lying, lying_recover)
{
    static const struct {
        uint8_t juggle, request, flag494, anim_done;
        std::vector<uint32_t> states;
        uint8_t recovery;
    } cases[] = {{0, 255, 0, 0x80, {17}, 0}, {1, 255, 0, 0, {}, 0}, {1, 255, 1, 0x80, {23}, 2}, {0, 0, 0, 0, {}, 0}};
    for (const auto& c : cases) {
        LyingFixture t;
        t.g.write8(t.f + FR_JUGGLE, c.juggle);
        t.g.write8(t.f + FS_QUICK_RECOVERY, c.request);
        t.g.write8(t.f + 494, c.flag494);
        t.g.write8(t.f + FR_HIT_433, 0x80);
        t.fakes.script("anim_fighter_step", {c.anim_done});
        t.g.call_cdecl(gfn::fighter_state_lying_recover, {t.f});
        std::vector<uint32_t> states;
        for (size_t i = 0; i < t.fakes.count("fighter_set_state_enter"); i++)
            states.push_back(t.fakes["fighter_set_state_enter"].call(i).args.at(1));
        EXPECT_EQ(states, c.states);
        EXPECT_EQ(guest_ld8(t.f + FR_RECOVERY), c.recovery);
        EXPECT_EQ(guest_ld8(t.f + FR_HIT_433), c.flag494 ? 0 : 0x80);
    }
}
