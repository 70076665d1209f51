// Fighter 2: the command chain in both modes, the command checks, the
// command throw, the super test and the hit value reset.
#include <gtest/gtest.h>

#include "tests/kit/title/fighters/fighter_kit.h"
#include "title/fighters/fighter02/fighter02.h"

namespace {

struct F02 {
    TitleGuest g;
    FighterFixture fx{g, 2};
    ServiceFakes fakes{g};
    CommandMatcher m{fakes};
    F02()
    {
        fighter_service_fakes(fakes);
        fakes.script("fighter_can_act", {1});
    }
    void mode(uint8_t m8) { g.write8(fx.a + F02_MODE, m8); }
};

const guest_addr SHARED = 0;                 // the shared super command
const guest_addr SHARED_9 = 9 | 0x80000000u; // the shared button, computer id 9

TEST(fighter02_commands, chain_priority)
{
    static const struct {
        const char* what;
        uint8_t mode;
        std::vector<guest_addr> completed;
        bool buttons, target;
        int8_t power;
        uint32_t eax;
        int move; // -1: none started
        uint32_t state;
    } cases[] = {
        {"17 before 5", 0, {F02_CMD_MOVE_17, F02_CMD_MOVE_5}, false, false, 3, 1, 17, 29},
        {"power 2: 17 falls through to 5", 0, {F02_CMD_MOVE_17, F02_CMD_MOVE_5}, false, false, 2, 1, 5, 29},
        {"power 0: the supers fall through", 0, {F02_CMD_MOVE_5, F02_CMD_MOVE_3}, false, false, 0, 1, 3, 21},
        {"the buttons before move 3", 0, {F02_CMD_MOVE_3, F02_CMD_MOVE_4}, true, false, 0, 1, 0, 21},
        {"2 before 6", 0, {F02_CMD_MOVE_2, F02_CMD_MOVE_6}, false, false, 0, 1, 2, 21},
        {"second mode: 20 first", 0x80, {F02_CMD_MOVE_17, F02_CMD_MOVE_20}, false, false, 3, 1, 20, 29},
        {"second mode: 6 before 19", 0x80, {F02_CMD_MOVE_6, F02_CMD_MOVE_19}, false, false, 0, 1, 6, 21},
        {"second mode: 19, never 2", 0x80, {F02_CMD_MOVE_2, F02_CMD_MOVE_19}, false, false, 0, 1, 19, 21},
        {"the throw before the shared super", 0, {F02_CMD_THROW, SHARED}, false, true, 1, 1, -1, 0},
        {"no target: the shared super", 0, {F02_CMD_THROW, SHARED}, false, false, 1, 1, 21, 29},
        {"all decline: the second tail's result", 0, {F02_CMD_MOVE_17, SHARED}, false, false, 0, 0x77, -1, 0},
        {"second mode, all decline", 0x80, {F02_CMD_MOVE_17, F02_CMD_MOVE_2}, false, false, 3, 0x77, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        F02 t;
        t.mode(c.mode);
        for (guest_addr r : c.completed) {
            if (r == SHARED)
                t.m.complete_shared();
            else
                t.m.complete(r);
        }
        t.fakes.script("fighter_input_all_held", {c.buttons ? 1u : 0u});
        t.fakes.script("hit_throw_check", {c.target ? t.fx.b : 0u});
        t.fx.set_power(t.fx.a, c.power);
        t.fakes.script("fighter_chain_post_2", {0x77});
        t.g.write8(t.fx.a + FM_MOVE, 0xEE);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter02_command_chain, {t.fx.a}), c.eax);
        EXPECT_EQ(t.fx.u8(t.fx.a, FM_MOVE), c.move < 0 ? 0xEE : c.move);
        if (c.move >= 0)
            EXPECT_EQ(t.fakes["fighter_set_state"].call(0).args, (std::vector<uint32_t>{t.fx.a, c.state}));
        else
            EXPECT_EQ(t.fakes.count("fighter_set_state"), 0u);
        EXPECT_EQ(t.fakes.count("fighter_grab_connect"), c.target ? 1u : 0u);
        const size_t tails = c.eax == 0x77 ? 1u : 0u;
        EXPECT_EQ(t.fakes.count("fighter_chain_post_1"), tails);
        EXPECT_EQ(t.fakes.count("fighter_chain_post_2"), tails);
    }
}

