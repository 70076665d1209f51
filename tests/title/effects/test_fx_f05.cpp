// Fighter 5's variant sprites, satellites and marker pair: spawning, and
// each run to its end on synthetic tables.
#include <gtest/gtest.h>

#include "tests/kit/title/effect_kit.h"
#include "title/effects/fighter05_fxa.h"

namespace {

struct Fighter05Fx : ::testing::Test {
    EffectKit k;
    guest_addr owner = 0, projectile = 0;
    FakeFunction* state2 = nullptr;

    Fighter05Fx()
    {
        owner = k.owner();
        k.set_pos(owner, 100.0f, 40.0f, 3.0f);
        k.g.writef32(owner + F05_OWNER_DRIFT, 5.0f);
        k.g.writef32(owner + FXO_FLOOR, 0.0f);
        k.g.write8(owner + FX_STRENGTH, 1);
        projectile = k.pool.alloc(1);
        k.g.write32(projectile + FX_ROUTINE, k.code_fake(1).addr);
        k.set_pos(projectile, 200.0f, 60.0f);
        state2 = &k.code_fake(1);
        k.g.write_table32(F05FX0_STATES, {gfn::fighter05_fxa_0_init.addr, gfn::fighter05_fxa_0_frame_dispatch.addr, state2->addr});
        k.g.write_table32(F05FX0_INITS, {gfn::fighter05_fxa_0_init_hidden_11.addr, gfn::fighter05_fxa_0_init_at_owner.addr,
                                         gfn::fighter05_fxa_0_init_front.addr, gfn::fighter05_fxa_0_init_hidden_13.addr,
                                         gfn::fighter05_fxa_0_init_hidden_11.addr});
        k.g.write_table32(F05FX0_FRAMES, {gfn::fighter05_fxa_0_sub_c0_dispatch.addr, gfn::fighter05_fxa_0_ride.addr,
                                          gfn::fighter05_fxa_0_sub_e0_dispatch.addr, gfn::fighter05_fxa_0_follow_frame.addr,
                                          gfn::fighter05_fxa_0_follow_tag.addr});
        k.g.write_table32(F05FX0_SUB_C0, {gfn::fighter05_fxa_0_wait_launch.addr, gfn::fighter05_fxa_0_fly.addr,
                                          gfn::fighter05_fxa_0_circle_a.addr, gfn::fighter05_fxa_0_play_out.addr});
        k.g.write_table32(F05FX0_SUB_D0, {gfn::fighter05_fxa_0_wait_owner.addr, gfn::fighter05_fxa_0_play_out.addr});
        k.g.writef32(F05FX0_FLIGHT_SHARE, 0.25f);
        k.g.writef32(FX_STEP_X, 1.0f);
        k.g.writef32(FX_STEP_Y, 1.0f);
        for (uint32_t i = 0; i < 32; i++) // entry i: dx = i, dy = 2i, layer i, frame i
            k.g.write_bytes(F05FX0_CIRCLE_A + 8 * i, {(uint8_t)i, 0, (uint8_t)(2 * i), 0, (uint8_t)i, 0, (uint8_t)i, 0});
        k.g.write_table32(F05FX1_STATES, {gfn::fighter05_fxa_1_init.addr, gfn::fighter05_fxa_1_play.addr, state2->addr});
        k.g.write_table32(F05FX1_PLACES, {gfn::fighter05_fxa_1_place.addr});
        k.g.writef32(F05FX1_OFFSET_BACK, -30.0f);
        k.g.writef32(F05FX1_OFFSET_FRONT, 30.0f);
        // The third step after a start passes the cycle's end.
        k.set_anim({{1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0x80}});
    }

