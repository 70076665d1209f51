// The system menu's state machine, scripted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/screen_objects.h"
#include "title/game/entries/screens.h"
#include "title/game/menu_system.h"
#include "title/game/mode_frames.h"
#include "title/game/mode_state.h"
#include "title/sound/entries/sound.h"

namespace {

// The image's tables as a title might bind them: state -> case number.
void bind_states(TitleGuest& g)
{
    const guest_addr cases[SYSMENU_CASES] = {SYSMENU_FIRST_SETUP, SYSMENU_SETUP,     SYSMENU_NOTHING,
                                             SYSMENU_MENU,        SYSMENU_FADE_IDLE, SYSMENU_CLEAR_WORDS,
                                             SYSMENU_SUB_SETUP,   SYSMENU_FADE_WAIT, SYSMENU_SUB_RUN,
                                             SYSMENU_SUB_DONE,    SYSMENU_LEAVE,     SYSMENU_SYSTEM};
    for (uint32_t i = 0; i < SYSMENU_CASES; i++)
        g.write32(SYSMENU_CASE_TABLE + 4 * i, cases[i]);
    for (uint32_t s = 0; s < SYSMENU_STATES; s++)
        g.write8(SYSMENU_STATE_CASES + s, 2); // nothing
    // 0 first set-up, 1 re-entry, 2 menu, 4.. the option chain, 10 leave, 99 system.
    const uint8_t chain[][2] = {{0, 0}, {1, 1}, {2, 3}, {4, 4},   {5, 5},  {6, 6},
                                {7, 7}, {8, 8}, {9, 9}, {10, 10}, {99, 11}};
    for (const auto& c : chain)
        g.write8(SYSMENU_STATE_CASES + c[0], c[1]);
}

} // namespace

