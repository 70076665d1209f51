// Fighter 7's effects through the effect kit: the follower and its
// after-images, the variant pieces' spawners and set-ups, and their frame
// routines run frame by frame to their ends.
#include <gtest/gtest.h>

#include "tests/kit/title/effect_kit.h"
#include "title/effects/effect_frame.h"
#include "title/effects/entries/visual_01_12.h"

namespace {

// Title data the types read (the tests put their own values there).
constexpr guest_addr STATES_0 = 0x2F0204;
constexpr guest_addr ANCHORS = 0x2F0190;
constexpr guest_addr STATES_1 = 0x2F0214;
constexpr guest_addr SETUPS = 0x2F0224;
constexpr guest_addr FRAMES = 0x2F0264;
constexpr guest_addr TURN_INDEX = 0x2F0248;
constexpr guest_addr TURN_PARAM = 0x2F0258;
constexpr guest_addr SUBSTATES_19 = 0x2F0294;

struct Fighter07Fx : ::testing::Test {
    EffectKit k;
    guest_addr owner = k.owner();

    Fighter07Fx()
    {
        // State 2 is title data: an idle routine here.
        const guest_addr idle = k.code_fake(1).addr;
        k.g.write_table32(STATES_0, {gfn::fighter07_fxa_0_start.addr, gfn::fighter07_fxa_0_run.addr, idle});
        k.g.write_table32(STATES_1, {gfn::fighter07_fxa_1_start.addr, gfn::fighter07_fxa_1_run.addr, idle});
        k.g.writef32(FX_STEP_X, 2.0f);
        k.g.writef32(FX_STEP_Y, 3.0f);
        // Floats of the set-ups and frame routines: distinct values by address.
        const guest_addr floats[] = {0x2CFDBC, 0x2CDFD4, 0x2CFDB8, 0x2CDFDC, 0x2CFDC0, 0x2CFDC8, 0x2CFD80,
                                     0x2CFDC4, 0x2CFDCC, 0x2C7B70, 0x2CDDF4, 0x2CFDD0, 0x2CFD38, 0x2CDE98,
                                     0x2CFD10, 0x2CFDD4};
        for (size_t i = 0; i < sizeof(floats) / sizeof(floats[0]); i++)
            k.g.writef32(floats[i], c(floats[i]));
        k.set_pos(owner, 100.0f, 40.0f, 7.0f);
        k.g.write8(owner + FX_ACTIVE, 1);
        k.g.write8(owner + FX_LAYER, 5);
    }
    // The value the fixture puts at a float address.
    static float c(guest_addr a) { return (float)((a & 0xFF) / 4) + 0.5f; }

