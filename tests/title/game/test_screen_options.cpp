// The screen position page and the points banking screen, frame by frame.
#include <gtest/gtest.h>

#include "tests/title/game/screen_bench.h"
#include "title/game/screen_options.h"

namespace {

enum : uint32_t {
    CONFIRM = 0x8000,
    CANCEL = 0x20,
};

void write_adjust_table(TitleGuest& g)
{
    g.write_table32(ADJUST_SWITCH, {ADJUST_SETUP, ADJUST_HOLD, ADJUST_CURSOR, ADJUST_ACTION, ADJUST_LEAVE});
    g.writef32(ADJUST_STEP, 0.5f);
    g.writef32(ADJUST_UPPER, 10.0f);
    g.writef32(ADJUST_LOWER, -10.0f);
}

} // namespace

TEST(screen_options, offset_step_moves_within_bounds)
{
    static const struct {
        float x, y;
        uint32_t pressed, repeat;
        float x_after, y_after;
        uint32_t sounds;
    } cases[] = {
        {0.0f, 0.0f, 0x0800, 0, -0.5f, 0.0f, 1},
        {0.0f, 0.0f, 0x0C00, 0, -0.5f, 0.0f, 1},  // left wins over right
        {0.0f, 1.0f, 0x3000, 0, 0.0f, 0.5f, 1},   // up wins over down
        {9.75f, 0.0f, 0x0400, 0, 10.0f, 0.0f, 0}, // past the bound: exactly 10, silent
        {-9.75f, 0.0f, 0x0800, 0, -10.0f, 0.0f, 0},
        {9.5f, 0.0f, 0x0400, 0, 10.0f, 0.0f, 1},     // landing on the bound is a move
        {1.0f, 1.0f, 0x0000, 0x1800, 0.5f, 1.5f, 2}, // repeated diagonal moves both
        {1.0f, 1.0f, 0x0000, 0x8040, 1.0f, 1.0f, 0}, // only repeated directions count
    };
    for (const auto& c : cases) {
        ScreenBench b;
        write_adjust_table(b.g);
        b.g.writef32(SCREEN_OFFSET_X, c.x);
        b.g.writef32(SCREEN_OFFSET_Y, c.y);
        b.press(c.pressed, c.repeat);
        b.g.call_cdecl(gfn::mode_screen_offset_step);
        EXPECT_EQ(guest_ldf32(SCREEN_OFFSET_X), c.x_after) << c.pressed << " " << c.x;
        EXPECT_EQ(guest_ldf32(SCREEN_OFFSET_Y), c.y_after) << c.pressed;
        EXPECT_EQ(b.sounds.size(), c.sounds) << c.pressed << " " << c.x;
    }
}

