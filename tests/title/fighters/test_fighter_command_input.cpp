#include <gtest/gtest.h>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/fighters/lib/fighter_command_input.h"

TEST(fighter_command_input, step_routines)
{
    static const struct {
        const char* what;
        GuestEntry fn;
        uint8_t step, window, count;
        uint16_t rel, pressed, word, recorded;
        uint32_t al;
        uint8_t step_after, window_after, count_after;
    } cases[] = {
        {"never completes", gfn::input_step_fail, 3, 5, 9, 0x0800, 0, 0, 0, 0, 3, 5, 9},
        {"charge start", gfn::input_step_held_start, 1, 0, 9, 0x0400, 0, 0, 0, 0, 2, 40, 1},
        {"charge start, nothing held", gfn::input_step_held_start, 4, 0, 9, 0x0800, 0, 0, 0, 0, 0, 0, 9},
        {"charge start on the word", gfn::input_step_held_start_w, 1, 0, 9, 0, 0, 0x0400, 0, 0, 2, 40, 9},
        {"word: only its low half", gfn::input_step_held_start_w, 1, 0, 9, 0x0400, 0, 0, 0, 0, 0, 0, 9},
        {"wait, still held", gfn::input_step_hold_wait, 2, 5, 9, 0x0400, 0, 0, 0, 0, 2, 4, 9},
        {"wait, let go", gfn::input_step_hold_wait, 2, 5, 9, 0, 0, 0, 0, 0, 0, 4, 9},
        {"wait, window 1 advances", gfn::input_step_hold_wait, 2, 1, 9, 0, 0, 0, 0, 0, 3, 0, 9},
        {"wait, window 0 advances", gfn::input_step_hold_wait, 2, 0, 9, 0, 0, 0, 0, 0, 3, 0xFF, 9},
        {"wait, -128 wraps and goes on", gfn::input_step_hold_wait, 2, 0x80, 9, 0x0400, 0, 0, 0, 0, 2, 0x7F, 9},
        {"wait on the word", gfn::input_step_hold_wait_w, 2, 5, 9, 0x0400, 0, 0, 0, 0, 0, 4, 9},
        {"wait on the word, held", gfn::input_step_hold_wait_w, 2, 5, 9, 0, 0, 0x0400, 0, 0, 2, 4, 9},
        {"final press matches", gfn::input_step_press_final, 5, 5, 9, 0, 0x0400, 0, 0x0400, 1, 5, 4, 9},
        {"final press differs", gfn::input_step_press_final, 5, 5, 9, 0, 0, 0, 0x0400, 0, 5, 4, 9},
        {"final press, window 1 resets", gfn::input_step_press_final, 5, 1, 9, 0, 0x0400, 0, 0x0400, 0, 0, 0, 9},
        {"final press, window 0 resets", gfn::input_step_press_final, 5, 0, 9, 0, 0x0400, 0, 0x0400, 0, 0, 0xFF, 9},
    };
    for (const auto& c : cases) {
        FighterLibFixture t;
        const guest_addr f = t.rec(0);
        const guest_addr cmd = t.g.alloc(32), slot = t.g.alloc(8);
        t.g.write32(cmd, 0x12345600 | 40); // charge time 40 in the low byte
        t.g.write16(cmd + 8, 0x0400);
        t.g.write8(slot, c.step);
        t.g.write8(slot + 1, c.window);
        t.g.write8(slot + 2, c.count);
        t.g.write16(slot + 6, c.recorded);
        t.g.write8(f + FR_FACING, 1);
        t.g.write16(f + FR_INPUT_REL, c.rel);
        t.g.write16(f + FR_INPUT_REL_PRESSED, c.pressed);
        // The word forms take a fourth argument; its high half never counts.
        const uint32_t al = t.g.call_cdecl(c.fn, {f, cmd, slot, 0x04000000u | c.word}) & 0xFF;
        EXPECT_EQ(al, c.al) << c.what;
        EXPECT_EQ(guest_ld8(slot), c.step_after) << c.what;
        EXPECT_EQ(guest_ld8(slot + 1), c.window_after) << c.what;
        EXPECT_EQ(guest_ld8(slot + 2), c.count_after) << c.what;
    }
}
