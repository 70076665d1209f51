// The match set-up and record-team screens: scene set-up, roll, skip, ends,
// and the entries inside the routines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/screen_objects.h"
#include "title/game/entries/screens.h"
#include "title/game/entries/stages.h"
#include "title/game/mode_setup.h"
#include "title/game/mode_state.h"
#include "title/game/ranking_tables.h"
#include "title/sound/entries/sound.h"

namespace {

struct SetupGuest {
    TitleGuest g;
    ServiceFakes f{g};
    guest_addr gs = 0;
    SetupGuest()
    {
        f.add({TITLE_SERVICE(scene_reset, CDECL, 0),
               TITLE_SERVICE(screen_colour_reset, CDECL, 0),
               TITLE_SERVICE(screen_colour_triple_set, CDECL, 1),
               TITLE_SERVICE(screen_colour_level_set, CDECL, 1),
               TITLE_SERVICE(scene_tint_reset, CDECL, 0),
               TITLE_SERVICE(color_effect_slots_clear, CDECL, 0),
               TITLE_SERVICE(scene_graphics_reset, CDECL, 0),
               TITLE_SERVICE(scene_command, CDECL, 1),
               TITLE_SERVICE(camera_reset, CDECL, 0),
               TITLE_SERVICE(menu_counters_clear, CDECL, 0),
               TITLE_SERVICE(screen_matchsetup_object_spawn_a, CDECL, 1),
               TITLE_SERVICE(screen_matchsetup_object_spawn_b, CDECL, 1),
               TITLE_SERVICE(screen_matchsetup_object_spawn_c, CDECL, 2),
               TITLE_SERVICE(screen_matchsetup_object_spawn_d, CDECL, 2),
               TITLE_SERVICE(fade_color_stop, CDECL, 1),
               TITLE_SERVICE(fade_color_step, CDECL, 0),
               TITLE_SERVICE(fade_remaining, CDECL, 0),
               TITLE_SERVICE(fade_start, CDECL, 3),
               TITLE_SERVICE(scene_fog_reset, CDECL, 0),
               TITLE_SERVICE(scene_fog_update, CDECL, 0),
               TITLE_SERVICE(tex_screen_set_load, CDECL, 2),
               TITLE_SERVICE(request_step, CDECL, 1),
               TITLE_SERVICE(camera_track_point_fighters, CDECL, 0),
               TITLE_SERVICE(guest_ret_stub, CDECL, 0),
               TITLE_SERVICE(sound_play_system, CDECL, 1),
               TITLE_SERVICE(sound_bank_fade_to, CDECL, 2),
               TITLE_SERVICE(sound_music_play_track, CDECL, 1),
               TITLE_SERVICE(sound_music_fade_to, CDECL, 1),
               TITLE_SERVICE(sound_music_resume_pending, CDECL, 0),
               TITLE_SERVICE(menu_music_stream_status, CDECL, 1),
               TITLE_SERVICE(mode_pad_requests_release, CDECL, 0),
               TITLE_SERVICE(sound_music_stop, CDECL, 0),
               TITLE_SERVICE(sound_post_stop_fwd, CDECL, 0),
               TITLE_SERVICE(sound_music_stream_stop, CDECL, 0)});
        gs = g.game_state_block();
    }
    std::vector<uint32_t> args(const char* name, size_t i = 0) { return f[name].call(i).args; }
    std::vector<std::string> spawns()
    {
        return trace_of(f.order(), {"screen_matchsetup_object_spawn_c", "screen_matchsetup_object_spawn_d"});
    }
};

// Runs an entry inside a routine with words the routine had pushed at esp
// and the routine's return address above them.
void enter_with_pushed(TitleGuest& g, guest_host_fn entry, std::vector<uint32_t> words)
{
    g.run_host([&] {
        GuestCpuState* c = guest_cpu();
        c->esp -= 4;
        guest_st32(c->esp, GUEST_RETURN_MARKER);
        for (size_t i = words.size(); i-- > 0;) {
            c->esp -= 4;
            guest_st32(c->esp, words[i]);
        }
        entry();
    });
}

} // namespace

