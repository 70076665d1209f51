#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "tests/title/fighters/hit_test_support.h"
#include "title/core/entries/platform.h"
#include "title/fighters/states/fstate_ground_attack.h"
#include "title/fighters/states/fstate_guard.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

namespace {

const std::initializer_list<const char*> TRACED = {
    "fighter_try_state34", "fighter_start_normal_attack", "fighter_enter_if_876", "fighter_try_state_from_attack",
    "fighter_set_state_enter", "fighter_end_action", "fighter_face_and_neutral", "fighter_update_hit_counter",
    "anim_fighter_step", "anim_fighter_set", "sound_fighter_voice_stop", "sound_play_at_object", "effect_spawn_set_b",
    "effect_spawn_set_c", "effect_spawn_fighter_copy", "fighter_state_flight", "fighter_character_dispatch",
};

struct GuardFixture : FighterLibFixture {
    guest_addr f = rec(0);
    FakeFunction* slot[16] = {};
    std::vector<uint32_t> slot_states; // +484 seen by each slot call

    GuardFixture()
    {
        fakes.add({TITLE_SERVICE(fighter_try_state34, CDECL, 1), TITLE_SERVICE(fighter_start_normal_attack, CDECL, 1),
                   TITLE_SERVICE(fighter_enter_if_876, CDECL, 1), TITLE_SERVICE(fighter_try_state_from_attack, CDECL, 1),
                   TITLE_SERVICE(fighter_set_state_enter, CDECL, 2), TITLE_SERVICE(fighter_end_action, CDECL, 1),
                   TITLE_SERVICE(fighter_face_and_neutral, CDECL, 1), TITLE_SERVICE(fighter_update_hit_counter, CDECL, 1),
                   TITLE_SERVICE(anim_fighter_step, CDECL, 1), TITLE_SERVICE(anim_fighter_set, CDECL, 3),
                   TITLE_SERVICE(sound_fighter_voice_stop, CDECL, 2), TITLE_SERVICE(sound_play_at_object, CDECL, 2),
                   TITLE_SERVICE(effect_spawn_set_b, CDECL, 2), TITLE_SERVICE(effect_spawn_set_c, CDECL, 2),
                   TITLE_SERVICE(effect_spawn_fighter_copy, CDECL, 1), TITLE_SERVICE(fighter_state_flight, CDECL, 1),
                   TITLE_SERVICE(fighter_character_dispatch, CDECL, 1)});
        for (uint32_t s : {3u, 7u, 8u, 11u, 14u, 15u}) {
            slot[s] = &handler_fake(0, s, 1);
            slot[s]->eax = 0x700 + s;
        }
        g.write32(0x5C9FB8, mr);
    }
    std::vector<std::string> trace() { return trace_of(fakes.order(), TRACED); }
    std::vector<uint32_t> args(const char* name, size_t i = 0) { return fakes[name].call(i).args; }
};

struct GuardCase {
    const char* what;
    GuestEntry routine;
    std::function<void(GuardFixture&)> setup;
    std::vector<std::string> trace;
    std::function<void(GuardFixture&)> check;
};

void run_cases(const std::vector<GuardCase>& cases)
{
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.what);
        GuardFixture t;
        if (c.setup)
            c.setup(t);
        t.g.call_cdecl(c.routine, {t.f});
        EXPECT_EQ(t.trace(), c.trace);
        if (c.check)
            c.check(t);
    }
}

