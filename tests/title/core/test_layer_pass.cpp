// The draw-layer pass: walk order, the translucent second walk, and the
// display fields that each drawn object gets.
#include <gtest/gtest.h>

#include <limits>

#include "tests/title/core/draw_world.h"
#include "title/core/draw_layers.h"
#include "title/core/layer_pass.h"
#include "title/core/world_matrix.h"

namespace {

struct LayerWorld : DrawWorld {
    explicit LayerWorld(TitleGuest& guest) : DrawWorld(guest)
    {
        g.writef32(LAYER_OPACITY_THRESHOLD, 1.0f);
        g.writef32(LAYER_VERTICAL_FACTOR, 0.5f);
        g.writef32(LAYER_DEPTH_FACTOR, 0.25f);
        g.writef32(LAYER_SCALE_X, 2.0f);
        g.writef32(LAYER_SCALE_Y, 3.0f);
        g.writef32(LAYER_PERSPECTIVE, 0.01f);
        g.writef32(LAYER_STEP, 0.5f);
        g.writef32(CAMERA_POSITION_Z, 100.0f);
        g.writef32(CAMERA_VERTICAL_OFFSET, 10.0f);
        for (uint32_t l = 0; l < 16; l++)
            g.writef32(LAYER_DEPTHS + 4 * l, 7.0f);
        g.write32(STATE_93_WORD_A, 0x40);
        g.write32(STATE_93_WORD_B, 0x3);
        fakes.script("object_draw_transform", {20});
        fakes.on_call("gfx_projection_set", [](const FakeCall& c) {
            guest_stf32(c.args[3], 320.0f);
            guest_stf32(c.args[4], 240.0f);
            guest_stf32(c.args[5], 0.5f);
        });
    }
    // An object on a layer, with the opacity given.
    guest_addr sprite(uint32_t n, uint8_t list, int8_t layer, float opacity)
    {
        const guest_addr o = object(n);
        g.write8(o + OBJ_LIST, list);
        g.write8(o + OBJ_LAYER, (uint8_t)layer);
        g.writef32(o + DS_OPACITY, opacity);
        g.write_tablef32(o + OBJ_SCALE, {1.5f, 2.0f});
        return o;
    }
    void layer(uint32_t l, std::initializer_list<guest_addr> objs, int count = -1)
    {
        uint32_t i = 0;
        for (guest_addr o : objs)
            g.write32(draw_layer_entry(l, i++), o);
        g.write8(DRAW_LAYER_COUNTS + l, (uint8_t)(count < 0 ? (int)i : count));
    }
    std::string drew(guest_addr o) const { return "sprite " + hex(o); }
};

} // namespace

TEST(title_layer_pass, opaque_walk_then_translucent_walk)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TitleGuest g;
    LayerWorld w(g);
    const guest_addr a = w.sprite(1, 0, 0, 1.0f);   // at the threshold: opaque
    const guest_addr b = w.sprite(2, 0, 0, 0.5f);   // translucent
    const guest_addr c = w.sprite(3, 1, 2, nan);    // NaN: opaque, owned
    const guest_addr d = w.sprite(4, 5, 2, 0.25f);  // list 5: drawn by neither walk
    const guest_addr e = w.sprite(5, 0, 3, 1.0f);   // on a layer whose count is negative
    const guest_addr f = w.sprite(6, 2, 15, 0.75f); // translucent, owned
    w.layer(0, {a, b});
    w.layer(2, {c, d});
    w.layer(3, {e}, 0x80);
    w.layer(15, {f});
    for (uint32_t k = 0; k < 6; k++)
        g.write32(fighter_record_at(k) + OBJ_FRAME_TABLE, 0);
    g.write8(c + OBJ_OWNER_RECORD, 1);
    g.write8(f + OBJ_OWNER_RECORD, 5);
    g.run_host([] { draw_layer_pass(); });
    EXPECT_EQ(w.calls({"state 107 0", "state 107 1"}),
              (std::vector<std::string>{"layers", w.drew(a), w.drew(c), "state 107 0", w.drew(b), w.drew(f),
                                        "state 107 1", "age"}));
    EXPECT_EQ(w.fakes["gfx_world_transform_reset"].count(), 2u) << "list 0 objects only";
    EXPECT_EQ(w.fakes["screen_scroll_update"].call(0).args, (std::vector<uint32_t>{0x5C9E40, 0, f32_bits(120000.0f)}));
    std::vector<std::string> head, tail;
    for (size_t i = 0; i < 4; i++)
        head.push_back(w.trace[i]);
    EXPECT_EQ(head, (std::vector<std::string>{"state 98 10000", "state 99 20000", "state 13 0", "state 93 43"}));
    const size_t n = w.trace.size();
    EXPECT_EQ(w.trace[n - 3], "state 98 0");
    EXPECT_EQ(w.trace[n - 2], "state 99 0");
}

