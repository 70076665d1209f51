// Draw dispatch and model drawing over the graphics-layer fakes: colour
// factor, render-state toggles, the node walk and the part states.
#include <gtest/gtest.h>

#include <limits>

#include "tests/title/core/draw_world.h"
#include "title/core/draw_dispatch.h"

namespace {

struct ModelWorld : DrawWorld {
    guest_addr descriptor, roots, parts;
    explicit ModelWorld(TitleGuest& guest) : DrawWorld(guest)
    {
        g.writef32(DEFAULT_ALPHA, 1.0f);
        g.writef32(COLOUR_SCALE, 255.0f);
        g.write_tablef32(TINT_RED, {0.5f, 0.5f, 1.0f});
        for (uint32_t i = 0; i < 8; i++) {
            g.write32(STATE_93_TABLE_A + 4 * i, 1u << i);
            g.write32(STATE_93_TABLE_B + 4 * i, 0x100u << i);
        }
        g.write32(COLOUR_FACTOR_WORD, 0xFF102030);
        descriptor = g.alloc(32);
        roots = g.alloc(16);
        parts = g.alloc(PART_RECORD_SIZE * 4);
        g.write32(descriptor + DESC_ROOT_NODES, roots);
        g.write32(descriptor + DESC_PARTS, parts);
        for (uint32_t i = 0; i < 4; i++) {
            g.write32(parts + PART_RECORD_SIZE * i + PART_MESH, 100 + i);
            g.write32(parts + PART_RECORD_SIZE * i + PART_FLAGS, 0);
        }
    }
    // A node with a local translation (x, 0, 0) and a part index.
    guest_addr node(float x, int32_t part = -1)
    {
        const guest_addr n = g.alloc(0x190);
        write_matrix(n + NODE_MATRIX, translation(x, 0, 0));
        g.write32(n + NODE_PART, (uint32_t)part);
        g.write32(n + NODE_CHILD, 0);
        g.write32(n + NODE_SIBLING, 0);
        return n;
    }
    guest_addr drawable(uint32_t n, uint32_t flags, guest_addr root)
    {
        const guest_addr o = object(n);
        g.write32(o + OBJ_DESCRIPTOR, descriptor);
        g.write32(o + OBJ_DISPLAY_FLAGS, flags);
        write_matrix(o + OBJ_MATRIX, translation(1000, 0, 0));
        g.write32(roots, root);
        return o;
    }
};

} // namespace

TEST(title_draw_dispatch, colour_factor_truncates_without_clamping)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    static const struct {
        const char* what;
        uint32_t flags;
        float alpha;
        float colour[3];
        uint32_t expected;
    } cases[] = {
        {"defaults", 0, 0.2f, {9, 9, 9}, 0xFFFFFFFF},
        {"alpha", OBJ_FLAG_ALPHA, 0.5f, {9, 9, 9}, 0x7FFFFFFF},
        {"object colour, 382 keeps 0x7E", OBJ_FLAG_COLOUR, 0.5f, {1.5f, 0.5f, 0.0f}, 0xFF7E7F00},
        {"tint only", OBJ_FLAG_TINT, 0.5f, {9, 9, 9}, 0xFF7F7FFF},
        {"colour times tint", OBJ_FLAG_COLOUR | OBJ_FLAG_TINT, 0.5f, {2.0f, 1.0f, 0.5f}, 0xFFFF7F7F},
        {"NaN alpha: integer indefinite", OBJ_FLAG_ALPHA, nan, {9, 9, 9}, 0x00FFFFFF},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        ModelWorld w(g);
        const guest_addr o = w.object(1);
        g.write32(o + OBJ_DISPLAY_FLAGS, c.flags);
        g.writef32(o + OBJ_ALPHA, c.alpha);
        g.write_tablef32(o + OBJ_COLOUR, {c.colour[0], c.colour[1], c.colour[2]});
        g.run_host([&] { object_tint_apply(o); });
        ASSERT_EQ(w.states.size(), 1u) << c.what;
        EXPECT_EQ(w.states[0].state, 102u);
        EXPECT_EQ(w.states[0].value, c.expected) << c.what << std::hex << " got " << w.states[0].value;
    }
}

TEST(title_draw_dispatch, toggles_frame_the_model_and_flag_13_draws_nothing)
{
    static const struct {
        const char* what;
        uint32_t flags;
        bool root_table;
        std::vector<std::string> trace;
    } cases[] = {
        {"all toggles",
         OBJ_FLAG_STATE_108 | OBJ_FLAG_STATE_107 | OBJ_FLAG_STATE_99 | OBJ_FLAG_STATE_98,
         true,
         {"state 102 FFFFFFFF", "state 108 7", "state 107 0", "state 99 20000", "state 98 10000", "state 25",
          "state 13 0", "state 93 102", "mesh 100", "state 108 3", "state 107 1", "state 99 0", "state 98 0"}},
        {"no root-node table: toggles still set and put back",
         OBJ_FLAG_STATE_107,
         false,
         {"state 102 FFFFFFFF", "state 107 0", "state 107 1"}},
        {"flag 13: colour factor only", OBJ_FLAG_NO_MODEL | OBJ_FLAG_STATE_107, true, {"state 102 FFFFFFFF"}},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        ModelWorld w(g);
        const guest_addr o = w.drawable(1, c.flags, w.node(5, 0));
        if (!c.root_table)
            g.write32(w.descriptor + DESC_ROOT_NODES, 0);
        g.run_host([&] { object_display_draw(o, 6); });
        EXPECT_EQ(w.trace, c.trace) << c.what;
    }
}

