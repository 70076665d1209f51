// Fighter 1: command chain and checks, super pick, selectors and starts,
// the copier and the switch stubs.
#include <gtest/gtest.h>

#include "tests/kit/title/fighters/fighter_kit.h"
#include "title/fighters/fighter01/fighter01.h"

namespace {

struct F01 {
    TitleGuest g;
    FighterFixture fx{g};
    ServiceFakes fakes{g};
    CommandMatcher m{fakes};
    F01()
    {
        fighter_service_fakes(fakes);
        g.write32(F01_THRESHOLD, 0);
        g.write32(F01_THRESHOLD + 4, 0xBFF00000); // -1.0
        g.writef32(F01_LOW_HEIGHT, 40.0f);
    }
    std::vector<uint32_t> state_call(size_t i = 0) { return fakes["fighter_set_state"].call(i).args; }
};

TEST(fighter01_commands, chain_priority)
{
    static const struct {
        const char* what;
        std::vector<guest_addr> completed;
        bool shared13;
        int8_t power;
        uint32_t eax;
        int move; // -1: none started
        uint32_t state;
        bool tails;
    } cases[] = {
        {"two supers: the earlier wins", {F01_CMD_MOVE_5, F01_CMD_MOVE_6}, false, 1, 1, 5, 29, false},
        {"two specials: the earlier wins", {F01_CMD_MOVE_0, F01_CMD_MOVE_1}, false, 0, 1, 1, 21, false},
        {"super over special", {F01_CMD_MOVE_1, F01_CMD_MOVE_6}, false, 1, 1, 6, 29, false},
        {"power 0 falls through", {F01_CMD_MOVE_11, F01_CMD_MOVE_2}, false, 0, 1, 2, 21, false},
        {"power 2 refuses move 11 only", {F01_CMD_MOVE_11, F01_CMD_MOVE_5}, false, 2, 1, 5, 29, false},
        {"shared super", {}, true, 1, 1, 13, 29, false},
        {"all decline: the second tail's result", {F01_CMD_MOVE_11}, true, 0, 0x77, -1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        F01 t;
        for (guest_addr r : c.completed)
            t.m.complete(r);
        if (c.shared13)
            t.m.complete_shared();
        t.fx.set_power(t.fx.a, c.power);
        t.fakes.script("fighter_chain_post_2", {0x77});
        t.g.write8(t.fx.a + FM_MOVE, 0xEE);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter01_command_chain, {t.fx.a}), c.eax);
        EXPECT_EQ(t.fx.u8(t.fx.a, FM_MOVE), c.move < 0 ? 0xEE : c.move);
        if (c.move >= 0)
            EXPECT_EQ(t.state_call(), (std::vector<uint32_t>{t.fx.a, c.state}));
        else
            EXPECT_EQ(t.fakes.count("fighter_set_state"), 0u);
        EXPECT_EQ(t.fakes.count("fighter_chain_post_1"), c.tails ? 1u : 0u);
        EXPECT_EQ(t.fakes.count("fighter_chain_post_2"), c.tails ? 1u : 0u);
    }
}

TEST(fighter01_commands, a_shared_check_ends_the_chain_first)
{
    F01 t;
    t.m.complete(F01_CMD_MOVE_1);
    t.fakes.script("fighter_chain_check_3", {0x101});
    EXPECT_EQ(t.g.call_cdecl(gfn::fighter01_command_chain, {t.fx.a}), 0x101u);
    EXPECT_TRUE(t.m.asked.empty());
}

TEST(fighter01_commands, low_fall_swallows_move_3)
{
    // Falling low: the chain ends with 1, nothing latched or started, no
    // later check and no tail.
    F01 t;
    t.m.complete(F01_CMD_MOVE_3);
    t.m.complete_shared();
    t.fx.set_power(t.fx.a, 1);
    t.g.writef32(t.fx.a + FM_VY, -2.0f);
    t.g.writef32(t.fx.a + FM_Y, 30.0f);
    EXPECT_EQ(t.g.call_cdecl(gfn::fighter01_command_chain, {t.fx.a}), 1u);
    EXPECT_EQ(t.fakes.count("fighter_set_state") + t.fakes.count("fighter_latch_command_buttons") +
                  t.fakes.count("fighter_chain_post_1") + t.fakes.count("fighter_match_shared_command"),
              0u);
}

