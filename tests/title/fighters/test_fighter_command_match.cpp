#include <gtest/gtest.h>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/fighter_command_match.h"

namespace {

inline constexpr guest_addr SIDE_WINDOW = 0x6538A8;

struct MatchFixture : FighterLibFixture {
    MatchFixture()
    {
        fakes.add({TITLE_SERVICE(fighter_can_act, CDECL, 1), TITLE_SERVICE(fighter_can_act_basic, CDECL, 1),
                   TITLE_SERVICE(fighter_can_act_cancel, CDECL, 1), TITLE_SERVICE(rng_next, CDECL, 0)});
        for (const char* n : {"fighter_can_act", "fighter_can_act_basic", "fighter_can_act_cancel"})
            fakes.script(n, {1});
        f = rec(0);
        cmd = g.alloc(32);
        slot = f + FR_INPUT_SLOTS + 8 * 3;
        g.write8(SIDE_WINDOW, 0);
        g.write8(SIDE_WINDOW + 1, 0);
    }
    uint32_t accept(uint16_t buttons) { return fighter_accept_call(buttons, false); }
    uint32_t accept_timed(uint16_t buttons) { return fighter_accept_call(buttons, true); }
    uint32_t fighter_accept_call(uint16_t buttons, bool timed)
    {
        uint32_t r = 0;
        g.run_host([&] {
            r = timed ? fighter_command_accept_timed(f, cmd, slot, buttons)
                      : fighter_command_accept(f, cmd, slot, buttons);
        });
        return r;
    }
    guest_addr f = 0, cmd = 0, slot = 0;
};

} // namespace

TEST(fighter_command_match, acceptance)
{
    static const struct {
        const char* what;
        uint16_t flags;
        uint8_t cls, ground;
        uint32_t can_act;
        uint32_t al;
        const char* test; // the can-act test asked, or null
    } cases[] = {
        {"plain", 0x0000, 0, 0, 1, 1, "fighter_can_act"},
        {"can-act refuses", 0x0000, 0, 0, 0, 0, "fighter_can_act"},
        {"basic test", 0x0800, 0, 0, 1, 1, "fighter_can_act_basic"},
        {"cancel test", 0x0100, 0, 0, 1, 1, "fighter_can_act_cancel"},
        {"basic wins over cancel", 0x0900, 0, 0, 1, 1, "fighter_can_act_basic"},
        {"refused in an attack class", 0x0020, 0x40, 0, 1, 0, nullptr},
        {"class bit without the flag", 0x0000, 0x40, 0, 1, 1, "fighter_can_act"},
        {"no tests, class ignored", 0x4020, 0x40, 0, 0, 1, nullptr},
        {"airborne only, on the ground", 0x2000, 0, 0, 1, 0, "fighter_can_act"},
        {"airborne only, in the air", 0x6000, 0, 2, 0, 1, nullptr},
        {"ground only, in the air", 0x5000, 0, 2, 0, 0, nullptr},
        {"ground only, crouching", 0x1000, 0, 1, 1, 1, "fighter_can_act"},
    };
    for (const auto& c : cases) {
        MatchFixture t;
        t.g.write16(t.cmd + CMD_FLAGS, c.flags);
        t.g.write8(t.f + FR_FRAME_CLASS, c.cls);
        t.g.write8(t.f + FR_GROUND, c.ground);
        for (const char* n : {"fighter_can_act", "fighter_can_act_basic", "fighter_can_act_cancel"})
            t.fakes.script(n, {c.can_act});
        t.g.write8(t.slot + SLOT_STEP, 3);
        t.g.write16(t.slot + SLOT_BUTTONS, 0x1111);
        EXPECT_EQ(t.accept(0x0120), c.al) << c.what;
        EXPECT_EQ(guest_ld8(t.slot + SLOT_STEP), c.al ? 0u : 3u) << c.what;
        EXPECT_EQ(guest_ld16(t.slot + SLOT_BUTTONS), c.al ? 0x0120u : 0x1111u) << c.what;
        size_t asked = 0;
        for (const char* n : {"fighter_can_act", "fighter_can_act_basic", "fighter_can_act_cancel"}) {
            asked += t.fakes.count(n);
            if (c.test && std::string(n) == c.test)
                EXPECT_EQ(t.fakes.count(n), 1u) << c.what;
        }
        EXPECT_EQ(asked, c.test ? 1u : 0u) << c.what;
    }
}

