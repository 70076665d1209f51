#include <gtest/gtest.h>

#include <vector>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/cpu/cpu_work.h"
#include "title/game/entries/fighter_library.h"

namespace {

struct ActFixture : FighterLibFixture {
    guest_addr f = rec(0), o = rec(1), script = 0, cursor = 0;
    std::vector<uint32_t> states;
    std::vector<uint16_t> held;
    ActFixture()
    {
        fakes.add({TITLE_SERVICE(rng_next, CDECL, 0), TITLE_SERVICE(ai_state_permits_46540, CDECL, 2),
                   TITLE_SERVICE(ai_action_gate, CDECL, 2), TITLE_SERVICE(fighter_set_state_enter, CDECL, 2)});
        fakes.script("ai_state_permits_46540", {1});
        fakes.script("ai_action_gate", {1});
        fakes.on_call("fighter_set_state_enter", [this](const FakeCall& c) {
            states.push_back(c.args[1]);
            held.push_back(guest_ld16(f + FR_INPUT_REL));
        });
        g.writef32(AI_UNIT_X, 1.0f);
        script = g.alloc(32);
        cursor = ai_cursor(f, AI_CURSOR_MAIN);
        g.write32(cursor + CURSOR_SCRIPT, script);
        g.write8(f + AI_PHASE, 1);
    }
};

} // namespace

TEST(cpu_actions, dispatchers_by_opcode)
{
    for (uint8_t op : {5, 127, 128, 255}) {
        ActFixture x;
        FakeFunction& start = x.code_fake(2);
        FakeFunction& cont = x.code_fake(2);
        start.eax = 7;
        cont.eax = 9;
        x.g.write32(0x2EA7A0 + 4 * op, start.addr);
        x.g.write32(0x2EA9A0 + 4 * op, cont.addr);
        x.g.write8(x.script + 3, op);
        x.g.write16(x.cursor + CURSOR_OFFSET, 3);
        x.g.write8(x.f + AI_OPCODE, op);
        const bool in_table = op < 128;
        EXPECT_EQ(x.g.call_cdecl(gfn::ai_op_dispatch, {x.f, x.cursor}), in_table ? 7u : 0u) << (int)op;
        EXPECT_EQ(x.g.call_cdecl(gfn::ai_continue_op, {x.f, x.cursor}), in_table ? 9u : 0u) << (int)op;
        EXPECT_EQ(start.calls.size(), in_table ? 1u : 0u);
        if (in_table)
            EXPECT_EQ(start.calls[0].args, (std::vector<uint32_t>{x.f, x.cursor}));
        EXPECT_EQ(guest_ld16(x.cursor + CURSOR_OFFSET), 3u) << "the dispatcher does not move the cursor";
    }
}

TEST(cpu_actions, jumps_by_operand_and_facing)
{
    static const struct {
        GuestEntry op;
        uint8_t operand, facing;
        uint16_t held, input;
        uint32_t state;
    } cases[] = {
        {gfn::ai_op_jump, 0, 1, 0x2800, 0x2400, 2},    {gfn::ai_op_jump, 1, 0, 0x2400, 0x2400, 2},
        {gfn::ai_op_jump, 255, 1, 0x2000, 0x2000, 2},  {gfn::ai_op_jump, 7, 1, 0x2000, 0x2000, 2},
        {gfn::ai_op_jump13, 0, 0, 0x2800, 0x2800, 13}, {gfn::ai_op_jump13_free, 1, 1, 0x2400, 0x2800, 13},
    };
    for (const auto& c : cases) {
        ActFixture x;
        x.g.write_bytes(x.script, {0x50, c.operand});
        x.g.write8(x.f + FR_FACING, c.facing);
        EXPECT_EQ(x.g.call_cdecl(c.op, {x.f, x.cursor}), 0u);
        EXPECT_EQ(x.states, std::vector<uint32_t>{c.state}) << (int)c.operand;
        EXPECT_EQ(x.held, std::vector<uint16_t>{c.held}) << (int)c.operand;
        EXPECT_EQ(guest_ld16(x.f + AI_INPUT), c.input) << (int)c.operand;
        EXPECT_EQ(guest_ld8(x.f + FR_TRAVEL), c.operand);
        EXPECT_EQ(guest_ld16(x.f + FR_INPUT_REL), 0);
    }
}

