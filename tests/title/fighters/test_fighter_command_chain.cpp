#include <gtest/gtest.h>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/fighter_command_chain.h"
#include "title/fighters/lib/fighter_command_match.h"

namespace {

struct ChainFixture : FighterLibFixture {
    ChainFixture()
    {
        fakes.add({TITLE_SERVICE(fighter_can_act, CDECL, 1), TITLE_SERVICE(rng_next, CDECL, 0),
                   TITLE_SERVICE(fighter_match_command, CDECL, 3), TITLE_SERVICE(fighter_score_add, CDECL, 3),
                   TITLE_SERVICE(fighter_latch_command_buttons, CDECL, 2),
                   TITLE_SERVICE(fighter_update_hit_counter, CDECL, 1)});
        fakes.script("fighter_can_act", {1});
        f = rec(0);
        meter = g.alloc(4);
        g.write32(f + 1056, meter);
        g.write8(mr + 52, 1);
        for (uint32_t k = 0; k < 6; k++) {
            g.write16(rec(k) + FR_HEALTH, 100);
            g.write8(rec(k) + FR_TEAM_POSITION, (uint8_t)(k >> 1));
        }
        g.write8(MATCH_PHASE_BYTE, 4);
    }
    guest_addr f = 0, meter = 0;
};

} // namespace

TEST(fighter_command_chain, team_combo)
{
    static const struct {
        const char* what;
        uint16_t now, prev, prev2;
        uint8_t computer, pending, requested;
        uint8_t ground, level, no_team;
        int16_t h1, h2;
        uint32_t al;
        uint8_t count, mask;
    } cases[] = {
        {"level 1: alone", 0x90, 0, 0, 0, 0, 0, 0, 1, 0, 100, 100, 1, 1, 1},
        {"level 3: all three", 0x90, 0, 0, 0, 0, 0, 0, 3, 0, 100, 100, 1, 3, 7},
        {"level 5 counts 3", 0x10, 0x00, 0x80, 0, 0, 0, 0, 5, 0, 100, 100, 1, 3, 7},
        {"knocked-out partner skipped", 0x90, 0, 0, 0, 0, 0, 0, 2, 0, 0, 100, 1, 2, 5},
        {"one button only", 0x10, 0, 0, 0, 0, 0, 0, 3, 0, 100, 100, 0, 0, 0},
        {"computer request", 0, 0, 0, 1, 1, 126, 0, 2, 0, 100, 100, 1, 2, 3},
        {"computer request, in the air", 0, 0, 0, 1, 1, 126, 2, 2, 0, 100, 100, 0, 0, 0},
        {"no meter", 0x90, 0, 0, 0, 0, 0, 0, 0, 0, 100, 100, 0, 0, 0},
        {"forbidden", 0x90, 0, 0, 0, 0, 0, 0, 2, 1, 100, 100, 0, 0, 0},
    };
    for (const auto& c : cases) {
        ChainFixture t;
        t.g.write16(t.f + FR_INPUT_HELD, c.now);
        t.g.write16(t.f + FR_INPUT_PREV, c.prev);
        t.g.write16(t.f + FR_INPUT_PREV + 2, c.prev2);
        t.g.write8(t.f + FR_COMPUTER, c.computer);
        t.g.write8(t.f + 1137, c.pending);
        t.g.write8(t.f + 1116, c.requested);
        t.g.write8(t.f + FR_GROUND, c.ground);
        t.g.write8(t.meter, c.level);
        t.g.write8(t.f + FR_NO_TEAM, c.no_team);
        t.g.write16(t.rec(2) + FR_HEALTH, (uint16_t)c.h1);
        t.g.write16(t.rec(4) + FR_HEALTH, (uint16_t)c.h2);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_chain_team_combo, {t.f}) & 0xFF, c.al) << c.what;
        EXPECT_EQ(guest_ld8(t.f + 621), c.count) << c.what;
        EXPECT_EQ(guest_ld8(t.f + 829), c.mask) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_SPECIAL_MARKER), c.al ? 4u : 0u) << c.what;
    }
}

