// The object pool and lists, through the real routines on the kit's fixture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/kit/title/title_kit.h"
#include "title/core/objects.h"

TEST(title_objects, ordinary_allocation_leaves_ten_for_the_core)
{
    TitleGuest g;
    ObjectPoolFixture pool(g);
    for (uint32_t n = 0; n < 246; n++)
        ASSERT_EQ(pool.alloc(7), object_record_at(n)) << "allocation " << n;
    EXPECT_EQ(pool.alloc(7), 0u);
    EXPECT_EQ(guest_ld16(OBJECT_FREE_COUNT), 10u);
    for (uint32_t n = 246; n < 256; n++)
        ASSERT_EQ(pool.alloc(7, LINK_TAIL, 0, true), object_record_at(n));
    EXPECT_EQ(pool.alloc(7, LINK_TAIL, 0, true), 0u);
    EXPECT_EQ(guest_ld32(OBJECT_FREE_HEAD), 0u);
    EXPECT_EQ(guest_ld32(OBJECT_FREE_TAIL), 0u);
    EXPECT_EQ((int16_t)guest_ld16(OBJECT_ORDINARY_COUNT), -10);
    EXPECT_EQ(pool.list(7).size(), 256u);
    EXPECT_TRUE(pool.check());

    // The last record freed becomes head and tail of the free list.
    pool.free(object_record_at(100));
    EXPECT_EQ(guest_ld32(OBJECT_FREE_HEAD), object_record_at(100));
    EXPECT_EQ(guest_ld32(OBJECT_FREE_TAIL), object_record_at(100));
    EXPECT_TRUE(pool.check());
}

TEST(title_objects, freed_records_come_back_in_order_of_freeing)
{
    TitleGuest g;
    ObjectPoolFixture pool(g);
    std::vector<guest_addr> rs;
    for (uint32_t n = 0; n < 256; n++)
        rs.push_back(pool.alloc(3, LINK_TAIL, 0, true));
    pool.free(rs[40]);
    pool.free(rs[12]);
    EXPECT_EQ(pool.alloc(5, LINK_TAIL, 0, true), rs[40]); // the ordinary count is still below 0
    EXPECT_EQ(pool.alloc(5, LINK_TAIL, 0, true), rs[12]);
    EXPECT_EQ(guest_ld8(rs[40] + OBJ_LIST), 5u);
    EXPECT_TRUE(pool.check());
}

TEST(title_objects, link_modes_and_unlinking)
{
    static const struct {
        const char* name;
        std::vector<int> order; // expected records (by allocation index) head to tail
        std::vector<int> free;  // then freed
        std::vector<int> after;
    } cases[] = {
        {"tail, head, before b, after b", {1, 2, 0, 3}, {}, {1, 2, 0, 3}},
        {"free the head", {1, 2, 0, 3}, {1}, {2, 0, 3}},
        {"free the tail", {1, 2, 0, 3}, {3}, {1, 2, 0}},
        {"free the middle", {1, 2, 0, 3}, {0}, {1, 2, 3}},
        {"free all", {1, 2, 0, 3}, {0, 1, 2, 3}, {}},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        ObjectPoolFixture pool(g);
        const guest_addr a = pool.alloc(9, LINK_TAIL);
        const guest_addr b = pool.alloc(9, LINK_HEAD);
        const guest_addr d = pool.alloc(9, LINK_BEFORE, a); // between b and a
        const guest_addr e = pool.alloc(9, LINK_AFTER, a);  // after a, the new tail
        const guest_addr by_index[] = {a, b, d, e};
        std::vector<guest_addr> want;
        for (int i : c.order)
            want.push_back(by_index[i]);
        EXPECT_EQ(pool.list(9), want) << c.name;
        for (int i : c.free)
            pool.free(by_index[i]);
        want.clear();
        for (int i : c.after)
            want.push_back(by_index[i]);
        EXPECT_EQ(pool.list(9), want) << c.name;
        EXPECT_EQ(guest_ld32(OBJECT_LIST_TAILS + 4 * 9), want.empty() ? 0 : want.back()) << c.name;
        if (!want.empty())
            EXPECT_EQ(guest_ld32(want.front() + OBJ_PREV), 0u) << c.name;
        EXPECT_TRUE(pool.check()) << c.name;
        for (int i : c.free)
            EXPECT_EQ(guest_ld8(by_index[i] + OBJ_ACTIVE), 0u) << c.name;
    }
}

