#include <gtest/gtest.h>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/fighter_placement.h"

namespace {

struct PlaceFixture : FighterLibFixture {
    PlaceFixture()
    {
        fakes.add(
            {TITLE_SERVICE(anim_fighter_set, CDECL, 3), TITLE_CALLEE_FAKE(fighter_depth_adjust_update, CDECL, 1)});
        clamp = &fakes.add(TITLE_SERVICE(fighter_clamp_to_view, CDECL, 1));
        g.writef32(0x2CDE90, 2.0f); // Kb
        g.writef32(0x2C7BDC, 0.5f); // Ky
        table = g.alloc(8 * 128 * 8);
        h = rec(0);
        f = rec(1);
        g.write32(h + FR_PLACEMENTS, table);
        g.write8(f + FR_CHARACTER, 3);
        g.writef32(h + FR_X, 100.0f);
        g.writef32(h + FR_Y, 10.0f);
        g.write32(h + FR_DEPTH_OFFSET, 1000);
        g.write8(h + FR_DRAW_ORDER, 2);
        g.write8(f + FR_DRAW_ORDER, 5);
    }
    // Entry of character 3 at placement index i.
    void entry(int32_t i, int16_t dx, int16_t dy, uint8_t anim, uint8_t flip, int8_t order, uint8_t depth)
    {
        const guest_addr e = table + 8 * (128 * 3 + i);
        g.write16(e, (uint16_t)dx);
        g.write16(e + 2, (uint16_t)dy);
        g.write8(e + 4, anim);
        g.write8(e + 5, flip);
        g.write8(e + 6, (uint8_t)order);
        g.write8(e + 7, depth);
    }
    ServiceFake* clamp = nullptr;
    guest_addr table = 0, h = 0, f = 0;
};

} // namespace

TEST(fighter_placement, held_fighter_follows_the_holder)
{
    static const struct {
        const char* what;
        int8_t index;
        int16_t holder_facing;
        uint8_t applied;
        float clamp_to; // 0: the clamp leaves it
        float fx, hx;
        uint16_t facing;
        uint8_t order_f, order_h;
        size_t anim_starts;
    } cases[] = {
        {"plain", 4, 0, 9, 0, 120.0f, 100.0f, 1, 2, 5, 1},
        {"mirrored holder", 4, 1, 9, 0, 80.0f, 100.0f, 0, 2, 5, 1},
        {"same index: animation runs on", 4, 0, 4, 0, 120.0f, 100.0f, 1, 2, 5, 0},
        {"clamped: the holder keeps the offset", 4, 0, 9, 110.0f, 110.0f, 90.0f, 1, 2, 5, 1},
        {"negative index reads before the block", -1, 0, 9, 0, 94.0f, 100.0f, 0, 5, 2, 1},
    };
    for (const auto& c : cases) {
        PlaceFixture t;
        t.entry(4, 10, 30, 7, 1, -2, 3);
        t.entry(-1, -3, 0, 8, 0, 1, 0);
        t.g.write8(t.h + FR_FRAME_PLACEMENT, (uint8_t)c.index);
        t.g.write16(t.h + FR_DISPLAY_FACING, (uint16_t)c.holder_facing);
        t.g.write8(t.f + FR_PLACEMENT_APPLIED, c.applied);
        if (c.clamp_to != 0) {
            const float to = c.clamp_to;
            t.fakes.on_call("fighter_clamp_to_view", [to](const FakeCall& call) {
                guest_stf32(call.args[0] + FR_X, to);
                guest_st8(call.args[0] + FR_EDGE_CONTACT, 1);
            });
        }
        t.g.call_cdecl(gfn::fighter_place_held, {t.h, t.f});
        EXPECT_EQ(guest_ldf32(t.f + FR_X), c.fx) << c.what;
        EXPECT_EQ(guest_ldf32(t.h + FR_X), c.hx) << c.what;
        EXPECT_EQ(guest_ldf32(t.f + FR_Y), c.index == 4 ? 25.0f : 10.0f) << c.what;
        EXPECT_EQ(guest_ld16(t.f + FR_DISPLAY_FACING), c.facing) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_DRAW_ORDER), c.order_f) << c.what;
        EXPECT_EQ(guest_ld8(t.h + FR_DRAW_ORDER), c.order_h) << c.what;
        EXPECT_EQ(guest_ld32(t.f + FR_DEPTH_OFFSET), c.index == 4 ? 1768u : 1000u) << c.what;
        EXPECT_EQ(t.fakes.count("anim_fighter_set"), c.anim_starts) << c.what;
        if (c.anim_starts)
            EXPECT_EQ(t.fakes["anim_fighter_set"].call(0).args,
                      (std::vector<uint32_t>{t.f, 16, c.index == 4 ? 7u : 8u}))
                << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_PLACEMENT_APPLIED), (uint8_t)c.index) << c.what;
        EXPECT_EQ(t.fakes["fighter_clamp_to_view"].call(0).args, std::vector<uint32_t>{t.f}) << c.what;
        EXPECT_EQ(t.fakes.count("fighter_depth_adjust_update"), 1u) << c.what;
    }
}

TEST(fighter_placement, holder_follows_the_held_fighter)
{
    static const struct {
        const char* what;
        GuestEntry fn;
        int16_t held_facing;
        bool clamp_moves;
        float hx, fx;
        size_t clamps;
    } cases[] = {
        {"free", gfn::fighter_place_holder_free, 0, true, 70.0f, 50.0f, 0},
        {"free, mirrored", gfn::fighter_place_holder_free, 1, true, 30.0f, 50.0f, 0},
        {"clamped", gfn::fighter_place_holder_clamped, 0, true, 60.0f, 40.0f, 1},
        {"clamped, mirrored", gfn::fighter_place_holder_clamped, 1, true, 60.0f, 80.0f, 1},
        {"clamp leaves it", gfn::fighter_place_holder_clamped, 0, false, 70.0f, 50.0f, 1},
    };
    for (const auto& c : cases) {
        PlaceFixture t;
        t.entry(4, 10, 30, 7, 0, 1, 0);
        t.g.write8(t.h + FR_FRAME_PLACEMENT, 4);
        t.g.writef32(t.f + FR_X, 50.0f);
        t.g.writef32(t.f + FR_Y, 40.0f);
        t.g.write16(t.f + FR_DISPLAY_FACING, (uint16_t)c.held_facing);
        if (c.clamp_moves)
            t.fakes.on_call("fighter_clamp_to_view", [](const FakeCall& call) {
                guest_stf32(call.args[0] + FR_X, 60.0f);
                guest_st8(call.args[0] + FR_EDGE_CONTACT, 2);
            });
        t.g.call_cdecl(c.fn, {t.h, t.f});
        EXPECT_EQ(guest_ldf32(t.h + FR_X), c.hx) << c.what;
        EXPECT_EQ(guest_ldf32(t.f + FR_X), c.fx) << c.what;
        EXPECT_EQ(guest_ldf32(t.h + FR_Y), 25.0f) << c.what;
        EXPECT_EQ(t.fakes.count("fighter_clamp_to_view"), c.clamps) << c.what;
        if (c.clamps)
            EXPECT_EQ(t.fakes["fighter_clamp_to_view"].call(0).args, std::vector<uint32_t>{t.h}) << c.what;
        // The tail turns the held fighter by the holder's facing (0 here).
        EXPECT_EQ(guest_ld16(t.f + FR_DISPLAY_FACING), 0u) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_DRAW_ORDER), 5u) << c.what;
    }
}