TEST(fighter_command_chain, partner_change_by_tap)
{
    // A tap of 0x80: pressed, let go within 16 frames.
    {
        ChainFixture t;
        t.g.write16(t.f + FR_INPUT_PRESSED, 0x80);
        t.g.write16(t.f + FR_INPUT_HELD, 0x80);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_chain_check_2, {t.f}) & 0xFF, 0u);
        EXPECT_EQ(guest_ld8(t.f + 606), 16u);
        t.g.write16(t.f + FR_INPUT_PRESSED, 0);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_chain_check_2, {t.f}) & 0xFF, 0u) << "still held";
        t.g.write16(t.f + FR_INPUT_HELD, 0);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_chain_check_2, {t.f}) & 0xFF, 1u);
        EXPECT_EQ(guest_ld8(t.f + FR_CALLED_PARTNER), 1u);
        EXPECT_EQ(guest_ld8(t.f + 688), 255u);
        EXPECT_EQ(guest_ld8(t.f + 606), 0u);
    }
    // Held 16 frames: no tap.
    {
        ChainFixture t;
        t.g.write16(t.f + FR_INPUT_PRESSED, 0x10);
        t.g.write16(t.f + FR_INPUT_HELD, 0x10);
        t.g.call_cdecl(gfn::fighter_chain_check_2, {t.f});
        t.g.write16(t.f + FR_INPUT_PRESSED, 0);
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(t.g.call_cdecl(gfn::fighter_chain_check_2, {t.f}) & 0xFF, 0u);
        t.g.write16(t.f + FR_INPUT_HELD, 0);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_chain_check_2, {t.f}) & 0xFF, 0u);
        EXPECT_EQ(guest_ld8(t.f + 688), 0u);
    }
    // The computer's request: the picked partner at once, and the refusals.
    static const struct {
        const char* what;
        int16_t h1, h2;
        uint8_t partner_in_play, resting2, other_hits, tests_off;
        uint32_t al;
        uint8_t called;
    } cases[] = {
        {"picked partner 2", 100, 100, 0, 0, 0, 0, 1, 2},
        {"partner 2 down: partner 1", 100, 0, 0, 0, 0, 0, 1, 1},
        {"both down", 0, 0, 0, 0, 0, 0, 0, 0},
        {"partner 2 resting", 100, 100, 0, 1, 0, 0, 0, 0},
        {"partner 2 in play", 100, 100, 1, 0, 0, 0, 0, 0},
        {"the other side is in a combo", 100, 100, 0, 0, 1, 0, 0, 0},
        {"tests lifted", 100, 100, 0, 0, 1, 1, 1, 2},
    };
    for (const auto& c : cases) {
        ChainFixture t;
        t.g.write8(t.f + FR_COMPUTER, 1);
        t.g.write8(t.f + 1137, 1);
        t.g.write8(t.f + 1116, 123);
        // The pick takes entry 2 (healthier, threshold 31).
        t.g.write16(0x653902, 0);
        t.g.write8(0x2EE860, 31);
        t.g.write16(t.rec(2) + FR_HEALTH, (uint16_t)c.h1);
        t.g.write16(t.rec(4) + FR_HEALTH, (uint16_t)(c.h2 ? 120 : 0));
        t.g.write8(t.rec(4) + FR_IN_PLAY, c.partner_in_play);
        t.g.write16(t.rec(4) + FR_REGEN_DELAY, c.resting2);
        t.g.write8(t.rec(3) + 651, c.other_hits);
        t.g.write8(t.gs + 190, c.tests_off);
        if (c.h2 == 0)
            t.g.write16(0x653902, 1), t.g.write8(0x2EE861, 31); // pick entry 1 then (healthier)
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_chain_check_2, {t.f}) & 0xFF, c.al) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_CALLED_PARTNER), c.called) << c.what;
    }
}

