// The side's power meter: gains, losses, the level steps, spending, the
// gain filter and the award after a hit.
#include <gtest/gtest.h>

#include <vector>

#include "tests/title/fighters/hit_test_support.h"
#include "title/fighters/lib/power_meter.h"
#include "title/sound/entries/sound.h"

TEST(power_meter, add_fill_and_level)
{
    static const struct {
        const char* what;
        int16_t fill;
        int8_t level;
        int32_t amount;
        uint8_t phase, doubling, super_kind, activity, contact;
        int16_t fill_after;
        int8_t level_after;
        bool sound;
    } cases[] = {
        {"100 + 50 carries", 100, 2, 50, 4, 0, 0, 1, 0, 6, 3, true},
        {"exactly 144 stays", 100, 2, 44, 4, 0, 0, 1, 0, 144, 2, false},
        {"144 + 1 carries", 144, 2, 1, 4, 0, 0, 1, 0, 1, 3, true},
        {"level 4 passing 144 tops out", 140, 4, 10, 4, 0, 0, 1, 0, 0, 5, true},
        {"level 5 keeps fill 0", 30, 5, 10, 4, 0, 0, 1, 0, 0, 5, false},
        {"loss across a level", 10, 2, -20, 4, 0, 0, 1, 0, 134, 1, false},
        {"loss at level 0", 10, 0, -20, 4, 0, 0, 1, 0, 0, 0, false},
        {"doubled gain", 0, 1, 8, 4, 1, 0, 1, 0, 16, 1, false},
        {"doubled loss", 40, 1, -8, 4, 1, 0, 1, 0, 24, 1, false},
        {"gain outside phase 4", 10, 1, 8, 3, 0, 0, 1, 0, 10, 1, false},
        {"loss outside phase 4", 10, 1, -8, 3, 0, 0, 1, 0, 2, 1, false},
        {"super kind 3 never gains", 10, 1, 8, 4, 0, 3, 1, 0, 10, 1, false},
        {"super kind 3 still loses", 10, 1, -8, 4, 0, 3, 1, 0, 2, 1, false},
        {"super kind 3, idle, no contact: nothing", 10, 1, -8, 4, 0, 3, 0, 0, 10, 1, false},
        {"only the low 16 bits count", 10, 1, 0x10008, 4, 0, 0, 1, 0, 18, 1, false},
        {"zero", 10, 1, 0x10000, 4, 0, 0, 1, 0, 10, 1, false},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        FighterFixture fx(g);
        ServiceFakes fakes(g);
        fakes.add(TITLE_SERVICE(sound_play_at_object, CDECL, 2));
        const guest_addr f = fx.fighter(3); // side 1
        g.write16(fx.match() + HM_METER_FILL + 2, (uint16_t)c.fill);
        g.write8(fx.match() + HM_METER_LEVEL + 1, (uint8_t)c.level);
        g.write8(fx.match() + MR_PHASE, c.phase);
        g.write8(fx.game() + HG_METER_DOUBLE, c.doubling);
        g.write8(f + HF_SUPER_KIND, c.super_kind);
        g.write8(f + HF_ACTIVITY, c.activity);
        g.write8(f + HF_HIT_CONTACT, c.contact);
        g.call_cdecl(gfn::fighter_meter_add, {f, (uint32_t)c.amount});
        EXPECT_EQ(hit_lds16(fx.match() + HM_METER_FILL + 2), c.fill_after) << c.what;
        EXPECT_EQ(hit_lds8(fx.match() + HM_METER_LEVEL + 1), c.level_after) << c.what;
        EXPECT_EQ(hit_lds16(fx.match() + HM_METER_FILL), 0) << c.what << ": the other side's meter";
        EXPECT_EQ(fakes.count("sound_play_at_object"), c.sound ? 1u : 0u) << c.what;
        if (c.sound)
            EXPECT_EQ(fakes["sound_play_at_object"].call(0).args, (std::vector<uint32_t>{f, METER_SOUND_LEVEL}));
    }
}