    guest_addr follower(uint8_t variant, uint8_t select)
    {
        return k.g.call_cdecl(gfn::fighter05_fxa_spawn_1, {owner, variant, select});
    }
    guest_addr satellite(uint16_t delay)
    {
        const guest_addr s = k.g.call_cdecl(gfn::fighter05_fxa_spawn_2, {projectile, 0, 0});
        k.g.write16(s + FX_TIMER, delay);
        return s;
    }
};

TEST_F(Fighter05Fx, SpawnersWriteTheirFieldsOrReturnZero)
{
    const guest_addr f = follower(3, 1);
    const guest_addr s = k.g.call_cdecl(gfn::fighter05_fxa_spawn_2, {projectile, 2, 0x40});
    EXPECT_EQ(k.list(3), (std::vector<guest_addr>{s, f}));
    EXPECT_EQ(guest_ld32(f + FX_OWNER), owner);
    EXPECT_EQ(guest_ld32(f + FX_PARENT), 0u);
    EXPECT_EQ(guest_ld8(f + FX_VARIANT), 3u);
    EXPECT_EQ(guest_ld8(f + FX_SELECT2), 1u);
    EXPECT_EQ(guest_ld16(f + FX_ID), 0x400u);
    EXPECT_EQ(guest_ld32(s + FX_PARENT), projectile);
    EXPECT_EQ(guest_ld32(s + FX_OWNER), 0u) << "the projectile's owner";
    EXPECT_EQ(guest_ld8(s + FX_SELECT2), 0x40u);
    k.g.call_cdecl(gfn::fighter05_fxa_spawn_3, {owner});
    const std::vector<guest_addr> l = k.list(3);
    EXPECT_EQ(guest_ld8(l[0] + FX_SELECT), 1u);
    EXPECT_EQ(guest_ld8(l[1] + FX_SELECT), 0u);
    EXPECT_EQ(guest_ld16(l[0] + FX_ID), 0x401u);
    k.leave_free(0);
    EXPECT_EQ(follower(1, 0), 0u);
    EXPECT_EQ(k.g.call_cdecl(gfn::fighter05_fxa_spawn_2, {projectile, 0, 0}), 0u);
}

TEST_F(Fighter05Fx, SatellitesWaitFlyCircleAndPlayOutWithTheirProjectile)
{
    guest_addr sats[4];
    const uint16_t delays[4] = {0, 7, 14, 21};
    for (int i = 0; i < 4; i++)
        sats[i] = satellite(delays[i]);
    for (guest_addr s : sats)
        k.set_pos(s, 100.0f, 40.0f);
    std::vector<int> launched(4, -1);
    for (int f = 0; f < 30; f++) {
        k.run_frame();
        for (int i = 0; i < 4; i++)
            if (launched[i] < 0 && guest_ld8(sats[i] + FX_SUBSTATE) == 1)
                launched[i] = f;
    }
    // Frame 0 sets up and runs the first wait; delay d launches on frame d - 1.
    EXPECT_EQ(launched, (std::vector<int>{-1, 6, 13, 20}));
    EXPECT_EQ(guest_ld16(sats[0] + FX_TIMER), 65536u - 30u) << "delay 0 wraps and waits";
    // Satellite 3 (delay 21): launched at 1/4 of the distance a frame.
    const guest_addr s = sats[3];
    EXPECT_EQ(guest_ld8(s + FX_SUBSTATE), 2u);
    EXPECT_EQ(guest_ldf32(s + FX_VEL_X), 25.0f);
    // Five moving frames, the move-on frame, then three circle steps.
    EXPECT_EQ(guest_ld8(s + FX_SELECT2), 0x6Cu) << "circling from the entry after 0x60";
    const guest_addr e = 0x6C / 4;
    EXPECT_EQ(guest_ldf32(s + FX_X), 200.0f + e);
    EXPECT_EQ(guest_ldf32(s + FX_Y), 60.0f + 2 * e);
    EXPECT_EQ(guest_ld8(s + FX_LAYER), e);
    EXPECT_EQ(k.anim->starts.back().sub, 5u);
    k.g.write8(sats[1] + FX_SELECT2, 0x7C);
    k.run_frame();
    EXPECT_EQ(guest_ld8(sats[1] + FX_SELECT2), 0u) << "wraps at 0x80";
    EXPECT_EQ(guest_ldf32(sats[1] + FX_X), 200.0f);
    k.g.write16(projectile + FX_FACING, 1);
    k.run_frame();
    EXPECT_EQ(guest_ldf32(s + FX_X), 200.0f - (e + 2)) << "the projectile's facing mirrors x";
    // The projectile ends: the satellites play out and stop.
    k.g.write8(projectile + FX_STATE, 2);
    k.run_frame();
    EXPECT_EQ(guest_ld8(s + FX_SUBSTATE), 3u);
    EXPECT_EQ(k.anim->starts.back().sub, 4u);
    const int frames = k.run_until([&] { return guest_ld8(s + FX_STATE) == 2; }, 10);
    EXPECT_EQ(frames, 3);
    EXPECT_FALSE(k.is_free(s));
}

TEST_F(Fighter05Fx, FrameFollowerRestartsOnlyOnANewIndexAndDropsToTheFloor)
{
    const guest_addr f = follower(3, 1);
    struct Step {
        uint8_t cue;
        uint8_t shown;
        bool restarted;
        float y;
    };
    const Step steps[] = {{0, 0, false, 0.0f}, {5, 1, true, 40.0f}, {5, 1, false, 40.0f},
                          {0x85, 1, false, 0.0f}, {6, 1, true, 40.0f}, {0, 0, false, 40.0f}};
    for (const Step& s : steps) {
        k.g.write8(owner + FX_CUE17, s.cue);
        const size_t starts = k.anim->starts.size();
        k.run_frame();
        EXPECT_EQ(guest_ld8(f + FX_ACTIVE), s.shown) << (int)s.cue;
        EXPECT_EQ(k.anim->starts.size() > starts, s.restarted) << (int)s.cue;
        if (s.shown)
            EXPECT_EQ(guest_ldf32(f + FX_Y), s.y) << (int)s.cue;
        if (s.restarted)
            EXPECT_EQ(k.anim->starts.back().sub, 2u);
    }
}

TEST_F(Fighter05Fx, TagFollowerRestartsOnEveryTaggedFrameAndEndsWithTheFloorCue)
{
    const guest_addr f = follower(4, 0);
    k.g.write8(owner + F05_OWNER_FLOOR_CUE, 1);
    const uint8_t tags[] = {0x40, 0x40, 0x00, 0xC0};
    const uint8_t shown[] = {1, 1, 0, 1};
    size_t starts = k.anim->starts.size();
    for (int i = 0; i < 4; i++) {
        k.g.write8(owner + FX_CUE_TAG, tags[i]);
        k.run_frame();
        EXPECT_EQ(guest_ld8(f + FX_ACTIVE), shown[i]) << i;
        if (shown[i]) {
            EXPECT_EQ(k.anim->starts.size(), starts + 1) << i;
            EXPECT_EQ(k.anim->starts.back().sub, 11u + (tags[i] >> 6));
        }
        starts = k.anim->starts.size();
    }
    k.g.write8(owner + F05_OWNER_FLOOR_CUE, 0);
    k.run_frame();
    EXPECT_EQ(guest_ld8(f + FX_STATE), 2u);
}

TEST_F(Fighter05Fx, RiderFollowsWhileCue36WaitsForTheOwnerAndPlaysOut)
{
    k.g.write8(owner + FX_CUE17, 36);
    const guest_addr f = follower(1, 1);
    k.run_frame();
    EXPECT_EQ(guest_ld8(f + FX_LAYER), 12u);
    EXPECT_EQ(k.anim->starts.at(0).sub, 10u) << "strength 1 + 9";
    EXPECT_EQ(guest_ldf32(f + FX_X), 105.0f);
    k.g.writef32(owner + FX_X, 120.0f);
    k.run_frame();
    EXPECT_EQ(guest_ldf32(f + FX_X), 125.0f);
    EXPECT_EQ(guest_ld8(f + FX_SUBSTATE), 0u);
    k.g.write8(owner + F05_OWNER_FLAG, 1);
    k.run_frame();
    EXPECT_EQ(guest_ld8(f + FX_SUBSTATE), 1u);
    EXPECT_EQ(k.anim->starts.back().sub, 11u);
    const int frames = k.run_until([&] { return guest_ld8(f + FX_STATE) == 2; }, 10);
    EXPECT_LT(frames, 10);
    // Another rider ends at once when the cue leaves 36.
    const guest_addr g = follower(1, 0);
    k.run_frame();
    k.g.write8(owner + FX_CUE17, 35);
    k.run_frame();
    EXPECT_EQ(guest_ld8(g + FX_STATE), 2u);
    EXPECT_EQ(guest_ld8(g + FX_ACTIVE), 0u);
}

TEST_F(Fighter05Fx, MarkerPairSitsAtTheTargetByTheFightersFacingAndPlaysOut)
{
    const guest_addr target = k.owner(1);
    k.set_pos(target, 400.0f, 7.0f);
    k.g.write16(target + FX_FACING, 1);
    k.g.write32(owner + F05_OWNER_TARGET, target);
    struct Case {
        uint16_t facing;
        uint8_t state;
        float x;
        bool ends;
    };
    for (const Case c : {Case{0, 21, 370.0f, true}, Case{1, 21, 430.0f, true}, Case{1, 22, 430.0f, false}}) {
        k.reset_pool();
        k.set_pos(target, 400.0f, 7.0f);
        k.g.write16(owner + FX_FACING, c.facing);
        k.g.write8(owner + F05_OWNER_STATE, c.state);
        k.g.call_cdecl(gfn::fighter05_fxa_spawn_3, {owner});
        const std::vector<guest_addr> pair = k.list(3);
        ASSERT_EQ(pair.size(), 2u);
        k.run_frame();
        for (guest_addr o : pair) {
            EXPECT_EQ(guest_ldf32(o + FX_X), c.x);
            EXPECT_EQ(guest_ldf32(o + FX_Y), 7.0f);
            EXPECT_EQ(guest_ld16(o + FX_FACING), c.facing);
            EXPECT_EQ(guest_ld8(o + FX_LAYER), guest_ld8(o + FX_SELECT) ? 12u : 11u);
        }
        k.g.writef32(target + FX_X, 0.0f); // placed once: the target moving changes nothing
        for (int f = 0; f < 4; f++) {
            for (guest_addr o : pair)
                k.g.write8(o + FX_CUE0, 1);
            k.run_frame();
        }
        for (guest_addr o : pair) {
            EXPECT_EQ(guest_ldf32(o + FX_X), c.x);
            EXPECT_EQ(guest_ld8(o + FX_STATE), c.ends ? 2u : 1u);
            EXPECT_EQ(guest_ld8(o + FX_ACTIVE), c.ends ? 0u : 1u);
        }
    }
    std::vector<uint8_t> subs;
    for (size_t i = 0; i < 2; i++)
        subs.push_back(k.anim->starts[i].sub);
    EXPECT_EQ(subs, (std::vector<uint8_t>{18, 16}));
}

} // namespace
