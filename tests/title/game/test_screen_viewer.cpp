// The model viewer's list, frame, distance and view reset rules, its entry
// load, the pair block and the first valid node of a tree.
#include <gtest/gtest.h>

#include <vector>

#include "tests/title/game/screen_bench.h"
#include "title/game/screen_viewer.h"

namespace {

struct ViewerBench : ScreenBench {
    ViewerBench()
        : ScreenBench({TITLE_SERVICE(text_entry_add, CDECL, 5), TITLE_SERVICE(frame_callback_add, CDECL, 1),
                       TITLE_SERVICE(scene_graphics_reset, CDECL, 0), TITLE_SERVICE(screen_colour_triple_set, CDECL, 1),
                       TITLE_SERVICE(screen_colour_level_apply, CDECL, 1), TITLE_SERVICE(scene_fog_reset, CDECL, 0),
                       TITLE_SERVICE(scene_tint_reset, CDECL, 0), TITLE_SERVICE(scene_draw_passes_start, CDECL, 0),
                       TITLE_SERVICE(request_load_wait, CDECL, 3)})
    {
        g.write32(VIEWER_SELECTION, 0);
        g.write32(VIEWER_FRAME, 0);
        g.writef32(VIEWER_DISTANCE, 100.0f);
        g.write8(VIEWER_OVERLAY, 0);
        g.write8(VIEWER_DISPLAY_MODE, 0);
    }
};

} // namespace

TEST(screen_viewer, list_cursor_wraps)
{
    static const struct {
        uint32_t selection, pressed, repeat, after;
    } cases[] = {
        {0, 0x2000, 0, 17}, {17, 0x1000, 0, 0}, {18, 0x0400, 0, 0},  {5, 0x0800, 0, 23},
        {5, 0x0400, 0, 23}, {23, 0, 0x0400, 5}, {30, 0x0C00, 0, 30}, // left then right
    };
    for (const auto& c : cases) {
        ViewerBench b;
        b.g.write32(VIEWER_SELECTION, c.selection);
        b.press(c.pressed, c.repeat);
        b.g.call_cdecl(gfn::viewer_list_step);
        EXPECT_EQ(guest_ld32(VIEWER_SELECTION), c.after) << c.selection << " " << c.pressed;
        ASSERT_EQ(b.f.count("text_entry_add"), 4u + 36u);
        const std::vector<uint32_t>& cursor = b.f["text_entry_add"].call(3).args;
        EXPECT_EQ(cursor[0], 8 * (c.after / 18) + 17);
        EXPECT_EQ(cursor[1], c.after % 18 + 5);
    }
    ViewerBench b;
    b.g.write8(VIEWER_STATE, 1);
    b.press(0x40);
    b.g.call_cdecl(gfn::viewer_list_step);
    EXPECT_EQ(guest_ld8(VIEWER_SUB_STATE), 2);
    EXPECT_EQ(guest_ld8(VIEWER_STATE), 0);
}

TEST(screen_viewer, frame_distance_and_view)
{
    static const struct {
        uint32_t frame, count, held, repeat;
        float distance;
        uint32_t frame_after;
        float distance_after;
    } cases[] = {
        {0, 5, 0x0800, 0, 100.0f, 4, 100.0f},         // the frame wraps back
        {4, 5, 0x0400, 0, 100.0f, 0, 100.0f},         // and forwards
        {0, 5, 0x2000, 0, 2.5f, 0, 2.0f},             // not below 2
        {0, 5, 0x1000, 0x1000, 9995.0f, 0, 10000.0f}, // not above 10000
        {0, 5, 0x1000, 0x1000, 100.0f, 0, 110.0f},    // the repeat's faster step
        {0, 5, 0x2200, 0, 100.0f, 0, 100.0f},         // orbit: the distance keeps
    };
    for (const auto& c : cases) {
        ViewerBench b;
        const guest_addr model = b.g.alloc(16);
        b.g.write32(model + 4, c.count);
        b.g.write32(VIEWER_MODEL, model);
        b.g.write32(VIEWER_FRAME, c.frame);
        b.g.writef32(VIEWER_DISTANCE, c.distance);
        b.g.writef32(VIEWER_ELEVATION, 88.5f);
        b.g.write16(PAD0_HELD, (uint16_t)c.held);
        b.g.write16(PAD0_PRESSED, (uint16_t)c.held);
        b.g.write16(PAD0_REPEAT, (uint16_t)c.repeat);
        b.g.call_cdecl(gfn::viewer_frame_step);
        EXPECT_EQ(guest_ld32(VIEWER_FRAME), c.frame_after) << c.held;
        EXPECT_EQ(guest_ldf32(VIEWER_DISTANCE), c.distance_after) << c.held;
        EXPECT_LE(guest_ldf32(VIEWER_ELEVATION), 89.0f);
        EXPECT_EQ(b.f["frame_callback_add"].call(0).args[0], VIEWER_SCENE_DRAW);
    }
    static const struct {
        uint32_t selection;
        float distance;
    } resets[] = {{0, 50.0f}, {1, 1000.0f}, {29, 1000.0f}, {30, 100.0f}, {35, 100.0f}};
    for (const auto& c : resets) {
        ViewerBench b;
        b.g.write32(VIEWER_SELECTION, c.selection);
        b.g.write_tablef32(VIEWER_DEFAULT_TARGET, {1.0f, 2.0f, 3.0f});
        b.g.writef32(VIEWER_ANGLE, 45.0f);
        b.g.call_cdecl(gfn::viewer_view_reset);
        EXPECT_EQ(guest_ldf32(VIEWER_DISTANCE), c.distance) << c.selection;
        EXPECT_EQ(guest_ldf32(VIEWER_ANGLE), 0.0f);
        EXPECT_EQ(guest_ldf32(VIEWER_TARGET + 8), 3.0f);
    }
}

