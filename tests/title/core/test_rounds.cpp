// The round phase machine, the fight's decisions and the round end.
#include <gtest/gtest.h>

#include "tests/kit/title/title_kit.h"
#include "title/core/rounds.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_library.h"
#include "title/game/entries/hud.h"
#include "title/game/entries/modes.h"
#include "title/game/entries/screens.h"
#include "title/sdk/sdk_plan.h"
#include "title/sound/entries/sound.h"

namespace {

const guest_addr M = MATCH_RECORD;
const guest_addr PHASE_FAKES = 0x2C7100; // kit-free addresses for the phase table

// A match ready to run: zeroed fighters in the team table, every service
// below the match flow faked, the phase table bound to the phase routines.
struct MatchRig {
    TitleGuest g;
    ServiceFakes fakes{g};
    guest_addr gs = 0;
    MatchRig()
    {
        for (uint32_t i = 0; i < (uint32_t)FIGHTER_RECORD_COUNT * (uint32_t)FIGHTER_RECORD_SIZE; i += 4)
            g.write32(FIGHTER_RECORDS + i, 0);
        g.match_record();
        gs = g.game_state_block();
        fakes.add({TITLE_SERVICE(hud_text_display_spawn, CDECL, 1),
                   TITLE_SERVICE(hud_event_effect_spawn, CDECL, 1),
                   TITLE_SERVICE(camera_fighter_request, CDECL, 3),
                   TITLE_SERVICE(fighter_end_action, CDECL, 1),
                   TITLE_SERVICE(camera_update_mode, CDECL, 0),
                   TITLE_SERVICE(sound_music_stream_stop, CDECL, 0),
                   TITLE_SERVICE(sound_music_fade_to, CDECL, 1),
                   TITLE_SERVICE(sound_music_play_track, CDECL, 1),
                   TITLE_SERVICE(sound_music_resume_pending, CDECL, 0),
                   TITLE_SERVICE(screen_flash_on_get, CDECL, 0),
                   TITLE_SERVICE(match_cpu_perfect_bonus, CDECL, 0),
                   TITLE_SERVICE(fighter_update_hit_counter, CDECL, 1),
                   TITLE_SERVICE(sound_music_fade_out, CDECL, 1),
                   TITLE_SERVICE(object_list_free_all, CDECL, 1),
                   TITLE_SERVICE(system_points_add, CDECL, 1),
                   TITLE_SERVICE(fighter_score_add, CDECL, 3),
                   TITLE_SERVICE(screen_flash_set_mode8, CDECL, 0),
                   TITLE_SERVICE(screen_flash_set_mode9, CDECL, 0),
                   TITLE_SERVICE(effect_spawn_from_parent, CDECL, 2),
                   TITLE_SERVICE(sound_play_at_object, CDECL, 2),
                   TITLE_SERVICE(sound_character_play, CDECL, 2),
                   TITLE_SERVICE(sound_play_system, CDECL, 1),
                   TITLE_SERVICE(text_entry_add, CDECL, 4),
                   TITLE_SERVICE(effect_round_end_backdrop, CDECL, 0),
                   TITLE_SERVICE(fighter_prepare_all_records, CDECL, 1)});
        for (uint32_t k = 0; k < MATCH_PHASES; k++) {
            const guest_addr at = PHASE_FAKES + 16 * k;
            g.fake(at, GUEST_CONV_CDECL, 1).body = [k] { MATCH_PHASE_ROUTINES[k](guest_arg32(0)); };
            g.write32(MATCH_PHASE_TABLE + 4 * k, at);
        }
        g.call_cdecl(gfn::team_bytes_update);
        g.write_bytes(ROUND_LENGTHS, {60});
        g.write_bytes(TICK_LENGTHS, {60});
        g.write8(gs + GS_HUMAN_MASK, 1);
        for (uint32_t k = 0; k < 6; k++) {
            health(k, 144);
            g.write8(fighter_record_at(k) + FIGHTER_COMPUTER, k & 1); // side 1 computer
        }
    }
    void health(uint32_t k, uint16_t h) { g.write16(fighter_record_at(k) + FIGHTER_HEALTH, h); }
    void host(const std::function<void()>& f) { g.run_host(f); }
    std::vector<uint32_t> args(const char* name, size_t i = 0) { return fakes[name].call(i).args; }
    // Phases met while running match_phase_run, each once.
    std::vector<uint32_t> run_phases(int max_frames, const std::function<void(int)>& each = nullptr)
    {
        std::vector<uint32_t> seen = {guest_ld8(M + MR_PHASE)};
        for (int f = 0; f < max_frames; f++) {
            if (each)
                each(f);
            g.call_cdecl(gfn::match_phase_run);
            const uint32_t p = guest_ld8(M + MR_PHASE);
            if (p != seen.back())
                seen.push_back(p);
            if (guest_ld8(gs + GS_SUB_STATE) == 3)
                break;
            if (seen.size() > 1 && p == 0)
                break;
        }
        return seen;
    }
};

} // namespace

