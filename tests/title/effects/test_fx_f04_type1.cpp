// Fighter 4's grabbing chain: spawning beside the parent, the extend and
// arrival rules, and a chain thrown, grabbing and retracting to its end.
#include <gtest/gtest.h>

#include "tests/kit/title/effect_kit.h"
#include "title/core/entries/unassigned.h"
#include "title/effects/fighter04_fxa.h"
#include "title/game/entries/common_effects.h"
#include "title/sound/entries/sound.h"

namespace {

constexpr float STEP = 53.333332f;

struct Fighter04Type1 : ::testing::Test {
    EffectKit k;
    guest_addr owner = 0, opponent = 0, linked = 0;
    std::vector<FakeCall> attached, sounds, sparks;
    std::vector<float> spark_at;

    Fighter04Type1()
    {
        owner = k.owner();
        opponent = k.owner(1);
        k.g.write32(owner + F04_OWNER_OPPONENT, opponent);
        k.g.write8(owner + FX_CHARACTER, 3);
        k.g.write16(owner + FX_FACING, 1);
        k.set_pos(owner, 0.0f, 20.0f);
        k.set_pos(opponent, 400.0f, 0.0f);
        linked = k.pool.alloc(0x21); // the opponent's linked object
        k.g.write32(linked + FX_ROUTINE, k.code_fake(1).addr);
        k.g.write32(opponent + F04_OPP_LINKED, linked);
        k.g.write_table32(F04FX1_VARIANT_TABLE, {gfn::fighter04_fxa_1_state_a_dispatch.addr,
                                                 gfn::fighter04_fxa_1_state_b_dispatch.addr});
        const guest_addr idle = k.code_fake(2).addr;
        k.g.write_table32(F04FX1_STATES_A, {gfn::fighter04_fxa_1_head_init.addr,
                                            gfn::fighter04_fxa_1_substate_a_dispatch.addr, idle});
        k.g.write_table32(F04FX1_SUBSTATES_A, {gfn::fighter04_fxa_1_arrive.addr, gfn::fighter04_fxa_1_latch.addr,
                                               gfn::fighter04_fxa_1_release.addr});
        k.g.write_table32(F04FX1_STATES_B, {gfn::fighter04_fxa_1_link_init.addr,
                                            gfn::fighter04_fxa_1_substate_b_dispatch.addr, idle});
        k.g.write_table32(F04FX1_SUBSTATES_B, {gfn::fighter04_fxa_1_extend.addr, gfn::fighter04_fxa_1_arrive.addr,
                                               gfn::fighter04_fxa_1_hold.addr, gfn::fighter04_fxa_1_retract.addr});
        k.g.writef32(F04FX1_HAND_X, 10.0f);
        k.g.writef32(F04FX1_HAND_Y, 50.0f);
        k.g.writef32(F04FX1_LIMIT, 50.0f);
        k.g.writef32(F04FX1_FIXED_SCALE, 1.0f / 65536.0f);
        k.g.writef32(F04FX1_FIXED_SCALE_B, 1.0f / 256.0f);
        k.g.writef32(F04FX1_COMPARE, 1.0f);
        k.g.fake(gfn::fighter_attach_effect, GUEST_CONV_CDECL, 2).body = [this] {
            attached.push_back({{guest_arg32(0), guest_arg32(1)}, 0, 0});
        };
        k.g.fake(gfn::sound_play_at_object, GUEST_CONV_CDECL, 2).body = [this] {
            sounds.push_back({{guest_arg32(0), guest_arg32(1)}, 0, 0});
        };
        k.g.fake(gfn::effect_spawn_limited, GUEST_CONV_CDECL, 4).body = [this] {
            sparks.push_back({{guest_arg32(0), guest_arg32(1), guest_arg32(2), guest_arg32(3)}, 0, 0});
            spark_at = {guest_ldf32(guest_arg32(1)), guest_ldf32(guest_arg32(1) + 4)};
        };
    }

