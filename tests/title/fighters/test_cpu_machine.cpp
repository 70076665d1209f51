#include <gtest/gtest.h>

#include <vector>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/cpu/cpu_work.h"

namespace {

struct CpuFixture : FighterLibFixture {
    CpuFixture()
    {
        fakes.add(TITLE_SERVICE(rng_next, CDECL, 0));
        f = rec(0);
        script = g.alloc(0x20);
        cursor = ai_cursor(f, AI_CURSOR_MAIN);
        g.write32(cursor + CURSOR_SCRIPT, script);
    }
    guest_addr f = 0, script = 0, cursor = 0;
};

} // namespace

TEST(cpu_machine, step_loop_runs_until_a_step_is_done_or_the_pass_limit)
{
    static const struct {
        uint32_t step_result;
        uint8_t hit_phase;
        size_t calls;
        uint32_t result;
    } cases[] = {
        {1, 0, 31, 0}, // always go on: 31 steps, then the limit
        {2, 0, 1, 1},  // re-think
        {0, 0, 1, 0},
        {1, 3, 0, 0}, // hit phase: no step
    };
    for (const auto& c : cases) {
        CpuFixture x;
        FakeFunction& routine = x.code_fake(1);
        routine.eax = c.step_result;
        x.g.write32(AI_BEHAVIOUR_TABLE + 4 * 6, routine.addr);
        x.g.write8(x.f + AI_BEHAVIOUR, 6);
        x.g.write8(x.f + FR_MOVE_PHASE, c.hit_phase);
        EXPECT_EQ(x.g.call_cdecl(gfn::ai_step_loop, {x.f}), c.result) << c.step_result;
        EXPECT_EQ(routine.calls.size(), c.calls) << c.step_result;
        if (c.calls == 31)
            EXPECT_EQ(x.g.call_cdecl(gfn::ai_step_loop, {x.f}), 0u) << "the count lasts the frame";
        EXPECT_EQ(routine.calls.size(), c.calls);
    }
}

TEST(cpu_machine, operand_fetch_by_kind)
{
    static const struct {
        uint32_t kind;
        uint16_t offset;
        uint32_t operand;
        float operand_f;
        uint16_t offset_after;
        uint8_t opcode, count;
    } cases[] = {
        {0, 0, 0x99, 0, 1, 0xFF, 5},        {1, 0, 255, 0, 1, 0x40, 4},    {2, 0, 65534, 0, 2, 0x40, 4},
        {3, 0, 0, -6.0f, 2, 0x40, 4},       {4, 0, 0, -10.0f, 2, 0x40, 4}, {5, 0, 0x99, 0, 0, 0x40, 4},
        {2, 0xFFFF, 0xFF00, 0, 1, 0x40, 4}, // the 16-bit offset wraps
    };
    for (const auto& c : cases) {
        CpuFixture x;
        x.g.writef32(AI_UNIT_X, 3.0f);
        x.g.writef32(AI_UNIT_Y, 5.0f);
        const guest_addr script = 0x700000;
        x.g.write_bytes(script, {0xFF, 0xFE});
        x.g.write8(script + 0xFFFF, 0xFF);
        x.g.write32(x.cursor + CURSOR_SCRIPT, script);
        x.g.write16(x.cursor + CURSOR_OFFSET, c.offset);
        x.g.write8(x.cursor + CURSOR_COUNT, 4);
        x.g.write8(x.f + AI_OPCODE, 0x40);
        x.g.write32(x.f + AI_OPERAND, 0x99);
        x.g.call_cdecl(gfn::ai_fetch_operand, {x.f, x.cursor, c.kind});
        if (c.kind == 3 || c.kind == 4)
            EXPECT_EQ(guest_ldf32(x.f + AI_OPERAND), c.operand_f) << c.kind;
        else
            EXPECT_EQ(guest_ld32(x.f + AI_OPERAND), c.operand) << c.kind;
        EXPECT_EQ(guest_ld16(x.cursor + CURSOR_OFFSET), c.offset_after) << c.kind;
        EXPECT_EQ(guest_ld8(x.f + AI_OPCODE), c.opcode) << c.kind;
        EXPECT_EQ(guest_ld8(x.cursor + CURSOR_COUNT), c.count) << c.kind;
        if (c.kind == 0)
            EXPECT_EQ(guest_ld8(x.f + AI_PREV_OPCODE), 0x40);
    }
}

