// Match start and the demonstration set-up: what each kind of play runs,
// the carrying of selections into the records, the line-ups and the entries
// inside match_start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/core/rng.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_library.h"
#include "title/game/entries/screens.h"
#include "title/game/fight_frame.h"
#include "title/game/match_start.h"
#include "title/gfx/gfx_plan.h"
#include "title/sound/entries/sound.h"

namespace {

struct StartBench {
    TitleGuest g;
    ServiceFakes f{g};
    guest_addr gs = g.game_state_block();
    guest_addr m = g.match_record();
    StartBench()
    {
        f.add({TITLE_SERVICE(request_queues_idle, CDECL, 0),
               TITLE_SERVICE(gfx_srand, CDECL, 1),
               TITLE_SERVICE(color_effect_slots_clear, CDECL, 0),
               TITLE_SERVICE(scene_graphics_reset, CDECL, 0),
               TITLE_SERVICE(match_slots_clear, CDECL, 0),
               TITLE_SERVICE(match_fighter_setup, CDECL, 2),
               TITLE_SERVICE(scene_command, CDECL, 1),
               TITLE_SERVICE(sound_banks_load_fighters, CDECL, 0),
               TITLE_SERVICE(team_order_setup, CDECL, 0),
               TITLE_SERVICE(scene_reset, CDECL, 0),
               TITLE_SERVICE(fighter_match_setup, CDECL, 0),
               TITLE_SERVICE(hit_list_reset, CDECL, 0),
               TITLE_SERVICE(sound_music_play_track, CDECL, 1),
               TITLE_SERVICE(camera_reset, CDECL, 0),
               TITLE_SERVICE(scene_fog_reset, CDECL, 0),
               TITLE_SERVICE(scene_tint_reset, CDECL, 0),
               TITLE_SERVICE(mode_match_intro_start, CDECL, 0),
               TITLE_SERVICE(hud_start_match_set, CDECL, 0),
               TITLE_SERVICE(match_image_unpack, CDECL, 0),
               TITLE_SERVICE(fighter_reset_all, CDECL, 0),
               TITLE_SERVICE(effect_spawn_sprite71, CDECL, 0),
               TITLE_SERVICE(sound_bank_fade_to, CDECL, 2),
               TITLE_SERVICE(sound_music_resume_pending, CDECL, 0),
               TITLE_SERVICE(sound_music_fade_to, CDECL, 1),
               TITLE_SERVICE(mode_session_block_reset, CDECL, 0),
               TITLE_SERVICE(fighter_match_init, CDECL, 1),
               TITLE_SERVICE(fade_start, CDECL, 3),
               TITLE_SERVICE(team_bytes_update, CDECL, 0),
               TITLE_SERVICE(match_cpu_level_init, CDECL, 0),
               TITLE_SERVICE(fighter_records_clear_sides, CDECL, 0)});
        f.script("request_queues_idle", {1});
        for (uint32_t k = 0; k < 6; k++) {
            guest_fill(fighter_record_at(k), 0, FIGHTER_RECORD_SIZE);
            g.write8(fighter_record_at(k) + FIGHTER_BUFFER_SLOT, (uint8_t)(0x10 + k));
        }
        g.write8(MATCH_SCENE_NUMBER, 9);
    }
    std::vector<uint32_t> scenes()
    {
        std::vector<uint32_t> r;
        for (size_t i = 0; i < f.count("scene_command"); i++)
            r.push_back(f["scene_command"].call(i).args[0]);
        return r;
    }
};

} // namespace