TEST(title_mode_setup, roll_stops_at_the_rank)
{
    static const struct {
        uint8_t rank; // FighterRecord +0x559 of record 0
        uint8_t humans, two_player;
        int8_t carried;
        int steps;
        int8_t stop;
        uint32_t sound;
    } cases[] = {
        {20, 0, 0, 0, 22, -2, 46}, // no slot rolls as 0
        {13, 0, 0, 0, 12, 8, 46},
        {4, 1, 0, 0, 22, -2, 45},
        {7, 0, 1, -1, 17, 3, 41},
    };
    for (const auto& c : cases) {
        SetupGuest s;
        TitleGuest& g = s.g;
        g.write8(s.gs + MODE_GS_RESULT_SIDE, 0);
        g.write8(s.gs + MODE_GS_BOTH_HUMAN, 0);
        g.write8(s.gs + MODE_GS_HUMAN_SIDES, c.humans);
        g.write8(s.gs + MODE_GS_TWO_PLAYER, c.two_player);
        g.write8(SETUP_CARRIED, (uint8_t)c.carried);
        g.write8(fighter_record_at(0) + SETUP_FR_RANK_SCORE, c.rank);
        g.write16(SETUP_PAD_SLOT0, 0);
        g.write16(SETUP_PAD_SLOT1, 0);
        g.write8(s.gs + MODE_GS_LOCAL_5, 20);
        g.write16(s.gs + MODE_GS_TIMER, 331);
        g.write16(s.gs + MODE_GS_COUNT_A, 7);
        g.write16(s.gs + MODE_GS_COUNT_B, 0);
        g.write16(s.gs + MODE_GS_COUNT_C, 1);
        int frames = 0;
        while (guest_ld16(s.gs + MODE_GS_COUNT_C) != 3 && frames < 400) {
            g.call_cdecl(gfn::match_setup_sub_roll);
            frames++;
        }
        EXPECT_EQ(frames, 8 * c.steps) << (int)c.rank;
        EXPECT_EQ((int8_t)guest_ld8(s.gs + MODE_GS_LOCAL_5), c.stop) << (int)c.rank;
        EXPECT_EQ(s.f.count("tex_screen_set_load"), (size_t)c.steps);
        // Slots fill 7, 6, ... 0 and begin again at 7.
        EXPECT_EQ(s.args("tex_screen_set_load", 0), (std::vector<uint32_t>{19, 7}));
        EXPECT_EQ(s.args("tex_screen_set_load", 8), (std::vector<uint32_t>{11, 7}));
        ASSERT_EQ(s.f.count("sound_play_system"), 1u);
        EXPECT_EQ(s.args("sound_play_system"), (std::vector<uint32_t>{c.sound}));
        EXPECT_EQ(guest_ld8(s.gs + MODE_GS_SCREEN_LEFT), c.humans ? 0u : 1u);
    }
}

TEST(title_mode_setup, button_skip_after_the_first_180_frames)
{
    static const struct {
        uint16_t phase, timer;
        uint8_t humans, menu_mask;
        uint16_t pad0, pad1;
        uint8_t sub_state_after;
        uint16_t timer_after;
    } cases[] = {
        {0, 500, 0, 1, 0x360, 0, 1, 499},                               // phase 0: the button does nothing
        {1, 350, 0, 1, 0x040, 0, 2, 350},                               // skip: the timer stands
        {1, 350, 0, 2, 0x040, 0, 1, 349},                               // slot 0 is not in the mask
        {1, 350, 2, 1, 0, 0x200, 2, 350},                               // the human mask replaces the menu mask
        {1, 350, 0, 0, 0x360, 0x360, 1, 349}, {1, 1, 0, 1, 0, 0, 2, 0}, // the timer's end
    };
    for (const auto& c : cases) {
        SetupGuest s;
        TitleGuest& g = s.g;
        g.write8(s.gs + MODE_GS_SUB_STATE, 1);
        g.write16(s.gs + MODE_GS_COUNT_C, c.phase);
        g.write16(s.gs + MODE_GS_TIMER, c.timer);
        g.write8(s.gs + MODE_GS_HUMAN_SIDES, c.humans);
        g.write8(s.gs + MODE_GS_PLAYER_MASK, c.menu_mask);
        g.write16(SETUP_PAD_SLOT0, c.pad0);
        g.write16(SETUP_PAD_SLOT1, c.pad1);
        g.call_cdecl(gfn::match_setup_sub_roll);
        EXPECT_EQ(guest_ld8(s.gs + MODE_GS_SUB_STATE), c.sub_state_after) << c.timer << " " << c.pad0;
        EXPECT_EQ(guest_ld16(s.gs + MODE_GS_TIMER), c.timer_after);
        EXPECT_EQ(s.f.count("camera_track_point_fighters"), 1u);
    }
}

