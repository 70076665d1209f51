#include <gtest/gtest.h>

#include <limits>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/fighters/lib/fighter_facing.h"

namespace {

inline constexpr guest_addr HIT_LISTS = 0x6539E0;
inline constexpr guest_addr HIT_COUNTS = 0x5F8E80;

struct FacingFixture : FighterLibFixture {
    FacingFixture()
    {
        fakes.add(TITLE_SERVICE(fighter_meter_gain, CDECL, 2));
        g.writef32(FLIB_TURN_MARGIN_0, 10.0f);
        g.writef32(FLIB_TURN_MARGIN_1, 10.0f);
        f = rec(0);
        g.writef32(f + FR_X, 100.0f);
    }
    guest_addr f = 0;
};

} // namespace

TEST(fighter_facing, turning)
{
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    static const struct {
        const char* what;
        GuestEntry fn;
        uint8_t facing;
        float other_x;
        uint8_t facing_after;
    } cases[] = {
        {"level plus margin turns facing 0", gfn::fighter_face_opponent, 0, 90.0f, 1},
        {"level plus margin keeps facing 1", gfn::fighter_face_opponent, 1, 90.0f, 1},
        {"in front of facing 0", gfn::fighter_face_opponent, 0, 89.0f, 0},
        {"behind facing 1", gfn::fighter_face_opponent, 1, 89.0f, 0},
        {"unordered keeps", gfn::fighter_face_opponent, 1, NaN, 1},
        {"attacker behind", gfn::fighter_face_attacker, 1, 50.0f, 0},
        {"target at equal x", gfn::fighter_face_target, 0, 100.0f, 1},
        {"target toward smaller x", gfn::fighter_face_target, 1, 99.0f, 0},
    };
    for (const auto& c : cases) {
        FacingFixture t;
        const guest_addr other = t.g.alloc(FIGHTER_RECORD_SIZE);
        t.g.writef32(other + FR_X, c.other_x);
        t.g.write32(t.f + FR_OPPONENT, other);
        t.g.write32(t.f + FR_LAST_ATTACKER, other);
        t.g.write32(t.f + FR_LINK, other);
        t.g.write8(t.f + FR_FACING, c.facing);
        t.g.write16(t.f + FR_DISPLAY_FACING, 0x55);
        const uint32_t eax = t.g.call_cdecl(c.fn, {t.f});
        EXPECT_EQ(guest_ld8(t.f + FR_FACING), c.facing_after) << c.what;
        EXPECT_EQ(guest_ld16(t.f + FR_DISPLAY_FACING), c.facing_after) << c.what;
        if (c.fn.addr == gfn::fighter_face_target.addr)
            EXPECT_EQ(eax, c.facing_after) << c.what;
    }
}

TEST(fighter_facing, link_partners)
{
    FacingFixture t;
    const guest_addr a = t.rec(0), b = t.rec(2), c = t.rec(1);
    t.g.write32(a + FR_LINK, c);
    t.g.write32(a + FR_LINK2, 0x1234);
    t.g.call_cdecl(gfn::fighter_link_partners, {a, b});
    EXPECT_EQ(guest_ld32(c + FR_LINK), a);
    EXPECT_EQ(guest_ld32(c + FR_LINK2), b);
    EXPECT_EQ(guest_ld32(b + FR_LINK), c);
    EXPECT_EQ(guest_ld32(b + FR_LINK2), c);
    EXPECT_EQ(guest_ld32(a + FR_LINK), c);
    EXPECT_EQ(guest_ld32(a + FR_LINK2), 0x1234u);
}

