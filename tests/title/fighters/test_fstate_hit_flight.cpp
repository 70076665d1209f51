#include <gtest/gtest.h>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/anim.h"
#include "title/fighters/states/fstate_hit_flight.h"
#include "title/fighters/states/fstate_hit_steps.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_behaviour.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

namespace {

struct FlightFixture : FighterLibFixture {
    FlightFixture()
    {
        fakes.add({TITLE_SERVICE(hit_pushback_step, CDECL, 1), TITLE_SERVICE(anim_fighter_step, CDECL, 1),
                   TITLE_SERVICE(fighter_reached_floor, CDECL, 1), TITLE_SERVICE(sound_play_hit48, CDECL, 1),
                   TITLE_SERVICE(effect_edge_impact, CDECL, 1), TITLE_SERVICE(sound_play_hit44, CDECL, 1),
                   TITLE_SERVICE(effect_spawn_set_a, CDECL, 2), TITLE_SERVICE(anim_fighter_set, CDECL, 3),
                   TITLE_SERVICE(fighter_set_state_enter, CDECL, 2)});
        f = rec(0);
        g.writef32(FSTATE_BOUNCE_FACTOR, 0.5f);
        g.writef32(FSTATE_AIR_RECOVERY_VY, 2.0f);
        g.writef32(FSTATE_MIN_BOUNCE, 3.0f);
        g.write16(f + FR_HEALTH, 100);
        g.write8(f + FS_AIR_RECOVERY, 50);
    }
    std::vector<uint32_t> variants() { return args_of("anim_fighter_set", 2); }
    std::vector<uint32_t> states() { return args_of("fighter_set_state_enter", 1); }
    std::vector<uint32_t> args_of(const char* name, size_t i)
    {
        std::vector<uint32_t> v;
        for (size_t k = 0; k < fakes[name].count(); k++)
            v.push_back(fakes[name].call(k).args.at(i));
        return v;
    }
    guest_addr f = 0;
};

using U = std::vector<uint32_t>;

} // namespace

