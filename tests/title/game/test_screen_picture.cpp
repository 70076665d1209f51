// The picture viewer driven by pad presses: selection, loading, browsing,
// zoom and pan, closing and leaving; the slot 1 chain and its edge cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/title/game/screen_bench.h"
#include "title/game/screen_picture.h"

namespace {

enum : uint32_t {
    CONFIRM = 0x8000,
    CANCEL = 0x20,
};

struct PictureBench : ScreenBench {
    guest_addr cursor = g.alloc(0x40);
    std::vector<std::string> chain;
    uint32_t entry_flags = 0;
    PictureBench()
        : ScreenBench({TITLE_SERVICE(request_step, CDECL, 1), TITLE_SERVICE(request_queues_idle, CDECL, 0),
                       TITLE_SERVICE(mode_set_screen_callback, CDECL, 1), TITLE_SERVICE(object_texture_draw, CDECL, 3),
                       TITLE_CALLEE_FAKE(screen_picture_grid_update, CDECL, 1),
                       TITLE_CALLEE_FAKE(screen_picture_grid_spawn, CDECL, 0),
                       TITLE_CALLEE_FAKE(screen_picture_entry_flags, CDECL, 0),
                       TITLE_CALLEE_FAKE(screen_picture_number, CDECL, 1),
                       TITLE_CALLEE_FAKE(screen_request_words_set, CDECL, 3)})
    {
        f.script("screen_picture_grid_update", {cursor});
        f.script("request_queues_idle", {1});
        f.on_call("screen_picture_entry_flags", [this](const FakeCall&) { guest_cpu()->eax = entry_flags; });
        f.on_call("screen_picture_number", [](const FakeCall& c) {
            const int32_t e = (int32_t)(c.args[0] & 0xFF);
            guest_cpu()->eax = (uint32_t)(e < 27 ? e : e <= 58 ? e - 3 : -1);
        });
        f.on_call("screen_request_words_set",
                  [](const FakeCall& c) { guest_cpu()->eax = 0xFFFF0000 | (uint8_t)(c.args[0] + (int32_t)c.args[2]); });
        g.write_tablef32(0x2C8170, {0.5f, 0.25f, 4.0f, -4.0f, 6.0f, -6.0f, 1.5f, -1.5f, 3.0f});
        g.writef32(PICTURE_ZOOM_OUT_LIMIT, 1.0f);
        g.writef32(PICTURE_CENTRE_X, 320.0f);
        g.writef32(PICTURE_CENTRE_Y, 240.0f);
        g.write32(PICTURE_SLOT, gfn::mode_picture_begin.addr);
    }
    void step(uint32_t pressed = 0)
    {
        frame([&] { g.call_cdecl(GuestEntry{guest_ld32(PICTURE_SLOT)}, {screen_pad_word(), 0}); }, pressed);
        static const struct {
            GuestEntry e;
            const char* name;
        } names[] = {{gfn::mode_picture_begin, "begin"},          {gfn::mode_picture_select_begin, "select_begin"},
                     {gfn::mode_picture_select_wait, "sel_wait"}, {gfn::mode_picture_select, "select"},
                     {gfn::mode_picture_leave, "leave"},          {gfn::mode_picture_load_wait, "load"},
                     {gfn::mode_picture_show_wait, "show"},       {gfn::mode_picture_browse, "browse"},
                     {gfn::mode_picture_zoom_in, "zoom_in"},      {gfn::mode_picture_pan, "pan"},
                     {gfn::mode_picture_zoom_out, "zoom_out"},    {gfn::mode_picture_close, "close"}};
        for (const auto& n : names)
            if (n.e.addr == guest_ld32(PICTURE_SLOT) && (chain.empty() || chain.back() != n.name))
                chain.push_back(n.name);
    }
    void settle()
    {
        while (fade_left > 0)
            step();
    }
    float f32(guest_addr a) const { return guest_ldf32(a); }
};

} // namespace

