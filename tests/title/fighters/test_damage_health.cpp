// Applied damage, health, the recoverable limit, knock-outs and the shared
// health of the team option, with the damage chain and the services of
// other subsystems faked.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/title/fighters/hit_test_support.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/damage_health.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/screens.h"
#include "title/sound/entries/sound.h"

namespace {

struct HitScene {
    TitleGuest g;
    FighterFixture fx{g};
    ServiceFakes fakes{g};
    guest_addr a = fx.fighter(0), d = fx.fighter(1);
    guest_addr e = fx.attack(0, 5);

    HitScene()
    {
        fakes.add({TITLE_SERVICE(hit_damage_scale, REGISTER, 0), TITLE_SERVICE(mode_pad_request_set, CDECL, 2),
                   TITLE_SERVICE(rng_next, CDECL, 0), TITLE_SERVICE(fighter_score_for_damage, CDECL, 2),
                   TITLE_SERVICE(effect_spawn_from_parent, CDECL, 2),
                   TITLE_SERVICE(object_color_effect_update, CDECL, 2), TITLE_SERVICE(sound_character_play, CDECL, 2),
                   TITLE_SERVICE(sound_play_at_object, CDECL, 2), TITLE_SERVICE(fighter_set_state, CDECL, 2),
                   TITLE_SERVICE(fighter_face_opponent, CDECL, 1)});
        g.writef32(RECOVERABLE_FACTOR, 0.5f);
        g.writef32(RECOVERABLE_MINIMUM, 1.0f);
        for (uint32_t i = 0; i < 32; i++)
            g.write8(STUN_ADDS + i, (uint8_t)i);
        g.write32(d + HF_ATTACKER, a);
        g.write32(d + HF_ATTACK_ENTRY, e);
        g.write16(d + HF_HEALTH_SHOWN, 144);
    }
    void apply(guest_addr hitter) { hit_call_regs(g, gfn::hit_damage_apply, {.edi = d}, {hitter}); }
    void apply() { apply(a); }
};

} // namespace

TEST(hit_damage_apply, health_knock_out_and_score)
{
    static const struct {
        const char* what;
        uint8_t phase, base;
        uint32_t scaled;
        int16_t health;
        uint8_t flags18, no_ko;
        int16_t health_after, recoverable_after;
        bool ko, scored, scaled_called;
        uint32_t pad;
    } cases[] = {
        {"hit", 4, 20, 10, 100, 0, 0, 90, 129, false, true, true, 3},
        {"light hit", 4, 13, 6, 100, 0, 0, 94, 135, false, true, true, 1},
        {"outside phase 4", 3, 20, 10, 100, 0, 0, 100, 144, false, false, false, 3},
        {"zero damage", 4, 0, 10, 100, 0, 0, 100, 144, false, true, false, 1},
        {"cannot knock out", 4, 8, 8, 5, 0x20, 0, 1, 132, false, true, true, 1},
        {"no-knock-out switch", 4, 8, 8, 5, 0, 1, 1, 132, false, true, true, 1},
        {"knock-out", 4, 8, 8, 5, 0, 0, 0, 0, true, true, true, 1},
        {"already at 0: no change", 4, 8, 8, 0, 0, 0, 0, 144, false, true, true, 1},
    };
    for (const auto& c : cases) {
        HitScene s;
        s.g.write8(s.fx.match() + MR_PHASE, c.phase);
        s.g.write8(s.fx.game() + HG_NO_KO, c.no_ko);
        s.g.write8(s.e + AE_DAMAGE, c.base);
        s.g.write8(s.e + AE_FLAGS_18, c.flags18);
        s.g.write16(s.d + HF_HEALTH, (uint16_t)c.health);
        s.fakes.script("hit_damage_scale", {c.scaled});
        s.apply();
        EXPECT_EQ(hit_lds16(s.d + HF_HEALTH), c.health_after) << c.what;
        EXPECT_EQ(hit_lds16(s.d + HF_RECOVERABLE), c.recoverable_after) << c.what;
        EXPECT_EQ(s.fakes.count("hit_damage_scale"), c.scaled_called ? 1u : 0u) << c.what;
        if (c.scaled_called) {
            const FakeCall& call = s.fakes["hit_damage_scale"].call(0);
            EXPECT_EQ(call.ecx, s.e);
            EXPECT_EQ(call.edx, s.d);
        }
        EXPECT_EQ(s.fakes.count("fighter_score_for_damage"), c.scored ? 1u : 0u) << c.what;
        EXPECT_EQ(guest_ld32(LAST_KO_ENTRY) == s.e, c.ko) << c.what;
        EXPECT_EQ(s.fakes["mode_pad_request_set"].call(0).args, (std::vector<uint32_t>{1, c.pad})) << c.what;
        EXPECT_EQ(s.fakes.count("mode_pad_request_set"), c.ko ? 2u : 1u) << c.what;
        // The bar mark moves only for a non-zero damage.
        const bool marked = c.phase == 4 && c.health != 0 && (c.base ? c.scaled : 0) != 0;
        EXPECT_EQ(hit_lds16(s.d + HF_HEALTH_SHOWN), marked ? c.health_after : 144) << c.what;
    }
}

