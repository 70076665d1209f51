// The main menu: scene set-up, cursor rules, a scripted pad sequence to a
// started game, the leave and the pad-presence pause.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/screen_objects.h"
#include "title/game/entries/screens.h"
#include "title/game/fade_screen.h"
#include "title/game/menu_main.h"
#include "title/game/mode_frames.h"
#include "title/game/mode_start.h"
#include "title/game/mode_state.h"
#include "title/game/mode_tables.h"
#include "title/sound/entries/sound.h"

namespace {

void pads_present(TitleGuest& g, uint32_t count)
{
    for (uint32_t k = 0; k < 4; k++)
        g.write8(MENU_PAD_PRESENCE + 4 * k, k < count ? 1 : 0);
}

// The title's group tables as an image might hold them.
void group_tables(TitleGuest& g)
{
    g.write_bytes(MENU_OTHER_GROUP_A, {5, 6, 7, 8, 8});
    g.write_bytes(MENU_OTHER_GROUP_B + 5, {0, 1, 2, 4});
}

struct MenuGuest {
    TitleGuest g;
    ServiceFakes f{g};
    guest_addr gs = 0;
    MenuGuest()
    {
        f.add({TITLE_SERVICE(color_effect_slots_clear, CDECL, 0), TITLE_SERVICE(scene_graphics_reset, CDECL, 0),
               TITLE_SERVICE(scene_command, CDECL, 1), TITLE_SERVICE(scene_reset, CDECL, 0),
               TITLE_SERVICE(camera_reset, CDECL, 0), TITLE_SERVICE(screen_colour_triple_set, CDECL, 1),
               TITLE_SERVICE(screen_colour_level_set, CDECL, 1), TITLE_SERVICE(screen_panel_set_spawn, CDECL, 0),
               TITLE_SERVICE(screen_panel_pair_spawn, CDECL, 1), TITLE_SERVICE(sound_music_play_track, CDECL, 1),
               TITLE_SERVICE(sound_music_fade_to, CDECL, 2), TITLE_SERVICE(sound_music_resume_pending, CDECL, 0),
               TITLE_SERVICE(sound_play_system, CDECL, 1), TITLE_SERVICE(frame_callback_add, CDECL, 1),
               TITLE_SERVICE(request_handles_release, CDECL, 0), TITLE_SERVICE(mode_block_write, CDECL, 0),
               TITLE_SERVICE(mode_option_block_clear, CDECL, 0), TITLE_SERVICE(mode_flag_dispatch, CDECL, 0),
               TITLE_SERVICE(match_init_fighter_extra, CDECL, 1)});
        gs = g.game_state_block();
        g.call_cdecl(gfn::fade_reset);
        g.write8(MODE_FREEZE_COUNT, 0);
        g.write8(MODE_PAUSE_OWNER, 0);
        g.write32(MODE_PAUSE_COUNT, 0);
        group_tables(g);
        g.write32(MENU_SLOT0_PAD, 0);
        g.write32(FRAMES_PAD_SLOTS + FRAMES_SLOT_PRESSED, 0);
        g.write32(FRAMES_PAD_SLOTS + FRAMES_SLOT_REPEAT, 0);
        g.write_table32(START_MODE_SWITCH, {START_CASE_BLOCK_WRITE, START_CASE_TWO_PLAYER, START_CASE_SINGLE_TIMED,
                                            START_CASE_TWO_PLAYER_TIMED, START_CASE_CHALLENGE, START_CASE_NONE,
                                            START_CASE_NONE, START_CASE_NONE});
    }
    // One frame of the sub-mode chain with the pad's pressed word p, the
    // fade stepped after it as the mode step does.
    void frame(uint32_t p)
    {
        g.write32(FRAMES_PAD_SLOTS + FRAMES_SLOT_PRESSED, p);
        g.write16(PAD_PRESSED_COPY, (uint16_t)p);
        g.call_cdecl(guest_ld8(gs + MODE_GS_SUB_MODE) == 0 ? gfn::mode_menu_scene_begin : gfn::mode_main_menu_frame);
        g.call_cdecl(gfn::fade_update);
    }
};

} // namespace

TEST(title_menu_main, cursor_rules)
{
    TitleGuest g;
    group_tables(g);
    static const struct {
        uint32_t pads;
        uint32_t p;
        int32_t c;
        int32_t result;
        uint32_t moves;
    } cases[] = {
        {2, 0x800, 0, 3, 1},  {2, 0x400, 3, 0, 1},  {2, 0x400, 0, 1, 1},  {1, 0x400, 0, 2, 1},  {1, 0x800, 2, 0, 1},
        {2, 0x800, 8, 5, 1},  {2, 0x400, 5, 8, 1},  {2, 0x1000, 2, 7, 1}, {1, 0x2000, 6, 0, 1}, {2, 0x2000, 6, 1, 1},
        {2, 0x2000, 4, 8, 1}, {2, 0x2000, 8, 4, 1}, {2, 0x0C00, 2, 2, 2}, {1, 0, 1, 0, 0},      {2, 0x0040, 3, 3, 0},
    };
    for (const auto& c : cases) {
        pads_present(g, c.pads);
        EXPECT_EQ(menu_pads_fewer_than_two(), c.pads < 2 ? 1u : 0u);
        uint32_t moves = 0;
        EXPECT_EQ(menu_main_cursor(c.p, c.c, &moves), c.result) << c.pads << " " << std::hex << c.p << " " << c.c;
        EXPECT_EQ(moves, c.moves);
    }
}