TEST(title_objects, list_run_survives_an_object_freeing_itself)
{
    TitleGuest g;
    ObjectPoolFixture pool(g);
    const guest_addr a = pool.alloc(2), b = pool.alloc(2), c = pool.alloc(2);
    pool.alloc(4); // another list, not run
    pool.on_run([&](guest_addr r) {
        if (r == b)
            guest_call_cdecl(gfn::object_free, {r});
    });
    pool.run({2});
    EXPECT_EQ(pool.ran(), (std::vector<guest_addr>{a, b, c}));
    EXPECT_EQ(pool.list(2), (std::vector<guest_addr>{a, c}));
    EXPECT_TRUE(pool.check());

    // Freeing the whole list, then running it, runs nothing.
    pool.clear_ran();
    g.call_cdecl(gfn::object_list_free_all, {2});
    pool.run({2});
    EXPECT_TRUE(pool.ran().empty());
    EXPECT_TRUE(pool.check());
}

TEST(title_objects, free_all_of_an_empty_list_only_clears_it)
{
    TitleGuest g;
    ObjectPoolFixture pool(g);
    g.write32(OBJECT_LIST_HEADS + 4 * 30, 0);
    g.write32(OBJECT_LIST_TAILS + 4 * 30, 0);
    g.write16(OBJECT_LIST_COUNTS + 2 * 30, 3); // a stale count
    WriteSet ws({{OBJECT_POOL, 256 * OBJECT_RECORD_SIZE}, {OBJECT_LIST_COUNTS, 184}, {OBJECT_FREE_HEAD, 4}});
    ws.expect(OBJECT_LIST_COUNTS + 2 * 30, 2, 0);
    g.call_cdecl(gfn::object_list_free_all, {0x100 + 30}); // low byte
    EXPECT_TRUE(ws.check());
}

TEST(title_objects, scene_reset_rebuilds_the_pool_and_clears_the_scene_blocks)
{
    TitleGuest g;
    ObjectPoolFixture pool(g);
    for (int i = 0; i < 20; i++)
        pool.alloc((uint8_t)i);
    const guest_addr cleared[] = {CAMERA_BLOCK,    CAMERA_BLOCK + 4 * 91, FOG_BLOCK + 4 * 132,
                                  TINT_BLOCK + 20, SCREEN_FLASH_C,        SCENE_RESET_WORD_B};
    for (guest_addr a : cleared)
        g.write32(a, 0x11111111);
    g.write8(SCENE_RESET_BYTE_A, 1);
    g.write32(CAMERA_BLOCK + 4 * 92, 0x22222222); // past the camera block
    g.call_cdecl(gfn::scene_reset);
    EXPECT_TRUE(pool.check());
    EXPECT_EQ(guest_ld16(OBJECT_FREE_COUNT), 256u);
    EXPECT_EQ(guest_ld32(OBJECT_FREE_HEAD), OBJECT_POOL);
    for (guest_addr a : cleared)
        EXPECT_EQ(guest_ld32(a), 0u) << std::hex << a;
    EXPECT_EQ(guest_ld8(SCENE_RESET_BYTE_A), 0u);
    EXPECT_EQ(guest_ld32(CAMERA_BLOCK + 4 * 92), 0x22222222u);
}

TEST(title_objects, float_abs_on_the_x87_stack)
{
    TitleGuest g;
    static const struct {
        float in;
        double out;
    } cases[] = {{-2.5f, 2.5}, {3.0f, 3.0}, {-0.0f, 0.0}};
    for (const auto& c : cases) {
        const uint32_t top = guest_cpu()->x87_top;
        uint32_t bits;
        std::memcpy(&bits, &c.in, 4);
        g.call_cdecl(gfn::float_abs, {bits});
        EXPECT_EQ(guest_cpu()->x87_top, (top - 1) & 7);
        const double v = guest_fpop();
        EXPECT_EQ(v, c.out);
        EXPECT_FALSE(std::signbit(v));
    }
}
