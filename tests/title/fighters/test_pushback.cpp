// Push-back speeds from the hit level and weights, the distance sequences,
// the decelerating slide and the edge transfer to the attacker.
#include <gtest/gtest.h>

#include <vector>

#include "tests/title/fighters/hit_test_support.h"
#include "title/fighters/lib/pushback.h"

namespace {

struct PushScene {
    TitleGuest g;
    FighterFixture fx{g};
    ServiceFakes fakes{g};
    guest_addr a = fx.fighter(0), d = fx.fighter(1);
    guest_addr e = fx.attack(0, 1);

    PushScene()
    {
        fakes.add(TITLE_SERVICE(fighter_face_attacker, CDECL, 1));
        for (uint32_t l = 0; l < 18; l++) // levels past 15 read on in the title data
            g.write16(PUSH_SPEEDS + 2 * l, (uint16_t)(10 * l + 1));
        for (uint32_t i = 0; i < 16; i++)
            g.write8(PUSH_WEIGHT_ADJUST + i, 0);
        g.writef32(PUSH_SPEED_SCALE, 0.5f);
        g.writef32(HIT_ZERO, 0.0f);
        g.writef32(HIT_UNIT_X, 2.0f);
        g.writef32(PUSH_CARRY_HIGH, -2.0f);
        g.write32(d + HF_ATTACKER, a);
        g.write32(d + HF_HITTER, a);
        g.write32(d + HF_ATTACK_ENTRY, e);
    }
};

} // namespace

TEST(pushback, speed_by_level_weight_and_routine)
{
    static const struct {
        const char* what;
        uint8_t stun, weight_d, weight_a, flags18;
        int8_t adjust; // the weight table's entry for the pair
        uint16_t word;
        uint8_t reaction, side, facing;
        float ax, dx; // positions
        float speed;  // +556
        bool marked;  // the attacker's +521
    } cases[] = {
        {"carry, level 5", 5, 2, 2, 0, 0, 0, 0, 0, 0, -50, 50, 25.5f, false},
        {"carry, other side", 5, 2, 2, 0, 0, 0, 0, 1, 0, -50, 50, -25.5f, false},
        {"weight drives below 0", 5, 2, 2, 0, -8, 0, 0, 0, 0, -50, 50, 0.5f, false},
        {"weight drives above 15", 5, 2, 2, 0, 20, 0, 0, 0, 0, -50, 50, PUSH_SPEED_LIMIT, false}, // level 15, then the carry clamp,
        {"other weights, other entry", 5, 4, 1, 0, 3, 0x0020, 0, 0, 1, -50, 50, 40.5f, false},
        {"no weight adjustment", 5, 4, 1, 0x04, 3, 0x0020, 0, 0, 1, -50, 50, 25.5f, false},
        {"level above 15 kept without adjustment", 17, 4, 1, 0x04, 0, 0x0020, 0, 0, 1, -50, 50, 85.5f, false},
        {"facing 0: negative", 5, 2, 2, 0, 0, 0x0020, 0, 0, 0, -50, 50, -25.5f, false},
        {"side rule", 5, 2, 2, 0, 0, 0, 0x40, 1, 1, -50, 50, -25.5f, false},
        {"away from the attacker", 5, 2, 2, 0, 0, 0x0010, 0, 1, 0, -50, 50, 25.5f, true},
        {"away: left of the attacker", 5, 2, 2, 0, 0, 0x0010, 0, 0, 0, 50, -50, -25.5f, true},
        {"away from the hitter", 5, 2, 2, 0, 0, 0x1000, 0, 0, 0, 50, -50, -25.5f, true},
    };
    for (const auto& c : cases) {
        PushScene s;
        s.g.write8(s.d + HF_HIT_STUN, c.stun);
        s.g.write8(s.d + HF_WEIGHT, c.weight_d);
        s.g.write8(s.a + HF_WEIGHT, c.weight_a);
        s.g.write8(PUSH_WEIGHT_ADJUST + ((c.weight_d - c.weight_a + 7) & 15), (uint8_t)c.adjust);
        s.g.write8(s.e + AE_FLAGS_18, c.flags18);
        s.g.write8(s.e + AE_REACTION, c.reaction);
        s.g.write16(s.a + HF_ATTACK_WORD, c.word);
        s.g.write8(s.d + HF_HIT_FACING_B, c.side);
        s.g.write8(s.d + HF_FACING, c.facing);
        s.g.writef32(s.a + HF_POS_X, c.ax);
        s.g.writef32(s.d + HF_POS_X, c.dx);
        hit_call_regs(s.g, gfn::hit_pushback_speed_pick, {.edx = s.d}, {s.a});
        EXPECT_FLOAT_EQ(guest_ldf32(s.d + HF_PUSH_SPEED), c.speed) << c.what;
        EXPECT_EQ(guest_ldf32(s.d + HF_ACC_X), c.speed < 0 ? -PUSH_DECELERATION : PUSH_DECELERATION) << c.what;
        EXPECT_EQ(guest_ld16(s.d + HF_CATCH_WORD), c.word) << c.what;
        EXPECT_EQ(guest_ld8(s.a + HF_PUSH_EXEMPT), c.marked ? 3u : 0u) << c.what;
    }
}