TEST(cpu_actions, subscript_calls_retries_and_waits)
{
    static const struct {
        int16_t level;
        uint8_t chosen;
    } levels[] = {{15, 0x21}, {31, 0x23}, {5, 0x20}, {10, 0x21}};
    for (const auto& c : levels) {
        ActFixture x;
        x.g.write_bytes(x.script, {0x60, 0x20, 10, 0x21, 20, 0x22, 30, 0x23});
        x.g.write16(AI_COMPUTER_LEVEL, (uint16_t)c.level);
        EXPECT_EQ(x.g.call_cdecl(gfn::ai_op_call_subscript_by_level, {x.f, x.cursor}), 1u);
        EXPECT_EQ(guest_ld8(x.f + AI_SUBSCRIPT_NUMBER), c.chosen) << c.level;
        EXPECT_EQ(guest_ld8(x.f + AI_SUBSCRIPT_ACTIVE), 1);
        EXPECT_EQ(guest_ld8(x.f + AI_PHASE), 0);
        EXPECT_EQ(guest_ld16(x.cursor + CURSOR_OFFSET), 8u);
    }
    for (uint8_t operand : {0, 4}) {
        ActFixture x;
        x.fakes.script("rng_next", {0x16});
        x.g.write_bytes(0x2EA780, {9, 8, 0xFE, 6});
        x.g.write_bytes(x.script, {0x61, operand});
        EXPECT_EQ(x.g.call_cdecl(gfn::ai_op_set_retries, {x.f, x.cursor}), 1u);
        EXPECT_EQ(guest_ld8(x.f + AI_RETRIES), operand ? operand : 0xFE);
        EXPECT_EQ(x.fakes.count("rng_next"), operand ? 0u : 1u);
    }
    static const struct {
        uint8_t frames, hit_stop;
        uint32_t result, left;
        uint8_t phase;
    } waits[] = {{0, 0, 1, 0, 1}, {2, 0, 0, 1, 2}, {2, 1, 0, 2, 2}};
    for (const auto& c : waits) {
        ActFixture x;
        x.g.write_bytes(x.script, {0x62, c.frames});
        x.g.write8(x.f + FR_HITSTOP, c.hit_stop);
        EXPECT_EQ(x.g.call_cdecl(gfn::ai_op_wait_frames, {x.f, x.cursor}), c.result) << (int)c.frames;
        EXPECT_EQ(guest_ld32(x.f + 1120), c.left);
        EXPECT_EQ(guest_ld8(x.f + AI_PHASE), c.phase);
    }
}

TEST(cpu_actions, movement_continuations)
{
    enum Which {
        DISTANCE,
        PASS
    };
    static const struct {
        const char* what;
        Which which;
        uint8_t facing, edge, limit;
        float x, last_x, distance, opponent_x;
        uint32_t result;
        float left;
    } cases[] = {
        {"right edge ahead at facing 1", DISTANCE, 1, 1, 0, -5, 0, 10, 0, 1, 10},
        {"right edge behind at facing 0", DISTANCE, 0, 1, 0, -5, 0, 10, 0, 0, 5},
        {"moving back also counts", DISTANCE, 0, 0, 0, 5, 0, 10, 0, 0, 5},
        {"distance used up", DISTANCE, 0, 0, 0, -10, 0, 10, 0, 1, 0},
        {"last frame of the limit", PASS, 0, 0, 1, 100, 0, 10, 0, 1, 10},
        {"still to pass", PASS, 0, 0, 9, 100, 0, 10, 50, 0, 10},
        {"passed", PASS, 0, 0, 9, 30, 0, 10, 50, 1, 10},
    };
    for (const auto& c : cases) {
        ActFixture x;
        x.g.write8(x.f + FR_STATE, 1);
        x.g.write32(x.f + 1128, 1);
        x.g.write32(x.f + 1132, 0x800);
        x.g.write8(x.f + FR_FACING, c.facing);
        x.g.write8(x.f + FR_EDGE_CONTACT, c.edge);
        x.g.write8(x.f + 1206, c.limit);
        x.g.writef32(x.f + FR_X, c.x);
        x.g.writef32(x.f + 1124, c.last_x);
        x.g.writef32(x.f + 1120, c.distance);
        x.g.writef32(x.o + FR_X, c.opponent_x);
        x.g.write8(x.f + AI_PHASE, 2);
        x.g.write16(x.f + AI_INPUT, 0x1234);
        const GuestEntry routine = c.which == DISTANCE ? gfn::ai_move_distance_wait : gfn::ai_pass_opponent_wait;
        EXPECT_EQ(x.g.call_cdecl(routine, {x.f, x.cursor}), c.result) << c.what;
        EXPECT_EQ(guest_ldf32(x.f + 1120), c.left) << c.what;
        EXPECT_EQ(guest_ld16(x.f + AI_INPUT), c.result ? 0 : 0x800) << c.what;
        EXPECT_EQ(guest_ld8(x.f + AI_PHASE), c.result ? 1 : 2) << c.what;
    }
}

TEST(cpu_actions, walk_to_opponent_one_way)
{
    static const struct {
        uint8_t opcode, facing;
        float x;
        uint32_t result;
        std::vector<uint32_t> states;
        uint16_t input;
    } cases[] = {
        {38, 1, 100, 0, {}, 0}, // the target lies toward smaller x: not at facing 1
        {38, 0, 100, 0, {1}, 0x800},
        {38, 0, 0, 0, {}, 0}, // toward larger x: not at facing 0
        {37, 0, 0, 0, {1}, 0x400},
    };
    for (const auto& c : cases) {
        ActFixture x;
        x.fakes.add(TITLE_SERVICE(ai_pass_opponent_wait_walk, CDECL, 2));
        x.g.write8(x.f + AI_OPCODE, c.opcode);
        x.g.write8(x.f + FR_FACING, c.facing);
        x.g.writef32(x.f + FR_X, c.x);
        x.g.writef32(x.o + FR_X, 50);
        x.g.writef32(x.f + 1120, 5);
        uint32_t r = 9;
        x.g.run_host([&] {
            const uint32_t esi = guest_cpu()->esi;
            guest_cpu()->esi = x.f;
            r = guest_call_cdecl(gfn::ai_start_walk_to_opponent, {x.cursor});
            guest_cpu()->esi = esi;
        });
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(x.states, c.states) << (int)c.opcode << " " << (int)c.facing;
        EXPECT_EQ(guest_ld16(x.f + AI_INPUT), c.input) << (int)c.opcode << " " << (int)c.facing;
        EXPECT_EQ(x.fakes.count("ai_pass_opponent_wait_walk"), c.states.size());
    }
}