TEST(title_menu_system, scripted_option_chain_and_leave)
{
    TitleGuest g;
    ServiceFakes f(g);
    f.add({TITLE_SERVICE(color_effect_slots_clear, CDECL, 0), TITLE_SERVICE(scene_graphics_reset, CDECL, 0),
           TITLE_SERVICE(scene_command, CDECL, 1), TITLE_SERVICE(scene_reset, CDECL, 0),
           TITLE_SERVICE(screen_panel_kind_spawn, CDECL, 1), TITLE_SERVICE(screen_panel_pair_spawn, CDECL, 1),
           TITLE_SERVICE(fade_start, CDECL, 3), TITLE_SERVICE(fade_remaining, CDECL, 0),
           TITLE_SERVICE(input_confirm_pressed, CDECL, 2), TITLE_SERVICE(input_cancel_pressed, CDECL, 1),
           TITLE_SERVICE(menu_idle_counter_step, CDECL, 1), TITLE_SERVICE(menu_clear_step_words, CDECL, 0),
           TITLE_SERVICE(menu_substep_run_a, CDECL, 1), TITLE_SERVICE(menu_substep_run_b, CDECL, 1),
           TITLE_SERVICE(menu_system_request, CDECL, 0), TITLE_SERVICE(sound_music_stop, CDECL, 0),
           TITLE_SERVICE(sound_play_system, CDECL, 1)});
    const guest_addr gs = g.game_state_block();
    bind_states(g);
    g.write8(gs + MODE_GS_SUB_MODE, 7);
    g.write8(gs + MODE_GS_STEP, 3);

    // Each frame: pressed direction bits, confirm, cancel, sub-screen result.
    struct Frame {
        uint32_t pad;
        uint32_t confirm, cancel, sub;
        uint8_t state_after;
        int8_t cursor_after;
    };
    const Frame frames[] = {
        {0, 0, 0, 0, 2, 0},                           // first set-up
        {0x2000, 0, 0, 0, 2, 2},                      // up from 0 wraps to 2
        {0x1000, 0, 0, 0, 2, 0},                      // down from 2 wraps to 0
        {0x1000, 1, 1, 0, 4, 1},                      // option 1; confirm wins over cancel
        {0, 0, 0, 0, 5, 1},                           // fade and idle wait
        {0, 0, 0, 0, 6, 1},                           // step words cleared
        {0, 0, 0, 0, 7, 1},                           // sub-screen set-up
        {0, 0, 0, 0, 8, 1},                           // fade wait
        {0, 0, 0, 0, 8, 1},                           // sub-screen running
        {0, 0, 0, 1, 9, 1},                           // done
        {0, 0, 0, 0, 1, 1},                           // back to the re-entry set-up
        {0, 0, 0, 0, 2, 1},      {0, 0, 1, 0, 10, 1}, // cancel: leave
        {0, 0, 0, 0, 0, 0},
    };
    f.script("fade_remaining", {0});
    f.script("menu_idle_counter_step", {0});
    g.write32(FRAMES_PAD_SLOTS + FRAMES_SLOT_REPEAT, 0);
    int i = 0;
    for (const Frame& fr : frames) {
        g.write32(FRAMES_PAD_SLOTS + FRAMES_SLOT_PRESSED, fr.pad);
        f.script("input_confirm_pressed", {fr.confirm});
        f.script("input_cancel_pressed", {fr.cancel});
        f.script("menu_substep_run_a", {fr.sub});
        g.call_cdecl(gfn::system_menu_step);
        EXPECT_EQ(guest_ld8(gs + MODE_GS_SUB_STEP), fr.state_after) << "frame " << i;
        EXPECT_EQ((int8_t)guest_ld8(gs + MODE_GS_SUB_STATE), fr.cursor_after) << "frame " << i;
        i++;
    }
    EXPECT_EQ(guest_ld8(gs + MODE_GS_SUB_MODE), 0u);
    EXPECT_EQ(guest_ld8(gs + MODE_GS_STEP), 0u);
    EXPECT_EQ(f["screen_panel_kind_spawn"].call(1).args, (std::vector<uint32_t>{4}));
    EXPECT_EQ(f.count("menu_clear_step_words"), 1u);
    EXPECT_EQ(f.count("menu_substep_run_a"), 2u);
    EXPECT_EQ(f.count("menu_system_request"), 0u);
}

TEST(title_menu_system, system_request_and_states_outside_the_table)
{
    TitleGuest g;
    ServiceFakes f(g);
    f.add({TITLE_SERVICE(fade_start, CDECL, 3), TITLE_SERVICE(fade_remaining, CDECL, 0),
           TITLE_SERVICE(menu_substep_run_b, CDECL, 1), TITLE_SERVICE(menu_system_request, CDECL, 0),
           TITLE_SERVICE(sound_music_stop, CDECL, 0), TITLE_SERVICE(sound_play_system, CDECL, 1)});
    const guest_addr gs = g.game_state_block();
    bind_states(g);
    g.write8(gs + MODE_GS_SUB_STATE, 0);
    g.write8(gs + MODE_GS_SUB_STEP, 8);
    f.script("menu_substep_run_b", {2});
    g.call_cdecl(gfn::system_menu_step);
    EXPECT_EQ(guest_ld8(gs + MODE_GS_SUB_STEP), 99u);
    EXPECT_EQ(f.count("sound_music_stop"), 1u);
    f.script("fade_remaining", {3, 0});
    g.call_cdecl(gfn::system_menu_step);
    EXPECT_EQ(f.count("menu_system_request"), 0u);
    g.call_cdecl(gfn::system_menu_step);
    EXPECT_EQ(f.count("menu_system_request"), 1u);

    for (uint8_t state : {100, 0x80, 0xFF}) {
        g.write8(gs + MODE_GS_SUB_STEP, state);
        f.clear_order();
        g.call_cdecl(gfn::system_menu_step);
        EXPECT_EQ(guest_ld8(gs + MODE_GS_SUB_STEP), state);
        EXPECT_TRUE(f.order().empty());
    }
}
