// Fighter 9's screen pin and drifting sparks through the effect kit.
#include <gtest/gtest.h>

#include "tests/kit/title/effect_kit.h"
#include "title/effects/effect_frame.h"
#include "title/effects/entries/visual_01_12.h"

namespace {

constexpr guest_addr PIN_STATES = 0x2F02D4;
constexpr guest_addr SPARK_STATES = 0x2F02E4;
constexpr guest_addr POINTS = 0x2CFDD8;
constexpr guest_addr SPARK_SCALE = 0x2C7BC4;
constexpr guest_addr CAMERA_X = 0x5C9E4C;

struct Fighter09Fx : ::testing::Test {
    EffectKit k;
    guest_addr owner = k.owner();
    ServiceFake& rng = k.fakes.add(TITLE_SERVICE(rng_rand_int, CDECL, 0));

    Fighter09Fx()
    {
        const guest_addr idle = k.code_fake(1).addr;
        k.g.write_table32(PIN_STATES, {gfn::fighter09_fxa_0_start.addr, gfn::fighter09_fxa_0_run.addr,
                                       gfn::fighter09_fxa_0_finish.addr, idle});
        k.g.write_table32(SPARK_STATES, {gfn::fighter09_fxa_1_start.addr, gfn::fighter09_fxa_1_run.addr, idle, idle});
        k.g.write_tablef32(POINTS + 12 * 2, {30.0f, 70.0f});
        k.g.writef32(CAMERA_X, 500.0f);
        k.g.writef32(FX_STEP_X, 2.0f);
        k.g.writef32(FX_STEP_Y, 0.5f);
        k.g.writef32(SPARK_SCALE, 0.25f);
        k.g.write8(owner + FX_LAYER, 6);
    }
    guest_addr pin(uint8_t variant, uint8_t row)
    {
        const guest_addr obj = k.g.call_cdecl(gfn::fighter09_fxa_spawn_1, {owner, variant});
        if (obj != 0)
            k.g.write8(obj + FX_STRENGTH, row); // the move's row, before the first frame
        return obj;
    }
};

TEST_F(Fighter09Fx, SpawnersWriteTheirFieldsOrNothing)
{
    struct Case {
        GuestEntry spawner;
        guest_addr routine;
        uint16_t id;
    };
    const Case cases[] = {{gfn::fighter09_fxa_spawn_1, gfn::fighter09_fxa_0_dispatch.addr, 0x800},
                          {gfn::fighter09_fxa_spawn_2, gfn::fighter09_fxa_1_dispatch.addr, 0x801}};
    for (const Case& c : cases) {
        const guest_addr obj = k.g.call_cdecl(c.spawner, {owner, 0xFF});
        ASSERT_NE(obj, 0u) << c.id;
        EXPECT_EQ(k.list(3).front(), obj) << "at the head of list 3";
        EXPECT_EQ(guest_ld32(obj + FX_ROUTINE), c.routine);
        EXPECT_EQ(guest_ld32(obj + FX_OWNER), owner);
        EXPECT_EQ(guest_ld16(obj + FX_ID), c.id);
        EXPECT_EQ(guest_ld8(obj + FX_VARIANT), 0xFFu);
    }
    k.leave_free(0);
    const auto before = k.list(3);
    for (const Case& c : cases)
        EXPECT_EQ(k.g.call_cdecl(c.spawner, {owner, 0}), 0u);
    EXPECT_EQ(k.list(3), before);
}

TEST_F(Fighter09Fx, PinCarriesTheFighterWithTheCameraUntilItsFrameReleasesHim)
{
    // Frame 4's record carries the release mark (the cell stands for it).
    k.set_anim({{1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0}, {5, 1, 0}, {6, 1, 0x80}});
    k.g.write16(owner + FX_FACING, 1);
    k.g.write8(owner + FX_STRENGTH, 9);
    k.g.write_tablef32(owner + FX_VEL_X, {1.0f, 2.0f});
    k.g.write_tablef32(owner + FX_ACC_X, {3.0f, 4.0f});
    const guest_addr obj = pin(0, 2);
    std::vector<float> owner_x;
    int frames = 0;
    while (guest_ld8(obj + FX_STATE) < 3 && frames < 20) {
        k.g.writef32(CAMERA_X, 500.0f + 10.0f * frames); // the camera scrolls
        k.run_frame();
        frames++;
        owner_x.push_back(guest_ldf32(owner + FX_X));
        if (frames == 1) {
            EXPECT_EQ(guest_ld8(obj + FX_STRENGTH), 2u) << "keeps its own row";
            EXPECT_EQ(guest_ld8(obj + FX_LAYER), 7u);
            EXPECT_EQ(guest_ldf32(owner + FX_Y), 70.0f);
            ASSERT_EQ(k.anim->starts.size(), 1u);
            EXPECT_TRUE(k.anim->starts[0].fighter);
            EXPECT_EQ(k.anim->starts[0].anim, 21u);
            EXPECT_EQ(k.anim->starts[0].sub, 45u);
        }
        // The release mark in the frame record the last step showed.
        k.g.write8(obj + FX_CUE_TAG, guest_ld32(obj + DS_CELL) == 4 ? 1 : 0);
        if (frames == 3) {
            // Released at the next frame: the pin turns round first to show
            // that the fighter takes the pin's facing.
            k.g.write16(obj + FX_FACING, 0x0100);
        }
    }
    // Frames 1-3 step to cells 2-4 (4 marked), frame 4 steps to 5 and
    // releases, frame 5 plays out to cell 6, the end; the fighter stays put.
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(owner_x, (std::vector<float>{530.0f, 540.0f, 550.0f, 560.0f, 560.0f}));
    EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 0u);
    EXPECT_EQ(guest_ld8(owner + 0x2C5), 1u);
    EXPECT_EQ(guest_ld16(owner + FX_FACING), 0x0100u);
    EXPECT_EQ(guest_ld8(owner + 0x1E6), 0u) << "the facing word's low byte";
    for (guest_addr f : {FX_VEL_X, FX_VEL_Y, FX_ACC_X, FX_ACC_Y})
        EXPECT_EQ(guest_ld32(owner + f), 0u) << f;
}