TEST(fighter_command_chain, partner_call_by_two_buttons)
{
    static const struct {
        const char* what;
        uint16_t pressed;
        uint8_t ground, no_ko, auto_sides, auto_call;
        int16_t health, h1, h2;
        uint32_t draw;
        uint32_t al;
        uint8_t called;
    } cases[] = {
        {"0x240: partner 1", 0x0240, 0, 0, 0, 0, 100, 100, 100, 0, 1, 1},
        {"0x120: partner 2", 0x0120, 0, 0, 0, 0, 100, 100, 100, 0, 1, 2},
        {"partner 1 down: partner 2", 0x0240, 0, 0, 0, 0, 100, 0, 100, 0, 1, 2},
        {"both down", 0x0240, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0},
        {"one button", 0x0040, 0, 0, 0, 0, 100, 100, 100, 0, 0, 0},
        {"in the air", 0x0240, 2, 0, 0, 0, 100, 100, 100, 0, 0, 0},
        {"automatic, healthy: buttons ignored", 0x0240, 0, 1, 2, 1, 100, 100, 100, 0, 0, 0},
        {"automatic, low health", 0, 0, 1, 2, 1, 20, 100, 100, 1, 1, 2},
        {"automatic, own side bit set", 0x0240, 0, 1, 1, 1, 100, 100, 100, 0, 1, 1},
    };
    for (const auto& c : cases) {
        ChainFixture t;
        t.g.write16(t.f + FR_INPUT_PRESSED, c.pressed);
        t.g.write8(t.f + FR_GROUND, c.ground);
        t.g.write8(t.gs + 174, c.no_ko);
        t.g.write8(0x6753AF, c.auto_sides);
        t.g.write8(t.gs + 177, c.auto_call);
        t.g.write16(t.f + FR_HEALTH, (uint16_t)c.health);
        t.g.write16(t.rec(2) + FR_HEALTH, (uint16_t)c.h1);
        t.g.write16(t.rec(4) + FR_HEALTH, (uint16_t)c.h2);
        t.fakes.script("rng_next", {c.draw});
        t.g.write8(t.f + FR_STEP, 3);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_chain_check_3, {t.f}) & 0xFF, c.al) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_CALLED_PARTNER), c.called) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_STATE), c.al ? 28u : 0u) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_STEP), c.al ? 0u : 3u) << c.what;
    }
}

TEST(fighter_command_chain, partner_call_from_guard)
{
    static const struct {
        const char* what;
        uint8_t state, level, guard_anim, count;
        uint32_t matched;
        uint16_t buttons;
        uint32_t al;
        uint8_t called;
    } cases[] = {
        {"0x80: partner 1", 18, 1, 5, 1, 1, 0x80, 1, 1}, {"else partner 2", 18, 1, 5, 1, 1, 0x10, 1, 2},
        {"not guarding", 0, 1, 5, 1, 1, 0x80, 0, 0},     {"command not completed", 18, 1, 5, 1, 0, 0x80, 0, 0},
        {"no meter", 18, 0, 5, 1, 1, 0x80, 0, 0},        {"no guard animation", 18, 1, 0, 1, 1, 0x80, 0, 0},
        {"two on the side", 18, 1, 5, 2, 1, 0x80, 0, 0},
    };
    for (const auto& c : cases) {
        ChainFixture t;
        t.g.write8(t.f + FR_STATE, c.state);
        t.g.write8(t.meter, c.level);
        t.g.write8(t.f + FR_GUARD_ANIM, c.guard_anim);
        t.g.write8(t.mr + 52, c.count);
        t.g.write16(t.f + 1008 + SLOT_BUTTONS, c.buttons);
        t.g.write8(t.f + FR_HITSTOP, 9);
        t.fakes.script("fighter_match_command", {c.matched});
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_chain_check_4, {t.f}) & 0xFF, c.al) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_CALLED_PARTNER), c.called) << c.what;
        if (!c.al)
            continue;
        EXPECT_EQ(t.fakes["fighter_match_command"].call(0).args, (std::vector<uint32_t>{t.f, 0x2EE708, t.f + 1008}));
        EXPECT_EQ(guest_ld8(t.f + FR_STATE), 28u);
        EXPECT_EQ(guest_ld8(t.f + 618), 4u);
        EXPECT_EQ(guest_ld8(t.f + FR_HITSTOP), 0u);
        EXPECT_EQ(t.fakes["fighter_score_add"].call(0).args, (std::vector<uint32_t>{t.f, 0, 0x700000}));
    }
}

