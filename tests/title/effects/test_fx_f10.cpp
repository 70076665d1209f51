// Fighter 10's six effect types through the effect kit: spawners, and each
// type run frame by frame to its end.
#include <gtest/gtest.h>

#include "tests/kit/title/effect_kit.h"
#include "title/effects/effect_frame.h"
#include "title/effects/entries/visual_01_12.h"
#include "title/sound/entries/sound.h"

namespace {

constexpr guest_addr COLUMN_STATES = 0x2F0324;
constexpr guest_addr BURST_STATES = 0x2F0344;
constexpr guest_addr MARK_STATES = 0x2F05EC;
constexpr guest_addr POSE_STATES = 0x2F05FC;
constexpr guest_addr OVERLAY_STATES = 0x2F060C;
constexpr guest_addr COLUMN_X = 0x2F02F4;
constexpr guest_addr COLUMN_VEL = 0x2F02E4;
constexpr guest_addr BURST_OFFSETS = 0x2F0334;
constexpr guest_addr MARK_OFFSETS = 0x2F0358;
constexpr guest_addr LINK = 0x1DC;

uint32_t pair(int16_t x, int16_t y) { return (uint32_t)(uint16_t)x | (uint32_t)(uint16_t)y << 16; }

struct Fighter10Fx : ::testing::Test {
    EffectKit k;
    guest_addr owner = k.owner();
    guest_addr idle = k.code_fake(1).addr;
    ServiceFake& sound = k.fakes.add(TITLE_SERVICE(sound_character_play, CDECL, 2));
    ServiceFake& colour = k.fakes.add(TITLE_SERVICE(object_color_effect_update, CDECL, 2));
    ServiceFake& rng = k.fakes.add(TITLE_SERVICE(rng_next, CDECL, 0));