TEST(fstate_flight, bodies)
{
    static const struct {
        const char* what;
        GuestEntry entry;
        float vy;
        int16_t timer_a, timer_b, health;
        uint8_t no_recovery, recovery_count, angle, floor;
        U variants, states;
        uint8_t phase, ground;
        float vy_after;
        size_t impacts;
    } cases[] = {
        {"knockback timer runs out", gfn::fighter_state_knockback, 5, 1, 0, 100, 0, 50, 0, 0, {17}, {}, 0, 0, 5, 0},
        {"knockback timer at 0", gfn::fighter_state_knockback, 5, 0, 0, 100, 0, 50, 0, 0, {}, {}, 0, 0, 5, 0},
        {"knockback lands and bounces", gfn::fighter_state_knockback, -8, 0, 0, 100, 0, 50, 0, 1, {}, {15}, 0, 0, 4, 1},
        {"knocked out lands lying", gfn::fighter_state_knockback, -8, 0, 0, 0, 0, 50, 0, 1, {26}, {}, 3, 3, -8, 1},
        {"rising does not test the floor", gfn::fighter_state_knockback, 1, 0, 0, 100, 0, 50, 0, 1, {}, {}, 0, 0, 1, 0},
        {"air recovery at count 0", gfn::fighter_state_knockback, 1, 0, 0, 100, 0, 0, 0, 0, {}, {15}, 0, 0, 1, 0},
        {"air recovery above the threshold",
         gfn::fighter_state_knockback,
         3,
         0,
         0,
         100,
         0,
         0,
         0,
         0,
         {},
         {},
         0,
         0,
         3,
         0},
        {"no air recovery with +584", gfn::fighter_state_knockback, 1, 0, 0, 100, 1, 0, 0, 0, {}, {}, 0, 0, 1, 0},
        {"heavy: angle then fall pose",
         gfn::fighter_state_knockback_heavy,
         -1,
         1,
         0,
         100,
         0,
         50,
         17,
         0,
         {20, 25},
         {},
         0,
         0,
         -1,
         0},
        {"heavy: fall pose once",
         gfn::fighter_state_knockback_heavy,
         -1,
         0,
         255,
         100,
         0,
         50,
         0,
         0,
         {},
         {},
         0,
         0,
         -1,
         0},
        {"heavy: bounce", gfn::fighter_state_knockback_heavy, -6, 0, 255, 100, 0, 50, 0, 1, {}, {15}, 0, 0, 3, 1},
        {"heavy: knocked out lies",
         gfn::fighter_state_knockback_heavy,
         -6,
         0,
         255,
         0,
         0,
         50,
         0,
         1,
         {26},
         {},
         1,
         3,
         -6,
         1},
        {"spin: no timer step", gfn::fighter_state_knockback_spin, 5, 1, 0, 100, 0, 50, 0, 0, {}, {}, 0, 0, 5, 0},
        {"spin wait counts", gfn::fighter_state_spin_wait, 5, 2, 0, 100, 0, 50, 0, 0, {}, {}, 0, 0, 5, 0},
        {"spin wait ends", gfn::fighter_state_spin_wait, 5, 1, 0, 100, 0, 50, 8, 0, {18}, {}, 1, 0, 5, 0},
        {"knockdown bounce", gfn::fighter_state_knockdown_bounce, -4, 7, 0, 100, 0, 50, 0, 1, {28}, {}, 1, 2, 2, 1},
        {"floor bounce raised",
         gfn::fighter_state_floor_bounce,
         -6,
         0,
         0,
         100,
         0,
         50,
         0,
         1,
         {},
         {},
         1,
         0,
         4.2857141f,
         0},
        {"floor bounce kept", gfn::fighter_state_floor_bounce, -8, 0, 0, 100, 0, 50, 0, 1, {}, {}, 1, 0, 4, 0},
    };
    for (const auto& c : cases) {
        FlightFixture t;
        t.g.writef32(t.f + FR_VEL_Y, c.vy);
        t.g.write16(t.f + FS_TIMER_A, (uint16_t)c.timer_a);
        t.g.write16(t.f + FS_TIMER_B, (uint16_t)c.timer_b);
        t.g.write16(t.f + FR_HEALTH, (uint16_t)c.health);
        t.g.write8(t.f + FS_NO_RECOVERY, c.no_recovery);
        t.g.write8(t.f + FS_AIR_RECOVERY, c.recovery_count);
        t.g.write8(t.f + FS_LAUNCH_ANGLE, c.angle);
        t.fakes.script("fighter_reached_floor", {c.floor});
        t.g.call_cdecl(c.entry, {t.f});
        EXPECT_EQ(t.variants(), c.variants) << c.what;
        EXPECT_EQ(t.states(), c.states) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FS_MOVE_STEP), c.phase) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_GROUND), c.ground) << c.what;
        EXPECT_FLOAT_EQ(guest_ldf32(t.f + FR_VEL_Y), c.vy_after) << c.what;
        EXPECT_EQ(t.fakes.count("effect_spawn_set_a"), c.impacts) << c.what;
    }
}