TEST(fighter_command_chain, dash_tracking)
{
    struct Frame {
        uint16_t pressed, rel;
    };
    static const struct {
        const char* what;
        uint8_t ground;
        std::vector<Frame> frames;
        std::vector<uint32_t> al;
        uint8_t direction;
    } cases[] = {
        {"double tap forward", 0, {{0x0800, 0x0800}, {0, 0}, {0x0800, 0x0800}}, {0, 0, 1}, 0},
        {"double tap back", 0, {{0x0400, 0x0400}, {0x0400, 0x0400}}, {0, 1}, 1},
        {"other direction", 0, {{0x0800, 0x0800}, {0x0400, 0x0400}}, {0, 0}, 0},
        {"with a button", 0, {{0x0800, 0x0800}, {0x0820, 0x0820}}, {0, 0}, 0},
        {"crouching tap", 1, {{0x0800, 0x0800}, {0x0800, 0x1800}}, {0, 0}, 0},
        {"crouching, two buttons", 1, {{0x0300, 0x1700}}, {1}, 1},
    };
    for (const auto& c : cases) {
        ChainFixture t;
        t.fakes.add(TITLE_SERVICE(fighter_input_all_pressed, CDECL, 4));
        t.g.write8(t.f + FR_GROUND, c.ground);
        std::vector<uint32_t> al;
        for (const Frame& fr : c.frames) {
            t.g.write16(t.f + FR_INPUT_REL_PRESSED, fr.pressed);
            t.g.write16(t.f + FR_INPUT_REL, fr.rel);
            t.fakes.script("fighter_input_all_pressed", {(fr.pressed & 0x300) == 0x300 ? 1u : 0u});
            al.push_back(t.g.call_cdecl(gfn::fighter_chain_post_1, {t.f}) & 0xFF);
            EXPECT_EQ(guest_ld8(t.f + 877), al.back()) << c.what;
        }
        EXPECT_EQ(al, c.al) << c.what;
        if (al.back())
            EXPECT_EQ(guest_ld8(t.f + 876), c.direction) << c.what;
    }
    // The window: a second tap after 16 frames is a new first tap.
    ChainFixture t;
    t.fakes.add(TITLE_SERVICE(fighter_input_all_pressed, CDECL, 4));
    t.g.write16(t.f + FR_INPUT_REL_PRESSED, 0x0800);
    t.g.call_cdecl(gfn::fighter_chain_post_1, {t.f});
    t.g.write16(t.f + FR_INPUT_REL_PRESSED, 0);
    for (int i = 0; i < 16; i++)
        t.g.call_cdecl(gfn::fighter_chain_post_1, {t.f});
    EXPECT_EQ(guest_ld8(t.f + 872), 0u);
    t.g.write16(t.f + FR_INPUT_REL_PRESSED, 0x0800);
    EXPECT_EQ(t.g.call_cdecl(gfn::fighter_chain_post_1, {t.f}) & 0xFF, 0u);
    EXPECT_EQ(guest_ld8(t.f + 872), 1u);
}

