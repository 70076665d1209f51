#include <gtest/gtest.h>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/records.h"
#include "title/effects/entries/projectiles_01_11.h"
#include "title/effects/entries/projectiles_12_18.h"
#include "title/effects/entries/visual_01_12.h"
#include "title/effects/entries/visual_13_17.h"
#include "title/effects/entries/visual_18_25.h"
#include "title/effects/entries/visual_26_42.h"
#include "title/effects/entries/visual_43_59.h"
#include "title/fighters/states/fstate_fields.h"
#include "title/fighters/states/fstate_frame_setup.h"

TEST(fstate_setup, team_init_per_side)
{
    static const struct {
        uint32_t side;
        uint8_t computer, option, option_after;
    } cases[] = {{0, 0, 7, 7}, {0, 1, 7, 0}, {1, 0, 9, 9}, {1, 1, 9, 0}};
    for (const auto& c : cases) {
        FighterLibFixture t;
        for (uint32_t m = 0; m < 3; m++) {
            const guest_addr r = FighterLibFixture::rec(2 * m + c.side);
            guest_fill(r, 0xEE, 1240);
        }
        const guest_addr first = FighterLibFixture::rec(c.side);
        t.g.write8(first + FR_COMPUTER, c.computer);
        t.g.write8(first + 1355, c.option);
        t.g.call_cdecl(c.side ? gfn::fighter_team_init_side1 : gfn::fighter_team_init_side0);
        EXPECT_EQ(guest_ld8(FSTATE_SIDE_OPTION + c.side), c.option_after);
        for (uint32_t m = 0; m < 3; m++) {
            const guest_addr r = FighterLibFixture::rec(2 * m + c.side);
            EXPECT_EQ(guest_ld8(r + FR_SIDE), c.side);
            EXPECT_EQ(guest_ld8(r + FR_RECORD_INDEX), 2 * m + c.side);
            EXPECT_EQ(guest_ld8(r + FR_TEAM_POSITION), m);
            EXPECT_EQ(guest_ld8(r + 1062), m);
            EXPECT_EQ(guest_ld32(r + 100), 0u);
            EXPECT_EQ(guest_ld32(r + 1228), 0u);
            EXPECT_EQ(guest_ld8(r + 1232), 0xEE) << "past the cleared part";
        }
    }
}

TEST(fstate_setup, match_reset)
{
    static const struct {
        const char* what;
        uint8_t keep, member;
        uint32_t mask;
        int16_t health;
        float x, floor;
    } cases[] = {
        {"start position", 0, 0, 0x07000000, 144, -50.0f, 8.0f},
        {"positions kept", 1, 0, 0, 144, 3.0f, 4.0f},
        {"inactive with a flag bit", 0, 2, 0x01000000, 0, -50.0f, 8.0f},
        {"inactive without", 0, 2, 0x08000000, 144, -50.0f, 8.0f},
    };
    for (const auto& c : cases) {
        FighterLibFixture t;
        const guest_addr f = FighterLibFixture::rec(2);
        t.g.write8(FSTATE_KEEP_POSITIONS, c.keep);
        t.g.write_tablef32(FSTATE_START_POSITIONS, {-50.0f, 8.0f, 1.0f, 50.0f, 9.0f, 2.0f});
        t.g.write8(FSTATE_DISPLAY_WORDS + 2, 0xFE);
        t.g.write8(FSTATE_SELECTION_BYTES - 1, 0x33); // selected -1 reads before the table
        t.g.write8(f + FR_SELECTION, 0xFF);
        t.g.writef32(f + FR_X, 3.0f);
        t.g.writef32(f + FR_FLOOR, 4.0f);
        t.g.write8(f + FR_TEAM_POSITION, c.member);
        t.g.write32(f + FR_CHAR_MASK_LO, c.mask);
        t.g.write8(f + FR_COUNTDOWN_503, 5);
        t.g.write8(f + FR_KO_DONE, 255);
        t.g.write32(t.mr + 124, 0xFFFFFFFF);
        t.g.write32(t.mr + 128, 0xFFFFFFFF);
        t.g.call_cdecl(gfn::fighter_reset, {f});
        EXPECT_EQ((int16_t)guest_ld16(f + FR_HEALTH), c.health) << c.what;
        EXPECT_EQ((int16_t)guest_ld16(f + FR_RECOVERABLE), c.health) << c.what;
        EXPECT_FLOAT_EQ(guest_ldf32(f + FR_X), c.x) << c.what;
        EXPECT_FLOAT_EQ(guest_ldf32(f + FR_FLOOR), c.floor) << c.what;
        EXPECT_EQ(guest_ld16(f + 318), 0xFFFEu) << c.what;
        EXPECT_EQ(guest_ld8(f + 48), 0x33) << c.what;
        EXPECT_EQ(guest_ld32(f + 252), 0x3FD55555u);
        EXPECT_EQ(guest_ld32(f + 256), 0x40092492u);
        EXPECT_EQ(guest_ld8(f + FR_DISPLAY_317), 255);
        EXPECT_EQ(guest_ld8(f + FS_STUN_MARK), 80);
        EXPECT_EQ(guest_ld8(f + FR_COUNTDOWN_503), 0);
        EXPECT_EQ(guest_ld8(f + FR_KO_DONE), 0);
        // Side 0's words only.
        EXPECT_EQ(guest_ld32(t.mr + 124), 0xFFFF0000u);
        EXPECT_EQ(guest_ld32(t.mr + 128), 0xFFFF0000u);
    }
}