TEST(cpu_machine, frame_gates_and_hold_down)
{
    enum : uint8_t {
        NONE,
        OFF_FIELD,
        SIDE_HELD,
        HIT_STOP,
        FIGHT_OVER,
        NO_DECISIONS,
        SUSPENDED
    };
    static const struct {
        uint8_t gate;
        uint8_t hold, hold_prev, state;
        bool decides, restarts;
        uint16_t input;
        uint8_t hold_after;
    } cases[] = {
        {OFF_FIELD, 0, 0, 0, false, false, 0, 0},
        {SIDE_HELD, 0, 0, 0, false, false, 0, 0},
        {HIT_STOP, 0, 0, 0, false, false, 0, 0},
        {FIGHT_OVER, 0, 0, 0, false, true, 0, 0},
        {NO_DECISIONS, 0, 0, 0, false, false, 0, 0},
        {SUSPENDED, 0, 0, 0, false, false, 0, 0},
        {NONE, 1, 0, 0, true, false, INPUT_DOWN, 1}, // a new request
        {NONE, 1, 1, 5, true, false, INPUT_DOWN, 1}, // held while crouching
        {NONE, 1, 1, 20, true, false, INPUT_DOWN, 1},
        {NONE, 1, 1, 0, true, false, 0, 0}, // held in another state: dropped
    };
    for (const auto& c : cases) {
        CpuFixture x;
        x.fakes.add({TITLE_SERVICE(ai_reaction_scan, CDECL, 1), TITLE_SERVICE(ai_step_loop, CDECL, 1),
                     TITLE_SERVICE(ai_restart_neutral, CDECL, 1), TITLE_SERVICE(ai_behaviour_stop, CDECL, 0)});
        const guest_addr f = x.f;
        x.g.write8(MATCH_PHASE_BYTE, c.gate == FIGHT_OVER ? 5 : 4);
        x.g.write8(MATCH_FLAGS_BYTE, c.gate == NO_DECISIONS ? 2 : 0);
        x.g.write8(AI_SIDE_HOLD, c.gate == SIDE_HELD ? 1 : 2);
        x.g.write8(f + FR_TEAM_POSITION, c.gate == OFF_FIELD);
        x.g.write8(f + FR_HITSTOP, c.gate == HIT_STOP);
        x.g.write8(FighterLibFixture::rec(1) + AI_OPPONENT_SUSPENDS, c.gate == SUSPENDED);
        x.g.write16(f + AI_INPUT, 0x00F0);
        x.g.write8(f + AI_COUNTDOWN, 3);
        x.g.write8(f + AI_COMMAND_REQUEST, 1);
        x.g.write8(f + AI_HOLD_DOWN, c.hold);
        x.g.write8(f + AI_HOLD_DOWN_PREV, c.hold_prev);
        x.g.write8(f + FR_STATE, c.state);
        x.g.write8(f + FR_MOVE_PHASE, 1);
        x.g.write8(f + AI_HIT_PHASE_PREV, 9);
        x.g.call_cdecl(gfn::ai_frame, {f});
        EXPECT_EQ(guest_ld8(f + AI_COUNTDOWN), 2) << (int)c.gate;
        EXPECT_EQ(guest_ld8(f + AI_COMMAND_REQUEST), 0);
        EXPECT_EQ(x.fakes.count("ai_step_loop"), c.decides ? 1u : 0u) << (int)c.gate;
        EXPECT_EQ(x.fakes.count("ai_restart_neutral"), c.restarts ? 1u : 0u) << (int)c.gate;
        EXPECT_EQ(guest_ld16(f + AI_INPUT), c.input) << (int)c.gate << " " << (int)c.state;
        EXPECT_EQ(guest_ld8(f + AI_HOLD_DOWN), c.hold_after);
        EXPECT_EQ(guest_ld8(f + AI_HOLD_DOWN_PREV), c.decides ? c.hold_after : c.hold_prev);
        EXPECT_EQ(guest_ld8(f + AI_HIT_PHASE_PREV), c.decides ? 1 : 9);
    }
}

