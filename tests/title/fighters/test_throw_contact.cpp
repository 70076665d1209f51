// Throw gates and contact effects: sparks, block effects, block damage, the
// stored push-back and the effect objects' attack link.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/title/fighters/hit_test_support.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/damage_health.h"
#include "title/fighters/lib/hit_apply.h"
#include "title/fighters/lib/hit_boxes.h"
#include "title/fighters/lib/hit_contact.h"
#include "title/fighters/lib/hit_effects.h"
#include "title/fighters/lib/hit_lists.h"
#include "title/fighters/lib/pushback.h"
#include "title/fighters/lib/throw_checks.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/screens.h"
#include "title/sound/entries/sound.h"

namespace {

struct ThrowScene {
    TitleGuest g;
    FighterFixture fx{g};
    guest_addr x = fx.fighter(0), t = fx.fighter(1);

    ThrowScene()
    {
        g.writef32(HIT_UNIT_X, 1.0f);
        g.writef32(HIT_UNIT_Y, 1.0f);
        g.writef32(HIT_ZERO, 0.0f);
        g.writef32(THROW_FLOOR_MARGIN, 4.0f);
        fx.set_box(0, 7, {10, 6, 0, 10});  // grab box
        fx.set_box(1, 8, {10, 6, 0, 10});  // throwable
        fx.set_box_set(0, 0, {0, 0x8007, 0, 0, 0, 0, 0, 0});
        fx.set_box_set(1, 0, {0, 0, 0, 0, 0, 0, 8, 0});
        fx.use_box_set(0, 0);
        fx.use_box_set(1, 0);
        fx.place(0, 0.0f, 0.0f, 0);
        fx.place(1, 20.0f, 0.0f, 1);
        g.write8(t + HF_DEFEND_CLASS, 2);
    }
};

} // namespace

TEST(throw_checks, gates)
{
    static const struct {
        const char* what;
        std::function<void(ThrowScene&)> setup;
        bool check, any;
    } cases[] = {
        {"connects", [](ThrowScene&) {}, true, true},
        {"throws switched off", [](ThrowScene& s) { s.g.write8(s.fx.match() + MR_THROWS_OFF, 0x08); }, false, false},
        {"outside phase 4", [](ThrowScene& s) { s.g.write8(s.fx.match() + MR_PHASE, 5); }, false, false},
        {"no grab box", [](ThrowScene& s) { s.fx.set_box_set(0, 0, {0, 7, 0, 0, 0, 0, 0, 0}); }, false, false},
        {"guarding target", [](ThrowScene& s) { s.g.write8(s.t + HF_STATE, 19); }, false, false},
        {"knocked-out target", [](ThrowScene& s) { s.g.write16(s.t + HF_HEALTH, 0); }, false, false},
        {"character 25", [](ThrowScene& s) { s.g.write32(s.t + HF_MASK_LOW, 0x2000000); }, false, false},
        {"held target: the ground-state test refuses", [](ThrowScene& s) { s.g.write8(s.t + HF_ACTIVITY, 2); }, false,
         false},
        {"target in the air, thrower on the ground",
         [](ThrowScene& s) { s.g.write8(s.t + HF_GROUND, 2); }, false, true},
        {"target above the floor margin", [](ThrowScene& s) { s.g.writef32(s.t + HF_POS_Y, 4.0f); }, false, true},
        {"both in the air",
         [](ThrowScene& s) {
             s.g.write8(s.t + HF_GROUND, 2);
             s.g.write8(s.x + HF_GROUND, 2);
         },
         true, true},
        {"touching boxes connect", [](ThrowScene& s) { s.fx.place(1, 32.0f, 0.0f, 1); }, true, true},
        {"out of reach", [](ThrowScene& s) { s.fx.place(1, 33.0f, 0.0f, 1); }, false, false},
        {"second throwable word with bit 15 is none",
         [](ThrowScene& s) { s.fx.set_box_set(1, 0, {0, 0, 0, 0, 0, 0, 0, 0x8008}); }, false, false},
        {"second throwable word", [](ThrowScene& s) { s.fx.set_box_set(1, 0, {0, 0, 0, 0, 0, 0, 0, 8}); }, true, true},
    };
    for (const auto& c : cases) {
        ThrowScene s;
        c.setup(s);
        EXPECT_EQ(s.g.call_cdecl(gfn::hit_throw_check, {s.x}), c.check ? s.t : 0u) << c.what;
        EXPECT_EQ(s.g.call_cdecl(gfn::hit_throw_check_any, {s.x}), c.any ? s.t : 0u) << c.what;
    }
}

