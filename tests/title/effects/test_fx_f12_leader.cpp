// Fighter 12's effect type 1 through the effect kit: the leader's wait and
// flight, the chain links that follow its distance, and the single effect.
// The state-0 routine and the leader's init live with the next fighter's
// effects; the test stands them in at their entries.
#include <gtest/gtest.h>

#include "tests/kit/title/effect_kit.h"
#include "title/effects/effect_frame.h"
#include "title/effects/entries/visual_01_12.h"
#include "title/effects/entries/visual_13_17.h"
#include "title/game/entries/common_effects.h"
#include "title/sound/entries/sound.h"

namespace {

constexpr guest_addr STATES = 0x2F0798;
constexpr guest_addr INITS = 0x2F07A8;
constexpr guest_addr LEADER_STEPS = 0x2F07B4;
constexpr guest_addr RUNS = 0x2F07C0;
constexpr guest_addr MATCH_PHASE = 0x5F8EC0;

struct Fighter12Leader : ::testing::Test {
    EffectKit k;
    guest_addr owner = k.owner();
    guest_addr idle = k.code_fake(2).addr;
    ServiceFake& sparks = k.fakes.add(TITLE_SERVICE(effect_spawn_limited, CDECL, 4));
    ServiceFake& sound = k.fakes.add(TITLE_SERVICE(sound_play_at_object, CDECL, 2));