TEST(title_mode_setup, setup_spawns_by_variant_and_rank)
{
    const std::string C = "screen_matchsetup_object_spawn_c", D = "screen_matchsetup_object_spawn_d";
    static const struct {
        uint32_t play_type;
        uint8_t two_player, variant, score_rank, count_rank;
        int8_t k;
        size_t c_calls;
        std::vector<std::vector<uint32_t>> d_args;
    } cases[] = {
        {96, 1, 0, 3, 3, 0, 1, {}},
        {96, 0, 0, 20, 0, 0, 5, {{2, 0}}},
        {0, 1, 0, 0, 9, 0, 5, {{3, 0}, {1, 0}}},
        {0, 0, 2, 13, 9, 1, 5, {{0, 3}, {1, 3}}},
        {0, 0, 1, 13, 7, 1, 4, {{0, 2}, {1, 2}}},
        {0, 0, 1, 13, 7, 9, 4, {{2, 0}}}, // no such record: no rank
    };
    for (const auto& c : cases) {
        SetupGuest s;
        TitleGuest& g = s.g;
        g.write32(s.gs + MODE_GS_PLAY_TYPE, c.play_type);
        g.write8(s.gs + MODE_GS_TWO_PLAYER, c.two_player);
        g.write8(s.gs + MODE_GS_VARIANT, c.variant);
        g.write8(s.gs + MODE_GS_RESULT_SIDE, (uint8_t)c.k);
        g.write8(SETUP_CARRIED, 0x7F); // +1 wraps to -128 in 8 bits
        g.write16(SETUP_MENU_COUNTER, (uint16_t)(c.k + 1));
        const uint32_t k = (uint32_t)(c.k & 1);
        g.write8(fighter_record_at(k) + SETUP_FR_RANK_SCORE, c.score_rank);
        g.write8(fighter_record_at(k) + SETUP_FR_RANK_COUNT, c.count_rank);
        g.call_cdecl(gfn::match_setup);
        EXPECT_EQ(s.f.count(C), c.c_calls);
        ASSERT_EQ(s.f.count(D), c.d_args.size());
        for (size_t i = 0; i < c.d_args.size(); i++)
            EXPECT_EQ(s.args(D.c_str(), i), c.d_args[i]);
        if (c.play_type == 96 && c.two_player)
            EXPECT_EQ(s.args(C.c_str()), (std::vector<uint32_t>{(uint32_t)-123, (uint32_t)-118}));
        EXPECT_EQ(s.f.count("menu_counters_clear"), 0u);
        EXPECT_EQ(guest_ld8(s.gs + MODE_GS_SUB_STATE), 1u);
        EXPECT_EQ(guest_ld16(s.gs + MODE_GS_TIMER), SETUP_TIMER);
        EXPECT_EQ(guest_ldf32(SETUP_CAMERA_ANGLE), 90.0f);
        EXPECT_EQ(guest_ldf32(SETUP_CAMERA_F9C), -1.0f);
        EXPECT_EQ(guest_ldf32(SETUP_FOG_FAR), 9000.0f);
        EXPECT_EQ(guest_ld8(MODE_PICTURE_BITS), SETUP_PICTURE_BITS);
        EXPECT_EQ(s.f.count("tex_screen_set_load"), 8u);
        EXPECT_EQ(s.args("tex_screen_set_load", 7), (std::vector<uint32_t>{0xFFFFFFFF, 7}));
        EXPECT_EQ(s.args("request_step"), (std::vector<uint32_t>{8}));
        EXPECT_EQ(s.args("fade_color_stop"), (std::vector<uint32_t>{0xFFFFFFFF}));
    }
}

