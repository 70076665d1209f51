#include <gtest/gtest.h>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/states/fstate_fields.h"
#include "title/fighters/states/fstate_frame.h"
#include "title/game/entries/fighter_library.h"

namespace {

constexpr guest_addr OBJECT_NEXT = 12;

struct StepFixture : FighterLibFixture {
    StepFixture()
    {
        fakes.add({TITLE_SERVICE(fighter_anim_step_flagged, CDECL, 1)});
        step = &code_fake(1);
        g.write32(FSTATE_STEP_TABLE + 4 * 2, step->addr);
    }
    FakeFunction* step = nullptr;
};

} // namespace

TEST(fstate_step, runs_the_step_entry_unless_held)
{
    static const struct {
        const char* what;
        uint8_t character, on_field, opponent_blocks, frozen, anim_gate;
        size_t steps, anims;
        uint8_t layer;
    } cases[] = {
        {"ordinary", 3, 1, 0, 0, 0, 1, 0, 9},
        {"off the field, fixed layer", 25, 0, 0, 0, 0, 0, 0, 7},
        {"opponent +604", 3, 1, 1, 0, 0, 0, 0, 9},
        {"opponent side frozen", 3, 1, 0, 0x02, 0, 0, 0, 9},
        {"own side frozen: animation only", 3, 1, 0, 0x01, 0, 0, 1, 9},
        {"own side frozen, +1028 set", 3, 1, 0, 0x01, 1, 0, 0, 9},
    };
    for (const auto& c : cases) {
        StepFixture t;
        const guest_addr f = FighterLibFixture::rec(0);
        t.g.write8(f + FR_CHARACTER, c.character);
        t.g.write8(f + FR_IN_PLAY, c.on_field);
        t.g.write8(f + FS_STEP_INDEX, 2);
        t.g.write8(f + FR_DRAW_ORDER, 9);
        t.g.write8(FighterLibFixture::rec(1) + FS_BLOCKS_PARTNER, c.opponent_blocks);
        t.g.write8(MATCH_FREEZE_SIDES, c.frozen);
        t.g.write8(f + FS_ANIM_ONLY_GATE, c.anim_gate);
        t.g.call_cdecl(gfn::fighter_step, {f});
        EXPECT_EQ(t.step->calls.size(), c.steps) << c.what;
        EXPECT_EQ(t.fakes.count("fighter_anim_step_flagged"), c.anims) << c.what;
        EXPECT_EQ(guest_ld8(f + FR_DRAW_ORDER), c.layer) << c.what;
        if (c.steps)
            EXPECT_EQ(t.step->calls[0].args.at(0), f);
    }
}