    Fighter10Fx()
    {
        k.g.write_table32(COLUMN_STATES, {gfn::fighter10_fxa_0_start.addr, gfn::fighter10_fxa_0_run.addr, idle, idle});
        k.g.write_table32(BURST_STATES, {gfn::fighter10_fxa_1_start.addr, idle, idle, idle});
        k.g.write_table32(MARK_STATES, {gfn::fighter10_fxa_2_start.addr, gfn::fighter10_fxa_2_run.addr, idle, idle});
        k.g.write_table32(POSE_STATES, {gfn::fighter10_fxa_3_start.addr, gfn::fighter10_fxa_3_run.addr, idle, idle});
        k.g.write_table32(OVERLAY_STATES, {gfn::fighter10_fxa_4_start.addr, gfn::fighter10_fxa_4_run.addr, idle});
        k.g.writef32(FX_STEP_X, 2.0f);
        k.g.writef32(FX_STEP_Y, 0.5f);
        k.set_pos(owner, 100.0f, 10.0f, 3.0f);
        k.g.write8(owner + FX_ACTIVE, 1);
        k.g.write8(owner + FX_LAYER, 6);
        k.g.write8(owner + FX_CHARACTER, 10);
    }
    guest_addr call(GuestEntry f, std::initializer_list<uint32_t> args) { return k.g.call_cdecl(f, args); }
    std::vector<guest_addr> with_id(uint16_t id)
    {
        std::vector<guest_addr> out;
        for (guest_addr r : k.list(3))
            if (guest_ld16(r + FX_ID) == id)
                out.push_back(r);
        return out;
    }
};

TEST_F(Fighter10Fx, SpawnersWriteTheirFieldsOrNothing)
{
    const guest_addr opponent = k.owner(1);
    k.g.write32(owner + LINK, opponent);
    k.g.write16(owner + FX_ANIM_WORD, 0x1502);
    const guest_addr source = k.pool.alloc(3);
    k.g.write32(source + FX_OWNER, owner);
    struct Case {
        const char* name;
        std::function<guest_addr()> spawn;
        uint16_t id;
        guest_addr routine, to_owner;
        uint8_t variant;
        uint16_t timer;
    };
    const Case cases[] = {
        {"burst", [&] { return call(gfn::fighter10_fxa_spawn_2, {owner, 5}); }, 0x901,
         gfn::fighter10_fxa_1_dispatch.addr, owner, 5, 0},
        {"mark", [&] { return call(gfn::fighter10_fxa_spawn_3, {owner}); }, 0x902, gfn::fighter10_fxa_2_dispatch.addr,
         owner, 0, 0},
        {"pose", [&] { return call(gfn::fighter10_fxa_spawn_4, {owner, 1}); }, 0x903,
         gfn::fighter10_fxa_3_dispatch.addr, owner, 1, 0},
        {"pose second piece", [&] { return call(gfn::fighter10_fxa_spawn_5, {source}); }, 0x903,
         gfn::fighter10_fxa_3_dispatch.addr, owner, 2, 0},
        {"overlay", [&] { return call(gfn::fighter10_fxa_spawn_7, {owner}); }, 0x904,
         gfn::fighter10_fxa_4_dispatch.addr, owner, 0, 0x1502},
        {"overlay, second entry", [&] { return call(gfn::fighter10_fxa_spawn_8, {owner}); }, 0x904,
         gfn::fighter10_fxa_4_dispatch.addr, owner, 0, 0x1502},
        {"particles", [&] { return call(gfn::fighter10_fxa_spawn_10, {owner}); }, 0x905,
         gfn::fighter10_fxa_5_dispatch.addr, opponent, 0, 0},
    };
    for (const Case& c : cases) {
        const guest_addr obj = c.spawn();
        ASSERT_NE(obj, 0u) << c.name;
        EXPECT_EQ(k.list(3).front(), obj) << c.name;
        EXPECT_EQ(guest_ld16(obj + FX_ID), c.id) << c.name;
        EXPECT_EQ(guest_ld32(obj + FX_ROUTINE), c.routine) << c.name;
        EXPECT_EQ(guest_ld32(obj + FX_OWNER), c.to_owner) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_VARIANT), c.variant) << c.name;
        EXPECT_EQ(guest_ld16(obj + FX_TIMER), c.timer) << c.name;
    }
    EXPECT_EQ(guest_ld8(k.list(3).front() + FX_CHARACTER), 10u) << "the particles take fighter 10's id";
    // The column: nine pieces; with four records left the first four.
    k.reset_pool();
    call(gfn::fighter10_fxa_spawn_1, {owner});
    EXPECT_EQ(with_id(0x900).size(), 9u);
    k.reset_pool();
    k.leave_free(4);
    call(gfn::fighter10_fxa_spawn_1, {owner});
    std::vector<uint8_t> variants;
    for (guest_addr r : with_id(0x900)) {
        variants.push_back(guest_ld8(r + FX_VARIANT));
        EXPECT_EQ(guest_ld8(r + FX_SELECT), 7u);
        EXPECT_EQ(guest_ld16(r + FX_TIMER), 32u);
        EXPECT_EQ(guest_ld16(r + FX_TIMER2), 118u);
    }
    EXPECT_EQ(variants, (std::vector<uint8_t>{3, 2, 1, 0})) << "head links: newest first";
    k.leave_free(0);
    const auto before = k.list(3);
    for (const Case& c : cases)
        EXPECT_EQ(c.spawn(), 0u) << c.name;
    call(gfn::fighter10_fxa_spawn_1, {owner});
    EXPECT_EQ(k.list(3), before);
}