TEST(title_rounds, knock_out_check)
{
    static const struct {
        uint16_t side0[3], side1[3];
        uint8_t single; // single-fighter play: active records 2 and 5
        uint32_t eax;
        int8_t winner;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 0, 1, -1}, {{0, 0, 12}, {0, 0, 0}, 0, 1, 0},  {{0, 0, 0}, {1, 0, 0}, 0, 1, 1},
        {{5, 0, 0}, {0, 0, 7}, 0, 0, 77}, {{0, 0, 144}, {0, 0, 3}, 1, 1, 1}, // active record 2 (side 0) is out
        {{0, 9, 0}, {5, 0, 1}, 1, 0, 77},                                    // active records 2 and 5 both stand
    };
    for (const auto& c : cases) {
        MatchRig r;
        for (uint32_t i = 0; i < 3; i++) {
            r.health(2 * i, c.side0[i]);
            r.health(2 * i + 1, c.side1[i]);
        }
        r.g.write8(r.gs + GS_SINGLE_PLAY, c.single);
        r.g.write8(M + MR_ACTIVE_INDEX, 4);
        r.g.write8(M + MR_ACTIVE_INDEX + 1, 5);
        if (c.single)
            r.g.write8(M + MR_ACTIVE_INDEX, 2);
        r.g.write8(M + MR_WINNER, 77);
        uint32_t eax = 9;
        r.host([&] { eax = match_ko_check(M); });
        EXPECT_EQ(eax, c.eax);
        EXPECT_EQ((int8_t)guest_ld8(M + MR_WINNER), c.winner);
    }
}

TEST(title_rounds, clock_ticks_and_warnings)
{
    for (uint8_t time_option : {0, 3}) {
        MatchRig r;
        r.g.write8(r.gs + GS_TIME_OPTION, time_option);
        r.g.write8(r.gs + GS_CLOCK_OPTION, 0);
        r.g.write_bytes(TICK_LENGTHS, {2});
        r.g.write8(M + MR_SECONDS, 21);
        r.g.write8(M + MR_SECONDS2, 3);
        r.g.write8(M + MR_TICK_FRAMES, 1);
        std::vector<uint32_t> warned_at;
        r.fakes.on_call("sound_play_system", [&](const FakeCall& c) {
            EXPECT_EQ(c.args[0], 24u);
            warned_at.push_back(guest_ld8(M + MR_SECONDS));
        });
        uint32_t results = 0, frames = 0;
        while (frames < 200) {
            uint32_t eax = 0;
            r.host([&] { eax = match_clock_tick(M); });
            frames++;
            if (eax == 0)
                break;
            results++;
        }
        const guest_addr lead0 = fighter_record_at(0), lead1 = fighter_record_at(1);
        if (time_option == 0) {
            EXPECT_EQ(warned_at, (std::vector<uint32_t>{20, 10}));
            // 21 ticks bring the seconds to 0, the 22nd tick (2 frames later) ends the round.
            EXPECT_EQ(frames, 1u + 2 * 21);
            EXPECT_EQ(guest_ld8(lead0 + FIGHTER_TICKS), 21u);
            EXPECT_EQ(guest_ld8(lead1 + FIGHTER_TICKS), 21u);
        } else {
            EXPECT_TRUE(warned_at.empty());
            EXPECT_EQ(frames, 200u) << "the seconds stand";
            EXPECT_EQ(guest_ld8(M + MR_SECONDS), 21u);
            EXPECT_GT(guest_ld8(lead0 + FIGHTER_TICKS), 90u);
        }
        EXPECT_EQ(guest_ld8(M + MR_SECONDS2), 0u);
        EXPECT_EQ(guest_ld8(M + MR_TICK_LENGTH), 2u);
    }
    // The hold flag stands the clock.
    MatchRig r;
    r.g.write8(M + MR_HOLD, 1);
    r.g.write8(M + MR_TICK_FRAMES, 1);
    uint32_t eax = 0;
    r.host([&] { eax = match_clock_tick(M); });
    EXPECT_EQ(eax, 1u);
    EXPECT_EQ(guest_ld8(M + MR_TICK_FRAMES), 1u);
}

