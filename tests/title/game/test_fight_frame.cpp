// The fight steps and the fight frame with a recorder of the object lists
// run: both orders, list 17 twice, 7 fight frames per 6 steps, the slow
// motion mask, a freeze released one frame late, the pause, the layout-only
// frame and the demonstration step.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/fighter_library.h"
#include "title/game/entries/screens.h"
#include "title/game/entries/stages.h"
#include "title/game/fight_frame.h"

namespace {

using Lists = std::vector<uint32_t>;

const Lists ORDINARY = {3,  4,  1,  2,  6,  7,  12, 8,  9,  10, 91, 11, 5,  17, 34, 36, 38, 40, 43, 52, 19, 27, 32,
                        33, 42, 44, 45, 46, 47, 48, 49, 50, 51, 54, 17, 20, 21, 22, 23, 24, 25, 26, 28, 29, 30, 31,
                        35, 37, 39, 41, 53, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72,
                        73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 13, 15, 14, 18};

Lists without(const Lists& l, std::initializer_list<uint32_t> gone)
{
    Lists r;
    for (uint32_t x : l)
        if (std::find(gone.begin(), gone.end(), x) == gone.end())
            r.push_back(x);
    return r;
}

struct FightBench {
    TitleGuest g;
    ServiceFakes f{g};
    guest_addr gs = g.game_state_block();
    guest_addr m = g.match_record();
    Lists ran;
    std::vector<uint32_t> tints;
    std::vector<uint32_t> passes;

    FightBench()
    {
        f.add({TITLE_SERVICE(object_list_run, CDECL, 1),
               TITLE_SERVICE(object_list_draw_add, CDECL, 1),
               TITLE_SERVICE(object_list_free_all, CDECL, 1),
               TITLE_SERVICE(match_team_control_frame, CDECL, 0),
               TITLE_SERVICE(scene_tint_set, CDECL, 1),
               TITLE_SERVICE(camera_track_point_fighters, CDECL, 0),
               TITLE_SERVICE(mode_match_intro_step, CDECL, 0),
               TITLE_SERVICE(match_hit_chains_register, CDECL, 0),
               TITLE_SERVICE(hud_phase_counters_step, CDECL, 0),
               TITLE_SERVICE(fighter_freeze_step, CDECL, 1),
               TITLE_SERVICE(fighter_team_color_effect, CDECL, 1),
               TITLE_SERVICE(scene_fog_update, CDECL, 0),
               TITLE_SERVICE(hit_run_frame, CDECL, 0),
               TITLE_SERVICE(match_phase_run, CDECL, 0),
               TITLE_SERVICE(screen_flash_step, CDECL, 0),
               TITLE_SERVICE(match_flags_clear, CDECL, 0),
               TITLE_SERVICE(system_points_add, CDECL, 1),
               TITLE_SERVICE(match_cpu_points_tick, CDECL, 0),
               TITLE_SERVICE(draw_layers_clear, CDECL, 0),
               TITLE_SERVICE(fighter_records_draw_add, CDECL, 0),
               TITLE_SERVICE(frame_callback_add, CDECL, 1),
               TITLE_SERVICE(mode_pause_block_step, CDECL, 1),
               TITLE_SERVICE(mode_match_pause_step, CDECL, 0),
               TITLE_SERVICE(mode_match_menu_frame, CDECL, 0),
               TITLE_SERVICE(scene_layout_callbacks_add, CDECL, 0)});
        f.on_call("object_list_run", [this](const FakeCall& c) { ran.push_back(c.args[0]); });
        f.on_call("scene_tint_set", [this](const FakeCall& c) { tints.push_back(c.args[0]); });
        f.on_call("frame_callback_add", [this](const FakeCall& c) { passes.push_back(c.args[0]); });
        for (uint32_t k = 0; k < 6; k++)
            guest_fill(fighter_record_at(k), 0, FIGHTER_RECORD_SIZE);
        g.write32(m + MR_TEAM, fighter_record_at(0));
        g.write32(m + MR_TEAM + 12, fighter_record_at(1));
        g.write8(fighter_record_at(1) + FR_SIDE, 1);
        g.write8(PAUSE_BLOCK, 0);
        g.write16(PAUSE_REQUEST_WORD, 0);
    }
    void frame() { g.call_cdecl(gfn::match_fight_frame); }
    void step() { g.call_cdecl(gfn::match_fight_step); }
};

} // namespace

