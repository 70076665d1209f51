// Reaction routines, the airborne reaction entries and guarding a hit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/title/fighters/hit_test_support.h"
#include "title/core/entries/platform.h"
#include "title/effects/entries/projectiles_01_11.h"
#include "title/fighters/lib/damage_health.h"
#include "title/fighters/lib/hit_guard.h"
#include "title/fighters/lib/hit_react.h"
#include "title/fighters/lib/hit_resolve.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_behaviour.h"
#include "title/game/entries/fighter_states.h"
#include "title/sound/entries/sound.h"

namespace {

struct ReactScene {
    TitleGuest g;
    FighterFixture fx{g};
    ServiceFakes fakes{g};
    guest_addr a = fx.fighter(0), d = fx.fighter(1), e = fx.attack(0, 2);

    ReactScene()
    {
        fakes.add({TITLE_SERVICE(hit_pushback_set, REGISTER, 0), TITLE_SERVICE(hit_effect_by_kind, REGISTER, 0),
                   TITLE_SERVICE(hit_anim_ground_set, REGISTER, 0), TITLE_SERVICE(hit_anim_air_set, REGISTER, 0),
                   TITLE_SERVICE(hit_launch_from_attack, REGISTER, 1), TITLE_SERVICE(hit_air_combo_check, REGISTER, 0),
                   TITLE_SERVICE(anim_fighter_set, CDECL, 3), TITLE_SERVICE(fighter_set_state, CDECL, 2),
                   TITLE_SERVICE(hit_launch_own, REGISTER, 1), TITLE_SERVICE(hit_launch_standard, REGISTER, 0),
                   TITLE_SERVICE(fighter05_fxb_spawn_6, CDECL, 1), TITLE_SERVICE(fighter_call_slot23_b, CDECL, 1),
                   TITLE_SERVICE(sound_play_hit48, CDECL, 1), TITLE_SERVICE(effect_spawn_set_a, CDECL, 2),
                   TITLE_SERVICE(fighter_block_effect, REGISTER, 0), TITLE_SERVICE(ai_guard_decide, CDECL, 1),
                   TITLE_SERVICE(fighter_face_opponent, CDECL, 1), TITLE_SERVICE(object_color_effect_update, CDECL, 2),
                   TITLE_SERVICE(fighter_guard_chip_damage, REGISTER, 0),
                   TITLE_SERVICE(hit_pushback_speed_pick, REGISTER, 1)});
        g.write32(d + HF_ATTACK_ENTRY, e);
        g.write32(d + HF_ATTACKER, a);
    }
};

} // namespace

TEST(hit_react, reaction_kinds)
{
    static const struct {
        const char* what;
        GuestEntry routine;
        int16_t health;
        uint8_t team_position, ground, ko_count, crumple;
        uint8_t kind;
        std::vector<std::string> first; // the calls that mark the path
    } cases[] = {
        {"kind 5 standing", gfn::hit_react_kind5, 100, 0, 0, 0, 0, 5, {"hit_effect_by_kind", "hit_anim_ground_set"}},
        {"kind 5 in the air", gfn::hit_react_kind5, 100, 0, 2, 0, 0, 5, {"hit_effect_by_kind", "hit_anim_air_set"}},
        {"kind 5 knocked out: airborne reaction", gfn::hit_react_kind5, 0, 0, 0, 0, 0, 2,
         {"fighter_set_state", "hit_launch_standard", "anim_fighter_set"}},
        {"kind 19 knocked out", gfn::hit_react_kind19, 0, 0, 0, 0, 0, 2,
         {"fighter_set_state", "hit_launch_standard", "anim_fighter_set"}},
        {"kind 20", gfn::hit_react_kind20, 100, 0, 0, 0, 0, 20,
         {"hit_launch_from_attack", "hit_effect_by_kind", "hit_anim_ground_set", "fighter05_fxb_spawn_6",
          "fighter_call_slot23_b"}},
        {"kind 20 on a partner: stagger", gfn::hit_react_kind20, 100, 1, 0, 0, 0, 0,
         {"hit_pushback_set", "hit_effect_by_kind", "hit_anim_ground_set"}},
        {"kind 23 on a partner in the air: air check", gfn::hit_react_kind23, 100, 1, 2, 0, 0, 1,
         {"hit_air_combo_check", "hit_launch_from_attack"}},
        {"crumple", gfn::hit_react_launch_c, 100, 0, 0, 1, 3, 12, {"hit_launch_from_attack"}},
        {"no crumple at two knock-outs", gfn::hit_react_launch_c, 100, 0, 0, 2, 3, 2, {"hit_launch_from_attack"}},
        {"trip", gfn::hit_react_trip, 100, 0, 2, 0, 0, 16, {"hit_pushback_set", "hit_effect_by_kind", "anim_fighter_set"}},
        {"knock-down", gfn::hit_react_knockdown_b, 100, 0, 0, 0, 0, 17,
         {"hit_launch_from_attack", "hit_effect_by_kind", "anim_fighter_set", "sound_play_hit48", "effect_spawn_set_a"}},
    };
    for (const auto& c : cases) {
        ReactScene s;
        s.g.write16(s.d + HF_HEALTH, (uint16_t)c.health);
        s.g.write8(s.d + HF_TEAM_POSITION, c.team_position);
        s.g.write8(s.d + HF_GROUND, c.ground);
        s.g.write8(s.fx.match() + HM_KO_COUNT + 1, c.ko_count);
        s.g.write8(s.d + HF_HIT_691, c.crumple);
        s.g.call_cdecl(c.routine, {s.d, s.a});
        EXPECT_EQ(guest_ld8(s.d + HF_REACTION), c.kind) << c.what;
        std::vector<std::string> order = s.fakes.order();
        std::vector<std::string> got(order.begin(), order.begin() + (long)std::min(order.size(), c.first.size()));
        EXPECT_EQ(got, c.first) << c.what;
    }
}

