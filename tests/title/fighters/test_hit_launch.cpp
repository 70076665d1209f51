// Knock-back and launch speeds, the push-back step and the stun gauge.
#include <gtest/gtest.h>

#include <vector>

#include "tests/title/fighters/hit_test_support.h"
#include "title/fighters/lib/hit_apply.h"
#include "title/fighters/lib/hit_fighter_services.h"
#include "title/fighters/lib/hit_launch.h"
#include "title/fighters/lib/pushback.h"
#include "title/fighters/lib/pushback_stun.h"

namespace {

struct LaunchScene {
    TitleGuest g;
    FighterFixture fx{g};
    ServiceFakes fakes{g};
    guest_addr a = fx.fighter(0), d = fx.fighter(1), e = fx.attack(0, 2);
    float launch_x = 10.0f;

    LaunchScene()
    {
        fakes.add({TITLE_SERVICE(fighter_face_attacker, CDECL, 1), TITLE_SERVICE(fighter_stun_shake, CDECL, 1)});
        FakeFunction& v = g.fake(gfn::hit_launch_velocity, GUEST_CONV_REGISTER, 1);
        v.body = [this] {
            guest_stf32(guest_cpu()->edi, launch_x);
            guest_stf32(guest_cpu()->edi + 4, 20.0f);
        };
        for (uint32_t l = 0; l < 16; l++)
            g.write16(PUSH_SPEEDS + 2 * l, (uint16_t)(10 * l));
        for (uint32_t i = 0; i < 16; i++)
            g.write8(PUSH_WEIGHT_ADJUST + i, 0);
        g.writef32(PUSH_SPEED_SCALE, 0.5f);
        g.writef32(HIT_ZERO, 0.0f);
        g.writef32(HIT_UNIT_X, 0.0f);
        g.writef32(PUSH_CARRY_HIGH, 0.0f);
        g.writef32(LAUNCH_JUMP_FACTOR, 0.5f);
        g.writef32(AIR_SPEED_UP, 60.0f);
        g.writef32(AIR_SPEED_DOWN, -60.0f);
        g.write32(d + HF_ATTACK_ENTRY, e);
        g.write32(d + HF_ATTACKER, a);
        g.write32(d + HF_LINKED, a);
    }
};

} // namespace

TEST(hit_launch, knockback_level_by_weight)
{
    static const struct {
        uint8_t level, weight_d, weight_a, flags18;
        int8_t adjust;
        uint8_t facing;
        float knockback;
    } cases[] = {
        {6, 3, 3, 0, 0, 1, 30.0f}, {6, 3, 3, 0, -9, 1, 0.0f}, {6, 3, 3, 0, 12, 1, 75.0f},
        {6, 3, 3, 0x04, 12, 1, 30.0f}, {6, 3, 3, 0, 0, 0, -30.0f},
    };
    for (const auto& c : cases) {
        LaunchScene s;
        s.g.write8(s.d + HF_HIT_STUN, c.level);
        s.g.write8(s.d + HF_WEIGHT, c.weight_d);
        s.g.write8(s.a + HF_WEIGHT, c.weight_a);
        s.g.write8(PUSH_WEIGHT_ADJUST + 7, (uint8_t)c.adjust);
        s.g.write8(s.e + AE_FLAGS_18, c.flags18);
        s.g.write8(s.d + HF_FACING, c.facing);
        hit_call_regs(s.g, gfn::hit_launch_from_attack, {.eax = s.d}, {s.a});
        EXPECT_EQ(guest_ldf32(s.d + HF_KNOCKBACK), c.knockback) << (int)c.adjust;
        EXPECT_EQ(guest_ldf32(s.d + HF_KNOCKBACK_CHANGE), c.facing ? PUSH_DECELERATION : -PUSH_DECELERATION);
        EXPECT_EQ(guest_ldf32(s.d + HF_ACC_Y), LAUNCH_GRAVITY);
    }
}

