// Stage choice and the computer team.
#include <gtest/gtest.h>

#include <set>

#include "tests/title/game/select_rig.h"
#include "title/game/select_stage.h"

TEST(title_select_stage, a_scripted_stage_choice)
{
    SelectRig r;
    r.g.write_bytes(STAGE_LIST, {99, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    r.g.write8(r.gs + GSS_SUB, 2);
    r.g.write8(SEL_EXTRA_STAGES, 2); // 12 cursor positions
    r.fakes.script("rng_rand_int", {13});
    enum : uint16_t {
        DOWN = 0x1000,
        UP = 0x2000,
        LEFT = 0x0800,
        RIGHT = 0x0400,
        OK = 0x0040
    };
    static const struct {
        uint16_t side0, side1;
        int8_t cursor;
        uint8_t stage, option0, sub;
    } frames[] = {
        {UP, 0, 11, 13, 0, 2},                                // wraps from 0 to the last position
        {DOWN, 0, 0, 99, 0, 2},                               // and back
        {DOWN, 0, 1, 3, 0, 2},     {LEFT, RIGHT, 1, 3, 4, 2}, // option values wrap within 0-4 (side 1 moves too)
        {RIGHT, DOWN, 2, 4, 0, 2},                            // both cursors read: side 1 moves the shared cursor
        {UP | OK, OK, 1, 3, 0, 3},                            // side 0 confirms: side 1 is not read this frame
    };
    for (const auto& f : frames) {
        r.press(0, f.side0);
        r.press(1, f.side1);
        r.g.call_cdecl(gfn::select_sub_stage_choose);
        EXPECT_EQ((int8_t)guest_ld8(SEL_STAGE_CURSOR), f.cursor);
        EXPECT_EQ(guest_ld8(STAGE_NUMBER), f.stage);
        EXPECT_EQ(guest_ld8(SelectRig::rec(0) + MR_OPTION), f.option0);
        EXPECT_EQ(r.gsb(GSS_SUB), f.sub);
    }
    EXPECT_EQ(guest_ld8(SelectRig::rec(1) + MR_OPTION), 1u);
    EXPECT_EQ((int16_t)guest_ld16(r.gs + GSS_WAIT), 60);
    // The wait, then the option values go to members 1 and 2.
    int n = 0;
    while (r.gsb(GSS_SUB) == 3 && n < 100) {
        r.g.call_cdecl(gfn::select_sub_stage_done);
        n++;
    }
    EXPECT_EQ(n, 60);
    EXPECT_EQ(guest_ld8(member_record(1, 1) + MR_OPTION), 1u);
    EXPECT_EQ(guest_ld8(member_record(1, 2) + MR_OPTION), 1u);
    EXPECT_EQ(guest_ld8(member_record(0, 2) + MR_OPTION), 0u);
}

TEST(title_select_stage, cursor_zero_is_random_and_cancel_counts)
{
    SelectRig r;
    r.g.write_bytes(STAGE_LIST, {99, 3});
    r.fakes.script("rng_rand_int", {21});
    r.press(0, 0x8000);
    const guest_addr rec = SelectRig::rec(0);
    uint32_t eax = 0;
    r.g.run_host([&] {
        guest_cpu()->esi = rec;
        eax = guest_call_cdecl(gfn::select_stage_cursor_input);
        guest_cpu()->esi = TEST_CANARY_ESI;
    });
    EXPECT_EQ(eax, 1u);
    EXPECT_EQ(guest_ld8(STAGE_NUMBER), 5u) << "21 mod 8, whatever the list holds";
    EXPECT_EQ(guest_ld8(PICTURE_BITS), 29u);

    r.g.write8(CANCEL_COUNT, 4);
    r.press(0, 0x0002 | 0x8000);
    r.g.run_host([&] {
        guest_cpu()->esi = rec;
        eax = guest_call_cdecl(gfn::select_stage_cursor_input);
        guest_cpu()->esi = TEST_CANARY_ESI;
    });
    EXPECT_EQ(eax, 5u);
    EXPECT_EQ(guest_ld8(PAD_OF_SIDE + 1), PAD_NONE);

    // A position count that wraps to 0 moves nothing.
    r.g.write8(r.gs + GSS_STAGE_LIST, 200);
    r.g.write8(SEL_EXTRA_STAGES, 46);
    r.g.write8(SEL_STAGE_CURSOR, 1);
    r.press(0, 0x1000);
    r.g.run_host([&] {
        guest_cpu()->esi = rec;
        guest_call_cdecl(gfn::select_stage_cursor_input);
        guest_cpu()->esi = TEST_CANARY_ESI;
    });
    EXPECT_EQ(guest_ld8(SEL_STAGE_CURSOR), 1u);
}

TEST(title_select_stage, stage_picks)
{
    static const struct {
        uint8_t kind, humans, joined, opponent, row0, row1, extra;
        std::vector<uint32_t> rng;
        uint8_t stage, flag;
    } cases[] = {
        {3, 1, 0, 2, 1, 3, 0, {}, 10, 0},     // row of record 0, column by opponent
        {3, 2, 0, 0, 1, 3, 0, {}, 8, 1},      // row of record 1: stage 8 sets the flag
        {3, 1, 2, 0, 0, 0, 0, {9, 6}, 19, 0}, // two persons: column 9 mod 6 = 3, row 6 mod 4 = 2
        {0, 1, 0, 2, 1, 3, 0, {1}, 10, 0},    // kind 0 without extra stages
        {0, 1, 0, 2, 1, 3, 11, {1}, 110, 0},  // odd draw, stage below the extra count: replaced
        {7, 1, 0, 2, 1, 3, 11, {2}, 10, 0},   // even draw: kept
        {0, 1, 0, 2, 1, 3, 10, {1}, 10, 0},   // stage 10 not below 10
        {2, 1, 0, 2, 1, 3, 0, {}, 11, 0},     // kind 2 always 11
        {1, 1, 0, 2, 1, 3, 0, {}, 17, 0},     // kind 1 keeps the stage
    };
    for (const auto& c : cases) {
        SelectRig r;
        for (uint32_t i = 0; i < 32; i++)
            r.g.write8(STAGE_TABLE + i, (uint8_t)(i == 24 ? 8 : i + 0));
        r.g.write8(STAGE_TABLE + 10, 10);
        for (uint32_t i = 0; i < 16; i++)
            r.g.write8(STAGE_REMAP + i, (uint8_t)(100 + i));
        r.g.write8(STAGE_NUMBER, 17);
        r.g.write8(r.gs + GSP_PLAY_KIND, c.kind);
        r.g.write8(r.gs + GSP_HUMANS, c.humans);
        r.g.write8(r.gs + GSP_JOINED, c.joined);
        r.g.write8(r.gs + GSS_OPPONENT, c.opponent);
        r.g.write8(SelectRig::rec(0) + CR_RANDOM_ROW, c.row0);
        r.g.write8(SelectRig::rec(1) + CR_RANDOM_ROW, c.row1);
        r.g.write8(SEL_EXTRA_STAGES, c.extra);
        if (!c.rng.empty())
            r.fakes.script("rng_rand_int", c.rng);
        r.g.call_cdecl(gfn::select_stage_pick_entry);
        EXPECT_EQ(guest_ld8(STAGE_NUMBER), c.stage) << (int)c.kind << "/" << (int)c.humans;
        EXPECT_EQ(r.gsb(GSS_STAGE_FLAG), c.flag);
    }
}

TEST(title_select_stage, computer_team)
{
    static const struct {
        const char* name;
        uint8_t opponent;
        uint64_t available, opposing;
        std::vector<uint32_t> rng; // b, h pairs
        std::vector<uint8_t> fighters;
    } cases[] = {
        {"boss team", 7, 0, 0, {}, {24, 25, 26}},
        {"random tries", 0, 0xFFull | 1ull << 40, 0, {3, 0, 3, 0, 8, 1, 5, 0}, {3, 40, 5}},
        {"opposing player's fighters refused", 0, 0xF, 0x1, {0, 0, 1, 0, 2, 0, 3, 0}, {1, 2, 3}},
        {"tries fail: scan of the difference, then of the set", 0, 0x7, 0x3, {31, 1}, {2, 0, 1}},
    };
    for (const auto& c : cases) {
        SelectRig r;
        SCOPED_TRACE(c.name);
        r.g.write8(r.gs + GSS_OPPONENT, c.opponent);
        r.set64(SEL_AVAILABLE, c.available); // the opposing side 0's set
        r.set64(SelectRig::rec(0) + CR_OPPOSING_SET, c.opposing);
        for (uint32_t f = 0; f < 64; f++)
            r.g.write8(DEFAULT_ASSIST + f, (uint8_t)(f % 3));
        if (!c.rng.empty())
            r.fakes.script("rng_rand_int", c.rng);
        r.g.write8(SEL_BITS + 1, 0x12);
        r.g.call_cdecl(gfn::select_cpu_team_pick, {1});
        std::set<uint8_t> distinct;
        for (uint32_t m = 0; m < 3; m++) {
            const guest_addr mr = member_record(1, m);
            EXPECT_EQ(guest_ld8(mr + MR_FIGHTER), c.fighters[m]) << m;
            EXPECT_EQ(guest_ld8(mr + MR_FIGHTER_COPY), c.fighters[m]) << m;
            EXPECT_EQ(guest_ld8(mr + MR_ASSIST), c.opponent == 7 ? 0u : c.fighters[m] % 3u) << m;
            distinct.insert(guest_ld8(mr + MR_FIGHTER));
        }
        EXPECT_EQ(distinct.size(), 3u);
        EXPECT_EQ(guest_ld8(SEL_BITS + 1), 0x77u);
        EXPECT_EQ(guest_ld16(SelectRig::rec(1) + CR_MEMBER), 3u);
    }
    SelectRig r;
    r.fakes.script("round_disp_object_step", {0x105, 0x206, 0x307});
    r.g.call_cdecl(gfn::select_cpu_team_confirm, {0});
    ASSERT_EQ(r.fakes.count("round_disp_object_step"), 3u);
    EXPECT_EQ(r.fakes["round_disp_object_step"].call(2).args,
              (std::vector<uint32_t>{SelectRig::rec(0), member_record(0, 2), 0x200}));
    EXPECT_EQ(guest_ld8(member_record(0, 1) + MR_DISPLAY_RESULT), 6u);
}
