#include <gtest/gtest.h>

#include <initializer_list>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/callees.h"
#include "title/core/entries/platform.h"
#include "title/fighters/states/fstate_fields.h"
#include "title/fighters/states/fstate_frame.h"
#include "title/game/entries/fighter_behaviour.h"
#include "title/game/entries/fighter_library.h"

namespace {

// The frame update's callees faked; slot 0 (the state routine) and the
// phase routine of every hit phase are recording fakes.
struct FrameFixture : FighterLibFixture {
    FrameFixture()
    {
        fakes.add({TITLE_SERVICE(fighter_opponent_gap, CDECL, 1), TITLE_SERVICE(ai_scan_fighters, CDECL, 1),
                   TITLE_SERVICE(ai_frame, CDECL, 1), TITLE_SERVICE(fighter_call_slot1_if, CDECL, 1),
                   TITLE_SERVICE(fighter_offer_partner_join, CDECL, 1), TITLE_SERVICE(fighter_keep_on_screen, CDECL, 1),
                   TITLE_SERVICE(fighter_mash_countdown, CDECL, 1), TITLE_SERVICE(fighter_hitstop_shake, CDECL, 1),
                   TITLE_SERVICE(fighter_anim_step_flagged, CDECL, 1), TITLE_SERVICE(fighter_clamp_to_view, CDECL, 1),
                   TITLE_SERVICE(fighter_clamp_to_view_alt, CDECL, 1),
                   TITLE_SERVICE(fighter_stun_gauge_reset, CDECL, 1),
                   TITLE_SERVICE(object_color_effect_update, CDECL, 2), TITLE_SERVICE(fighter_frame_tail, CDECL, 1),
                   TITLE_SERVICE(fighter_push_step, CDECL, 1)});
        f = rec(0);
        state = &handler_fake(0, HANDLER_SLOT_STATE, 1);
        phase = &code_fake(1);
        for (uint32_t p = 0; p < 4; p++)
            g.write32(FSTATE_PHASE_TABLE + 4 * p, phase->addr);
    }
    void frame() { g.call_cdecl(gfn::fighter_frame_update, {f}); }
    std::vector<std::string> trace()
    {
        return trace_of(fakes.order(),
                        {"fighter_opponent_gap", "ai_scan_fighters", "ai_frame", "fighter_call_slot1_if",
                         "fighter_offer_partner_join", "fighter_keep_on_screen", "fighter_mash_countdown",
                         "fighter_hitstop_shake", "fighter_anim_step_flagged", "fighter_clamp_to_view",
                         "fighter_clamp_to_view_alt", "fighter_stun_gauge_reset", "object_color_effect_update",
                         "fighter_frame_tail", "fighter_push_step"});
    }
    guest_addr f = 0;
    FakeFunction* state = nullptr;
    FakeFunction* phase = nullptr;
};

using Trace = std::vector<std::string>;

} // namespace