TEST(title_layer_pass, no_translucent_object_means_no_second_walk)
{
    TitleGuest g;
    LayerWorld w(g);
    const guest_addr a = w.sprite(1, 0, 4, 2.0f);
    w.layer(4, {a});
    g.run_host([] { draw_layer_pass(); });
    EXPECT_EQ(w.calls({"state 107 0", "state 107 1"}),
              (std::vector<std::string>{"layers", w.drew(a), "state 107 0", "state 107 1", "age"}));
}

TEST(title_layer_pass, display_fields_with_and_without_a_frame_entry)
{
    static const struct {
        bool owned;
        uint8_t entry;
        float scale[2];
        uint32_t angle, mirror;
        int16_t anchor[2];
    } cases[] = {
        {false, 0, {3.0f, 6.0f}, 0x12345678, 0xFFFFFFFF, {-3, 4}},
        {false, 2, {6.0f, 18.0f}, 0x5778, 0xFFFFFFFE, {11, 12}},
        {true, 2, {6.0f, 18.0f}, 0x5778, 0xFFFFFFFE, {11, 12}},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        LayerWorld w(g);
        const guest_addr o = w.sprite(1, c.owned ? 3 : 0, 6, 1.0f);
        g.write32(o + OBJ_ROT + 8, 0x12345678);
        g.write16(o + DS_FACING, 0xFFFF);
        g.write16(o + OBJ_ANCHOR_SOURCE_X, (uint16_t)-3);
        g.write16(o + OBJ_ANCHOR_SOURCE_X + 2, 4);
        g.write8(o + OBJ_FRAME_ENTRY, c.entry);
        const guest_addr table = g.alloc(64);
        g.write_bytes(table + 32, {4, 0, 6, 0, 0x00, 0x01, 11, 0, 12, 0, 1, 0});
        if (c.owned) {
            g.write8(o + OBJ_OWNER_RECORD, 4);
            g.write32(fighter_record_at(4) + OBJ_FRAME_TABLE, table);
            g.write32(o + OBJ_FRAME_TABLE, 0xF00000); // not the owned object's table
        } else {
            g.write32(o + OBJ_FRAME_TABLE, table);
        }
        g.write32(o + 0x11C, 0x55);
        g.run_host([&] { c.owned ? object_layer_draw_owned(o) : object_layer_draw(o); });
        EXPECT_EQ(guest_ldf32(o + DS_X), 320.0f);
        EXPECT_EQ(guest_ldf32(o + DS_Y), 235.0f);
        EXPECT_EQ(guest_ldf32(o + DS_DEPTH), 32.0f);
        EXPECT_EQ(guest_ldf32(o + DS_SCALE_X), c.scale[0]);
        EXPECT_EQ(guest_ldf32(o + DS_SCALE_Y), c.scale[1]);
        EXPECT_EQ(guest_ld32(o + DS_ANGLE), c.angle);
        EXPECT_EQ(guest_ld32(o + DS_MIRROR), c.mirror);
        EXPECT_EQ((int16_t)guest_ld16(o + DS_ANCHOR_X), c.anchor[0]);
        EXPECT_EQ((int16_t)guest_ld16(o + DS_ANCHOR_Y), c.anchor[1]);
        EXPECT_EQ(guest_ld32(o + 0x11C), 0u);
        const auto& projection = w.fakes["gfx_projection_set"];
        ASSERT_EQ(projection.count(), 1u);
        EXPECT_EQ(w.fakes["gfx_world_transform_reset"].count(), c.owned ? 0u : 1u);
    }
}