struct CheckCase {
    const char* what;
    GuestEntry check;
    guest_addr record; // 0: the shared command; 1: the shared button (id 8)
    int8_t power;
    uint8_t ground, jump, once, work2;
    float vy, y;
    uint32_t eax;
    bool started;
    uint8_t once_after;
};

TEST(fighter01_commands, check_conditions)
{
    const GuestEntry m11 = gfn::fighter01_try_move_11, m5 = gfn::fighter01_try_move_5, m6 = gfn::fighter01_try_move_6,
                     m0 = gfn::fighter01_try_move_0, m4 = gfn::fighter01_try_move_4, m3 = gfn::fighter01_try_move_3,
                     m13 = gfn::fighter01_try_move_13, m8 = gfn::fighter01_try_move_8;
    const CheckCase cases[] = {
        {"11 at power 3", m11, F01_CMD_MOVE_11, 3, 0, 0, 0, 0, 0, 0, 1, true, 0},
        {"11 at power 2", m11, F01_CMD_MOVE_11, 2, 0, 0, 0, 0, 0, 0, 0, false, 0},
        {"11 at a negative level", m11, F01_CMD_MOVE_11, -1, 0, 0, 0, 0, 0, 0, 0, false, 0},
        {"5 at power 0", m5, F01_CMD_MOVE_5, 0, 0, 0, 0, 0, 0, 0, 0, false, 0},
        {"5 on the ground", m5, F01_CMD_MOVE_5, 1, 0, 0, 0, 0, 0, 0, 1, true, 0},
        {"5 airborne, first", m5, F01_CMD_MOVE_5, 1, 2, 0, 0, 0, 0, 0, 1, true, 1},
        {"5 airborne, again", m5, F01_CMD_MOVE_5, 1, 2, 0, 1, 0, 0, 0, 0, false, 1},
        {"5 airborne in a jump", m5, F01_CMD_MOVE_5, 1, 2, 1, 1, 0, 0, 0, 1, true, 1},
        {"6 at a negative level", m6, F01_CMD_MOVE_6, -128, 0, 0, 0, 0, 0, 0, 1, true, 0},
        {"0 on the ground, work byte set", m0, F01_CMD_MOVE_0, 0, 0, 0, 0, 1, 0, 0, 0, false, 0},
        {"0 in a jump, work byte set", m0, F01_CMD_MOVE_0, 0, 2, 1, 0, 1, 0, 0, 1, true, 0},
        {"4 with phase 0 sets the flag", m4, F01_CMD_MOVE_4, 0, 0, 0, 0, 0, 0, 0, 1, true, 1},
        {"4 with the flag set", m4, F01_CMD_MOVE_4, 0, 0, 0, 1, 0, 0, 0, 0, false, 1},
        {"4 in a jump", m4, F01_CMD_MOVE_4, 0, 2, 2, 1, 0, 0, 0, 1, true, 1},
        {"3 low fall", m3, F01_CMD_MOVE_3, 0, 2, 2, 0, 0, -2.0f, 39.0f, 1, false, 0},
        {"3 height on the boundary", m3, F01_CMD_MOVE_3, 0, 2, 2, 0, 0, -2.0f, 40.0f, 1, true, 0},
        {"3 speed on the boundary", m3, F01_CMD_MOVE_3, 0, 2, 2, 0, 0, -1.0f, 10.0f, 1, true, 0},
        {"3 rising", m3, F01_CMD_MOVE_3, 0, 2, 1, 0, 0, 5.0f, 10.0f, 1, true, 0},
        {"13 at power 0", m13, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0},
        {"13 at power 1", m13, 0, 1, 0, 0, 0, 0, 0, 0, 1, true, 0},
        {"8", m8, 1, 0, 0, 0, 0, 0, 0, 0, 1, true, 0},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool matched : {false, true}) {
            F01 t;
            if (matched) {
                if (c.record == 0)
                    t.m.complete_shared();
                else if (c.record == 1)
                    t.m.complete_shared_cmd(8);
                else
                    t.m.complete(c.record);
            }
            const guest_addr f = t.fx.a;
            t.fx.set_power(f, c.power);
            t.g.write8(f + FM_GROUND, c.ground);
            t.g.write8(f + FM_JUMP, c.jump);
            t.g.write8(f + FM_AIR_ONCE, c.once);
            t.g.write8(f + FM_WORK + 2, c.work2);
            t.g.writef32(f + FM_VY, c.vy);
            t.g.writef32(f + FM_Y, c.y);
            const uint32_t eax = call_with_esi(c.check, f);
            EXPECT_EQ(eax, matched ? c.eax : 0u);
            EXPECT_EQ(t.fakes.count("fighter_set_state"), matched && c.started ? 1u : 0u);
            EXPECT_EQ(t.fx.u8(f, FM_AIR_ONCE), matched ? c.once_after : c.once);
        }
    }
}