TEST(FstateAttack, CancelsThenTheSlot)
{
    run_cases({
        {"super-jump cancel", gfn::fighter_state_attack_slot3,
         [](GuardFixture& t) { t.fakes.script("fighter_try_state_from_attack", {1}); },
         {"fighter_try_state_from_attack"}, [](GuardFixture& t) { EXPECT_EQ(t.slot[3]->calls.size(), 0u); }},
        {"chain skips the slot", gfn::fighter_state_attack_slot3,
         [](GuardFixture& t) { t.fakes.script("fighter_start_normal_attack", {1}); },
         {"fighter_try_state_from_attack", "fighter_start_normal_attack"},
         [](GuardFixture& t) { EXPECT_EQ(t.slot[3]->calls.size(), 0u); }},
        {"double speed, state stays", gfn::fighter_state_attack_slot3,
         [](GuardFixture& t) {
             t.g.write8(t.f + FR_TIMED_MODE, 1);
             t.g.write8(t.f + FR_STATE, 20);
         },
         {"fighter_try_state_from_attack", "fighter_start_normal_attack"},
         [](GuardFixture& t) { EXPECT_EQ(t.slot[3]->calls.size(), 2u); }},
        {"double speed, the slot changes the state", gfn::fighter_state_attack_slot15,
         [](GuardFixture& t) {
             t.g.write8(t.f + FR_TIMED_MODE, 1);
             t.g.write8(t.f + FR_STATE, 34);
             t.slot[15]->body = [&t] { guest_st8(t.f + FR_STATE, 0); };
         },
         {"fighter_try_state_from_attack", "fighter_start_normal_attack"},
         [](GuardFixture& t) { EXPECT_EQ(t.slot[15]->calls.size(), 1u); }},
        {"state 34 uses slot 15", gfn::fighter_state_attack_slot15, nullptr,
         {"fighter_try_state_from_attack", "fighter_start_normal_attack"},
         [](GuardFixture& t) {
             EXPECT_EQ(t.slot[15]->calls.size(), 1u);
             EXPECT_EQ(t.slot[3]->calls.size(), 0u);
         }},
        {"attack or dispatch", gfn::fighter_state_attack_or_dispatch, nullptr,
         {"fighter_start_normal_attack", "fighter_character_dispatch"}, nullptr},
        {"attack or dispatch, attack", gfn::fighter_state_attack_or_dispatch,
         [](GuardFixture& t) { t.fakes.script("fighter_start_normal_attack", {1}); }, {"fighter_start_normal_attack"},
         nullptr},
        {"forward to flight", gfn::fighter_forward_flight, nullptr, {"fighter_state_flight"},
         [](GuardFixture& t) { EXPECT_EQ(t.args("fighter_state_flight")[0], t.f); }},
    });
}

// Once per attack, and only while moving the way the fighter faces.
TEST(FstateAttack, BrakingScale)
{
    struct Case {
        uint8_t ground, kind, contact, facing;
        float vx;
        float acc_after;
        uint8_t contact_after;
    } cases[] = {
        {0, 0, 0x02, 0, -1.0f, 1.5f, 0x0A}, {0, 0, 0x02, 1, 1.0f, 1.5f, 0x0A}, {0, 0, 0x02, 0, 1.0f, 3.0f, 0x0A},
        {0, 0, 0x0A, 0, -1.0f, 3.0f, 0x0A}, {0, 0, 0x03, 0, -1.0f, 3.0f, 0x03}, {0, 0, 0x00, 0, -1.0f, 3.0f, 0x00},
        {2, 0, 0x02, 0, -1.0f, 3.0f, 0x02}, {0, 1, 0x02, 0, -1.0f, 3.0f, 0x02},
    };
    for (const Case& c : cases) {
        GuardFixture t;
        t.g.writef32(0x2CB6DC, 0.5f);
        t.g.write8(t.f + FR_GROUND, c.ground);
        t.g.write8(t.f + 439, c.kind);
        t.g.write8(t.f + FR_CONTACT, c.contact);
        t.g.write8(t.f + FR_FACING, c.facing);
        t.g.writef32(t.f + FR_VEL_X, c.vx);
        t.g.writef32(t.f + FR_ACC_X, 3.0f);
        t.g.call_cdecl(gfn::fighter_state_attack_slot3, {t.f});
        EXPECT_EQ(guest_ldf32(t.f + FR_ACC_X), c.acc_after);
        EXPECT_EQ(guest_ld8(t.f + FR_CONTACT), c.contact_after);
    }
}