TEST(title_layer_pass, each_sprite_pushes_its_layer_depth_on)
{
    for (uint32_t result : {20u, 0u}) {
        TitleGuest g;
        LayerWorld w(g);
        w.fakes.script("object_draw_transform", {result});
        const guest_addr a = w.sprite(1, 0, 9, 1.0f), b = w.sprite(2, 0, 9, 1.0f);
        g.write32(GAME_STATE_BLOCK + GS_SPRITES_DRAWN, 3);
        w.layer(9, {a, b});
        g.run_host([] { draw_layer_pass(); });
        EXPECT_EQ(guest_ldf32(a + DS_DEPTH), 32.0f);
        EXPECT_EQ(guest_ldf32(b + DS_DEPTH), result ? 42.0f : 32.0f);
        EXPECT_EQ(guest_ldf32(LAYER_DEPTHS + 4 * 9), result ? 27.0f : 7.0f);
        EXPECT_EQ(guest_ld32(GAME_STATE_BLOCK + GS_SPRITES_DRAWN), 3 + 2 * result);
    }
}

TEST(title_layer_pass, objects_the_layer_drawing_refuses)
{
    static const struct {
        const char* what;
        uint8_t list;
        int8_t layer;
        uint8_t owner, active;
        bool owned_routine;
    } cases[] = {
        {"inactive", 0, 1, 0, 0, false},
        {"layer outside 0-15", 0, -1, 0, 1, false},
        {"owned routine, list 0", 0, 1, 0, 1, true},
        {"owned routine, list 5", 5, 1, 0, 1, true},
        {"owner record past 5", 2, 1, 6, 1, true},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        LayerWorld w(g);
        const guest_addr o = w.sprite(1, c.list, c.layer, 1.0f);
        g.write8(o + OBJ_ACTIVE, c.active);
        g.write8(o + OBJ_OWNER_RECORD, c.owner);
        g.run_host([&] { c.owned_routine ? object_layer_draw_owned(o) : object_layer_draw(o); });
        EXPECT_TRUE(w.calls().empty()) << c.what;
        EXPECT_EQ(guest_ldf32(o + DS_X), 0.0f) << c.what;
    }
}

TEST(title_layer_pass, a_drawn_object_changes_only_its_display_fields_and_the_layer_depth)
{
    TitleGuest g;
    LayerWorld w(g);
    const guest_addr o = w.sprite(1, 0, 6, 1.0f);
    g.write32(o + OBJ_ROT + 8, 0x0001ABCD);
    g.write16(o + DS_FACING, 1);
    g.write16(o + OBJ_ANCHOR_SOURCE_X, 5);
    g.write16(o + OBJ_ANCHOR_SOURCE_X + 2, 6);
    g.write32(o + 0x11C, 0x55);
    WriteSet ws({{o, OBJECT_RECORD_SIZE}, {LAYER_DEPTHS, 64}, {GAME_STATE_BLOCK, sizeof(GameState)}});
    ws.expect_f32(o + DS_X, 320.0f)
        .expect_f32(o + DS_Y, 235.0f)
        .expect_f32(o + DS_DEPTH, 32.0f)
        .expect_f32(o + DS_SCALE_X, 3.0f)
        .expect_f32(o + DS_SCALE_Y, 6.0f)
        .expect(o + DS_ANGLE, 4, 0x0001ABCD)
        .expect(o + DS_MIRROR, 4, 1)
        .expect(o + 0x11C, 4, 0)
        .expect(o + DS_ANCHOR_X, 2, 5)
        .expect(o + DS_ANCHOR_Y, 2, 6)
        .expect_f32(LAYER_DEPTHS + 4 * 6, 17.0f)
        .expect(GAME_STATE_BLOCK + GS_SPRITES_DRAWN, 4, 20);
    g.run_host([&] { object_layer_draw(o); });
    EXPECT_TRUE(ws.check());
}
