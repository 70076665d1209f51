#include <gtest/gtest.h>

#include "tests/kit/title/title_kit.h"
#include "title/gfx/tex_memory.h"

namespace {

// A small table of `count` records over its own region, set up through
// tex_table_init.
struct SmallTable {
    TitleGuest& g;
    guest_addr table, records, base;
    uint32_t count, size, alignment;
    uint32_t start;

    SmallTable(TitleGuest& guest, uint32_t n, uint32_t region, uint32_t align, uint32_t upward)
        : g(guest), table(guest.alloc(TEX_TABLE_SIZE)), records(guest.alloc(n * TEX_BLOCK_BYTES)),
          base(guest.alloc(region + 64) + 4), count(n), size(region), alignment(align)
    {
        for (uint32_t i = 0; i < n * TEX_BLOCK_BYTES; i++)
            guest_st8(records + i, 0xEE); // init must clear them
        start = g.call_cdecl(tex_table_init, {table, records, n, base, region, align, upward});
    }
    uint32_t alloc(uint32_t n) { return g.call_cdecl(tex_table_alloc, {table, n}); }
    uint32_t alloc_compacting(uint32_t n) { return g.call_cdecl(tex_table_alloc_compacting, {table, n}); }
    guest_addr get(uint32_t h) { return g.call_cdecl(tex_table_get, {table, h}); }
    uint32_t release(uint32_t h) { return g.call_cdecl(tex_table_free, {table, h}); }
    uint32_t update() { return g.call_cdecl(tex_table_update, {table}); }
    guest_addr reserve(uint32_t n) { return g.call_cdecl(tex_table_reserve, {table, n}); }
    uint32_t word(uint32_t off) { return guest_ld32(table + off); }
    void fill(guest_addr a, uint32_t n, uint8_t seed)
    {
        for (uint32_t i = 0; i < n; i++)
            guest_st8(a + i, (uint8_t)(seed + i));
    }
    bool holds(guest_addr a, uint32_t n, uint8_t seed)
    {
        for (uint32_t i = 0; i < n; i++)
            if (guest_ld8(a + i) != (uint8_t)(seed + i))
                return false;
        return true;
    }
};

uint32_t align_up(uint32_t x, uint32_t a) { return (x + a - 1) & ~(a - 1); }

} // namespace

TEST(title_tex_memory, init_lays_out_both_directions)
{
    TitleGuest g;
    SmallTable up(g, 8, 0x400, 0x20, 1);
    EXPECT_EQ(up.start, align_up(up.base + 16, 0x20));
    EXPECT_EQ(up.word(TEX_TABLE_CURSOR), up.start);
    EXPECT_EQ(up.word(TEX_TABLE_USABLE), 0x400u - 16);
    EXPECT_EQ(up.word(TEX_TABLE_RESERVED), 0u);
    for (uint32_t i = 0; i < 8 * TEX_BLOCK_BYTES; i += 4)
        ASSERT_EQ(guest_ld32(up.records + i), 0u) << i;

    SmallTable down(g, 8, 0x400, 0x20, 0);
    EXPECT_EQ(down.start, (down.base + 0x400 - 16) & ~0x1Fu);
    // Blocks grow downward from start.
    const uint32_t h = down.alloc(0x30);
    EXPECT_EQ(down.get(h), (down.start - 0x30) & ~0x1Fu);
    EXPECT_EQ(down.word(TEX_TABLE_CURSOR), down.get(h));
    EXPECT_EQ(down.reserve(0x10), down.start - down.word(TEX_TABLE_USABLE));
}

TEST(title_tex_memory, handles_free_and_reuse)
{
    TitleGuest g;
    SmallTable t(g, 4, 0x400, 0x20, 1);
    const uint32_t a = t.alloc(0x21);
    const uint32_t b = t.alloc(0x10);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(t.get(a), t.start);
    EXPECT_EQ(t.get(b), t.start + 0x40);
    EXPECT_EQ(t.word(TEX_TABLE_USED), 0x31u);

    // Bad handles: none, past the table, freed.
    for (uint32_t h : {0u, 5u, 0xFFFFFFFFu}) {
        EXPECT_EQ(t.get(h), 0u) << h;
        EXPECT_EQ(t.release(h), 0u) << h;
    }
    EXPECT_EQ(t.release(a), 1u);
    EXPECT_EQ(t.release(a), 0u);
    EXPECT_EQ(t.get(a), 0u);
    EXPECT_EQ(t.word(TEX_TABLE_USED), 0x10u);

    // The record comes back at once, its memory only through compaction.
    const uint32_t c = t.alloc(0x10);
    EXPECT_EQ(c, a);
    EXPECT_EQ(t.get(c), t.start + 0x60);
}

