// The match result: human sides, member orders, the defeated set and stage
// progress, tallies or ranking entries, the endings' points and the
// teardown; the demonstration's end step and the tally routines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/screens.h"
#include "title/game/fight_frame.h"
#include "title/game/match_cpu_level.h"
#include "title/game/match_result.h"
#include "title/game/match_start.h"
#include "title/sound/entries/sound.h"

namespace {

enum : guest_addr {
    E1 = 0x4D000,
    E3 = 0x4D0A0,
    E4 = 0x4D0C0,
};

struct ResultBench {
    TitleGuest g;
    ServiceFakes f{g};
    guest_addr gs = g.game_state_block();
    guest_addr m = g.match_record();
    ResultBench()
    {
        f.add({TITLE_SERVICE(fighter_side_indices_init, CDECL, 1), TITLE_SERVICE(records_enter_count, CDECL, 1),
               TITLE_SERVICE(records_enter_score, CDECL, 1), TITLE_SERVICE(system_points_add, CDECL, 1),
               TITLE_SERVICE(sound_music_stop, CDECL, 0), TITLE_SERVICE(sound_post_stop_fwd, CDECL, 0),
               TITLE_SERVICE(mode_pad_requests_clear, CDECL, 0), TITLE_SERVICE(mode_pad_requests_release, CDECL, 0),
               TITLE_SERVICE(draw_layers_clear, CDECL, 0), TITLE_SERVICE(fighter_records_draw_add, CDECL, 0),
               TITLE_SERVICE(object_list_draw_add, CDECL, 1), TITLE_SERVICE(frame_callback_add, CDECL, 1),
               TITLE_SERVICE(request_handles_release, CDECL, 0), TITLE_SERVICE(request_step, CDECL, 1),
               TITLE_SERVICE(fade_start, CDECL, 3), TITLE_SERVICE(sound_music_fade_out, CDECL, 1),
               TITLE_SERVICE(scene_reset, CDECL, 0), TITLE_SERVICE(sound_music_stream_stop, CDECL, 0)});
        for (uint32_t k = 0; k < 6; k++) {
            guest_fill(fighter_record_at(k), 0, FIGHTER_RECORD_SIZE);
            g.write8(fighter_record_at(k) + FIGHTER_TEAM_POSITION, 7);
        }
        // Kinds 0-7: points, sides reset, bonus, plain, points, plain, bonus, plain.
        g.write_table32(ENDING_TABLE, {E1, ENDING_SIDES_RESET, E3, E4, E1, E4, E3, E4});
        g.write8(MATCH_CONTINUE_BYTE, 1);
        g.write8(MATCH_DRAW_BYTE, 0);
    }
    uint8_t rec8(uint32_t k, guest_addr off) const { return guest_ld8(fighter_record_at(k) + off); }
    void run() { g.call_cdecl(gfn::match_result_record); }
};

} // namespace

TEST(match_result, humans_members_and_the_winner_record)
{
    static const struct {
        const char* name;
        int8_t winner;
        uint8_t humans, no_stats, computer_w, clear_after;
        uint8_t humans_after, result_flag;
        std::vector<uint32_t> member_sides; // sides whose member order was reset
        uint8_t stage_after;
        uint32_t defeated_low, defeated_high;
    } cases[] = {
        {"human wins", 1, 3, 0, 0, 0, 2, 1, {0}, 6, (1u << 3) | (1u << 31), 1u << 8},
        {"computer wins", 1, 1, 0, 1, 0, 0, 0, {0, 1}, 5, 0, 0},
        {"draw", -1, 3, 0, 0, 0, 0, 1, {0, 1}, 5, 0, 0},
        {"cleared after", 0, 1, 0, 0, 1, 0, 0, {1}, 6, (1u << 3) | (1u << 31), 1u << 8},
        {"two players", 0, 3, 1, 0, 0, 1, 0, {1}, 9, 0, 0},
    };
    for (const auto& c : cases) {
        ResultBench b;
        b.g.write8(b.m + MR_WINNER, (uint8_t)c.winner);
        b.g.write8(b.gs + GS_HUMANS, c.humans);
        b.g.write8(b.gs + GS_HUMANS_COPY, c.humans);
        b.g.write8(b.gs + GS_NO_STATS, c.no_stats);
        b.g.write8(b.gs + GS_NO_HUMANS_AFTER, c.clear_after);
        b.g.write8(b.gs + GS_RUN_STAGE, 5);
        b.g.write8(b.gs + GS_PLAY_KIND, 3);
        const uint32_t w = c.winner < 0 ? 0 : (uint32_t)c.winner;
        b.g.write8(fighter_record_at(w) + FIGHTER_COMPUTER, c.computer_w);
        b.g.write8(fighter_record_at(w) + FR_STAGE, 9);
        const uint8_t losers[3] = {40, 3, 31};
        for (uint32_t i = 0; i < 3; i++)
            b.g.write8(fighter_record_at((w ^ 1) + 2 * i) + FIGHTER_CHARACTER, losers[i]);
        b.run();
        EXPECT_EQ(guest_ld8(b.gs + GS_HUMANS), c.humans_after) << c.name;
        EXPECT_EQ(guest_ld8(b.gs + GS_RESULT_FLAG), c.result_flag) << c.name;
        std::vector<uint32_t> sides;
        for (size_t i = 0; i < b.f.count("fighter_side_indices_init"); i++)
            sides.push_back(b.f["fighter_side_indices_init"].call(i).args[0]);
        EXPECT_EQ(sides, c.member_sides) << c.name;
        for (uint32_t s : c.member_sides)
            for (uint32_t i = 0; i < 3; i++)
                EXPECT_EQ(b.rec8(s + 2 * i, FIGHTER_TEAM_POSITION), i) << c.name;
        EXPECT_EQ(guest_ld8(b.gs + GS_RUN_STAGE), c.stage_after) << c.name;
        EXPECT_EQ(guest_ld32(fighter_record_at(w) + FR_DEFEATED_LOW), c.defeated_low) << c.name;
        EXPECT_EQ(guest_ld32(fighter_record_at(w) + FR_DEFEATED_HIGH), c.defeated_high) << c.name;
        EXPECT_EQ(guest_ld8(MATCH_DRAW_BYTE), c.winner < 0 ? 1 : 0) << c.name;
        EXPECT_EQ(guest_ld8(MATCH_CONTINUE_BYTE), 0) << c.name; // every ending clears it
        EXPECT_EQ(guest_ld8(b.gs + GS_SUB_STEP), 1) << c.name;
    }
}

