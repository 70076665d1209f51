// The records screen driven by pad presses: the menu, a page with its
// slides, a cancel inside a slide, and the leave; the slot 8 chain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/title/game/screen_bench.h"
#include "title/game/records_screen.h"
#include "title/game/shop_stock.h"

namespace {

enum : uint32_t {
    CONFIRM = 0x8000,
    CANCEL = 0x20,
};

struct RecordsBench : ScreenBench {
    std::vector<std::string> chain;
    RecordsBench()
        : ScreenBench({TITLE_SERVICE(color_effect_slots_clear, CDECL, 0), TITLE_SERVICE(scene_graphics_reset, CDECL, 0),
                       TITLE_SERVICE(scene_command, CDECL, 1), TITLE_SERVICE(mode_handler_table_call, CDECL, 1),
                       TITLE_SERVICE(screen_records_object_spawn, CDECL, 2),
                       TITLE_SERVICE(screen_layout_object_spawn_d, CDECL, 1),
                       TITLE_SERVICE(mode_cursor_step_clamped, CDECL, 3), TITLE_SERVICE(fighter_stats_total, CDECL, 1),
                       ServiceSpec{"menu_spawn", GuestEntry{RECORDS_MENU_SPAWN}, GUEST_CONV_CDECL, 0},
                       ServiceSpec{"ranking", GuestEntry{RECORDS_RANKING_SPAWN}, GUEST_CONV_CDECL, 1},
                       ServiceSpec{"page_a", GuestEntry{RECORDS_PAGE_SPAWN_A}, GUEST_CONV_CDECL, 0},
                       ServiceSpec{"page_b", GuestEntry{RECORDS_PAGE_SPAWN_B}, GUEST_CONV_CDECL, 0},
                       ServiceSpec{"page_c", GuestEntry{RECORDS_PAGE_SPAWN_C}, GUEST_CONV_CDECL, 2}})
    {
        f.on_call("mode_handler_table_call", [](const FakeCall& c) {
            guest_call_indirect(guest_ld32(0x2E09C0 + 4 * c.args[0]), GUEST_CONV_CDECL, {});
        });
        f.on_call("mode_cursor_step_clamped", [this](const FakeCall& c) {
            const int32_t v = (int32_t)c.args[1];
            const int32_t m = (int32_t)c.args[2];
            int32_t r = v;
            if ((c.args[0] & 0x3C00) == 0x2000)
                r = v - 1 < 0 ? 0 : v - 1;
            else if ((c.args[0] & 0x3C00) == 0x1000)
                r = v + 1 <= m ? v + 1 : m;
            if (r != v)
                sounds.push_back(1);
            guest_cpu()->eax = (uint32_t)r;
        });
        f.on_call("fighter_stats_total", [](const FakeCall& c) { guest_cpu()->eax = c.args[0] * 10; });
        g.write32(SCREEN_GRAPHICS_SET, 0xA000);
        g.write32(RECORDS_GRAPHICS_SET_B, 0xB000);
    }
    void step(uint32_t pressed = 0)
    {
        frame([&] { g.call_cdecl(GuestEntry{guest_ld32(RECORDS_SLOT)}); }, pressed);
        static const struct {
            GuestEntry e;
            const char* name;
        } names[] = {{gfn::mode_records_begin, "begin"},        {gfn::mode_records_menu_begin, "menu_begin"},
                     {gfn::mode_records_menu_frame, "menu"},    {gfn::mode_records_page_begin, "page_begin"},
                     {gfn::mode_records_page_frame, "page"},    {gfn::mode_records_page_slide, "slide"},
                     {gfn::mode_records_menu_return, "return"}, {gfn::mode_records_leave, "leave"}};
        for (const auto& n : names)
            if (n.e.addr == guest_ld32(RECORDS_SLOT) && (chain.empty() || chain.back() != n.name))
                chain.push_back(n.name);
    }
    void settle()
    {
        while (fade_left > 0)
            step();
    }
};

} // namespace