TEST(title_tex_memory, allocation_limits)
{
    TitleGuest g;
    // usable 0x100 - 8 = 0xF8; start is base + 8 rounded to 0x20.
    SmallTable t(g, 4, 0x100, 0x20, 1);
    const uint32_t free_bytes = t.word(TEX_TABLE_USABLE);
    // free == size + alignment fails; one byte less succeeds.
    EXPECT_EQ(t.alloc(free_bytes - 0x20), 0u);
    EXPECT_EQ(t.word(TEX_TABLE_CURSOR), t.start);
    EXPECT_NE(t.alloc(free_bytes - 0x21), 0u);

    // Sizes whose sums or rounding would wrap are refused.
    SmallTable big(g, 4, 0x400, 0x20, 1);
    EXPECT_EQ(g.call_cdecl(tex_table_alloc_aligned, {big.table, 0xFFFFFFE0u, 0x20}), 0u);
    EXPECT_EQ(big.alloc(0xFFFFFFFFu), 0u);
    EXPECT_EQ(big.reserve(0xFFFFFFF0u), 0u);
    EXPECT_EQ(big.word(TEX_TABLE_RESERVED), 0u);
    EXPECT_EQ(big.word(TEX_TABLE_CURSOR), big.start);

    // All records live: no handle even with memory free, compaction or not.
    SmallTable full(g, 2, 0x1000, 0x20, 1);
    EXPECT_NE(full.alloc(0x10), 0u);
    EXPECT_NE(full.alloc(0x10), 0u);
    EXPECT_EQ(full.alloc(0x10), 0u);
    EXPECT_EQ(full.alloc_compacting(0x10), 0u);

    // A zero-size block leaves its record free.
    SmallTable zero(g, 4, 0x400, 0x20, 1);
    EXPECT_EQ(zero.alloc(0), 1u);
    EXPECT_EQ(zero.alloc(0x10), 1u);
}

TEST(title_tex_memory, compaction_packs_and_moves_contents)
{
    TitleGuest g;
    SmallTable t(g, 6, 0x400, 0x20, 1);
    EXPECT_EQ(t.update(), t.start); // nothing live

    const uint32_t a = t.alloc(0x50), b = t.alloc(0x70), c = t.alloc(0x28);
    t.fill(t.get(b), 0x70, 0x10);
    t.fill(t.get(c), 0x28, 0x80);
    t.release(a);
    // The freed record is reused, its new block placed after c: index order
    // differs from address order, which the sort puts right.
    const uint32_t d = t.alloc(0x08);
    EXPECT_EQ(d, a);
    t.fill(t.get(d), 0x08, 0x40);

    const uint32_t cursor = t.update();
    // b overlaps its old place (moves down 0x60 over 0x70 bytes).
    EXPECT_EQ(t.get(b), t.start);
    EXPECT_EQ(t.get(c), t.start + 0x80);
    EXPECT_EQ(t.get(d), t.start + 0xC0);
    EXPECT_EQ(cursor, t.start + 0xC8);
    EXPECT_EQ(t.word(TEX_TABLE_CURSOR), cursor);
    EXPECT_TRUE(t.holds(t.get(b), 0x70, 0x10));
    EXPECT_TRUE(t.holds(t.get(c), 0x28, 0x80));
    EXPECT_TRUE(t.holds(t.get(d), 0x08, 0x40));
}

TEST(title_tex_memory, downward_compaction_moves_up_over_itself)
{
    TitleGuest g;
    SmallTable t(g, 4, 0x400, 0x20, 0);
    const uint32_t a = t.alloc(0x20), b = t.alloc(0x60);
    t.fill(t.get(b), 0x60, 0x33);
    t.release(a);
    EXPECT_EQ(t.update(), t.start - 0x60);
    EXPECT_EQ(t.get(b), t.start - 0x60);
    EXPECT_TRUE(t.holds(t.get(b), 0x60, 0x33));
}

TEST(title_tex_memory, compacting_alloc_retries_after_update)
{
    TitleGuest g;
    SmallTable t(g, 4, 0x200, 0x20, 1);
    const uint32_t a = t.alloc(0x100);
    ASSERT_NE(a, 0u);
    t.release(a);
    EXPECT_EQ(t.alloc(0x100), 0u);
    const uint32_t h = t.alloc_compacting(0x100);
    EXPECT_NE(h, 0u);
    EXPECT_EQ(t.get(h), t.start);
}

TEST(title_tex_memory, scratch_reserve)
{
    TitleGuest g;
    SmallTable t(g, 4, 0x208, 0x20, 1); // usable 0x200
    const uint32_t usable = t.word(TEX_TABLE_USABLE);
    const guest_addr s = t.reserve(0x21);
    EXPECT_EQ(s, t.start + usable - 0x40);
    EXPECT_EQ(t.reserve(0x10), t.start + usable - 0x60);
    // Scratch shrinks what allocation sees, until cleared.
    EXPECT_EQ(t.alloc(usable - 0x60), 0u);
    g.call_cdecl(tex_table_reserve_clear, {t.table});
    EXPECT_EQ(t.word(TEX_TABLE_RESERVED), 0u);
    // An exact fit of the whole free space succeeds; one more byte does not.
    EXPECT_EQ(t.reserve(usable + 1), 0u);
    EXPECT_EQ(t.reserve(usable), t.start);
}

