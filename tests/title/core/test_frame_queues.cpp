// The frame callback and text queues.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/kit/title/title_kit.h"
#include "title/core/screen_quads.h"
#include "title/sdk/sdk_plan.h"
#include "title/core/frame_queues.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/screens.h"

namespace {

struct QueueWorld {
    TitleGuest& g;
    ServiceFakes fakes;
    explicit QueueWorld(TitleGuest& guest) : g(guest), fakes(guest)
    {
        fakes.add({
            TITLE_SERVICE(camera_apply_view_alt2, CDECL, 0),
            TITLE_SERVICE(gfx_matrix_identity_fwd, CDECL, 1),
            TITLE_SERVICE(gfx_render_state_set, CDECL, 2),
            TITLE_SERVICE(scene_overlay_states_set, CDECL, 2),
            TITLE_SERVICE(scene_overlay_state_99, CDECL, 0),
            TITLE_SERVICE(text_entry_draw, CDECL, 3),
            TITLE_CALLEE_FAKE(gfx_view_projection_set, CDECL, 2),
            TITLE_SERVICE(menu_list_panel_draw, CDECL, 0),
            TITLE_SERVICE(gfx_quad_draw, CDECL, 2),
            TITLE_CALLEE_FAKE(gfx_render_target_alt, CDECL, 2),
            TITLE_SERVICE(guest_crt_vsprintf, CDECL, 3),
            TITLE_CALLEE_FAKE(callback_a, CDECL, 0),
            TITLE_CALLEE_FAKE(callback_b, CDECL, 0),
            TITLE_CALLEE_FAKE(post_routine, CDECL, 0),
        });
        // The projection writes the depth word the texts are drawn at.
        fakes.on_call("gfx_view_projection_set", [](const FakeCall& call) {
            guest_st32(call.args[0] + 8, guest_ldf32(call.args[1] + 8) < -0.7f ? 0xD9 : 0xD5);
        });
        // A formatter for "%d" and plain text; it keeps within the entry's
        // 60 bytes as the C runtime does and returns the full length.
        fakes.on_call("guest_crt_vsprintf", [](const FakeCall& call) {
            char fmt[256] = {};
            for (int i = 0; i < 255; i++)
                fmt[i] = (char)guest_ld8(call.args[1] + i);
            std::string out = fmt;
            if (out == "%d")
                out = std::to_string((int32_t)guest_ld32(call.args[2]));
            const size_t stored = out.size() < 60 ? out.size() : 59;
            guest_write(call.args[0], out.data(), stored);
            guest_st8(call.args[0] + (uint32_t)stored, 0);
            guest_cpu()->eax = (uint32_t)out.size();
        });
        g.write32(FRAME_CALLBACK_COUNT, 0);
        g.write32(TEXT_COUNT, 0);
        g.write32(EXTRA_DRAW_REQUEST, 0);
        g.write32(FADE_BLOCK, 0);
        g.write32(FRAME_CALLBACK_COUNT2, 0);
        g.write32(TEXT_COUNT2, 0);
    }
    guest_addr addr(const char* name) { return fakes[name].fake->addr; }
};

std::string entry_text(guest_addr e)
{
    std::string s;
    for (uint32_t i = 0; i < 60 && guest_ld8(e + TEXT_ENTRY_TEXT + i); i++)
        s += (char)guest_ld8(e + TEXT_ENTRY_TEXT + i);
    return s;
}

} // namespace

