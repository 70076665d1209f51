// Hover, dash, hop and the variant dispatcher.
#include <gtest/gtest.h>

#include <vector>

#include "tests/title/fighters/hit_test_support.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/fighter_flight.h"
#include "title/game/entries/stages.h"
#include "title/sound/entries/sound.h"

namespace {

struct FlightScene {
    TitleGuest g;
    FighterFixture fx;
    ServiceFakes fakes{g};
    guest_addr f;
    std::vector<uint32_t> angles;

    explicit FlightScene(uint8_t id = 5) : fx(g, {id, 1, 2, 3, 4, 5})
    {
        f = fx.fighter(0);
        fakes.add({TITLE_SERVICE(anim_fighter_set, CDECL, 3), TITLE_SERVICE(anim_fighter_step, CDECL, 1),
                   TITLE_SERVICE(fighter_face_and_neutral, CDECL, 1), TITLE_SERVICE(fighter_face_opponent, CDECL, 1),
                   TITLE_SERVICE(fighter_start_normal_attack, CDECL, 1), TITLE_SERVICE(fighter_try_guard, CDECL, 1),
                   TITLE_SERVICE(fighter_cmd_air_state26, CDECL, 1), TITLE_SERVICE(sound_character_play, CDECL, 2)});
        FakeFunction& cosine = g.fake(gfn::gfx_angle_cos, GUEST_CONV_CDECL, 1);
        cosine.body = [this] { angles.push_back(guest_ld32(guest_cpu()->esp + 4)), guest_fpush(1.0); };
        FakeFunction& sine = g.fake(gfn::gfx_angle_sin, GUEST_CONV_CDECL, 1);
        sine.body = [] { guest_fpush(0.0); };
        for (guest_addr k : {(guest_addr)FLIGHT_SPEED_UNIT, (guest_addr)FLIGHT_FACTOR, (guest_addr)FLIGHT_FACTOR_X,
                             (guest_addr)FLIGHT_FACTOR_Y, (guest_addr)FLIGHT_FACTOR_B,
                             (guest_addr)HIT_UNIT_X, (guest_addr)HIT_UNIT_Y})
            g.writef32(k, 1.0f);
        g.writef32(FLIGHT_FLOOR_MARGIN, 10.0f);
        for (uint32_t i = 0; i < 16; i++) {
            g.write8(FLIGHT_DIRECTIONS + i, (uint8_t)(2 * i));
            g.write8(FLIGHT_START_FRAMES + i, (uint8_t)(40 + i));
            g.write8(FLIGHT_STOP_FRAMES + i, (uint8_t)(60 + i));
        }
        g.write8(f + HF_HOVER, 1);
        g.writef32(f + HF_POS_Y, 50.0f);
    }
};

} // namespace

TEST(fighter_flight, hover_moves_and_stops)
{
    for (uint8_t id : {5, 52}) {
        FlightScene s(id);
        s.g.write16(s.f + HF_HELD_REL, 0x0400); // direction code 1
        s.g.write8(s.f + HF_FACING, 0);
        s.g.call_cdecl(gfn::fighter_flight_hover_state, {s.f});
        EXPECT_EQ(guest_ld8(s.f + HF_STEP), 1u);
        EXPECT_EQ(s.fakes["anim_fighter_set"].call(0).args, (std::vector<uint32_t>{s.f, 26, 41}));
        s.g.call_cdecl(gfn::fighter_flight_hover_state, {s.f});
        // Direction code 1 is direction 2: angle (8 - 2) << 11.
        EXPECT_EQ(s.angles, std::vector<uint32_t>{6u << 11});
        EXPECT_EQ(guest_ldf32(s.f + HF_POS_X), -100.0f + (id == 52 ? 800.0f : 600.0f)) << (int)id;
        s.g.write16(s.f + HF_HELD_REL, 0);
        s.g.call_cdecl(gfn::fighter_flight_hover_state, {s.f});
        EXPECT_EQ(guest_ld8(s.f + HF_STEP), 0u);
        EXPECT_EQ(s.fakes["anim_fighter_set"].call(1).args, (std::vector<uint32_t>{s.f, 26, 60}));
        EXPECT_EQ(s.fakes["sound_character_play"].call(0).args, (std::vector<uint32_t>{s.f, 43}));
    }
    // The hover ends when it is no longer allowed.
    FlightScene s;
    s.g.write8(s.f + HF_HOVER, 0);
    s.g.writef32(s.f + HF_VEL_X, 4.0f);
    s.g.call_cdecl(gfn::fighter_flight_hover_state, {s.f});
    EXPECT_EQ(guest_ldf32(s.f + HF_VEL_X), 0.0f);
    EXPECT_EQ(guest_ldf32(s.f + HF_ACC_Y), FLIGHT_GRAVITY);
    EXPECT_EQ(s.fakes.count("fighter_face_and_neutral"), 1u);
}

