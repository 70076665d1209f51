#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/states/fstate_react_entry.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_library.h"

namespace {

const std::initializer_list<const char*> TRACED = {
    "fighter_score_award", "hit_apply_attack", "hit_apply_attack_2", "effect_shared_spawn_3", "effect_shared_spawn_4",
    "fighter_set_hit_angle_anim_a", "anim_fighter_set", "fighter_hit_launch", "fighter_launch_velocity",
    "fighter_face_target", "fighter_state_tumble", "fighter_state_tumble_float", "fighter_state_tumble_flip",
    "fighter_state_tumble_alt", "fighter_state_tumble_hard_landing", "fighter_state_tumble_no_recover",
    "fighter_state_tumble_bounce",
};

struct KnockFixture : FighterLibFixture {
    guest_addr f = rec(0), a = rec(1);
    guest_addr attacks = 0;

    KnockFixture()
    {
        fakes.add({TITLE_SERVICE(fighter_score_award, CDECL, 1), TITLE_SERVICE(hit_apply_attack, CDECL, 1),
                   TITLE_SERVICE(hit_apply_attack_2, CDECL, 1), TITLE_SERVICE(effect_shared_spawn_3, CDECL, 1),
                   TITLE_SERVICE(effect_shared_spawn_4, CDECL, 1),
                   TITLE_SERVICE(fighter_set_hit_angle_anim_a, CDECL, 1), TITLE_SERVICE(anim_fighter_set, CDECL, 3),
                   TITLE_SERVICE(fighter_hit_launch, CDECL, 1), TITLE_SERVICE(fighter_launch_velocity, CDECL, 2),
                   TITLE_SERVICE(fighter_face_target, CDECL, 1), TITLE_SERVICE(fighter_state_tumble, CDECL, 1),
                   TITLE_SERVICE(fighter_state_tumble_float, CDECL, 1), TITLE_SERVICE(fighter_state_tumble_flip, CDECL, 1),
                   TITLE_SERVICE(fighter_state_tumble_alt, CDECL, 1),
                   TITLE_SERVICE(fighter_state_tumble_hard_landing, CDECL, 1),
                   TITLE_SERVICE(fighter_state_tumble_no_recover, CDECL, 1),
                   TITLE_SERVICE(fighter_state_tumble_bounce, CDECL, 1)});
        attacks = g.alloc(28 * 4);
        g.write32(a + FR_ATTACKS, attacks);
        g.write32(f + FR_LINK, a);
        g.write8(f + FR_ATTACK_NUMBER, 2);
        g.write8(attacks + 28 * 2 + 1, 0x20); // heavy
        g.write8(f + 582, 7);
        g.writef32(f + 556, 3.0f);
        g.writef32(f + 560, 5.0f);
        g.write8(f + 588, 1);
        g.write32(f + FR_SCALE_RESTORE, 0x3F000000);
        g.write8(f + FR_FACING, 1);
        g.write16(f + FR_STATE_TIMER, 9);
        g.write16(f + FR_HEALTH, 10);
    }
    std::vector<std::string> trace() { return trace_of(fakes.order(), TRACED); }
};

struct KnockCase {
    const char* what;
    GuestEntry routine;
    std::function<void(KnockFixture&)> setup;
    std::vector<std::string> trace;
    std::function<void(KnockFixture&)> check;
};

void hit_fields(KnockFixture& t, bool heavy, bool edge_cleared)
{
    EXPECT_EQ(guest_ld8(t.f + FR_STEP), 1);
    EXPECT_EQ(guest_ld8(t.f + 590), 1);
    EXPECT_EQ(guest_ld32(t.f + 464), t.attacks + 56);
    EXPECT_EQ(guest_ld8(t.f + FR_JUGGLE), heavy ? 1 : 0);
    EXPECT_EQ(guest_ld8(t.f + 588), edge_cleared ? 0 : 1);
    EXPECT_EQ(guest_ld8(t.f + 589), 7);
    EXPECT_EQ(guest_ld16(t.f + FR_DISPLAY_FACING), 1);
    EXPECT_EQ(guest_ld32(t.f + FR_SCALE_X), 0x3F000000u);
    EXPECT_EQ(guest_ld8(t.f + FR_DISPLAY_ACTIVE), 1);
    EXPECT_EQ(guest_ldf32(t.f + FR_DISPLAY_280), 1.0f);
    EXPECT_EQ(guest_ld8(t.f + FR_GROUND), 2);
}

TEST(FstateKnockback, EntriesByCase)
{
    const std::vector<KnockCase> cases = {
        {"tumble", gfn::fighter_state_tumble_init, nullptr,
         {"fighter_score_award", "hit_apply_attack", "effect_shared_spawn_4", "fighter_set_hit_angle_anim_a",
          "fighter_hit_launch", "fighter_state_tumble"},
         [](KnockFixture& t) {
             hit_fields(t, true, true);
             EXPECT_EQ(guest_ldf32(t.f + FR_VEL_X), 3.0f);
             EXPECT_EQ(guest_ldf32(t.f + FR_VEL_Y), 5.0f);
             EXPECT_EQ(guest_ld32(t.f + FR_ACC_Y), 0xBF9A4925u);
             EXPECT_EQ(guest_ld16(t.f + FR_STATE_TIMER), 0);
             EXPECT_EQ(guest_ld8(t.f + FR_HIT_EFFECT_KIND), 3);
         }},
        {"float: angle mirrored from the attacker", gfn::fighter_state_tumble_float_init,
         [](KnockFixture& t) {
             t.g.write8(t.f + FR_ATTACK_NUMBER, 0x82);
             t.g.write8(t.a + 34, 4);
             t.g.write16(t.a + FR_DISPLAY_FACING, 1);
         },
         {"fighter_score_award", "hit_apply_attack", "fighter_set_hit_angle_anim_a", "fighter_state_tumble_float"},
         [](KnockFixture& t) {
             hit_fields(t, false, false);
             EXPECT_EQ(guest_ld8(t.f + 578), 28);
             EXPECT_EQ(guest_ld32(t.f + FR_VEL_Y), 0x40092492u);
             EXPECT_EQ(guest_ld32(t.f + FR_ACC_Y), 0xBC892492u);
             EXPECT_EQ(guest_ldf32(t.f + FR_VEL_X), 0.0f);
         }},
        {"alt: the second apply, angle as is, +30 cleared", gfn::fighter_state_tumble_alt_init,
         [](KnockFixture& t) {
             t.g.write8(t.f + FR_HOLD_STATE, 18);
             t.g.write8(t.f + 578, 6);
             t.g.write8(t.a + 34, 4);
             t.g.write16(t.f + 30, 5);
         },
         {"fighter_score_award", "hit_apply_attack_2", "fighter_set_hit_angle_anim_a", "fighter_hit_launch",
          "fighter_state_tumble_alt"},
         [](KnockFixture& t) {
             hit_fields(t, true, true);
             EXPECT_EQ(guest_ld8(t.f + 578), 6);
             EXPECT_EQ(guest_ld16(t.f + 30), 0);
             EXPECT_EQ(guest_ld16(t.f + FR_STATE_TIMER), 9);
         }},
        {"flash: no working phase", gfn::fighter_state_tumble_flash_init, nullptr,
         {"fighter_score_award", "hit_apply_attack", "fighter_set_hit_angle_anim_a", "fighter_hit_launch"},
         [](KnockFixture& t) {
             hit_fields(t, true, true);
             EXPECT_EQ(guest_ld16(t.f + 30), 320);
         }},
        {"hard landing: fixed angle and speed", gfn::fighter_state_tumble_hard_landing_init,
         [](KnockFixture& t) { t.g.write16(t.f + FR_HEALTH, 0); },
         {"fighter_set_hit_angle_anim_a", "fighter_launch_velocity", "fighter_state_tumble_hard_landing"},
         [](KnockFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + 583), 2);
             EXPECT_EQ(guest_ld8(t.f + 578), 28);
             EXPECT_EQ(guest_ld8(t.f + 579), 4);
             EXPECT_EQ(guest_ld8(t.f + 589), 0);
             EXPECT_EQ(guest_ld32(t.f + 464), t.attacks + 56);
             EXPECT_EQ(t.fakes["fighter_launch_velocity"].call(0).args[1], 4u);
             EXPECT_EQ(guest_ld32(t.f + FR_ACC_Y), 0xBF9A4925u);
         }},
        {"no recover: velocity as the caller set it, raised to the floor", gfn::fighter_state_tumble_no_recover_init,
         [](KnockFixture& t) {
             t.g.writef32(t.f + FR_Y, -2.0f);
             t.g.writef32(t.f + FR_VEL_X, 9.0f);
         },
         {"fighter_face_target", "fighter_set_hit_angle_anim_a", "fighter_state_tumble_no_recover"},
         [](KnockFixture& t) {
             EXPECT_EQ(guest_ldf32(t.f + FR_Y), 0.0f);
             EXPECT_EQ(guest_ldf32(t.f + FR_VEL_X), 9.0f);
             EXPECT_EQ(guest_ld8(t.f + 590), 0);
             EXPECT_EQ(guest_ld16(t.f + FR_STATE_TIMER), 0);
         }},
        {"bounce", gfn::fighter_state_tumble_bounce_init, nullptr,
         {"fighter_face_target", "fighter_set_hit_angle_anim_a", "fighter_state_tumble_bounce"}, nullptr},
    };
    for (const KnockCase& c : cases) {
        SCOPED_TRACE(c.what);
        KnockFixture t;
        if (c.setup)
            c.setup(t);
        t.g.call_cdecl(c.routine, {t.f});
        EXPECT_EQ(t.trace(), c.trace);
        if (c.check)
            c.check(t);
    }
}

