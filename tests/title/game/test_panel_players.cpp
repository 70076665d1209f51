// The player panels: join prompt, continue countdown, game over, and the
// block set-up.
#include <gtest/gtest.h>

#include "tests/kit/title/title_kit.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/game/panel_players.h"

namespace {

struct PanelRig {
    TitleGuest g;
    ServiceFakes fakes{g};
    guest_addr gs = 0;
    PanelRig()
    {
        gs = g.game_state_block();
        g.match_record();
        guest_fill(FIGHTER_RECORDS, 0, (size_t)FIGHTER_RECORD_COUNT * FIGHTER_RECORD_SIZE);
        guest_fill(PANEL_INPUT_SLOTS, 0, 4 * PANEL_INPUT_SLOT_SIZE);
        fakes.add({TITLE_SERVICE(text_entry_add, CDECL, 5), TITLE_SERVICE(system_points_add, CDECL, 1),
                   TITLE_SERVICE(input_pads_refresh, CDECL, 0), TITLE_SERVICE(records_name_entry_start, REGISTER, 0)});
        for (uint32_t k = 0; k < 2; k++) {
            const guest_addr b = fighter_record_at(k);
            g.write8(b + OBJ_SIDE, (uint8_t)k);
            g.write8(b + PB_PLAYER, (uint8_t)k);
            g.write8(b + PB_BIT, (uint8_t)(1 << k));
            g.write8(input_slot(k) + SLOT_PAD, (uint8_t)(k + 4));
        }
        for (uint32_t k = 2; k < 4; k++)
            g.write8(input_slot(k) + SLOT_PAD, (uint8_t)(k + 4));
        g.write8(PAD_OF_SIDE, 0);
        g.write8(PAD_OF_SIDE + 1, 1);
        g.write8(PAD_RELEASE_BOTH, 0);
        g.write8(PAD_RELEASE_B, 1);
        g.write8(gs + GSP_TEXT_ROW, 3);
    }
    static guest_addr block(uint32_t k) { return fighter_record_at(k); }
};

} // namespace