TEST(cpu_machine, frame_thinks_again_and_stops_the_behaviour_on_a_hit)
{
    CpuFixture x;
    x.fakes.add({TITLE_SERVICE(ai_reaction_scan, CDECL, 1), TITLE_SERVICE(ai_step_loop, CDECL, 1),
                 TITLE_SERVICE(ai_note_contact, CDECL, 1), TITLE_SERVICE(ai_behaviour_stop, CDECL, 0)});
    x.fakes.script("ai_step_loop", {1, 1, 0});
    x.fakes.script("ai_reaction_scan", {0, 2, 1});
    x.g.write8(MATCH_PHASE_BYTE, 4);
    std::vector<uint32_t> esi_seen;
    x.fakes.on_call("ai_behaviour_stop", [&](const FakeCall&) { esi_seen.push_back(guest_cpu()->esi); });
    x.g.call_cdecl(gfn::ai_frame, {x.f});
    EXPECT_EQ(trace_of(x.fakes.order(), {"ai_reaction_scan", "ai_behaviour_stop", "ai_note_contact", "ai_step_loop"}),
              (std::vector<std::string>{"ai_reaction_scan", "ai_note_contact", "ai_step_loop", "ai_reaction_scan",
                                        "ai_behaviour_stop", "ai_note_contact", "ai_step_loop", "ai_reaction_scan",
                                        "ai_note_contact", "ai_step_loop"}));
    EXPECT_EQ(esi_seen, std::vector<uint32_t>{x.f});
}

TEST(cpu_machine, nearest_opponent_scan)
{
    static const struct {
        const char* what;
        float x1, x3, x5;
        uint8_t in_play1, in_play3, in_play5;
        int chosen; // record whose y and reach byte are taken
        float distance;
    } cases[] = {
        {"tie goes to the later member", 10, 10, 30, 1, 1, 1, 3, 10},
        {"opponent nearest", 10, 20, 30, 1, 1, 1, 1, 10},
        {"a record not in use is passed over", 10, 20, 5, 1, 1, 0, 1, 10},
        {"none in use: the opponent", -10, 1, 1, 0, 0, 0, 1, 10},
        {"a nearer member", 50, 20, -30, 1, 1, 1, 3, 20},
    };
    for (const auto& c : cases) {
        CpuFixture x;
        x.g.writef32(AI_UNIT_X, 2.0f);
        const float xs[6] = {0, c.x1, 0, c.x3, 0, c.x5};
        const uint8_t in_play[6] = {1, c.in_play1, 1, c.in_play3, 0, c.in_play5};
        for (uint32_t k = 0; k < 6; k++) {
            const guest_addr r = FighterLibFixture::rec(k);
            x.g.writef32(r + FR_X, xs[k]);
            x.g.writef32(r + FR_Y, 100.0f + 10 * k);
            x.g.write8(r + FR_IN_PLAY, in_play[k]);
            x.g.write8(r + AI_GAP_REACH_BYTE, (uint8_t)k);
        }
        x.g.call_cdecl(gfn::ai_scan_fighters, {x.f});
        EXPECT_EQ(guest_ldf32(x.f + AI_DISTANCE), c.distance) << c.what;
        EXPECT_EQ(guest_ldf32(x.f + AI_HEIGHT), 10.0f * c.chosen) << c.what;
        EXPECT_EQ(guest_ldf32(x.f + AI_GAP), c.distance - 2.0f * c.chosen) << c.what;
    }
}

