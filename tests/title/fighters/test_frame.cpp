// The move-module frame: each shape once in depth, on the fighter kit.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tests/kit/title/fighters/fighter_kit.h"
#include "title/game/entries/fighter_library.h"

namespace {

enum : guest_addr {
    T_SOURCE = 0x2F0000, // a handler-table source in the image area
    T_TABLE = 0x2F1000,  // a jump table
    T_TARGET0 = 0x2F2000,
    T_TARGET1 = 0x2F2010,
    T_UNREGISTERED = 0x2F2020,
    T_CHECK0 = 0x2F2100,
    T_CHECK1 = 0x2F2110,
    T_CHECK2 = 0x2F2120,
    T_SECOND = 0x2F2200,
    T_RECORD_A = 0x2F3000,
    T_RECORD_B = 0x2F3010,
};

struct Frame {
    TitleGuest g;
    FighterFixture fx{g};
    ServiceFakes fakes{g};
    Frame() { fighter_service_fakes(fakes); }
};

void stub_jump(void)
{
    fighter_switch_jump(T_TABLE, FM_THROW_ID, 0x3F);
    guest_cpu()->esp += 4; // the return
}
void stub_call(void)
{
    fighter_switch_call(T_TABLE);
    guest_cpu()->esp += 4;
}

TEST(fighter_frame, installer_copies_28_words_and_leaves_the_tail)
{
    Frame t;
    for (uint32_t k = 0; k < 32; k++)
        t.g.write32(T_SOURCE + 4 * k, 0xA0000 + k);
    for (uint32_t k = 0; k < 32; k++)
        t.g.write32(FIGHTER_KIT_HANDLERS + 128 + 4 * k, 0x5A5A0000 + k);
    for (guest_addr f : {t.fx.a, t.fx.b})
        t.g.run_host([&] { fighter_install_handler_table(f, T_SOURCE); });
    EXPECT_EQ(guest_cpu()->eax, FIGHTER_KIT_HANDLERS + 128 + 112);
    EXPECT_EQ(guest_cpu()->edx, 0u);
    for (uint32_t k = 0; k < 32; k++) {
        const uint32_t expect_b = k < 28 ? 0xA0000 + k : 0x5A5A0000 + k;
        EXPECT_EQ(guest_ld32(FIGHTER_KIT_HANDLERS + 128 + 4 * k), expect_b) << "word " << k;
        if (k < 28)
            EXPECT_EQ(guest_ld32(FIGHTER_KIT_HANDLERS + 4 * k), 0xA0000 + k) << "word " << k;
    }
}

TEST(fighter_frame, switch_stubs_jump_and_call)
{
    Frame t;
    FakeFunction& t0 = t.g.fake(T_TARGET0, GUEST_CONV_CDECL, 2);
    FakeFunction& t1 = t.g.fake(T_TARGET1, GUEST_CONV_CDECL, 2);
    uint32_t eax_seen = 0;
    t0.body = [&] {
        eax_seen = guest_cpu()->eax;
        guest_cpu()->eax = 0x1111;
    };
    t1.eax = 0x2222;
    t.g.write_table32(T_TABLE, {T_TARGET0, T_TARGET1, T_UNREGISTERED});
    // Jump form, masked: 0x41 and 0x01 reach the same entry.
    static const struct {
        uint8_t id;
        uint32_t eax;
        size_t calls0, calls1;
    } jumps[] = {{0x00, 0x1111, 1, 0}, {0x41, 0x2222, 1, 1}, {0x01, 0x2222, 1, 2}, {0xC0, 0x1111, 2, 2}};
    for (const auto& c : jumps) {
        t.g.write8(t.fx.a + FM_THROW_ID, c.id);
        EXPECT_EQ(t.g.call_cdecl(stub_jump, {t.fx.a}), c.eax) << (int)c.id;
        EXPECT_EQ(t0.calls.size(), c.calls0);
        EXPECT_EQ(t1.calls.size(), c.calls1);
    }
    EXPECT_EQ(eax_seen, t.fx.a) << "a jump leaves the fighter in eax";
    EXPECT_EQ(t0.calls.back().args.at(0), t.fx.a);
    // An unresolved word: reported, eax 0, nothing else run.
    t.g.write8(t.fx.a + FM_THROW_ID, 2);
    StderrCapture cap;
    EXPECT_EQ(t.g.call_cdecl(stub_jump, {t.fx.a}), 0u);
    EXPECT_NE(cap.take().find("0x002F2020"), std::string::npos);
    // Call form: (fighter, fighter + 696), on +6.
    t.g.write8(t.fx.a + FM_SUB, 1);
    EXPECT_EQ(t.g.call_cdecl(stub_call, {t.fx.a}), 0x2222u);
    ASSERT_EQ(t1.calls.size(), 3u);
    EXPECT_EQ(t1.calls.back().args, (std::vector<uint32_t>{t.fx.a, t.fx.a + FM_WORK}));
    t.g.write8(t.fx.a + FM_SUB, 2);
    StderrCapture cap2;
    EXPECT_EQ(t.g.call_cdecl(stub_call, {t.fx.a}), 0u);
    EXPECT_NE(cap2.take().find("ICALL"), std::string::npos);
}

// Checks that answer what the test says, recording the order.
std::vector<int> g_ran;
uint32_t g_answers[3];
void check0(void)
{
    g_ran.push_back(0);
    guest_cpu()->eax = g_answers[0];
    guest_cpu()->esp += 4;
}
void check1(void)
{
    g_ran.push_back(1);
    guest_cpu()->eax = g_answers[1];
    guest_cpu()->esp += 4;
}
void check2(void)
{
    g_ran.push_back(2);
    guest_cpu()->eax = g_answers[2];
    guest_cpu()->esp += 4;
}

TEST(fighter_frame, chain_runner_order_and_results)
{
    static const struct {
        uint32_t shared[4];
        uint32_t answers[3];
        uint32_t post2;
        uint32_t eax;
        std::vector<int> ran;
        size_t posts;
    } cases[] = {
        {{0, 0, 0x301, 0}, {0, 0, 0}, 7, 0x301, {}, 0},        // a shared check's non-zero al ends the chain
        {{0, 0, 0x100, 0}, {0, 1, 1}, 7, 1, {0, 1}, 0},        // al 0: the next runs; the first 1 ends with 1
        {{0, 0, 0, 0}, {0x100, 0, 0x100}, 9, 1, {0, 1, 2}, 0}, // al-tested 0x100 goes on, eax-tested ends
        {{0, 0, 0, 0}, {0, 0, 0}, 9, 9, {0, 1, 2}, 2},         // all decline: both tails, the second's result
    };
    static const char* shared[] = {"fighter_chain_team_combo", "fighter_chain_check_2", "fighter_chain_check_3",
                                   "fighter_chain_check_4"};
    for (const auto& c : cases) {
        Frame t;
        const GuestFunctionRow rows[] = {GUEST_FN_AT(T_CHECK0, check0, REGISTER, 0),
                                         GUEST_FN_AT(T_CHECK1, check1, REGISTER, 0),
                                         GUEST_FN_AT(T_CHECK2, check2, REGISTER, 0)};
        for (const auto& r : rows)
            dispatch_patch_row(r);
        for (int i = 0; i < 4; i++)
            t.fakes.script(shared[i], {c.shared[i]});
        t.fakes.script("fighter_chain_post_2", {c.post2});
        std::copy(std::begin(c.answers), std::end(c.answers), g_answers);
        g_ran.clear();
        const FighterChainCheck checks[] = {
            {GuestEntry{T_CHECK0}, CHECK_AL}, {GuestEntry{T_CHECK1}, CHECK_AL}, {GuestEntry{T_CHECK2}, CHECK_EAX}};
        uint32_t r = 0;
        t.g.run_host([&] { r = fighter_chain_run(t.fx.a, checks, 3); });
        EXPECT_EQ(r, c.eax);
        EXPECT_EQ(g_ran, c.ran);
        EXPECT_EQ(t.fakes.count("fighter_chain_post_1") + t.fakes.count("fighter_chain_post_2"), c.posts);
        for (const auto& r2 : rows)
            dispatch_patch(r2.addr, nullptr);
    }
}

FighterCondition refuse(guest_addr) { return COND_REFUSE; }
FighterCondition stop(guest_addr) { return COND_STOP_TRUE; }

TEST(fighter_frame, command_check_shape)
{
    static const struct {
        bool matched;
        FighterConditionFn cond;
        bool latch;
        uint32_t result;
        size_t latches, states;
    } cases[] = {
        {false, nullptr, true, 0, 0, 0}, {true, nullptr, true, 1, 1, 1}, {true, nullptr, false, 1, 0, 1},
        {true, refuse, true, 0, 0, 0},   {true, stop, true, 1, 0, 0},
    };
    for (const auto& c : cases) {
        Frame t;
        CommandMatcher m(t.fakes);
        if (c.matched)
            m.complete(T_RECORD_A);
        t.g.write8(t.fx.a + FM_ACTION, 3);
        t.g.write8(t.fx.a + FM_SUB, 4);
        t.g.write8(t.fx.a + FM_SUB2, 5);
        t.g.write8(t.fx.a + FM_MOVE, 0xEE);
        WriteSet ws({fighter_range(t.fx.a)});
        const bool starts = c.result == 1 && c.states == 1;
        if (starts)
            ws.expect(t.fx.a + FM_MOVE, 1, 7)
                .expect(t.fx.a + FM_ACTION, 1, 0)
                .expect(t.fx.a + FM_SUB, 1, 0)
                .expect(t.fx.a + FM_SUB2, 1, 0);
        const FighterCommandCheck check{CMD_MATCH_RECORD, T_RECORD_A, 912, 7, 21, c.latch, c.cond};
        uint32_t r = 9;
        t.g.run_host([&] { r = fighter_command_check(t.fx.a, check); });
        EXPECT_EQ(r, c.result);
        EXPECT_TRUE(ws.check());
        EXPECT_EQ(m.slots[T_RECORD_A], t.fx.a + 912);
        EXPECT_EQ(t.fakes.count("fighter_latch_command_buttons"), c.latches);
        ASSERT_EQ(t.fakes.count("fighter_set_state"), c.states);
        if (c.latches)
            EXPECT_EQ(t.fakes["fighter_latch_command_buttons"].call(0).args,
                      (std::vector<uint32_t>{t.fx.a, t.fx.a + 912}));
        if (c.states)
            EXPECT_EQ(t.fakes["fighter_set_state"].call(0).args, (std::vector<uint32_t>{t.fx.a, 21}));
    }
}

TEST(fighter_frame, air_once_rule)
{
    static const struct {
        uint8_t ground, jump, once;
        bool only_airborne;
        FighterCondition r;
        uint8_t once_after;
    } cases[] = {
        {2, 0, 0, true, COND_ACCEPT, 1},  {2, 0, 1, true, COND_REFUSE, 1},  {2, 1, 1, true, COND_ACCEPT, 1},
        {0, 0, 1, true, COND_ACCEPT, 1},  {0, 0, 1, false, COND_REFUSE, 1}, {0, 0, 0, false, COND_ACCEPT, 1},
        {0, 2, 0, false, COND_ACCEPT, 0},
    };
    for (const auto& c : cases) {
        Frame t;
        t.g.write8(t.fx.a + FM_GROUND, c.ground);
        t.g.write8(t.fx.a + FM_JUMP, c.jump);
        t.g.write8(t.fx.a + FM_AIR_ONCE, c.once);
        EXPECT_EQ(fighter_air_once(t.fx.a, c.only_airborne), c.r);
        EXPECT_EQ(t.fx.u8(t.fx.a, FM_AIR_ONCE), c.once_after);
    }
}

TEST(fighter_frame, normal_start_rows_and_tail)
{
    const FighterStrengthRow rows[3] = {{-1, 0, 3, 20, 0x2F542C}, {-1, 1, 4, 21, 0x2F5430}, {20, 2, 5, -1, 0x2F5434}};
    static const struct {
        uint8_t strength;
        uint8_t anim_passed, sub, attack, strength_after;
        uint32_t move_data;
        int sound;
    } cases[] = {
        {0, 8, 0, 3, 0, 0x2F542C, 20},
        {1, 8, 1, 4, 1, 0x2F5430, 21},
        {2, 20, 2, 5, 2, 0x2F5434, -1},
        {3, 8, 0x77, 0x66, 0x55, 0x12345678, -1}, // strength 3: the old values stay
    };
    for (const auto& c : cases) {
        Frame t;
        FighterAnimScript anim(t.g, {});
        const guest_addr f = t.fx.a;
        t.g.write8(f + FM_BUTTON, c.strength);
        t.g.write8(f + FM_ANIM_SUB, 0x77);
        t.g.write8(f + FM_ATTACK, 0x66);
        t.g.write8(f + FM_STRENGTH, 0x55);
        t.g.write32(f + FM_MOVE_DATA, 0x12345678);
        t.g.write16(f + FM_ATTACK_PARAM, 0xFFFF);
        t.g.write8(f + FM_CONTACT, 0xFF);
        t.g.write32(f + FM_ATTACK_BOOK, 0xFFFFFFFF);
        t.g.run_host([&] { fighter_normal_start(f, 8, rows, -1); });
        ASSERT_EQ(anim.sets.size(), 1u);
        EXPECT_EQ(anim.sets[0], std::make_pair(c.anim_passed, c.sub));
        EXPECT_EQ(t.fx.u8(f, FM_ATTACK), c.attack);
        EXPECT_EQ(t.fx.u8(f, FM_STRENGTH), c.strength_after);
        EXPECT_EQ(guest_ld32(f + FM_MOVE_DATA), c.move_data);
        EXPECT_EQ(guest_ld16(f + FM_ATTACK_PARAM) | t.fx.u8(f, FM_CONTACT) | guest_ld32(f + FM_ATTACK_BOOK), 0u);
        EXPECT_EQ(t.fx.moves(f), 1);
        if (c.sound < 0)
            EXPECT_EQ(t.fakes.count("sound_play_at_object"), 0u);
        else
            EXPECT_EQ(t.fakes["sound_play_at_object"].call(0).args, (std::vector<uint32_t>{f, (uint32_t)c.sound}));
    }
}

TEST(fighter_frame, selector_by_kind_and_ground)
{
    static const struct {
        uint8_t kind, ground;
        int start;
    } cases[] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 2}, {1, 1, 3}, {2, 1, 1}, {1, 2, 2}};
    for (const auto& c : cases) {
        Frame t;
        std::vector<guest_addr> called;
        guest_addr esi_seen = 0;
        for (guest_addr s : {T_CHECK0, T_CHECK1, T_CHECK2, T_SECOND}) {
            FakeFunction& ff = t.g.fake(s, GUEST_CONV_REGISTER, 0);
            ff.body = [&, s] {
                called.push_back(s);
                esi_seen = guest_cpu()->esi;
                guest_cpu()->eax = s;
            };
        }
        t.g.write8(t.fx.a + FM_KIND, c.kind);
        t.g.write8(t.fx.a + FM_GROUND, c.ground);
        const FighterSelectorStarts starts{{T_CHECK0}, {T_CHECK1}, {T_CHECK2}, {T_SECOND}};
        const guest_addr want[] = {T_CHECK0, T_CHECK1, T_CHECK2, T_SECOND};
        t.g.run_host([&] { fighter_select_start(t.fx.a, starts, true); });
        EXPECT_EQ(called, std::vector<guest_addr>{want[c.start]});
        EXPECT_EQ(guest_cpu()->eax, want[c.start]);
        EXPECT_EQ(esi_seen, t.fx.a);
        EXPECT_EQ(t.fakes.order().front(), "fighter_x_motion");
    }
}