TEST(fight_frame, list_orders)
{
    static const struct {
        uint8_t freeze;
        uint16_t mask;
        uint8_t phase;
        Lists lists;
        uint32_t camera;
        float tint;
    } cases[] = {
        {0, 0, 0, ORDINARY, 1, 1.0f},
        {1,
         0,
         0,
         {4,  2,  7,  9,  10, 17, 20, 21, 22, 23, 24, 25, 26, 28, 29, 30, 31, 35, 37, 39, 41,
          53, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74,
          75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 13, 15, 14, 18},
         1,
         0.5f},
        {0, 0xFFFF, 3, without(ORDINARY, {1, 2, 3, 4}), 0, 1.0f},
        {0, 1u << 6, 5, ORDINARY, 1, 1.0f}, // the phase as the step left it
        {0, 1u << 6, 6, without(ORDINARY, {1, 2, 3, 4}), 0, 1.0f},
    };
    for (const auto& c : cases) {
        FightBench b;
        b.g.write8(b.m + MR_FREEZE, c.freeze);
        b.g.write16(b.m + MR_SLOW_MASK, c.mask);
        b.g.write8(b.m + MR_SLOW_PHASE, c.phase);
        b.frame();
        EXPECT_EQ(b.ran, c.lists) << (int)c.freeze << " " << c.mask << " " << (int)c.phase;
        EXPECT_EQ(b.f.count("camera_track_point_fighters"), c.camera);
        EXPECT_EQ(b.tints, (std::vector<uint32_t>{std::bit_cast<uint32_t>(c.tint)}));
        EXPECT_EQ(std::count(b.ran.begin(), b.ran.end(), 17u), c.freeze ? 1 : 2);
        EXPECT_EQ(b.f.count("mode_match_intro_step"), c.freeze ? 0u : 1u);
    }
}

TEST(fight_frame, freeze_released_one_frame_late)
{
    FightBench b;
    const guest_addr p0 = fighter_record_at(0);
    b.g.write8(p0 + FR_FREEZE_REQUEST, 1); // side 0 asks for two freeze frames
    int left = 2;
    b.f.on_call("fighter_freeze_step", [&](const FakeCall& c) {
        EXPECT_EQ(c.args[0], p0);
        if (--left == 0)
            guest_st8(p0 + FR_FREEZE_REQUEST, 0);
    });
    std::vector<uint8_t> flags;
    for (int i = 0; i < 4; i++) {
        b.frame();
        flags.push_back(guest_ld8(b.m + MR_FREEZE));
    }
    const uint32_t half = std::bit_cast<uint32_t>(0.5f), one = std::bit_cast<uint32_t>(1.0f);
    EXPECT_EQ(flags, (std::vector<uint8_t>{1, 1, 0, 0}));
    EXPECT_EQ(b.tints, (std::vector<uint32_t>{one, half, half, one}));
    EXPECT_EQ(b.f.count("fighter_team_color_effect"), 1u);
    EXPECT_EQ(b.f["fighter_team_color_effect"].call(0).args[0], p0);
}

TEST(fight_frame, speed_up_runs_extra_frames)
{
    static const struct {
        uint8_t period, count;
        int steps;
        uint32_t frames;
        uint16_t counter;
    } cases[] = {
        {6, 1, 6, 7, 6}, {6, 1, 12, 14, 12}, {1, 1, 3, 6, 3}, {0, 0, 4, 4, 4}, {6, 4, 4, 5, 4},
    };
    for (const auto& c : cases) {
        FightBench b;
        b.g.write8(b.m + MR_PHASE, FIGHT_PHASE_FIGHTING);
        b.g.write8(b.m + MR_SPEED_PERIOD, c.period);
        b.g.write8(b.m + MR_SPEED_COUNT, c.count);
        b.f.add({TITLE_SERVICE(match_fight_frame, CDECL, 0)});
        std::vector<uint8_t> markers;
        b.f.on_call("match_fight_frame", [&](const FakeCall&) { markers.push_back(guest_ld8(b.m + MR_EXTRA_FRAME)); });
        for (int i = 0; i < c.steps; i++)
            b.step();
        EXPECT_EQ(markers.size(), c.frames) << (int)c.period << " " << (int)c.count;
        EXPECT_EQ(guest_ld16(b.m + MR_FIGHT_FRAMES), c.counter);
        EXPECT_EQ(guest_ld32(b.gs + GS_PLAY_FRAMES), c.frames);
        EXPECT_EQ(guest_ld8(b.m + MR_SLOW_PHASE), c.frames & 15);
        if (c.period == 6 && c.count == 1)
            EXPECT_EQ((std::vector<uint8_t>(markers.begin(), markers.begin() + 3)), (std::vector<uint8_t>{0, 0xFF, 0}));
    }
}

