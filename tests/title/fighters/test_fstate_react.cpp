#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/states/fstate_react.h"
#include "title/game/entries/fighter_library.h"

namespace {

const std::initializer_list<const char*> TRACED = {
    "fighter_air_velocity",  "anim_fighter_step", "fighter_enter_air_neutral",  "fighter_start_normal_attack",
    "fighter_try_guard",     "fighter_reached_floor", "fighter_land",           "object_color_effect_update",
    "fighter_set_state_enter", "fighter_push_check",
};

struct ReactFixture : FighterLibFixture {
    guest_addr f = rec(0);
    FakeFunction* slot24 = nullptr;

    ReactFixture()
    {
        fakes.add({TITLE_SERVICE(fighter_air_velocity, CDECL, 1), TITLE_SERVICE(anim_fighter_step, CDECL, 1),
                   TITLE_SERVICE(fighter_enter_air_neutral, CDECL, 1),
                   TITLE_SERVICE(fighter_start_normal_attack, CDECL, 1), TITLE_SERVICE(fighter_try_guard, CDECL, 1),
                   TITLE_SERVICE(fighter_reached_floor, CDECL, 1), TITLE_SERVICE(fighter_land, CDECL, 1),
                   TITLE_SERVICE(object_color_effect_update, CDECL, 2),
                   TITLE_SERVICE(fighter_set_state_enter, CDECL, 2), TITLE_SERVICE(fighter_push_check, CDECL, 1)});
        slot24 = &handler_fake(0, 24, 1);
    }
    std::vector<std::string> trace() { return trace_of(fakes.order(), TRACED); }
};

// Every switch: the phase byte picks the table word, the countdowns it holds
// are at 2 when the phase routine runs, and that routine sees the switch's
// own return address and argument (the push switch calls instead, after its
// push check).
TEST(FstateReact, PhaseSwitchSweep)
{
    struct Case {
        const char* name;
        GuestEntry e;
        guest_addr table;
        guest_addr byte; // +5 or +6
        bool h513, h520, h521, h1029;
        bool calls;
    } cases[] = {
        {"k", gfn::fighter_phase_switch_k, 0x2EE248, 5, false, false, false, false, false},
        {"l", gfn::fighter_phase_switch_l, 0x2EE390, 6, false, false, false, false, false},
        {"m", gfn::fighter_phase_switch_m, 0x2EE3CC, 6, true, false, false, false, false},
        {"n", gfn::fighter_phase_switch_n, 0x2EE3E8, 6, true, true, false, true, false},
        {"o", gfn::fighter_phase_switch_o, 0x2EE3F0, 6, true, false, false, false, false},
        {"p", gfn::fighter_phase_switch_p, 0x2EE3F8, 6, true, true, false, true, false},
        {"q", gfn::fighter_phase_switch_q, 0x2EE400, 6, true, true, false, false, false},
        {"r", gfn::fighter_phase_switch_r, 0x2EE408, 6, true, true, false, true, false},
        {"s", gfn::fighter_phase_switch_s, 0x2EE4CC, 6, false, false, false, false, false},
        {"t", gfn::fighter_phase_switch_t, 0x2EE338, 6, false, false, false, false, false},
        {"u", gfn::fighter_phase_switch_u, 0x2EE3D8, 6, true, true, true, false, false},
        {"push", gfn::fighter_state_push_switch, 0x2EE344, 6, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint8_t phase : {0, 1}) {
            ReactFixture t;
            FakeFunction& wrong = t.code_fake(1);
            FakeFunction& right = t.code_fake(1);
            t.g.write32(c.table + 4 * phase, right.addr);
            t.g.write32(c.table + 4 * (1 - phase), wrong.addr);
            t.g.write8(t.f + c.byte, phase);
            uint32_t ret = 0, arg = 0, esp = 0;
            uint8_t seen[4] = {};
            right.body = [&] {
                esp = guest_cpu()->esp;
                ret = guest_ld32(esp);
                arg = guest_ld32(guest_cpu()->esp + 4);
                seen[0] = guest_ld8(t.f + 513);
                seen[1] = guest_ld8(t.f + 520);
                seen[2] = guest_ld8(t.f + 521);
                seen[3] = guest_ld8(t.f + 1029);
                guest_cpu()->eax = 0x1234;
            };
            const uint32_t esp0 = guest_cpu()->esp;
            t.g.call_cdecl(c.e, {t.f});
            ASSERT_EQ(right.calls.size(), 1u);
            EXPECT_EQ(wrong.calls.size(), 0u);
            EXPECT_EQ(arg, t.f);
            EXPECT_EQ(ret, (uint32_t)GUEST_RETURN_MARKER);
            // The switch's own frame (argument and return) or, for the
            // call, a frame of its own below it.
            EXPECT_EQ(esp0 - esp, c.calls ? 16u : 8u);
            EXPECT_EQ(seen[0], c.h513 ? 2 : 0);
            EXPECT_EQ(seen[1], c.h520 ? 2 : 0);
            EXPECT_EQ(seen[2], c.h521 ? 2 : 0);
            EXPECT_EQ(seen[3], c.h1029 ? 2 : 0);
            EXPECT_EQ(t.fakes.count("fighter_push_check"), c.calls ? 1u : 0u);
        }
    }
}

TEST(FstateReact, AirRecover)
{
    struct Case {
        const char* what;
        uint8_t character, tag;
        uint32_t step; // anim_fighter_step's al
        const char* taker;
        std::vector<std::string> trace;
        bool moved;
    } cases[] = {
        {"ends before the floor test", 0, 0, 0x80, nullptr,
         {"fighter_air_velocity", "anim_fighter_step", "fighter_enter_air_neutral"}, true},
        {"guard stops the landing", 0, 0, 0, "fighter_try_guard",
         {"fighter_air_velocity", "anim_fighter_step", "fighter_start_normal_attack", "fighter_try_guard"}, true},
        {"lands", 0, 0, 0, "fighter_reached_floor",
         {"fighter_air_velocity", "anim_fighter_step", "fighter_start_normal_attack", "fighter_try_guard",
          "fighter_reached_floor", "fighter_land"},
         true},
        {"character 37 untagged", 37, 0, 0, "fighter_reached_floor", {"anim_fighter_step"}, false},
        {"character 37 tagged, attack", 37, 1, 0, "fighter_start_normal_attack",
         {"anim_fighter_step", "fighter_start_normal_attack", "object_color_effect_update"}, false},
        {"character 37 tagged, lands", 37, 1, 0, "fighter_reached_floor",
         {"anim_fighter_step", "fighter_start_normal_attack", "fighter_try_guard", "fighter_reached_floor",
          "object_color_effect_update", "fighter_land"},
         false},
        {"character 37 ends", 37, 1, 0x80, nullptr, {"anim_fighter_step", "fighter_enter_air_neutral"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReactFixture t;
        t.g.write8(t.f + FR_CHARACTER, c.character);
        t.g.write8(t.f + FR_FRAME_TAG, c.tag);
        t.g.write8(t.f + FR_MOVE_PHASE, 3);
        t.g.writef32(t.f + FR_X, 1.0f);
        t.g.writef32(t.f + FR_VEL_X, 2.0f);
        t.g.writef32(t.f + FR_VEL_Y, 4.0f);
        t.fakes.script("anim_fighter_step", {c.step});
        if (c.taker)
            t.fakes.script(c.taker, {1});
        t.g.call_cdecl(gfn::fighter_state_air_recover, {t.f});
        EXPECT_EQ(t.trace(), c.trace);
        EXPECT_EQ(guest_ldf32(t.f + FR_X), c.moved ? 3.0f : 1.0f);
        if (c.character == 37)
            EXPECT_EQ(guest_ldf32(t.f + FR_VEL_Y), c.tag && c.step == 0 ? 0.0f : 4.0f);
        if (c.step == 0x80)
            EXPECT_EQ(guest_ld8(t.f + FR_MOVE_PHASE), 0);
    }
}

TEST(FstateReact, SmallPhases)
{
    struct Wait {
        int16_t count;
        uint8_t phase_after;
    } waits[] = {{0, 2}, {1, 1}, {-5, 2}};
    for (const Wait& w : waits) {
        ReactFixture t;
        t.g.write8(t.f + FR_STEP, 1);
        t.g.write16(t.f + FR_STATE_TIMER, (uint16_t)w.count);
        t.g.call_cdecl(gfn::fighter_phase_wait, {t.f});
        EXPECT_EQ(guest_ld8(t.f + FR_STEP), w.phase_after) << w.count;
    }
    struct End {
        GuestEntry e;
        uint32_t step;
        int state; // -1: none
    } ends[] = {{gfn::fighter_anim_end_to_state0, 0x80, 0},
                {gfn::fighter_anim_end_to_state23, 0x80, 23},
                {gfn::fighter_anim_end_to_state23, 0x7F, -1}};
    for (const End& e : ends) {
        ReactFixture t;
        t.fakes.script("anim_fighter_step", {e.step});
        t.g.call_cdecl(e.e, {t.f});
        EXPECT_EQ(guest_ld8(t.f + 511), 2);
        ASSERT_EQ(t.fakes.count("fighter_set_state_enter"), e.state < 0 ? 0u : 1u);
        if (e.state >= 0)
            EXPECT_EQ(t.fakes["fighter_set_state_enter"].call(0).args[1], (uint32_t)e.state);
    }
}

} // namespace
