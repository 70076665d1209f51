#include "title/game/shop_stock.h"

#include "title/core/entries/platform.h"
#include "title/core/jump_table.h"
#include "title/game/entries/stages.h"
#include "title/game/screen_flow.h"

namespace {

enum : int16_t {
    ITEM_EMPTY = -1,
};

uint32_t rand15() { return guest_call_cdecl(gfn::rng_rand_int) & 0x7FFF; }

bool excluded(uint32_t c) { return c >= 24 && c <= 26; }

bool in_a(uint32_t c) { return shop_set_has(game_state() + GS_SET_A, c); }
bool in_b(uint32_t c) { return shop_set_has(game_state() + GS_SET_B, c); }
bool flagged(uint32_t c) { return guest_call_cdecl(gfn::system_flag_test, {c, 0}) != 0; }

guest_addr item_at(guest_addr r, uint32_t k) { return r + SHOP_ITEMS + 2 * k; }
guest_addr price_at(guest_addr r, uint32_t k) { return r + SHOP_PRICES + 6 * k; }

void price_set(guest_addr r, uint32_t k, uint32_t price)
{
    guest_st16(price_at(r, k), (uint16_t)price);
    guest_st16(price_at(r, k) + 2, 0);
    guest_st16(price_at(r, k) + 4, 0);
}

void empty_count_add(guest_addr r) { guest_st16(r + SHOP_EMPTY, (uint16_t)(guest_ld16(r + SHOP_EMPTY) + 1)); }

// The random scan of the two fighter picks: from a random index, the first
// that passes (24-26 skipped), wrapping past 58; -1 after 59 tries.
template <typename Test> int32_t pick_scan(Test passes)
{
    uint32_t c = rand15() % SHOP_FIGHTERS;
    for (uint32_t tries = 0; tries < SHOP_FIGHTERS; tries++) {
        if (excluded(c)) {
            c++;
            continue;
        }
        if (passes(c))
            return (int32_t)c;
        if (++c > SHOP_FIGHTERS - 1)
            c = 0;
    }
    return ITEM_EMPTY;
}

void pick_extra(guest_addr r, uint32_t k)
{
    guest_st16(r + SHOP_KIND, 1);
    const int32_t c = pick_scan([](uint32_t i) { return in_a(i) && !in_b(i); });
    guest_st16(item_at(r, k), (uint16_t)c);
    if (c < 0)
        return;
    uint32_t n = 0;
    for (uint32_t i = 0; i < SHOP_FIGHTERS; i++)
        n += !excluded(i) && in_a(i) && in_b(i);
    price_set(r, k, 100 + 100 * n);
}

void pick_level(guest_addr r, uint32_t k)
{
    guest_st16(r + SHOP_KIND, 0);
    const uint32_t v = guest_ld8(SHOP_LEVEL);
    if (v < SHOP_LEVEL_MAX) {
        guest_st16(item_at(r, k), (uint16_t)(v + 1));
        price_set(r, k, (v + 2) * 500);
    } else {
        guest_st16(item_at(r, k), (uint16_t)ITEM_EMPTY);
    }
}

void pick_flagged(guest_addr r, uint32_t k)
{
    const int32_t c = pick_scan([](uint32_t i) { return in_a(i) && !flagged(i); });
    guest_st16(item_at(r, k), (uint16_t)c);
    if (c < 0)
        return;
    uint32_t n = 0;
    for (uint32_t i = 0; i < SHOP_FIGHTERS; i++)
        n += flagged(i);
    price_set(r, k, 100 + 100 * n);
}

// The case that entry index of a switch table reaches, counted among the
// table's distinct case addresses in code order: the title lays the bodies
// out in the order of their ranges and lists. -1 past the table.
int32_t case_rank(guest_addr table, uint32_t length, uint32_t index)
{
    guest_addr target = 0;
    if (!jump_table_target(table, length, index, &target))
        return -1;
    int32_t rank = 0;
    for (uint32_t i = 0; i < length; i++) {
        const guest_addr other = guest_ld32(table + 4 * i);
        bool seen = false;
        for (uint32_t j = 0; j < i; j++)
            seen |= guest_ld32(table + 4 * j) == other;
        rank += !seen && other < target;
    }
    return rank;
}

uint32_t index_allowed(uint32_t i)
{
    if (i != 32 && i != 52 && i != 54 && i != 58)
        return 1;
    const int32_t list = case_rank(SHOP_ALLOW_SWITCH, SHOP_ALLOW_CASES, guest_ld8(SHOP_ALLOW_SELECTORS + (i - 32)));
    // The fifth body reads a list address left on its caller's stack; it has
    // no list of its own here and allows nothing.
    if (list < 0 || list >= 4)
        return 0;
    const guest_addr set_a = game_state() + GS_SET_A;
    for (uint32_t n = 0; n < SHOP_LIST_ENTRIES; n++) {
        const uint32_t e = guest_ld32(SHOP_ALLOW_LISTS[list] + 4 * n);
        // The title tests 24 and up in the second dword, by e & 31.
        const uint32_t word = guest_ld32(set_a + (e >= 24 ? 4 : 0));
        if ((word >> (e & 31)) & 1)
            return 1;
    }
    return 0;
}

void price_roll(uint32_t tier, uint32_t k, guest_addr r)
{
    static const uint32_t RANGES[4][2] = {{500, 1501}, {1000, 1001}, {1500, 1501}, {2000, 2001}};
    const int32_t range = case_rank(SHOP_PRICE_SWITCH, SHOP_PRICE_TIERS, tier);
    uint32_t price = 0;
    if (range >= 0)
        price = RANGES[range > 3 ? 3 : range][0] + rand15() % RANGES[range > 3 ? 3 : range][1];
    price_set(r, k, price);
}

uint32_t count_owned()
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < SHOP_FIGHTERS; i++)
        n += !excluded(i) && in_a(i);
    return n;
}

