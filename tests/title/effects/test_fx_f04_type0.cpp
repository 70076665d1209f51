// Fighter 4's trail and orbiting pair: spawning, and each variant run frame
// by frame to its end, on synthetic tables.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "tests/kit/title/effect_kit.h"
#include "title/core/entries/unassigned.h"
#include "title/effects/fighter04_fxa.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr float UNIT = 0.5f;
constexpr float ORBIT_HEIGHT = 40.0f;

float as_float(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

struct Fighter04Type0 : ::testing::Test {
    EffectKit k;
    guest_addr owner = 0;
    FakeFunction* state2 = nullptr;
    std::vector<FakeCall> tints;
    int steers = 0;
    int fired = 0;

    Fighter04Type0()
    {
        owner = k.owner();
        k.set_pos(owner, 300.0f, 20.0f);
        k.g.write8(owner + F04_OWNER_STATE, F04_MOVE_STATE);
        k.g.write8(owner + FX_COLOUR, 2);
        k.g.write8(owner + FX_CHARACTER, 3);
        k.g.write8(owner + FX_LAYER, 7);
        k.set_anim_word(owner, 0x1A05);
        state2 = &k.code_fake(2);
        k.g.write_table32(F04FX0_VARIANT_TABLE, {gfn::fighter04_fxa_0_swirl_dispatch.addr, gfn::fighter04_fxa_0_orbit_dispatch.addr});
        k.g.write_table32(F04FX0_SWIRL_STATES, {gfn::fighter04_fxa_0_swirl_init.addr, gfn::fighter04_fxa_0_swirl_gate.addr, state2->addr});
        k.g.write_table32(F04FX0_ORBIT_STATES, {gfn::fighter04_fxa_0_orbit_init.addr, gfn::fighter04_fxa_0_orbit_gate.addr, state2->addr});
        k.g.write_table32(F04FX0_SWIRL_SUBSTATES, {gfn::fighter04_fxa_0_swirl.addr, gfn::fighter04_fxa_0_swirl_tint.addr});
        k.g.write_table32(F04FX0_ORBIT_SUBSTATES, {gfn::fighter04_fxa_0_orbit.addr, gfn::fighter04_fxa_0_orbit_hold.addr,
                                                    gfn::fighter04_fxa_0_fade_count.addr});
        // Index 0: target (10, 30), first displacement (6, 4) at angle 0x2000.
        k.g.write_bytes(F04FX0_TARGETS, {10, 0, 30, 0});
        k.g.write_bytes(F04FX0_STARTS, {6, 0, 4, 0, 0x00, 0x20});
        k.g.write_table32(F04FX0_TINT, {0, 0, 0x33});
        k.g.write_table32(F04FX0_TINT_BASE, {0, 0, 0x40});
        k.g.write_bytes(F04FX0_STEP_COUNTS, {2, 0, 3, 0, 5, 0, 7, 0});
        k.g.writef32(F04FX0_SCALE_X, 1.0f);
        k.g.writef32(F04FX0_SCALE_Y, 1.0f);
        k.g.writef32(F04FX0_UNIT, UNIT);
        k.g.writef32(F04FX0_ORBIT_HEIGHT, ORBIT_HEIGHT);
        k.g.fake(gfn::gfx_angle_cos, GUEST_CONV_CDECL, 1).body = [] {
            guest_fpush(std::cos((guest_arg32(0) & 0xFFFF) * 2 * PI / 65536.0));
        };
        k.g.fake(gfn::gfx_angle_sin, GUEST_CONV_CDECL, 1).body = [] {
            guest_fpush(std::sin((guest_arg32(0) & 0xFFFF) * 2 * PI / 65536.0));
        };
        k.g.fake(gfn::gfx_float_pair_call, GUEST_CONV_CDECL, 2).body = [] {
            guest_fpush(std::pow((double)as_float(guest_arg32(0)), (double)as_float(guest_arg32(1))));
        };
        k.g.fake(gfn::gfx_float_to_int_b, GUEST_CONV_CDECL, 2).body = [this] {
            steers++;
            const double a = std::atan2((double)as_float(guest_arg32(0)), (double)as_float(guest_arg32(1)));
            guest_cpu()->eax = (uint32_t)(int32_t)std::lround(a * 65536.0 / (2 * PI)) & 0xFFFF;
        };
        k.g.fake(gfn::object_color_effect_set, GUEST_CONV_CDECL, 4).body = [this] {
            tints.push_back({{guest_arg32(0), guest_arg32(1), guest_arg32(2), guest_arg32(3)}, 0, 0});
        };
        k.g.fake(gfn::fighter04_fxb_spawn_3, GUEST_CONV_CDECL, 1).body = [this] { fired++; };
    }
};

TEST_F(Fighter04Type0, SpawnersFillTheirRowsAndSkipFailedAllocations)
{
    struct Case {
        GuestEntry spawner;
        uint32_t free;
        uint32_t made;
        uint8_t variant;
    };
    const Case cases[] = {
        {gfn::fighter04_fxa_spawn_1, 200, 15, 0},
        {gfn::fighter04_fxa_spawn_2, 200, 2, 1},
        {gfn::fighter04_fxa_spawn_1, 4, 4, 0},
        {gfn::fighter04_fxa_spawn_2, 0, 0, 1},
    };
    for (const Case& c : cases) {
        k.reset_pool();
        k.leave_free(c.free);
        k.g.call_cdecl(c.spawner, {owner});
        const std::vector<guest_addr> row = k.list(FX_LIST_RUNNING);
        ASSERT_EQ(row.size(), c.made) << c.free;
        for (uint32_t i = 0; i < row.size(); i++) {
            const guest_addr o = row[i];
            EXPECT_EQ(guest_ld32(o + FX_ROUTINE), gfn::fighter04_fxa_0_dispatch.addr);
            EXPECT_EQ(guest_ld32(o + FX_OWNER), owner);
            EXPECT_EQ(guest_ld8(o + FX_CHARACTER), 3u);
            EXPECT_EQ(guest_ld8(o + FX_VARIANT), c.variant);
            EXPECT_EQ(guest_ld8(o + FX_SELECT), i);
            EXPECT_EQ(guest_ld16(o + FX_ID), 0x300u);
            EXPECT_EQ(guest_ld8(o + FX_ACTIVE), 0u);
        }
    }
}

TEST_F(Fighter04Type0, TrailSlowsInStepsThenTintsTheOwnerAndHides)
{
    k.leave_free(1); // index 0 only: its steering is the only one
    k.g.call_cdecl(gfn::fighter04_fxa_spawn_1, {owner});
    const guest_addr obj = k.list(FX_LIST_RUNNING).at(0);
    k.run_frame();
    // Set-up: the owner's look, the tint from index 0, facing 0 mirrors x.
    EXPECT_EQ(guest_ld8(obj + FX_STATE), 1u);
    EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 1u);
    EXPECT_EQ(guest_ld8(obj + FX_LAYER), 7u);
    EXPECT_EQ((int8_t)guest_ld8(obj + FX_PRIORITY), -2);
    EXPECT_EQ(guest_ldf32(obj + FX_X), 294.0f);
    EXPECT_EQ(guest_ldf32(obj + FX_Y), 24.0f);
    EXPECT_EQ(guest_ldf32(obj + F04FX0_TARGET_X), -10.0f);
    ASSERT_EQ(tints.size(), 1u);
    EXPECT_EQ(tints[0].args, (std::vector<uint32_t>{owner, 2, 0x33, 1}));
    ASSERT_EQ(k.anim->starts.size(), 1u);
    EXPECT_EQ(k.anim->starts[0].sub, 9u);

    // Frames of state 1: which steer, and the speed level after each.
    std::vector<int> steered;
    std::vector<int> levels;
    for (int f = 1; f <= 21; f++) {
        const int before = steers;
        k.run_frame();
        if (steers != before)
            steered.push_back(f);
        levels.push_back((int8_t)guest_ld8(obj + F04FX0_LEVEL));
        const double speed = std::hypot(guest_ldf32(obj + FX_VEL_X), guest_ldf32(obj + FX_VEL_Y));
        EXPECT_NEAR(speed, std::ldexp(UNIT, levels.back()), 1e-4) << f;
    }
    // Four frames to the first step, eight steps at level 3, three idle
    // frames, then seven steps at level 2 (the count of level 3's entry).
    EXPECT_EQ(steered, (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11, 15, 16, 17, 18, 19, 20, 21}));
    EXPECT_EQ(levels[9], 3);
    EXPECT_EQ(levels[10], 2);
    EXPECT_EQ(levels[20], 1) << "the seventh step at level 2 drops it";
    EXPECT_EQ(guest_ld16(obj + FX_TIMER2), 5u) << "reloaded from level 2's entry";

    // The owner's animation changes: level 0 at once, then the tint sub-state.
    k.set_anim_word(owner, 0x1A06);
    k.run_frame();
    EXPECT_EQ(guest_ld8(obj + FX_SUBSTATE), 1u);
    EXPECT_EQ(guest_ld8(obj + F04FX0_LEVEL), 0u);
    k.g.write8(owner + FX_CUE0, 0xFE);
    k.run_frame();
    ASSERT_EQ(tints.size(), 2u);
    EXPECT_EQ(tints[1].args, (std::vector<uint32_t>{owner, 2, 0x3E, 1}));
    k.g.write8(owner + FX_CUE11, 1);
    k.run_frame();
    EXPECT_EQ(guest_ld8(obj + FX_STATE), 2u);
    EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 0u);
    EXPECT_FALSE(k.is_free(obj)) << "the trail hides; it never frees itself";
    k.run_frame();
    EXPECT_EQ(state2->calls.size(), 1u);
}