    guest_addr spawn_follower(uint8_t variant = 0)
    {
        return k.g.call_cdecl(gfn::fighter07_fxa_spawn_1, {owner, variant});
    }
    guest_addr spawn_piece(uint8_t variant) { return k.g.call_cdecl(gfn::fighter07_fxa_spawn_3, {owner, variant}); }
    // One variant slot: its set-up and frame routines.
    void slot(uint8_t variant, guest_addr setup, guest_addr frame)
    {
        k.g.write32(SETUPS + 4u * variant, setup);
        k.g.write32(FRAMES + 4u * variant, frame);
    }
    std::vector<guest_addr> with_variant(uint8_t list, uint8_t variant)
    {
        std::vector<guest_addr> out;
        for (guest_addr r : k.list(list))
            if (guest_ld8(r + FX_VARIANT) == variant)
                out.push_back(r);
        return out;
    }
};

TEST_F(Fighter07Fx, SpawnersWriteTheirFieldsOrNothing)
{
    // A source in list 3, as the after-images' and splashes' are (the
    // beside-links put the new record in the source's list).
    const guest_addr source = k.pool.alloc(3);
    k.set_pos(source, 1.0f, 2.0f, 3.0f);
    k.g.write32(source + FX_OWNER, owner);
    k.g.write16(owner + FX_ANIM_WORD, 0x1304);
    struct Case {
        const char* name;
        std::function<guest_addr(uint8_t)> spawn;
        uint16_t id;
        guest_addr routine, parent;
        bool at_source;
        uint16_t saved;
    };
    const Case cases[] = {
        {"follower", [&](uint8_t v) { return spawn_follower(v); }, 0x600, gfn::fighter07_fxa_0_dispatch.addr, 0,
         false, 0},
        {"after-image",
         [&](uint8_t v) {
             guest_cpu()->eax = source;
             return k.g.call(gfn::fighter07_fxa_spawn_2, GUEST_CONV_REGISTER, {v});
         },
         0x600, gfn::fighter07_fxa_0_dispatch.addr, source, true, 0},
        {"move piece", [&](uint8_t v) { return spawn_piece(v); }, 0x601, gfn::fighter07_fxa_1_dispatch.addr, 0,
         false, 0x1304},
        {"splash piece",
         [&](uint8_t v) {
             guest_cpu()->eax = source;
             return k.g.call(gfn::fighter07_fxa_spawn_4, GUEST_CONV_REGISTER, {v});
         },
         0x601, gfn::fighter07_fxa_1_dispatch.addr, source, true, 0},
        {"stuck piece", [&](uint8_t v) { return k.g.call_cdecl(gfn::fighter07_fxa_spawn_5, {source, v}); }, 0x601,
         gfn::fighter07_fxa_1_dispatch.addr, source, true, 0},
    };
    for (const Case& c : cases) {
        const guest_addr obj = c.spawn(6);
        ASSERT_NE(obj, 0u) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_LIST), 3u) << c.name;
        EXPECT_EQ(guest_ld32(obj + FX_ROUTINE), c.routine) << c.name;
        EXPECT_EQ(guest_ld32(obj + FX_OWNER), owner) << c.name;
        EXPECT_EQ(guest_ld16(obj + FX_ID), c.id) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_VARIANT), 6u) << c.name;
        EXPECT_EQ(guest_ld32(obj + FX_PARENT), c.parent) << c.name;
        EXPECT_EQ(guest_ldf32(obj + FX_Z), c.at_source ? 3.0f : 0.0f) << c.name;
        EXPECT_EQ(guest_ld16(obj + FX_SAVED_WORD), c.saved) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_STATE), 0u) << c.name;
    }
    k.leave_free(0);
    const auto before = k.list(3);
    for (const Case& c : cases)
        EXPECT_EQ(c.spawn(1), 0u) << c.name;
    EXPECT_EQ(k.list(3), before);
    EXPECT_TRUE(k.pool.check());
}

TEST_F(Fighter07Fx, FollowerSitsAtTheAnchorBlinksAndDropsAnAfterImageEveryFourthAnchoredFrame)
{
    k.g.write_table32(ANCHORS + 4 * 2, {(uint32_t)(uint16_t)10 | (uint32_t)(uint16_t)-4 << 16});
    k.set_anim({{1, 1, 0}, {2, 1, 0}, {3, 1, 0x80}});
    k.fill_display(owner, 0x500);
    struct Case {
        const char* name;
        uint16_t facing;
        uint8_t anchor, owner_active;
        float x, y;
        size_t afterimages; // after 9 frames
    };
    const Case cases[] = {
        {"facing 1", 1, 2, 1, 120.0f, 28.0f, 3},
        {"facing 0", 0, 2, 1, 80.0f, 28.0f, 3},
        {"no anchor", 1, 0, 1, 100.0f, 40.0f, 0},
        {"owner hidden", 1, 2, 0, 100.0f, 40.0f, 0},
    };
    for (const Case& c : cases) {
        k.reset_pool();
        k.g.write16(owner + FX_FACING, c.facing);
        k.g.write8(owner + FX_CUE17, c.anchor);
        k.g.write8(owner + FX_ACTIVE, c.owner_active);
        const guest_addr f = spawn_follower();
        std::vector<uint8_t> shown;
        for (uint32_t frame = 1; frame <= 9; frame++) {
            k.set_frame_counter(frame);
            k.run_frame();
            shown.push_back(guest_ld8(f + FX_ACTIVE));
        }
        EXPECT_EQ(guest_ld8(f + FX_STATE), 1u) << c.name;
        EXPECT_EQ(guest_ld8(f + FX_PRIORITY), 0xFFu) << c.name;
        EXPECT_EQ(guest_ldf32(f + FX_X), c.x) << c.name;
        EXPECT_EQ(guest_ldf32(f + FX_Y), c.y) << c.name;
        EXPECT_EQ(guest_ldf32(f + FX_Z), 7.0f) << c.name;
        const bool anchored = c.anchor != 0 && c.owner_active != 0;
        for (size_t i = 0; i < shown.size(); i++)
            EXPECT_EQ(shown[i], anchored ? (i + 1) & 1 : 0) << c.name << " frame " << i + 1;
        // Anchored frames 1, 5 and 9 drop one each.
        EXPECT_EQ(with_variant(3, 1).size(), c.afterimages) << c.name;
        EXPECT_TRUE(k.pool.check()) << c.name;
    }
}

