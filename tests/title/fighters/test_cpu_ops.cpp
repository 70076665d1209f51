#include <gtest/gtest.h>

#include <vector>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/cpu/cpu_work.h"
#include "title/game/entries/fighter_library.h"

namespace {

struct OpsFixture : FighterLibFixture {
    guest_addr f = rec(0), script = 0, cursor = 0;
    OpsFixture()
    {
        g.writef32(AI_UNIT_X, 1.0f);
        g.writef32(AI_UNIT_Y, 1.0f);
        script = g.alloc(64);
        cursor = ai_cursor(f, AI_CURSOR_MAIN);
        g.write32(cursor + CURSOR_SCRIPT, script);
    }
};

} // namespace

TEST(cpu_ops, reaction_scan_walks_the_list)
{
    static const struct {
        const char* what;
        uint8_t flags, hit_phase, hold, behaviour;
        uint32_t permits;
        std::vector<uint32_t> results; // of the three listed routines
        uint32_t result;
        size_t run;
    } cases[] = {
        {"special match", 4, 3, 0, 0, 1, {1, 1, 1}, 0, 0},
        {"hit phase 2, held", 0, 2, 1, 0, 1, {1, 1, 1}, 2, 0},
        {"answering an attack", 0, 1, 0, 13, 1, {1, 1, 1}, 0, 0},
        {"state forbids", 0, 0, 0, 0, 0, {1, 1, 1}, 0, 0},
        {"all go on", 0, 0, 0, 0, 1, {1, 1, 1}, 0, 3},
        {"second stops", 0, 0, 0, 0, 1, {1, 0, 1}, 0, 2},
        {"second passes its result", 0, 0, 0, 0, 1, {1, 7, 1}, 7, 2},
        {"the last one's result is dropped", 0, 0, 0, 0, 1, {1, 1, 5}, 0, 3},
    };
    for (const auto& c : cases) {
        OpsFixture x;
        x.fakes.add(TITLE_SERVICE(ai_state_permits, CDECL, 2));
        x.fakes.script("ai_state_permits", {c.permits});
        std::vector<FakeFunction*> routines;
        for (uint32_t i = 0; i < 3; i++) {
            FakeFunction& r = x.code_fake(2);
            r.eax = c.results[i];
            routines.push_back(&r);
            x.g.write32(0x2EAFC8 + 4 * (5 + i), r.addr);
            x.g.write8(0x2EABA0 + i, (uint8_t)(5 + i));
        }
        x.g.write8(0x2EABA0 + 3, 255);
        x.g.write8(MATCH_FLAGS_BYTE, c.flags);
        x.g.write8(x.f + FR_MOVE_PHASE, c.hit_phase);
        x.g.write8(x.f + AI_HOLD, c.hold);
        x.g.write8(x.f + AI_BEHAVIOUR, c.behaviour);
        x.g.write8(x.f + AI_LEVEL, 2);
        EXPECT_EQ(x.g.call_cdecl(gfn::ai_reaction_scan, {x.f}), c.result) << c.what;
        size_t run = 0;
        for (FakeFunction* r : routines)
            run += r->calls.size();
        EXPECT_EQ(run, c.run) << c.what;
        if (run)
            EXPECT_EQ(routines[0]->calls[0].args, (std::vector<uint32_t>{x.f, 2}));
    }
}

