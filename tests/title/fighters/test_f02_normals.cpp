// Fighter 2: the normal-attack starts (strength rows, directional and
// landing variants, the air allowances) and their selectors.
#include <cmath>

#include <gtest/gtest.h>

#include "tests/kit/title/fighters/fighter_kit.h"
#include "title/fighters/fighter02/fighter02.h"

namespace {

struct F02 {
    TitleGuest g;
    FighterFixture fx{g, 2};
    ServiceFakes fakes{g};
    FighterAnimScript anim{g, {}};
    F02() { fighter_service_fakes(fakes); }
};

struct Start {
    const char* what;
    GuestEntry start;
    uint8_t strength;
    uint16_t dirs;
    uint8_t jump, uses;
    // expected
    uint8_t group, index, attack;
    int sound; // -1: none
    guest_addr data;
    uint8_t level, uses_after;
    int sub; // +6 after (9 before), -1: untouched
};

TEST(fighter02_normals, starts)
{
    const GuestEntry s1 = gfn::fighter02_normal_start_1, s2 = gfn::fighter02_normal_start_2,
                     s3 = gfn::fighter02_normal_start_3, s4 = gfn::fighter02_normal_start_4,
                     s5 = gfn::fighter02_normal_start_5, s6 = gfn::fighter02_normal_start_6;
    const uint16_t FWD = F02_DIR_FORWARD, BACK = F02_DIR_BACK, DOWN = F02_DIR_DOWN, UP = F02_DIR_UP;
    const Start cases[] = {
        {"1 light", s1, 0, 0, 0, 0x11, 7, 0, 0, 20, 0x2F578C, 0, 0x11, -1},
        {"1 light forward", s1, 0, FWD, 0, 0x11, 7, 3, 23, 20, 0x2F5794, 1, 0x11, 10},
        {"1 medium forward", s1, 1, FWD, 0, 0x11, 7, 1, 1, 21, 0x2F5790, 1, 0x11, -1},
        {"1 strong: no sound", s1, 2, 0, 0, 0x11, 7, 2, 2, -1, 0x2F5794, 2, 0x11, -1},
        {"1 strength 3: the tail only", s1, 3, FWD, 0, 0x11, 7, 0x77, 0x66, -1, 0x12345678, 0x55, 0x11, -1},
        {"2 light", s2, 0, 0, 0, 0x11, 9, 0, 6, 20, 0x2F578C, 0, 0x11, -1},
        {"2 strong", s2, 2, 0, 0, 0x11, 9, 2, 8, -1, 0x2F5794, 2, 0x11, -1},
        {"3 medium", s3, 1, 0, 0, 0x11, 8, 1, 4, 21, 0x2F579C, 1, 0x11, -1},
        {"3 strong plays 22", s3, 2, 0, 0, 0x11, 8, 2, 5, 22, 0x2F57A0, 2, 0x11, -1},
        {"4 light", s4, 0, 0, 0, 0x11, 10, 0, 9, 20, 0x2F5798, 0, 0x11, -1},
        {"4 strong", s4, 2, 0, 0, 0x11, 10, 2, 11, -1, 0x2F57A0, 2, 0x11, -1},
        {"5 light, phase 0", s5, 0, 0, 0, 0x11, 11, 0, 12, 20, 0x2F57A4, 0, 0x10, -1},
        {"5 light, later phase", s5, 0, 0, 2, 0x11, 11, 0, 12, 20, 0x2F57BC, 0, 0x10, -1},
        {"5 light down", s5, 0, DOWN, 1, 0x11, 11, 8, 21, 22, 0x2F57AC, 1, 0x00, 2},
        {"5 medium", s5, 1, 0, 1, 0x21, 11, 1, 13, 21, 0x2F57C0, 1, 0x20, -1},
        {"5 medium up", s5, 1, UP, 0, 0x11, 11, 6, 19, 22, 0x2F57AC, 1, 0x00, 1},
        {"5 medium up, later phase", s5, 1, UP, 1, 0x11, 11, 6, 19, 22, 0x2F57C4, 1, 0x00, 1},
        {"5 strong back", s5, 2, BACK | DOWN, 0, 0x11, 11, 5, 18, 22, 0x2F57AC, 2, 0x10, -1},
        {"5 strong down", s5, 2, DOWN, 1, 0x11, 11, 7, 20, 22, 0x2F57C4, 2, 0x00, 1},
        {"5 strong", s5, 2, UP, 0, 0x10, 11, 2, 14, 22, 0x2F57AC, 2, 0x10, -1},
        {"6 light", s6, 0, 0, 0, 0x11, 12, 0, 15, 20, 0x2F57B0, 0, 0x01, -1},
        {"6 light down", s6, 0, DOWN, 1, 0x11, 12, 6, 22, 22, 0x2F57CC, 1, 0x01, 1},
        {"6 medium, later phase", s6, 1, 0, 3, 0x11, 12, 1, 16, 21, 0x2F57CC, 1, 0x01, -1},
        {"6 strong: no sound", s6, 2, DOWN, 0, 0x01, 12, 2, 17, -1, 0x2F57B8, 2, 0x01, -1},
    };
    for (const Start& c : cases) {
        SCOPED_TRACE(c.what);
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.write8(f + FM_BUTTON, c.strength);
        t.g.write16(f + FM_DIRS, c.dirs);
        t.g.write8(f + FM_JUMP, c.jump);
        t.g.write8(f + FM_AIR_USES, c.uses);
        t.g.write8(f + FM_ANIM_SUB, 0x77);
        t.g.write8(f + FM_ATTACK, 0x66);
        t.g.write8(f + FM_STRENGTH, 0x55);
        t.g.write32(f + FM_MOVE_DATA, 0x12345678);
        t.g.write8(f + FM_SUB, 9);
        t.g.write8(f + FM_CONTACT, 0x80);
        t.g.write16(f + FM_ATTACK_PARAM, 0x8080);
        t.g.write32(f + FM_ATTACK_BOOK, 0x80808080);
        t.g.writef32(f + FM_Y, 50.0f); // well above the floor: no landing
        call_with_esi(c.start, f);
        ASSERT_EQ(t.anim.sets.size(), 1u);
        EXPECT_EQ(t.anim.sets[0], std::make_pair(c.group, c.index));
        EXPECT_EQ(t.fx.u8(f, FM_ATTACK), c.attack);
        EXPECT_EQ(guest_ld32(f + FM_MOVE_DATA), c.data);
        EXPECT_EQ(t.fx.u8(f, FM_STRENGTH), c.level);
        EXPECT_EQ(t.fx.u8(f, FM_AIR_USES), c.uses_after);
        EXPECT_EQ(t.fx.u8(f, FM_SUB), c.sub < 0 ? 9 : c.sub);
        EXPECT_EQ(t.fx.u8(f, FM_CONTACT), 0);
        EXPECT_EQ(guest_ld16(f + FM_ATTACK_PARAM), 0);
        EXPECT_EQ(guest_ld32(f + FM_ATTACK_BOOK), 0u);
        EXPECT_EQ(t.fx.moves(f), 1);
        EXPECT_EQ(t.fakes.count("fighter_land"), 0u);
        if (c.sound < 0)
            EXPECT_EQ(t.fakes.count("sound_play_at_object"), 0u);
        else
            EXPECT_EQ(t.fakes["sound_play_at_object"].call(0).args, (std::vector<uint32_t>{f, (uint32_t)c.sound}));
    }
}

TEST(fighter02_normals, light_down_air_attack_stops_the_jump)
{
    F02 t;
    const guest_addr f = t.fx.a;
    t.g.write16(f + FM_DIRS, F02_DIR_DOWN);
    t.g.write8(f + FM_JUMP, 2);
    t.g.write8(f + FM_SUB2, 4);
    for (uint32_t o : {FM_VX, FM_VY, FM_AX, FM_AY})
        t.g.writef32(f + o, -3.5f);
    call_with_esi(gfn::fighter02_normal_start_5, f);
    for (uint32_t o : {FM_VX, FM_VY, FM_AX, FM_AY})
        EXPECT_EQ(guest_ld32(f + o), 0u) << o;
    EXPECT_EQ(t.fx.u8(f, FM_JUMP), 0);
    EXPECT_EQ(t.fx.u8(f, FM_SUB), 2);
    EXPECT_EQ(t.fx.u8(f, FM_SUB2), 0);
}

TEST(fighter02_normals, landing_variants)
{
    // The variants that may land: strictly below the floor they clamp y,
    // call the landing and keep the attack's group with the landing's index.
    static const struct {
        const char* what;
        bool start6;
        uint8_t strength;
        uint16_t dirs;
        uint8_t attack_landed; // +437 when landed
    } variants[] = {
        {"5 medium up", false, 1, F02_DIR_UP, 0x66},
        {"5 strong back", false, 2, F02_DIR_BACK, 0x66},
        {"5 strong down", false, 2, F02_DIR_DOWN, 20},
        {"6 light down", true, 0, F02_DIR_DOWN, 22},
    };
    static const struct {
        float y;
        bool lands;
    } heights[] = {{9.0f, true}, {10.0f, false}, {11.0f, false}, {NAN, false}, {-INFINITY, true}};
    for (const auto& v : variants) {
        for (const auto& h : heights) {
            SCOPED_TRACE(testing::Message() << v.what << " at y " << h.y);
            F02 t;
            const guest_addr f = t.fx.a;
            t.fx.set_floor(f, 10.0f);
            t.g.writef32(f + FM_Y, h.y);
            t.g.write8(f + FM_BUTTON, v.strength);
            t.g.write16(f + FM_DIRS, v.dirs);
            t.g.write8(f + FM_AIR_USES, 0x11);
            t.g.write8(f + FM_ATTACK, 0x66);
            t.g.write8(f + FM_STRENGTH, 0x55);
            t.g.write32(f + FM_MOVE_DATA, 0x12345678);
            t.fakes.on_call("fighter_land", [](const FakeCall& c) { guest_st8(c.args.at(0) + FM_ANIM_SUB, 0x2A); });
            call_with_esi(v.start6 ? gfn::fighter02_normal_start_6 : gfn::fighter02_normal_start_5, f);
            ASSERT_EQ(t.fakes.count("fighter_land"), h.lands ? 1u : 0u);
            ASSERT_EQ(t.anim.sets.size(), 1u);
            EXPECT_EQ(t.anim.sets[0].first, v.start6 ? 12 : 11);
            EXPECT_EQ(t.fx.moves(f), 1);
            if (h.lands) {
                EXPECT_EQ(guest_ld32(f + FM_Y), f32_bits(10.0f));
                EXPECT_EQ(t.anim.sets[0].second, 0x2A);
                EXPECT_EQ(t.fx.u8(f, FM_ATTACK), v.attack_landed);
                EXPECT_EQ(t.fx.u8(f, FM_STRENGTH), 0x55);
                EXPECT_EQ(guest_ld32(f + FM_MOVE_DATA), 0x12345678u);
                EXPECT_EQ(t.fakes.count("sound_play_at_object"), 0u);
            } else {
                EXPECT_NE(t.fx.u8(f, FM_STRENGTH), 0x55);
                EXPECT_EQ(t.fakes.count("sound_play_at_object"), 1u);
            }
        }
    }
}

TEST(fighter02_normals, selectors)
{
    static const struct {
        const char* what;
        GuestEntry selector;
        uint8_t kind, ground, uses;
        int group; // 0: nothing started
        bool x_motion;
    } cases[] = {
        {"ground kind 0 standing", gfn::fighter02_normal_select_6, 0, 0, 0, 7, true},
        {"ground kind 0 crouching", gfn::fighter02_normal_select_6, 0, 1, 0, 9, true},
        {"ground kind 1 standing", gfn::fighter02_normal_select_6, 1, 2, 0, 8, true},
        {"ground kind 1 crouching", gfn::fighter02_normal_select_6, 1, 1, 0, 10, true},
        {"ground kind 2 crouching", gfn::fighter02_normal_select_6, 2, 1, 0, 9, true},
        {"air kind 0 with a use", gfn::fighter02_normal_select_5, 0, 2, 0x01, 11, false},
        {"air kind 0 without", gfn::fighter02_normal_select_5, 0, 2, 0x10, 0, false},
        {"air kind 1 with a use", gfn::fighter02_normal_select_5, 1, 2, 0x10, 12, false},
        {"air kind 1 without", gfn::fighter02_normal_select_5, 1, 2, 0x0F, 0, false},
        {"air kind 2 takes start 5", gfn::fighter02_normal_select_5, 2, 2, 0x10, 11, false},
        {"air kind 2 without", gfn::fighter02_normal_select_5, 2, 2, 0x01, 0, false},
        {"any air kind 0", gfn::fighter02_normal_select_4, 0, 2, 0x00, 11, false},
        {"any air kind 1", gfn::fighter02_normal_select_4, 1, 2, 0x00, 12, false},
        {"any air kind 3", gfn::fighter02_normal_select_4, 3, 2, 0x00, 11, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.write8(f + FM_KIND, c.kind);
        t.g.write8(f + FM_GROUND, c.ground);
        t.g.write8(f + FM_AIR_USES, c.uses);
        t.g.writef32(f + FM_Y, 50.0f);
        WriteSet ws({fighter_range(f)});
        t.g.call_cdecl(c.selector, {f});
        ASSERT_EQ(t.anim.sets.size(), c.group ? 1u : 0u);
        if (c.group)
            EXPECT_EQ(t.anim.sets[0].first, c.group);
        else
            EXPECT_TRUE(ws.check()); // a refusal changes nothing
        EXPECT_EQ(t.fakes.count("fighter_x_motion"), c.x_motion ? 1u : 0u);
        // A start on an exhausted allowance leaves the nibble at 0.
        if (c.group == 11 && (c.uses & 0x0F) == 0)
            EXPECT_EQ(t.fx.u8(f, FM_AIR_USES) & 0x0F, 0);
    }
}

} // namespace