TEST(fighter_command_chain, guard_gate)
{
    static const struct {
        const char* what;
        int8_t allowance;
        uint8_t computer, pending, requested;
        uint16_t pressed;
        uint32_t al;
        uint8_t allowance_after;
        bool cleared;
    } cases[] = {
        {"spent", 0, 0, 0, 0, 0, 0, 0, true},
        {"player goes on", 20, 0, 0, 0, 0x0100, 1, 20, false},
        {"player presses both", 20, 0, 0, 0, 0x0300, 0, 255, true},
        {"computer without request", 20, 1, 0, 0, 0, 1, 20, false},
        {"computer requests another", 20, 1, 1, 7, 0, 1, 20, false},
        {"computer requests id 0", 20, 1, 1, 0, 0, 0, 255, true},
    };
    for (const auto& c : cases) {
        ChainFixture t;
        t.g.write8(t.f + FR_GUARD_ALLOWANCE, (uint8_t)c.allowance);
        t.g.write8(t.f + FR_COMPUTER, c.computer);
        t.g.write8(t.f + 1137, c.pending);
        t.g.write8(t.f + 1116, c.requested);
        t.g.write16(t.f + FR_INPUT_PRESSED, c.pressed);
        t.g.write32(t.f + 872, 0x01010101);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_chain_guard_gate, {t.f}) & 0xFF, c.al) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_GUARD_ALLOWANCE), c.allowance_after) << c.what;
        EXPECT_EQ(guest_ld32(t.f + 872), c.cleared ? 0u : 0x01010101u) << c.what;
    }
}

TEST(fighter_command_chain, down_then_up_tap_and_the_move_command)
{
    {
        ChainFixture t;
        const uint16_t frames[] = {0x1000, 0, 0, 0x2000};
        std::vector<uint32_t> al;
        for (uint16_t p : frames) {
            t.g.write16(t.f + FR_INPUT_REL_PRESSED, p);
            al.push_back(t.g.call_cdecl(gfn::fighter_chain_post_2, {t.f}) & 0xFF);
        }
        EXPECT_EQ(al, (std::vector<uint32_t>{0, 0, 0, 1}));
        EXPECT_EQ(guest_ld8(t.f + FR_TAP_RESULT), 2u);
        EXPECT_EQ(guest_ld8(t.f + 880), 0u);
    }
    {
        // Too late: the window of 15 runs out.
        ChainFixture t;
        t.g.write16(t.f + FR_INPUT_REL_PRESSED, 0x1000);
        t.g.call_cdecl(gfn::fighter_chain_post_2, {t.f});
        t.g.write16(t.f + FR_INPUT_REL_PRESSED, 0);
        for (int i = 0; i < 16; i++)
            t.g.call_cdecl(gfn::fighter_chain_post_2, {t.f});
        t.g.write16(t.f + FR_INPUT_REL_PRESSED, 0x2000);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_chain_post_2, {t.f}) & 0xFF, 0u);
    }
    {
        // The scripted tap of the mode screens.
        ChainFixture t;
        t.g.write8(t.gs + 76, 2);
        t.g.write8(0x6753A5, 3);
        t.g.write8(0x6753AF, 1);
        t.g.write8(t.f + 1344, 1);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_chain_post_2, {t.f}) & 0xFF, 1u);
        EXPECT_EQ(guest_ld8(t.f + FR_TAP_RESULT), 2u);
    }
    // In a move phase: the move-phase command, which never reports acting.
    static const struct {
        const char* what;
        int8_t window;
        uint8_t auto_use;
        uint32_t matched;
        uint8_t window_after, pair;
        size_t latched;
        bool cleared;
    } cases[] = {
        {"matched", 10, 0, 1, 255, 9, 1, true},
        {"not matched", 10, 0, 0, 10, 9, 0, false},
        {"automatic", 10, 1, 1, 255, 1, 0, false},
        {"window spent", 0, 1, 1, 0, 9, 0, true},
    };
    for (const auto& c : cases) {
        ChainFixture t;
        t.g.write8(t.f + FR_MOVE_PHASE, 1);
        t.g.write8(t.f + FR_WINDOW, (uint8_t)c.window);
        t.g.write8(t.gs + 176, c.auto_use);
        t.g.write8(t.f + 439, 9);
        t.g.write32(t.f + 880, 0x02020202);
        t.fakes.script("fighter_match_command", {c.matched});
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_chain_post_2, {t.f}) & 0xFF, 0u) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_WINDOW), c.window_after) << c.what;
        EXPECT_EQ(guest_ld8(t.f + 439), c.pair) << c.what;
        EXPECT_EQ(t.fakes.count("fighter_latch_command_buttons"), c.latched) << c.what;
        EXPECT_EQ(guest_ld32(t.f + 880), c.cleared ? 0u : 0x02020202u) << c.what;
    }
}

