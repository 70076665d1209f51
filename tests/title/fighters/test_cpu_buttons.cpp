#include <gtest/gtest.h>

#include <vector>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/fighters/cpu/cpu_work.h"
#include "title/fighters/lib/hit_fields.h"

namespace {

struct ButtonFixture : FighterLibFixture {
    guest_addr f = rec(0), script = 0, cursor = 0;
    ButtonFixture()
    {
        fakes.add({TITLE_SERVICE(ai_action_gate, CDECL, 2), TITLE_SERVICE(ai_wait_gate, CDECL, 2),
                   TITLE_SERVICE(ai_state_permits_46540, CDECL, 2)});
        fakes.script("ai_action_gate", {1});
        fakes.script("ai_wait_gate", {1});
        fakes.script("ai_state_permits_46540", {1});
        script = g.alloc(32);
        cursor = ai_cursor(f, AI_CURSOR_MAIN);
        g.write32(cursor + CURSOR_SCRIPT, script);
    }
};

} // namespace

TEST(cpu_buttons, presses_taps_and_latch)
{
    static const struct {
        const char* what;
        GuestEntry op;
        std::vector<uint8_t> bytes;
        uint8_t facing;
        uint16_t latch;
        uint32_t permits;
        uint16_t input, latch_after;
        uint8_t choice_530;
    } cases[] = {
        {"tap g0 presses", gfn::ai_op_tap_button_g0, {0x20, 0}, 0, 0, 1, 0x200, 0, 0},
        {"tap g0 releases a latched button", gfn::ai_op_tap_button_g0, {0x20, 1}, 0, 0x140, 1, 0, 0x40, 0},
        {"tap g1 keeps only its button latched", gfn::ai_op_tap_button_g1, {0x21, 1}, 0, 0x120, 1, 0, 0x20, 0},
        {"direction and button at facing 1", gfn::ai_op_press_dir_button_g0, {0x22, 1, 0x08}, 1, 0, 1, 0x500, 0, 0},
        {"direction and g1 button", gfn::ai_op_press_dir_button_g1, {0x22, 0, 0x10}, 1, 0, 1, 0x1040, 0, 0},
        {"the skipped byte is not pressed", gfn::ai_op_press_dir_g0b, {0x23, 0xFF, 0x04}, 0, 0, 1, 0x500, 0, 0},
        {"attack opcode 74, strength 2", gfn::ai_op_press_attack, {74, 2}, 0, 0, 1, 0x80, 0x80, 0x80},
        {"attack other opcode, strength 3", gfn::ai_op_press_attack, {75, 3}, 0, 0, 1, 0x40, 0x40, 0x81},
        {"attack already latched", gfn::ai_op_press_attack, {74, 0}, 0, 0x200, 1, 0, 0x200, 0},
        {"attack latched but not permitted", gfn::ai_op_press_attack, {74, 1}, 0, 0, 0, 0, 0x100, 0},
    };
    for (const auto& c : cases) {
        ButtonFixture x;
        x.fakes.script("ai_state_permits_46540", {c.permits});
        x.g.write_bytes(x.script, c.bytes.data(), c.bytes.size());
        x.g.write8(x.f + FR_FACING, c.facing);
        x.g.write16(x.f + 1218, c.latch);
        EXPECT_EQ(x.g.call_cdecl(c.op, {x.f, x.cursor}), 0u) << c.what;
        EXPECT_EQ(guest_ld16(x.f + AI_INPUT), c.input) << c.what;
        EXPECT_EQ(guest_ld16(x.f + 1218), c.latch_after) << c.what;
        EXPECT_EQ(guest_ld16(x.cursor + CURSOR_OFFSET), c.bytes.size()) << c.what;
        if (c.op.addr == gfn::ai_op_press_attack.addr)
            EXPECT_EQ(guest_ld8(x.f + 1215), c.choice_530) << c.what;
    }
}

