// Fighter 1's three effect types: spawning, and each run to its end.
#include <gtest/gtest.h>

#include "tests/kit/title/effect_kit.h"
#include "title/effects/entries/visual_26_42.h"
#include "title/effects/fighter01_fxa.h"

namespace {

struct Fighter01Fx : ::testing::Test {
    EffectKit k;
    guest_addr owner = 0;
    std::vector<guest_addr> followed;

    Fighter01Fx()
    {
        owner = k.owner();
        k.set_pos(owner, 100.0f, 30.0f);
        k.g.writef32(owner + FXO_FLOOR, 2.0f);
        k.g.write8(owner + FX_ACTIVE, 1);
        k.g.write16(owner + FX_FACING, 1);
        k.g.write_table32(F01FX0_STATES, {gfn::fighter01_fxa_0_init.addr, gfn::fighter01_fxa_0_follow.addr});
        const guest_addr idle = k.code_fake(1).addr;
        k.g.write_table32(F01FX1_STATES, {gfn::fighter01_fxa_1_init.addr, gfn::fighter01_fxa_1_follow.addr, idle});
        k.g.write_table32(F01FX2_STATES, {gfn::fighter01_fxa_2_init.addr, gfn::fighter01_fxa_2_follow.addr, idle});
        k.g.writef32(F01FX_ZERO, 5.0f);
        k.g.writef32(F01FX1_AIR_X, 30.0f);
        k.g.writef32(F01FX1_AIR_Y, 40.0f);
        k.g.writef32(F01FX2_SIDE, 12.0f);
        // Shows the object while the owner's effect index is non-zero.
        k.g.fake(gfn::effect_anim_follow_owner, GUEST_CONV_REGISTER, 0).body = [this] {
            const guest_addr obj = guest_cpu()->esi;
            followed.push_back(obj);
            const guest_addr o = guest_ld32(obj + FX_OWNER);
            if (guest_ld8(o + F01_OWNER_CUE_ANIM) != 0)
                guest_st8(obj + FX_ACTIVE, 1);
        };
    }
};

TEST_F(Fighter01Fx, SpawnersFillTheirObjectsAndSkipFailures)
{
    struct Case {
        const char* name;
        std::function<void()> spawn;
        uint32_t free;
        uint8_t list;
        guest_addr routine;
        uint16_t id;
        // variant, select of each object made, from the list's head
        std::vector<std::pair<uint8_t, uint8_t>> made;
    };
    const Case cases[] = {
        {"companion", [&] { k.g.call_cdecl(gfn::fighter01_fxa_spawn_1, {owner}); }, 100, 4,
         gfn::fighter01_fxa_0_dispatch.addr, 0x000, {{0, 0}}},
        {"pair", [&] { k.g.call_cdecl(gfn::fighter01_fxa_spawn_2, {owner, 0x101}); }, 100, 3,
         gfn::fighter01_fxa_1_dispatch.addr, 0x001, {{1, 1}, {1, 0}}},
        {"floor overlays", [&] { k.g.call_cdecl(gfn::fighter01_fxa_spawn_3, {owner}); }, 100, 3,
         gfn::fighter01_fxa_2_dispatch.addr, 0x002, {{2, 1}, {1, 1}, {0, 0}}},
        {"floor overlays, one record", [&] { k.g.call_cdecl(gfn::fighter01_fxa_spawn_3, {owner}); }, 1, 3,
         gfn::fighter01_fxa_2_dispatch.addr, 0x002, {{0, 0}}},
        {"companion, no record", [&] { k.g.call_cdecl(gfn::fighter01_fxa_spawn_1, {owner}); }, 0, 4, 0, 0, {}},
    };
    for (const Case& c : cases) {
        k.reset_pool();
        k.leave_free(c.free);
        c.spawn();
        const std::vector<guest_addr> got = k.list(c.list);
        ASSERT_EQ(got.size(), c.made.size()) << c.name;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(guest_ld32(got[i] + FX_ROUTINE), c.routine) << c.name;
            EXPECT_EQ(guest_ld32(got[i] + FX_OWNER), owner) << c.name;
            EXPECT_EQ(guest_ld16(got[i] + FX_ID), c.id) << c.name;
            EXPECT_EQ(guest_ld8(got[i] + FX_VARIANT), c.made[i].first) << c.name << i;
            EXPECT_EQ(guest_ld8(got[i] + FX_SELECT), c.made[i].second) << c.name << i;
        }
    }
}

TEST_F(Fighter01Fx, CompanionShowsOnlyWhileTheOwnerIsActiveAndLivesOn)
{
    k.g.call_cdecl(gfn::fighter01_fxa_spawn_1, {owner});
    const guest_addr obj = k.list(4).at(0);
    struct Step {
        uint8_t owner_active, index;
        bool freeze;
        float owner_x;
        uint8_t shown;
        float x;
    };
    const Step steps[] = {
        {1, 0, false, 100.0f, 0, 100.0f},  // set-up follows at once: hidden while index 0
        {1, 3, false, 120.0f, 1, 120.0f},
        {1, 3, true, 140.0f, 1, 140.0f},   // list 4 runs through the freeze
        {0, 3, false, 160.0f, 0, 140.0f},  // inactive owner: hidden, last place kept
        {1, 0, false, 180.0f, 0, 180.0f},
    };
    for (const Step& s : steps) {
        k.g.write8(owner + FX_ACTIVE, s.owner_active);
        k.g.write8(owner + F01_OWNER_CUE_ANIM, s.index);
        k.g.writef32(owner + FX_X, s.owner_x);
        k.set_freeze(s.freeze);
        k.run_frame();
        EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), s.shown) << k.frame();
        EXPECT_EQ(guest_ldf32(obj + FX_X), s.x) << k.frame();
    }
    EXPECT_EQ(followed.size(), 4u);
    EXPECT_EQ(guest_ld8(obj + FX_STATE), 1u);
    EXPECT_EQ(guest_ld16(obj + FX_FACING), 1u);
    EXPECT_FALSE(k.is_free(obj));
}

