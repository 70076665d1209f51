// Attacks applied by the move code, health changes outside hits, releases of
// holders and the per-frame recovery and drain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/title/fighters/hit_test_support.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/damage_health.h"
#include "title/fighters/lib/hit_apply.h"
#include "title/fighters/lib/hit_resolve.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/screens.h"
#include "title/sound/entries/sound.h"

namespace {

struct ApplyScene {
    TitleGuest g;
    FighterFixture fx{g};
    ServiceFakes fakes{g};
    guest_addr a = fx.fighter(0), d = fx.fighter(1);

    ApplyScene()
    {
        fakes.add({TITLE_SERVICE(hit_damage_apply, REGISTER, 1), TITLE_SERVICE(hit_meter_award, REGISTER, 0),
                   TITLE_SERVICE(hit_team_health_share, CDECL, 1), TITLE_SERVICE(mode_pad_request_set, CDECL, 2),
                   TITLE_SERVICE(object_color_effect_update, CDECL, 2), TITLE_SERVICE(screen_flash_set_mode6, CDECL, 0),
                   TITLE_SERVICE(sound_character_play, CDECL, 2), TITLE_SERVICE(sound_play_at_object, CDECL, 2),
                   TITLE_SERVICE(fighter_set_state, CDECL, 2), TITLE_SERVICE(hit_launch_own, REGISTER, 1),
                   TITLE_SERVICE(hit_react_launch_small, CDECL, 2), TITLE_SERVICE(effect_spawn_from_parent, CDECL, 2)});
        g.write8(fx.game() + HG_RECOVERABLE_MODE, 1);
    }
};

} // namespace

TEST(hit_health_change, limits_and_gates)
{
    static const struct {
        const char* what;
        GuestEntry entry;
        uint8_t phase, no_ko;
        int16_t health, recoverable;
        uint32_t amount;
        int16_t after;
        bool shared, flash;
    } cases[] = {
        {"gain up to the recoverable limit", gfn::hit_health_change, 4, 0, 100, 110, 20, 110, true, false},
        {"gain up to 144", gfn::hit_health_change, 4, 0, 140, 200, 20, 144, true, false},
        {"loss", gfn::hit_health_change, 4, 0, 100, 110, (uint32_t)-30, 70, true, false},
        {"outside phase 4", gfn::hit_health_change, 3, 0, 100, 110, 20, 100, false, false},
        {"health 0", gfn::hit_health_change, 4, 0, 0, 110, 20, 0, false, false},
        {"only the low 16 bits", gfn::hit_health_change, 4, 0, 100, 110, 0x10000, 100, false, false},
        {"never knocks out", gfn::hit_health_change_3, 4, 0, 10, 110, (uint32_t)-30, 1, true, false},
        {"knocks out", gfn::hit_health_change_4, 4, 0, 10, 110, (uint32_t)-30, 0, true, true},
        {"knock-out switch", gfn::hit_health_change_4, 4, 1, 10, 110, (uint32_t)-30, 1, true, false},
        {"second form: a loss", gfn::hit_health_change_2, 4, 0, 100, 110, (uint32_t)-30, 70, true, false},
    };
    for (const auto& c : cases) {
        ApplyScene s;
        s.g.write8(s.fx.match() + MR_PHASE, c.phase);
        s.g.write8(s.fx.game() + HG_NO_KO, c.no_ko);
        s.g.write16(s.d + HF_HEALTH, (uint16_t)c.health);
        s.g.write16(s.d + HF_RECOVERABLE, (uint16_t)c.recoverable);
        s.g.call_cdecl(c.entry, {s.d, c.amount});
        EXPECT_EQ(hit_lds16(s.d + HF_HEALTH), c.after) << c.what;
        EXPECT_EQ(s.fakes.count("hit_team_health_share") > 0, c.shared) << c.what;
        EXPECT_EQ(s.fakes.count("screen_flash_set_mode6"), c.flash ? 1u : 0u) << c.what;
        if (c.flash) {
            s.g.write16(s.d + HF_HEALTH, 5);
            s.g.call_cdecl(c.entry, {s.d, c.amount});
            EXPECT_EQ(s.fakes.count("screen_flash_set_mode6"), 1u) << c.what << ": once per fighter";
        }
    }
}

