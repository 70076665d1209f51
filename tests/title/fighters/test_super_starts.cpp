// Super-move starts, the body push they suspend and the match set-up of the
// fighter records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/title/fighters/hit_test_support.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/super_starts.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_behaviour.h"
#include "title/game/entries/hud.h"
#include "title/game/entries/screens.h"
#include "title/sound/entries/sound.h"

namespace {

const guest_addr FLASH_OBJECT = 0x5CB000;

void super_fakes(ServiceFakes& fakes, uint32_t spawned)
{
    fakes.add({TITLE_SERVICE(effect_spawn_from_parent, CDECL, 2), TITLE_SERVICE(effect_spawn_hidden_b, CDECL, 4),
               TITLE_CALLEE_FAKE(effect_super_burst_spawn, CDECL, 4), TITLE_CALLEE_FAKE(effect_spawn_at_offset, CDECL, 2),
               TITLE_SERVICE(mode_pad_request_set, CDECL, 2), TITLE_SERVICE(sound_play_indexed, CDECL, 2),
               TITLE_SERVICE(sound_play_at_object, CDECL, 2), TITLE_SERVICE(sound_character_play, CDECL, 2),
               TITLE_SERVICE(hud_fighter_image_refresh, CDECL, 2),
               TITLE_SERVICE(object_color_effect_update, CDECL, 2)});
    fakes.script("effect_spawn_from_parent", {spawned});
}

struct SuperScene {
    TitleGuest g;
    FighterFixture fx{g};
    ServiceFakes fakes{g};
    guest_addr f = fx.fighter(2); // side 0
    guest_addr offset = g.alloc(8);

    explicit SuperScene(uint32_t spawned = FLASH_OBJECT)
    {
        super_fakes(fakes, spawned);
        g.write8(fx.match() + HM_METER_LEVEL, 3);
        g.write8(fx.match() + HM_SUPER_MARKER, 2);
        g.write8(f + HF_VOICE, 4);
        g.writef32(offset, 10.0f);
        g.writef32(offset + 4, 5.0f);
        g.write8(CAMERA_FRAMING_C, 0x55);
        g.write8(CAMERA_FRAMING_D, 0x55);
    }
};

} // namespace

