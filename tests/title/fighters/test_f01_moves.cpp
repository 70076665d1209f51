// Fighter 1's moves run frame by frame from their entries, on scripted
// animations: trajectories, phases, arming, spawns, sounds and endings.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tests/kit/title/fighters/fighter_kit.h"
#include "title/fighters/entries/fighters_30_32.h"
#include "title/fighters/fighter01/fighter01.h"

namespace {

struct Move {
    TitleGuest g;
    FighterFixture fx{g};
    ServiceFakes fakes{g};
    FighterAnimScript anim;
    guest_addr f;
    explicit Move(std::vector<FighterAnimFrame> script = {}) : anim(g, std::move(script)), f(fx.a)
    {
        fighter_service_fakes(fakes);
        g.write32(F01_THRESHOLD, 0); // 0.0
        g.write32(F01_THRESHOLD + 4, 0);
        const std::pair<guest_addr, float> floats[] = {
            {F01_LEAP_VX_0, 10.0f},         {F01_LEAP_VX_1, 20.0f},
            {F01_LEAP_AX_FACING0, 0.75f},   {F01_LEAP_AX_FACING1, -0.75f},
            {F01_SPIN_VX_0, 6.0f},          {F01_SPIN_VX_1, 8.0f},
            {F01_AIR_SPIN_BOOST_0, 4.0f},   {F01_SHOT_VX, 0.5f},
            {F01_SHOT_VY, 0.25f},           {F01_SHOT_AY, 0.5f},
            {F01_HOVER_DROP, 2.0f},         {F01_APEX_VY, 0.0f},
            {F01_STEP_FACING0, -3.0f},      {F01_STEP_FACING1, 3.0f},
            {F01_AIR_THROW_VY, 0.5f},       {F01_AIR_THROW_HEIGHT, 20.0f},
            {F01_LAUNCH_X_FACING0, -7.0f},  {F01_LAUNCH_X_FACING1, 7.0f},
            {F01_LAUNCH_VX_FACING0, -1.0f}, {F01_LAUNCH_VX_FACING1, 1.0f},
            {F01_HOP_VX_FACING0, -5.0f},    {F01_HOP_VX_FACING1, 5.0f},
            {F01_OFFSET_Y, 4.0f},
        };
        for (const auto& [a, v] : floats)
            g.writef32(a, v);
        g.write_bytes(F01_LEAP_COUNTERS, {2, 1, 3, 2});
    }
    float f32(uint32_t o) const { return guest_ldf32(f + o); }
    uint8_t u8(uint32_t o) const { return guest_ld8(f + o); }
    size_t count(const char* name) { return fakes.count(name); }
};

const FighterAnimFrame PLAIN{0, 0, 0, 0, false};
const FighterAnimFrame END{0, 0, 0, 0, true};
FighterAnimFrame tagged(uint8_t tag) { return FighterAnimFrame{0, tag, 0, 0, false}; }
std::pair<uint8_t, uint8_t> anim_id(int group, int index) { return {(uint8_t)group, (uint8_t)index}; }

TEST(fighter01_moves, leap_by_strength_and_facing)
{
    static const struct {
        uint8_t strength, facing;
        uint32_t vy_bits;
        float vx, ax;
        uint8_t attack, sub, count0, count1;
    } cases[] = {
        {0, 1, 0x41892492, 10.0f, -0.75f, 51, 2, 2, 1},
        {1, 1, 0x42092492, 20.0f, -0.75f, 52, 3, 3, 2},
        {0, 0, 0x41892492, -10.0f, 0.75f, 51, 2, 2, 1},
        {1, 0, 0x42092492, -20.0f, 0.75f, 52, 3, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "strength " << (int)c.strength << " facing " << (int)c.facing);
        Move t({tagged(1), tagged(1), PLAIN});
        t.fx.set_facing(t.f, c.facing);
        t.g.write8(t.f + FM_CMD_STRENGTH, c.strength);
        t.g.writef32(t.f + FM_Y, 3.0f);
        uint32_t eax_seen = 0, esi_seen = 0;
        t.g.fake(gfn::fighter31_attack_frame_update, GUEST_CONV_REGISTER, 0).body = [&] {
            eax_seen = guest_cpu()->eax;
            esi_seen = guest_cpu()->esi;
        };
        const std::vector<GuestEntry> phases = {gfn::fighter01_leap_entry_10, gfn::fighter01_leap_takeoff_11,
                                                gfn::fighter01_leap_rise_12, gfn::fighter01_leap_land_13};
        run_phase(t.g, phases, t.f, true);
        EXPECT_EQ(guest_ld32(t.f + FM_VY), c.vy_bits);
        EXPECT_EQ(t.f32(FM_VX), c.vx);
        EXPECT_EQ(t.f32(FM_AX), c.ax);
        EXPECT_EQ(guest_ld32(t.f + FM_AY), 0xBF892492u);
        EXPECT_EQ(t.f32(FM_Y), 0.0f);
        EXPECT_EQ(t.u8(FM_ATTACK), c.attack);
        EXPECT_EQ(t.u8(FM_WORK), c.count0);
        EXPECT_EQ(t.u8(FM_WORK + 1), c.count1);
        EXPECT_EQ(t.anim.sets.back(), anim_id(21, (uint8_t)c.sub));
        EXPECT_EQ(t.fakes["fighter_meter_gain"].call(0).args, (std::vector<uint32_t>{t.f, 10}));
        // Ground hits until the tag clears, then the flight.
        const FrameTrace tr = run_frames(80,
                                         [&](int) {
                                             if (t.u8(FM_SUB) < 4)
                                                 run_phase(t.g, phases, t.f, true);
                                         },
                                         {fighter_field("sub", t.f, FM_SUB, 1)});
        const auto sub = tr.column("sub");
        EXPECT_EQ(sub[0], 1u) << "the first frame still shows a tag";
        EXPECT_EQ(sub[1], 2u);
        EXPECT_EQ(sub.back(), 4u) << "landed";
        EXPECT_EQ(eax_seen, t.f);
        EXPECT_EQ(esi_seen, t.f + FM_WORK);
        EXPECT_EQ(t.count("fighter_set_airborne"), 1u);
        EXPECT_EQ(t.count("fighter_spawn_floor_impact"), 1u);
        EXPECT_EQ(t.f32(FM_Y), 0.0f);
        // The rise ends when the speed turns; the landing keeps the rest.
        EXPECT_LE(c.vx * t.f32(FM_VX), 0.0f);
    }
}

TEST(fighter01_moves, leap_heavier_fall_only_on_the_crossing)
{
    static const struct {
        float vy, ay;
        uint32_t ay_after;
    } cases[] = {
        {1.0f, -2.0f, 0xBFCDB6DB},  // crosses this frame
        {-1.0f, -2.0f, 0xC0000000}, // already below: unchanged
        {0.0f, -2.0f, 0xC0000000},  // from the threshold itself: not above
        {3.0f, -2.0f, 0xC0000000},  // stays above
    };
    for (const auto& c : cases) {
        Move t;
        t.g.writef32(t.f + FM_Y, 100.0f);
        t.g.writef32(t.f + FM_VY, c.vy);
        t.g.writef32(t.f + FM_AY, c.ay);
        t.g.call_cdecl(gfn::fighter01_leap_land_13, {t.f});
        EXPECT_EQ(guest_ld32(t.f + FM_AY), c.ay_after) << c.vy;
    }
}

TEST(fighter01_moves, leap_landing_holds_a_tagged_frame)
{
    static const struct {
        float y;
        uint8_t tag;
        int steps;
        uint8_t sub;
    } cases[] = {{50.0f, 3, 0, 3}, {50.0f, 0, 1, 3}, {0.0f, 3, 0, 4}, {-1.0f, 0, 0, 4}};
    for (const auto& c : cases) {
        Move t;
        t.g.write8(t.f + FM_SUB, 3);
        t.g.writef32(t.f + FM_Y, c.y);
        t.g.write8(t.f + FM_TAG, c.tag);
        t.g.write8(t.f + FM_GROUND, 2);
        t.g.call_cdecl(gfn::fighter01_leap_land_13, {t.f});
        EXPECT_EQ(t.anim.steps, c.steps);
        EXPECT_EQ(t.u8(FM_SUB), c.sub);
        EXPECT_EQ(t.u8(FM_GROUND), c.sub == 4 ? 0 : 2);
    }
}

TEST(fighter01_moves, spin_jump_turns_by_strength)
{
    static const struct {
        uint8_t strength;
        int negative_tags; // to end the loop
    } cases[] = {{0, 1}, {1, 3}};
    for (const auto& c : cases) {
        Move t({PLAIN});
        t.g.write8(t.f + FM_CMD_STRENGTH, c.strength);
        t.anim.script(21, 6, {tagged(5), tagged(0x80), PLAIN, tagged(0x80), tagged(2), tagged(0x80), PLAIN, PLAIN});
        const std::vector<GuestEntry> phases = {gfn::fighter01_spin_entry_15, gfn::fighter01_spin_rise_16,
                                                gfn::fighter01_spin_loop_17, gfn::fighter01_spin_land_18};
        run_phase(t.g, phases, t.f);
        EXPECT_EQ(t.u8(FM_ATTACK), 57 + c.strength);
        EXPECT_EQ(t.f32(FM_VX), c.strength ? 8.0f : 6.0f);
        EXPECT_EQ(guest_ld32(t.f + FM_AY), 0xBF4DB6DBu);
        int frames = 0, armed = t.fx.moves(t.f);
        while (t.u8(FM_SUB) == 1 && frames++ < 40)
            run_phase(t.g, phases, t.f);
        ASSERT_EQ(t.u8(FM_SUB), 2);
        EXPECT_EQ(guest_ld16(t.f + FM_TIMER), 2 * c.strength);
        EXPECT_EQ(t.fx.moves(t.f), armed + 1) << "the top re-arms on the first frame's positive tag";
        int negatives = 0;
        while (t.u8(FM_SUB) == 2 && frames++ < 80) {
            negatives += (int8_t)t.u8(FM_TAG) < 0;
            run_phase(t.g, phases, t.f);
        }
        EXPECT_EQ(negatives, c.negative_tags);
        EXPECT_EQ(t.anim.sets.back(), anim_id(21, 5));
        while (t.u8(FM_SUB) == 3 && frames++ < 200)
            run_phase(t.g, phases, t.f);
        EXPECT_EQ(t.u8(FM_SUB), 4);
        EXPECT_EQ(t.anim.sets.back(), anim_id(21, 7));
    }
}

TEST(fighter01_moves, air_spin_boost_and_landing)
{
    static const struct {
        uint8_t facing, strength;
        float vx, vx_after;
    } cases[] = {
        {0, 0, -1.0f, -5.0f}, {0, 0, 1.0f, 5.0f}, {1, 0, 1.0f, 5.0f},
        {1, 0, -1.0f, -5.0f}, {1, 1, 0.0f, 6.0f}, {0, 1, 0.0f, -6.0f},
    };
    for (const auto& c : cases) {
        Move t;
        t.fx.set_facing(t.f, c.facing);
        t.g.write8(t.f + FM_CMD_STRENGTH, c.strength);
        t.g.writef32(t.f + FM_VX, c.vx);
        t.g.call_cdecl(gfn::fighter01_air_spin_entry_20, {t.f});
        EXPECT_EQ(t.f32(FM_VX), c.vx_after) << (int)c.facing << " " << c.vx;
        EXPECT_EQ(t.u8(FM_ATTACK), 60 + c.strength);
    }
    // Landing writes +6 = 3 whatever it was.
    Move t;
    t.g.write8(t.f + FM_SUB, 2);
    t.g.writef32(t.f + FM_Y, 0.5f);
    t.g.writef32(t.f + FM_VY, -1.0f);
    t.g.call_cdecl(gfn::fighter01_air_spin_loop_21, {t.f});
    EXPECT_EQ(t.u8(FM_SUB), 3);
    EXPECT_EQ(t.f32(FM_Y), 0.0f);
    EXPECT_EQ(t.anim.sets.back(), anim_id(1, 3));
}

TEST(fighter01_moves, air_shot_fires_once)
{
    Move t({PLAIN, PLAIN, tagged(1), tagged(1), PLAIN, END});
    const std::vector<GuestEntry> phases = {gfn::fighter01_air_shot_entry_22, gfn::fighter01_air_shot_fire_23,
                                            gfn::fighter01_air_shot_end_24, gfn::fighter01_air_shot_end_24};
    t.g.writef32(t.f + FM_Y, 50.0f);
    t.g.writef32(t.f + FM_VX, 4.0f);
    t.g.writef32(t.f + FM_VY, 4.0f);
    t.g.writef32(t.f + FM_AY, -2.0f);
    t.g.write8(t.f + FM_CMD_STRENGTH, 1);
    run_phase(t.g, phases, t.f);
    EXPECT_EQ(t.f32(FM_VX), 2.0f);
    EXPECT_EQ(t.f32(FM_VY), 1.0f);
    EXPECT_EQ(t.f32(FM_AY), -1.0f);
    EXPECT_EQ(t.u8(FM_ATTACK), 64);
    EXPECT_EQ(t.anim.sets.back(), anim_id(21, 15));
    for (int i = 0; i < 6 && t.count("fighter_face_and_neutral") == 0; i++)
        run_phase(t.g, phases, t.f);
    ASSERT_EQ(t.count("fighter01_fxb_spawn_1"), 1u);
    EXPECT_EQ(t.fakes["fighter01_fxb_spawn_1"].call(0).args, (std::vector<uint32_t>{t.f, 1}));
    EXPECT_EQ(t.count("fighter_face_and_neutral"), 1u);
    EXPECT_EQ(t.f32(FM_VY), 0.0f);
}

TEST(fighter01_moves, hop)
{
    for (uint8_t facing : {0, 1}) {
        Move t;
        t.fx.set_facing(t.f, facing);
        t.g.write8(t.f + FM_JUMP, 7);
        t.g.write8(t.f + FM_AIR_USES, 0x33);
        t.g.call_cdecl(gfn::fighter01_hop_entry_49, {t.f});
        EXPECT_EQ(t.f32(FM_VX), facing ? 30.0f : -30.0f);
        EXPECT_EQ(t.u8(FM_GROUND), 2);
        EXPECT_EQ(t.u8(FM_JUMP), 7) << "not the airborne service";
        EXPECT_EQ(t.u8(FM_AIR_USES), 0x33);
        EXPECT_EQ(t.u8(FM_ATTACK), 84);
        EXPECT_EQ(t.fakes["object_color_effect_update"].call(0).args, (std::vector<uint32_t>{t.f, 0}));
        t.fakes.script("fighter_reached_floor", {0, 0x100, 1});
        for (int i = 0; i < 3; i++)
            t.g.call_cdecl(gfn::fighter01_hop_land_50, {t.f});
        EXPECT_EQ(t.u8(FM_SUB), 2) << "only a non-zero al lands";
        EXPECT_EQ(t.anim.sets.back(), anim_id(20, 9));
    }
}

TEST(fighter01_moves, throws)
{
    for (bool air : {false, true}) {
        Move t({PLAIN, tagged(1), PLAIN, END});
        t.fx.link_grab(t.f, t.fx.b);
        std::vector<uint32_t> offset_bits;
        t.fakes.on_call("effect_spawn_near_fighter", [&](const FakeCall& call) {
            offset_bits = {guest_ld32(call.args.at(1)), guest_ld32(call.args.at(1) + 4)};
            EXPECT_LT(call.args.at(1), TEST_GUEST_STACK_TOP);
            EXPECT_GE(call.args.at(1), TEST_GUEST_STACK_LOW);
        });
        t.g.write8(t.f + FM_THROW_DIR, 0x02);
        t.fx.set_facing(t.f, 1);
        t.g.writef32(t.f + FM_VY, 6.0f);
        t.g.call_cdecl(air ? gfn::fighter01_air_throw_entry_44 : gfn::fighter01_throw_entry_43, {t.f});
        EXPECT_EQ(t.u8(FM_FACING), 0);
        EXPECT_EQ(guest_ld16(t.f + FM_DISPLAY_FACING), 0);
        EXPECT_EQ(t.u8(FM_HOLD), 10);
        EXPECT_EQ(t.fakes["camera_fighter_request"].call(0).args, (std::vector<uint32_t>{t.f, 5, 5}));
        EXPECT_EQ(offset_bits, (std::vector<uint32_t>{0xC2A6AAAB, 0x431E9249})) << "the offset, on the stack";
        EXPECT_EQ(t.count("fighter_meter_gain_8"), 1u);
        EXPECT_EQ(t.anim.sets.back(), anim_id(15, air ? 2 : 1));
        if (air)
            EXPECT_EQ(t.f32(FM_VY), 3.0f);
        t.g.writef32(t.f + FM_Y, 5.0f);
        const GuestEntry release = air ? gfn::fighter01_air_throw_release_46 : gfn::fighter01_throw_release_45;
        t.g.writef32(t.f + FM_VY, -3.0f); // sinking: held at the lowest height
        t.g.writef32(t.f + FM_AY, 0.0f);
        for (int i = 0; i < 3; i++)
            t.g.call_cdecl(release, {t.f});
        EXPECT_EQ(guest_ld32(t.fx.b + FM_THROWER), t.f);
        EXPECT_EQ(t.fx.u8(t.fx.b, FM_ATTACK), air ? 34 : 33);
        EXPECT_EQ(t.fx.u8(t.fx.b, FM_FACING), 0) << "the thrower's facing at the release";
        EXPECT_EQ(t.fx.u8(t.fx.b, FM_GROUND), 2);
        EXPECT_EQ(t.u8(FM_FACING), air ? 0 : 1) << "only the ground release turns the thrower";
        EXPECT_EQ(t.count("camera_fighter_request"), 2u) << "one release per tag";
        EXPECT_EQ(t.count("fighter_end_action"), 1u);
        if (air) {
            EXPECT_EQ(t.f32(FM_Y), 20.0f) << "held at the lowest height";
            EXPECT_EQ(t.u8(FM_SUB), 0);
        }
    }
}

TEST(fighter01_moves, requested_super)
{
    static const struct {
        int8_t request;
        uint8_t move;
    } cases[] = {{0, 5}, {1, 5}, {2, 6}, {3, 0xEE}, {-1, 0xEE}};
    for (const auto& c : cases) {
        Move t;
        t.g.write8(t.f + FM_REQUEST, (uint8_t)c.request);
        t.g.write8(t.f + FM_MOVE, 0xEE);
        t.g.call_cdecl(gfn::fighter01_super_select_48, {t.f});
        EXPECT_EQ(t.u8(FM_MOVE), c.move);
        EXPECT_EQ(t.fakes["fighter_set_state"].call(0).args, (std::vector<uint32_t>{t.f, 29}));
    }
}

// The striking-and-rising super: connect, run out, and both on one frame.
TEST(fighter01_moves, striking_super_paths)
{
    static const struct {
        const char* what;
        uint8_t contact, mode;
        bool ends;
        uint8_t sub;
        uint16_t path;
        uint8_t index;
    } cases[] = {
        {"connects", 0x80, 0, false, 3, 0, 10},
        {"bit 0 only", 0x01, 0, false, 2, 0xAA, 0},
        {"guarded target", 0x80, 0x80, false, 2, 0xAA, 0},
        {"runs out", 0, 0, true, 4, 1, 13},
        {"connect on the last frame", 0x80, 0, true, 4, 1, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Move t({c.ends ? END : PLAIN});
        t.g.write8(t.f + FM_SUB, 2);
        t.g.write16(t.f + FM_WORD30, 0xAA);
        t.g.write8(t.f + FM_CONTACT, c.contact);
        t.g.write32(t.f + FM_HIT_RECORD, t.fx.b);
        t.g.write8(t.fx.b + FM_MODE, c.mode);
        t.g.call_cdecl(gfn::fighter01_super_strike_70, {t.f});
        EXPECT_EQ(t.u8(FM_SUB), c.sub);
        EXPECT_EQ(guest_ld16(t.f + FM_WORD30), c.path);
        if (c.index)
            EXPECT_EQ(t.anim.sets.back(), anim_id(22, (uint8_t)c.index));
        EXPECT_EQ(t.u8(FM_FLASH_COUNT), 2);
        EXPECT_EQ(t.u8(FM_SUPER_COUNT), 5);
    }
}

TEST(fighter01_moves, striking_super_whole_run)
{
    for (uint8_t kind : {0, 6}) {
        Move t;
        t.anim.script(22, 9, {FighterAnimFrame{0, 0, 40, 0, false}, FighterAnimFrame{0, 1, 41, 0, false}, PLAIN});
        t.anim.script(22, 10, {PLAIN, tagged(1), PLAIN});
        t.g.write8(t.f + FM_SUPER_KIND, kind);
        t.g.writef32(t.f + FM_Y, 9.0f);
        const std::vector<GuestEntry> phases = {gfn::fighter01_super_entry_68,  gfn::fighter01_super_flash_69,
                                                gfn::fighter01_super_strike_70, gfn::fighter01_super_launch_71,
                                                gfn::fighter01_super_rise_72,   gfn::fighter01_super_fall_73,
                                                gfn::fighter01_super_land_74};
        run_phase(t.g, phases, t.f);
        EXPECT_EQ(t.u8(FM_KIND6_VALUE), kind == 6 ? 255 : 0);
        EXPECT_EQ(t.u8(FM_KIND6_COUNT), kind == 6 ? 16 : 0);
        EXPECT_EQ(t.f32(FM_Y), 0.0f);
        run_phase(t.g, phases, t.f); // flash: the tag starts the super
        EXPECT_EQ(t.u8(FM_ATTACK), 41) << "the frame's attack is picked up";
        EXPECT_EQ(t.u8(FM_KIND6_COUNT), 0);
        ASSERT_EQ(t.count("fighter_super_start"), 1u);
        EXPECT_EQ(t.fakes["fighter_super_start"].call(0).args.at(2), 3u);
        t.g.write8(t.f + FM_CONTACT, 0x80);
        t.g.write32(t.f + FM_HIT_RECORD, t.fx.b);
        int frames = 0;
        while (t.count("fighter_end_action") == 0 && frames++ < 200) {
            if (t.u8(FM_SUB) == 5)
                t.anim.script(22, 12, {PLAIN, PLAIN, END});
            run_phase(t.g, phases, t.f);
        }
        EXPECT_EQ(t.count("fighter_end_action"), 1u);
        EXPECT_EQ(t.f32(FM_Y), 0.0f);
        EXPECT_EQ(t.count("fighter_spawn_floor_impact"), 1u);
        EXPECT_EQ(t.u8(FM_FLASH_VALUE) | t.u8(FM_FLASH_COUNT) | t.u8(FM_SUPER_COUNT), 0);
        // Entry, two pickups at the entry and the flash.
        EXPECT_EQ(t.fx.moves(t.f), 3);
    }
}

TEST(fighter01_moves, held_super_budget)
{
    static const struct {
        uint8_t computer;
        bool button;
        int frames;
    } cases[] = {{0, false, 64}, {0, true, 64 + 25}, {1, true, 64 + 13}};
    for (const auto& c : cases) {
        Move t;
        t.g.write8(t.f + FM_COMPUTER, c.computer);
        t.g.call_cdecl(gfn::fighter01_hold_super_entry_25, {t.f, t.f + FM_WORK});
        EXPECT_EQ(guest_ld16(t.f + FM_TIMER), 64);
        EXPECT_EQ(t.u8(FM_ATTACK), 85);
        t.fakes.script("fighter_any_button_held", {c.button ? 1u : 0u});
        t.g.write8(t.f + FM_SUB, 3);
        int frames = 0;
        while (t.u8(FM_SUB) == 3 && frames < 200) {
            t.g.call_cdecl(gfn::fighter01_hold_super_hold_29, {t.f, t.f + FM_WORK});
            frames++;
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(t.anim.sets.back(), anim_id(22, 5));
    }
}

TEST(fighter01_moves, held_super_fire_by_ground_state)
{
    for (uint8_t ground : {0, 2}) {
        Move t({tagged(1)});
        t.g.write8(t.f + FM_GROUND, ground);
        t.g.call_cdecl(gfn::fighter01_hold_super_fire_27, {t.f});
        const bool air = ground == 2;
        EXPECT_EQ(t.fakes["fighter01_fxa_spawn_2"].call(0).args, (std::vector<uint32_t>{t.f, air ? 1u : 0u}));
        EXPECT_EQ(t.fakes["fighter01_fxb_spawn_2"].call(0).args,
                  (std::vector<uint32_t>{t.f, 0, air ? 0x432D5555u : 0x43430000u, air ? 0x431A4925u : 0x42E32492u}));
        EXPECT_EQ(t.u8(FM_SUB), 1);
    }
}

TEST(fighter01_moves, second_entries_unwind)
{
    {
        Move t({tagged(1)});
        call_second_entry(gfn::fighter01_hold_super_fire_28, t.f, 8);
        EXPECT_EQ(t.count("fighter01_fxb_spawn_2"), 1u);
    }
    {
        Move t({END});
        t.g.write8(t.f + FM_SUB, 1);
        call_second_entry(gfn::fighter01_single_anim_40, t.f, 0);
        EXPECT_EQ(t.count("fighter_end_action"), 1u);
    }
}

TEST(fighter01_moves, rising_super)
{
    Move t;
    t.anim.script(22, 0, {PLAIN, tagged(1), FighterAnimFrame{1, 0, 0, 0, false}, tagged(1)});
    t.anim.script(22, 1, {PLAIN, FighterAnimFrame{0, 0, 70, 0, false}, END});
    t.anim.script(22, 8, {PLAIN, FighterAnimFrame{0, 0, 71, 0, false}, END});
    t.g.writef32(t.f + FM_Y, 6.0f);
    const std::vector<GuestEntry> phases = {
        gfn::fighter01_rising_super_entry_32,   gfn::fighter01_super_flash_33,
        gfn::fighter01_rising_super_takeoff_34, gfn::fighter01_rising_super_rise_35,
        gfn::fighter01_rising_super_hover_36,   gfn::fighter01_rising_super_descend_37,
        gfn::fighter01_rising_super_land_38};
    run_phase(t.g, phases, t.f);
    EXPECT_EQ(t.u8(FM_ATTACK), 81);
    EXPECT_EQ(guest_ld16(t.f + FM_ATTACK_PARAM), 16);
    run_phase(t.g, phases, t.f);
    EXPECT_EQ(t.u8(FM_SUB), 1) << "the flash waits on frame byte 0, not the tag";
    run_phase(t.g, phases, t.f);
    EXPECT_EQ(t.u8(FM_SUB), 2);
    EXPECT_EQ(t.fakes["fighter_super_start"].call(0).args.at(2), 1u);
    int frames = 0, hover = 0;
    while (t.u8(FM_SUB) < 6 && frames++ < 300) {
        const uint8_t sub = t.u8(FM_SUB);
        run_phase(t.g, phases, t.f);
        hover += sub == 4;
        if (sub == 4 && t.u8(FM_ATTACK) == 70) {
            EXPECT_EQ(guest_ld16(t.f + FM_ATTACK_PARAM), 16) << "the hover arms with 16";
            t.g.write8(t.f + FM_ATTACK, 0);
        }
        if (sub == 5 && t.u8(FM_ATTACK) == 71)
            EXPECT_EQ(guest_ld16(t.f + FM_ATTACK_PARAM), 0) << "the last hover arms with 0";
    }
    EXPECT_EQ(t.u8(FM_SUB), 6);
    EXPECT_EQ(hover, 1 + 8) << "one armed frame, then eight ends";
    EXPECT_EQ(t.u8(FM_ATTACK), 71);
    EXPECT_EQ(t.count("fighter01_fxa_spawn_3"), 1u);
    EXPECT_EQ(t.u8(FM_SUPER_COUNT) | t.u8(FM_FLASH_COUNT), 0);
}

TEST(fighter01_moves, dash_super)
{
    for (uint8_t facing : {0, 1}) {
        Move t({tagged(5), tagged(0x90), FighterAnimFrame{1, 0, 0, 0, false}, END});
        t.fx.set_facing(t.f, facing);
        t.g.call_cdecl(gfn::fighter01_dash_super_entry_41, {t.f});
        EXPECT_EQ(t.u8(FM_ATTACK), 94);
        for (int i = 0; i < 3; i++)
            t.g.call_cdecl(gfn::fighter01_dash_super_42, {t.f});
        EXPECT_EQ(t.count("fighter_super_start_b"), 1u) << "only the negative tag";
        EXPECT_EQ(t.f32(FM_X), facing ? 3.0f : -3.0f);
        EXPECT_EQ(t.count("fighter_end_action"), 1u);
    }
}

TEST(fighter01_moves, ground_attacks)
{
    // Strength 2, kind 0: steps forward on every frame byte 0, arms 19 on
    // the marker.
    for (uint8_t facing : {0, 1}) {
        Move t({PLAIN, FighterAnimFrame{1, 0, 0, 0, false}, FighterAnimFrame{1, 1, 0, 0, false}, END});
        t.fx.set_facing(t.f, facing);
        t.g.write8(t.f + FM_BUTTON, 2);
        t.g.write8(t.f + FM_SUB, 1);
        for (int i = 0; i < 3; i++)
            t.g.call_cdecl(gfn::fighter01_ground_normal_54, {t.f});
        EXPECT_EQ(t.f32(FM_X), facing ? 6.0f : -6.0f);
        EXPECT_EQ(t.u8(FM_ATTACK), 19);
        EXPECT_EQ(t.count("fighter_end_action"), 1u);
    }
    // Strength 2, kind 1: the hop attack's three steps.
    Move t({tagged(1)});
    t.anim.script(20, 10, {PLAIN, END});
    t.g.write8(t.f + FM_BUTTON, 2);
    t.g.write8(t.f + FM_KIND, 1);
    t.g.write8(t.f + FM_SUB, 1);
    t.fakes.script("fighter_reached_floor_2", {0, 1});
    for (int i = 0; i < 4; i++)
        t.g.call_cdecl(gfn::fighter01_ground_normal_frame_83, {t.f});
    EXPECT_EQ(t.u8(FM_SUB2), 2);
    EXPECT_EQ(t.fx.u8(t.fx.b, FM_REACTION), 5);
    EXPECT_EQ(t.count("fighter_end_action"), 1u);
    EXPECT_EQ(t.count("fighter_spawn_ground_trail"), 4u);
}

TEST(fighter01_moves, travel)
{
    Move t({PLAIN});
    t.g.writef32(F01_TRAVEL_VX_FACING1, 4.0f);
    t.g.writef32(F01_TRAVEL_AX_FACING1, 0.0f);
    t.g.writef32(F01_COAST_VX_B, 2.0f);
    t.g.writef32(F01_COAST_AX_B, -0.75f);
    const std::vector<GuestEntry> phases = {gfn::fighter01_travel_entry_56, gfn::fighter01_travel_start_6,
                                            gfn::fighter01_travel_run_7, gfn::fighter01_travel_stop_8};
    run_phase(t.g, phases, t.f);
    EXPECT_EQ(t.u8(FM_SUB), 2);
    EXPECT_EQ(guest_ld16(t.f + FM_TIMER), 24);
    int frames = 0;
    while (t.count("fighter_end_action") == 0 && frames++ < 60)
        run_phase(t.g, phases, t.f);
    EXPECT_EQ(frames, 24 + 3) << "24 frames of travel, then the coast passes zero on its 3rd";
    EXPECT_EQ(t.f32(FM_X), 24 * 4.0f + 2.0f + 1.25f + 0.5f);
}

TEST(fighter01_moves, pose_and_offset_call)
{
    for (uint8_t request : {0, 3}) {
        Move t;
        t.g.write_bytes(F01_POSE_RANDOM, {10, 11, 12, 13, 14, 15, 16, 17});
        t.g.write_bytes(F01_POSE_BY_REQUEST, {0, 20, 21, 22});
        t.g.write8(t.f + FM_COUNTER, request);
        t.fakes.script("rng_next", {0xFB});
        t.g.call_cdecl(gfn::fighter01_pose_59, {t.f});
        EXPECT_EQ(t.anim.sets.back(), anim_id(19, request ? 22 : 13));
        EXPECT_EQ(t.count("rng_next"), request ? 0u : 1u);
        t.fakes.script("fighter_frame_common", {0, 1});
        t.g.call_cdecl(gfn::fighter01_pose_59, {t.f});
        t.g.call_cdecl(gfn::fighter01_pose_frame_60, {t.f});
        EXPECT_EQ(t.count("fighter_end_action"), 1u);
    }
    Move t;
    FakeFunction& phase = t.g.fake(0x2F7000, GUEST_CONV_CDECL, 2, 0x42);
    phase.body = [&] {
        guest_stf32(t.f + FM_X, guest_ldf32(t.f + FM_X) + 10.0f);
        guest_cpu()->eax = 0x42;
    };
    t.g.write32(F01_TABLE_CALL_65 + 4, 0x2F7000);
    t.g.write8(t.f + FM_SUB, 1);
    t.g.writef32(t.f + FM_Y, 1.0f);
    EXPECT_EQ(t.g.call_cdecl(gfn::fighter01_offset_substate_call_65, {t.f}), 0x42u);
    EXPECT_EQ(t.f32(FM_X), 10.0f) << "the shift is undone from the new position";
    EXPECT_EQ(t.f32(FM_Y), 1.0f);
    EXPECT_EQ(phase.calls[0].args, (std::vector<uint32_t>{t.f, t.f + FM_WORK}));
}

TEST(fighter01_moves, floor_boundaries)
{
    static const struct {
        float y;
        bool lands;
    } cases[] = {{0.0f, true}, {1e-6f, false}, {-1e-6f, true}, {std::numeric_limits<float>::quiet_NaN(), false}};
    for (const auto& c : cases) {
        Move t;
        t.g.write8(t.f + FM_SUB, 3);
        t.g.writef32(t.f + FM_Y, c.y);
        t.g.call_cdecl(gfn::fighter01_spin_land_18, {t.f});
        EXPECT_EQ(t.u8(FM_SUB), c.lands ? 4 : 3) << c.y;
    }
}

TEST(fighter01_moves, tag_rearm_takes_positive_signed_tags)
{
    static const struct {
        uint8_t tag;
        bool arms;
    } cases[] = {{0, false}, {1, true}, {0x7F, true}, {0x80, false}, {0xFF, false}};
    for (const auto& c : cases) {
        for (bool second : {false, true}) {
            Move t;
            t.g.write8(t.f + FM_CMD_STRENGTH, 1);
            t.g.write8(t.f + FM_TAG, c.tag);
            t.g.write8(t.f + FM_ATTACK, 0xEE);
            call_with_eax(second ? gfn::fighter01_tag_rearm_19 : gfn::fighter01_tag_rearm_14, t.f);
            EXPECT_EQ(t.u8(FM_ATTACK), c.arms ? (second ? 61 : 58) : 0xEE) << (int)c.tag;
            EXPECT_EQ(t.u8(FM_TAG), c.arms ? 0 : c.tag);
            EXPECT_EQ(t.fx.moves(t.f), c.arms ? 1 : 0);
        }
    }
}

TEST(fighter01_moves, coast_stop_is_a_strict_test_and_nan_runs_on)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    static const struct {
        float vx, ax;
        bool stops;
    } cases[] = {{1.0f, -2.0f, true}, {1.0f, -1.0f, false}, {1.0f, 0.0f, false}, {0.0f, -1.0f, false}};
    for (const auto& c : cases) {
        Move t;
        t.g.writef32(t.f + FM_VX, c.vx);
        t.g.writef32(t.f + FM_AX, c.ax);
        t.g.call_cdecl(gfn::fighter01_travel_stop_8, {t.f});
        EXPECT_EQ(t.count("fighter_end_action"), c.stops ? 1u : 0u) << c.vx << " " << c.ax;
        EXPECT_EQ(t.anim.steps, c.stops ? 0 : 1);
    }
    Move t;
    t.g.writef32(t.f + FM_VX, nan);
    t.g.call_cdecl(gfn::fighter01_travel_stop_8, {t.f});
    EXPECT_EQ(t.count("fighter_end_action"), 0u) << "an unordered product is not below";
}

} // namespace
