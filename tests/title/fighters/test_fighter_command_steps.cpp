// One command of each kind run frame by frame through a matcher whose table
// lists the real step routines: completed, and broken.
#include <gtest/gtest.h>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/fighter_command_match.h"
#include "title/fighters/lib/fighter_command_steps.h"

namespace {

inline constexpr guest_addr MATCH_TABLE = 0x2EE728;
inline constexpr guest_addr MATCH_W_TABLE = 0x2EE78C;

// One frame of input: relative held, relative newly pressed; the previous
// relative word is the last frame's.
struct Frame {
    uint16_t held, pressed;
};

struct StepFixture : FighterLibFixture {
    StepFixture()
    {
        fakes.add({TITLE_SERVICE(fighter_can_act, CDECL, 1), TITLE_SERVICE(rng_next, CDECL, 0)});
        fakes.script("fighter_can_act", {1});
        g.write8(0x2EE7C0, 8); // every random window: 8 frames
        g.write8(0x6538A8, 0);
        g.write_bytes(0x2EE774, {0x08, 0x02, 0x04, 0x01}); // up, forward, down, back
        f = rec(0);
        cmd = g.alloc(32);
        slot = f + FR_INPUT_SLOTS;
    }
    void table(guest_addr at, std::initializer_list<GuestEntry> steps)
    {
        uint32_t i = 0;
        for (GuestEntry e : steps)
            g.write32(at + 4 * i++, e.addr);
    }
    void record(uint16_t count, uint16_t flags, std::initializer_list<uint16_t> entries)
    {
        g.write16(cmd + CMD_COUNT, count);
        g.write16(cmd + CMD_FLAGS, flags);
        g.write8(cmd + CMD_ID, 7);
        uint32_t k = 0;
        for (uint16_t e : entries)
            g.write16(cmd + CMD_ENTRIES + 2 * k++, e);
    }
    // Runs the frames; the matcher's al of each.
    std::vector<uint32_t> run(const std::vector<Frame>& frames, GuestEntry matcher = gfn::fighter_match_command)
    {
        std::vector<uint32_t> out;
        for (const Frame& fr : frames) {
            g.write16(f + FR_INPUT_REL_PREV, guest_ld16(f + FR_INPUT_REL));
            g.write16(f + FR_INPUT_REL, fr.held);
            g.write16(f + FR_INPUT_REL_PRESSED, fr.pressed);
            out.push_back(g.call_cdecl(matcher, {f, cmd, slot}) & 0xFF);
        }
        return out;
    }
    uint8_t step() const { return guest_ld8(slot + SLOT_STEP); }
    guest_addr f = 0, cmd = 0, slot = 0;
};

std::vector<uint32_t> done_at(size_t n, size_t at)
{
    std::vector<uint32_t> v(n, 0);
    if (at < n)
        v[at] = 1;
    return v;
}

} // namespace

TEST(fighter_command_steps, press_count)
{
    const std::vector<Frame> three_presses = {{0x20, 0x20}, {0, 0}, {0x20, 0x20}, {0, 0}, {0x20, 0x20}};
    {
        StepFixture t;
        t.table(MATCH_TABLE, {gfn::input_step_press_start, gfn::input_step_press_next, gfn::input_step_press_final});
        t.record(3, 10, {0x0060});
        EXPECT_EQ(t.run(three_presses), done_at(5, 4));
        EXPECT_EQ(guest_ld16(t.slot + SLOT_BUTTONS), 0x20u);
    }
    {
        // Other presses are ignored; a window of 10 frames without the
        // button starts over.
        StepFixture t;
        t.table(MATCH_TABLE, {gfn::input_step_press_start, gfn::input_step_press_next, gfn::input_step_press_final});
        t.record(3, 10, {0x0060});
        std::vector<Frame> frames = {{0x20, 0x20}, {0x40, 0x40}, {0x20, 0x20}};
        for (int i = 0; i < 10; i++)
            frames.push_back({0, 0});
        EXPECT_EQ(t.run(frames), done_at(frames.size(), 99));
        EXPECT_EQ(t.step(), 0u);
        EXPECT_EQ(guest_ld8(t.slot + CMD_SLOT_COUNT), 2u);
    }
    {
        // A one-press command completes on the press.
        StepFixture t;
        t.table(MATCH_TABLE, {gfn::input_step_press_start});
        t.record(1, 10, {0x0020});
        EXPECT_EQ(t.run({{0x20, 0x20}}), done_at(1, 0));
        EXPECT_EQ(t.step(), 2u);
    }
}