TEST_F(Fighter04Type0, TrailEndsWhenTheOwnerLeavesTheMove)
{
    struct Case {
        uint8_t state, action;
    };
    for (const Case c : {Case{28, 0}, Case{29, 1}}) {
        k.reset_pool();
        k.g.write8(owner + F04_OWNER_STATE, F04_MOVE_STATE);
        k.g.write8(owner + FX_SUBSTATE, 0);
        k.g.call_cdecl(gfn::fighter04_fxa_spawn_1, {owner});
        k.run_frame();
        k.g.write8(owner + F04_OWNER_STATE, c.state);
        k.g.write8(owner + FX_SUBSTATE, c.action);
        k.run_frame();
        for (guest_addr o : k.list(FX_LIST_RUNNING)) {
            EXPECT_EQ(guest_ld8(o + FX_STATE), 2u);
            EXPECT_EQ(guest_ld8(o + FX_ACTIVE), 0u);
        }
    }
}

TEST_F(Fighter04Type0, PairCirclesFiresOnTagsHoldsThroughTheFreezeAndCountsOut)
{
    k.g.call_cdecl(gfn::fighter04_fxa_spawn_2, {owner});
    const std::vector<guest_addr> pair = k.list(FX_LIST_RUNNING);
    ASSERT_EQ(pair.size(), 2u);
    const guest_addr obj = pair[0];
    k.run_frame();
    // Angle 0x4000 (straight up), radius 2^8 units, above the orbit centre.
    EXPECT_EQ(guest_ld32(obj + F04FX0_ANGLE), 0x4000u);
    EXPECT_EQ(guest_ld32(pair[1] + F04FX0_ANGLE), 0xC000u);
    EXPECT_EQ(guest_ld32(obj + F04FX0_TURN), 0x400u) << "facing 0 turns by +0x400";
    EXPECT_NEAR(guest_ldf32(obj + FX_X), 300.0f, 1e-3);
    EXPECT_NEAR(guest_ldf32(obj + FX_Y), 20.0f + 128.0f + ORBIT_HEIGHT, 1e-3);

    // Turns every other frame; twice per turn with the fast-turn flag.
    struct Step {
        uint8_t fast;
        uint32_t angle;
    };
    const Step steps[] = {{0, 0x4000}, {0, 0x4400}, {0, 0x4400}, {1, 0x4C00}, {0, 0x4C00}};
    for (const Step& s : steps) {
        k.g.write8(owner + F04_OWNER_FAST_TURN, s.fast);
        k.run_frame();
        EXPECT_EQ(guest_ld32(obj + F04FX0_ANGLE), s.angle);
    }
    // A tagged frame fires once and clears the tag.
    k.g.write8(obj + FX_CUE_TAG, 1);
    k.run_frame();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(guest_ld8(obj + FX_CUE_TAG), 0u);

    // Freeze: the owner left state 29, yet the pair follows it unturned.
    k.set_freeze(true);
    k.g.write8(owner + F04_OWNER_STATE, 4);
    const uint32_t angle = guest_ld32(obj + F04FX0_ANGLE);
    const size_t steps_before = k.anim->steps.size();
    k.set_pos(owner, 350.0f, 20.0f);
    k.run_frame();
    k.run_frame();
    EXPECT_EQ(guest_ld8(obj + FX_STATE), 1u);
    EXPECT_EQ(guest_ld32(obj + F04FX0_ANGLE), angle);
    EXPECT_EQ(k.anim->steps.size(), steps_before);
    const double a = (angle & 0xFFFF) * 2 * PI / 65536.0;
    EXPECT_NEAR(guest_ldf32(obj + FX_X), 350.0 + std::cos(a) * 128.0, 1e-3);
    k.set_freeze(false);
    k.g.write8(owner + F04_OWNER_STATE, F04_MOVE_STATE);

    // Owner animation changes walk through hold and the count of 1.
    k.set_anim_word(owner, 0x1A07);
    k.run_frame();
    EXPECT_EQ(guest_ld8(obj + FX_SUBSTATE), 1u);
    EXPECT_EQ(guest_ld16(obj + FX_TIMER), 8u);
    k.set_anim_word(owner, 0x1A08);
    k.run_frame();
    EXPECT_EQ(guest_ld8(obj + FX_SUBSTATE), 2u);
    EXPECT_EQ(guest_ld16(obj + FX_TIMER), 1u);
    const int ran = k.run_until([&] { return guest_ld8(obj + FX_STATE) == 2; }, 10);
    EXPECT_EQ(ran, 2) << "a count of 1 finishes on the second call";
    EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 0u);
    EXPECT_FALSE(k.is_free(obj));
}

} // namespace