TEST(power_meter, spend_and_gain_filter)
{
    static const struct {
        int8_t level;
        uint32_t n;
        int8_t after;
    } spends[] = {{3, 1, 2}, {1, 2, 0}, {2, 0x102, 0}, {5, 5, 0}};
    for (const auto& c : spends) {
        TitleGuest g;
        FighterFixture fx(g);
        g.write8(fx.match() + HM_METER_LEVEL, (uint8_t)c.level);
        g.write16(fx.match() + HM_METER_FILL, 77);
        g.call_cdecl(gfn::fighter_meter_spend, {fx.fighter(0), c.n});
        EXPECT_EQ(hit_lds8(fx.match() + HM_METER_LEVEL), c.after) << (int)c.level << " - " << c.n;
        EXPECT_EQ(guest_ld16(fx.match() + HM_METER_FILL), 77u);
    }

    static const struct {
        const char* what;
        uint8_t character, timer, activity;
        bool gains;
    } filters[] = {
        {"character 7 with its timer in phase 0", 7, 1, 0, false},
        {"character 10 in phase 1", 10, 1, 1, false},
        {"character 49", 49, 1, 0, false},
        {"character 57", 57, 1, 1, false},
        {"character 57 in phase 2", 57, 1, 2, true},
        {"character 7 without its timer", 7, 0, 0, true},
        {"another character", 8, 1, 0, true},
    };
    for (const auto& c : filters) {
        for (bool eight : {false, true}) {
            TitleGuest g;
            FighterFixture fx(g, {c.character, 1, 2, 3, 4, 5});
            const guest_addr f = fx.fighter(0);
            g.write8(f + HF_TIMER_FLAG, c.timer);
            g.write8(f + HF_ACTIVITY, c.activity);
            if (eight)
                g.call_cdecl(gfn::fighter_meter_gain_8, {f});
            else
                g.call_cdecl(gfn::fighter_meter_gain, {f, 8});
            EXPECT_EQ(guest_ld16(fx.match() + HM_METER_FILL), c.gains ? 8u : 0u) << c.what;
        }
    }
}

TEST(power_meter, award_after_a_hit)
{
    constexpr int NO_GAIN = -1000;
    static const struct {
        const char* what;
        uint8_t flags, meter;
        int8_t attacker_amount;
        int16_t hit_counter;
        bool attacker_linked;
        int defender_add;   // -1: no call
        int attacker_gain;  // NO_GAIN: no call
    } cases[] = {
        {"bit 0x20: 1 for the defender, nothing for the attacker", 0x20, 12, 5, 0, true, 1, NO_GAIN},
        {"meter byte", 0x00, 12, 5, 0, true, 12, 12 * 32 / 32 * 2},
        {"attacker gains nothing with bit 6", 0x00, 0x4C, 5, 0, true, 12, NO_GAIN},
        {"flag 0x10 gives 8", 0x10, 0, 5, 0, true, 8, 16},
        {"flag 0x40 gives 8", 0x40, 0, 5, 0, true, 8, 16},
        {"attacker's own amount", 0x00, 0, 6, 0, true, 6, 12},
        {"negative own amount: no defender call, the attacker loses", 0x00, 0, -1, 0, true, -1, -2},
        {"zero own amount counts as 1", 0x00, 0, 0, 0, true, 0, 2},
        {"combo factor by hit counter, capped at 10", 0x00, 16, 5, 40, true, 16, 16 * 8 / 32 * 2},
        {"no attacker link: the opponent", 0x00, 4, 5, 0, false, 4, 8},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        FighterFixture fx(g);
        ServiceFakes fakes(g);
        fakes.add({TITLE_SERVICE(fighter_meter_add, CDECL, 2), TITLE_SERVICE(fighter_meter_gain, CDECL, 2)});
        // Combo factors in 32nds: 32 (x1) up to 10 hits, 8 (x1/4) at 10; the
        // character factor of character 0 is 64 (x2).
        for (uint32_t i = 0; i < 10; i++)
            g.write8(METER_COMBO_FACTORS + i, 32);
        g.write8(METER_COMBO_FACTORS + 10, 8);
        g.write8(METER_COMBO_FACTORS + 11, 0);
        g.write8(METER_CHARACTER_FACTORS + 0, 64);
        const guest_addr d = fx.fighter(1), a = fx.fighter(0);
        const guest_addr e = fx.attack(0, 2);
        g.write8(e + AE_FLAGS, c.flags);
        g.write8(e + AE_METER, c.meter);
        g.write32(d + HF_ATTACK_ENTRY, e);
        g.write32(d + HF_ATTACKER, c.attacker_linked ? a : 0);
        g.write8(a + HF_METER_AMOUNT, (uint8_t)c.attacker_amount);
        g.write16(a + HF_HIT_COUNTER, (uint16_t)c.hit_counter);
        hit_call_regs(g, gfn::hit_meter_award, {.edx = d});
        ASSERT_EQ(fakes.count("fighter_meter_add"), c.defender_add >= 0 ? 1u : 0u) << c.what;
        if (c.defender_add >= 0)
            EXPECT_EQ(fakes["fighter_meter_add"].call(0).args, (std::vector<uint32_t>{d, (uint32_t)c.defender_add}))
                << c.what;
        const bool gains = !(c.flags & 0x20) && !(c.meter & 0x40);
        ASSERT_EQ(fakes.count("fighter_meter_gain"), gains ? 1u : 0u) << c.what;
        if (gains)
            EXPECT_EQ(fakes["fighter_meter_gain"].call(0).args, (std::vector<uint32_t>{a, (uint32_t)c.attacker_gain}))
                << c.what;
    }
}
