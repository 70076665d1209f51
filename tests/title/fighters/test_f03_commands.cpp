// Fighter 3: command chain and checks, the super test, selectors and
// starts, the copier, switch stubs and table calls.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/kit/title/fighters/fighter_kit.h"
#include "title/core/entries/unassigned.h"
#include "title/fighters/entries/fighters_49_53.h"
#include "title/fighters/fighter03/fighter03.h"
#include "title/fighters/lib/fighter_facing.h"

namespace {

struct F03 {
    TitleGuest g;
    FighterFixture fx{g, 3};
    ServiceFakes fakes{g};
    CommandMatcher m{fakes};
    F03()
    {
        fighter_service_fakes(fakes);
        fakes.add(TITLE_SERVICE(fighter_opponent_beyond_x, CDECL, 2));
        g.writef32(F03_MOVE_2_HEIGHT, 40.0f);
    }
    std::vector<uint32_t> state_call(size_t i = 0) { return fakes["fighter_set_state"].call(i).args; }
};

TEST(fighter03_commands, chain_priority)
{
    static const struct {
        const char* what;
        std::vector<guest_addr> completed;
        bool shared5;
        int8_t power;
        uint8_t block0;
        uint32_t eax;
        int move; // -1: none started
        uint32_t state;
        bool tails;
    } cases[] = {
        {"0 before 7", {F03_CMD_MOVE_0, F03_CMD_MOVE_7}, false, 1, 0, 1, 0, 21, false},
        {"7 before 1", {F03_CMD_MOVE_7, F03_CMD_MOVE_1}, false, 1, 0, 1, 7, 29, false},
        {"blocked 0 goes on to 7", {F03_CMD_MOVE_0, F03_CMD_MOVE_7}, false, 1, 1, 1, 7, 29, false},
        {"3 before 4", {F03_CMD_MOVE_3, F03_CMD_MOVE_4}, false, 2, 0, 1, 3, 29, false},
        {"power 0 falls through to 1", {F03_CMD_MOVE_7, F03_CMD_MOVE_1}, false, 0, 0, 1, 1, 21, false},
        {"shared super", {}, true, 1, 0, 1, 5, 29, false},
        {"all decline: the second tail's result",
         {F03_CMD_MOVE_3, F03_CMD_MOVE_4, F03_CMD_MOVE_7},
         true,
         0,
         0,
         0x77,
         -1,
         0,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        F03 t;
        for (guest_addr r : c.completed)
            t.m.complete(r);
        if (c.shared5)
            t.m.complete_shared();
        t.fx.set_power(t.fx.a, c.power);
        t.g.write8(t.fx.a + 698, c.block0);
        t.fakes.script("fighter_chain_post_2", {0x77});
        t.g.write8(t.fx.a + FM_MOVE, 0xEE);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter03_command_chain, {t.fx.a}), c.eax);
        EXPECT_EQ(t.fx.u8(t.fx.a, FM_MOVE), c.move < 0 ? 0xEE : c.move);
        if (c.move >= 0)
            EXPECT_EQ(t.state_call(), (std::vector<uint32_t>{t.fx.a, c.state}));
        else
            EXPECT_EQ(t.fakes.count("fighter_set_state"), 0u);
        EXPECT_EQ(t.fakes.count("fighter49_try_move_6"), c.tails ? 1u : 0u);
        EXPECT_EQ(t.fakes.count("fighter_chain_post_1"), c.tails ? 1u : 0u);
        EXPECT_EQ(t.fakes.count("fighter_chain_post_2"), c.tails ? 1u : 0u);
    }
}

TEST(fighter03_commands, other_module_check_ends_the_chain)
{
    F03 t;
    t.fakes.script("fighter49_try_move_6", {0x100}); // tested on the whole eax
    EXPECT_EQ(t.g.call_cdecl(gfn::fighter03_command_chain, {t.fx.a}), 1u);
    EXPECT_EQ(t.fakes.count("fighter_chain_post_1"), 0u);
}