    guest_addr head()
    {
        k.g.call_cdecl(gfn::fighter04_fxa_spawn_3, {owner});
        return k.list(FX_LIST_STILL).at(0);
    }
};

TEST_F(Fighter04Type1, SpawnersPlaceTheHeadAndEachLinkBesideItsParent)
{
    const guest_addr h = head();
    EXPECT_EQ(guest_ld32(h + FX_ROUTINE), gfn::fighter04_fxa_1_dispatch.addr);
    EXPECT_EQ(guest_ld32(h + FX_OWNER), owner);
    EXPECT_EQ(guest_ld8(h + FX_CHARACTER), 3u);
    EXPECT_EQ(guest_ld16(h + FX_ID), 0x301u);
    const guest_addr after = k.pool.alloc(FX_LIST_STILL);
    const guest_addr l1 = k.g.call_cdecl(gfn::fighter04_fxa_spawn_4, {h});
    const guest_addr l2 = k.g.call_cdecl(gfn::fighter04_fxa_spawn_4, {l1});
    EXPECT_EQ(k.list(FX_LIST_STILL), (std::vector<guest_addr>{h, l1, l2, after}));
    EXPECT_EQ(guest_ld32(l2 + FX_PARENT), l1);
    EXPECT_EQ(guest_ld32(l2 + FX_OWNER), owner);
    EXPECT_EQ(guest_ld8(l2 + FX_SELECT), 2u);
    EXPECT_EQ(guest_ld8(l2 + FX_VARIANT), 1u);
    EXPECT_EQ(guest_ld8(l2 + FX_CHARACTER), 3u);
    k.leave_free(0);
    EXPECT_EQ(k.g.call_cdecl(gfn::fighter04_fxa_spawn_4, {l2}), 0u);
    k.g.call_cdecl(gfn::fighter04_fxa_spawn_3, {owner});
    EXPECT_EQ(k.list(FX_LIST_STILL).size(), 4u);
    EXPECT_TRUE(k.pool.check());
}

TEST_F(Fighter04Type1, ExtendPlacesTheParentAndJumpsBackAtTheLimit)
{
    const guest_addr h = head();
    const guest_addr l1 = k.g.call_cdecl(gfn::fighter04_fxa_spawn_4, {h});
    const guest_addr l2 = k.g.call_cdecl(gfn::fighter04_fxa_spawn_4, {l1});
    struct Case {
        const char* name;
        guest_addr link;
        uint16_t facing;
        float limit, distance;
        float x_after, parent_x, distance_after;
        uint8_t substate;
    };
    // x starts at 100, steps 53.333332 outward (facing) or inward.
    const Case cases[] = {
        {"head parent stands on the link", l1, 1, 500.0f, 0.0f, 153.33333f, 153.33333f, STEP, 0},
        {"link parent 32 behind, facing", l2, 1, 500.0f, 0.0f, 153.33333f, 185.33333f, STEP, 0},
        {"link parent, facing 0", l2, 0, 500.0f, 0.0f, 46.666668f, 14.666668f, STEP, 0},
        {"exactly the step: arrives", l2, 1, 50.0f, 0.0f, 153.33333f, 185.33333f, STEP, 1},
        {"past the limit: back to the hand", l2, 1, 60.0f, 20.0f, 136.0f, 168.0f, STEP, 0},
        {"past a limit below the step: back and arrives", l2, 1, 50.0f, 20.0f, 136.0f, 168.0f, STEP, 1},
    };
    for (const Case& c : cases) {
        k.g.writef32(F04FX1_LIMIT, c.limit);
        k.g.write16(c.link + FX_FACING, c.facing);
        k.g.writef32(c.link + FX_VEL_X, c.facing ? STEP : -STEP);
        k.g.writef32(c.link + FX_X, 100.0f);
        k.g.writef32(c.link + F04FX1_DISTANCE, c.distance);
        k.g.write8(c.link + FX_SUBSTATE, 0);
        k.g.call_cdecl(gfn::fighter04_fxa_1_extend, {c.link, owner});
        EXPECT_FLOAT_EQ(guest_ldf32(c.link + FX_X), c.x_after) << c.name;
        EXPECT_FLOAT_EQ(guest_ldf32(guest_ld32(c.link + FX_PARENT) + FX_X), c.parent_x) << c.name;
        EXPECT_FLOAT_EQ(guest_ldf32(c.link + F04FX1_DISTANCE), c.distance_after) << c.name;
        EXPECT_EQ(guest_ld8(c.link + FX_SUBSTATE), c.substate) << c.name;
    }
}

TEST_F(Fighter04Type1, ArrivalAddsALinkOrGrabs)
{
    struct Case {
        const char* name;
        GuestEntry handler;
        uint8_t no_chain, linked_substate;
        bool pool_full;
        bool link_added, held, grabbed;
        uint8_t substate;
    };
    const Case cases[] = {
        {"arrive adds and holds", gfn::fighter04_fxa_1_arrive, 0, 0, false, true, true, false, 2},
        {"arrive, opponent refuses", gfn::fighter04_fxa_1_arrive, 1, 0, false, false, false, true, 2},
        {"arrive, no record", gfn::fighter04_fxa_1_arrive, 0, 0, true, false, false, true, 2},
        {"second arrival adds only", gfn::fighter04_fxa_1_arrive_b, 0, 0, false, true, false, false, 2},
        {"second arrival, linked object done", gfn::fighter04_fxa_1_arrive_b, 0, 2, false, false, false, true, 3},
        {"second arrival, opponent refuses", gfn::fighter04_fxa_1_arrive_b, 1, 0, false, false, false, true, 3},
    };
    for (const Case& c : cases) {
        k.reset_pool();
        attached.clear();
        sounds.clear();
        sparks.clear();
        linked = k.pool.alloc(0x21);
        k.g.write32(opponent + F04_OPP_LINKED, linked);
        k.g.write8(linked + FX_SUBSTATE, c.linked_substate);
        k.g.write8(opponent + F04_OPP_NO_CHAIN, c.no_chain);
        guest_fill(opponent + F04_OPP_HOLDER, 0, 4);
        k.g.write8(owner + F04_OWNER_GRAB_FLAG, 0);
        const guest_addr obj = head();
        k.g.write8(obj + FX_SUBSTATE, 1);
        k.g.writef32(obj + FX_Y, 77.0f);
        if (c.pool_full)
            k.leave_free(0);
        k.g.call_cdecl(c.handler, {obj, owner});
        EXPECT_EQ(k.list(FX_LIST_STILL).size(), c.link_added ? 2u : 1u) << c.name;
        EXPECT_EQ(attached.size(), c.held ? 1u : 0u) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_SUBSTATE), c.substate) << c.name;
        EXPECT_EQ((guest_ld8(obj + FX_SELECT) & F04FX1_RELEASE) != 0, c.grabbed) << c.name;
        EXPECT_EQ(sounds.size(), c.grabbed ? 1u : 0u) << c.name;
        if (!c.grabbed)
            continue;
        EXPECT_EQ(sounds[0].args, (std::vector<uint32_t>{obj, 73})) << c.name;
        EXPECT_EQ(guest_ld8(owner + F04_OWNER_GRAB_FLAG), 0xFFu);
        EXPECT_EQ(guest_ld32(opponent + F04_OPP_HOLDER), owner);
        EXPECT_EQ(guest_ld8(opponent + F04_OPP_THROWN), 1u);
        EXPECT_EQ(guest_ld8(opponent + F04_OPP_GROUND), 2u);
        EXPECT_EQ(guest_ld8(opponent + F04_OPP_ATTACK), 35u);
        ASSERT_EQ(sparks.size(), 1u);
        EXPECT_EQ(sparks[0].args[0], opponent);
        EXPECT_EQ(sparks[0].args[3], 0x89u);
        EXPECT_EQ(spark_at, (std::vector<float>{400.0f, 77.0f})) << "opponent x, link y";
    }
}