TEST(fighter_frame, super_pick_first_row_that_holds)
{
    const FighterSuperPick rows[] = {{T_RECORD_A, 944, POWER_AT_LEAST, 3, false, 11},
                                     {T_RECORD_B, 928, POWER_NONZERO, 0, true, 5}};
    static const struct {
        bool a, b;
        int8_t power;
        uint8_t ground;
        uint32_t r;
        uint8_t later;
    } cases[] = {
        {true, true, 3, 0, 1, 11},  {true, true, 2, 0, 1, 5},      {true, true, 2, 2, 0, 0xEE},
        {false, true, -1, 0, 1, 5}, {true, false, 0x7F, 2, 1, 11}, {false, false, 5, 0, 0, 0xEE},
        {true, true, -1, 0, 1, 5},  {false, true, 0, 0, 0, 0xEE},
    };
    for (const auto& c : cases) {
        Frame t;
        CommandMatcher m(t.fakes);
        if (c.a)
            m.complete(T_RECORD_A);
        if (c.b)
            m.complete(T_RECORD_B);
        t.fx.set_power(t.fx.a, c.power);
        t.g.write8(t.fx.a + FM_GROUND, c.ground);
        t.g.write8(t.fx.a + FM_SUPER_LATER, 0xEE);
        WriteSet ws({fighter_range(t.fx.a)});
        ws.expect(t.fx.a + FM_SUPER_LATER, 1, c.later);
        uint32_t r = 9;
        t.g.run_host([&] { r = fighter_super_pick(t.fx.a, rows, 2); });
        EXPECT_EQ(r, c.r);
        EXPECT_TRUE(ws.check());
    }
}

