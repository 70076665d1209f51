// Fighter 11's burst, overlay, after-image trail and attack pieces through
// the effect kit: spawners, and each type run frame by frame to its end.
#include <gtest/gtest.h>

#include "tests/kit/title/effect_kit.h"
#include "title/effects/effect_frame.h"
#include "title/effects/entries/visual_01_12.h"

namespace {

constexpr guest_addr BURST_STATES = 0x2F061C;
constexpr guest_addr OVERLAY_STATES = 0x2F062C;
constexpr guest_addr TRAIL_STATES = 0x2F063C;
constexpr guest_addr PIECE_STATES = 0x2F064C;
constexpr guest_addr OVERLAY_HOLD = 0x5F8F04;
constexpr guest_addr COLOUR_SLOT = 0x13E;
constexpr guest_addr TRAIL = 0x2DC;

struct Fighter11Fx : ::testing::Test {
    EffectKit k;
    guest_addr owner = k.owner();
    guest_addr idle = k.code_fake(2).addr;
    ServiceFake& rng = k.fakes.add(TITLE_SERVICE(rng_next, CDECL, 0));

    Fighter11Fx()
    {
        k.g.write_table32(BURST_STATES, {gfn::fighter11_fxa_0_start.addr, gfn::fighter11_fxa_0_run.addr, idle});
        k.g.write_table32(OVERLAY_STATES, {gfn::fighter11_fxa_1_start.addr, gfn::fighter11_fxa_1_run.addr});
        k.g.write_table32(TRAIL_STATES, {gfn::fighter11_fxa_2_start.addr, gfn::fighter11_fxa_2_run.addr, idle,
                                         gfn::fighter11_fxa_2_end.addr});
        k.g.write_table32(PIECE_STATES, {gfn::fighter11_fxa_3_start.addr, gfn::fighter11_fxa_3_run.addr, idle});
        k.g.writef32(FX_STEP_X, 2.0f);
        k.g.writef32(FX_STEP_Y, 0.5f);
        k.set_pos(owner, 100.0f, 10.0f, 3.0f);
        k.g.write8(owner + FX_ACTIVE, 1);
        k.g.write8(owner + FX_LAYER, 4);
        k.g.write8(owner + FX_CHARACTER, 11);
        k.g.write8(owner + FX_SIDE, 1);
        k.g.write16(owner + COLOUR_SLOT, 20);
        k.g.write8(owner + FX_FLAG, 1); // the fighter's marker the trail emitter watches
    }
    guest_addr call(GuestEntry f, std::initializer_list<uint32_t> args) { return k.g.call_cdecl(f, args); }
    // The copy spawner takes edi and esi, which the caller keeps.
    guest_addr copy_spawn(guest_addr emitter)
    {
        guest_addr obj = 0;
        k.g.run_host([&] {
            GuestCpuState* c = guest_cpu();
            const uint32_t edi = c->edi, esi = c->esi;
            c->edi = emitter;
            c->esi = owner;
            obj = guest_call(gfn::fighter11_fxa_spawn_4, GUEST_CONV_REGISTER, {});
            c = guest_cpu();
            c->edi = edi;
            c->esi = esi;
        });
        return obj;
    }
    std::vector<guest_addr> with_variant(uint8_t variant)
    {
        std::vector<guest_addr> out;
        for (guest_addr r : k.list(3))
            if (guest_ld8(r + FX_VARIANT) == variant)
                out.push_back(r);
        return out;
    }
};

TEST_F(Fighter11Fx, SpawnersWriteTheirFieldsOrNothing)
{
    const guest_addr emitter = k.pool.alloc(3);
    struct Case {
        const char* name;
        std::function<guest_addr()> spawn;
        uint16_t id;
        guest_addr routine, to_owner;
        uint8_t variant, character, select, select2, live;
        guest_addr d4;
    };
    const Case cases[] = {
        {"burst", [&] { return call(gfn::fighter11_fxa_spawn_1, {owner, 1}); }, 0xA00,
         gfn::fighter11_fxa_0_dispatch.addr, owner, 1, 0, 0, 0, 0, 0},
        {"overlay", [&] { return call(gfn::fighter11_fxa_spawn_2, {owner}); }, 0xA01,
         gfn::fighter11_fxa_1_dispatch.addr, owner, 0, 11, 0, 0, 0, 0},
        {"trail emitter", [&] { return call(gfn::fighter11_fxa_spawn_3, {owner, 1}); }, 0xA02,
         gfn::fighter11_fxa_2_dispatch.addr, owner, 0, 11, 1, 0, 1, owner},
        {"trail copy", [&] { return copy_spawn(emitter); }, 0xA02, gfn::fighter11_fxa_2_dispatch.addr, emitter, 1, 11,
         0, 0, 1, owner},
        {"timed piece", [&] { return call(gfn::fighter11_fxa_spawn_6, {owner, 0x83, 9}); }, 0xA03,
         gfn::fighter11_fxa_3_dispatch.addr, owner, 0, 11, 3, 0x80, 0, 0},
    };
    for (const Case& c : cases) {
        const guest_addr obj = c.spawn();
        ASSERT_NE(obj, 0u) << c.name;
        EXPECT_EQ(guest_ld16(obj + FX_ID), c.id) << c.name;
        EXPECT_EQ(guest_ld32(obj + FX_ROUTINE), c.routine) << c.name;
        EXPECT_EQ(guest_ld32(obj + FX_OWNER), c.to_owner) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_VARIANT), c.variant) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_CHARACTER), c.character) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_SELECT), c.select) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_SELECT2), c.select2) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_FLAG), c.live) << c.name;
        EXPECT_EQ(guest_ld32(obj + 0xD4), c.d4) << c.name;
    }
    k.leave_free(0);
    const auto before = k.list(3);
    for (const Case& c : cases)
        EXPECT_EQ(c.spawn(), 0u) << c.name;
    EXPECT_EQ(k.list(3), before);
}

