// Frame bodies, pad action blocks, the pause gate, cursor steppers and pad reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/hud.h"
#include "title/game/entries/screens.h"
#include "title/game/entries/stages.h"
#include "title/game/fade_screen.h"
#include "title/game/mode_frames.h"
#include "title/game/mode_state.h"
#include "title/sound/entries/sound.h"

namespace {

// Routines of the tables, by the kit's fakes at image addresses.
enum : guest_addr {
    ROUTINE_0 = 0x1F100,
    ROUTINE_1 = 0x1F110,
    ROUTINE_2 = 0x1F120,
    ROUTINE_3 = 0x1F130,
};

} // namespace

TEST(title_mode_frames, cursor_steppers)
{
    TitleGuest g;
    ServiceFakes f(g);
    f.add(TITLE_SERVICE(sound_play_system, CDECL, 1));
    static const struct {
        bool clamped;
        uint32_t pad;
        int32_t v, limit;
        int32_t result;
        bool sound;
    } cases[] = {
        {false, 0x2000, 0, 2, 2, true},  {false, 0x1000, 2, 2, 0, true},  {false, 0x3000, 1, 2, 1, false},
        {false, 0x2400, 1, 2, 1, false}, {false, 0x12000, 1, 2, 0, true}, {false, 0x1000, -5, 2, -4, true},
        {true, 0x2000, 0, 5, 0, false},  {true, 0x1000, 5, 5, 5, false},  {true, 0x2000, 3, 5, 2, true},
        {true, 0x1000, 3, 5, 4, true},   {true, 0x0800, 3, 5, 3, false},  {true, 0x1000, 7, 5, 5, false},
    };
    for (const auto& c : cases) {
        f["sound_play_system"].fake->calls.clear();
        const uint32_t r = g.call_cdecl(c.clamped ? gfn::mode_cursor_step_clamped : gfn::mode_cursor_step,
                                        {c.pad, (uint32_t)c.v, (uint32_t)c.limit});
        EXPECT_EQ((int32_t)r, c.result) << c.clamped << " " << std::hex << c.pad << " " << c.v;
        EXPECT_EQ(f.count("sound_play_system"), c.sound ? 1u : 0u) << c.clamped << " " << std::hex << c.pad;
    }
}

TEST(title_mode_frames, read_pads)
{
    TitleGuest g;
    g.write32(FRAMES_PAD_SLOTS + FRAMES_SLOT_HELD, 0x11);
    g.write32(FRAMES_PAD_SLOTS + FRAMES_SLOT_PRESSED, 0x40);
    g.write32(FRAMES_PAD_SLOTS + FRAMES_SLOT_REPEAT, 0x2001);
    g.write32(FRAMES_PAD_SLOTS + 24 + FRAMES_SLOT_HELD, 0x100);
    g.write32(FRAMES_PAD_SLOTS + 24 + FRAMES_SLOT_PRESSED, 0x8000);
    g.write32(FRAMES_PAD_SLOTS + 24 + FRAMES_SLOT_REPEAT, 0x0402);
    static const struct {
        uint32_t mask, kind, bits;
    } cases[] = {
        {3, 0, 0x40 | 0x2000 | 0x8000 | 0x0400},     {1, 0, 0x2040}, {2, 1, 0x100}, {3, 1, 0x111}, {0, 1, 0},
        {0x103, 0, 0x40 | 0x2000 | 0x8000 | 0x0400}, // only the mask's low byte counts
    };
    for (const auto& c : cases)
        EXPECT_EQ(g.call_cdecl(gfn::mode_read_pads, {c.mask, c.kind}), c.bits) << c.mask << " " << c.kind;
}

