// Team control of a fight frame: run order, the repeat after a state
// change, slow-motion frames, the side updates, the request dispatch, the
// team table and the hit and draw registration.
#include <gtest/gtest.h>

#include "tests/kit/title/title_kit.h"
#include "title/core/draw_common.h"
#include "title/core/draw_layers.h"
#include "title/core/entries/platform.h"
#include "title/game/entries/fighter_library.h"
#include "title/game/entries/fighter_states.h"
#include "title/game/team_control.h"
#include "title/sound/entries/sound.h"

namespace {

struct TeamRig {
    TitleGuest g;
    ServiceFakes fakes{g};
    guest_addr gs = 0;
    std::vector<guest_addr> frames; // fighter_frame_dispatch arguments
    TeamRig()
    {
        gs = g.game_state_block();
        g.match_record();
        guest_fill(FIGHTER_RECORDS, 0, (size_t)FIGHTER_RECORD_COUNT * FIGHTER_RECORD_SIZE);
        fakes.add({TITLE_CALLEE_FAKE(fighter_frame_dispatch, CDECL, 1),
                   TITLE_CALLEE_FAKE(fighter_absent_regen, CDECL, 0),
                   TITLE_CALLEE_FAKE(fighter_call_cooldown_tick, CDECL, 0),
                   TITLE_CALLEE_FAKE(fighter_regen_option_step, CDECL, 0),
                   TITLE_SERVICE(fighter_draw_order_update, CDECL, 2), TITLE_SERVICE(fighter_pair_push_all, CDECL, 0),
                   TITLE_SERVICE(match_cpu_level_frame, CDECL, 0), TITLE_SERVICE(fighter_meter_gain, CDECL, 2),
                   TITLE_SERVICE(sound_play_at_object, CDECL, 2), TITLE_SERVICE(fighter_set_state, CDECL, 2),
                   TITLE_SERVICE(fighter_update_hit_counter, CDECL, 1), TITLE_SERVICE(hit_list_register, CDECL, 1)});
        fakes.on_call("fighter_frame_dispatch", [this](const FakeCall& c) { frames.push_back(c.args[0]); });
        // Every record present at its own place in the team table.
        for (uint32_t k = 0; k < 6; k++) {
            const guest_addr r = fighter_record_at(k);
            g.write8(r + TF_PRESENT, 1);
            g.write8(r + TF_SIDE, (uint8_t)(k & 1));
            g.write8(r + TF_INDEX, (uint8_t)k);
            g.write8(r + TF_TEAM_POS, (uint8_t)(k >> 1));
            g.write32(team_entry_at(k & 1, k >> 1), r);
        }
    }
    static guest_addr rec(uint32_t k) { return fighter_record_at(k); }
};

} // namespace

TEST(title_team_control, run_order_repeat_and_slow_motion)
{
    static const struct {
        uint32_t mode_frames;
        int held;    // record held by a throw (-1: none)
        int repeats; // record that enters a state during its frame (-1: none)
        bool slow;   // the frame's bit set in the slow-motion mask
        uint8_t boost, freeze;
        std::vector<uint32_t> order; // record indices of the frames run
        size_t meter_gains;
    } cases[] = {
        {0, -1, -1, false, 0, 0, {0, 2, 4, 1, 3, 5}, 0},
        {1, -1, -1, false, 1, 0, {1, 3, 5, 0, 2, 4}, 2},  // side 1 first; meter for both points
        {0, 2, 3, false, 1, 1, {0, 4, 1, 3, 3, 5, 2}, 0}, // held fighter last; one repeat; freeze stops meter
        {0, -1, -1, true, 0, 0, {}, 0},                   // slow-motion frame: no fighter frame
    };
    for (const auto& c : cases) {
        TeamRig r;
        r.g.write32(r.gs + GS_MODE_FRAMES, c.mode_frames);
        r.g.write8(r.gs + GS_METER_BOOST, c.boost);
        r.g.write8(MATCH_RECORD + MR_FREEZE, c.freeze);
        if (c.held >= 0)
            r.g.write8(TeamRig::rec((uint32_t)c.held) + TF_HOLD_ROLE, 2);
        r.g.write8(MATCH_RECORD + MR_SLOW_BIT, 3);
        r.g.write16(MATCH_RECORD + MR_SLOW_MASK, c.slow ? 0x0008 : 0xFFF7);
        const guest_addr repeater = c.repeats >= 0 ? TeamRig::rec((uint32_t)c.repeats) : 0;
        r.fakes.on_call("fighter_frame_dispatch", [&](const FakeCall& call) {
            r.frames.push_back(call.args[0]);
            if (call.args[0] == repeater)
                guest_st8(MATCH_RECORD + MR_STATE_ENTERED, 1);
        });
        r.g.call_cdecl(gfn::match_team_control_frame);
        std::vector<uint32_t> order;
        for (guest_addr a : r.frames)
            order.push_back((a - FIGHTER_RECORDS) / FIGHTER_RECORD_SIZE);
        EXPECT_EQ(order, c.order) << "case " << c.mode_frames << "/" << c.held << "/" << c.slow;
        EXPECT_EQ(r.fakes.count("fighter_meter_gain"), c.meter_gains);
        EXPECT_EQ(r.fakes.count("fighter_pair_push_all"), c.slow ? 0u : 1u);
        EXPECT_EQ(r.fakes.count("match_cpu_level_frame"), 1u);
        EXPECT_EQ(r.fakes.count("fighter_regen_option_step"), 1u);
        EXPECT_EQ(r.fakes.count("fighter_absent_regen"), 1u);
        if (!c.slow) {
            EXPECT_EQ(guest_ld8(MATCH_RECORD + MR_PENDING_FRAMES), 0x3Fu & (c.held >= 0 ? 1u << c.held : 0u));
            EXPECT_EQ(r.fakes["fighter_draw_order_update"].call(0).args[1],
                      c.held >= 0 ? TeamRig::rec((uint32_t)c.held) : 0u);
            EXPECT_EQ(guest_ld8(MATCH_RECORD + MR_ON_SCREEN), 3u);
        }
    }
}