TEST_F(Fighter11Fx, BurstSitsAtTheFighterOrJitteredAndEndsWithItsAnimation)
{
    k.set_anim({{1, 1, 0}, {2, 1, 0}, {3, 1, 0x80}});
    struct Case {
        const char* name;
        uint8_t variant;
        uint16_t facing;
        uint32_t r1, r2;
        float x, y;
        uint16_t slot;
        uint8_t sub;
    };
    const Case cases[] = {
        {"variant 0", 0, 0, 7, 7, 100.0f, 10.0f, 20, 26},
        {"variant 1, facing 0, least", 1, 0, 8, 0, 130.0f, 28.5f, 17, 27},
        {"variant 1, facing 0, most", 1, 0, 7, 7, 144.0f, 32.0f, 17, 27},
        {"variant 1, facing 1", 1, 1, 3, 1, 76.0f, 29.0f, 17, 27},
    };
    for (const Case& c : cases) {
        k.reset_pool();
        k.anim->starts.clear();
        rng.fake->calls.clear();
        k.fakes.script("rng_next", {c.r1, c.r2});
        k.g.write16(owner + FX_FACING, c.facing);
        k.g.write16(owner + FX_ANIM_WORD, 0x0A03);
        const guest_addr obj = call(gfn::fighter11_fxa_spawn_1, {owner, c.variant});
        k.run_frame();
        EXPECT_EQ(guest_ldf32(obj + FX_X), c.x) << c.name;
        EXPECT_EQ(guest_ldf32(obj + FX_Y), c.y) << c.name;
        EXPECT_EQ(guest_ld16(obj + COLOUR_SLOT), c.slot) << c.name;
        EXPECT_EQ(rng.count(), c.variant != 0 ? 2u : 0u) << c.name;
        ASSERT_EQ(k.anim->starts.size(), 1u) << c.name;
        EXPECT_EQ(k.anim->starts[0].sub, c.sub) << c.name;
        const int frames = k.run_until([&] { return k.is_free(obj); }, 10);
        EXPECT_EQ(frames, 2) << c.name << ": two steps to the end";
        EXPECT_EQ(guest_ld8(obj + FX_STATE), 2u) << c.name;
    }
    // The owner's animation changes at once: freed without a step.
    k.reset_pool();
    const guest_addr obj = call(gfn::fighter11_fxa_spawn_1, {owner, 0});
    k.run_frame();
    const size_t steps = k.anim->steps.size();
    k.g.write16(owner + FX_ANIM_WORD, 0x0A04);
    k.run_frame();
    EXPECT_TRUE(k.is_free(obj));
    EXPECT_EQ(k.anim->steps.size(), steps);
}

