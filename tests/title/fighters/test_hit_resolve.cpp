// One fixture hit through the resolution with the real damage chain, health
// and meter code: health, meter, reaction kind, state 32 and the effect and
// sound calls; guard setting 2, armour, knock-out, hooks and absorbed hits.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/title/fighters/hit_test_support.h"
#include "title/core/entries/platform.h"
#include "title/effects/entries/visual_26_42.h"
#include "title/fighters/lib/damage_health.h"
#include "title/fighters/lib/damage_scale.h"
#include "title/fighters/lib/hit_effects.h"
#include "title/fighters/lib/hit_resolve.h"
#include "title/fighters/lib/power_meter.h"
#include "title/fighters/lib/pushback.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/screens.h"
#include "title/sound/entries/sound.h"

namespace {

const guest_addr REACTION_FAKE = HIT_TEST_HANDLER_B;

struct ResolveScene {
    TitleGuest g;
    FighterFixture fx;
    ServiceFakes fakes{g};
    FakeFunction* reaction = nullptr;
    guest_addr a, d, e;

    explicit ResolveScene(std::array<uint8_t, 6> ids = {0, 1, 2, 3, 4, 5}) : fx(g, ids)
    {
        a = fx.fighter(0), d = fx.fighter(1), e = fx.attack(0, 6);
        fakes.add({TITLE_SERVICE(fighter_counter_update_entry, CDECL, 3),
                   TITLE_SERVICE(fighter_score_for_damage, CDECL, 2), TITLE_SERVICE(fighter_block_effect, REGISTER, 0),
                   TITLE_SERVICE(hit_guard_apply, REGISTER, 0), TITLE_SERVICE(hit_guard_check, CDECL, 2),
                   TITLE_SERVICE(fighter_guard_test, CDECL, 1), TITLE_SERVICE(fighter_hit_spark, REGISTER, 0),
                   TITLE_SERVICE(fighter_hit_push_store, REGISTER, 0), TITLE_SERVICE(hit_react_stagger, REGISTER, 0),
                   TITLE_SERVICE(sound_character_play, CDECL, 2), TITLE_SERVICE(sound_play_at_object, CDECL, 2),
                   TITLE_SERVICE(sound_fighter_voice_random, CDECL, 1), TITLE_SERVICE(sound_play_mapped_table, CDECL, 1),
                   TITLE_SERVICE(mode_pad_request_set, CDECL, 2), TITLE_SERVICE(rng_next, CDECL, 0),
                   TITLE_SERVICE(object_color_effect_update, CDECL, 2), TITLE_SERVICE(fighter_set_state, CDECL, 2),
                   TITLE_SERVICE(fighter_face_opponent, CDECL, 1), TITLE_SERVICE(screen_flash_set_mode6, CDECL, 0),
                   TITLE_SERVICE(effect_spawn_from_parent, CDECL, 2), TITLE_SERVICE(fighter_end_action, CDECL, 1),
                   TITLE_SERVICE(fighter_face_and_neutral, CDECL, 1), TITLE_SERVICE(fighter27_fxa_spawn_3, CDECL, 3),
                   TITLE_SERVICE(fighter26_fxa_spawn_2, CDECL, 3), TITLE_SERVICE(hit_contact_point, REGISTER, 0)});
        reaction = &g.fake(REACTION_FAKE, GUEST_CONV_CDECL, 2);
        for (uint32_t i = 0; i < 4 * REACTION_KINDS; i++)
            g.write32(REACTION_TABLE + 4 * i, REACTION_FAKE);
        // Damage factors of 1 throughout.
        g.writef32(DAMAGE_PERCENT, 1.0f / 64);
        for (guest_addr t : {DAMAGE_CPU_ATTACKER, DAMAGE_COMBO_DEFAULT, DAMAGE_CHARACTER, DAMAGE_CPU_DEFENDER,
                             DAMAGE_ATTACKER, DAMAGE_SETTING})
            for (uint32_t i = 0; i < 64; i++)
                g.write8(t + i, 64);
        for (uint32_t i = 0; i < 5; i++) {
            g.write16(DAMAGE_HEALTH_STEPS + 4 * i, 0);
            g.write16(DAMAGE_HEALTH_STEPS + 4 * i + 2, 64);
        }
        g.writef32(DAMAGE_MINIMUM, 1.0f);
        g.write8(fx.game() + HG_RECOVERABLE_MODE, 2);
        for (uint32_t i = 0; i < 11; i++)
            g.write8(METER_COMBO_FACTORS + i, 32);
        for (uint32_t i = 0; i < 64; i++)
            g.write8(METER_CHARACTER_FACTORS + i, 32);
        for (uint32_t n = 0; n < 7; n++)
            g.write32(PUSH_AMOUNTS + 4 * n, 0x1000 + n);
        g.write8(e + AE_DAMAGE, 20);
        g.write8(e + AE_REACTION, 5);
        g.write8(e + AE_FLAGS, 0x02);
        g.write8(e + 5, 7); // hit-stop
        g.write8(e + AE_METER, 10);
        g.write8(e + AE_HIT_STUN, 6);
        g.write8(a + HF_ANIM_CLASS, 0x20);
        g.write8(a + HF_ATTACK_INDEX_OWN, 6);
        g.write8(d + HF_ATTACK_INDEX, 6);
        g.write32(d + HF_ATTACKER, a);
        g.write32(d + HF_HITTER, a);
        g.write8(fx.match() + HM_METER_LEVEL, 1);
        g.write8(fx.match() + HM_METER_LEVEL + 1, 1);
    }
    void resolve() { g.call_cdecl(gfn::hit_fighter_resolve, {d, a}); }
    int16_t health() const { return hit_lds16(d + HF_HEALTH); }
    int16_t fill(int side) const { return hit_lds16(fx.match() + HM_METER_FILL + 2 * (uint32_t)side); }
};

} // namespace

