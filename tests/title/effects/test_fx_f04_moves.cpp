// Fighter 4's companions in single moves: follow, pair and mirror groups,
// run through the companion frame on synthetic tables.
#include <gtest/gtest.h>

#include "tests/kit/title/effect_kit.h"
#include "title/effects/fighter04_fxa.h"

namespace {

enum : uint8_t {
    MODE_FOLLOW = 7,
    MODE_PAIR = 9,
    MODE_MIRROR_A = 10,
    MODE_MIRROR_B = 11,
};

struct Fighter04Moves : ::testing::Test {
    EffectKit k;
    guest_addr owner = 0;
    std::vector<guest_addr> objs; // by index

    Fighter04Moves()
    {
        owner = k.owner();
        k.set_pos(owner, 100.0f, 10.0f);
        k.g.write8(owner + FX_ACTIVE, 1);
        k.g.write8(owner + FX_FLAG, 1);
        k.g.write16(owner + FX_FACING, 1);
        k.g.write_table32(F04FX2_STATES, {gfn::fighter04_fxa_2_init.addr, gfn::fighter04_fxa_2_mode_dispatch.addr});
        const guest_addr pick = gfn::fighter04_fxa_2_mode_pick.addr;
        for (uint32_t m = 0; m < 14; m++)
            k.g.write32(F04FX2_MODES + 4 * m, pick);
        k.g.write32(F04FX2_MODES + 4 * MODE_FOLLOW, gfn::fighter04_fxa_2_follow_dispatch.addr);
        k.g.write32(F04FX2_MODES + 4 * MODE_PAIR, gfn::fighter04_fxa_2_pair_dispatch.addr);
        k.g.write32(F04FX2_MODES + 4 * MODE_MIRROR_A, gfn::fighter04_fxa_2_mirror_a_dispatch.addr);
        k.g.write32(F04FX2_MODES + 4 * MODE_MIRROR_B, gfn::fighter04_fxa_2_mirror_b_dispatch.addr);
        k.g.write_table32(F04FX2_FOLLOW_TABLE, {gfn::fighter04_fxa_2_follow_init.addr, gfn::fighter04_fxa_2_follow_run.addr});
        k.g.write_table32(F04FX2_PAIR_TABLE, {gfn::fighter04_fxa_2_pair_launch.addr, gfn::fighter04_fxa_2_pair_fly.addr});
        k.g.write_table32(F04FX2_MIRROR_A_TABLE, {gfn::fighter04_fxa_2_mirror_a_init.addr, gfn::fighter04_fxa_2_mirror_a_run.addr});
        k.g.write_table32(F04FX2_MIRROR_B_TABLE, {gfn::fighter04_fxa_2_mirror_b_init.addr, gfn::fighter04_fxa_2_mirror_b_run.addr});
        for (guest_addr f : {F04FX2_SCALE_X, F04FX2_SCALE_Y, F04FX2_SPEED_X, F04FX2_SPEED_Y})
            k.g.writef32(f, 1.0f / 256.0f);
        for (uint32_t s = 0; s < 36; s++)
            k.g.write8(F04FX2_STATE_MODES + s, 0xFF); // every state: the request decides
        k.fakes.add(TITLE_SERVICE(rng_rand_int, CDECL, 0));
        k.g.call_cdecl(gfn::fighter04_fxa_spawn_5, {owner});
        std::vector<guest_addr> l = k.list(FX_LIST_RUNNING);
        objs.assign(l.rbegin(), l.rend());
    }