// Slots 1 and 2: a random start in the list, the first entry not yet in set
// A; an entry that mode_shop_index_allowed refuses draws again. When nothing
// the scan can reach is allowed the slot stays empty (the title would draw
// for ever).
void pick_from_list(guest_addr r, uint32_t k, guest_addr list, uint32_t size)
{
    for (bool checked = false;;) {
        uint32_t j = rand15() % size;
        uint32_t count = 0;
        uint32_t c = 0;
        for (; count < size; count++) {
            c = guest_ld8(list + j);
            if (!in_a(c))
                break;
            j = (j + 1) & (size - 1);
        }
        if (count == size)
            break;
        if (index_allowed(c) == 0) {
            if (!checked) {
                bool any = false;
                for (uint32_t i = 0; i < size && !any; i++) {
                    const uint32_t e = guest_ld8(list + i);
                    any = !in_a(e) && index_allowed(e) != 0;
                }
                if (!any)
                    break;
                checked = true;
            }
            continue;
        }
        guest_st16(item_at(r, k), (uint16_t)c);
        uint32_t q = 0;
        while (q < 32 && guest_ld8(SHOP_TIER_TABLE + q) != c)
            q++;
        price_roll(q < 32 ? q >> 2 : 0xFFFFFFFF, k, r);
        return;
    }
    guest_st16(item_at(r, k), (uint16_t)ITEM_EMPTY);
    empty_count_add(r);
}

void stock_fill(guest_addr r)
{
    price_set(r, 0, 0);
    if (count_owned() > SHOP_OWNED_FOR_LEVEL) {
        if (rand15() & 1) {
            pick_extra(r, 0);
            if ((int16_t)guest_ld16(item_at(r, 0)) == ITEM_EMPTY)
                pick_level(r, 0);
        } else {
            pick_level(r, 0);
            if ((int16_t)guest_ld16(item_at(r, 0)) == ITEM_EMPTY)
                pick_extra(r, 0);
        }
    } else {
        pick_extra(r, 0);
    }
    if ((int16_t)guest_ld16(item_at(r, 0)) == ITEM_EMPTY)
        empty_count_add(r);

    const uint32_t v = guest_ld8(SHOP_HUNDREDS);
    pick_from_list(r, 1, SHOP_TIER_TABLE, v < 50 ? 8 : 16);
    if (v > 49) {
        pick_from_list(r, 2, SHOP_TIERS_4_7, 16);
    } else {
        const uint32_t digit = guest_ld32(SHOP_DIGIT_TABLE + 4 * (v % 10));
        if (digit == 2)
            pick_from_list(r, 2, SHOP_TIERS_6_7, 8);
        else if (digit == 0)
            pick_from_list(r, 2, SHOP_TIERS_4_7, 4);
        else
            pick_from_list(r, 2, SHOP_TIER_5, 4);
    }

    price_set(r, 3, 0);
    pick_flagged(r, 3);
    if ((int16_t)guest_ld16(item_at(r, 3)) == ITEM_EMPTY)
        empty_count_add(r);
}

