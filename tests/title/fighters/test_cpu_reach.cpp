#include <gtest/gtest.h>

#include <vector>

#include "tests/kit/title/fighter_fixture.h"
#include "title/fighters/cpu/cpu_work.h"
#include "title/fighters/lib/hit_lists.h"

namespace {

struct ReachFixture {
    TitleGuest g;
    FighterFixture fx{g};
    guest_addr f = fx.fighter(0);

    ReachFixture()
    {
        g.writef32(AI_UNIT_X, 1.0f);
        g.writef32(AI_UNIT_Y, 1.0f);
        fx.place(0, 0.0f, 0.0f, 0);
        fx.set_box(0, 2, {0, 10, 0, 10});
        fx.set_box_set(0, 0, {0, 0, 2, 0, 0, 0, 0, 0});
        fx.use_box_set(0, 0);
        fx.set_box(1, 1, {0, 0, 0, 10}); // the attack box: its near edge at the object
        g.write8(fx.attack(1, 0) + 16, 1);
    }

    // An object of side 1's hit list, with fighter 1's tables.
    guest_addr add_object(uint32_t i, uint8_t kind, bool active, float x)
    {
        const guest_addr a = g.alloc(FIGHTER_RECORD_SIZE);
        fx.give_tables(a, 1);
        g.write8(a + FR_KIND, kind);
        g.write8(a + FR_FRAME_CLASS, active ? 0x80 : 0x60);
        g.writef32(a + FR_X, x);
        g.write32((guest_addr)HIT_LIST + HIT_LIST_SIDE_BYTES + 4 * i, a);
        g.write8(HIT_PREVIOUS + 1, (uint8_t)(i + 1));
        return a;
    }
};

struct Obj {
    uint8_t kind;
    bool active;
    float x;
};

} // namespace

TEST(cpu_reach, threat_is_the_nearest_edge_ahead_or_a_touching_box)
{
    static const struct {
        const char* what;
        std::vector<Obj> objects;
        int found; // index, -1 none
        float reach;
    } cases[] = {
        {"none registered", {}, -1, 54611.668f},
        {"the nearer of two", {{0, true, -30}, {1, true, -20}}, 1, 20},
        {"the first stays when nearer", {{3, true, -30}, {1, true, -40}}, 0, 30},
        {"a touching box at once", {{0, true, 5}, {1, true, -2}}, 0, 0},
        {"kinds 2 and 4, inactive", {{2, true, -10}, {4, true, -10}, {0, false, -10}}, -1, 54611.668f},
        {"behind, not touching", {{0, true, 50}}, -1, 54611.668f},
    };
    for (const auto& c : cases) {
        ReachFixture x;
        x.g.write8(HIT_PREVIOUS + 1, 0);
        std::vector<guest_addr> objects;
        for (size_t i = 0; i < c.objects.size(); i++)
            objects.push_back(x.add_object((uint32_t)i, c.objects[i].kind, c.objects[i].active, c.objects[i].x));
        const guest_addr found = x.g.call_cdecl(gfn::ai_find_threat, {x.f});
        EXPECT_EQ(found, c.found < 0 ? 0u : objects[(size_t)c.found]) << c.what;
        EXPECT_EQ(guest_ldf32(x.f + AI_REACH), c.reach) << c.what;
    }
}

TEST(cpu_reach, box_overlaps_strict_and_inclusive_edges)
{
    // A's box 1 half-width 5 at A.x; B's box 2 half-width 10, half-height 4.
    static const struct {
        float ax, ay;
        uint16_t b_box;
        uint32_t x_only, xy;
    } cases[] = {
        {14.0f, 0.0f, 2, 1, 1}, {15.0f, 0.0f, 2, 0, 1}, // summed half-widths exactly: only xy counts
        {16.0f, 0.0f, 2, 0, 0}, {0.0f, 10.0f, 2, 1, 1}, // heights scaled by the horizontal unit
        {0.0f, 11.0f, 2, 1, 0}, {0.0f, 0.0f, 0, 0, 0},  // box 0 of B: x tests box 0, xy none
    };
    for (const auto& c : cases) {
        ReachFixture x;
        x.g.writef32(AI_UNIT_X, 1.0f);
        x.g.writef32(AI_UNIT_Y, 3.0f);
        const guest_addr a = x.fx.fighter(1), b = x.fx.fighter(0);
        x.fx.set_box(1, 1, {0, 5, 0, 6});
        x.fx.set_box(0, 2, {0, 10, 0, 4});
        x.fx.place(1, c.ax, c.ay, 0);
        uint32_t x_only = 9, xy = 9;
        x.g.run_host([&] {
            GuestCpuState* cpu = guest_cpu();
            cpu->eax = a;
            cpu->edx = b;
            x_only = guest_call_cdecl(gfn::ai_box_overlap_x, {c.b_box, 1});
            const uint32_t edi = cpu->edi;
            cpu->eax = c.b_box;
            cpu->ecx = a;
            cpu->edi = b;
            xy = guest_call_cdecl(gfn::ai_box_overlap_xy, {1});
            cpu->edi = edi;
        });
        EXPECT_EQ(x_only, c.x_only) << c.ax << "," << c.ay;
        EXPECT_EQ(xy, c.xy) << c.ax << "," << c.ay;
    }
}

