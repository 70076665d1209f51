// Points counters, banking into the totals and the base-100 score, flags,
// and the play-counter sum.
#include <gtest/gtest.h>

#include "tests/kit/title/title_kit.h"
#include "title/core/points.h"

TEST(title_points, add_keeps_counter_1_in_range)
{
    static const struct {
        int32_t before, amount, after;
    } cases[] = {{9990, 20, 9999}, {5, -10, 0}, {100, 23, 123}, {0, -100, 0}, {9999, 0, 9999}};
    for (const auto& c : cases) {
        TitleGuest g;
        g.write32(POINTS_1, (uint32_t)c.before);
        g.call_cdecl(gfn::system_points_add, {(uint32_t)c.amount});
        EXPECT_EQ((int32_t)guest_ld32(POINTS_1), c.after) << c.before << " + " << c.amount;
    }
}

TEST(title_points, banking_with_carries_and_saturation)
{
    static const struct {
        bool second;
        int32_t points;
        uint16_t total;
        uint8_t high, low;
        uint16_t total_after;
        uint8_t high_after, low_after;
    } cases[] = {
        {false, 1234, 0, 12, 95, 1234, 14, 18},
        {false, 600, 0, 99, 50, 600, 99, 99},
        {false, 5000, 6000, 0, 0, 9999, 5, 0},
        {false, 9, 9998, 3, 4, 9999, 3, 4}, // under 10 points add nothing to the score
        {true, 1000, 100, 1, 99, 1100, 4, 49},
        {true, 3, 9999, 0, 0, 9999, 0, 0},
        {true, 40000, 0, 98, 0, 9999, 99, 99},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        const guest_addr counter = c.second ? POINTS_2 : POINTS_1;
        const guest_addr total = c.second ? POINTS_TOTAL_2 : POINTS_TOTAL_1;
        const guest_addr other = c.second ? POINTS_TOTAL_1 : POINTS_TOTAL_2;
        g.write32(counter, (uint32_t)c.points);
        g.write16(total, c.total);
        g.write16(other, 0x4444);
        g.write8(SCORE_HIGH, c.high);
        g.write8(SCORE_LOW, c.low);
        g.call_cdecl(c.second ? gfn::system_points_bank2 : gfn::system_points_bank);
        EXPECT_EQ(guest_ld16(total), c.total_after) << c.points;
        EXPECT_EQ(guest_ld8(SCORE_HIGH), c.high_after) << c.points;
        EXPECT_EQ(guest_ld8(SCORE_LOW), c.low_after) << c.points;
        EXPECT_EQ(guest_ld32(counter), 0u);
        EXPECT_EQ(guest_ld16(other), 0x4444u);
    }
}

TEST(title_points, flags_in_two_words)
{
    TitleGuest g;
    g.write32(SYSTEM_FLAGS, 0);
    g.write32(SYSTEM_FLAGS + 4, 0);
    static const struct {
        int32_t n;
        guest_addr word;
        uint32_t bit;
    } cases[] = {{40, SYSTEM_FLAGS + 4, 1u << 8},
                 {-1, SYSTEM_FLAGS, 1u << 31},
                 {0, SYSTEM_FLAGS, 1},
                 {63, SYSTEM_FLAGS + 4, 1u << 31}};
    for (const auto& c : cases) {
        EXPECT_EQ(g.call_cdecl(gfn::system_flag_test, {(uint32_t)c.n}), 0u) << c.n;
        const uint32_t before = guest_ld32(c.word);
        g.call_cdecl(gfn::system_flag_set, {(uint32_t)c.n});
        EXPECT_EQ(guest_ld32(c.word), before | c.bit) << c.n;
        EXPECT_EQ(g.call_cdecl(gfn::system_flag_test, {(uint32_t)c.n}), 1u) << c.n;
    }
}

TEST(title_points, play_counter_sum)
{
    TitleGuest g;
    for (uint32_t t = 0; t < 5; t++) {
        g.write16(PLAY_COUNTERS + 2 * (59 * t + 58), (uint16_t)(0xFFF0 + t));
        g.write16(PLAY_COUNTERS + 2 * (59 * t + 3), (uint16_t)(t + 1));
    }
    EXPECT_EQ(g.call_cdecl(gfn::fighter_stats_total, {0xABCD0000u | 58}), 5u * 0xFFF0 + 10);
    EXPECT_EQ(g.call_cdecl(gfn::fighter_stats_total, {3}), 15u);
}
