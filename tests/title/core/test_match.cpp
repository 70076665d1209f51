// The match record's resets and team table, the pose tail and the play counters.
#include <gtest/gtest.h>

#include "tests/kit/title/title_kit.h"
#include "title/core/match.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/fighter_library.h"

namespace {

// Zeroed fighter records and match record, a game-state block.
guest_addr match_guest(TitleGuest& g)
{
    for (uint32_t i = 0; i < (uint32_t)FIGHTER_RECORD_COUNT * (uint32_t)FIGHTER_RECORD_SIZE; i += 4)
        g.write32(FIGHTER_RECORDS + i, 0);
    g.match_record();
    return g.game_state_block();
}

guest_addr team_entry(uint32_t side, uint32_t pos) { return guest_ld32(MATCH_RECORD + MR_TEAM + 12 * side + 4 * pos); }

} // namespace

TEST(title_match, resets_fill_the_team_table)
{
    TitleGuest g;
    const guest_addr gs = match_guest(g);
    const uint8_t order[6] = {2, 1, 0, 2, 1, 0};
    for (uint32_t k = 0; k < 6; k++)
        g.write8(fighter_record_at(k) + FIGHTER_TEAM_POSITION, order[k]);
    for (uint32_t i = 0; i < MATCH_RECORD_BYTES; i++)
        g.write8(MATCH_RECORD + i, 0x77);
    g.write32(MATCH_RECORD_PTR, 0);

    // The full reset: record order, everything else cleared.
    g.call_cdecl(gfn::team_bytes_update);
    EXPECT_EQ(guest_ld32(MATCH_RECORD_PTR), MATCH_RECORD);
    for (uint32_t k = 0; k < 6; k++) {
        EXPECT_EQ(team_entry(k & 1, k >> 1), fighter_record_at(k)) << k;
        EXPECT_EQ(guest_ld8(fighter_record_at(k) + FIGHTER_TEAM_POSITION_USED), order[k]);
    }
    EXPECT_EQ(guest_ld8(MATCH_RECORD + MR_TEAM_SETTING), 6u);
    EXPECT_EQ(guest_ld8(MATCH_RECORD + MR_TEAM_31), 1u);
    EXPECT_EQ(guest_ld8(MATCH_RECORD + MR_STREAKS), 0u);
    EXPECT_EQ(guest_ld8(MATCH_RECORD + 0xBF), 0u);

    // The match start: by order byte; counters and streaks survive.
    g.write8(MATCH_RECORD + MR_STREAKS, 5);
    g.write8(MATCH_RECORD + MR_WINS + 1, 3);
    g.write8(MATCH_RECORD + MR_PHASE, 9);
    g.write8(SCENE_BYTE, 8);
    g.write8(gs + GS_TIME_OPTION, 0xFF); // -1: the byte before the table
    g.write8(gs + GS_CLOCK_OPTION, 1);
    g.write_bytes(ROUND_LENGTHS - 1, {99, 60, 45});
    g.write_bytes(TICK_LENGTHS, {40, 50});
    g.call_cdecl(gfn::team_order_setup);
    EXPECT_EQ(team_entry(0, 0), fighter_record_at(2));
    EXPECT_EQ(team_entry(0, 1), fighter_record_at(4));
    EXPECT_EQ(team_entry(0, 2), fighter_record_at(0));
    EXPECT_EQ(team_entry(1, 0), fighter_record_at(5));
    EXPECT_EQ(guest_ld8(MATCH_RECORD + MR_STREAKS), 5u);
    EXPECT_EQ(guest_ld8(MATCH_RECORD + MR_WINS + 1), 3u);
    EXPECT_EQ(guest_ld8(MATCH_RECORD + MR_PHASE), 0u);
    EXPECT_EQ(guest_ld8(MATCH_RECORD + MR_SCENE_KIND), 8u);
    EXPECT_EQ(guest_ld8(MATCH_RECORD + MR_SECONDS), 99u);
    EXPECT_EQ(guest_ld8(MATCH_RECORD + MR_SECONDS2), 99u);
    EXPECT_EQ(guest_ld8(MATCH_RECORD + MR_TICK_FRAMES), 50u);
    EXPECT_EQ(guest_ld8(MATCH_RECORD + MR_TICK_LENGTH), 50u);
}

