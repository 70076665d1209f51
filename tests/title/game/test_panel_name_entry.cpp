// The ranking name entry: letters, back and end, the time limits, default
// and barred initials, and what reaches the ranking tables.
#include <gtest/gtest.h>

#include "tests/kit/title/title_kit.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/stages.h"
#include "title/game/panel_name_entry.h"

namespace {

struct NameRig {
    TitleGuest g;
    ServiceFakes fakes{g};
    guest_addr gs = 0;
    guest_addr b = fighter_record_at(0);
    NameRig(uint8_t rank_a = 3, uint8_t rank_b = 20)
    {
        gs = g.game_state_block();
        guest_fill(FIGHTER_RECORDS, 0, (size_t)FIGHTER_RECORD_COUNT * FIGHTER_RECORD_SIZE);
        guest_fill(PANEL_INPUT_SLOTS, 0, 4 * PANEL_INPUT_SLOT_SIZE);
        fakes.add({TITLE_SERVICE(text_entry_add, CDECL, 5), TITLE_SERVICE(rng_rand_int, CDECL, 0)});
        fakes.script("rng_rand_int", {1});
        g.write32(NAME_POSITION_ROUTINES, gfn::records_name_letter_step.addr);
        g.write32(NAME_POSITION_ROUTINES + 4, gfn::records_name_letter_step.addr);
        g.write32(NAME_POSITION_ROUTINES + 8, gfn::records_name_letter_step.addr);
        g.write32(NAME_POSITION_ROUTINES + 12, gfn::records_name_end_step.addr);
        g.write32(NAME_POSITION_ROUTINES + 20, gfn::records_name_hold_commit.addr);
        for (uint32_t i = 0; i < NAME_SYMBOLS; i++)
            g.write32(NAME_SYMBOL_TEXTS + 4 * i, 0x700000 + i);
        g.write32(NAME_RANK_SUFFIXES + 8, 0x700100 + 2);
        g.write32(NAME_RANK_SUFFIX_REST, 0x700103);
        // Barred: entry 0 = (3, 3, 3); entry 16 = (5, 5, 5) -> entry 20 = (6, 7, 8); others unused.
        for (uint32_t i = 0; i < 24; i++)
            g.write_bytes(NAME_BARRED + 3 * i, {40, 40, 40});
        g.write_bytes(NAME_BARRED, {3, 3, 3});
        g.write_bytes(NAME_BARRED + 3 * 16, {5, 5, 5});
        g.write_bytes(NAME_BARRED + 3 * 20, {6, 7, 8});
        guest_fill(RANKING_TABLE_MAIN, 0, 20 * RANKING_ROW_SIZE);
        guest_fill(RANKING_TABLE_SECOND, 0, 20 * RANKING_ROW_SIZE);
        guest_fill(RANKING_TABLE_KIND7, 0, 20 * RANKING_ROW_SIZE);
        g.write8(b + PB_RANK_A, rank_a);
        g.write8(b + PB_RANK_B, rank_b);
        g.run_host([&] {
            guest_cpu()->eax = b;
            guest_call_cdecl(gfn::records_name_entry_start);
        });
    }
    // One frame with the new-press word p.
    void frame(uint16_t p = 0)
    {
        g.write16(input_slot(0) + SLOT_PRESSED, p);
        g.call_cdecl(gfn::records_name_entry_step, {b});
    }
    std::vector<uint8_t> initials() const
    {
        std::vector<uint8_t> v;
        for (uint32_t i = 0; i < 4; i++)
            v.push_back(guest_ld8(b + PB_INITIALS + i));
        return v;
    }
    int finish()
    {
        int n = 0;
        while (guest_ld8(b + PB_STATE) == 3 && n < 5000) {
            frame();
            n++;
        }
        return n;
    }
};

} // namespace

TEST(title_panel_name_entry, pad_sequences)
{
    enum : uint16_t {
        R = 0x400,
        L = 0x800,
        OK = 0x10,
        ST = 0x8000
    };
    static const struct {
        const char* name;
        std::vector<uint16_t> presses; // each followed by a frame without a press
        std::vector<uint8_t> stored;   // the ranking row's three initials
    } cases[] = {
        {"start at once: default initials", {ST}, {2, 0, 15}},
        {"end chosen as the first letter: default initials", {L, OK}, {2, 0, 15}},
        {"right twice, confirm three, end", {R, R, OK, OK, L, OK, OK}, {2, 2, 1}},
        {"two letters then start: third blank", {R, OK, OK, ST}, {1, 1, 42}},
        {"left wraps and skips 43 both ways", {L, L, L, OK, R, R, R, OK, OK, OK}, {42, 0, 0}},
        {"back at position 0 gives 0", {L, L, OK, ST}, {0, 42, 42}},
        {"barred 0-15: random default", {R, R, R, OK, OK, OK, OK}, {2, 0, 15}},
        {"barred 16-19: fixed replacement", {R, R, R, R, R, OK, OK, OK, OK}, {6, 7, 8}},
    };
    for (const auto& c : cases) {
        NameRig r;
        SCOPED_TRACE(c.name);
        for (uint16_t p : c.presses) {
            r.frame(p);
            r.frame();
        }
        r.finish();
        EXPECT_EQ(guest_ld8(r.b + PB_STATE), 4u);
        EXPECT_EQ(guest_ld16(r.b + PB_TIMER_A), 60u);
        const guest_addr row = RANKING_TABLE_MAIN + 3 * RANKING_ROW_SIZE + RANKING_INITIALS;
        EXPECT_EQ((std::vector<uint8_t>{guest_ld8(row), guest_ld8(row + 1), guest_ld8(row + 2)}), c.stored);
    }
}