TEST(screen_picture, view_a_picture_zoom_pan_and_leave)
{
    PictureBench b;
    b.g.write8(b.cursor + GRID_CURSOR_ON_LEAVE, 0);
    b.g.write8(b.cursor + GRID_CURSOR_ENTRY, 30);
    b.step(); // the selection, starting at entry 0
    EXPECT_EQ(b.f["screen_picture_grid_update"].call(0).args[0], 0u);
    EXPECT_EQ(guest_ld32(PICTURE_CURSOR_OBJECT), b.cursor);
    b.settle();
    b.step();
    b.step(CONFIRM); // entry 30: picture 27
    EXPECT_EQ(guest_ld8(PICTURE_ENTRY), 30);
    EXPECT_EQ(b.gs8(GS_PICTURE_NUMBER), 27);
    EXPECT_EQ(b.f["request_step"].call(0).args[0], 25u);
    b.settle();
    b.step(); // loaded: the draw callback goes in
    EXPECT_EQ(b.f["mode_set_screen_callback"].call(0).args[0], gfn::mode_picture_draw.addr);
    EXPECT_EQ(guest_ld8(PICTURE_CHANGED_FRAMES), 30);
    b.settle();
    b.step();
    b.step(0x84); // next and previous together: forwards
    EXPECT_EQ(guest_ld8(PICTURE_ENTRY), 31);
    EXPECT_EQ(b.gs8(GS_PICTURE_NUMBER), 28);
    b.settle();
    b.step();
    b.settle();
    b.step();
    b.g.writef32(PICTURE_PAN_TARGET, 2.0f); // as a pan left it
    b.step(CONFIRM);                        // zoom in: 1.5, 2.0, 2.5, 3.0 then the pan
    EXPECT_EQ(b.f32(PICTURE_SCALE), 1.5f);
    EXPECT_EQ(b.f32(PICTURE_VIEW_OFFSET), 0.5f);
    b.step();
    b.step();
    b.step();
    EXPECT_EQ(b.f32(PICTURE_SCALE), 3.0f);
    EXPECT_EQ(b.f32(PICTURE_VIEW_OFFSET), 2.0f);
    b.step(0x0C00); // left and right: right's speed wins
    EXPECT_EQ(b.f32(PICTURE_PAN_TARGET), 3.5f);
    b.step(0x0400); // 5.0
    b.step(0x0400); // 6.5 is past the bound: refused
    EXPECT_EQ(b.f32(PICTURE_PAN_TARGET), 5.0f);
    b.step(0x3000); // up and down: down's speed
    EXPECT_EQ(b.f32(PICTURE_PAN_TARGET + 4), 1.5f);
    b.g.call_cdecl(gfn::mode_picture_draw);
    EXPECT_EQ(guest_ld32(PICTURE_DISPLAY_RECORD), 0x918u);
    EXPECT_EQ(b.f32(PICTURE_DISPLAY_RECORD + 4), 325.0f);
    EXPECT_EQ(b.f32(PICTURE_DISPLAY_RECORD + 8), 241.5f);
    EXPECT_EQ(b.f32(PICTURE_DISPLAY_RECORD + 0x14), 3.0f);
    EXPECT_EQ(guest_ld32(PICTURE_DISPLAY_RECORD + 0x38), 0xFFFFFFFFu);
    EXPECT_EQ(b.f["object_texture_draw"].call(0).args, (std::vector<uint32_t>{PICTURE_DISPLAY_RECORD, 1, 0}));
    b.step(CANCEL); // zoom out: 2.5 .. 1.0, then browse
    for (int i = 0; i < 5; i++)
        b.step();
    EXPECT_EQ(b.f32(PICTURE_SCALE), 1.0f);
    EXPECT_EQ(b.f32(PICTURE_VIEW_OFFSET), 0.0f);
    EXPECT_EQ(b.f32(PICTURE_PAN_TARGET), 5.0f); // kept for the next zoom
    b.step(CANCEL);                             // close
    b.settle();
    b.step();
    EXPECT_EQ(b.f["mode_set_screen_callback"].call(2).args[0], 0u); // after two loads
    b.step();                                                       // the selection reopens at the entry shown
    EXPECT_EQ(b.f["screen_picture_grid_update"].call(1).args[0], 31u);
    b.settle();
    b.step();
    b.g.write8(b.cursor + GRID_CURSOR_ON_LEAVE, 1);
    b.sounds.clear();
    b.step(CONFIRM); // confirm on the leave choice: sound 2 for the leave
    EXPECT_EQ(b.sounds, (std::vector<uint32_t>{2, 2, 2}));
    b.set_gs8(0x03, 5);
    b.settle();
    b.step();
    EXPECT_EQ(b.gs8(0x03), 1);
    EXPECT_EQ(guest_ld8(PICTURE_ENTRY), 0);
    EXPECT_EQ(b.chain, (std::vector<std::string>{"sel_wait", "select", "load", "show", "browse", "load", "show",
                                                 "browse", "zoom_in", "pan", "zoom_out", "browse", "close",
                                                 "select_begin", "sel_wait", "select", "leave", "begin"}));
}

TEST(screen_picture, unavailable_entry_and_cancel)
{
    PictureBench b;
    b.g.write8(b.cursor + GRID_CURSOR_ON_LEAVE, 0);
    b.g.write8(PICTURE_ENTRY, 9);
    b.g.write32(PICTURE_CURSOR_OBJECT, b.cursor);
    b.g.write32(PICTURE_SLOT, gfn::mode_picture_select.addr);
    b.entry_flags = 0x40;
    b.step(CONFIRM);
    EXPECT_EQ(b.sounds, (std::vector<uint32_t>{2}));
    EXPECT_EQ(b.f.count("request_step"), 0u);
    EXPECT_EQ(guest_ld32(PICTURE_SLOT), gfn::mode_picture_select.addr);
    b.step(CANCEL);
    EXPECT_EQ(b.sounds, (std::vector<uint32_t>{2, 3, 3}));
    EXPECT_EQ(guest_ld32(PICTURE_SLOT), gfn::mode_picture_leave.addr);
}