TEST(fstate_draw_order, layers_by_key_index_and_pairs)
{
    struct Rec {
        uint8_t position, bias, side, anim, state, phase, ground;
        uint8_t old_layer;
        uint8_t index;
    };
    static const struct {
        const char* what;
        std::vector<int> first, second; // records by fixture number
        std::vector<Rec> recs;          // per fixture record 0..
        std::vector<int> links;         // +476 of each second-list record
        std::vector<uint8_t> layers;    // per fixture record
    } cases[] = {
        {"six records by key",
         {0, 1, 2},
         {3, 4, 5},
         {{0, 0, 0, 10, 0, 0, 0, 0, 0},
          {0, 0, 0, 12, 0, 0, 0, 0, 1},
          {0, 0, 0, 11, 0, 0, 0, 0, 2},
          {0, 0, 0, 15, 0, 0, 0, 0, 3},
          {0, 0, 0, 14, 0, 0, 0, 0, 4},
          {0, 0, 0, 13, 0, 0, 0, 0, 5}},
         {-1, -1, -1},
         {6, 4, 5, 1, 2, 3}},
        {"equal keys: higher record index first",
         {0, 1},
         {},
         {{0, 0, 0, 10, 0, 0, 0, 0, 0}, {0, 0, 0, 10, 0, 0, 0, 0, 1}},
         {},
         {5, 6}},
        {"position, bias and side in the key",
         {0, 1, 2},
         {},
         {{1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 3, 0, 0, 0, 0, 2, 0, 1}, {0, 0, 1, 0, 0, 2, 0, 0, 2}},
         {},
         // keys: 5, -3+8 = 5, -1-16 = -17 (0xEF): the last is highest
         {5, 6, 4}},
        {"pair keeps its side of the partner",
         {0},
         {1},
         {{0, 0, 0, 10, 0, 0, 0, 6, 0}, {0, 0, 0, 5, 0, 0, 0, 5, 1}},
         {0},
         // the new keys would put 1 above 0; it was below: exchanged back
         {6, 5}},
        {"pair that stays on its side",
         {0},
         {1},
         {{0, 0, 0, 10, 0, 0, 0, 5, 0}, {0, 0, 0, 5, 0, 0, 0, 6, 1}},
         {0},
         {5, 6}},
        {"pair partner outside the lists: no exchange",
         {0},
         {1},
         {{0, 0, 0, 10, 0, 0, 0, 6, 0}, {0, 0, 0, 5, 0, 0, 0, 5, 1}, {0, 0, 0, 0, 0, 0, 0, 9, 2}},
         {2},
         {5, 6, 9}},
    };
    for (const auto& c : cases) {
        StepFixture t;
        for (size_t i = 0; i < c.recs.size(); i++) {
            const guest_addr r = FighterLibFixture::rec((uint32_t)i);
            const Rec& v = c.recs[i];
            t.g.write8(r + FR_TEAM_POSITION, v.position);
            t.g.write8(r + FR_CHAR_825, v.bias);
            t.g.write8(r + FR_SIDE, v.side);
            t.g.write8(r + FS_ANIM_BYTE, v.anim);
            t.g.write8(r + FR_STATE, v.state);
            t.g.write8(r + FR_MOVE_PHASE, v.phase);
            t.g.write8(r + FR_GROUND, v.ground);
            t.g.write8(r + FR_DRAW_ORDER, v.old_layer);
            t.g.write8(r + FR_RECORD_INDEX, v.index);
            t.g.write32(r + OBJECT_NEXT, 0);
        }
        auto link = [&](const std::vector<int>& l) -> guest_addr {
            for (size_t i = 0; i + 1 < l.size(); i++)
                t.g.write32(FighterLibFixture::rec(l[i]) + OBJECT_NEXT, FighterLibFixture::rec(l[i + 1]));
            return l.empty() ? 0 : FighterLibFixture::rec(l[0]);
        };
        for (size_t i = 0; i < c.links.size(); i++)
            t.g.write32(FighterLibFixture::rec(c.second[i]) + FR_LINK,
                        c.links[i] < 0 ? 0 : FighterLibFixture::rec(c.links[i]));
        const guest_addr a = link(c.first), b = link(c.second);
        t.g.call_cdecl(gfn::fighter_draw_order_update, {a, b});
        for (size_t i = 0; i < c.layers.size(); i++)
            EXPECT_EQ(guest_ld8(FighterLibFixture::rec((uint32_t)i) + FR_DRAW_ORDER), c.layers[i])
                << c.what << " record " << i;
    }
}