TEST(fighter_command_match, timing_split)
{
    static const struct {
        const char* what;
        int8_t side_window;
        uint8_t window, byte3;
        uint16_t buttons;
        uint32_t al;
        uint16_t accepted;
        uint8_t step_after;
    } cases[] = {
        {"early pair in time", 0, 4, 0, 0x0020, 1, 0x0020, 0},
        {"early pair late", 0, 3, 0, 0x0020, 0, 0, 0},
        {"early pair late, kept", 0, 3, 0x04, 0x0120, 0, 0, 0},
        {"late pair dropped, other button counts", 0, 3, 0, 0x0060, 1, 0x0040, 0},
        {"late pair kept with the other", 0, 3, 0x80, 0x0060, 1, 0x0060, 0},
        {"other button at the limit", 0, 2, 0, 0x0200, 1, 0x0200, 0},
        {"other button late", 0, 1, 0, 0x0200, 0, 0, 0},
        {"side window shifts the limits", 2, 23, 0, 0x0020, 0, 0, 0},
        {"side window, in time", 2, 24, 0, 0x0020, 1, 0x0020, 0},
    };
    for (const auto& c : cases) {
        MatchFixture t;
        t.g.write8(SIDE_WINDOW, (uint8_t)c.side_window);
        t.g.write8(t.cmd + CMD_FLAGS_HI, c.byte3);
        t.g.write8(t.slot + SLOT_STEP, 2);
        t.g.write8(t.slot + SLOT_WINDOW, c.window);
        EXPECT_EQ(t.accept_timed(c.buttons), c.al) << c.what;
        EXPECT_EQ(guest_ld8(t.slot + SLOT_STEP), c.step_after) << c.what;
        EXPECT_EQ(guest_ld16(t.slot + SLOT_BUTTONS), c.accepted) << c.what;
    }
}

TEST(fighter_command_match, matchers_route_by_step_and_computer_requests)
{
    static const struct {
        const char* what;
        GuestEntry fn;
        guest_addr table;
        uint32_t words;
    } matchers[] = {
        {"1", gfn::fighter_match_command, 0x2EE728, 5},   {"2", gfn::fighter_match_command_2, 0x2EE73C, 5},
        {"3", gfn::fighter_match_command_3, 0x2EE750, 3}, {"4", gfn::fighter_match_command_4, 0x2EE75C, 6},
        {"5", gfn::fighter_match_command_5, 0x2EE778, 5},
    };
    for (const auto& m : matchers) {
        MatchFixture t;
        std::vector<FakeFunction*> steps;
        for (uint32_t i = 0; i < m.words + 1; i++) {
            steps.push_back(&t.code_fake(3));
            steps.back()->eax = 0x100 + i;
            t.g.write32(m.table + 4 * i, steps.back()->addr);
        }
        // Each step in the table runs its routine; al of its result.
        for (uint32_t step = 0; step < m.words; step++) {
            t.g.write8(t.slot + SLOT_STEP, (uint8_t)step);
            EXPECT_EQ(t.g.call_cdecl(m.fn, {t.f, t.cmd, t.slot}), step) << m.what << ": al of the routine";
            ASSERT_EQ(steps[step]->calls.size(), 1u) << m.what;
            EXPECT_EQ(steps[step]->calls[0].args, (std::vector<uint32_t>{t.f, t.cmd, t.slot}));
        }
        // A step past the table runs nothing and starts over.
        t.g.write8(t.slot + SLOT_STEP, (uint8_t)m.words);
        EXPECT_EQ(t.g.call_cdecl(m.fn, {t.f, t.cmd, t.slot}), 0u) << m.what;
        EXPECT_EQ(steps[m.words]->calls.size(), 0u) << m.what;
        EXPECT_EQ(guest_ld8(t.slot + SLOT_STEP), 0u) << m.what;
    }

    static const struct {
        const char* what;
        uint8_t pending, record_id;
        int8_t requested;
        uint32_t al;
    } requests[] = {
        {"requested", 1, 5, 5, 1},
        {"another command", 1, 5, 6, 0},
        {"nothing pending", 0, 5, 5, 0},
        {"ids above 127 never match", 1, 200, -56, 0},
    };
    for (const auto& c : requests) {
        MatchFixture t;
        FakeFunction& step = t.code_fake(3);
        step.eax = 1;
        t.g.write32(0x2EE728, step.addr);
        t.g.write8(t.f + FR_COMPUTER, 1);
        t.g.write8(t.f + 1137, c.pending);
        t.g.write8(t.f + 1116, (uint8_t)c.requested);
        t.g.write8(t.cmd + CMD_ID, c.record_id);
        t.g.write16(t.slot + SLOT_BUTTONS, 0x7777);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_match_command, {t.f, t.cmd, t.slot}), c.al) << c.what;
        EXPECT_TRUE(step.calls.empty()) << c.what << ": no step routine runs for the computer";
        EXPECT_EQ(guest_ld16(t.slot + SLOT_BUTTONS), c.al ? 0u : 0x7777u) << c.what;
    }
}

