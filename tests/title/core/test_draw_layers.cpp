// Draw layers: sorted insertion, capacity, and what is taken.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/kit/title/title_kit.h"
#include "title/core/draw_layers.h"
#include "title/core/objects.h"

namespace {

guest_addr object_on(ObjectPoolFixture& pool, uint8_t list, int8_t layer, int8_t priority)
{
    const guest_addr r = pool.alloc(list);
    guest_st8(r + OBJ_LAYER, (uint8_t)layer);
    guest_st8(r + OBJ_PRIORITY, (uint8_t)priority);
    return r;
}

std::vector<guest_addr> layer_entries(uint32_t layer)
{
    std::vector<guest_addr> out;
    for (int i = 0; i < (int8_t)guest_ld8(DRAW_LAYER_COUNTS + layer); i++)
        out.push_back(guest_ld32(draw_layer_entry(layer, i)));
    return out;
}

} // namespace

TEST(title_draw_layers, priority_order_is_stable)
{
    TitleGuest g;
    ObjectPoolFixture pool(g);
    g.call_cdecl(gfn::draw_layers_clear);
    const guest_addr p5a = object_on(pool, 1, 3, 5), p3 = object_on(pool, 1, 3, 3), p5b = object_on(pool, 2, 3, 5),
                     p1 = object_on(pool, 2, 3, 1), m2 = object_on(pool, 3, 3, -2), p0 = object_on(pool, 4, 3, 0);
    for (uint8_t l : {1, 2, 3, 4})
        g.call_cdecl(gfn::object_list_draw_add, {l});
    EXPECT_EQ(layer_entries(3), (std::vector<guest_addr>{m2, p0, p1, p3, p5a, p5b}));
}

TEST(title_draw_layers, what_is_taken)
{
    static const struct {
        const char* name;
        uint8_t list;
        uint8_t active;
        int8_t layer;
        bool added;
    } cases[] = {
        {"list 0 active", 0, 1, 2, true},    {"list 4 active", 4, 1, 15, true},   {"list 5 active", 5, 1, 2, false},
        {"list 1 inactive", 1, 0, 2, false}, {"layer 255 (-1)", 1, 1, -1, false}, {"layer 16", 1, 1, 16, false},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        ObjectPoolFixture pool(g);
        g.call_cdecl(gfn::draw_layers_clear);
        const guest_addr r = object_on(pool, c.list, c.layer, 0);
        guest_st8(r + OBJ_ACTIVE, c.active);
        WriteSet ws({{DRAW_LAYER_COUNTS, 16}, {DRAW_LAYER_ENTRIES, 16 * 96 * 4}, {r, OBJECT_RECORD_SIZE}});
        if (c.added)
            ws.expect(DRAW_LAYER_COUNTS + c.layer, 1, 1).expect(draw_layer_entry(c.layer, 0), 4, r);
        g.run_host([&] { draw_layer_add(r); });
        EXPECT_TRUE(ws.check()) << c.name;
    }
}

TEST(title_draw_layers, a_full_layer_drops_the_97th_and_clear_keeps_entries)
{
    TitleGuest g;
    ObjectPoolFixture pool(g);
    g.call_cdecl(gfn::draw_layers_clear);
    std::vector<guest_addr> rs;
    for (int i = 0; i < 97; i++)
        rs.push_back(object_on(pool, 1, 7, (int8_t)(i % 3)));
    g.call_cdecl(gfn::object_list_draw_add, {0x201}); // low byte: list 1
    EXPECT_EQ(guest_ld8(DRAW_LAYER_COUNTS + 7), 96u);
    const std::vector<guest_addr> in = layer_entries(7);
    EXPECT_EQ(std::count(in.begin(), in.end(), rs[96]), 0);
    for (size_t i = 1; i < in.size(); i++)
        EXPECT_LE((int8_t)guest_ld8(in[i - 1] + OBJ_PRIORITY), (int8_t)guest_ld8(in[i] + OBJ_PRIORITY));
    WriteSet ws({{DRAW_LAYER_COUNTS, 16}, {DRAW_LAYER_ENTRIES, 16 * 96 * 4}});
    ws.expect(DRAW_LAYER_COUNTS + 7, 1, 0);
    g.call_cdecl(gfn::draw_layers_clear);
    EXPECT_TRUE(ws.check());
}