TEST(fighter01_commands, check_values_on_any_fighter)
{
    static const struct {
        GuestEntry check;
        guest_addr record;
        uint32_t slot;
        uint8_t move, state;
        bool latch;
    } cases[] = {
        {gfn::fighter01_try_move_11, F01_CMD_MOVE_11, 944, 11, 29, false},
        {gfn::fighter01_try_move_5, F01_CMD_MOVE_5, 928, 5, 29, false},
        {gfn::fighter01_try_move_6, F01_CMD_MOVE_6, 936, 6, 29, false},
        {gfn::fighter01_try_move_1, F01_CMD_MOVE_1, 896, 1, 21, true},
        {gfn::fighter01_try_move_0, F01_CMD_MOVE_0, 888, 0, 21, true},
        {gfn::fighter01_try_move_2, F01_CMD_MOVE_2, 904, 2, 21, true},
        {gfn::fighter01_try_move_4, F01_CMD_MOVE_4, 920, 4, 21, true},
        {gfn::fighter01_try_move_3, F01_CMD_MOVE_3, 912, 3, 21, true},
        {gfn::fighter01_try_move_13, 0, 0, 13, 29, false},
        {gfn::fighter01_try_move_8, 1, 0, 8, 21, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((int)c.move);
        TitleGuest g;
        FighterFixture fx(g, 7); // another fighter's records
        ServiceFakes fakes(g);
        fighter_service_fakes(fakes);
        CommandMatcher m(fakes);
        m.complete(c.record);
        m.complete_shared();
        m.complete_shared_cmd(8);
        const guest_addr f = fx.b;
        fx.set_power(f, 5);
        g.write8(f + FM_JUMP, 1);
        for (uint32_t o : {FM_ACTION, FM_SUB, FM_SUB2})
            g.write8(f + o, 9);
        WriteSet ws({fighter_range(fx.a), fighter_range(f)});
        ws.expect(f + FM_MOVE, 1, c.move)
            .expect(f + FM_ACTION, 1, 0)
            .expect(f + FM_SUB, 1, 0)
            .expect(f + FM_SUB2, 1, 0);
        EXPECT_EQ(call_with_esi(c.check, f), 1u);
        EXPECT_TRUE(ws.check());
        EXPECT_EQ(fakes["fighter_set_state"].call(0).args, (std::vector<uint32_t>{f, c.state}));
        if (c.slot)
            EXPECT_EQ(m.slots[c.record], f + c.slot);
        ASSERT_EQ(fakes.count("fighter_latch_command_buttons"), c.latch ? 1u : 0u);
        if (c.latch)
            EXPECT_EQ(fakes["fighter_latch_command_buttons"].call(0).args, (std::vector<uint32_t>{f, f + c.slot}));
    }
}

TEST(fighter01_commands, return_true_sets_al_only)
{
    F01 t;
    guest_cpu()->eax = 0x12345600;
    EXPECT_EQ(call_with_eax(gfn::fighter01_return_true_1, 0x12345600), 0x12345601u);
}

TEST(fighter01_commands, super_pick)
{
    static const struct {
        std::vector<guest_addr> completed;
        int8_t power;
        uint8_t ground;
        uint32_t eax;
        uint8_t later;
    } cases[] = {
        {{F01_CMD_MOVE_11, F01_CMD_MOVE_5}, 3, 0, 1, 11},
        {{F01_CMD_MOVE_11, F01_CMD_MOVE_5}, 2, 0, 1, 5},
        {{F01_CMD_MOVE_5, F01_CMD_MOVE_6}, 1, 2, 1, 6},
        {{F01_CMD_MOVE_5}, 1, 2, 0, 0xEE},
        {{F01_CMD_MOVE_6}, 0, 0, 0, 0xEE},
        {{F01_CMD_MOVE_1}, 5, 0, 0, 0xEE},
    };
    for (const auto& c : cases) {
        F01 t;
        for (guest_addr r : c.completed)
            t.m.complete(r);
        t.fx.set_power(t.fx.a, c.power);
        t.g.write8(t.fx.a + FM_GROUND, c.ground);
        t.g.write8(t.fx.a + FM_SUPER_LATER, 0xEE);
        WriteSet ws({fighter_range(t.fx.a)});
        ws.expect(t.fx.a + FM_SUPER_LATER, 1, c.later);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter01_super_check_79, {t.fx.a}), c.eax);
        EXPECT_TRUE(ws.check());
        EXPECT_EQ(t.fakes.count("fighter_set_state") + t.fakes.count("fighter_latch_command_buttons"), 0u);
    }
}

