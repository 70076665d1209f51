// Fighter 2: the airborne grab phases: mash counting, colouring by the mash
// count, the landings and slams, and the entry at the store of the new y.
#include <gtest/gtest.h>

#include "tests/kit/title/fighters/fighter_kit.h"
#include "title/fighters/fighter02/fighter02.h"
#include "title/core/entries/platform.h"
#include "title/game/entries/fighter_library.h"

namespace {

struct F02 {
    TitleGuest g;
    FighterFixture fx{g, 2};
    ServiceFakes fakes{g};
    FighterAnimScript anim{g, {}};
    F02()
    {
        fighter_service_fakes(fakes);
        fakes.add(TITLE_SERVICE(fighter_any_direction_pressed, CDECL, 1));
        fx.link_grab(fx.a, fx.b);
    }
};

TEST(fighter02_grab_falls, mash_step)
{
    static const struct {
        const char* what;
        GuestEntry routine;
        bool held;
        uint8_t computer, tag, time;
        int8_t mash;
        // expected
        int8_t mash_after;
        uint8_t tag_after, time_after;
    } cases[] = {
        {"player, held", gfn::fighter02_grab_fall_157, true, 0, 4, 6, 3, 4, 4, 1},
        {"player, not held", gfn::fighter02_grab_fall_157, false, 0, 4, 6, 3, 3, 4, 6},
        {"player at the limit", gfn::fighter02_grab_fall_157, true, 0, 0, 6, 20, 20, 0, 1},
        {"player above the limit", gfn::fighter02_grab_fall_158, true, 0, 0, 6, 25, 20, 0, 1},
        {"negative count", gfn::fighter02_grab_fall_163, true, 0, 0, 6, -5, -4, 0, 1},
        {"wraps to -128, kept", gfn::fighter02_grab_fall_163, true, 0, 0, 6, 127, -128, 0, 1},
        {"limit 15", gfn::fighter02_grab_fall_163, true, 0, 0, 6, 15, 15, 0, 1},
        {"limit 16", gfn::fighter02_grab_fall_172, true, 0, 0, 6, 15, 16, 0, 1},
        {"limit 15 on 164", gfn::fighter02_grab_fall_164, true, 0, 0, 6, 15, 15, 0, 1},
        {"computer, tagged frame", gfn::fighter02_grab_fall_157, true, 1, 0x82, 6, 0, 1, 0, 5},
        {"computer, tagged frame at time 1", gfn::fighter02_grab_fall_157, true, 1, 0x82, 1, 0, 1, 0, 1},
        {"computer, untagged frame", gfn::fighter02_grab_fall_157, true, 1, 0, 6, 0, 1, 0, 6},
        {"no mash in 159", gfn::fighter02_grab_fall_159, true, 0, 4, 6, 3, 3, 4, 6},
        {"no mash in 161", gfn::fighter02_grab_fall_161, true, 0, 4, 6, 3, 3, 4, 6},
        {"no mash in a slam", gfn::fighter02_grab_slam_170, true, 0, 4, 6, 3, 3, 4, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        F02 t;
        const guest_addr f = t.fx.a;
        // The animation step shows the frame the test sets up.
        t.anim.script(0, 0, {{0, c.tag, 0, 0, false}});
        t.g.call_cdecl(gfn::anim_fighter_set, {f, 0, 0});
        t.fakes.script("fighter_any_direction_pressed", {c.held ? 0x101u : 0x100u});
        t.g.write8(f + FM_COMPUTER, c.computer);
        t.g.write8(f + F02_FRAME_TIME, c.time);
        t.g.write8(f + F02_MASH, (uint8_t)c.mash);
        t.g.call_cdecl(c.routine, {f});
        EXPECT_EQ((int8_t)t.fx.u8(f, F02_MASH), c.mash_after);
        EXPECT_EQ(t.fx.u8(f, FM_TAG), c.tag_after);
        EXPECT_EQ(t.fx.u8(f, F02_FRAME_TIME), c.time_after);
    }
}

TEST(fighter02_grab_falls, fall_and_landing)
{
    // Three airborne frames, then the landing; every frame a held direction.
    static const struct {
        GuestEntry routine;
        bool marks, mark_518, stop;
        uint8_t camera, anim;
    } cases[] = {
        {gfn::fighter02_grab_fall_157, true, true, true, 3, 13},
        {gfn::fighter02_grab_fall_158, true, true, true, 3, 20},
        {gfn::fighter02_grab_fall_159, false, true, false, 2, 27},
        {gfn::fighter02_grab_fall_161, false, true, false, 2, 32},
        {gfn::fighter02_grab_fall_163, false, false, false, 2, 42},
        {gfn::fighter02_grab_fall_164, false, false, true, 3, 46},
        {gfn::fighter02_grab_fall_172, false, false, true, 3, 46},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "routine at 0x" << std::hex << c.routine.addr);
        F02 t;
        const guest_addr f = t.fx.a;
        t.fakes.script("fighter_reached_floor", {0, 0, 0, 1});
        t.fakes.script("fighter_any_direction_pressed", {1});
        t.g.writef32(f + FM_X, 100.0f);
        t.g.writef32(f + FM_Y, 80.0f);
        t.g.writef32(f + FM_VX, 1.5f);
        t.g.writef32(f + FM_VY, 0.5f);
        t.g.writef32(f + FM_AX, -0.25f);
        t.g.writef32(f + FM_AY, -0.75f);
        t.g.write8(f + FM_SUB2, 2);
        t.g.write8(f + F02_MASH, 17);
        static const float xs[] = {101.5f, 102.75f, 103.75f};
        static const float ys[] = {80.5f, 80.25f, 79.25f};
        for (int frame = 0; frame < 3; frame++) {
            t.g.call_cdecl(c.routine, {f});
            EXPECT_EQ(guest_ld32(f + FM_X), f32_bits(xs[frame])) << frame;
            EXPECT_EQ(t.fx.f32(f, FM_Y), ys[frame]) << frame;
            EXPECT_EQ(t.fx.u8(f, FM_SUB2), 2);
        }
        EXPECT_TRUE(t.anim.sets.empty());
        EXPECT_EQ(t.anim.steps, 3);
        t.g.write8(f + FM_THROW_MARK, 0);
        t.g.write8(f + F02_THROW_MARK_D, 0);
        t.g.call_cdecl(c.routine, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), 3);
        EXPECT_EQ(guest_ld32(f + FM_VX) == 0, c.stop);
        EXPECT_EQ(guest_ld32(f + FM_AY) == 0, c.stop);
        EXPECT_EQ(guest_ld8(F02_CAMERA_EFFECT), c.camera);
        EXPECT_EQ(guest_ld8(F02_CAMERA_RESTART), 1);
        EXPECT_EQ(t.fakes["sound_play_at_object"].call(0).args, (std::vector<uint32_t>{t.fx.b, 49}));
        ASSERT_EQ(t.anim.sets.size(), 1u);
        EXPECT_EQ(t.anim.sets[0], std::make_pair((uint8_t)15, c.anim));
        // The marks are rewritten on the landing frame too.
        EXPECT_EQ(t.fx.u8(f, FM_THROW_MARK), c.marks ? 1 : 0);
        EXPECT_EQ(t.fx.u8(f, F02_THROW_MARK_B), c.marks ? 2 : 0);
        EXPECT_EQ(t.fx.u8(f, F02_THROW_MARK_D), c.mark_518 ? 3 : 0);
        EXPECT_EQ(t.fakes.count("object_color_effect_set") > 0,
                  c.routine.addr == gfn::fighter02_grab_fall_164.addr ||
                      c.routine.addr == gfn::fighter02_grab_fall_172.addr);
    }
}

