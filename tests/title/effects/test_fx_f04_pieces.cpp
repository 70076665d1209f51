// Fighter 4's falling and hopping piece and its one-shot flash: spawning,
// and each variant run to its end on synthetic tables.
#include <gtest/gtest.h>

#include "tests/kit/title/effect_kit.h"
#include "title/core/entries/platform.h"
#include "title/effects/fighter04_fxa.h"
#include "title/game/entries/common_effects.h"

namespace {

struct Fighter04Pieces : ::testing::Test {
    EffectKit k;
    guest_addr owner = 0;
    FakeFunction* state2 = nullptr;
    std::vector<FakeCall> tints;
    int basics = 0;
    uint32_t on_screen = 1;

    Fighter04Pieces()
    {
        owner = k.owner();
        k.set_pos(owner, 100.0f, 40.0f);
        k.g.writef32(owner + FXO_FLOOR, 0.0f);
        k.g.write8(owner + FX_CHARACTER, 3);
        k.g.write8(owner + FX_LAYER, 9);
        k.g.write8(owner + FX_COLOUR, 1);
        state2 = &k.code_fake(2);
        k.g.write_table32(F04FX3_STATES, {gfn::fighter04_fxa_3_init.addr, gfn::fighter04_fxa_3_variant_dispatch.addr, state2->addr});
        k.g.write_table32(F04FX3_INITS, {gfn::fighter04_fxa_3_drop_init.addr, gfn::fighter04_fxa_3_hop_init.addr,
                                         gfn::fighter04_fxa_3_descend_init.addr});
        k.g.write_table32(F04FX3_VARIANTS, {gfn::fighter04_fxa_3_drop_dispatch.addr, gfn::fighter04_fxa_3_hop_dispatch.addr,
                                            gfn::fighter04_fxa_3_descend_dispatch.addr});
        k.g.write_table32(F04FX3_DROP_STEPS, {0x67140, 0x671A0, 0x671F0, 0x67220});
        k.g.write_table32(F04FX3_HOP_STEPS, {0x672B0, 0x67310, 0x67360});
        k.g.write_table32(F04FX3_SINK_STEPS, {0x673D0, state2->addr});
        k.g.write_table32(F04FX3_TINT, {0, 0x50});
        k.g.writef32(F04FX3_SIDE_X, 10.0f);
        k.g.writef32(F04FX3_DROP_HEIGHT, 60.0f);
        k.g.writef32(F04FX3_HOP_X, 20.0f);
        k.g.writef32(F04FX3_SINK_HEIGHT, 30.0f);
        k.g.writef32(F04FX3_SINK_STEP, 2.0f);
        k.g.write_table32(F04FX4_STATES, {gfn::fighter04_fxa_4_start.addr, gfn::fighter04_fxa_4_variant_dispatch.addr, state2->addr});
        k.g.write_table32(F04FX4_INITS, {gfn::fighter04_fxa_4_init_owner_a.addr, gfn::fighter04_fxa_4_init_parent_a.addr,
                                         gfn::fighter04_fxa_4_init_owner_b.addr, gfn::fighter04_fxa_4_init_parent_b.addr});
        for (int v = 0; v < 4; v++)
            k.g.write32(F04FX4_VARIANTS + 4 * v, gfn::fighter04_fxa_4_play.addr);
        k.g.fake(gfn::object_color_effect_set, GUEST_CONV_CDECL, 4).body = [this] {
            tints.push_back({{guest_arg32(0), guest_arg32(1), guest_arg32(2), guest_arg32(3)}, 0, 0});
        };
        k.g.fake(gfn::effect_spawn_basic, GUEST_CONV_CDECL, 1).body = [this] { basics++; };
        k.g.fake(gfn::object_screen_pos_scaled, GUEST_CONV_CDECL, 1).body = [this] { guest_cpu()->eax = on_screen; };
        // The second step after a start passes the cycle's end.
        k.set_anim({{1, 1, 0}, {2, 1, 0}, {3, 1, 0x80}, {4, 1, 0}});
    }