TEST(hit_launch, launch_x_is_clamped_after_the_carry)
{
    static const struct {
        GuestEntry entry;
        bool standard;
        float x, attacker_vx;
        uint8_t holder_facing;
        float launch_x, launch_y;
    } cases[] = {
        {gfn::hit_launch_throw, false, 10.0f, 40.0f, 0, PUSH_SPEED_LIMIT, 20.0f},
        {gfn::hit_launch_throw, false, 10.0f, -40.0f, 1, -PUSH_SPEED_LIMIT, 20.0f},
        {gfn::hit_launch_throw, false, 10.0f, 5.0f, 0, 15.0f, 20.0f},
        {gfn::hit_launch_standard, true, 10.0f, 40.0f, 0, PUSH_SPEED_LIMIT, 20.0f},
        {gfn::hit_launch_standard, true, 10.0f, -40.0f, 0, 10.0f, 20.0f},
    };
    for (const auto& c : cases) {
        LaunchScene s;
        s.launch_x = c.x;
        s.g.writef32(s.a + HF_VEL_X, c.attacker_vx);
        s.g.write8(s.a + HF_FACING, c.holder_facing);
        if (c.standard)
            hit_call_regs(s.g, c.entry, {.eax = 3, .ecx = s.d});
        else
            s.g.call_cdecl(c.entry, {s.d, 3});
        EXPECT_FLOAT_EQ(guest_ldf32(s.d + HF_LAUNCH_X), c.launch_x) << c.attacker_vx;
        EXPECT_EQ(guest_ldf32(s.d + HF_LAUNCH_Y), c.launch_y);
    }
}

TEST(pushback_step, edge_transfer_and_speed_limits)
{
    static const struct {
        const char* what;
        uint8_t edge, attacker_edge;
        float vy;
        float attacker_x, vy_after;
    } cases[] = {
        {"edge: the attacker moves", 1, 0, 0.0f, -16.0f, 0.0f},
        {"attacker at the opposite edge", 1, 2, 0.0f, -10.0f, 0.0f},
        {"no edge", 0, 0, 0.0f, -10.0f, 0.0f},
        {"rising too fast", 0, 0, 70.0f, -10.0f, 68.571426f},
        {"falling too fast", 0, 0, -70.0f, -10.0f, -68.571426f},
    };
    for (const auto& c : cases) {
        LaunchScene s;
        s.g.writef32(s.a + HF_POS_X, -10.0f);
        s.g.writef32(s.d + HF_KNOCKBACK, 6.0f);
        s.g.writef32(s.d + HF_KNOCKBACK_CHANGE, -2.0f);
        s.g.write8(s.d + HF_EDGE_BITS, c.edge);
        s.g.write8(s.a + HF_EDGE_BITS, c.attacker_edge);
        s.g.write8(s.d + HF_REACT_TIME, 8);
        s.g.writef32(s.d + HF_VEL_Y, c.vy);
        hit_call_regs(s.g, gfn::hit_pushback_step_2, {.eax = 8, .ecx = s.d, .edx = c.edge});
        EXPECT_EQ(guest_ldf32(s.a + HF_POS_X), c.attacker_x) << c.what;
        EXPECT_EQ(guest_ldf32(s.d + HF_VEL_Y), c.vy_after) << c.what;
        s.g.call_cdecl(gfn::hit_pushback_step, {s.d});
        EXPECT_EQ(guest_ldf32(s.d + HF_KNOCKBACK), 4.0f) << c.what;
    }
}

TEST(pushback_step, stun_gauge_set_and_tick)
{
    LaunchScene s;
    s.g.write_bytes(STUN_GAUGE_TABLE + 2, {30, 70});
    s.g.call_cdecl(gfn::fighter_stun_gauge_set, {s.d, 5, 0, 0});
    EXPECT_EQ(guest_ld8(s.d + HF_STUN_RELOAD), 30u);
    EXPECT_EQ(guest_ld8(s.d + HF_STUN_LIMIT), 70u);
    s.g.call_cdecl(gfn::fighter_stun_gauge_set, {s.d, 5, 4, 9});
    EXPECT_EQ(guest_ld8(s.d + HF_STUN_RELOAD), 4u);
    // A hit this frame raises the stun level with the shake.
    s.g.write8(s.d + HF_HIT_CONTACT, 1);
    s.g.call_cdecl(gfn::fighter_stun_gauge_tick, {s.d});
    EXPECT_EQ(guest_ld8(s.d + HF_STUN_STATE), 1u);
    EXPECT_EQ(guest_ld8(s.d + HF_HITSTOP), 6u);
    EXPECT_EQ(s.fakes.count("fighter_stun_shake"), 1u);
    // A guarded hit does not; the recovery counts down and empties the gauge.
    s.g.write8(s.d + HF_HIT_CONTACT, 0x81);
    s.g.write8(s.d + HF_STUN_RECOVER, 2);
    s.g.write8(s.d + HF_STUN_FILL, 40);
    s.g.call_cdecl(gfn::fighter_stun_gauge_tick, {s.d});
    EXPECT_EQ(guest_ld8(s.d + HF_STUN_FILL), 40u);
    s.g.call_cdecl(gfn::fighter_stun_gauge_tick, {s.d});
    EXPECT_EQ(guest_ld8(s.d + HF_STUN_FILL), 0u);
    EXPECT_EQ(s.fakes.count("fighter_stun_shake"), 1u);
}