TEST(super_starts, flash_variants)
{
    static const struct {
        const char* what;
        GuestEntry entry;
        bool with_offset, with_n;
        uint32_t kind;
        std::vector<std::string> trace;
        uint8_t framing_a, framing_b;
        int8_t level_after; // from 3, n = 2
        uint8_t marker;
    } cases[] = {
        {"C", gfn::fighter_super_start_c, true, true, 0,
         {"effect_spawn_from_parent", "effect_spawn_hidden_b", "mode_pad_request_set", "sound_play_indexed",
          "sound_play_at_object", "sound_character_play", "hud_fighter_image_refresh"},
         10, 10, 1, 1},
        {"D", gfn::fighter_super_start_d, true, false, 2,
         {"effect_spawn_from_parent", "effect_spawn_hidden_b", "mode_pad_request_set", "sound_play_indexed",
          "sound_play_at_object", "sound_character_play", "hud_fighter_image_refresh"},
         9, 9, 3, 1},
        {"E", gfn::fighter_super_start_e, true, false, 5,
         {"effect_spawn_from_parent", "effect_spawn_hidden_b", "mode_pad_request_set", "sound_play_indexed",
          "sound_play_at_object", "sound_character_play", "hud_fighter_image_refresh"},
         10, 10, 3, 0},
        {"B", gfn::fighter_super_start_b, true, false, 6,
         {"effect_spawn_from_parent", "effect_super_burst_spawn", "sound_play_at_object"}, 10, 10, 2, 0},
        {"F", gfn::fighter_super_start_f, false, false, 4, {"effect_spawn_from_parent"}, 1, 1, 2, 0},
        {"G", gfn::fighter_super_start_g, false, false, 1,
         {"effect_spawn_from_parent", "sound_play_at_object", "sound_character_play", "hud_fighter_image_refresh"},
         1, 7, 3, 3},
    };
    for (const auto& c : cases) {
        SuperScene s;
        const guest_addr f = s.f;
        if (c.with_n)
            s.g.call_cdecl(c.entry, {f, s.offset, 2});
        else if (c.with_offset)
            s.g.call_cdecl(c.entry, {f, s.offset});
        else
            s.g.call_cdecl(c.entry, {f});
        std::vector<std::string> trace = c.trace;
        for (int m = 0; m < 3; m++)
            trace.push_back("object_color_effect_update");
        EXPECT_EQ(s.fakes.order(), trace) << c.what;
        EXPECT_EQ(s.fakes["effect_spawn_from_parent"].call(0).args, (std::vector<uint32_t>{f, c.kind})) << c.what;
        EXPECT_EQ(guest_ld8(CAMERA_FRAMING_A), c.framing_a) << c.what;
        EXPECT_EQ(guest_ld8(CAMERA_FRAMING_B), c.framing_b) << c.what;
        EXPECT_EQ(guest_ld8(CAMERA_FRAMING_C), 0u) << c.what;
        EXPECT_EQ(guest_ld8(CAMERA_FRAMING_D), 1u) << c.what;
        EXPECT_EQ(hit_lds8(s.fx.match() + HM_METER_LEVEL), c.level_after) << c.what;
        EXPECT_EQ(guest_ld8(f + HF_SUPER_MARKER), c.marker) << c.what;
        if (c.marker)
            EXPECT_EQ(guest_ld8(s.fx.match() + HM_SUPER_ANNOUNCE), c.marker) << c.what;
        EXPECT_EQ(guest_ld8(f + HF_FLASH_SIDES), 1u) << c.what;
        EXPECT_EQ(guest_ld8(SUPER_FLASH_SIDES), 1u) << c.what;
        EXPECT_EQ(guest_ld8(f + HF_HOLD_616), c.kind == 5 ? 5u : 0u) << c.what;
        // The opposing team (side 1) dims, in table order.
        for (uint32_t m = 0; m < 3; m++)
            EXPECT_EQ(s.fakes["object_color_effect_update"].call(m).args,
                      (std::vector<uint32_t>{s.fx.fighter(2 * (int)m + 1), COLOUR_DIMMED}))
                << c.what;
        if (s.fakes.count("sound_play_indexed"))
            EXPECT_EQ(s.fakes["sound_play_indexed"].call(0).args[1], c.kind == 5 ? 3u : 0u) << c.what;
        if (s.fakes.count("mode_pad_request_set"))
            EXPECT_EQ(s.fakes["mode_pad_request_set"].call(0).args,
                      (std::vector<uint32_t>{0, c.kind == 5 ? 7u : 5u}))
                << c.what;
    }
}

TEST(super_starts, no_object_for_the_flash)
{
    for (GuestEntry e : {gfn::fighter_super_start_c, gfn::fighter_super_start_d, gfn::fighter_super_start_e}) {
        SuperScene s(0);
        s.g.call_cdecl(e, {s.f, s.offset, 2});
        EXPECT_EQ(s.fakes.order(), std::vector<std::string>{"effect_spawn_from_parent"});
        EXPECT_EQ(guest_ld8(CAMERA_FRAMING_C), 0x55u);
        EXPECT_EQ(guest_ld8(SUPER_FLASH_SIDES), 0u);
        EXPECT_EQ(guest_ld8(s.f + HF_HOLD_616), 0u);
        // Variant C has spent its levels already.
        EXPECT_EQ(hit_lds8(s.fx.match() + HM_METER_LEVEL), e.addr == gfn::fighter_super_start_c.addr ? 1 : 3);
    }
}