TEST(title_menu_main, scripted_start_of_a_two_player_game)
{
    MenuGuest s;
    pads_present(s.g, 2);
    s.g.write8(s.gs + MODE_GS_LAST_KIND, 0xFF);
    s.g.write8(s.gs + MODE_GS_PLAY_KIND, 0);
    // Scene: two frames, then the menu's fade wait (25 frames), the entry
    // delay (8 frames), a move right onto item 1 and a confirm.
    s.frame(0);
    EXPECT_EQ(guest_ld32(TABLES_ITEM_8), gfn::mode_records_begin.addr);
    EXPECT_EQ(guest_ld32(SCREEN_CALLBACK), 0u);
    s.frame(0);
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_SUB_MODE), 1u);
    EXPECT_EQ(s.f["sound_music_fade_to"].call(0).args, (std::vector<uint32_t>{1, MENU_MUSIC_TRACK}));
    int frames = 0;
    while (guest_ld8(s.gs + MODE_GS_STEP) == 0 && frames < 40) {
        s.frame(0);
        frames++;
    }
    EXPECT_EQ(frames, 24);
    for (int i = 0; i < 8; i++)
        s.frame(0x400); // ignored while the delay runs
    EXPECT_EQ(guest_ld16(s.gs + MODE_GS_TIMER), 0u);
    s.frame(0x400);
    EXPECT_EQ(guest_ld16(s.gs + MODE_GS_TIMER), 1u);
    EXPECT_EQ(guest_ld16(s.gs + MODE_GS_COUNT_A), MENU_MOVE_DELAY);
    for (int i = 0; i < 4; i++)
        s.frame(0);
    s.frame(0x8000);
    // The game start ran with item 1: two players.
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_SUB_MODE), 2u);
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_PLAY_KIND), 1u);
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_LAST_KIND), 1u);
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_PLAYER_MASK), 3u);
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_TWO_PLAYER), 1u);
    EXPECT_EQ(guest_ld32(s.gs + MODE_GS_PLAY_TYPE), 96u);
    EXPECT_EQ(s.f.count("match_init_fighter_extra"), 6u);
    const std::vector<std::string> sounds = trace_of(s.f.order(), {"sound_play_system"});
    EXPECT_EQ(sounds.size(), 2u); // the move and the confirm
}

TEST(title_menu_main, music_by_last_kind_and_leave)
{
    static const struct {
        int8_t last;
        bool music;
    } cases[] = {{-1, true}, {0, true}, {2, true}, {3, false}, {6, false}, {7, true}, {8, false}};
    for (const auto& c : cases) {
        MenuGuest s;
        s.g.write8(s.gs + MODE_GS_STEP, 1);
        s.g.write8(s.gs + MODE_GS_LAST_KIND, (uint8_t)c.last);
        s.g.call_cdecl(gfn::mode_menu_scene_begin);
        EXPECT_EQ(s.f.count("sound_music_play_track"), c.music ? 1u : 0u) << (int)c.last;
        EXPECT_EQ(guest_ld8(s.gs + MODE_GS_STEP), 0u);
    }
    // A cancel sets step 2; after the fade the menu leaves for mode 1, 7.
    MenuGuest s;
    pads_present(s.g, 1);
    s.g.write8(s.gs + MODE_GS_SUB_MODE, 1);
    s.g.write8(s.gs + MODE_GS_STEP, 2);
    s.g.write8(s.gs + MODE_GS_PLAY_KIND, 4);
    s.g.write8(MODE_SIDE0_PAD, 1);
    s.g.call_cdecl(gfn::fade_start, {0xFF000000, 2, 1});
    s.frame(0);
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_MODE), 0u);
    s.frame(0);
    s.frame(0);
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_MODE), 1u);
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_SUB_MODE), 7u);
    EXPECT_EQ(guest_ld32(s.gs + MODE_GS_PLAY_TYPE), MENU_LEFT_PLAY_TYPE);
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_PLAY_KIND), 0u);
    EXPECT_EQ(guest_ld8(MODE_SIDE0_PAD), 0xFFu);
    EXPECT_EQ(s.f.count("request_handles_release"), 1u);
}

TEST(title_menu_main, pad_removed_pauses_the_menu)
{
    MenuGuest s;
    pads_present(s.g, 1);
    s.g.write8(s.gs + MODE_GS_SUB_MODE, 1);
    s.g.write8(s.gs + MODE_GS_STEP, 1);
    s.g.write16(s.gs + MODE_GS_COUNT_A, 0);
    s.g.write32(FADE_BLOCK_ADDR + FADE_ACTIVE, 1);
    s.g.write32(FADE_BLOCK_ADDR + FADE_DIRECTION, 1); // holding: the update keeps it on
    s.g.write8(MENU_PAD_PRESENCE, 0);
    s.frame(0x8040);
    EXPECT_EQ(guest_ld8(MODE_PAUSE_OWNER), 1u);
    EXPECT_EQ(guest_ld8(MODE_FREEZE_COUNT), 1u);
    EXPECT_EQ(guest_ld32(FADE_BLOCK_ADDR + FADE_ACTIVE), 0u);
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_SUB_MODE), 1u); // no confirm taken
    s.frame(0x0040);
    EXPECT_EQ(guest_ld8(MODE_PAUSE_OWNER), 1u);
    EXPECT_EQ(s.f.count("frame_callback_add"), 2u);
    s.frame(0x8000); // resumes though the pad is still gone
    EXPECT_EQ(guest_ld8(MODE_PAUSE_OWNER), 0u);
    EXPECT_EQ(guest_ld32(FADE_BLOCK_ADDR + FADE_ACTIVE), 1u);
    s.frame(0);
    EXPECT_EQ(guest_ld8(MODE_PAUSE_OWNER), 1u);
    EXPECT_EQ(guest_ld32(MODE_PAUSE_COUNT), 1u); // counted afresh after the resume
}