TEST(FstateAttack, ForwardersPassTheArgumentAndResult)
{
    struct Case {
        GuestEntry e;
        uint32_t slot;
    } cases[] = {{gfn::fighter_forward_slot7, 7},
                 {gfn::fighter_forward_slot8, 8},
                 {gfn::fighter_forward_slot11, 11},
                 {gfn::fighter_forward_slot14, 14}};
    for (const Case& c : cases) {
        GuardFixture t;
        EXPECT_EQ(t.g.call_cdecl(c.e, {t.f}), 0x700 + c.slot);
        ASSERT_EQ(t.slot[c.slot]->calls.size(), 1u);
        EXPECT_EQ(t.slot[c.slot]->calls[0].args[0], t.f);
    }
}

TEST(FstateGuard, RoutinesByCase)
{
    run_cases({
        {"guard loop: super jump into the air guard", gfn::fighter_state_guard_loop,
         [](GuardFixture& t) { t.fakes.script("fighter_try_state_from_attack", {1}); },
         {"fighter_try_state34", "fighter_start_normal_attack", "fighter_enter_if_876", "fighter_try_state_from_attack",
          "fighter_set_state_enter", "effect_spawn_set_b"},
         [](GuardFixture& t) {
             EXPECT_EQ(t.args("fighter_set_state_enter")[1], 19u);
             EXPECT_EQ(t.args("effect_spawn_set_b"), (std::vector<uint32_t>{t.f + FR_X, 0}));
         }},
        {"guard loop: crouching guard starts again", gfn::fighter_state_guard_loop,
         [](GuardFixture& t) {
             t.g.write8(t.f + FR_GROUND, 1);
             t.fakes.script("anim_fighter_step", {0x80});
         },
         {"fighter_try_state34", "fighter_start_normal_attack", "fighter_enter_if_876", "fighter_try_state_from_attack",
          "anim_fighter_step", "anim_fighter_set"},
         [](GuardFixture& t) {
             EXPECT_EQ(t.args("anim_fighter_set"), (std::vector<uint32_t>{t.f, 5, 5}));
             EXPECT_EQ(guest_ld8(t.f + FR_STEP), 1);
             EXPECT_EQ(guest_ld8(t.f + FR_ANIM_INDEX), 5);
         }},
        {"end on anim", gfn::fighter_state_end_on_anim,
         [](GuardFixture& t) {
             t.g.write8(t.f + FR_GROUND, 2);
             t.fakes.script("anim_fighter_step", {0x80});
         },
         {"anim_fighter_step", "fighter_end_action", "sound_fighter_voice_stop"},
         [](GuardFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + FR_GROUND), 0);
             EXPECT_EQ(guest_ld8(t.f + 511), 4);
             EXPECT_EQ(guest_ld8(t.f + FR_RECOVERY), 1);
         }},
        {"end on anim with movement, running", gfn::fighter_state_end_on_anim_move,
         [](GuardFixture& t) {
             t.g.write8(t.f + FR_GROUND, 2);
             t.g.writef32(t.f + FR_VEL_Y, 2.0f);
         },
         {"anim_fighter_step"},
         [](GuardFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + FR_GROUND), 2);
             EXPECT_EQ(guest_ldf32(t.f + FR_Y), 2.0f);
             EXPECT_EQ(guest_ld8(t.f + FR_PUSH_EXEMPT), 1);
         }},
        {"recovery cut short by an attack button", gfn::fighter_state_recover_on_anim,
         [](GuardFixture& t) { t.g.write16(t.f + FR_INPUT_HELD, 0x0040); },
         {"fighter_enter_if_876", "fighter_try_state_from_attack", "fighter_end_action"}, nullptr},
        {"recovery while bouncing runs its animation", gfn::fighter_state_recover_on_anim,
         [](GuardFixture& t) {
             t.g.write8(t.f + FR_GUARD_ALLOWANCE, 0x80);
             t.g.write16(t.f + FR_INPUT_HELD, 0x0040);
             t.g.writef32(t.f + FR_VEL_X, 5.0f);
             t.fakes.script("anim_fighter_step", {0x80});
         },
         {"anim_fighter_step", "fighter_end_action"},
         [](GuardFixture& t) { EXPECT_EQ(guest_ldf32(t.f + FR_VEL_X), 0.0f); }},
    });
}

