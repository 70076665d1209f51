// The controller-removal pause gates: which pad is watched, which pause
// starts, who resumes it, and which frames run the body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/core/entries/unassigned.h"
#include "title/game/fight_frame.h"
#include "title/game/match_pause_gates.h"
#include "title/game/match_start.h"

namespace {

struct GateBench {
    TitleGuest g;
    ServiceFakes f{g};
    guest_addr gs = g.game_state_block();
    GateBench()
    {
        f.add({TITLE_SERVICE(frame_callback_add, CDECL, 1), TITLE_SERVICE(scene_draw_passes_start, CDECL, 0),
               TITLE_SERVICE(select_body_run, CDECL, 0), TITLE_SERVICE(mode_run_substate_e, CDECL, 0),
               ServiceSpec{"step_1", GuestEntry{0x4D700}, GUEST_CONV_CDECL, 0},
               ServiceSpec{"step_2", GuestEntry{0x4D780}, GUEST_CONV_CDECL, 0}});
        g.write_table32(GATE_STEP_TABLE, {0x4D680, 0x4D700, 0x4D780});
        g.write8(PAD_PAUSE_OWNER, 0);
        g.write8(PAD_PAUSE_FREEZE, 0);
        g.write32(PAD_PAUSE_EVENTS, 0);
        g.write32((FADE_BLOCK_ADDR + FADE_ACTIVE), 1);
        g.write32(SLOT0_PAD, 0);
        g.write32(SLOT1_PAD, 1);
        g.write16(SLOT0_PRESSED, 0);
        g.write16(SLOT1_PRESSED, 0);
        pads(1, 1);
    }
    void pads(uint8_t usable0, uint8_t usable1)
    {
        g.write8(PAD_STATUS, usable0);
        g.write8(PAD_STATUS + 4, usable1);
    }
    void players(uint8_t first, uint8_t second)
    {
        g.write8(PLAYER_FIRST, first);
        g.write8(PLAYER_SECOND, second);
    }
};

} // namespace

TEST(match_pause_gates, pauses_start)
{
    static const struct {
        const char* name;
        uint8_t first, second, usable0, usable1, kind;
        uint8_t owner, freeze;
        uint32_t events;
    } cases[] = {
        {"both removed, two players", 0, 1, 0, 0, 0, 1, 1, 1},
        {"second removed", 0, 1, 1, 0, 0, 2, 2, 1},
        {"one player: slot 1 not watched", 0, 0xFF, 1, 0, 0, 0, 0, 0},
        {"one player, removed", 0, 0xFF, 0, 1, 0, 1, 1, 1},
        {"only the second player", 0xFF, 1, 0, 0, 0, 2, 2, 1},
        {"nobody plays", 0xFF, 0xFF, 0, 0, 0, 0, 0, 0},
        {"reproducible play", 0, 1, 0, 0, 5, 0, 0, 0},
    };
    for (const auto& c : cases) {
        GateBench b;
        b.players(c.first, c.second);
        b.pads(c.usable0, c.usable1);
        b.g.write8(b.gs + GS_PLAY_KIND, c.kind);
        b.g.call_cdecl(gfn::pad_pause_gate_substate);
        EXPECT_EQ(guest_ld8(PAD_PAUSE_OWNER), c.owner) << c.name;
        EXPECT_EQ(guest_ld8(PAD_PAUSE_FREEZE), c.freeze) << c.name;
        EXPECT_EQ(guest_ld32(PAD_PAUSE_EVENTS), c.events) << c.name;
        EXPECT_EQ(b.f.count("mode_run_substate_e"), 1u) << c.name;            // the body runs in the starting frame
        EXPECT_EQ(guest_ld32((FADE_BLOCK_ADDR + FADE_ACTIVE)), 1u) << c.name; // only the steps gate stops the fade
    }
}

