// Every further entry inside the team, panel and select routines entered
// from a prepared state, in one table; and the select join bodies.
#include <gtest/gtest.h>

#include <functional>

#include "tests/title/game/select_rig.h"
#include "title/core/draw_common.h"
#include "title/game/entries/fighter_library.h"
#include "title/game/panel_players.h"
#include "title/game/select_steps.h"
#include "title/game/team_requests.h"

TEST(title_team_select_entries, entered_from_a_prepared_state)
{
    struct Entry {
        const char* name;
        guest_addr at;
        std::function<void(SelectRig&)> prepare; // registers and memory
        std::function<void(SelectRig&)> check;
    };
    const guest_addr point = fighter_record_at(0), incoming = fighter_record_at(4), block = fighter_record_at(1);
    const Entry entries[] = {
        {"team_member_leave_swap_entry", 0x16C311,
         [&](SelectRig& r) {
             r.fakes.add({TITLE_SERVICE(fighter_team_switch_in, CDECL, 2), TITLE_SERVICE(fighter_set_state, CDECL, 2),
                          TITLE_SERVICE(fighter_face_opponent, CDECL, 1), TITLE_SERVICE(anim_fighter_set, CDECL, 3),
                          TITLE_SERVICE(object_color_effect_update, CDECL, 2)});
             r.g.write8(point + TF_PRESENT, 1);
             guest_cpu()->edi = point;
             guest_cpu()->esi = incoming;
         },
         [&](SelectRig& r) {
             EXPECT_EQ(guest_ld8(point + TF_TEAM_POS), 2u);
             EXPECT_EQ(guest_ld8(point + TF_PRESENT), 0u);
             EXPECT_EQ(guest_ld8(incoming + TF_PRESENT), 1u);
             EXPECT_EQ(r.fakes["fighter_team_switch_in"].call(0).args, (std::vector<uint32_t>{incoming, point}));
         }},
        {"match_init_fighter_extra_tail", 0x4D88F,
         [&](SelectRig& r) {
             guest_fill(block + 0x560, 0xEE, 0x18);
             r.g.write8(block + PB_RANK_A, 3);
             guest_cpu()->eax = block;
             guest_cpu()->ecx = 0;
         },
         [&](SelectRig&) {
             EXPECT_EQ(guest_ld32(block + 0x560), 0xEEEEEEEEu) << "before the tail";
             for (guest_addr off : {0x564u, 0x568u, 0x56Cu, 0x574u})
                 EXPECT_EQ(guest_ld32(block + off), 0u) << std::hex << off;
             EXPECT_EQ(guest_ld8(block + PB_RANK_A), 3u);
         }},
        {"select_records_run_entry", 0x1715F0,
         [&](SelectRig& r) {
             r.g.write8(r.gs + GSP_HUMANS, 2);
             r.g.write32(SEL_DONE_MASK, 2);
             r.g.write8(SEL_SKIP_MASK, 3);
         },
         [&](SelectRig& r) { EXPECT_EQ(r.gsb(GSS_SELECT_STEP), 5u); }},
        {"select_sub_challenger_camera_b_tail", 0x16FA40, [&](SelectRig&) {},
         [&](SelectRig& r) {
             ASSERT_EQ(r.fakes.count("request_step"), 1u);
             EXPECT_EQ(r.fakes["request_step"].call(0).args[0], 2u);
         }},
    };
    for (const Entry& e : entries) {
        SelectRig r;
        SCOPED_TRACE(e.name);
        ASSERT_NE(dispatch_row(e.at), nullptr);
        EXPECT_STREQ(dispatch_row(e.at)->name, e.name);
        r.g.run_host([&] {
            SavedRegisters saved;
            e.prepare(r);
            guest_call_cdecl(GuestEntry{e.at});
        });
        e.check(r);
    }
}

TEST(title_team_select_entries, join_bodies)
{
    static const struct {
        bool body; // select_body_run, else select_step_run_d
        uint8_t join_flag, joining, join93;
        bool table_runs, layout;
        std::vector<uint32_t> passes;
        uint8_t humans_after;
    } cases[] = {
        {true, 0, 0, 0, true, false, {SELECT_DRAW_PASS}, 1},
        {false, 0, 2, 0, false, false, {SELECT_DRAW_PASS, SELECT_DRAW_PASS_B}, 1},
        {true, 0, 1, 0, false, false, {SELECT_DRAW_PASS, SELECT_DRAW_PASS_B}, 2},
        {false, 1, 2, 2, false, true, {SELECT_DRAW_PASS_B}, 1},
    };
    for (const auto& c : cases) {
        SelectRig r;
        FakeFunction& sub = r.g.fake(0x2C7500, GUEST_CONV_CDECL, 0);
        r.g.write32((c.body ? SELECT_SUB_TABLE_E : SELECT_SUB_TABLE_D) + 4, 0x2C7500);
        r.g.write8(r.gs + GSS_SUB, 1);
        r.g.write8(r.gs + GSP_HUMANS, 1);
        r.g.write8(SEL_JOIN_FLAG, c.join_flag);
        r.g.write8(r.gs + GSP_JOINING, c.joining);
        r.g.write8(r.gs + GSP_JOIN_93, c.join93);
        r.g.write16(SelectRig::rec(1) + CR_PRESSED, 0x40);
        r.g.call_cdecl(c.body ? gfn::select_body_run : gfn::select_step_run_d);
        EXPECT_EQ(sub.calls.size(), c.table_runs ? 1u : 0u);
        EXPECT_EQ(r.fakes.count("scene_layout_callbacks_add"), c.layout ? 1u : 0u);
        EXPECT_EQ(r.fakes.count("object_list_run"), c.layout ? 0u : 3u);
        std::vector<uint32_t> passes;
        for (size_t i = 0; i < r.fakes.count("frame_callback_add"); i++)
            passes.push_back(r.fakes["frame_callback_add"].call(i).args[0]);
        EXPECT_EQ(passes, c.passes);
        EXPECT_EQ(r.gsb(GSP_HUMANS), c.humans_after);
        EXPECT_EQ(guest_ld16(SEL_PRESSED + 2), c.body ? 0x40u : 0u);
    }
}