TEST(hit_fighter_resolve, landed_hits)
{
    static const struct {
        const char* what;
        std::function<void(ResolveScene&)> setup;
        int16_t health;
        uint8_t kind;
        bool knocked_out;
    } cases[] = {
        {"pushed reaction keeps its kind", [](ResolveScene&) {}, 124, 5, false},
        {"kind 7 becomes a launch", [](ResolveScene& s) { s.g.write8(s.e + AE_REACTION, 7); }, 124, 3, false},
        {"a stunned defender keeps kind 7",
         [](ResolveScene& s) {
             s.g.write8(s.e + AE_REACTION, 7);
             s.g.write8(s.d + HF_STUN, 1);
         },
         124, 7, false},
        {"crouching", [](ResolveScene& s) { s.g.write8(s.d + HF_GROUND, 1); }, 124, 5, false},
        {"in the air", [](ResolveScene& s) { s.g.writef32(s.d + HF_POS_Y, 30.0f); }, 124, 5, false},
        {"knock-out", [](ResolveScene& s) { s.g.write16(s.d + HF_HEALTH, 15); }, 0, 2, true},
        {"knock-out while lying: back on its feet",
         [](ResolveScene& s) {
             s.g.write16(s.d + HF_HEALTH, 15);
             s.g.write8(s.d + HF_GROUND, 3);
         },
         0, 2, true},
    };
    for (const auto& c : cases) {
        ResolveScene s;
        c.setup(s);
        s.resolve();
        EXPECT_EQ(s.health(), c.health) << c.what;
        EXPECT_EQ(guest_ld8(s.d + HF_REACTION), c.kind) << c.what;
        EXPECT_EQ(s.fill(1), 10) << c.what << ": defender's meter";
        EXPECT_EQ(s.fill(0), 10) << c.what << ": attacker's meter";
        EXPECT_EQ(guest_ld16(s.fx.match() + HM_HITS_LANDED), 1u) << c.what;
        ASSERT_EQ(s.reaction->calls.size(), 1u) << c.what;
        EXPECT_EQ(s.reaction->calls[0].args, (std::vector<uint32_t>{s.d, s.a})) << c.what;
        EXPECT_EQ(s.fakes["fighter_set_state"].call(0).args, (std::vector<uint32_t>{s.d, 32})) << c.what;
        EXPECT_EQ(guest_ld8(s.d + HF_ACTIVITY), 3u) << c.what;
        EXPECT_EQ(guest_ld8(s.d + HF_HITSTOP), c.knocked_out ? 10u : 7u) << c.what;
        EXPECT_EQ(s.fakes.count("fighter_hit_spark"), 1u) << c.what;
        EXPECT_EQ(s.fakes.count("screen_flash_set_mode6"), c.knocked_out ? 1u : 0u) << c.what;
        const auto& order = s.fakes.order();
        EXPECT_EQ(std::count(order.begin(), order.end(), "sound_play_at_object"), c.knocked_out ? 1 : 0)
            << c.what << ": the knock-out sound 67 of the attacker";
        if (c.knocked_out)
            EXPECT_EQ(guest_ld8(s.d + HF_HIT_STUN), 12u) << c.what;
    }
}