TEST_F(Fighter04Type1, AChainGrowsGrabsAndRetractsToTheHead)
{
    const guest_addr h = head();
    k.run_frame(); // head set-up
    EXPECT_FLOAT_EQ(guest_ldf32(h + FX_X), 10.0f);
    EXPECT_FLOAT_EQ(guest_ldf32(h + FX_Y), 70.0f);
    EXPECT_EQ(k.anim->starts.at(0).anim, 15u);
    k.run_frame(); // the head adds the first link, which sets up behind it
    k.run_frame(); // the link reaches the limit
    k.run_frame(); // it adds the second link
    ASSERT_EQ(k.list(FX_LIST_STILL).size(), 3u);
    const guest_addr l1 = k.list(FX_LIST_STILL)[1], l2 = k.list(FX_LIST_STILL)[2];
    EXPECT_EQ(guest_ld8(l1 + FX_SUBSTATE), 2u) << "holding";
    k.run_frame();
    k.g.write8(opponent + F04_OPP_NO_CHAIN, 1); // the second link grabs on arrival
    const int frames = k.run_until([&] { return guest_ld8(owner + FX_PHASE) == 2; }, 20);
    EXPECT_LT(frames, 20);
    EXPECT_EQ(guest_ld8(owner + F04_OWNER_GRAB_FLAG), 0xFFu);
    EXPECT_EQ(sounds.size(), 1u);
    EXPECT_EQ(k.list(FX_LIST_STILL).size(), 3u) << "nothing frees the chain";
    for (guest_addr l : {l1, l2}) {
        EXPECT_EQ(guest_ld8(l + FX_STATE), 2u);
        EXPECT_EQ(guest_ld8(l + FX_ACTIVE), 0u);
    }
    EXPECT_EQ(guest_ld8(h + FX_STATE), 2u);
    EXPECT_NE(guest_ld8(h + FX_SELECT) & F04FX1_RELEASE, 0u);
    EXPECT_FALSE(attached.empty());
}

} // namespace