TEST(title_rounds, time_over_decision)
{
    static const struct {
        uint16_t h0, h1;
        uint8_t lead0_character, lead0_computer, two_players;
        int8_t winner;
    } cases[] = {
        {100, 100, 1, 0, 0, -1}, {100, 90, 1, 0, 0, 0},
        {90, 100, 1, 0, 0, 1},   {100, 90, 25, 1, 0, 1}, // that computer character never wins on time
        {100, 90, 25, 1, 1, 0},                          // in two-player play it does
        {100, 90, 25, 0, 0, 0},
    };
    for (const auto& c : cases) {
        MatchRig r;
        r.health(0, c.h0);
        r.health(1, c.h1);
        for (uint32_t k = 2; k < 6; k++)
            r.health(k, 0);
        const guest_addr lead0 = fighter_record_at(0);
        r.g.write8(lead0 + OBJ_CHARACTER, c.lead0_character);
        r.g.write8(lead0 + FIGHTER_COMPUTER, c.lead0_computer);
        r.g.write8(r.gs + GS_TWO_PLAYERS, c.two_players);
        r.host([] { match_time_over_decide(M); });
        EXPECT_EQ(guest_ld8(M + MR_TIME_OVER), 1u);
        EXPECT_EQ((int8_t)guest_ld8(M + MR_WINNER), c.winner) << c.h0 << " " << (int)c.lead0_character;
    }
}