TEST(fighter_frame, arming_counts_on_the_side)
{
    Frame t;
    t.g.write16(t.fx.b + FM_ATTACK_PARAM, 0xFFFF);
    t.g.write8(t.fx.b + FM_CONTACT, 0x81);
    t.g.write32(t.fx.b + FM_ATTACK_BOOK, 0xFFFFFFFF);
    t.g.write8(t.fx.b + FM_FRAME11, 42);
    WriteSet ws({fighter_range(t.fx.b), {t.fx.match, 256}});
    ws.expect(t.fx.b + FM_ATTACK, 1, 42)
        .expect(t.fx.b + FM_ATTACK_PARAM, 2, 0)
        .expect(t.fx.b + FM_CONTACT, 1, 0)
        .expect(t.fx.b + FM_ATTACK_BOOK, 4, 0)
        .expect(t.fx.b + FM_FRAME11, 1, 0)
        .expect(t.fx.match + MATCH_MOVE_COUNTERS + 2, 2, 1);
    bool armed = false;
    t.g.run_host([&] { armed = fighter_arm_from_frame(t.fx.b, FM_FRAME11); });
    EXPECT_TRUE(armed);
    EXPECT_TRUE(ws.check());
    t.g.run_host([&] { armed = fighter_arm_from_frame(t.fx.b, FM_FRAME11); });
    EXPECT_FALSE(armed) << "a cleared byte arms nothing";
    EXPECT_EQ(t.fx.moves(t.fx.b), 1);
}