TEST(cpu_machine, failing_condition_retries_then_skips)
{
    // Condition op 0x20 (3 bytes) at offset 0, then a plain op and the else.
    for (uint8_t hit_stop : {0, 1}) {
        CpuFixture x;
        guest_fill(AI_OP_LENGTHS, 1, 256);
        x.g.write8(AI_OP_LENGTHS + 0x20, 3);
        guest_fill(AI_SKIP_CASES, 2, 71);
        x.g.write8(AI_SKIP_CASES + 0x11 - 3, 0);
        x.g.write_bytes(x.script, {0x20, 0, 0, 0x10, 0x11, 0x10});
        x.g.write8(x.f + AI_RETRIES, 3);
        x.g.write8(x.f + FR_HITSTOP, hit_stop);
        x.g.write8(x.f + AI_OPCODE, 0x20);
        std::vector<uint32_t> results, retries;
        for (int frame = 0; frame < 4; frame++) {
            x.g.write16(x.cursor + CURSOR_OFFSET, 3); // the op's operands read
            GuestCpuState* c = guest_cpu();
            c->eax = x.f;
            c->ecx = 0;
            c->edx = x.cursor;
            results.push_back(x.g.call_cdecl(gfn::ai_condition_result));
            retries.push_back(guest_ld8(x.f + AI_RETRIES));
        }
        if (hit_stop) {
            EXPECT_EQ(results, (std::vector<uint32_t>{0, 0, 0, 0}));
            EXPECT_EQ(retries, (std::vector<uint32_t>{3, 3, 3, 3}));
            EXPECT_EQ(guest_ld16(x.cursor + CURSOR_OFFSET), 0u);
        } else {
            EXPECT_EQ(results, (std::vector<uint32_t>{0, 0, 0, 1}));
            EXPECT_EQ(retries, (std::vector<uint32_t>{2, 1, 0, 0}));
            EXPECT_EQ(guest_ld16(x.cursor + CURSOR_OFFSET), 5u) << "behind the else";
        }
        EXPECT_EQ(guest_ld8(x.f + AI_PHASE), 1);
    }
}