TEST(title_rounds, round_end_results)
{
    static const struct {
        const char* what;
        int8_t winner;
        uint8_t time_over;
        uint8_t attack_flags; // 0xFF: no attack entry
        uint8_t super_kind, team_finish, on_screen;
        uint32_t kind, bonus;
        const char* spawn; // the announcement routine
        std::vector<std::string> sounds;
    } cases[] = {
        {"double knock-out", -1, 0, 0xFF, 0, 0, 1, RESULT_DOUBLE_KO, 0, "hud_event_effect_spawn", {}},
        {"draw at time over", -1, 1, 0xFF, 0, 0, 1, RESULT_DRAW, 0, "hud_text_display_spawn", {}},
        {"time over", 0, 1, 0, 0, 0, 1, RESULT_TIME_OVER, 0, "hud_text_display_spawn", {}},
        {"plain",
         0,
         0,
         0x00,
         0,
         0,
         1,
         RESULT_PLAIN,
         0,
         "hud_event_effect_spawn",
         {"sound_play_at_object", "sound_play_system"}},
        {"no finishing blow", 0, 0, 0xFF, 0, 0, 1, RESULT_PLAIN, 0, "hud_event_effect_spawn", {}},
        {"special",
         0,
         0,
         0x20,
         0,
         0,
         1,
         RESULT_SPECIAL,
         0x10000000,
         "hud_event_effect_spawn",
         {"sound_play_at_object", "sound_play_system"}},
        {"super",
         0,
         0,
         0x20,
         6,
         0,
         1,
         RESULT_SUPER,
         0x70000000,
         "hud_event_effect_spawn",
         {"sound_play_at_object", "sound_play_system"}},
        {"team of two",
         0,
         0,
         0x20,
         6,
         1,
         2,
         RESULT_TEAM,
         0x30000000,
         "hud_event_effect_spawn",
         {"sound_play_at_object", "sound_play_system"}},
        {"team of three",
         1,
         0,
         0x20,
         0,
         1,
         3,
         RESULT_TEAM,
         0x50000000,
         "hud_event_effect_spawn",
         {"sound_play_at_object", "sound_play_system"}},
    };
    for (const auto& c : cases) {
        MatchRig r;
        const guest_addr attack = r.g.alloc(16);
        r.g.write8(attack + 2, c.attack_flags);
        r.g.write32(M + MR_FINISH_ATTACK, c.attack_flags == 0xFF ? 0 : attack);
        r.g.write8(M + MR_WINNER, (uint8_t)c.winner);
        r.g.write8(M + MR_TIME_OVER, c.time_over);
        r.g.write8(M + MR_TEAM_FINISH, c.team_finish);
        const uint32_t side = c.winner < 0 ? 0 : (uint32_t)c.winner;
        r.g.write8(M + MR_ON_SCREEN + side, c.on_screen);
        const guest_addr lead = fighter_record_at(side);
        r.g.write8(lead + FIGHTER_SUPER_KIND, c.super_kind);
        r.g.write16(M + MR_END_MARKER, 0x1234);
        r.host([] { match_round_end(M); });
        EXPECT_EQ(guest_ld8(M + MR_PHASE), 5u) << c.what;
        EXPECT_EQ(guest_ld8(M + MR_ANNOUNCE), 2u);
        EXPECT_EQ(guest_ld16(M + MR_SETTLE_TIMER), 150u);
        EXPECT_EQ(guest_ld16(M + MR_PHASE_TIMER), 360u);
        EXPECT_EQ(guest_ld8(M + MR_RESULT_KIND), c.kind) << c.what;
        EXPECT_EQ(guest_ld32(M + MR_FINISH_BONUS), c.bonus) << c.what;
        EXPECT_EQ(guest_ld16(M + MR_END_MARKER), c.time_over ? 0x1234u : 0xAAAAu) << c.what;
        EXPECT_EQ(guest_ld8(M + MR_ROUND_ENDED), 1u);
        EXPECT_EQ(guest_ld8(r.gs + GS_ROUND_FLAG), 1u);
        EXPECT_EQ(r.fakes.count(c.spawn), 1u) << c.what;
        EXPECT_EQ(r.args(c.spawn)[0], 2u);
        EXPECT_EQ(trace_of(r.fakes.order(), {"sound_play_at_object", "sound_play_system", "sound_character_play"}),
                  c.sounds)
            << c.what;
        EXPECT_EQ(r.fakes.count("fighter_score_add"), c.bonus ? 1u : 0u);
        if (c.bonus)
            EXPECT_EQ(r.args("fighter_score_add"), (std::vector<uint32_t>{lead, 0, c.bonus}));
        for (uint32_t k = 0; k < 6; k++)
            EXPECT_EQ(guest_ld8(fighter_record_at(k) + FIGHTER_POSE_COUNTDOWN), 4u);
        // Points for a human winner (side 0 here) only.
        const bool points = c.winner == 0;
        EXPECT_EQ(r.fakes.count("system_points_add"), points ? 2u : 0u) << c.what;
    }
}

TEST(title_rounds, hooked_finish)
{
    MatchRig r;
    const guest_addr by = fighter_record_at(1), attack = r.g.alloc(16), handlers = r.g.alloc(0x80);
    r.g.write8(by + OBJ_CHARACTER, 18);
    r.g.write32(by + FIGHTER_HANDLER_TABLE, handlers);
    r.g.write32(handlers + 0x60, 0x2C7300);
    FakeFunction& hook = r.g.fake(0x2C7300, GUEST_CONV_CDECL, 1, 1);
    r.g.write8(attack + 2, 0); // plain, but the hook says special
    r.g.write32(M + MR_FINISH_ATTACK, attack);
    r.g.write32(M + MR_FINISH_BY, by);
    r.g.write8(M + MR_WINNER, 1);
    r.host([] { match_round_end(M); });
    ASSERT_EQ(hook.calls.size(), 1u);
    EXPECT_EQ(hook.calls[0].args[0], by);
    EXPECT_EQ(guest_ld8(M + MR_RESULT_KIND), RESULT_SPECIAL);
    EXPECT_EQ(r.args("sound_play_at_object"), (std::vector<uint32_t>{by, 65}));
}

