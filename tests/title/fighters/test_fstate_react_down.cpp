#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/states/fstate_react_down.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_behaviour.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

namespace {

const std::initializer_list<const char*> TRACED = {
    "anim_fighter_step", "anim_fighter_set", "sound_play_hit44", "effect_spawn_set_a", "ai_random_pick",
    "fighter_set_state_enter", "object_color_effect_update", "sound_character_play", "fighter_update_hit_counter",
    "fighter_air_velocity", "fighter_air_motion", "fighter_jump_phase_aux", "fighter_jump_apex",
    "fighter_reached_floor", "fighter_state_exit_hop",
};

struct DownFixture : FighterLibFixture {
    guest_addr f = rec(0);

    DownFixture()
    {
        fakes.add({TITLE_SERVICE(anim_fighter_step, CDECL, 1), TITLE_SERVICE(anim_fighter_set, CDECL, 3),
                   TITLE_SERVICE(sound_play_hit44, CDECL, 1), TITLE_SERVICE(effect_spawn_set_a, CDECL, 2),
                   TITLE_SERVICE(ai_random_pick, CDECL, 3), TITLE_SERVICE(fighter_set_state_enter, CDECL, 2),
                   TITLE_SERVICE(object_color_effect_update, CDECL, 2), TITLE_SERVICE(sound_character_play, CDECL, 2),
                   TITLE_SERVICE(fighter_update_hit_counter, CDECL, 1), TITLE_SERVICE(fighter_air_velocity, CDECL, 1),
                   TITLE_SERVICE(fighter_air_motion, CDECL, 1), TITLE_SERVICE(fighter_jump_phase_aux, CDECL, 1),
                   TITLE_SERVICE(fighter_jump_apex, CDECL, 1), TITLE_SERVICE(fighter_reached_floor, CDECL, 1),
                   TITLE_SERVICE(fighter_state_exit_hop, CDECL, 1)});
        g.write16(f + FR_HEALTH, 30);
        g.writef32(f + FR_FLOOR, 10.0f);
    }
    std::vector<std::string> trace() { return trace_of(fakes.order(), TRACED); }
    std::vector<uint32_t> args(const char* name, size_t i = 0) { return fakes[name].call(i).args; }
};

// The downed phase: impact once, the quick recovery on that frame only.
TEST(FstateDowned, ImpactAndQuickRecovery)
{
    struct Case {
        const char* what;
        GuestEntry routine;
        int16_t timer, health;
        uint8_t heavy, computer, plain;
        int8_t quick;
        uint32_t draw;
        std::vector<std::string> trace;
        bool shake;
    } cases[] = {
        {"waits the landing timer", gfn::fighter_state_downed, 3, 30, 0, 0, 0, -1, 0, {"anim_fighter_step"}, false},
        {"impact, human, negative request", gfn::fighter_state_downed, 0, 30, 0, 0, 0, -1, 0,
         {"sound_play_hit44", "effect_spawn_set_a", "fighter_set_state_enter"}, true},
        {"impact, human, positive request stays", gfn::fighter_state_downed, 0, 30, 0, 0, 0, 1, 0,
         {"sound_play_hit44", "effect_spawn_set_a", "anim_fighter_step"}, true},
        {"impact, computer draws yes", gfn::fighter_state_downed, 0, 30, 0, 1, 0, 1, 1,
         {"sound_play_hit44", "effect_spawn_set_a", "ai_random_pick", "fighter_set_state_enter"}, true},
        {"impact, computer draws no", gfn::fighter_state_downed, 0, 30, 0, 1, 0, -1, 0,
         {"sound_play_hit44", "effect_spawn_set_a", "ai_random_pick", "anim_fighter_step"}, true},
        {"heavy hit: no quick recovery", gfn::fighter_state_downed, 0, 30, 1, 0, 0, -1, 0,
         {"sound_play_hit44", "effect_spawn_set_a", "anim_fighter_step"}, true},
        {"no health: impact at once, no recovery", gfn::fighter_state_downed, 4, 0, 0, 0, 0, -1, 0,
         {"sound_play_hit44", "effect_spawn_set_a", "anim_fighter_step"}, true},
        {"after the impact", gfn::fighter_state_downed, -1, 0, 0, 0, 0, -1, 0, {"anim_fighter_step"}, false},
        {"second member, plain hit: no shake", gfn::fighter_state_downed_b, 0, 30, 0, 0, 1, 0, 0,
         {"sound_play_hit44", "effect_spawn_set_a", "anim_fighter_step"}, false},
        {"second member, other hit shakes", gfn::fighter_state_downed_b, 0, 30, 0, 0, 0, 0, 0,
         {"sound_play_hit44", "effect_spawn_set_a", "anim_fighter_step"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DownFixture t;
        t.g.write16(t.f + FR_SUBSTEP_COUNTDOWN, (uint16_t)c.timer);
        t.g.write16(t.f + FR_HEALTH, (uint16_t)c.health);
        t.g.write8(t.f + FR_JUGGLE, c.heavy);
        t.g.write8(t.f + FR_COMPUTER, c.computer);
        t.g.write8(t.f + 583, c.plain);
        t.g.write8(t.f + 586, (uint8_t)c.quick);
        t.g.write8(t.f + FR_TRAVEL, 9);
        t.fakes.script("ai_random_pick", {c.draw});
        t.g.call_cdecl(c.routine, {t.f});
        EXPECT_EQ(t.trace(), c.trace);
        EXPECT_EQ(guest_ld8(CAMERA_SHAKE_RESTART), c.shake ? 1 : 0);
        EXPECT_EQ(guest_ld8(t.f + 511), 2);
        if (t.fakes.count("ai_random_pick") != 0)
            EXPECT_EQ(t.args("ai_random_pick"), (std::vector<uint32_t>{t.f, 29, 2}));
        if (t.fakes.count("fighter_set_state_enter") != 0) {
            EXPECT_EQ(t.args("fighter_set_state_enter")[1], 17u);
            EXPECT_EQ(guest_ld8(t.f + FR_TRAVEL), 0);
        }
    }
}

struct ExitCase {
    const char* what;
    GuestEntry routine;
    std::function<void(DownFixture&)> setup;
    std::vector<std::string> trace;
    std::function<void(DownFixture&)> check;
};

TEST(FstateExit, PhasesByCase)
{
    const std::vector<ExitCase> cases = {
        {"entry on the floor hops at once", gfn::fighter_state_exit_init,
         [](DownFixture& t) { t.g.write8(t.f + FR_OVER_FIGHTER, 1); },
         {"object_color_effect_update", "sound_character_play", "fighter_state_exit_hop", "fighter_update_hit_counter"},
         [](DownFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + FR_STEP), 3);
             EXPECT_EQ(guest_ldf32(t.f + FR_Y), 10.0f);
             EXPECT_EQ(guest_ld8(t.f + FR_OVER_FIGHTER), 0);
             EXPECT_EQ(t.args("sound_character_play")[1], 43u);
         }},
        {"entry in the air from state 21 hangs", gfn::fighter_state_exit_init,
         [](DownFixture& t) {
             t.g.write8(t.f + FR_GROUND, 2);
             t.g.write8(t.f + FR_PREV_STATE, 21);
             t.g.writef32(t.f + FR_VEL_X, 4.0f);
         },
         {"object_color_effect_update", "sound_character_play", "anim_fighter_set", "fighter_update_hit_counter"},
         [](DownFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + FR_STEP), 1);
             EXPECT_EQ(guest_ldf32(t.f + FR_VEL_X), 0.0f);
             EXPECT_EQ(guest_ld32(t.f + FR_ACC_Y), FLIB_GRAVITY_BITS);
         }},
        {"entry in the air keeps its velocity", gfn::fighter_state_exit_init,
         [](DownFixture& t) {
             t.g.write8(t.f + FR_GROUND, 2);
             t.g.writef32(t.f + FR_VEL_X, 4.0f);
         },
         {"object_color_effect_update", "sound_character_play", "anim_fighter_set", "fighter_update_hit_counter"},
         [](DownFixture& t) { EXPECT_EQ(guest_ldf32(t.f + FR_VEL_X), 4.0f); }},
        {"tumble ends into the jump fall", gfn::fighter_state_exit_air,
         [](DownFixture& t) {
             t.g.write8(t.f + FR_STEP, 1);
             t.fakes.script("anim_fighter_step", {0x80});
             t.fakes.script("fighter_reached_floor", {1});
         },
         {"fighter_air_velocity", "anim_fighter_step", "anim_fighter_set"},
         [](DownFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + FR_STEP), 2);
             EXPECT_EQ(guest_ld8(t.f + FR_JUMP_PHASE), 1);
             EXPECT_EQ(t.args("anim_fighter_set"), (std::vector<uint32_t>{t.f, 1, 11}));
         }},
        {"tumble reaches the floor", gfn::fighter_state_exit_air,
         [](DownFixture& t) { t.fakes.script("fighter_reached_floor", {1}); },
         {"fighter_air_velocity", "anim_fighter_step", "fighter_reached_floor", "fighter_state_exit_hop"}, nullptr},
        {"jump fall lands", gfn::fighter_state_exit_jump,
         [](DownFixture& t) { t.fakes.script("fighter_reached_floor", {1}); },
         {"anim_fighter_step", "fighter_air_motion", "fighter_jump_phase_aux", "fighter_jump_apex",
          "fighter_reached_floor", "fighter_state_exit_hop"},
         nullptr},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.what);
        DownFixture t;
        if (c.setup)
            c.setup(t);
        t.g.call_cdecl(c.routine, {t.f});
        EXPECT_EQ(t.trace(), c.trace);
        if (c.check)
            c.check(t);
    }
}