TEST_F(Fighter07Fx, AfterImageBlinksInPlaceWithTheOwnersLayerAndEndsHidden)
{
    k.set_anim({{1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0x80}});
    const guest_addr f = k.pool.alloc(3);
    k.g.write32(f + FX_OWNER, owner);
    k.set_pos(f, 9.0f, 8.0f, 7.0f);
    guest_cpu()->eax = f;
    const guest_addr a = k.g.call(gfn::fighter07_fxa_spawn_2, GUEST_CONV_REGISTER, {1});
    ASSERT_NE(a, 0u);
    k.g.write8(owner + FX_LAYER, 2);
    k.set_frame_counter(1);
    k.run_frame();
    ASSERT_EQ(k.anim->starts.size(), 1u);
    EXPECT_EQ(k.anim->starts[0].anim, FX_ANIM_SIMPLE);
    EXPECT_EQ(k.anim->starts[0].sub, 1u);
    EXPECT_EQ(guest_ld8(a + FX_ANIM_WORD), 1u);
    int frames = 1;
    while (guest_ld8(a + FX_STATE) == 1 && frames < 10) {
        EXPECT_EQ(guest_ld8(a + FX_ACTIVE), frames & 1) << frames;
        k.g.write8(owner + FX_LAYER, (uint8_t)(2 + frames));
        k.set_frame_counter(frames + 1);
        k.set_pos(owner, 500.0f, 500.0f);
        k.run_frame();
        frames++;
        EXPECT_EQ(guest_ld8(a + FX_LAYER), 1 + frames) << "the owner's layer, every frame";
    }
    EXPECT_EQ(frames, 3) << "the third step passes the end frame";
    EXPECT_EQ(guest_ld8(a + FX_STATE), 2u);
    EXPECT_EQ(guest_ld8(a + FX_ACTIVE), 0u);
    EXPECT_EQ(guest_ldf32(a + FX_X), 9.0f);
    EXPECT_FALSE(k.is_free(a)) << "an ended after-image stays in its list";
}

