// The cursor records and the choices: a scripted team choice for one side,
// then the edge cases of the grid cursor, the assist type, the options,
// the default team, the cancel and the hand-set stage number.
#include <gtest/gtest.h>

#include <map>

#include "tests/title/game/select_rig.h"
#include "title/game/select_choice.h"
#include "title/game/select_records.h"
#include "title/game/select_steps.h"

namespace {

constexpr uint64_t EVERYONE = 0x0200000400FFFF77ull;
constexpr uint8_t EMPTY = 0x80;

// The display side of the grid: column + 8 x row holds fighter column + 8 x
// row, with a few empty cells; the clamp wraps as the HUD does.
struct GridRig : SelectRig {
    std::map<uint32_t, uint8_t> cells;
    GridRig()
    {
        cells[5] = EMPTY;
        fakes.on_call("hud_side_level_clamp", [](const FakeCall& c) {
            for (guest_addr a : {SEL_COLUMN + c.args[0], SEL_ROW + c.args[0]}) {
                const int8_t v = (int8_t)guest_ld8(a);
                guest_st8(a, (uint8_t)(v > 7 ? 0 : v < 0 ? 7 : v));
            }
        });
        fakes.on_call("hud_side_level_value", [this](const FakeCall& c) {
            const uint32_t i = guest_ld8(SEL_COLUMN + c.args[0]) + 8u * guest_ld8(SEL_ROW + c.args[0]);
            guest_cpu()->eax = cells.count(i) ? cells[i] : i;
        });
        set64(SEL_WORKING, EVERYONE);
        set64(SEL_WORKING + 8, EVERYONE);
        g.write8(SEL_OWNER, 0xFF);
        g.write16(SEL_TIMER, 3600);
    }
};

void install_tables(TestGuest& g)
{
    const std::pair<uint32_t, GuestEntry> states[] = {
        {0, gfn::select_rec_team_default}, {1, gfn::select_rec_enter},      {2, gfn::select_rec_wait_shown},
        {3, gfn::select_rec_member_setup}, {4, gfn::select_rec_member_run}, {7, gfn::select_rec_toggle_choose},
        {8, gfn::select_rec_to_done},      {10, gfn::select_rec_to_done},   {11, gfn::select_rec_mark_done},
    };
    for (const auto& s : states)
        g.write32(SELECT_RECORD_TABLE + 4 * s.first, s.second.addr);
    const GuestEntry members[] = {gfn::select_rec_fighter_choose, gfn::select_rec_leave, gfn::select_rec_assist_choose,
                                  gfn::select_rec_after_choose};
    for (uint32_t i = 0; i < 4; i++)
        g.write32(SELECT_MEMBER_TABLE + 4 * i, members[i].addr);
}

// What the side's display objects answer, by the record's state and step.
void display_answers(guest_addr r)
{
    const uint8_t state = guest_ld8(r + CR_STATE), step = guest_ld8(r + CR_STEP), sub = guest_ld8(r + CR_SUB);
    const guest_addr h = SEL_HANDSHAKE + guest_ld8(r + CR_SIDE);
    if (state == 2)
        guest_st8(h, 1);
    if (state == 4 && (step == 2 || step == 3))
        guest_st8(h, step);
    if (state == 7)
        guest_st8(h, sub == 3 ? 5 : 4);
}

} // namespace

