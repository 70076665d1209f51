// Packed-decimal scores, combo counters and the combo, damage and round
// bonuses.
#include <gtest/gtest.h>

#include <vector>

#include "tests/title/fighters/hit_test_support.h"
#include "title/fighters/lib/combo_score.h"
#include "title/fighters/lib/hit_apply.h"

namespace {

uint64_t score_of(int side)
{
    return (uint64_t)guest_ld32(fighter_record_at((uint32_t)side) + HF_SCORE + 4) << 32 |
           guest_ld32(fighter_record_at((uint32_t)side) + HF_SCORE);
}

void set_score(int side, uint64_t v)
{
    guest_st32(fighter_record_at((uint32_t)side) + HF_SCORE, (uint32_t)v);
    guest_st32(fighter_record_at((uint32_t)side) + HF_SCORE + 4, (uint32_t)(v >> 32));
}

} // namespace

TEST(combo_score, bcd_arithmetic)
{
    TitleGuest g;
    static const struct {
        uint8_t a, b, carry_in, sum, carry_out;
    } digits[] = {{0x99, 0x01, 0, 0x00, 1}, {0x09, 0x01, 0, 0x10, 0}, {0x45, 0x45, 1, 0x91, 0}, {0x50, 0x50, 0, 0x00, 1}};
    for (const auto& c : digits) {
        g.write8(BCD_CARRY, c.carry_in);
        EXPECT_EQ(hit_call_regs(g, gfn::fighter_bcd_digit_add, {.ecx = c.b, .edx = c.a}) & 0xFF, c.sum);
        EXPECT_EQ(guest_ld8(BCD_CARRY), c.carry_out);
    }
    static const struct {
        uint32_t v, bcd;
    } ints[] = {{0, 0}, {9, 9}, {1000, 0x1000}, {12345678, 0x12345678}};
    for (const auto& c : ints)
        EXPECT_EQ(hit_call_regs(g, gfn::fighter_bcd_from_int, {.eax = c.v}), c.bcd) << c.v;

    static const struct {
        uint64_t score;
        uint32_t hi, lo;
        uint64_t after;
    } adds[] = {
        {0x0000000099999999, 0, 1, 0x0000000100000000},
        {0x0000099999999999, 0, 1, 0x0000099999999999},
        {0x0000099800000000, 0x2, 0, 0x0000099999999999},
        {0x0000098000000000, 0x2, 0, 0x0000098200000000},
        {0x0000000000001234, 0, 0x01000000, 0x0000000001001234},
    };
    for (const auto& c : adds) {
        set_score(0, c.score);
        hit_call_regs(g, gfn::fighter_bcd_add, {.esi = fighter_record_at(0) + HF_SCORE}, {c.hi, c.lo});
        EXPECT_EQ(score_of(0), c.after) << std::hex << c.score;
    }
}

TEST(combo_score, combo_bonus_is_n_squared_thousands)
{
    static const struct {
        int16_t hits;
        bool mate_showing;
        uint8_t no_bonus;
        uint64_t score;
        uint32_t long_combo;
    } cases[] = {
        {1, false, 0, 0, 0},          {2, false, 0, 0x4000, 0},   {3, false, 0, 0x9000, 0x09},
        {12, false, 0, 0x144000, 0x144}, {3, true, 0, 0, 0},     {3, false, 1, 0, 0},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        FighterFixture fx(g);
        const guest_addr f = fx.fighter(1); // took the combo from side 0
        g.write16(fx.match() + HM_HIT_WORD, (uint16_t)c.hits);
        g.write16(fx.match() + HM_HIT_WEIGHTED, (uint16_t)c.hits);
        g.write8(fx.fighter(3) + HF_COUNTER_SHOWN, c.mate_showing ? 255 : 0);
        g.write8(fx.game() + HG_NO_COMBO_BONUS, c.no_bonus);
        g.write16(fx.fighter(0) + HF_HIT_COUNTER, (uint16_t)c.hits);
        g.write16(f + HF_TAKEN, (uint16_t)c.hits);
        g.call_cdecl(gfn::fighter_update_hit_counter, {f});
        EXPECT_EQ(score_of(0), c.score) << c.hits;
        EXPECT_EQ(guest_ld32(fx.match() + HM_LONG_COMBO), c.long_combo) << c.hits;
        EXPECT_EQ(guest_ld16(f + HF_TAKEN), 0u);
        EXPECT_EQ(guest_ld16(fx.match() + HM_HIT_WORD), c.mate_showing ? (uint16_t)c.hits : 0u) << c.hits;
        EXPECT_EQ(guest_ld16(fx.fighter(0) + HF_HIT_COUNTER), c.mate_showing ? (uint16_t)c.hits : 0u);
    }
}

