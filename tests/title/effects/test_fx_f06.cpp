// Fighter 6's pose object with its shards, and its timed after-image.
#include <gtest/gtest.h>

#include "tests/kit/title/effect_kit.h"
#include "title/core/entries/platform.h"
#include "title/effects/fighter06_fxa.h"
#include "title/sound/entries/sound.h"

namespace {

struct Fighter06Fx : ::testing::Test {
    EffectKit k;
    guest_addr owner = 0;
    std::vector<FakeCall> sounds;
    std::map<guest_addr, int> screen_frames; // frames an object stays on screen

    Fighter06Fx()
    {
        owner = k.owner();
        k.set_pos(owner, 100.0f, 40.0f);
        k.fill_display(owner, 0x100);
        k.g.write_table32(F06FX1_STATES, {gfn::fighter06_fxa_1_start.addr, gfn::fighter06_fxa_1_frame_dispatch.addr});
        k.g.write_table32(F06FX1_INITS, {gfn::fighter06_fxa_1_init_burst.addr, gfn::fighter06_fxa_1_init_shard_a.addr,
                                         gfn::fighter06_fxa_1_init_shard_b.addr, gfn::fighter06_fxa_1_init_shard_c.addr});
        k.g.write_table32(F06FX1_FRAMES, {gfn::fighter06_fxa_1_burst.addr, gfn::fighter06_fxa_1_fly.addr,
                                          gfn::fighter06_fxa_1_fly.addr, gfn::fighter06_fxa_1_fly.addr});
        k.g.write_tablef32(F06FX1_SHARDS_B, {5.0f, 2.0f});
        k.g.write_tablef32(F06FX1_SHARDS_C, {7.0f, 3.0f, 4.0f, 8.0f, 6.0f, 1.0f, 9.0f, 2.0f, 1.5f});
        k.g.writef32(F06FX1_A_OFFSET_0, -10.0f);
        k.g.writef32(F06FX1_A_OFFSET_1, 11.0f);
        k.g.writef32(F06FX1_A_SPEED_0, -3.0f);
        k.g.writef32(F06FX1_A_SPEED_1, 3.5f);
        k.g.write_table32(F06FX2_STATES, {gfn::fighter06_fxa_2_init.addr, gfn::fighter06_fxa_2_linger.addr});
        k.g.fake(gfn::sound_character_play, GUEST_CONV_CDECL, 2).body = [this] {
            sounds.push_back({{guest_arg32(0), guest_arg32(1)}, 0, 0});
        };
        k.g.fake(gfn::object_screen_pos, GUEST_CONV_CDECL, 1).body = [this] {
            guest_cpu()->eax = --screen_frames[guest_arg32(0)] > 0 ? 1 : 0;
        };
        k.set_anim({{1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0}, {5, 1, 0x80}});
    }
};

TEST_F(Fighter06Fx, PoseThrowsTenShardsAndASoundOnEachTaggedFrameThenFrees)
{
    const guest_addr pose = k.g.call_cdecl(gfn::fighter06_fxa_spawn_1, {owner});
    ASSERT_NE(pose, 0u);
    EXPECT_EQ(guest_ld16(pose + FX_ID), 0x501u);
    k.run_frame();
    EXPECT_EQ(guest_ld32(pose + FX_DISPLAY), 0x100u);
    EXPECT_EQ(guest_ldf32(pose + FX_X), 100.0f);
    EXPECT_EQ(k.anim->starts.at(0).sub, 12u);
    k.g.write8(pose + FX_CUE_TAG, 1);
    k.run_frame();
    std::vector<guest_addr> shards = k.list(3);
    ASSERT_EQ(shards.size(), 11u);
    shards.pop_back(); // the pose object
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].args, (std::vector<uint32_t>{pose, 32}));
    EXPECT_EQ(guest_ld8(pose + FX_CUE_TAG), 0u);
    const uint8_t rows[10][3] = {{3, 2, 1}, {3, 2, 0}, {3, 1, 1}, {3, 1, 0}, {3, 0, 1},
                                 {3, 0, 0}, {2, 0, 1}, {2, 0, 0}, {1, 1, 1}, {1, 0, 0}};
    for (size_t i = 0; i < 10; i++) {
        EXPECT_EQ(guest_ld8(shards[i] + FX_VARIANT), rows[i][0]) << i;
        EXPECT_EQ(guest_ld8(shards[i] + FX_SELECT), rows[i][1]) << i;
        EXPECT_EQ(guest_ld8(shards[i] + FX_SELECT2), rows[i][2]) << i;
        EXPECT_EQ(guest_ld32(shards[i] + FX_PARENT), pose);
        EXPECT_EQ(guest_ld32(shards[i] + FX_OWNER), owner);
    }
    // A second tagged frame throws another ten, with the pool nearly full only some.
    k.leave_free(4);
    k.g.write8(pose + FX_CUE_TAG, 1);
    k.run_frame();
    EXPECT_EQ(k.list(3).size(), 15u);
    EXPECT_EQ(sounds.size(), 2u);
    const int frames = k.run_until([&] { return guest_ld8(pose + FX_STATE) == 3; }, 10);
    EXPECT_LT(frames, 10);
    EXPECT_TRUE(k.is_free(pose));
}

