// The texts of a match over the battle screen.
#include <gtest/gtest.h>

#include "tests/kit/title/title_kit.h"
#include "title/core/match.h"
#include "title/core/match_texts.h"
#include "title/core/rounds.h"
#include "title/game/entries/screens.h"

namespace {

const guest_addr M = MATCH_RECORD;

struct QueuedText {
    uint32_t x, y, attribute;
    std::string format;
    std::vector<uint32_t> values;
    bool operator==(const QueuedText& o) const
    {
        return x == o.x && y == o.y && attribute == o.attribute && format == o.format && values == o.values;
    }
};

std::ostream& operator<<(std::ostream& os, const QueuedText& t)
{
    return os << "(" << t.x << ", " << t.y << ", " << t.attribute << ", \"" << t.format << "\")";
}

std::string guest_string(guest_addr a)
{
    std::string s;
    for (char c; (c = (char)guest_ld8(a + (uint32_t)s.size())) != 0 && s.size() < 200;)
        s += c;
    return s;
}

// The title's formats (the real ones are the title's text), the queue faked.
struct TextRig {
    TitleGuest g;
    ServiceFakes fakes{g};
    guest_addr gs = 0;
    std::vector<QueuedText> texts;
    explicit TextRig(int values_per_text = 0)
    {
        for (uint32_t i = 0; i < (uint32_t)FIGHTER_RECORD_COUNT * (uint32_t)FIGHTER_RECORD_SIZE; i += 4)
            g.write32(FIGHTER_RECORDS + i, 0);
        g.match_record();
        gs = g.game_state_block();
        g.call_cdecl(gfn::team_bytes_update);
        g.write8(gs + GS_TEXT_ROW_Y, 10);
        g.write_string(TEXT_FORMAT_STREAK, "W%d");
        g.write_string(TEXT_FORMAT_NO_STREAK, "--");
        g.write_string(TEXT_FORMAT_SCORE, "S%X");
        g.write_string(TEXT_FORMAT_SCORE_LOW, "L%08X");
        g.write_string(TEXT_FORMAT_SCORE_HIGH, "H%X");
        g.write_string(TEXT_FORMAT_TIME, "%02d:%02d:%02d");
        g.write_string(TEXT_FORMAT_NUMBER, "%d");
        fakes.add({TITLE_SERVICE(text_entry_add, CDECL, 4), TITLE_SERVICE(screen_flash_on_get, CDECL, 0)});
        fakes.on_call("text_entry_add", [this, values_per_text](const FakeCall& c) {
            QueuedText t{c.args[0], c.args[1], c.args[2], guest_string(c.args[3]), {}};
            // A built text comes as the value of "%s".
            if (t.format == "%s")
                t.format = guest_string(guest_ld32(guest_cpu()->esp + 4 + 16));
            for (int i = 0; i < values_per_text; i++)
                t.values.push_back(guest_ld32(guest_cpu()->esp + 4 + 16 + 4 * i));
            texts.push_back(t);
        });
    }
    std::vector<QueuedText> draw()
    {
        texts.clear();
        g.call_cdecl(MATCH_TEXTS_DRAW);
        return texts;
    }
};

using Texts = std::vector<QueuedText>;

} // namespace

TEST(title_match_texts, nothing_queued)
{
    static const struct {
        const char* what;
        uint8_t phase, flash, mode;
    } cases[] = {{"exit phase", 9, 0, 0}, {"screen flash", 4, 1, 0}, {"mode 2", 4, 0, 2}};
    for (const auto& c : cases) {
        TextRig r;
        r.g.write8(M + MR_PHASE, c.phase);
        r.fakes.script("screen_flash_on_get", {c.flash});
        r.g.write8(r.gs + GS_PLAY_MODE, c.mode);
        r.g.write8(M + MR_STREAKS, 4);
        EXPECT_TRUE(r.draw().empty()) << c.what;
    }
}

TEST(title_match_texts, two_player_streaks_and_names)
{
    TextRig r;
    r.g.write8(r.gs + GS_TWO_PLAYERS, 1);
    r.g.write8(M + MR_PHASE, 4);
    r.g.write8(M + MR_STREAKS, 3);
    EXPECT_EQ(r.draw(), (Texts{{45, 10, 19, "W3", {}}, {93, 10, 19, "--", {}}}));

    // After a round end in phase 5, a zero streak shows nothing.
    r.g.write8(M + MR_PHASE, 5);
    r.g.write8(M + MR_ROUND_ENDED, 1);
    r.g.write8(M + MR_STREAKS, 0);
    EXPECT_TRUE(r.draw().empty());

    // Single-fighter play names the active fighters, from name set 2.
    r.g.write8(r.gs + GS_SINGLE_PLAY, 1);
    r.g.write8(r.gs + GS_BYTE_29, 1);
    r.g.write8(M + MR_ACTIVE_INDEX, 2);
    r.g.write8(M + MR_ACTIVE_INDEX + 1, 5);
    r.g.write8(fighter_record_at(2) + OBJ_CHARACTER, 1);
    r.g.write8(fighter_record_at(5) + OBJ_CHARACTER, 0);
    const guest_addr t0 = r.g.alloc(16), t1 = r.g.alloc(16), names = r.g.alloc(64);
    r.g.write32(NAME_TABLES_SIDE0 + 8, t0);
    r.g.write32(NAME_TABLES_SIDE1 + 8, t1);
    r.g.write_string(names, "ALPHA");
    r.g.write_string(names + 16, "50%%"); // the title formats the name: "50%"
    r.g.write32(t0 + 4, names);
    r.g.write32(t1, names + 16);
    EXPECT_EQ(r.draw(), (Texts{{6, 35, 55, "ALPHA", {}}, {105, 35, 55, "50%", {}}}))
        << "a '%' in a built text is not read as a conversion again";
    for (const FakeCall& c : r.fakes["text_entry_add"].fake->calls)
        EXPECT_EQ(guest_string(c.args[3]), "%s") << "a built text is never the format";
}

