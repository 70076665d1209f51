#include <gtest/gtest.h>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/fighters/lib/fighter_body_push.h"

namespace {

struct PushCall {
    std::string name;
    uint32_t first, second; // apart_one: mover (esi), other (edx); apart_both: ecx, esi
    float c0, c1, overlap;
};

struct PushFixture : FighterLibFixture {
    PushFixture()
    {
        fakes.add({TITLE_CALLEE_FAKE(fighter_push_apart_one, CDECL, 1),
                   TITLE_CALLEE_FAKE(fighter_push_apart_both, CDECL, 1)});
        fakes.on_call("fighter_push_apart_one", [this](const FakeCall& call) {
            const GuestCpuState* c = guest_cpu();
            calls.push_back(
                {"one", c->esi, call.edx, guest_ldf32(c->edi), guest_ldf32(c->edi + 4), flib_bits_float(call.args[0])});
        });
        fakes.on_call("fighter_push_apart_both", [this](const FakeCall& call) {
            const GuestCpuState* c = guest_cpu();
            calls.push_back({"both", call.ecx, c->esi, guest_ldf32(call.edx), guest_ldf32(call.edx + 4),
                             flib_bits_float(call.args[0])});
        });
        g.writef32(0x2CDE90, 1.0f);
        g.writef32(0x2C7BDC, 1.0f);
        boxes = g.alloc(2016 + 8 * 4 + 64);
        for (uint32_t ground = 0; ground < 4; ground++) {
            const guest_addr b = boxes + 2016 + 8 * ground;
            g.write16(b, 2);      // x offset
            g.write16(b + 2, 10); // half width
            g.write16(b + 4, 0);
            g.write16(b + 6, 20); // half height
        }
        for (guest_addr f : {a(), b()}) {
            g.write32(f + FR_BOXES, boxes);
            g.writef32(f + FR_SCALE_X, 1.0f);
            g.writef32(f + FR_SCALE_X + 4, 1.0f);
        }
        g.writef32(a() + FR_X, 0.0f);
        g.writef32(b() + FR_X, 15.0f);
        g.write8(b() + FR_FACING, 1); // centres at 2 and 13: overlap 9
    }
    static guest_addr a() { return rec(0); }
    static guest_addr b() { return rec(1); }
    void run()
    {
        // A in ebx, as the pass over the pairs calls it (the dispatch's
        // checks still hold the callee to keeping ebx).
        const uint32_t ebx = guest_cpu()->ebx;
        guest_cpu()->ebx = a();
        guest_call(gfn::fighter_pair_push, GUEST_CONV_REGISTER, {b()});
        guest_cpu()->ebx = ebx;
    }
    guest_addr boxes = 0;
    std::vector<PushCall> calls;
};

} // namespace

