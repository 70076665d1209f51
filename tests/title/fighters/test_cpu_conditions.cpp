#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/cpu/cpu_work.h"
#include "title/fighters/lib/hit_fields.h"
#include "title/game/entries/fighter_library.h"

namespace {

struct OpFixture : FighterLibFixture {
    guest_addr f = rec(0), o = rec(1), script = 0, cursor = 0;
    OpFixture()
    {
        fakes.add({TITLE_SERVICE(rng_next, CDECL, 0), TITLE_SERVICE(ai_action_gate, CDECL, 2),
                   TITLE_SERVICE(ai_state_permits_46540, CDECL, 2), TITLE_SERVICE(fighter_call_slot9, CDECL, 1),
                   TITLE_SERVICE(ai_attack_entry_reaches, CDECL, 3), TITLE_SERVICE(ai_find_threat, CDECL, 1)});
        fakes.script("ai_action_gate", {1});
        fakes.script("ai_state_permits_46540", {1});
        g.writef32(AI_UNIT_X, 1.0f);
        g.writef32(AI_UNIT_Y, 1.0f);
        script = g.alloc(32);
        cursor = ai_cursor(f, AI_CURSOR_MAIN);
        g.write32(cursor + CURSOR_SCRIPT, script);
        // One retry left: a false test sets the cursor back over the op.
        g.write8(f + AI_RETRIES, 1);
    }
};

} // namespace