TEST(fstate_flight, launch_entries)
{
    static const struct {
        GuestEntry entry;
        uint32_t gravity;
        bool ax_cleared, timer_b_cleared;
        float launch_vy;
        U states;
    } cases[] = {
        {gfn::fighter_state_knockback_init, 0xBF4DB6DB, true, false, 9, {}},
        {gfn::fighter_state_knockback_heavy_init, 0xBFBC9249, true, true, 9, {}},
        {gfn::fighter_state_spin_init, 0xBFBC9249, true, true, 9, {}},
        {gfn::fighter_state_knockdown_bounce_init, 0xBFBC9249, false, false, 9, {}},
        {gfn::fighter_state_floor_bounce_init, 0xBF4DB6DB, true, false, 9, {}},
        {gfn::fighter_state_launch, 0x12345678, true, false, 9, {}},
        {gfn::fighter_state_launch, 0x12345678, true, false, -1, {15}},
    };
    for (const auto& c : cases) {
        FlightFixture t;
        t.g.writef32(t.f + FS_LAUNCH_VX, -3.0f);
        t.g.writef32(t.f + FS_LAUNCH_VY, c.launch_vy);
        t.g.writef32(t.f + FR_ACC_X, 0.25f);
        t.g.write32(t.f + FR_ACC_Y, 0x12345678);
        t.g.write16(t.f + FS_TIMER_A, 3);
        t.g.write16(t.f + FS_TIMER_B, 9);
        t.g.call_cdecl(c.entry, {t.f});
        const std::string what = std::to_string(c.entry.addr);
        EXPECT_EQ(guest_ld8(t.f + FS_MOVE_STEP), 1) << what;
        EXPECT_FLOAT_EQ(guest_ldf32(t.f + FR_VEL_X), -3.0f) << what;
        EXPECT_EQ(guest_ld32(t.f + FR_ACC_Y), c.gravity) << what;
        EXPECT_FLOAT_EQ(guest_ldf32(t.f + FR_ACC_X), c.ax_cleared ? 0.0f : 0.25f) << what;
        EXPECT_EQ((int16_t)guest_ld16(t.f + FS_TIMER_B), c.timer_b_cleared ? 0 : 9) << what;
        EXPECT_EQ(t.states(), c.states) << what;
        // The body ran in the same frame (the spin's wait does not move).
        EXPECT_EQ(t.fakes.count("hit_pushback_step"), c.entry.addr == gfn::fighter_state_spin_init.addr ? 0u : 1u)
            << what;
        EXPECT_EQ(t.fakes.count("anim_fighter_step"), 1u) << what;
    }
}

TEST(fstate_flight, hit_angle_variants)
{
    static const struct {
        uint8_t angle;
        uint32_t a;
    } cases[] = {{0, 16},  {1, 16},  {31, 16}, {2, 17},  {30, 17}, {6, 18},  {26, 18}, {13, 19},
                 {19, 19}, {14, 20}, {16, 20}, {17, 20}, {18, 20}, {32, 16}, {48, 20}};
    for (const auto& c : cases) {
        FlightFixture t;
        t.g.write8(t.f + FS_LAUNCH_ANGLE, c.angle);
        t.g.call_cdecl(gfn::fighter_set_hit_angle_anim_a, {t.f});
        t.g.call_cdecl(gfn::fighter_set_hit_angle_anim_b, {t.f});
        EXPECT_EQ(t.variants(), (U{c.a, c.a + 5})) << (int)c.angle;
    }
}

TEST(fstate_flight, effect_box_height_offset)
{
    static const struct {
        uint32_t flag72;
        uint8_t height;
        int16_t lift;
    } cases[] = {{1, 200, -100}, {1, 1, 0}, {1, 0, 0}, {1, 255, -127}, {0, 200, 0}};
    for (const auto& c : cases) {
        FlightFixture t;
        const guest_addr o = t.g.alloc(0x200);
        const guest_addr bank = t.g.alloc(0x100);
        const guest_addr sets = t.g.alloc(0x100);
        t.g.write32(o + 72, c.flag72);
        t.g.write32(o + 376, bank);
        t.g.write16(o + 322, 8);
        t.g.write8(o + 360, 2);
        t.g.write32(o + FR_BOX_SETS, sets);
        t.g.write32(bank + 8 + 64, 0x20);       // G
        t.g.write32(bank + 0x20 + 4 * 2, 0x60); // J
        t.g.write8(bank + 0x60 + 18, 3);        // box set 3
        t.g.write8(sets + 16 * 3 + 14, c.height);
        t.g.write16(o + 78, 0x5555);
        t.g.call_cdecl(gfn::effect_box_height_offset, {o});
        EXPECT_EQ((int16_t)guest_ld16(o + 78), c.lift) << (int)c.height;
    }
}