TEST(hit_damage_apply, reaction_kind_stun_and_copies)
{
    static const struct {
        const char* what;
        uint8_t reaction, activity, current, flags3;
        uint16_t attack_word;
        uint8_t stun_add, draw, stun, stun_guard;
        uint8_t kind_after, stun_after, react_time;
    } cases[] = {
        {"plain kind", 0x25, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 7},
        {"attack word bit 3 forces 9", 0x25, 0, 0, 0, 0x08, 0, 0, 0, 0, 9, 0, 7},
        {"9 again in a reaction: 1", 0x09, 3, 23, 0, 0, 0, 0, 0, 0, 1, 0, 7},
        {"9 again, effect kind 5 keeps 9", 0x09, 3, 9, 5, 0, 0, 0, 0, 0, 9, 0, 7},
        {"20 again in a reaction: 1", 0x14, 3, 20, 0, 0, 0, 0, 0, 0, 1, 0, 7},
        {"20 not reacting", 0x14, 0, 20, 0, 0, 0, 0, 0, 0, 20, 0, 7},
        {"forced reaction 10", 0x25, 0, 0, 0, 0x0400, 0, 0, 0, 0, 10, 0, 0},
        {"stun reached", 0x01, 0, 0, 0, 0, 5, 3, 4, 0, 1, 1, 7},
        {"stun counts down", 0x01, 0, 0, 0, 0, 5, 3, 30, 0, 1, 22, 7},
        {"stun at 20 and above counts down", 0x01, 0, 0, 0, 0, 15, 6, 30, 0, 1, 9, 7},
        {"stunned fighter loses the stun", 0x01, 0, 0, 0, 0, 5, 3, 1, 0, 1, 0, 7},
        {"guarded counter stays", 0x01, 0, 0, 0, 0, 5, 3, 30, 1, 1, 30, 7},
    };
    for (const auto& c : cases) {
        HitScene s;
        s.g.write8(s.e + AE_REACTION, c.reaction);
        s.g.write8(s.e + AE_FLAGS_3, c.flags3);
        s.g.write8(s.e + AE_STUN, c.stun_add);
        s.g.write8(s.e + AE_REACT_TIME, 7);
        s.g.write8(s.e + AE_HIT_STUN, 11);
        s.g.write8(s.d + HF_ACTIVITY, c.activity);
        s.g.write8(s.d + HF_REACTION, c.current);
        s.g.write16(s.a + HF_ATTACK_WORD, c.attack_word);
        s.g.write8(s.d + HF_STUN, c.stun);
        s.g.write8(s.d + HF_STUN_GUARD_B, c.stun_guard);
        s.fakes.script("rng_next", {0x100u | c.draw});
        s.apply();
        EXPECT_EQ(guest_ld8(s.d + HF_REACTION), c.kind_after) << c.what;
        EXPECT_EQ(guest_ld8(s.d + HF_STUN), c.stun_after) << c.what;
        EXPECT_EQ(guest_ld8(s.d + HF_REACT_TIME), c.react_time) << c.what;
        EXPECT_EQ(guest_ld8(s.d + HF_HIT_STUN), 11u) << c.what;
        EXPECT_EQ(guest_ld8(s.d + HF_HIT_TIMER), 60u) << c.what;
        EXPECT_EQ(s.fakes.count("rng_next"), c.stun_add ? 1u : 0u) << c.what;
    }
}