TEST(pushback, carry_adds_the_attackers_slide_within_the_limit)
{
    static const struct {
        uint8_t side;
        float attacker_speed, speed;
    } cases[] = {
        {0, 100.0f, PUSH_SPEED_LIMIT}, {0, -1.0f, 24.5f}, {0, -3.0f, 25.5f},
        {1, -100.0f, -PUSH_SPEED_LIMIT}, {1, 1.0f, -24.5f}, {1, 3.0f, -25.5f},
    };
    for (const auto& c : cases) {
        PushScene s;
        s.g.write8(s.d + HF_HIT_FACING_B, c.side);
        s.g.writef32(s.a + HF_VEL_X, c.attacker_speed);
        hit_call_regs(s.g, gfn::hit_pushback_speed_carry, {.eax = 5, .ecx = s.d});
        EXPECT_FLOAT_EQ(guest_ldf32(s.d + HF_PUSH_SPEED), c.speed) << (int)c.side << " " << c.attacker_speed;
    }
}

TEST(pushback, distance_sequence_stops_at_its_end)
{
    for (bool edge : {false, true}) {
        PushScene s;
        const guest_addr seq = s.g.alloc(8);
        s.g.write_bytes(seq, {3, 2, 0, 5});
        s.g.write32(s.d + HF_PUSH_SEQUENCE, seq);
        s.g.write8(s.d + HF_HIT_FACING_B, 1);
        s.g.writef32(s.d + HF_POS_X, 10.0f);
        s.g.writef32(s.a + HF_POS_X, -10.0f);
        if (edge) {
            s.g.write8(s.d + HF_FACING, 1);
            s.g.write8(s.d + HF_EDGE_BITS, 2);
        }
        std::vector<float> moved, attacker;
        for (int frame = 0; frame < 4; frame++) {
            s.g.call_cdecl(gfn::fighter_push_check, {s.d});
            moved.push_back(guest_ldf32(s.d + HF_POS_X));
            attacker.push_back(guest_ldf32(s.a + HF_POS_X));
        }
        if (edge) {
            EXPECT_EQ(moved, (std::vector<float>{10, 10, 10, 10}));
            EXPECT_EQ(attacker, (std::vector<float>{-16, -20, -20, -20}));
        } else {
            EXPECT_EQ(moved, (std::vector<float>{16, 20, 20, 20}));
            EXPECT_EQ(attacker, (std::vector<float>{-10, -10, -10, -10}));
        }
        EXPECT_EQ(guest_ld32(s.d + HF_PUSH_SEQUENCE), seq + 2);
    }
}