TEST(fighter01_commands, normal_starts)
{
    struct Start {
        GuestEntry start;
        uint8_t strength, dirs_high, jump, uses;
        uint8_t group, index, attack;
        int sound;
        guest_addr data;
        uint8_t uses_after;
        int sub; // +6 written, or -1
    };
    const GuestEntry s1 = gfn::fighter01_normal_start_1, s2 = gfn::fighter01_normal_start_2,
                     s3 = gfn::fighter01_normal_start_3, s4 = gfn::fighter01_normal_start_4,
                     s5 = gfn::fighter01_normal_start_5, s6 = gfn::fighter01_normal_start_6;
    const Start cases[] = {
        {s1, 0, 0, 0, 0x11, 7, 0, 0, 20, 0x2F5420, 0x11, -1},
        {s1, 1, 0x08, 0, 0x11, 7, 1, 1, 21, 0x2F5424, 0x11, -1},
        {s1, 2, 0, 0, 0x11, 7, 2, 2, 22, 0x2F5428, 0x11, 0},
        {s1, 2, 0x08, 0, 0x11, 20, 0, 18, -1, 0x2F5428, 0x11, 1},
        {s1, 3, 0x08, 0, 0x11, 7, 0x77, 0x66, -1, 0x12345678, 0x11, 9},
        {s2, 0, 0, 0, 0x11, 9, 0, 6, 20, 0x2F5420, 0x11, -1},
        {s2, 2, 0x08, 0, 0x11, 9, 2, 8, 22, 0x2F5428, 0x11, -1},
        {s3, 1, 0, 0, 0x11, 8, 1, 4, 21, 0x2F5430, 0x11, -1},
        {s3, 2, 0, 0, 0x11, 8, 2, 5, 22, 0x2F5434, 0x11, 0},
        {s3, 2, 0x08, 0, 0x11, 20, 1, 20, -1, 0x2F5434, 0x11, 1},
        {s4, 0, 0, 0, 0x11, 10, 0, 9, 20, 0x2F542C, 0x11, -1},
        {s4, 2, 0, 0, 0x11, 10, 2, 11, 22, 0x2F5434, 0x11, -1},
        {s5, 0, 0, 0, 0x11, 11, 0, 12, 20, 0x2F5438, 0x10, -1},
        {s5, 1, 0, 1, 0x11, 20, 2, 21, 21, 0x2F5454, 0x10, -1},
        {s5, 2, 0, 2, 0x10, 11, 2, 14, 22, 0x2F5458, 0x10, -1},
        {s6, 0, 0, 1, 0x11, 20, 3, 15, 20, 0x2F545C, 0x01, -1},
        {s6, 1, 0, 0, 0x11, 20, 4, 16, 21, 0x2F5448, 0x01, -1},
        {s6, 1, 0x20, 0, 0x11, 12, 1, 24, 21, 0x2F5448, 0x01, -1},
        {s6, 2, 0, 0, 0x01, 20, 5, 25, 22, 0x2F544C, 0x01, -1},
        {s6, 2, 0x20, 1, 0x21, 12, 2, 17, 22, 0x2F5464, 0x11, -1},
    };
    for (const Start& c : cases) {
        SCOPED_TRACE(testing::Message() << "start at 0x" << std::hex << c.start.addr << " strength "
                                        << (int)c.strength);
        F01 t;
        FighterAnimScript anim(t.g, {});
        const guest_addr f = t.fx.a;
        t.g.write8(f + FM_BUTTON, c.strength);
        t.g.write8(f + FM_DIRS_HIGH, c.dirs_high);
        t.g.write8(f + FM_JUMP, c.jump);
        t.g.write8(f + FM_AIR_USES, c.uses);
        t.g.write8(f + FM_ANIM_SUB, 0x77);
        t.g.write8(f + FM_ATTACK, 0x66);
        t.g.write32(f + FM_MOVE_DATA, 0x12345678);
        t.g.write8(f + FM_SUB, 9);
        t.g.write8(f + FM_CONTACT, 0x80);
        call_with_esi(c.start, f);
        ASSERT_EQ(anim.sets.size(), 1u);
        EXPECT_EQ(anim.sets[0], std::make_pair(c.group, c.index));
        EXPECT_EQ(t.fx.u8(f, FM_ATTACK), c.attack);
        EXPECT_EQ(guest_ld32(f + FM_MOVE_DATA), c.data);
        EXPECT_EQ(t.fx.u8(f, FM_STRENGTH), c.strength <= 2 ? c.strength : 0);
        EXPECT_EQ(t.fx.u8(f, FM_AIR_USES), c.uses_after);
        EXPECT_EQ(t.fx.u8(f, FM_SUB), c.sub < 0 ? 9 : c.sub);
        EXPECT_EQ(t.fx.u8(f, FM_CONTACT), 0);
        EXPECT_EQ(t.fx.moves(f), 1);
        if (c.sound < 0)
            EXPECT_EQ(t.fakes.count("sound_play_at_object"), 0u);
        else
            EXPECT_EQ(t.fakes["sound_play_at_object"].call(0).args, (std::vector<uint32_t>{f, (uint32_t)c.sound}));
    }
}