TEST(fighter_facing, attack_still_holds_its_target)
{
    static const struct {
        const char* what;
        uint8_t contact, kind, position, ground, phase, own_phase;
        bool hit_by_self;
        int16_t health;
        uint32_t mask;
        uint32_t eax;
    } cases[] = {
        {"holds", 0x80, 0, 0, 0, 3, 0, true, 10, 0, 1},
        {"no contact", 0x00, 0, 0, 0, 3, 0, true, 10, 0, 0},
        {"contact bit 0", 0x81, 0, 0, 0, 3, 0, true, 10, 0, 0},
        {"contact bit 4", 0x90, 0, 0, 0, 3, 0, true, 10, 0, 0},
        {"target an object", 0x80, 1, 0, 0, 3, 0, true, 10, 0, 0},
        {"hit by another", 0x80, 0, 0, 0, 3, 0, false, 10, 0, 0},
        {"target waiting", 0x80, 0, 1, 0, 3, 0, true, 10, 0, 0},
        {"target lying", 0x80, 0, 0, 3, 3, 0, true, 10, 0, 0},
        {"target knocked out", 0x80, 0, 0, 0, 3, 0, true, 0, 0, 0},
        {"target character 25", 0x80, 0, 0, 0, 3, 0, true, 10, 1u << 25, 0},
        {"target not reacting", 0x80, 0, 0, 0, 2, 0, true, 10, 0, 0},
        {"attacker grabbing", 0x80, 0, 0, 0, 3, 1, true, 10, 0, 0},
        {"attacker held", 0x80, 0, 0, 0, 3, 2, true, 10, 0, 0},
        {"attacker reacting", 0x80, 0, 0, 0, 3, 3, true, 10, 0, 1},
    };
    for (const auto& c : cases) {
        FacingFixture t;
        const guest_addr target = t.rec(1);
        t.g.write8(t.f + FR_CONTACT, c.contact);
        t.g.write32(t.f + FR_HIT_TARGET, target);
        t.g.write8(t.f + FR_MOVE_PHASE, c.own_phase);
        t.g.write8(target + FR_KIND, c.kind);
        t.g.write32(target + FR_HIT_BY, c.hit_by_self ? t.f : t.rec(2));
        t.g.write8(target + FR_TEAM_POSITION, c.position);
        t.g.write8(target + FR_GROUND, c.ground);
        t.g.write16(target + FR_HEALTH, (uint16_t)c.health);
        t.g.write32(target + FR_CHAR_MASK_LO, c.mask);
        t.g.write8(target + FR_MOVE_PHASE, c.phase);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_hit_target_linked, {t.f}), c.eax) << c.what;
    }
}

TEST(fighter_facing, other_side_attack_in_the_hit_list)
{
    static const struct {
        const char* what;
        uint8_t side, count;
        uint8_t kind, frame_class;
        uint32_t al;
    } cases[] = {
        {"active attack", 0, 2, 0, 0x80, 1},
        {"side 1 asks side 0", 1, 2, 0, 0x80, 1},
        {"object kind 4 counts", 0, 2, 4, 0x80, 1},
        {"object kind 5 does not", 0, 2, 5, 0x80, 0},
        {"no attack frame", 0, 2, 0, 0x60, 0},
        {"outside the count", 0, 1, 0, 0x80, 0},
        {"count of 0 reads nothing", 0, 0, 0, 0x80, 0},
        {"count past the list stops at its end", 0, 200, 0, 0, 0},
    };
    for (const auto& c : cases) {
        FacingFixture t;
        const uint32_t other = c.side ^ 1u;
        const guest_addr plain = t.g.alloc(FIGHTER_RECORD_SIZE), attacking = t.g.alloc(FIGHTER_RECORD_SIZE);
        t.g.write8(attacking + FR_KIND, c.kind);
        t.g.write8(attacking + FR_FRAME_CLASS, c.frame_class);
        for (uint32_t i = 0; i < 2 * 94; i++)
            t.g.write32(HIT_LISTS + 4 * i, plain);
        t.g.write32(HIT_LISTS + 4 * (94 * other + 1), attacking);
        // An active object in the word just past side 1's list.
        const guest_addr active = t.g.alloc(FIGHTER_RECORD_SIZE);
        t.g.write8(active + FR_FRAME_CLASS, 0x80);
        t.g.write32(HIT_LISTS + 4 * 2 * 94, active);
        t.g.write8(HIT_COUNTS + other, c.count);
        t.g.write8(HIT_COUNTS + c.side, 0);
        if (c.count == 0)
            t.g.write32(HIT_LISTS + 4 * (94 * other), 0xCDCDCDCD);
        EXPECT_EQ(t.g.call_cdecl(gfn::hit_list_side_attack_active, {0xFFFFFF00u | c.side}) & 0xFF, c.al) << c.what;
    }
}