TEST(fighter_frame, motion_step_order_and_rounding)
{
    Frame t;
    const guest_addr f = t.fx.a;
    // x uses the old vx, y the old vy; each sum rounded to single precision.
    t.g.writef32(f + FM_X, 16777216.0f);
    t.g.writef32(f + FM_VX, 1.0f); // 2^24 + 1 rounds to even: x stays
    t.g.writef32(f + FM_AX, 0.5f);
    t.g.writef32(f + FM_Y, 1.0f);
    t.g.writef32(f + FM_VY, 0.1f);
    t.g.writef32(f + FM_AY, -0.25f);
    t.g.run_host([&] { fighter_motion_step(f); });
    EXPECT_EQ(t.fx.f32(f, FM_X), 16777216.0f);
    EXPECT_EQ(t.fx.f32(f, FM_VX), 1.5f);
    EXPECT_EQ(t.fx.f32(f, FM_Y), (float)(1.0 + (double)0.1f));
    EXPECT_EQ(t.fx.f32(f, FM_VY), (float)((double)0.1f - 0.25));
    t.g.run_host([&] { fighter_motion_y(f); });
    EXPECT_EQ(t.fx.f32(f, FM_X), 16777216.0f) << "the y half leaves x";
}

TEST(fighter_frame, floor_tests_and_landing_reset)
{
    static const struct {
        float y, floor;
        bool on;
    } cases[] = {{0.0f, 0.0f, true},
                 {-1.0f, 0.0f, true},
                 {0.001f, 0.0f, false},
                 {std::numeric_limits<float>::quiet_NaN(), 0.0f, false},
                 {0.0f, std::numeric_limits<float>::quiet_NaN(), false}};
    for (const auto& c : cases) {
        Frame t;
        t.g.writef32(t.fx.a + FM_Y, c.y);
        t.fx.set_floor(t.fx.a, c.floor);
        EXPECT_EQ(fighter_on_floor(t.fx.a), c.on) << c.y;
    }
    Frame t;
    const guest_addr f = t.fx.a;
    t.g.write32(f + FM_FLOOR, 0x7FC00001); // copied as bits, even a NaN
    for (uint32_t o : {FM_VX, FM_VY, FM_AX, FM_AY})
        t.g.writef32(f + o, 3.0f);
    t.g.write8(f + FM_JUMP, 2);
    t.g.write8(f + FM_GROUND, 2);
    WriteSet ws({fighter_range(f)});
    ws.expect(f + FM_VX, 4, 0).expect(f + FM_VY, 4, 0).expect(f + FM_AX, 4, 0).expect(f + FM_AY, 4, 0);
    ws.expect(f + FM_JUMP, 1, 0).expect(f + FM_GROUND, 1, 0).expect(f + FM_Y, 4, 0x7FC00001);
    t.g.run_host([&] { fighter_landing_reset(f); });
    EXPECT_TRUE(ws.check());
    EXPECT_EQ(t.fakes.order(), (std::vector<std::string>{"fighter_face_opponent", "fighter_spawn_floor_effect"}));
}