TEST(match_result, tallies_and_ranking_entries)
{
    static const struct {
        int8_t winner;
        uint8_t kind, no_stats;
        uint8_t wins0, draws1;
        uint8_t wins0_after, losses1_after, draws0_after, draws1_after, run0_after;
        uint32_t counts, scores;
    } cases[] = {
        {0, 1, 0, 5, 0, 6, 1, 0, 0, 6, 0, 0},    {0, 5, 0, 99, 0, 99, 1, 0, 0, 99, 0, 0}, // stops at 99
        {-1, 1, 0, 5, 99, 5, 0, 1, 99, 0, 0, 0}, {1, 1, 0, 5, 0, 5, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 5, 0, 5, 0, 0, 0, 0, 0, 1}, // record 1 is the computer's: one score entry
        {0, 2, 1, 5, 0, 5, 0, 0, 0, 1, 2, 0}, // both human: counts; the run of the winner
    };
    for (const auto& c : cases) {
        ResultBench b;
        b.g.write8(b.m + MR_WINNER, (uint8_t)c.winner);
        b.g.write8(b.gs + GS_PLAY_KIND, c.kind);
        b.g.write8(b.gs + GS_NO_STATS, c.no_stats);
        b.g.write8(fighter_record_at(0) + FR_WINS, c.wins0);
        b.g.write8(fighter_record_at(1) + FR_DRAWS, c.draws1);
        b.g.write8(fighter_record_at(1) + FIGHTER_COMPUTER, 1);
        b.g.write32(fighter_record_at(0) + FR_CARRY_HIGH, 0x1234);
        b.run();
        EXPECT_EQ(b.rec8(0, FR_WINS), c.wins0_after) << (int)c.kind << " " << (int)c.winner;
        EXPECT_EQ(b.rec8(1, FR_LOSSES), c.losses1_after);
        EXPECT_EQ(b.rec8(0, FR_DRAWS), c.draws0_after);
        EXPECT_EQ(b.rec8(1, FR_DRAWS), c.draws1_after);
        EXPECT_EQ(b.rec8(0, FR_RUN), c.run0_after) << (int)c.kind << " " << (int)c.winner;
        EXPECT_EQ(b.f.count("records_enter_count"), c.counts);
        EXPECT_EQ(b.f.count("records_enter_score"), c.scores);
        if (c.scores)
            EXPECT_EQ(guest_ld32(fighter_record_at(0) + FR_SCORE_HIGH), 0x1234u);
    }
}