TEST_F(Fighter11Fx, OverlayShowsTheSubAnimationTheFightersFrameNames)
{
    const guest_addr obj = call(gfn::fighter11_fxa_spawn_2, {owner});
    struct Frame {
        const char* name;
        uint8_t cue, owner_active, hold;
        uint8_t shown;
        int starts, steps; // totals after the frame
    };
    const Frame frames[] = {
        {"nothing named", 0, 1, 0, 0, 0, 0},
        {"overlay 3 starts", 3, 1, 0, 1, 1, 0},
        {"overlay 3 goes on", 3, 1, 0, 1, 1, 1},
        {"negative byte hides", 0x85, 1, 0, 0, 1, 1},
        {"32 hides", 32, 1, 0, 0, 1, 1},
        {"overlay 3 again goes on", 3, 1, 0, 1, 1, 2},
        {"held: frozen", 3, 1, 1, 1, 1, 2},
        {"held: a new overlay still starts", 5, 1, 1, 1, 2, 2},
        {"owner hidden", 5, 0, 0, 0, 2, 2},
    };
    float x = 100.0f;
    for (const Frame& f : frames) {
        x += 1.0f;
        k.set_pos(owner, x, 10.0f);
        k.g.write8(owner + FX_CUE17, f.cue);
        k.g.write8(owner + FX_ACTIVE, f.owner_active);
        k.g.write8(OVERLAY_HOLD, f.hold);
        k.run_frame();
        EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), f.shown) << f.name;
        EXPECT_EQ((int)k.anim->starts.size(), f.starts) << f.name;
        EXPECT_EQ((int)k.anim->steps.size(), f.steps) << f.name;
        if (f.shown)
            EXPECT_EQ(guest_ldf32(obj + FX_X), x) << f.name;
    }
    EXPECT_EQ(k.anim->starts.back().sub, 5u);
    EXPECT_EQ(guest_ld8(obj + FX_STATE), 1u) << "never ends by itself";
}

TEST_F(Fighter11Fx, TrailDropsACopyEveryFourthCountedFrameAndCopiesFadeOut)
{
    k.g.write32(owner + TRAIL, 4);
    k.g.write8(owner + FX_CUE17, 0x30);
    const guest_addr emitter = call(gfn::fighter11_fxa_spawn_3, {owner, 0});
    int f = 0;
    while (with_variant(1).empty() && f < 20) {
        f++;
        k.g.write8(owner + FX_REARM, f == 3 ? 1 : 0); // a hit pause on frame 3
        k.run_frame();
    }
    k.g.write8(owner + FX_REARM, 0);
    EXPECT_EQ(guest_ld8(emitter + FX_ACTIVE), 0u) << "the emitter is never drawn";
    // Start on frame 1; counted running frames 2, 4, 5, 6 (3 paused): first copy on 6.
    EXPECT_EQ(f, 6);
    ASSERT_EQ(with_variant(1).size(), 1u);
    const guest_addr copy = with_variant(1).front();
    k.run_frame(); // the copy's start
    EXPECT_EQ(guest_ld8(copy + FX_PRIORITY), 1u);
    EXPECT_EQ(guest_ld8(copy + FX_LAYER), 4u) << "the fighter's layer at the start";
    EXPECT_EQ(guest_ldf32(copy + FX_Z), 3.0f);
    EXPECT_EQ(guest_ld16(copy + COLOUR_SLOT), 24u);
    ASSERT_FALSE(k.anim->starts.empty());
    EXPECT_EQ(k.anim->starts.back().anim, 28u);
    EXPECT_EQ(k.anim->starts.back().sub, 0u);
    // The copy's 23 frames: recoloured below 16, blinking below 6.
    k.g.write8(owner + FX_LAYER, 7);
    std::vector<uint8_t> shown;
    int frames = 0;
    while (!k.is_free(copy) && frames < 40) {
        k.run_frame();
        frames++;
        shown.push_back(guest_ld8(copy + FX_ACTIVE));
        if (!k.is_free(copy) && guest_ld16(copy + FX_TIMER2) == 15) {
            EXPECT_EQ(guest_ld16(copy + COLOUR_SLOT), 25u);
            EXPECT_EQ(guest_ld8(copy + FX_LAYER), 7u) << "clamped to 7";
        }
    }
    EXPECT_EQ(frames, 23) << "23 counted frames after its start";
    // Drawn until 6 left, then every other frame, hidden at the end.
    EXPECT_EQ(std::vector<uint8_t>(shown.end() - 7, shown.end()), (std::vector<uint8_t>{1, 0, 1, 0, 1, 0, 0}));
    EXPECT_GT(with_variant(1).size(), 0u) << "the emitter made more";
    // The fighter's counter runs out: emitter and copies end.
    k.g.write32(owner + TRAIL, 0);
    k.run_frame();
    EXPECT_TRUE(k.is_free(emitter));
    EXPECT_EQ(guest_ld8(emitter + FX_FLAG), 0u);
    k.run_frame(); // a copy made in the last frame starts first
    EXPECT_TRUE(with_variant(1).empty());
    EXPECT_TRUE(k.pool.check());
}