TEST_F(Fighter09Fx, BoundPinEndsInItsFirstCallWithoutTheFightersSuperState)
{
    struct Case {
        const char* name;
        uint8_t state, mode;
        bool lives;
    };
    const Case cases[] = {
        {"state 29", 29, 0, true},
        {"other state", 28, 0, false},
        {"state 29, mode set", 29, 1, false},
    };
    for (const Case& c : cases) {
        k.reset_pool();
        k.set_pos(owner, 1.0f, 2.0f);
        k.g.write8(owner + 0x1E4, c.state);
        k.g.write8(owner + 0x05, c.mode);
        const guest_addr obj = pin(1, 2);
        k.run_frame();
        EXPECT_EQ(guest_ld8(obj + FX_STATE), c.lives ? 1u : 3u) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), c.lives ? 1u : 0u) << c.name;
        EXPECT_EQ(guest_ldf32(owner + FX_X), c.lives ? 530.0f : 1.0f) << c.name;
    }
}

TEST_F(Fighter09Fx, SparksDriftInAStraightLineUntilTheirAnimationEnds)
{
    k.set_anim({{1, 1, 0}, {2, 1, 0}, {3, 1, 0x80}});
    k.set_pos(owner, 100.0f, 50.0f, 4.0f);
    k.g.write_tablef32(owner + FX_VEL_X, {8.0f, -4.0f});
    k.g.write8(owner + FX_COLOUR, 3);
    struct Case {
        const char* name;
        uint8_t variant;
        std::vector<uint32_t> draws;
        uint32_t counter;
        float x0, y0, vx, vy; // after the start, before its first move
        uint8_t layer, sub;
    };
    const Case cases[] = {
        // y + ((r & 31) - 16) steps of 0.5.
        {"trail, low jitter", 0, {0x20}, 1, 100.0f, 50.0f - 8.0f, 2.0f, -1.0f, 6, 0},
        {"trail, high jitter", 0, {0x1F}, 2, 100.0f, 50.0f + 7.5f, 2.0f, -1.0f, 6, 1},
        // y + ((r & 63) + 24) steps, x + (r2 & 31) x steps of 2.
        {"thrown", 0xFF, {0x3F, 0x1F}, 1, 100.0f + 62.0f, 50.0f + 43.5f, -8.0f, 4.0f, 0, 0},
        {"thrown, least", 0xFF, {0x40, 0x20}, 2, 100.0f, 50.0f + 12.0f, -8.0f, 4.0f, 0, 1},
    };
    for (const Case& c : cases) {
        k.reset_pool();
        k.anim->starts.clear();
        k.fakes.script("rng_rand_int", c.draws);
        k.set_frame_counter(c.counter);
        const guest_addr obj = k.g.call_cdecl(gfn::fighter09_fxa_spawn_2, {owner, c.variant});
        std::vector<float> xs, ys;
        int frames = 0;
        while (guest_ld8(obj + FX_STATE) < 3 && frames < 10) {
            k.run_frame();
            frames++;
            xs.push_back(guest_ldf32(obj + FX_X));
            ys.push_back(guest_ldf32(obj + FX_Y));
        }
        EXPECT_EQ(frames, 2) << c.name << ": the first frame moves and steps once";
        EXPECT_EQ(xs, (std::vector<float>{c.x0 + c.vx, c.x0 + 2 * c.vx})) << c.name;
        EXPECT_EQ(ys, (std::vector<float>{c.y0 + c.vy, c.y0 + 2 * c.vy})) << c.name;
        EXPECT_EQ(guest_ldf32(obj + FX_Z), 4.0f) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_LAYER), c.layer) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_COLOUR), 3u) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 0u) << c.name;
        ASSERT_EQ(k.anim->starts.size(), 1u) << c.name;
        EXPECT_EQ(k.anim->starts[0].sub, c.sub) << c.name;
    }
}

} // namespace
