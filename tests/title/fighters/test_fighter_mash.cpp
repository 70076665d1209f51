#include <gtest/gtest.h>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/fighter_mash.h"
#include "title/game/entries/fighter_behaviour.h"

namespace {

struct MashFixture : FighterLibFixture {
    MashFixture()
    {
        fakes.add({TITLE_SERVICE(rng_next, CDECL, 0), TITLE_SERVICE(anim_fighter_step, CDECL, 1),
                   TITLE_SERVICE(ai_random_pick, CDECL, 3)});
        f = rec(0);
        g.write16(f + FR_HEALTH, 100);
        g.write8(MATCH_PHASE_BYTE, 4);
    }
    int16_t count() const { return (int16_t)guest_ld16(f + FR_MASH_COUNT); }
    guest_addr f = 0;
};

} // namespace

TEST(fighter_mash, arming)
{
    static const struct {
        bool second;
        int16_t base;
        uint32_t draw;
        int8_t spread;
        int16_t count;
    } cases[] = {{false, 30, 0x1C5, 5, 35}, {false, -40, 0x05, 10, 1}, {true, 30, 0x1F, -7, 23}, {true, 2, 3, -9, 1}};
    for (const auto& c : cases) {
        MashFixture t;
        const guest_addr table = c.second ? 0x2EE614 : 0x2EE5F4;
        t.g.write8(table + (c.draw & 31), (uint8_t)c.spread);
        t.fakes.script("rng_next", {c.draw});
        t.g.write16(t.f + FR_MASH_RELOAD, 77);
        t.g.call_cdecl(c.second ? gfn::fighter_set_input_countdown_2 : gfn::fighter_set_input_countdown,
                       {t.f, 0xABCD0000u | (uint16_t)c.base});
        EXPECT_EQ(t.count(), c.count) << c.base;
        EXPECT_EQ((int16_t)guest_ld16(t.f + FR_MASH_RELOAD), c.second ? c.count : 77);
    }
}

TEST(fighter_mash, countdowns_by_presses)
{
    enum Fn {
        PLAIN,
        REPEAT,
        ANIM
    };
    static const struct {
        const char* what;
        Fn fn;
        uint8_t phase;
        int16_t health, count;
        uint16_t pressed, previous;
        uint32_t eax;
        int16_t count_after;
        size_t steps;
    } cases[] = {
        {"direction from neutral", PLAIN, 4, 100, 5, 0x0800, 0, 0, 3, 0},
        {"direction held on", PLAIN, 4, 100, 5, 0x0800, 0x0800, 0, 5, 0},
        {"direction and button", PLAIN, 4, 100, 5, 0x0820, 0, 0, 2, 0},
        {"runs out", PLAIN, 4, 100, 3, 0x0820, 0, 1, 0, 0},
        {"fight over", PLAIN, 5, 100, 5, 0x0820, 0, 1, 5, 0},
        {"knocked out", PLAIN, 4, 0, 5, 0x0820, 0, 1, 5, 0},
        {"repeat counts", REPEAT, 5, 0, 5, 0x0020, 0, 0, 4, 0},
        {"repeat reloads", REPEAT, 4, 100, 1, 0x0020, 0, 1, 9, 0},
        {"anim: nothing pressed", ANIM, 4, 100, 5, 0, 0, 0, 5, 0},
        {"anim: each press steps", ANIM, 4, 100, 5, 0x0400, 0, 0, 3, 1},
        {"anim: at zero runs out", ANIM, 4, 100, 2, 0x0400, 0, 1, 0, 1},
        {"anim: fight over", ANIM, 6, 100, 2, 0x0400, 0, 1, 2, 0},
    };
    for (const auto& c : cases) {
        MashFixture t;
        t.g.write8(MATCH_PHASE_BYTE, c.phase);
        t.g.write16(t.f + FR_HEALTH, (uint16_t)c.health);
        t.g.write16(t.f + FR_MASH_COUNT, (uint16_t)c.count);
        t.g.write16(t.f + FR_MASH_RELOAD, 9);
        t.g.write16(t.f + FR_INPUT_PRESSED, c.pressed);
        t.g.write16(t.f + FR_INPUT_PREV, c.previous);
        static const GuestEntry fns[] = {gfn::fighter_input_countdown, gfn::fighter_input_countdown_repeat,
                                         gfn::fighter_input_countdown_anim};
        EXPECT_EQ(t.g.call_cdecl(fns[c.fn], {t.f}), c.eax) << c.what;
        EXPECT_EQ(t.count(), c.count_after) << c.what;
        EXPECT_EQ(t.fakes.count("anim_fighter_step"), c.steps) << c.what;
        if (c.steps)
            EXPECT_EQ(guest_ld8(t.f + FR_FRAME_ADVANCE), 1u) << c.what;
    }
}