TEST(title_team_control, frame_lists_skip_absent_members_and_link_in_order)
{
    TeamRig r;
    r.g.write8(TeamRig::rec(2) + TF_PRESENT, 0);
    r.g.write8(TeamRig::rec(5) + TF_HOLD_ROLE, 2);
    r.g.write8(TeamRig::rec(1) + TF_HOLD_ROLE, 2);
    r.g.write32(TeamRig::rec(4) + TF_NEXT, 0x12345678); // stale link is replaced
    r.g.call_cdecl(gfn::team_frame_lists_build);
    auto walk = [](guest_addr head) {
        std::vector<uint32_t> v;
        for (guest_addr a = guest_ld32(head); a != 0 && v.size() < 8; a = guest_ld32(a + TF_NEXT))
            v.push_back((a - FIGHTER_RECORDS) / FIGHTER_RECORD_SIZE);
        return v;
    };
    EXPECT_EQ(walk(TEAM_LIST_A_HEAD), (std::vector<uint32_t>{0, 4, 3}));
    EXPECT_EQ(walk(TEAM_LIST_B_HEAD), (std::vector<uint32_t>{1, 5}));
    EXPECT_EQ(guest_ld32(TEAM_LIST_A_TAIL), TeamRig::rec(3));
    EXPECT_EQ(guest_ld32(TEAM_LIST_B_TAIL), TeamRig::rec(5));
    r.g.call_cdecl(gfn::match_hit_chains_register);
    std::vector<uint32_t> reg;
    for (size_t i = 0; i < r.fakes.count("hit_list_register"); i++)
        reg.push_back((r.fakes["hit_list_register"].call(i).args[0] - FIGHTER_RECORDS) / FIGHTER_RECORD_SIZE);
    EXPECT_EQ(reg, (std::vector<uint32_t>{0, 4, 3, 1, 5}));
}