TEST(title_rounds, finish_sound_of_character_30)
{
    MatchRig s;
    const guest_addr by30 = fighter_record_at(0), attack2 = s.g.alloc(16);
    s.g.write8(by30 + OBJ_CHARACTER, 30);
    s.g.write8(M + MR_FINISH_MOVE, 34);
    s.g.write8(attack2 + 2, 0x20);
    s.g.write32(M + MR_FINISH_ATTACK, attack2);
    s.g.write32(M + MR_FINISH_BY, by30);
    s.g.write8(M + MR_WINNER, 0);
    s.host([] { match_round_end(M); });
    EXPECT_EQ(s.args("sound_character_play"), (std::vector<uint32_t>{by30, 32}));
    EXPECT_EQ(s.fakes.count("sound_play_at_object"), 0u);
}

TEST(title_rounds, two_player_streaks)
{
    // Two-player play: side 1 human wins three rounds, then a computer side 0 wins.
    MatchRig r;
    r.g.write8(r.gs + GS_TWO_PLAYERS, 1);
    r.g.write8(fighter_record_at(0) + FIGHTER_COMPUTER, 1);
    r.g.write8(fighter_record_at(1) + FIGHTER_COMPUTER, 0);
    r.g.write8(M + MR_ROUND_ENDED, 1);
    r.g.write8(M + MR_STREAKS, 4);
    for (int8_t w : {1, 1, 1, 0}) {
        r.g.write8(M + MR_WINNER, (uint8_t)w);
        r.host([] { match_streaks_update(M); });
    }
    EXPECT_EQ(guest_ld8(M + MR_STREAKS), 0u);
    EXPECT_EQ(guest_ld8(M + MR_STREAKS + 1), 3u);
    r.g.write8(M + MR_STREAKS + 1, 99);
    r.g.write8(M + MR_WINNER, 1);
    r.host([] { match_streaks_update(M); });
    EXPECT_EQ(guest_ld8(M + MR_STREAKS + 1), 99u) << "capped";
    r.g.write8(M + MR_WINNER, 0xFF);
    r.host([] { match_streaks_update(M); });
    EXPECT_EQ(guest_ld8(M + MR_STREAKS + 1), 0u) << "a draw resets both";
    r.g.write8(M + MR_ROUND_ENDED, 0);
    r.g.write8(M + MR_WINNER, 1);
    r.host([] { match_streaks_update(M); });
    EXPECT_EQ(guest_ld8(M + MR_STREAKS + 1), 0u) << "nothing without a round end";
}

TEST(title_rounds, one_player_win_counters)
{
    // A clean win counts, a win with a member lost resets.
    MatchRig o;
    o.g.write8(M + MR_ROUND_ENDED, 1);
    o.g.write8(M + MR_WINNER, 0);
    o.g.write8(M + MR_WINS, 255);
    o.host([] { match_streaks_update(M); });
    EXPECT_EQ(guest_ld8(M + MR_WINS), 0u) << "wraps as a byte";
    o.host([] { match_streaks_update(M); });
    EXPECT_EQ(guest_ld8(M + MR_WINS), 1u);
    o.g.write8(M + MR_KNOCKED_OUT, 1);
    o.host([] { match_streaks_update(M); });
    EXPECT_EQ(guest_ld8(M + MR_WINS), 0u);
}

TEST(title_rounds, points_by_mode)
{
    static const struct {
        uint8_t mode, lost;
        int8_t winner;
        std::vector<uint32_t> points;
    } cases[] = {
        {0, 0, 0, {0x111, 100}}, {7, 1, 0, {0x111, 50}}, {7, 2, 0, {0x111, 0}}, {3, 0, 0, {0x111}},
        {5, 0, 0, {}},           {1, 0, 0, {}},          {0, 0, -1, {}},        {0, 0, 1, {}}, // side 1: computer
    };
    for (const auto& c : cases) {
        MatchRig r;
        r.g.write8(r.gs + GS_PLAY_MODE, c.mode);
        r.g.write8(M + MR_WINNER, (uint8_t)c.winner);
        r.g.write8(M + MR_KNOCKED_OUT, c.lost);
        r.g.write32(MATCH_POINTS_TABLE + 4 * 3, 0x111);
        r.host([] { match_points_award(3); });
        std::vector<uint32_t> got;
        for (size_t i = 0; i < r.fakes.count("system_points_add"); i++)
            got.push_back(r.args("system_points_add", i)[0]);
        EXPECT_EQ(got, c.points) << (int)c.mode << " " << (int)c.winner;
    }
}

