// The unlock shop's stock: the picks, the prices, the tier lists and the
// placement of the cursor object, on synthetic sets and title tables.
#include <gtest/gtest.h>

#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/core/entries/platform.h"
#include "title/game/entries/stages.h"
#include "title/game/shop_stock.h"

namespace {

uint64_t bits(std::initializer_list<uint32_t> ns)
{
    uint64_t v = 0;
    for (uint32_t n : ns)
        v |= 1ull << n;
    return v;
}

struct ShopStockBench {
    TitleGuest g;
    ServiceFakes f{g};
    guest_addr gs = g.game_state_block();
    guest_addr r = SHOP_RECORD;

    ShopStockBench()
    {
        f.add({TITLE_SERVICE(rng_rand_int, CDECL, 0)});
        for (uint32_t i = 0; i < SHOP_RECORD_DWORDS; i++)
            g.write32(r + 4 * i, 0);
        sets(0, 0, 0);
        // Four distinct price cases in code order, tiers two by two.
        g.write_table32(SHOP_PRICE_SWITCH, {0x171A0, 0x171A0, 0x171B0, 0x171B0, 0x171C0, 0x171C0, 0x171D0, 0x171D0});
        g.write_table32(SHOP_ALLOW_SWITCH, {0x17480, 0x17490, 0x174A0, 0x174B0, 0x174C0});
    }
    void sets(uint64_t a, uint64_t b, uint64_t flags)
    {
        g.write32(gs + GS_SET_A, (uint32_t)a);
        g.write32(gs + GS_SET_A + 4, (uint32_t)(a >> 32));
        g.write32(gs + GS_SET_B, (uint32_t)b);
        g.write32(gs + GS_SET_B + 4, (uint32_t)(b >> 32));
        g.write32(0x676444, (uint32_t)flags);
        g.write32(0x676448, (uint32_t)(flags >> 32));
    }
    int16_t item(uint32_t k) const { return (int16_t)guest_ld16(r + SHOP_ITEMS + 2 * k); }
    int16_t price(uint32_t k) const { return (int16_t)guest_ld16(r + SHOP_PRICES + 6 * k); }
    int16_t empties() const { return (int16_t)guest_ld16(r + SHOP_EMPTY); }
};

// A call with callee-saved registers as arguments (the title's register
// conventions), which the kit's checked calls would overwrite with canaries.
uint32_t call_with(TitleGuest& g, GuestEntry f, GuestConv conv, std::initializer_list<uint32_t> args, uint32_t eax,
                   uint32_t ebx, uint32_t ecx, uint32_t esi, uint32_t edi)
{
    uint32_t r = 0;
    g.run_host([&] {
        GuestCpuState* c = guest_cpu();
        const uint32_t saved[3] = {c->ebx, c->esi, c->edi};
        c->eax = eax;
        c->ebx = ebx;
        c->ecx = ecx;
        c->esi = esi;
        c->edi = edi;
        r = guest_call(f, conv, args);
        c->ebx = saved[0];
        c->esi = saved[1];
        c->edi = saved[2];
    });
    return r;
}

// Fighters 0-23 and 27-32 but the ones given.
uint64_t owned(std::initializer_list<uint32_t> not_owned)
{
    uint64_t v = 0;
    for (uint32_t n = 0; n <= 32; n++)
        if (n < 24 || n > 26)
            v |= 1ull << n;
    for (uint32_t n : not_owned)
        v &= ~(1ull << n);
    return v;
}

uint64_t all_but(std::initializer_list<uint32_t> ns) { return ((1ull << 59) - 1) & ~bits(ns); }

} // namespace