TEST(fighter02_grab_falls, colour_by_mash_count)
{
    static const struct {
        GuestEntry routine;
        uint8_t mode;
        int8_t mash; // before this frame's mash step (nothing held)
        bool landed;
        uint32_t colour; // 0: no call
    } cases[] = {
        {gfn::fighter02_grab_fall_164, 0, 3, false, 0},
        {gfn::fighter02_grab_fall_164, 0, 4, false, 0x1000 + 0x40},
        {gfn::fighter02_grab_fall_164, 0x80, 15, false, 0x2000 + 0xF0},
        {gfn::fighter02_grab_fall_164, 0, -100, false, 0},
        {gfn::fighter02_grab_fall_164, 0, 9, true, 0},
        {gfn::fighter02_grab_fall_172, 0, 5, false, 0},
        {gfn::fighter02_grab_fall_172, 0, 6, false, 0x1000 + 0x600},
        {gfn::fighter02_grab_fall_172, 0x80, 16, false, 0x2000 + 0x1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine.addr << " mode " << (int)c.mode << " mash " << std::dec
                                        << (int)c.mash);
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.write8(f + F02_PALETTE, 2);
        guest_fill(F02_COLOUR_BY_PALETTE, 0xEE, 12);
        guest_fill(F02_COLOUR_BY_PALETTE_SECOND, 0xEE, 12);
        t.g.write32(F02_COLOUR_BY_PALETTE + 8, 0x1000);
        t.g.write32(F02_COLOUR_BY_PALETTE_SECOND + 8, 0x2000);
        for (uint32_t k = 0; k <= 16; k++) {
            t.g.write32(F02_COLOUR_BY_MASH + 4 * k, 0x10 * k);
            t.g.write32(F02_COLOUR_BY_MASH_LONG + 4 * k, 0x100 * k);
        }
        t.g.write8(f + F02_MODE, c.mode);
        t.g.write8(f + F02_MASH, (uint8_t)c.mash);
        t.fakes.script("fighter_reached_floor", {c.landed ? 1u : 0u});
        t.g.call_cdecl(c.routine, {f});
        ASSERT_EQ(t.fakes.count("object_color_effect_set"), c.colour ? 1u : 0u);
        if (c.colour)
            EXPECT_EQ(t.fakes["object_color_effect_set"].call(0).args, (std::vector<uint32_t>{f, 0, c.colour, 1}));
    }
}

