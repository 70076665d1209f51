// The damage chain on exact binary factors (P = 1/64, so a table byte of 64
// is a factor of 1) and the block check.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/title/fighters/hit_test_support.h"
#include "title/fighters/lib/damage_scale.h"

namespace {

struct DamageScene {
    TitleGuest g;
    FighterFixture fx{g};
    guest_addr entry = 0;
    guest_addr attacker = fx.fighter(0), defender = fx.fighter(1);

    DamageScene()
    {
        g.writef32(DAMAGE_PERCENT, 1.0f / 64);
        for (guest_addr t : {DAMAGE_CPU_ATTACKER, DAMAGE_COMBO_DEFAULT, DAMAGE_CHARACTER, DAMAGE_CPU_DEFENDER,
                             DAMAGE_ATTACKER, DAMAGE_SETTING})
            for (uint32_t i = 0; i < 64; i++)
                g.write8(t + i, 64);
        g.write8(DAMAGE_COMBO_DEFAULT + 19, 32);
        g.write8(DAMAGE_COMBO_DEFAULT + 20, 0); // past the last combo step
        static const int16_t STEPS[5][2] = {{30, 128}, {60, 96}, {90, 80}, {120, 72}, {0, 64}};
        for (uint32_t i = 0; i < 5; i++) {
            g.write16(DAMAGE_HEALTH_STEPS + 4 * i, (uint16_t)STEPS[i][0]);
            g.write16(DAMAGE_HEALTH_STEPS + 4 * i + 2, (uint16_t)STEPS[i][1]);
        }
        g.writef32(DAMAGE_NO_COMBO, 128.0f);
        g.writef32(DAMAGE_PARTNER_BONUS, 64.0f);
        g.writef32(DAMAGE_MINIMUM, 1.0f);
        g.writef32(DAMAGE_TEAM_COMBO, 0.75f);
        const guest_addr side_table = g.alloc(32);
        for (uint32_t i = 0; i < 20; i++)
            g.write8(side_table + i, 16);
        g.write32(DAMAGE_COMBO_TABLES, 0);
        g.write32(DAMAGE_COMBO_TABLES + 4, side_table);
        entry = fx.attack(0, 0);
    }
    int32_t scale(int16_t base)
    {
        return (int32_t)hit_call_regs(g, gfn::hit_damage_scale,
                                      {.eax = (uint16_t)base, .ecx = entry, .edx = defender, .esi = attacker});
    }
};

} // namespace

TEST(hit_damage_scale, chain_of_factors)
{
    static const struct {
        const char* what;
        int16_t base;
        std::function<void(DamageScene&)> setup;
        int32_t damage;
    } cases[] = {
        {"neutral", 20, [](DamageScene&) {}, 20},
        {"health at most 30: first step", 20, [](DamageScene& s) { s.g.write16(s.defender + HF_HEALTH, 25); }, 40},
        {"health 60: second step", 20, [](DamageScene& s) { s.g.write16(s.defender + HF_HEALTH, 60); }, 30},
        {"zero damage yields the minimum", 0, [](DamageScene&) {}, 1},
        {"combo hit 19", 20, [](DamageScene& s) { s.g.write8(s.defender + HF_COMBO_HITS, 19); }, 10},
        {"combo hit 25 reads step 19", 20, [](DamageScene& s) { s.g.write8(s.defender + HF_COMBO_HITS, 25); }, 10},
        {"entry without combo factor", 20, [](DamageScene& s) { s.g.write8(s.entry + AE_FLAGS_18, 0x08); }, 40},
        {"side's combo table", 20,
         [](DamageScene& s) {
             s.g.write8(s.entry + AE_FLAGS, 0x20);
             s.g.write8(s.fx.match() + HM_COMBO_TABLE, 1);
         },
         5},
        {"partner defender", 20, [](DamageScene& s) { s.g.write8(s.defender + HF_TEAM_POSITION, 1); }, 40},
        {"computer attacker", 20,
         [](DamageScene& s) {
             s.g.write8(s.attacker + HF_COMPUTER, 1);
             s.g.write8(s.fx.match() + HM_CPU_LEVEL, 2);
             s.g.write8(DAMAGE_CPU_ATTACKER + 2, 32);
         },
         10},
        {"computer defender", 20,
         [](DamageScene& s) {
             s.g.write8(s.defender + HF_COMPUTER, 1);
             s.g.write8(s.fx.match() + HM_CPU_LEVEL, 2);
             s.g.write8(DAMAGE_CPU_DEFENDER + 2, 128);
         },
         40},
        {"defender character", 20, [](DamageScene& s) { s.g.write8(DAMAGE_CHARACTER + 1, 96); }, 30},
        {"game setting", 20,
         [](DamageScene& s) {
             s.g.write8(s.fx.game() + HG_DAMAGE_SETTING, 1);
             s.g.write8(DAMAGE_SETTING + 1, 32);
         },
         10},
        {"attacker table", 20,
         [](DamageScene& s) {
             s.g.write8(s.attacker + HF_DAMAGE_TABLE, 3);
             s.g.write8(DAMAGE_ATTACKER + 3, 128);
         },
         40},
        {"team combo above 1", 20, [](DamageScene& s) { s.g.write8(s.attacker + HF_TEAM_COMBO, 2); }, 15},
        {"team combo of 1", 20, [](DamageScene& s) { s.g.write8(s.attacker + HF_TEAM_COMBO, 1); }, 20},
        {"attack modifier overrides the timed one", 20,
         [](DamageScene& s) {
             s.g.write8(s.attacker + HF_ATTACK_MOD, 32);
             s.g.write8(s.attacker + HF_ATTACK_MOD_T, 128);
         },
         10},
        {"timed attack modifier", 20, [](DamageScene& s) { s.g.write8(s.attacker + HF_ATTACK_MOD_T, 128); }, 40},
        {"timed defence modifier", 20, [](DamageScene& s) { s.g.write8(s.defender + HF_DEFENCE_MOD_T, 16); }, 5},
        {"defence modifier overrides", 20,
         [](DamageScene& s) {
             s.g.write8(s.defender + HF_DEFENCE_MOD, 128);
             s.g.write8(s.defender + HF_DEFENCE_MOD_T, 16);
         },
         40},
        {"final clamp to the minimum", 20,
         [](DamageScene& s) {
             s.g.writef32(DAMAGE_MINIMUM, 6.0f);
             s.g.write8(s.defender + HF_DEFENCE_MOD_T, 16);
         },
         6},
        {"truncation", 7, [](DamageScene& s) { s.g.write8(s.defender + HF_DEFENCE_MOD, 32); }, 3},
    };
    for (const auto& c : cases) {
        DamageScene s;
        c.setup(s);
        EXPECT_EQ(s.scale(c.base), c.damage) << c.what;
    }
}