TEST(fighter01_commands, air_selector)
{
    static const struct {
        uint8_t kind, uses;
        int start; // 5, 6 or 0 (none)
    } cases[] = {{0, 0x01, 5}, {0, 0x10, 0}, {1, 0x10, 6}, {1, 0x01, 0}, {2, 0x10, 5}, {2, 0x0F, 0}};
    for (const auto& c : cases) {
        F01 t;
        FighterAnimScript anim(t.g, {});
        t.g.write8(t.fx.a + FM_KIND, c.kind);
        t.g.write8(t.fx.a + FM_AIR_USES, c.uses);
        const uint32_t eax = t.g.call_cdecl(gfn::fighter01_normal_select_53, {t.fx.a});
        ASSERT_EQ(anim.sets.size(), c.start ? 1u : 0u) << (int)c.kind;
        if (c.start)
            EXPECT_EQ(anim.sets[0].first, c.start == 6 ? 20 : 11);
        else
            EXPECT_EQ(eax, c.kind);
    }
    // The other air selector goes by kind 1 alone.
    for (uint8_t kind : {0, 1, 2}) {
        F01 t;
        FighterAnimScript anim(t.g, {});
        t.g.write8(t.fx.a + FM_KIND, kind);
        t.g.call_cdecl(gfn::fighter01_normal_select_52, {t.fx.a});
        EXPECT_EQ(anim.sets.at(0).first, kind == 1 ? 20 : 11);
    }
}

