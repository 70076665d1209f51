// Fighter 8's move effects through the effect kit: the spawner, the first
// frame that only places, and every frame routine run to its end.
#include <gtest/gtest.h>

#include "tests/kit/title/effect_kit.h"
#include "title/effects/effect_frame.h"
#include "title/effects/entries/visual_01_12.h"

namespace {

constexpr guest_addr SUBS = 0x2F02A0;
constexpr guest_addr STATES = 0x2F02A8;
constexpr guest_addr VARIANTS = 0x2F02B4;
constexpr guest_addr STOPPED = 0x2C7B70;

struct Fighter08Fx : ::testing::Test {
    EffectKit k;
    guest_addr owner = k.owner();

    Fighter08Fx()
    {
        k.g.write_table32(STATES, {gfn::fighter08_fxa_0_start.addr, gfn::fighter08_fxa_0_variant_dispatch.addr,
                                   k.code_fake(1).addr});
        k.g.write_table32(VARIANTS, {gfn::fighter08_fxa_0_play_once.addr, gfn::fighter08_fxa_0_gate_7_20_21.addr,
                                     gfn::fighter08_fxa_0_gate_9_21.addr, gfn::fighter08_fxa_0_gate_11_follow.addr,
                                     gfn::fighter08_fxa_0_dash.addr, gfn::fighter08_fxa_0_gate_23_19_20_follow.addr,
                                     gfn::fighter08_fxa_0_two_phase_follow.addr});
        k.g.write_bytes(SUBS, {11, 12, 13, 14, 15, 16, 17, 18});
        k.g.writef32(STOPPED, 0.0f);
        k.set_pos(owner, 10.0f, 20.0f, 30.0f);
        k.g.write8(owner + FX_LAYER, 9);
        // Five frames; the fourth step passes the end; byte 1 of frame 3 releases.
        k.set_anim({{1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0}, {5, 1, 0x80}});
    }
    guest_addr spawn(uint8_t variant) { return k.g.call_cdecl(gfn::fighter08_fxa_spawn_1, {owner, variant}); }
};

TEST_F(Fighter08Fx, SpawnsInList1AndItsFirstFrameOnlyPlaces)
{
    k.fill_display(owner, 0x700);
    const guest_addr obj = spawn(2);
    ASSERT_NE(obj, 0u);
    EXPECT_EQ(k.list(1), std::vector<guest_addr>{obj});
    EXPECT_EQ(guest_ld32(obj + FX_ROUTINE), gfn::fighter08_fxa_0_dispatch.addr);
    EXPECT_EQ(guest_ld32(obj + FX_OWNER), owner);
    EXPECT_EQ(guest_ld16(obj + FX_ID), 0x700u);
    EXPECT_EQ(guest_ld8(obj + FX_VARIANT), 2u);
    k.run_frame();
    EXPECT_EQ(guest_ld8(obj + FX_STATE), 1u);
    EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 1u);
    EXPECT_EQ(guest_ld8(obj + FX_LAYER), 0u) << "layer 0, not the owner's";
    EXPECT_EQ(guest_ldf32(obj + FX_Y), 20.0f);
    ASSERT_EQ(k.anim->starts.size(), 1u);
    EXPECT_EQ(k.anim->starts[0].sub, 13u);
    EXPECT_TRUE(k.anim->steps.empty()) << "the first frame only places";

    k.leave_free(0);
    EXPECT_EQ(spawn(1), 0u);
    EXPECT_EQ(k.list(1), std::vector<guest_addr>{obj});
}

TEST_F(Fighter08Fx, FrameRoutinesLiveAsLongAsTheirRuleSays)
{
    struct Case {
        const char* name;
        uint8_t variant;
        uint8_t owner_anim;
        int leave_at; // after this frame the owner's animation becomes 50; 0 never
        uint8_t release; // the cell whose frame releases the gate (0 none)
        int end_frame;
        bool follows;
    };
    // Frame 1 places; frames 2.. step through cells 2, 3, 4, 5 (the end).
    const Case cases[] = {
        {"play once", 0, 50, 0, 0, 5, false},
        {"gate 7/20/21 holds", 1, 20, 0, 0, 5, false},
        {"gate 7/20/21, owner outside from the start", 1, 3, 0, 0, 2, false},
        {"gate 7/20/21, owner leaves", 1, 21, 2, 0, 3, false},
        {"gate 7/20/21, released before the owner leaves", 1, 7, 3, 2, 5, false},
        {"gate 9/21, owner leaves", 2, 9, 3, 0, 4, false},
        {"gate 11 follows", 3, 11, 0, 0, 5, true},
        {"gate 11, owner leaves", 3, 11, 2, 0, 3, true},
        {"gate 23/19/20 follows", 5, 19, 0, 0, 5, true},
        {"gate 23/19/20, released, owner leaves", 5, 23, 3, 2, 5, true},
        {"gate 23/19/20, released as the owner leaves", 5, 23, 2, 2, 3, true},
    };
    for (const Case& c : cases) {
        k.reset_pool();
        k.set_anim({{1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0}, {5, 1, 0x80}});
        k.g.write8(owner + FX_ANIM, c.owner_anim);
        k.set_pos(owner, 10.0f, 20.0f, 30.0f);
        const guest_addr obj = spawn(c.variant);
        int frames = 0;
        while (guest_ld8(obj + FX_STATE) < 2 && frames < 20) {
            k.run_frame();
            frames++;
            // The frame record's byte 1 stands in the cell for the test.
            if (c.release != 0)
                k.g.write8(obj + FX_CUE_TAG, guest_ld32(obj + DS_CELL) == c.release ? 1 : 0);
            if (frames == c.leave_at)
                k.g.write8(owner + FX_ANIM, 50);
            k.set_pos(owner, 10.0f + frames, 20.0f, 30.0f);
        }
        EXPECT_EQ(frames, c.end_frame) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 0u) << c.name;
        EXPECT_FALSE(k.is_free(obj)) << c.name << ": ended, hidden, still listed";
        if (c.release != 0)
            EXPECT_NE(guest_ld8(obj + FX_SUBSTATE), 0u) << c.name;
        // A follower stands where the owner stood in the frame before its end
        // (the owner moves on by 1 every frame).
        const float x = guest_ldf32(obj + FX_X);
        if (c.follows && frames > 1)
            EXPECT_EQ(x, 10.0f + (frames - 2)) << c.name;
        else
            EXPECT_EQ(x, 10.0f) << c.name;
    }
}