TEST(title_frame_queues, text_entry_add_stores_low_bytes_and_the_text)
{
    static const struct {
        uint32_t x, y, style;
        const char* format;
        int32_t value;
        const char* text;
    } cases[] = {
        {300, 20, 2, "%d", 7, "7"},
        {0x1FF, 0x100, 0x3FE, "%d", -42, "-42"},
        {1, 2, 3, "0123456789012345678901234567890123456789012345678901234567890123456789", 0,
         "01234567890123456789012345678901234567890123456789012345678"}, // cut at 59
    };
    for (const auto& c : cases) {
        TitleGuest g;
        QueueWorld w(g);
        const guest_addr fmt = g.alloc(128);
        g.write_string(fmt, c.format);
        g.write32(TEXT_COUNT, 1);
        const guest_addr e = TEXT_ENTRIES + TEXT_ENTRY_SIZE;
        WriteSet ws({{TEXT_ENTRIES, TEXT_ENTRY_SIZE * 3}, {TEXT_COUNT, 4}});
        ws.expect(e + TEXT_ENTRY_X, 2, c.x & 0xFF).expect(e + TEXT_ENTRY_Y, 2, c.y & 0xFF);
        ws.expect(e + TEXT_ENTRY_STYLE, 2, c.style & 0xFF).expect(TEXT_COUNT, 4, 2);
        ws.allow(e + TEXT_ENTRY_TEXT, 60); // the text: nothing past the field
        g.call_cdecl(gfn::text_entry_add, {c.x, c.y, c.style, fmt, (uint32_t)c.value});
        EXPECT_TRUE(ws.check()) << c.format;
        EXPECT_EQ(entry_text(e), c.text);
        EXPECT_EQ(w.fakes["guest_crt_vsprintf"].call(0).args[2], guest_cpu()->esp - 4)
            << "the values follow the format";
    }
}

TEST(title_frame_queues, queue_limits_drop_silently)
{
    TitleGuest g;
    QueueWorld w(g);
    const guest_addr fmt = g.alloc(8);
    g.write_string(fmt, "x");
    for (uint32_t i = 0; i < 16; i++)
        g.call_cdecl(gfn::frame_callback_add, {0x1000 + i});
    EXPECT_EQ(guest_ld32(FRAME_CALLBACKS + 4 * 15), 0x100Fu);
    {
        WriteSet table({{FRAME_CALLBACKS, 4 * 18}, {FRAME_CALLBACK_COUNT, 4}}); // the table and what follows it
        g.call_cdecl(gfn::frame_callback_add, {0x2000});
        EXPECT_TRUE(table.check());
    }
    g.write32(TEXT_COUNT, 127);
    WriteSet ws({{TEXT_ENTRIES + TEXT_ENTRY_SIZE * 128, 64}});
    g.call_cdecl(gfn::text_entry_add, {1, 1, 1, fmt});
    g.call_cdecl(gfn::text_entry_add, {2, 2, 2, fmt});
    EXPECT_EQ(guest_ld32(TEXT_COUNT), 128u);
    EXPECT_EQ(w.fakes.count("guest_crt_vsprintf"), 1u);
    EXPECT_TRUE(ws.check());
}