TEST(match_start, kinds_of_play)
{
    static const struct {
        uint32_t idle, kind_word;
        uint8_t kind;
        std::vector<uint32_t> scenes;
        uint32_t intro, image, srand;
    } cases[] = {
        {0, 0, 0, {}, 0, 0, 0}, // requests busy: nothing at all
        {1, 0, 0, {2, 4, 1}, 1, 1, 0},
        {1, 64, 0, {24, 23}, 0, 0, 0},
        {1, 0, 5, {2, 4, 1}, 1, 0, 1},
    };
    for (const auto& c : cases) {
        StartBench b;
        b.f.script("request_queues_idle", {c.idle});
        b.g.write32(b.gs + GS_KIND_WORD, c.kind_word);
        b.g.write8(b.gs + GS_PLAY_KIND, c.kind);
        b.g.write8(b.gs + GS_SUB_STATE, 3);
        b.g.write32(b.gs + GS_PLAY_FRAMES, 77);
        b.g.write8(RNG_STATE_A, 9);
        b.g.write8(RNG_STATE_B, 9);
        b.g.call_cdecl(gfn::match_start);
        EXPECT_EQ(b.scenes(), c.scenes) << c.kind_word << " " << (int)c.kind;
        EXPECT_EQ(b.f.count("mode_match_intro_start"), c.intro);
        EXPECT_EQ(b.f.count("hud_start_match_set"), c.intro);
        EXPECT_EQ(b.f.count("match_image_unpack"), c.image);
        EXPECT_EQ(b.f.count("gfx_srand"), c.srand);
        EXPECT_EQ(guest_ld8(b.gs + GS_SUB_STATE), c.idle ? 4 : 3);
        EXPECT_EQ(guest_ld32(b.gs + GS_PLAY_FRAMES), c.idle ? 0u : 77u);
        EXPECT_EQ(guest_ld8(RNG_STATE_A), c.srand ? 1 : 9);
        EXPECT_EQ(guest_ld8(RNG_STATE_B), c.srand ? 195 : 9);
        EXPECT_EQ(b.f.count("match_fighter_setup"), c.idle ? 6u : 0u);
        if (c.idle) {
            EXPECT_EQ(b.f["match_fighter_setup"].call(4).args, (std::vector<uint32_t>{fighter_record_at(4), 0x14}));
            EXPECT_EQ(b.f["sound_music_play_track"].call(0).args[0], 9u);
        }
    }
}

TEST(match_start, further_entries)
{
    {
        StartBench b;
        b.g.write32(b.gs + GS_PLAY_FRAMES, 77);
        b.g.run_host([&] {
            GuestCpuState* c = guest_cpu();
            const uint32_t saved[2] = {c->esi, c->edi};
            c->esi = fighter_record_at(3);
            c->edi = 3;
            guest_call_cdecl(GuestEntry{0x4C2C0});
            c->esi = saved[0];
            c->edi = saved[1];
        });
        EXPECT_EQ(b.f.count("match_fighter_setup"), 3u);
        EXPECT_EQ(b.f["match_fighter_setup"].call(0).args[0], fighter_record_at(3));
        EXPECT_EQ(b.f.count("color_effect_slots_clear"), 0u);
        EXPECT_EQ(guest_ld32(b.gs + GS_PLAY_FRAMES), 77u);
    }
    {
        StartBench b;
        b.g.write32(b.gs + GS_PLAY_FRAMES, 77);
        b.g.write8(b.gs + GS_SUB_STATE, 3);
        guest_cpu()->ecx = b.gs;
        b.g.call_cdecl(GuestEntry{0x4C286});
        EXPECT_EQ(guest_ld32(b.gs + GS_PLAY_FRAMES), 0u);
        EXPECT_EQ(guest_ld8(b.gs + GS_SUB_STATE), 3);
        EXPECT_EQ(b.f.count("match_fighter_setup"), 6u);
        EXPECT_EQ(b.f.count("request_queues_idle"), 0u);
        b.g.call_cdecl(GuestEntry{0x4C28E});
        EXPECT_EQ(b.f.count("color_effect_slots_clear"), 2u);
    }
}