TEST(match_pause_gates, paused_frames_and_resume)
{
    static const struct {
        const char* name;
        uint8_t owner, second;
        uint16_t word0, word1;
        uint8_t owner_after;
    } cases[] = {
        {"owner 1 resumes from slot 0", 1, 1, 0x8000, 0, 0},        {"owner 1 ignores slot 1", 1, 1, 0, 0x8000, 1},
        {"owner 2 resumes only from slot 1", 2, 1, 0x8000, 0, 2},   {"owner 2 from slot 1", 2, 1, 0, 0x8000, 0},
        {"owner 2 with one player: slot 0", 2, 0xFF, 0x8000, 0, 0},
    };
    for (const auto& c : cases) {
        GateBench b;
        b.players(0, c.second);
        b.g.write8(PAD_PAUSE_OWNER, c.owner);
        b.g.write8(PAD_PAUSE_FREEZE, c.owner);
        b.g.write32(PAD_PAUSE_EVENTS, 3);
        b.g.write16(SLOT0_PRESSED, c.word0);
        b.g.write16(SLOT1_PRESSED, c.word1);
        b.g.call_cdecl(gfn::pad_pause_gate_draw);
        EXPECT_EQ(guest_ld8(PAD_PAUSE_OWNER), c.owner_after) << c.name;
        EXPECT_EQ(guest_ld8(PAD_PAUSE_FREEZE), c.owner_after) << c.name;
        EXPECT_EQ(guest_ld32(PAD_PAUSE_EVENTS), c.owner_after ? 3u : 0u) << c.name;
        EXPECT_EQ(b.f.count("scene_draw_passes_start"), 0u) << c.name; // not even in the resume frame
        EXPECT_EQ(b.f["frame_callback_add"].call(0).args[0], LAYOUT_DRAW_A);
        EXPECT_EQ(b.f["frame_callback_add"].call(1).args[0], LAYOUT_DRAW_B);
        b.g.write16(SLOT0_PRESSED, 0);
        b.g.write16(SLOT1_PRESSED, 0);
        b.g.call_cdecl(gfn::pad_pause_gate_draw);
        EXPECT_EQ(b.f.count("scene_draw_passes_start"), c.owner_after ? 0u : 1u) << c.name;
    }
}

TEST(match_pause_gates, steps_gate_and_the_fade)
{
    GateBench b;
    b.players(0, 1);
    b.pads(0, 1);
    b.g.write8(b.gs + GS_SUB_STATE, 1);
    b.g.call_cdecl(gfn::pad_pause_gate_steps);
    EXPECT_EQ(guest_ld8(PAD_PAUSE_OWNER), 1);
    EXPECT_EQ(guest_ld32((FADE_BLOCK_ADDR + FADE_ACTIVE)), 0u);
    EXPECT_EQ(b.f.count("step_1"), 1u);
    b.g.write16(SLOT0_PRESSED, 0x8000);
    b.g.call_cdecl(gfn::pad_pause_gate_steps);
    EXPECT_EQ(guest_ld8(PAD_PAUSE_OWNER), 0);
    EXPECT_EQ(guest_ld32((FADE_BLOCK_ADDR + FADE_ACTIVE)), 1u);
    EXPECT_EQ(b.f.count("step_1"), 1u);
    // Sub-state 2 never pauses.
    b.g.write16(SLOT0_PRESSED, 0);
    b.g.write8(b.gs + GS_SUB_STATE, 2);
    b.g.call_cdecl(gfn::pad_pause_gate_steps);
    EXPECT_EQ(guest_ld8(PAD_PAUSE_OWNER), 0);
    EXPECT_EQ(b.f.count("step_2"), 1u);
}

TEST(match_pause_gates, select_gate_body)
{
    static const struct {
        uint8_t done, no_stats;
        uint32_t body;
        uint8_t sub_step;
    } cases[] = {{0, 0, 1, 3}, {1, 0, 0, 4}, {0, 1, 0, 4}};
    for (const auto& c : cases) {
        GateBench b;
        b.players(0, 0xFF);
        b.g.write8(b.gs + GS_SELECT_DONE, c.done);
        b.g.write8(b.gs + GS_NO_STATS, c.no_stats);
        b.g.write8(b.gs + GS_SUB_STEP, 3);
        b.g.write8(b.gs + GS_SUB_STATE, 6);
        b.g.call_cdecl(gfn::pad_pause_gate_select);
        EXPECT_EQ(b.f.count("select_body_run"), c.body);
        EXPECT_EQ(guest_ld8(b.gs + GS_SUB_STEP), c.sub_step);
        EXPECT_EQ(guest_ld8(b.gs + GS_SELECT_DONE), 0);
        EXPECT_EQ(guest_ld8(b.gs + GS_SUB_STATE), c.body ? 6 : 0);
    }
}
