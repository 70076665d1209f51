#include <gtest/gtest.h>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/fighter_floor_fx.h"
#include "title/game/entries/common_effects.h"
#include "title/sound/entries/sound.h"

namespace {

struct FloorFixture : FighterLibFixture {
    FloorFixture()
    {
        fakes.add({TITLE_CALLEE_FAKE(effect_spawn_group5, CDECL, 2), TITLE_SERVICE(effect_spawn_six, CDECL, 2),
                   TITLE_SERVICE(sound_play_hit52, CDECL, 1), TITLE_SERVICE(effect_spawn_type11_c, CDECL, 1),
                   TITLE_SERVICE(object_color_effect_update, CDECL, 2), TITLE_SERVICE(anim_fighter_step, CDECL, 1)});
        f = rec(0);
        g.writef32(f + FR_X, 12.0f);
        g.writef32(f + FR_Y, 30.0f);
        g.writef32(f + FR_Z, -4.0f);
        g.writef32(f + FR_FLOOR, 3.0f);
    }
    guest_addr f = 0;
};

} // namespace

TEST(fighter_floor_fx, floor_position_effects)
{
    FloorFixture t;
    std::vector<float> seen;
    auto capture = [&seen](const FakeCall& call) {
        for (int i = 0; i < 3; i++)
            seen.push_back(guest_ldf32(call.args[0] + 4 * i));
    };
    t.fakes.on_call("effect_spawn_group5", capture);
    t.fakes.on_call("effect_spawn_six", capture);
    t.g.write16(t.f + FR_DISPLAY_FACING, 0xFFFF);
    t.g.call_cdecl(gfn::fighter_spawn_floor_effect, {t.f});
    EXPECT_EQ(t.fakes["effect_spawn_group5"].call(0).args[1], 0xFFFFFFFFu) << "facing sign-extended";
    t.g.call_cdecl(gfn::fighter_spawn_floor_impact, {t.f});
    EXPECT_EQ(t.fakes["effect_spawn_six"].call(0).args[1], 0u);
    EXPECT_EQ(t.fakes["sound_play_hit52"].call(0).args, std::vector<uint32_t>{t.f});
    EXPECT_EQ(seen, (std::vector<float>{12.0f, 3.0f, -4.0f, 12.0f, 3.0f, -4.0f}));
    EXPECT_EQ(trace_of(t.fakes.order(), {"sound_play_hit52", "effect_spawn_six"}),
              (std::vector<std::string>{"sound_play_hit52", "effect_spawn_six"}));
}

TEST(fighter_floor_fx, ground_trails)
{
    static const struct {
        const char* what;
        bool periodic;
        uint32_t frames;
        int32_t period;
        float vx, y;
        size_t spawns;
    } cases[] = {
        {"sliding on an even frame", false, 10, 0, 1.5f, 3.0f, 1},
        {"odd frame", false, 11, 0, 1.5f, 3.0f, 0},
        {"under one unit a frame", false, 10, 0, -0.9f, 3.0f, 0},
        {"in the air", false, 10, 0, 5.0f, 3.5f, 0},
        {"below the floor", false, 10, 0, -5.0f, 2.0f, 1},
        {"every third frame", true, 9, 3, 0.0f, 50.0f, 1},
        {"not the third", true, 10, 3, 0.0f, 50.0f, 0},
        {"negative count", true, (uint32_t)-6, 3, 0.0f, 50.0f, 1},
        {"period 0 spawns nothing", true, 9, 0, 0.0f, 50.0f, 0},
        {"period -1 divides all", true, 0x80000000u, -1, 0.0f, 50.0f, 1},
    };
    for (const auto& c : cases) {
        FloorFixture t;
        t.g.write32(t.gs + 28, c.frames);
        t.g.writef32(t.f + FR_VEL_X, c.vx);
        t.g.writef32(t.f + FR_Y, c.y);
        if (c.periodic)
            t.g.call_cdecl(gfn::fighter_spawn_ground_trail_2, {t.f, (uint32_t)c.period});
        else
            t.g.call_cdecl(gfn::fighter_spawn_ground_trail, {t.f});
        EXPECT_EQ(t.fakes.count("effect_spawn_type11_c"), c.spawns) << c.what;
    }
}