TEST(fstate_frame, update_order_by_record)
{
    static const struct {
        const char* what;
        uint8_t character, computer, partner_check, opponent_juggle, request, hitstop;
        Trace trace;
        size_t states, phases;
        uint8_t layer;
    } cases[] = {
        {"solo character", 26, 1, 1, 0, 0, 0, {}, 0, 0, 29},
        {"normal frame",
         3,
         0,
         0,
         0,
         0,
         0,
         {"fighter_opponent_gap", "ai_scan_fighters", "fighter_call_slot1_if", "fighter_mash_countdown",
          "fighter_clamp_to_view", "fighter_clamp_to_view_alt", "fighter_push_step"},
         1,
         1,
         0},
        {"computer, partner check, juggled opponent",
         24,
         1,
         1,
         1,
         0,
         0,
         {"fighter_opponent_gap", "ai_scan_fighters", "ai_frame", "fighter_call_slot1_if", "fighter_offer_partner_join",
          "fighter_keep_on_screen", "fighter_mash_countdown", "fighter_push_step"},
         1,
         1,
         29},
        {"team request stops the frame",
         3,
         0,
         0,
         0,
         1,
         0,
         {"fighter_opponent_gap", "ai_scan_fighters", "fighter_call_slot1_if"},
         0,
         0,
         0},
        {"hit-stop ranks even with a juggled opponent",
         3,
         0,
         0,
         1,
         0,
         2,
         {"fighter_opponent_gap", "ai_scan_fighters", "fighter_call_slot1_if", "fighter_keep_on_screen",
          "fighter_mash_countdown", "fighter_hitstop_shake", "fighter_anim_step_flagged", "fighter_clamp_to_view",
          "fighter_clamp_to_view_alt", "fighter_push_step"},
         1,
         0,
         0},
    };
    for (const auto& c : cases) {
        FrameFixture t;
        FakeFunction& solo = t.handler_fake(0, 24, 1);
        t.g.write8(t.f + FR_CHARACTER, c.character);
        t.g.write8(t.f + FR_COMPUTER, c.computer);
        t.g.write8(t.f + FS_PARTNER_CHECK, c.partner_check);
        t.g.write8(t.f + FS_COUNT_1036, 9);
        t.g.write8(FighterLibFixture::rec(1) + FR_JUGGLE, c.opponent_juggle);
        t.g.write8(t.f + FR_HITSTOP, c.hitstop);
        t.g.write8(t.f + FR_TEAM_POSITION, 1); // no input decoding
        t.g.write8(t.f + FR_HIT_CLASSES, 0x11);
        if (c.request)
            t.fakes.on_call("fighter_call_slot1_if", [&](const FakeCall&) { guest_st8(t.f + FR_SPECIAL_MARKER, 5); });
        t.frame();
        EXPECT_EQ(t.trace(), c.trace) << c.what;
        EXPECT_EQ(t.state->calls.size(), c.states) << c.what;
        EXPECT_EQ(t.phase->calls.size(), c.phases) << c.what;
        EXPECT_EQ(solo.calls.size(), c.character == 26 ? 1u : 0u) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_DRAW_ORDER), c.layer) << c.what;
        // A stopped frame keeps last frame's hit enables.
        EXPECT_EQ(guest_ld8(t.f + FR_HIT_CLASSES), c.states ? 0x80 : 0x11) << c.what;
    }
}