TEST(fighter02_commands, chain_order_by_mode)
{
    // Every check declines: the commands are asked in the mode's order.
    static const struct {
        uint8_t mode;
        std::vector<guest_addr> asked;
    } cases[] = {
        {0,
         {F02_CMD_MOVE_17, F02_CMD_MOVE_5, F02_CMD_MOVE_3, F02_CMD_MOVE_18, F02_CMD_MOVE_4, F02_CMD_MOVE_2,
          F02_CMD_MOVE_6, F02_CMD_THROW, SHARED, SHARED_9}},
        {0x80,
         {F02_CMD_MOVE_20, F02_CMD_MOVE_5, F02_CMD_MOVE_3, F02_CMD_MOVE_18, F02_CMD_MOVE_4, F02_CMD_MOVE_6,
          F02_CMD_MOVE_19, F02_CMD_THROW, SHARED, SHARED_9}},
        {0x01, // any non-zero mode byte is the second mode
         {F02_CMD_MOVE_20, F02_CMD_MOVE_5, F02_CMD_MOVE_3, F02_CMD_MOVE_18, F02_CMD_MOVE_4, F02_CMD_MOVE_6,
          F02_CMD_MOVE_19, F02_CMD_THROW, SHARED, SHARED_9}},
    };
    for (const auto& c : cases) {
        F02 t;
        t.mode(c.mode);
        t.fakes.script("fighter_input_all_held", {1});
        t.fakes.script("fighter_can_act", {0});
        t.g.call_cdecl(gfn::fighter02_command_chain, {t.fx.a});
        EXPECT_EQ(t.m.asked, c.asked) << (int)c.mode;
        // Both button moves were asked, with their masks and computer ids.
        ASSERT_EQ(t.fakes.count("fighter_input_all_held"), 2u);
        EXPECT_EQ(t.fakes["fighter_input_all_held"].call(0).args.at(1), 0x300u);
        EXPECT_EQ(t.fakes["fighter_input_all_held"].call(0).args.at(3), 0u);
        EXPECT_EQ(t.fakes["fighter_input_all_held"].call(1).args.at(1), 0x60u);
        EXPECT_EQ(t.fakes["fighter_input_all_held"].call(1).args.at(3), 1u);
    }
}

TEST(fighter02_commands, a_shared_check_ends_the_chain_first)
{
    F02 t;
    t.m.complete(F02_CMD_MOVE_2);
    t.fakes.script("fighter_chain_check_4", {0x201});
    EXPECT_EQ(t.g.call_cdecl(gfn::fighter02_command_chain, {t.fx.a}), 0x201u);
    EXPECT_TRUE(t.m.asked.empty());
}

enum Kind {
    REC,
    BUTTONS,
    SHARED_SUPER,
    SHARED_BUTTON
};

struct CheckCase {
    const char* what;
    GuestEntry check;
    Kind kind;
    guest_addr record;
    int8_t power;
    uint8_t ground, jump, once;
    uint16_t input, dirs;
    bool can_act;
    bool started;
    uint8_t move, state, sub, once_after;
};

