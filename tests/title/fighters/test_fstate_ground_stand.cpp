#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/states/fstate_ground_stand.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

namespace {

const std::initializer_list<const char*> TRACED = {
    "fighter_set_state_enter", "fighter_set_state", "fighter_try_guard", "fighter_enter_if_876",
    "fighter_try_state_from_attack", "fighter_try_state34", "fighter_start_normal_attack", "fighter_try_jump",
    "fighter_guard_held_test", "fighter_face_opponent", "fighter_face_and_neutral_if_off_floor", "fighter_end_action",
    "fighter_stand_try_chain", "fighter_stand_character_hook", "fighter_stand_bob", "fighter_state_jump",
    "fighter_state_end_on_anim_move", "fighter_spawn_contact_spark", "anim_fighter_step", "anim_fighter_set",
    "sound_fighter_voice_stop", "effect_spawn_set_b",
};

struct StandFixture : FighterLibFixture {
    guest_addr f = rec(0);
    FakeFunction* slot24 = nullptr;
    std::vector<uint32_t> regs; // the register argument of each register-call fake
    float y_at_floor_test = 0;

    StandFixture()
    {
        fakes.add({TITLE_SERVICE(fighter_set_state_enter, CDECL, 2), TITLE_SERVICE(fighter_set_state, CDECL, 2),
                   TITLE_SERVICE(fighter_try_guard, CDECL, 1), TITLE_SERVICE(fighter_enter_if_876, CDECL, 1),
                   TITLE_SERVICE(fighter_try_state_from_attack, CDECL, 1), TITLE_SERVICE(fighter_try_state34, CDECL, 1),
                   TITLE_SERVICE(fighter_start_normal_attack, CDECL, 1), TITLE_SERVICE(fighter_try_jump, CDECL, 1),
                   TITLE_SERVICE(fighter_guard_held_test, CDECL, 1), TITLE_SERVICE(fighter_face_opponent, CDECL, 1),
                   TITLE_SERVICE(fighter_face_and_neutral_if_off_floor, CDECL, 1),
                   TITLE_SERVICE(fighter_end_action, CDECL, 1), TITLE_SERVICE(fighter_stand_try_chain, REGISTER, 0),
                   TITLE_SERVICE(fighter_stand_character_hook, REGISTER, 0),
                   TITLE_SERVICE(fighter_stand_bob, REGISTER, 0), TITLE_SERVICE(fighter_state_jump, CDECL, 1),
                   TITLE_SERVICE(fighter_state_end_on_anim_move, CDECL, 1),
                   TITLE_SERVICE(fighter_spawn_contact_spark, REGISTER, 0), TITLE_SERVICE(anim_fighter_step, CDECL, 1),
                   TITLE_SERVICE(anim_fighter_set, CDECL, 3), TITLE_SERVICE(sound_fighter_voice_stop, CDECL, 2),
                   TITLE_SERVICE(effect_spawn_set_b, CDECL, 2)});
        fakes.on_call("fighter_stand_try_chain", [this](const FakeCall&) { regs.push_back(guest_cpu()->esi); });
        fakes.on_call("fighter_stand_bob", [this](const FakeCall& c) { regs.push_back(c.ecx); });
        fakes.on_call("fighter_spawn_contact_spark", [this](const FakeCall&) { regs.push_back(guest_cpu()->esi); });
        fakes.on_call("fighter_face_and_neutral_if_off_floor",
                      [this](const FakeCall&) { y_at_floor_test = guest_ldf32(f + FR_Y); });
        slot24 = &handler_fake(0, 24, 1);
        g.write8(MATCH_PHASE_BYTE, 4);
        g.writef32(f + FR_FLOOR, 10.0f);
        g.writef32(f + FR_Y, 10.0f);
    }
    std::vector<std::string> trace() { return trace_of(fakes.order(), TRACED); }
    std::vector<uint32_t> args(const char* name, size_t i = 0) { return fakes[name].call(i).args; }
};

struct StandCase {
    const char* what;
    GuestEntry routine;
    std::function<void(StandFixture&)> setup;
    std::vector<std::string> trace;
    std::function<void(StandFixture&)> check;
};

void floating(StandFixture& t)
{
    t.g.write8(t.f + FR_SAVED_FLOOR_ON, 1);
    t.g.writef32(t.f + FR_SAVED_Y, 30.0f);
    t.g.writef32(0x2CFCD4, 5.0f); // the floor 10 + 5 is above y 10: hovering
}

TEST(FstateStand, RoutinesByCase)
{
    const std::vector<StandCase> cases = {
        {"late match: state 22", gfn::fighter_state_stand,
         [](StandFixture& t) { t.g.write8(MATCH_PHASE_BYTE, 6); }, {"fighter_set_state_enter"},
         [](StandFixture& t) { EXPECT_EQ(t.args("fighter_set_state_enter")[1], 22u); }},
        {"late match, +524 bit 7 keeps standing", gfn::fighter_state_stand,
         [](StandFixture& t) {
             t.g.write8(MATCH_PHASE_BYTE, 6);
             t.g.write8(t.f + 524, 0x80);
         },
         {"fighter_stand_try_chain", "anim_fighter_step", "fighter_face_and_neutral_if_off_floor"},
         [](StandFixture& t) { EXPECT_EQ(t.regs, (std::vector<uint32_t>{t.f})); }},
        {"a try takes; a floating fighter is held at its height", gfn::fighter_state_stand,
         [](StandFixture& t) {
             floating(t);
             t.fakes.script("fighter_stand_try_chain", {1});
         },
         {"fighter_stand_try_chain"}, [](StandFixture& t) { EXPECT_EQ(guest_ldf32(t.f + FR_Y), 30.0f); }},
        {"idle, double speed: two steps and hooks", gfn::fighter_state_stand,
         [](StandFixture& t) {
             t.g.write8(t.f + FR_TIMED_MODE, 1);
             t.g.write8(t.f + FR_CHARACTER, 11);
             t.fakes.script("anim_fighter_step", {0x80});
         },
         {"fighter_stand_try_chain", "anim_fighter_step", "fighter_stand_character_hook", "anim_fighter_step",
          "fighter_stand_character_hook", "fighter_face_and_neutral_if_off_floor"},
         [](StandFixture& t) {
             EXPECT_EQ(t.slot24->calls.size(), 1u);
             EXPECT_EQ(t.regs, (std::vector<uint32_t>{t.f}));
         }},
        {"special idle pose ends", gfn::fighter_state_stand,
         [](StandFixture& t) {
             t.g.write16(t.f + 360, 0x1803);
             floating(t);
             t.fakes.script("anim_fighter_step", {0x80});
         },
         {"fighter_stand_try_chain", "anim_fighter_step", "anim_fighter_set", "fighter_face_and_neutral_if_off_floor"},
         [](StandFixture& t) { EXPECT_EQ(t.args("anim_fighter_set"), (std::vector<uint32_t>{t.f, 0, 0})); }},
        {"special idle request", gfn::fighter_state_stand, [](StandFixture& t) { t.g.write8(t.f + 688, 1); },
         {"fighter_stand_try_chain", "anim_fighter_step", "anim_fighter_set", "fighter_face_and_neutral_if_off_floor"},
         [](StandFixture& t) { EXPECT_EQ(t.args("anim_fighter_set"), (std::vector<uint32_t>{t.f, 24, 3})); }},
        {"floating: bob, floor test at the hover height", gfn::fighter_state_stand, floating,
         {"fighter_stand_try_chain", "anim_fighter_step", "fighter_stand_bob", "fighter_face_and_neutral_if_off_floor"},
         [](StandFixture& t) {
             EXPECT_EQ(t.y_at_floor_test, 30.0f);
             EXPECT_EQ(guest_ldf32(t.f + FR_Y), 10.0f);
         }},
        {"floating above the margin", gfn::fighter_state_stand,
         [](StandFixture& t) {
             floating(t);
             t.g.writef32(t.f + FR_Y, 15.0f);
         },
         {"fighter_stand_try_chain", "anim_fighter_step", "fighter_stand_bob", "fighter_face_and_neutral_if_off_floor"},
         [](StandFixture& t) { EXPECT_EQ(t.y_at_floor_test, 15.0f); }},
        {"take-off at once from frame byte 0", gfn::fighter_state_jump_takeoff, nullptr,
         {"fighter_try_guard", "fighter_set_state", "fighter_state_jump"},
         [](StandFixture& t) {
             EXPECT_EQ(t.args("fighter_set_state")[1], 3u);
             EXPECT_EQ(guest_ld8(t.f + FR_GROUND), 2);
             EXPECT_EQ(guest_ld8(t.f + FR_STEP), 1);
         }},
        {"take-off waits for its frame", gfn::fighter_state_jump_takeoff,
         [](StandFixture& t) { t.g.write8(t.f + FR_FRAME_TAG, 0x21); }, {"fighter_try_guard", "anim_fighter_step"},
         [](StandFixture& t) { EXPECT_EQ(guest_ld8(t.f + FR_GROUND), 0); }},
        {"take-off guarded", gfn::fighter_state_jump_takeoff,
         [](StandFixture& t) { t.fakes.script("fighter_try_guard", {1}); }, {"fighter_try_guard"}, nullptr},
        {"move end, waiting", gfn::fighter_state_move_end,
         [](StandFixture& t) {
             t.g.write8(t.f + FR_TRAVEL, 0x80);
             t.fakes.script("anim_fighter_step", {0x80});
         },
         {"anim_fighter_step", "fighter_end_action", "sound_fighter_voice_stop"},
         [](StandFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + FR_STEP), 1);
             EXPECT_EQ(guest_ld8(t.f + 511), 4);
         }},
        {"move end, gliding", gfn::fighter_state_move_end,
         [](StandFixture& t) {
             t.g.write8(t.f + FR_TRAVEL, 1);
             t.g.write8(t.f + FR_FACING, 1);
             t.g.writef32(0x2C80A4, 3.0f);
         },
         {"fighter_face_opponent", "fighter_state_end_on_anim_move"},
         [](StandFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + FR_STEP), 2);
             EXPECT_EQ(guest_ldf32(t.f + FR_VEL_X), -3.0f);
             EXPECT_EQ(guest_ld8(t.f + 511), 8);
         }},
        {"guard contact", gfn::fighter_state_guard,
         [](StandFixture& t) {
             t.g.write8(t.f + FR_GUARD_ALLOWANCE, 0x80);
             t.g.write8(t.f + FR_GUARD_ANIM, 2);
         },
         {"fighter_spawn_contact_spark"}, [](StandFixture& t) { EXPECT_EQ(t.regs, (std::vector<uint32_t>{t.f})); }},
        {"guard crouches and counts down", gfn::fighter_state_guard,
         [](StandFixture& t) {
             t.g.write16(t.f + FR_INPUT_HELD, INPUT_DOWN);
             t.g.write8(t.f + FR_GUARD_ANIM, 2);
         },
         {"anim_fighter_set", "anim_fighter_step"},
         [](StandFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + FR_GROUND), 1);
             EXPECT_EQ(t.args("anim_fighter_set"), (std::vector<uint32_t>{t.f, 5, 5}));
             EXPECT_EQ(guest_ld8(t.f + FR_GUARD_ANIM), 1);
         }},
        {"guard: super jump into the air guard keeps the phase", gfn::fighter_state_guard,
         [](StandFixture& t) {
             t.fakes.script("fighter_try_state_from_attack", {1});
             t.fakes.on_call("fighter_try_state_from_attack", [&t](const FakeCall&) { guest_st8(t.f + FR_STEP, 7); });
             t.fakes.on_call("fighter_set_state_enter", [&t](const FakeCall&) { guest_st8(t.f + FR_STEP, 0); });
         },
         {"anim_fighter_step", "fighter_enter_if_876", "fighter_try_state_from_attack", "fighter_set_state_enter",
          "effect_spawn_set_b"},
         [](StandFixture& t) {
             EXPECT_EQ(t.args("fighter_set_state_enter")[1], 19u);
             EXPECT_EQ(guest_ld8(t.f + FR_STEP), 7);
         }},
        {"guard held", gfn::fighter_state_guard,
         [](StandFixture& t) { t.fakes.script("fighter_guard_held_test", {1}); },
         {"anim_fighter_step", "fighter_enter_if_876", "fighter_try_state_from_attack", "fighter_try_state34",
          "fighter_start_normal_attack", "fighter_try_jump", "fighter_guard_held_test"},
         nullptr},
        {"guard released from a crouch", gfn::fighter_state_guard,
         [](StandFixture& t) {
             t.g.write8(t.f + FR_GROUND, 1);
             t.g.write16(t.f + FR_INPUT_HELD, INPUT_DOWN);
         },
         {"anim_fighter_step", "fighter_enter_if_876", "fighter_try_state_from_attack", "fighter_try_state34",
          "fighter_start_normal_attack", "fighter_try_jump", "fighter_guard_held_test", "anim_fighter_set"},
         [](StandFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + FR_STEP), 2);
             EXPECT_EQ(t.args("anim_fighter_set"), (std::vector<uint32_t>{t.f, 5, 6}));
         }},
    };
    for (const StandCase& c : cases) {
        SCOPED_TRACE(c.what);
        StandFixture t;
        if (c.setup)
            c.setup(t);
        t.g.call_cdecl(c.routine, {t.f});
        EXPECT_EQ(t.trace(), c.trace);
        if (c.check)
            c.check(t);
    }
}

} // namespace