TEST(hit_unblockable_check, who_can_block)
{
    static const struct {
        const char* what;
        uint8_t flags, reaction;
        uint8_t team_position, hitter_class, phase, state, ground;
        uint32_t guard;
        uint8_t own_class;
        uint32_t eax;
        bool guard_asked;
    } cases[] = {
        {"blockable", 0x02, 0x25, 0, 0x20, 0, 5, 0, 1, 0, 0, true},
        {"unblockable flag", 0x0A, 0x25, 0, 0x20, 0, 5, 0, 1, 0, 1, false},
        {"partner", 0x02, 0x25, 1, 0x20, 0, 5, 0, 1, 0, 1, false},
        {"hitter without attack class", 0x02, 0x25, 0, 0x1F, 0, 5, 0, 1, 0, 1, false},
        {"in a hit reaction", 0x02, 0x25, 0, 0x20, 3, 5, 0, 1, 0, 1, false},
        {"held", 0x02, 0x25, 0, 0x20, 2, 5, 0, 1, 0, 1, false},
        {"state 21 in phase 0", 0x02, 0x25, 0, 0x20, 0, 21, 0, 1, 0, 1, false},
        {"state 21 in phase 1", 0x02, 0x25, 0, 0x20, 1, 21, 0, 1, 0, 0, true},
        {"lying", 0x02, 0x25, 0, 0x20, 0, 5, 3, 1, 0, 1, false},
        {"state 25", 0x02, 0x25, 0, 0x20, 1, 25, 0, 1, 0, 1, false},
        {"guard test fails", 0x02, 0x25, 0, 0x20, 0, 5, 0, 0, 0, 1, true},
        {"attacking itself", 0x02, 0x25, 0, 0x20, 0, 5, 0, 1, 0x40, 1, true},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        FighterFixture fx(g);
        ServiceFakes fakes(g);
        fakes.add(TITLE_SERVICE(fighter_guard_test, CDECL, 1));
        fakes.script("fighter_guard_test", {c.guard});
        const guest_addr d = fx.fighter(1), x = fx.fighter(0);
        const guest_addr e = fx.attack(0, 3);
        g.write8(e + AE_FLAGS, c.flags);
        g.write8(e + AE_REACTION, c.reaction);
        g.write32(d + HF_ATTACK_ENTRY, e);
        g.write32(d + HF_HITTER, x);
        g.write8(d + HF_TEAM_POSITION, c.team_position);
        g.write8(x + HF_ANIM_CLASS, c.hitter_class);
        g.write8(d + HF_ACTIVITY, c.phase);
        g.write8(d + HF_STATE, c.state);
        g.write8(d + HF_GROUND, c.ground);
        g.write8(d + HF_ANIM_CLASS, c.own_class);
        g.write8(d + HF_REACTION, 0x77);
        EXPECT_EQ(hit_call_regs(g, gfn::hit_unblockable_check, {.esi = d}), c.eax) << c.what;
        EXPECT_EQ(guest_ld8(d + HF_HIT_FLAGS), c.flags) << c.what;
        EXPECT_EQ(fakes.count("fighter_guard_test"), c.guard_asked ? 1u : 0u) << c.what;
        const bool reaction_copied = !(c.flags & 0x08) && c.team_position == 0 && (c.hitter_class & 0xE0);
        EXPECT_EQ(guest_ld8(d + HF_REACTION), reaction_copied ? 5u : 0x77u) << c.what;
    }
}
