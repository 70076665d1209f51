// A computer-controlled fighter run through whole fight frames: the frame
// update, its input decoding, the shared walk state and the behaviour script
// machine are the real routines; the test lays out the title's tables, one
// script and the two fighters' boxes, and the fighter walks up to a
// standing opponent.
#include <gtest/gtest.h>

#include <vector>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/fighters/cpu/cpu_work.h"
#include "title/fighters/states/fstate_frame.h"
#include "title/fighters/states/fstate_ground.h"
#include "title/fighters/states/fstate_input.h"

namespace {

enum : uint8_t {
    OP_END = 0x12,          // closes a block
    OP_PRESS_ATTACK = 0x4A, // press attack button n (first group)
    OP_WALK_UNTIL = 0x74,   // walk forward until attack entry n reaches, then run the block
    ATTACK_ENTRY = 3,
    STATE_STAND = 0,
    STATE_WALK = 1,
};

enum : uint16_t {
    BUTTON_0 = 0x200, // what attack button 0 of the first group sets
    BUTTON_1 = 0x100,
    HELD_FORWARD = 0x800, // forward at facing 0
    PERMIT_MOVE = 1u << 0,
    PERMIT_PRESS = 1u << 2,
};

// Facing 0 walks toward -x, where its unmirrored box offsets are negative.
// The attack box reaches 40 ahead with half-width 10; the opponent's body box has
// half-width 10: the attack reaches at a gap of 60 or less. The fighter
// starts at x = 0; its first walk frame only starts the walk, so it has
// covered 2 x (n - 2) when frame n (from 2 on) looks for reach.
constexpr float REACH_GAP = 60.0f;

// Title data this test lays out.
constexpr guest_addr OP_START_TABLE = 0x2EA7A0;    // u32 routine per opcode
constexpr guest_addr OP_CONTINUE_TABLE = 0x2EA9A0; // u32 routine per opcode
constexpr guest_addr VIEW_HALF_WIDTH = 0x2C7BB0;   // f32
constexpr guest_addr VIEW_MARGIN = 0x2CB700;       // f32
constexpr guest_addr VIEW_MARGIN_ALT = 0x2CFD14;   // f32
constexpr guest_addr AI_TABLES = 0x2EA000;         // the script machine's tables, 8 KB
constexpr guest_addr STATE_TABLES = 0x2EE200;      // the state routine tables, 1 KB
constexpr guest_addr MATCH_GLOBALS = 0x5F8E00;     // match flags and the computer's globals
constexpr float WALK_SPEED = 2.0f;

struct EndToEnd : FighterLibFixture {
    guest_addr f = rec(0), o = rec(1);