TEST_F(Fighter10Fx, ColumnWaitsThenPlaysSixTimesLowerEachTimeAndFreesItself)
{
    k.set_anim({{1, 1, 0}, {2, 1, 0}, {3, 1, 0x80}});
    k.g.write16(COLUMN_X + 2 * 0, (uint16_t)-3);
    k.g.write16(COLUMN_X + 2 * 5, 4);
    k.g.write16(COLUMN_X + 2 * 8, 1);
    k.g.write_tablef32(COLUMN_VEL + 8 * 5, {1.5f, 0.25f});
    struct Case {
        const char* name;
        uint8_t variant;
        float dx;     // x steps of the table
        bool flies;   // variants 4..7
    };
    const Case cases[] = {{"variant 0", 0, -3, false}, {"variant 5", 5, 4, true}, {"variant 8", 8, 1, false}};
    for (const Case& c : cases) {
        k.reset_pool();
        k.anim->starts.clear();
        sound.fake->calls.clear();
        call(gfn::fighter10_fxa_spawn_1, {owner});
        guest_addr obj = 0;
        for (guest_addr r : with_id(0x900))
            if (guest_ld8(r + FX_VARIANT) == c.variant)
                obj = r;
            else
                k.g.write32(r + FX_ROUTINE, idle); // only the one piece runs
        ASSERT_NE(obj, 0u);
        int frames = 0, first_play = 0;
        std::vector<float> ys;
        while (!k.is_free(obj) && frames < 100) {
            // The fighter moves on between plays: the column comes along.
            k.set_pos(owner, 100.0f + frames, 10.0f);
            const size_t starts = k.anim->starts.size();
            k.run_frame();
            frames++;
            if (k.anim->starts.size() == starts)
                continue;
            if (first_play == 0)
                first_play = frames;
            const float x0 = 100.0f + (frames - 1) + 2.0f * c.dx;
            const float vx = c.flies ? 1.5f : 0.0f;
            EXPECT_FLOAT_EQ(guest_ldf32(obj + FX_X), x0 + vx) << c.name << " frame " << frames;
            ys.push_back(guest_ldf32(obj + FX_Y) - (c.flies ? 12.857142f : 0.0f));
            EXPECT_EQ(k.anim->starts.back().sub, c.flies ? 5u : 4u) << c.name;
            EXPECT_TRUE(k.anim->starts.back().fighter) << c.name;
            EXPECT_EQ(guest_ld8(obj + FX_LAYER), 0u) << c.name;
        }
        EXPECT_EQ(first_play, 32) << c.name;
        ASSERT_EQ(ys.size(), 6u) << c.name;
        const float heights[] = {118, 99, 80, 61, 42, 23};
        for (int i = 0; i < 6; i++)
            EXPECT_FLOAT_EQ(ys[i], 10.0f + 0.5f * heights[i]) << c.name << " play " << i;
        // Each play: its restart frame and one more; the seventh restart frees.
        EXPECT_EQ(frames, 31 + 6 * 2 + 1) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_STATE), 3u) << c.name;
        EXPECT_EQ(sound.count(), c.variant == 0 ? 6u : 0u) << c.name;
        if (sound.count() != 0)
            EXPECT_EQ(sound.call(0).args[1], 10u);
    }
}

TEST_F(Fighter10Fx, BurstPlacesByVariantAndFacingAndFreesWhenItsFirstStepEnds)
{
    k.g.write32(BURST_OFFSETS + 4 * 3, pair(5, -8));
    struct Case {
        const char* name;
        uint16_t facing;
        uint8_t signal; // of the first step
        float x;
        bool freed;
    };
    const Case cases[] = {
        {"facing 0", 0, 0, 110.0f, false},
        {"facing 1", 1, 0, 90.0f, false},
        {"ends at once", 0, 0x80, 110.0f, true},
    };
    for (const Case& c : cases) {
        k.reset_pool();
        k.set_anim({{1, 1, 0}, {2, 1, c.signal}, {3, 1, 0}});
        k.anim->starts.clear();
        k.g.write16(owner + FX_FACING, c.facing);
        const guest_addr obj = call(gfn::fighter10_fxa_spawn_2, {owner, 3});
        k.run_frame();
        k.run_frame();
        EXPECT_EQ(guest_ldf32(obj + FX_X), c.x) << c.name;
        EXPECT_EQ(guest_ldf32(obj + FX_Y), 6.0f) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_LAYER), 7u) << c.name;
        ASSERT_EQ(k.anim->starts.size(), 1u) << c.name;
        EXPECT_EQ(k.anim->starts[0].anim, 20u) << c.name;
        EXPECT_EQ(k.anim->starts[0].sub, 1u) << c.name << ": variant & 1";
        EXPECT_EQ(k.is_free(obj), c.freed) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_STATE), c.freed ? 3u : 1u) << c.name;
    }
}