namespace {

struct ContactScene {
    TitleGuest g;
    FighterFixture fx{g};
    ServiceFakes fakes{g};
    guest_addr h = fx.fighter(0), d = fx.fighter(1), e = fx.attack(0, 3);

    ContactScene()
    {
        fakes.add({TITLE_SERVICE(hit_contact_point, REGISTER, 0), TITLE_SERVICE(effect_spawn_kind_limited, CDECL, 4),
                   TITLE_SERVICE(effect_spawn_hidden_a, CDECL, 2), TITLE_SERVICE(sound_play_mapped_table, CDECL, 1),
                   TITLE_CALLEE_FAKE(effect_spawn_guard_spark, CDECL, 2), TITLE_SERVICE(sound_play_at_object, CDECL, 2),
                   TITLE_SERVICE(mode_pad_request_set, CDECL, 2), TITLE_SERVICE(hit_damage_scale, REGISTER, 0),
                   TITLE_SERVICE(hit_team_health_share, CDECL, 1), TITLE_SERVICE(hit_ko_apply, REGISTER, 0),
                   TITLE_SERVICE(hit_pushback_speed_pick, REGISTER, 1)});
        g.write32(d + HF_ATTACK_ENTRY, e);
        g.write32(d + HF_ATTACKER, h);
        g.writef32(CHIP_FACTOR, 0.25f);
    }
};

} // namespace

TEST(hit_contact, spark_direction_and_sound)
{
    static const struct {
        uint8_t spark, dir, side;
        bool spawned;
        uint32_t dir_passed;
    } cases[] = {{2, 8, 1, true, 24}, {2, 0, 1, true, 0}, {2, 8, 0, true, 8}, {0x82, 8, 0, false, 0}};
    for (const auto& c : cases) {
        ContactScene s;
        s.g.write8(s.e + AE_SPARK, c.spark);
        s.g.write8(s.e + AE_SPARK_DIR, c.dir);
        s.g.write8(s.d + HF_HIT_FACING_B, c.side);
        hit_call_regs(s.g, gfn::fighter_hit_spark, {.ecx = s.h, .edi = s.d});
        ASSERT_EQ(s.fakes.count("effect_spawn_kind_limited"), c.spawned ? 1u : 0u);
        if (c.spawned)
            EXPECT_EQ(s.fakes["effect_spawn_kind_limited"].call(0).args[3], c.dir_passed);
        EXPECT_EQ(s.fakes.count("sound_play_mapped_table"), 1u) << "the sound plays without a spark too";
    }
    // The link of an effect object: only for hitters of kind 0 or 1.
    for (uint8_t kind : {0, 1, 2}) {
        ContactScene s;
        const guest_addr x = s.g.alloc(FIGHTER_RECORD_SIZE);
        s.g.write32(x + HF_HITTER, s.h);
        s.g.write8(x + HF_ATTACK_INDEX, 0x85);
        s.g.write8(s.h + HO_REPORT_MODE, kind);
        s.g.call_cdecl(gfn::fighter_fx_attack_link, {x});
        EXPECT_EQ(guest_ld32(x + HF_ATTACK_ENTRY), kind <= 1 ? s.fx.attack(0, 5) : 0u);
        EXPECT_EQ(s.fakes.count("sound_play_mapped_table"), kind <= 1 ? 1u : 0u);
    }
}