    EndToEnd()
    {
        // Title data and match globals not named below are zero.
        guest_fill(AI_TABLES, 0, 0x2000);
        guest_fill(STATE_TABLES, 0, 0x400);
        guest_fill(MATCH_GLOBALS, 0, 0x200);
        g.writef32(AI_UNIT_X, 1.0f);
        g.writef32(AI_UNIT_Y, 1.0f);
        g.write8(MATCH_PHASE_BYTE, 4); // fighting
        // A view 2000 wide around x = 0, no margins: no screen edge touched.
        g.writef32(VIEW_HALF_WIDTH, 1000.0f);
        g.writef32(VIEW_MARGIN, 0.0f);
        g.writef32(VIEW_MARGIN_ALT, 0.0f);
        // Character 0 walks 2 a frame.
        g.writef32(FSTATE_MOVE_SCALE_X, 1.0f);
        g.write16(FSTATE_WALK_TABLE, 2);
        g.write16(FSTATE_WALK_TABLE + 2, 2);

        // The animation player and the move module's own slots are not
        // under test.
        fakes.add({TITLE_SERVICE(anim_fighter_set, CDECL, 3), TITLE_SERVICE(anim_fighter_step, CDECL, 1)});
        FakeFunction& module_slot = code_fake(1);
        for (uint32_t slot = 1; slot < 32; slot++)
            g.write32(FIGHTER_HANDLER_BUFFERS + 4 * slot, module_slot.addr);
        FakeFunction& phase = code_fake(1);
        for (uint32_t p = 0; p < 4; p++)
            g.write32(FSTATE_PHASE_TABLE + 4 * p, phase.addr);

        // What a move module's handler table and the title's tables hold.
        g.write32(FIGHTER_HANDLER_BUFFERS + HANDLER_SLOT_STATE * 4, gfn::fighter_state_dispatch.addr);
        g.write32(FSTATE_ROUTINE_TABLE + 4 * STATE_WALK, gfn::fighter_state_walk.addr);
        g.write16(AI_STATE_CLASSES + 2 * STATE_STAND, PERMIT_MOVE);
        g.write16(AI_STATE_CLASSES + 2 * STATE_WALK, PERMIT_PRESS);
        g.write32(AI_BEHAVIOUR_TABLE, gfn::ai_behaviour_main.addr);
        g.write32(OP_START_TABLE + 4 * OP_WALK_UNTIL, gfn::ai_op_walk_until_reach.addr);
        g.write32(OP_CONTINUE_TABLE + 4 * OP_WALK_UNTIL, gfn::ai_approach_wait.addr);
        g.write32(OP_START_TABLE + 4 * OP_PRESS_ATTACK, gfn::ai_op_press_attack.addr);
        guest_fill(AI_OP_LENGTHS, 1, 256);
        g.write8(AI_OP_LENGTHS + OP_WALK_UNTIL, 2);
        g.write8(AI_OP_LENGTHS + OP_PRESS_ATTACK, 2);
        guest_fill(AI_SKIP_CASES, 2, AI_SCAN_CASE_LAST - AI_SCAN_CASE_FIRST + 1);
        g.write8(AI_SKIP_CASES + OP_END - AI_SCAN_CASE_FIRST, 1);

        // Walk until the attack reaches { press button 0 } then press button 1.
        const guest_addr script = g.alloc(16);
        g.write_bytes(script, {OP_WALK_UNTIL, ATTACK_ENTRY, OP_PRESS_ATTACK, 0, OP_END, OP_PRESS_ATTACK, 1, OP_END});
        const guest_addr cursor = ai_cursor(f, AI_CURSOR_MAIN);
        g.write32(cursor + CURSOR_SCRIPT, script);
        g.write8(f + AI_PHASE, 1);
        g.write8(f + FR_COMPUTER, 1);

        // Boxes: entry ATTACK_ENTRY names box 1 of the attacker; the
        // opponent's box set names its body box 1.
        const guest_addr boxes = g.alloc(16), attacks = g.alloc(FLIB_ATTACK_ENTRY_SIZE * 8);
        g.write_bytes(boxes, {0, 0, 0, 0, 0, 0, 0, 0, 0xD8, 0xFF, 10, 0, 0, 0, 10, 0}); // x -40
        g.write32(f + FR_BOXES, boxes);
        g.write32(f + FR_ATTACKS, attacks);
        g.write8(attacks + FLIB_ATTACK_ENTRY_SIZE * (uint32_t)ATTACK_ENTRY + 16, 1); // its first box
        const guest_addr body = g.alloc(16), set = g.alloc(16);
        g.write_bytes(body, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 10, 0});
        g.write32(o + FR_BOXES, body);
        g.write16(set + 4, 1);
        g.write32(o + FR_BOX_SET, set);
    }

    // Runs frames 1..count with the opponent standing at opponent_x;
    // returns +860 after each frame.
    std::vector<uint16_t> run(int count, float opponent_x)
    {
        g.writef32(o + FR_X, opponent_x);
        std::vector<uint16_t> pressed;
        for (int frame = 1; frame <= count; frame++) {
            g.call_cdecl(gfn::fighter_frame_update, {f});
            pressed.push_back(guest_ld16(f + FR_INPUT_PRESSED));
        }
        return pressed;
    }
};

// +860 of frames 1..count: forward new on frame 1, then `button` on `frame`.
std::vector<uint16_t> expected(int count, int frame, uint16_t button)
{
    std::vector<uint16_t> v((size_t)count, 0);
    v[0] = HELD_FORWARD;
    v[(size_t)frame - 1] = button;
    return v;
}

} // namespace

TEST(cpu_end_to_end, walks_until_the_attack_reaches_then_presses_it)
{
    static const struct {
        const char* what;
        int reach_frame;
    } cases[] = {
        {"reach once the walk has begun", 3}, {"reach after a long walk", 40}, {"reach on the last frame", 179}};
    for (const auto& c : cases) {
        EndToEnd t;
        // One short of the reach gap at the reach frame, one beyond it a frame earlier.
        const float start_gap = REACH_GAP - 1.0f + WALK_SPEED * (float)(c.reach_frame - 2);
        const std::vector<uint16_t> pressed = t.run(c.reach_frame, -start_gap);
        EXPECT_EQ(pressed, expected(c.reach_frame, c.reach_frame, BUTTON_0)) << c.what;
        EXPECT_EQ(guest_ld16(t.f + AI_INPUT), BUTTON_0) << c.what;
    }
}

TEST(cpu_end_to_end, out_of_reach_the_block_is_skipped_on_the_180th_frame)
{
    EndToEnd t;
    const std::vector<uint16_t> pressed = t.run(180, -(REACH_GAP + 1.0f + WALK_SPEED * 178));
    EXPECT_EQ(pressed, expected(180, 180, BUTTON_1));
    EXPECT_EQ(guest_ld16(ai_cursor(t.f, AI_CURSOR_MAIN) + CURSOR_OFFSET), 7u) << "behind the press after the block";
}