TEST_F(Fighter10Fx, MarkHoldsTheAnchorWhileTheMovesFlagIsSet)
{
    k.g.write32(MARK_OFFSETS + 4 * 2, pair(3, 4));
    k.g.write8(owner + 0x2B8, 1);
    const guest_addr obj = call(gfn::fighter10_fxa_spawn_3, {owner});
    struct Frame {
        const char* name;
        uint8_t anchor, anim, active;
        uint16_t facing;
        float x, y;
        uint8_t shown;
    };
    const Frame frames[] = {
        {"anchored", 2, 3, 1, 0, 106.0f, 8.0f, 1},
        {"facing 1", 2, 3, 1, 1, 94.0f, 8.0f, 1},
        {"no anchor", 0, 3, 1, 0, 100.0f, 10.0f, 0},
        {"animation 7", 2, 7, 1, 0, 106.0f, 8.0f, 0},
        {"owner hidden", 2, 3, 0, 0, 106.0f, 8.0f, 0},
    };
    for (const Frame& f : frames) {
        k.g.write8(owner + FX_CUE11, f.anchor);
        k.g.write8(owner + FX_ANIM, f.anim);
        k.g.write8(owner + FX_ACTIVE, f.active);
        k.g.write16(owner + FX_FACING, f.facing);
        k.g.write8(owner + FX_LAYER, f.anchor + 1);
        k.run_frame();
        EXPECT_EQ(guest_ld8(obj + FX_STATE), 1u) << f.name;
        EXPECT_EQ(guest_ldf32(obj + FX_X), f.x) << f.name;
        EXPECT_EQ(guest_ldf32(obj + FX_Y), f.y) << f.name;
        EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), f.shown) << f.name;
        EXPECT_EQ(guest_ld8(obj + FX_LAYER), f.anchor + 1) << f.name;
    }
    EXPECT_TRUE(k.anim->steps.empty()) << "the mark is never stepped";
    k.g.write8(owner + 0x2B8, 0);
    k.run_frame();
    EXPECT_TRUE(k.is_free(obj));
    EXPECT_EQ(guest_ld8(obj + FX_STATE), 3u);
}

TEST_F(Fighter10Fx, PoseLivesInAnimation19AndVariant0SwitchesOnTheFrameEvent)
{
    k.g.writef32(0x2CB8E8, 2.9f);
    k.g.writef32(0x2CB7F0, 5.0f);
    k.g.writef32(0x2CC4E4, 6.99f);
    k.g.writef32(0x2CFE08, 30.0f);
    k.g.write8(owner + FX_ANIM, 19);
    k.g.write16(owner + FX_FACING, 1);
    const guest_addr v0 = call(gfn::fighter10_fxa_spawn_4, {owner, 0});
    const guest_addr v1 = call(gfn::fighter10_fxa_spawn_4, {owner, 1});
    const guest_addr v3 = call(gfn::fighter10_fxa_spawn_4, {owner, 3});
    k.run_frame();
    // Sub-animations from the float constants, truncated.
    std::map<guest_addr, uint8_t> sub;
    for (const AnimStartCall& s : k.anim->starts)
        sub[s.object] = s.sub;
    EXPECT_EQ(sub[v0], 2u);
    EXPECT_EQ(sub[v1], 6u);
    EXPECT_EQ(sub[v3], 5u);
    EXPECT_EQ(guest_ldf32(v1 + FX_X), 130.0f) << "shifted for a non-zero owner facing";
    EXPECT_EQ(guest_ld16(v1 + FX_FACING), 0u);
    EXPECT_EQ(guest_ld16(v3 + FX_FACING), 1u);
    EXPECT_EQ(guest_ld8(v0 + FX_PRIORITY), 0xFFu);
    EXPECT_EQ(guest_ld8(v3 + FX_PRIORITY), 1u);
    EXPECT_EQ(guest_ld8(v3 + FX_LAYER), 6u) << "the owner's layer every frame";
    k.run_frame();
    EXPECT_EQ(with_id(0x903).size(), 3u) << "no event: no switch";
    k.g.write8(owner + FX_CUE_TAG, 4);
    k.run_frame();
    k.run_frame();
    EXPECT_EQ(with_id(0x903).size(), 4u) << "one second piece, once";
    EXPECT_EQ(guest_ld8(v0 + FX_SUBSTATE), 1u);
    for (const AnimStartCall& s : k.anim->starts)
        sub[s.object] = s.sub;
    EXPECT_EQ(sub[v0], 7u) << "variant 0 switched";
    k.g.write8(owner + FX_ANIM, 20);
    k.run_frame();
    EXPECT_TRUE(with_id(0x903).empty()) << "leaving animation 19 frees them all";
    for (guest_addr o : {v0, v1, v3})
        EXPECT_EQ(guest_ld8(o + FX_STATE), 3u);
}