TEST(cpu_ops, guard_decision)
{
    static const struct {
        const char* what;
        uint8_t level, countdown_field, countdown, ground;
        uint32_t can_guard, chance;
        uint32_t result;
        int chance_number; // -1: no draw
    } cases[] = {
        {"level 4", 4, 0, 0, 0, 1, 1, 0, -1},
        {"cannot guard", 3, 0, 0, 0, 0, 1, 0, -1},
        {"+1209 running: never", 0, 5, 1, 0, 1, 1, 0, -1},
        {"+1208 running: no draw", 0, 5, 0, 0, 1, 0, 1, -1},
        {"chance lost", 0, 0, 0, 0, 1, 0, 0, 3},
        {"chance won in the air", 0, 0, 0, 2, 1, 1, 1, 4},
    };
    for (const auto& c : cases) {
        OpsFixture x;
        x.fakes.add({TITLE_SERVICE(ai_state_permits, CDECL, 2), TITLE_SERVICE(fighter_guard_test, CDECL, 1),
                     TITLE_SERVICE(ai_random_pick, CDECL, 3)});
        x.fakes.script("ai_state_permits", {1});
        x.fakes.script("fighter_guard_test", {c.can_guard});
        x.fakes.script("ai_random_pick", {c.chance});
        x.g.write8(x.f + AI_LEVEL, c.level);
        x.g.write8(x.f + AI_COUNTDOWN_FIELD, c.countdown_field);
        x.g.write8(x.f + AI_COUNTDOWN, c.countdown);
        x.g.write8(x.f + FR_GROUND, c.ground);
        x.g.write8(x.f + AI_PHASE, 2);
        EXPECT_EQ(x.g.call_cdecl(gfn::ai_guard_decide, {x.f}), c.result) << c.what;
        EXPECT_EQ(x.fakes.count("ai_random_pick"), c.chance_number < 0 ? 0u : 1u) << c.what;
        if (c.chance_number >= 0)
            EXPECT_EQ(x.fakes["ai_random_pick"].call(0).args[1], (uint32_t)c.chance_number);
        EXPECT_EQ(guest_ld8(x.f + AI_BEHAVIOUR), c.result ? 3 : 0) << c.what;
        EXPECT_EQ(guest_ld8(x.f + AI_PHASE), c.result ? 0 : 2) << c.what;
    }
}

TEST(cpu_ops, subscript_by_gap_and_waits)
{
    static const struct {
        float gap;
        uint8_t chosen;
    } gaps[] = {{50.0f, 2}, {60.0f, 3}, {100.0f, 3}, {10.0f, 1}};
    for (const auto& c : gaps) {
        OpsFixture x;
        x.g.write_bytes(x.script, {0x70, 1, 0, 40, 2, 0, 60, 3, 0, 80, 0xEE, 0x71});
        x.g.writef32(x.f + AI_GAP, c.gap);
        x.g.write8(x.f + AI_PHASE, 1);
        EXPECT_EQ(x.g.call_cdecl(gfn::ai_op_call_subscript_by_gap, {x.f, x.cursor}), 1u);
        EXPECT_EQ(guest_ld8(x.f + AI_SUBSCRIPT_NUMBER), c.chosen) << c.gap;
        EXPECT_EQ(guest_ld16(x.cursor + CURSOR_OFFSET), 11u) << c.gap;
        EXPECT_EQ(guest_ld8(x.f + AI_SUBSCRIPT_ACTIVE), 1);
        EXPECT_EQ(guest_ld8(x.f + AI_PHASE), 0);
    }
    static const struct {
        uint8_t frames, hit_stop;
        uint32_t result, left;
        uint8_t phase;
    } waits[] = {{0, 0, 1, 0, 1}, {3, 0, 0, 2, 2}, {3, 1, 0, 3, 2}};
    for (const auto& c : waits) {
        OpsFixture x;
        x.fakes.add(TITLE_SERVICE(ai_action_gate, CDECL, 2));
        x.fakes.script("ai_action_gate", {1});
        x.g.write_bytes(x.script, {0x72, c.frames});
        x.g.write8(x.f + AI_PHASE, 1);
        x.g.write8(x.f + FR_HITSTOP, c.hit_stop);
        EXPECT_EQ(x.g.call_cdecl(gfn::ai_op_wait_frames_b, {x.f, x.cursor}), c.result) << (int)c.frames;
        EXPECT_EQ(guest_ld32(x.f + 1120), c.left) << (int)c.frames;
        EXPECT_EQ(guest_ld8(x.f + AI_PHASE), c.phase) << (int)c.frames;
    }
}