TEST(fighter_frame, facing_mirror_and_pairs)
{
    Frame t;
    t.g.writef32(0x2F0000, 1.5f);
    t.g.writef32(0x2F0004, -2.5f);
    for (uint8_t facing : {0, 1, 0x80}) {
        t.fx.set_facing(t.fx.a, facing);
        EXPECT_EQ(fighter_mirror(t.fx.a, 3.0), facing ? 3.0 : -3.0);
        EXPECT_EQ(fighter_by_facing(t.fx.a, 0x2F0000, 0x2F0004), facing ? -2.5 : 1.5);
    }
    t.g.run_host([&] { fighter_super_keep(t.fx.a); });
    EXPECT_EQ(t.fx.u8(t.fx.a, FM_FLASH_COUNT), 2);
    EXPECT_EQ(t.fx.u8(t.fx.a, FM_SUPER_COUNT), 5);
    t.g.write8(t.fx.a + FM_FLASH_VALUE, 255);
    t.g.write8(t.fx.a + FM_SUPER_VALUE, 9);
    t.g.run_host([&] { fighter_super_clear(t.fx.a); });
    EXPECT_EQ(t.fx.u8(t.fx.a, FM_FLASH_COUNT) | t.fx.u8(t.fx.a, FM_SUPER_COUNT) | t.fx.u8(t.fx.a, FM_FLASH_VALUE) |
                  t.fx.u8(t.fx.a, FM_SUPER_VALUE),
              0);
}