TEST(title_draw_dispatch, node_walk_follows_child_then_sibling_and_never_climbs_back)
{
    for (bool grandchild : {false, true}) {
        TitleGuest g;
        ModelWorld w(g);
        const guest_addr r = w.node(1, 0), c1 = w.node(10, 1), c2 = w.node(100, 2), d = w.node(7, 3);
        const guest_addr rs = w.node(50, 3); // a sibling of the root: never visited
        g.write32(r + NODE_CHILD, c1);
        g.write32(r + NODE_SIBLING, rs);
        g.write32(c1 + NODE_SIBLING, c2);
        if (grandchild)
            g.write32(c1 + NODE_CHILD, d);
        const guest_addr o = w.drawable(1, 0, r);
        g.run_host([&] { object_display_draw(o, 6); });
        const Matrix base = translation(1000, 0, 0);
        std::vector<Matrix> expected = {base, multiply(translation(10, 0, 0), base)};
        if (grandchild)
            expected.push_back(multiply(translation(7, 0, 0), multiply(translation(10, 0, 0), base)));
        else
            expected.push_back(multiply(translation(100, 0, 0), base));
        EXPECT_EQ(w.drawn_with, expected) << "grandchild " << grandchild;
        EXPECT_EQ(w.fakes["gfx_model_draw"].count(), 3u);
    }
}

TEST(title_draw_dispatch, part_states_half_alpha_and_offset_transform)
{
    static const struct {
        const char* what;
        uint32_t part_flags, object_flags, factor;
        uint32_t state_93;
        uint32_t drawn_factor; // 0: no halving
        bool offset_state, offset_translation;
    } cases[] = {
        {"defaults", 0, 0, 0xFF102030, 0x100 | 0x2, 0, false, false},
        {"tables by the part", PART_FLAG_STATE_93 | 3u << 16 | 5u << 19, 0, 0xFF102030, (0x100u << 5) | (1u << 3), 0,
         false, false},
        {"half alpha of 0xFF", PART_FLAG_HALF_ALPHA, 0, 0xFF102030, 0x102, 0x7F102030, false, false},
        {"half alpha of 0x01", PART_FLAG_HALF_ALPHA, 0, 0x01102030, 0x102, 0x00102030, false, false},
        {"offset part, identity", PART_FLAG_OFFSET, 0, 0xFF102030, 0x102, 0, true, false},
        {"offset part with the object's offset", PART_FLAG_OFFSET, OBJ_FLAG_OFFSET, 0xFF102030, 0x102, 0, true, true},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        ModelWorld w(g);
        g.write32(w.parts + PART_FLAGS, c.part_flags);
        g.write32(COLOUR_FACTOR_WORD, c.factor);
        const guest_addr o = w.drawable(1, c.object_flags, w.node(0, 0));
        g.writef32(o + OBJ_OFFSET_U, 0.25f);
        g.writef32(o + OBJ_OFFSET_V, 0.75f);
        g.run_host([&] { object_display_draw(o, 6); });
        ASSERT_EQ(w.fakes["gfx_model_draw"].count(), 1u) << c.what;
        std::vector<StateCall> s93, s26, s102;
        for (const auto& s : w.states) {
            if (s.state == 93)
                s93.push_back(s);
            if (s.state == 26)
                s26.push_back(s);
            if (s.state == 102)
                s102.push_back(s);
        }
        ASSERT_EQ(s93.size(), 1u);
        EXPECT_EQ(s93[0].value, c.state_93) << c.what;
        if (c.drawn_factor) {
            ASSERT_EQ(s102.size(), 3u) << c.what;
            EXPECT_EQ(w.drawn_factor[0], c.drawn_factor) << c.what;
            EXPECT_EQ(s102[2].value, c.factor) << c.what << ": the word put back";
        } else {
            EXPECT_EQ(s102.size(), 1u) << c.what;
        }
        ASSERT_EQ(s26.size(), c.offset_state ? 1u : 0u) << c.what;
        if (c.offset_state)
            EXPECT_EQ(s26[0].matrix, c.offset_translation ? translation(0.25f, 0.75f, 0) : identity_matrix()) << c.what;
    }
}

