#include <gtest/gtest.h>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/fighter_substep.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/fighter_behaviour.h"

namespace {

struct SubstepFixture : FighterLibFixture {
    SubstepFixture()
    {
        fakes.add({TITLE_SERVICE(fighter_hold_timer_step, CDECL, 1), TITLE_SERVICE(fighter_score_add, CDECL, 3),
                   TITLE_SERVICE(camera_update_mode, CDECL, 0), TITLE_SERVICE(ai_random_pick, CDECL, 3),
                   TITLE_SERVICE(fighter_update_hit_counter, CDECL, 1),
                   TITLE_SERVICE(object_color_effect_update, CDECL, 2), TITLE_SERVICE(fighter_face_opponent, CDECL, 1),
                   TITLE_CALLEE_FAKE(effect_spawn_four, CDECL, 1)});
        g.fake(gfn::fighter_start_fall, GUEST_CONV_REGISTER, 0);
        f = rec(0);
    }
    guest_addr f = 0;
};

} // namespace

TEST(fighter_substep, run_and_advance)
{
    static const struct {
        uint8_t linked_hitstop, index;
        uint32_t routine_result, eax;
        bool ran;
    } cases[] = {{0, 3, 0x101, 0x101, true}, {1, 3, 0x101, 0, false}, {0, 7, 0x101, 0, false}};
    for (const auto& c : cases) {
        SubstepFixture t;
        FakeFunction& routine = t.code_fake(1);
        routine.eax = c.routine_result;
        for (uint32_t i = 0; i < 7; i++)
            t.g.write32(0x2EE640 + 4 * i, i == 3 ? routine.addr : 0);
        t.g.write32(0x2EE640 + 28, routine.addr); // the next table's first word
        t.g.write32(t.f + FR_LINK, t.rec(1));
        t.g.write8(t.rec(1) + FR_HITSTOP, c.linked_hitstop);
        t.g.write8(t.f + FR_SUB_STEP, c.index);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_run_substep, {t.f}), c.eax);
        EXPECT_EQ(routine.calls.size(), c.ran ? 1u : 0u);
        EXPECT_EQ(guest_ld8(t.f + FR_SUB_STEP), c.index);
    }
    SubstepFixture t;
    t.g.write8(t.f + FR_SUB_STEP, 2);
    t.fakes.script("fighter_hold_timer_step", {0x500});
    EXPECT_EQ(t.g.call_cdecl(gfn::fighter_substep_advance, {t.f}), 0x500u);
    EXPECT_EQ(guest_ld8(t.f + FR_SUB_STEP), 3u);
    EXPECT_EQ(guest_ld16(t.f + FR_SUBSTEP_COUNTDOWN), 4u);
}