TEST(title_match, order_byte_above_2_stays_out_of_the_table)
{
    TitleGuest g;
    const guest_addr gs = match_guest(g);
    g.write8(gs + GS_TIME_OPTION, 0);
    g.write8(gs + GS_CLOCK_OPTION, 0);
    g.write8(ROUND_LENGTHS, 60);
    g.write8(TICK_LENGTHS, 60);
    const uint8_t order[6] = {0, 0, 1, 1, 3, 2};
    for (uint32_t k = 0; k < 6; k++)
        g.write8(fighter_record_at(k) + FIGHTER_TEAM_POSITION, order[k]);
    StderrCapture err;
    WriteSet ws({{MATCH_RECORD + MR_TEAM, 24}, {MATCH_RECORD + 0x30, 0x94 - 0x30}});
    ws.expect(MATCH_RECORD + MR_TEAM, 4, fighter_record_at(0))
        .expect(MATCH_RECORD + MR_TEAM + 4, 4, fighter_record_at(2))
        .expect(MATCH_RECORD + MR_TEAM + 12, 4, fighter_record_at(1))
        .expect(MATCH_RECORD + MR_TEAM + 16, 4, fighter_record_at(3))
        .expect(MATCH_RECORD + MR_TEAM + 20, 4, fighter_record_at(5))
        .allow(MATCH_RECORD + 0x30, 0x94 - 0x30);
    g.call_cdecl(gfn::team_order_setup);
    EXPECT_TRUE(ws.check()) << "side 0 position 2 stays empty; side 1 untouched by record 4";
    EXPECT_NE(err.take().find("team position 3"), std::string::npos);
}

TEST(title_match, team_setting_by_option)
{
    static const struct {
        int8_t option;
        uint8_t setting;
    } cases[] = {{0, 6}, {1, 4}, {2, 2}, {3, 6}, {-1, 6}};
    for (const auto& c : cases) {
        TitleGuest g;
        const guest_addr gs = match_guest(g);
        g.write8(gs + GS_TEAM_OPTION, (uint8_t)c.option);
        const guest_addr m = g.alloc(192);
        g.write8(m + MR_TEAM_31, 9);
        g.write8(m + MR_TEAM_32, 9);
        g.call_cdecl(gfn::team_bytes_preset, {m});
        EXPECT_EQ(guest_ld8(m + MR_TEAM_SETTING), c.setting) << (int)c.option;
        EXPECT_EQ(guest_ld8(m + MR_TEAM_31), 1u);
        EXPECT_EQ(guest_ld8(m + MR_TEAM_32), 0u);
    }
}

TEST(title_match, flags_clear_and_get)
{
    TitleGuest g;
    match_guest(g);
    g.write8(MATCH_RECORD + MR_FLAG_A, 7);
    g.write8(MATCH_RECORD + MR_FLAG_B, 9);
    uint32_t a = 0, b = 0;
    g.run_host([&] {
        a = match_flag_a_get();
        b = match_flag_b_get();
    });
    EXPECT_EQ(a, 7u);
    EXPECT_EQ(b, 9u);
    guest_cpu()->eax = 0x12345678;
    EXPECT_EQ(g.call_cdecl(gfn::match_flags_clear) & 0xFF, 0u);
    EXPECT_EQ(guest_ld8(MATCH_RECORD + MR_FLAG_A), 0u);
    EXPECT_EQ(guest_ld8(MATCH_RECORD + MR_FLAG_B), 0u);
}

// ---- Pose tail ----------------------------------------------------------------------------