TEST(cpu_conditions, each_op_by_its_operands_and_state)
{
    using Setup = std::function<void(OpFixture&)>;
    static const Setup none = [](OpFixture&) {};
    const struct {
        const char* what;
        GuestEntry op;
        std::vector<uint8_t> bytes; // opcode and operands
        Setup setup;
        bool holds;
    } cases[] = {
        {"opponent on ground 2",
         gfn::ai_op_if_opponent_ground,
         {0x30, 2},
         [](OpFixture& x) { x.g.write8(x.o + FR_GROUND, 2); },
         true},
        {"opponent not on ground 2", gfn::ai_op_if_opponent_ground, {0x30, 2}, none, false},
        {"full health at 200",
         gfn::ai_op_if_own_health,
         {0x31, 0, 200},
         [](OpFixture& x) { x.g.write16(x.f + FR_HEALTH, 144); },
         true},
        {"health 1 at 0",
         gfn::ai_op_if_own_health,
         {0x31, 0, 0},
         [](OpFixture& x) { x.g.write16(x.f + FR_HEALTH, 1); },
         false},
        {"opponent health 71 at 100",
         gfn::ai_op_if_opponent_health,
         {0x31, 0, 100},
         [](OpFixture& x) { x.g.write16(x.o + FR_HEALTH, 71); },
         true},
        {"team full at 600",
         gfn::ai_op_if_team_health,
         {0x32, 0x02, 0x58},
         [](OpFixture& x) {
             for (uint32_t k : {0u, 2u, 4u})
                 x.g.write16(x.rec(k) + FR_HEALTH, 144);
         },
         true},
        {"opponent team above 100",
         gfn::ai_op_if_opponent_team_health,
         {0x32, 0, 100},
         [](OpFixture& x) { x.g.write16(x.rec(3) + FR_HEALTH, 102); },
         false},
        {"character outside the cases, 0",
         gfn::ai_op_if_character_value,
         {0x33, 0},
         [](OpFixture& x) { x.g.write8(x.f + FR_CHARACTER, 20); },
         true},
        {"character outside the cases, 1",
         gfn::ai_op_if_character_value,
         {0x33, 1},
         [](OpFixture& x) { x.g.write8(x.f + FR_CHARACTER, 20); },
         false},
        {"character 40's byte",
         gfn::ai_op_if_character_value,
         {0x33, 5},
         [](OpFixture& x) {
             x.g.write8(x.f + FR_CHARACTER, 40);
             x.g.write8(0x43DC8 + 6, 1);
             x.g.write8(x.f + 718, 5);
         },
         true},
        {"level 7 at 7", gfn::ai_op_if_level, {0x34, 7}, [](OpFixture& x) { x.g.write16(AI_COMPUTER_LEVEL, 7); }, true},
        {"level 8 at 7",
         gfn::ai_op_if_level,
         {0x34, 8},
         [](OpFixture& x) { x.g.write16(AI_COMPUTER_LEVEL, 7); },
         false},
        {"chance 0, draw 0",
         gfn::ai_op_chance,
         {0x35, 0},
         [](OpFixture& x) { x.fakes.script("rng_next", {0x40}); },
         true},
        {"chance 0, draw 1",
         gfn::ai_op_chance,
         {0x35, 0},
         [](OpFixture& x) { x.fakes.script("rng_next", {1}); },
         false},
        {"chance 31, draw 31",
         gfn::ai_op_chance,
         {0x35, 31},
         [](OpFixture& x) { x.fakes.script("rng_next", {31}); },
         true},
        {"counter 3 above 2",
         gfn::ai_op_if_counter_above,
         {0x36, 2},
         [](OpFixture& x) { x.g.write8(x.f + AI_COUNTER, 3); },
         true},
        {"counter 2 not above 2",
         gfn::ai_op_if_counter_above,
         {0x36, 2},
         [](OpFixture& x) { x.g.write8(x.f + AI_COUNTER, 2); },
         false},
        {"match value 9 against 90",
         gfn::ai_op_if_match_value,
         {0x37, 90},
         [](OpFixture& x) { x.g.write8(0x5F8F46, 9); },
         true},
        {"match value 10 against 90",
         gfn::ai_op_if_match_value,
         {0x37, 90},
         [](OpFixture& x) { x.g.write8(0x5F8F46, 10); },
         false},
        {"power level 2 at 2",
         gfn::ai_op_if_power_level,
         {0x38, 2},
         [](OpFixture& x) {
             const guest_addr level = x.g.alloc(4);
             x.g.write8(level, 2);
             x.g.write32(x.f + HF_METER_LEVEL_PTR, level);
         },
         true},
        {"own flag set", gfn::ai_op_if_own_flag_clear, {0x39}, [](OpFixture& x) { x.g.write8(x.f + 710, 1); }, false},
        {"attack reaches",
         gfn::ai_op_if_attack_reaches,
         {0x3A, 9},
         [](OpFixture& x) { x.fakes.script("ai_attack_entry_reaches", {1}); },
         true},
        {"no threat", gfn::ai_op_if_threat_hittable, {0x3B}, none, false},
        {"throw on the second probe",
         gfn::ai_op_if_throw_possible,
         {0x3C},
         [](OpFixture& x) {
             x.fakes.script("fighter_call_slot9", {0, 1});
             x.g.write8(x.f + FR_BUTTON_ROW, 7);
             x.g.write8(x.f + HF_BUTTON_PAIR, 7);
         },
         true},
        {"no throw", gfn::ai_op_if_throw_possible, {0x3C}, none, false},
        {"window: gap on the bound",
         gfn::ai_op_if_gap_in_window,
         {0x3D, 0xFF, 0xF6, 0, 0, 0, 30, 0, 0},
         [](OpFixture& x) { x.g.writef32(x.f + AI_GAP, 40.0f); },
         true},
        {"window: gap past the bound",
         gfn::ai_op_if_gap_in_window,
         {0x3D, 0, 10, 0, 0, 0, 30, 0, 0},
         [](OpFixture& x) { x.g.writef32(x.f + AI_GAP, 40.5f); },
         false},
        {"window: height outside",
         gfn::ai_op_if_gap_in_window,
         {0x3D, 0, 0, 0, 5, 0, 0, 0, 20},
         [](OpFixture& x) { x.g.writef32(x.f + AI_HEIGHT, 26.0f); },
         false},
        {"falling test at the height",
         gfn::ai_op_if_height_motion,
         {0x3E, 0x80, 0, 10},
         [](OpFixture& x) { x.g.writef32(x.f + FR_Y, 10.0f); },
         false},
        {"rising test at the height, still",
         gfn::ai_op_if_height_motion,
         {0x3E, 0, 0, 10},
         [](OpFixture& x) { x.g.writef32(x.f + FR_Y, 10.0f); },
         true},
    };
    for (const auto& c : cases) {
        OpFixture x;
        x.g.write_bytes(x.script, c.bytes.data(), c.bytes.size());
        x.g.write8(AI_OP_LENGTHS + c.bytes[0], (uint8_t)c.bytes.size());
        c.setup(x);
        const uint32_t r = x.g.call_cdecl(c.op, {x.f, x.cursor});
        EXPECT_EQ(r, c.holds ? 1u : 0u) << c.what;
        EXPECT_EQ(guest_ld16(x.cursor + CURSOR_OFFSET), c.holds ? c.bytes.size() : 0u) << c.what;
        EXPECT_EQ(guest_ld8(x.f + AI_OPCODE), c.bytes[0]) << c.what;
        EXPECT_EQ(guest_ld8(x.f + AI_RETRIES), 0) << c.what;
        EXPECT_EQ(guest_ld8(x.f + AI_PHASE), 1) << c.what;
        EXPECT_EQ(guest_ld8(x.f + FR_BUTTON_ROW) | guest_ld8(x.f + HF_BUTTON_PAIR) | guest_ld16(x.f + FR_ATTACK_DIRS),
                  0u)
            << c.what;
    }
}