TEST(title_team_control, side_update_revival_send_off_and_move_end)
{
    // Side 0: point record 0, partners 2 and 4.
    static const struct {
        const char* name;
        uint8_t p0_present, p1_present, p2_present, kind, flags, left;
        uint8_t p1_state, p2_ground;
        uint8_t bits_before, bits_after, flags_after, left_after;
        std::vector<uint32_t> sent_off; // records put into state 28
        uint8_t p2_mode;
    } cases[] = {
        {"revive", 0, 1, 1, 5, 7, 3, 0, 0, 1, 1, 7, 3, {}, 0},
        {"no partner, kind 5 ends", 1, 0, 0, 5, 7, 3, 0, 0, 1, 0, 0, 3, {}, 0},
        {"no partner, kind 4 goes on", 1, 0, 0, 4, 1, 1, 0, 0, 1, 0, 1, 0, {}, 0},
        {"both sent off, three counted", 1, 1, 1, 5, 7, 3, 0, 0, 1, 0, 7, 0, {2, 4}, 2},
        {"position 2 unflagged: not counted", 1, 1, 1, 5, 3, 3, 0, 0, 1, 1, 3, 1, {2, 4}, 2},
        {"busy partner stays, airborne stays", 1, 1, 1, 5, 7, 2, 21, 2, 1, 1, 7, 1, {}, 0},
        {"bit clear still sent off", 1, 1, 1, 8, 0, 0, 0, 0, 1, 0, 0, 0, {2, 4}, 11},
    };
    for (const auto& c : cases) {
        TeamRig r;
        const guest_addr p0 = TeamRig::rec(0), p1 = TeamRig::rec(2), p2 = TeamRig::rec(4);
        r.g.write8(p0 + TF_PRESENT, c.p0_present);
        r.g.write8(p1 + TF_PRESENT, c.p1_present);
        r.g.write8(p2 + TF_PRESENT, c.p2_present);
        r.g.write8(p0 + TF_MOVE_KIND, c.kind);
        r.g.write8(p1 + TF_MOVE_KIND, c.kind);
        r.g.write8(p2 + TF_MOVE_KIND, c.kind);
        r.g.write8(p0 + TF_PARTICIPANTS, c.left);
        r.g.write8(p1 + TF_STATE, c.p1_state);
        r.g.write8(p2 + TF_GROUND, c.p2_ground);
        r.g.write8(MATCH_RECORD + MR_PARTICIPANT_FLAGS, c.flags);
        r.g.write8(MATCH_RECORD + MR_TEAM_MOVE, (uint8_t)(c.bits_before | 2));
        r.g.write8(MATCH_RECORD + MR_KIND8, (uint8_t)(c.bits_before | 2));
        r.g.run_host([&] {
            SavedRegisters saved;
            guest_cpu()->edi = p0;
            guest_cpu()->esi = p1;
            guest_call_cdecl(gfn::team_super_side_update, {p2});
        });
        SCOPED_TRACE(c.name);
        EXPECT_EQ(guest_ld8(MATCH_RECORD + MR_TEAM_MOVE) & 2u, 2u) << "the other side's bit stays";
        const uint8_t moves = guest_ld8(MATCH_RECORD + MR_TEAM_MOVE), kind8 = guest_ld8(MATCH_RECORD + MR_KIND8);
        EXPECT_EQ((moves | kind8) & 1u, c.bits_after);
        EXPECT_EQ(guest_ld8(MATCH_RECORD + MR_PARTICIPANT_FLAGS), c.flags_after);
        EXPECT_EQ(guest_ld8(p0 + TF_PARTICIPANTS), c.left_after);
        std::vector<uint32_t> partner_states;
        for (size_t i = 0; i < r.fakes.count("fighter_set_state"); i++) {
            const FakeCall& call = r.fakes["fighter_set_state"].call(i);
            if (call.args[1] == 28)
                partner_states.push_back((call.args[0] - FIGHTER_RECORDS) / FIGHTER_RECORD_SIZE);
        }
        EXPECT_EQ(partner_states, c.sent_off);
        if (!c.sent_off.empty())
            EXPECT_EQ(guest_ld8(p2 + TF_PARTNER_MODE), c.p2_mode);
        if (c.p0_present == 0) {
            EXPECT_EQ(guest_ld8(p0 + TF_PRESENT), 1u);
            EXPECT_EQ(guest_ld8(p0 + TF_REVIVE_205), 60u);
            EXPECT_EQ(r.fakes["fighter_set_state"].call(0).args, (std::vector<uint32_t>{p0, 0}));
        }
    }
}

TEST(title_team_control, a_finished_team_move_releases_the_held_buttons)
{
    TeamRig r;
    const guest_addr p = TeamRig::rec(1);
    r.g.write8(MATCH_RECORD + MR_TEAM_MOVE, 2); // side 1 had a move
    r.g.write16(p + TF_INPUT_DECODED, 0xFFFF);
    r.g.call_cdecl(gfn::team_super_flags_update);
    ASSERT_EQ(r.fakes.count("sound_play_at_object"), 1u);
    EXPECT_EQ(r.fakes["sound_play_at_object"].call(0).args, (std::vector<uint32_t>{p, 82}));
    EXPECT_EQ(guest_ld16(p + TF_INPUT_CUR), 0xBFF0u);
    EXPECT_EQ(guest_ld16(p + TF_INPUT_PREV), 0xBFF0u);
    // Still running (a member has kind 4): no sound.
    r.g.write8(TeamRig::rec(3) + TF_MOVE_KIND, 4);
    r.g.call_cdecl(gfn::team_super_flags_update);
    r.g.call_cdecl(gfn::team_super_flags_update);
    EXPECT_EQ(r.fakes.count("sound_play_at_object"), 1u);
    EXPECT_EQ(guest_ld8(MATCH_RECORD + MR_TEAM_MOVE), 2u);
}

