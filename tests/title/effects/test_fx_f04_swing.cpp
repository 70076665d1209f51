// Fighter 4's companions thrown and swung: volley and charge groups.
#include <cmath>

#include <gtest/gtest.h>

#include "tests/kit/title/effect_kit.h"
#include "title/effects/fighter04_fxa.h"

namespace {

enum : uint8_t {
    MODE_VOLLEY = 8,
    MODE_CHARGE = 12,
};

struct Fighter04Swing : ::testing::Test {
    EffectKit k;
    guest_addr owner = 0;
    std::vector<guest_addr> objs; // by index
    std::vector<FakeCall> tints;

    Fighter04Swing()
    {
        owner = k.owner();
        k.set_pos(owner, 100.0f, 10.0f);
        k.g.write8(owner + FX_ACTIVE, 1);
        k.g.write8(owner + FX_FLAG, 1);
        k.g.write16(owner + FX_FACING, 1);
        k.g.write8(owner + FX_COLOUR, 1);
        k.g.write_table32(F04FX2_STATES, {gfn::fighter04_fxa_2_init.addr, gfn::fighter04_fxa_2_mode_dispatch.addr});
        for (uint32_t m = 0; m < 14; m++)
            k.g.write32(F04FX2_MODES + 4 * m, gfn::fighter04_fxa_2_mode_pick.addr);
        k.g.write32(F04FX2_MODES + 4 * MODE_VOLLEY, gfn::fighter04_fxa_2_volley_dispatch.addr);
        k.g.write32(F04FX2_MODES + 4 * MODE_CHARGE, gfn::fighter04_fxa_2_charge_dispatch.addr);
        k.g.write_table32(F04FX2_VOLLEY_TABLE, {gfn::fighter04_fxa_2_volley_launch.addr, gfn::fighter04_fxa_2_volley_fly.addr,
                                                gfn::fighter04_fxa_2_volley_orbit.addr});
        k.g.write_table32(F04FX2_CHARGE_LEAD_TABLE, {gfn::fighter04_fxa_2_charge_lead_init.addr,
                                                     gfn::fighter04_fxa_2_charge_lead_run.addr});
        k.g.write_table32(F04FX2_CHARGE_TABLE, {gfn::fighter04_fxa_2_charge_launch.addr,
                                                gfn::fighter04_fxa_2_charge_phase_dispatch.addr});
        k.g.write_table32(F04FX2_CHARGE_PHASES, {gfn::fighter04_fxa_2_charge_fly.addr, gfn::fighter04_fxa_2_charge_orbit.addr});
        k.g.write_table32(F04FX2_CHARGE_TINT, {0, 0x77});
        for (guest_addr f : {F04FX2_SPEED_X, F04FX2_SPEED_Y})
            k.g.writef32(f, 1.0f / 256.0f);
        k.g.writef32(F04FX2_FLOOR_HIGH, 20.0f);
        k.g.writef32(F04FX2_ZERO, 0.0f);
        for (uint32_t i = 0; i < 8; i++) {
            k.g.write_table32(F04FX2_VOLLEY_SPEEDS + 24 * i, {0x100, 0, 0, 0, 0, 0}); // 1 unit a frame along x
            k.g.write_table32(F04FX2_CHARGE_SPEEDS + 24 * (i % 5), {0, 0x100, 0, 0, 0, 0});
        }
        for (uint32_t s = 0; s < 36; s++)
            k.g.write8(F04FX2_STATE_MODES + s, 0xFF);
        k.fakes.add(TITLE_SERVICE(rng_rand_int, CDECL, 0));
        k.g.fake(gfn::object_color_effect_set, GUEST_CONV_CDECL, 4).body = [this] {
            tints.push_back({{guest_arg32(0), guest_arg32(1), guest_arg32(2), guest_arg32(3)}, 0, 0});
        };
        k.g.call_cdecl(gfn::fighter04_fxa_spawn_5, {owner});
        std::vector<guest_addr> l = k.list(FX_LIST_RUNNING);
        objs.assign(l.rbegin(), l.rend());
    }