    Fighter12Leader()
    {
        // State 0 as the title has it: count on, the owner's look, the variant's init.
        k.g.fake(gfn::fighter12_fxa_1_start, GUEST_CONV_CDECL, 2).body = [] {
            const guest_addr obj = guest_arg32(0);
            fx_next_state(obj);
            fx_look_copy_layer(obj, guest_arg32(1));
            fx_dispatch_call(obj, INITS, FX_VARIANT);
        };
        // The leader's init: a plain flight along its facing.
        k.g.fake(gfn::fighter13_fxa_spawn_1, GUEST_CONV_CDECL, 2).body = [] {
            const guest_addr obj = guest_arg32(0);
            const float dir = guest_ld16(obj + FX_FACING) != 0 ? 1.0f : -1.0f;
            guest_stf32(obj + FX_X, 320.0f);
            guest_stf32(obj + FX_VEL_X, 100.0f * dir);
            guest_stf32(obj + FX_ACC_X, 10.0f * dir);
            guest_stf32(obj + 0x88, 0.0f);
        };
        k.g.write_table32(STATES, {gfn::fighter12_fxa_1_start.addr, gfn::fighter12_fxa_1_run.addr, idle, idle});
        k.g.write_table32(INITS, {gfn::fighter13_fxa_spawn_1.addr, gfn::fighter12_fxa_1_chain_init.addr,
                                  gfn::fighter12_fxa_1_single_init.addr});
        k.g.write_table32(LEADER_STEPS, {gfn::fighter12_fxa_1_leader_wait.addr, gfn::fighter12_fxa_1_leader_fly.addr});
        k.g.write_table32(RUNS, {gfn::fighter12_fxa_1_leader_run.addr, gfn::fighter12_fxa_1_chain_run.addr,
                                 gfn::fighter12_fxa_1_single_run.addr});
        k.g.writef32(0x2C7B70, 0.0f);
        k.g.writef32(0x2CFD8C, 1.0f / 4194304.0f); // one link step (1 << 22) is one unit
        k.g.writef32(0x2CFD00, 1.0f / 2048.0f);
        k.g.writef32(0x2CFCFC, 1.0f / 256.0f);
        k.g.writef32(0x2CFE1C, 40.0f);
        k.g.writef32(0x2CB718, 2.0f);   // frames per unit of distance
        k.g.writef32(0x2C8190, 10.0f);  // the last frame
        k.g.writef32(FX_CAMERA_LEFT, 0.0f);
        k.g.writef32(FX_CAMERA_RIGHT, 640.0f);
        k.g.write8(MATCH_PHASE, 0);
        k.set_pos(owner, 100.0f, 10.0f);
        k.g.write8(owner + FX_CHARACTER, 12);
    }
    guest_addr spawn(uint8_t variant) { return k.g.call_cdecl(gfn::fighter12_fxa_spawn_5, {owner, variant, 0}); }
};

TEST_F(Fighter12Leader, SpawnerWritesItsFieldsOrNothing)
{
    const guest_addr obj = k.g.call_cdecl(gfn::fighter12_fxa_spawn_5, {owner, 2, 7});
    ASSERT_NE(obj, 0u);
    EXPECT_EQ(k.list(3).back(), obj);
    EXPECT_EQ(guest_ld32(obj + FX_ROUTINE), gfn::fighter12_fxa_1_dispatch.addr);
    EXPECT_EQ(guest_ld32(obj + FX_OWNER), owner);
    EXPECT_EQ(guest_ld16(obj + FX_ID), 0x0B01u);
    EXPECT_EQ(guest_ld8(obj + FX_CHARACTER), 12u);
    EXPECT_EQ(guest_ld8(obj + FX_VARIANT), 2u);
    EXPECT_EQ(guest_ld8(obj + FX_SELECT), 7u);
    k.leave_free(0);
    const auto before = k.list(3);
    EXPECT_EQ(spawn(0), 0u);
    EXPECT_EQ(k.list(3), before);
}

TEST_F(Fighter12Leader, LeaderWaitsThenFliesThrowingSparksUntilItLeavesTheView)
{
    struct Case {
        const char* name;
        uint16_t facing;
        bool by_match_phase;
        int flight_frames; // x: 320 +- 100, 210, 330, ... until beyond the edge
    };
    const Case cases[] = {
        {"facing 1, the move goes on", 1, false, 3},
        {"facing 0, the match goes on", 0, true, 3},
    };
    for (const Case& c : cases) {
        k.reset_pool();
        sparks.fake->calls.clear();
        sound.fake->calls.clear();
        k.g.write16(owner + FX_FACING, c.facing);
        k.g.write8(owner + 0x07, 0);
        k.g.write8(MATCH_PHASE, 2);
        const guest_addr obj = spawn(0);
        for (int f = 0; f < 5; f++)
            k.run_frame();
        EXPECT_EQ(guest_ld8(obj + FX_SUBSTATE), 0u) << c.name << ": phase 2 is not past 2";
        EXPECT_EQ(guest_ldf32(obj + FX_X), 320.0f) << c.name;
        if (c.by_match_phase)
            k.g.write8(MATCH_PHASE, 3);
        else
            k.g.write8(owner + 0x07, 3);
        k.run_frame();
        EXPECT_EQ(guest_ld8(obj + FX_SUBSTATE), 1u) << c.name;
        EXPECT_EQ(guest_ld16(obj + FX_TIMER), 32u) << c.name;
        int frames = 0;
        std::vector<float> distance;
        while (guest_ld8(obj + FX_STATE) == 1 && frames < 20) {
            k.set_frame_counter((uint32_t)frames);
            k.run_frame();
            frames++;
            distance.push_back(guest_ldf32(obj + 0x88));
            EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 0u) << c.name << ": never drawn";
        }
        // x: 420, 530, 650 (out) facing 1; 220, 110, -10 (out) facing 0.
        EXPECT_EQ(frames, c.flight_frames) << c.name;
        EXPECT_EQ(distance, (std::vector<float>{100.0f, 210.0f, 330.0f})) << c.name;
        // Sparks on counters 0 while inside: the first frame only.
        ASSERT_EQ(sparks.count(), 1u) << c.name;
        EXPECT_EQ(sparks.call(0).args, (std::vector<uint32_t>{owner, obj + FX_X, 1, 0x89})) << c.name;
        ASSERT_EQ(sound.count(), 1u) << c.name;
        EXPECT_EQ(sound.call(0).args, (std::vector<uint32_t>{obj, 0x49})) << c.name;
    }
}