TEST(hit_damage_apply, recovery_and_attack_objects)
{
    HitScene s;
    const guest_addr object = s.g.alloc(FIGHTER_RECORD_SIZE);
    s.g.write8(object + HF_RECORD_NUMBER, 0);
    s.g.write8(object + HO_MODE, 0);
    s.g.write8(object + HF_DEFEND_CLASS, 6);
    s.g.write8(object + HO_REACT_TIME, 44);
    s.g.write8(s.d + HF_DEFEND_CLASS, 6);
    s.g.write8(s.d + HF_ATTACK_INDEX, 0x83);
    s.g.write8(s.e + AE_RECOVERY, 0xC5);
    s.g.write8(s.d + HF_GROUND, 3);
    s.g.write16(object + HF_ATTACK_WORD, 0x40);
    s.apply(object);
    EXPECT_EQ(guest_ld8(s.d + HF_RECOVERY), 5u);
    EXPECT_EQ(guest_ld8(object + HF_RECOVERY), 5u);
    EXPECT_EQ(guest_ld8(s.d + HF_DEFEND_CLASS), 0u);
    EXPECT_EQ(guest_ld8(object + HF_DEFEND_CLASS), 0u);
    EXPECT_EQ(guest_ld8(s.d + HF_REACT_TIME), 44u) << "an attack object's hit takes its own reaction time";
    EXPECT_EQ(guest_ld8(s.d + HF_KNOCKED_DOWN), 255u);
}

TEST(hit_recoverable_drop, modes)
{
    static const struct {
        const char* what;
        uint8_t shared;
        int8_t mode;
        uint8_t team_position;
        int16_t damage, recoverable;
        int16_t after, drop; // drop -1: untouched
    } cases[] = {
        {"normal: 3 x 10 x 0.5", 0, 0, 0, 10, 100, 85, 15},
        {"normal: at least the minimum", 0, 0, 0, -1, 100, 99, 1},
        {"normal, partner: nothing", 0, 0, 1, 10, 100, 100, -1},
        {"none", 0, 1, 0, 10, 100, 100, -1},
        {"equal", 0, 2, 0, 10, 100, 90, 10},
        {"shared health: equal", 1, 1, 1, 10, 100, 90, 10},
        {"not below 0", 0, 2, 0, 10, 4, 0, 10},
        {"zero damage: nothing", 0, 2, 0, 0, 100, 100, -1},
        {"unknown mode 5: the normal rule", 0, 5, 0, 10, 100, 85, 15},
        {"unknown mode -1: the normal rule", 0, -1, 0, 4, 100, 94, 6},
    };
    for (const auto& c : cases) {
        HitScene s;
        s.g.write8(s.fx.game() + HG_SHARED_HEALTH, c.shared);
        s.g.write8(s.fx.game() + HG_RECOVERABLE_MODE, (uint8_t)c.mode);
        s.g.write8(s.d + HF_TEAM_POSITION, c.team_position);
        s.g.write16(s.d + HF_RECOVERABLE, (uint16_t)c.recoverable);
        s.g.write16(s.d + HF_RECOVERABLE_DROP, 0x7777);
        const guest_addr p = s.g.alloc(4);
        s.g.write16(p, (uint16_t)c.damage);
        hit_call_regs(s.g, gfn::hit_recoverable_drop, {.eax = p, .esi = s.d});
        EXPECT_EQ(hit_lds16(s.d + HF_RECOVERABLE), c.after) << c.what;
        EXPECT_EQ(hit_lds16(s.d + HF_RECOVERABLE_DROP), c.drop < 0 ? 0x7777 : c.drop) << c.what;
    }
}

