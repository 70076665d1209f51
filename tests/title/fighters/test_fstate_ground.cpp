#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "tests/title/fighters/hit_test_support.h"
#include "title/core/entries/platform.h"
#include "title/fighters/states/fstate_ground.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

namespace {

const std::vector<const char*> TRIES = {
    "fighter_try_state_from_attack", "fighter_enter_if_876", "fighter_try_state34",  "fighter_start_normal_attack",
    "fighter_try_guard",             "fighter_try_guard_pressed", "fighter_try_turn", "fighter_try_jump",
    "fighter_try_crouch",            "fighter_try_crouch_2", "fighter_enter_stand_if_689", "fighter_try_walk",
    "fighter_try_stand_up",          "fighter_face_and_neutral_if_off_floor",
};

struct GroundFixture : FighterLibFixture {
    guest_addr f = rec(0);
    std::vector<uint8_t> states; // fighter_set_state_enter's state arguments
    std::vector<std::pair<uint32_t, uint32_t>> anims;
    FakeFunction* slot[26] = {};

    GroundFixture()
    {
        fakes.add({TITLE_SERVICE(fighter_try_state_from_attack, CDECL, 1), TITLE_SERVICE(fighter_enter_if_876, CDECL, 1),
                   TITLE_SERVICE(fighter_try_state34, CDECL, 1), TITLE_SERVICE(fighter_start_normal_attack, CDECL, 1),
                   TITLE_SERVICE(fighter_try_guard, CDECL, 1), TITLE_SERVICE(fighter_try_guard_pressed, CDECL, 1),
                   TITLE_SERVICE(fighter_try_turn, CDECL, 1), TITLE_SERVICE(fighter_try_jump, CDECL, 1),
                   TITLE_SERVICE(fighter_try_crouch, CDECL, 1), TITLE_SERVICE(fighter_try_crouch_2, CDECL, 1),
                   TITLE_SERVICE(fighter_enter_stand_if_689, CDECL, 1), TITLE_SERVICE(fighter_try_walk, CDECL, 2),
                   TITLE_SERVICE(fighter_try_stand_up, CDECL, 1),
                   TITLE_SERVICE(fighter_face_and_neutral_if_off_floor, CDECL, 1),
                   TITLE_SERVICE(fighter_set_state_enter, CDECL, 2), TITLE_SERVICE(anim_fighter_step, CDECL, 1),
                   TITLE_SERVICE(anim_fighter_set, CDECL, 3), TITLE_SERVICE(fighter_x_brake_stop, CDECL, 1),
                   TITLE_SERVICE(sound_fighter_voice_stop, CDECL, 2), TITLE_SERVICE(fighter_walk_velocity_set, CDECL, 1),
                   TITLE_SERVICE(fighter_walk_velocity_fixed, CDECL, 1)});
        fakes.on_call("fighter_set_state_enter", [this](const FakeCall& c) {
            states.push_back((uint8_t)c.args[1]);
            guest_st8(c.args[0] + FR_STEP, 0);
        });
        fakes.on_call("anim_fighter_set", [this](const FakeCall& c) { anims.push_back({c.args[1], c.args[2]}); });
        for (uint32_t s : {4u, 5u, 6u, 24u, 25u})
            slot[s] = &handler_fake(0, s, 1);
    }
    std::vector<std::string> try_trace()
    {
        std::vector<std::string> out;
        for (const std::string& n : fakes.order())
            for (const char* t : TRIES)
                if (n == t)
                    out.push_back(n);
        return out;
    }
    void run(GuestEntry e) { g.call_cdecl(e, {f}); }
};

struct OrderCase {
    const char* what;
    GuestEntry routine;
    uint8_t over; // +533
    uint8_t prev; // +485
    uint8_t character;
    std::vector<const char*> order;
};

// The routine's tries, in order, each one taking in turn: the trace stops at
// the one that took, and the state's own work does not run.
TEST(FstateGround, TriesRunInOrderAndTheFirstTakerEndsTheFrame)
{
    const std::vector<OrderCase> cases = {
        {"walk", gfn::fighter_state_walk, 0, 0, 0,
         {"fighter_enter_if_876", "fighter_try_state_from_attack", "fighter_try_state34", "fighter_start_normal_attack",
          "fighter_try_guard", "fighter_try_turn", "fighter_try_jump", "fighter_try_crouch", "fighter_enter_stand_if_689",
          "fighter_try_walk", "fighter_face_and_neutral_if_off_floor"}},
        {"land", gfn::fighter_state_land, 0, 0, 0,
         {"fighter_enter_if_876", "fighter_try_state_from_attack", "fighter_try_state34", "fighter_start_normal_attack",
          "fighter_try_guard", "fighter_try_turn", "fighter_try_crouch", "fighter_try_jump", "fighter_try_walk"}},
        {"land after 21, over", gfn::fighter_state_land, 1, FSTATE_SPECIAL, 0,
         {"fighter_try_state_from_attack", "fighter_try_state34", "fighter_start_normal_attack", "fighter_try_guard",
          "fighter_try_turn", "fighter_try_crouch"}},
        {"crouch down", gfn::fighter_state_crouch_down, 0, 0, 0,
         {"fighter_try_state_from_attack", "fighter_enter_if_876", "fighter_try_state34", "fighter_start_normal_attack",
          "fighter_try_guard", "fighter_face_and_neutral_if_off_floor"}},
        {"crouch down, over", gfn::fighter_state_crouch_down, 1, 0, 0, {}},
        {"crouch", gfn::fighter_state_crouch, 0, 0, 0,
         {"fighter_try_state34", "fighter_start_normal_attack", "fighter_try_guard", "fighter_try_state_from_attack",
          "fighter_enter_if_876", "fighter_try_jump", "fighter_face_and_neutral_if_off_floor", "fighter_try_turn",
          "fighter_try_stand_up"}},
        {"crouch, over", gfn::fighter_state_crouch, 1, 0, 0,
         {"fighter_try_state34", "fighter_start_normal_attack", "fighter_try_guard",
          "fighter_face_and_neutral_if_off_floor", "fighter_try_turn", "fighter_try_stand_up"}},
        {"stand up", gfn::fighter_state_stand_up, 0, 0, 0,
         {"fighter_try_state34", "fighter_start_normal_attack", "fighter_try_guard", "fighter_try_state_from_attack",
          "fighter_enter_if_876", "fighter_try_walk", "fighter_try_jump", "fighter_face_and_neutral_if_off_floor"}},
        {"turn", gfn::fighter_state_turn, 0, 0, 0,
         {"fighter_try_state34", "fighter_start_normal_attack", "fighter_try_guard", "fighter_try_walk",
          "fighter_try_jump", "fighter_face_and_neutral_if_off_floor"}},
        {"crouch turn", gfn::fighter_state_crouch_turn, 0, 0, 0,
         {"fighter_try_state34", "fighter_start_normal_attack", "fighter_try_guard", "fighter_try_jump",
          "fighter_face_and_neutral_if_off_floor"}},
        {"wait linked", gfn::fighter_state_wait_linked, 0, 0, 0,
         {"fighter_try_state34", "fighter_start_normal_attack", "fighter_try_guard", "fighter_try_jump",
          "fighter_face_and_neutral_if_off_floor"}},
        {"dash forward", gfn::fighter_state_dash_forward, 0, 0, 0,
         {"fighter_enter_if_876", "fighter_try_state_from_attack", "fighter_try_state34", "fighter_start_normal_attack",
          "fighter_try_guard", "fighter_try_jump", "fighter_try_crouch_2"}},
        {"dash forward, over", gfn::fighter_state_dash_forward, 1, 0, 0,
         {"fighter_enter_if_876", "fighter_try_state_from_attack", "fighter_start_normal_attack", "fighter_try_guard"}},
        {"dash back", gfn::fighter_state_dash_back, 0, 0, 0,
         {"fighter_enter_if_876", "fighter_try_state_from_attack", "fighter_try_state34", "fighter_start_normal_attack",
          "fighter_try_guard_pressed", "fighter_try_jump", "fighter_try_crouch_2"}},
        {"dash back, over", gfn::fighter_state_dash_back, 1, 0, 0,
         {"fighter_enter_if_876", "fighter_try_state_from_attack", "fighter_try_state34", "fighter_start_normal_attack",
          "fighter_try_guard_pressed"}},
        {"dash back, character 45", gfn::fighter_state_dash_back, 0, 0, 45, {}},
        {"dash forward, character 53 at frame byte 0", gfn::fighter_state_dash_forward, 0, 0, 53, {}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Nothing takes: the whole list runs.
        {
            GroundFixture t;
            t.g.write8(t.f + FR_OVER_FIGHTER, c.over);
            t.g.write8(t.f + FR_PREV_STATE, c.prev);
            t.g.write8(t.f + FR_CHARACTER, c.character);
            t.g.write16(t.f + FR_INPUT_HELD, INPUT_DOWN | INPUT_RIGHT); // walking and crouching go on
            t.g.write8(t.f + FR_TRAVEL, 0);
            t.run(c.routine);
            std::vector<std::string> want(c.order.begin(), c.order.end());
            EXPECT_EQ(t.try_trace(), want);
        }
        // Try k takes: the trace ends there, nothing of the state's own work.
        // (Crouching's last two tries and the linked wait's floor test follow
        // the state's own work.)
        size_t firsts = c.order.size();
        if (c.routine.addr == gfn::fighter_state_crouch.addr)
            firsts -= 2;
        else if (c.routine.addr == gfn::fighter_state_wait_linked.addr)
            firsts -= 1;
        for (size_t k = 0; k < firsts; k++) {
            SCOPED_TRACE(c.order[k]);
            GroundFixture t;
            t.g.write8(t.f + FR_OVER_FIGHTER, c.over);
            t.g.write8(t.f + FR_PREV_STATE, c.prev);
            t.g.write16(t.f + FR_INPUT_HELD, INPUT_DOWN | INPUT_RIGHT);
            t.fakes.script(c.order[k], {0x101}); // al and eax both non-zero
            t.run(c.routine);
            std::vector<std::string> want(c.order.begin(), c.order.begin() + (long)k + 1);
            EXPECT_EQ(t.try_trace(), want);
            EXPECT_EQ(t.fakes.count("anim_fighter_step"), 0u);
            EXPECT_EQ(t.slot[4]->calls.size() + t.slot[5]->calls.size(), 0u);
        }
    }
}

// Standing's tries in ESI, answered in al; the super-jump try skipped while
// +533; al tries take on al only, the three whole-word tries on eax.
TEST(FstateGround, StandTryChain)
{
    struct Case {
        uint8_t over;
        const char* taker;
        uint32_t result;
        uint32_t al;
        size_t tries;
    } cases[] = {
        {0, nullptr, 0, 0, 10},
        {1, nullptr, 0, 0, 9},
        {0, "fighter_try_jump", 0x100, 0, 10}, // al 0: not taken
        {0, "fighter_try_jump", 1, 1, 7},
        {0, "fighter_try_state34", 0x100, 1, 3}, // whole eax
        {0, "fighter_try_walk", 0x100, 1, 10},
        {1, "fighter_start_normal_attack", 1, 1, 3},
    };
    for (const Case& c : cases) {
        GroundFixture t;
        t.g.write8(t.f + FR_OVER_FIGHTER, c.over);
        if (c.taker)
            t.fakes.script(c.taker, {c.result});
        const uint32_t eax = hit_call_regs(t.g, gfn::fighter_stand_try_chain, {.esi = t.f});
        EXPECT_EQ(eax & 0xFF, c.al);
        EXPECT_EQ(t.try_trace().size(), c.tries);
        EXPECT_EQ(t.fakes.count("fighter_try_state_from_attack"), c.over ? 0u : 1u);
        ASSERT_GE(t.fakes.count("fighter_try_walk"), c.tries == 10 ? 1u : 0u);
        if (t.fakes.count("fighter_try_walk") != 0)
            EXPECT_EQ(t.fakes["fighter_try_walk"].call(0).args[1], 0u);
    }
}

TEST(FstateGround, WalkAnimationsRestartAndStop)
{
    struct Case {
        const char* what;
        uint8_t flags;     // 0x5F8EC1
        uint8_t armour;    // +534
        uint16_t rel;      // +862
        uint16_t held;     // +852
        uint8_t step;      // +6
        uint8_t travel;    // +487
        uint8_t sub;       // +7
        uint8_t character;
        std::vector<std::pair<uint32_t, uint32_t>> anims;
        std::vector<uint8_t> states;
        uint8_t step_after;
        const char* velocity; // routine called, or null
    } cases[] = {
        {"start forward", 0, 0, 0, INPUT_RIGHT, 0, 0, 0, 0, {{0, 2}}, {}, 1, "fighter_walk_velocity_set"},
        {"start back, heavy", 0, 0x80, INPUT_BACK, INPUT_RIGHT, 0, 0, 0, 0, {{0, 9}}, {}, 1, "fighter_walk_velocity_set"},
        {"alternative walk", 4, 0, INPUT_BACK, INPUT_RIGHT, 0, 1, 0, 0, {{0, 7}}, {}, 1, "fighter_walk_velocity_fixed"},
        {"direction change restarts", 0, 0, INPUT_BACK, INPUT_RIGHT, 1, 0, 0, 0, {{0, 3}}, {}, 1,
         "fighter_walk_velocity_set"},
        {"walking on", 0, 0, 0, INPUT_RIGHT, 1, 0, 0, 0, {}, {}, 1, "fighter_walk_velocity_set"},
        {"alternative walk after the flag cleared", 0, 0, 0, INPUT_RIGHT, 1, 0, 1, 0, {}, {}, 0, nullptr},
        {"stop back", 0, 0, INPUT_BACK, 0, 1, 1, 0, 0, {{0, 5}}, {FSTATE_STAND}, 0, nullptr},
        {"stop heavy", 0, 0x80, 0, 0, 1, 0, 0, 0, {{0, 1}}, {FSTATE_STAND}, 0, nullptr},
        {"refused by the match flag", 2, 0, 0, INPUT_RIGHT, 1, 0, 0, 0, {{0, 4}}, {FSTATE_STAND}, 0, nullptr},
        {"stop, alternative: no animation", 4, 0, 0, 0, 1, 0, 1, 0, {}, {FSTATE_STAND}, 0, nullptr},
        {"stop, character 56", 0, 0, 0, 0, 1, 0, 0, 56, {}, {FSTATE_STAND}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroundFixture t;
        t.g.write8(MATCH_FLAGS_BYTE, c.flags);
        t.g.write8(t.f + FR_ARMOUR, c.armour);
        t.g.write16(t.f + FR_INPUT_REL, c.rel);
        t.g.write16(t.f + FR_INPUT_HELD, c.held);
        t.g.write8(t.f + FR_STEP, c.step);
        t.g.write8(t.f + FR_TRAVEL, c.travel);
        t.g.write8(t.f + FR_SUB_STEP, c.sub);
        t.g.write8(t.f + FR_CHARACTER, c.character);
        t.run(gfn::fighter_state_walk);
        EXPECT_EQ(t.anims, c.anims);
        EXPECT_EQ(t.states, c.states);
        EXPECT_EQ(guest_ld8(t.f + FR_STEP), c.step_after);
        for (const char* v : {"fighter_walk_velocity_set", "fighter_walk_velocity_fixed"})
            EXPECT_EQ(t.fakes.count(v), c.velocity && std::string(v) == c.velocity ? 1u : 0u) << v;
        EXPECT_EQ(t.slot[25]->calls.size(), c.character == 56 ? 1u : 0u);
        if (!c.anims.empty() && c.states.empty())
            EXPECT_EQ(guest_ld8(t.f + FR_ANIM_INDEX), c.anims[0].second);
    }
}

TEST(FstateGround, WalkStepsTwiceWhenTimedButMovesOnce)
{
    for (uint8_t timed : {0, 1}) {
        GroundFixture t;
        t.g.write8(t.f + FR_TIMED_MODE, timed);
        t.g.write16(t.f + FR_INPUT_HELD, INPUT_RIGHT);
        t.g.write8(t.f + FR_STEP, 1);
        t.g.writef32(t.f + FR_X, 10.0f);
        t.g.writef32(t.f + FR_VEL_X, 2.0f);
        t.g.writef32(t.f + FR_ACC_X, 0.5f);
        t.run(gfn::fighter_state_walk);
        EXPECT_EQ(t.fakes.count("anim_fighter_step"), 1u + timed);
        EXPECT_EQ(guest_ldf32(t.f + FR_X), 12.0f);
        EXPECT_EQ(guest_ldf32(t.f + FR_VEL_X), 2.5f);
    }
}

// The states whose animation end or held keys pick the next state.
TEST(FstateGround, ExitsByAnimationAndKeys)
{
    struct Case {
        const char* what;
        GuestEntry routine;
        uint16_t held;
        uint32_t step_result; // anim_fighter_step's al
        std::vector<uint8_t> states;
        std::vector<std::pair<uint32_t, uint32_t>> anims;
    } cases[] = {
        {"land ends", gfn::fighter_state_land, 0, 0x80, {FSTATE_STAND}, {}},
        {"land runs", gfn::fighter_state_land, 0, 0x7F, {}, {}},
        {"crouch down released", gfn::fighter_state_crouch_down, 0, 0x80, {FSTATE_STAND_UP}, {{3, 2}}},
        {"crouch down ends", gfn::fighter_state_crouch_down, INPUT_DOWN, 0x80, {FSTATE_CROUCH_HOLD}, {}},
        {"crouch down runs", gfn::fighter_state_crouch_down, INPUT_DOWN, 0, {}, {}},
        {"stand up, down again", gfn::fighter_state_stand_up, INPUT_DOWN, 0x80, {FSTATE_CROUCH}, {{3, 0}}},
        {"stand up ends", gfn::fighter_state_stand_up, 0, 0x80, {FSTATE_STAND}, {}},
        {"turn ends", gfn::fighter_state_turn, 0, 0x80, {FSTATE_STAND}, {}},
        {"crouch turn, direction held", gfn::fighter_state_crouch_turn, INPUT_LEFT, 0, {FSTATE_CROUCH_HOLD}, {}},
        {"crouch turn ends", gfn::fighter_state_crouch_turn, 0, 0x80, {FSTATE_CROUCH_HOLD}, {}},
        {"crouch turn runs", gfn::fighter_state_crouch_turn, INPUT_UP, 0, {}, {}},
        {"crouch ignores the end", gfn::fighter_state_crouch, INPUT_DOWN, 0x80, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroundFixture t;
        t.g.write16(t.f + FR_INPUT_HELD, c.held);
        t.fakes.script("anim_fighter_step", {c.step_result});
        t.run(c.routine);
        EXPECT_EQ(t.states, c.states);
        EXPECT_EQ(t.anims, c.anims);
    }
}

TEST(FstateGround, CrouchIntegratesAndBrakes)
{
    for (GuestEntry e : {gfn::fighter_state_crouch_down, gfn::fighter_state_crouch}) {
        GroundFixture t;
        t.g.write16(t.f + FR_INPUT_HELD, INPUT_DOWN);
        t.g.writef32(t.f + FR_X, 1.0f);
        t.g.writef32(t.f + FR_Y, 4.0f);
        t.g.writef32(t.f + FR_VEL_X, 0.25f);
        t.g.writef32(t.f + FR_VEL_Y, -1.0f);
        t.g.writef32(t.f + FR_ACC_X, -0.125f);
        t.g.writef32(t.f + FR_ACC_Y, -0.5f);
        t.run(e);
        EXPECT_EQ(guest_ldf32(t.f + FR_X), 1.25f);
        EXPECT_EQ(guest_ldf32(t.f + FR_VEL_X), 0.125f);
        EXPECT_EQ(guest_ldf32(t.f + FR_Y), 3.0f);
        EXPECT_EQ(guest_ldf32(t.f + FR_VEL_Y), -1.5f);
        EXPECT_EQ(t.fakes.count("fighter_x_brake_stop"), 1u);
    }
}

TEST(FstateGround, Dashes)
{
    struct Case {
        const char* what;
        GuestEntry routine;
        uint8_t character, over, frame0;
        uint16_t rel_pressed;
        const char* taker;
        uint8_t mark;         // +587 after
        size_t voice_stops;   // sound_fighter_voice_stop (fighter, 43)
        std::vector<uint8_t> states;
        size_t slot4, slot5;
    } cases[] = {
        {"forward runs its slot", gfn::fighter_state_dash_forward, 0, 0, 1, 0, nullptr, 5, 0, {}, 1, 0},
        {"character 1 leaves +587", gfn::fighter_state_dash_forward, 1, 0, 1, 0, nullptr, 0, 0, {}, 1, 0},
        {"forward, a try takes", gfn::fighter_state_dash_forward, 0, 0, 1, 0, "fighter_try_jump", 5, 1, {}, 0, 0},
        {"forward, over, back pressed", gfn::fighter_state_dash_forward, 0, 1, 1, INPUT_BACK, nullptr, 5, 1,
         {FSTATE_STAND}, 0, 0},
        {"forward, character 53 locked", gfn::fighter_state_dash_forward, 53, 1, 0, INPUT_BACK, "fighter_try_guard", 5,
         0, {}, 1, 0},
        {"back runs its slot", gfn::fighter_state_dash_back, 0, 0, 1, 0, nullptr, 0, 0, {}, 0, 1},
        {"back, over, forward pressed", gfn::fighter_state_dash_back, 0, 1, 1, INPUT_FORWARD, nullptr, 0, 0,
         {FSTATE_STAND}, 0, 1},
        {"back, a try takes", gfn::fighter_state_dash_back, 0, 1, 1, 0, "fighter_try_guard_pressed", 0, 1, {}, 0, 0},
        {"back, character 45", gfn::fighter_state_dash_back, 45, 0, 1, 0, "fighter_enter_if_876", 0, 0, {}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroundFixture t;
        t.g.write8(t.f + FR_CHARACTER, c.character);
        t.g.write8(t.f + FR_OVER_FIGHTER, c.over);
        t.g.write8(t.f + FR_FRAME_CONTROL, c.frame0);
        t.g.write16(t.f + FR_INPUT_REL_PRESSED, c.rel_pressed);
        if (c.taker)
            t.fakes.script(c.taker, {1});
        t.run(c.routine);
        EXPECT_EQ(guest_ld8(t.f + 587), c.mark);
        ASSERT_EQ(t.fakes.count("sound_fighter_voice_stop"), c.voice_stops);
        if (c.voice_stops)
            EXPECT_EQ(t.fakes["sound_fighter_voice_stop"].call(0).args[1], 43u);
        EXPECT_EQ(t.states, c.states);
        EXPECT_EQ(t.slot[4]->calls.size(), c.slot4);
        EXPECT_EQ(t.slot[5]->calls.size(), c.slot5);
    }
}

TEST(FstateGround, StandEntryHookAndIntroWait)
{
    {
        GroundFixture t;
        FakeFunction& entry_slot = t.handler_fake(0, 6, 1);
        t.g.write8(t.f + FR_HIT_433, 7);
        t.g.write8(t.f + FR_MOVE_PHASE, 3);
        t.run(gfn::fighter_stand_entry);
        EXPECT_EQ(guest_ld8(t.f + FR_HIT_433), 0);
        EXPECT_EQ(entry_slot.calls.size(), 1u);
        EXPECT_EQ(guest_ld8(t.f + FR_MOVE_PHASE), 1);
        EXPECT_EQ(t.anims, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}}));
    }
    for (uint8_t c : {10, 56, 58}) {
        GroundFixture t;
        t.g.write8(t.f + FR_CHARACTER, c);
        hit_call_regs(t.g, gfn::fighter_stand_character_hook, {.eax = t.f});
        EXPECT_EQ(t.slot[24]->calls.size(), c == 58 ? 0u : 1u) << int(c);
    }
    struct Wait {
        uint8_t phase, side;
        uint32_t mask;
        bool released;
        uint8_t facing;
    } waits[] = {{2, 0, 0, false, 9}, {3, 0, 0, true, 1}, {3, 1, 0, true, 0}, {4, 0, 0x2000000, true, 9}};
    for (const Wait& w : waits) {
        GroundFixture t;
        t.g.write8(MATCH_PHASE_BYTE, w.phase);
        t.g.write8(t.f + FR_SIDE, w.side);
        t.g.write32(t.f + FR_CHAR_MASK_LO, w.mask);
        t.g.write8(t.f + FR_FACING, 9);
        t.g.write8(t.f + FR_STATE, 30);
        t.g.write8(t.f + FR_MOVE_PHASE, 2);
        t.run(gfn::fighter_state_intro_wait);
        EXPECT_EQ(t.fakes.count("anim_fighter_step"), 1u);
        EXPECT_EQ(t.states.size(), w.released ? 1u : 0u);
        EXPECT_EQ(guest_ld8(t.f + FR_STATE), w.released ? 0 : 30);
        EXPECT_EQ(guest_ld8(t.f + FR_LINED_UP), w.released ? 1 : 0);
        EXPECT_EQ(guest_ld8(t.f + FR_HIT_433), w.released ? 128 : 0);
        EXPECT_EQ(guest_ld8(t.f + FR_FACING), w.facing);
        if (w.facing != 9)
            EXPECT_EQ(guest_ld16(t.f + FR_DISPLAY_FACING), w.facing);
    }
}

TEST(FstateGround, WaitLinkedLeavesWhenThePartnerMoves)
{
    for (uint8_t partner_state : {0, 3}) {
        GroundFixture t;
        t.g.write32(t.f + FR_LINK, FighterLibFixture::rec(2));
        t.g.write8(FighterLibFixture::rec(2) + FR_STATE, partner_state);
        t.run(gfn::fighter_state_wait_linked);
        EXPECT_EQ(t.states, partner_state ? std::vector<uint8_t>{FSTATE_JUMP} : std::vector<uint8_t>{});
        EXPECT_EQ(guest_ld8(t.f + FR_TRAVEL), partner_state ? 255 : 0);
        EXPECT_EQ(t.fakes.count("anim_fighter_step"), partner_state ? 0u : 1u);
    }
}

// Every second frame y moves by the table entry times the scale; the index
// wraps from 39 to 0.
TEST(FstateGround, StandBob)
{
    GroundFixture t;
    for (uint32_t i = 0; i < 40; i++)
        t.g.write8(0x2EE310 + i, (uint8_t)(int8_t)(i == 39 ? -3 : (int)i - 20));
    t.g.writef32(0x2C7BDC, 0.5f);
    t.g.writef32(t.f + FR_Y, 100.0f);
    t.g.write8(t.f + FR_BYTE_593, 0);
    t.g.write8(t.f + FR_BYTE_594, 38);
    struct Frame {
        float y;
        uint8_t index;
    } frames[] = {{91.0f, 39}, {91.0f, 39}, {92.5f, 0}, {92.5f, 0}, {102.5f, 1}};
    for (const Frame& fr : frames) {
        hit_call_regs(t.g, gfn::fighter_stand_bob, {.ecx = t.f});
        EXPECT_EQ(guest_ldf32(t.f + FR_Y), fr.y);
        EXPECT_EQ(guest_ld8(t.f + FR_BYTE_594), fr.index);
    }
}

} // namespace
