#include <gtest/gtest.h>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/fighter_match_start.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_behaviour.h"
#include "title/game/entries/fighter_states.h"
#include "title/game/entries/modes.h"
#include "title/sound/entries/sound.h"

namespace {

struct StartFixture : FighterLibFixture {
    StartFixture()
    {
        fakes.add({TITLE_SERVICE(fighter_reset, CDECL, 1), TITLE_CALLEE_FAKE(fighter_clear_side0_records, CDECL, 0),
                   TITLE_CALLEE_FAKE(fighter_clear_side1_records, CDECL, 0),
                   TITLE_CALLEE_FAKE(fighter_prepare_record, CDECL, 2), TITLE_SERVICE(team_table_rebuild, CDECL, 0),
                   TITLE_SERVICE(effect_spawn_basic, CDECL, 1), TITLE_SERVICE(fighter_stun_gauge_reset, CDECL, 1),
                   TITLE_SERVICE(fighter_character_setup, CDECL, 1),
                   TITLE_SERVICE(fighter_update_hit_counter, CDECL, 1), TITLE_SERVICE(sound_character_play, CDECL, 2),
                   TITLE_SERVICE(fighter_read_input_dirs, CDECL, 1), TITLE_CALLEE_FAKE(mode_side_word_clear, CDECL, 1),
                   TITLE_SERVICE(ai_clear_request, CDECL, 1), TITLE_SERVICE(fighter_face_and_neutral, CDECL, 1),
                   TITLE_SERVICE(object_color_effect_update, CDECL, 2)});
    }
};

} // namespace

TEST(fighter_match_start, record_passes)
{
    StartFixture t;
    t.g.call_cdecl(gfn::fighter_reset_all, {});
    ASSERT_EQ(t.fakes.count("fighter_reset"), 6u);
    for (uint32_t k = 0; k < 6; k++)
        EXPECT_EQ(t.fakes["fighter_reset"].call(k).args, std::vector<uint32_t>{t.rec(k)});
    t.g.call_cdecl(gfn::fighter_clear_all_records, {});
    t.g.call_cdecl(gfn::fighter_prepare_all_records, {7});
    EXPECT_EQ(trace_of(t.fakes.order(), {"fighter_clear_side0_records", "fighter_clear_side1_records",
                                         "fighter_prepare_record", "team_table_rebuild"}),
              (std::vector<std::string>{"fighter_clear_side0_records", "fighter_clear_side1_records",
                                        "fighter_prepare_record", "fighter_prepare_record", "fighter_prepare_record",
                                        "fighter_prepare_record", "fighter_prepare_record", "fighter_prepare_record",
                                        "team_table_rebuild"}));
    EXPECT_EQ(t.fakes["fighter_prepare_record"].call(5).args, (std::vector<uint32_t>{t.rec(5), 7}));
}

