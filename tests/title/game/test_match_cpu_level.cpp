// The computer level: the clock and its point table, the level by
// thresholds under the ceiling, the per-frame caller and the perfect bonus.
#include <gtest/gtest.h>

#include "tests/kit/title/title_kit.h"
#include "title/core/rng.h"
#include "title/game/fight_frame.h"
#include "title/game/match_cpu_level.h"
#include "title/game/match_start.h"

namespace {

struct CpuBench {
    TitleGuest g;
    guest_addr gs = g.game_state_block();
    guest_addr m = g.match_record();
    guest_addr ceilings = g.alloc(8 * 8);
    guest_addr points = g.alloc(32);
    CpuBench()
    {
        for (uint32_t k = 0; k < 6; k++)
            guest_fill(fighter_record_at(k), 0, FIGHTER_RECORD_SIZE);
        for (uint32_t i = 0; i < 32; i++) {
            g.write16(CPU_THRESHOLDS + 2 * i, (uint16_t)(100 * (i + 1)));
            g.write8(points + i, (uint8_t)(i + 1));
        }
        for (uint32_t i = 0; i < 64; i++)
            g.write8(ceilings + i, 31);
        g.write8(ceilings + 8 * 2 + 5, 6); // base level 2, stage 5: at most level 6
        g.write_table32(CPU_CEILING_TABLES, {0, ceilings});
        g.write_table32(CPU_POINT_TABLES, {0, points});
        g.write8(gs + GS_CPU_MODE, 1);
        for (uint32_t i = 0; i < CPU_BLOCK_DWORDS; i++)
            g.write32(CPU_BLOCK + 4 * i, 0);
    }
    int16_t skill(uint32_t k) const { return (int16_t)guest_ld16(fighter_record_at(k) + FR_SKILL_POINTS); }
};

} // namespace

TEST(match_cpu_level, init)
{
    static const struct {
        uint8_t base, a, b, tint;
        int16_t base_after;
        uint16_t level;
    } cases[] = {
        {3, 0, 1, 0, 3, 0},     // the draw keeps the base level
        {0xFE, 0, 1, 0, -2, 0}, // sign-extended
        {3, 0, 0, 0, 0, 0},     // a draw with b & 0x7F = 0: base level 0
        {3, 0, 1, 1, 3, 31},    // the demonstration
    };
    for (const auto& c : cases) {
        CpuBench b;
        for (uint32_t i = 0; i < CPU_BLOCK_DWORDS; i++)
            b.g.write32(CPU_BLOCK + 4 * i, 0xFFFFFFFF);
        b.g.write8(b.gs + GS_BASE_LEVEL, c.base);
        b.g.write8(b.gs + GS_TINT_FLAG, c.tint);
        b.g.write8(RNG_STATE_A, c.a);
        b.g.write8(RNG_STATE_B, c.b);
        b.g.call_cdecl(gfn::match_cpu_level_init);
        EXPECT_EQ((int16_t)guest_ld16(CPU_BASE_LEVEL), c.base_after) << (int)c.base << " " << (int)c.b;
        EXPECT_EQ(guest_ld16(CPU_LEVEL), c.level);
        for (uint32_t i = 1; i < CPU_BLOCK_DWORDS; i++)
            EXPECT_EQ(guest_ld32(CPU_BLOCK + 4 * i), 0u);
    }
}

TEST(match_cpu_level, clock_adds_points_every_five_seconds)
{
    static const struct {
        int16_t countdown, period, seconds, index;
        uint8_t no_stats;
        int16_t countdown_after, period_after, seconds_after, index_after, points;
    } cases[] = {
        {5, 2, 10, 0, 0, 4, 2, 10, 0, 0},       // inside a second
        {0, 2, 10, 0, 0, 59, 3, 11, 0, 0},      // a second ends
        {0, 4, 10, 3, 0, 59, 0, 11, 4, 5},      // a period ends: index 4, table entry 4 adds 5
        {0, 4, 159, 31, 0, 59, 0, 160, 31, 32}, // from 160 seconds on the index stays
        {0, 4, 158, 31, 0, 59, 0, 159, 0, 1},   // the index wraps within 0-31
        {0, 4, 10, 3, 1, 0, 4, 10, 3, 0},       // no statistics: nothing
    };
    for (const auto& c : cases) {
        CpuBench b;
        b.g.write8(b.gs + GS_NO_STATS, c.no_stats);
        b.g.write16(CPU_COUNTDOWN, (uint16_t)c.countdown);
        b.g.write16(CPU_PERIOD, (uint16_t)c.period);
        b.g.write16(CPU_SECONDS, (uint16_t)c.seconds);
        b.g.write16(CPU_POINT_INDEX, (uint16_t)c.index);
        b.g.call_cdecl(gfn::match_cpu_points_tick);
        EXPECT_EQ((int16_t)guest_ld16(CPU_COUNTDOWN), c.countdown_after) << c.seconds;
        EXPECT_EQ((int16_t)guest_ld16(CPU_PERIOD), c.period_after) << c.seconds;
        EXPECT_EQ((int16_t)guest_ld16(CPU_SECONDS), c.seconds_after) << c.seconds;
        EXPECT_EQ((int16_t)guest_ld16(CPU_POINT_INDEX), c.index_after) << c.seconds;
        EXPECT_EQ(b.skill(0), c.points) << c.seconds;
        EXPECT_EQ(b.skill(1), c.points) << c.seconds;
    }
}