TEST(cpu_conditions, a_closed_gate_fetches_nothing)
{
    const struct {
        GuestEntry op;
        const char* gate;
    } cases[] = {
        {gfn::ai_op_if_attack_reaches, "ai_action_gate"},
        {gfn::ai_op_if_area_hits_attack_object, "ai_state_permits_46540"},
        {gfn::ai_op_if_throw_possible, "ai_state_permits_46540"},
        {gfn::ai_op_if_height_motion, "ai_state_permits_46540"},
        {gfn::ai_op_if_power_level, "ai_action_gate"},
    };
    for (const auto& c : cases) {
        OpFixture x;
        x.fakes.script(c.gate, {0});
        x.g.write8(x.script, 0x3A);
        x.g.write16(x.cursor + CURSOR_OFFSET, 0);
        x.g.write8(x.f + AI_OPCODE, 0x11);
        EXPECT_EQ(x.g.call_cdecl(c.op, {x.f, x.cursor}), 0u) << c.gate;
        EXPECT_EQ(guest_ld16(x.cursor + CURSOR_OFFSET), 0u) << c.gate;
        EXPECT_EQ(guest_ld8(x.f + AI_OPCODE), 0x11) << c.gate;
        EXPECT_EQ(x.fakes.count(c.gate), 1u);
    }
}

TEST(cpu_conditions, second_entry_starts_behind_the_gate)
{
    OpFixture x;
    x.fakes.script("ai_action_gate", {0});
    x.g.write_bytes(x.script, {0x3D, 0, 0, 0, 0, 0, 0, 0, 0});
    x.g.write8(AI_OP_LENGTHS + 0x3D, 9);
    GuestCpuState* cpu = guest_cpu();
    const uint32_t esp = cpu->esp, esi = cpu->esi;
    cpu->esp -= 16;
    guest_st32(cpu->esp, 0x51515151); // saved esi
    guest_st32(cpu->esp + 4, GUEST_RETURN_MARKER);
    guest_st32(cpu->esp + 8, x.f);
    guest_st32(cpu->esp + 12, x.cursor);
    cpu->esi = x.f;
    ai_op_if_gap_in_window_ungated();
    EXPECT_EQ(cpu->eax, 1u) << "a window without limits holds";
    EXPECT_EQ(cpu->esp, esp - 8) << "saved esi and return address popped";
    EXPECT_EQ(cpu->esi, 0x51515151u);
    EXPECT_EQ(x.fakes.count("ai_action_gate"), 0u);
    EXPECT_EQ(guest_ld16(x.cursor + CURSOR_OFFSET), 9u);
    cpu->esp = esp;
    cpu->esi = esi;
}