TEST(fighter_frame, throw_turn_and_release)
{
    static const struct {
        uint8_t dir, facing, after;
    } turns[] = {{0, 0, 0}, {0, 1, 1}, {2, 0, 1}, {2, 1, 0}, {0xFD, 1, 1}};
    for (const auto& c : turns) {
        Frame t;
        t.g.write8(t.fx.a + FM_THROW_DIR, c.dir);
        t.fx.set_facing(t.fx.a, c.facing);
        t.g.write16(t.fx.a + FM_DISPLAY_FACING, 0x100);
        t.g.run_host([&] { fighter_throw_turn(t.fx.a, 0x02); });
        EXPECT_EQ(t.fx.u8(t.fx.a, FM_FACING), c.after);
        EXPECT_EQ(guest_ld16(t.fx.a + FM_DISPLAY_FACING), c.after);
    }
    for (bool turn : {false, true}) {
        Frame t;
        t.fx.link_grab(t.fx.a, t.fx.b);
        t.g.write8(t.fx.a + FM_TAG, 3);
        t.fx.set_facing(t.fx.a, 1);
        t.fx.set_facing(t.fx.b, 0);
        WriteSet ws({fighter_range(t.fx.a), fighter_range(t.fx.b)});
        ws.expect(t.fx.a + FM_TAG, 1, 0).expect(t.fx.a + FM_FACING, 1, turn ? 0 : 1);
        ws.expect(t.fx.b + FM_THROWER, 4, t.fx.a).expect(t.fx.b + FM_RELEASE, 1, 1).expect(t.fx.b + FM_GROUND, 1, 2);
        ws.expect(t.fx.b + FM_ATTACK, 1, 33).expect(t.fx.b + FM_FACING, 1, 1);
        t.g.run_host([&] { fighter_throw_release(t.fx.a, 33, turn); });
        EXPECT_TRUE(ws.check());
        EXPECT_EQ(t.fakes["camera_fighter_request"].call(0).args, (std::vector<uint32_t>{t.fx.a, 0, 0}));
    }
    // No held record: low guest memory stays as it was.
    Frame t;
    t.g.write8(t.fx.a + FM_TAG, 3);
    WriteSet ws({{0, 0x1000}, fighter_range(t.fx.a)});
    ws.expect(t.fx.a + FM_TAG, 1, 0).expect(t.fx.a + FM_FACING, 1, 0);
    t.g.run_host([&] { fighter_throw_release(t.fx.a, 33, true); });
    EXPECT_TRUE(ws.check());
}

