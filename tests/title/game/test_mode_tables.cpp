// Routine slots, the sub-mode frame body, the screen callback and the pulse.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/stages.h"
#include "title/game/mode_frames.h"
#include "title/game/mode_state.h"
#include "title/game/mode_tables.h"

namespace {

enum : guest_addr {
    ROUTINE_A = 0x1F100,
    ROUTINE_B = 0x1F110,
};

// The pulse's constants as a title might hold them: degrees to 16-bit
// angle units, a brightness of (cos + 1) / 2 bounded to 0-1.
void pulse_constants(TitleGuest& g)
{
    guest_stf64(PULSE_D1, 65536.0 / 360.0);
    guest_stf64(PULSE_D2, 1.0);
    guest_stf64(PULSE_D3, 0.5);
    g.writef32(PULSE_K0, 0.0f);
    g.writef32(PULSE_K1, 0.5f);
    g.writef32(PULSE_K2, 1.0f);
    // The graphics layer's cosine of a 16-bit angle, on the x87 stack.
    g.fake(gfn::gfx_angle_cos, GUEST_CONV_CDECL, 1).body = [] {
        guest_fpush(std::cos((guest_arg32(0) & 0xFFFF) * (2 * 3.14159265358979 / 65536.0)));
    };
}

} // namespace

TEST(title_mode_tables, pulse_counter_and_brightness)
{
    TitleGuest g;
    pulse_constants(g);
    const guest_addr o = g.alloc(0x100);
    static const struct {
        int16_t start;
        int calls;
        int16_t degrees;
    } cases[] = {{0, 40, 0}, {0, 1, 9}, {355, 1, 0}, {-9, 1, 0}, {0, 20, 180}, {351, 1, 0}};
    for (const auto& c : cases) {
        g.write16(o + TABLES_OBJ_PULSE_DEGREES, (uint16_t)c.start);
        for (int i = 0; i < c.calls; i++)
            g.call_cdecl(gfn::mode_pulse_value, {o});
        EXPECT_EQ((int16_t)guest_ld16(o + TABLES_OBJ_PULSE_DEGREES), c.degrees) << c.start << " x" << c.calls;
        const double expect = (std::cos(c.degrees * 3.14159265358979 / 180.0) + 1.0) * 0.5;
        EXPECT_NEAR(guest_ldf32(o + TABLES_OBJ_PULSE_BRIGHTNESS), expect, 0.01) << c.start << " x" << c.calls;
    }
    // The bounds: a scale that overshoots gives 1.0, an offset below gives 0.
    g.writef32(PULSE_K1, 3.0f);
    g.write16(o + TABLES_OBJ_PULSE_DEGREES, 0);
    g.call_cdecl(gfn::mode_pulse_value, {o});
    EXPECT_EQ(guest_ldf32(o + TABLES_OBJ_PULSE_BRIGHTNESS), 1.0f);
    g.writef32(PULSE_K0, 5.0f);
    g.writef32(PULSE_K1, 0.5f);
    g.call_cdecl(gfn::mode_pulse_value, {o});
    EXPECT_EQ(guest_ldf32(o + TABLES_OBJ_PULSE_BRIGHTNESS), 0.0f);
}

TEST(title_mode_tables, slots_and_screen_callback)
{
    TitleGuest g;
    FakeFunction& a = g.fake(ROUTINE_A, GUEST_CONV_CDECL, 1, 0x44);
    EXPECT_EQ(g.call_cdecl(gfn::mode_set_substate_routine, {3, ROUTINE_A}), (uint32_t)ROUTINE_A);
    EXPECT_EQ(guest_ld32(TABLES_OPTION_SUB_SCREENS + 12), (uint32_t)ROUTINE_A);
    EXPECT_EQ(g.call_cdecl(gfn::mode_run_substate_d, {3, 0x6538A0}), 0x44u);
    ASSERT_EQ(a.calls.size(), 1u);
    EXPECT_EQ(a.calls[0].args, (std::vector<uint32_t>{0x6538A0}));
    EXPECT_EQ(guest_cpu()->ecx, 0x6538A0u);

    EXPECT_EQ(g.call_cdecl(gfn::mode_set_screen_callback, {0}), 0u);
    g.write32(0x1F1F0, 0x5A5A5A5A);
    EXPECT_EQ(g.call_cdecl(gfn::mode_run_screen_callback, {}), 0u);
    FakeFunction& b = g.fake(ROUTINE_B, GUEST_CONV_CDECL, 2, 0x99);
    g.call_cdecl(gfn::mode_set_screen_callback, {ROUTINE_B});
    // A tail call: the callback sees our caller's arguments and returns for us.
    EXPECT_EQ(g.call_cdecl(gfn::mode_run_screen_callback, {7, 8}), 0x99u);
    ASSERT_EQ(b.calls.size(), 1u);
    EXPECT_EQ(b.calls[0].args, (std::vector<uint32_t>{7, 8}));
}

TEST(title_mode_tables, sub_mode_body)
{
    TitleGuest g;
    ServiceFakes f(g);
    f.add({TITLE_SERVICE(object_list_run, CDECL, 1), TITLE_SERVICE(frame_callback_add, CDECL, 1)});
    const guest_addr gs = g.game_state_block();
    FakeFunction& a = g.fake(ROUTINE_A);
    FakeFunction& pausing = g.fake(ROUTINE_B);
    pausing.body = [] { guest_st32(MODE_FRAME_SKIP, 1); };
    g.write_table32(TABLES_SUB_MODES, {ROUTINE_A, ROUTINE_B});
    g.write32(FRAMES_PAD_SLOTS + FRAMES_SLOT_PRESSED, 0x12348040);
    g.write32(FRAMES_PAD_SLOTS + FRAMES_SLOT_HELD, 0x00010002);
    static const struct {
        uint8_t sub_mode;
        size_t lists, passes;
    } cases[] = {{0, 2, 1}, {1, 0, 0}};
    for (const auto& c : cases) {
        f.clear_order();
        g.write32(MODE_FRAME_SKIP, 1);
        g.write8(gs + MODE_GS_SUB_MODE, c.sub_mode);
        g.call_cdecl(gfn::mode_run_substate_c);
        EXPECT_EQ(f.count("object_list_run"), c.lists) << (int)c.sub_mode;
        EXPECT_EQ(f.count("frame_callback_add"), c.passes) << (int)c.sub_mode;
        EXPECT_EQ(guest_ld16(PAD_PRESSED_COPY), 0x8040u);
        EXPECT_EQ(guest_ld16(PAD_HELD_COPY), 0x0002u);
        f["object_list_run"].fake->calls.clear();
        f["frame_callback_add"].fake->calls.clear();
    }
    EXPECT_EQ(a.calls.size(), 1u);
    EXPECT_EQ(pausing.calls.size(), 1u);
}