TEST(fighter02_commands, check_conditions)
{
    const GuestEntry m17 = gfn::fighter02_try_move_17, m20 = gfn::fighter02_try_move_20, m5 = gfn::fighter02_try_move_5,
                     m18 = gfn::fighter02_try_move_18, m3 = gfn::fighter02_try_move_3, m4 = gfn::fighter02_try_move_4,
                     m0a = gfn::fighter02_try_move_0_air, m0g = gfn::fighter02_try_move_0_ground,
                     m1a = gfn::fighter02_try_move_1_air, m1g = gfn::fighter02_try_move_1_ground,
                     m21 = gfn::fighter02_try_move_21, m9 = gfn::fighter02_try_move_9;
    const uint16_t UP = F02_DIR_UP;
    const CheckCase cases[] = {
        {"17 at power 3", m17, REC, F02_CMD_MOVE_17, 3, 0, 0, 0, 0, 0, true, true, 17, 29, 0, 0},
        {"17 at power 2", m17, REC, F02_CMD_MOVE_17, 2, 0, 0, 0, 0, 0, true, false, 0, 0, 0, 0},
        {"17 at a negative level", m17, REC, F02_CMD_MOVE_17, -3, 0, 0, 0, 0, 0, true, false, 0, 0, 0, 0},
        {"20 at power 1", m20, REC, F02_CMD_MOVE_20, 1, 0, 0, 0, 0, 0, true, true, 20, 29, 0, 0},
        {"20 at power 0", m20, REC, F02_CMD_MOVE_20, 0, 0, 0, 0, 0, 0, true, false, 0, 0, 0, 0},
        {"5 at power 0", m5, REC, F02_CMD_MOVE_5, 0, 0, 0, 0, 0, 0, true, false, 0, 0, 0, 0},
        {"5 in the air", m5, REC, F02_CMD_MOVE_5, 1, 2, 0, 0, 0, 0, true, true, 5, 29, 0, 0},
        {"18 at level -128", m18, REC, F02_CMD_MOVE_18, -128, 0, 0, 0, 0, 0, true, false, 0, 0, 0, 0},
        {"18 at power 5", m18, REC, F02_CMD_MOVE_18, 5, 0, 0, 0, 0, 0, true, true, 18, 29, 0, 0},
        {"3 on the ground", m3, REC, F02_CMD_MOVE_3, 0, 0, 0, 1, 0, 0, true, true, 3, 21, 0, 1},
        {"3 airborne, first", m3, REC, F02_CMD_MOVE_3, 0, 2, 0, 0, 0, 0, true, true, 3, 21, 1, 1},
        {"3 airborne, again", m3, REC, F02_CMD_MOVE_3, 0, 2, 0, 1, 0, 0, true, false, 0, 0, 0, 1},
        {"3 airborne in a jump", m3, REC, F02_CMD_MOVE_3, 0, 2, 1, 1, 0, 0, true, true, 3, 21, 1, 1},
        {"4 in the air starts at 0", m4, REC, F02_CMD_MOVE_4, 0, 2, 0, 0, 0, 0, true, true, 4, 21, 0, 0},
        {"0 air form, ground", m0a, BUTTONS, 0, 0, 0, 0, 0, 0, UP, true, true, 0, 21, 0, 0},
        {"0 air form, holding up", m0a, BUTTONS, 0, 0, 0, 0, 0, UP, 0, true, false, 0, 0, 0, 0},
        {"0 air form, cannot act", m0a, BUTTONS, 0, 0, 0, 0, 0, 0, 0, false, false, 0, 0, 0, 0},
        {"0 air form, airborne first", m0a, BUTTONS, 0, 0, 2, 0, 0, UP, UP, true, true, 0, 21, 1, 1},
        {"0 air form, airborne again", m0a, BUTTONS, 0, 0, 2, 0, 1, 0, 0, true, false, 0, 0, 0, 1},
        {"1 air form, in a jump", m1a, BUTTONS, 0, 0, 2, 2, 1, 0, 0, true, true, 1, 21, 1, 1},
        {"0 ground form, airborne", m0g, BUTTONS, 0, 0, 2, 1, 0, 0, 0, true, false, 0, 0, 0, 0},
        {"0 ground form, up latched", m0g, BUTTONS, 0, 0, 0, 0, 0, 0, UP, true, false, 0, 0, 0, 0},
        {"0 ground form, up held only", m0g, BUTTONS, 0, 0, 1, 0, 0, UP, 0x0400, true, true, 0, 21, 0, 0},
        {"1 ground form", m1g, BUTTONS, 0, 0, 0, 0, 0, 0, 0x1800, true, true, 1, 21, 0, 0},
        {"21 at power 0", m21, SHARED_SUPER, 0, 0, 0, 0, 0, 0, 0, true, false, 0, 0, 0, 0},
        {"21 at power 1", m21, SHARED_SUPER, 0, 1, 0, 0, 0, 0, 0, true, true, 21, 29, 0, 0},
        {"9", m9, SHARED_BUTTON, 0, 0, 2, 0, 0, 0, 0, true, true, 9, 21, 0, 0},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool matched : {false, true}) {
            F02 t;
            const guest_addr f = t.fx.a;
            if (matched) {
                if (c.kind == REC)
                    t.m.complete(c.record);
                else if (c.kind == SHARED_SUPER)
                    t.m.complete_shared();
                else if (c.kind == SHARED_BUTTON)
                    t.m.complete_shared_cmd(9);
            }
            t.fakes.script("fighter_input_all_held", {c.kind == BUTTONS && matched ? 1u : 0u});
            t.fakes.script("fighter_can_act", {c.can_act ? 1u : 0u});
            t.fx.set_power(f, c.power);
            t.g.write8(f + FM_GROUND, c.ground);
            t.g.write8(f + FM_JUMP, c.jump);
            t.g.write8(f + FM_AIR_ONCE, c.once);
            t.g.write16(f + F02_INPUT, c.input);
            t.g.write16(f + FM_DIRS, c.dirs);
            for (uint32_t o : {FM_ACTION, FM_SUB, FM_SUB2, FM_MOVE})
                t.g.write8(f + o, 0x44);
            const bool started = matched && c.started;
            WriteSet ws({fighter_range(f), fighter_range(t.fx.b)});
            if (started) {
                ws.expect(f + FM_MOVE, 1, c.move)
                    .expect(f + FM_ACTION, 1, 0)
                    .expect(f + FM_SUB, 1, c.sub)
                    .expect(f + FM_SUB2, 1, 0)
                    .expect(f + FM_AIR_ONCE, 1, c.once_after);
                if (c.kind == BUTTONS)
                    ws.expect(f + FM_WORK, 2, c.dirs);
            }
            EXPECT_EQ(call_with_esi(c.check, f), started ? 1u : 0u);
            EXPECT_TRUE(ws.check());
            if (started)
                EXPECT_EQ(t.fakes["fighter_set_state"].call(0).args, (std::vector<uint32_t>{f, c.state}));
            else
                EXPECT_EQ(t.fakes.count("fighter_set_state"), 0u);
        }
    }
}