TEST(fighter02_grab_falls, slams)
{
    static const struct {
        GuestEntry routine;
        uint32_t voice;
        uint8_t entry, anim;
    } cases[] = {
        {gfn::fighter02_grab_slam_170, 20, 80, 32},
        {gfn::fighter02_grab_slam_171, 21, 82, 56},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((int)c.entry);
        F02 t;
        const guest_addr f = t.fx.a, p = t.fx.b;
        t.g.writef32(p + FM_X, 321.5f);
        t.g.writef32(f + FM_X, 300.0f);
        t.fx.set_floor(f, 12.25f);
        t.g.write8(f + FM_SUB2, 1);
        t.g.writef32(f + FM_VX, 2.0f);
        // Airborne: motion and the animation only.
        t.g.call_cdecl(c.routine, {f});
        EXPECT_EQ(t.fx.f32(f, FM_X), 302.0f);
        EXPECT_EQ(t.fakes.count("hit_apply_attacker_entry"), 0u);
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), 1);
        // Landing.
        t.fakes.script("fighter_reached_floor", {1});
        std::vector<uint32_t> at_hit, spawn_at;
        t.fakes.on_call("hit_apply_attacker_entry", [&](const FakeCall&) {
            at_hit = {guest_ld8(f + FM_ATTACK), guest_ld8(p + FM_ATTACK)};
        });
        t.fakes.on_call("effect_spawn_limited_b", [&](const FakeCall& k) {
            spawn_at = {guest_ld32(k.args.at(0)), guest_ld32(k.args.at(0) + 4), k.args.at(1)};
        });
        t.fakes.clear_order();
        t.g.call_cdecl(c.routine, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), 2);
        EXPECT_EQ(guest_ld8(F02_CAMERA_EFFECT), 2);
        EXPECT_EQ(at_hit, (std::vector<uint32_t>{c.entry, c.entry}));
        EXPECT_EQ(spawn_at, (std::vector<uint32_t>{f32_bits(321.5f), f32_bits(12.25f), 1}));
        EXPECT_EQ(trace_of(t.fakes.order(), {"sound_character_play", "sound_play_at_object", "effect_spawn_limited_b",
                                             "hit_apply_attacker_entry"}),
                  (std::vector<std::string>{"sound_character_play", "sound_play_at_object", "effect_spawn_limited_b",
                                            "sound_play_at_object", "hit_apply_attacker_entry"}));
        EXPECT_EQ(t.fakes["sound_character_play"].call(0).args, (std::vector<uint32_t>{f, c.voice}));
        EXPECT_EQ(t.fakes["sound_play_at_object"].call(0).args, (std::vector<uint32_t>{p, 49}));
        EXPECT_EQ(t.fakes["sound_play_at_object"].call(1).args, (std::vector<uint32_t>{f, 73}));
        ASSERT_EQ(t.anim.sets.size(), 1u);
        EXPECT_EQ(t.anim.sets[0], std::make_pair((uint8_t)15, c.anim));
    }
}

TEST(fighter02_grab_falls, slam_without_partner_marks_no_record)
{
    F02 t;
    const guest_addr f = t.fx.a;
    t.g.write32(f + FM_LINK, 0);
    guest_fill(0, 0x5A, 0x400);
    t.fakes.script("fighter_reached_floor", {1});
    t.g.call_cdecl(gfn::fighter02_grab_slam_170, {f});
    EXPECT_EQ(guest_ld8(FM_ATTACK), 0x5A);
    EXPECT_EQ(t.fx.u8(f, FM_ATTACK), 80);
    EXPECT_EQ(t.fakes.count("hit_apply_attacker_entry"), 1u);
}

TEST(fighter02_grab_falls, entry_at_the_store_of_the_new_y)
{
    for (bool landed : {false, true}) {
        SCOPED_TRACE(landed);
        F02 t;
        const guest_addr f = t.fx.a;
        t.fakes.script("fighter_reached_floor", {landed ? 1u : 0u});
        t.fakes.script("fighter_any_direction_pressed", {1});
        t.g.writef32(f + FM_X, 100.0f);
        t.g.writef32(f + FM_VX, 1.5f);
        t.g.writef32(f + FM_Y, 80.0f);
        t.g.writef32(f + FM_VY, 0.5f);
        t.g.writef32(f + FM_AY, -0.25f);
        t.g.write8(f + FM_SUB2, 4);
        const uint32_t top = guest_cpu()->x87_top;
        guest_fpush(1.0 / 3.0);
        call_second_entry(gfn::fighter02_grab_fall_165, f, 0);
        EXPECT_EQ(guest_cpu()->x87_top, top) << "the new y is popped";
        EXPECT_EQ(guest_ld32(f + FM_Y), f32_bits((float)(1.0 / 3.0)));
        EXPECT_EQ(t.fx.f32(f, FM_X), 100.0f) << "x was stepped before the entry";
        EXPECT_EQ(t.fx.u8(f, F02_MASH), 1);
        EXPECT_EQ(t.anim.steps, 1);
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), landed ? 5 : 4);
        if (landed)
            EXPECT_EQ(guest_ld32(f + FM_VY), 0u);
        else
            EXPECT_EQ(t.fx.f32(f, FM_VY), 0.25f);
    }
}

} // namespace