TEST(title_team_control, requests_run_once_and_clear)
{
    TeamRig r;
    FakeFunction& routine = r.g.fake(0x2C7500, GUEST_CONV_CDECL, 1);
    FakeFunction& join = r.g.fake(gfn::team_partner_join_single, GUEST_CONV_REGISTER, 0);
    guest_addr join_edi = 0;
    join.body = [&] { join_edi = guest_cpu()->edi; };
    r.g.write32(TEAM_REQUEST_TABLE + 4 * 6, 0x2C7500);
    r.g.write8(TeamRig::rec(3) + TF_REQUEST, 6);
    r.g.write8(TeamRig::rec(4) + TF_REQUEST, 200); // past the table: dropped
    r.g.write8(TeamRig::rec(1) + TF_JOIN, 1);
    StderrCapture err;
    r.g.call_cdecl(gfn::team_requests_run);
    ASSERT_EQ(routine.calls.size(), 1u);
    EXPECT_EQ(routine.calls[0].args[0], TeamRig::rec(3));
    EXPECT_EQ(guest_ld8(TeamRig::rec(3) + TF_REQUEST), 0u);
    EXPECT_EQ(guest_ld8(TeamRig::rec(4) + TF_REQUEST), 0u);
    ASSERT_EQ(join.calls.size(), 1u);
    EXPECT_EQ(join_edi, TeamRig::rec(1));
    EXPECT_EQ(guest_ld8(TeamRig::rec(1) + TF_JOIN), 0u);
}

TEST(title_team_control, table_rebuild_flag_sync_and_draw)
{
    TeamRig r;
    // Side 1's point and position 2 swapped by a request.
    r.g.write8(TeamRig::rec(1) + TF_TEAM_POS, 2);
    r.g.write8(TeamRig::rec(5) + TF_TEAM_POS, 0);
    r.g.write8(TeamRig::rec(3) + TF_PRESENT, 0);
    r.g.call_cdecl(gfn::team_table_rebuild);
    EXPECT_EQ(guest_ld32(team_entry_at(1, 0)), TeamRig::rec(5));
    EXPECT_EQ(guest_ld32(team_entry_at(1, 2)), TeamRig::rec(1));
    EXPECT_EQ(guest_ld8(MATCH_RECORD + MR_ON_SCREEN + 1), 2u);
    EXPECT_EQ(guest_ld32(TeamRig::rec(2) + TF_OPPONENT), TeamRig::rec(5));
    EXPECT_EQ(guest_ld32(TeamRig::rec(5) + TF_OPPONENT), TeamRig::rec(0));

    static const struct {
        uint8_t display_req, absent_req, mr76, gs_a0, mr76_after, gs_a0_after;
    } sync[] = {{0, 1, 1, 1, 0, 0}, {1, 0, 1, 1, 1, 1}, {0, 0, 1, 0, 1, 1}};
    for (const auto& c : sync) {
        r.g.write8(TeamRig::rec(0) + TF_SWITCH_DISPLAY, c.display_req);
        r.g.write8(TeamRig::rec(3) + TF_SWITCH_DISPLAY, c.absent_req); // absent: not counted
        r.g.write8(MATCH_RECORD + MR_SWITCH_SHOWN, c.mr76);
        r.g.write8(r.gs + GS_SWITCH_SHOWN, c.gs_a0);
        r.g.call_cdecl(gfn::team_match_flag_sync);
        EXPECT_EQ(guest_ld8(MATCH_RECORD + MR_SWITCH_SHOWN), c.mr76_after);
        EXPECT_EQ(guest_ld8(r.gs + GS_SWITCH_SHOWN), c.gs_a0_after);
    }

    // The visible records go to their draw layer.
    guest_fill(DRAW_LAYER_COUNTS, 0, DRAW_LAYERS);
    r.g.write8(TeamRig::rec(2) + TF_DISPLAY, 1);
    r.g.write8(TeamRig::rec(5) + TF_DISPLAY, 1);
    for (uint32_t k = 0; k < 6; k++)
        r.g.write8(TeamRig::rec(k) + OBJ_LAYER, 3);
    r.g.call_cdecl(gfn::fighter_records_draw_add);
    EXPECT_EQ(guest_ld8(DRAW_LAYER_COUNTS + 3), 2u);
    EXPECT_EQ(guest_ld32(draw_layer_entry(3, 0)) | guest_ld32(draw_layer_entry(3, 1)),
              TeamRig::rec(2) | TeamRig::rec(5));
}