TEST(pushback, slide_edges_and_stop)
{
    static const struct {
        const char* what;
        float speed, acc;
        uint8_t facing, edge, attacker_edge, no_transfer;
        float x_after, attacker_after, speed_after;
    } cases[] = {
        {"slides and slows", 6.0f, -2.0f, 1, 0, 0, 0, 16.0f, -10.0f, 4.0f},
        {"stops when the sign turns", 1.0f, -2.0f, 1, 0, 0, 0, 11.0f, -10.0f, 0.0f},
        {"stops at exactly 0", 2.0f, -2.0f, 1, 0, 0, 0, 12.0f, -10.0f, 0.0f},
        {"backwards into the edge: the attacker moves", -6.0f, 2.0f, 1, 2, 0, 0, 10.0f, -4.0f, -4.0f},
        {"both at opposite edges: the fighter moves", -6.0f, 2.0f, 1, 2, 1, 0, 4.0f, -10.0f, -4.0f},
        {"no transfer for this attack", -6.0f, 2.0f, 1, 2, 0, 0x80, 4.0f, -10.0f, -4.0f},
        {"forward at the edge: the fighter moves", 6.0f, -2.0f, 1, 2, 0, 0, 16.0f, -10.0f, 4.0f},
    };
    for (const auto& c : cases) {
        PushScene s;
        s.g.writef32(s.d + HF_POS_X, 10.0f);
        s.g.writef32(s.a + HF_POS_X, -10.0f);
        s.g.writef32(s.d + HF_VEL_X, c.speed);
        s.g.writef32(s.d + HF_ACC_X, c.acc);
        s.g.write8(s.d + HF_FACING, c.facing);
        s.g.write8(s.d + HF_EDGE_BITS, c.edge);
        s.g.write8(s.a + HF_EDGE_BITS, c.attacker_edge);
        s.g.write8(s.e + AE_REACTION, c.no_transfer);
        s.g.call_cdecl(gfn::fighter_push_apart, {s.d});
        EXPECT_EQ(guest_ldf32(s.d + HF_POS_X), c.x_after) << c.what;
        EXPECT_EQ(guest_ldf32(s.a + HF_POS_X), c.attacker_after) << c.what;
        EXPECT_EQ(guest_ldf32(s.d + HF_VEL_X), c.speed_after) << c.what;
        EXPECT_EQ(guest_ldf32(s.d + HF_ACC_X), c.speed_after == 0.0f ? 0.0f : c.acc) << c.what;
    }
}

TEST(pushback, stored_push_counts_down_even_when_it_truncates_to_zero)
{
    static const struct {
        float stored;
        uint8_t activity;
        uint8_t frames_after;
        float x_after, stored_after;
    } cases[] = {{6.0f, 0, 2, 16.0f, 4.0f}, {0.5f, 0, 2, 10.0f, 0.5f}, {6.0f, 1, 3, 10.0f, 6.0f}};
    for (const auto& c : cases) {
        PushScene s;
        s.g.writef32(s.d + HF_POS_X, 10.0f);
        s.g.write8(s.d + HF_ACTIVITY, c.activity);
        s.g.write8(s.d + HF_PUSH_FRAMES, 3);
        s.g.writef32(s.d + HF_PUSH_STORED, c.stored);
        s.g.writef32(s.d + HF_PUSH_STORED_ACC, -2.0f);
        s.g.writef32(s.d + HF_VEL_X, 7.0f);
        s.g.writef32(s.d + HF_ACC_X, 9.0f);
        s.g.call_cdecl(gfn::fighter_push_step, {s.d});
        EXPECT_EQ(guest_ld8(s.d + HF_PUSH_FRAMES), c.frames_after) << c.stored;
        EXPECT_EQ(guest_ldf32(s.d + HF_POS_X), c.x_after) << c.stored;
        EXPECT_EQ(guest_ldf32(s.d + HF_PUSH_STORED), c.stored_after) << c.stored;
        EXPECT_EQ(guest_ldf32(s.d + HF_VEL_X), 7.0f);
        EXPECT_EQ(guest_ldf32(s.d + HF_ACC_X), 9.0f);
    }
}