TEST(fighter_substep, state27_window)
{
    static const struct {
        const char* what;
        int16_t window;
        uint8_t hold_flags, computer;
        uint32_t pick;
        uint16_t rel, pressed;
        uint32_t eax;
        int16_t window_after;
        size_t picks;
    } cases[] = {
        {"acts in time", 5, 0, 0, 0, 0x0800, 0x0020, 1, 4, 0},
        {"last frame runs out", 1, 0, 0, 0, 0x0800, 0x0020, 0, 0, 0},
        {"closed by the hold flags", 5, 0x80, 0, 0, 0x0800, 0x0020, 0, 4, 0},
        {"no direction", 5, 0, 0, 0, 0, 0x0020, 0, 4, 0},
        {"no button", 5, 0, 0, 0, 0x0400, 0x0040, 0, 4, 0},
        {"computer picks it", 5, 0, 1, 1, 0, 0, 1, 4, 1},
        {"computer declines, input still counts", 5, 0, 1, 0, 0x0400, 0x0100, 1, 0, 1},
        {"computer declines", 5, 0, 1, 0, 0, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SubstepFixture t;
        t.g.write16(t.f + FR_SUBSTEP_COUNTDOWN, (uint16_t)c.window);
        t.g.write8(t.f + FR_HOLD_FLAGS, c.hold_flags);
        t.g.write8(t.f + FR_COMPUTER, c.computer);
        t.g.write16(t.f + FR_INPUT_REL, c.rel);
        t.g.write16(t.f + FR_INPUT_REL_PRESSED, c.pressed);
        t.g.write8(t.f + FR_MOVE_PHASE, 1);
        t.fakes.script("ai_random_pick", {c.pick});
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_try_state27, {t.f}) & 0xFF, c.eax) << c.what;
        EXPECT_EQ((int16_t)guest_ld16(t.f + FR_SUBSTEP_COUNTDOWN), c.window_after) << c.what;
        EXPECT_EQ(t.fakes.count("ai_random_pick"), c.picks) << c.what;
        if (c.picks)
            EXPECT_EQ(t.fakes["ai_random_pick"].call(0).args, (std::vector<uint32_t>{t.f, 31, 2})) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_STATE), c.eax ? 27u : 0u) << c.what;
        if (!c.eax)
            continue;
        EXPECT_EQ(guest_ld8(t.f + FR_RECOVERY), 4u) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_VARIANT), 1u) << c.what;
        EXPECT_EQ(t.fakes["fighter_score_add"].call(0).args, (std::vector<uint32_t>{t.f, 0, 0x700000})) << c.what;
        EXPECT_EQ(t.fakes.count("camera_update_mode"), 1u) << c.what;
    }
}

TEST(fighter_substep, state27_with_the_partner)
{
    static const struct {
        float bx;
        uint8_t a_facing;
    } cases[] = {{100.0f, 0}, {150.0f, 1}, {50.0f, 0}};
    for (const auto& c : cases) {
        SubstepFixture t;
        const guest_addr a = t.f, b = t.rec(1);
        t.g.writef32(a + FR_X, 100.0f);
        t.g.writef32(b + FR_X, c.bx);
        t.g.write32(a + FR_LINK, b);
        t.g.write8(b + FR_STATE, 31);
        t.g.write8(b + FR_MOVE_PHASE, 2);
        t.g.write8(b + FR_AIR_NIBBLES, 9);
        t.g.writef32(b + FR_VEL_X, 4.0f);
        t.fakes.clear_order();
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_enter_state27_partner, {a}), 1u);
        EXPECT_EQ(guest_ld8(a + FR_FACING), c.a_facing);
        EXPECT_EQ(guest_ld16(a + FR_DISPLAY_FACING), c.a_facing);
        EXPECT_EQ(guest_ld8(b + FR_FACING), c.a_facing ^ 1u);
        EXPECT_EQ(guest_ld8(a + FR_STATE), 27u);
        EXPECT_EQ(guest_ld8(a + FR_VARIANT), 0u);
        EXPECT_EQ(guest_ld8(b + FR_STATE), 3u) << "turned out into the air neutral";
        EXPECT_EQ(guest_ld8(b + FR_PREV_STATE), 31u);
        EXPECT_EQ(guest_ld8(b + FR_MOVE_PHASE), 0u);
        EXPECT_EQ(guest_ld8(b + FR_AIR_NIBBLES), 0u);
        EXPECT_EQ(guest_ldf32(b + FR_VEL_X), 0.0f);
        EXPECT_EQ(t.fakes["effect_spawn_four"].call(0).args, std::vector<uint32_t>{a + FR_X});
        EXPECT_EQ(t.fakes["fighter_face_opponent"].call(0).args, std::vector<uint32_t>{b});
        EXPECT_EQ(trace_of(t.fakes.order(), {"effect_spawn_four", "fighter_score_add", "object_color_effect_update",
                                             "fighter_face_opponent", "camera_update_mode"}),
                  (std::vector<std::string>{"effect_spawn_four", "fighter_score_add", "object_color_effect_update",
                                            "fighter_face_opponent", "camera_update_mode"}));
    }
}