TEST(fighter_facing, accessors_and_distance_tests)
{
    FacingFixture t;
    FakeFunction& slot9 = t.handler_fake(0, 9, 1);
    slot9.eax = t.rec(1);
    EXPECT_EQ(t.g.call_cdecl(gfn::fighter_call_slot9, {t.f}), t.rec(1));
    EXPECT_EQ(slot9.calls.at(0).args, std::vector<uint32_t>{t.f});

    t.g.write8(t.mr + 52 + 1, 0xFE);
    EXPECT_EQ(t.g.call_cdecl(gfn::fighter_match_side_byte, {t.rec(1)}), 0xFFFFFFFEu);

    static const struct {
        float ox, oy, lx, ly;
        uint32_t x_only, xy;
    } cases[] = {
        {150.0f, 0, 50.0f, 30.0f, 0, 0}, // exactly at the limit
        {151.0f, 0, 50.0f, 30.0f, 1, 1},      {49.0f, 0, 50.0f, 30.0f, 1, 1},
        {120.0f, -31.0f, 50.0f, 30.0f, 0, 1}, // higher by more than the y limit
        {120.0f, -30.0f, 50.0f, 30.0f, 0, 0},
    };
    for (const auto& c : cases) {
        t.g.writef32(t.rec(1) + FR_X, c.ox);
        t.g.writef32(t.rec(1) + FR_Y, c.oy);
        t.g.writef32(t.f + FR_Y, 0.0f);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_opponent_beyond_x, {t.f, flt_bits(c.lx)}), c.x_only) << c.ox;
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_opponent_beyond_xy, {t.f, flt_bits(c.lx), flt_bits(c.ly)}), c.xy)
            << c.ox << " " << c.oy;
    }
}

TEST(fighter_facing, meter_gain_by_attack_level)
{
    static const struct {
        uint8_t timed;
        uint32_t mask_lo, mask_hi;
        int16_t table;
        uint32_t amount;
    } cases[] = {
        {0, 1u << 7, 0, 40, 40},  {1, 1u << 7, 0, 40, 20},  {1, 1u << 10, 0, -41, (uint16_t)-21},
        {1, 0, 1u << 17, 40, 20}, {1, 0, 1u << 25, 41, 20}, {1, 1u << 8, 1u << 18, 40, 40},
    };
    for (const auto& c : cases) {
        FacingFixture t;
        t.g.write8(t.f + FR_ATTACK_LEVEL, 3);
        t.g.write16(0x2EE65C + 2 * 3, (uint16_t)c.table);
        t.g.write8(t.f + FR_TIMED_MODE, c.timed);
        t.g.write32(t.f + FR_CHAR_MASK_LO, c.mask_lo);
        t.g.write32(t.f + FR_CHAR_MASK_HI, c.mask_hi);
        t.g.call_cdecl(gfn::fighter_meter_gain_attack, {t.f});
        EXPECT_EQ(guest_ld8(t.f + FR_METER_LEVEL_LAST), 3u);
        ASSERT_EQ(t.fakes.count("fighter_meter_gain"), 1u);
        EXPECT_EQ(t.fakes["fighter_meter_gain"].call(0).args, (std::vector<uint32_t>{t.f, c.amount}));
    }
}
