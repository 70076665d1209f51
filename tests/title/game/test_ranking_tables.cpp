// Ranking tables: defaults, default initials, result entry and move-up.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/game/mode_state.h"
#include "title/game/ranking_tables.h"

namespace {

guest_addr slot(guest_addr table, uint32_t k) { return table + RANKING_RR_SIZE * k; }

// A table whose slot k holds score 1000 * (20 - k), second score s2, count 20 - k, rank k.
void fill_table(TitleGuest& g, guest_addr table)
{
    for (uint32_t k = 0; k < RANKING_RECORDS; k++) {
        for (uint32_t i = 0; i < RANKING_RR_SIZE; i++)
            g.write8(slot(table, k) + i, 0);
        g.write8(slot(table, k) + RANKING_RR_RANK, (uint8_t)k);
        g.write8(slot(table, k) + RANKING_RR_FIGHTERS, (uint8_t)(100 + k));
        g.write32(slot(table, k) + RANKING_RR_SCORE, 1000 * (20 - k));
        g.write32(slot(table, k) + RANKING_RR_SCORE2, 5);
        g.write8(slot(table, k) + RANKING_RR_COUNT, (uint8_t)(20 - k));
    }
}

void side_record(TitleGuest& g, uint32_t k, uint32_t score, uint32_t score2, uint8_t run, uint8_t slot_byte)
{
    const guest_addr r = fighter_record_at(k);
    g.write8(r + RANKING_FR_OWN_INDEX, (uint8_t)k);
    g.write32(r + RANKING_FR_SCORE_MAIN, score);
    g.write32(r + RANKING_FR_SCORE_SECOND, score2);
    g.write8(r + RANKING_FR_BEST_RUN, run);
    g.write8(r + RANKING_FR_SLOT_SCORE, slot_byte);
    g.write8(r + RANKING_FR_SLOT_COUNT, slot_byte);
    g.write32(r + RANKING_FR_PLAY_FRAMES, 125);
    for (uint32_t m = 0; m < 3; m++) {
        g.write8(fighter_record_at(k + 2 * m) + RANKING_FR_FIGHTER_NUMBER, (uint8_t)(10 * (k + 1) + m));
        g.write8(fighter_record_at(k + 2 * m) + RANKING_FR_OPTION, (uint8_t)m);
    }
}

} // namespace

TEST(title_ranking, time_encoding)
{
    static const struct {
        uint32_t frames;
        std::array<uint8_t, 3> mmssxx;
    } cases[] = {
        {0, {0, 0, 0}},         {125, {0, 2, 8}},       {3600, {1, 0, 0}},
        {359999, {99, 59, 98}}, {360000, {99, 59, 99}}, {0xFFFFFFFF, {99, 59, 99}},
    };
    for (const auto& c : cases) {
        std::array<uint8_t, 3> out{};
        ranking_time_encode(c.frames, out.data());
        EXPECT_EQ(out, c.mmssxx) << c.frames;
    }
}

TEST(title_ranking, score_entry_moves_up_past_lower_and_equal_records)
{
    static const struct {
        const char* what;
        uint8_t kind; // 7: the mode-seven table
        uint32_t score, score2;
        uint8_t slot_in;
        uint8_t slot_out;
    } cases[] = {
        {"below slot 19 stays", 0, 500, 9, 20, 20},
        {"equal to slot 19 moves past it", 0, 1000, 5, 20, 19},
        {"second score breaks the tie", 0, 1000, 4, 20, 20},
        {"beats slot 5", 0, 15500, 0, 20, 5},
        {"beats all", 7, 99999, 0, 20, 0},
        {"own slot replaced in place", 0, 8000, 5, 12, 12},
        {"slot byte past the table taken as 20", 0, 500, 0, 200, 20},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        const guest_addr gs = g.game_state_block();
        g.write8(gs + MODE_GS_PLAY_KIND, c.kind);
        g.write8(gs + MODE_GS_RESULT_SIDE, 0);
        g.write8(gs + MODE_GS_POINTS_ON, 1);
        const guest_addr t = c.kind == 7 ? RANKING_MODE7_TABLE : RANKING_SCORE_TABLE;
        fill_table(g, t);
        side_record(g, 0, c.score, c.score2, 3, c.slot_in);
        g.call_cdecl(gfn::records_enter_score, {fighter_record_at(0)});
        EXPECT_EQ(guest_ld8(fighter_record_at(0) + RANKING_FR_SLOT_SCORE), c.slot_out) << c.what;
        const guest_addr p = slot(t, c.slot_out);
        EXPECT_EQ(guest_ld32(p + RANKING_RR_SCORE), c.score) << c.what;
        EXPECT_EQ(guest_ld8(p + RANKING_RR_FIGHTERS + 2), 12u) << c.what;
        EXPECT_EQ(guest_ld8(p + RANKING_RR_OPTIONS + 2), 2u) << c.what;
        EXPECT_EQ(guest_ld8(p + RANKING_RR_INITIALS + 3), RANKING_MARK) << c.what;
        EXPECT_EQ(guest_ld8(p + RANKING_RR_SECONDS), 2u) << c.what;
        // The records it passed moved down one slot each, rank +1.
        const uint32_t from = c.slot_in > 20 ? 20 : c.slot_in;
        for (uint32_t k = c.slot_out + 1; k <= from && c.slot_out != from; k++) {
            EXPECT_EQ(guest_ld8(slot(t, k) + RANKING_RR_FIGHTERS), 100 + k - 1) << c.what << " slot " << k;
            EXPECT_EQ(guest_ld8(slot(t, k) + RANKING_RR_RANK), k) << c.what << " slot " << k;
        }
    }
}