    guest_addr piece(uint32_t variant)
    {
        return k.g.call_cdecl(gfn::fighter04_fxa_spawn_6, {owner, variant});
    }
};

TEST_F(Fighter04Pieces, SpawnersFillTheirFieldsOrReturnZero)
{
    const guest_addr p = piece(0x102);
    const guest_addr f = k.g.call_cdecl(gfn::fighter04_fxa_spawn_7, {owner, 0x202});
    const guest_addr g = k.g.call_cdecl(gfn::fighter04_fxa_spawn_8, {p, 3});
    EXPECT_EQ(k.list(3), (std::vector<guest_addr>{g, f, p})) << "the flash at the head, the piece at the tail";
    struct Row {
        guest_addr obj, routine, parent;
        uint8_t variant;
        uint16_t id;
    };
    for (const Row& r : {Row{p, gfn::fighter04_fxa_3_dispatch.addr, 0, 2, 0x303},
                         Row{f, gfn::fighter04_fxa_4_dispatch.addr, 0, 2, 0x304},
                         Row{g, gfn::fighter04_fxa_4_dispatch.addr, p, 3, 0x304}}) {
        EXPECT_EQ(guest_ld32(r.obj + FX_ROUTINE), r.routine);
        EXPECT_EQ(guest_ld32(r.obj + FX_OWNER), owner);
        EXPECT_EQ(guest_ld32(r.obj + FX_PARENT), r.parent);
        EXPECT_EQ(guest_ld8(r.obj + FX_VARIANT), r.variant);
        EXPECT_EQ(guest_ld16(r.obj + FX_ID), r.id);
        EXPECT_EQ(guest_ld8(r.obj + FX_CHARACTER), 3u);
    }
    k.leave_free(0);
    EXPECT_EQ(piece(0), 0u);
    EXPECT_EQ(k.g.call_cdecl(gfn::fighter04_fxa_spawn_7, {owner, 0}), 0u);
    EXPECT_EQ(k.g.call_cdecl(gfn::fighter04_fxa_spawn_8, {p, 1}), 0u);
}

TEST_F(Fighter04Pieces, DropFallsWaitsForTheMoveThenSlidesOnCuedFrames)
{
    const guest_addr o = piece(0);
    k.run_frame();
    EXPECT_EQ(basics, 1);
    EXPECT_EQ(guest_ld8(o + FX_FLAG), 1u);
    EXPECT_EQ(guest_ldf32(o + FX_X), 110.0f) << "side 0: plus";
    EXPECT_EQ(guest_ldf32(o + FX_Y), 100.0f);
    EXPECT_EQ(guest_ld32(o + FX_EXTENT_V), 0x20202424u);
    const int fall = k.run_until([&] { return guest_ld8(o + FX_SUBSTATE) == 1; }, 40);
    EXPECT_LT(fall, 40);
    EXPECT_EQ(guest_ldf32(o + FX_Y), 0.0f) << "landed on the floor";
    EXPECT_EQ(guest_ld8(o + FX_PRIORITY), 4u);
    k.run_frame();
    k.run_frame(); // the settle animation ends
    EXPECT_EQ(guest_ld8(o + FX_SUBSTATE), 2u);
    EXPECT_EQ(guest_ldf32(o + FX_VEL_X), -3.3333333f);
    for (int f = 0; f < 3; f++)
        k.run_frame();
    EXPECT_EQ(guest_ld8(o + FX_SUBSTATE), 2u) << "waits for the owner's phase 2";
    k.g.write8(owner + FX_PHASE, 2);
    k.run_frame();
    EXPECT_EQ(guest_ld8(o + FX_SUBSTATE), 3u);
    // Slide: only cued frames move and tint; the 32nd ends the piece.
    k.g.write8(o + FX_CUE11, 3);
    const float x0 = guest_ldf32(o + FX_X);
    k.run_frame();
    EXPECT_EQ(guest_ldf32(o + FX_X), x0);
    EXPECT_TRUE(tints.empty());
    int cued = 0;
    while (guest_ld8(o + FX_STATE) == 1 && cued < 40) {
        k.g.write8(o + FX_CUE0, 1);
        k.run_frame();
        cued++;
        EXPECT_EQ(guest_ld8(o + FX_CUE0), 0u);
    }
    EXPECT_EQ(cued, 32);
    ASSERT_EQ(tints.size(), 32u);
    EXPECT_EQ(tints[0].args, (std::vector<uint32_t>{owner, 1, 0x53, 1}));
    EXPECT_NEAR(guest_ldf32(o + FX_X), x0 - 32 * 3.3333333f, 1e-3);
    k.run_frame();
    EXPECT_EQ(state2->calls.size(), 1u);
    EXPECT_FALSE(k.is_free(o));
}

TEST_F(Fighter04Pieces, HopLandsOnlyBelowTheFloorThenFliesOffScreen)
{
    k.g.write16(owner + FX_FACING, 1);
    const guest_addr o = piece(1);
    k.run_frame();
    EXPECT_EQ(guest_ldf32(o + FX_X), 80.0f) << "owner facing 1: minus";
    EXPECT_EQ(guest_ld32(o + FX_EXTENT_V), 0x60003030u);
    k.g.write8(o + FX_CUE0, 1);
    // 4.285714 - 0.53571427 k: after 16 cued frames y is back at 0 exactly
    // (sum of a symmetric arc) only in exact arithmetic; run until it lands.
    const int frames = k.run_until([&] { return guest_ld8(o + FX_SUBSTATE) == 1; }, 40);
    EXPECT_LT(frames, 40);
    EXPECT_EQ(guest_ldf32(o + FX_Y), 0.0f);
    EXPECT_EQ((int8_t)guest_ld8(o + FX_PRIORITY), -4);
    k.run_frame();
    k.run_frame();
    EXPECT_EQ(guest_ld8(o + FX_SUBSTATE), 2u);
    EXPECT_EQ(guest_ldf32(o + FX_VEL_X), -13.333333f) << "the piece's facing 1 flies toward -x";
    k.run_frame();
    EXPECT_EQ(guest_ld8(o + FX_STATE), 1u);
    on_screen = 0;
    k.run_frame();
    EXPECT_EQ(guest_ld8(o + FX_STATE), 2u);
    EXPECT_EQ(guest_ld8(o + FX_ACTIVE), 0u);
}

TEST_F(Fighter04Pieces, HopFallLandsStrictlyBelowAndDropAtTheFloor)
{
    struct Case {
        uint32_t step;
        float y_after_move;
        uint8_t substate;
    };
    // y starts at 1 with velocity -1: y becomes exactly the floor.
    for (const Case c : {Case{0x67140, 0.0f, 1}, Case{0x672B0, 0.0f, 0}}) {
        k.reset_pool();
        const guest_addr o = piece(0);
        k.g.writef32(o + FX_Y, 1.0f);
        k.g.writef32(o + FX_VEL_Y, -1.0f);
        k.g.writef32(o + FX_ACC_Y, 0.0f);
        k.g.write8(o + FX_CUE0, 1);
        k.g.call_cdecl(GuestEntry{c.step}, {o, owner});
        EXPECT_EQ(guest_ldf32(o + FX_Y), c.y_after_move);
        EXPECT_EQ(guest_ld8(o + FX_SUBSTATE), c.substate) << std::hex << c.step;
    }
}

TEST_F(Fighter04Pieces, DescendSinksAndAdvancesOffItsCue)
{
    k.g.write16(owner + FX_FACING, 0);
    const guest_addr o = piece(2);
    k.run_frame();
    EXPECT_EQ(guest_ldf32(o + FX_X), 90.0f) << "the piece's facing 0: minus";
    EXPECT_EQ(guest_ldf32(o + FX_Y), 70.0f);
    k.g.write8(o + FX_CUE_TAG, 1);
    k.run_frame();
    k.run_frame();
    EXPECT_EQ(guest_ldf32(o + FX_Y), 66.0f);
    EXPECT_EQ(guest_ld8(o + FX_SUBSTATE), 0u);
    k.g.write8(o + FX_CUE_TAG, 0);
    k.run_frame();
    EXPECT_EQ(guest_ld8(o + FX_SUBSTATE), 1u);
    EXPECT_EQ(guest_ldf32(o + FX_Y), 64.0f);
    k.run_frame();
    EXPECT_EQ(state2->calls.size(), 1u) << "the table's next sub-state";
}

TEST_F(Fighter04Pieces, FlashTakesTheOwnersLookAndItsPlaceFromOwnerOrParent)
{
    const guest_addr parent = piece(0);
    k.set_pos(parent, 300.0f, 5.0f);
    k.g.write16(parent + FX_FACING, 1);
    k.fill_display(owner, 0x4000);
    k.g.write16(owner + FX_FACING, 0);
    struct Case {
        bool at_parent;
        uint8_t variant, sub;
        float x;
        uint16_t facing;
    };
    for (const Case c : {Case{false, 0, 2, 100.0f, 0}, Case{true, 1, 2, 300.0f, 1}, Case{false, 2, 3, 100.0f, 0},
                         Case{true, 3, 3, 300.0f, 1}}) {
        const guest_addr f = c.at_parent ? k.g.call_cdecl(gfn::fighter04_fxa_spawn_8, {parent, c.variant})
                                         : k.g.call_cdecl(gfn::fighter04_fxa_spawn_7, {owner, c.variant});
        k.g.call_cdecl(gfn::fighter04_fxa_4_dispatch, {f});
        EXPECT_EQ(guest_ld8(f + FX_ACTIVE), 1u);
        EXPECT_EQ(guest_ld32(f + FX_DISPLAY), 0x4000u);
        EXPECT_EQ(guest_ldf32(f + FX_X), c.x);
        EXPECT_EQ(guest_ld16(f + FX_FACING), c.facing);
        EXPECT_EQ(k.anim->starts.back().sub, c.sub);
        EXPECT_EQ(guest_ld8(f + FX_LAYER), 9u);
        k.g.call_cdecl(gfn::fighter04_fxa_4_dispatch, {f});
        EXPECT_EQ(guest_ld8(f + FX_ACTIVE), 1u);
        k.g.call_cdecl(gfn::fighter04_fxa_4_dispatch, {f});
        EXPECT_EQ(guest_ld8(f + FX_ACTIVE), 0u) << "hidden in the frame its cycle ends";
        EXPECT_EQ(guest_ld8(f + FX_STATE), 2u);
        EXPECT_EQ((int8_t)guest_ld8(f + FX_PRIORITY), -4);
    }
}

} // namespace