TEST(fighter_body_push, who_gives_way)
{
    enum Mover {
        NONE,
        A,
        B,
        BOTH
    };
    static const struct {
        const char* what;
        float bx, by;
        uint8_t ground_a, ground_b, edge_a, edge_b, alt_b;
        uint32_t mask_a, mask_b;
        Mover mover;
    } cases[] = {
        {"equals both move", 15.0f, 0, 0, 0, 0, 0, 0, 0, 0, BOTH},
        {"touching counts", 24.0f, 0, 0, 0, 0, 0, 0, 0, 0, BOTH},
        {"apart", 24.5f, 0, 0, 0, 0, 0, 0, 0, 0, NONE},
        {"vertically apart", 15.0f, 40.5f, 0, 0, 0, 0, 0, 0, 0, NONE},
        {"both airborne", 15.0f, 0, 2, 2, 0, 0, 0, 0, 0, NONE},
        {"A cornered: B moves", 15.0f, 0, 0, 0, 1, 0, 0, 0, 0, B},
        {"A cornered, B's alternate clamp", 15.0f, 0, 0, 0, 1, 0, 1, 0, 0, BOTH},
        {"edge bit of the other facing", 15.0f, 0, 0, 0, 2, 0, 0, 0, 0, BOTH},
        {"B cornered: A moves", 15.0f, 0, 0, 0, 0, 2, 0, 0, 0, A},
        {"A airborne", 15.0f, 0, 2, 0, 0, 0, 0, 0, 0, A},
        {"B airborne", 15.0f, 0, 0, 2, 0, 0, 0, 0, 0, B},
        {"A large", 15.0f, 0, 0, 0, 0, 0, 0, 1u << 25, 0, B},
        {"B large", 15.0f, 0, 0, 0, 0, 0, 0, 0, 1u << 24, A},
        {"both large", 15.0f, 0, 0, 0, 0, 0, 0, 1u << 26, 1u << 24, BOTH},
    };
    for (const auto& c : cases) {
        PushFixture t;
        t.g.writef32(t.b() + FR_X, c.bx);
        t.g.writef32(t.b() + FR_Y, c.by);
        t.g.write8(t.a() + FR_GROUND, c.ground_a);
        t.g.write8(t.b() + FR_GROUND, c.ground_b);
        t.g.write8(t.a() + FR_EDGE_CONTACT, c.edge_a);
        t.g.write8(t.b() + FR_EDGE_CONTACT, c.edge_b);
        t.g.write8(t.b() + FR_CLAMP_ALT, c.alt_b);
        t.g.write32(t.a() + FR_CHAR_MASK_LO, c.mask_a);
        t.g.write32(t.b() + FR_CHAR_MASK_LO, c.mask_b);
        t.run();
        if (c.mover == NONE) {
            EXPECT_TRUE(t.calls.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(t.calls.size(), 1u) << c.what;
        const PushCall& p = t.calls[0];
        const float ca = 2.0f, cb = c.bx - 2.0f, overlap = 20.0f - (cb - ca);
        EXPECT_EQ(p.overlap, overlap) << c.what;
        if (c.mover == BOTH) {
            EXPECT_EQ(p.name, "both") << c.what;
            EXPECT_EQ(p.first, t.a());
            EXPECT_EQ(p.second, t.b());
            EXPECT_EQ(p.c0, ca);
            EXPECT_EQ(p.c1, cb);
        } else {
            const bool a_moves = c.mover == A;
            EXPECT_EQ(p.name, "one") << c.what;
            EXPECT_EQ(p.first, a_moves ? t.a() : t.b()) << c.what;
            EXPECT_EQ(p.second, a_moves ? t.b() : t.a()) << c.what;
            EXPECT_EQ(p.c0, a_moves ? cb : ca) << c.what << ": the other's centre first";
            EXPECT_EQ(p.c1, a_moves ? ca : cb) << c.what;
        }
    }
}

TEST(fighter_body_push, exemptions)
{
    static const struct {
        const char* what;
        uint8_t in_play_b, phase_a, phase_b, hitstop_a, hitstop_b, exempt_a, exempt_b;
        bool pushed;
    } cases[] = {
        {"none", 1, 0, 0, 0, 0, 0, 0, true},
        {"B waiting", 0, 0, 0, 0, 0, 0, 0, false},
        {"A grabbing", 1, 1, 0, 0, 0, 0, 0, false},
        {"B grabbing", 1, 0, 1, 0, 0, 0, 0, false},
        {"B held", 1, 0, 2, 0, 0, 0, 0, true},
        {"one in hit-stop", 1, 0, 0, 5, 0, 0, 0, true},
        {"both in hit-stop", 1, 0, 0, 5, 5, 0, 0, false},
        {"A exempt", 1, 0, 0, 0, 0, 3, 0, false},
        {"B exempt", 1, 0, 0, 0, 0, 0, 3, false},
    };
    for (const auto& c : cases) {
        PushFixture t;
        t.g.write8(t.b() + FR_IN_PLAY, c.in_play_b);
        t.g.write8(t.a() + FR_MOVE_PHASE, c.phase_a);
        t.g.write8(t.b() + FR_MOVE_PHASE, c.phase_b);
        t.g.write8(t.a() + FR_HITSTOP, c.hitstop_a);
        t.g.write8(t.b() + FR_HITSTOP, c.hitstop_b);
        t.g.write8(t.a() + FR_PUSH_EXEMPT, c.exempt_a);
        t.g.write8(t.b() + FR_PUSH_EXEMPT, c.exempt_b);
        t.run();
        EXPECT_EQ(t.calls.size(), c.pushed ? 1u : 0u) << c.what;
    }
}

TEST(fighter_body_push, gap_to_the_opponents_hurt_boxes)
{
    static const struct {
        const char* what;
        uint16_t c1, c2, c3, c4;
        int16_t o_facing;
        float fx;
        float gap;
    } cases[] = {
        {"facing: nearest front edge", 1, 2, 0, 0, 0, 0.0f, 70.0f},
        {"facing away: farthest back edge, mirrored", 1, 2, 0, 0, 1, 0.0f, 85.0f},
        {"inside the boxes: negative", 1, 2, 0, 0, 0, 80.0f, -10.0f},
        {"beyond the opponent: O faces away", 1, 2, 0, 0, 0, 200.0f, 85.0f},
        {"no hurt boxes", 0, 0, 0, 0, 0, 0.0f, 0.0f},
        {"last word negative: no code", 0, 0, 0, 0x8001, 0, 0.0f, 99.0f},
        {"last word a code", 0, 0, 0, 0x2002, 0, 0.0f, 70.0f},
    };
    for (const auto& c : cases) {
        PushFixture t;
        const guest_addr f = t.a(), o = t.b();
        const guest_addr set = t.g.alloc(16);
        t.g.write16(set + 4, c.c1);
        t.g.write16(set + 6, c.c2);
        t.g.write16(set + 8, c.c3);
        t.g.write16(set + 10, c.c4);
        t.g.write32(o + FR_BOX_SET, set);
        t.g.write16(t.boxes + 8 * 1, 10); // code 1: x offset 10, half width 5
        t.g.write16(t.boxes + 8 * 1 + 2, 5);
        t.g.write16(t.boxes + 8 * 2, (uint16_t)-20); // code 2: -20, 10
        t.g.write16(t.boxes + 8 * 2 + 2, 10);
        t.g.writef32(0x2CFD44, 500.0f);
        t.g.writef32(o + FR_X, 100.0f);
        t.g.writef32(f + FR_X, c.fx);
        t.g.write16(o + FR_DISPLAY_FACING, (uint16_t)c.o_facing);
        t.g.writef32(f + FR_GAP, 9.0f);
        t.g.call_cdecl(gfn::fighter_opponent_gap, {f, 0});
        EXPECT_EQ(guest_ldf32(f + FR_GAP), c.gap) << c.what;
    }
}