TEST_F(Fighter07Fx, SetUpsPlaceTheirPiecesAndTheFirstFrameRunsInTheSameCall)
{
    FakeFunction& frame = k.code_fake(2);
    std::vector<std::pair<uint32_t, uint32_t>> frame_calls;
    uint8_t layer_in_frame = 0;
    frame.body = [&] {
        frame_calls.push_back({guest_arg32(0), guest_arg32(1)});
        layer_in_frame = guest_ld8(guest_arg32(0) + FX_LAYER);
    };
    // The turned piece's source: any record outside the pool, which the
    // cases rebuild.
    const guest_addr source = k.owner(1);
    k.g.write8(source + FX_SELECT2, 3);
    k.g.write8(TURN_INDEX + 3, 2);
    k.g.write16(TURN_PARAM + 4, 0xBEEF);
    struct Case {
        const char* name;
        guest_addr setup;
        uint8_t variant;
        uint16_t owner_facing;
        uint8_t priority, sub;
        float x, y, vx, vy;
        uint16_t facing_after;
        uint32_t param;
    };
    const float x0 = 100.0f, y0 = 40.0f;
    const Case cases[] = {
        {"offset, variant 0, facing 1", gfn::fighter07_fxa_1_offset_init.addr, 0, 1, 0xFF, 2, x0 + c(0x2CFDBC),
         y0 + c(0x2CFDB8), 0, 0, 1, 0},
        {"offset, variant 1, facing 0", gfn::fighter07_fxa_1_offset_init.addr, 1, 0, 0xFF, 2, x0 - c(0x2CFDBC),
         y0 + c(0x2CDFD4), 0, 0, 0, 0},
        {"sub3 keeps the spawn position", gfn::fighter07_fxa_1_sub3_init.addr, 3, 1, 0xFF, 3, 0, 0, 0, 0, 1, 0},
        {"front, facing 0", gfn::fighter07_fxa_1_front_init.addr, 2, 0, 0xFF, 4, x0 - c(0x2CDFDC),
         y0 + c(0x2CFDC0), 0, 0, 0, 0},
        {"toss, facing 0", gfn::fighter07_fxa_1_toss_init.addr, 4, 0, 0xFF, 5, x0 + c(0x2CFD80), y0 + c(0x2CFDC8),
         3.3333333f, 12.857142f, 0, 0},
        {"toss, facing 1", gfn::fighter07_fxa_1_toss_init.addr, 4, 1, 0xFF, 5, x0 + c(0x2CFDC4), y0 + c(0x2CFDC8),
         -3.3333333f, 12.857142f, 1, 0},
        {"sub6", gfn::fighter07_fxa_1_sub6_init.addr, 5, 0, 0xF0, 6, 0, 0, 0, 0, 0, 0},
        {"turned", gfn::fighter07_fxa_1_turned_init.addr, 6, 1, 0x88, 7, 0, 0, 0, 0, 0, 0xBEEF},
        {"overhead", gfn::fighter07_fxa_1_overhead_init.addr, 7, 1, 0xFF, 4, x0, y0 + c(0x2CFDCC), 0, 207.85715f,
         1, 0},
        {"sub8", gfn::fighter07_fxa_1_sub8_init.addr, 8, 1, 0xF0, 8, 0, 0, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        k.reset_pool();
        frame_calls.clear();
        k.anim->starts.clear();
        k.g.write16(owner + FX_FACING, c.owner_facing);
        slot(c.variant, c.setup, frame.addr);
        const guest_addr obj = spawn_piece(c.variant);
        k.g.write32(obj + FX_PARENT, source);
        k.run_frame();
        EXPECT_EQ(guest_ld8(obj + FX_STATE), 1u) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_PRIORITY), c.priority) << c.name;
        ASSERT_EQ(k.anim->starts.size(), 1u) << c.name;
        EXPECT_EQ(k.anim->starts[0].anim, FX_ANIM_SIMPLE) << c.name;
        EXPECT_EQ(k.anim->starts[0].sub, c.sub) << c.name;
        EXPECT_FALSE(k.anim->starts[0].fighter) << c.name;
        EXPECT_FLOAT_EQ(guest_ldf32(obj + FX_X), c.x) << c.name;
        EXPECT_FLOAT_EQ(guest_ldf32(obj + FX_Y), c.y) << c.name;
        EXPECT_FLOAT_EQ(guest_ldf32(obj + FX_VEL_X), c.vx) << c.name;
        EXPECT_FLOAT_EQ(guest_ldf32(obj + FX_VEL_Y), c.vy) << c.name;
        EXPECT_EQ(guest_ld16(obj + FX_FACING), c.facing_after) << c.name;
        ASSERT_EQ(frame_calls.size(), 1u) << c.name;
        EXPECT_EQ(frame_calls[0], std::make_pair(obj, owner)) << c.name;
        EXPECT_EQ(layer_in_frame, 8u) << c.name;
        EXPECT_EQ(guest_ld32(obj + 0x48), c.param) << c.name;
    }
}