TEST(hit_apply_attack, level_floor_and_knock_out)
{
    for (GuestEntry entry : {gfn::hit_apply_attack, gfn::hit_apply_attack_2}) {
        for (int16_t health : {50, 0}) {
            ApplyScene s;
            s.g.write32(s.d + HF_LINKED, s.a);
            s.g.write8(s.a + HF_ATTACK_INDEX_OWN, 9);
            s.g.write8(s.d + HF_REACTION, 21);
            s.g.write8(s.d + HF_HIT_STUN, 4);
            s.g.write16(s.d + HF_HEALTH, (uint16_t)health);
            s.g.call_cdecl(entry, {s.d});
            const bool first = entry.addr == gfn::hit_apply_attack.addr;
            EXPECT_EQ(guest_ld8(s.d + HF_HIT_STUN), first ? 11u : 4u);
            EXPECT_EQ(guest_ld8(s.d + HF_REACTION), 2u);
            EXPECT_EQ(guest_ld32(s.d + HF_ATTACKER), s.a);
            EXPECT_EQ(guest_ld8(s.d + HF_ATTACK_INDEX), 9u);
            EXPECT_EQ(s.fakes["hit_damage_apply"].call(0).args, std::vector<uint32_t>{s.a});
            EXPECT_EQ(s.fakes.count("screen_flash_set_mode6"), health == 0 ? 1u : 0u);
            EXPECT_EQ(s.fakes.order().back(), "hit_meter_award");
        }
    }
}

TEST(team_release_holders, only_the_opponents_holding_the_fighter)
{
    ApplyScene s;
    const guest_addr f = s.fx.fighter(1);
    struct Holder {
        int k;
        uint8_t on_stage, activity, hold;
        bool holds_f, released;
    } holders[] = {{0, 1, 2, 0, true, true}, {2, 1, 2, 13, true, true}, {4, 1, 2, 5, true, false}};
    for (const Holder& h : holders) {
        const guest_addr g = s.fx.fighter(h.k);
        s.g.write8(g + HF_ON_STAGE, h.on_stage);
        s.g.write8(g + HF_ACTIVITY, h.activity);
        s.g.write8(g + HF_HOLD_STATE, h.hold);
        s.g.write32(g + HF_LINKED, h.holds_f ? f : 0);
    }
    s.g.call_cdecl(gfn::team_release_holders, {f});
    for (const Holder& h : holders) {
        const guest_addr g = s.fx.fighter(h.k);
        EXPECT_EQ(guest_ld8(g + HF_REACTION), h.released ? 22u : 0u) << h.k;
        EXPECT_EQ(guest_ld8(g + HF_GROUND), h.released ? 2u : 0u) << h.k;
    }
    EXPECT_EQ(s.fakes.count("hit_launch_own"), 2u);
    EXPECT_EQ(s.fakes["hit_launch_own"].call(0).args, std::vector<uint32_t>{10});
}

TEST(team_health_regen_drain, recovery_and_drain_over_frames)
{
    ApplyScene s;
    s.g.write8(s.fx.game() + HG_NO_KO, 1);
    s.g.write8(s.fx.game() + HG_DRAIN, 1);
    const guest_addr f = s.fx.fighter(0);
    s.g.write16(f + HF_HEALTH, 100);
    s.g.write16(f + HF_RECOVERABLE, 120);
    s.g.write16(f + HF_RECOVERY_COUNT, 3);
    s.g.write8(f + HF_DRAIN_COUNT, 1);
    std::vector<int16_t> health;
    for (int frame = 0; frame < 5; frame++) {
        s.g.call_cdecl(gfn::team_health_regen_drain);
        health.push_back(hit_lds16(f + HF_HEALTH));
    }
    // Drain at frame 1 (count 1 -> 0 -> below 1), recovery from frame 2 on.
    EXPECT_EQ(health, (std::vector<int16_t>{100, 99, 101, 103, 105}));
    EXPECT_EQ(hit_lds8(f + HF_DRAIN_COUNT), 97);
}