TEST(title_match_texts, one_player_side_and_score)
{
    static const struct {
        const char* what;
        uint8_t humans;
        uint32_t lo, hi;
        uint8_t wins;
        Texts texts;
    } cases[] = {
        {"human on side 0", 1, 0x1234, 0, 2, {{9, 10, 19, "W2", {}}, {45, 10, 21, "S1234", {}}}},
        {"human on side 1", 2, 0x50, 0, 1, {{90, 10, 19, "W1", {}}, {126, 10, 21, "S50", {}}}},
        {"high half", 1, 0x99, 0x7, 0, {{45, 10, 21, "L00000099", {}}, {36, 10, 21, "H7", {}}}},
    };
    for (const auto& c : cases) {
        TextRig r;
        r.g.write8(r.gs + GS_HUMAN_MASK, c.humans);
        const uint32_t s = c.humans == 1 ? 0 : 1;
        r.g.write32(fighter_record_at(s) + FIGHTER_SCORE, c.lo);
        r.g.write32(fighter_record_at(s) + FIGHTER_SCORE_HIGH, c.hi);
        r.g.write8(M + MR_STREAKS + s, c.wins);
        EXPECT_EQ(r.draw(), c.texts) << c.what;
    }
}

TEST(title_match_texts, mode_7_time)
{
    static const struct {
        uint32_t frames;
        const char* text;
    } cases[] = {
        {0, "00:00:00"}, {3661, "01:01:01"}, {359999, "99:59:98"}, {360000, "99:59:99"}, {0xFFFFFFFF, "99:59:99"}};
    for (const auto& c : cases) {
        TextRig r;
        r.g.write8(r.gs + GS_HUMAN_MASK, 2);
        r.g.write8(r.gs + GS_PLAY_MODE, 7);
        r.g.write32(fighter_record_at(1) + FIGHTER_ELAPSED, c.frames);
        const Texts t = r.draw();
        ASSERT_EQ(t.size(), 2u);
        EXPECT_EQ(t[1], (QueuedText{45, 10, 21, c.text, {}})) << c.frames;
    }
}

TEST(title_match_texts, lead_fighter_information)
{
    TextRig r(1);
    const guest_addr lead = fighter_record_at(1);
    r.g.write8(lead + OBJ_SIDE, 1);
    r.g.write16(lead + FIGHTER_INFO_C, (uint16_t)-5);
    r.g.write16(lead + FIGHTER_INFO_A, 100);
    r.g.write16(lead + FIGHTER_INFO_B, 30);
    r.g.write16(M + MR_SIDE_VALUE, 7); // side 0's value: shown for a side 1 lead
    r.g.write16(M + MR_SIDE_VALUE + 2, 8);
    r.g.write_string(TEXT_LABEL_A, "A");
    r.g.write_string(TEXT_LABEL_B, "B");
    r.g.write_string(TEXT_LABEL_C, "C");
    r.g.run_host([] { match_fighter_info_call(1); });
    ASSERT_EQ(r.texts.size(), 6u);
    const Texts expected = {{104, 35, 52, "A", {}}, {140, 35, 56, "%d", {(uint32_t)-5}},
                            {104, 40, 53, "B", {}}, {140, 40, 56, "%d", {70}},
                            {104, 45, 55, "C", {}}, {140, 45, 56, "%d", {7}}};
    for (size_t i = 0; i < 6; i++) {
        EXPECT_EQ(r.texts[i].x, expected[i].x) << i;
        EXPECT_EQ(r.texts[i].y, expected[i].y) << i;
        EXPECT_EQ(r.texts[i].attribute, expected[i].attribute) << i;
        EXPECT_EQ(r.texts[i].format, expected[i].format) << i;
        if (i % 2)
            EXPECT_EQ(r.texts[i].values, expected[i].values) << i;
    }
}

TEST(title_match_texts, match_step_draws_the_information_in_the_fight)
{
    static const struct {
        uint8_t phase, switch_a, switch_b, sides;
        size_t texts;
    } cases[] = {{4, 1, 1, 3, 12}, {4, 1, 1, 1, 6}, {4, 0, 1, 3, 0}, {4, 1, 0, 3, 0}, {5, 1, 1, 3, 0}};
    for (const auto& c : cases) {
        TextRig r;
        r.g.write8(M + MR_PHASE, c.phase);
        r.g.write8(r.gs + GS_PLAY_MODE, 2); // no match texts of their own
        r.g.write8(r.gs + GS_INFO_SWITCH_A, c.switch_a);
        r.g.write8(r.gs + GS_INFO_SWITCH_B, c.switch_b);
        r.g.write8(SIDE_INFO_SWITCHES, c.sides);
        for (uint32_t p = 0; p < 10; p++)
            r.g.write32(MATCH_PHASE_TABLE + 4 * p, 0x2C7400);
        FakeFunction& phase = r.g.fake(0x2C7400, GUEST_CONV_CDECL, 1);
        r.g.call_cdecl(gfn::match_phase_run);
        ASSERT_EQ(phase.calls.size(), 1u);
        EXPECT_EQ(phase.calls[0].args[0], M);
        EXPECT_EQ(r.texts.size(), c.texts) << (int)c.phase << " " << (int)c.sides;
    }
}
