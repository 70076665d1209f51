// Fighter 4's companions, idle and stance groups: each group run frame by
// frame through the companion frame on synthetic tables.
#include <gtest/gtest.h>

#include "tests/kit/title/effect_kit.h"
#include "title/effects/fighter04_fxa.h"

namespace {

enum : uint8_t {
    MODE_SPARKS = 1,
    MODE_PATH = 2,
    MODE_STANCE = 3,
    MODE_INTRO = 5,
    MODE_POSE = 6,
};
constexpr guest_addr KEYS = 0x2F2000;

struct Fighter04Idle : ::testing::Test {
    EffectKit k;
    guest_addr owner = 0;
    std::vector<guest_addr> objs; // by index

    Fighter04Idle()
    {
        owner = k.owner();
        k.set_pos(owner, 100.0f, 10.0f);
        k.g.write8(owner + FX_ACTIVE, 1);
        k.g.write8(owner + FX_FLAG, 1);
        k.g.write16(owner + FX_FACING, 1);
        k.g.write_table32(F04FX2_STATES, {gfn::fighter04_fxa_2_init.addr, gfn::fighter04_fxa_2_mode_dispatch.addr});
        const guest_addr pick = gfn::fighter04_fxa_2_mode_pick.addr;
        k.g.write_table32(F04FX2_MODES, {pick, gfn::fighter04_fxa_2_sparks_a_dispatch.addr,
                                         gfn::fighter04_fxa_2_path_dispatch.addr, gfn::fighter04_fxa_2_stance_dispatch.addr,
                                         pick, gfn::fighter04_fxa_2_intro_dispatch.addr,
                                         gfn::fighter04_fxa_2_pose_dispatch.addr});
        k.g.write_table32(F04FX2_SPARKS_A_TABLE, {gfn::fighter04_fxa_2_sparks_a_init.addr, gfn::fighter04_fxa_2_sparks_a_run.addr});
        k.g.write_table32(F04FX2_PATH_TABLE, {gfn::fighter04_fxa_2_path_init.addr, gfn::fighter04_fxa_2_path_run.addr});
        k.g.write_table32(F04FX2_STANCE_TABLE, {gfn::fighter04_fxa_2_stance_init.addr, gfn::fighter04_fxa_2_stance_run.addr});
        k.g.write_table32(F04FX2_INTRO_TABLE, {gfn::fighter04_fxa_2_intro_init.addr, gfn::fighter04_fxa_2_intro_phase_dispatch.addr});
        k.g.write_table32(F04FX2_INTRO_PHASES, {gfn::fighter04_fxa_2_intro_wait_launch.addr, gfn::fighter04_fxa_2_intro_fly.addr,
                                                gfn::fighter04_fxa_2_intro_linger.addr});
        k.g.write_table32(F04FX2_POSE_TABLE, {gfn::fighter04_fxa_2_pose_init.addr, gfn::fighter04_fxa_2_pose_run.addr});
        for (guest_addr f : {F04FX2_SCALE_X, F04FX2_SCALE_Y, F04FX2_SPEED_X, F04FX2_SPEED_Y})
            k.g.writef32(f, 1.0f / 256.0f);
        k.fakes.add(TITLE_SERVICE(rng_rand_int, CDECL, 0));
        k.g.call_cdecl(gfn::fighter04_fxa_spawn_5, {owner});
        std::vector<guest_addr> l = k.list(FX_LIST_RUNNING);
        objs.assign(l.rbegin(), l.rend());
    }