TEST(cpu_buttons, follow_up_and_command_hold)
{
    static const struct {
        const char* what;
        int8_t power;
        uint8_t need;
        uint16_t delay_after;
        uint8_t state, direction;
        uint32_t result;
        uint8_t request;
        uint16_t choice_526;
    } cases[] = {
        {"power too low: no follow-up", 1, 2, 0, 21, 0x08, 0, 0, 0x7777},
        {"delay 1: the follow-up now", 2, 2, 1, 21, 0x08, 0, 33, 0x0400},
        {"vertical only keeps +1216", 5, 2, 1, 29, 0x10, 0, 33, 0x7777},
        {"move over: the hold ends", 5, 2, 1, 0, 0x08, 1, 0, 0x7777},
    };
    for (const auto& c : cases) {
        ButtonFixture x;
        FakeFunction& callback = x.code_fake(1);
        const guest_addr level = x.g.alloc(4);
        x.g.write8(level, (uint8_t)c.power);
        x.g.write32(x.f + HF_METER_LEVEL_PTR, level);
        x.g.write_bytes(x.script, {0x40, 33, 4, 5, 6, c.direction, c.need, 0, 1});
        EXPECT_EQ(x.g.call_cdecl(gfn::ai_op_set_follow_up, {x.f, x.cursor}), 1u) << c.what;
        EXPECT_EQ(guest_ld16(x.cursor + CURSOR_OFFSET), 9u) << c.what;
        EXPECT_EQ(guest_ld16(x.f + 1110), c.delay_after) << c.what;

        x.g.write8(x.f + FR_STATE, c.state);
        x.g.write8(x.f + FR_FACING, 1);
        x.g.write32(x.f + 1124, 0x0400);
        x.g.write32(x.f + 1196, callback.addr);
        x.g.write16(x.f + 1216, 0x7777);
        x.g.write8(x.f + AI_PHASE, 2);
        EXPECT_EQ(x.g.call_cdecl(gfn::ai_command_hold_wait, {x.f, x.cursor}), c.result) << c.what;
        EXPECT_EQ(guest_ld8(x.f + AI_COMMAND_ID), c.request) << c.what;
        EXPECT_EQ(guest_ld16(x.f + 1216), c.choice_526) << c.what;
        EXPECT_EQ(callback.calls.size(), c.result ? 0u : 1u) << c.what;
        EXPECT_EQ(guest_ld16(x.f + AI_INPUT), c.result ? 0 : 0x400) << c.what;
        EXPECT_EQ(guest_ld8(x.f + AI_PHASE), c.result ? 1 : 2) << c.what;
    }
}

TEST(cpu_buttons, partner_command_counts_the_weakest_first)
{
    // The opponent is record 1 (character 2): its own character is passed over.
    static const struct {
        int16_t h3, h5;
        uint8_t c3;
        uint8_t count;
    } cases[] = {
        {0, 0, 9, 0},   // all down
        {40, 30, 9, 2}, // each at or below the last
        {30, 50, 9, 1}, // only the first counts
        {40, 30, 2, 1}, // the opponent's character is passed over
        {40, 40, 9, 2}, // equal counts
    };
    for (const auto& c : cases) {
        ButtonFixture x;
        x.g.write8(x.rec(1) + FR_CHARACTER, 2);
        x.g.write16(x.rec(1) + FR_HEALTH, 10);
        x.g.write8(x.rec(3) + FR_CHARACTER, c.c3);
        x.g.write16(x.rec(3) + FR_HEALTH, (uint16_t)c.h3);
        x.g.write8(x.rec(5) + FR_CHARACTER, 7);
        x.g.write16(x.rec(5) + FR_HEALTH, (uint16_t)c.h5);
        EXPECT_EQ(x.g.call_cdecl(gfn::ai_op_request_partner_command, {x.f, x.cursor}), 0u);
        EXPECT_EQ(guest_ld8(x.f + 1214), c.count) << c.h3 << " " << c.h5 << " " << (int)c.c3;
        EXPECT_EQ(guest_ld8(x.f + AI_COMMAND_ID), 124);
        EXPECT_EQ(guest_ld8(x.f + AI_COMMAND_REQUEST), 1);
    }
}