TEST(fighter02_commands, matchers_slots_and_latching)
{
    static const struct {
        GuestEntry check;
        guest_addr record;
        uint32_t slot;
        const char* matcher;
        bool latch;
    } cases[] = {
        {gfn::fighter02_try_move_17, F02_CMD_MOVE_17, 936, "fighter_match_command_4", false},
        {gfn::fighter02_try_move_20, F02_CMD_MOVE_20, 960, "fighter_match_command_4", false},
        {gfn::fighter02_try_move_5, F02_CMD_MOVE_5, 920, "fighter_match_command_4", false},
        {gfn::fighter02_try_move_3, F02_CMD_MOVE_3, 904, "fighter_match_command_4", true},
        {gfn::fighter02_try_move_18, F02_CMD_MOVE_18, 944, "fighter_match_command", false},
        {gfn::fighter02_try_move_4, F02_CMD_MOVE_4, 912, "fighter_match_command", true},
        {gfn::fighter02_try_move_2, F02_CMD_MOVE_2, 896, "fighter_match_command", true},
        {gfn::fighter02_try_move_6, F02_CMD_MOVE_6, 928, "fighter_match_command", true},
        {gfn::fighter02_try_move_19, F02_CMD_MOVE_19, 952, "fighter_match_command", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.matcher);
        F02 t;
        const guest_addr f = t.fx.b;
        t.m.complete(c.record);
        t.fx.set_power(f, 3);
        EXPECT_EQ(call_with_esi(c.check, f), 1u);
        EXPECT_EQ(t.fakes.count(c.matcher), 1u);
        EXPECT_EQ(t.m.slots[c.record], f + c.slot);
        ASSERT_EQ(t.fakes.count("fighter_latch_command_buttons"), c.latch ? 1u : 0u);
        if (c.latch)
            EXPECT_EQ(t.fakes["fighter_latch_command_buttons"].call(0).args, (std::vector<uint32_t>{f, f + c.slot}));
    }
}