TEST(hit_health_lose, floor_and_no_knock_out_switch)
{
    static const struct {
        int16_t health;
        int32_t amount;
        uint8_t no_ko;
        int16_t after;
        uint32_t pad;
    } cases[] = {{50, -20, 0, 30, 3}, {50, -10, 0, 40, 1}, {10, -12, 0, 0, 1}, {10, -12, 1, 1, 1}, {10, -10, 1, 0, 1}};
    for (const auto& c : cases) {
        HitScene s;
        s.g.write8(s.fx.game() + HG_NO_KO, c.no_ko);
        s.g.write8(s.fx.game() + HG_RECOVERABLE_MODE, 1);
        s.g.write16(s.d + HF_HEALTH, (uint16_t)c.health);
        s.g.call_cdecl(gfn::hit_health_lose, {s.d, (uint32_t)c.amount});
        EXPECT_EQ(hit_lds16(s.d + HF_HEALTH), c.after) << c.health << " " << c.amount;
        EXPECT_EQ(s.fakes["mode_pad_request_set"].call(0).args[1], c.pad);
    }
}

TEST(hit_ko_apply, counts_effects_and_armour)
{
    static const struct {
        const char* what;
        uint8_t option, first_member, count_before, character;
        bool effect, armour_cleared;
    } cases[] = {
        {"first knock-out", 0, 0, 0, 3, true, false},
        {"third knock-out: no effect", 0, 0, 2, 3, false, false},
        {"team option: effect", 1, 0, 5, 3, true, false},
        {"team option, first member: none", 1, 1, 0, 3, false, false},
        {"character 20 loses its armour", 0, 0, 0, 20, true, true},
        {"character 58 loses its armour", 0, 0, 0, 58, true, true},
    };
    for (const auto& c : cases) {
        HitScene s;
        FighterFixture fx2(s.g, {0, c.character, 2, 3, 4, 5});
        s.g.write32(s.d + HF_ATTACKER, s.a);
        s.g.write32(s.d + HF_ATTACK_ENTRY, s.e);
        s.g.write8(s.d + HF_ATTACK_INDEX, 12);
        s.g.write8(s.d + HF_ARMOUR, 0x80);
        s.g.write8(fx2.game() + HG_TEAM_OPTION, c.option);
        s.g.write8(s.d + HF_FIRST_MEMBER, c.first_member);
        s.g.write8(fx2.match() + HM_KO_COUNT + 1, c.count_before);
        hit_call_regs(s.g, gfn::hit_ko_apply, {.esi = s.d});
        EXPECT_EQ(guest_ld8(fx2.match() + HM_KO_COUNT + 1), c.count_before + 1u) << c.what;
        EXPECT_EQ(s.fakes.count("effect_spawn_from_parent"), c.effect ? 1u : 0u) << c.what;
        EXPECT_EQ(guest_ld8(s.d + HF_ARMOUR), c.armour_cleared ? 0u : 0x80u) << c.what;
        EXPECT_EQ(guest_ld16(s.d + HF_HEALTH), 0u);
        EXPECT_EQ(guest_ld8(LAST_KO_INDEX), 12u);
        EXPECT_EQ(guest_ld32(LAST_KO_ATTACKER), s.a);
        EXPECT_EQ(s.fakes["mode_pad_request_set"].call(0).args, (std::vector<uint32_t>{1, PAD_KNOCK_OUT}));
    }
}

TEST(hit_ko_sound, own_line_of_character_30)
{
    static const struct {
        uint8_t character, index;
        bool attacker;
        const char* sound;
        uint32_t id;
    } cases[] = {{30, 34, true, "sound_character_play", 32}, {30, 33, true, "sound_play_at_object", 67},
                 {29, 34, true, "sound_play_at_object", 67}, {30, 34, false, nullptr, 0}};
    for (const auto& c : cases) {
        HitScene s;
        s.g.write8(s.a + OBJ_CHARACTER, c.character);
        s.g.write8(s.d + HF_ATTACK_INDEX, c.index);
        s.g.write32(s.d + HF_ATTACKER, c.attacker ? s.a : 0);
        hit_call_regs(s.g, gfn::hit_ko_sound, {.ecx = s.d});
        if (!c.sound) {
            EXPECT_TRUE(s.fakes.order().empty());
            continue;
        }
        EXPECT_EQ(s.fakes.order(), std::vector<std::string>{c.sound});
        EXPECT_EQ(s.fakes[c.sound].call(0).args, (std::vector<uint32_t>{s.a, c.id}));
    }
}