TEST_F(Fighter08Fx, DashSwitchesToItsSecondAnimationWhenTheFighterStops)
{
    struct Case {
        const char* name;
        float vx;      // from frame 3 on
        uint8_t sub;   // owner's sub-animation from frame 3 on
        uint8_t mode;  // owner's +0x05 from frame 3 on
        bool switched; // second animation started on frame 3
        bool ended_at_3;
    };
    const Case cases[] = {
        {"still moving", 0.5f, 0, 0, false, false},
        {"stopped exactly", 0.0f, 0, 0, true, false},
        {"close but moving", 1e-6f, 0, 0, false, false},
        {"stop sub-animation", 0.5f, 10, 0, true, false},
        {"owner mode 3", 0.0f, 0, 3, false, true},
    };
    for (const Case& c : cases) {
        k.reset_pool();
        k.anim->starts.clear();
        k.g.write8(owner + FX_ANIM, 22);
        k.g.write8(owner + FX_ANIM_WORD, 0);
        k.g.write8(owner + 0x05, 0);
        k.g.write8(owner + 0x1E6, 1);
        k.g.write8(owner + 0x211, 2); // bit 0 differs from +0x1E6
        k.g.writef32(owner + FX_VEL_X, 0.5f);
        const guest_addr obj = spawn(4);
        k.run_frame();
        k.run_frame();
        EXPECT_EQ(guest_ld8(obj + FX_STATE), 1u) << c.name;
        k.g.writef32(owner + FX_VEL_X, c.vx);
        k.g.write8(owner + FX_ANIM_WORD, c.sub);
        k.g.write8(owner + 0x05, c.mode);
        k.run_frame();
        EXPECT_EQ(guest_ld8(obj + FX_STATE) == 2, c.ended_at_3) << c.name;
        EXPECT_EQ(k.anim->starts.size() == 2 && k.anim->starts[1].sub == 6, c.switched) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_SUBSTATE) != 0, c.switched) << c.name;
    }
    // After the switch it plays the second animation to its end, and the
    // turn bit matching ends it at once.
    k.reset_pool();
    k.g.write8(owner + 0x05, 0);
    k.g.writef32(owner + FX_VEL_X, 0.0f);
    const guest_addr obj = spawn(4);
    const int frames = k.run_until([&] { return guest_ld8(obj + FX_STATE) == 2; }, 20);
    EXPECT_EQ(frames, 6) << "place, switch, then four steps to the end";
    const guest_addr other = spawn(4);
    k.run_frame();
    k.g.write8(owner + 0x211, 1);
    k.run_frame();
    EXPECT_EQ(guest_ld8(other + FX_STATE), 2u);
    EXPECT_EQ(guest_ld8(other + FX_ACTIVE), 0u);
}

TEST_F(Fighter08Fx, TwoPhaseEffectPlaysBothAnimationsUnlessTheOwnerActs)
{
    for (bool owner_acts : {false, true}) {
        k.reset_pool();
        k.anim->starts.clear();
        k.g.write8(owner + 0x05, 0);
        const guest_addr obj = spawn(6);
        int frames = 0;
        while (guest_ld8(obj + FX_STATE) < 2 && frames < 20) {
            if (owner_acts && frames == 3)
                k.g.write8(owner + 0x05, 1);
            k.run_frame();
            frames++;
        }
        if (owner_acts) {
            EXPECT_EQ(frames, 4);
            EXPECT_EQ(k.anim->starts.size(), 1u);
        } else {
            // Place, four steps to the first end (switch), four to the second.
            EXPECT_EQ(frames, 9);
            ASSERT_EQ(k.anim->starts.size(), 2u);
            EXPECT_EQ(k.anim->starts[0].sub, 17u);
            EXPECT_EQ(k.anim->starts[1].sub, 6u);
        }
        EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 0u);
    }
}

} // namespace