    void enter(uint8_t mode, uint8_t owner_state, uint8_t move = 0)
    {
        k.g.write8(owner + F04_OWNER_STATE, owner_state);
        k.g.write8(owner + F04_OWNER_MOVE_ID, move);
        k.g.write8(owner + FXO_MODE_REQUEST, mode);
        for (guest_addr o : objs)
            k.g.write8(o + F04FX2_WANTED_MODE, mode);
        k.run_frame();
        if (guest_ld8(objs[0] + F04FX2_MODE) != mode)
            k.run_frame();
        k.run_frame(); // launch
    }
    std::vector<uint8_t> shown()
    {
        std::vector<uint8_t> v;
        for (guest_addr o : objs)
            v.push_back(guest_ld8(o + FX_ACTIVE));
        return v;
    }
};

TEST_F(Fighter04Swing, VolleyFliesSixtyFramesThenSwingsAroundAPointThatFollowsTheOwner)
{
    enter(MODE_VOLLEY, 22);
    EXPECT_EQ(guest_ldf32(objs[0] + FX_Y), 30.0f) << "launched above the owner";
    int frames = k.run_until([&] { return guest_ld8(objs[0] + FX_SUBSTATE) == 2; }, 70);
    EXPECT_EQ(frames, 61);
    EXPECT_EQ(guest_ldf32(objs[0] + FX_X), 160.0f) << "60 moving frames, the 61st sets up the swing";
    EXPECT_EQ(guest_ldf32(objs[0] + F04FX2_POINT_OFF_X), 60.0f);
    // Start velocities by the index bits: bit 1 flips x, bit 0 flips y.
    struct Start {
        uint32_t index;
        float vx, ax, vy, ay;
    };
    const Start starts[] = {{0, 1.6666666f, -0.104166664f, -1.6071428f, 0.066964284f},
                            {1, 1.6666666f, -0.104166664f, 1.6071428f, -0.066964284f},
                            {2, -1.6666666f, 0.104166664f, -1.6071428f, 0.066964284f},
                            {7, -1.6666666f, 0.104166664f, 1.6071428f, -0.066964284f}};
    for (const Start& s : starts) {
        const guest_addr o = objs[s.index];
        EXPECT_EQ(guest_ldf32(o + FX_VEL_X), s.vx) << s.index;
        EXPECT_EQ(guest_ldf32(o + FX_ACC_X), s.ax) << s.index;
        EXPECT_EQ(guest_ldf32(o + FX_VEL_Y), s.vy) << s.index;
        EXPECT_EQ(guest_ldf32(o + FX_ACC_Y), s.ay) << s.index;
    }
    // The owner walks: the swing point moves with it and the objects stay near it.
    for (int f = 0; f < 200; f++) {
        k.g.writef32(owner + FX_X, 100.0f + f);
        k.run_frame();
        const float px = guest_ldf32(objs[0] + F04FX2_POINT_X);
        EXPECT_EQ(px, 160.0f + f);
        EXPECT_LT(std::fabs(guest_ldf32(objs[0] + FX_X) - px), 40.0f);
    }
    EXPECT_EQ(shown(), std::vector<uint8_t>(8, 1));
    // Out of state 22 the objects want mode 0 but swing this frame still.
    const float x = guest_ldf32(objs[0] + FX_X);
    k.g.write8(owner + F04_OWNER_STATE, 3);
    k.run_frame();
    EXPECT_EQ(guest_ld8(objs[0] + F04FX2_WANTED_MODE), 0u);
    EXPECT_NE(guest_ldf32(objs[0] + FX_X), x);
}

TEST_F(Fighter04Swing, ChargeTintsOnceFliesObjectsOneToFourAndEndsWithTheMove)
{
    k.g.write8(owner + FX_CUE17, 1);
    enter(MODE_CHARGE, 29, 9);
    ASSERT_EQ(tints.size(), 1u);
    EXPECT_EQ(tints[0].args, (std::vector<uint32_t>{owner, 2, 0x77, 1}));
    for (int f = 0; f < 5; f++)
        k.run_frame();
    EXPECT_EQ(tints.size(), 1u);
    EXPECT_EQ(shown(), (std::vector<uint8_t>{1, 1, 1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(guest_ldf32(objs[2] + FX_Y), 35.0f) << "launched 20 up, 5 frames at 1";
    EXPECT_EQ(guest_ldf32(objs[0] + FX_X), 100.0f) << "object 0 stays on the owner";
    EXPECT_EQ((int8_t)guest_ld8(objs[1] + FX_PRIORITY), -2);
    k.g.write8(owner + F04_OWNER_MOVE_ID, 8);
    k.run_frame();
    for (size_t i = 0; i < 5; i++)
        EXPECT_EQ(guest_ld8(objs[i] + F04FX2_WANTED_MODE), 0u) << i;
    EXPECT_EQ(guest_ld8(owner + FXO_MODE_REQUEST), 0u);
}

TEST_F(Fighter04Swing, TheTwoSwingsDifferInTheVerticalRule)
{
    struct Case {
        const char* name;
        float vy, dy, ay;
        float volley_ay, charge_ay;
    };
    const Case cases[] = {
        {"rising toward a point above", 1.0f, 5.0f, -0.5f, -0.5f, 0.5f},
        {"rising past the point", 1.0f, -5.0f, 0.5f, -0.5f, -0.5f},
        {"falling toward a point below", -1.0f, -5.0f, 0.5f, 0.5f, -0.5f},
        {"falling away from a point above", -1.0f, 5.0f, -0.5f, 0.5f, -0.5f},
        {"NaN distance turns nothing", 1.0f, NAN, 0.5f, 0.5f, 0.5f},
    };
    const guest_addr o = objs[0];
    for (const Case& c : cases) {
        for (GuestEntry orbit : {gfn::fighter04_fxa_2_volley_orbit, gfn::fighter04_fxa_2_charge_orbit}) {
            k.g.writef32(o + FX_X, 100.0f);
            k.g.writef32(o + FX_Y, 50.0f);
            k.g.writef32(o + F04FX2_POINT_OFF_X, 0.0f);
            k.g.writef32(o + F04FX2_POINT_OFF_Y, 40.0f + c.dy);
            k.g.writef32(o + FX_VEL_X, 0.0f);
            k.g.writef32(o + FX_ACC_X, 0.0f);
            k.g.writef32(o + FX_VEL_Y, c.vy);
            k.g.writef32(o + FX_ACC_Y, c.ay);
            k.g.call_cdecl(orbit, {o, owner});
            const bool volley = orbit.addr == gfn::fighter04_fxa_2_volley_orbit.addr;
            EXPECT_EQ(guest_ldf32(o + FX_VEL_Y), c.vy + (volley ? c.volley_ay : c.charge_ay)) << c.name;
            EXPECT_EQ(guest_ldf32(o + FX_Y), 50.0f + c.vy) << c.name;
        }
    }
}

} // namespace
