// The select step machine: per-frame bodies, the step routines, the intro
// and reveal sub-states and the challenger switch.
#include <gtest/gtest.h>

#include "tests/title/game/select_rig.h"
#include "title/game/select_steps.h"

TEST(title_select_steps, challenger_switch_only_from_the_other_side)
{
    static const struct {
        const char* name;
        GuestEntry routine;
        uint8_t to;
    } routines[] = {
        {"wait", gfn::select_sub_challenger_wait, 9},         {"go", gfn::select_sub_challenger_go, 9},
        {"go_b", gfn::select_sub_challenger_go_b, 7},         {"panel", gfn::select_sub_challenger_panel, 9},
        {"panel_b", gfn::select_sub_challenger_panel_b, 7},   {"camera", gfn::select_sub_challenger_camera, 9},
        {"camera_b", gfn::select_sub_challenger_camera_b, 7}, {"flag", gfn::select_sub_challenger_flag, 9},
        {"zoom", gfn::select_sub_challenger_zoom, 9},         {"zoom_b", gfn::select_sub_challenger_zoom_b, 7},
    };
    static const struct {
        uint32_t side;
        uint16_t word;
        bool switches;
    } presses[] = {{1, 0x8000, true}, {1, 0x0004, true}, {1, 0x0003, false}, {0, 0x83FC, false}};
    for (const auto& rt : routines)
        for (const auto& p : presses) {
            SelectRig r;
            SCOPED_TRACE(rt.name);
            r.g.write8(SEL_CURRENT_SIDE, 0);
            r.g.write8(r.gs + GSS_SUB, 3);
            r.g.write16(r.gs + GSS_WAIT, 5);
            r.g.writef32(CAMERA_ZOOM, 100.0f);
            r.g.writef32(SELECT_ZOOM_LIMIT, 1.0f);
            r.press(p.side, p.word);
            r.g.call_cdecl(rt.routine);
            if (p.switches) {
                EXPECT_EQ(r.gsb(GSS_SUB), rt.to);
                EXPECT_EQ((int16_t)guest_ld16(r.gs + GSS_WAIT), 20);
                EXPECT_EQ(r.gsb(GSP_FADE), 1u);
                EXPECT_EQ(r.fakes["fade_start"].call(0).args, (std::vector<uint32_t>{0xFFFFFFFF, 20, 1}));
                ASSERT_EQ(r.fakes.count("request_step"), 2u);
                EXPECT_EQ(r.fakes["request_step"].call(0).args[0], 13u);
                EXPECT_EQ(r.fakes["request_step"].call(1).args[0], 2u);
            } else {
                EXPECT_EQ(r.fakes.count("fade_start"), 0u);
                EXPECT_NE(r.gsb(GSS_SUB), rt.to);
            }
        }
}

TEST(title_select_steps, challenger_check_result_and_camera_tail)
{
    SelectRig r;
    r.g.write8(SEL_CURRENT_SIDE, 1);
    r.press(0, 0x0100);
    EXPECT_EQ(r.g.call_cdecl(gfn::select_challenger_check, {1}) & 0xFF, 1u);
    EXPECT_EQ(r.gsb(GSS_SUB), 7u);
    r.press(0, 0);
    EXPECT_EQ(r.g.call_cdecl(gfn::select_challenger_check, {0}) & 0xFF, 0u);
    EXPECT_EQ(r.fakes["request_step"].call(0).args[0], 14u);
    r.g.call_cdecl(GuestEntry{0x16FA40});
    EXPECT_EQ(r.fakes["request_step"].call(2).args[0], 2u);
}

TEST(title_select_steps, mode_run_copies_pads_runs_the_step_and_claims_pads)
{
    SelectRig r;
    FakeFunction& step = r.g.fake(0x2C7500, GUEST_CONV_CDECL, 0);
    r.g.write32(SELECT_STEP_TABLE + 4 * 2, 0x2C7500);
    r.g.write8(r.gs + GSS_SELECT_STEP, 2);
    r.g.write16(SelectRig::rec(0) + CR_PRESSED, 0x10);
    r.g.write16(SelectRig::rec(1) + CR_PRESSED, 0x20);
    r.g.write8(PAD_RELEASE_B, 1);
    r.g.write8(PAD_OF_SIDE + 1, PAD_NONE);
    r.g.write16(input_slot(1) + SLOT_PRESSED, 1);
    r.g.write16(input_slot(3) + SLOT_PRESSED, 1);
    r.g.call_cdecl(gfn::select_mode_run);
    EXPECT_EQ(step.calls.size(), 1u);
    EXPECT_EQ(guest_ld16(SEL_PRESSED), 0x10u);
    EXPECT_EQ(guest_ld16(SEL_PRESSED + 2), 0x20u);
    EXPECT_EQ(guest_ld8(PAD_OF_SIDE + 1), 7u) << "a later slot overwrites an earlier one";
    EXPECT_EQ(r.fakes.count("input_pads_refresh"), 2u);

    // A join in progress: the present player (side 0 when side 1 joins) drives both words.
    r.g.write8(OPTION_JOIN_IN, 1);
    r.g.write8(r.gs + GSP_JOINING, 2);
    r.g.write8(r.gs + GSS_SELECT_STEP, 9); // past the table: nothing runs
    StderrCapture err;
    r.g.call_cdecl(gfn::select_mode_run);
    EXPECT_EQ(guest_ld16(SEL_PRESSED + 2), 0x10u);
    EXPECT_EQ(step.calls.size(), 1u);
}