TEST(title_panel_players, continue_counts_nine_to_zero_then_name_entry)
{
    static const struct {
        uint32_t player;
        uint32_t x;
        uint8_t pad0_after, pad1_after;
    } cases[] = {{0, 12, 0xFF, 1}, {1, 120, 0, 0xFF}};
    for (const auto& c : cases) {
        PanelRig r;
        const guest_addr b = PanelRig::block(c.player);
        r.g.write8(r.gs + GSP_CONTINUE_A, 1);
        r.g.call_cdecl(gfn::match_player_defeated, {b});
        ASSERT_EQ(guest_ld8(b + PB_STATE), PANEL_CONTINUE);
        std::vector<uint32_t> shown;
        int frames = 0;
        while (r.fakes.count("records_name_entry_start") == 0 && frames < 2000) {
            r.g.write8(r.gs + GSP_IN_CONTINUE, 0); // the panels' run clears it each frame
            r.g.call_cdecl(gfn::match_player_continue_step, {b});
            frames++;
            const FakeCall& t = r.fakes["text_entry_add"].call(r.fakes.count("text_entry_add") - 1);
            if (shown.empty() || shown.back() != t.args[4])
                shown.push_back(t.args[4]);
            EXPECT_EQ(t.args[0], c.x);
            EXPECT_EQ(t.args[1], 3u);
        }
        EXPECT_EQ(frames, 1200);
        EXPECT_EQ(shown, (std::vector<uint32_t>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
        EXPECT_EQ(guest_ld8(PAD_OF_SIDE), c.pad0_after);
        EXPECT_EQ(guest_ld8(PAD_OF_SIDE + 1), c.pad1_after);
        EXPECT_EQ(guest_ld8(r.gs + GSP_IN_CONTINUE), 0u);
    }
}

TEST(title_panel_players, buttons_skip_counts_and_start_continues)
{
    PanelRig r;
    const guest_addr b = PanelRig::block(0);
    r.g.write8(r.gs + GSP_CONTINUE_B, 0);
    r.g.write8(r.gs + GSP_CONTINUE_A, 1);
    r.g.call_cdecl(gfn::match_player_defeated, {b});
    r.g.write16(b + PB_TIMER_A, 7);
    r.g.write16(b + PB_TIMER_B, 50);
    r.g.write16(input_slot(0) + SLOT_PRESSED, 0x0010);
    r.g.call_cdecl(gfn::match_player_continue_step, {b});
    EXPECT_EQ(guest_ld16(b + PB_TIMER_A), 6u) << "a button below 8 skips one count";
    r.g.write16(b + PB_TIMER_A, 8);
    r.g.call_cdecl(gfn::match_player_continue_step, {b});
    EXPECT_EQ(guest_ld16(b + PB_TIMER_A), 8u);

    static const struct {
        uint32_t used_before, used_after;
    } cont[] = {{0, 1}, {8, 9}, {9, 9}, {0xF0 | 9, 0xF0 | 9}};
    for (const auto& c : cont) {
        r.g.write8(b + PB_STATE, PANEL_CONTINUE);
        r.g.write32(b + PB_CONTINUES, c.used_before);
        r.g.write8(b + PB_WINS_RUN, 5);
        r.g.write16(b + PB_TIMER_A, 5);
        r.g.write8(r.gs + GSP_JOIN_SHOWN, 0);
        r.g.write16(input_slot(0) + SLOT_PRESSED, BUTTON_START);
        r.g.call_cdecl(gfn::match_player_continue_step, {b});
        EXPECT_EQ(guest_ld32(b + PB_CONTINUES), c.used_after);
        EXPECT_EQ(guest_ld8(b + PB_STATE), PANEL_PLAYING);
        EXPECT_EQ(guest_ld8(b + PB_WINS_RUN), 0u);
    }
    EXPECT_EQ(guest_ld8(r.gs + GSP_PLAYERS), 1u);
}

TEST(title_panel_players, join_prompt_takes_the_last_pad_with_start)
{
    PanelRig r;
    const guest_addr b = PanelRig::block(1);
    r.g.write8(PAD_OF_SIDE + 1, PAD_NONE);
    r.g.write8(r.gs + GSP_SUB_MODE, 1);
    r.g.write16(input_slot(2) + SLOT_HELD, BUTTON_START);
    r.g.write16(input_slot(3) + SLOT_HELD, BUTTON_START | 0x10);
    r.g.call_cdecl(gfn::match_player_join_prompt, {b});
    EXPECT_EQ(r.fakes.count("system_points_add"), 2u) << "the same block joins twice";
    EXPECT_EQ(guest_ld8(PAD_OF_SIDE + 1), 7u);
    EXPECT_EQ(guest_ld8(PAD_MIRROR_SIDE1), 7u);
    EXPECT_EQ(guest_ld8(b + PB_STATE), PANEL_PLAYING);
    EXPECT_EQ(guest_ld8(b + PB_RANK_A), 20u);
    EXPECT_EQ(guest_ld8(r.gs + GSP_JOINING), 2u);
    ASSERT_GE(r.fakes.count("text_entry_add"), 1u);
    EXPECT_EQ(r.fakes["text_entry_add"].call(0).args[0], 95u);
}

TEST(title_panel_players, join_prompt_blink_and_alternate_prompt)
{
    PanelRig a;
    const guest_addr b0 = PanelRig::block(0);
    a.g.write8(a.gs + GSP_ALT_PROMPT, 1);
    a.g.call_cdecl(gfn::match_player_join_prompt, {b0});
    EXPECT_EQ(a.fakes["text_entry_add"].call(0).args[0], 8u);
    EXPECT_EQ(a.fakes["text_entry_add"].call(0).args[3], PANEL_TEXT_ALT);
    EXPECT_EQ(guest_ld16(b0 + PB_TIMER_A), 0u) << "no blink with the alternate prompt";
    a.g.write8(a.gs + GSP_ALT_PROMPT, 0);
    for (int i = 0; i < 81; i++)
        a.g.call_cdecl(gfn::match_player_join_prompt, {b0});
    EXPECT_EQ(guest_ld16(b0 + PB_TIMER_B), 3u);
    EXPECT_EQ(guest_ld16(b0 + PB_TIMER_A), 39u);
}

TEST(title_panel_players, game_over_frees_the_pad_and_the_state_table_is_bounded)
{
    static const struct {
        uint8_t release_both, kept;
        uint8_t pad0, pad1;
    } cases[] = {{1, 0, 0xFF, 0xFF}, {0, 0, 0, 0xFF}, {0, 1, 0xFF, 1}, {0, 2, 0, 1}};
    for (const auto& c : cases) {
        PanelRig r;
        const guest_addr b = PanelRig::block(0);
        r.g.write8(b + PB_STATE, PANEL_GAME_OVER);
        r.g.write16(b + PB_TIMER_A, 60);
        r.g.write8(r.gs + GSP_PLAYERS, 3);
        r.g.write8(PAD_RELEASE_BOTH, c.release_both);
        r.g.write8(r.gs + GSP_PAD_SIDE, c.kept);
        r.g.write8(PAD_RELEASE_A, 1);
        int frames = 0;
        while (guest_ld8(b + PB_STATE) == PANEL_GAME_OVER && frames < 100) {
            r.g.call_cdecl(gfn::match_player_game_over_step, {b});
            frames++;
        }
        EXPECT_EQ(frames, 60);
        EXPECT_EQ(guest_ld8(r.gs + GSP_PLAYERS), 2u);
        EXPECT_EQ(guest_ld8(PAD_OF_SIDE), c.pad0);
        EXPECT_EQ(guest_ld8(PAD_OF_SIDE + 1), c.pad1);
    }
    PanelRig r;
    FakeFunction& routine = r.g.fake(0x2C7500, GUEST_CONV_CDECL, 1);
    r.g.write32(PANEL_STATE_ROUTINES + 4 * 2, 0x2C7500);
    r.g.write8(PanelRig::block(0) + PB_STATE, 2);
    r.g.write8(PanelRig::block(1) + PB_STATE, 9); // past the table
    r.g.write8(PANEL_FREEZE, 0);
    StderrCapture err;
    r.g.call_cdecl(gfn::match_player_panels_run);
    ASSERT_EQ(routine.calls.size(), 1u);
    EXPECT_EQ(routine.calls[0].args[0], PanelRig::block(0));
    r.g.write8(PANEL_FREEZE, 1);
    r.g.call_cdecl(gfn::match_player_panels_run);
    EXPECT_EQ(routine.calls.size(), 1u) << "paused";
}

TEST(title_panel_players, init_extra_and_its_second_entry)
{
    PanelRig r;
    const guest_addr b = PanelRig::block(1);
    guest_fill(b + 0x4D0, 0xAB, 0xA8);
    WriteSet ws({{b + 0x4D0, 0xA8}});
    r.g.call_cdecl(gfn::match_init_fighter_extra, {b});
    ws.expect(b + PB_JOINED, 1, 1).expect(b + PB_RANK_A, 1, 20).expect(b + PB_RANK_B, 1, 20);
    for (guest_addr off : {0x520u, 0x524u, 0x550u, 0x554u, 0x560u, 0x564u, 0x568u, 0x56Cu, 0x574u})
        ws.expect(b + off, 4, 0);
    for (guest_addr off : {0x543u, 0x54Au, 0x54Bu, 0x55Cu, 0x55Du, 0x55Eu})
        ws.expect(b + off, 1, 0);
    EXPECT_TRUE(ws.check());

    guest_fill(b + 0x4D0, 0xAB, 0xA8);
    WriteSet tail({{b + 0x4D0, 0xA8}});
    r.g.run_host([&] {
        guest_cpu()->eax = b;
        guest_cpu()->ecx = 0;
        guest_call_cdecl(GuestEntry{0x4D88F});
    });
    for (guest_addr off : {0x564u, 0x568u, 0x56Cu, 0x574u})
        tail.expect(b + off, 4, 0);
    EXPECT_TRUE(tail.check());
}