TEST(title_ranking, both_sides_keep_their_slots)
{
    TitleGuest g;
    const guest_addr gs = g.game_state_block();
    g.write8(gs + MODE_GS_PLAY_KIND, 0);
    fill_table(g, RANKING_SCORE_TABLE);
    fill_table(g, RANKING_COUNT_TABLE);
    // Side 1 entered at slot 19 before; side 0 now beats it and the three above.
    side_record(g, 1, 1000, 5, 1, 19);
    g.write8(gs + MODE_GS_RESULT_SIDE, 1);
    g.call_cdecl(gfn::records_enter_score, {fighter_record_at(1)});
    ASSERT_EQ(guest_ld8(fighter_record_at(1) + RANKING_FR_SLOT_SCORE), 19u);
    side_record(g, 0, 4000, 5, 6, 20);
    g.write8(gs + MODE_GS_RESULT_SIDE, 0);
    g.call_cdecl(gfn::records_enter_score, {fighter_record_at(0)});
    EXPECT_EQ(guest_ld8(fighter_record_at(0) + RANKING_FR_SLOT_SCORE), 16u);
    EXPECT_EQ(guest_ld8(fighter_record_at(1) + RANKING_FR_SLOT_SCORE), 20u);
    EXPECT_EQ(guest_ld8(slot(RANKING_SCORE_TABLE, 20) + RANKING_RR_FIGHTERS), 20u); // side 1's team

    // Count table: ties move up; the other side's count slot follows too.
    g.write8(fighter_record_at(1) + RANKING_FR_SLOT_COUNT, 15);
    g.write8(slot(RANKING_COUNT_TABLE, 15) + RANKING_RR_FIGHTERS, 20);
    g.write8(fighter_record_at(0) + RANKING_FR_SLOT_COUNT, 20);
    g.call_cdecl(gfn::records_enter_count, {fighter_record_at(0)});
    EXPECT_EQ(guest_ld8(fighter_record_at(0) + RANKING_FR_SLOT_COUNT), 14u); // run 6 ties slot 14's
    EXPECT_EQ(guest_ld8(fighter_record_at(1) + RANKING_FR_SLOT_COUNT), 16u);
    EXPECT_EQ(guest_ld8(slot(RANKING_COUNT_TABLE, 16) + RANKING_RR_FIGHTERS), 20u);
    EXPECT_EQ(guest_ld8(slot(RANKING_COUNT_TABLE, 14) + RANKING_RR_FIGHTERS), 10u);
}

TEST(title_ranking, defaults_and_initials)
{
    TitleGuest g;
    for (uint32_t k = 0; k < RANKING_RECORDS; k++) {
        for (uint32_t i = 0; i < RANKING_RR_SIZE; i++)
            g.write8(RANKING_DEFAULTS + RANKING_RR_SIZE * k + i, (uint8_t)(k + i));
        for (uint32_t i = 0; i < 4; i++) {
            g.write8(RANKING_COUNT_INITIALS + 4 * k + i, (uint8_t)(100 + i));
            g.write8(RANKING_MODE7_INITIALS + 4 * k + i, (uint8_t)(200 + i));
        }
    }
    for (uint32_t b = 0; b < 256; b++)
        g.write8(RANKING_LETTER_MAP + b, (uint8_t)(b ^ 0x55));
    g.call_cdecl(gfn::mode_init_record_tables);
    for (uint32_t k : {0u, 20u}) {
        EXPECT_EQ(guest_ld8(slot(RANKING_SCORE_TABLE, k) + 3), k + 3);
        EXPECT_EQ(guest_ld8(slot(RANKING_COUNT_TABLE, k) + 0x17), k + 0x17);
        EXPECT_EQ(guest_ld8(slot(RANKING_SCORE_TABLE, k) + RANKING_RR_INITIALS + 1), (k + 0x0D) ^ 0x55);
        EXPECT_EQ(guest_ld8(slot(RANKING_COUNT_TABLE, k) + RANKING_RR_INITIALS + 1), 101u ^ 0x55);
    }
    // The mode-seven initials of the last records share their bytes with the
    // letter map in the image; the first record's are its own.
    EXPECT_EQ(guest_ld8(slot(RANKING_MODE7_TABLE, 0) + RANKING_RR_INITIALS + 3), 203u ^ 0x55);

    static const struct {
        std::array<uint8_t, 4> in, out;
    } cases[] = {
        {{42, 42, 42, 42}, {25, 15, 7, 42}},
        {{42, 42, 3, 42}, {42, 42, 3, 42}},
        {{0, 42, 42, 42}, {0, 42, 42, 42}},
    };
    for (const auto& c : cases) {
        for (guest_addr t : {RANKING_SCORE_TABLE, RANKING_COUNT_TABLE, RANKING_MODE7_TABLE})
            for (uint32_t k = 0; k < RANKING_RECORDS; k++)
                g.write_bytes(slot(t, k) + RANKING_RR_INITIALS, c.in.data(), 4);
        g.call_cdecl(gfn::mode_fix_record_marks);
        for (guest_addr t : {RANKING_SCORE_TABLE, RANKING_COUNT_TABLE, RANKING_MODE7_TABLE})
            for (uint32_t k : {0u, 20u}) {
                std::array<uint8_t, 4> got{};
                guest_read(got.data(), slot(t, k) + RANKING_RR_INITIALS, 4);
                EXPECT_EQ(got, c.out) << std::hex << t << " slot " << k;
            }
    }
}