TEST(fighter_command_chain, shared_commands)
{
    {
        static const struct {
            uint8_t computer, ground;
            uint32_t matched;
            uint16_t buttons;
            uint32_t eax;
            uint8_t pair;
        } cases[] = {{0, 0, 1, 0x80, 1, 1}, {0, 1, 1, 0x10, 1, 2}, {0, 2, 1, 0x80, 0, 9}, {0, 0, 0, 0x80, 0, 9}};
        for (const auto& c : cases) {
            ChainFixture t;
            t.g.write8(t.f + FR_GROUND, c.ground);
            t.g.write16(t.f + 1000 + SLOT_BUTTONS, c.buttons);
            t.g.write8(t.f + 439, 9);
            t.fakes.script("fighter_match_command", {c.matched});
            EXPECT_EQ(t.g.call_cdecl(gfn::fighter_match_shared_command, {t.f}), c.eax);
            EXPECT_EQ(guest_ld8(t.f + 439), c.pair);
            EXPECT_EQ(t.fakes["fighter_match_command"].call(0).args,
                      (std::vector<uint32_t>{t.f, 0x2EE718, t.f + 1000}));
        }
    }
    static const struct {
        const char* what;
        uint8_t computer, character, ground;
        uint16_t pressed;
        float vy;
        uint32_t can_act, al;
        uint8_t ground_after;
        bool snapped;
    } cases[] = {
        {"on the ground", 0, 5, 1, 0x0002, 0, 1, 1, 0, true},
        {"character 58 keeps crouching", 0, 58, 1, 0x0002, 0, 1, 1, 1, true},
        {"no press", 0, 5, 0, 0x0020, 0, 1, 0, 0, false},
        {"cannot act", 0, 5, 0, 0x0002, 0, 0, 0, 0, false},
        {"in the air", 0, 5, 2, 0x0002, 1.0f, 1, 0, 2, false},
        {"character 35 in the air, rising", 0, 35, 2, 0x0002, 1.0f, 1, 1, 2, false},
        {"character 35 falling", 0, 35, 2, 0x0002, -1.0f, 1, 0, 2, false},
    };
    for (const auto& c : cases) {
        ChainFixture t;
        t.g.write8(t.f + FR_CHARACTER, c.character);
        t.g.write8(t.f + FR_GROUND, c.ground);
        t.g.write16(t.f + FR_INPUT_PRESSED, c.pressed);
        t.g.writef32(t.f + FR_VEL_Y, c.vy);
        t.g.writef32(t.f + FR_Y, 30.0f);
        t.g.writef32(t.f + FR_FLOOR, 4.0f);
        t.fakes.script("fighter_can_act", {c.can_act});
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_cmd_shared, {t.f, 3}) & 0xFF, c.al) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_GROUND), c.ground_after) << c.what;
        EXPECT_EQ(guest_ldf32(t.f + FR_Y), c.snapped ? 4.0f : 30.0f) << c.what;
    }
}