TEST(FstateGuard, HeldCountdown)
{
    struct Case {
        uint8_t phase;
        int16_t health, count;
        uint8_t flag;
        bool ends;
        int16_t count_after;
    } cases[] = {
        {4, 10, 3, 1, false, 2}, {4, 10, 0, 1, true, -1}, {4, 10, 5, 0, true, 4},
        {4, 0, 0, 1, false, 0},  {4, -3, 0, 0, false, 0}, {5, 0, 9, 1, true, 9},
    };
    for (const Case& c : cases) {
        GuardFixture t;
        t.g.write8(MATCH_PHASE_BYTE, c.phase);
        t.g.write16(t.f + FR_HEALTH, (uint16_t)c.health);
        t.g.write16(t.f + 504, (uint16_t)c.count);
        t.g.write8(t.f + 503, c.flag);
        t.g.call_cdecl(gfn::fighter_state_held_countdown, {t.f});
        EXPECT_EQ(guest_ld8(t.f + 500), 180);
        EXPECT_EQ(guest_ld8(t.f + 499), 255);
        EXPECT_EQ(t.fakes.count("fighter_set_state_enter"), c.ends ? 1u : 0u);
        EXPECT_EQ(t.fakes.count("anim_fighter_step"), c.ends ? 0u : 1u);
        EXPECT_EQ((int16_t)guest_ld16(t.f + 504), c.count_after);
        if (c.ends) {
            EXPECT_EQ(guest_ld8(t.f + 503), 0);
            EXPECT_EQ(guest_ld8(t.f + FR_AUTO_GUARD), 8);
        }
    }
}