TEST_F(Fighter07Fx, ThrownPieceHoldsRisesBouncesLandsAndPlaysOut)
{
    k.set_anim({{1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0}, {5, 1, 0}, {6, 1, 0x80}});
    const guest_addr chain[] = {gfn::fighter07_fxa_1_hold.addr, gfn::fighter07_fxa_1_rise.addr,
                                gfn::fighter07_fxa_1_bounce.addr, gfn::fighter07_fxa_1_land.addr,
                                gfn::fighter07_fxa_1_play_once.addr};
    for (int i = 0; i < 5; i++)
        k.g.write32(SUBSTATES_19 + 4 * i, chain[i]);
    slot(0, gfn::fighter07_fxa_1_sub3_init.addr, gfn::fighter07_fxa_1_substate_dispatch_anim19.addr);
    k.g.writef32(0x2C7B70, 0.0f); // the rise turns over at the top
    k.g.writef32(owner + FXO_FLOOR, 0.0f);
    k.g.write8(owner + FX_ANIM, 19);
    k.g.write16(owner + FX_FACING, 1);
    k.g.write8(owner + FX_CUE_TAG, 0);
    const guest_addr obj = spawn_piece(0);
    k.run_frame();
    EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 0u) << "no event: hidden";
    k.g.write8(owner + FX_CUE_TAG, 2);
    k.run_frame();
    EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 1u);
    EXPECT_FLOAT_EQ(guest_ldf32(obj + FX_X), 100.0f + c(0x2CFDD0));
    EXPECT_FLOAT_EQ(guest_ldf32(obj + FX_Y), 40.0f + c(0x2CFD38));
    const float held_x = guest_ldf32(obj + FX_X);
    k.g.write8(owner + FX_CUE_TAG, 3);
    k.run_frame();
    EXPECT_EQ(guest_ld8(obj + FX_SUBSTATE), 1u);
    EXPECT_EQ(guest_ldf32(obj + FX_X), held_x) << "the launch frame does not move";
    EXPECT_FLOAT_EQ(guest_ldf32(obj + FX_VEL_X), 1.6666666f);
    // Rise: the animation stands still until the turn-over.
    const size_t steps_at_launch = k.anim->steps.size();
    std::vector<uint8_t> subs;
    int frames = 0;
    while (guest_ld8(obj + FX_STATE) == 1 && frames < 400) {
        const uint8_t sub = guest_ld8(obj + FX_SUBSTATE);
        if (subs.empty() || subs.back() != sub)
            subs.push_back(sub);
        if (sub == 1)
            EXPECT_EQ(k.anim->steps.size(), steps_at_launch) << "rise steps no frame";
        k.run_frame();
        frames++;
    }
    EXPECT_EQ(subs, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(guest_ld8(obj + FX_STATE), 2u);
    EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 0u);
    EXPECT_EQ(guest_ldf32(obj + FX_Y), 0.0f) << "landed on the floor";
    EXPECT_EQ(k.anim->starts.back().sub, 5u) << "landing restarts sub-animation 5";
}