TEST(super_starts, flash_position_follows_the_facing)
{
    for (uint16_t facing : {0, 1}) {
        SuperScene s;
        s.fx.place(2, 100.0f, 50.0f, facing);
        s.g.writef32(s.f + HF_POS_Z, -3.0f);
        std::vector<float> p; // the position lives on the caller's stack: read it during the call
        s.fakes.on_call("effect_spawn_hidden_b", [&](const FakeCall& call) {
            for (uint32_t i = 0; i < 3; i++)
                p.push_back(guest_ldf32(call.args[0] + 4 * i));
        });
        s.g.call_cdecl(gfn::fighter_super_start_d, {s.f, s.offset});
        EXPECT_EQ(s.fakes["effect_spawn_hidden_b"].call(0).args[1], facing);
        EXPECT_EQ(p, (std::vector<float>{facing ? 90.0f : 110.0f, 55.0f, -3.0f}));
    }
}

TEST(super_starts, dispatch_by_super_kind)
{
    static const struct {
        uint8_t kind;
        std::vector<std::string> first; // the first calls
        int8_t level_after;             // from 3, n = 2
        uint8_t flag_1036;
    } cases[] = {
        {0, {"effect_spawn_from_parent"}, 1, 16},
        {2, {"effect_spawn_from_parent"}, 1, 16},
        {3, {}, 3, 0},
        {4, {"effect_spawn_from_parent"}, 3, 0},
        {5, {}, 3, 0},
        {6, {"effect_spawn_at_offset", "mode_pad_request_set", "sound_play_indexed"}, 1, 16},
        {7, {}, 3, 0},
    };
    for (const auto& c : cases) {
        SuperScene s;
        s.g.write8(s.f + HF_SUPER_KIND, c.kind);
        s.g.call_cdecl(gfn::fighter_super_start, {s.f, s.offset, 2});
        const std::vector<std::string>& order = s.fakes.order();
        ASSERT_GE(order.size(), c.first.size()) << (int)c.kind;
        EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + (long)c.first.size()), c.first)
            << (int)c.kind;
        if (c.first.empty())
            EXPECT_TRUE(order.empty()) << (int)c.kind;
        EXPECT_EQ(hit_lds8(s.fx.match() + HM_METER_LEVEL), c.level_after) << (int)c.kind;
        EXPECT_EQ(guest_ld8(s.f + HF_SUPER_1036), c.flag_1036) << (int)c.kind;
        EXPECT_EQ(guest_ld8(s.f + HF_SUPER_1037), c.flag_1036 ? 255u : 0u) << (int)c.kind;
        if (c.kind == 4) {
            // Variant E's two sounds and the two more of the dispatch.
            EXPECT_EQ(s.fakes.count("sound_play_at_object"), 2u);
            EXPECT_EQ(s.fakes.count("sound_character_play"), 2u);
            EXPECT_EQ(guest_ld8(s.f + HF_SUPER_MARKER), 4u);
        }
        if (c.kind == 6)
            EXPECT_EQ(s.fakes["sound_play_indexed"].call(0).args[1], 1u); // marker 2, less 1
    }
}

TEST(super_starts, pair_push_and_exemption_countdown)
{
    for (uint8_t flash : {0, 1}) {
        TitleGuest g;
        FighterFixture fx(g);
        FakeFunction& push = g.fake(gfn::fighter_pair_push, GUEST_CONV_REGISTER, 1);
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        push.body = [&] { pairs.push_back({guest_cpu()->ebx, guest_ld32(guest_cpu()->esp + 4)}); };
        g.write8(SUPER_FLASH_SIDES, flash);
        g.write8(PAIR_PUSH_MARK, 9);
        for (int k = 0; k < 6; k++)
            g.write8(fx.fighter(k) + HF_PUSH_EXEMPT, k == 1 ? 0 : 3);
        g.write8(fx.fighter(4) + HF_HITSTOP, 2);
        g.call_cdecl(gfn::fighter_pair_push_all);
        if (flash) {
            EXPECT_TRUE(pairs.empty());
            EXPECT_EQ(guest_ld8(PAIR_PUSH_MARK), 9u);
            EXPECT_EQ(guest_ld8(fx.fighter(0) + HF_PUSH_EXEMPT), 3u);
            continue;
        }
        std::vector<std::pair<uint32_t, uint32_t>> want;
        for (int odd : {1, 3, 5})
            for (int even : {0, 2, 4})
                want.push_back({fx.fighter(even), fx.fighter(odd)});
        EXPECT_EQ(pairs, want);
        EXPECT_EQ(guest_ld8(PAIR_PUSH_MARK), 0u);
        static const uint8_t AFTER[6] = {2, 0, 2, 2, 3, 2};
        for (int k = 0; k < 6; k++)
            EXPECT_EQ(guest_ld8(fx.fighter(k) + HF_PUSH_EXEMPT), AFTER[k]) << k;
    }
}