TEST(fighter_flight, floor_clamp_never_lowers)
{
    static const struct {
        float y, after;
    } cases[] = {{50.0f, 50.0f}, {10.0f, 10.0f}, {3.0f, 10.0f}, {-5.0f, 10.0f}};
    for (const auto& c : cases) {
        FlightScene s;
        s.g.writef32(s.f + HF_POS_Y, c.y);
        hit_call_regs(s.g, gfn::fighter_flight_floor_clamp, {.ecx = s.f});
        EXPECT_EQ(guest_ldf32(s.f + HF_POS_Y), c.after) << c.y;
    }
}

TEST(fighter_flight, mirrored_direction_and_dash_length)
{
    FlightScene s;
    s.g.write8(s.f + HF_DIRECTION_CODE, 3); // direction 6
    s.g.write8(s.f + HF_FACING, 1);         // mirrored: 26
    int frames = 0;
    while (s.fakes.count("fighter_face_and_neutral") == 0 && frames < 40) {
        hit_call_regs(s.g, gfn::fighter_flight_dash, {.eax = s.f});
        frames++;
    }
    EXPECT_EQ(frames, 25);
    EXPECT_EQ(s.angles.at(0), ((8u - 26u) & 31u) << 11);
    EXPECT_EQ(s.angles.at(1), ((8u - 10u) & 31u) << 11) << "the deceleration points back";
    EXPECT_EQ(guest_ldf32(s.f + HF_VEL_X), 0.0f);
}

TEST(fighter_flight, dispatch_by_character)
{
    static const struct {
        uint8_t id, case_byte;
        int handler; // 0 default table, 1 slot 21, 2 table B
    } cases[] = {{2, 0, 0}, {54, 0, 0}, {10, 0, 1}, {10, 1, 2}, {10, 9, 0}};
    for (const auto& c : cases) {
        FlightScene s(c.id);
        FakeFunction& own = hit_fake_slot(s.g, s.fx, 0, HF_SLOT_FLIGHT, HIT_TEST_HANDLER_A, 1, 7);
        FakeFunction& table_default = s.g.fake(HIT_TEST_HANDLER_B, GUEST_CONV_CDECL, 1, 8);
        FakeFunction& table_b = s.g.fake(HIT_TEST_HANDLER_C, GUEST_CONV_CDECL, 1, 9);
        s.g.write32(FLIGHT_STEPS_DEFAULT + 4 * 2, HIT_TEST_HANDLER_B);
        s.g.write32(FLIGHT_STEPS_B + 4 * 2, HIT_TEST_HANDLER_C);
        s.g.write8(s.f + HF_STEP, 2);
        if (c.id >= 3 && c.id - 3u < 51)
            s.g.write8(FLIGHT_CASES + c.id - 3u, c.case_byte);
        const uint32_t eax = s.g.call_cdecl(gfn::fighter_flight_state_dispatch, {s.f});
        EXPECT_EQ(eax, c.handler == 0 ? 8u : c.handler == 1 ? 7u : 9u) << (int)c.id;
        EXPECT_EQ(own.calls.size() + table_default.calls.size() + table_b.calls.size(), 1u);
    }
}