TEST(fighter_command_steps, direction_sequence_then_button)
{
    const GuestEntry steps[] = {gfn::input_step_dir_seq_start, gfn::input_step_dir_seq_next,
                                gfn::input_step_button_change};
    {
        StepFixture t;
        t.table(MATCH_TABLE, {steps[0], steps[1], steps[2]});
        t.record(3, 0, {0x1000, 0x1800, 0x0800, 0x0020});
        EXPECT_EQ(t.run({{0x1000, 0x1000}, {0x1800, 0x0800}, {0x0800, 0}, {0x0820, 0x20}}), done_at(4, 3));
        EXPECT_EQ(guest_ld16(t.slot + SLOT_BUTTONS), 0x20u);
        EXPECT_EQ(t.step(), 0u);
    }
    {
        // A wrong direction does not advance; the window runs out.
        StepFixture t;
        t.table(MATCH_TABLE, {steps[0], steps[1], steps[2]});
        t.record(3, 0, {0x1000, 0x1800, 0x0800, 0x0020});
        std::vector<Frame> frames = {{0x1000, 0x1000}};
        for (int i = 0; i < 8; i++)
            frames.push_back({0x0400, 0});
        frames.push_back({0x1800, 0});
        EXPECT_EQ(t.run(frames), done_at(frames.size(), 99));
        EXPECT_EQ(t.step(), 0u);
    }
    {
        // Directions only: complete on the last direction.
        StepFixture t;
        t.table(MATCH_TABLE, {steps[0], steps[1], steps[2]});
        t.record(2, 0x80, {0x1000, 0x0800});
        EXPECT_EQ(t.run({{0x1000, 0x1000}, {0x0800, 0x0800}}), done_at(2, 1));
        EXPECT_EQ(guest_ld16(t.slot + SLOT_BUTTONS), 0x0800u);
    }
}

TEST(fighter_command_steps, rotation)
{
    const GuestEntry steps[] = {gfn::input_step_rotation_start, gfn::input_step_rotation_first,
                                gfn::input_step_rotation_next, gfn::input_step_button_change};
    {
        StepFixture t;
        t.table(MATCH_TABLE, {steps[0], steps[1], steps[2], steps[3]});
        t.record(4, 0, {0x0040});
        t.g.write8(t.f + FR_TAP_ARMED, 1);
        // Down, forward, up, back: four directions turning one way.
        EXPECT_EQ(t.run({{0x1000, 0x1000}, {0x0800, 0x0800}, {0x2000, 0x2000}, {0x0400, 0x0400}, {0x0440, 0x40}}),
                  done_at(5, 4));
        EXPECT_EQ(guest_ld8(t.f + FR_TAP_ARMED), 0u) << "the down-then-up tap cannot fire from it";
        EXPECT_EQ((int8_t)guest_ld8(t.slot + SLOT_SENSE), -1);
    }
    {
        // Reversing after the first quarter turn does not advance.
        StepFixture t;
        t.table(MATCH_TABLE, {steps[0], steps[1], steps[2], steps[3]});
        t.record(4, 0, {0x0040});
        std::vector<Frame> frames = {{0x1000, 0x1000}, {0x0800, 0x0800}};
        for (int i = 0; i < 8; i++)
            frames.push_back({0x1000, 0});
        EXPECT_EQ(t.run(frames), done_at(frames.size(), 99));
        EXPECT_EQ(t.step(), 0u);
    }
    {
        // Two directions at once start nothing.
        StepFixture t;
        t.table(MATCH_TABLE, {steps[0], steps[1], steps[2], steps[3]});
        t.record(4, 0, {0x0040});
        t.run({{0x1800, 0x1800}});
        EXPECT_EQ(t.step(), 0u);
    }
}

TEST(fighter_command_steps, charge)
{
    auto setup = [](StepFixture& t) {
        t.table(MATCH_TABLE, {gfn::input_step_held_start, gfn::input_step_hold_wait, gfn::input_step_charge_release,
                              gfn::input_step_second_dir, gfn::input_step_hold_button});
        t.record(3, 0, {0x0400, 0x0800, 0x0020});
    };
    {
        StepFixture t;
        setup(t);
        EXPECT_EQ(t.run({{0x0400, 0x0400},
                         {0x0400, 0},
                         {0x0400, 0},
                         {0x0400, 0},
                         {0x0400, 0},
                         {0x0800, 0x0800},
                         {0x0820, 0x20}}),
                  done_at(7, 6));
    }
    {
        // Let go before the charge time: start over.
        StepFixture t;
        setup(t);
        t.run({{0x0400, 0x0400}, {0x0400, 0}, {0, 0}});
        EXPECT_EQ(t.step(), 0u);
    }
    {
        // Turned round during the charge: the release fails.
        StepFixture t;
        setup(t);
        t.run({{0x0400, 0x0400}, {0x0400, 0}, {0x0400, 0}, {0x0400, 0}});
        EXPECT_EQ(t.step(), 2u);
        t.g.write8(t.f + FR_FACING, 1);
        EXPECT_EQ(t.run({{0x0800, 0x0800}}), done_at(1, 99));
        EXPECT_EQ(t.step(), 0u);
    }
}