TEST(FstateKnockback, FlipSnapsTheAngle)
{
    struct Case {
        uint8_t angle, snapped, variant;
        float launch_vy;
        uint16_t descent;
    } cases[] = {{4, 0, 28, 5.0f, 0}, {8, 16, 29, 5.0f, 0}, {24, 0, 28, -1.0f, 1}, {0, 0, 28, 0.0f, 1}};
    for (const Case& c : cases) {
        KnockFixture t;
        t.g.write8(t.f + 578, c.angle);
        t.g.writef32(t.f + 560, c.launch_vy);
        t.g.writef32(t.f + FR_ACC_Y, 7.0f);
        t.g.call_cdecl(gfn::fighter_state_tumble_flip_init, {t.f});
        EXPECT_EQ(guest_ld8(t.f + 578), c.snapped);
        EXPECT_EQ(guest_ld8(t.f + FR_ANIM_INDEX), c.variant);
        EXPECT_EQ(t.fakes["anim_fighter_set"].call(0).args, (std::vector<uint32_t>{t.f, 13, c.variant}));
        EXPECT_EQ(guest_ld16(t.f + FR_STATE_TIMER), c.descent);
        EXPECT_EQ(guest_ldf32(t.f + FR_ACC_Y), 7.0f);
        EXPECT_EQ(t.fakes.count("fighter_set_hit_angle_anim_a"), 0u);
    }
}