TEST(fstate_setup, round_reset_hand_over)
{
    static const struct {
        const char* what;
        uint8_t character, on_field;
        uint32_t mask, selector;
        uint8_t char_r1, char_r2; // members (m + 1) and (m + 2) mod 3
        int arriving;             // record number, -1 none
        uint8_t selection_r2;
    } cases[] = {
        {"24 to a 25 teammate", 24, 1, 0x02000000, 0, 25, 3, 2, 0},
        {"24, second teammate is 25", 24, 1, 0x01000000, 0, 3, 25, 4, 0},
        {"24, no 25: second teammate takes the form", 24, 1, 0x02000000, 0, 3, 4, 4, 25},
        {"25 to 26", 25, 1, 0x02000000, 1, 26, 3, 2, 0},
        {"24 with the other selector", 24, 1, 0x02000000, 1, 25, 25, -1, 0},
        {"no flag bits", 24, 1, 0x04000000, 0, 25, 25, -1, 0},
        {"off the field", 24, 0, 0x02000000, 0, 25, 25, -1, 0},
    };
    for (const auto& c : cases) {
        FighterLibFixture t;
        // Side 0: records 0, 2, 4 at members 0, 1, 2 (the fixture's team table).
        const guest_addr f = FighterLibFixture::rec(0);
        const guest_addr r1 = FighterLibFixture::rec(2), r2 = FighterLibFixture::rec(4);
        t.g.write8(f + FR_CHARACTER, c.character);
        t.g.write8(f + FR_IN_PLAY, c.on_field);
        t.g.write32(f + FR_CHAR_MASK_LO, c.mask);
        t.g.writef32(f + FR_X, 77.0f);
        t.g.write16(f + FR_HEALTH, 60);
        t.g.write8(r1 + FR_CHARACTER, c.char_r1);
        t.g.write8(r2 + FR_CHARACTER, c.char_r2);
        t.g.write8(r1 + FR_TEAM_POSITION, 1);
        t.g.write8(r2 + FR_TEAM_POSITION, 2);
        for (guest_addr r : {r1, r2}) {
            t.g.write8(r + FR_MOVE_PHASE, 3);
            t.g.write8(r + FS_STEP_INDEX, 1);
        }
        t.g.call_cdecl(gfn::fighter_round_reset, {f, c.selector});
        EXPECT_EQ(guest_ld8(r2 + FR_SELECTION), c.selection_r2) << c.what;
        EXPECT_EQ(guest_ld8(f + FS_STUN_MARK), 80) << c.what;
        if (c.arriving < 0) {
            EXPECT_EQ(guest_ld8(f + FR_IN_PLAY), c.on_field) << c.what;
            EXPECT_EQ(guest_ld16(f + FR_HEALTH), 60) << c.what;
            EXPECT_EQ(guest_ld8(r1 + FR_IN_PLAY) | guest_ld8(r2 + FR_IN_PLAY), 0) << c.what;
            continue;
        }
        const guest_addr r = FighterLibFixture::rec((uint32_t)c.arriving);
        EXPECT_EQ(guest_ld8(f + FR_IN_PLAY), 0) << c.what;
        EXPECT_EQ(guest_ld16(f + FR_HEALTH), 0) << c.what;
        EXPECT_EQ(guest_ld8(r + FR_IN_PLAY), 1) << c.what;
        EXPECT_EQ(guest_ld16(r + FR_HEALTH), 144) << c.what;
        EXPECT_EQ(guest_ld16(r + FR_RECOVERABLE), 144) << c.what;
        EXPECT_FLOAT_EQ(guest_ldf32(r + FR_X), 77.0f) << c.what;
        EXPECT_EQ(guest_ld8(r + FR_TEAM_POSITION), 0) << c.what;
        EXPECT_EQ(guest_ld8(f + FR_TEAM_POSITION), c.arriving == 2 ? 1 : 2) << c.what;
        EXPECT_EQ(guest_ld8(r + FR_MOVE_PHASE), 0) << c.what;
        EXPECT_EQ(guest_ld8(r + FS_STEP_INDEX), 0) << c.what;
    }
}