TEST(shop_stock, fighter_and_level_picks)
{
    enum Pick {
        EXTRA,
        LEVEL,
        FLAGGED
    };
    static const struct {
        Pick pick;
        uint64_t a, b, flags;
        uint8_t level;
        uint32_t rand;
        int16_t item, price, kind;
    } cases[] = {
        {EXTRA, bits({0, 1, 2, 3, 4, 5, 6}), bits({0, 1, 2, 3, 4}), 0, 0, 3, 5, 600, 1},
        {EXTRA, bits({24, 25, 26, 27}), bits({24}), 0, 0, 24, 27, 100, 1}, // 24-26 skipped and not counted
        {EXTRA, bits({58, 0}), 0, 0, 0, 58 + 59 * 3, 58, 100, 1},
        {EXTRA, bits({57}), 0, 0, 0, 58, 57, 100, 1}, // wraps past 58
        {EXTRA, bits({3, 4}), bits({3, 4}), 0, 0, 7, -1, 0, 1},
        {LEVEL, 0, 0, 0, 0, 0, 1, 1000, 0},
        {LEVEL, 0, 0, 0, 6, 0, 7, 4000, 0},
        {LEVEL, 0, 0, 0, 7, 0, -1, 0, 0},
        {FLAGGED, bits({1, 2, 3}), 0, bits({1, 40}), 0, 0, 2, 300, 0x77},
        {FLAGGED, bits({1}), 0, bits({1}), 0, 0, -1, 0, 0x77},
    };
    for (const auto& c : cases) {
        ShopStockBench b;
        b.sets(c.a, c.b, c.flags);
        b.g.write8(SHOP_LEVEL, c.level);
        b.g.write16(b.r + SHOP_KIND, 0x77);
        b.f.script("rng_rand_int", {c.rand});
        const uint32_t slot = 2;
        if (c.pick == EXTRA) {
            b.g.call_cdecl(gfn::mode_shop_pick_extra, {b.r, slot});
        } else if (c.pick == LEVEL) {
            guest_cpu()->ecx = b.r;
            guest_cpu()->eax = slot;
            b.g.call(gfn::mode_shop_pick_level, GUEST_CONV_REGISTER);
        } else {
            call_with(b.g, gfn::mode_shop_pick_flagged, GUEST_CONV_CDECL, {b.r}, 0, slot, 0, 0, 0);
        }
        EXPECT_EQ(b.item(slot), c.item) << c.pick << " " << c.rand;
        EXPECT_EQ(b.price(slot), c.price) << c.pick << " " << c.rand;
        EXPECT_EQ((int16_t)guest_ld16(b.r + SHOP_KIND), c.kind) << c.pick;
    }
}

TEST(shop_stock, owned_count_allowed_indices_and_prices)
{
    ShopStockBench b;
    b.sets(~0ull, 0, 0);
    EXPECT_EQ(b.g.call_cdecl(gfn::mode_shop_count_owned), 56u);
    b.sets(bits({24, 25, 26, 0}), 0, 0);
    EXPECT_EQ(b.g.call_cdecl(gfn::mode_shop_count_owned), 1u);

    // Index 52 selects the second list; its entries are tested in set A,
    // from 24 on in the second dword.
    for (uint32_t i = 0; i < 27; i++)
        b.g.write8(SHOP_ALLOW_SELECTORS + i, 0);
    b.g.write8(SHOP_ALLOW_SELECTORS + (52 - 32), 1);
    b.g.write8(SHOP_ALLOW_SELECTORS + (54 - 32), 4);
    for (guest_addr list : SHOP_ALLOW_LISTS)
        for (uint32_t n = 0; n < SHOP_LIST_ENTRIES; n++)
            b.g.write32(list + 4 * n, 63);
    b.g.write32(SHOP_ALLOW_LISTS[1] + 4 * 5, 30);
    static const struct {
        uint64_t a;
        uint32_t index, allowed;
    } allow[] = {
        {0, 10, 1},                               // not one of the four
        {0, 52, 0},                               //
        {bits({30}), 52, 0},                      // 30 is looked up as bit 30 of the second dword
        {bits({62}), 52, 1}, {bits({63}), 32, 1}, // list 0, entry 63
        {~0ull, 54, 0},                           // the fifth case has no list
    };
    for (const auto& c : allow) {
        b.sets(c.a, 0, 0);
        guest_cpu()->eax = c.index;
        EXPECT_EQ(b.g.call(gfn::mode_shop_index_allowed, GUEST_CONV_REGISTER), c.allowed) << c.index;
    }

    static const struct {
        uint32_t tier;
        int16_t price;
    } prices[] = {{0, 1999}, {1, 1999}, {3, 1998}, {4, 2999}, {7, 2999}, {8, 0}, {0xFFFFFFFF, 0}};
    for (const auto& c : prices) {
        b.f.script("rng_rand_int", {3000});
        b.g.write16(b.r + SHOP_PRICES + 6 + 2, 0x5555);
        call_with(b.g, gfn::mode_shop_price_roll, GUEST_CONV_REGISTER, {}, c.tier, 0, 0, 1, b.r);
        EXPECT_EQ(b.price(1), c.price) << c.tier;
        EXPECT_EQ(guest_ld16(b.r + SHOP_PRICES + 8), 0) << c.tier;
    }
}