TEST(fight_frame, step_counters_points_and_draw_queue)
{
    static const struct {
        uint8_t kind, humans, no_stats, phase;
        uint32_t frames_before;
        uint32_t points_calls, frames_after, p0_frames, p1_frames;
    } cases[] = {
        {2, 3, 0, 4, 3599, 1, 3600, 1, 1}, {2, 1, 0, 4, 0xFFFFFFFF, 0, 0xFFFFFFFF, 1, 0},
        {1, 2, 0, 4, 3599, 0, 3600, 0, 1}, {2, 3, 1, 4, 7199, 1, 7200, 0, 0},
        {2, 3, 0, 3, 0, 0, 1, 0, 0},
    };
    for (const auto& c : cases) {
        FightBench b;
        b.g.write8(b.gs + GS_PLAY_KIND, c.kind);
        b.g.write8(b.gs + GS_HUMANS, c.humans);
        b.g.write8(b.gs + GS_NO_STATS, c.no_stats);
        b.g.write8(b.m + MR_PHASE, c.phase);
        b.g.write32(b.gs + GS_PLAY_FRAMES, c.frames_before);
        b.g.write16(PAUSE_REQUEST_WORD, 1);
        b.f.add({TITLE_SERVICE(match_fight_frame, CDECL, 0)});
        b.step();
        EXPECT_EQ(b.f.count("system_points_add"), c.points_calls) << c.frames_before;
        EXPECT_EQ(guest_ld32(b.gs + GS_PLAY_FRAMES), c.frames_after);
        EXPECT_EQ(guest_ld32(fighter_record_at(0) + FR_PLAY_FRAMES), c.p0_frames);
        EXPECT_EQ(guest_ld32(fighter_record_at(1) + FR_PLAY_FRAMES), c.p1_frames);
        EXPECT_EQ(b.f.count("mode_match_pause_step"), c.phase != 0 ? 1u : 0u);
        EXPECT_EQ(b.passes, (std::vector<uint32_t>{DRAW_PASS_LISTS}));
        EXPECT_EQ(b.f["mode_pause_block_step"].call(0).args[0], PAUSE_BLOCK);
        EXPECT_EQ(
            trace_of(b.f.order(), {"match_cpu_points_tick", "match_flags_clear", "match_fight_frame", "hit_run_frame",
                                   "match_phase_run", "screen_flash_step", "draw_layers_clear",
                                   "fighter_records_draw_add", "object_list_draw_add", "mode_pause_block_step"}),
            (std::vector<std::string>{"match_cpu_points_tick", "match_flags_clear", "match_fight_frame",
                                      "hit_run_frame", "match_phase_run", "screen_flash_step", "draw_layers_clear",
                                      "fighter_records_draw_add", "object_list_draw_add", "object_list_draw_add",
                                      "object_list_draw_add", "object_list_draw_add", "mode_pause_block_step"}));
    }
}

TEST(fight_frame, pause_and_layout_frames)
{
    static const struct {
        const char* name;
        uint8_t layout, layout_pass, self_close, state0, held6, choice_a, choice_b;
        Lists passes;
        bool fight, menu_open_after;
    } cases[] = {
        {"layout, lists pass", 1, 1, 0, 0, 0, 0, 0, {DRAW_PASS_LISTS}, false, true},
        {"layout, pass b", 1, 2, 0, 0, 0, 0, 0, {DRAW_PASS_B}, false, true},
        {"menu open", 0, 0, 0, 0, 0, 0, 0, {DRAW_PASS_LISTS}, false, true},
        {"menu, paused pass", 0, 0, 0, 0, 0, 1, 0, {DRAW_PASS_PAUSED}, false, true},
        {"menu, no pass", 0, 0, 0, 0, 0, 1, 1, {}, false, true},
        {"closes itself", 0, 0, 1, 29, 0, 0, 0, {DRAW_PASS_LISTS, DRAW_PASS_LISTS}, true, false},
        {"held open", 0, 0, 1, 29, 1, 0, 0, {DRAW_PASS_LISTS, DRAW_PASS_LISTS}, false, true},
        {"no cause to close", 0, 0, 1, 28, 0, 0, 0, {DRAW_PASS_LISTS}, false, true},
    };
    for (const auto& c : cases) {
        FightBench b;
        b.f.add({TITLE_SERVICE(match_fight_frame, CDECL, 0)});
        b.g.write8(b.gs + GS_LAYOUT_ONLY, c.layout);
        b.g.write8(b.gs + GS_LAYOUT_PASS, c.layout_pass);
        b.g.write8(b.gs + GS_PAUSE_SELF_CLOSE, c.self_close);
        b.g.write8(fighter_record_at(0) + FIGHTER_STATE, c.state0);
        b.g.write8(PAUSE_BLOCK, 1);
        b.g.write8(PAUSE_BLOCK + 6, c.held6);
        b.g.write8(PAUSE_BLOCK + 7, 0);
        b.g.write8(PAUSE_PASS_CHOICE_A, c.choice_a);
        b.g.write8(PAUSE_PASS_CHOICE_B, c.choice_b);
        b.step();
        EXPECT_EQ(b.f.count("match_fight_frame"), c.fight ? 1u : 0u) << c.name;
        EXPECT_EQ(b.f.count("mode_match_menu_frame"), !c.fight && !c.layout ? 1u : 0u) << c.name;
        EXPECT_EQ(b.f.count("scene_layout_callbacks_add"), c.layout ? 1u : 0u) << c.name;
        EXPECT_EQ(guest_ld8(PAUSE_BLOCK) != 0, c.menu_open_after) << c.name;
        if (!c.fight)
            EXPECT_EQ(b.passes, c.passes) << c.name;
        else
            EXPECT_EQ(Lists(b.passes.begin(), b.passes.begin() + 2), c.passes) << c.name;
    }
}