TEST(title_frame_queues, run_order_callbacks_texts_and_overlays)
{
    static const struct {
        const char* name;
        uint32_t extra, fade;
        bool post;
        std::vector<std::string> tail; // after the texts
    } cases[] = {
        {"empty extras", 0, 0, false, {"scene_overlay_state_99"}},
        {"extra draw", 2, 0, false, {"scene_overlay_state_99", "menu_list_panel_draw"}},
        {"post routine", 0, 0, true, {"scene_overlay_state_99", "post_routine"}},
        {"fade",
         1,
         5,
         true,
         {"scene_overlay_state_99", "menu_list_panel_draw", "post_routine", "camera_apply_view_alt2", "gfx_quad_draw"}},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        QueueWorld w(g);
        const guest_addr fmt = g.alloc(8);
        g.write_string(fmt, "t");
        g.call_cdecl(gfn::frame_callback_add, {w.addr("callback_a")});
        g.call_cdecl(gfn::text_entry_add, {1, 2, 3, fmt});
        const guest_addr post = w.addr("post_routine");
        // callback_a queues callback_b (not run this time), a text (drawn now)
        // and, when asked, the post routine.
        w.fakes.on_call("callback_a", [&](const FakeCall&) {
            guest_call_cdecl(gfn::frame_callback_add, {w.addr("callback_b")});
            guest_call_cdecl(gfn::text_entry_add, {4, 5, 6, fmt});
            if (c.post)
                guest_st32(POST_ROUTINE, post);
        });
        g.write32(POST_ROUTINE, c.post ? 0 : post); // a stale post routine is cleared first
        g.write32(EXTRA_DRAW_REQUEST, c.extra);
        g.write32(FADE_BLOCK, c.fade);
        g.write8(FADE_HOLD, 0); // the fade quad itself draws (its own tests cover the hold)
        w.fakes.clear_order();
        g.call_cdecl(gfn::frame_queues_run);
        std::vector<std::string> want = {
            "callback_a",           "guest_crt_vsprintf",      "camera_apply_view_alt2",   "gfx_matrix_identity_fwd",
            "gfx_render_state_set", "gfx_view_projection_set", "scene_overlay_states_set", "text_entry_draw",
            "text_entry_draw"};
        want.insert(want.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(w.fakes.order(), want) << c.name;
        EXPECT_EQ(guest_ld32(FRAME_CALLBACK_COUNT), 2u) << c.name;
        const auto& draw = w.fakes["text_entry_draw"];
        EXPECT_EQ(draw.call(1).args, (std::vector<uint32_t>{TEXT_ENTRIES + TEXT_ENTRY_SIZE, 0xD9, 1})) << c.name;
        const FakeCall& world = w.fakes["gfx_render_state_set"].call(0);
        EXPECT_EQ(world.args[0], (uint32_t)RS_WORLD);
        EXPECT_EQ(w.fakes["gfx_matrix_identity_fwd"].call(0).args[0], world.args[1]) << "the identity is the world";
        EXPECT_EQ(w.fakes["scene_overlay_states_set"].call(0).args, (std::vector<uint32_t>{50, 0x10000}));
    }
}

TEST(title_frame_queues, second_queue_clears_depth_and_draws_its_texts_with_flag_0)
{
    TitleGuest g;
    QueueWorld w(g);
    g.write32(FRAME_CALLBACKS2, w.addr("callback_a"));
    g.write32(FRAME_CALLBACK_COUNT2, 1);
    g.write32(TEXT_COUNT2, 1);
    g.run_host([&] { frame_queues2_run(); });
    EXPECT_EQ(w.fakes.order(),
              (std::vector<std::string>{"gfx_render_target_alt", "callback_a", "camera_apply_view_alt2",
                                        "gfx_matrix_identity_fwd", "gfx_render_state_set", "gfx_view_projection_set",
                                        "scene_overlay_states_set", "text_entry_draw", "scene_overlay_state_99"}));
    EXPECT_EQ(w.fakes["gfx_render_target_alt"].call(0).args, (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(w.fakes["text_entry_draw"].call(0).args, (std::vector<uint32_t>{TEXT_ENTRIES2, 0xD5, 0}));
    g.run_host([&] { frame_queues2_clear(); });
    EXPECT_EQ(guest_ld32(FRAME_CALLBACK_COUNT2), 0u);
    EXPECT_EQ(guest_ld32(TEXT_COUNT2), 0u);
    g.run_host([&] { frame_extra_request(); });
    g.run_host([&] { frame_extra_request(); });
    EXPECT_EQ(guest_ld32(EXTRA_DRAW_REQUEST), 2u);
    EXPECT_EQ(frame_queues_clear(), 0u);
    EXPECT_EQ(guest_ld32(EXTRA_DRAW_REQUEST), 0u);
}

TEST(title_frame_queues, long_texts_stay_in_their_field_with_the_c_runtime_formatter)
{
    TitleGuest g; // the C runtime's own formatter, not a fake
    const guest_addr fmt = g.alloc(16), arg = g.alloc(128);
    g.write_string(fmt, "%s!");
    g.write_string(arg, std::string(90, 'w').c_str());
    g.write32(TEXT_COUNT, 0);
    WriteSet ws({{TEXT_ENTRIES, TEXT_ENTRY_SIZE * 2}, {TEXT_COUNT, 4}});
    ws.expect(TEXT_ENTRIES, 2, 7)
        .expect(TEXT_ENTRIES + 2, 2, 8)
        .expect(TEXT_ENTRIES + 4, 2, 9)
        .expect(TEXT_COUNT, 4, 1);
    ws.allow(TEXT_ENTRIES + TEXT_ENTRY_TEXT, 60);
    g.call_cdecl(gfn::text_entry_add, {7, 8, 9, fmt, arg});
    EXPECT_TRUE(ws.check());
    EXPECT_EQ(entry_text(TEXT_ENTRIES), std::string(59, 'w'));
}