TEST(FstateDowned, FurtherEntries)
{
    struct Case {
        guest_addr at;
        uint32_t al;
        std::vector<std::string> trace;
    } cases[] = {
        {0x54846, 0xFF, {"fighter_set_state_enter"}},
        {0x54846, 0x00, {"anim_fighter_step"}},
        {0x55886, 1, {"fighter_state_exit_hop"}},
        {0x55886, 0x100, {}},
    };
    for (const Case& c : cases) {
        DownFixture t;
        t.g.run_host([&] {
            GuestCpuState* cpu = guest_cpu();
            const uint32_t esp0 = cpu->esp, esi0 = cpu->esi;
            guest_push32(t.f);
            guest_push32(0x2C7FF1);
            guest_push32(0x5EED5EED);
            cpu->esi = t.f;
            cpu->eax = c.al;
            dispatch_lookup(c.at)();
            EXPECT_EQ(cpu->esp, esp0 - 4);
            EXPECT_EQ(cpu->esi, 0x5EED5EEDu);
            cpu->esp = esp0, cpu->esi = esi0;
        });
        EXPECT_EQ(t.trace(), c.trace);
        if (c.at == 0x54846)
            EXPECT_EQ(guest_ld8(t.f + 586), c.al & 0xFF);
    }
}

} // namespace