TEST(title_mode_frames, pad_action_blocks)
{
    TitleGuest g;
    // Masks: bits 0, 4, 2 and 3; buttons 0 and 1 both map to action 3, button 2
    // to action 4 whose value is 0, button 3 to action 5.
    g.write_bytes(FRAMES_BUTTON_MASKS, {1, 0, 0x10, 0, 4, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    g.write_bytes(FRAMES_ACTIONS, {0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0, 0x40, 0});
    for (uint32_t s = 0; s < 2; s++) {
        g.write_bytes(FRAMES_BUTTON_MAP + 16 * s, {3, 0, 3, 0, 4, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        g.write16(fighter_record_at(s) + FRAMES_FR_PAD_ACTIONS + FRAMES_PA_CURRENT, 0x0022);
    }
    static const struct {
        uint16_t held;
        uint16_t action;
    } cases[] = {
        {0x0011, 0x0020},          // two buttons, one action
        {0x0004, 0x0000},          // an action worth 0
        {0x0008 | 0x8000, 0x8040}, // pass-through bit plus action 5
        {0x4000, 0x0000},          // outside the masks and the pass-through bits
        {0x0403, 0x0402 | 0x20},   // pass-through bits beside button 0
    };
    for (const auto& c : cases) {
        g.write16(FRAMES_PAD_SLOTS + FRAMES_SLOT_HELD, c.held);
        g.write16(FRAMES_PAD_SLOTS + 24 + FRAMES_SLOT_HELD, 0);
        const uint16_t old0 = guest_ld16(fighter_record_at(0) + FRAMES_FR_PAD_ACTIONS);
        g.write_bytes(fighter_record_at(0) + FRAMES_FR_PAD_ACTIONS + 8, {0xA5});
        g.call_cdecl(gfn::match_share_input_block);
        const guest_addr b = fighter_record_at(0) + FRAMES_FR_PAD_ACTIONS;
        EXPECT_EQ(guest_ld16(b + FRAMES_PA_CURRENT), c.action) << std::hex << c.held;
        EXPECT_EQ(guest_ld16(b + FRAMES_PA_PREVIOUS), old0);
        EXPECT_EQ(guest_ld16(b + FRAMES_PA_PRESSED), (uint16_t)(c.action & ~old0));
        EXPECT_EQ(guest_ld16(b + FRAMES_PA_RELEASED), (uint16_t)(old0 & ~c.action));
        EXPECT_EQ(guest_ld16(FRAMES_MASKED + 2 * 3), c.held & 8);
        for (guest_addr copy : {fighter_record_at(2) + FRAMES_FR_PAD_ACTIONS,
                                fighter_record_at(4) + FRAMES_FR_PAD_ACTIONS, (guest_addr)FRAMES_SHARED_BLOCK_0}) {
            EXPECT_EQ(guest_ld16(copy), c.action);
            EXPECT_EQ(guest_ld8(copy + 8), 0xA5u);
        }
        EXPECT_EQ(guest_ld16(fighter_record_at(1) + FRAMES_FR_PAD_ACTIONS), 0u);
        EXPECT_EQ(guest_ld16(fighter_record_at(5) + FRAMES_FR_PAD_ACTIONS), 0u);
    }
}

TEST(title_mode_frames, frame_bodies_run_the_table_entry)
{
    TitleGuest g;
    ServiceFakes f(g);
    f.add({TITLE_SERVICE(object_list_run, CDECL, 1), TITLE_SERVICE(frame_callback_add, CDECL, 1),
           TITLE_SERVICE(scene_layout_callbacks_add, CDECL, 0)});
    const guest_addr gs = g.game_state_block();
    std::string ran;
    const guest_addr routines[] = {ROUTINE_0, ROUTINE_1, ROUTINE_2, ROUTINE_3};
    for (uint32_t i = 0; i < 4; i++)
        g.fake(routines[i]).body = [&ran, i] { ran += (char)('0' + i); };
    g.write_table32(FRAMES_TABLE_E, {ROUTINE_0, ROUTINE_1, ROUTINE_2});
    g.write_table32(FRAMES_TABLE_A, {ROUTINE_2, ROUTINE_1, ROUTINE_0});
    g.write_table32(FRAMES_TABLE_B, {ROUTINE_3, ROUTINE_2, ROUTINE_1, ROUTINE_0});
    static const struct {
        GuestEntry body;
        uint8_t layout_only;
        int8_t join_pass;
        uint8_t sub_state, sub_step, local7;
        std::string ran;
        std::vector<uint32_t> passes;
    } cases[] = {
        {gfn::mode_run_substate_e, 0, 0, 1, 0, 0, "1", {DRAW_PASS_SCREEN}},
        {gfn::mode_run_substate_e, 1, 1, 1, 0, 0, "", {DRAW_PASS_SCREEN, DRAW_PASS_B}},
        {gfn::mode_run_substate_e, 1, 2, 1, 0, 0, "", {DRAW_PASS_B}},
        {gfn::mode_run_substate_a, 1, 0, 0, 0, 0, "2", {DRAW_PASS_SCREEN}},
        {gfn::mode_run_substate_a, 0, 0, 3, 0, 0, "", {DRAW_PASS_SCREEN}}, // past the table
        {gfn::mode_run_substate_b, 0, 0, 0, 3, 0, "0", {DRAW_PASS_SCREEN_B}},
        {gfn::mode_run_substate_b, 0, 0, 0, 0, 2, "3", {}},
    };
    for (const auto& c : cases) {
        ran.clear();
        f.clear_order();
        f["frame_callback_add"].fake->calls.clear();
        f["object_list_run"].fake->calls.clear();
        g.write8(gs + MODE_GS_LAYOUT_ONLY, c.layout_only);
        g.write8(gs + MODE_GS_JOIN_PASS, (uint8_t)c.join_pass);
        g.write8(gs + MODE_GS_SUB_STATE, c.sub_state);
        g.write8(gs + MODE_GS_SUB_STEP, c.sub_step);
        g.write8(gs + MODE_GS_LOCAL_7, c.local7);
        g.call_cdecl(c.body);
        EXPECT_EQ(ran, c.ran);
        std::vector<uint32_t> passes;
        for (const auto& call : f["frame_callback_add"].fake->calls)
            passes.push_back(call.args[0]);
        EXPECT_EQ(passes, c.passes) << c.ran;
        EXPECT_EQ(f.count("object_list_run"), c.layout_only && c.body.addr == gfn::mode_run_substate_e.addr ? 0u : 2u);
    }
}

TEST(title_mode_frames, pause_gate_and_handler_table)
{
    TitleGuest g;
    ServiceFakes f(g);
    f.add({TITLE_SERVICE(fade_remaining, CDECL, 0), TITLE_SERVICE(frame_callback_add, CDECL, 1)});
    const guest_addr gs = g.game_state_block();
    FakeFunction& handler = g.fake(ROUTINE_1, GUEST_CONV_CDECL, 0, 0x55);
    g.write8(gs + MODE_GS_PLAY_KIND, 2);
    g.call_cdecl(gfn::mode_handler_table_set, {2, ROUTINE_1});
    EXPECT_EQ(guest_ld32(FRAMES_ITEM_TABLE + 8), (uint32_t)ROUTINE_1);
    g.write32(FRAMES_PAD_SLOTS + FRAMES_SLOT_PORT, 1);
    g.write8(FRAMES_PAD_STATES + 4, 1);
    g.write8(MODE_PAUSE_OWNER, 0);
    g.write8(MODE_FREEZE_COUNT, 0);
    g.write32(MODE_PAUSE_COUNT, 0);
    g.write32(FRAMES_DELAY, 1);

    // A fade, then one idle frame, then the handler.
    f.script("fade_remaining", {2, 1, 0});
    std::vector<size_t> handler_calls;
    for (int frame = 0; frame < 4; frame++) {
        g.call_cdecl(gfn::mode_pause_gate);
        handler_calls.push_back(handler.calls.size());
    }
    EXPECT_EQ(handler_calls, (std::vector<size_t>{0, 0, 0, 1}));
    EXPECT_EQ(guest_cpu()->eax, 0x55u);

    // The pad is gone: pause, the fade switched off.
    g.write32(FADE_BLOCK_ADDR + FADE_ACTIVE, 1);
    g.write8(FRAMES_PAD_STATES + 4, 0);
    g.call_cdecl(gfn::mode_pause_gate);
    EXPECT_EQ(guest_ld8(MODE_PAUSE_OWNER), 1u);
    EXPECT_EQ(guest_ld8(MODE_FREEZE_COUNT), 1u);
    EXPECT_EQ(guest_ld32(MODE_PAUSE_COUNT), 1u);
    EXPECT_EQ(guest_ld32(FADE_BLOCK_ADDR + FADE_ACTIVE), 0u);
    // Paused: layout only until 0x8000 is pressed.
    g.write32(FRAMES_PAD_SLOTS + FRAMES_SLOT_PRESSED, 0x4000);
    g.call_cdecl(gfn::mode_pause_gate);
    EXPECT_EQ(guest_ld32(MODE_FRAME_SKIP), 1u);
    EXPECT_EQ(f.count("frame_callback_add"), 2u);
    g.write32(FRAMES_PAD_SLOTS + FRAMES_SLOT_PRESSED, 0x8000);
    g.call_cdecl(gfn::mode_pause_gate);
    EXPECT_EQ(guest_ld8(MODE_PAUSE_OWNER), 0u);
    EXPECT_EQ(guest_ld32(MODE_FRAME_SKIP), 0u);
    EXPECT_EQ(guest_ld32(MODE_PAUSE_COUNT), 0u);
    EXPECT_EQ(guest_ld32(FADE_BLOCK_ADDR + FADE_ACTIVE), 1u);
    EXPECT_EQ(handler.calls.size(), 1u);

    // The table call: the handler sees the caller's arguments in place.
    FakeFunction& with_args = g.fake(ROUTINE_2, GUEST_CONV_CDECL, 2, 7);
    g.write32(FRAMES_ITEM_TABLE + 12, ROUTINE_2);
    EXPECT_EQ(g.call_cdecl(gfn::mode_handler_table_call, {3, 99}), 7u);
    ASSERT_EQ(with_args.calls.size(), 1u);
    EXPECT_EQ(with_args.calls[0].args, (std::vector<uint32_t>{3, 99}));
    // A word that is no code: eax 0, the stack balanced.
    g.write32(FRAMES_ITEM_TABLE + 16, 0x1F1F0);
    StderrCapture err;
    EXPECT_EQ(g.call_cdecl(gfn::mode_handler_table_call, {4}), 0u);
}

TEST(title_mode_frames, hud_phases)
{
    TitleGuest g;
    ServiceFakes f(g);
    f.add({TITLE_SERVICE(hud_fighter_plates_spawn, CDECL, 0), TITLE_SERVICE(hud_fighter_elements_spawn, CDECL, 0),
           TITLE_SERVICE(hud_side_pair_spawn_checked, CDECL, 0), TITLE_SERVICE(hud_timer_digits_spawn, CDECL, 0),
           TITLE_SERVICE(hud_fixed_objects_spawn, CDECL, 0)});
    g.write16(HUD_PHASE_A, 77);
    g.call_cdecl(gfn::hud_start_match_set);
    EXPECT_EQ(f.order(), (std::vector<std::string>{"hud_fighter_plates_spawn", "hud_fighter_elements_spawn",
                                                   "hud_side_pair_spawn_checked", "hud_timer_digits_spawn",
                                                   "hud_fixed_objects_spawn"}));
    // After 16 steps phase A has turned once; B half, C a quarter, D an eighth.
    for (int i = 0; i < 16; i++)
        g.call_cdecl(gfn::hud_phase_counters_step);
    EXPECT_EQ(guest_ld16(HUD_PHASE_A), 0u);
    EXPECT_EQ(guest_ld16(HUD_PHASE_B), 32768u);
    EXPECT_EQ(guest_ld16(HUD_PHASE_C), 16384u);
    EXPECT_EQ(guest_ld16(HUD_PHASE_D), 8192u);
}