TEST(match_start, records_prepare)
{
    static const struct {
        const char* name;
        uint8_t humans, kind, human_switch, human_default;
        std::vector<uint8_t> computer;
        uint8_t no_stats, stage;
        uint32_t carry0, carry1;
    } cases[] = {
        {"both human", 3, 0, 0, 0, {0, 0, 0, 0, 0, 0}, 1, 0, 0x11, 0x22},
        {"side 0", 1, 0, 0, 0, {0, 1, 0, 1, 0, 1}, 0, 7, 0xA0, 0},
        {"side 1", 2, 0, 0, 0, {1, 0, 1, 0, 1, 0}, 0, 8, 0, 0xA1},
        {"kind 2, switch", 1, 2, 1, 2, {1, 0, 1, 0, 1, 0}, 0, 7, 0xA0, 0},
        {"kind 2, no switch", 1, 2, 0, 2, {0, 0, 0, 0, 0, 0}, 0, 7, 0xA0, 0},
    };
    for (const auto& c : cases) {
        StartBench b;
        b.g.write8(b.gs + GS_HUMANS, c.humans);
        b.g.write8(b.gs + GS_PLAY_KIND, c.kind);
        b.g.write8(b.gs + GS_HUMAN_DEFAULT, c.human_default);
        b.g.write8(MATCH_HUMAN_SWITCH, c.human_switch);
        b.g.write8(b.gs + GS_CARRY_TEAM, 0);
        for (uint32_t k = 0; k < 6; k++) {
            const guest_addr r = fighter_record_at(k);
            b.g.write8(r + FIGHTER_RECORD_INDEX, (uint8_t)k);
            b.g.write8(r + FIGHTER_TEAM_POSITION, (uint8_t)(2 - k / 2)); // members in reverse order
            b.g.write8(r + FIGHTER_CHARACTER, (uint8_t)(40 + k));
            b.g.write32(r + FR_CARRY_HIGH, 0x11 * (k + 1));
            b.g.write32(r + FR_SCORE_HIGH, 0xA0 + k);
            b.g.write8(r + FR_STAGE, (uint8_t)(7 + k));
            b.g.write8(r + FR_TEAM_OPTION, (uint8_t)(0x30 + k));
        }
        b.g.call_cdecl(gfn::match_records_prepare);
        for (uint32_t k = 0; k < 6; k++) {
            const guest_addr r = fighter_record_at(k);
            EXPECT_EQ(guest_ld8(r + FIGHTER_COMPUTER), c.computer[k]) << c.name << " " << k;
            EXPECT_EQ(guest_ld8(r + FIGHTER_TEAM_POSITION), k / 2) << c.name;
            // Member m of side s takes the record 2m + s named by the old order.
            EXPECT_EQ(guest_ld8(r + FIGHTER_CHARACTER), 40 + 2 * (2 - k / 2) + (k & 1)) << c.name << " " << k;
        }
        EXPECT_EQ(guest_ld8(b.gs + GS_NO_STATS), c.no_stats) << c.name;
        EXPECT_EQ(guest_ld8(b.gs + GS_RUN_STAGE), c.stage) << c.name;
        EXPECT_EQ(guest_ld32(fighter_record_at(0) + FR_CARRY_HIGH), c.carry0) << c.name;
        EXPECT_EQ(guest_ld32(fighter_record_at(1) + FR_CARRY_HIGH), c.carry1) << c.name;
        EXPECT_EQ(guest_ld8(b.gs + GS_HUMANS_COPY), c.humans) << c.name;
    }
}

