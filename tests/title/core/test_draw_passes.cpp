// The frame's draw passes by the order of views, projections and list
// draws, over fakes of the projection and the dispatcher.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/title/core/draw_world.h"
#include "title/core/draw_dispatch.h"
#include "title/core/draw_passes.h"
#include "title/core/frame_queues.h"

namespace {

using Trace = std::vector<std::string>;

struct PassWorld : DrawWorld {
    explicit PassWorld(TitleGuest& guest) : DrawWorld(guest)
    {
        FakeFunction& project = g.fake(gfn::object_project, GUEST_CONV_CDECL, 1);
        project.body = [this, &project] {
            trace.push_back("project " + std::to_string(project.calls.back().args[0]));
            projected.push_back(guest_cpu()->esi);
        };
        FakeFunction& dispatch = g.fake(gfn::object_draw_dispatch, GUEST_CONV_REGISTER, 0);
        dispatch.body = [this] { trace.push_back("dispatch " + std::to_string(guest_cpu()->eax & 0xFF)); };
        fakes.add(TITLE_SERVICE(object_texture_draw, CDECL, 2));
        fakes.on_call("object_texture_draw",
                      [this](const FakeCall& c) { trace.push_back("texture " + hex(c.args[0])); });
        g.write8(SCENE_BYTE, 8); // no stage model unless a test asks
        g.write32(FRAME_CALLBACK_COUNT, 0);
        g.write32(PASS_STATE_93_WORD_A, 0x40);
        g.write32(PASS_STATE_93_WORD_B, 0x3);
    }
    std::vector<guest_addr> projected;
    // One active object on each list named, object n on list n.
    void fill(std::initializer_list<uint8_t> lists)
    {
        for (uint8_t l : lists)
            link(l, {object(l)});
    }
    std::vector<uint32_t> queued() const
    {
        std::vector<uint32_t> q;
        for (uint32_t i = 0; i < guest_ld32(FRAME_CALLBACK_COUNT); i++)
            q.push_back(guest_ld32(FRAME_CALLBACKS + 4 * i));
        return q;
    }
};

Trace pass(uint8_t list, const char* view)
{
    Trace t;
    if (view)
        t.push_back(view);
    t.push_back("project " + std::to_string(list));
    t.push_back("dispatch " + std::to_string(list));
    return t;
}

Trace operator+(Trace a, const Trace& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string hud(uint8_t n) { return "hud " + DrawWorld::hex(object_record_at(n)); }

} // namespace

TEST(title_draw_passes, main_pass_order_by_flash_state)
{
    const Trace layers = {"state 13 0", "state 93 43", "layers", "age"}; // the layer pass sets them too
    const Trace hud_pass = pass(13, "alt2") + Trace{hud(15)};
    const Trace effects = pass(9, "alt1") + pass(36, "main");
    const Trace end = {"state 13 0", "state 93 43"};
    static const struct {
        const char* what;
        uint32_t flash;
        uint8_t no_back, back_off, hold, overlay;
        int8_t suppress;
    } cases[] = {
        {"flash 0", 0, 0, 0, 0, 1, 0},
        {"flash 0, no back draw", 0, 1, 0, 0, 0, 0},
        {"flash 0, back lists off while the fade holds", 0, 0, 1, 1, 0, 0},
        {"flash 0, back lists off without the hold", 0, 0, 1, 0, 0, 0},
        {"flash 1", 1, 0, 0, 0, 0, 0},
        {"flash 1, byte +0x93 2", 1, 0, 0, 0, 0, 2},
        {"flash 2", 2, 0, 0, 0, 0, 0},
        {"flash 3", 3, 0, 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        PassWorld w(g);
        w.fill({5, 6, 7, 9, 10, 11, 13, 14, 18, 36, 91});
        w.link(15, {w.object(15), w.object(40, false)});
        const guest_addr gs = GAME_STATE_BLOCK;
        g.write8(gs + GS_NO_BACK_DRAW, c.no_back);
        g.write8(gs + GS_BACK_LISTS_OFF, c.back_off);
        g.write8(gs + GS_PASS_A_SUPPRESS, (uint8_t)c.suppress);
        g.write8(gs + GS_FLAGS_2E, c.overlay);
        g.write8(FADE_HOLD_AT, c.hold);
        w.fakes.script("screen_flash_on_get", {c.flash});
        g.call_cdecl(gfn::object_list_pass);

        Trace expected;
        const Trace effects_now = c.no_back ? pass(9, "alt1") : effects;
        if (c.flash == 1) {
            expected = pass(14, "alt2") + pass(10, "alt1") + hud_pass;
            if (c.suppress <= 1)
                expected = expected + pass(18, "alt2");
        } else if (c.flash != 0) {
            expected = layers + pass(10, "alt1") + pass(11, "alt1") + effects_now;
        } else {
            if (!c.no_back)
                expected = pass(5, "main") + pass(6, "main") + pass(91, "main");
            const bool back = !(c.back_off && c.hold);
            if (back)
                expected = expected + pass(7, "main");
            expected = expected + Trace{"target"};
            if (back)
                expected =
                    expected + pass(14, "alt2") + layers + pass(11, "alt1") + hud_pass + effects_now + pass(18, "alt2");
        }
        expected = expected + end;
        if (c.overlay)
            expected.push_back("scene overlay");
        EXPECT_EQ(w.calls({"state 13 0", "state 93 43"}), expected) << c.what;
        const auto& target = w.fakes["gfx_render_target_alt"];
        for (size_t i = 0; i < target.count(); i++)
            EXPECT_EQ(target.call(i).args, (std::vector<uint32_t>{0, 0}));
    }
}

TEST(title_draw_passes, single_passes_draw_their_lists_in_order)
{
    static const struct {
        GuestEntry pass;
        int8_t suppress;
        uint8_t hold;
        uint32_t play_type;
        Trace expected;
    } cases[] = {
        {gfn::object_draw_pass_a, 1, 0, 0, pass(13, "alt2") + pass(6, "main")},
        {gfn::object_draw_pass_a, 2, 0, 0, {}},
        {gfn::object_draw_pass_b, 0, 0, 0, Trace{"alt2", "target"} + pass(18, nullptr)},
        {gfn::object_draw_pass_b, 0, 1, 0, {}},
        {gfn::object_draw_pass_round, 0, 0, 0,
         pass(13, "alt2") + pass(6, "main") + pass(8, "alt1") + pass(1, nullptr) + Trace{"round overlay"}},
        {gfn::object_draw_pass_round, 2, 0, 0, {}},
        {gfn::object_draw_pass_13_6, 0, 0, 0,
         pass(13, "alt2") + Trace{"main", "project 6", "state 98 0", "dispatch 6"}},
        {gfn::object_draw_pass_13_6, 2, 0, 0, pass(13, "alt2")},
        {gfn::object_draw_pass_13, 0, 0, 0, pass(13, "alt2")},
        {gfn::object_draw_pass_6, 0, 0, 0, pass(6, "alt3")},
        {gfn::object_draw_pass_6_13, 0, 0, 0, pass(6, "main") + Trace{"target"} + pass(13, "alt2")},
        {gfn::object_draw_pass_6_91, 0, 0, 0, pass(6, "main") + pass(91, "main")},
        {gfn::object_draw_pass_hud, 0, 0, 0, pass(13, "alt2") + Trace{hud(15)}},
        {gfn::object_draw_pass_hud, 0, 0, 64, pass(13, "alt2")},
        {gfn::object_draw_pass_hud_list, 0, 0, 0, {hud(15)}},
        {gfn::object_draw_pass_screen, 0, 0, 0,
         pass(13, "alt2") + Trace{"glyphs " + DrawWorld::hex(object_record_at(15)), "screen callback"}},
        {gfn::object_draw_pass_quads, 0, 0, 0,
         pass(13, "alt2") + Trace{"quad", "texture " + DrawWorld::hex(object_record_at(7) + OBJ_DISPLAY),
                                  "texture " + DrawWorld::hex(object_record_at(41) + OBJ_DISPLAY)}},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        PassWorld w(g);
        w.fill({1, 6, 8, 13, 18, 91});
        w.link(15, {w.object(15), w.object(40, false)});
        w.link(7, {w.object(7), w.object(41, false)}); // the quads pass draws inactive objects too
        g.write8(GAME_STATE_BLOCK + GS_PASS_A_SUPPRESS, (uint8_t)c.suppress);
        g.write32(GAME_STATE_BLOCK + GS_PLAY_TYPE, c.play_type);
        g.write8(FADE_HOLD_AT, c.hold);
        g.call_cdecl(c.pass);
        EXPECT_EQ(w.calls({"state 98 0"}), c.expected) << "pass 0x" << std::hex << c.pass.addr;
    }
}

TEST(title_draw_passes, list_16_draws_screen_models_or_plain_models_without_display_routines)
{
    TitleGuest g;
    PassWorld w(g);
    FakeFunction& routine = g.fake(0x2C7F00, GUEST_CONV_CDECL, 1);
    const guest_addr screen = w.object(20), plain = w.object(21), idle = w.object(22, false), bare = w.object(23);
    g.write32(screen + OBJ_SCREEN_MODEL, 1);
    for (guest_addr o : {plain, idle}) {
        g.write32(o + OBJ_DESCRIPTOR, g.alloc(32));
        g.write32(o + OBJ_DISPLAY_FLAGS, OBJ_FLAG_NO_MODEL);
        g.write32(o + OBJ_DISPLAY_ROUTINE, 0x2C7F00);
    }
    w.link(16, {screen, plain, idle, bare});
    g.call_cdecl(gfn::object_draw_pass_16);
    EXPECT_EQ(w.calls(), (Trace{"alt2", "project 16", "project 16", "project 16", "project 16",
                                "screen model " + DrawWorld::hex(screen)}));
    EXPECT_EQ(w.projected, (std::vector<guest_addr>{screen, plain, idle, bare}));
    size_t colour_factors = 0;
    for (const auto& s : w.states)
        colour_factors += s.state == DRAW_RS_COLOUR_FACTOR;
    EXPECT_EQ(colour_factors, 1u) << "only the active plain object is drawn";
    EXPECT_EQ(routine.calls.size(), 0u);
}

TEST(title_draw_passes, stage_and_effect_passes_skip_empty_lists)
{
    static const uint8_t EFFECT_ORDER[] = {9,  17, 53, 29, 30, 36, 37, 38, 39, 47, 34, 35, 48, 49, 52, 44, 45, 40, 41,
                                           52, 19, 43, 20, 21, 22, 23, 24, 25, 26, 31, 32, 33, 42, 27, 28, 51, 8};
    static const uint8_t GATED[] = {36, 38, 34, 52, 40, 43};
    for (uint8_t no_back : {0, 1}) {
        TitleGuest g;
        PassWorld w(g);
        g.write8(GAME_STATE_BLOCK + GS_NO_BACK_DRAW, no_back);
        g.call_cdecl(gfn::object_draw_pass_stage);
        g.call_cdecl(gfn::object_draw_pass_effects);
        EXPECT_TRUE(w.trace.empty()) << "all lists empty: no view applied";

        for (uint8_t l = 1; l < 92; l++)
            w.link(l, {w.object(l)});
        g.call_cdecl(gfn::object_draw_pass_stage);
        Trace stage = pass(10, "alt1");
        for (uint8_t l = 55; l <= 79; l++)
            if (l != 64)
                stage = stage + pass(l, "alt1");
        EXPECT_EQ(w.calls(), stage);

        w.trace.clear();
        g.call_cdecl(gfn::object_draw_pass_effects);
        Trace effects;
        for (uint8_t l : EFFECT_ORDER) {
            const bool gated = std::find(std::begin(GATED), std::end(GATED), l) != std::end(GATED);
            if (gated && no_back)
                continue;
            effects = effects + pass(l, gated ? "main" : "alt1");
        }
        EXPECT_EQ(w.calls(), effects) << "no back draw " << (int)no_back;
    }
}

TEST(title_draw_passes, list_routines_take_bl)
{
    static const struct {
        GuestEntry routine;
        bool filled;
        uint8_t no_back;
        Trace expected;
    } cases[] = {
        {gfn::object_list_draw_view, true, 0, pass(3, "main")},
        {gfn::object_list_draw_view, false, 0, {"main", "dispatch 3"}},
        {gfn::object_list_draw_view1, true, 0, pass(3, "alt1")},
        {gfn::object_list_draw_view1, false, 0, {}},
        {gfn::object_list_draw_gated, true, 0, pass(3, "main")},
        {gfn::object_list_draw_gated, true, 1, {}},
        {gfn::object_list_draw_view2, true, 0, pass(3, "alt2")},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        PassWorld w(g);
        if (c.filled)
            w.fill({3});
        g.write8(GAME_STATE_BLOCK + GS_NO_BACK_DRAW, c.no_back);
        call_with_bl(g, c.routine, 3);
        EXPECT_EQ(w.calls(), c.expected) << std::hex << c.routine.addr;
    }
}

TEST(title_draw_passes, scene_start_queues_passes_by_the_game_state)
{
    static const struct {
        uint8_t back_off;
        int8_t suppress;
        Trace calls;
        std::vector<uint32_t> queued;
    } cases[] = {
        {1, 0, {"layout callbacks"}, {gfn::object_draw_pass_a.addr, gfn::object_draw_pass_b.addr}},
        {1, 2, {"layout callbacks"}, {gfn::object_draw_pass_b.addr}},
        {0, 2, {"step", "run 6", "run D"}, {gfn::object_draw_pass_a.addr}},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        PassWorld w(g);
        FakeFunction& step = g.fake(0x2C7F00, GUEST_CONV_CDECL, 0);
        step.body = [&w] { w.trace.push_back("step"); };
        g.write32(SCENE_STEP_TABLE + 4, 0x2C7F00);
        g.write8(GAME_STATE_BLOCK + GS_SUB_STATE, 1);
        g.write8(GAME_STATE_BLOCK + GS_BACK_LISTS_OFF, c.back_off);
        g.write8(GAME_STATE_BLOCK + GS_PASS_A_SUPPRESS, (uint8_t)c.suppress);
        g.call_cdecl(gfn::scene_draw_passes_start);
        EXPECT_EQ(w.calls(), c.calls);
        EXPECT_EQ(w.queued(), c.queued);
        EXPECT_EQ(guest_ld8(GAME_STATE_BLOCK + GS_PASSES_STARTED), c.back_off ? 0u : 1u);
    }
}

TEST(title_draw_passes, layout_hook)
{
    TitleGuest g;
    PassWorld w(g);
    FakeFunction& hook = g.fake(0x2C7F00, GUEST_CONV_CDECL, 0);
    g.call_cdecl(gfn::screen_layout_word_set, {0});
    g.call_cdecl(gfn::screen_layout_hook_run);
    EXPECT_EQ(hook.calls.size(), 0u);
    g.call_cdecl(gfn::screen_layout_word_set, {0x2C7F00});
    EXPECT_EQ(guest_ld32(LAYOUT_HOOK), 0x2C7F00u);
    g.call_cdecl(gfn::screen_layout_hook_run);
    EXPECT_EQ(hook.calls.size(), 1u);
}