TEST(title_tex_memory, title_table_wrappers)
{
    TitleGuest g;
    const guest_addr base = g.alloc(0x10000);
    const uint32_t start = g.call_cdecl(tex_table_setup, {base, 0x10000, TEX_REGION_ALIGNMENT});
    EXPECT_EQ(start, align_up(base + 2 * TEX_TABLE_COUNT, TEX_REGION_ALIGNMENT));
    EXPECT_EQ(guest_ld32((guest_addr)TEX_MEMORY_TABLE + TEX_TABLE_RECORDS_WORD), (uint32_t)TEX_TABLE_RECORDS);
    EXPECT_EQ(guest_ld32((guest_addr)TEX_MEMORY_TABLE + TEX_TABLE_COUNT_WORD), (uint32_t)TEX_TABLE_COUNT);

    const uint32_t h = g.call_cdecl(tex_alloc, {0x40});
    const uint32_t k = g.call_cdecl(tex_alloc_no_compact, {0x40});
    EXPECT_EQ(g.call_cdecl(gfn::tex_get, {h}), start);
    EXPECT_EQ(g.call_cdecl(gfn::tex_get, {k}), start + 0x40);
    EXPECT_EQ(g.call_cdecl(gfn::tex_get, {TEX_TABLE_COUNT + 1}), 0u);
    EXPECT_EQ(g.call_cdecl(tex_free, {h}), 1u);
    EXPECT_EQ(g.call_cdecl(tex_update), start + 0x40);
    EXPECT_EQ(g.call_cdecl(gfn::tex_get, {k}), start);
    const guest_addr s = g.call_cdecl(tex_reserve, {0x20});
    EXPECT_EQ(s, start + 0x10000 - 2 * TEX_TABLE_COUNT - 0x20);
    g.call_cdecl(tex_reserve_clear);
    EXPECT_EQ(guest_ld32((guest_addr)TEX_MEMORY_TABLE + TEX_TABLE_RESERVED), 0u);
}

TEST(title_tex_memory, arena_two_ends_mark_and_release)
{
    TitleGuest g;
    const guest_addr arena = g.alloc(GFX_ARENA_SIZE);
    const guest_addr marker = g.alloc(8);
    const guest_addr base = g.alloc(0x100) + 2;
    EXPECT_EQ(g.call_cdecl(gfx_arena_init, {arena, base, 0x41, 4}), 1u);
    const guest_addr low = align_up(base, 4), high = align_up(base + 0x44, 4);
    EXPECT_EQ(guest_ld32(arena + GFX_ARENA_LOW_LIMIT), low);
    EXPECT_EQ(guest_ld32(arena + GFX_ARENA_HIGH_LIMIT), high);

    EXPECT_EQ(g.call_cdecl(gfx_arena_alloc, {arena, 3, 0}), low);
    EXPECT_EQ(g.call_cdecl(gfx_arena_alloc, {arena, 8, 1}), high - 8);
    g.call_cdecl(gfx_arena_mark, {arena, 0, marker});
    EXPECT_EQ(guest_ld32(marker + GFX_ARENA_MARK_END), 0u);
    EXPECT_EQ(g.call_cdecl(gfx_arena_alloc, {arena, 8, 0}), low + 4);
    EXPECT_EQ(g.call_cdecl(gfx_arena_alloc, {arena, 4, 0}), low + 12);
    g.call_cdecl(gfx_arena_release, {arena, marker});
    EXPECT_EQ(g.call_cdecl(gfx_arena_alloc, {arena, 8, 0}), low + 4); // reused

    // Exact fit succeeds, then nothing is left.
    const uint32_t left = (high - 8) - (low + 12);
    EXPECT_EQ(g.call_cdecl(gfx_arena_alloc, {arena, left + 1, 1}), 0u);
    EXPECT_EQ(g.call_cdecl(gfx_arena_alloc, {arena, left, 1}), low + 12);
    EXPECT_EQ(g.call_cdecl(gfx_arena_alloc, {arena, 1, 0}), 0u);

    // Sizes whose rounding wraps are refused.
    EXPECT_EQ(g.call_cdecl(gfx_arena_alloc, {arena, 0xFFFFFFFEu, 0}), 0u);
    EXPECT_EQ(g.call_cdecl(gfx_arena_alloc, {arena, 0xFFFFFFFEu, 1}), 0u);
    EXPECT_EQ(guest_ld32(arena + GFX_ARENA_HIGH_CURSOR), low + 12);

    // The high end's mark.
    g.call_cdecl(gfx_arena_mark, {arena, 1, marker});
    EXPECT_EQ(guest_ld32(marker + GFX_ARENA_MARK_CURSOR), low + 12);
    EXPECT_EQ(guest_ld32(marker + GFX_ARENA_MARK_END), 1u);
}