TEST(title_select_records, a_scripted_team_choice)
{
    GridRig r;
    install_tables(r.g);
    r.g.write8(r.gs + GSP_HUMANS, 1);
    r.g.write8(r.gs + GSP_PLAY_KIND, 3);
    const guest_addr rec = SelectRig::rec(0);
    enum : uint16_t {
        R = 0x0400,
        L = 0x0800,
        D = 0x1000,
        U = 0x2000,
        OK = 0x0010
    };
    // Member 0: right, confirm, assist down, confirm. Member 1: right twice
    // (fighter 3 is not available: 4), confirm, assist up (wraps to 2),
    // confirm. Member 2: left (past 3 to 2), confirm, confirm. Option: down
    // (shown 0), then a held confirm.
    const std::vector<uint16_t> script = {R, OK, 0, D, OK, 0, R, R, OK, 0, U, OK, 0, L, OK, 0, OK, 0, 0, D, 0, 0, 0};
    std::vector<uint8_t> states;
    size_t frame = 0;
    for (; frame < 200 && r.gsb(GSS_SELECT_STEP) != 5; frame++) {
        display_answers(rec);
        // The script advances only on frames where the record takes input.
        const bool takes_input = guest_ld8(rec + CR_STATE) == 4 || guest_ld8(rec + CR_STATE) == 7;
        static size_t pos = 0;
        if (frame == 0)
            pos = 0;
        uint16_t p = 0;
        if (takes_input && (guest_ld8(rec + CR_STEP) != 2 || guest_ld8(rec + CR_SUB) == 1) &&
            !(guest_ld8(rec + CR_STATE) == 7 && guest_ld8(rec + CR_SUB) != 2) && guest_ld8(rec + CR_STEP) != 3)
            p = pos < script.size() ? script[pos++] : 0;
        r.press(0, p);
        r.g.write16(input_slot(0) + 2, guest_ld8(rec + CR_STATE) == 7 && pos >= script.size() - 2 ? OK : 0);
        r.g.call_cdecl(gfn::select_records_run);
        if (states.empty() || states.back() != guest_ld8(rec + CR_STATE))
            states.push_back(guest_ld8(rec + CR_STATE));
    }
    EXPECT_EQ(r.gsb(GSS_SELECT_STEP), 5u);
    EXPECT_EQ(states, (std::vector<uint8_t>{1, 2, 3, 4, 3, 4, 3, 4, 7, 8, 11}));
    const uint8_t fighters[3] = {1, 4, 2}, assists[3] = {1, 2, 0};
    for (uint32_t m = 0; m < 3; m++) {
        EXPECT_EQ(guest_ld8(member_record(0, m) + MR_FIGHTER), fighters[m]) << m;
        EXPECT_EQ(guest_ld8(member_record(0, m) + MR_FIGHTER_COPY), fighters[m]) << m;
        EXPECT_EQ(guest_ld8(member_record(0, m) + MR_ASSIST), assists[m]) << m;
    }
    EXPECT_EQ(guest_ld8(SEL_BITS), 0x77u);
    EXPECT_EQ(r.get64(SEL_WORKING), EVERYONE & ~(1ull << 1 | 1ull << 4 | 1ull << 2));
    EXPECT_EQ(guest_ld16(r.gs + GSS_SIDE_OPTION), 1u) << "stored opposite to the shown 0";
    EXPECT_EQ(guest_ld8(SEL_OWNER), 1u);
    EXPECT_EQ(guest_ld32(SEL_DONE_MASK), 1u);
    EXPECT_EQ(guest_ld8(SEL_SIDE_FLAGS), 0x80u);
    EXPECT_EQ(r.fakes.count("hud_round_object_spawn_c"), 3u);
    EXPECT_EQ(r.fakes.count("mode_fighter_pick_count"), 3u);
    EXPECT_EQ(r.fakes["hud_member_object_spawn_b"].call(0).args, (std::vector<uint32_t>{rec, 1}));
}

