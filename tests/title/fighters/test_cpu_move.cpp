#include <gtest/gtest.h>

#include <vector>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/fighters/cpu/cpu_work.h"
#include "title/game/entries/fighter_library.h"

namespace {

struct MoveFixture : FighterLibFixture {
    guest_addr f = rec(0), o = rec(1), script = 0, cursor = 0;
    std::vector<uint32_t> states;
    std::vector<uint16_t> held;
    MoveFixture()
    {
        fakes.add({TITLE_SERVICE(ai_state_permits_46540, CDECL, 2), TITLE_SERVICE(fighter_set_state_enter, CDECL, 2),
                   TITLE_SERVICE(fighter_guard_test, CDECL, 1), TITLE_SERVICE(ai_threat_bits, CDECL, 1),
                   TITLE_SERVICE(ai_find_threat, CDECL, 1), TITLE_SERVICE(ai_pass_opponent_wait, CDECL, 2),
                   TITLE_SERVICE(ai_pass_opponent_wait_dir, CDECL, 2),
                   TITLE_SERVICE(ai_move_distance_wait_b, CDECL, 2)});
        fakes.script("ai_state_permits_46540", {1});
        fakes.script("fighter_guard_test", {1});
        fakes.script("ai_pass_opponent_wait", {0});
        fakes.script("ai_pass_opponent_wait_dir", {0});
        fakes.script("ai_move_distance_wait_b", {0});
        fakes.on_call("fighter_set_state_enter", [this](const FakeCall& c) {
            states.push_back(c.args[1]);
            held.push_back(guest_ld16(f + FR_INPUT_REL));
        });
        g.writef32(AI_UNIT_X, 1.0f);
        g.writef32(AI_UNIT_Y, 1.0f);
        script = g.alloc(32);
        cursor = ai_cursor(f, AI_CURSOR_MAIN);
        g.write32(cursor + CURSOR_SCRIPT, script);
        g.write8(f + AI_PHASE, 1);
    }
};

} // namespace

TEST(cpu_move, guard_op_by_attack_and_ground)
{
    static const struct {
        const char* what;
        uint8_t opcode, ground, facing, no_guard;
        uint32_t threat, result;
        std::vector<uint32_t> states;
        uint16_t input;
    } cases[] = {
        {"no attack under way", 0x50, 0, 0, 0, 0, 1, {}, 0},
        {"cannot guard now", 0x50, 0, 0, 1, 3, 1, {}, 0},
        {"high attack standing", 0x50, 0, 0, 0, 3, 0, {7, 18}, 0x400},
        {"low attack", 0x50, 0, 1, 0, 5, 0, {5, 18}, 0x1800},
        {"opcode 60 guards low", 60, 0, 0, 0, 1, 0, {5, 18}, 0x1400},
        {"in the air", 60, 2, 0, 0, 5, 0, {19}, 0x400},
    };
    for (const auto& c : cases) {
        MoveFixture x;
        x.fakes.script("ai_threat_bits", {0xFFFF0000u | c.threat});
        x.g.write_bytes(x.script, {c.opcode, 30});
        x.g.write8(x.f + FR_GROUND, c.ground);
        x.g.write8(x.f + FR_FACING, c.facing);
        x.g.write8(x.f + FR_NO_GUARD, c.no_guard);
        EXPECT_EQ(x.g.call_cdecl(gfn::ai_op_guard, {x.f, x.cursor}), c.result) << c.what;
        EXPECT_EQ(x.states, c.states) << c.what;
        EXPECT_EQ(guest_ld16(x.f + AI_INPUT), c.input) << c.what;
        EXPECT_EQ(guest_ld32(x.f + 1120), 30u) << c.what;
        EXPECT_EQ(guest_ld8(x.f + AI_PHASE), c.result ? 1 : 2) << c.what;
        EXPECT_EQ(guest_ld16(x.f + FR_INPUT_REL), 0) << c.what;
    }
}