TEST(screen_viewer, entry_load_and_files)
{
    {
        ViewerBench b;
        b.f.add({ServiceSpec{"loader_kind_1", GuestEntry{0x4AE00}, GUEST_CONV_CDECL, 0}});
        b.g.write_table32(VIEWER_LOAD_SWITCH, {0x4AE00});
        b.g.write32(VIEWER_SELECTION, 3);
        b.g.write32(VIEWER_KINDS + 12, 1);
        const guest_addr holder = b.g.alloc(4);
        b.g.write32(holder, 0x123450);
        b.g.write32(VIEWER_MODELS + 12, holder);
        b.g.call_cdecl(gfn::viewer_entry_load);
        EXPECT_EQ(guest_ld8(0x5FC914), 2);
        EXPECT_EQ(b.f.count("loader_kind_1"), 1u);
        EXPECT_EQ(guest_ld32(VIEWER_MODEL), 0x123450u);
        EXPECT_EQ(guest_ld8(VIEWER_STATE), 1);
        EXPECT_EQ(guest_ldf32(VIEWER_DISTANCE), 1000.0f);
    }
    static const struct {
        uint8_t variant;
        uint32_t first, second;
    } files[] = {{0, 845, 846}, {1, 874, 875}, {2, 876, 877}, {3, 900, 900}};
    for (const auto& c : files) {
        ViewerBench v;
        v.g.write8(v.gs + GS_TEAM_VARIANT_B5, c.variant);
        v.g.write32(VIEWER_BUFFER_A, 0x700000);
        v.g.write32(VIEWER_BUFFER_B, 0x710000);
        guest_cpu()->ecx = 900;
        v.g.call(gfn::viewer_files_load, GUEST_CONV_REGISTER);
        EXPECT_EQ(v.f["request_load_wait"].call(0).args, (std::vector<uint32_t>{c.first, 0x700000, 2}));
        EXPECT_EQ(v.f["request_load_wait"].call(1).args, (std::vector<uint32_t>{c.second, 0x710000, 2}));
    }
}

TEST(screen_viewer, pair_block_and_tree_walk)
{
    ViewerBench b;
    for (uint32_t i = 0; i < 9; i++)
        b.g.write32(PAIR_BLOCK + 4 * i, 0xAAAA);
    EXPECT_EQ(b.g.call_cdecl(gfn::mode_set_pair_block, {0x1000, 7, 0x2000, 9}), 0u);
    const uint32_t want[9] = {0, 0x2018, 9, 7, 0xAAAA, 0xAAAA, 0x1018, 0x2018, 0x1018};
    for (uint32_t i = 0; i < 9; i++)
        EXPECT_EQ(guest_ld32(PAIR_BLOCK + 4 * i), want[i]) << i;

    // n0 -> first link n1 -> second link n2 (valid); n3 is valid itself;
    // n4 and n5 link to each other through their first links.
    guest_addr n[6];
    for (auto& x : n) {
        x = b.g.alloc(0x200);
        b.g.write32(x + NODE_VALUE, 0xFFFFFFFF);
    }
    b.g.write32(n[0] + NODE_FIRST_LINK, n[1]);
    b.g.write32(n[1] + NODE_SECOND_LINK, n[2]);
    b.g.write32(n[2] + NODE_VALUE, 5);
    b.g.write32(n[3] + NODE_VALUE, 0);
    b.g.write32(n[3] + NODE_FIRST_LINK, n[0]);
    b.g.write32(n[4] + NODE_FIRST_LINK, n[5]);
    b.g.write32(n[5] + NODE_FIRST_LINK, n[4]);
    b.g.write32(n[4] + NODE_SECOND_LINK, 0);
    b.g.write32(n[5] + NODE_SECOND_LINK, n[4]);
    static const struct {
        guest_addr start, found;
    } walks[] = {{n[0], n[2]}, {n[3], n[3]}, {n[1], n[2]}, {n[4], n[4]}};
    for (const auto& w : walks) {
        EXPECT_EQ(b.g.call_cdecl(gfn::mode_tree_first_valid, {w.start}), w.found);
        guest_cpu()->eax = w.start;
        EXPECT_EQ(b.g.call(gfn::mode_tree_first_valid_reg, GUEST_CONV_REGISTER), w.found);
    }
    b.g.call_cdecl(GuestEntry{0x4C258});
    EXPECT_EQ(b.f.count("scene_draw_passes_start"), 1u);
}