struct CheckCase {
    const char* what;
    GuestEntry check;
    guest_addr record; // 0: the shared command
    int8_t power;
    uint8_t ground, jump, once, block0;
    float y;
    bool started;
    uint8_t once_after;
    uint32_t latches; // latch calls when matched
};

TEST(fighter03_commands, check_conditions)
{
    const GuestEntry m0 = gfn::fighter03_try_move_0, m1 = gfn::fighter03_try_move_1, m2 = gfn::fighter03_try_move_2,
                     m3 = gfn::fighter03_try_move_3, m4 = gfn::fighter03_try_move_4, m7 = gfn::fighter03_try_move_7,
                     m5 = gfn::fighter03_try_move_5;
    const float nan = std::nanf("");
    const CheckCase cases[] = {
        {"0 free", m0, F03_CMD_MOVE_0, 0, 0, 0, 0, 0, 0, true, 0, 1},
        {"0 blocked: latched, not started", m0, F03_CMD_MOVE_0, 0, 0, 0, 0, 1, 0, false, 0, 1},
        {"1", m1, F03_CMD_MOVE_1, 0, 0, 0, 0, 0, 0, true, 0, 1},
        {"2 exactly at the height", m2, F03_CMD_MOVE_2, 0, 2, 0, 0, 0, 50.0f, true, 1, 1},
        {"2 just below the height", m2, F03_CMD_MOVE_2, 0, 2, 0, 0, 0, 49.99f, false, 0, 0},
        {"2 at a NaN height", m2, F03_CMD_MOVE_2, 0, 2, 0, 0, 0, nan, false, 0, 0},
        {"2 the second time", m2, F03_CMD_MOVE_2, 0, 2, 0, 1, 0, 80.0f, false, 1, 0},
        {"3 at power 0", m3, F03_CMD_MOVE_3, 0, 0, 0, 0, 0, 0, false, 0, 0},
        {"3 at a negative level", m3, F03_CMD_MOVE_3, -1, 0, 0, 0, 0, 0, true, 0, 1},
        {"4 at power 0", m4, F03_CMD_MOVE_4, 0, 0, 0, 0, 0, 0, false, 0, 0},
        {"4 at power 5", m4, F03_CMD_MOVE_4, 5, 0, 0, 0, 0, 0, true, 0, 1},
        {"7 at power 0", m7, F03_CMD_MOVE_7, 0, 0, 0, 0, 0, 0, false, 0, 0},
        {"7 on the ground, flag set", m7, F03_CMD_MOVE_7, 1, 0, 0, 1, 0, 0, true, 1, 1},
        {"7 airborne, phase 0, flag clear: not marked", m7, F03_CMD_MOVE_7, 1, 2, 0, 0, 0, 0, true, 0, 1},
        {"7 airborne, phase 0, flag set", m7, F03_CMD_MOVE_7, 1, 2, 0, 1, 0, 0, false, 1, 0},
        {"7 airborne in a jump, flag set", m7, F03_CMD_MOVE_7, 1, 2, 1, 1, 0, 0, true, 1, 1},
        {"5 at power 0", m5, 0, 0, 0, 0, 0, 0, 0, false, 0, 0},
        {"5 at power 1", m5, 0, 1, 0, 0, 0, 0, 0, true, 0, 0},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool matched : {false, true}) {
            F03 t;
            if (matched) {
                if (c.record == 0)
                    t.m.complete_shared();
                else
                    t.m.complete(c.record);
            }
            const guest_addr f = t.fx.a;
            t.fx.set_power(f, c.power);
            t.fx.set_floor(f, 10.0f);
            t.g.write8(f + FM_GROUND, c.ground);
            t.g.write8(f + FM_JUMP, c.jump);
            t.g.write8(f + FM_AIR_ONCE, c.once);
            t.g.write8(f + 698, c.block0);
            t.g.writef32(f + FM_Y, c.y);
            const uint32_t eax = call_with_esi(c.check, f);
            EXPECT_EQ(eax, matched && c.started ? 1u : 0u);
            EXPECT_EQ(t.fakes.count("fighter_set_state"), matched && c.started ? 1u : 0u);
            EXPECT_EQ(t.fx.u8(f, FM_AIR_ONCE), matched ? c.once_after : c.once);
            EXPECT_EQ(t.fakes.count("fighter_latch_command_buttons"), matched ? c.latches : 0u);
        }
    }
}