TEST(fighter_mash, second_countdown)
{
    static const struct {
        const char* what;
        uint8_t count, extra, state, phase;
        uint16_t pressed;
        uint32_t draw;
        uint8_t count_after;
        size_t steps;
        uint8_t advance;
    } cases[] = {
        {"nothing pressed", 9, 0, 12, 0, 0, 0, 9, 0, 0},
        {"not armed", 0, 0, 12, 0, 0x20, 0, 0, 0, 0},
        {"5 less 1 crosses nothing", 5, 0, 12, 0, 0x20, 0, 4, 0, 0},
        {"4 less 1 crosses", 4, 0, 12, 0, 0x20, 0, 3, 1, 1},
        {"state 23 only flags", 4, 0, 23, 0, 0x20, 0, 3, 0, 1},
        {"moving: no advance", 4, 0, 12, 3, 0x20, 0, 3, 0, 0},
        {"other state", 4, 0, 5, 0, 0x20, 0, 3, 0, 0},
        {"extra and draw, floored at 0", 9, 4, 5, 0, 0x0800, 0x1F3, 0, 0, 0},
    };
    for (const auto& c : cases) {
        MashFixture t;
        t.g.write8(t.f + FR_COUNTDOWN_503, c.count);
        t.g.write8(0x2EC050, c.extra);
        t.g.write8(t.f + FR_STATE, c.state);
        t.g.write8(t.f + FR_MOVE_PHASE, c.phase);
        t.g.write16(t.f + FR_INPUT_PRESSED, c.pressed);
        t.fakes.script("rng_next", {c.draw});
        t.g.call_cdecl(gfn::fighter_mash_countdown, {t.f});
        EXPECT_EQ(guest_ld8(t.f + FR_COUNTDOWN_503), c.count_after) << c.what;
        EXPECT_EQ(t.fakes.count("anim_fighter_step"), c.steps) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_FRAME_ADVANCE), c.advance) << c.what;
    }
}

TEST(fighter_mash, substep_timers)
{
    static const struct {
        const char* what;
        GuestEntry fn;
        int16_t timer;
        uint8_t hold_flags, computer;
        uint32_t pick;
        uint16_t rel, pressed;
        int16_t timer_after;
        uint8_t substep_after;
    } cases[] = {
        {"hold counts", gfn::fighter_hold_timer_step, 5, 0, 0, 0, 0, 0, 4, 1},
        {"hold ends", gfn::fighter_hold_timer_step, 1, 0, 0, 0, 0, 0, 0, 2},
        {"hold broken by input", gfn::fighter_hold_timer_step, 5, 0, 0, 0, 0x0400, 0x0100, 10, 4},
        {"input test off", gfn::fighter_hold_timer_step, 5, 0x40, 0, 0, 0x0400, 0x0100, 4, 1},
        {"computer breaks out", gfn::fighter_hold_timer_step, 5, 0, 1, 1, 0, 0, 10, 4},
        {"computer stays, ends the hold", gfn::fighter_hold_timer_step, 5, 0, 1, 0, 0, 0, 0, 2},
        {"computer stays, input still breaks", gfn::fighter_hold_timer_step, 5, 0, 1, 0, 0x0800, 0x0020, 10, 4},
        {"next while the timer runs", gfn::fighter_substep_if_timer, 3, 0, 0, 0, 0, 0, 3, 2},
        {"not at zero", gfn::fighter_substep_if_timer, 0, 0, 0, 0, 0, 0, 0, 1},
        {"count down", gfn::fighter_substep_on_timer_end, 1, 0, 0, 0, 0, 0, 0, 1},
        {"below zero: next", gfn::fighter_substep_on_timer_end, 0, 0, 0, 0, 0, 0, -1, 2},
    };
    for (const auto& c : cases) {
        MashFixture t;
        t.g.write16(t.f + FR_SUBSTEP_COUNTDOWN, (uint16_t)c.timer);
        t.g.write8(t.f + FR_SUB_STEP, 1);
        t.g.write8(t.f + FR_HOLD_FLAGS, c.hold_flags);
        t.g.write8(t.f + FR_COMPUTER, c.computer);
        t.g.write16(t.f + FR_INPUT_REL, c.rel);
        t.g.write16(t.f + FR_INPUT_REL_PRESSED, c.pressed);
        t.fakes.script("ai_random_pick", {c.pick});
        EXPECT_EQ(t.g.call_cdecl(c.fn, {t.f}) & 0xFF, 0u) << c.what;
        EXPECT_EQ((int16_t)guest_ld16(t.f + FR_SUBSTEP_COUNTDOWN), c.timer_after) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_SUB_STEP), c.substep_after) << c.what;
    }
}