TEST(title_mode_setup, record_team_screen_takes_the_top_record)
{
    static const struct {
        uint8_t counter;
        guest_addr table;
        uint8_t both_human;
    } cases[] = {{0, RANKING_SCORE_TABLE, 0},
                 {4, RANKING_COUNT_TABLE, 1},
                 {2, RANKING_MODE7_TABLE, 0},
                 {255, RANKING_SCORE_TABLE, 0}};
    for (const auto& c : cases) {
        SetupGuest s;
        TitleGuest& g = s.g;
        g.write8(s.gs + MODE_GS_LOCAL_2C, c.counter);
        g.write8(s.gs + MODE_GS_RESULT_SIDE, 1);
        g.write_bytes(c.table, {0, 31, 32, 33, 0, 0, 0, 0, 9});
        g.write32(c.table + RANKING_RR_SCORE2, 0x2222);
        g.write32(c.table + RANKING_RR_SCORE, 0x1111);
        g.call_cdecl(gfn::match_record_sub_begin);
        EXPECT_EQ(guest_ld8(s.gs + MODE_GS_SUB_STEP), 4u);
        EXPECT_EQ(guest_ld8(s.gs + MODE_GS_RESULT_SIDE), 0u);
        EXPECT_EQ(guest_ld8(s.gs + MODE_GS_BOTH_HUMAN), c.both_human);
        EXPECT_EQ(guest_ld8(fighter_record_at(4) + SETUP_FR_TEAM_FIGHTER), 33u) << (int)c.counter;
        EXPECT_EQ(guest_ld32(fighter_record_at(0) + SETUP_FR_TEAM_WORD_550), 0x1111u);
        EXPECT_EQ(guest_ld32(fighter_record_at(0) + SETUP_FR_TEAM_WORD_554), 0x2222u);
        EXPECT_EQ(guest_ld8(fighter_record_at(0) + SETUP_FR_TEAM_COUNT), 9u);
        EXPECT_EQ(guest_ld8(s.gs + MODE_GS_FIRST_MEMBER), 31u);
        EXPECT_EQ(guest_ld32(SETUP_POINT_FIGHTERS + 4), fighter_record_at(2));
        EXPECT_EQ(guest_ld32(SETUP_POINT_FIGHTERS + 12), fighter_record_at(1));
        EXPECT_EQ(s.args("fade_start"), (std::vector<uint32_t>{0xFF000000, 20, 0}));
        EXPECT_EQ(s.args("sound_music_play_track"), (std::vector<uint32_t>{26}));

        g.call_cdecl(gfn::match_record_sub_end);
        EXPECT_EQ(guest_ld8(s.gs + MODE_GS_SUB_MODE), 1u);
        EXPECT_EQ(guest_ld8(s.gs + MODE_GS_SUB_STEP), 0u);
        EXPECT_EQ(guest_ld8(s.gs + MODE_GS_LOCAL_2C), (uint8_t)(c.counter + 1));
    }
}

TEST(title_mode_setup, set_up_end_waits_for_the_fade)
{
    SetupGuest s;
    TitleGuest& g = s.g;
    g.write8(s.gs + MODE_GS_STEP, 1);
    g.write8(s.gs + MODE_GS_SUB_STATE, 2);
    g.write8(s.gs + MODE_GS_HUMAN_SIDES, 0);
    s.f.script("fade_remaining", {3, 0});
    g.call_cdecl(gfn::match_setup_sub_end);
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_SUB_STATE), 2u);
    EXPECT_EQ(s.f.count("sound_music_stop"), 0u);
    g.call_cdecl(gfn::match_setup_sub_end);
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_SUB_STATE), 0u);
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_STEP), 3u);
    EXPECT_EQ(s.f.count("fade_color_step"), 2u);
    EXPECT_EQ(s.f.count("sound_music_stream_stop"), 1u);
}

TEST(title_mode_setup, begin_clears_the_play_mode_bytes)
{
    static const struct {
        uint8_t kind, layout_only, play_byte;
        int8_t side;
        uint8_t pad0, pad1, claiming;
    } cases[] = {
        {1, 1, 0, 0, 0xFF, 0xFF, 0}, {1, 0, 0, 0, 3, 0xFF, 0}, {1, 0, 0, 1, 0xFF, 2, 0},
        {1, 0, 1, 0, 3, 2, 1},       {0, 1, 0, 0, 3, 2, 1},
    };
    for (const auto& c : cases) {
        SetupGuest s;
        TitleGuest& g = s.g;
        g.write8(s.gs + MODE_GS_PLAY_KIND, c.kind);
        g.write8(s.gs + MODE_GS_LAYOUT_ONLY, c.layout_only);
        g.write8(SETUP_PLAY_BYTE, c.play_byte);
        g.write8(s.gs + MODE_GS_RESULT_SIDE, (uint8_t)c.side);
        g.write8(s.gs + MODE_GS_START_SOUND, 5);
        g.write8(MODE_SIDE0_PAD, 3);
        g.write8(MODE_SIDE1_PAD, 2);
        g.write8(MODE_PAD_CLAIMING, 1);
        g.write8(s.gs + MODE_GS_BOTH_HUMAN, 1);
        g.fake(gfn::match_setup);
        g.call_cdecl(gfn::match_setup_sub_begin);
        EXPECT_EQ(guest_ld8(MODE_SIDE0_PAD), c.pad0) << (int)c.kind << (int)c.layout_only << (int)c.side;
        EXPECT_EQ(guest_ld8(MODE_SIDE1_PAD), c.pad1);
        EXPECT_EQ(guest_ld8(MODE_PAD_CLAIMING), c.claiming);
        EXPECT_EQ(guest_ld8(s.gs + MODE_GS_VARIANT), 1u);
        EXPECT_EQ(s.args("sound_play_system"), (std::vector<uint32_t>{72}));
        EXPECT_EQ(trace_of(s.f.order(), {"menu_music_stream_status"}).size(), 2u);
    }
}