// At most four shared hit effects of one kind; a new kind starts over.
TEST(FstateKnockback, SharedHitEffects)
{
    struct Case {
        uint8_t hold_kind, prev_kind, live;
        const char* spawned;
        uint8_t live_after;
    } cases[] = {
        {0, 3, 3, "effect_shared_spawn_4", 3}, {0, 3, 4, nullptr, 4}, {9, 3, 4, "effect_shared_spawn_3", 0},
        {9, 2, 0x80, "effect_shared_spawn_3", 0x80},
    };
    for (const Case& c : cases) {
        KnockFixture t;
        t.g.write8(t.f + FR_HOLD_STATE, c.hold_kind);
        t.g.write8(t.f + FR_HIT_EFFECT_PREV, c.prev_kind);
        t.g.write8(t.f + 573, c.live);
        t.g.call_cdecl(gfn::fighter_state_tumble_init, {t.f});
        for (const char* s : {"effect_shared_spawn_3", "effect_shared_spawn_4"})
            EXPECT_EQ(t.fakes.count(s), c.spawned && std::string(s) == c.spawned ? 1u : 0u) << s;
        EXPECT_EQ(guest_ld8(t.f + 573), c.live_after);
    }
}

TEST(FstateKnockback, FlashEntryAfterItsSave)
{
    KnockFixture t;
    t.g.run_host([&] {
        GuestCpuState* cpu = guest_cpu();
        const uint32_t esp0 = cpu->esp, esi0 = cpu->esi;
        guest_push32(t.f);
        guest_push32(0x2C7FF1);
        guest_push32(0x5EED5EED);
        dispatch_lookup(0x54C31)();
        EXPECT_EQ(cpu->esp, esp0 - 4);
        EXPECT_EQ(cpu->esi, 0x5EED5EEDu);
        cpu->esp = esp0, cpu->esi = esi0;
    });
    EXPECT_EQ(guest_ld16(t.f + 30), 320);
    EXPECT_EQ(guest_ld8(t.f + FR_STEP), 1);
}

} // namespace