TEST(fstate_flight, further_entries_from_their_state)
{
    static const struct {
        const char* what;
        void (*fn)();
        uint32_t pushed; // arguments still on the stack
        uint32_t al;
        double x87_top;
        float vy;
        U states, variants;
        uint8_t phase;
        float vy_after;
    } cases[] = {
        {"heavy after the sound: bounce", fighter_state_knockback_heavy_after_sound, 2, 0, 0, -6, {15}, {}, 0, 3},
        {"heavy at the recovery test", fighter_state_knockback_heavy_recovery, 0, 0, 0, -6, {15}, {}, 0, 3},
        {"heavy lie-down tail", fighter_state_knockback_heavy_lie_down, 0, 0, 0, -6, {}, {26}, 1, -6},
        {"spin bounce from the product", fighter_state_knockback_spin_bounce, 0, 0, -2.5, -6, {15}, {}, 0, 2.5f},
        {"knockdown bounce: no landing", fighter_state_knockdown_bounce_floor_test, 0, 0, 0, -4, {}, {}, 0, -4},
        {"knockdown bounce: landing", fighter_state_knockdown_bounce_floor_test, 0, 1, 0, -4, {}, {28}, 1, 2},
        {"knockdown bounce landed", fighter_state_knockdown_bounce_landed, 0, 0, 0, -4, {}, {28}, 1, 2},
        {"floor bounce after the test call", fighter_state_floor_bounce_after_floor, 1, 1, 0, -8, {}, {}, 1, 4},
        {"floor bounce at the test", fighter_state_floor_bounce_floor_test, 0, 1, 0, -2, {}, {}, 1, 4.2857141f},
        {"floor bounce no landing", fighter_state_floor_bounce_floor_test, 0, 0, 0, -2, {}, {}, 0, -2},
    };
    for (const auto& c : cases) {
        FlightFixture t;
        t.fakes.script("fighter_reached_floor", {1});
        t.g.writef32(t.f + FR_VEL_Y, c.vy);
        t.g.write8(t.f + FS_AIR_RECOVERY, 50);
        t.g.write16(t.f + FS_TIMER_B, 255); // the fall pose already started
        const uint32_t SAVED_ESI = 0x5E5E5E5E, RET = 0x00C0FFEE;
        t.g.run_host([&] {
            GuestCpuState* cpu = guest_cpu();
            const uint32_t esp0 = cpu->esp, esi0 = cpu->esi;
            auto push = [&](uint32_t v) {
                cpu->esp -= 4;
                guest_st32(cpu->esp, v);
            };
            push(t.f);
            push(RET);
            push(SAVED_ESI);
            for (uint32_t i = 0; i < c.pushed; i++)
                push(t.f);
            cpu->esi = t.f;
            cpu->eax = 0xAB00 | c.al;
            if (c.x87_top != 0)
                guest_fpush(c.x87_top);
            const uint32_t top = cpu->x87_top;
            c.fn();
            // Back at the caller: only the routine's own argument is left.
            EXPECT_EQ(cpu->esp, esp0 - 4) << c.what;
            EXPECT_EQ(cpu->esi, SAVED_ESI) << c.what;
            EXPECT_EQ(cpu->x87_top, c.x87_top != 0 ? ((top + 1) & 7) : top) << c.what;
            cpu->esp = esp0;
            cpu->esi = esi0;
        });
        EXPECT_EQ(t.states(), c.states) << c.what;
        EXPECT_EQ(t.variants(), c.variants) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FS_MOVE_STEP), c.phase) << c.what;
        EXPECT_FLOAT_EQ(guest_ldf32(t.f + FR_VEL_Y), c.vy_after) << c.what;
    }
}