TEST_F(Fighter10Fx, OverlayShowsTheFrameTheFightersFrameNames)
{
    std::vector<uint32_t> picks;
    k.g.fake(gfn::anim_fighter_set_at, GUEST_CONV_CDECL, 4).body = [&] {
        EXPECT_EQ(guest_arg32(1), 23u);
        EXPECT_EQ(guest_arg32(2), 8u);
        picks.push_back(guest_arg32(3));
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes; // the fighter's frame byte in frames 1, 2, ...
        bool word_changes_last;
        std::vector<uint32_t> picks;
        int end_frame;
    };
    const Case cases[] = {
        {"repeat keeps, change picks, back again", {0x13, 0x13, 0x15, 0x13, 0}, false, {2, 4, 2}, 5},
        {"high bits only keep it alive", {0x12, 0x20, 0x20, 0}, false, {1}, 4},
        {"animation word changes", {0x11, 0x11, 0x11}, true, {0}, 3},
        {"nothing named at the start", {0}, false, {}, 1},
    };
    for (const Case& c : cases) {
        k.reset_pool();
        picks.clear();
        k.g.write16(owner + FX_ANIM_WORD, 0x1502);
        k.g.write8(owner + FX_CUE_TAG, c.bytes[0]);
        k.set_pos(owner, 100.0f, 10.0f);
        const guest_addr obj = call(gfn::fighter10_fxa_spawn_7, {owner});
        int frames = 0;
        while (guest_ld8(obj + FX_STATE) < 2 && frames < 10) {
            k.g.write8(owner + FX_CUE_TAG, c.bytes[std::min<size_t>(frames, c.bytes.size() - 1)]);
            if (c.word_changes_last && frames + 1 == (int)c.bytes.size())
                k.g.write16(owner + FX_ANIM_WORD, 0x1503);
            k.run_frame();
            frames++;
            k.set_pos(owner, 500.0f, 500.0f);
        }
        EXPECT_EQ(picks, c.picks) << c.name;
        EXPECT_EQ(frames, c.end_frame) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 0u) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_LAYER), 15u) << c.name;
        EXPECT_EQ(guest_ldf32(obj + FX_X), 100.0f) << c.name << ": placed once, at the start";
    }
}