TEST(hit_team_lock_clear, releases_the_holds)
{
    static const struct {
        uint8_t opponent_activity, release, attacker_position;
        bool cleared;
    } cases[] = {{0, 0, 0, false}, {3, 0, 0, true}, {0, 1, 0, true}, {0, 0, 2, true}};
    for (const auto& c : cases) {
        HitScene s;
        for (int k = 0; k < 6; k++)
            s.g.write8(s.fx.fighter(k) + HF_TEAM_HOLD, 1);
        s.g.write8(s.fx.fighter(4) + HF_ACTIVITY, c.opponent_activity);
        s.g.write8(s.fx.match() + HM_HOLD_RELEASE, c.release);
        s.g.write8(s.a + HF_TEAM_POSITION, c.attacker_position);
        hit_call_regs(s.g, gfn::hit_team_lock_clear, {.esi = s.d});
        EXPECT_EQ(guest_ld8(s.d + HF_TEAM_HOLD), c.cleared ? 0u : 1u);
        for (int k : {0, 2, 4})
            EXPECT_EQ(guest_ld8(s.fx.fighter(k) + HF_TEAM_HOLD), c.cleared ? 0u : 1u) << k;
        EXPECT_EQ(guest_ld8(s.fx.fighter(3) + HF_TEAM_HOLD), 1u) << "own team untouched";
    }
}

TEST(hit_team_health_share, partners_follow_and_fall_together)
{
    for (uint8_t ground : {0, 3, 7}) {
        HitScene s;
        s.g.write8(s.fx.game() + HG_SHARED_HEALTH, 1);
        FakeFunction& react = s.g.fake(HIT_TEST_HANDLER_A, GUEST_CONV_CDECL, 2);
        s.g.write32(REACTION_TABLE + 4 * (REACTION_KINDS * 1 + REACTION_SHARED_KO), HIT_TEST_HANDLER_A);
        s.g.write32(REACTION_TABLE + 4 * (REACTION_KINDS * 0 + REACTION_SHARED_KO), HIT_TEST_HANDLER_A);
        s.g.write16(s.d + HF_HEALTH, 0);
        s.g.write16(s.d + HF_RECOVERABLE, 0);
        s.g.write32(s.d + HF_HITTER, s.a);
        s.g.write8(s.d + HF_ATTACK_INDEX, 2);
        s.g.write8(s.d + HF_HIT_CONTACT, 3);
        const guest_addr partner = s.fx.fighter(3), third = s.fx.fighter(5);
        s.g.write8(third + HF_ON_STAGE, 0); // waiting off stage: health only
        s.g.write8(partner + HF_GROUND, ground);
        s.g.call_cdecl(gfn::hit_team_health_share, {s.d});
        for (guest_addr g : {partner, third})
            EXPECT_EQ(guest_ld16(g + HF_HEALTH), 0u);
        EXPECT_EQ(guest_ld8(partner + HF_REACTION), REACTION_SHARED_KO);
        EXPECT_EQ(guest_ld8(partner + HF_KO_DONE), 255u);
        EXPECT_EQ(guest_ld8(partner + HF_HIT_CONTACT), 3u);
        EXPECT_EQ(guest_ld32(partner + HF_ATTACK_ENTRY), s.fx.attack(0, 2));
        EXPECT_EQ(guest_ld8(third + HF_KO_DONE), 0u);
        // A ground state outside the reaction table runs no routine.
        EXPECT_EQ(react.calls.size(), ground == 7 ? 0u : 1u) << (int)ground;
        EXPECT_EQ(guest_ld8(partner + HF_GROUND), ground == 3 ? 1u : ground);
        EXPECT_EQ(s.fakes["fighter_set_state"].call(0).args, (std::vector<uint32_t>{partner, STATE_HIT}));
    }
}