TEST(title_draw_dispatch, frame_and_part_indices_stay_inside_their_pools)
{
    static const struct {
        const char* what;
        int16_t frame;
        int32_t part;
        bool in_pool;
        bool drawn;
    } cases[] = {
        {"frame 0, part 0", 0, 0, true, true},
        {"negative frame", -1, 0, false, false},
        {"last root entry of the pool", 831, 0, true, true},
        {"frame past the pool", 832, 0, true, false},
        {"part past the pool", 0, 832, true, false},
        {"negative part", 0, -2, false, false},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        ModelWorld w(g);
        const guest_addr root = w.node(0, c.part);
        guest_addr roots = w.roots, parts = w.parts;
        if (c.in_pool) {
            roots = ROOT_NODE_POOL;
            parts = PART_POOL;
            g.write32(parts + PART_MESH, 100);
            g.write32(parts + PART_FLAGS, 0);
            if (c.frame >= 0 && c.frame < 832)
                g.write32(roots + 4 * (uint32_t)c.frame, root);
        }
        g.write32(w.descriptor + DESC_ROOT_NODES, roots);
        g.write32(w.descriptor + DESC_PARTS, parts);
        const guest_addr o = w.drawable(1, 0, root);
        g.write32(w.descriptor + DESC_ROOT_NODES, roots);
        if (c.in_pool && c.frame >= 0 && c.frame < 832)
            g.write32(roots + 4 * (uint32_t)c.frame, root);
        g.write16(o + OBJ_PART, (uint16_t)c.frame);
        g.run_host([&] { object_display_draw(o, 6); });
        EXPECT_EQ(w.fakes["gfx_model_draw"].count(), c.drawn ? 1u : 0u) << c.what;
    }
}

TEST(title_draw_dispatch, dispatcher_runs_display_routines_then_draws_active_objects)
{
    TitleGuest g;
    ModelWorld w(g);
    FakeFunction& routine = g.fake(0x2C7F00, GUEST_CONV_CDECL, 1);
    routine.body = [&w] { w.trace.push_back("routine " + DrawWorld::hex(w.fakes["gfx_render_state_set"].count())); };
    const guest_addr root = w.node(0, 0);
    const guest_addr a = w.drawable(1, OBJ_FLAG_NO_MODEL, root);
    const guest_addr inactive = w.drawable(2, OBJ_FLAG_NO_MODEL, root);
    const guest_addr bare = w.drawable(3, OBJ_FLAG_NO_MODEL, root);
    const guest_addr b = w.drawable(4, OBJ_FLAG_NO_MODEL, root);
    g.write8(inactive + OBJ_ACTIVE, 0);
    g.write32(bare + OBJ_DESCRIPTOR, 0);
    for (guest_addr o : {a, inactive, bare})
        g.write32(o + OBJ_DISPLAY_ROUTINE, 0x2C7F00);
    w.clear_lists();
    w.link(9, {a, inactive, bare, b});
    call_with_al(g, gfn::object_draw_dispatch, 9);
    EXPECT_EQ(w.trace, (std::vector<std::string>{"routine 0", "state 102 FFFFFFFF", "state 102 FFFFFFFF"}));
    ASSERT_EQ(routine.calls.size(), 1u);
    EXPECT_EQ(routine.calls[0].args[0], a);

    w.trace.clear();
    call_with_al(g, gfn::object_draw_dispatch_tail, 9);
    EXPECT_EQ(w.trace.size(), 3u);
}

TEST(title_draw_dispatch, stage_model_unless_scene_8_and_the_field_accessors)
{
    for (uint8_t scene : {8, 0x28}) {
        TitleGuest g;
        ModelWorld w(g);
        g.write8(SCENE_BYTE, scene);
        g.write32(STAGE_DESCRIPTOR, w.descriptor);
        g.write32(w.roots, w.node(3, 0));
        g.run_host([] { stage_model_draw(); });
        if (scene == 8) {
            EXPECT_TRUE(w.trace.empty());
            continue;
        }
        EXPECT_EQ(w.trace, (std::vector<std::string>{"main", "push", "state 25", "state 13 0", "state 93 102",
                                                     "mesh 100", "state 108 3", "pop"}));
        EXPECT_EQ(w.drawn_with[0], identity_matrix());
        EXPECT_EQ(w.fakes["gfx_layer_draw_setup"].call(0).args,
                  (std::vector<uint32_t>{f32_bits(0.5f), f32_bits(0.5f), f32_bits(1.0f)}));
        EXPECT_EQ(w.fakes["gfx_matrix_pop"].call(0).args[0], 1u);
    }
    TitleGuest g;
    const guest_addr o = object_record_at(5);
    g.call_cdecl(gfn::object_field28_set, {o, 0x1234});
    EXPECT_EQ(guest_ld32(o + OBJ_DISPLAY_ROUTINE), 0x1234u);
    g.write32(o + OBJ_DESCRIPTOR, 0xBEEF);
    EXPECT_EQ(g.call_cdecl(gfn::object_field84_get, {o}), 0xBEEFu);
}
