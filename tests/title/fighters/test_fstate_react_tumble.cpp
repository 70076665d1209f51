#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/states/fstate_react_tumble.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_behaviour.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

namespace {

const std::initializer_list<const char*> TRACED = {
    "anim_fighter_set", "object_color_effect_update", "sound_play_hit48", "sound_play_hit44", "fighter_reached_floor",
    "effect_edge_impact", "effect_spawn_set_a", "effect_spawn_limited", "fighter_set_hit_angle_anim_b",
    "fighter_state_air_recover",
};

struct TumbleFixture : FighterLibFixture {
    guest_addr f = rec(0);

    TumbleFixture()
    {
        fakes.add({TITLE_SERVICE(anim_fighter_step, CDECL, 1), TITLE_SERVICE(anim_fighter_set, CDECL, 3),
                   TITLE_SERVICE(object_color_effect_update, CDECL, 2), TITLE_SERVICE(sound_play_hit48, CDECL, 1),
                   TITLE_SERVICE(sound_play_hit44, CDECL, 1), TITLE_SERVICE(fighter_reached_floor, CDECL, 1),
                   TITLE_SERVICE(effect_edge_impact, CDECL, 1), TITLE_SERVICE(effect_spawn_set_a, CDECL, 2),
                   TITLE_SERVICE(effect_spawn_limited, CDECL, 4), TITLE_SERVICE(fighter_set_hit_angle_anim_b, CDECL, 1),
                   TITLE_SERVICE(fighter_state_air_recover, CDECL, 1)});
        // Falling this frame (vy 0 + ay -1), health left, recovery far off.
        g.writef32(f + FR_ACC_Y, -1.0f);
        g.write16(f + FR_HEALTH, 50);
        g.write8(f + 589, 5);
        g.write8(f + FR_STEP, 1);
        g.write8(f + FR_GROUND, 2);
    }
    std::vector<std::string> trace() { return trace_of(fakes.order(), TRACED); }
    std::vector<uint32_t> args(const char* name, size_t i = 0) { return fakes[name].call(i).args; }
    void check_landed(uint8_t phase, uint8_t ground, uint32_t variant)
    {
        EXPECT_EQ(guest_ld8(f + FR_STEP), phase);
        EXPECT_EQ(guest_ld8(f + FR_GROUND), ground);
        EXPECT_EQ(args("anim_fighter_set"), (std::vector<uint32_t>{f, 13, variant}));
    }
};

struct TumbleCase {
    const char* what;
    GuestEntry routine;
    std::function<void(TumbleFixture&)> setup;
    std::vector<std::string> trace;
    std::function<void(TumbleFixture&)> check;
};

void floor_now(TumbleFixture& t) { t.fakes.script("fighter_reached_floor", {1}); }

TEST(FstateTumble, MembersByCase)
{
    const std::vector<TumbleCase> cases = {
        {"base: the descent starts, no floor yet", gfn::fighter_state_tumble, nullptr,
         {"fighter_set_hit_angle_anim_b", "fighter_reached_floor"},
         [](TumbleFixture& t) {
             EXPECT_EQ(guest_ld16(t.f + FR_STATE_TIMER), 1);
             EXPECT_EQ(guest_ld8(t.f + 589), 4);
             EXPECT_EQ(guest_ldf32(t.f + FR_VEL_Y), -1.0f);
         }},
        {"base: recovery beats the landing", gfn::fighter_state_tumble,
         [](TumbleFixture& t) {
             t.g.write8(t.f + 589, 0);
             t.g.write16(t.f + FR_STATE_TIMER, 1);
             floor_now(t);
         },
         {"anim_fighter_set", "fighter_state_air_recover"},
         [](TumbleFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + FR_STEP), 3);
             EXPECT_EQ(guest_ld8(t.f + FR_AIR_NIBBLES), 255);
             EXPECT_EQ(guest_ld8(t.f + FR_JUMP_PHASE), 1);
             EXPECT_EQ(t.args("anim_fighter_set"), (std::vector<uint32_t>{t.f, 13, 30}));
         }},
        {"base: a fatal hit never recovers", gfn::fighter_state_tumble,
         [](TumbleFixture& t) {
             t.g.write8(t.f + 589, 0);
             t.g.write8(t.f + 583, 2);
             t.g.write16(t.f + FR_STATE_TIMER, 1);
             floor_now(t);
         },
         {"fighter_reached_floor", "anim_fighter_set"},
         [](TumbleFixture& t) {
             t.check_landed(2, 3, 26);
             EXPECT_EQ(guest_ld8(t.f + 589), 0);
             EXPECT_EQ(guest_ld8(t.f + 511), 2);
             EXPECT_EQ(guest_ld16(t.f + FR_SUBSTEP_COUNTDOWN), 5);
         }},
        {"base: no health, the countdown runs without effect", gfn::fighter_state_tumble,
         [](TumbleFixture& t) {
             t.g.write8(t.f + 589, 0);
             t.g.write16(t.f + FR_HEALTH, 0);
             t.g.write16(t.f + FR_STATE_TIMER, 1);
         },
         {"fighter_reached_floor"}, [](TumbleFixture& t) { EXPECT_EQ(guest_ld8(t.f + 589), 0xFF); }},
        {"base: rising, no floor test", gfn::fighter_state_tumble,
         [](TumbleFixture& t) {
             t.g.writef32(t.f + FR_VEL_Y, 3.0f);
             floor_now(t);
         },
         {}, [](TumbleFixture& t) { EXPECT_EQ(guest_ld16(t.f + FR_STATE_TIMER), 0); }},
        {"base: the edge impact", gfn::fighter_state_tumble,
         [](TumbleFixture& t) {
             t.g.write8(t.f + FR_EDGE_CONTACT, 2);
             t.g.write8(t.f + FR_JUGGLE, 1);
             t.g.write16(t.f + FR_STATE_TIMER, 1);
         },
         {"sound_play_hit48", "effect_edge_impact", "fighter_reached_floor"},
         [](TumbleFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + 588), 1);
             EXPECT_EQ(guest_ld8(CAMERA_SHAKE_RESTART), 0);
         }},
        {"base: the edge impact only once", gfn::fighter_state_tumble,
         [](TumbleFixture& t) {
             t.g.write8(t.f + FR_EDGE_CONTACT, 2);
             t.g.write8(t.f + 588, 1);
             t.g.write16(t.f + FR_STATE_TIMER, 1);
         },
         {"fighter_reached_floor"}, nullptr},
        {"bounce: recovery phase 4", gfn::fighter_state_tumble_bounce,
         [](TumbleFixture& t) { t.g.write8(t.f + 589, 0); }, {"fighter_set_hit_angle_anim_b", "anim_fighter_set",
                                                               "fighter_state_air_recover"},
         [](TumbleFixture& t) { EXPECT_EQ(guest_ld8(t.f + FR_STEP), 4); }},
        {"bounce: lands airborne", gfn::fighter_state_tumble_bounce,
         [](TumbleFixture& t) {
             t.g.write16(t.f + FR_STATE_TIMER, 1);
             floor_now(t);
         },
         {"fighter_reached_floor", "anim_fighter_set"}, [](TumbleFixture& t) { t.check_landed(2, 2, 26); }},
        {"late: recovery phase 4", gfn::fighter_state_tumble_late,
         [](TumbleFixture& t) {
             t.g.write8(t.f + 589, 0);
             t.g.write16(t.f + FR_STATE_TIMER, 1);
         },
         {"anim_fighter_set", "fighter_state_air_recover"},
         [](TumbleFixture& t) { EXPECT_EQ(guest_ld8(t.f + FR_STEP), 4); }},
        {"alt: the descent flag is +30", gfn::fighter_state_tumble_alt,
         [](TumbleFixture& t) { t.g.write16(t.f + FR_STATE_TIMER, 1); },
         {"fighter_set_hit_angle_anim_b", "fighter_reached_floor"},
         [](TumbleFixture& t) { EXPECT_EQ(guest_ld16(t.f + 30), 1); }},
        {"float: no edge impact, lands airborne", gfn::fighter_state_tumble_float,
         [](TumbleFixture& t) {
             t.g.write8(t.f + FR_EDGE_CONTACT, 1);
             t.g.write16(t.f + FR_STATE_TIMER, 1);
             floor_now(t);
         },
         {"fighter_reached_floor", "anim_fighter_set"}, [](TumbleFixture& t) { t.check_landed(2, 2, 26); }},
        {"flip: heavy edge impact shakes, fixed descent", gfn::fighter_state_tumble_flip,
         [](TumbleFixture& t) {
             t.g.write8(t.f + FR_EDGE_CONTACT, 1);
             t.g.write8(t.f + FR_JUGGLE, 1);
             t.g.write8(t.f + FR_WEIGHT, 4);
         },
         {"sound_play_hit48", "effect_edge_impact", "anim_fighter_set", "fighter_reached_floor"},
         [](TumbleFixture& t) {
             EXPECT_EQ(guest_ld8(CAMERA_SHAKE_REQUEST), 1);
             EXPECT_EQ(guest_ld8(CAMERA_SHAKE_RESTART), 1);
             EXPECT_EQ(t.args("anim_fighter_set"), (std::vector<uint32_t>{t.f, 13, 29}));
             EXPECT_EQ(guest_ld16(t.f + FR_STATE_TIMER), 1);
         }},
        {"flash: flashing, edge burst, no recovery", gfn::fighter_state_tumble_flash,
         [](TumbleFixture& t) {
             t.g.write16(t.f + 30, 4);
             t.g.write8(t.f + 589, 0);
             t.g.write8(t.f + FR_EDGE_CONTACT, 1);
             t.g.write8(t.f + FR_JUGGLE, 1);
             t.g.write8(t.f + FR_WEIGHT, 1);
             t.g.write16(t.f + FR_STATE_TIMER, 1);
         },
         {"object_color_effect_update", "effect_spawn_limited", "object_color_effect_update", "sound_play_hit48",
          "effect_edge_impact", "fighter_reached_floor"},
         [](TumbleFixture& t) {
             EXPECT_EQ(t.args("object_color_effect_update", 0)[1], 6u);
             EXPECT_EQ(t.args("effect_spawn_limited"), (std::vector<uint32_t>{t.f, t.f + FR_X, 1, 8}));
             EXPECT_EQ((int16_t)guest_ld16(t.f + 30), -1);
             EXPECT_EQ(guest_ld8(CAMERA_SHAKE_REQUEST), 3);
             EXPECT_EQ(guest_ld8(t.f + 589), 0);
         }},
        {"flash: landing bursts when the edge did not", gfn::fighter_state_tumble_flash,
         [](TumbleFixture& t) {
             t.g.write16(t.f + FR_STATE_TIMER, 1);
             floor_now(t);
         },
         {"fighter_reached_floor", "effect_spawn_limited", "object_color_effect_update", "anim_fighter_set"},
         [](TumbleFixture& t) { t.check_landed(2, 3, 26); }},
        {"flash: landing after the edge impact", gfn::fighter_state_tumble_flash,
         [](TumbleFixture& t) {
             t.g.write8(t.f + 588, 1);
             t.g.write16(t.f + FR_STATE_TIMER, 1);
             floor_now(t);
         },
         {"fighter_reached_floor", "anim_fighter_set"}, nullptr},
        {"no recover: plain hit lands on its feet, even rising", gfn::fighter_state_tumble_no_recover,
         [](TumbleFixture& t) {
             t.g.write8(t.f + 583, 1);
             t.g.writef32(t.f + FR_VEL_Y, 5.0f);
             floor_now(t);
         },
         {"fighter_reached_floor", "anim_fighter_set"},
         [](TumbleFixture& t) {
             t.check_landed(2, 2, 27);
             EXPECT_EQ(guest_ld8(t.f + FR_ANIM_INDEX), 27);
         }},
        {"no recover: no health lands on its back", gfn::fighter_state_tumble_no_recover,
         [](TumbleFixture& t) {
             t.g.write8(t.f + 583, 1);
             t.g.write16(t.f + FR_HEALTH, 0);
             t.g.write16(t.f + FR_STATE_TIMER, 1);
             floor_now(t);
         },
         {"fighter_reached_floor", "anim_fighter_set"}, [](TumbleFixture& t) { t.check_landed(3, 3, 26); }},
        {"hard landing", gfn::fighter_state_tumble_hard_landing,
         [](TumbleFixture& t) {
             t.g.write8(t.f + FR_EDGE_CONTACT, 1);
             t.g.write8(t.f + FR_SIDE, 1);
             t.g.write8(t.f + FR_WEIGHT, 7);
             t.g.write16(t.f + FR_STATE_TIMER, 1);
             floor_now(t);
         },
         {"fighter_reached_floor", "sound_play_hit44", "effect_spawn_set_a", "anim_fighter_set"},
         [](TumbleFixture& t) {
             t.check_landed(2, 3, 26);
             EXPECT_EQ(t.args("effect_spawn_set_a"), (std::vector<uint32_t>{t.f + FR_X, 1}));
             EXPECT_EQ(guest_ld8(CAMERA_SHAKE_REQUEST), 3);
             EXPECT_EQ(guest_ld8(t.f + 511), 0);
         }},
    };
    for (const TumbleCase& c : cases) {
        SCOPED_TRACE(c.what);
        TumbleFixture t;
        if (c.setup)
            c.setup(t);
        t.g.call_cdecl(c.routine, {t.f});
        EXPECT_EQ(t.trace(), c.trace);
        if (c.check)
            c.check(t);
    }
}

TEST(FstateTumble, AltLandingEntry)
{
    TumbleFixture t;
    t.g.run_host([&] {
        GuestCpuState* cpu = guest_cpu();
        const uint32_t esp0 = cpu->esp, esi0 = cpu->esi;
        guest_push32(t.f);
        guest_push32(0x2C7FF1);
        guest_push32(0x5EED5EED);
        cpu->esi = t.f;
        dispatch_lookup(0x55A81)();
        EXPECT_EQ(cpu->esp, esp0 - 4);
        EXPECT_EQ(cpu->esi, 0x5EED5EEDu);
        cpu->esp = esp0, cpu->esi = esi0;
    });
    EXPECT_EQ(t.trace(), (std::vector<std::string>{"anim_fighter_set"}));
    t.check_landed(2, 3, 26);
    EXPECT_EQ(guest_ld16(t.f + FR_SUBSTEP_COUNTDOWN), 5);
}

} // namespace