TEST(title_rounds, fighter_busy)
{
    static const struct {
        uint8_t in_play, character, busy, state;
        uint16_t health;
        bool result;
    } cases[] = {
        {0, 1, 1, 5, 100, false}, {1, 24, 0, 23, 0, false}, {1, 24, 0, 22, 0, true}, {1, 24, 1, 0, 5, true},
        {1, 3, 0, 0, 5, false},   {1, 3, 0, 22, 5, false},  {1, 3, 0, 7, 5, true},   {1, 3, 1, 23, 5, true},
    };
    for (const auto& c : cases) {
        MatchRig r;
        const guest_addr f = fighter_record_at(2);
        r.g.write8(f + FIGHTER_IN_PLAY, c.in_play);
        r.g.write8(f + OBJ_CHARACTER, c.character);
        r.g.write8(f + FIGHTER_BUSY, c.busy);
        r.g.write8(f + FIGHTER_STATE, c.state);
        r.health(2, c.health);
        bool busy = !c.result;
        r.host([&] { busy = match_fighter_busy(f); });
        EXPECT_EQ(busy, c.result) << (int)c.character << " " << (int)c.state;
    }
}

TEST(title_rounds, phase_sequences)
{
    static const struct {
        const char* what;
        uint16_t side0_health, side1_health;
        uint8_t side0_computer;
        uint8_t continuation; // scene kind 8 and the losing lead's flags
        std::vector<uint32_t> phases;
        std::vector<uint32_t> texts; // hud_text_display_spawn kinds
    } cases[] = {
        {"human win", 144, 0, 0, 0, {0, 1, 2, 3, 4, 5, 6, 8, 9}, {4, 3}},
        {"human win with damage", 100, 0, 0, 0, {0, 1, 2, 3, 4, 5, 6, 8, 9}, {4, 131}},
        {"computer win", 144, 0, 1, 0, {0, 1, 2, 3, 4, 5, 6, 9}, {5}},
        {"draw", 0, 0, 0, 0, {0, 1, 2, 3, 4, 5, 6, 9}, {0}},
        {"continuation", 144, 0, 0, 1, {0, 1, 2, 3, 4, 5, 6, 7, 0}, {4}},
    };
    for (const auto& c : cases) {
        MatchRig r;
        for (uint32_t k = 0; k < 6; k += 2) {
            r.health(k, c.side0_health);
            r.health(k + 1, c.side1_health);
        }
        r.g.write8(fighter_record_at(0) + FIGHTER_COMPUTER, c.side0_computer);
        r.g.write8(r.gs + GS_HUMAN_MASK, c.side0_computer ? 2 : 1);
        if (c.continuation) {
            r.g.write8(M + MR_SCENE_KIND, 8);
            r.g.write8(r.gs + GS_CONTINUATION, 1);
            r.g.write32(fighter_record_at(1) + FIGHTER_FLAG_WORD, 0x01000000);
            r.g.write8(M + MR_ROUNDS_PLAYED, 1);
        }
        EXPECT_EQ(r.run_phases(3000), c.phases) << c.what;
        std::vector<uint32_t> texts;
        for (size_t i = 0; i < r.fakes.count("hud_text_display_spawn"); i++)
            texts.push_back(r.args("hud_text_display_spawn", i)[0]);
        EXPECT_EQ(texts, c.texts) << c.what;
        if (c.phases.back() == 9)
            EXPECT_EQ(guest_ld8(r.gs + GS_SUB_STATE), 3u);
        EXPECT_EQ(r.fakes.count("match_cpu_perfect_bonus"), 1u);
        EXPECT_EQ(r.fakes.count("fighter_update_hit_counter"), 6u);
    }
}

TEST(title_rounds, phase_timers)
{
    // Frames per phase of a human win in the first round.
    MatchRig r;
    for (uint32_t k = 1; k < 6; k += 2)
        r.health(k, 0);
    std::vector<uint32_t> frames(10, 0);
    for (int f = 0; f < 3000 && guest_ld8(r.gs + GS_SUB_STATE) != 3; f++) {
        frames[guest_ld8(M + MR_PHASE)]++;
        r.g.call_cdecl(gfn::match_phase_run);
    }
    // Phase 1 waits 1 frame for phase 0's timer, 2 counts 120, 3 counts 250,
    // the fight ends at once, settle 360 (the round-end timer; no fighter is
    // busy once the settle timer ran out), result 130, match end 120, exit 1.
    EXPECT_EQ(frames, (std::vector<uint32_t>{1, 1, 120, 250, 1, 150, 130, 0, 120, 1}));
    EXPECT_EQ(r.args("hud_event_effect_spawn", 0)[0], 0u);
    EXPECT_EQ(r.args("hud_event_effect_spawn", 1)[0], 1u);
    EXPECT_EQ(r.args("camera_fighter_request"), (std::vector<uint32_t>{0, 11, 11}));
}