TEST(fstate_frame, countdowns_of_a_normal_frame)
{
    static const struct {
        const char* what;
        guest_addr field;
        int width;
        uint32_t before, after;
        guest_addr flag; // 0: none
        uint8_t flag_after;
    } cases[] = {
        {"byte countdown", FR_RECOVERY, 1, 3, 2, 0, 0},
        {"byte at 0 stays", FR_INPUT_LOCK, 1, 0, 0, 0, 0},
        {"+654 counts while positive", FR_STATE21_PERMIT, 1, 3, 2, 0, 0},
        {"+654 = 255 stands", FR_STATE21_PERMIT, 1, 255, 255, 0, 0},
        {"+828 out clears +827", FS_COLOUR_COUNT, 1, 1, 0, FS_COLOUR_827, 0},
        {"+828 running keeps +827", FS_COLOUR_COUNT, 1, 2, 1, FS_COLOUR_827, 7},
        {"+828 negative is cleared", FS_COLOUR_COUNT, 1, 0xF0, 0, FS_COLOUR_827, 0},
        {"+1018 out clears +1026", FS_COUNT_1018, 2, 1, 0, FS_FLAG_1026, 0},
        {"+1020 running keeps +1027", FS_COUNT_1020, 2, 5, 4, FS_FLAG_1027, 7},
        {"+1029 out clears +1028", FS_COUNT_1029, 1, 1, 0, FS_ANIM_ONLY_GATE, 0},
        {"+1036 out clears +1037", FS_COUNT_1036, 1, 1, 0, FS_PARTNER_CHECK, 0},
        {"+1022 running sets +532", FS_SPEED_COUNT_A, 2, 2, 1, FR_TIMED_MODE, 1},
        {"+1024 out clears +532", FS_SPEED_COUNT_B, 2, 1, 0, FR_TIMED_MODE, 0},
        {"+506 word", FR_WORD_506, 2, 0x100, 0xFF, 0, 0},
        {"+824", FR_CLAMP_ALT, 1, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        FrameFixture t;
        t.g.write8(t.f + FR_TEAM_POSITION, 1);
        if (c.flag)
            t.g.write8(t.f + c.flag, 7);
        if (c.width == 1)
            t.g.write8(t.f + c.field, (uint8_t)c.before);
        else
            t.g.write16(t.f + c.field, (uint16_t)c.before);
        t.frame();
        const uint32_t got = c.width == 1 ? guest_ld8(t.f + c.field) : guest_ld16(t.f + c.field);
        EXPECT_EQ(got, c.after) << c.what;
        if (c.flag)
            EXPECT_EQ(guest_ld8(t.f + c.flag), c.flag_after) << c.what;
    }
}

TEST(fstate_frame, hitstop_buffers_buttons_and_stands_timers)
{
    FrameFixture t;
    t.g.write8(t.f + FR_HITSTOP, 3);
    t.g.write8(t.f + FR_RECOVERY, 9);
    t.g.write8(t.f + FR_MOVE_PHASE, 1);
    // Decoded by the real input routine: a new button each frame.
    const uint16_t raw[] = {0x0010, 0x0030, 0x0070, 0x0000};
    const FrameTrace tr = run_frames(4,
                                     [&](int i) {
                                         t.g.write16(t.f + FS_RAW_INPUT, raw[i]);
                                         t.frame();
                                     },
                                     {{"hitstop", t.f + FR_HITSTOP, 1},
                                      {"recovery", t.f + FR_RECOVERY, 1},
                                      {"pressed", t.f + FR_ATTACK_BUTTONS_B, 2},
                                      {"held", t.f + FR_ATTACK_BUTTONS_A, 2},
                                      {"grab flag", t.f + FR_GRABBER, 1}});
    EXPECT_EQ(tr.column("hitstop"), (std::vector<uint32_t>{2, 1, 0, 0}));
    EXPECT_EQ(tr.column("recovery"), (std::vector<uint32_t>{9, 9, 9, 8}));
    EXPECT_EQ(tr.column("pressed"), (std::vector<uint32_t>{0x10, 0x30, 0x70, 0x70}));
    EXPECT_EQ(tr.column("held"), (std::vector<uint32_t>{0x10, 0x30, 0x70, 0x70}));
    EXPECT_EQ(tr.column("grab flag"), (std::vector<uint32_t>{1, 1, 1, 1}));
    EXPECT_EQ(t.state->calls.size(), 4u);
    EXPECT_EQ(t.phase->calls.size(), 1u);
}

TEST(fstate_frame, match_input_masks)
{
    static const guest_addr WORDS[] = {FR_INPUT_HELD, FR_INPUT_PRESSED,     FR_INPUT_PREV,
                                       FR_INPUT_REL,  FR_INPUT_REL_PRESSED, FR_INPUT_REL_PREV};
    static const struct {
        uint8_t flags, side_off;
        uint16_t after[6];
    } cases[] = {
        {0x00, 0x00, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
        {0x02, 0x00, {0x8000, 0, 0xFFFF, 0, 0, 0xFFFF}},
        {0x00, 0x01, {0x8000, 0, 0xFFFF, 0, 0, 0xFFFF}},
        {0x00, 0x02, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}}, // the other side's bit
        {0x04, 0x00, {0x0C00, 0x0C00, 0x0C00, 0x0C00, 0x0C00, 0x0C00}},
        {0x06, 0x00, {0x8000, 0, 0xFFFF, 0, 0, 0xFFFF}},
    };
    for (const auto& c : cases) {
        FrameFixture t;
        t.g.write8(t.f + FR_TEAM_POSITION, 1);
        for (guest_addr w : WORDS)
            t.g.write16(t.f + w, 0xFFFF);
        t.g.write8(MATCH_FLAGS_BYTE, c.flags);
        t.g.write8(MATCH_SIDE_INPUT_OFF, c.side_off);
        t.frame();
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(guest_ld16(t.f + WORDS[i]), c.after[i]) << (int)c.flags << " word " << WORDS[i];
    }
}

TEST(fstate_frame, hit_enables_timed_effect_and_tail)
{
    static const struct {
        const char* what;
        uint8_t no_attack, no_hit, phase, hold;
        uint16_t timed;
        uint8_t armour, force_tail;
        uint8_t attack, hurt, timed_state;
        uint16_t timed_after;
        size_t resets, tails;
    } cases[] = {
        {"free", 0, 0, 0, 0, 0, 0, 0, 0x80, 0x80, 0, 0, 0, 0},
        {"+512 off", 2, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0},
        {"+513 off", 0, 2, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0},
        {"grabbing", 0, 0, 1, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0},
        {"held, +522 0", 0, 0, 2, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0},
        {"held, +522 set", 0, 0, 2, 3, 0, 0, 0, 0x80, 0x80, 0, 0, 0, 0},
        {"timed runs", 0, 0, 0, 0, 5, 0, 0, 0x80, 0x80, 1, 4, 0, 1},
        {"timed runs out", 0, 0, 0, 0, 1, 0, 0, 0x80, 0x80, 0, 0, 1, 0},
        {"armour stands the timer, forces the tail", 0, 0, 0, 0, 5, 0x80, 0, 0x80, 0x80, 0, 5, 0, 1},
        {"game option", 0, 0, 0, 0, 0, 0, 1, 0x80, 0x80, 2, 0, 0, 1},
    };
    for (const auto& c : cases) {
        FrameFixture t;
        t.g.write8(t.f + FR_TEAM_POSITION, 1);
        t.g.write8(t.f + FS_NO_ATTACK, c.no_attack);
        t.g.write8(t.f + FR_RECOVERY, c.no_hit);
        t.g.write8(t.f + FR_MOVE_PHASE, c.phase);
        t.g.write8(t.f + FR_HOLD_STATE, c.hold);
        t.g.write16(t.f + FS_TIMED_COUNT, c.timed);
        t.g.write8(t.f + FR_ARMOUR, c.armour);
        t.g.write8(t.gs + 187, c.force_tail);
        t.frame();
        EXPECT_EQ(guest_ld8(t.f + FR_HIT_CLASSES), c.attack) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_HIT_433), c.hurt) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FS_TIMED_STATE), c.timed_state) << c.what;
        EXPECT_EQ(guest_ld16(t.f + FS_TIMED_COUNT), c.timed_after) << c.what;
        EXPECT_EQ(t.fakes.count("fighter_stun_gauge_reset"), c.resets) << c.what;
        EXPECT_EQ(t.fakes.count("object_color_effect_update"), c.resets) << c.what;
        EXPECT_EQ(t.fakes.count("fighter_frame_tail"), c.tails) << c.what;
    }
}

TEST(fstate_frame, team_control_reaches_the_frame_update_through_the_step)
{
    FrameFixture t;
    t.g.write8(t.f + FR_TEAM_POSITION, 1);
    t.g.write8(t.f + FS_STEP_INDEX, 0);
    t.g.write32(FSTATE_STEP_TABLE, gfn::fighter_frame_update.addr);
    const guest_addr dispatch = title_callee_lookup("fighter_frame_dispatch");
    ASSERT_EQ(dispatch, gfn::fighter_step.addr);
    t.g.call_cdecl(GuestEntry{dispatch}, {t.f});
    EXPECT_EQ(t.state->calls.size(), 1u);
    EXPECT_EQ(t.fakes.count("fighter_push_step"), 1u);
    // Off the field: no frame.
    t.g.write8(t.f + FR_IN_PLAY, 0);
    t.g.call_cdecl(GuestEntry{dispatch}, {t.f});
    EXPECT_EQ(t.state->calls.size(), 1u);
}