TEST_F(Fighter06Fx, ShardsStartByTheirSignRulesAndFlyFlatUntilOffScreen)
{
    const guest_addr parent = k.g.call_cdecl(gfn::fighter06_fxa_spawn_1, {owner});
    k.set_pos(parent, 200.0f, 50.0f);
    k.g.write32(parent + FX_DISPLAY, 0x777);
    struct Case {
        uint8_t variant, row, side;
        float x, y, vx;
        uint8_t sub;
    };
    const Case cases[] = {
        {1, 0, 0, 190.0f, 50.0f, -3.0f, 13}, {1, 0, 1, 211.0f, 50.0f, 3.5f, 13},
        {2, 0, 0, 195.0f, 50.0f, -2.0f, 14}, {2, 0, 1, 205.0f, 50.0f, 2.0f, 14},
        {3, 1, 0, 208.0f, 56.0f, -1.0f, 15}, {3, 1, 1, 192.0f, 56.0f, 1.0f, 15},
    };
    for (const Case& c : cases) {
        const guest_addr s = k.g.call_cdecl(gfn::fighter06_fxa_spawn_1, {owner});
        k.g.write32(s + FX_PARENT, parent);
        k.g.write8(s + FX_VARIANT, c.variant);
        k.g.write8(s + FX_SELECT, c.row);
        k.g.write8(s + FX_SELECT2, c.side);
        screen_frames[s] = 3;
        k.g.call_cdecl(gfn::fighter06_fxa_1_dispatch, {s});
        EXPECT_EQ(guest_ld32(s + FX_DISPLAY), 0x777u) << "the parent's look";
        EXPECT_EQ(guest_ld16(s + FX_FACING), c.side);
        EXPECT_EQ(guest_ld8(s + FX_LAYER), 12u);
        EXPECT_EQ(guest_ld32(s + FX_EXTENT_V), 0x30301010u);
        EXPECT_EQ(guest_ldf32(s + FX_X), c.x) << (int)c.variant << "/" << (int)c.side;
        EXPECT_EQ(guest_ldf32(s + FX_Y), c.y) << (int)c.variant << "/" << (int)c.side;
        EXPECT_EQ(guest_ldf32(s + FX_VEL_X), c.vx) << (int)c.variant << "/" << (int)c.side;
        EXPECT_EQ(k.anim->starts.back().sub, c.sub);
        k.g.writef32(s + FX_VEL_Y, 9.0f); // never applied
        for (int f = 1; f <= 2; f++) {
            k.g.call_cdecl(gfn::fighter06_fxa_1_dispatch, {s});
            EXPECT_EQ(guest_ldf32(s + FX_X), c.x + f * c.vx);
            EXPECT_EQ(guest_ldf32(s + FX_Y), c.y);
        }
        k.g.call_cdecl(gfn::fighter06_fxa_1_dispatch, {s});
        EXPECT_EQ(guest_ld8(s + FX_STATE), 3u);
        EXPECT_TRUE(k.is_free(s));
    }
}

TEST_F(Fighter06Fx, AfterImageBlinksForItsDurationAndEndsEarlyWhenTheOwnerIsStruck)
{
    struct Case {
        uint8_t blink;
        uint16_t duration;
        std::vector<uint8_t> shown; // after each frame until freed
    };
    const Case cases[] = {
        {1, 12, {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}},
        {0, 4, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        k.reset_pool();
        k.set_frame_counter(1);
        const guest_addr a = k.g.call_cdecl(gfn::fighter06_fxa_spawn_3, {owner, c.blink, c.duration});
        ASSERT_NE(a, 0u);
        EXPECT_EQ(guest_ld16(a + FX_TIMER), c.duration);
        std::vector<uint8_t> shown;
        for (int f = 0; f < 20 && !k.is_free(a); f++) {
            k.run_frame();
            if (!k.is_free(a))
                shown.push_back(guest_ld8(a + FX_ACTIVE));
            k.set_frame_counter(k.frame() + 1);
        }
        EXPECT_EQ(shown, c.shown) << (int)c.duration;
        EXPECT_EQ(guest_ld8(a + FX_STATE), 3u);
        EXPECT_EQ(guest_ldf32(a + FX_X), 100.0f);
    }
    // Duration 0 wraps; a paused owner stops the count and the blinking;
    // a struck owner ends it.
    k.reset_pool();
    k.set_frame_counter(2);
    const guest_addr a = k.g.call_cdecl(gfn::fighter06_fxa_spawn_3, {owner, 1, 0});
    k.run_frame();
    EXPECT_EQ(guest_ld16(a + FX_TIMER), 65535u);
    EXPECT_EQ(guest_ld8(a + FX_ACTIVE), 0u);
    k.g.write8(owner + F06_OWNER_PAUSE, 1);
    k.run_frame();
    EXPECT_EQ(guest_ld16(a + FX_TIMER), 65535u);
    EXPECT_EQ(guest_ld8(a + FX_ACTIVE), 1u);
    k.g.write8(owner + FX_LIST, 1); // the owner byte +0x03 set: pause and strike ignored
    k.g.write8(owner + F06_OWNER_STRUCK, 1);
    k.run_frame();
    EXPECT_EQ(guest_ld16(a + FX_TIMER), 65534u);
    k.g.write8(owner + FX_LIST, 0);
    k.run_frame();
    EXPECT_TRUE(k.is_free(a));
    EXPECT_EQ(guest_ld8(a + FX_STATE), 3u);
}

} // namespace