TEST(title_rounds, settle_waits)
{
    static const struct {
        const char* what;
        uint8_t hold, delay_on, delay, flash;
        bool advances;
    } cases[] = {
        {"free", 0, 0, 0, 0, true},
        {"hold flag", 1, 0, 0, 0, false},
        {"flash", 0, 0, 0, 1, false},
        {"finisher delay", 0, 1, 60, 0, false},
        {"finisher delay's last frame", 0, 1, 1, 0, true},
    };
    for (const auto& c : cases) {
        MatchRig r;
        r.g.write8(M + MR_PHASE, 5);
        r.g.write16(M + MR_PHASE_TIMER, 1);
        r.g.write8(M + MR_HOLD, c.hold);
        r.g.write8(M + MR_FINISHER_DELAY_ON, c.delay_on);
        r.g.write8(M + MR_FINISHER_DELAY, c.delay);
        r.fakes.script("screen_flash_on_get", {c.flash});
        r.g.call_cdecl(gfn::match_status_step, {M});
        EXPECT_EQ(guest_ld8(M + MR_PHASE), c.advances ? 6u : 5u) << c.what;
    }
}

TEST(title_rounds, result_text_kinds)
{
    static const struct {
        int8_t winner;
        uint8_t humans;
        uint32_t kind;
    } cases[] = {{-1, 3, 0}, {0, 3, 6}, {1, 3, 7}, {0, 1, 4}, {1, 1, 5}, {1, 2, 4}, {0, 2, 5}};
    for (const auto& c : cases) {
        MatchRig r;
        r.g.write8(M + MR_WINNER, (uint8_t)c.winner);
        r.g.write8(r.gs + GS_HUMAN_MASK, c.humans);
        r.host([] { match_result_text_show(); });
        EXPECT_EQ(r.args("hud_text_display_spawn")[0], c.kind) << (int)c.winner << " " << (int)c.humans;
    }
}

TEST(title_rounds, fight_call_latches_held_buttons_of_records_0_and_1)
{
    MatchRig r;
    r.g.write8(M + MR_PHASE, 3);
    r.g.write16(M + MR_PHASE_TIMER, 1);
    for (uint32_t k = 0; k < 3; k++) {
        r.g.write32(fighter_record_at(k) + FIGHTER_INPUT_WORD, 0xFFFFFFFF);
        r.g.write16(fighter_record_at(k) + FIGHTER_INPUT, 0x1234);
    }
    r.host([] { match_phase_fight_call(M); });
    EXPECT_EQ(guest_ld16(fighter_record_at(0) + FIGHTER_INPUT), 0xBFF0u);
    EXPECT_EQ(guest_ld16(fighter_record_at(1) + FIGHTER_INPUT_LAST), 0xBFF0u);
    EXPECT_EQ(guest_ld16(fighter_record_at(2) + FIGHTER_INPUT), 0x1234u);
    EXPECT_EQ(guest_ld8(M + MR_PHASE), 4u);
    EXPECT_EQ(guest_ld8(M + MR_ANNOUNCE), 9u);
    EXPECT_EQ(guest_ld16(M + MR_PHASE_TIMER), 60u);
}