TEST(fighter_substep, slot1_call)
{
    static const struct {
        uint8_t flags, position;
        size_t calls;
    } cases[] = {{0, 0, 1}, {4, 0, 0}, {0, 1, 0}, {0xFB, 0, 1}};
    for (const auto& c : cases) {
        SubstepFixture t;
        FakeFunction& slot1 = t.handler_fake(0, 1, 1);
        t.g.write8(MATCH_FLAGS_BYTE, c.flags);
        t.g.write8(t.f + FR_TEAM_POSITION, c.position);
        t.g.write8(t.f + FR_SPECIAL_MARKER, 6);
        t.g.call_cdecl(gfn::fighter_call_slot1_if, {t.f});
        EXPECT_EQ(slot1.calls.size(), c.calls);
        EXPECT_EQ(guest_ld8(t.f + FR_SPECIAL_MARKER), 0u);
    }
}

TEST(fighter_substep, partner_offer)
{
    static const struct {
        const char* what;
        uint8_t state, marker, flags, forbidden, in_play;
        int16_t health, delay;
        uint32_t joins;
        bool asked;
        uint8_t marker_after;
    } cases[] = {
        {"joins", 29, 0, 0, 0, 0, 50, 0, 1, true, 6},
        {"declines", 29, 0, 0, 0, 0, 50, 0, 0, true, 0},
        {"not in 29", 21, 0, 0, 0, 0, 50, 0, 1, false, 0},
        {"already joined", 29, 6, 0, 0, 0, 50, 0, 1, false, 6},
        {"suppressed", 29, 0, 4, 0, 0, 50, 0, 1, false, 0},
        {"member forbidden", 29, 0, 0, 0x02, 0, 50, 0, 1, false, 0},
        {"other member forbidden", 29, 0, 0, 0x05, 0, 50, 0, 1, true, 6},
        {"partner in play", 29, 0, 0, 0, 1, 50, 0, 1, false, 0},
        {"partner knocked out", 29, 0, 0, 0, 0, 0, 0, 1, false, 0},
        {"partner regenerating", 29, 0, 0, 0, 0, 50, 3, 1, false, 0},
    };
    for (const auto& c : cases) {
        SubstepFixture t;
        const guest_addr f = t.rec(1), p = t.rec(3); // side 1, member 1
        FakeFunction& join = t.handler_fake(3, 13, 1);
        join.eax = c.joins;
        t.g.write8(f + FR_STATE, c.state);
        t.g.write8(f + FR_SPECIAL_MARKER, c.marker);
        t.g.write8(MATCH_FLAGS_BYTE, c.flags);
        t.g.write8(t.mr + 74 + 1, c.forbidden);
        t.g.write8(p + FR_IN_PLAY, c.in_play);
        t.g.write16(p + FR_HEALTH, (uint16_t)c.health);
        t.g.write16(p + FR_REGEN_DELAY, (uint16_t)c.delay);
        const guest_addr words[] = {852, 854, 856, 858, 860, 862, 864, 866};
        for (guest_addr w : words)
            t.g.write16(f + w, (uint16_t)(0x100 + w));
        t.g.call_cdecl(gfn::fighter_offer_partner_join, {f});
        EXPECT_EQ(join.calls.size(), c.asked ? 1u : 0u) << c.what;
        if (c.asked)
            EXPECT_EQ(join.calls[0].args, std::vector<uint32_t>{p}) << c.what;
        for (guest_addr w : words)
            EXPECT_EQ(guest_ld16(p + w), c.asked ? 0x100u + w : 0u) << c.what << " word " << w;
        EXPECT_EQ(guest_ld8(f + FR_SPECIAL_MARKER), c.marker_after) << c.what;
        EXPECT_EQ(guest_ld8(f + FR_CALLED_PARTNER), c.asked && c.joins ? 1u : 0u) << c.what;
    }
}