namespace {

struct PoseSetup {
    uint8_t phase = 6;
    int8_t winner = 0;
    uint8_t side = 0;
    uint8_t time_over = 0;
    uint8_t on_screen = 1;
    uint8_t countdown = 0;
    uint8_t button = 0x80;
    uint32_t opponent_flags = 0;
    uint8_t hold = 0; // GameState +0x58
};

struct PoseRig {
    TitleGuest g;
    ServiceFakes fakes{g};
    guest_addr f = 0;
    explicit PoseRig(const PoseSetup& s)
    {
        const guest_addr gs = match_guest(g);
        fakes.add({TITLE_SERVICE(fighter_face_opponent, CDECL, 1), TITLE_SERVICE(object_color_effect_update, CDECL, 2),
                   TITLE_SERVICE(camera_fighter_request, CDECL, 3)});
        f = fighter_record_at(0);
        const guest_addr opp = fighter_record_at(1);
        g.write8(MATCH_RECORD + MR_PHASE, s.phase);
        g.write8(MATCH_RECORD + MR_WINNER, (uint8_t)s.winner);
        g.write8(MATCH_RECORD + MR_TIME_OVER, s.time_over);
        g.write8(MATCH_RECORD + MR_ON_SCREEN + s.side, s.on_screen);
        g.write8(gs + GS_SINGLE_PLAY, s.hold);
        g.write8(f + OBJ_SIDE, s.side);
        g.write32(f + FIGHTER_OPPONENT, opp);
        g.write32(opp + FIGHTER_FLAG_WORD, s.opponent_flags);
        g.write8(f + FIGHTER_POSE_COUNTDOWN, s.countdown);
        g.write8(f + FIGHTER_INPUT + 1, s.button);
        g.write8(f + FIGHTER_POSE_STATE, 0x55);
        g.write8(f + FIGHTER_HIT_CLASS, 0x66);
    }
    uint32_t call() { return g.call_cdecl(gfn::fighter_frame_common, {f}); }
};

} // namespace

TEST(title_match, pose_tail_cases)
{
    static const struct {
        const char* what;
        PoseSetup s;
        uint32_t eax;
        bool tail; // the three routines ran
        bool held; // +0x201 = 3, +0x1B1 = 0
        bool ends; // announcement 1, early flag, bit 7
    } cases[] = {
        {"fighting", {.phase = 4}, 1, true, false, false},
        {"winner presses", {}, 1, true, false, true},
        {"winner without button", {.button = 0x7F}, 0, false, false, false},
        {"draw", {.winner = -1}, 0, false, false, false},
        {"loser", {.winner = 1}, 0, false, false, false},
        {"time over", {.time_over = 1}, 0, false, false, false},
        {"two on screen", {.on_screen = 2}, 0, false, false, false},
        {"opponent blocks", {.opponent_flags = 0x04000000}, 0, false, false, false},
        {"opponent's other bits", {.opponent_flags = 0x08FFFFFF}, 1, true, false, true},
        {"held by the game state", {.winner = -1, .hold = 1}, 0, false, true, false},
        {"countdown", {.countdown = 2}, 0, false, true, false},
    };
    for (const auto& c : cases) {
        PoseRig r(c.s);
        EXPECT_EQ(r.call(), c.eax) << c.what;
        EXPECT_EQ(r.fakes.order().size(), c.tail ? 3u : 0u) << c.what;
        EXPECT_EQ(guest_ld8(r.f + FIGHTER_POSE_STATE), c.held ? 3u : 0x55u) << c.what;
        EXPECT_EQ(guest_ld8(r.f + FIGHTER_HIT_CLASS), c.held ? 0u : 0x66u) << c.what;
        EXPECT_EQ(guest_ld8(MATCH_RECORD + MR_POSE_EARLY), c.ends ? 1u : 0u) << c.what;
        EXPECT_EQ(guest_ld8(MATCH_RECORD + MR_ANNOUNCE), c.ends ? 1u : 0u) << c.what;
        EXPECT_EQ(guest_ld8(r.f + FIGHTER_POSE_FLAGS), c.ends ? 0x80u : 0u) << c.what;
        if (c.tail) {
            EXPECT_EQ(r.fakes.order(), (std::vector<std::string>{"fighter_face_opponent", "object_color_effect_update",
                                                                 "camera_fighter_request"}));
            EXPECT_EQ(r.fakes["object_color_effect_update"].call(0).args, (std::vector<uint32_t>{r.f, 1}));
            EXPECT_EQ(r.fakes["camera_fighter_request"].call(0).args, (std::vector<uint32_t>{r.f, 0, 0}));
        }
    }
}

TEST(title_match, pose_countdown_then_early_end)
{
    PoseRig r({.countdown = 4});
    std::vector<uint32_t> results, countdowns;
    for (int i = 0; i < 5; i++) {
        results.push_back(r.call());
        countdowns.push_back(guest_ld8(r.f + FIGHTER_POSE_COUNTDOWN));
    }
    EXPECT_EQ(results, (std::vector<uint32_t>{0, 0, 0, 0, 1}));
    EXPECT_EQ(countdowns, (std::vector<uint32_t>{3, 2, 1, 0, 0}));
    EXPECT_EQ(guest_ld8(MATCH_RECORD + MR_POSE_EARLY), 1u);
}

