#include <gtest/gtest.h>

#include <limits>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/fighter_can_act.h"

namespace {

struct ActFixture : FighterLibFixture {
    ActFixture()
    {
        fakes.add(TITLE_SERVICE(rng_next, CDECL, 0));
        for (uint32_t s = 0; s < 64; s++)
            g.write8(0x2EE79C + s, s == 40 ? 1 : 0);
        g.writef32(0x5C9EE0, 200.0f);
        g.writef32(0x2CFCD8, 20.0f);
        f = rec(0);
        g.writef32(f + FR_FLOOR, 10.0f);
        g.writef32(f + FR_Y, 10.0f);
    }
    guest_addr f = 0;
};

} // namespace

TEST(fighter_can_act, three_strengths)
{
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    enum {
        FULL = 1,
        BASIC = 2,
        CANCEL = 4
    };
    static const struct {
        const char* what;
        uint8_t state, no_act, lock, guard_anim, cls, phase, juggle, ground;
        int8_t permit;
        float y;
        int allowed; // bits: FULL, BASIC, CANCEL
    } cases[] = {
        {"free", 0, 0, 0, 0, 0, 0, 0, 0, 0, 10.0f, FULL | BASIC | CANCEL},
        {"acting forbidden", 0, 1, 0, 0, 0, 0, 0, 0, 0, 10.0f, BASIC},
        {"input locked", 0, 0, 1, 0, 0, 0, 0, 0, 0, 10.0f, BASIC},
        {"guard animation in 18", 18, 0, 0, 1, 0, 0, 0, 0, 0, 10.0f, BASIC},
        {"guard animation outside 18-19", 5, 0, 0, 1, 0, 0, 0, 0, 0, 10.0f, FULL | BASIC | CANCEL},
        {"frame class 0x20", 0, 0, 0, 0, 0x20, 0, 0, 0, 0, 10.0f, BASIC},
        {"frame class 0x40", 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 10.0f, FULL | BASIC | CANCEL},
        {"move phase", 0, 0, 0, 0, 0, 1, 0, 0, 0, 10.0f, 0},
        {"state 21, permit 0", 21, 0, 0, 0, 0, 0, 0, 0, 0, 10.0f, 0},
        {"state 21, permit positive", 21, 0, 0, 0, 0, 0, 0, 0, 3, 10.0f, CANCEL},
        {"state 21, negative, attack class", 21, 0, 0, 0, 0x80, 0, 0, 0, -1, 10.0f, CANCEL},
        {"state 21, negative, other class", 21, 0, 0, 0, 0xC0, 0, 0, 0, -1, 10.0f, 0},
        {"state 28", 28, 0, 0, 0, 0, 0, 0, 0, 0, 10.0f, 0},
        {"state 29", 29, 0, 0, 0, 0, 0, 0, 0, 0, 10.0f, FULL | BASIC},
        {"opponent juggled", 0, 0, 0, 0, 0, 0, 1, 0, 0, 10.0f, 0},
        {"airborne on the floor", 0, 0, 0, 0, 0, 0, 0, 2, 0, 10.0f, 0},
        {"airborne above the floor", 0, 0, 0, 0, 0, 0, 0, 2, 0, 11.0f, FULL | BASIC | CANCEL},
        {"airborne at the ceiling limit", 0, 0, 0, 0, 0, 0, 0, 2, 0, 180.0f, 0},
        {"airborne, NaN passes", 0, 0, 0, 0, 0, 0, 0, 2, 0, NaN, FULL | BASIC | CANCEL},
        {"state table forbids", 40, 0, 0, 0, 0, 0, 0, 0, 0, 10.0f, 0},
    };
    for (const auto& c : cases) {
        ActFixture t;
        t.g.write8(t.f + FR_STATE, c.state);
        t.g.write8(t.f + FR_NO_ACT, c.no_act);
        t.g.write8(t.f + FR_INPUT_LOCK, c.lock);
        t.g.write8(t.f + FR_GUARD_ANIM, c.guard_anim);
        t.g.write8(t.f + FR_FRAME_CLASS, c.cls);
        t.g.write8(t.f + FR_MOVE_PHASE, c.phase);
        t.g.write8(t.rec(1) + FR_JUGGLE, c.juggle);
        t.g.write8(t.f + FR_GROUND, c.ground);
        t.g.write8(t.f + FR_STATE21_PERMIT, (uint8_t)c.permit);
        t.g.writef32(t.f + FR_Y, c.y);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_can_act, {t.f}) & 0xFF, (c.allowed & FULL) ? 1u : 0u) << c.what;
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_can_act_basic, {t.f}) & 0xFF, (c.allowed & BASIC) ? 1u : 0u) << c.what;
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_can_act_cancel, {t.f}) & 0xFF, (c.allowed & CANCEL) ? 1u : 0u) << c.what;
    }
}