TEST(fighter03_commands, check_values_on_any_fighter)
{
    static const struct {
        GuestEntry check;
        guest_addr record;
        uint32_t slot;
        uint8_t move, state;
        bool latch;
        uint8_t strength; // +439 after (0xEE: untouched)
    } cases[] = {
        {gfn::fighter03_try_move_0, F03_CMD_MOVE_0, 896, 0, 21, true, 0xEE},
        {gfn::fighter03_try_move_7, F03_CMD_MOVE_7, 936, 7, 29, true, 0xEE},
        {gfn::fighter03_try_move_1, F03_CMD_MOVE_1, 904, 1, 21, true, 0xEE},
        {gfn::fighter03_try_move_2, F03_CMD_MOVE_2, 912, 2, 21, true, 0xEE},
        {gfn::fighter03_try_move_3, F03_CMD_MOVE_3, 920, 3, 29, true, 1},
        {gfn::fighter03_try_move_4, F03_CMD_MOVE_4, 928, 4, 29, true, 0xEE},
        {gfn::fighter03_try_move_5, 0, 0, 5, 29, false, 0xEE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((int)c.move);
        TitleGuest g;
        FighterFixture fx(g, 51); // another fighter's records
        ServiceFakes fakes(g);
        fighter_service_fakes(fakes);
        CommandMatcher m(fakes);
        m.complete(c.record);
        m.complete_shared();
        g.writef32(F03_MOVE_2_HEIGHT, 40.0f);
        const guest_addr f = fx.b;
        fx.set_power(f, 5);
        g.writef32(f + FM_Y, 100.0f);
        g.write8(f + FM_CMD_STRENGTH, 0xEE);
        for (uint32_t o : {FM_ACTION, FM_SUB, FM_SUB2})
            g.write8(f + o, 9);
        WriteSet ws({fighter_range(fx.a), fighter_range(f)});
        ws.expect(f + FM_MOVE, 1, c.move)
            .expect(f + FM_ACTION, 1, 0)
            .expect(f + FM_SUB, 1, 0)
            .expect(f + FM_SUB2, 1, 0)
            .expect(f + FM_CMD_STRENGTH, 1, c.strength);
        if (c.move == 2)
            ws.expect(f + FM_AIR_ONCE, 1, 1);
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

TEST(fighter03_commands, moves_0_and_1_use_the_second_matcher)
{
    F03 t;
    call_with_esi(gfn::fighter03_try_move_0, t.fx.a);
    call_with_esi(gfn::fighter03_try_move_1, t.fx.a);
    EXPECT_EQ(t.fakes.count("fighter_match_command_2"), 2u);
    EXPECT_EQ(t.fakes.count("fighter_match_command"), 0u);
}

TEST(fighter03_commands, super_test)
{
    static const struct {
        std::vector<guest_addr> completed;
        int8_t power;
        uint32_t eax;
        uint8_t later, strength;
    } cases[] = {
        {{F03_CMD_MOVE_3, F03_CMD_MOVE_4, F03_CMD_MOVE_7}, 1, 1, 4, 0xEE},
        {{F03_CMD_MOVE_3, F03_CMD_MOVE_7}, 1, 1, 7, 0xEE},
        {{F03_CMD_MOVE_3}, 2, 1, 3, 1},
        {{F03_CMD_MOVE_3, F03_CMD_MOVE_4}, 0, 0, 0xEE, 0xEE},
        {{F03_CMD_MOVE_1}, 5, 0, 0xEE, 0xEE},
    };
    for (const auto& c : cases) {
        F03 t;
        for (guest_addr r : c.completed)
            t.m.complete(r);
        t.fx.set_power(t.fx.a, c.power);
        t.g.write8(t.fx.a + FM_SUPER_LATER, 0xEE);
        t.g.write8(t.fx.a + FM_CMD_STRENGTH, 0xEE);
        WriteSet ws({fighter_range(t.fx.a)});
        ws.expect(t.fx.a + FM_SUPER_LATER, 1, c.later).expect(t.fx.a + FM_CMD_STRENGTH, 1, c.strength);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter03_super_check_44, {t.fx.a}), c.eax);
        EXPECT_TRUE(ws.check());
        EXPECT_EQ(t.fakes.count("fighter_set_state") + t.fakes.count("fighter_latch_command_buttons"), 0u);
    }
}

TEST(fighter03_commands, normal_starts)
{
    struct Start {
        GuestEntry start;
        uint8_t strength;
        uint16_t dirs;
        uint8_t jump, far;
        uint8_t group, index, attack;
        int sound;
        guest_addr data;
        uint8_t button_after;
        bool stopped;
    };
    const GuestEntry s1 = gfn::fighter03_normal_start_1, s2 = gfn::fighter03_normal_start_2,
                     s3 = gfn::fighter03_normal_start_3, s4 = gfn::fighter03_normal_start_4,
                     s5 = gfn::fighter03_normal_start_5, s6 = gfn::fighter03_normal_start_6;
    const Start cases[] = {
        {s1, 0, 0, 0, 0, 7, 0, 0x00, 20, 0x2F5D30, 0, false},
        {s1, 0, 0x0400, 0, 1, 7, 3, 0x42, 20, 0x2F5D30, 0, false},
        {s1, 1, 0x0800, 0, 0, 7, 4, 0x43, 21, 0x2F5D34, 1, false},
        {s1, 2, 0, 0, 0, 7, 2, 0x02, 22, 0x2F5D38, 2, false},
        {s1, 2, 0x0800, 0, 0, 7, 6, 0x12, 22, 0x2F5D38, 2, false},
        {s1, 2, 0x0400, 0, 0, 7, 5, 0x44, 22, 0x2F5D38, 2, false},
        {s1, 2, 0x0C00, 0, 0, 7, 2, 0x02, 22, 0x2F5D38, 2, false},
        {s1, 3, 0, 0, 0, 7, 0x77, 0x66, -1, 0x12345678, 3, false},
        {s2, 0, 0, 0, 0, 9, 0, 6, 20, 0x2F5D30, 0, false},
        {s2, 2, 0x0400, 0, 0, 9, 2, 8, 22, 0x2F5D38, 2, false},
        {s3, 0, 0, 0, 0, 8, 0, 0x03, 20, 0x2F5D3C, 0, false},
        {s3, 0, 0, 0, 1, 8, 3, 0x45, 20, 0x2F5D3C, 0, false},
        {s3, 0, 0x0400, 0, 1, 8, 8, 0x14, 20, 0x2F5D3C, 0x61, false},
        {s3, 1, 0x0400, 0, 0, 8, 4, 0x46, 21, 0x2F5D40, 1, false},
        {s3, 2, 0, 0, 0, 8, 2, 0x05, 22, 0x2F5D44, 2, false},
        {s3, 2, 0, 0, 1, 8, 5, 0x47, 22, 0x2F5D44, 2, false},
        {s3, 2, 0x0400, 0, 0, 8, 6, 0x13, 22, 0x2F5D44, 0x60, true},
        {s3, 2, 0x0800, 0, 1, 8, 7, 0x15, 22, 0x2F5D44, 2, true},
        {s4, 1, 0, 0, 0, 10, 1, 0x0A, 21, 0x2F5D40, 1, false},
        {s5, 0, 0, 0, 0, 11, 0, 0x0C, 20, 0x2F5D48, 0, false},
        {s5, 1, 0, 1, 0, 11, 1, 0x0D, 21, 0x2F5D64, 1, false},
        {s5, 2, 0x2000, 0, 0, 11, 5, 0x0E, 22, 0x2F5D50, 2, false},
        {s5, 2, 0, 2, 0, 11, 2, 0x0E, 22, 0x2F5D68, 2, false},
        {s6, 0, 0, 0, 0, 12, 3, 0x0F, 20, 0x2F5D54, 0, false},
        {s6, 0, 0x2000, 1, 0, 12, 0, 0x0F, 20, 0x2F5D6C, 0, false},
        {s6, 1, 0x2000, 0, 0, 12, 4, 0x10, 21, 0x2F5D58, 1, false},
        {s6, 2, 0, 1, 0, 12, 2, 0x11, 22, 0x2F5D74, 2, false},
    };
    for (const Start& c : cases) {
        SCOPED_TRACE(testing::Message() << "start at 0x" << std::hex << c.start.addr << " strength " << (int)c.strength
                                        << " dirs " << c.dirs);
        F03 t;
        FighterAnimScript anim(t.g, {});
        const guest_addr f = t.fx.a;
        t.fakes.script("fighter_opponent_beyond_x", {c.far});
        t.g.writef32(F03_NEAR_1_0, 1.5f);
        t.g.writef32(F03_NEAR_3_0, 2.5f);
        t.g.writef32(F03_NEAR_3_2, 3.5f);
        t.g.write8(f + FM_BUTTON, c.strength);
        t.g.write16(f + FM_DIRS, c.dirs);
        t.g.write8(f + FM_JUMP, c.jump);
        t.g.write8(f + FM_ANIM_SUB, 0x77);
        t.g.write8(f + FM_ATTACK, 0x66);
        t.g.write8(f + FM_STRENGTH, 0x55);
        t.g.write32(f + FM_MOVE_DATA, 0x12345678);
        t.g.write8(f + FM_CONTACT, 0x80);
        for (uint32_t o : {FM_VX, FM_VY, FM_AX, FM_AY})
            t.g.writef32(f + o, 1.0f);
        call_with_esi(c.start, f);
        ASSERT_EQ(anim.sets.size(), 1u);
        EXPECT_EQ(anim.sets[0], std::make_pair(c.group, c.index));
        EXPECT_EQ(t.fx.u8(f, FM_ATTACK), c.attack);
        EXPECT_EQ(guest_ld32(f + FM_MOVE_DATA), c.data);
        EXPECT_EQ(t.fx.u8(f, FM_STRENGTH), c.strength <= 2 ? c.strength : 0x55);
        EXPECT_EQ(t.fx.u8(f, FM_BUTTON), c.button_after);
        EXPECT_EQ(t.fx.u8(f, FM_CONTACT), 0);
        EXPECT_EQ(t.fx.moves(f), 1);
        for (uint32_t o : {FM_VX, FM_VY, FM_AX, FM_AY})
            EXPECT_EQ(t.fx.f32(f, o), c.stopped ? 0.0f : 1.0f);
        if (c.sound < 0)
            EXPECT_EQ(t.fakes.count("sound_play_at_object"), 0u);
        else
            EXPECT_EQ(t.fakes["sound_play_at_object"].call(0).args, (std::vector<uint32_t>{f, (uint32_t)c.sound}));
        // The distance threshold goes as the float's bits.
        const bool distance =
            (c.start.addr == s1.addr && c.strength == 0) || (c.start.addr == s3.addr && c.strength != 1);
        ASSERT_EQ(t.fakes.count("fighter_opponent_beyond_x"), distance ? 1u : 0u);
        if (distance) {
            const float limit = c.start.addr == s1.addr ? 1.5f : c.strength == 0 ? 2.5f : 3.5f;
            EXPECT_EQ(t.fakes["fighter_opponent_beyond_x"].call(0).args, (std::vector<uint32_t>{f, f32_bits(limit)}));
        }
        EXPECT_EQ(t.fx.u8(f, 694), c.start.addr == s1.addr && c.strength == 0 ? 1 : 0);
    }
}

TEST(fighter03_commands, selectors)
{
    // Ground: kind and posture; the x motion always first.
    static const struct {
        uint8_t kind, ground, group;
    } ground[] = {{0, 0, 7}, {0, 1, 9}, {1, 0, 8}, {1, 1, 10}, {2, 1, 9}};
    for (const auto& c : ground) {
        F03 t;
        FighterAnimScript anim(t.g, {});
        t.g.write8(t.fx.a + FM_KIND, c.kind);
        t.g.write8(t.fx.a + FM_GROUND, c.ground);
        t.g.call_cdecl(gfn::fighter03_normal_select_45, {t.fx.a});
        EXPECT_EQ(t.fakes.count("fighter_x_motion"), 1u);
        EXPECT_EQ(anim.sets.at(0).first, c.group);
    }
    // Air with allowance: (kind, +490) to the start and +490 after.
    static const struct {
        uint8_t kind, uses;
        int group; // 0: nothing
        uint8_t uses_after;
    } air[] = {{0, 0x01, 11, 0x00}, {0, 0x10, 0, 0x10},  {1, 0x10, 12, 0x00}, {1, 0x01, 0, 0x01},
               {2, 0x10, 11, 0x10}, {2, 0x11, 11, 0x10}, {2, 0x0F, 0, 0x0F}};
    for (const auto& c : air) {
        F03 t;
        FighterAnimScript anim(t.g, {});
        t.g.write8(t.fx.a + FM_KIND, c.kind);
        t.g.write8(t.fx.a + FM_AIR_USES, c.uses);
        t.g.call_cdecl(gfn::fighter03_normal_select_68, {t.fx.a});
        ASSERT_EQ(anim.sets.size(), c.group ? 1u : 0u) << (int)c.kind;
        if (c.group)
            EXPECT_EQ(anim.sets[0].first, c.group);
        EXPECT_EQ(t.fx.u8(t.fx.a, FM_AIR_USES), c.uses_after);
    }
    // Without the allowance test: kind 1 alone decides, a spent nibble stays 0.
    for (uint8_t kind : {0, 1, 2}) {
        F03 t;
        FighterAnimScript anim(t.g, {});
        t.g.write8(t.fx.a + FM_KIND, kind);
        t.g.call_cdecl(gfn::fighter03_normal_select_46, {t.fx.a});
        EXPECT_EQ(anim.sets.at(0).first, kind == 1 ? 12 : 11);
        EXPECT_EQ(t.fx.u8(t.fx.a, FM_AIR_USES), 0);
    }
}

TEST(fighter03_commands, copier)
{
    F03 t;
    for (uint32_t k = 0; k < 32; k++)
        t.g.write32(F03_HANDLER_SOURCE + 4 * k, 0xA7000 + 16 * k);
    for (uint32_t k = 0; k < 32; k++)
        t.g.write32(FIGHTER_KIT_HANDLERS + 4 * k, 0xCAFE0000 + k);
    t.g.call_cdecl(gfn::fighter03_install_handler_table, {t.fx.a});
    for (uint32_t k = 0; k < 32; k++)
        EXPECT_EQ(guest_ld32(FIGHTER_KIT_HANDLERS + 4 * k), k < 28 ? 0xA7000 + 16 * k : 0xCAFE0000 + k);
}

TEST(fighter03_commands, switch_stubs)
{
    struct Stub {
        GuestEntry stub;
        guest_addr table;
        uint32_t byte;
        bool masked, call;
    };
    const Stub stubs[] = {
        {gfn::fighter03_move_dispatch, F03_TABLE_MOVES, FM_MOVE, false, false},
        {gfn::fighter03_switch_47, F03_TABLE_47, FM_SUB, false, false},
        {gfn::fighter03_switch_48, F03_TABLE_48, FM_SUB, false, false},
        {gfn::fighter03_switch_49, F03_TABLE_49, FM_SUB, false, false},
        {gfn::fighter03_switch_51, F03_TABLE_51, FM_SUB, false, false},
        {gfn::fighter03_switch_52, F03_TABLE_52, FM_SUB, false, false},
        {gfn::fighter03_switch_60, F03_TABLE_60, FM_SUB, false, false},
        {gfn::fighter03_switch_61, F03_TABLE_61, FM_SUB, false, false},
        {gfn::fighter03_switch_63, F03_TABLE_GROUND_63, FM_GROUND, false, false},
        {gfn::fighter03_switch_64, F03_TABLE_THROW_64, FM_THROW_ID, true, false},
        {gfn::fighter03_switch_65, F03_TABLE_THROW_65, FM_THROW_ID, true, false},
        {gfn::fighter03_switch_66, F03_TABLE_66, FM_SUB, false, false},
        {gfn::fighter03_switch_67, F03_TABLE_THROW_67, FM_THROW_ID, true, false},
        {gfn::fighter03_switch_69, F03_TABLE_69, FM_SUB, false, false},
        {gfn::fighter03_switch_71, F03_TABLE_71, FM_SUB, false, false},
        {gfn::fighter03_switch_74, F03_TABLE_74, FM_SUB, false, false},
        {gfn::fighter03_switch_75, F03_TABLE_75, FM_SUB, false, false},
        {gfn::fighter03_switch_77, F03_TABLE_SELECT_77, FM_SELECT, false, false},
        {gfn::fighter03_switch_83, F03_TABLE_83, FM_SUB, false, false},
        {gfn::fighter03_switch_84, F03_TABLE_84, FM_SUB, false, false},
        {gfn::fighter03_switch_85, F03_TABLE_SELECT_85, FM_SELECT, false, false},
        {gfn::fighter03_substate_call_81, F03_TABLE_CALL_81, FM_SUB, false, true},
    };
    const guest_addr target = 0x2F7000;
    for (const Stub& s : stubs) {
        SCOPED_TRACE(testing::Message() << "stub at 0x" << std::hex << s.stub.addr);
        for (uint8_t index : {0, 5}) {
            F03 t;
            FakeFunction& fake = t.g.fake(target, GUEST_CONV_CDECL, 2, 0x5150 + index);
            t.g.write_table32(s.table, {0, 0, 0, 0, 0, 0});
            t.g.write32(s.table + 4 * index, target);
            t.g.write8(t.fx.a + s.byte, s.masked ? (uint8_t)(index | 0xC0) : index);
            // The caller's second word reaches a jump's target unchanged; the
            // call form passes the record's own work area.
            const uint32_t second = 0x7E0000 + index;
            EXPECT_EQ(t.g.call_cdecl(s.stub, {t.fx.a, second}), 0x5150u + index);
            ASSERT_EQ(fake.calls.size(), 1u);
            EXPECT_EQ(fake.calls[0].args, (std::vector<uint32_t>{t.fx.a, s.call ? t.fx.a + FM_WORK : second}));
            EXPECT_EQ(t.fx.u8(t.fx.a, FM_THROW_MARK), s.table == F03_TABLE_THROW_65 ? 1 : 0);
        }
    }
}

TEST(fighter03_commands, holder_mark_even_when_the_target_is_missing)
{
    F03 t;
    t.g.write_table32(F03_TABLE_THROW_65, {0x00000010});
    EXPECT_EQ(t.g.call_cdecl(gfn::fighter03_switch_65, {t.fx.a}), 0u);
    EXPECT_EQ(t.fx.u8(t.fx.a, FM_THROW_MARK), 1);
}

TEST(fighter03_commands, pose_call)
{
    for (uint32_t ended : {0u, 1u}) {
        F03 t;
        const guest_addr f = t.fx.a;
        const guest_addr target = 0x2F7100;
        t.g.write_table32(F03_TABLE_POSE_70, {0, 0, 0, target, 0});
        FakeFunction& fake = t.g.fake(target, GUEST_CONV_CDECL, 1, 0x333);
        t.g.write8(f + 32, 3);
        t.fx.set_floor(f, 12.5f);
        t.g.writef32(f + FM_Y, 40.0f);
        float y_seen = 0;
        t.fakes.on_call("fighter_frame_common", [&](const FakeCall&) {
            y_seen = guest_ldf32(f + FM_Y);
            guest_cpu()->eax = ended;
        });
        t.fakes.script("fighter_end_action", {0x444});
        const uint32_t eax = t.g.call_cdecl(gfn::fighter03_pose_call_70, {f});
        EXPECT_EQ(y_seen, 12.5f);
        EXPECT_EQ(t.fakes.count("fighter_end_action"), ended);
        EXPECT_EQ(fake.calls.size(), ended ? 0u : 1u);
        EXPECT_EQ(eax, ended ? 0x444u : 0x333u);
    }
}

} // namespace