TEST(fighter_match_start, per_fighter_initialisation)
{
    static const struct {
        uint8_t character;
        uint32_t mask_lo, mask_hi;
        uint32_t scale_x, scale_y;
        uint8_t saved_floor;
    } cases[] = {
        {0, 1u, 0, 0x3F800000, 0x3F800000, 0},        {24, 1u << 24, 0, 0x3F99999A, 0x3F6EEEEF, 0},
        {26, 1u << 26, 0, 0x4019999A, 0x3FEEEEEF, 0}, {32, 0, 1u, 0x3F800000, 0x3F800000, 0},
        {42, 0, 1u << 10, 0x3F800000, 0x3F800000, 1}, {58, 0, 1u << 26, 0x3F800000, 0x3F800000, 0},
    };
    for (const auto& c : cases) {
        StartFixture t;
        const guest_addr f = t.rec(3); // side 1: its opponent is side 0's slot 0
        FakeFunction& installer = t.code_fake(1);
        t.g.write32(0x2EE508 + 4 * c.character, installer.addr);
        t.g.write8(0x2EBF9C + c.character, 6);
        t.g.write32(0x2EC098 + 4 * c.character, 0x04030201);
        t.g.write8(0x2EC3E0 + c.character, 21);
        t.g.write8(f + FR_SELECTION, c.character);
        t.g.write8(f + FR_SELECTION_2, 9);
        t.g.write16(f + FR_DISPLAY_FACING, 1);
        t.g.writef32(f + FR_FLOOR, 12.5f);
        for (guest_addr o = 484; o < 1056; o += 4)
            t.g.write32(f + o, 0xEEEEEEEE);
        t.g.write8(f + FR_ARMOUR, 0xFF);
        t.g.write16(f + FR_ATTACK_WORDS, 0x1234);
        t.g.call_cdecl(gfn::fighter_match_init, {f});
        EXPECT_EQ(guest_ld8(f + FR_CHARACTER), c.character);
        EXPECT_EQ(guest_ld8(f + FR_SELECTION_COPY), 9u);
        EXPECT_EQ(installer.calls.size(), 1u);
        EXPECT_EQ(guest_ld32(f + FR_OPPONENT), t.rec(0));
        EXPECT_EQ(guest_ld8(f + FR_FACING), 1u);
        EXPECT_EQ(guest_ld32(f + FR_CHAR_MASK_LO), c.mask_lo) << int(c.character);
        EXPECT_EQ(guest_ld32(f + FR_CHAR_MASK_HI), c.mask_hi) << int(c.character);
        EXPECT_EQ(guest_ld32(f + FR_SCALE_X), c.scale_x);
        EXPECT_EQ(guest_ld32(f + FR_SCALE_X + 4), c.scale_y);
        EXPECT_EQ(guest_ld32(f + FR_SCALE_RESTORE), c.scale_x);
        EXPECT_EQ(guest_ld32(f + FR_SCALE_RESTORE + 4), c.scale_y);
        EXPECT_EQ(guest_ld32(f + FR_SCALE_RESTORE + 8), 0x3F800000u);
        EXPECT_EQ(guest_ld8(f + FR_SAVED_FLOOR_ON), c.saved_floor);
        EXPECT_EQ(guest_ldf32(f + FR_SAVED_Y), c.saved_floor ? 12.5f : 0.0f);
        EXPECT_EQ(guest_ld8(f + FR_WEIGHT), 6u);
        EXPECT_EQ(guest_ld32(f + FR_CHAR_BYTES), 0x04030201u);
        EXPECT_EQ(guest_ld8(f + FR_CHAR_825), 42u);
        EXPECT_EQ(guest_ld8(f + FR_STUN_COUNTER), 80u);
        EXPECT_EQ(guest_ld8(f + FR_HIT_CLASSES), 0x80u);
        EXPECT_EQ(guest_ld8(f + FR_HIT_433), 0x80u);
        EXPECT_EQ(guest_ld16(f + FR_ATTACK_WORDS), 0u);
        EXPECT_EQ(guest_ld8(f + FR_ARMOUR), 0u) << "cleared with the state block";
        EXPECT_EQ(guest_ld32(f + FR_INPUT_HELD), 0u) << "state block";
        EXPECT_EQ(guest_ld32(f + 1048), 0u) << "last word of the state block";
        EXPECT_EQ(guest_ld32(f + 1052), 0xEEEEEEEEu) << "past the block";
        EXPECT_EQ(guest_ldf32(f + FR_ONES), 1.0f);
        EXPECT_EQ(guest_ldf32(f + FR_DISPLAY_280), 1.0f);
        EXPECT_EQ(
            trace_of(t.fakes.order(), {"effect_spawn_basic", "fighter_stun_gauge_reset", "fighter_character_setup"}),
            (std::vector<std::string>{"effect_spawn_basic", "fighter_stun_gauge_reset", "fighter_character_setup"}));
    }
}

TEST(fighter_match_start, switch_in_of_the_incoming_member)
{
    for (bool slot23 : {false, true}) {
        StartFixture t;
        const guest_addr incoming = t.rec(2), outgoing = t.rec(0);
        FakeFunction& own = t.handler_fake(2, 23, 1);
        if (!slot23)
            t.g.write32(FIGHTER_HANDLER_BUFFERS + 128 * 2 + 4 * 23, 0);
        for (guest_addr o = 696; o < 1052; o += 4)
            t.g.write32(incoming + o, 0x77777777);
        t.g.write16(incoming + FR_HEALTH, 90);
        t.g.write16(incoming + FR_REGEN_DELAY, 40);
        t.g.write32(outgoing + 696, 0x55555555);
        t.g.call_cdecl(gfn::fighter_team_switch_in, {incoming, outgoing});
        EXPECT_EQ(guest_ld16(incoming + FR_REGEN_COUNT), 300u);
        EXPECT_EQ(guest_ld16(incoming + FR_RECOVERABLE), 90u);
        EXPECT_EQ(guest_ld8(incoming + FR_CONTACT), 255u);
        EXPECT_EQ(guest_ld16(incoming + FR_REGEN_DELAY), 0u);
        EXPECT_EQ(guest_ld8(incoming + FR_DRAIN_COUNT), 100u);
        EXPECT_EQ(own.calls.size(), slot23 ? 1u : 0u);
        EXPECT_EQ(guest_ld32(incoming + 696), slot23 ? 0x77777777u : 0u) << "work block";
        EXPECT_EQ(guest_ld32(incoming + FR_INPUT_HELD), 0u);
        EXPECT_EQ(guest_ld8(incoming + FR_DRAIN_COUNT - 3), 0u) << "input block";
        EXPECT_EQ(guest_ld32(outgoing + 696), 0x55555555u) << "the outgoing member is left alone";
        EXPECT_EQ(t.fakes["sound_character_play"].call(0).args, (std::vector<uint32_t>{incoming, 43}));
        EXPECT_EQ(t.fakes["mode_side_word_clear"].call(0).args, std::vector<uint32_t>{0});
        EXPECT_EQ(trace_of(t.fakes.order(), {"fighter_update_hit_counter", "sound_character_play",
                                             "fighter_read_input_dirs", "mode_side_word_clear", "ai_clear_request"}),
                  (std::vector<std::string>{"fighter_update_hit_counter", "sound_character_play",
                                            "fighter_read_input_dirs", "mode_side_word_clear", "ai_clear_request"}));
    }
}