TEST(cpu_ops, behaviour_ends_and_changes)
{
    static const struct {
        const char* what;
        GuestEntry op;
        uint32_t chance;
        uint32_t result;
        uint8_t behaviour, phase, level, attack_entry;
    } cases[] = {
        {"end", gfn::ai_op_end_behaviour, 1, 2, 0, 1, 0, 255},
        {"chance lost", gfn::ai_op_chance_behaviour_1, 0, 2, 0, 1, 0, 255},
        {"chance won", gfn::ai_op_chance_behaviour_1_b, 1, 1, 1, 0, 1, 4},
        {"enter 1", gfn::ai_op_enter_behaviour_1, 0, 1, 1, 0, 1, 4},
    };
    for (const auto& c : cases) {
        OpsFixture x;
        x.fakes.add(TITLE_SERVICE(ai_random_pick, CDECL, 3));
        x.fakes.script("ai_random_pick", {c.chance});
        x.g.write8(x.f + AI_BEHAVIOUR, 9);
        x.g.write8(x.f + AI_PHASE, 2);
        x.g.write8(x.f + AI_LEVEL, 3);
        x.g.write8(x.f + AI_ATTACK_ENTRY, 4);
        x.g.write8(x.f + AI_RETRIES, 6);
        EXPECT_EQ(x.g.call_cdecl(c.op, {x.f, x.cursor}), c.result) << c.what;
        EXPECT_EQ(guest_ld8(x.f + AI_BEHAVIOUR), c.behaviour) << c.what;
        EXPECT_EQ(guest_ld8(x.f + AI_PHASE), c.phase) << c.what;
        EXPECT_EQ(guest_ld8(x.f + AI_LEVEL), c.level) << c.what;
        EXPECT_EQ(guest_ld8(x.f + AI_ATTACK_ENTRY), c.attack_entry) << c.what;
        EXPECT_EQ(guest_ld8(x.f + AI_RETRIES), 0) << c.what;
        EXPECT_EQ(guest_ld16(x.cursor + CURSOR_OFFSET), 1u) << c.what;
    }
    OpsFixture x;
    x.g.write8(x.f + AI_PHASE, 2);
    x.g.write8(x.f + AI_ATTACK_ENTRY, 4);
    x.g.run_host([&] {
        const uint32_t esi = guest_cpu()->esi;
        guest_cpu()->esi = x.f;
        guest_call_cdecl(gfn::ai_behaviour_stop, {});
        guest_cpu()->esi = esi;
    });
    EXPECT_EQ(guest_ld8(x.f + AI_PHASE), 2) << "the stop in behaviour 0 changes nothing";
    EXPECT_EQ(guest_ld8(x.f + AI_ATTACK_ENTRY), 4);
}

TEST(cpu_ops, command_request_and_direction)
{
    static const struct {
        uint8_t character, facing, direction;
        uint16_t relative, turned;
        guest_addr callback;
    } cases[] = {
        {3, 1, 0x08, 0x0800, 0x0400, 0x1A680},
        {3, 0, 0x08, 0x0800, 0x0800, 0x1A680},
        {3, 1, 0x01, 0x0100, 0x0100, 0x1A680},
        {48, 1, 0x14, 0x1400, 0x1800, 0x12345},
    };
    for (const auto& c : cases) {
        OpsFixture x;
        x.fakes.add({TITLE_SERVICE(ai_action_gate, CDECL, 2), TITLE_SERVICE(ai_wait_gate, CDECL, 2)});
        x.fakes.script("ai_action_gate", {1});
        x.fakes.script("ai_wait_gate", {1});
        x.g.write_bytes(x.script, {0x73, 21, 2, 6, 5, c.direction});
        x.g.write32(0x2EA788 + 4 * 2, 0x12345);
        x.g.write8(x.f + FR_CHARACTER, c.character);
        x.g.write8(x.f + FR_FACING, c.facing);
        x.g.write8(x.f + AI_PHASE, 1);
        EXPECT_EQ(x.g.call_cdecl(gfn::ai_op_issue_command, {x.f, x.cursor}), 0u);
        EXPECT_EQ(guest_ld8(x.f + AI_COMMAND_REQUEST), 1);
        EXPECT_EQ(guest_ld8(x.f + AI_COMMAND_ID), 21);
        EXPECT_EQ(guest_ld8(x.f + 1215), 6);
        EXPECT_EQ(guest_ld8(x.f + 1214), 5);
        EXPECT_EQ(guest_ld16(x.f + 1216), c.relative);
        EXPECT_EQ(guest_ld16(x.f + AI_INPUT), c.turned) << (int)c.direction;
        EXPECT_EQ(guest_ld32(x.f + 1124), c.turned);
        EXPECT_EQ(guest_ld32(x.f + 1196), c.callback);
        EXPECT_EQ(guest_ld8(x.f + AI_PHASE), 2);
        EXPECT_EQ(guest_ld16(x.cursor + CURSOR_OFFSET), 6u);
    }
}