// The down state's first frame: getting up, staying down, or the start of
// the knock-out sequence with its delay.
TEST(FstateGuard, DownFirstFrame)
{
    struct Case {
        const char* what;
        int16_t health;
        uint8_t flag503;
        int16_t count506;
        uint32_t mask;
        uint8_t phase;
        int16_t mate_health;
        int8_t ko_side;
        uint8_t position;
        bool gets_up;
        int timer; // -1: stays in phase 0
    } cases[] = {
        {"gets up", 10, 0, 5, 0, 4, 0, -1, 0, true, -1},
        {"gets up by +506", 10, 1, 0, 0, 4, 0, -1, 0, true, -1},
        {"stays down: both counts", 10, 1, 5, 0, 4, 0, -1, 0, false, -1},
        {"stays down: blocked character", 10, 0, 0, 0x01000000, 4, 0, -1, 0, false, -1},
        {"knocked out, mates left", 0, 0, 0, 0, 4, 50, -1, 0, false, 60},
        {"knocked out, mates left, position 1", 0, 0, 0, 0, 4, 50, -1, 1, false, 0},
        {"last member, the side matches", 0, 0, 0, 0, 4, 0, 0, 0, false, 4},
        {"last member, other side", 0, 0, 0, 0, 4, 0, 1, 0, false, -1},
        {"last member, no side", 0, 0, 0, 0, 4, 0, -1, 0, false, -1},
        {"match over, side matches", 0, 0, 0, 0, 5, 50, 0, 0, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuardFixture t;
        const guest_addr mate1 = FighterLibFixture::rec(2), mate2 = FighterLibFixture::rec(4);
        t.g.write32(0x5F8ED8 + 0, c.position == 0 ? t.f : mate1);
        t.g.write32(0x5F8ED8 + 4, c.position == 1 ? t.f : mate1);
        t.g.write32(0x5F8ED8 + 8, mate2);
        t.g.write16(mate1 + FR_HEALTH, (uint16_t)c.mate_health);
        t.g.write16(mate2 + FR_HEALTH, 0);
        t.g.write8(t.f + FR_TEAM_POSITION, c.position);
        t.g.write16(t.f + FR_HEALTH, (uint16_t)c.health);
        t.g.write8(t.f + 503, c.flag503);
        t.g.write16(t.f + 506, (uint16_t)c.count506);
        t.g.write32(t.f + FR_CHAR_MASK_LO, c.mask);
        t.g.write8(MATCH_PHASE_BYTE, c.phase);
        t.g.write8(0x5F8EFE, (uint8_t)c.ko_side);
        t.g.write16(t.f + FR_STATE_TIMER, 99);
        t.g.call_cdecl(gfn::fighter_state_down, {t.f});
        EXPECT_EQ(t.fakes.count("anim_fighter_step"), 1u);
        EXPECT_EQ(t.fakes.count("fighter_set_state_enter"), c.gets_up ? 1u : 0u);
        if (c.gets_up) {
            EXPECT_EQ(t.args("fighter_set_state_enter")[1], 17u);
            EXPECT_EQ(guest_ld8(t.f + FR_TRAVEL), 255);
        }
        EXPECT_EQ(guest_ld8(t.f + FR_STEP), c.timer >= 0 ? 1 : 0);
        EXPECT_EQ((int16_t)guest_ld16(t.f + FR_STATE_TIMER), c.timer >= 0 ? c.timer : 99);
    }
}

TEST(FstateGuard, DownLaterFrames)
{
    struct Case {
        const char* what;
        int8_t mr_byte;
        uint8_t no_team, position, gate;
        int16_t timer;
        bool copies;
        int16_t timer_after;
    } cases[] = {
        {"counts down", 0, 0, 0, 1, 3, false, 2},
        {"runs at 0", 0, 0, 0, 1, 1, true, 0},
        {"gate closed", 0, 0, 0, 0, 1, false, 1},
        {"other members at once", 0, 0, 2, 0, 9, true, 9},
        {"blocked by +517", 0, 1, 2, 1, 1, false, 1},
        {"side done", 3, 0, 2, 1, 1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuardFixture t;
        t.g.write8(t.f + FR_STEP, 1);
        t.g.write8(t.mr + 54, (uint8_t)c.mr_byte);
        t.g.write8(t.f + FR_NO_TEAM, c.no_team);
        t.g.write8(t.f + FR_TEAM_POSITION, c.position);
        t.g.write8(0x5F8EF4, c.gate);
        t.g.write16(t.f + FR_STATE_TIMER, (uint16_t)c.timer);
        t.g.call_cdecl(gfn::fighter_state_down, {t.f});
        EXPECT_EQ(t.fakes.count("fighter_update_hit_counter"), 1u);
        EXPECT_EQ(t.fakes.count("effect_spawn_fighter_copy"), c.copies ? 1u : 0u);
        EXPECT_EQ(guest_ld8(t.f + FR_SPECIAL_MARKER), c.copies ? 2 : 0);
        EXPECT_EQ((int16_t)guest_ld16(t.f + FR_STATE_TIMER), c.timer_after);
        EXPECT_EQ(guest_ld8(t.f + FR_RECOVERY), c.mr_byte >= 3 ? 0 : 2);
    }
}

TEST(FstateGuard, PushTheOtherRecord)
{
    struct Case {
        const char* what;
        GuestEntry routine;
        bool via_attacker;
        int16_t facing;
        int8_t wall;
        int16_t timer;
        float x_after;
        int16_t timer_after;
        const char* ended; // service called instead of moving
    } cases[] = {
        {"table, attacker", gfn::fighter_push_other_by_table, true, 0, 0, 1, 103.0f, 2, nullptr},
        {"table, opponent facing 1", gfn::fighter_push_other_by_table, false, 1, 0, 1, 97.0f, 2, nullptr},
        {"table, against its wall", gfn::fighter_push_other_by_table, false, 1, 2, 1, 100.0f, 2, nullptr},
        {"table, other wall bit", gfn::fighter_push_other_by_table, false, 1, 1, 1, 97.0f, 2, nullptr},
        {"table end mark", gfn::fighter_push_other_by_table, false, 0, 0, 2, 100.0f, 2, "fighter_end_action"},
        {"fixed, facing 0", gfn::fighter_push_other_fixed, false, 0, 0, 5, 100.25f, 4, nullptr},
        {"fixed, facing 1", gfn::fighter_push_other_fixed, true, 1, 0, 5, 99.5f, 4, nullptr},
        {"fixed, against its wall", gfn::fighter_push_other_fixed, false, 0, 1, 5, 100.0f, 4, nullptr},
        {"fixed, over", gfn::fighter_push_other_fixed, false, 0, 0, 1, 100.0f, 0, "fighter_face_and_neutral"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuardFixture t;
        t.g.write_table32(0x2EE354, {0x00060004, 0}); // s16 entries 4, 6, 0
        t.g.writef32(0x2CFCFC, 0.5f);
        t.g.writef32(0x2CB8E8, 0.25f);
        t.g.writef32(0x2CC4E8, -0.5f);
        const guest_addr o = c.via_attacker ? FighterLibFixture::rec(3) : FighterLibFixture::rec(1);
        if (c.via_attacker)
            t.g.write32(t.f + FR_LAST_ATTACKER, o);
        t.g.write16(o + FR_DISPLAY_FACING, (uint16_t)c.facing);
        t.g.write8(o + FR_EDGE_CONTACT, (uint8_t)c.wall);
        t.g.writef32(o + FR_X, 100.0f);
        t.g.write16(t.f + FR_STATE_TIMER, (uint16_t)c.timer);
        t.g.call_cdecl(c.routine, {t.f});
        EXPECT_EQ(guest_ldf32(o + FR_X), c.x_after);
        EXPECT_EQ((int16_t)guest_ld16(t.f + FR_STATE_TIMER), c.timer_after);
        for (const char* s : {"fighter_end_action", "fighter_face_and_neutral"})
            EXPECT_EQ(t.fakes.count(s), c.ended && std::string(s) == c.ended ? 1u : 0u) << s;
    }
}

TEST(FstateGuard, ContactSpark)
{
    GuardFixture t;
    t.g.writef32(t.f + 608, 1.0f);
    t.g.writef32(t.f + 612, 2.0f);
    t.g.writef32(t.f + FR_Z, 3.0f);
    t.g.write16(t.f + FR_DISPLAY_FACING, 1);
    t.g.write16(t.f + FR_STATE_TIMER, 7);
    t.g.write8(t.f + FR_GUARD_ALLOWANCE, 0x80);
    t.fakes.on_call("effect_spawn_set_c", [](const FakeCall& c) {
        EXPECT_EQ(guest_ldf32(c.args[0]), 1.0f);
        EXPECT_EQ(guest_ldf32(c.args[0] + 4), 2.0f);
        EXPECT_EQ(guest_ldf32(c.args[0] + 8), 3.0f);
        EXPECT_EQ(c.args[1], 1u);
    });
    hit_call_regs(t.g, gfn::fighter_spawn_contact_spark, {.esi = t.f});
    EXPECT_EQ(t.trace(), (std::vector<std::string>{"effect_spawn_set_c", "sound_play_at_object"}));
    EXPECT_EQ(t.args("sound_play_at_object"), (std::vector<uint32_t>{t.f, 68}));
    EXPECT_EQ(guest_ld16(t.f + FR_STATE_TIMER), 0);
    EXPECT_EQ(guest_ld8(t.f + FR_GUARD_ALLOWANCE), 0);
    EXPECT_EQ(guest_ld32(t.f + 552), 0x2EE38Cu);
    EXPECT_EQ(guest_ld8(t.f + FR_STEP), 3);
}

} // namespace