TEST(super_starts, match_setup_links_every_member)
{
    for (uint8_t team_option : {0, 1}) {
        TitleGuest g;
        FighterFixture fx(g);
        ServiceFakes fakes(g);
        fakes.add({TITLE_SERVICE(anim_fighter_set, CDECL, 3), TITLE_SERVICE(ai_clear_request, CDECL, 1),
                   TITLE_SERVICE(fighter_match_init, CDECL, 1), TITLE_CALLEE_FAKE(effect_match_start_spawn, CDECL, 0)});
        g.write8(fx.game() + HG_TEAM_OPTION, team_option);
        g.write_tablef32(START_POSITIONS, {-120.0f, 10.0f, 1.0f, 120.0f, 12.0f, 2.0f});
        for (int k = 0; k < 6; k++) {
            g.write32(fx.fighter(k) + HF_OPPONENT, 0);
            g.write32(fx.fighter(k) + HF_VEL_X, 0x12345678);
            g.write8(fx.fighter(k) + HF_METER_AMOUNT, 9);
        }
        g.write16(fx.match() + HM_METER_FILL + 2, 50);
        g.call_cdecl(gfn::fighter_match_setup);
        for (int k = 0; k < 6; k++) {
            const guest_addr f = fx.fighter(k);
            const uint32_t side = (uint32_t)k & 1;
            EXPECT_EQ(guest_ld32(f + HF_OPPONENT), fx.fighter((int)side)) << k;
            EXPECT_EQ(guest_ld8(f + HF_ON_STAGE), k < 2 ? 1u : 0u) << k;
            EXPECT_EQ(guest_ld8(f + HF_ACTIVE), k < 2 ? 1u : 0u) << k;
            EXPECT_EQ(guest_ld32(f + HF_HANDLERS), (uint32_t)HANDLER_TABLES + 128u * (uint32_t)k) << k;
            EXPECT_EQ(guest_ld32(f + HF_METER_FILL_PTR), fx.match() + HM_METER_FILL + 2 * side) << k;
            EXPECT_EQ(guest_ld32(f + HF_METER_LEVEL_PTR), fx.match() + HM_METER_LEVEL + side) << k;
            EXPECT_EQ(guest_ldf32(f + HF_POS_X), side ? 120.0f : -120.0f) << k;
            EXPECT_EQ(guest_ldf32(f + HF_FLOOR), side ? 12.0f : 10.0f) << k;
            EXPECT_EQ(guest_ld8(f + HF_FACING), side ^ 1) << k;
            EXPECT_EQ(guest_ld16(f + HF_FACING_WORD), side ^ 1) << k;
            EXPECT_EQ(guest_ld32(f + HF_VEL_X), 0u) << k;
            EXPECT_EQ(guest_ld8(f + HF_METER_AMOUNT), 0u) << k;
            EXPECT_EQ(guest_ld8(f + HF_FIRST_MEMBER), team_option && k < 2 ? 1u : 0u) << k;
        }
        EXPECT_EQ(guest_ld16(fx.match() + HM_METER_FILL + 2), 0u);
        EXPECT_EQ(guest_ld8(fx.match() + HM_METER_LEVEL + 1), 1u);
        EXPECT_EQ(guest_ld8(fx.match() + HM_FIRST_RECORD + 1), team_option ? 1u : 0u);
        EXPECT_EQ(fakes.count("fighter_match_init"), 6u);
        EXPECT_EQ(fakes.order().back(), "effect_match_start_spawn");
    }
}