TEST(shop_stock, stock_fill)
{
    static const struct {
        const char* name;
        uint64_t a, b;
        uint8_t hundreds;
        std::vector<uint32_t> rands;
        std::vector<int16_t> items;
        int16_t empties;
    } cases[] = {
        // 30 owned, an even draw: the level item first.
        {"level first", owned({}), 0, 10, {2, 0, 0, 0, 0, 0}, {4, 33, 43, 0}, 0},
        // 28 owned: only the fighter for set B; the level is never offered.
        {"few owned", owned({31, 32}), ~0ull, 10, {0}, {-1, 31, 43, 0}, 1},
        // Every tier entry owned: slots 1 and 2 stay empty.
        {"tiers owned", all_but({}), 0, 10, {1, 5, 0}, {5, -1, -1, 0}, 2},
        // From 50 hundreds on, slot 1 draws from tiers 0-3 and slot 2 from tiers 4-7.
        {"hundreds", bits({43, 44}), 0, 60, {0, 6, 1, 1, 0}, {43, 33, 45, 43}, 0},
    };
    for (const auto& c : cases) {
        ShopStockBench b;
        b.sets(c.a, c.b, 0);
        b.g.write8(SHOP_LEVEL, 3);
        b.g.write8(SHOP_HUNDREDS, c.hundreds);
        for (uint32_t i = 0; i < 32; i++)
            b.g.write8(SHOP_TIER_TABLE + i, (uint8_t)(27 + i));
        b.g.write_table32(SHOP_DIGIT_TABLE, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        std::vector<uint32_t> rands = c.rands;
        b.f.script("rng_rand_int", rands);
        b.g.call_cdecl(gfn::mode_shop_stock_fill, {b.r});
        for (uint32_t k = 0; k < 4; k++)
            EXPECT_EQ(b.item(k), c.items[k]) << c.name << " slot " << k;
        EXPECT_EQ(b.empties(), c.empties) << c.name;
    }
}

TEST(shop_stock, a_list_whose_entries_are_all_refused_leaves_the_slot_empty)
{
    ShopStockBench b;
    b.sets(0, 0, ~0ull);
    b.g.write8(SHOP_LEVEL, 7);
    b.g.write8(SHOP_HUNDREDS, 0);
    for (uint32_t i = 0; i < 32; i++)
        b.g.write8(SHOP_TIER_TABLE + i, 32); // refused: its list holds nothing of set A
    b.g.write_table32(SHOP_DIGIT_TABLE, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    b.g.write8(SHOP_ALLOW_SELECTORS, 0);
    for (uint32_t n = 0; n < SHOP_LIST_ENTRIES; n++)
        b.g.write32(SHOP_ALLOW_LISTS[0] + 4 * n, 5);
    b.f.script("rng_rand_int", {0});
    b.g.call_cdecl(gfn::mode_shop_stock_fill, {b.r});
    EXPECT_EQ(b.item(1), -1);
    EXPECT_EQ(b.item(2), -1);
    EXPECT_EQ(b.empties(), 4);
    EXPECT_LT(b.f.count("rng_rand_int"), 10u);
}

TEST(shop_stock, cursor_object_layout)
{
    static const struct {
        int16_t cursor, empties;
        uint16_t part;
        float x;
        uint8_t linked_active;
        float scale;
    } cases[] = {
        {3, 0, 0xBC, 0.0f, 0, 1.0f},
        {1, 3, 0xA6, -3.5f, 1, 0.8f},
        {2, 4, 0xA6, 7.0f, 0, 0.8f},
    };
    for (const auto& c : cases) {
        ShopStockBench b;
        const guest_addr o = b.g.alloc(OBJECT_RECORD_SIZE);
        const guest_addr t = b.g.alloc(OBJECT_RECORD_SIZE);
        const guest_addr s = b.g.alloc(OBJECT_RECORD_SIZE);
        b.g.write32(o + SHOP_OBJ_LINKED, t);
        b.g.write32(b.r + SHOP_CURSOR_OBJECT, o);
        b.g.write32(b.r + SHOP_SCALED_OBJECT, s);
        b.g.write16(b.r + SHOP_CURSOR, (uint16_t)c.cursor);
        b.g.write16(b.r + SHOP_EMPTY, (uint16_t)c.empties);
        b.g.write_tablef32(SHOP_CURSOR_X, {0.5f, -3.5f, 7.0f});
        b.g.write32(SCREEN_GRAPHICS_SET, 0x5150);
        guest_cpu()->eax = b.r;
        b.g.call(gfn::mode_shop_slot_layout, GUEST_CONV_REGISTER);
        EXPECT_EQ(guest_ld16(o + OBJ_PART), c.part);
        EXPECT_EQ(guest_ld32(o + OBJ_DESCRIPTOR), 0x5150u);
        EXPECT_EQ(guest_ldf32(o + OBJ_POS), c.x);
        EXPECT_EQ(guest_ld8(t + OBJ_ACTIVE), c.linked_active);
        EXPECT_EQ(guest_ldf32(t + OBJ_POS), c.linked_active ? c.x : 0.0f);
        EXPECT_EQ(guest_ldf32(t + OBJ_POS + 4), 0.0f);
        for (uint32_t i = 0; i < 3; i++)
            EXPECT_EQ(guest_ldf32(s + OBJ_COLOUR + 4 * i), c.scale);
    }
}