TEST(screen_options, position_page_script)
{
    ScreenBench b({TITLE_SERVICE(screen_mode_flow_spawn_a, CDECL, 0), TITLE_SERVICE(viewport_set_640x480_b, CDECL, 0),
                   TITLE_SERVICE(mode_block_setup, CDECL, 1), TITLE_SERVICE(gfx_render_state_set, CDECL, 2),
                   TITLE_SERVICE(mode_step_restart, CDECL, 0)});
    write_adjust_table(b.g);
    const guest_addr block = b.g.alloc(0x20);
    b.g.write_table32(block + 0x10, {0x110, 0x114, 0x118});
    b.g.write_table32(VIEWPORT_DEFAULT, {1, 2, 3, 4, 5, 6});
    std::vector<uint32_t> viewport_seen;
    b.f.on_call("gfx_render_state_set", [&](const FakeCall& c) {
        EXPECT_EQ(c.args[0], 0x18u);
        for (uint32_t i = 0; i < 6; i++)
            viewport_seen.push_back(guest_ld32(c.args[1] + 4 * i));
    });
    b.g.writef32(SCREEN_OFFSET_X, 3.0f);
    b.g.writef32(SCREEN_OFFSET_Y, -2.0f);
    auto run = [&] { b.g.call_cdecl(gfn::mode_screen_adjust_frame, {block}); };

    b.frame(run); // set-up
    EXPECT_EQ(b.gs8(GS_PAGE_STATE), 1);
    EXPECT_EQ(guest_ld32(ADJUST_COPY_10), 0x110u);
    EXPECT_EQ(guest_ld32(ADJUST_COPY_14), 0x114u);
    EXPECT_EQ(guest_ld32(ADJUST_COPY_18), 0x118u);
    for (int i = 0; i < 9 + 8; i++) // the fade's 9 frames left, then 8 held frames
        b.frame(run);
    EXPECT_EQ(b.gs8(GS_PAGE_STATE), 2);
    EXPECT_EQ(guest_ld16(b.gs + GS_HOLD_WORD), 8);

    b.frame(run, 0x1000); // cursor to reset
    b.frame(run, CONFIRM);
    EXPECT_EQ(b.gs8(GS_PAGE_STATE), 3);
    b.frame(run); // reset
    EXPECT_EQ(b.gs8(GS_PAGE_STATE), 2);
    EXPECT_EQ(viewport_seen, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(guest_ldf32(SCREEN_OFFSET_X), 0.0f);
    EXPECT_EQ(guest_ldf32(SCREEN_OFFSET_Y), 0.0f);

    b.frame(run, 0x2000); // back to adjust
    b.frame(run, CONFIRM);
    b.frame(run, 0x0400);
    b.frame(run, 0x0400);
    EXPECT_EQ(b.gs8(GS_PAGE_STATE), 3);
    EXPECT_EQ(guest_ldf32(SCREEN_OFFSET_X), 1.0f);
    b.frame(run, CANCEL); // keeps the offsets, full-screen viewport
    EXPECT_EQ(b.gs8(GS_PAGE_STATE), 2);
    EXPECT_EQ(guest_ldf32(SCREEN_OFFSET_X), 1.0f);
    EXPECT_EQ(guest_ld32(block + 0x10), 0u);
    EXPECT_EQ(guest_ld32(block + 0x14), 0u);
    EXPECT_EQ(guest_ld32(block + 0x18), 0x118u);
    EXPECT_EQ(guest_ld32(VIEWPORT_IN_USE + 8), 640u);
    EXPECT_EQ(guest_ld32(VIEWPORT_IN_USE + 12), 480u);
    EXPECT_EQ(guest_ldf32(VIEWPORT_IN_USE + 20), 1.0f);

    b.frame(run, 0x2000); // wraps to leave
    b.frame(run, CONFIRM);
    b.frame(run);
    EXPECT_EQ(b.gs8(GS_PAGE_STATE), 4);
    b.frame(run);
    EXPECT_EQ(b.f.count("mode_step_restart"), 1u);
    EXPECT_EQ(b.trace({"mode_block_setup", "gfx_render_state_set", "mode_step_restart"}),
              (std::vector<std::string>{"mode_block_setup", "gfx_render_state_set", "mode_step_restart"}));

    b.set_gs8(GS_PAGE_STATE, 0x85); // outside the table
    b.f.clear_order();
    b.frame(run, CONFIRM | 0x0400);
    EXPECT_TRUE(b.f.order().empty());
}

TEST(screen_options, cancel_on_the_cursor_page_leaves)
{
    ScreenBench b({TITLE_SERVICE(mode_step_restart, CDECL, 0)});
    write_adjust_table(b.g);
    b.set_gs8(GS_PAGE_STATE, 2);
    b.frame([&] { b.g.call_cdecl(gfn::mode_screen_adjust_frame, {0}); }, CANCEL);
    EXPECT_EQ(b.gs8(GS_PAGE_STATE), 4);
    EXPECT_EQ(b.sounds, (std::vector<uint32_t>{3}));
    // The resumption entries from a prepared state.
    b.set_gs8(GS_PAGE_STATE, 2);
    b.press(CANCEL);
    b.g.call_cdecl(GuestEntry{0x16B54}, {0});
    EXPECT_EQ(b.gs8(GS_PAGE_STATE), 4);
    b.set_gs8(GS_PAGE_STATE, 2);
    b.g.call_cdecl(GuestEntry{0x16B6B}, {0});
    EXPECT_EQ(b.gs8(GS_PAGE_STATE), 4);
    b.set_gs8(GS_PAGE_STATE, 2);
    b.g.call_cdecl(GuestEntry{0x16B6C}, {0});
    b.g.call_cdecl(GuestEntry{0x16ADA}, {0});
    EXPECT_EQ(b.gs8(GS_PAGE_STATE), 2);
}

TEST(screen_options, points_banking)
{
    static const struct {
        uint8_t save_screen;
        uint32_t earned, earned2;
        int frames;
        uint32_t banks, banks2, sheet_b;
        uint8_t sheet_byte;
    } cases[] = {
        {1, 50, 7, 40, 1, 0, 2, 0xFF}, // bank after the wait; the save screen keeps the second counter
        {1, 0, 0, 40, 0, 0, 0, 0xCD},  // nothing earned: no banking body, no sheet
        {0, 50, 7, 1, 1, 1, 0, 0xCD},  // no save screen: both banked in the first frame
        {0, 0, 7, 1, 0, 1, 0, 0xCD},
    };
    for (const auto& c : cases) {
        ScreenBench b(
            {TITLE_SERVICE(menu_clear_step_words, CDECL, 0), TITLE_SERVICE(screen_sheet_object_spawn_a, CDECL, 1),
             TITLE_SERVICE(screen_sheet_object_spawn_b, CDECL, 0), TITLE_SERVICE(system_points_bank, CDECL, 0),
             TITLE_SERVICE(system_points_bank2, CDECL, 0), TITLE_SERVICE(menu_idle_counter_step, CDECL, 1),
             TITLE_SERVICE(menu_step_dispatch, CDECL, 1), TITLE_SERVICE(menu_system_request, CDECL, 0)});
        b.g.write_table32(POINTS_BANK_SWITCH, {BANK_START, BANK_AFTER_FADE, BANK_WAIT, BANK_SAVE, BANK_LATE, BANK_END});
        b.g.write8(MODE_BLOCK_SAVE_BYTE, c.save_screen);
        b.g.write32(POINTS_EARNED, c.earned);
        b.g.write32(POINTS_EARNED_2, c.earned2);
        b.f.on_call("system_points_bank", [](const FakeCall&) { guest_st32(POINTS_EARNED, 0); });
        // The clock: 1500 ms pass on the fifth poll; the save steps: busy, system request, done.
        b.f.script("menu_idle_counter_step", {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0xFFFFFFFF});
        b.f.script("menu_step_dispatch", {101, 102, 100});
        b.set_gs8(GS_SUB_STATE, 2);
        b.set_gs8(0x05, 9);
        int f = 0;
        for (; f < c.frames && b.gs8(GS_SUB_STATE) != 4; f++)
            b.frame([&] { b.g.call_cdecl(gfn::mode_points_bank_frame); });
        EXPECT_EQ(b.gs8(GS_SUB_STATE), 4) << f;
        EXPECT_EQ(b.gs8(0x05), 0);
        EXPECT_EQ(b.gs8(GS_BANK_STEP), 0);
        EXPECT_EQ(b.f.count("system_points_bank"), c.banks);
        EXPECT_EQ(b.f.count("system_points_bank2"), c.banks2);
        EXPECT_EQ(b.f.count("screen_sheet_object_spawn_b"), c.sheet_b);
        EXPECT_EQ(guest_ld8(POINTS_SHEET_BYTE), c.sheet_byte);
        if (c.save_screen) {
            EXPECT_EQ(b.fades, (std::vector<uint32_t>{FADE_IN, FADE_OUT}));
            EXPECT_EQ(b.f.count("menu_system_request"), 1u);
            EXPECT_EQ(b.f["menu_step_dispatch"].call(0).args[0], b.gs + GS_BANK_STEP);
        } else {
            EXPECT_EQ(f, 1);
            EXPECT_TRUE(b.fades.empty());
        }
    }
}

TEST(screen_options, banking_end_entry)
{
    ScreenBench b;
    for (guest_addr off = 4; off <= 7; off++)
        b.set_gs8(off, 9);
    b.g.call_cdecl(GuestEntry{0x1641C});
    EXPECT_EQ(b.gs8(0x04), 4);
    for (guest_addr off = 5; off <= 7; off++)
        EXPECT_EQ(b.gs8(off), 0) << off;
}