TEST(title_select_steps, records_run_ends_the_step_when_every_side_is_done)
{
    static const struct {
        uint8_t humans, joined, skip;
        uint32_t done;
        uint8_t step_after;
        size_t record_calls;
    } cases[] = {{1, 0, 0, 1, 5, 2}, {1, 2, 0, 3, 4, 2}, {1, 2, 0, 1, 3, 2}, {3, 0, 2, 3, 4, 1}};
    for (const auto& c : cases) {
        SelectRig r;
        FakeFunction& state = r.g.fake(0x2C7500, GUEST_CONV_CDECL, 1);
        for (uint32_t i = 0; i < SELECT_RECORD_STATES; i++)
            r.g.write32(SELECT_RECORD_TABLE + 4 * i, 0x2C7500);
        r.g.write8(r.gs + GSS_SELECT_STEP, 3);
        r.g.write8(r.gs + GSP_HUMANS, c.humans);
        r.g.write8(r.gs + GSP_JOINED, c.joined);
        r.g.write8(SEL_SKIP_MASK, c.skip);
        r.g.write32(SEL_DONE_MASK, c.done);
        r.g.write8(SelectRig::rec(0) + CR_STEP, 4);
        r.g.call_cdecl(gfn::select_records_run);
        EXPECT_EQ(r.gsb(GSS_SELECT_STEP), c.step_after);
        EXPECT_EQ(state.calls.size(), c.record_calls);
        EXPECT_EQ(guest_ld8(SelectRig::rec(0) + CR_STEP), c.step_after == 3 ? 4u : 0u);
    }
    SelectRig r; // the second entry jumps to the same routine
    r.g.write32(SEL_DONE_MASK, 1);
    r.g.write8(r.gs + GSP_HUMANS, 1);
    r.g.write8(SEL_SKIP_MASK, 3);
    r.g.call_cdecl(GuestEntry{0x1715F0});
    EXPECT_EQ(r.gsb(GSS_SELECT_STEP), 5u);
}

TEST(title_select_steps, single_start_picks_the_computer_side)
{
    static const struct {
        uint8_t humans, joined;
        int cpu_side; // -1: none
        uint32_t request;
    } cases[] = {{1, 0, 1, 0}, {2, 0, 0, 0}, {0, 1, 1, 16}, {0, 3, -1, 24}, {1, 2, -1, 0}};
    for (const auto& c : cases) {
        SelectRig r;
        r.g.write8(r.gs + GSP_HUMANS, c.humans);
        r.g.write8(r.gs + GSP_JOINED, c.joined);
        r.g.write8(SEL_BITS, 7);
        r.g.write8(SEL_BITS + 1, 0x77);
        r.fakes.script("rng_rand_int", {6});
        FakeFunction& pick = r.g.fake(gfn::select_cpu_team_pick, GUEST_CONV_CDECL, 1);
        FakeFunction& stage = r.g.fake(gfn::select_stage_pick_entry, GUEST_CONV_CDECL, 0);
        r.g.call_cdecl(gfn::select_sub_single_start);
        EXPECT_EQ(r.gsb(GSS_SUB), 1u);
        EXPECT_EQ(r.fakes["sound_play_system"].call(0).args[0], 56u);
        if (c.cpu_side >= 0) {
            ASSERT_EQ(pick.calls.size(), 1u);
            EXPECT_EQ(pick.calls[0].args[0], (uint32_t)c.cpu_side);
            EXPECT_EQ(guest_ld8(SEL_BITS + c.cpu_side), 0u);
        } else {
            EXPECT_EQ(pick.calls.size(), 0u);
            EXPECT_EQ(guest_ld8(SEL_BITS + 1), 0x77u);
        }
        EXPECT_EQ(r.fakes.count("request_step"), c.request ? 1u : 0u);
        if (c.request)
            EXPECT_EQ(r.fakes["request_step"].call(0).args[0], c.request);
        // Side 0's bits are 7 unless the pick cleared them: only then a random row.
        EXPECT_EQ(guest_ld8(SelectRig::rec(0) + CR_RANDOM_ROW), c.cpu_side == 0 ? 2u : 0u);
        EXPECT_EQ(guest_ld8(SelectRig::rec(1) + CR_RANDOM_ROW), 2u);
        EXPECT_EQ(stage.calls.size(), 1u);
    }
}