TEST(cpu_ops, approach_gives_up_or_reaches)
{
    static const struct {
        const char* what;
        uint8_t state, limit, separated, edge, facing;
        uint32_t reaches, result;
        uint8_t limit_after;
        uint16_t input;
    } cases[] = {
        {"state left", 3, 9, 0, 0, 0, 0, 1, 9, 0},
        {"last frame", 1, 1, 0, 0, 0, 0, 1, 0, 0},
        {"limit 0 wraps and goes on", 1, 0, 0, 0, 0, 0, 0, 255, 0x800},
        {"separated", 1, 9, 4, 0, 0, 0, 1, 8, 0},
        {"edge ahead", 1, 9, 0, 2, 0, 0, 1, 8, 0},
        {"edge behind", 1, 9, 0, 1, 0, 0, 0, 8, 0x800},
        {"reaches", 1, 9, 0, 0, 0, 1, 1, 8, 0},
    };
    for (const auto& c : cases) {
        OpsFixture x;
        x.fakes.add(TITLE_SERVICE(ai_attack_entry_reaches, CDECL, 3));
        x.fakes.script("ai_attack_entry_reaches", {c.reaches});
        guest_fill(AI_OP_LENGTHS, 1, 256);
        guest_fill(AI_SKIP_CASES, 2, 71);
        x.g.write8(AI_SKIP_CASES + 0x11 - 3, 0);
        x.g.write_bytes(x.script, {0x10, 0x11, 0x10});
        x.g.write8(x.f + FR_STATE, c.state);
        x.g.write32(x.f + 1128, 1);
        x.g.write32(x.f + 1132, 0x800);
        x.g.write8(x.f + 1206, c.limit);
        x.g.write8(AI_SEPARATED, c.separated);
        x.g.write8(x.f + FR_EDGE_CONTACT, c.edge);
        x.g.write8(x.f + FR_FACING, c.facing);
        x.g.write8(x.f + AI_PHASE, 2);
        x.g.write8(x.f + FR_TRAVEL, 0xFF);
        EXPECT_EQ(x.g.call_cdecl(gfn::ai_approach_wait, {x.f, x.cursor}), c.result) << c.what;
        EXPECT_EQ(guest_ld8(x.f + 1206), c.limit_after) << c.what;
        EXPECT_EQ(guest_ld16(x.f + AI_INPUT), c.input) << c.what;
        EXPECT_EQ(guest_ld8(x.f + AI_PHASE), c.result == 1 ? 1 : 2) << c.what;
        EXPECT_EQ(guest_ld16(x.cursor + CURSOR_OFFSET), c.result == 1 && !c.reaches ? 2u : 0u) << c.what;
    }
}

TEST(cpu_ops, walk_until_reach_waits_out_a_separation)
{
    for (uint8_t separated : {0, 1}) {
        OpsFixture x;
        x.fakes.add({TITLE_SERVICE(ai_state_permits_46540, CDECL, 2), TITLE_SERVICE(fighter_set_state_enter, CDECL, 2),
                     TITLE_SERVICE(ai_approach_wait, CDECL, 2)});
        x.fakes.script("ai_state_permits_46540", {1});
        x.fakes.script("ai_approach_wait", {0});
        std::vector<uint16_t> held;
        x.fakes.on_call("fighter_set_state_enter",
                        [&](const FakeCall&) { held.push_back(guest_ld16(x.f + FR_INPUT_REL)); });
        x.g.write_bytes(x.script, {0x74, 7});
        x.g.write8(AI_SEPARATED, separated);
        x.g.write8(x.f + FR_FACING, 1);
        x.g.write8(x.f + AI_PHASE, 1);
        EXPECT_EQ(x.g.call_cdecl(gfn::ai_op_walk_until_reach, {x.f, x.cursor}), 0u);
        EXPECT_EQ(guest_ld16(x.cursor + CURSOR_OFFSET), 2u);
        EXPECT_EQ(x.fakes.count("ai_approach_wait"), separated ? 0u : 1u);
        EXPECT_EQ(guest_ld8(x.f + AI_PHASE), separated ? 1 : 2);
        EXPECT_EQ(guest_ld16(x.f + AI_INPUT), separated ? 0 : 0x400) << "forward for facing 1";
        EXPECT_EQ(held, separated ? std::vector<uint16_t>{} : std::vector<uint16_t>{0x800});
        EXPECT_EQ(guest_ld16(x.f + FR_INPUT_REL), 0);
    }
}
