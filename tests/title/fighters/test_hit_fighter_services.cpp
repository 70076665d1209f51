// Bench regeneration, shakes, the stun gauge, the timed scales and the
// vertical speed limit.
#include <gtest/gtest.h>

#include <vector>

#include "tests/title/fighters/hit_test_support.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/hit_fighter_services.h"

TEST(fighter_services, bench_regeneration)
{
    static const struct {
        const char* what;
        uint8_t on_stage, hold, phase, off_a, off_b;
        int16_t health, limit;
        uint16_t delay;
        std::vector<int16_t> healths; // after each of 53 frames, sampled at frames 0, 1, 50, 51, 52
    } cases[] = {
        {"regains every 51 frames", 0, 0, 4, 0, 0, 100, 110, 0, {101, 101, 101, 102, 102}},
        {"on stage", 1, 0, 4, 0, 0, 100, 110, 0, {100, 100, 100, 100, 100}},
        {"at its limit", 0, 0, 4, 0, 0, 110, 110, 0, {110, 110, 110, 110, 110}},
        {"delay running", 0, 0, 4, 0, 0, 100, 110, 5, {100, 100, 100, 100, 100}},
        {"switch +83", 0, 0, 4, 1, 0, 100, 110, 0, {100, 100, 100, 100, 100}},
        {"switch +87", 0, 0, 4, 0, 1, 100, 110, 0, {100, 100, 100, 100, 100}},
        {"flash running", 0, 1, 4, 0, 0, 100, 110, 0, {100, 100, 100, 100, 100}},
        {"not fighting", 0, 0, 5, 0, 0, 100, 110, 0, {100, 100, 100, 100, 100}},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        FighterFixture fx(g);
        const guest_addr r = fx.fighter(4);
        g.write8(r + HF_ON_STAGE, c.on_stage);
        g.write8(fx.match() + MR_HOLD, c.hold);
        g.write8(fx.match() + MR_PHASE, c.phase);
        g.write8(fx.game() + HG_REGEN_OFF_A, c.off_a);
        g.write8(fx.game() + HG_REGEN_OFF_B, c.off_b);
        g.write16(r + HF_HEALTH, (uint16_t)c.health);
        g.write16(r + HF_RECOVERABLE, (uint16_t)c.limit);
        g.write16(r + HF_REGEN_DELAY, c.delay);
        std::vector<int16_t> sampled;
        for (int frame = 0; frame < 53; frame++) {
            g.call_cdecl(gfn::fighter_bench_regen);
            if (frame == 0 || frame == 1 || frame >= 50)
                sampled.push_back(hit_lds16(r + HF_HEALTH));
        }
        EXPECT_EQ(sampled, c.healths) << c.what;
        g.call_cdecl(gfn::fighter_bench_regen_delay_tick);
        const bool ticks = c.on_stage == 0 && c.hold == 0 && c.phase == 4 && c.delay != 0;
        EXPECT_EQ(guest_ld16(r + HF_REGEN_DELAY), ticks ? c.delay - 1u : c.delay) << c.what;
    }
}

TEST(fighter_services, hitstop_shake_pattern)
{
    TitleGuest g;
    FighterFixture fx(g);
    g.writef32(HIT_UNIT_X, 1.0f);
    g.writef32(SHAKE_SECOND, -1.0f);
    const guest_addr f = fx.fighter(0);
    g.write8(f + HF_ACTIVITY, 3);
    g.write16(f + HF_FACING_WORD, 0);
    std::vector<float> steps;
    for (uint8_t counter = 0; counter < 8; counter++) {
        g.writef32(f + HF_POS_X, 0.0f);
        g.write8(f + HF_HITSTOP, counter);
        g.call_cdecl(gfn::fighter_hitstop_shake, {f});
        steps.push_back(guest_ldf32(f + HF_POS_X));
    }
    EXPECT_EQ(steps, (std::vector<float>{-1, -1, 1, 1, -1, -1, 1, 1}));
    g.write16(f + HF_FACING_WORD, 1);
    g.writef32(f + HF_POS_X, 0.0f);
    g.call_cdecl(gfn::fighter_hitstop_shake, {f});
    EXPECT_EQ(guest_ldf32(f + HF_POS_X), -1.0f) << "mirrored: counter 7";
    g.write8(f + HF_ACTIVITY, 0);
    g.call_cdecl(gfn::fighter_hitstop_shake, {f});
    EXPECT_EQ(guest_ldf32(f + HF_POS_X), -1.0f) << "only in a hit reaction";
}