TEST(records_screen, menu_page_slides_and_leave)
{
    RecordsBench b;
    b.g.write32(RECORDS_SLOT, gfn::mode_records_begin.addr);
    b.set_gs8(0x01, 8);
    b.set_gs8(0x04, 2);
    b.step(); // begin runs the menu set-up at once
    EXPECT_EQ(b.gs8(0x03), 2);
    EXPECT_EQ(b.gs8(0x04), 0);
    b.settle();
    b.step(0x2000); // up wraps to the exit, then down twice to page 2
    b.step(0x1000);
    b.step(0x1000);
    b.step(0x1000);
    EXPECT_EQ(b.gs8(0x04), 2);
    b.step(CONFIRM);
    EXPECT_EQ(b.gs8(0x03), 3);
    b.settle();
    b.step(); // the page of per-fighter totals
    EXPECT_EQ(guest_ld32(RECORDS_TOTALS + 4 * 23), 230u);
    EXPECT_EQ(guest_ld32(RECORDS_TOTALS + 4 * 24), 270u);
    EXPECT_EQ(guest_ld32(RECORDS_TOTALS + 4 * 58), 610u);
    EXPECT_EQ(b.f["ranking"].call(0).args[0], RECORDS_TOTALS);
    EXPECT_EQ(b.f["page_c"].call(0).args, (std::vector<uint32_t>{0xB000, 5}));
    b.settle();
    b.sounds.clear();
    b.step(0x2000); // at the first sub-page: clamped, no slide, no sound
    EXPECT_EQ(b.gs8(0x05), 1);
    EXPECT_TRUE(b.sounds.empty());
    b.step(0x1000);
    EXPECT_EQ(b.gs8(0x05), 2);
    EXPECT_EQ(b.gs8(0x07), 2);
    for (int i = 0; i < 10; i++)
        b.step();
    EXPECT_EQ(b.gs8(0x06), 0);
    b.step(); // the eleventh call ends the slide
    EXPECT_EQ(b.gs8(0x06), 1);
    EXPECT_EQ(b.gs8(0x05), 1);
    EXPECT_EQ(b.gs8(0x07), 0);
    b.step(0x2000);
    EXPECT_EQ(b.gs8(0x07), 1);
    b.sounds.clear();
    b.step(CANCEL); // inside the slide: out at once, sound 3 twice, the move not committed
    EXPECT_EQ(b.sounds, (std::vector<uint32_t>{3, 3}));
    EXPECT_EQ(b.gs8(0x06), 1);
    EXPECT_EQ(b.gs8(0x05), 3);
    b.settle();
    b.step();
    EXPECT_EQ(b.gs8(0x03), 1);
    b.step();
    b.settle();
    b.step(CANCEL);
    EXPECT_EQ(b.gs8(0x03), 4);
    b.settle();
    b.step();
    EXPECT_EQ(b.gs8(0x01), 0);
    EXPECT_EQ(b.chain, (std::vector<std::string>{"menu", "page_begin", "page", "slide", "page", "slide", "return",
                                                 "menu_begin", "menu", "leave", "begin"}));
}

TEST(records_screen, page_frame_with_its_limit_in_a_register)
{
    RecordsBench b;
    b.set_gs8(0x06, 4);
    b.press(0x1000);
    b.g.run_host([&] {
        const uint32_t esi = guest_cpu()->esi;
        guest_cpu()->esi = 4; // already at the limit
        guest_call_cdecl(GuestEntry{0x18565});
        guest_cpu()->esi = esi;
    });
    EXPECT_EQ(b.gs8(0x07), 0);
    EXPECT_EQ(guest_ld8(RECORDS_CHOSEN_PAGE), 4);
    b.g.write32(RECORDS_SLOT, 0);
    b.g.call_cdecl(GuestEntry{0x184B9});
    EXPECT_EQ(guest_ld32(RECORDS_SLOT), gfn::mode_records_begin.addr);
}
