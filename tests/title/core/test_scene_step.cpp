// The scene step and the team-order exchange by held buttons.
#include <gtest/gtest.h>

#include "tests/kit/title/title_kit.h"
#include "title/core/scene_step.h"
#include "title/game/entries/modes.h"

namespace {

struct StepWorld {
    TitleGuest& g;
    ServiceFakes fakes;
    explicit StepWorld(TitleGuest& guest) : g(guest), fakes(guest)
    {
        g.game_state_block();
        fakes.add({TITLE_SERVICE(fade_color_stop, CDECL, 1)});
        for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++) {
            g.write8(fighter_record_at(k) + FIGHTER_TEAM_POSITION, (uint8_t)(10 + k));
            g.write8(fighter_record_at(k) + FIGHTER_INPUT_WORD, 0);
        }
    }
    std::vector<uint8_t> positions() const
    {
        std::vector<uint8_t> p;
        for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++)
            p.push_back(guest_ld8(fighter_record_at(k) + FIGHTER_TEAM_POSITION));
        return p;
    }
};

} // namespace

TEST(title_scene_step, held_buttons_exchange_team_positions_of_human_sides)
{
    static const struct {
        uint8_t human;
        uint8_t input[2]; // low byte of the input word of records 0 and 1
        std::vector<uint8_t> positions;
    } cases[] = {
        {3, {0x80, 0x80}, {12, 13, 10, 11, 14, 15}}, {3, {0x10, 0x90}, {14, 11, 12, 15, 10, 13}},
        {1, {0xFF, 0x80}, {10, 11, 14, 13, 12, 15}}, // 0xFF selects both buttons; side 1 not human
        {2, {0x80, 0x6F}, {10, 11, 12, 13, 14, 15}}, // other bits do not matter
        {0, {0x80, 0x80}, {10, 11, 12, 13, 14, 15}},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        StepWorld w(g);
        g.write8(GAME_STATE_BLOCK + GS_SIDE_MARKER, c.human);
        g.write8(fighter_record_at(0) + FIGHTER_INPUT_WORD, c.input[0]);
        g.write8(fighter_record_at(1) + FIGHTER_INPUT_WORD, c.input[1]);
        g.run_host([] { team_member_bytes_swap(); });
        EXPECT_EQ(w.positions(), c.positions) << "human " << (int)c.human;
        g.run_host([] { team_member_bytes_swap(); });
        EXPECT_EQ(w.positions(), (std::vector<uint8_t>{10, 11, 12, 13, 14, 15})) << "twice is no change";
    }
}

TEST(title_scene_step, advances_the_sub_step_clears_sub_states_and_stops_the_fade)
{
    for (int8_t kind : {0, 5}) {
        TitleGuest g;
        StepWorld w(g);
        const guest_addr gs = GAME_STATE_BLOCK;
        g.write8(gs + GS_SUB_STEP, 255);
        g.write_bytes(gs + GS_SUB_STATE, {1, 2, 3, 4});
        g.write8(gs + GS_SUB_STATE + 4, 9);
        g.write8(gs + GS_MODE_KIND, (uint8_t)kind);
        g.write8(gs + GS_SIDE_MARKER, 1);
        g.write8(fighter_record_at(0) + FIGHTER_INPUT_WORD, 0x80);
        g.run_host([] { scene_step_advance(); });
        EXPECT_EQ(guest_ld8(gs + GS_SUB_STEP), 0u);
        EXPECT_EQ(guest_ld32(gs + GS_SUB_STATE), 0u);
        EXPECT_EQ(guest_ld8(gs + GS_SUB_STATE + 4), 9u);
        EXPECT_EQ(guest_ld8(gs + GS_SCENE_BYTE), 1u);
        EXPECT_EQ(guest_ld8(fighter_record_at(0) + FIGHTER_TEAM_POSITION), kind == 5 ? 10u : 12u);
        ASSERT_EQ(w.fakes["fade_color_stop"].count(), 1u);
        EXPECT_EQ(w.fakes["fade_color_stop"].call(0).args[0], 0xFFFFFFFFu);
    }
}