TEST(fighter_floor_fx, super_colour_end)
{
    static const struct {
        const char* what;
        uint8_t countdown, phase, state;
        bool reset;
    } cases[] = {
        {"runs out", 1, 0, 29, true},           {"lasts in state 29", 5, 0, 29, false},
        {"lasts in state 28", 5, 0, 28, false}, {"left the super states", 5, 0, 3, true},
        {"move phase ends it", 5, 2, 29, true},
    };
    for (const auto& c : cases) {
        FloorFixture t;
        t.g.write8(t.f + FR_SUPER_COLOUR, c.countdown);
        t.g.write8(t.f + FR_SUPER_SIDES, 3);
        t.g.write8(t.f + FR_MOVE_PHASE, c.phase);
        t.g.write8(t.f + FR_STATE, c.state);
        t.g.call_cdecl(gfn::fighter_super_dim_countdown, {t.f});
        EXPECT_EQ(guest_ld8(t.f + FR_SUPER_COLOUR), c.countdown - 1u) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_SUPER_SIDES), c.reset ? 0u : 3u) << c.what;
        EXPECT_EQ(t.fakes.count("object_color_effect_update"), c.reset ? 6u : 0u) << c.what;
        if (c.reset)
            for (uint32_t k = 0; k < 6; k++)
                EXPECT_EQ(t.fakes["object_color_effect_update"].call(k).args, (std::vector<uint32_t>{t.rec(k), 1}));
    }
    // The other team's colour ends; the fighter's own side bit goes.
    FloorFixture t;
    const guest_addr f = t.rec(3); // side 1
    t.g.write8(f + FR_SUPER_SIDES, 3);
    t.g.call_cdecl(gfn::fighter_team_color_effect, {f});
    EXPECT_EQ(guest_ld8(f + FR_SUPER_SIDES), 1u);
    ASSERT_EQ(t.fakes.count("object_color_effect_update"), 3u);
    for (uint32_t slot = 0; slot < 3; slot++)
        EXPECT_EQ(t.fakes["object_color_effect_update"].call(slot).args, (std::vector<uint32_t>{t.rec(2 * slot), 10}));
}

TEST(fighter_floor_fx, controlled_animation_step)
{
    static const struct {
        const char* what;
        uint8_t control;
        int32_t records_moved; // in 4-byte units from the current record
        size_t steps;
    } cases[] = {
        {"plain frame", 0x05, 0, 0},
        {"jump 0 re-reads the frame", 0xC0, 0, 2},
        {"jump forward", 0xC5, 5, 2},
        {"loop count 1 re-reads", 0x81, 0, 2},
        {"loop count 3 goes back two records", 0x83, -10, 2},
        {"loop count 0 stops after one step", 0x80, 0, 1},
    };
    for (const auto& c : cases) {
        FloorFixture t;
        const guest_addr script = t.g.alloc(400);
        for (uint32_t i = 0; i < 100; i++)
            t.g.write32(script + 4 * i, 0x1000 + i);
        const guest_addr cur = script + 200;
        t.g.write32(t.f + FR_FRAME_PTR, cur);
        t.g.write8(t.f + FR_FRAME_CONTROL, c.control);
        t.g.write8(t.f + FR_FRAME_ADVANCE, 0);
        t.g.call_cdecl(gfn::fighter_anim_step_flagged, {t.f});
        EXPECT_EQ(t.fakes.count("anim_fighter_step"), c.steps) << c.what;
        if (c.steps < 2) {
            EXPECT_EQ(guest_ld32(t.f + FR_FRAME_PTR), cur) << c.what;
            continue;
        }
        const guest_addr target = cur + 4 * c.records_moved;
        EXPECT_EQ(guest_ld32(t.f + FR_FRAME_PTR), target) << c.what;
        EXPECT_EQ(guest_ld32(t.f + FR_FRAME + 4), guest_ld32(target + 4)) << c.what;
        EXPECT_EQ(guest_ld32(t.f + FR_FRAME + 16), guest_ld32(target + 16)) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_FRAME_ADVANCE), (uint8_t)(guest_ld8(target + 2) + 1)) << c.what;
    }
}