TEST(title_panel_name_entry, back_at_position_zero_toggles_bit_zero)
{
    NameRig r;
    r.g.write16(r.b + PB_CURSOR, NAME_BACK);
    r.frame(0x10);
    EXPECT_EQ(guest_ld8(r.b + PB_INITIALS), 0u);
    EXPECT_EQ(guest_ld8(r.b + PB_POS), 0u);
    EXPECT_EQ(guest_ld8(r.b + PB_CONFIRMED), 1u);
}

TEST(title_panel_name_entry, time_limits)
{
    {
        NameRig r;
        EXPECT_EQ(guest_ld16(r.b + PB_TIMER_A), 3600u);
        EXPECT_EQ(guest_ld16(r.b + PB_TIMER_B), 2400u);
    }
    // Shortened limits: each press adds 300 idle frames; the total still ends it.
    static const struct {
        uint16_t total, idle;
        int confirms; // letters confirmed at frames 1, 3, ...
        int frames;
    } cases[] = {{3600, 24, 0, 24}, {3600, 24, 2, 624}, {40, 30000, 0, 40}, {40, 24, 2, 40}};
    for (const auto& c : cases) {
        NameRig r;
        r.g.write16(r.b + PB_TIMER_A, c.total);
        r.g.write16(r.b + PB_TIMER_B, c.idle);
        int n = 0;
        for (int i = 0; i < c.confirms; i++) {
            r.g.write16(input_slot(0) + SLOT_PRESSED, 0x10);
            r.g.call_cdecl(gfn::records_name_letter_step, {r.b});
            r.g.write16(input_slot(0) + SLOT_PRESSED, 0);
            r.g.call_cdecl(gfn::records_name_letter_step, {r.b});
            n += 2;
        }
        // The letter routine alone (no drawing): positions 0-2 throughout.
        while (guest_ld8(r.b + PB_POS) != NAME_FINISHED && n < 5000) {
            r.g.call_cdecl(gfn::records_name_letter_step, {r.b});
            n++;
        }
        EXPECT_EQ(n, c.frames);
    }
}

TEST(title_panel_name_entry, ranks_choose_the_tables)
{
    static const struct {
        uint8_t rank_a, rank_b, kind;
        bool main, kind7, second;
        bool entered;
    } cases[] = {
        {3, 20, 0, true, false, false, true},
        {20, 3, 0, false, false, true, true},
        {3, 3, 7, false, true, true, true},
        {20, 20, 0, false, false, false, false},
    };
    for (const auto& c : cases) {
        NameRig r(c.rank_a, c.rank_b);
        r.g.write8(r.gs + GSP_PLAY_KIND, c.kind);
        r.frame(0x8000);
        const int n = r.finish();
        EXPECT_EQ(n, c.entered ? 120 : 0);
        auto has = [](guest_addr t) { return guest_ld8(t + 3 * RANKING_ROW_SIZE + RANKING_INITIALS) == 2; };
        EXPECT_EQ(has(RANKING_TABLE_MAIN), c.main);
        EXPECT_EQ(has(RANKING_TABLE_KIND7), c.kind7);
        EXPECT_EQ(has(RANKING_TABLE_SECOND), c.second);
        EXPECT_EQ(guest_ld8(r.b + PB_STATE), 4u);
    }
}

TEST(title_panel_name_entry, drawing_and_blink)
{
    NameRig r(11, 20);
    r.frame();
    // Rank 12: tens digit 1, units 2, the common suffix, then four symbols.
    const auto& t = r.fakes["text_entry_add"];
    ASSERT_EQ(t.count(), 7u);
    EXPECT_EQ(t.call(0).args, (std::vector<uint32_t>{12, 0, 11, NAME_FORMAT, 0x700000 + 29}));
    EXPECT_EQ(t.call(1).args[4], 0x700000u + 30);
    EXPECT_EQ(t.call(2).args[4], 0x700103u);
    EXPECT_EQ(t.call(3).args[0], 28u);
    // The blink: 40 frames shown, 20 hidden.
    std::vector<int> toggles;
    uint8_t shown = guest_ld8(r.b + PB_SHOWN);
    for (int i = 2; i < 130; i++) {
        r.frame();
        if (guest_ld8(r.b + PB_SHOWN) != shown)
            toggles.push_back(i), shown = guest_ld8(r.b + PB_SHOWN);
    }
    EXPECT_EQ(toggles, (std::vector<int>{40, 60, 100, 120}));
    // A symbol code past the ring from the block shows the blank.
    r.g.write8(r.b + PB_INITIALS + 1, 200);
    r.fakes["text_entry_add"].fake->calls.clear();
    r.frame();
    EXPECT_EQ(r.fakes["text_entry_add"].call(4).args[4], 0x700000u + 42);
}