TEST(fighter_command_chain, air_actions)
{
    static const struct {
        const char* what;
        bool two_buttons;
        uint8_t state, used, over, cls;
        float y;
        uint16_t pressed, rel;
        uint32_t mask_hi;
        uint32_t al;
        uint8_t direction;
    } cases[] = {
        {"two buttons", true, 14, 0, 0, 0, 50.0f, 0x0300, 0x2C00, 0, 1, 0xB},
        {"two buttons, too low", true, 14, 0, 0, 0, 49.0f, 0x0300, 0x2C00, 0, 0, 0},
        {"two buttons over a fighter, low", true, 14, 0, 1, 0x20, 20.0f, 0x0300, 0x0800, 0, 1, 2},
        {"two buttons, attack frame", true, 14, 0, 0, 0x20, 50.0f, 0x0300, 0x0800, 0, 0, 0},
        {"two buttons, used", true, 14, 1, 0, 0, 50.0f, 0x0300, 0x0800, 0, 0, 0},
        {"two buttons, in state 19", true, 19, 0, 0, 0, 50.0f, 0x0300, 0x0800, 0, 0, 0},
        {"tap form, both buttons", false, 14, 0, 0, 0, 50.0f, 0x0300, 0x2C00, 0, 1, 2},
        {"tap form, wide mask", false, 14, 0, 0, 0, 50.0f, 0x0300, 0x2C00, 0x4000, 1, 0xB},
        {"tap form, state 29", false, 29, 0, 0, 0, 50.0f, 0x0300, 0x2C00, 0, 0, 0},
    };
    for (const auto& c : cases) {
        ChainFixture t;
        t.fakes.add(TITLE_SERVICE(fighter_input_all_pressed, CDECL, 4));
        t.fakes.script("fighter_input_all_pressed", {(c.pressed & 0x300) == 0x300 ? 1u : 0u});
        const guest_addr slot = t.f + 888;
        t.g.write8(t.f + FR_GROUND, 2);
        t.g.write8(t.f + FR_STATE, c.state);
        t.g.write8(t.f + FR_AIR_ACTION_USED, c.used);
        t.g.write8(t.f + FR_OVER_FIGHTER, c.over);
        t.g.write8(t.f + FR_FRAME_CLASS, c.cls);
        t.g.writef32(t.f + FR_Y, c.y);
        t.g.writef32(t.f + FR_FLOOR, 10.0f);
        t.g.writef32(0x2CFD00, 2.0f);
        t.g.write16(0x2EE068 + 2 * 0, 20); // character 0: 40 units up
        t.g.write16(t.f + FR_INPUT_PRESSED, c.pressed);
        t.g.write16(t.f + FR_INPUT_REL, c.rel);
        t.g.write32(t.f + FR_CHAR_MASK_HI, c.mask_hi);
        const uint32_t al = c.two_buttons ? t.g.call_cdecl(gfn::fighter_cmd_air_state26, {t.f})
                                          : t.g.call_cdecl(gfn::fighter_cmd_enter_state, {t.f, slot});
        EXPECT_EQ(al & 0xFF, c.al) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_STATE), c.al ? 26u : c.state) << c.what;
        if (!c.al)
            continue;
        EXPECT_EQ(guest_ld8(t.f + 34), c.direction) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_AIR_ACTION_USED), c.over ? 0u : 1u) << c.what;
    }
    // The tap form by two taps of forward.
    ChainFixture t;
    t.fakes.add(TITLE_SERVICE(fighter_input_all_pressed, CDECL, 4));
    const guest_addr slot = t.f + 888;
    t.g.write8(t.f + FR_GROUND, 2);
    t.g.write8(t.f + FR_STATE, 14);
    t.g.writef32(t.f + FR_Y, 90.0f);
    t.g.writef32(0x2CFD00, 2.0f);
    t.g.write16(0x2EE068, 20);
    const uint16_t taps[] = {0x0800, 0, 0x0800};
    std::vector<uint32_t> al;
    for (uint16_t p : taps) {
        t.g.write16(t.f + FR_INPUT_REL_PRESSED, p);
        al.push_back(t.g.call_cdecl(gfn::fighter_cmd_enter_state, {t.f, slot}) & 0xFF);
    }
    EXPECT_EQ(al, (std::vector<uint32_t>{0, 0, 1}));
    EXPECT_EQ(guest_ld8(t.f + 34), 2u);
    EXPECT_EQ(guest_ld8(slot + SLOT_STEP), 0u);
}