TEST(fstate_draw_order, state_bias_cases)
{
    // One record in state 20 against one keyed by its animation byte; the
    // title's byte picks +16, +32, -32 (0xE0 as a byte: drawn lowest) or the
    // default rule (airborne +8). The lower key gets the higher layer.
    static const struct {
        uint8_t pick, anim_b;
        uint8_t layer_a;
    } cases[] = {{0, 15, 5}, {0, 17, 6}, {1, 31, 5}, {1, 33, 6}, {2, 0, 5}, {3, 7, 5}, {3, 9, 6}};
    for (const auto& c : cases) {
        StepFixture t;
        const guest_addr a = FighterLibFixture::rec(0), b = FighterLibFixture::rec(1);
        t.g.write8(a + FR_STATE, 20);
        t.g.write8(a + FR_GROUND, GROUND_AIRBORNE);
        t.g.write8(FSTATE_BIAS_INDEX + 20, c.pick);
        t.g.write8(b + FS_ANIM_BYTE, c.anim_b);
        t.g.write8(b + FR_SIDE, 0);
        t.g.write32(a + OBJECT_NEXT, b);
        t.g.write32(b + OBJECT_NEXT, 0);
        t.g.call_cdecl(gfn::fighter_draw_order_update, {a, 0});
        EXPECT_EQ(guest_ld8(a + FR_DRAW_ORDER), c.layer_a) << (int)c.pick << " " << (int)c.anim_b;
    }
}

TEST(fstate_dispatch, every_switch_jumps_to_its_entry)
{
    for (const PhaseSwitch& s : FSTATE_PHASE_SWITCHES) {
        for (uint8_t linked : {0, 17, 18}) {
            FighterLibFixture t;
            const guest_addr f = FighterLibFixture::rec(0);
            FakeFunction& target = t.code_fake(1);
            target.eax = 0x5A;
            t.g.write8(f + s.index_field, 3);
            t.g.write32(s.table + 12, target.addr);
            t.g.write8(f + FR_HOLD_STATE, linked);
            t.g.write8(f + FR_RECOVERY, 0);
            EXPECT_EQ(t.g.call_cdecl(s.entry, {f}), 0x5Au) << std::hex << s.entry.addr;
            ASSERT_EQ(target.calls.size(), 1u) << std::hex << s.entry.addr;
            EXPECT_EQ(target.calls[0].args.at(0), f);
            const bool holds = s.entry.addr == gfn::fighter_phase_switch_i.addr && linked != 0;
            EXPECT_EQ(guest_ld8(f + FR_RECOVERY), holds ? 2 : 0) << std::hex << s.entry.addr;
        }
    }
}

TEST(fstate_dispatch, dispatcher_counters_and_state_routine)
{
    static const struct {
        uint8_t count, clear_590;
        uint8_t count_after, mark_after, r590_after;
    } cases[] = {{1, 0, 0, 80, 0}, {0, 1, 0, 3, 4}, {5, 1, 4, 3, 4}};
    for (const auto& c : cases) {
        FighterLibFixture t;
        const guest_addr f = FighterLibFixture::rec(0);
        FakeFunction& routine = t.code_fake(1);
        t.g.write8(f + FR_STATE, 7);
        t.g.write32(FSTATE_ROUTINE_TABLE + 4 * 7, routine.addr);
        t.g.write8(FSTATE_CLEAR_590 + 7, c.clear_590);
        t.g.write8(f + FS_COUNT_502, c.count);
        t.g.write8(f + FS_STUN_MARK, 3);
        t.g.write8(f + FS_REACTION_572, 9);
        t.g.write8(f + FS_REACTION_590, 4);
        t.g.call_cdecl(gfn::fighter_state_dispatch, {f});
        EXPECT_EQ(routine.calls.size(), 1u);
        EXPECT_EQ(guest_ld8(f + FS_COUNT_502), c.count_after);
        EXPECT_EQ(guest_ld8(f + FS_STUN_MARK), c.mark_after);
        EXPECT_EQ(guest_ld8(f + FS_REACTION_572), 0);
        EXPECT_EQ(guest_ld8(f + FS_REACTION_590), c.r590_after);
    }
}