TEST(cpu_reach, attack_entry_reaches_a_body_box)
{
    static const struct {
        uint8_t box1, box2;
        float ax;
        uint32_t reaches;
    } cases[] = {
        {1, 0, 10, 1},
        {0, 1, 10, 1}, // the second attack box
        {0, 0, 10, 0}, // no attack box
        {1, 0, 40, 0},
    };
    for (const auto& c : cases) {
        ReachFixture x;
        x.fx.set_box(1, 1, {0, 5, 0, 5});
        x.g.write8(x.fx.attack(1, 3) + 16, c.box1);
        x.g.write8(x.fx.attack(1, 3) + 17, c.box2);
        x.fx.place(1, c.ax, 0, 1);
        EXPECT_EQ(x.g.call_cdecl(gfn::ai_attack_entry_reaches, {x.fx.fighter(1), x.f, 0x83}), c.reaches)
            << (int)c.box1 << (int)c.box2 << " " << c.ax;
    }
}

TEST(cpu_reach, script_areas)
{
    // The opponent (fighter 1) has body box 3 at its x; the area is 10 wide,
    // offset 20 ahead of the fighter.
    static const struct {
        const char* what;
        int16_t half_width, half_height, x_offset, y_offset;
        uint16_t facing;
        float ox, oy;
        uint16_t body;
        uint32_t hits;
    } cases[] = {
        {"ahead", 10, 0, 20, 0, 0, -20, 0, 3, 1},         {"facing the other way", 10, 0, 20, 0, 1, 20, 0, 3, 1},
        {"the other side", 10, 0, 20, 0, 0, 20, 0, 3, 0}, {"edge exactly", 10, 0, 20, 0, 0, -35, 0, 3, 0},
        {"no limits", 0, 0, 20, 0, 0, 500, 500, 3, 1},    {"empty body words", 0, 0, 20, 0, 0, 0, 0, 0x1000, 0},
        {"above the area", 0, 5, 0, 0, 0, 0, -20, 3, 0},  {"inside the height", 0, 5, 0, 0, 0, 0, -9, 3, 1},
    };
    for (const auto& c : cases) {
        ReachFixture x;
        x.fx.set_box(1, 3, {0, 5, 0, 5});
        x.fx.set_box_set(1, 0, {0, 0, 0, c.body, 0, 0, 0, 0});
        x.fx.use_box_set(1, 0);
        x.fx.place(0, 0, 0, c.facing);
        x.fx.place(1, c.ox, c.oy, 0);
        const guest_addr ops = x.g.alloc(16);
        x.g.write_table32(ops, {(uint32_t)(uint16_t)c.half_width, (uint32_t)(uint16_t)c.half_height,
                                0xABCD0000u | (uint16_t)c.x_offset, (uint32_t)(uint16_t)c.y_offset});
        EXPECT_EQ(x.g.call_cdecl(gfn::ai_area_hits_opponent, {x.f, ops}), c.hits) << c.what;
        // The same area against an attack object with the same box as its attack box.
        const guest_addr a = x.add_object(0, 3, false, c.ox);
        x.g.writef32(a + FR_Y, c.oy);
        x.g.write32(a + FR_BOX_SET, x.fx.box_sets(1) + 16 * 1);
        x.fx.set_box_set(1, 1, {c.body, 0, 0, 0, 0, 0, 0, 0});
        EXPECT_EQ(x.g.call_cdecl(gfn::ai_area_hits_attack_object, {x.f, ops}), c.hits) << c.what << " (object)";
    }
}