TEST(combo_score, counters_first_attack_and_styles)
{
    TitleGuest g;
    FighterFixture fx(g);
    const guest_addr d = fx.fighter(1), a = fx.fighter(0);
    const guest_addr e = fx.attack(0, 1);
    g.write8(e + AE_FLAGS, 0x20);
    g.write8(e + 24, 3);
    g.write16(d + HF_HEALTH, 120);
    // First hit: the first-attack bonus and a new combo.
    g.call_cdecl(gfn::fighter_counter_update_entry, {d, a, e});
    EXPECT_EQ(guest_ld8(fx.match() + HM_FIRST_ATTACK), 0x80u);
    EXPECT_EQ(score_of(0), 0x1000000u);
    EXPECT_EQ(guest_ld16(d + HF_HEALTH_SNAPSHOT), 120u);
    EXPECT_EQ(guest_ld16(a + HF_HIT_COUNTER), 1u);
    EXPECT_EQ(guest_ld16(fx.match() + HM_HIT_WEIGHTED), 3u);
    EXPECT_EQ(guest_ld16(a + HF_STYLE), 0x20u);
    EXPECT_EQ(guest_ld8(a + HF_LAST_STYLE), 0u);
    // An uncounted hit: no count, no second first-attack bonus.
    g.write8(e + AE_FLAGS_18, 0x10);
    g.call_cdecl(gfn::fighter_counter_update_entry, {d, a, e});
    EXPECT_EQ(guest_ld16(a + HF_HIT_COUNTER), 1u);
    EXPECT_EQ(score_of(0), 0x1000000u);
    // Air hits on an airborne defender build the air-combo style bit.
    g.write8(e + AE_FLAGS_18, 0);
    g.write8(e + AE_FLAGS, 0x00);
    g.write8(a + HF_GROUND, 2);
    g.write8(d + HF_GROUND, 2);
    for (int i = 0; i < 2; i++)
        g.call_cdecl(gfn::fighter_counter_update_entry, {d, a, e});
    EXPECT_EQ(guest_ld8(a + HF_LAST_STYLE), 0x0Fu);
    EXPECT_EQ(guest_ld16(a + HF_HIT_COUNTER), 3u);
    EXPECT_EQ(guest_ld16(a + HF_STYLE) & 1, 1u);
    EXPECT_EQ(guest_ld16(a + HF_BEST), 3u);
    EXPECT_EQ(guest_ld16(fx.match() + HM_BEST_COMBO), 3u);
    // Counters stop at 999.
    g.write16(a + HF_HIT_COUNTER, 998);
    g.call_cdecl(gfn::fighter_counter_show, {d, a, 5});
    EXPECT_EQ(guest_ld16(a + HF_HIT_COUNTER), 999u);
    EXPECT_EQ(guest_ld8(d + HF_COUNTER_SHOWN), 255u);
}

TEST(combo_score, damage_score_and_fixed_scores)
{
    static const struct {
        uint8_t damage, fixed;
        uint64_t score;
    } cases[] = {{4, 0, 0x100}, {5, 0, 0x200}, {49, 0, 0x1000}, {50, 0, 0x1100}, {255, 0, 0x1100}, {50, 3, 0}};
    for (const auto& c : cases) {
        TitleGuest g;
        FighterFixture fx(g);
        for (uint32_t i = 0; i < 11; i++)
            g.write16(SCORE_DAMAGE + 2 * i, (uint16_t)(0x100 * (i + 1)));
        g.write8(fx.game() + HG_SCORES_FIXED, c.fixed);
        const guest_addr e = fx.attack(1, 0);
        g.write8(e + AE_DAMAGE, c.damage);
        g.call_cdecl(gfn::fighter_score_for_damage, {fx.fighter(3), e});
        EXPECT_EQ(score_of(1), c.score) << (int)c.damage;
        EXPECT_EQ(score_of(0), 0u);
    }
}

TEST(combo_score, round_bonuses)
{
    static const struct {
        const char* what;
        int8_t winner;
        int16_t health[3];
        int8_t time;
        uint8_t count;
        uint32_t vit_hi, vit_lo, time_hi, time_lo, third_hi, third_lo;
        uint64_t awarded; // side 0's score after the total
    } cases[] = {
        // 144 + 72 + 0 = 216 -> 300, one full member adds 300: 600 x 100,000.
        {"side 0 wins", 0, {144, 72, 0}, 35, 2, 0x0, 0x60000000, 0x0, 0x03000000, 0x0, 0x05000000, 0x0000000068000000},
        {"time and count above the tables", 0, {0, 0, 0}, 120, 9, 0x0, 0x0, 0x0, 0x09000000, 0x0, 0x07000000,
         0x0000000016000000},
        {"no winner: defined values, no award", -1, {144, 144, 144}, 35, 2, 0, 0, 0x0, 0x03000000, 0, 0, 0},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        FighterFixture fx(g);
        for (uint32_t i = 0; i < 10; i++)
            g.write16(SCORE_TIME + 2 * i, (uint16_t)i);
        for (uint32_t i = 0; i < 5; i++)
            g.write16(SCORE_SIDE_COUNT + 2 * i, (uint16_t)(3 + i));
        g.write8(fx.match() + HM_ROUND_WINNER, (uint8_t)c.winner);
        g.write8(fx.match() + HM_ROUND_TIME, (uint8_t)c.time);
        g.write8(fx.match() + HM_SIDE_COUNT, c.count);
        for (int m = 0; m < 3; m++)
            g.write16(fx.fighter(2 * m) + HF_HEALTH, (uint16_t)c.health[m]);
        const guest_addr out = g.alloc(8);
        g.call_cdecl(gfn::fighter_bonus_vitality, {out, out + 4});
        EXPECT_EQ(guest_ld32(out), c.vit_hi) << c.what;
        EXPECT_EQ(guest_ld32(out + 4), c.vit_lo) << c.what;
        g.call_cdecl(gfn::fighter_bonus_time, {out, out + 4});
        EXPECT_EQ(guest_ld32(out), c.time_hi) << c.what;
        EXPECT_EQ(guest_ld32(out + 4), c.time_lo) << c.what;
        g.call_cdecl(gfn::fighter_bonus_side_count, {out, out + 4});
        EXPECT_EQ(guest_ld32(out), c.third_hi) << c.what;
        EXPECT_EQ(guest_ld32(out + 4), c.third_lo) << c.what;
        g.call_cdecl(gfn::fighter_round_bonus_total, {out, out + 4});
        EXPECT_EQ(score_of(0), c.awarded) << c.what;
        EXPECT_EQ(score_of(1), 0u) << c.what;
    }
}