void slot_layout(guest_addr r)
{
    const guest_addr o = guest_ld32(r + SHOP_CURSOR_OBJECT);
    const guest_addr t = guest_ld32(o + SHOP_OBJ_LINKED);
    const guest_addr s = guest_ld32(r + SHOP_SCALED_OBJECT);
    const int16_t cursor = (int16_t)guest_ld16(r + SHOP_CURSOR);
    float scale;
    guest_st32(o + OBJ_DESCRIPTOR, guest_ld32(SCREEN_GRAPHICS_SET));
    if (cursor == (int16_t)SHOP_EXIT) {
        guest_st16(o + OBJ_PART, 0xBC);
        guest_stf32(o + OBJ_POS, 0.0f);
        guest_stf32(o + OBJ_POS + 4, -2.75f);
        guest_stf32(o + OBJ_POS + 8, -13.05f);
        guest_stf32(o + OBJ_SCALE, 1.0f);
        guest_stf32(o + OBJ_SCALE + 4, 0.3f);
        guest_st8(t + OBJ_ACTIVE, 0);
        scale = 1.0f;
    } else {
        guest_st16(o + OBJ_PART, 0xA6);
        guest_st32(o + OBJ_POS, guest_ld32(SHOP_CURSOR_X + 4 * (uint32_t)(int32_t)cursor));
        guest_stf32(o + OBJ_POS + 4, 1.0f);
        guest_stf32(o + OBJ_POS + 8, -12.89f);
        guest_stf32(o + OBJ_SCALE + 4, 1.0f);
        guest_stf32(o + OBJ_SCALE, 1.0f);
        if ((int16_t)guest_ld16(r + SHOP_EMPTY) < (int16_t)SHOP_SLOTS) {
            guest_st8(t + OBJ_ACTIVE, 1);
            for (uint32_t i = 0; i < 3; i++)
                guest_st32(t + OBJ_POS + 4 * i, guest_ld32(o + OBJ_POS + 4 * i));
            guest_stf32(t + OBJ_POS + 4, 0.0f);
        } else {
            guest_st8(t + OBJ_ACTIVE, 0);
        }
        scale = 0.8f;
    }
    for (uint32_t i = 0; i < 3; i++)
        guest_stf32(s + OBJ_COLOUR + 4 * i, scale);
}

} // namespace

bool shop_set_has(guest_addr a, uint32_t n) { return (guest_ld32(a + (n < 32 ? 0 : 4)) >> (n & 31)) & 1; }

GUEST_FUNCTION(mode_shop_stock_fill) { stock_fill(guest_arg32(0)); }

GUEST_FUNCTION(mode_shop_pick_extra)
{
    const guest_addr r = guest_arg32(0);
    const uint32_t k = guest_arg32(1);
    pick_extra(r, k & 3);
}

GUEST_FUNCTION(mode_shop_pick_level) { pick_level(guest_cpu()->ecx, guest_cpu()->eax & 3); }

GUEST_FUNCTION(mode_shop_pick_flagged)
{
    const guest_addr r = guest_arg32(0);
    pick_flagged(r, guest_cpu()->ebx & 3);
}

GUEST_FUNCTION(mode_shop_index_allowed) { guest_cpu()->eax = index_allowed(guest_cpu()->eax); }

GUEST_FUNCTION(mode_shop_price_roll)
{
    GuestCpuState* c = guest_cpu();
    price_roll(c->eax, c->esi & 3, c->edi);
}

GUEST_FUNCTION(mode_shop_count_owned) { guest_cpu()->eax = count_owned(); }

GUEST_FUNCTION(mode_shop_slot_layout) { slot_layout(guest_cpu()->eax); }

GUEST_MODULE_LIST(title_game_shop_stock_functions, "title/game/shop_stock", TITLE_SHOP_STOCK_FUNCTIONS);