TEST(fstate_dispatch, linked_hold)
{
    static const struct {
        const char* what;
        int16_t health;
        uint8_t match_phase;
        uint32_t substep;
        uint8_t selector;
        bool linked;
        uint8_t r_hitstop, r_request, r_flag;
        uint32_t floor;
        const char* outcome; // the one routine that ran last
        uint8_t r_flag_after;
    } cases[] = {
        {"sub-routine took the frame", 10, 4, 1, 0, true, 0, 0, 0, 0, "substep", 0},
        {"selector routine", 10, 3, 0, 5, true, 0, 0, 0, 0, "selector", 0},
        {"no linked record", 10, 4, 0, 0, false, 0, 0, 0, 0, "fighter_end_action", 0},
        {"linked in hit-stop", 10, 4, 0, 0, true, 2, 0, 1, 0, "slot12", 1},
        {"linked requests", 10, 4, 0, 0, true, 0, 1, 0, 0, "slot12", 0},
        {"linked flag is taken", 10, 4, 0, 0, true, 0, 0, 1, 0, "slot12", 0},
        {"free, on the floor", 10, 4, 0, 0, true, 0, 0, 0, 0x101, "fighter_end_action", 0},
        {"free, in the air", 10, 4, 0, 0, true, 0, 0, 0, 0x100, "fighter_face_and_neutral", 0},
        {"free, no health", 0, 4, 1, 0, true, 0, 0, 0, 1, "fighter_enter_reaction", 0},
    };
    for (const auto& c : cases) {
        FighterLibFixture t;
        t.fakes.add({TITLE_SERVICE(fighter_run_substep, CDECL, 1), TITLE_SERVICE(fighter_end_action, CDECL, 1),
                     TITLE_SERVICE(object_color_effect_update, CDECL, 2),
                     TITLE_SERVICE(fighter_reached_floor, CDECL, 1), TITLE_SERVICE(fighter_face_and_neutral, CDECL, 1),
                     TITLE_SERVICE(fighter_enter_reaction, CDECL, 1)});
        const guest_addr f = FighterLibFixture::rec(0), r = FighterLibFixture::rec(2);
        FakeFunction& selector = t.code_fake(1);
        FakeFunction& slot12 = t.handler_fake(2, 12, 1);
        t.g.write32(FSTATE_LINKED_TABLE + 4 * 5, selector.addr);
        t.fakes.script("fighter_run_substep", {c.substep});
        t.fakes.script("fighter_reached_floor", {c.floor});
        t.g.write16(f + FR_HEALTH, (uint16_t)c.health);
        t.g.write8(MATCH_PHASE_BYTE, c.match_phase);
        t.g.write8(f + FR_HOLD_STATE, c.selector);
        t.g.write8(f + FR_OVER_FIGHTER, 1);
        t.g.write32(f + FR_LINK, c.linked ? r : 0);
        t.g.write8(r + FR_HITSTOP, c.r_hitstop);
        t.g.write8(r + FR_SPECIAL_MARKER, c.r_request);
        t.g.write8(r + FR_GRABBER, c.r_flag);
        t.g.call_cdecl(gfn::fighter_state_linked_hold, {f});
        const std::string what = c.what;
        EXPECT_EQ(guest_ld8(f + FR_OVER_FIGHTER), 0) << what;
        EXPECT_EQ(guest_ld8(f + FS_LINKED_FLAG), 1) << what;
        EXPECT_EQ(t.fakes.count("fighter_run_substep"), c.health != 0 && c.match_phase == 4 ? 1u : 0u) << what;
        EXPECT_EQ(selector.calls.size(), std::string(c.outcome) == "selector" ? 1u : 0u) << what;
        EXPECT_EQ(slot12.calls.size(), std::string(c.outcome) == "slot12" ? 1u : 0u) << what;
        if (!slot12.calls.empty())
            EXPECT_EQ(slot12.calls[0].args.at(0), f) << what;
        for (const char* n : {"fighter_end_action", "fighter_face_and_neutral", "fighter_enter_reaction"})
            EXPECT_EQ(t.fakes.count(n), std::string(c.outcome) == n ? 1u : 0u) << what << " " << n;
        EXPECT_EQ(t.fakes.count("object_color_effect_update"), c.floor >= 0x100 ? 1u : 0u) << what;
        EXPECT_EQ(guest_ld8(r + FR_GRABBER), c.r_flag_after) << what;
    }
}