TEST(fighter_can_act, input_tests)
{
    ActFixture t;
    const guest_addr out = t.g.alloc(4);
    static const struct {
        uint16_t now, prev, prev2, mask;
        uint16_t out;
        uint32_t al;
    } changed[] = {
        {0x0300, 0x0100, 0x0100, 0x0300, 0x0200, 0},
        {0x0300, 0x0100, 0x0000, 0x0300, 0x0300, 1},
        {0x0000, 0x0300, 0x0300, 0x0300, 0x0300, 1},
        {0x0300, 0x0300, 0x0300, 0x0300, 0x0000, 0},
    };
    for (const auto& c : changed) {
        t.g.write16(t.f + FR_INPUT_HELD, c.now);
        t.g.write16(t.f + FR_INPUT_PREV, c.prev);
        t.g.write16(t.f + FR_INPUT_PREV + 2, c.prev2);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_input_all_changed, {t.f, 0xFFFF0000u | c.mask, out}) & 0xFF, c.al);
        EXPECT_EQ(guest_ld16(out), c.out);
    }
    static const struct {
        uint8_t computer, pending;
        int8_t requested;
        uint16_t pressed, mask;
        uint32_t id;
        uint32_t al;
        uint16_t out;
    } pressed[] = {
        {0, 0, 0, 0x0360, 0x0300, 0, 1, 0x0300},   {0, 0, 0, 0x0100, 0x0300, 0, 0, 0x0100},
        {0, 0, 0, 0x0000, 0x0000, 0, 1, 0x0000},   {1, 1, 12, 0, 0x0300, 0x30C, 1, 0xEEEE},
        {1, 0, 12, 0x0300, 0x0300, 12, 0, 0xEEEE}, {1, 1, -56, 0, 0x0300, 200, 0, 0xEEEE},
    };
    for (const auto& c : pressed) {
        t.g.write8(t.f + FR_COMPUTER, c.computer);
        t.g.write8(t.f + 1137, c.pending);
        t.g.write8(t.f + 1116, (uint8_t)c.requested);
        t.g.write16(t.f + FR_INPUT_PRESSED, c.pressed);
        t.g.write16(out, 0xEEEE);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_input_all_pressed, {t.f, c.mask, out, c.id}) & 0xFF, c.al);
        EXPECT_EQ(guest_ld16(out), c.out);
    }
}

TEST(fighter_can_act, any_input_and_the_computer_chance)
{
    static const struct {
        const char* what;
        GuestEntry fn;
        uint8_t position, computer, phase;
        uint16_t pressed;
        uint32_t chance_bits, draw;
        uint32_t eax;
    } cases[] = {
        {"direction", gfn::fighter_any_direction_pressed, 0, 0, 4, 0x0400, 0, 0, 1},
        {"button is no direction", gfn::fighter_any_direction_pressed, 0, 0, 4, 0x0020, 0, 0, 0},
        {"button", gfn::fighter_any_button_pressed, 0, 0, 4, 0x0200, 0, 0, 1},
        {"extra button is none", gfn::fighter_any_button_pressed, 0, 0, 4, 0x0090, 0, 0, 0},
        {"any", gfn::fighter_any_input_pressed, 0, 0, 4, 0x2000, 0, 0, 1},
        {"waiting partner", gfn::fighter_any_input_pressed, 1, 0, 4, 0x2000, 0xFFFFFFFF, 0, 0},
        {"computer: chance bit set", gfn::fighter_any_input_pressed, 0, 1, 4, 0, 1u << 5, 0x25, 1},
        {"computer: chance bit clear", gfn::fighter_any_input_pressed, 0, 1, 4, 0x3F60, 1u << 5, 0x26, 0},
        {"computer: not fighting", gfn::fighter_any_input_pressed, 0, 1, 3, 0, 0xFFFFFFFF, 0, 0},
    };
    for (const auto& c : cases) {
        ActFixture t;
        t.g.write8(t.gs + 136, 2);
        t.g.write32(0x2EE7E0 + 128 * 2, c.chance_bits);
        t.fakes.script("rng_next", {c.draw});
        t.g.write8(MATCH_PHASE_BYTE, c.phase);
        t.g.write8(t.f + FR_TEAM_POSITION, c.position);
        t.g.write8(t.f + FR_COMPUTER, c.computer);
        t.g.write16(t.f + FR_INPUT_PRESSED, c.pressed);
        EXPECT_EQ(t.g.call_cdecl(c.fn, {t.f}), c.eax) << c.what;
    }
}

TEST(fighter_can_act, partner_picks)
{
    static const struct {
        const char* what;
        bool rival;
        int16_t h1, h2, r1, r2;
        uint8_t threshold;
        uint32_t draw;
        uint8_t picked;
    } cases[] = {
        {"healthier first", false, 50, 80, 0, 0, 31, 0, 2},
        {"tie: entry 1", false, 50, 50, 0, 0, 31, 0, 1},
        {"threshold below the draw: second", false, 50, 80, 0, 0, 10, 11, 1},
        {"threshold equal: first", false, 50, 80, 0, 0, 11, 11, 2},
        {"rival: more lost first", true, 50, 80, 90, 90, 31, 0, 1},
        {"rival, second", true, 50, 80, 90, 90, 3, 31, 2},
    };
    for (const auto& c : cases) {
        ActFixture t;
        const uint32_t side = c.rival ? 1 : 0;
        const guest_addr p1 = t.rec(2 + side), p2 = t.rec(4 + side);
        t.g.write8(p1 + FR_TEAM_POSITION, 1);
        t.g.write8(p2 + FR_TEAM_POSITION, 2);
        t.g.write16(p1 + FR_HEALTH, (uint16_t)c.h1);
        t.g.write16(p2 + FR_HEALTH, (uint16_t)c.h2);
        t.g.write16(p1 + FR_RECOVERABLE, (uint16_t)c.r1);
        t.g.write16(p2 + FR_RECOVERABLE, (uint16_t)c.r2);
        t.g.write16(0x653902, 3);
        t.g.write8((c.rival ? 0x2EE880 : 0x2EE860) + 3, c.threshold);
        t.fakes.script("rng_next", {c.draw});
        guest_cpu()->eax = t.f; // side 0
        t.g.call(c.rival ? gfn::fighter_ai_pick_rival_partner : gfn::fighter_ai_pick_partner, GUEST_CONV_REGISTER);
        EXPECT_EQ(guest_cpu()->eax & 0xFF, c.picked) << c.what;
    }
}