TEST(match_cpu_level, level_by_thresholds_under_the_ceiling)
{
    static const struct {
        int16_t points;
        int16_t base;
        uint8_t stage, tint;
        uint16_t level;
        int16_t points_after;
    } cases[] = {
        {100, 0, 0, 0, 0, 100},                               // equal to threshold 0: level 0
        {101, 0, 0, 0, 1, 101},                               //
        {3100, 0, 0, 0, 30, 3100}, {3101, 0, 0, 0, 31, 3200}, // above threshold 30: level 31, at its ceiling of 31
        {-50, 0, 0, 0, 0, -50},    {900, 2, 5, 0, 6, 700},    // the ceiling pulls the points down
        {700, 2, 13, 0, 6, 700},                              // stage & 7: the same ceiling; level 6 at 700 reaches it
        {650, 2, 5, 0, 6, 700},                               // level 6 is the ceiling: the points become its threshold
        {600, 2, 5, 0, 5, 600},    {900, 2, 5, 1, 31, 900},   // the demonstration
    };
    for (const auto& c : cases) {
        CpuBench b;
        const guest_addr r = fighter_record_at(0);
        b.g.write16(r + FR_SKILL_POINTS, (uint16_t)c.points);
        b.g.write16(CPU_BASE_LEVEL, (uint16_t)c.base);
        b.g.write8(b.gs + GS_RUN_STAGE, c.stage);
        b.g.write8(b.gs + GS_TINT_FLAG, c.tint);
        b.g.call_cdecl(gfn::match_cpu_level_update, {r});
        EXPECT_EQ(guest_ld16(CPU_LEVEL), c.level) << c.points << " " << c.base;
        EXPECT_EQ(b.skill(0), c.points_after) << c.points << " " << c.base;
    }
}

TEST(match_cpu_level, frame_picks_the_human_record)
{
    static const struct {
        uint8_t humans, no_stats;
        uint16_t level;
    } cases[] = {{1, 0, 4}, {2, 0, 9}, {3, 0, 4}, {2, 1, 0x55}};
    for (const auto& c : cases) {
        CpuBench b;
        b.g.write16(fighter_record_at(0) + FR_SKILL_POINTS, 500);
        b.g.write16(fighter_record_at(1) + FR_SKILL_POINTS, 1000);
        b.g.write16(CPU_LEVEL, 0x55);
        b.g.write8(b.gs + GS_HUMANS, c.humans);
        b.g.write8(b.gs + GS_NO_STATS, c.no_stats);
        b.g.call_cdecl(gfn::match_cpu_level_frame);
        EXPECT_EQ(guest_ld16(CPU_LEVEL), c.level) << (int)c.humans;
    }
}

TEST(match_cpu_level, perfect_bonus)
{
    static const struct {
        int8_t winner;
        uint8_t computer;
        uint16_t health[3];
        int16_t bonus0, bonus1;
    } cases[] = {
        {1, 1, {144, 144, 144}, 0, 80}, {0, 1, {144, 144, 144}, 80, 0}, {1, 1, {144, 143, 144}, 0, 0},
        {1, 0, {144, 144, 144}, 0, 0},  {-1, 1, {144, 144, 144}, 0, 0},
    };
    for (const auto& c : cases) {
        CpuBench b;
        for (uint32_t s = 0; s < 2; s++)
            for (uint32_t i = 0; i < 3; i++) {
                const guest_addr r = fighter_record_at(s + 2 * i);
                b.g.write32(b.m + MR_TEAM + 12 * s + 4 * i, r);
                b.g.write16(r + FIGHTER_HEALTH, s == (uint32_t)(c.winner < 0 ? 1 : c.winner) ? c.health[i] : 144);
                b.g.write8(r + FIGHTER_COMPUTER, c.computer);
            }
        b.g.write8(b.m + MR_WINNER, (uint8_t)c.winner);
        b.g.call_cdecl(gfn::match_cpu_perfect_bonus);
        EXPECT_EQ(b.skill(0), c.bonus0) << (int)c.winner;
        EXPECT_EQ(b.skill(1), c.bonus1) << (int)c.winner;
    }
}