TEST(fighter_command_steps, charge_on_the_word_for_a_player_and_a_computer)
{
    auto setup = [](StepFixture& t) {
        t.table(MATCH_W_TABLE, {gfn::input_step_held_start_w, gfn::input_step_hold_wait_w, gfn::input_step_release_w,
                                gfn::input_step_final_w});
        t.record(2, 0, {0x0400});
    };
    {
        StepFixture t;
        setup(t);
        EXPECT_EQ(
            t.run({{0x0400, 0x0400}, {0x0400, 0}, {0x0400, 0}, {0x0400, 0}, {0, 0}}, gfn::fighter_match_command_w),
            done_at(5, 4));
    }
    {
        // Computer control charges through its own word and lets go by
        // requesting the command.
        StepFixture t;
        setup(t);
        t.g.write8(t.f + FR_COMPUTER, 1);
        t.g.write16(t.f + 1218, 0x0400);
        std::vector<Frame> idle(4, Frame{0, 0});
        EXPECT_EQ(t.run(idle, gfn::fighter_match_command_w), done_at(4, 99));
        EXPECT_EQ(t.step(), 2u);
        t.g.write8(t.f + 1137, 1);
        t.g.write8(t.f + 1116, 7);
        EXPECT_EQ(t.run({{0, 0}}, gfn::fighter_match_command_w), done_at(1, 0));
        EXPECT_EQ(guest_ld16(t.f + 1218), 0xFBFFu);
    }
    {
        // Refused at the release: one more try with a window of 10, then
        // the final step resets only at exactly 0.
        StepFixture t;
        setup(t);
        t.fakes.script("fighter_can_act", {0});
        t.run({{0x0400, 0x0400}, {0x0400, 0}, {0x0400, 0}, {0, 0}}, gfn::fighter_match_command_w);
        EXPECT_EQ(t.step(), 3u);
        EXPECT_EQ(guest_ld8(t.slot + SLOT_WINDOW), 10u);
        std::vector<Frame> nine(9, Frame{0, 0});
        t.run(nine, gfn::fighter_match_command_w);
        EXPECT_EQ(t.step(), 3u);
        t.run({{0, 0}}, gfn::fighter_match_command_w);
        EXPECT_EQ(t.step(), 0u);
    }
}

TEST(fighter_command_steps, button_steps)
{
    static const struct {
        const char* what;
        GuestEntry fn;
        uint16_t flags;
        uint16_t want;
        uint16_t held, prev, pressed, raw, raw1, raw2;
        uint32_t al;
        uint8_t step_after;
    } cases[] = {
        {"change, timed", gfn::input_step_button_change, 0, 0x0020, 0x0020, 0, 0, 0, 0, 0, 1, 0},
        {"change, nothing", gfn::input_step_button_change, 0, 0x0020, 0x0020, 0x0020, 0, 0, 0, 0, 0, 2},
        {"change, part of a split word", gfn::input_step_button_change, 0x8000, 0x0060, 0x0020, 0, 0, 0, 0, 0, 0, 3},
        {"change, whole split word", gfn::input_step_button_change, 0x8000, 0x0060, 0x0060, 0, 0, 0, 0, 0, 1, 0},
        {"press", gfn::input_step_button_press, 0x0040, 0x0200, 0, 0, 0x0200, 0, 0, 0, 1, 0},
        {"press, held only", gfn::input_step_button_press, 0x0040, 0x0200, 0x0200, 0, 0, 0, 0, 0, 0, 2},
        {"together, pressed", gfn::input_step_buttons_together, 0, 0x0300, 0, 0, 0, 0x0300, 0x0100, 0, 1, 0},
        {"together, released", gfn::input_step_buttons_together, 0, 0x0300, 0, 0, 0, 0, 0x0100, 0x0300, 1, 0},
        {"together, one", gfn::input_step_buttons_together, 0, 0x0300, 0, 0, 0, 0x0100, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        StepFixture t;
        t.record(0, c.flags, {c.want});
        t.g.write8(t.slot + SLOT_STEP, 2);
        t.g.write8(t.slot + SLOT_WINDOW, 15);
        t.g.write16(t.f + FR_INPUT_REL, c.held);
        t.g.write16(t.f + FR_INPUT_REL_PREV, c.prev);
        t.g.write16(t.f + FR_INPUT_REL_PRESSED, c.pressed);
        t.g.write16(t.f + FR_INPUT_HELD, c.raw);
        t.g.write16(t.f + FR_INPUT_PREV, c.raw1);
        t.g.write16(t.f + FR_INPUT_PREV + 2, c.raw2);
        EXPECT_EQ(t.g.call_cdecl(c.fn, {t.f, t.cmd, t.slot}) & 0xFF, c.al) << c.what;
        EXPECT_EQ(t.step(), c.step_after) << c.what;
    }
}