TEST(title_select_steps, intro_waits_for_the_banner_handshake)
{
    SelectRig r;
    r.g.write8(r.gs + GSP_PLAY_KIND, 3);
    r.g.write8(r.gs + GSS_SELECT_STEP, 1);
    r.g.call_cdecl(gfn::select_sub_intro);
    EXPECT_EQ(r.gsb(GSS_SUB5), 1u);
    EXPECT_EQ(r.fakes["sound_music_play_track"].call(0).args[0], 22u);
    EXPECT_EQ(r.fakes.count("hud_random_objects_spawn"), 1u);
    r.g.call_cdecl(gfn::select_sub_intro);
    EXPECT_EQ(r.gsb(GSS_SUB5), 1u);
    r.g.write8(CAMERA_STATE, 2);
    r.g.call_cdecl(gfn::select_sub_intro);
    EXPECT_EQ(r.gsb(GSS_SUB5), 2u);
    r.g.write8(SEL_BANNER_HANDSHAKE, 2);
    r.g.call_cdecl(gfn::select_sub_intro);
    EXPECT_EQ(r.gsb(GSS_SELECT_STEP), 1u) << "2 does not end the wait";
    r.g.write8(SEL_BANNER_HANDSHAKE, 1);
    r.g.call_cdecl(gfn::select_sub_intro);
    EXPECT_EQ(r.gsb(GSS_SELECT_STEP), 3u);
    EXPECT_EQ(r.gsb(GSS_SUB5), 0u);
    EXPECT_EQ(r.fakes.count("hud_phase_panel_spawn"), 1u);
}

TEST(title_select_steps, human_reveal_and_zoom)
{
    {
        SelectRig r;
        FakeFunction& pick = r.g.fake(gfn::select_cpu_team_pick, GUEST_CONV_CDECL, 1);
        FakeFunction& confirm = r.g.fake(gfn::select_cpu_team_confirm, GUEST_CONV_CDECL, 1);
        r.g.fake(gfn::select_stage_pick_entry, GUEST_CONV_CDECL, 0);
        r.g.write8(r.gs + GSP_HUMANS, 2); // side 1 plays
        const guest_addr rec = SelectRig::rec(1);
        int frames = 0;
        // The display objects answer: 0 at once, 1 after three frames.
        while (r.gsb(GSS_SUB) == 0 && frames < 100) {
            r.g.write8(SEL_HANDSHAKE + 1, frames >= 3 ? 1 : 0);
            r.g.call_cdecl(gfn::select_sub_human_reveal);
            frames++;
        }
        EXPECT_EQ(frames, 3 + 1 + 20);
        EXPECT_EQ(pick.calls.at(0).args[0], 0u);
        EXPECT_EQ(confirm.calls.at(0).args[0], 0u);
        EXPECT_EQ(guest_ld8(SEL_BITS), 0x77u);
        EXPECT_EQ(guest_ld8(rec + CR_STEP), 0u);
        EXPECT_EQ(guest_ld8(PICTURE_BITS), 3u);
    }
    SelectRig z;
    z.g.writef32(SELECT_ZOOM_LIMIT, 50.0f);
    z.g.writef32(CAMERA_ZOOM, 20.0f);
    z.g.write16(z.gs + GSS_WAIT, 40);
    z.g.call_cdecl(gfn::select_sub_zoom_wait);
    EXPECT_EQ(guest_ldf32(CAMERA_ZOOM), 10.0f);
    EXPECT_EQ(z.gsb(GSS_SUB), 0u);
    z.g.write8(CAMERA_STATE, 2);
    z.g.write8(SEL_CURRENT_SIDE, 1);
    z.g.call_cdecl(gfn::select_sub_challenger_zoom_b);
    EXPECT_EQ(z.gsb(GSS_SUB), 1u);
    EXPECT_EQ((int16_t)guest_ld16(z.gs + GSS_WAIT), 19) << "counted once after the switch";
    EXPECT_EQ(z.fakes["request_step"].call(0).args[0], 14u);
}