TEST_F(Fighter07Fx, CarriedPieceEndsWhenTheFighterLeavesAnimation19)
{
    slot(0, gfn::fighter07_fxa_1_sub3_init.addr, gfn::fighter07_fxa_1_substate_dispatch_anim19.addr);
    k.g.write32(SUBSTATES_19, gfn::fighter07_fxa_1_hold.addr);
    k.g.write8(owner + FX_ANIM, 19);
    k.g.write8(owner + FX_CUE_TAG, 1);
    const guest_addr obj = spawn_piece(0);
    k.run_frame();
    k.run_frame();
    EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 1u);
    EXPECT_FLOAT_EQ(guest_ldf32(obj + FX_Y), 40.0f + c(0x2CDDF4));
    k.g.write8(owner + FX_ANIM, 20);
    k.run_frame();
    EXPECT_EQ(guest_ld8(obj + FX_STATE), 2u);
    EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 0u);
}

TEST_F(Fighter07Fx, FallingPieceThrowsOneSplashAndEndsOnTheFloor)
{
    FakeFunction& splash_frame = k.code_fake(2);
    slot(0, gfn::fighter07_fxa_1_sub3_init.addr, gfn::fighter07_fxa_1_fall_splash.addr);
    slot(3, gfn::fighter07_fxa_1_sub3_init.addr, splash_frame.addr);
    k.g.writef32(owner + FXO_FLOOR, 10.0f);
    k.g.writef32(0x2CDE98, 20.0f); // splash below 30
    struct Case {
        const char* name;
        float y0;
        bool refused;     // the pool has nothing left for the splash
        int splash_frame; // frame the splash is marked thrown (1-based)
        int end_frame;
    };
    // y after frame n: y0 - 8, y0 - 24, y0 - 48 (vy -8, ay -8); splash below 30, end at 10.
    const Case cases[] = {
        {"from above", 50.0f, false, 2, 3},
        {"already below the splash height", 15.0f, false, 1, 1},
        {"splash refused by the pool", 50.0f, true, 2, 3},
    };
    for (const Case& c : cases) {
        k.reset_pool();
        const guest_addr obj = spawn_piece(0);
        k.g.writef32(obj + FX_Y, c.y0);
        k.g.writef32(obj + FX_VEL_Y, -8.0f);
        k.g.writef32(obj + FX_ACC_Y, -8.0f);
        if (c.refused)
            k.leave_free(0);
        int splashed_at = 0, frames = 0;
        while (guest_ld8(obj + FX_STATE) < 2 && frames < 10) {
            k.run_frame();
            frames++;
            if (splashed_at == 0 && guest_ld16(obj + FX_TIMER) == 1)
                splashed_at = frames;
        }
        EXPECT_EQ(splashed_at, c.splash_frame) << c.name;
        EXPECT_EQ(frames, c.end_frame) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 0u) << c.name;
        const auto splashes = with_variant(3, 3);
        EXPECT_EQ(splashes.size(), c.refused ? 0u : 1u) << c.name;
        for (guest_addr s : splashes) {
            EXPECT_EQ(guest_ld32(s + FX_PARENT), obj) << c.name;
            EXPECT_EQ(guest_ld32(s + FX_OWNER), owner) << c.name;
        }
    }
}

TEST_F(Fighter07Fx, OverheadMarkLastsWhileTheOwnersAnimationWordHolds)
{
    k.set_anim({{1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0x80}});
    slot(7, gfn::fighter07_fxa_1_overhead_init.addr, gfn::fighter07_fxa_1_overhead_run.addr);
    struct Case {
        const char* name;
        int change_at; // frame after which the owner's word changes; 0 never
        int end_frame;
    };
    const Case cases[] = {
        {"animation end", 0, 3},
        {"owner changes animation", 1, 2},
        {"changed before the first frame", -1, 1},
    };
    for (const Case& c : cases) {
        k.reset_pool();
        k.g.write16(owner + FX_ANIM_WORD, 0x1304);
        const guest_addr obj = spawn_piece(7);
        if (c.change_at < 0)
            k.g.write16(owner + FX_ANIM_WORD, 0x1305);
        int frames = 0;
        while (guest_ld8(obj + FX_STATE) < 2 && frames < 10) {
            k.set_pos(owner, 10.0f * frames, 5.0f);
            k.run_frame();
            frames++;
            if (guest_ld8(obj + FX_STATE) == 1) {
                EXPECT_EQ(guest_ldf32(obj + FX_X), 10.0f * (frames - 1)) << c.name;
                EXPECT_FLOAT_EQ(guest_ldf32(obj + FX_Y), 5.0f + 207.85715f) << c.name;
            }
            if (frames == c.change_at)
                k.g.write16(owner + FX_ANIM_WORD, 0x1305);
        }
        EXPECT_EQ(frames, c.end_frame) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 0u) << c.name;
    }
}