TEST(fstate_setup, character_companions)
{
    static const guest_addr CASES[20] = {0x570E0, 0x570EB, 0x570F6, 0x57117, 0x57124, 0x5712F, 0x5713A,
                                         0x57145, 0x57152, 0x5715F, 0x5716A, 0x57175, 0x57180, 0x5718B,
                                         0x57196, 0x571B1, 0x571BC, 0x571CD, 0x571DA, 0x571E3};
    struct Call {
        const char* name;
        std::vector<uint32_t> extra;
    };
    static const struct {
        uint8_t id, pick;
        std::vector<Call> calls;
    } cases[] = {
        {4, 2, {{"fighter05_fxa_spawn_1", {3, 0}}, {"fighter05_fxa_spawn_1", {3, 1}}, {"fighter05_fxb_spawn_3", {0}}}},
        {31, 14, {{"fighter32_fxa_spawn_1", {0, 0}}, {"fighter32_fxa_spawn_4", {}}, {"fighter32_fxa_spawn_5", {}}}},
        {16, 7, {{"fighter17_fxa_spawn_10", {0}}}},
        {42, 16, {{"fighter43_fxa_spawn_3", {}}, {"fighter43_fxa_spawn_4", {}}}},
        {56, 18, {{"fighter57_fxa_spawn_4", {}}}},
        {2, 19, {}},
        {57, 0, {}}, // past the last character: no case at all
    };
    for (const auto& c : cases) {
        FighterLibFixture t;
        t.fakes.add({TITLE_SERVICE(fighter05_fxa_spawn_1, CDECL, 3), TITLE_SERVICE(fighter05_fxb_spawn_3, CDECL, 2),
                     TITLE_SERVICE(fighter32_fxa_spawn_1, CDECL, 3), TITLE_SERVICE(fighter32_fxa_spawn_4, CDECL, 1),
                     TITLE_SERVICE(fighter32_fxa_spawn_5, CDECL, 1), TITLE_SERVICE(fighter17_fxa_spawn_10, CDECL, 2),
                     TITLE_SERVICE(fighter43_fxa_spawn_3, CDECL, 1), TITLE_SERVICE(fighter43_fxa_spawn_4, CDECL, 1),
                     TITLE_SERVICE(fighter57_fxa_spawn_4, CDECL, 1), TITLE_SERVICE(fighter01_fxa_spawn_1, CDECL, 1)});
        for (uint32_t i = 0; i < 20; i++)
            t.g.write32(FSTATE_SETUP_CASES + 4 * i, CASES[i]);
        t.g.write8(FSTATE_SETUP_CASE_BYTES + c.id, c.pick);
        const guest_addr f = FighterLibFixture::rec(1);
        t.g.write8(f + FR_CHARACTER, c.id);
        t.g.call_cdecl(gfn::fighter_character_setup, {f});
        ASSERT_EQ(t.fakes.order().size(), c.calls.size()) << (int)c.id;
        std::map<std::string, size_t> seen;
        for (size_t i = 0; i < c.calls.size(); i++) {
            EXPECT_EQ(t.fakes.order()[i], c.calls[i].name) << (int)c.id;
            const FakeCall& call = t.fakes[c.calls[i].name].call(seen[c.calls[i].name]++);
            std::vector<uint32_t> want = {f};
            want.insert(want.end(), c.calls[i].extra.begin(), c.calls[i].extra.end());
            EXPECT_EQ(call.args, want) << (int)c.id << " " << c.calls[i].name;
        }
    }
}