TEST(fight_frame, demonstration_step)
{
    for (uint16_t timer : {0, 500}) {
        FightBench b;
        b.f.add({TITLE_SERVICE(match_fight_frame, CDECL, 0)});
        b.f.add(ServiceSpec{"demo_step_2", GuestEntry{0x4D500}, GUEST_CONV_CDECL, 0});
        b.g.write_table32(DEMO_STEP_TABLE, {0x4D400, 0x4D480, 0x4D500});
        b.g.write8(b.gs + GS_STEP, 2);
        b.g.write16(b.gs + GS_DEMO_TIMER, timer);
        b.g.write8(b.gs + GS_DEMO_FRAMES, 0xFF);
        b.g.write8(MATCH_RECORD + MR_SLOW_PHASE, 15);
        for (uint32_t k = 0; k < 6; k++)
            b.g.write16(fighter_record_at(k) + FIGHTER_HEALTH, (uint16_t)(10 * k));
        b.g.call_cdecl(gfn::match_demo_fight_step);
        EXPECT_EQ(b.f.count("demo_step_2"), 1u);
        for (uint32_t k = 0; k < 6; k++) {
            EXPECT_EQ(guest_ld16(fighter_record_at(k) + FIGHTER_HEALTH), 144);
            EXPECT_EQ(guest_ld16(fighter_record_at(k) + FR_HEALTH_2), 144);
        }
        EXPECT_EQ(guest_ld8(b.gs + GS_TINT_FLAG), 1);
        EXPECT_EQ(guest_ld8(b.gs + GS_DEMO_FRAMES), 0);
        EXPECT_EQ(guest_ld8(MATCH_RECORD + MR_SLOW_PHASE), 0);
        EXPECT_EQ(b.f.count("match_fight_frame"), timer ? 1u : 0u);
        EXPECT_EQ(b.f.count("object_list_draw_add"), timer ? 4u : 0u);
        EXPECT_EQ(b.f.count("match_cpu_points_tick"), 0u);
        EXPECT_EQ(b.passes, (std::vector<uint32_t>{DRAW_PASS_LISTS}));
    }
}

TEST(fight_frame, further_entries_and_list_runners)
{
    static const struct {
        guest_addr entry;
        const char* service;
        Lists lists;
    } cases[] = {
        {0x4D281, "object_list_draw_add", {3, 4, 1, 2}},
        {0x4D296, "object_list_draw_add", {2}},
        {0x9E438, "object_list_free_all", {57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73,
                                           74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90}},
        {gfn::object_lists_clear_fight.addr, "object_list_free_all", {34, 36, 38, 40, 43, 52, 19, 27, 32, 33,
                                                                      42, 44, 45, 46, 47, 48, 49, 50, 51, 54}},
    };
    for (const auto& c : cases) {
        FightBench b;
        b.g.call_cdecl(GuestEntry{c.entry});
        Lists got;
        for (size_t i = 0; i < b.f.count(c.service); i++)
            got.push_back(b.f[c.service].call(i).args[0]);
        EXPECT_EQ(got, c.lists) << std::hex << c.entry;
    }
    FightBench b;
    b.f.add({TITLE_SERVICE(match_fight_frame, CDECL, 0)});
    b.g.call_cdecl(GuestEntry{0x4C6E0});
    EXPECT_EQ(b.f.count("match_fight_frame"), 1u);
}