TEST(title_select_records, grid_cursor_edges)
{
    static const struct {
        const char* name;
        uint8_t col, row, kind;
        uint16_t press, timer;
        uint64_t working;
        uint8_t fighter, col_after;
        bool confirmed;
    } cases[] = {
        {"left from column 0 wraps to 7", 0, 1, 3, 0x0800, 3600, EVERYONE, 15, 7, false},
        {"empty cell stepped over", 4, 0, 3, 0x0400, 3600, EVERYONE, 6, 6, false},
        {"unavailable stepped over", 2, 0, 3, 0x0400, 3600, EVERYONE, 4, 4, false},
        {"timer 0 confirms at once", 2, 0, 3, 0, 0, EVERYONE, 9, 2, true},
        {"kind 5: start alone does nothing", 2, 0, 5, 0x8000, 3600, EVERYONE, 9, 2, false},
        {"start confirms otherwise", 2, 0, 3, 0x8000, 3600, EVERYONE, 9, 2, true},
        {"nothing choosable on the path: back where it was", 2, 0, 3, 0x0400, 3600, 0, 9, 2, false},
        {"both columns pressed: no move, ends", 2, 0, 3, 0x0C00, 3600, EVERYONE & ~(1ull << 2), 9, 2, false},
    };
    for (const auto& c : cases) {
        GridRig r;
        SCOPED_TRACE(c.name);
        r.g.write8(r.gs + GSP_PLAY_KIND, c.kind);
        r.g.write16(SEL_TIMER, c.timer);
        r.set64(SEL_WORKING, c.working);
        r.g.write8(SEL_COLUMN, c.col);
        r.g.write8(SEL_ROW, c.row);
        const guest_addr rec = SelectRig::rec(0), m = member_record(0, 0);
        r.g.write8(m + MR_FIGHTER, 9);
        r.press(0, c.press);
        r.g.call_cdecl(gfn::select_rec_fighter_choose, {rec});
        EXPECT_EQ(guest_ld8(m + MR_FIGHTER), c.fighter);
        EXPECT_EQ(guest_ld8(SEL_COLUMN), c.col_after);
        EXPECT_EQ(guest_ld8(rec + CR_STEP), c.confirmed ? 2u : 0u);
        EXPECT_EQ(r.fakes.count("round_disp_object_step"), c.confirmed ? 1u : 0u);
        if (c.confirmed && c.timer == 0)
            EXPECT_EQ(r.fakes["round_disp_object_step"].call(0).args[2], 0x0200u);
    }
}

TEST(title_select_records, option_choices)
{
    // Per side: a direction while a confirm button is held confirms unchanged.
    static const struct {
        uint16_t press, held, timer;
        uint16_t stored;
        uint8_t sub;
    } side[] = {
        {0x2000, 0x0010, 3600, 0, 3}, // shown 1 confirmed at once: stored 0
        {0x2000, 0, 3600, 0, 2},      // moved to 0, not confirmed
        {0, 0, 0, 0, 3},              // timer 0
        {0x0002, 0, 3600, 1, 2},      // cancel
    };
    for (const auto& c : side) {
        GridRig r;
        const guest_addr rec = SelectRig::rec(0);
        r.g.write8(rec + CR_SUB, 2);
        r.g.write16(r.gs + GSS_SIDE_OPTION, 1);
        r.g.write16(SEL_TIMER, c.timer);
        r.g.write16(input_slot(0) + 2, c.held);
        r.press(0, c.press);
        r.g.call_cdecl(gfn::select_rec_toggle_choose, {rec});
        EXPECT_EQ(guest_ld16(r.gs + GSS_SIDE_OPTION), c.stored);
        EXPECT_EQ(guest_ld8(rec + CR_SUB), c.sub);
        EXPECT_EQ(r.fakes.count("scene_teardown"), c.press == 2 ? 1u : 0u);
    }
    // The side that does not own the shared choices finishes at once.
    static const struct {
        uint8_t owner, preset;
        uint8_t state, owner_after;
    } owners[] = {{0xFF, 0, 8, 1}, {1, 0, 8, 1}, {2, 0, 11, 2}, {0xFF, 1, 11, 1}};
    for (const auto& c : owners) {
        GridRig r;
        const guest_addr rec = SelectRig::rec(0);
        r.g.write8(rec + CR_SUB, 3);
        r.g.write8(SEL_HANDSHAKE, 5);
        r.g.write8(SEL_OWNER, c.owner);
        r.g.write8(r.gs + GSS_OPTION_PRESET, c.preset);
        r.g.call_cdecl(gfn::select_rec_toggle_choose, {rec});
        EXPECT_EQ(guest_ld8(rec + CR_STATE), c.state);
        EXPECT_EQ(guest_ld8(SEL_OWNER), c.owner_after);
    }
    // Shared option: the value shown is kept and written to the member.
    GridRig r;
    const guest_addr rec = SelectRig::rec(1);
    r.g.write32(rec + CR_MEMBER_REC, member_record(1, 2));
    r.g.write8(rec + CR_SUB, 2);
    r.g.write8(r.gs + GSS_SHARED_OPTION, 1);
    r.press(1, 0x1000);
    r.g.call_cdecl(gfn::select_rec_toggle_choose_b, {rec});
    EXPECT_EQ(r.gsb(GSS_SHARED_OPTION), 0u);
    EXPECT_EQ(guest_ld8(member_record(1, 2) + MR_OPTION_B), 0u);
    r.press(1, 0);
    r.g.write16(input_slot(1) + 2, 0x8000);
    r.g.call_cdecl(gfn::select_rec_toggle_choose_b, {rec});
    EXPECT_EQ(guest_ld8(rec + CR_SUB), 3u);
    EXPECT_EQ(r.gsb(GSS_SHARED_OPTION), 0u);
    EXPECT_EQ(guest_ld8(SEL_CHOICE_DONE + 1), 1u);
}

