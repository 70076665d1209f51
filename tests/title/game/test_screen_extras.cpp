// The extras menu driven by pad presses (a sub-screen visit, then the exit
// with and without the save screen) and the progress picture screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/title/game/screen_bench.h"
#include "title/game/screen_extras.h"
#include "title/game/screen_options.h"

namespace {

enum : uint32_t {
    CONFIRM = 0x8000,
    CANCEL = 0x20,
};

struct ExtrasBench : ScreenBench {
    ExtrasBench()
        : ScreenBench({TITLE_SERVICE(color_effect_slots_clear, CDECL, 0), TITLE_SERVICE(scene_graphics_reset, CDECL, 0),
                       TITLE_SERVICE(scene_command, CDECL, 1), TITLE_SERVICE(mode_shop_begin, CDECL, 2),
                       TITLE_SERVICE(mode_picture_begin, CDECL, 2), TITLE_SERVICE(menu_clear_step_words, CDECL, 0),
                       TITLE_SERVICE(scene_tint_reset, CDECL, 0), TITLE_SERVICE(scene_fog_reset, CDECL, 0),
                       TITLE_SERVICE(screen_sheet_object_spawn_a, CDECL, 1),
                       TITLE_SERVICE(system_points_bank, CDECL, 0), TITLE_SERVICE(system_points_bank2, CDECL, 0),
                       TITLE_SERVICE(menu_idle_counter_step, CDECL, 1), TITLE_SERVICE(menu_step_dispatch, CDECL, 1),
                       TITLE_SERVICE(menu_system_request, CDECL, 0), TITLE_SERVICE(screen_panel_set_spawn, CDECL, 0),
                       ServiceSpec{"menu_a", GuestEntry{EXTRAS_MENU_SPAWNERS[0]}, GUEST_CONV_CDECL, 0},
                       ServiceSpec{"menu_b", GuestEntry{EXTRAS_MENU_SPAWNERS[1]}, GUEST_CONV_CDECL, 0},
                       ServiceSpec{"menu_c", GuestEntry{EXTRAS_MENU_SPAWNERS[2]}, GUEST_CONV_CDECL, 0},
                       ServiceSpec{"menu_d", GuestEntry{EXTRAS_MENU_SPAWNERS[3]}, GUEST_CONV_CDECL, 0}})
    {
        g.write_table32(EXTRAS_SWITCH, {EXTRAS_ENTRY, EXTRAS_BUILD, EXTRAS_INPUT, EXTRAS_LEAVE_WAIT, EXTRAS_SUB_WAIT,
                                        EXTRAS_SUB_RUN, EXTRAS_LEAVE_START, EXTRAS_LEAVE_RUN});
        g.write_table32(EXTRAS_LEAVE_SWITCH, {EXTRAS_LEAVE_START, EXTRAS_LEAVE_FADE, EXTRAS_LEAVE_CLEAR,
                                              EXTRAS_LEAVE_SAVE, EXTRAS_LEAVE_END});
        g.write32(POINTS_EARNED, 30);
        g.write32(POINTS_EARNED_2, 0);
        f.script("menu_step_dispatch", {101, 100});
    }
    void step(uint32_t pressed = 0)
    {
        frame([&] { g.call_cdecl(gfn::mode_extras_menu_frame); }, pressed);
    }
    void settle()
    {
        while (fade_left > 0)
            step();
    }
};

} // namespace

TEST(screen_extras, shop_visit_then_leave_through_the_save_screen)
{
    ExtrasBench b;
    b.g.write8(MODE_BLOCK_SAVE_BYTE, 1);
    b.set_gs8(0x01, 1);
    b.set_gs8(0x05, 7);
    b.step(); // entry and build
    EXPECT_EQ(b.gs8(0x03), 2);
    EXPECT_EQ(b.gs8(0x05), 0);
    EXPECT_EQ(guest_ld32(EXTRAS_SUB_SCREENS), gfn::mode_shop_begin.addr);
    EXPECT_EQ(guest_ld32(EXTRAS_SUB_SCREENS + 4), gfn::mode_picture_begin.addr);
    EXPECT_EQ(b.trace({"menu_a", "menu_b", "menu_c", "menu_d", "fade_start"}),
              (std::vector<std::string>{"menu_a", "menu_b", "menu_c", "menu_d", "fade_start"}));
    b.f.clear_order();
    b.step(CONFIRM); // nothing while the fade runs
    EXPECT_TRUE(b.trace({"mode_read_pads", "mode_cursor_step"}).empty());
    b.settle();
    b.step(CONFIRM); // entry 0
    EXPECT_EQ(b.gs8(0x03), 5);
    b.settle();
    b.step(0x0400);
    b.step();
    EXPECT_EQ(b.f.count("mode_shop_begin"), 2u);
    EXPECT_EQ(b.f["mode_shop_begin"].call(0).args, (std::vector<uint32_t>{0x0400, 0}));
    b.set_gs8(0x03, 1); // the shop is finished: the menu rebuilds with the cursor kept
    b.step();
    EXPECT_EQ(b.gs8(0x04), 0);
    b.settle();
    b.step(0x2000); // up wraps to the exit
    EXPECT_EQ(b.gs8(0x04), 3);
    b.step(CONFIRM);
    EXPECT_EQ(b.gs8(0x03), 3);
    b.settle();
    b.step(); // leave wait -> leave sequence
    EXPECT_EQ(b.gs8(0x03), 7);
    for (int i = 0; i < 40 && b.gs8(0x03) != 0; i++)
        b.step();
    EXPECT_EQ(b.gs8(0x01), 1);
    for (guest_addr off = 2; off <= 7; off++)
        EXPECT_EQ(b.gs8(off), 0) << off;
    EXPECT_EQ(guest_ld8(POINTS_SHEET_BYTE), 0xFF);
    EXPECT_EQ(b.f.count("system_points_bank"), 0u); // the save screen keeps the points
    EXPECT_EQ(b.f.count("screen_panel_set_spawn"), 1u);
    EXPECT_EQ(b.f["menu_step_dispatch"].call(0).args[0], 0u);
}