    void enter(uint8_t mode, uint8_t owner_state)
    {
        k.g.write8(owner + F04_OWNER_STATE, owner_state);
        k.g.write8(owner + FXO_MODE_REQUEST, mode);
        for (guest_addr o : objs)
            k.g.write8(o + F04FX2_WANTED_MODE, mode);
        k.run_frame();
        if (guest_ld8(objs[0] + F04FX2_MODE) != mode)
            k.run_frame();
        k.run_frame(); // the group's sub-state 0
    }
    std::vector<uint8_t> shown()
    {
        std::vector<uint8_t> v;
        for (guest_addr o : objs)
            v.push_back(guest_ld8(o + FX_ACTIVE));
        return v;
    }
};

TEST_F(Fighter04Moves, FollowKeepsItsOffsetShowsOnCuesAndEndsOnARequestChange)
{
    k.g.write_bytes(F04FX2_FOLLOW_OFFSETS, {3, 0, 1, 0, 6});
    enter(MODE_FOLLOW, 21);
    EXPECT_EQ(guest_ldf32(objs[0] + FX_VEL_X), 3.0f);
    k.run_frame();
    EXPECT_EQ(shown(), std::vector<uint8_t>(8, 0)) << "hidden while cue 11 is 0";
    k.g.write8(owner + FX_CUE11, 1);
    k.g.write16(owner + FX_FACING, 0); // the owner turns: the offset stays
    k.run_frame();
    EXPECT_EQ(shown(), (std::vector<uint8_t>{1, 1, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(guest_ldf32(objs[0] + FX_X), 103.0f);
    EXPECT_EQ(guest_ldf32(objs[0] + FX_Y), 11.0f);
    EXPECT_EQ(guest_ld16(objs[0] + FX_FACING), 0u);
    EXPECT_EQ(guest_ld8(objs[0] + FX_PRIORITY), 6u);
    k.g.write8(owner + FXO_MODE_REQUEST, 12);
    k.run_frame();
    EXPECT_EQ(guest_ld8(objs[0] + F04FX2_WANTED_MODE), 0u);
    EXPECT_EQ(shown(), std::vector<uint8_t>(8, 0));
}

TEST_F(Fighter04Moves, PairFliesObjectsZeroAndOneWhileInState22)
{
    // Object 0: offset (2, 1), speed (0x300, 0x100); object 1: (-2, 1), (-0x300, 0x100).
    k.g.write_bytes(F04FX2_PAIR_LAUNCHES, {2, 0, 1, 0, 0, 3, 0, 0, 0, 1, 0, 0, 4, 0, 0, 0});
    k.g.write_bytes(F04FX2_PAIR_LAUNCHES + 16, {0xFE, 0xFF, 1, 0, 0, 0xFD, 0xFF, 0xFF, 0, 1, 0, 0, 4, 0, 0, 0});
    enter(MODE_PAIR, 22);
    EXPECT_EQ(guest_ldf32(objs[0] + FX_X), 102.0f);
    EXPECT_EQ(guest_ldf32(objs[1] + FX_X), 98.0f);
    for (int f = 1; f <= 3; f++) {
        k.run_frame();
        EXPECT_EQ(guest_ldf32(objs[0] + FX_X), 102.0f + 3.0f * f);
        EXPECT_EQ(guest_ldf32(objs[1] + FX_X), 98.0f - 3.0f * f);
        EXPECT_EQ(guest_ldf32(objs[0] + FX_Y), 11.0f + f);
        EXPECT_EQ(shown(), (std::vector<uint8_t>{1, 1, 0, 0, 0, 0, 0, 0}));
    }
    k.g.write8(owner + F04_OWNER_STATE, 4);
    k.run_frame();
    EXPECT_EQ(guest_ld8(objs[0] + F04FX2_WANTED_MODE), 0u);
    EXPECT_EQ(guest_ld8(owner + FXO_MODE_REQUEST), 0u);
}

TEST_F(Fighter04Moves, MirrorsShowTheCuedFrameAndEndWithTheOwnersAnimation)
{
    struct Case {
        uint8_t mode;
        guest_addr offsets;
        uint32_t per_object;
        uint8_t sub;
        uint8_t end_state;
        uint8_t request_after;
    };
    const Case cases[] = {
        {MODE_MIRROR_A, F04FX2_MIRROR_A_OFFSETS, 9, 11, 21, 0},
        {MODE_MIRROR_B, F04FX2_MIRROR_B_OFFSETS, 5, 15, 22, MODE_MIRROR_B},
    };
    for (const Case& c : cases) {
        // Object 1, cue 2: offset (1, 2), priority 5.
        k.g.write_bytes(c.offsets + 6 * (c.per_object + 2), {1, 0, 2, 0, 5});
        k.g.write8(owner + FX_CUE17, 0);
        k.set_anim_word(owner, 0x1503);
        k.g.write16(owner + FX_FACING, 1);
        enter(c.mode, 21);
        // The move writes its request every frame; the hidden objects 4-7
        // never saved the owner's animation and drop out (clearing the
        // request in state 21) at their first run.
        const auto frame = [&] {
            k.g.write8(owner + FXO_MODE_REQUEST, c.mode);
            k.run_frame();
        };
        k.g.write8(owner + FX_CUE17, 2);
        frame();
        const guest_addr o = objs[1];
        EXPECT_EQ(k.anim->starts.back().sub, c.sub) << "object 0 runs last";
        EXPECT_EQ(guest_ldf32(o + FX_X), 99.0f) << "facing 1 negates";
        EXPECT_EQ(guest_ldf32(o + FX_Y), 8.0f) << "the y offset is subtracted";
        EXPECT_EQ(guest_ld16(o + FX_FACING), 1u);
        EXPECT_EQ(guest_ld8(o + FX_PRIORITY), 5u);
        EXPECT_EQ(shown(), (std::vector<uint8_t>{1, 1, 1, 1, 0, 0, 0, 0}));
        for (size_t i = 0; i < 8; i++)
            EXPECT_EQ(guest_ld8(objs[i] + F04FX2_WANTED_MODE), i < 4 ? c.mode : 0u) << i;
        k.g.write16(owner + FX_FACING, 0);
        frame();
        EXPECT_EQ(guest_ldf32(o + FX_X), 101.0f);
        EXPECT_EQ(guest_ld16(o + FX_FACING), 0u);
        k.g.write8(owner + F04_OWNER_STATE, c.end_state);
        k.set_anim_word(owner, 0x1504);
        frame();
        EXPECT_EQ(guest_ld8(o + F04FX2_WANTED_MODE), 0u);
        EXPECT_EQ(guest_ld8(owner + FXO_MODE_REQUEST), c.request_after);
        EXPECT_EQ(shown(), std::vector<uint8_t>(8, 0));
        k.g.write8(owner + FXO_MODE_REQUEST, 0);
        k.run_frame(); // back to mode 0
    }
}

} // namespace