TEST(hit_react, paired_air_hits)
{
    static const struct {
        uint8_t paired, attacker_flag;
        uint8_t defender_after, attacker_after;
    } cases[] = {{1, 0, 1, 0}, {1, 1, 0, 0}, {0, 1, 0, 1}};
    for (const auto& c : cases) {
        ReactScene s;
        s.g.write8(s.e + AE_REACTION, c.paired ? 0x20 : 0);
        s.g.write8(s.a + HF_TEAM_HOLD, c.attacker_flag);
        s.g.call_cdecl(gfn::hit_react_launch_small, {s.d, s.a});
        EXPECT_EQ(guest_ld8(s.d + HF_TEAM_HOLD), c.defender_after);
        EXPECT_EQ(guest_ld8(s.a + HF_TEAM_HOLD), c.attacker_after);
        EXPECT_EQ(guest_ld8(s.d + HF_REACTION), 2u);
    }
}

TEST(hit_react, airborne_reaction_entry_masks_its_arguments)
{
    ReactScene s;
    s.g.write8(s.e + AE_REACTION, 0x40);
    s.g.call_cdecl(gfn::fighter_enter_reaction_set, {s.d, 0x25, 0x1F});
    EXPECT_EQ(guest_ld8(s.d + HF_REACT_TIME), 5u);
    EXPECT_EQ(guest_ld8(s.d + HF_HIT_STUN), 15u);
    EXPECT_EQ(guest_ld8(s.d + HF_GROUND), 2u);
    EXPECT_EQ(guest_ld8(s.d + HF_ACTIVITY), 3u);
    EXPECT_EQ(s.fakes["hit_launch_own"].call(0).args, std::vector<uint32_t>{15}) << "the entry's own launch";
    EXPECT_EQ(s.fakes["anim_fighter_set"].call(0).args, (std::vector<uint32_t>{s.d, 13, 10}));
}

TEST(hit_guard, check_by_guard_class)
{
    static const struct {
        const char* what;
        uint8_t flags, computer, decides, activity, state, ground, input;
        uint32_t eax;
    } cases[] = {
        {"unblockable", 0x08, 1, 1, 0, 18, 0, 0, 0},
        {"computer decides", 0x02, 1, 1, 3, 5, 0, 0, 1},
        {"not guarding", 0x00, 0, 0, 0, 5, 0, 0, 0},
        {"class 0", 0x00, 0, 0, 0, 18, 0, 0, 1},
        {"class 2 standing", 0x02, 0, 0, 0, 18, 0, 0, 1},
        {"class 2 crouching with down held", 0x02, 0, 0, 0, 18, 1, 0x10, 0},
        {"class 4 standing", 0x04, 0, 0, 0, 18, 0, 0, 0},
        {"class 4 with down held", 0x04, 0, 0, 0, 19, 0, 0x10, 1},
        {"class 4 crouching", 0x04, 0, 0, 0, 18, 1, 0, 1},
        {"class 6", 0x06, 0, 0, 0, 18, 0, 0, 0},
        {"busy", 0x00, 0, 0, 1, 18, 0, 0, 0},
    };
    for (const auto& c : cases) {
        ReactScene s;
        s.fakes.script("ai_guard_decide", {c.decides});
        s.g.write8(s.e + AE_FLAGS, c.flags);
        s.g.write8(s.d + HF_COMPUTER, c.computer);
        s.g.write8(s.d + HF_ACTIVITY, c.activity);
        s.g.write8(s.d + HF_STATE, c.state);
        s.g.write8(s.d + HF_GROUND, c.ground);
        s.g.write8(s.d + HF_INPUT_BITS, c.input);
        EXPECT_EQ(s.g.call_cdecl(gfn::hit_guard_check, {s.d, s.a}) & 0xFF, c.eax) << c.what;
        EXPECT_EQ(s.fakes.count("fighter_block_effect"), c.eax) << c.what;
    }
}

TEST(hit_guard, blocked_hits_count_and_restart_the_animation)
{
    ReactScene s;
    s.g.write8(s.e + AE_FLAGS, 0x04);
    s.g.write8(s.a + HF_ATTACK_CLASS, 0);
    s.fakes.on_call("fighter_set_state", [&](const FakeCall& call) { guest_st8(call.args[0] + HF_STATE, (uint8_t)call.args[1]); });
    for (int hit = 1; hit <= 3; hit++) {
        hit_call_regs(s.g, gfn::hit_guard_apply, {.eax = s.d, .esi = s.a});
        if (hit == 1)
            s.g.write8(s.d + 6, 3); // the guard state reached its holding step
        EXPECT_EQ(guest_ld8(s.d + HF_GUARD_COUNT), hit);
        EXPECT_EQ(guest_ld8(s.d + HF_HIT_CONTACT) & 0x80, 0x80u);
        EXPECT_EQ(guest_ld8(s.a + HO_RESULT) & 1, 1u);
    }
    EXPECT_EQ(s.fakes.count("fighter_set_state"), 1u) << "later blocks only restart the animation";
    EXPECT_EQ(s.fakes.count("anim_fighter_set"), 3u);
    EXPECT_EQ(s.fakes["anim_fighter_set"].call(2).args, (std::vector<uint32_t>{s.d, 5, 7}));
    EXPECT_EQ(s.fakes.count("fighter_guard_chip_damage"), 3u);
}