TEST_F(Fighter12Leader, LinksLineTheLeadersPathAndShowTheFrameItsDistanceNames)
{
    const guest_addr leader = k.pool.alloc(3);
    k.g.write8(leader + FX_STATE, 1);
    k.set_pos(leader, 320.0f, 100.0f);
    k.g.writef32(leader + 0x88, 0.0f);
    std::map<guest_addr, uint32_t> frames_set; // object -> frame index started
    k.g.fake(gfn::anim_fighter_set_at, GUEST_CONV_CDECL, 4).body = [&] {
        EXPECT_EQ(guest_arg32(1), 23u);
        EXPECT_EQ(guest_arg32(2), 0u);
        frames_set[guest_arg32(0)] = guest_arg32(3);
    };
    struct Case {
        uint8_t index;
        uint16_t facing;
        float x, y, threshold;
    };
    // y: + (2048 - k * 2048) / 2048; threshold: max(k - 1, 0) units.
    const Case cases[] = {
        {0, 1, 320, 101, 0}, {1, 1, 321, 100, 0}, {2, 0, 318, 99, 1}, {8, 1, 328, 93, 7},
    };
    std::vector<guest_addr> links;
    for (const Case& c : cases) {
        const guest_addr link = spawn(1);
        k.g.write8(link + FX_SELECT, c.index);
        k.g.write32(link + FX_PARENT, leader);
        k.g.write16(owner + FX_FACING, c.facing);
        k.run_frame();
        EXPECT_EQ(guest_ldf32(link + FX_X), c.x) << (int)c.index;
        EXPECT_EQ(guest_ldf32(link + FX_Y), c.y) << (int)c.index;
        EXPECT_EQ(guest_ldf32(link + 0x88), c.threshold) << (int)c.index;
        EXPECT_EQ(guest_ld8(link + FX_PRIORITY), 4u);
        links.push_back(link);
    }
    // Link 2 (threshold 1) against the leader's distance.
    const guest_addr link = links[2];
    struct Step {
        float distance;
        uint8_t state;
        uint8_t shown;
        int frame; // -1: none set this time
    };
    const Step steps[] = {
        {0.5f, 1, 1, -1}, // not past its threshold: stands
        {1.0f, 1, 1, -1}, // exactly on it: stands
        {2.25f, 1, 1, 2}, // (2.25 - 1) * 2 = 2.5 -> frame 2
        {6.0f, 1, 1, 10}, // exactly the last frame
        {6.5f, 2, 0, -1}, // past it: ends
    };
    for (const Step& s : steps) {
        frames_set.clear();
        k.g.writef32(leader + 0x88, s.distance);
        k.run_frame();
        EXPECT_EQ(guest_ld8(link + FX_STATE), s.state) << s.distance;
        EXPECT_EQ(guest_ld8(link + FX_ACTIVE), s.shown) << s.distance;
        const auto it = frames_set.find(link);
        EXPECT_EQ(it != frames_set.end(), s.frame >= 0) << s.distance;
        if (it != frames_set.end() && s.frame >= 0)
            EXPECT_EQ(it->second, (uint32_t)s.frame) << s.distance;
    }
    // The leader ends: every link ends in its next frame.
    k.g.writef32(leader + 0x88, 0.0f);
    k.g.write8(leader + FX_STATE, 2);
    k.run_frame();
    for (guest_addr l : links)
        EXPECT_GE(guest_ld8(l + FX_STATE), 2u);
}

TEST_F(Fighter12Leader, SingleEffectPlaysOnceBesideTheFighter)
{
    k.set_anim({{1, 1, 0}, {2, 1, 0}, {3, 1, 0x80}});
    for (uint16_t facing : {0, 1}) {
        k.reset_pool();
        k.anim->starts.clear();
        k.g.write16(owner + FX_FACING, facing);
        const guest_addr obj = spawn(2);
        k.run_frame();
        EXPECT_EQ(guest_ldf32(obj + FX_X), facing ? 132.0f : 68.0f);
        EXPECT_EQ(guest_ldf32(obj + FX_Y), 50.0f);
        EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 1u);
        EXPECT_EQ(guest_ld8(obj + FX_PRIORITY), 0xFEu);
        ASSERT_EQ(k.anim->starts.size(), 1u);
        EXPECT_EQ(k.anim->starts[0].sub, 1u);
        const int frames = k.run_until([&] { return guest_ld8(obj + FX_STATE) >= 2; }, 10);
        EXPECT_EQ(frames, 2);
    }
}

} // namespace