TEST(cpu_machine, block_scans)
{
    enum : uint8_t {
        PLAIN = 0x10,
        ELSE = 0x11,
        END = 0x12,
        END_BEHAVIOUR = 0x13,
        NEST = 0x60,
        LONG = 0x50, // outside the case range, two bytes
        EMPTY = 0x14 // length 0
    };
    static const struct {
        const char* what;
        bool to_end;
        std::vector<uint8_t> script;
        uint32_t result;
        uint16_t offset;
        uint8_t passed;
        size_t end_behaviour_calls;
    } cases[] = {
        {"else of its own level", false, {PLAIN, NEST, PLAIN, ELSE, END, ELSE, PLAIN, END}, 1, 6, 6, 0},
        {"end of its own level", false, {LONG, 0x11, NEST, END, END, PLAIN}, 1, 5, 4, 0},
        {"to the end ignores nesting", true, {PLAIN, NEST, ELSE, END, PLAIN, END}, 1, 4, 4, 0},
        {"end of script runs its op", false, {PLAIN, END_BEHAVIOUR, END}, 2, 0, 2, 1},
        {"end of script from the skip to the end", true, {PLAIN, END_BEHAVIOUR, END}, 2, 0, 2, 1},
        {"an op of length 0 ends the scan", false, {PLAIN, EMPTY, END}, 0, 0, 2, 0},
        {"no end at all ends the scan", true, {}, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        CpuFixture x;
        const guest_addr script = 0x700000;
        guest_fill(script, PLAIN, 0x10000);
        x.g.write_bytes(script, c.script.data(), c.script.size());
        x.g.write32(x.cursor + CURSOR_SCRIPT, script);
        guest_fill(AI_OP_LENGTHS, 1, 256);
        x.g.write8(AI_OP_LENGTHS + LONG, 2);
        x.g.write8(AI_OP_LENGTHS + EMPTY, 0);
        guest_fill(AI_SKIP_CASES, 2, 71);
        guest_fill(AI_SKIP_END_CASES, 1, 71);
        x.g.write8(AI_SKIP_CASES + ELSE - 3, 0);
        x.g.write8(AI_SKIP_CASES + END - 3, 1);
        x.g.write8(AI_SKIP_CASES + END_BEHAVIOUR - 3, 4);
        x.g.write8(AI_SKIP_END_CASES + END - 3, 0);
        x.g.write8(AI_SKIP_END_CASES + END_BEHAVIOUR - 3, 3);
        x.g.write8(AI_SKIP_END_CASES + ELSE - 3, 0xFF); // past the table: nothing
        FakeFunction& end_behaviour = x.g.fake(gfn::ai_op_end_behaviour, GUEST_CONV_CDECL, 2, 2);
        x.g.write8(x.f + AI_RETRIES, 2);
        StderrCapture err;
        const uint32_t r = x.g.call_cdecl(c.to_end ? gfn::ai_skip_to_end : gfn::ai_skip_block, {x.f, x.cursor});
        EXPECT_EQ(r, c.result) << c.what;
        EXPECT_EQ(guest_ld16(x.cursor + CURSOR_OFFSET), c.offset) << c.what;
        if (c.script.size() != 0)
            EXPECT_EQ(guest_ld8(x.cursor + CURSOR_COUNT), c.passed) << c.what;
        EXPECT_EQ(end_behaviour.calls.size(), c.end_behaviour_calls) << c.what;
        EXPECT_EQ(guest_ld8(x.f + AI_RETRIES), c.result == 1 ? 0 : 2) << c.what;
    }
}

TEST(cpu_machine, chance_gates)
{
    static const struct {
        const char* what;
        uint8_t gate;
        uint32_t group;
        uint8_t threshold, draw;
        uint32_t result;
        size_t draws;
    } cases[] = {
        {"own table, below", 0, 0, 10, 9, 1, 1},       {"own table, at", 0, 0, 10, 10, 0, 1},
        {"chance 0 never", 0, 2, 0, 0, 0, 1},          {"chance 32 always", 0, 2, 32, 31, 1, 1},
        {"shared 1 in group 2", 1, 2, 5, 4, 1, 1},     {"shared 2 in group 2", 2, 2, 5, 5, 0, 1},
        {"shared outside group 2", 1, 0, 32, 0, 0, 0}, {"unknown gate", 3, 2, 32, 0, 0, 0},
    };
    for (const auto& c : cases) {
        CpuFixture x;
        const uint32_t n = 6, level = 7;
        x.g.write16(AI_COMPUTER_LEVEL, level);
        x.g.write8(AI_CHANCE_GATES + n, c.gate);
        const guest_addr t = x.g.alloc(0x200);
        x.g.write32(x.f + AI_TABLE_MAIN + 4 * c.group, t);
        const guest_addr bytes = t + 0x100;
        if (c.group == 2)
            x.g.write32(t + 12 * n - 24, 0x100);
        else
            x.g.write32(t, 0x100);
        x.g.write32(AI_SHARED_CHANCES_1 + 4 * n, bytes);
        x.g.write32(AI_SHARED_CHANCES_2 + 4 * n, bytes);
        x.g.write8(bytes + level, c.threshold);
        x.fakes.script("rng_next", {0xE0u | c.draw});
        EXPECT_EQ(x.g.call_cdecl(gfn::ai_random_pick, {x.f, n, c.group}), c.result) << c.what;
        EXPECT_EQ(x.fakes.count("rng_next"), c.draws) << c.what;
    }
}

TEST(cpu_machine, script_set_by_health_and_time)
{
    static const struct {
        int16_t health;
        int8_t seconds;
        uint8_t hold, all_computer;
        uint8_t set;
        uint32_t result;
    } cases[] = {
        {144, 14, 0, 0, 18, 1}, // health wins: 18 against 2
        {0, 15, 0, 0, 3, 1},    // time index 3
        {8, 14, 0, 0, 2, 1},    // equal: 2
        {16, 0, 0, 0, 5, 0},    // unchanged
        {144, 14, 1, 0, 5, 0},  // held
        {144, 14, 0, 1, 5, 0},  // a fight without humans
    };
    for (const auto& c : cases) {
        CpuFixture x;
        for (uint32_t i = 0; i < 32; i++) {
            x.g.write8(AI_SET_BY_HEALTH + i, (uint8_t)i);
            x.g.write8(AI_SET_BY_TIME + i, (uint8_t)(i == 0 ? 5 : i));
        }
        x.g.write8(AI_SET_BY_HEALTH + 2, 5);
        x.g.write8(AI_SET_BY_HEALTH + 1, 2);
        x.g.write8(x.f + AI_SCRIPT_SET, 5);
        x.g.write16(x.f + FR_HEALTH, (uint16_t)c.health);
        x.g.write8(AI_ROUND_SECONDS, (uint8_t)c.seconds);
        x.g.write8(x.f + AI_HOLD, c.hold);
        x.g.write8(x.gs + GS_FLAGS_2E, c.all_computer);
        EXPECT_EQ(x.g.call_cdecl(gfn::ai_update_script_set, {x.f}), c.result) << c.health;
        EXPECT_EQ(guest_ld8(x.f + AI_SCRIPT_SET), c.set) << c.health;
    }
}