// ---- Play counters ------------------------------------------------------------------------

namespace {

// The title's two jump tables: modes 0-5 pick the five counters and the
// "nothing" target; modes 6 and 7 repeat the first two.
void play_count_tables(TitleGuest& g)
{
    g.write_table32(PLAY_COUNT_JUMPS,
                    {0x1E0365, 0x1E0378, 0x1E038B, 0x1E039E, 0x1E03B1, PLAY_COUNT_NONE, 0x1E0365, 0x1E0378});
    g.write_table32(FIGHTER_COUNT_JUMPS,
                    {0x1E0409, 0x1E042D, 0x1E044D, 0x1E046D, 0x1E048D, FIGHTER_COUNT_NONE, 0x1E0409, 0x1E042D});
    for (uint32_t i = 0; i < 600; i += 2)
        g.write16(MODE_PLAY_COUNTERS + i, 0);
}

} // namespace

TEST(title_match, play_counters_by_mode)
{
    // Counter picked by mode (index of the play counter / fighter table; -1 none).
    static const int PICKED[8] = {0, 1, 3, 4, 2, -1, 0, 1};
    for (int mode = -1; mode <= 8; mode++) {
        TitleGuest g;
        const guest_addr gs = match_guest(g);
        play_count_tables(g);
        g.write8(gs + GS_PLAY_MODE, (uint8_t)mode);
        EXPECT_EQ(g.call_cdecl(gfn::mode_flag_dispatch), (uint32_t)mode);
        g.run_host([] { fighter_play_count_add(58); });
        const int picked = mode >= 0 && mode < 8 ? PICKED[mode] : -1;
        for (int i = 0; i < 5; i++) {
            EXPECT_EQ(guest_ld16(MODE_PLAY_COUNTERS + 2 * i), i == picked ? 1u : 0u) << mode << " " << i;
            EXPECT_EQ(guest_ld16(FIGHTER_PLAY_COUNTERS + 2 * (59 * i + 58)), i == picked ? 1u : 0u) << mode << " " << i;
        }
    }
}

TEST(title_match, play_counters_stop_at_9999)
{
    TitleGuest g;
    const guest_addr gs = match_guest(g);
    play_count_tables(g);
    g.write8(gs + GS_PLAY_MODE, 1);
    g.write16(MODE_PLAY_COUNTERS + 2, 9998);
    g.write16(FIGHTER_PLAY_COUNTERS + 2 * 59 + 2 * 7, 9998);
    for (int i = 0; i < 2; i++) {
        g.call_cdecl(gfn::mode_flag_dispatch);
        guest_cpu()->eax = 1;
        g.call_cdecl(GuestEntry{fighter_play_count_add_mode_decl.addr}, {7});
        EXPECT_EQ(guest_ld16(MODE_PLAY_COUNTERS + 2), 9999u);
        EXPECT_EQ(guest_ld16(FIGHTER_PLAY_COUNTERS + 2 * 59 + 2 * 7), 9999u);
    }
    // A character past the table would count in the next table: ignored.
    StderrCapture err;
    g.run_host([] { fighter_play_count_add(59); });
    EXPECT_EQ(guest_ld16(FIGHTER_PLAY_COUNTERS + 2 * 59 * 2), 0u);
    EXPECT_NE(err.take().find("characters are 0-58"), std::string::npos);
}

TEST(title_match, play_counter_unknown_target_is_the_titles_jump)
{
    TitleGuest g;
    const guest_addr gs = match_guest(g);
    play_count_tables(g);
    g.write32(PLAY_COUNT_JUMPS + 4 * 2, 0x2C7000);
    FakeFunction& other = g.fake(0x2C7000);
    g.write8(gs + GS_PLAY_MODE, 2);
    g.call_cdecl(gfn::mode_flag_dispatch);
    EXPECT_EQ(other.calls.size(), 1u);
    EXPECT_EQ(guest_ld16(MODE_PLAY_COUNTERS + 6), 0u);
}