TEST(hit_fighter_resolve, reaction_routine_by_ground_state_and_kind)
{
    static const struct {
        uint8_t ground, kind;
        float y;
        uint32_t index;
    } cases[] = {{0, 5, 0.0f, 5}, {1, 5, 0.0f, 27}, {0, 5, 30.0f, 5}, {0, 7, 30.0f, 47}, {3, 3, 0.0f, 69}};
    for (const auto& c : cases) {
        ResolveScene s;
        FakeFunction& other = s.g.fake(HIT_TEST_HANDLER_C, GUEST_CONV_CDECL, 2);
        s.g.write32(REACTION_TABLE + 4 * c.index, HIT_TEST_HANDLER_C);
        s.g.write8(s.e + AE_REACTION, c.kind);
        s.g.write8(s.d + HF_GROUND, c.ground);
        s.g.writef32(s.d + HF_POS_Y, c.y);
        s.resolve();
        EXPECT_EQ(other.calls.size(), 1u) << c.index;
        EXPECT_EQ(s.reaction->calls.size(), 0u) << c.index;
    }
}

TEST(hit_fighter_resolve, guard_armour_hooks_and_ignored_hits)
{
    static const struct {
        const char* what;
        std::function<void(ResolveScene&)> setup;
        int16_t health;
        bool reaction, guard_applied, absorbed;
        uint32_t push_amount; // +552, 0: untouched
    } cases[] = {
        {"guard setting 2 blocks without a held guard",
         [](ResolveScene& s) { s.g.write8(s.fx.game() + HG_GUARD_SETTING, 2); }, 144, false, true, false, 0},
        {"guard setting 2, unblockable",
         [](ResolveScene& s) {
             s.g.write8(s.fx.game() + HG_GUARD_SETTING, 2);
             s.g.write8(s.e + AE_FLAGS, 0x0A);
         },
         124, true, false, false, 0},
        {"held guard", [](ResolveScene& s) { s.fakes.script("fighter_guard_test", {1}), s.fakes.script("hit_guard_check", {1}); },
         144, false, true, false, 0},
        {"cannot block (+533)",
         [](ResolveScene& s) {
             s.g.write8(s.fx.game() + HG_GUARD_SETTING, 2);
             s.g.write8(s.d + HF_NO_BLOCK, 1);
         },
         124, true, false, false, 0},
        {"armour: damage, no reaction, push amount of class 1", [](ResolveScene& s) { s.g.write8(s.d + HF_ARMOUR, 1); },
         124, false, false, false, 0x1001},
        {"armour, push class from the entry",
         [](ResolveScene& s) {
             s.g.write8(s.d + HF_ARMOUR, 1);
             s.g.write8(s.e + AE_FLAGS_3, 0x40);
         },
         124, false, false, false, 0x1003},
        {"character 11's hook takes it", [](ResolveScene& s) { s.g.write8(s.d + OBJ_CHARACTER, 11); }, 144, false,
         false, true, 0},
        {"ignored grab hit",
         [](ResolveScene& s) {
             s.g.write16(s.a + HF_ATTACK_WORD, 0x200);
             s.g.write8(s.a + HO_REPORT_MODE, 1);
             s.g.write8(s.d + HF_ACTIVITY, 2);
             s.g.write8(s.d + HF_HOLD_STATE, 6);
         },
         144, false, false, false, 0},
    };
    for (const auto& c : cases) {
        ResolveScene s;
        FakeFunction& hook = hit_fake_slot(s.g, s.fx, 1, HF_SLOT_HIT_HOOK_B, HIT_TEST_HANDLER_A, 2, 1);
        s.fakes.script("fighter_guard_test", {1});
        c.setup(s);
        s.resolve();
        EXPECT_EQ(s.health(), c.health) << c.what;
        EXPECT_EQ(s.reaction->calls.size(), c.reaction ? 1u : 0u) << c.what;
        EXPECT_EQ(s.fakes.count("hit_guard_apply"), c.guard_applied ? 1u : 0u) << c.what;
        EXPECT_EQ(hook.calls.size(), c.absorbed ? 1u : 0u) << c.what;
        EXPECT_EQ((guest_ld8(s.a + HO_RESULT) & 0x10) != 0, c.absorbed) << c.what;
        if (c.absorbed)
            EXPECT_EQ(s.fakes.count("fighter_block_effect"), 1u) << c.what;
        if (c.push_amount) {
            EXPECT_EQ(guest_ld32(s.d + HF_PUSH_SEQUENCE), c.push_amount) << c.what;
            EXPECT_EQ(s.fakes.count("fighter_hit_push_store"), 1u) << c.what;
            EXPECT_EQ(s.fakes.count("fighter_set_state"), 0u) << c.what;
        }
    }
}