TEST_F(Fighter10Fx, EmitterHoldsTheOpponentsColourAndScattersTenParticlesThatFadeOut)
{
    const guest_addr opponent = k.owner(1);
    k.g.write32(owner + LINK, opponent);
    k.g.write32(opponent + LINK, owner);
    k.set_pos(opponent, 300.0f, 20.0f);
    k.g.write16(opponent + FX_FACING, 1);
    k.g.write8(opponent + FX_LAYER, 2);
    k.g.write8(opponent + 0x05, 2);
    k.fakes.script("rng_next", {0x45}); // & 0x3F = 5
    k.set_anim({{1, 1, 0}, {2, 1, 0}, {3, 1, 0x80}});
    const guest_addr emitter = call(gfn::fighter10_fxa_spawn_10, {owner});
    k.set_frame_counter(0);
    k.run_frame();
    EXPECT_EQ(guest_ld8(emitter + FX_ACTIVE), 1u) << "drawn in its first frame";
    EXPECT_EQ(guest_ldf32(emitter + FX_X), 100.0f) << "at fighter 10";
    EXPECT_EQ(guest_ld8(emitter + FX_LAYER), 6u);
    EXPECT_EQ(colour.count(), 0u);
    for (uint32_t f = 1; f <= 12; f++) {
        k.set_frame_counter(f);
        k.g.write8(opponent + 0x05, f % 2 == 0 ? 3 : 2);
        k.run_frame();
    }
    EXPECT_EQ(guest_ld8(emitter + FX_ACTIVE), 0u);
    const auto particles = [&] {
        std::vector<guest_addr> out;
        for (guest_addr r : with_id(0x905))
            if (r != emitter)
                out.push_back(r);
        return out;
    };
    ASSERT_EQ(particles().size(), 10u);
    EXPECT_EQ(colour.count(), 12u);
    EXPECT_EQ(colour.call(0).args, (std::vector<uint32_t>{opponent, 7}));
    std::map<guest_addr, uint8_t> sub;
    for (const AnimStartCall& s : k.anim->starts)
        sub[s.object] = s.sub;
    for (guest_addr p : particles()) {
        EXPECT_EQ(guest_ld32(p + FX_OWNER), opponent);
        EXPECT_EQ(guest_ld8(p + FX_CHARACTER), 10u);
        EXPECT_EQ(sub[p], (uint8_t)(guest_ld8(p + FX_VARIANT) - 1));
        EXPECT_EQ(guest_ld8(p + FX_ACTIVE), 1u);
        // x: -27 steps mirrored by the opponent's facing; y: 64 - 5 steps.
        EXPECT_EQ(guest_ldf32(p + FX_X), 300.0f + 54.0f);
        EXPECT_EQ(guest_ldf32(p + FX_Y), 20.0f + 29.5f);
        EXPECT_EQ(guest_ld8(p + FX_LAYER), 2u);
    }
    // Released with counters 1..10: sub-animations cycle 0, 1, 2, 3, 0, ...
    std::vector<uint8_t> variants;
    for (guest_addr p : particles())
        variants.push_back(guest_ld8(p + FX_VARIANT));
    EXPECT_EQ(variants, (std::vector<uint8_t>{3, 2, 1, 4, 3, 2, 1, 4, 3, 2})) << "newest first";
    // The hold ends: one refresh, the emitter goes, the particles fade out.
    k.g.write8(opponent + 0x05, 0);
    k.run_frame();
    EXPECT_TRUE(k.is_free(emitter));
    EXPECT_EQ(colour.call(colour.count() - 1).args, (std::vector<uint32_t>{opponent, 1}));
    EXPECT_EQ(k.anim->starts.back().sub, 4u);
    const int frames = k.run_until([&] { return particles().empty(); }, 10);
    EXPECT_EQ(frames, 2);
    EXPECT_TRUE(k.pool.check());

    // An opponent marked gone by the second frame: freed, no colour, no particle.
    k.reset_pool();
    colour.fake->calls.clear();
    k.g.write8(opponent + 0x05, 2);
    const guest_addr again = call(gfn::fighter10_fxa_spawn_10, {owner});
    k.run_frame();
    k.g.write8(opponent + 0x23E, 1);
    k.run_frame();
    EXPECT_TRUE(k.is_free(again));
    EXPECT_EQ(colour.count(), 0u);
    EXPECT_TRUE(with_id(0x905).empty());

    // A full pool: the emitter still counts the particles it could not release.
    k.reset_pool();
    k.g.write8(opponent + 0x23E, 0);
    const guest_addr counted = call(gfn::fighter10_fxa_spawn_10, {owner});
    k.run_frame();
    k.leave_free(0);
    for (int f = 0; f < 3; f++)
        k.run_frame();
    EXPECT_EQ(guest_ld16(counted + FX_TIMER2), 7u);
    EXPECT_EQ(with_id(0x905), std::vector<guest_addr>{counted});
}

} // namespace
