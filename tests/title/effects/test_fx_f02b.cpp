// Fighter 2's attack objects, the attacking family's worked example:
// registered for hits every frame; a hit injected between frames starts
// the closing sequence at the next update.
#include <gtest/gtest.h>

#include "tests/kit/title/effect_kit.h"
#include "title/effects/fighter02_fxb.h"

namespace {

struct Fighter02Attacks : ::testing::Test {
    EffectKit k;
    guest_addr fighter = 0;
    FakeFunction* ended = nullptr;

    Fighter02Attacks()
    {
        fighter = k.owner(1);
        k.set_pos(fighter, 100.0f, 20.0f);
        k.g.write16(fighter + FX_FACING, 1);
        k.g.write8(fighter + FX_CHARACTER, 1);
        k.g.write8(fighter + FX_STRENGTH, 2);
        k.g.write8(fighter + F02_OWNER_STATE, 21);
        k.set_anim_word(fighter, 0x1502);
        ended = &k.code_fake(2);
        k.g.write_table32(F02FXB0_STATES, {gfn::fighter02_fxb0_init.addr, gfn::fighter02_fxb0_hold.addr, ended->addr});
        k.g.write_table32(F02FXB1_STATES, {gfn::fighter02_fxb1_init.addr, gfn::fighter02_fxb1_hold.addr, ended->addr});
        k.g.write_bytes(F02FXB1_BUDGETS, {2, 0, 4, 0, 6, 0});
        k.g.writef32(F02FXB1_FRONT, 30.0f);
        k.g.writef32(F02FXB1_HEIGHT, 10.0f);
        k.set_anim({{1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0}, {5, 1, 0}, {6, 1, 0}, {7, 1, 0}, {8, 1, 0x80}});
    }

    uint16_t side_counter() { return guest_ld16(k.mr + FX_MR_SIDE_COUNTER + 2); }
    std::vector<int> registered(guest_addr obj)
    {
        std::vector<int> f;
        for (const FxRegistration& r : k.registrations)
            if (r.object == obj)
                f.push_back(r.frame);
        return f;
    }
};

TEST_F(Fighter02Attacks, SpawnersFillListOneOrReturnZero)
{
    const guest_addr a = k.g.call_cdecl(gfn::fighter02_fxb_spawn_1, {fighter});
    const guest_addr b = k.g.call_cdecl(gfn::fighter02_fxb_spawn_2, {fighter});
    EXPECT_EQ(k.list(FX_LIST_ATTACK), (std::vector<guest_addr>{b, a}));
    EXPECT_EQ(guest_ld16(a + FX_ID), 0x100u);
    EXPECT_EQ(guest_ld16(b + FX_ID), 0x101u);
    EXPECT_EQ(guest_ld32(b + FX_ROUTINE), gfn::fighter02_fxb1_dispatch.addr);
    EXPECT_EQ(guest_ld8(b + FX_CHARACTER), 1u);
    k.leave_free(0);
    EXPECT_EQ(k.g.call_cdecl(gfn::fighter02_fxb_spawn_2, {fighter}), 0u);
}

TEST_F(Fighter02Attacks, StandingAttackHitsThroughThePauseAndEndsWithItsAnimation)
{
    const guest_addr a = k.g.call_cdecl(gfn::fighter02_fxb_spawn_1, {fighter});
    const uint16_t before = side_counter();
    k.run_frame();
    EXPECT_EQ(guest_ld8(a + FX_ATTACK), 0x32u) << "0x30 + strength";
    EXPECT_EQ(side_counter(), before + 1);
    EXPECT_EQ(guest_ld8(a + FX_PRIORITY), 0xFEu);
    k.g.write8(fighter + F02_OWNER_PAUSE, 3);
    for (int f = 0; f < 3; f++)
        k.run_frame();
    EXPECT_TRUE(k.anim->steps.empty()) << "frozen by the fighter's pause";
    k.g.write8(fighter + F02_OWNER_PAUSE, 0);
    const int frames = k.run_until([&] { return guest_ld8(a + FX_STATE) == 2; }, 20);
    EXPECT_EQ(frames, 7);
    EXPECT_EQ(guest_ld8(a + FX_ACTIVE), 0u);
    EXPECT_EQ(registered(a), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(Fighter02Attacks, FrontAttackClosesWhenStruckAndEndsHidden)
{
    const guest_addr b = k.g.call_cdecl(gfn::fighter02_fxb_spawn_2, {fighter});
    const guest_addr other = k.pool.alloc(FX_LIST_ATTACK);
    k.run_frame(); // set-up runs the first hold at once
    EXPECT_EQ(guest_ldf32(b + FX_X), 130.0f);
    EXPECT_EQ(guest_ldf32(b + FX_Y), 30.0f);
    EXPECT_EQ(guest_ld16(b + FX_TIMER), 5u) << "budget 6 for strength 2, one frame used";
    EXPECT_EQ(guest_ld8(b + FX_ATTACK), 0x2Bu);
    k.inject({b, 0, 1, 0, other}); // struck in frame 1's hit detection
    k.run_frame();
    EXPECT_EQ(guest_ld8(b + FX_SUBSTATE), 0u);
    k.run_frame();
    EXPECT_EQ(guest_ld8(b + FX_SUBSTATE), 1u) << "closing at the next update";
    EXPECT_EQ(k.anim->starts.back().anim, 20u);
    EXPECT_EQ(k.anim->starts.back().sub, 2u);
    EXPECT_EQ(registered(b), (std::vector<int>{0, 1})) << "no registration once struck";
    const int frames = k.run_until([&] { return guest_ld8(b + FX_STATE) == 2; }, 20);
    EXPECT_EQ(frames, 7);
    EXPECT_EQ(guest_ld8(b + FX_ACTIVE), 0u);
    k.run_frame();
    EXPECT_EQ(ended->calls.size(), 1u);
}

TEST_F(Fighter02Attacks, FrontAttackReArmsOnTriggersAndWaitsForOneWhenItsBudgetIsSpent)
{
    k.g.write8(fighter + FX_STRENGTH, 0); // budget 2
    const guest_addr b = k.g.call_cdecl(gfn::fighter02_fxb_spawn_2, {fighter});
    k.run_frame();
    EXPECT_EQ(registered(b), (std::vector<int>{0}));
    k.g.write8(b + FX_HIT, 0x80);
    k.g.write8(b + FX_CUE_TAG, 1);
    const uint16_t before = side_counter();
    k.run_frame(); // re-armed by the trigger; the budget runs out here
    EXPECT_EQ(guest_ld8(b + FX_HIT), 0u);
    EXPECT_EQ(side_counter(), before + 1);
    EXPECT_EQ(guest_ld16(b + FX_TIMER), 1u);
    for (int f = 0; f < 3; f++)
        k.run_frame();
    EXPECT_EQ(registered(b), (std::vector<int>{0})) << "waits, not registering";
    EXPECT_EQ(guest_ld8(b + FX_SUBSTATE), 0u);
    k.g.write8(b + FX_CUE_TAG, 1); // the stepped frame carries a trigger
    k.anim->steps.clear();
    k.run_frame();
    EXPECT_EQ(guest_ld8(b + FX_SUBSTATE), 0u) << "consumed by the re-arm, not the frame just stepped";
    // The fighter leaves the special state: ended in the same frame, still shown.
    k.g.write8(fighter + F02_OWNER_STATE, 3);
    k.run_frame();
    EXPECT_EQ(guest_ld8(b + FX_STATE), 2u);
    EXPECT_EQ(guest_ld8(b + FX_ACTIVE), 1u);
}

} // namespace