TEST(hit_fighter_resolve, absorbed_hits_of_characters_24_to_26)
{
    static const struct {
        const char* what;
        uint8_t id;
        float y;
        int16_t health_before, health_after;
        bool stagger;
        const char* effect;
    } cases[] = {
        {"character 26 on the ground", 26, 0.0f, 100, 80, false, "fighter27_fxa_spawn_3"},
        {"character 25", 25, 0.0f, 100, 80, false, "fighter26_fxa_spawn_2"},
        {"character 26 knocked out on the ground", 26, 0.0f, 10, 0, true, "fighter27_fxa_spawn_3"},
        {"character 26 in the air cannot be knocked out", 26, 30.0f, 10, 1, false, "fighter27_fxa_spawn_3"},
        {"character 24", 24, 0.0f, 100, 80, false, "fighter_hit_spark"},
    };
    for (const auto& c : cases) {
        ResolveScene s({0, c.id, 2, 3, 4, 5});
        hit_fake_slot(s.g, s.fx, 1, HF_SLOT_HIT_HOOK, HIT_TEST_HANDLER_A, 1);
        s.g.write16(s.d + HF_HEALTH, (uint16_t)c.health_before);
        s.g.writef32(s.d + HF_POS_Y, c.y);
        s.g.write8(s.d + HF_GROUND, c.y > 0 ? 2 : 0);
        s.g.write32(s.a + 452, s.d);
        s.resolve();
        EXPECT_EQ(s.health(), c.health_after) << c.what;
        EXPECT_EQ(s.fakes.count("hit_react_stagger"), c.stagger ? 1u : 0u) << c.what;
        EXPECT_EQ(s.fakes.count(c.effect), 1u) << c.what;
        EXPECT_EQ(s.reaction->calls.size(), 0u) << c.what << ": never the reaction table";
    }
}