    // Mode m for owner state s, the companions moved into it.
    void enter(uint8_t mode, uint8_t owner_state = 0)
    {
        k.g.write8(F04FX2_STATE_MODES + owner_state, mode);
        k.g.write8(owner + F04_OWNER_STATE, owner_state);
        for (guest_addr o : objs)
            k.g.write8(o + F04FX2_WANTED_MODE, mode);
        k.run_frame(); // set-up (first time) or the change
        if (guest_ld8(objs[0] + F04FX2_MODE) != mode)
            k.run_frame();
    }
    std::vector<uint8_t> shown()
    {
        std::vector<uint8_t> v;
        for (guest_addr o : objs)
            v.push_back(guest_ld8(o + FX_ACTIVE));
        return v;
    }
};

TEST_F(Fighter04Idle, SparksWaitRiseAndRespawnOnlyForTheFirstFour)
{
    // Resets draw: anim, x, priority, rise, life, delay.
    k.g.write_bytes(F04FX2_RISE_SPEEDS, {0, 2, 0, 2, 0, 2, 0, 2}); // 0x200 -> 2 units
    for (uint32_t i = 0; i < 16; i++)
        k.g.write16(F04FX2_LIVES_A + 2 * i, (uint16_t)(i + 1));
    std::vector<uint32_t> draws;
    for (int i = 0; i < 4; i++)
        draws.insert(draws.end(), {0, 0x2000, 0, 0, 2, 0}); // life 3, delay 7
    k.fakes.script("rng_rand_int", draws);
    enter(MODE_SPARKS);
    k.run_frame(); // sub-state 0: the four resets
    EXPECT_EQ(k.fakes.count("rng_rand_int"), 24u);
    const guest_addr s = objs[0];
    EXPECT_EQ(guest_ld16(s + FX_TIMER), 7u);
    EXPECT_EQ(guest_ld16(s + FX_TIMER2), 3u);
    std::vector<int> frames_shown;
    float y_before = guest_ldf32(s + FX_Y);
    for (int f = 1; f <= 10; f++) {
        k.run_frame();
        if (guest_ld8(s + FX_ACTIVE)) {
            frames_shown.push_back(f);
            EXPECT_EQ(guest_ldf32(s + FX_X), 100.0f) << "owner x + offset 0";
            EXPECT_EQ(guest_ldf32(s + FX_Y), y_before + 2.0f);
        }
        y_before = guest_ldf32(s + FX_Y);
        for (size_t i = 4; i < 8; i++)
            EXPECT_EQ(guest_ld8(objs[i] + FX_ACTIVE), 0u);
    }
    // Seven frames of delay, two shown, the third takes the life's end.
    EXPECT_EQ(frames_shown, (std::vector<int>{8, 9}));
    EXPECT_EQ(guest_ld16(s + FX_TIMER2), 1u) << "reset: the draws now 0, life entry 0";
    EXPECT_EQ(guest_ld16(s + FX_TIMER), 7u);
    // A life of 1 resets in the first frame after the delay: never shown.
    k.fakes.script("rng_rand_int", {0, 0x2000, 0, 0, 0, 0});
    for (guest_addr o : objs)
        k.g.write16(o + FX_TIMER2, 1), k.g.write16(o + FX_TIMER, 0);
    k.run_frame();
    EXPECT_EQ(shown(), std::vector<uint8_t>(8, 0));
}

TEST_F(Fighter04Idle, PathWalksKeyframesAndFlipsOnlyOnFlatOnes)
{
    // Keyframes (4, 0), (4, 2), (4, 0), (4, 2) with priorities 7-10; step 1, mask 3.
    k.g.write_bytes(KEYS, {4, 0, 0, 0, 7, 0, 0, 0, 4, 0, 2, 0, 8, 0, 0, 0, 4, 0, 0, 0, 9, 0, 0, 0, 4, 0, 2, 0, 10, 0, 0, 0});
    for (uint32_t i = 0; i < 4; i++) {
        const guest_addr e = F04FX2_PATHS + 16 * i;
        k.g.write_bytes(e, {1, 0, 3, 0, 0, 0, 0, 0});
        k.g.write32(e + 8, KEYS);
        k.g.write16(e + 12, 1);
        k.g.write16(e + 14, 3);
    }
    k.g.writef32(owner + FXO_FLOOR, 0.0f);
    k.g.writef32(F04FX2_FLOOR_HIGH, 50.0f);
    k.g.writef32(F04FX2_FLOOR_LOW, 20.0f);
    enter(MODE_PATH);
    k.run_frame(); // path init: base (1, 3) for facing 1
    EXPECT_EQ(guest_ldf32(objs[0] + F04FX2_BASE_X), 1.0f);
    EXPECT_EQ(guest_ldf32(objs[0] + FX_Y), 13.0f);
    struct Frame {
        float owner_y;
        float y0, y2;
        uint8_t flip;
        uint8_t priority;
    };
    // The flag follows the y the object had before the frame, on flat
    // keyframes only.
    const Frame frames[] = {
        {60.0f, 63.0f, 60.0f, 0, 7},    // flat, 13 below the low margin
        {60.0f, 65.0f, 62.0f, 0, 8},
        {60.0f, 63.0f, 60.0f, 0xFF, 9}, // flat, 65 above the high margin
        {60.0f, 61.0f, 58.0f, 0xFF, 10},
        {10.0f, 13.0f, 10.0f, 0xFF, 7}, // flat, 61: between the margins, kept
        {10.0f, 11.0f, 8.0f, 0xFF, 8},
        {10.0f, 13.0f, 10.0f, 0, 9},    // flat, 11 below the low margin
        {10.0f, 15.0f, 12.0f, 0, 10},
    };
    for (const Frame& f : frames) {
        k.g.writef32(owner + FX_Y, f.owner_y);
        k.run_frame();
        EXPECT_EQ(guest_ldf32(objs[0] + FX_X), 105.0f);
        EXPECT_EQ(guest_ldf32(objs[0] + FX_Y), f.y0);
        EXPECT_EQ(guest_ldf32(objs[2] + FX_Y), f.y2) << "objects 2 and 3 leave out the base y";
        EXPECT_EQ(guest_ld8(objs[0] + F04FX2_FLIP), f.flip);
        EXPECT_EQ(guest_ld8(objs[0] + FX_PRIORITY), f.priority);
        EXPECT_EQ(shown(), (std::vector<uint8_t>{1, 1, 1, 1, 0, 0, 0, 0}));
    }
    // The mode changes while the owner stands in state 0: the stance group.
    k.g.write8(F04FX2_STATE_MODES, MODE_INTRO);
    k.g.write8(owner + FX_CUE17, 1);
    k.run_frame();
    EXPECT_EQ(guest_ld8(objs[0] + F04FX2_WANTED_MODE), MODE_STANCE);
    EXPECT_EQ(guest_ld8(objs[0] + FX_SUBSTATE), 1u) << "the stance set-up ran";
}

TEST_F(Fighter04Idle, StanceShowsAtItsOffsetsAndHandsBackToSparks)
{
    k.g.write_bytes(F04FX2_STANCE_OFFSETS, {0, 2, 0, 1, 0, 0xFE, 0, 1, 0, 4, 0, 0, 0, 4, 0, 0});
    k.g.write8(owner + FX_CUE17, 1);
    enter(MODE_STANCE);
    k.run_frame(); // init and run in one frame
    EXPECT_EQ(guest_ldf32(objs[0] + FX_X), 98.0f) << "facing 1 subtracts";
    EXPECT_EQ(guest_ldf32(objs[0] + FX_Y), 11.0f);
    EXPECT_EQ(guest_ldf32(objs[1] + FX_X), 102.0f);
    EXPECT_EQ(shown(), (std::vector<uint8_t>{1, 1, 1, 1, 0, 0, 0, 0}));
    k.fakes.script("rng_rand_int", {0});
    const size_t draws = k.fakes.count("rng_rand_int");
    k.g.write8(owner + FX_CUE17, 0);
    k.run_frame();
    for (guest_addr o : objs)
        EXPECT_EQ(guest_ld8(o + F04FX2_WANTED_MODE), MODE_SPARKS);
    EXPECT_EQ(k.fakes.count("rng_rand_int") - draws, 48u) << "all eight reset";
}

TEST_F(Fighter04Idle, IntroBurstsOutOnTheCueFliesThirtyOneFramesAndLingers)
{
    for (uint32_t i = 0; i < 8; i++) {
        k.g.write16(F04FX2_INTRO_OFFSETS + 6 * i, 0x100); // 1 unit
        const guest_addr e = F04FX2_INTRO_SPEEDS + 24 * i;
        k.g.write_table32(e, {0x200, 0x100, 0x100, 0x10, 0, 0}); // base 2, 1; extra 1 slowing 1/16
    }
    k.set_anim_word(owner, 0x1200);
    enter(MODE_INTRO);
    k.run_frame(); // init
    EXPECT_EQ(guest_ldf32(objs[7] + FX_X), 101.0f);
    EXPECT_EQ((int8_t)guest_ld8(objs[7] + FX_PRIORITY), 48);
    k.run_frame(); // waits for the cue, shown
    EXPECT_EQ(shown(), std::vector<uint8_t>(8, 1));
    k.g.write8(owner + FX_CUE_TAG, 1);
    const int frames = k.run_until([&] { return guest_ld8(objs[0] + FX_PHASE) == 2; }, 40);
    EXPECT_EQ(frames, 31);
    // 31 flight steps: x moved 31 x 2 plus the slowing extra sum.
    double x = 100.0, extra = 1.0;
    for (int f = 0; f < 31; f++) {
        extra -= 1.0 / 16.0;
        x += 2.0 + extra;
    }
    EXPECT_NEAR(guest_ldf32(objs[0] + FX_X), x, 1e-3);
    k.g.write8(owner + FX_CUE_TAG, 0);
    k.run_frame();
    EXPECT_EQ(shown(), std::vector<uint8_t>(8, 0)) << "phase 2 hides without the cue";
    k.g.write8(owner + FX_CUE_TAG, 1);
    k.run_frame();
    EXPECT_EQ(shown(), std::vector<uint8_t>(8, 1));
    k.fakes.script("rng_rand_int", {1});
    k.set_anim_word(owner, 0x1300);
    k.run_frame();
    EXPECT_EQ(guest_ld8(objs[0] + F04FX2_WANTED_MODE), MODE_SPARKS);
    EXPECT_EQ(guest_ld8(objs[0] + FX_PHASE), 0u);
    EXPECT_EQ(k.anim->starts.back().sub, 5u);
}

TEST_F(Fighter04Idle, PosePlacesByTheOwnersCue)
{
    // Cue 1, object 0: offset (2, -1) << 8, flip -1, priority 9.
    k.g.write_bytes(F04FX2_POSES + 6 * 4, {2, 0, 0xFF, 0xFF, 0xFF, 9});
    enter(MODE_POSE);
    k.run_frame(); // init
    k.g.write8(owner + FX_CUE_TAG, 1);
    struct Case {
        uint16_t facing;
        float x;
        uint16_t obj_facing;
    };
    for (const Case c : {Case{1, 102.0f, 0xFFFE}, Case{0, 98.0f, 0xFFFF}}) {
        k.g.write16(owner + FX_FACING, c.facing);
        k.run_frame();
        EXPECT_EQ(guest_ldf32(objs[0] + FX_X), c.x);
        EXPECT_EQ(guest_ldf32(objs[0] + FX_Y), 9.0f);
        EXPECT_EQ(guest_ld16(objs[0] + FX_FACING), c.obj_facing);
        EXPECT_EQ(guest_ld8(objs[0] + FX_PRIORITY), 9u);
    }
}

} // namespace