TEST(title_rounds, continuation_round_end_and_restart)
{
    MatchRig r;
    r.g.write8(M + MR_SCENE_KIND, 8);
    r.g.write8(r.gs + GS_CONTINUATION, 1);
    r.g.write8(M + MR_ROUNDS_PLAYED, 2);
    r.g.write8(M + MR_WINNER, 0);
    r.host([] { match_round_end(M); });
    EXPECT_EQ(guest_ld8(r.gs + GS_HOLD_POSES), 1u);
    EXPECT_EQ(guest_ld8(M + MR_FINISHER_DELAY_ON), 1u);
    EXPECT_EQ(guest_ld8(M + MR_FINISHER_DELAY), 60u);
    EXPECT_EQ(r.args("effect_spawn_from_parent"), (std::vector<uint32_t>{fighter_record_at(0), 7}));
    EXPECT_EQ(r.fakes.count("screen_flash_set_mode9"), 1u);
    EXPECT_EQ(guest_ld8(M + MR_ROUND_ENDED), 1u);

    // The next round's init: 300 frames and event 2 after the second round.
    r.g.write8(M + MR_PHASE, 0);
    r.g.write8(M + MR_ROUNDS_PLAYED, 2);
    r.g.write8(fighter_record_at(3) + FIGHTER_STATE, 22);
    r.g.call_cdecl(gfn::round_end_step, {M});
    EXPECT_EQ(guest_ld16(M + MR_PHASE_TIMER), 300u);
    EXPECT_EQ(guest_ld32(STAGE_EVENT_WORD), 2u);
    EXPECT_EQ(guest_ld8(r.gs + GS_ROUND_FLAG), 0u);
    EXPECT_EQ(r.args("fighter_end_action"), (std::vector<uint32_t>{fighter_record_at(3)}));
    EXPECT_EQ(guest_ld8(M + MR_PHASE), 1u);

    // Match end with held poses frees lists 13-15 and waits 390 frames.
    r.g.write8(M + MR_PHASE, 8);
    r.g.write16(M + MR_PHASE_TIMER, 1);
    r.host([] { match_phase_match_end(M); });
    EXPECT_EQ(guest_ld16(M + MR_PHASE_TIMER), 390u);
    std::vector<uint32_t> lists;
    for (size_t i = 0; i < r.fakes.count("object_list_free_all"); i++)
        lists.push_back(r.args("object_list_free_all", i)[0]);
    EXPECT_EQ(lists, (std::vector<uint32_t>{13, 14, 15}));
}

TEST(title_rounds, phase_table_without_entries_runs_the_phases_by_number)
{
    MatchRig r;
    for (uint32_t k = 0; k < MATCH_PHASES; k++)
        r.g.write32(MATCH_PHASE_TABLE + 4 * k, 0xCDCDCDCD); // the title's words, not registered here
    r.g.write8(r.gs + GS_PLAY_MODE, 2);
    r.g.write8(M + MR_PHASE, 2);
    r.g.write16(M + MR_PHASE_TIMER, 1);
    r.g.call_cdecl(gfn::match_phase_run);
    EXPECT_EQ(guest_ld8(M + MR_PHASE), 3u);
    EXPECT_EQ(guest_ld16(M + MR_PHASE_TIMER), 250u);
    EXPECT_EQ(guest_ld8(fighter_record_at(1) + FIGHTER_READY), 1u);
}

TEST(title_rounds, special_finish_entry_continues_from_the_grading)
{
    MatchRig r;
    const guest_addr lead = fighter_record_at(0);
    r.g.write8(lead + FIGHTER_SUPER_KIND, 6);
    r.g.write8(M + MR_WINNER, 0);
    r.g.write8(M + MR_ON_SCREEN, 1);
    r.g.write8(M + MR_PHASE, 4);
    r.g.run_host([&] {
        GuestCpuState* c = guest_cpu();
        const uint32_t kept_esi = c->esi, kept_edi = c->edi;
        c->esi = M;
        c->edi = lead;
        guest_call(GuestEntry{match_round_end_special_entry_decl.addr}, GUEST_CONV_REGISTER, {});
        c->esi = kept_esi;
        c->edi = kept_edi;
    });
    EXPECT_EQ(guest_ld8(M + MR_PHASE), 4u) << "the phase was set before the entry";
    EXPECT_EQ(guest_ld8(M + MR_RESULT_KIND), RESULT_SUPER);
    EXPECT_EQ(guest_ld32(M + MR_FINISH_BONUS), 0x70000000u);
    EXPECT_EQ(r.args("fighter_score_add"), (std::vector<uint32_t>{lead, 0, 0x70000000}));
    EXPECT_EQ(guest_ld16(M + MR_END_MARKER), 0xAAAAu);
    EXPECT_EQ(r.fakes.count("screen_flash_set_mode8"), 1u);
    EXPECT_EQ(r.fakes.count("hud_event_effect_spawn"), 0u);
}