TEST(cpu_move, guard_wait_each_frame)
{
    static const struct {
        const char* what;
        uint8_t state, counter_hits, release_hits;
        uint32_t frames, threat;
        uint8_t ground;
        uint32_t result;
        uint16_t input;
        uint8_t request;
    } cases[] = {
        {"guard left", 0, 0, 0, 5, 0, 0, 1, 0, 0},
        {"holds back", 18, 0, 0, 5, 0, 0, 0, 0x400, 0},
        {"a low attack adds down", 18, 0, 0, 5, 5, 0, 0, 0x1400, 0},
        {"frames out: nothing held", 18, 0, 0, 1, 5, 0, 0, 0, 0},
        {"frames 0 wrap and hold", 18, 0, 0, 0, 0, 0, 0, 0x400, 0},
        {"counter due: command 125", 18, 1, 0, 5, 0, 0, 0, 0x400, 1},
        {"high attack in a crouch stays low", 18, 0, 0, 5, 3, 1, 0, 0x1400, 0},
    };
    for (const auto& c : cases) {
        MoveFixture x;
        x.fakes.script("ai_threat_bits", {c.threat});
        x.g.write8(x.f + FR_STATE, c.state);
        x.g.write8(x.f + FR_GROUND, c.ground);
        x.g.write8(x.f + 1139, c.counter_hits);
        x.g.write8(x.f + 1211, c.release_hits);
        x.g.write32(x.f + 1120, c.frames);
        x.g.write32(x.f + 1124, 0x400);
        x.g.write8(x.f + AI_PHASE, 2);
        EXPECT_EQ(x.g.call_cdecl(gfn::ai_guard_wait, {x.f, x.cursor}), c.result) << c.what;
        EXPECT_EQ(guest_ld16(x.f + AI_INPUT), c.input) << c.what;
        EXPECT_EQ(guest_ld8(x.f + AI_COMMAND_REQUEST), c.request) << c.what;
        if (c.request)
            EXPECT_EQ(guest_ld8(x.f + AI_COMMAND_ID), 125);
        EXPECT_EQ(guest_ld8(x.f + AI_PHASE), c.result ? 1 : 2) << c.what;
    }
}

TEST(cpu_move, moves_toward_and_past_the_opponent)
{
    enum Op {
        WALK_PAST,
        HOLD_TOWARD,
        BACK_DASH
    };
    static const struct {
        const char* what;
        Op op;
        float own_x, opponent_x;
        uint8_t jump, threat, edge;
        uint32_t result;
        std::vector<uint32_t> states;
        uint16_t input;
        uint32_t side;
    } cases[] = {
        {"walk past: target ahead", WALK_PAST, 100, 50, 0, 0, 0, 0, {1}, 0x800, 0},
        {"walk past: target behind", WALK_PAST, 10, 50, 0, 0, 0, 0, {}, 0, 0},
        {"hold toward: target at own x", HOLD_TOWARD, 30, 50, 0, 0, 0, 0, {}, 0x400, 1},
        {"hold toward: jump adds up", HOLD_TOWARD, 31, 50, 1, 0, 0, 0, {}, 0x2800, 0},
        {"back dash under threat", BACK_DASH, 0, 50, 0, 1, 0, 0, {}, 0, 0},
        {"back dash against the edge", BACK_DASH, 0, 50, 0, 0, 1, 0, {}, 0, 0},
        {"back dash", BACK_DASH, 0, 50, 0, 0, 2, 0, {11}, 0, 0},
    };
    static const GuestEntry ops[] = {gfn::ai_op_walk_past_opponent, gfn::ai_op_hold_toward_opponent,
                                     gfn::ai_op_back_dash};
    for (const auto& c : cases) {
        MoveFixture x;
        x.fakes.script("ai_find_threat", {c.threat});
        // Distance 10 plus the opponent's width 10: the target 20 before it.
        x.g.write_bytes(x.script, {0x40, 0, 10, c.jump});
        x.g.write8(x.o + AI_GAP_REACH_BYTE, 10);
        x.g.writef32(x.o + FR_X, c.opponent_x);
        x.g.writef32(x.f + FR_X, c.own_x);
        x.g.write8(x.f + FR_EDGE_CONTACT, c.edge);
        x.g.write32(x.f + 1132, 7);
        EXPECT_EQ(x.g.call_cdecl(ops[c.op], {x.f, x.cursor}), c.result) << c.what;
        EXPECT_EQ(x.states, c.states) << c.what;
        EXPECT_EQ(guest_ld16(x.f + AI_INPUT), c.input) << c.what;
        if (c.op == HOLD_TOWARD)
            EXPECT_EQ(guest_ld32(x.f + 1132), c.side) << c.what;
        if (c.op != BACK_DASH)
            EXPECT_EQ(guest_ldf32(x.f + 1120), 20.0f) << c.what;
    }
}