TEST(fighter_command_match, word_matcher)
{
    static const struct {
        const char* what;
        uint8_t computer, pending;
        uint16_t held, ai_word;
        uint32_t word_seen;
        uint16_t ai_word_after;
    } cases[] = {
        {"player: the held word", 0, 0, 0x0C20, 0x1234, 0x0C20, 0x1234},
        {"computer: its own word", 1, 0, 0x0C20, 0x1234, 0x1234, 0x1234},
        {"computer request: the first entry let go", 1, 1, 0x0C20, 0x1234, 0xFBFF, 0xFBFF},
    };
    for (const auto& c : cases) {
        MatchFixture t;
        FakeFunction& step = t.code_fake(4);
        step.eax = 0x201;
        t.g.write32(0x2EE78C + 4 * 1, step.addr);
        t.g.write8(t.slot + SLOT_STEP, 1);
        t.g.write16(t.cmd + CMD_ENTRIES, 0x0400);
        t.g.write8(t.cmd + CMD_ID, 9);
        t.g.write8(t.f + FR_COMPUTER, c.computer);
        t.g.write8(t.f + 1137, c.pending);
        t.g.write8(t.f + 1116, 9);
        t.g.write16(t.f + FR_INPUT_REL, c.held);
        t.g.write16(t.f + 1218, c.ai_word);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_match_command_w, {t.f, t.cmd, t.slot}), 1u) << c.what;
        ASSERT_EQ(step.calls.size(), 1u) << c.what;
        EXPECT_EQ(step.calls[0].args, (std::vector<uint32_t>{t.f, t.cmd, t.slot, c.word_seen})) << c.what;
        EXPECT_EQ(guest_ld16(t.f + 1218), c.ai_word_after) << c.what;
    }
}

TEST(fighter_command_match, random_window_and_latching)
{
    static const struct {
        int8_t side_window;
        uint32_t draw;
        uint8_t table_value, window;
    } windows[] = {{0, 0x43, 7, 7}, {3, 0x1F, 7, 37}, {-1, 0, 5, 251}, {13, 0, 200, 74}};
    for (const auto& c : windows) {
        MatchFixture t;
        t.g.write8(SIDE_WINDOW + 1, (uint8_t)c.side_window);
        t.g.write8(0x2EE7C0 + (c.draw & 31), c.table_value);
        t.fakes.script("rng_next", {c.draw});
        const guest_addr f = t.rec(1);
        t.g.call_cdecl(gfn::input_slot_random_window, {f, t.slot});
        EXPECT_EQ(guest_ld8(t.slot + SLOT_WINDOW), c.window) << int(c.side_window);
    }
    static const struct {
        uint8_t computer;
        uint16_t buttons;
        uint8_t pair, row;
        uint16_t dirs;
    } latches[] = {
        {0, 0x0040, 0, 1, 0x5555}, {0, 0x0200, 0, 0, 0x5555}, {0, 0x0120, 1, 1, 0x5555},
        {0, 0x0360, 1, 1, 0x5555}, {0, 0x0000, 9, 9, 0x5555}, {1, 0x0040, 2, 3, 0x1C00},
    };
    for (const auto& c : latches) {
        MatchFixture t;
        t.g.write8(t.f + FR_COMPUTER, c.computer);
        t.g.write16(t.slot + SLOT_BUTTONS, c.buttons);
        t.g.write8(t.f + 439, 9);
        t.g.write8(t.f + FR_BUTTON_ROW, 9);
        t.g.write16(t.f + FR_ATTACK_DIRS, 0x5555);
        t.g.write8(t.f + 1214, 2);
        t.g.write8(t.f + 1215, 3);
        t.g.write16(t.f + 1216, 0x1C00);
        t.g.call_cdecl(gfn::fighter_latch_command_buttons, {t.f, t.slot});
        EXPECT_EQ(guest_ld8(t.f + 439), c.pair) << std::hex << c.buttons;
        EXPECT_EQ(guest_ld8(t.f + FR_BUTTON_ROW), c.row) << std::hex << c.buttons;
        EXPECT_EQ(guest_ld16(t.f + FR_ATTACK_DIRS), c.dirs);
    }
}