TEST(match_start, demonstration)
{
    StartBench b;
    for (uint32_t i = 0; i < 24; i++)
        b.g.write8(DEMO_LINE_UPS + i, (uint8_t)(i + 1));
    b.g.write8(b.gs + GS_DEMO_COUNT, 6);
    b.g.call_cdecl(gfn::match_demo_teams_setup);
    for (uint32_t k = 0; k < 6; k++)
        EXPECT_EQ(guest_ld8(fighter_record_at(k) + FIGHTER_CHARACTER), 13 + k);
    EXPECT_EQ(guest_ld8(fighter_record_at(5) + FIGHTER_TEAM_POSITION), 2);
    EXPECT_EQ(guest_ld8(MATCH_SCENE_NUMBER), 6);
    EXPECT_EQ(guest_ld8(b.gs + GS_RUN_STAGE), 6);

    b.g.write8(b.gs + GS_STEP, 1);
    b.g.write8(b.gs + GS_PLAY_KIND, 5);
    b.g.write8(MATCH_CONTINUE_BYTE, 0);
    b.g.write32(MATCH_RECORD_PTR, 0);
    b.g.write8(b.m + MR_PHASE, 9);
    b.g.write8(fighter_record_at(4) + 5, 3);
    b.g.call_cdecl(gfn::match_demo_fight_start);
    EXPECT_EQ(guest_ld8(b.gs + GS_STEP), 2);
    EXPECT_EQ(guest_ld16(b.gs + GS_DEMO_TIMER), 1080);
    EXPECT_EQ(guest_ld32(MATCH_RECORD_PTR), MATCH_RECORD);
    EXPECT_EQ(guest_ld8(b.m + MR_PHASE), 4);
    EXPECT_EQ(guest_ld8(b.m + MR_ANNOUNCE), 1);
    EXPECT_EQ(guest_ld8(fighter_record_at(0) + 5), 1);
    EXPECT_EQ(guest_ld8(fighter_record_at(4) + 5), 0); // cleared by the fight reset
    EXPECT_EQ(guest_ld8(MATCH_CONTINUE_BYTE), 0);      // not in reproducible play
    EXPECT_EQ(b.f["fade_start"].call(0).args, (std::vector<uint32_t>{0xFF000000, 60, 0}));
    EXPECT_EQ(b.f["fighter_match_init"].call(1).args[0], fighter_record_at(1));
    EXPECT_EQ(trace_of(b.f.order(), {"mode_match_intro_start", "fighter_reset_all", "mode_session_block_reset",
                                     "fighter_match_init", "fade_start"}),
              (std::vector<std::string>{"mode_match_intro_start", "fighter_reset_all", "mode_session_block_reset",
                                        "fighter_match_init", "fighter_match_init", "fade_start"}));
}

TEST(match_start, demo_start_clears_the_block_either_way)
{
    for (uint32_t direction : {0u, 1u}) {
        StartBench b;
        for (guest_addr off = 0x01; off < 0x110; off++)
            b.g.write8(b.gs + off, 0xEE);
        b.g.write32(b.gs + GS_KIND_WORD, 64);
        b.g.write8(b.gs + GS_SUB_STATE, 0);
        b.g.run_host([&] {
            guest_cpu()->direction = direction;
            guest_call_cdecl(gfn::match_demo_start);
            guest_cpu()->direction = 0;
        });
        EXPECT_EQ(guest_ld8(b.gs + GS_HUMANS), 3);
        EXPECT_EQ(guest_ld8(b.gs + GS_HUMAN_DEFAULT), 3);
        EXPECT_EQ(guest_ld8(b.gs + GS_PLAY_KIND), 0);
        EXPECT_EQ(guest_ld8(b.m + MR_DEMO_5A), 5);
        if (direction == 0) {
            EXPECT_EQ(guest_ld8(b.gs + 0x104), 0);
            EXPECT_EQ(guest_ld8(b.gs + 0x105), 0xEE);
            EXPECT_EQ(guest_ld8(b.gs + 0x84), 0xEE);
        } else {
            EXPECT_EQ(guest_ld8(b.gs + 0x88), 0);
            EXPECT_EQ(guest_ld8(b.gs + 0x89 + 1), 0xEE);
            EXPECT_EQ(guest_ld8(b.gs + 0x09), 0);
        }
        EXPECT_EQ(trace_of(b.f.order(), {"team_bytes_update", "match_cpu_level_init", "fighter_reset_all",
                                         "fighter_records_clear_sides", "match_fighter_setup", "scene_command"})
                      .front(),
                  "team_bytes_update");
        EXPECT_EQ(b.f["scene_command"].call(b.f.count("scene_command") - 1).args[0], 14u);
    }
}