TEST_F(Fighter07Fx, StuckPiecesFollowTheirSourcesPointWhileItLives)
{
    const guest_addr src = k.pool.alloc(1);
    k.g.write16(src + FX_ID, 0x601);
    k.g.write32(src + FX_OWNER, owner);
    k.g.write_tablef32(src + 0x98, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f});
    k.g.write8(owner + 0x20B, 5);
    k.g.write16(owner + FX_FACING, 0);
    slot(5, gfn::fighter07_fxa_1_sub6_init.addr, gfn::fighter07_fxa_1_follow_point_a.addr);
    slot(6, gfn::fighter07_fxa_1_sub6_init.addr, gfn::fighter07_fxa_1_follow_point_b.addr);
    const guest_addr a = k.g.call_cdecl(gfn::fighter07_fxa_spawn_5, {src, 5});
    const guest_addr b = k.g.call_cdecl(gfn::fighter07_fxa_spawn_5, {src, 6});
    k.g.write8(src + 0xB2, 1);
    k.run_frame();
    EXPECT_EQ(guest_ldf32(a + FX_X), 1.0f);
    EXPECT_EQ(guest_ldf32(a + FX_Z), 3.0f);
    EXPECT_EQ(guest_ld8(a + FX_ACTIVE), 1u);
    EXPECT_FLOAT_EQ(guest_ldf32(b + FX_X), 4.0f + c(0x2CFD10)) << "shift by the owner's facing 0";
    EXPECT_EQ(guest_ld8(b + FX_ACTIVE), 1u);
    // Point A absent: hidden and frozen, not ended; B is not affected.
    k.g.write8(src + 0xB2, 0);
    k.g.writef32(src + 0x98, 50.0f);
    k.g.write8(owner + 0x20B, 0);
    k.run_frame();
    EXPECT_EQ(guest_ld8(a + FX_STATE), 1u);
    EXPECT_EQ(guest_ld8(a + FX_ACTIVE), 0u);
    EXPECT_EQ(guest_ldf32(a + FX_X), 1.0f);
    EXPECT_EQ(guest_ldf32(b + FX_X), 4.0f) << "no shift unless the throw id is 5";
    // The source dies (state 2): both end in their next frame.
    const struct {
        const char* name;
        guest_addr field;
        uint32_t value;
        int width;
    } deaths[] = {{"state 2", FX_STATE, 2, 1}, {"other id", FX_ID, 0x602, 2}, {"other list", FX_LIST, 3, 1}};
    for (const auto& d : deaths) {
        k.g.write8(a + FX_STATE, 1);
        k.g.write8(b + FX_STATE, 1);
        k.g.write8(src + FX_STATE, 0);
        k.g.write16(src + FX_ID, 0x601);
        k.g.write8(src + FX_LIST, 1);
        k.g.write8(src + 0xB2, 1);
        if (d.width == 1)
            k.g.write8(src + d.field, (uint8_t)d.value);
        else
            k.g.write16(src + d.field, (uint16_t)d.value);
        k.run_frame();
        EXPECT_EQ(guest_ld8(a + FX_STATE), 2u) << d.name;
        EXPECT_EQ(guest_ld8(b + FX_STATE), 2u) << d.name;
        EXPECT_EQ(guest_ld8(a + FX_ACTIVE), 0u) << d.name;
        EXPECT_EQ(guest_ld8(b + FX_ACTIVE), 0u) << d.name;
    }
}

} // namespace