TEST(title_select_records, default_team_cancel_and_stage_number)
{
    static const struct {
        uint8_t humans, joined, joining, all;
        bool runs;
        uint8_t f0, f1, f2;
    } teams[] = {{0, 0, 0, 0, false, 0, 0, 0},
                 {0, 2, 2, 0, true, 40, 41, 42},
                 {0, 2, 0, 1, true, 40, 40, 40},
                 {2, 0, 0, 0, true, 0, 0, 0}};
    for (const auto& c : teams) {
        GridRig r;
        r.g.fake(gfn::select_stage_pick_entry, GUEST_CONV_CDECL, 0);
        r.g.write_table32(SELECT_DEFAULT_TEAM + 12, {40, 41, 42});
        r.g.write8(r.gs + GSP_HUMANS, c.humans);
        r.g.write8(r.gs + GSP_JOINED, c.joined);
        r.g.write8(r.gs + GSP_JOINING, c.joining);
        r.g.write8(SEL_ALL_FIGHTERS, c.all);
        r.g.write8(REQ_RELOAD_MASK, 3);
        const guest_addr rec = SelectRig::rec(1);
        r.g.call_cdecl(gfn::select_rec_team_default, {rec});
        EXPECT_EQ(guest_ld8(rec + CR_STATE), c.runs ? 1u : 0u);
        EXPECT_EQ(guest_ld8(member_record(1, 0) + MR_FIGHTER), c.f0);
        EXPECT_EQ(guest_ld8(member_record(1, 1) + MR_FIGHTER), c.f1);
        EXPECT_EQ(guest_ld8(member_record(1, 2) + MR_FIGHTER), c.f2);
        EXPECT_EQ(r.fakes.count("request_step"), c.joining ? 1u : 0u);
        if (c.joining)
            EXPECT_EQ(guest_ld8(REQ_RELOAD_MASK), 0u) << "the requests reset";
    }

    GridRig r;
    install_tables(r.g);
    const guest_addr rec = SelectRig::rec(0);
    r.g.write8(PAD_OF_SIDE, PAD_NONE);
    r.press(0, 0x0012); // cancel and confirm together: the cancel wins
    r.g.call_cdecl(gfn::select_rec_member_run, {rec});
    EXPECT_EQ(r.fakes.count("scene_teardown"), 1u);
    EXPECT_EQ(r.fakes.count("round_disp_object_step"), 0u);
    EXPECT_EQ(guest_ld8(PAD_OF_SIDE), 1u) << "side 0 takes side 1's pad";
    EXPECT_EQ(guest_ld8(PAD_OF_SIDE + 1), PAD_NONE);
    EXPECT_EQ(guest_ld8(CANCEL_COUNT), 1u);

    static const struct {
        uint8_t before;
        uint16_t press;
        uint8_t after;
    } stages[] = {{0, 0x0800, 16}, {16, 0x0400, 0}, {5, 0x0C00, 5}, {7, 0x0400, 8}};
    for (const auto& c : stages) {
        r.g.write8(STAGE_NUMBER, c.before);
        r.press(0, c.press);
        r.g.call_cdecl(gfn::select_rec_stage_number, {rec});
        EXPECT_EQ(guest_ld8(STAGE_NUMBER), c.after);
    }
    EXPECT_EQ(r.fakes["text_entry_add"].call(0).args, (std::vector<uint32_t>{4, 22, 0, SELECT_STAGE_FORMAT, 16}));
}