TEST_F(Fighter01Fx, PairFollowsWhileIndexFiveOrEightThenFrees)
{
    struct Case {
        uint8_t variant;
        uint16_t facing;
        float dx, y;
    };
    const Case cases[] = {{0, 1, 5.0f, 35.0f}, {1, 1, 30.0f, 70.0f}, {1, 0, -30.0f, 70.0f}};
    for (const Case& c : cases) {
        k.reset_pool();
        k.g.write16(owner + FX_FACING, c.facing);
        k.g.write8(owner + F01_OWNER_CUE_ANIM, 5);
        k.g.call_cdecl(gfn::fighter01_fxa_spawn_2, {owner, c.variant});
        const std::vector<guest_addr> pair = k.list(3);
        ASSERT_EQ(pair.size(), 2u);
        k.run_frame();
        for (guest_addr o : pair) {
            EXPECT_EQ(guest_ldf32(o + FX_X), 100.0f + c.dx) << (int)c.variant;
            EXPECT_EQ(guest_ldf32(o + FX_Y), c.y);
            EXPECT_EQ(guest_ld8(o + FX_LAYER), guest_ld8(o + FX_SELECT) == 0 ? 11u : 0u);
        }
        EXPECT_EQ(guest_ld32(F01FX_WORK_PTR), pair[1] + F01FX1_OFFSET) << "the last object run";
        const size_t steps = k.anim->steps.size();
        k.g.writef32(owner + FX_X, 200.0f);
        k.g.write8(owner + F01_OWNER_CUE_ANIM, 8);
        k.run_frame();
        EXPECT_EQ(k.anim->steps.size(), steps + 2);
        EXPECT_EQ(guest_ldf32(pair[0] + FX_X), 200.0f + c.dx);
        k.g.write8(owner + F01_OWNER_CUE_ANIM, 6);
        k.run_frame();
        EXPECT_TRUE(k.list(3).empty());
        for (guest_addr o : pair) {
            EXPECT_EQ(guest_ld8(o + FX_STATE), 2u);
            EXPECT_TRUE(k.is_free(o));
        }
        k.g.writef32(owner + FX_X, 100.0f);
    }
    std::vector<uint8_t> subs;
    for (const AnimStartCall& s : k.anim->starts)
        subs.push_back(s.sub);
    EXPECT_EQ(subs, (std::vector<uint8_t>{2, 0, 2, 0, 2, 0})) << "sub-animation 2 x the selector";
}

TEST_F(Fighter01Fx, PairSpawnedOffIndexFreesOnItsFirstFollow)
{
    k.g.write8(owner + F01_OWNER_CUE_ANIM, 0);
    k.g.call_cdecl(gfn::fighter01_fxa_spawn_2, {owner, 0});
    k.run_frame();
    EXPECT_EQ(k.list(3).size(), 2u);
    k.run_frame();
    EXPECT_TRUE(k.list(3).empty());
}

TEST_F(Fighter01Fx, FloorOverlaysFollowAnimation22AndTheThirdAlternatesSides)
{
    k.set_anim_word(owner, 0x1601);
    k.g.call_cdecl(gfn::fighter01_fxa_spawn_3, {owner});
    const std::vector<guest_addr> objs = k.list(3); // variants 2, 1, 0
    ASSERT_EQ(objs.size(), 3u);
    std::vector<uint16_t> facing2;
    std::vector<float> x2;
    for (int f = 0; f < 4; f++) {
        k.run_frame();
        facing2.push_back(guest_ld16(objs[0] + FX_FACING));
        x2.push_back(guest_ldf32(objs[0] + FX_X));
        EXPECT_EQ(guest_ldf32(objs[1] + FX_X), 88.0f) << "facing 1 negates the offset";
        EXPECT_EQ(guest_ldf32(objs[2] + FX_X), 95.0f);
        EXPECT_EQ(guest_ldf32(objs[0] + FX_Y), 2.0f) << "on the floor";
    }
    EXPECT_EQ(facing2, (std::vector<uint16_t>{0, 1, 0, 1}));
    EXPECT_EQ(x2, (std::vector<float>{112.0f, 88.0f, 112.0f, 88.0f}));
    std::vector<uint8_t> subs;
    for (const AnimStartCall& s : k.anim->starts)
        subs.push_back(s.sub);
    EXPECT_EQ(subs, (std::vector<uint8_t>{12, 12, 13}));
    k.set_anim_word(owner, 0x1602);
    k.run_frame();
    EXPECT_TRUE(k.list(3).empty());
    for (guest_addr o : objs)
        EXPECT_EQ(guest_ld8(o + FX_STATE), 2u);
}

} // namespace