TEST(match_result, endings)
{
    static const struct {
        uint8_t kind, awards, half, base, no_bonus;
        int8_t winner;
        std::vector<uint32_t> points;
        uint32_t sides_reset;
    } cases[] = {
        {0, 1, 0, 3, 0, 0, {400}, 0},  {0, 1, 1, 3, 0, 0, {200}, 0}, {0, 0, 0, 3, 0, 0, {}, 0},
        {2, 1, 0, 0, 0, 0, {1000}, 0}, {2, 1, 0, 0, 1, 0, {}, 0},    {2, 0, 0, 0, 0, 0, {}, 0},
        {2, 1, 0, 0, 0, -1, {}, 0}, // no winner: no record to ask, no bonus
        {1, 1, 0, 0, 0, 0, {}, 1},     {3, 1, 0, 0, 0, 0, {}, 0},    {9, 1, 0, 0, 0, 0, {}, 0},
    };
    for (const auto& c : cases) {
        ResultBench b;
        b.g.write8(b.m + MR_WINNER, (uint8_t)c.winner);
        b.g.write8(b.gs + GS_PLAY_KIND, c.kind);
        b.g.write8(b.gs + GS_AWARDS, c.awards);
        b.g.write8(b.gs + GS_HALF_POINTS, c.half);
        b.g.write8(b.gs + GS_BASE_LEVEL, c.base);
        b.g.write8(fighter_record_at(0) + FR_NO_BONUS_ENDING, c.no_bonus);
        b.run();
        std::vector<uint32_t> points;
        for (size_t i = 0; i < b.f.count("system_points_add"); i++)
            points.push_back(b.f["system_points_add"].call(i).args[0]);
        EXPECT_EQ(points, c.points) << (int)c.kind << " " << (int)c.winner;
        EXPECT_EQ(b.f.count("request_step"), c.sides_reset) << (int)c.kind;
        EXPECT_EQ(guest_ld8(b.gs + GS_POINTS_ENDING), c.kind == 0 && c.awards ? 1 : 0);
        EXPECT_EQ(guest_ld8(b.gs + GS_STEP), c.awards && !c.sides_reset ? 4 : 0); // the sides reset clears it
        EXPECT_EQ(trace_of(b.f.order(), {"sound_music_stop", "draw_layers_clear", "frame_callback_add"}),
                  (std::vector<std::string>{"sound_music_stop", "draw_layers_clear", "frame_callback_add"}));
    }
}

TEST(match_result, sides_reset_entries)
{
    ResultBench b;
    for (guest_addr off = 2; off <= 7; off++)
        b.g.write8(b.gs + off, 9);
    b.g.call_cdecl(GuestEntry{0x4C88E});
    EXPECT_EQ(guest_ld8(b.gs + 5), 9); // from +0x06 on
    EXPECT_EQ(guest_ld8(b.gs + 6), 0);
    EXPECT_EQ(guest_ld8(b.gs + GS_HUMAN_DEFAULT), 3);
    EXPECT_EQ(guest_ld8(b.gs + GS_LAYOUT_ONLY), 3);
    EXPECT_EQ(b.f["request_step"].call(0).args[0], 12u);
    b.g.call_cdecl(GuestEntry{ENDING_SIDES_RESET});
    EXPECT_EQ(guest_ld8(b.gs + 2), 0);
    EXPECT_EQ(b.f.count("frame_callback_add"), 1u);
}

TEST(match_result, tally_routines)
{
    static const struct {
        uint8_t side_bit, humans, requests, awards;
        uint8_t guarded_after;
    } tallies[] = {{1, 1, 0, 0, 0}, {1, 0, 1, 0, 0}, {1, 1, 0, 1, 1}, {2, 1, 0, 0, 1}, {1, 0, 0, 0, 1}};
    for (const auto& c : tallies) {
        ResultBench t;
        const guest_addr r = fighter_record_at(2);
        t.g.write8(r + FR_SIDE_BIT, c.side_bit);
        t.g.write8(t.gs + GS_HUMANS, c.humans);
        t.g.write8(t.gs + GS_REQUESTS, c.requests);
        t.g.write8(t.gs + GS_AWARDS, c.awards);
        t.g.call_cdecl(gfn::fighter_tally_inc_guarded, {r});
        EXPECT_EQ(guest_ld8(r + FR_TALLY), c.guarded_after);
        t.g.call_cdecl(gfn::fighter_tally_inc, {r});
        EXPECT_EQ(guest_ld8(r + FR_TALLY), c.guarded_after + 1);
    }
}

TEST(match_result, demonstration_end_step)
{
    ResultBench b;
    b.g.write16(b.gs + GS_DEMO_TIMER, 62);
    b.g.write8(b.gs + GS_SUB_MODE, 2);
    b.g.write8(b.gs + 0x104, 0xEE);
    b.g.write8(b.m + 0xBF, 0xEE);
    for (int i = 0; i < 62; i++)
        b.g.call_cdecl(gfn::match_demo_end_step);
    EXPECT_EQ(b.f.count("fade_start"), 1u);
    EXPECT_EQ(b.f["fade_start"].call(0).args, (std::vector<uint32_t>{0xFF000000, 60, 1}));
    EXPECT_EQ(b.f["sound_music_fade_out"].call(0).args[0], 60u);
    EXPECT_EQ(guest_ld8(b.gs + GS_SUB_MODE), 3);
    EXPECT_EQ(guest_ld8(b.gs + GS_TINT_FLAG), 3);
    EXPECT_EQ(guest_ld8(b.gs + 0x104), 0);
    EXPECT_EQ(guest_ld8(b.m + 0xBF), 0);
    EXPECT_EQ(b.f.count("scene_reset"), 1u);
}