TEST(fighter01_commands, copier)
{
    F01 t;
    for (uint32_t k = 0; k < 32; k++)
        t.g.write32(F01_HANDLER_SOURCE + 4 * k, 0x9E000 + 16 * k);
    for (uint32_t k = 0; k < 32; k++)
        t.g.write32(FIGHTER_KIT_HANDLERS + 128 + 4 * k, 0xCAFE0000 + k);
    t.g.call_cdecl(gfn::fighter01_install_handler_table, {t.fx.b});
    for (uint32_t k = 0; k < 32; k++)
        EXPECT_EQ(guest_ld32(FIGHTER_KIT_HANDLERS + 128 + 4 * k), k < 28 ? 0x9E000 + 16 * k : 0xCAFE0000 + k);
}

TEST(fighter01_commands, switch_stubs)
{
    struct Stub {
        GuestEntry stub;
        guest_addr table;
        uint32_t byte;
        bool masked, call;
    };
    const Stub stubs[] = {
        {gfn::fighter01_move_dispatch, F01_TABLE_MOVES, FM_MOVE, false, false},
        {gfn::fighter01_switch_58, F01_TABLE_58, FM_SUB, false, false},
        {gfn::fighter01_substate_call_61, F01_TABLE_CALL_61, FM_SUB, false, true},
        {gfn::fighter01_substate_call_62, F01_TABLE_CALL_62, FM_SUB, false, true},
        {gfn::fighter01_switch_63, F01_TABLE_63, FM_SUB, false, false},
        {gfn::fighter01_switch_64, F01_TABLE_64, FM_SUB, false, false},
        {gfn::fighter01_substate_call_66, F01_TABLE_CALL_66, FM_SUB, false, true},
        {gfn::fighter01_switch_67, F01_TABLE_67, FM_SUB, false, false},
        {gfn::fighter01_switch_75, F01_TABLE_75, FM_SUB, false, false},
        {gfn::fighter01_ground_switch_76, F01_TABLE_GROUND_76, FM_GROUND, false, false},
        {gfn::fighter01_throw_start_switch_77, F01_TABLE_THROW_START_77, FM_THROW_ID, true, false},
        {gfn::fighter01_throw_switch_78, F01_TABLE_THROW_78, FM_THROW_ID, true, false},
        {gfn::fighter01_throw_switch_80, F01_TABLE_THROW_80, FM_THROW_ID, true, false},
        {gfn::fighter01_switch_81, F01_TABLE_81, FM_SUB, false, false},
        {gfn::fighter01_select_switch_82, F01_TABLE_SELECT_82, FM_SELECT, false, false},
        {gfn::fighter01_switch_84, F01_TABLE_84, FM_SUB, false, false},
        {gfn::fighter01_switch_86, F01_TABLE_86, FM_SUB, false, false},
        {gfn::fighter01_select_switch_87, F01_TABLE_SELECT_87, FM_SELECT, false, false},
        {gfn::fighter01_switch_88, F01_TABLE_88, FM_SUB, false, false},
    };
    const guest_addr target = 0x2F7000;
    for (const Stub& s : stubs) {
        SCOPED_TRACE(testing::Message() << "stub at 0x" << std::hex << s.stub.addr);
        for (uint8_t index : {0, 2}) {
            F01 t;
            FakeFunction& fake = t.g.fake(target, GUEST_CONV_CDECL, s.call ? 2 : 1, 0x5150 + index);
            t.g.write_table32(s.table, {0, 0, 0});
            t.g.write32(s.table + 4 * index, target);
            t.g.write8(t.fx.a + s.byte, s.masked ? (uint8_t)(index | 0xC0) : index);
            EXPECT_EQ(t.g.call_cdecl(s.stub, {t.fx.a}), 0x5150u + index);
            ASSERT_EQ(fake.calls.size(), 1u);
            if (s.call)
                EXPECT_EQ(fake.calls[0].args, (std::vector<uint32_t>{t.fx.a, t.fx.a + FM_WORK}));
            else
                EXPECT_EQ(fake.calls[0].args.at(0), t.fx.a);
            EXPECT_EQ(t.fx.u8(t.fx.a, FM_THROW_MARK), s.table == F01_TABLE_THROW_78 ? 1 : 0);
        }
    }
}

} // namespace