TEST_F(Fighter11Fx, TrailEndsOnTheFightersPhaseOrLandingStopsTheClock)
{
    struct Case {
        const char* name;
        uint8_t stop_on_ground, ground, phase, marker;
        int32_t trail;
        size_t copies; // after 12 frames
        bool ended;
    };
    const Case cases[] = {
        {"running", 0, 0, 0, 1, 4, 3, false},
        {"stop flag, airborne", 1, 2, 0, 1, 4, 3, false},
        {"stop flag, landed", 1, 0, 0, 1, 4, 0, false},
        {"phase byte", 0, 0, 1, 1, 4, 0, true},
        {"fighter's marker cleared", 0, 0, 0, 0, 4, 0, true},
        {"no trail left", 0, 0, 0, 1, 0, 0, true},
    };
    for (const Case& c : cases) {
        k.reset_pool();
        k.g.write32(owner + TRAIL, (uint32_t)c.trail);
        k.g.write8(owner + 0x20D, c.ground);
        k.g.write8(owner + 0x05, c.phase);
        k.g.write8(owner + FX_FLAG, c.marker);
        const guest_addr emitter = call(gfn::fighter11_fxa_spawn_3, {owner, c.stop_on_ground});
        size_t made = 0;
        for (int f = 0; f < 13; f++) {
            const size_t before = with_variant(1).size();
            k.run_frame();
            if (with_variant(1).size() > before)
                made++;
        }
        EXPECT_EQ(made, c.copies) << c.name;
        EXPECT_EQ(k.is_free(emitter), c.ended) << c.name;
    }
}

TEST_F(Fighter11Fx, AttackPiecesRegisterEveryFrameUntilTheirEnd)
{
    k.set_anim({{1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0x80}});
    struct Case {
        const char* name;
        uint8_t variant;
        uint8_t priority, sub;
        int registrations;
        bool freed;
        uint8_t closing_sub; // 0: none
    };
    const Case cases[] = {
        {"plain odd", 5, 0x01, 8, 2, true, 0},
        {"plain even", 4, 0xFF, 7, 2, true, 0},
        {"timed 0", 0x80, 0xFF, 7, 31, false, 11},
        {"timed 1", 0x81, 0xFF, 8, 31, false, 12},
        {"timed 3", 0x83, 0xFF, 10, 31, true, 0},
    };
    const guest_addr counter = k.mr + FX_MR_SIDE_COUNTER + 2;
    for (const Case& c : cases) {
        k.reset_pool();
        k.anim->starts.clear();
        k.registrations.clear();
        const uint16_t started = guest_ld16(counter);
        const guest_addr obj = call(gfn::fighter11_fxa_spawn_6, {owner, c.variant, 6});
        int frames = 0;
        while (!k.is_free(obj) && guest_ld8(obj + FX_STATE) < 2 && frames < 40) {
            k.run_frame();
            frames++;
        }
        EXPECT_EQ(guest_ld16(counter), started + 1) << c.name << ": one attack counted for side 1";
        EXPECT_EQ(guest_ld8(obj + FX_PRIORITY), c.priority) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_ATTACK), 6u) << c.name;
        EXPECT_EQ(guest_ld8(obj + FX_ATTACKER_CLASS), 0x42u) << c.name;
        ASSERT_FALSE(k.anim->starts.empty()) << c.name;
        EXPECT_TRUE(k.anim->starts[0].fighter) << c.name;
        EXPECT_EQ(k.anim->starts[0].sub, c.sub) << c.name;
        EXPECT_EQ((int)k.registrations.size(), c.registrations) << c.name;
        EXPECT_EQ(k.is_free(obj), c.freed) << c.name;
        if (c.closing_sub != 0) {
            EXPECT_EQ(guest_ld8(obj + FX_STATE), 2u) << c.name;
            EXPECT_EQ(k.anim->starts.back().sub, c.closing_sub) << c.name;
        }
    }
}

} // namespace