TEST(hit_contact, block_effect_sound_by_character)
{
    for (uint8_t id : {3, 15, 46, 52}) {
        ContactScene s;
        FighterFixture fx(s.g, {0, id, 2, 3, 4, 5});
        s.g.write32(s.d + HF_ATTACK_ENTRY, s.e);
        hit_call_regs(s.g, gfn::fighter_block_effect, {.ecx = s.h, .esi = s.d});
        EXPECT_EQ(s.fakes["sound_play_at_object"].call(0).args[1], id == 3 ? 37u : 38u) << (int)id;
        EXPECT_EQ(s.fakes["mode_pad_request_set"].call(0).args, (std::vector<uint32_t>{1, 2}));
        EXPECT_EQ(s.fakes.count("effect_spawn_guard_spark"), 1u);
    }
}

TEST(hit_contact, block_damage)
{
    static const struct {
        const char* what;
        uint8_t base, flags, flags18, rule, no_ko;
        uint16_t word;
        int16_t health;
        uint32_t scaled;
        int16_t after;
        bool ko;
    } cases[] = {
        {"a quarter of the damage", 20, 0x10, 0, 0, 0, 0, 100, 20, 95, false},
        {"at least 1", 20, 0x10, 0, 0, 0, 0, 100, 2, 99, false},
        {"doubled", 20, 0x10, 0, 2, 0, 0, 100, 20, 90, false},
        {"none", 20, 0x10, 0, 1, 0, 0, 100, 20, 100, false},
        {"no chip flags: nothing", 20, 0x00, 0, 0, 0, 0, 100, 20, 100, false},
        {"chip word at 1 health: never the last point", 20, 0x00, 0, 0, 0, 0x100, 1, 20, 1, false},
        {"no damage on block", 20, 0x10, 0x02, 0, 0, 0, 100, 20, 100, false},
        {"knock-out", 20, 0x10, 0, 0, 0, 0, 3, 20, -2, true},
        {"cannot knock out", 20, 0x10, 0x20, 0, 0, 0, 3, 20, 1, false},
        {"switch: cannot knock out", 20, 0x10, 0, 0, 1, 0, 3, 20, 1, false},
    };
    for (const auto& c : cases) {
        ContactScene s;
        s.fakes.script("hit_damage_scale", {c.scaled});
        s.g.write8(s.e + AE_DAMAGE, c.base);
        s.g.write8(s.e + AE_FLAGS, c.flags);
        s.g.write8(s.e + AE_FLAGS_18, c.flags18);
        s.g.write8(s.fx.game() + HG_BLOCK_DAMAGE, c.rule);
        s.g.write8(s.fx.game() + HG_NO_KO, c.no_ko);
        s.g.write16(s.h + HF_ATTACK_WORD, c.word);
        s.g.write16(s.d + HF_HEALTH, (uint16_t)c.health);
        hit_call_regs(s.g, gfn::fighter_guard_chip_damage, {.ecx = s.h, .edi = s.d});
        EXPECT_EQ(hit_lds16(s.d + HF_HEALTH), c.after) << c.what;
        EXPECT_EQ(s.fakes.count("hit_ko_apply"), c.ko ? 1u : 0u) << c.what;
    }
}

TEST(hit_contact, stored_push_back_keeps_the_deceleration)
{
    ContactScene s;
    s.fakes.on_call("hit_pushback_speed_pick", [&](const FakeCall&) {
        guest_stf32(s.d + HF_PUSH_SPEED, -12.0f);
        guest_stf32(s.d + HF_ACC_X, 2.0f);
    });
    s.g.writef32(s.d + HF_ACC_X, 0.5f);
    hit_call_regs(s.g, gfn::fighter_hit_push_store, {.ecx = s.h, .esi = s.d});
    EXPECT_EQ(guest_ldf32(s.d + HF_PUSH_STORED), -12.0f);
    EXPECT_EQ(guest_ldf32(s.d + HF_PUSH_STORED_ACC), 2.0f);
    EXPECT_EQ(guest_ldf32(s.d + HF_ACC_X), 0.5f);
    EXPECT_EQ(guest_ld8(s.d + HF_PUSH_FRAMES), 5u);
}