TEST(title_mode_setup, entries_inside_the_routines)
{
    // The view's zero words come from ebx, as found at an entry (the kit's canary).
    const uint32_t B = TEST_CANARY_EBX, P = 0xCDCDCDCD;
    static const struct {
        const char* what;
        guest_host_fn entry;
        std::vector<uint32_t> pushed;
        uint32_t eax, edx;
        size_t camera_resets;
        uint32_t f94, f4c; // 0x5C9E94 and 0x5C9E4C afterwards (poisoned before)
        size_t counter_clears;
        uint32_t colour_stop;
    } cases[] = {
        {"main", match_setup, {}, 0, 0, 1, 0, 0, 0, 0xFFFFFFFF},
        {"release args", match_setup_at_release_args, {1, 2, 3}, 0, 0, 1, B, B, 0, 0xFFFFFFFF},
        {"camera reset reloads edx", match_setup_at_camera_reset, {}, 0, 5, 1, B, B, 0, 0xFFFFFFFF},
        {"camera view keeps edx", match_setup_at_camera_view, {}, 0, 5, 0, B, B, 1, 0xFFFFFFFF},
        {"from f94, eax the block", match_setup_at_camera_f94, {}, GAME_STATE_BLOCK, 1, 0, B, P, 0, 0xFFFFFFFF},
        {"colour stop", match_setup_at_colour_stop, {0x00ABCDEF}, 0, 0, 0, P, P, 0, 0x00ABCDEF},
        {"short release", match_setup_at_short_release, {7, 8}, 0, 0, 0, P, P, 0, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SetupGuest s;
        TitleGuest& g = s.g;
        g.write8(s.gs + MODE_GS_RESULT_SIDE, 0);
        g.write16(SETUP_MENU_COUNTER, 1); // counter - 1 == +0xA3: no clear
        g.write32(SETUP_CAMERA_F94, P);
        g.write32(SETUP_CAMERA_F4C, P);
        guest_cpu()->eax = c.eax;
        guest_cpu()->edx = c.edx;
        enter_with_pushed(g, c.entry, c.pushed);
        EXPECT_EQ(s.f.count("camera_reset"), c.camera_resets) << c.what;
        EXPECT_EQ(guest_ld32(SETUP_CAMERA_F94), c.f94) << c.what;
        EXPECT_EQ(guest_ld32(SETUP_CAMERA_F4C), c.f4c) << c.what;
        EXPECT_EQ(s.f.count("menu_counters_clear"), c.counter_clears) << c.what;
        EXPECT_EQ(s.args("fade_color_stop"), (std::vector<uint32_t>{c.colour_stop})) << c.what;
        EXPECT_EQ(s.args("request_step"), (std::vector<uint32_t>{8})) << c.what;
    }

    // The record-team begin: at the division (eax the dividend), at the fade.
    SetupGuest s;
    guest_cpu()->eax = 7;
    enter_with_pushed(s.g, match_record_sub_begin_at_divide, {});
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_VARIANT), 1u);
    EXPECT_EQ(s.f.count("fade_start"), 1u);
    enter_with_pushed(s.g, match_record_sub_begin_at_fade, {1});
    EXPECT_EQ(s.args("fade_start", 1), (std::vector<uint32_t>{0xFF000000, 20, 1}));
    EXPECT_EQ(s.f["request_step"].fake->calls.back().args, (std::vector<uint32_t>{6}));
    s.g.fake(gfn::match_setup);
    enter_with_pushed(s.g, match_setup_sub_begin_after_setup, {});
    EXPECT_EQ(s.args("menu_music_stream_status"), (std::vector<uint32_t>{0}));
}