TEST(screen_extras, cancel_without_the_save_screen_banks_and_restarts_the_main_menu)
{
    ExtrasBench b;
    b.g.write8(MODE_BLOCK_SAVE_BYTE, 0);
    b.set_gs8(0x01, 1);
    b.step();
    b.settle();
    b.step(CANCEL);
    EXPECT_EQ(b.sounds, (std::vector<uint32_t>{3}));
    b.settle();
    b.step();
    b.step();
    for (guest_addr off = 1; off <= 7; off++)
        EXPECT_EQ(b.gs8(off), 0) << off;
    EXPECT_EQ(b.f.count("system_points_bank"), 1u);
    EXPECT_EQ(b.f.count("system_points_bank2"), 0u);
    EXPECT_EQ(b.f.count("menu_step_dispatch"), 0u);
    // A cursor outside the four entries runs no sub-screen.
    b.set_gs8(0x03, 5);
    b.set_gs8(0x04, 0x80);
    b.step();
    b.set_gs8(0x04, 4);
    b.step();
    EXPECT_EQ(b.f.count("mode_shop_begin"), 0u);
    EXPECT_EQ(b.f.count("mode_picture_begin"), 0u);
}

TEST(screen_extras, progress_picture)
{
    static const struct {
        uint8_t mode, progress;
        uint32_t pressed;
        bool leaves;
        std::vector<uint32_t> sounds;
    } cases[] = {
        {0, 7, CONFIRM, true, {2, 2, 2}}, {0, 6, CONFIRM, false, {2}},  {1, 1, CONFIRM, true, {2, 2, 2}},
        {1, 0, CONFIRM, false, {2}},      {0, 0, CANCEL, true, {3, 3}}, {0, 7, 0, false, {}},
    };
    for (const auto& c : cases) {
        ScreenBench b({ServiceSpec{"picture", GuestEntry{PROGRESS_PICTURE_SPAWN}, GUEST_CONV_CDECL, 1},
                       ServiceSpec{"second", GuestEntry{PROGRESS_SECOND_SPAWN}, GUEST_CONV_CDECL, 0}});
        b.g.write_table32(PROGRESS_SWITCH, {PROGRESS_SETUP, PROGRESS_FADE_IN, PROGRESS_INPUT, PROGRESS_END});
        const guest_addr picture = b.g.alloc(0x40);
        b.g.write8(picture + PICTURE_MODE, c.mode);
        b.g.write8(picture + PICTURE_PROGRESS, c.progress);
        b.f.script("picture", {picture});
        b.g.write8(CURRENT_LEVEL, 5);
        auto run = [&] { b.g.call_cdecl(gfn::mode_progress_screen_frame, {screen_pad_word(), 0}); };
        b.frame(run);
        EXPECT_EQ(b.f["picture"].call(0).args[0], 5u);
        EXPECT_EQ(guest_ld32(PROGRESS_PICTURE), picture);
        while (b.fade_left > 0)
            b.frame(run);
        b.frame(run);
        EXPECT_EQ(b.gs8(0x05), 2);
        b.frame(run, c.pressed);
        EXPECT_EQ(b.sounds, c.sounds) << (int)c.mode << " " << (int)c.progress;
        EXPECT_EQ(b.gs8(0x05), c.leaves ? 3 : 2);
        if (!c.leaves)
            continue;
        b.set_gs8(0x03, 6);
        while (b.fade_left > 0)
            b.frame(run);
        b.frame(run);
        EXPECT_EQ(b.gs8(0x03), 1);
        EXPECT_EQ(b.gs8(0x05), 0);
    }
}

TEST(screen_extras, progress_input_entry_and_states_past_the_table)
{
    ScreenBench b;
    b.g.write_table32(PROGRESS_SWITCH, {PROGRESS_SETUP, PROGRESS_FADE_IN, PROGRESS_INPUT, PROGRESS_END});
    b.set_gs8(0x05, 4);
    b.f.clear_order();
    b.frame([&] { b.g.call_cdecl(gfn::mode_progress_screen_frame, {0, 0}); }, CANCEL);
    EXPECT_TRUE(b.f.order().empty());
    EXPECT_EQ(b.gs8(0x05), 4);
    b.set_gs8(0x05, 2);
    b.press(CANCEL);
    b.g.call_cdecl(GuestEntry{0x183BB}, {0, 0});
    EXPECT_EQ(b.gs8(0x05), 3);
    EXPECT_EQ(b.fades, (std::vector<uint32_t>{FADE_OUT}));
}

TEST(screen_extras, resumption_entries)
{
    ExtrasBench b;
    b.set_gs8(0x06, 2);
    b.g.call_cdecl(GuestEntry{0x16F88});
    EXPECT_EQ(b.gs8(0x06), 3);
    EXPECT_EQ(b.f.count("menu_clear_step_words"), 1u);
    EXPECT_EQ(b.f["menu_idle_counter_step"].call(0).args[0], 0u);
    b.f.clear_order();
    b.g.call_cdecl(GuestEntry{0x16FE0});
    EXPECT_TRUE(b.f.order().empty());
    EXPECT_EQ(b.gs8(0x06), 3);
}