TEST(fighter02_commands, throw_check)
{
    static const struct {
        bool matched, target;
        uint32_t eax;
        uint8_t throw_id;
        size_t asked_target;
    } cases[] = {
        {true, true, 1, 0xC9, 1},
        {true, false, 0, 0x05, 1},
        {false, true, 0, 0x05, 0},
    };
    for (const auto& c : cases) {
        F02 t;
        const guest_addr f = t.fx.a;
        if (c.matched)
            t.m.complete(F02_CMD_THROW);
        t.fakes.script("hit_throw_check", {c.target ? t.fx.b : 0u});
        t.g.write8(f + FM_THROW_ID, 0x05);
        t.g.write8(f + FM_MOVE, 0xEE);
        EXPECT_EQ(call_with_esi(gfn::fighter02_try_throw, f), c.eax);
        EXPECT_EQ(t.m.slots[F02_CMD_THROW], f + 968);
        EXPECT_EQ(t.fx.u8(f, FM_THROW_ID), c.throw_id);
        EXPECT_EQ(t.fx.u8(f, FM_MOVE), 0xEE);
        EXPECT_EQ(t.fakes.count("hit_throw_check"), c.asked_target);
        EXPECT_EQ(t.fakes.count("fighter_set_state"), 0u);
        ASSERT_EQ(t.fakes.count("fighter_grab_connect"), c.eax);
        if (c.eax)
            EXPECT_EQ(t.fakes["fighter_grab_connect"].call(0).args, (std::vector<uint32_t>{f, t.fx.b}));
    }
}

TEST(fighter02_commands, shared_super_clears_the_sub_states_after_the_state)
{
    F02 t;
    const guest_addr f = t.fx.a;
    t.m.complete_shared();
    t.fx.set_power(f, 1);
    for (uint32_t o : {FM_ACTION, FM_SUB, FM_SUB2})
        t.g.write8(f + o, 0x44);
    std::vector<uint8_t> seen;
    t.fakes.on_call("fighter_set_state", [&](const FakeCall&) {
        for (uint32_t o : {FM_MOVE, FM_ACTION, FM_SUB, FM_SUB2})
            seen.push_back(guest_ld8(f + o));
    });
    EXPECT_EQ(call_with_esi(gfn::fighter02_try_move_21, f), 1u);
    EXPECT_EQ(seen, (std::vector<uint8_t>{21, 0, 0x44, 0x44}));
    EXPECT_EQ(t.fx.u8(f, FM_SUB), 0);
    EXPECT_EQ(t.fx.u8(f, FM_SUB2), 0);
}

TEST(fighter02_commands, super_test)
{
    static const struct {
        uint8_t mode;
        std::vector<guest_addr> completed;
        int8_t power;
        uint32_t eax;
        uint8_t later;
    } cases[] = {
        {0, {F02_CMD_MOVE_5, F02_CMD_MOVE_17}, 3, 1, 5},
        {0, {F02_CMD_MOVE_17}, 3, 1, 17},
        {0, {F02_CMD_MOVE_17}, 2, 0, 0xEE},
        {0, {F02_CMD_MOVE_20}, 5, 0, 0xEE},
        {0x80, {F02_CMD_MOVE_20, F02_CMD_MOVE_17}, 3, 1, 20},
        {0x80, {F02_CMD_MOVE_17}, 5, 0, 0xEE},
        {0x80, {F02_CMD_MOVE_5, F02_CMD_MOVE_20}, 0, 0, 0xEE},
    };
    for (const auto& c : cases) {
        F02 t;
        t.mode(c.mode);
        for (guest_addr r : c.completed)
            t.m.complete(r);
        t.fx.set_power(t.fx.a, c.power);
        t.g.write8(t.fx.a + FM_SUPER_LATER, 0xEE);
        WriteSet ws({fighter_range(t.fx.a)});
        ws.expect(t.fx.a + FM_SUPER_LATER, 1, c.later);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter02_super_check_2, {t.fx.a}), c.eax);
        EXPECT_TRUE(ws.check());
        EXPECT_EQ(t.fakes.count("fighter_set_state") + t.fakes.count("fighter_match_command"), 0u);
    }
}

TEST(fighter02_commands, hit_value_reset)
{
    for (uint8_t state : {0, 20, 21, 22, 28, 29, 30, 255}) {
        F02 t;
        t.g.write8(t.fx.a + FM_STATE, state);
        t.g.write8(t.fx.a + F02_HIT_VALUE, 7);
        t.g.call_cdecl(gfn::fighter02_hit_value_reset_3, {t.fx.a});
        EXPECT_EQ(t.fx.u8(t.fx.a, F02_HIT_VALUE), state == 21 || state == 29 ? 7 : 0) << (int)state;
    }
}

} // namespace