TEST(fighter_match_start, line_up)
{
    static const struct {
        int8_t side;
        uint8_t other_character;
        bool lines_up, largest_enters;
    } cases[] = {{1, 5, true, false}, {0, 26, true, true}, {-1, 26, false, false}};
    for (const auto& c : cases) {
        StartFixture t;
        t.g.write8(t.mr + 62, (uint8_t)c.side);
        t.g.writef32(0x5C9E4C, 500.0f);
        t.g.writef32(0x2CFCFC, 0.5f);
        t.g.write16(0x2EE634, (uint16_t)-100);
        t.g.write16(0x2EE636, 0);
        t.g.write16(0x2EE638, 100);
        const uint32_t s = c.side < 0 ? 1 : (uint32_t)c.side;
        const guest_addr point = t.rec(s), waiting = t.rec(2 + s), down = t.rec(4 + s);
        for (guest_addr f : {point, waiting, down}) {
            t.g.writef32(f + FR_FLOOR, 7.0f);
            t.g.writef32(f + FR_Y, 40.0f);
            t.g.write16(f + FR_HEALTH, 50);
            t.g.write8(f + FR_STATE, 14);
        }
        t.g.write8(down + FR_IN_PLAY, 1);
        t.g.write16(down + FR_HEALTH, 0);
        t.g.write8(down + FR_KO_DONE, 255);
        t.g.write32(down + FR_CHAR_MASK_LO, 1u << 20);
        t.g.write8(down + FR_ARMOUR, 0x80);
        const guest_addr other = t.rec(s ^ 1);
        t.g.write8(other + FR_CHARACTER, c.other_character);
        t.g.writef32(other + FR_FLOOR, 3.0f);
        t.g.write8(other + FR_DISPLAY_ACTIVE, 1);
        t.g.call_cdecl(gfn::fighter_team_line_up, {});
        if (!c.lines_up) {
            EXPECT_TRUE(t.fakes.order().empty());
            EXPECT_TRUE(t.entered.empty());
            continue;
        }
        // The waiting member (in play 0) enters state 0 on the floor; the
        // others face about into the neutral.
        EXPECT_EQ(guest_ld8(waiting + FR_IN_PLAY), 1u);
        EXPECT_EQ(guest_ld8(waiting + FR_LINED_UP), 1u);
        EXPECT_EQ(guest_ldf32(waiting + FR_Y), 7.0f);
        EXPECT_EQ(t.fakes.count("fighter_face_and_neutral"), 2u);
        EXPECT_EQ(guest_ldf32(point + FR_X), 450.0f);
        EXPECT_EQ(guest_ldf32(waiting + FR_X), 500.0f);
        EXPECT_EQ(guest_ldf32(down + FR_X), 550.0f);
        EXPECT_EQ(guest_ld16(down + FR_HEALTH), 1u);
        EXPECT_EQ(guest_ld16(down + FR_RECOVERABLE), 1u);
        EXPECT_EQ(guest_ld8(down + FR_KO_DONE), 0u);
        EXPECT_EQ(guest_ld8(down + FR_ARMOUR), 0u) << "character 20";
        EXPECT_EQ(t.fakes.count("object_color_effect_update"), 3u);
        const std::vector<uint8_t> entered = c.largest_enters ? std::vector<uint8_t>{0, 23} : std::vector<uint8_t>{0};
        EXPECT_EQ(t.entered, entered);
        EXPECT_EQ(guest_ld8(other + FR_LINED_UP), c.largest_enters ? 1u : 0u);
        if (c.largest_enters) {
            EXPECT_EQ(guest_ldf32(other + FR_X), 500.0f);
            EXPECT_EQ(guest_ldf32(other + FR_Y), 3.0f);
            EXPECT_EQ(guest_ld8(other + FR_RECOVERY), 16u);
        }
    }
}