TEST(fighter_frame, requested_move_map)
{
    const FighterRequestMap map[] = {{0, 5}, {1, 5}, {2, 6}};
    static const struct {
        int8_t request;
        uint8_t move;
    } cases[] = {{0, 5}, {1, 5}, {2, 6}, {3, 0xEE}, {-1, 0xEE}};
    for (const auto& c : cases) {
        Frame t;
        t.g.write8(t.fx.a + FM_REQUEST, (uint8_t)c.request);
        t.g.write8(t.fx.a + FM_MOVE, 0xEE);
        t.g.write8(t.fx.a + FM_ACTION, 1);
        t.g.write8(t.fx.a + FM_SUB, 2);
        t.g.write8(t.fx.a + FM_SUB2, 3);
        WriteSet ws({fighter_range(t.fx.a)});
        ws.expect(t.fx.a + FM_MOVE, 1, c.move)
            .expect(t.fx.a + FM_ACTION, 1, 0)
            .expect(t.fx.a + FM_SUB, 1, 0)
            .expect(t.fx.a + FM_SUB2, 1, 0);
        t.g.run_host([&] { fighter_requested_move(t.fx.a, map, 3, 29); });
        EXPECT_TRUE(ws.check());
        EXPECT_EQ(t.fakes["fighter_set_state"].call(0).args, (std::vector<uint32_t>{t.fx.a, 29}));
    }
}

guest_addr g_second_esi;
void second_entry(void)
{
    g_second_esi = guest_cpu()->esi;
    fighter_unwind_frame(8);
    guest_cpu()->esp += 4; // the return
}

TEST(fighter_frame, second_entry_unwinds_its_frame)
{
    Frame t;
    dispatch_patch_row(GUEST_FN_AT(T_SECOND, second_entry, UNDECLARED, 0));
    call_second_entry(GuestEntry{T_SECOND}, t.fx.a, 8);
    EXPECT_EQ(g_second_esi, t.fx.a);
    dispatch_patch(T_SECOND, nullptr);
}

} // namespace