TEST(fighter_services, stun_gauge)
{
    static const struct {
        const char* what;
        uint8_t activity, ground, state;
        int16_t health;
        uint8_t fill, add, limit;
        uint32_t eax;
        uint8_t fill_after;
    } cases[] = {
        {"fills", 0, 0, 5, 100, 10, 20, 50, 0, 30},
        {"reaches the limit", 0, 0, 5, 100, 40, 20, 50, 1, 0},
        {"wraps past 255 first", 0, 0, 5, 100, 250, 20, 50, 0, 14},
        {"in a reaction", 3, 0, 5, 100, 10, 20, 50, 1, 10},
        {"airborne", 0, 2, 5, 100, 10, 20, 50, 1, 10},
        {"thrown", 0, 0, 12, 100, 10, 20, 50, 1, 10},
        {"knocked out", 0, 0, 5, 0, 10, 20, 50, 1, 10},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        FighterFixture fx(g);
        const guest_addr f = fx.fighter(1), e = fx.attack(0, 4);
        g.write8(e + AE_STUN_GAUGE, c.add);
        g.write32(f + HF_ATTACK_ENTRY, e);
        g.write8(f + HF_ACTIVITY, c.activity);
        g.write8(f + HF_GROUND, c.ground);
        g.write8(f + HF_STATE, c.state);
        g.write16(f + HF_HEALTH, (uint16_t)c.health);
        g.write8(f + HF_STUN_FILL, c.fill);
        g.write8(f + HF_STUN_LIMIT, c.limit);
        g.write8(f + HF_STUN_RELOAD, 33);
        g.writef32(f + HF_PUSH_STORED, 5.0f);
        EXPECT_EQ(hit_call_regs(g, gfn::fighter_stun_gauge_add, {.eax = f}), c.eax) << c.what;
        EXPECT_EQ(guest_ld8(f + HF_STUN_FILL), c.fill_after) << c.what;
        const bool full = c.eax && c.activity == 0 && c.ground < 2 && c.state != 12 && c.health;
        EXPECT_EQ(guest_ldf32(f + HF_PUSH_STORED), full ? 0.0f : 5.0f) << c.what;
    }
    TitleGuest g;
    FighterFixture fx(g, {0, 1, 2, 3, 9, 5});
    g.write_bytes(STUN_GAUGE_TABLE + 18, {40, 90});
    g.call_cdecl(gfn::fighter_stun_gauge_reset, {fx.fighter(4)});
    EXPECT_EQ(guest_ld8(fx.fighter(4) + HF_STUN_RELOAD), 40u);
    EXPECT_EQ(guest_ld8(fx.fighter(4) + HF_STUN_LIMIT), 90u);
}

TEST(fighter_services, timed_scales_exclude_each_other)
{
    TitleGuest g;
    FighterFixture fx(g);
    const guest_addr f = fx.fighter(0);
    g.call_cdecl(gfn::fighter_defense_scale_set, {f, 300, 80});
    EXPECT_EQ(guest_ld8(f + HF_DEFENCE_MOD_T), 80u);
    g.call_cdecl(gfn::fighter_attack_scale_set, {f, 0, 120});
    EXPECT_EQ(guest_ld8(f + HF_ATTACK_MOD_T), 0u);
    EXPECT_EQ(guest_ld8(f + HF_DEFENCE_MOD_T), 80u) << "0 frames leaves the defence scale";
    g.write8(f + HF_TIMER_FLAG, 1);
    g.write16(f + HF_SCALE_TIMER, 9);
    g.call_cdecl(gfn::fighter_attack_scale_set, {f, 600, 120});
    EXPECT_EQ(guest_ld8(f + HF_ATTACK_MOD_T), 120u);
    EXPECT_EQ(guest_ld16(f + HF_ATTACK_SCALE_FRAMES), 600u);
    EXPECT_EQ(guest_ld8(f + HF_DEFENCE_MOD_T), 0u);
    EXPECT_EQ(guest_ld16(f + HF_DEFENCE_SCALE_FRAMES), 0u);
    EXPECT_EQ(guest_ld16(f + HF_SCALE_TIMER), 0u);
    EXPECT_EQ(guest_ld8(f + HF_TIMER_FLAG), 0u);
}

TEST(fighter_services, vertical_speed_limits)
{
    for (const auto& c : {std::pair<float, float>{100.0f, AIR_SPEED_LIMIT}, {-100.0f, -AIR_SPEED_LIMIT}, {10.0f, 10.0f}}) {
        TitleGuest g;
        FighterFixture fx(g);
        g.writef32(AIR_SPEED_UP, 50.0f);
        g.writef32(AIR_SPEED_DOWN, -50.0f);
        g.writef32(fx.fighter(0) + HF_VEL_Y, c.first);
        g.call_cdecl(gfn::fighter_air_velocity, {fx.fighter(0)});
        EXPECT_EQ(guest_ldf32(fx.fighter(0) + HF_VEL_Y), c.second);
    }
}
