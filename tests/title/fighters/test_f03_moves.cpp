// Fighter 3: launches and air phases, the leap and the hop, the entries and
// the ground attack and motion states, run frame by frame on an animation
// script.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tests/kit/title/fighters/fighter_kit.h"
#include "title/core/entries/platform.h"
#include "title/effects/entries/projectiles_01_11.h"
#include "title/fighters/fighter03/fighter03.h"

namespace {

struct M {
    TitleGuest g;
    FighterFixture fx{g, 3};
    ServiceFakes fakes{g};
    std::unique_ptr<FighterAnimScript> anim;
    guest_addr f;
    // Every step shows this frame; `end` makes every step report the end.
    explicit M(FighterAnimFrame frame = {0, 0, 0, 0, false})
    {
        fighter_service_fakes(fakes);
        anim = std::make_unique<FighterAnimScript>(g, std::vector<FighterAnimFrame>{frame});
        f = fx.a;
        g.writef32(F03_VELOCITY_REF, 0.0f);
        // Launch records: strength 0, 1; the words after them are not records.
        const float rec[2][4] = {{10.0f, -0.5f, 20.0f, -1.0f}, {12.0f, -0.25f, 22.0f, -2.0f}};
        for (uint32_t i = 0; i < 2; i++)
            for (uint32_t k = 0; k < 4; k++)
                g.writef32(F03_LAUNCH_RECORDS + 16 * i + 4 * k, rec[i][k]);
        for (uint32_t k = 0; k < 4; k++)
            g.write32(F03_LAUNCH_RECORDS + 32 + 4 * k, 0x7FC0DEAD);
        g.writef32(F03_LAUNCH_AX_CUT, 0.125f);
        for (uint32_t k = 0; k < 8; k++)
            g.write8(F03_REARM_ENTRIES + k, (uint8_t)(0x70 + k));
    }
    float f32(uint32_t o) const { return guest_ldf32(f + o); }
    uint8_t u8(uint32_t o) const { return guest_ld8(f + o); }
    void motion(float vx, float ax, float vy, float ay)
    {
        g.writef32(f + FM_VX, vx);
        g.writef32(f + FM_AX, ax);
        g.writef32(f + FM_VY, vy);
        g.writef32(f + FM_AY, ay);
    }
    size_t n(const char* name) { return fakes.count(name); }
    std::vector<uint32_t> args(const char* name, size_t i = 0) { return fakes[name].call(i).args; }
};

TEST(fighter03_moves, launch_from_the_floor)
{
    static const struct {
        uint8_t facing, strength, kind;
        uint8_t attack;
        size_t meter;
        float vx, ax, vy, ay;
    } cases[] = {
        {1, 0, 0, 0x33, 1, 10.0f, -0.5f, 20.0f, -1.0f},
        {0, 0, 0, 0x33, 1, -10.0f, 0.5f, 20.0f, -1.0f},
        {1, 1, 3, 0x3D, 0, 12.0f, -0.25f, 22.0f, -2.0f},
        {0, 1, 0, 0x32, 1, -12.0f, 0.25f, 22.0f, -2.0f},
        // The shared command's strength 2 takes the second record.
        {1, 2, 0, 0x32, 1, 12.0f, -0.25f, 22.0f, -2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "facing " << (int)c.facing << " strength " << (int)c.strength);
        M t;
        t.fx.set_facing(t.f, c.facing);
        t.g.write8(t.f + FM_CMD_STRENGTH, c.strength);
        t.g.write8(t.f + FM_SUPER_KIND, c.kind);
        t.g.write8(t.f + FM_JUMP, 3);
        t.g.write8(t.f + FM_GROUND, 1);
        t.fx.set_floor(t.f, 5.0f);
        t.g.writef32(t.f + FM_Y, 50.0f);
        t.g.call_cdecl(gfn::fighter03_entry_79, {t.f});
        EXPECT_EQ(t.u8(FM_SUB), 2); // entry and launch in one frame
        EXPECT_EQ(t.u8(FM_JUMP), 0);
        EXPECT_EQ(t.u8(FM_ATTACK), c.attack);
        EXPECT_EQ(t.fx.moves(t.f), 1);
        EXPECT_EQ(t.n("fighter_meter_gain"), c.meter);
        EXPECT_EQ(t.n("fighter_face_opponent"), 2u);
        EXPECT_EQ(t.n("fighter_set_airborne"), 1u);
        EXPECT_EQ(t.anim->sets, (std::vector<std::pair<uint8_t, uint8_t>>{{21, (uint8_t)(c.strength + 2)}}));
        EXPECT_EQ(t.anim->steps, 2); // the air phase's and the launch's
        // One motion step from the floor.
        EXPECT_EQ(t.f32(FM_X), c.vx);
        EXPECT_EQ(t.f32(FM_VX), c.vx + c.ax);
        EXPECT_EQ(t.f32(FM_Y), 5.0f + c.vy);
        EXPECT_EQ(t.f32(FM_VY), c.vy + c.ay);
        EXPECT_EQ(t.f32(FM_AX), c.ax);
    }
}

TEST(fighter03_moves, other_launches)
{
    static const struct {
        GuestEntry entry;
        uint8_t strength, facing;
        uint8_t attack, index;
        float ax;
        bool keep;
    } cases[] = {
        {gfn::fighter03_entry_80, 0, 1, 0x33, 6, -0.625f, false},
        {gfn::fighter03_entry_80, 1, 0, 0x32, 7, 0.375f, false},
        {gfn::fighter03_entry_76, 1, 1, 0x4E, 7, -0.375f, true},
    };
    for (const auto& c : cases) {
        M t;
        t.fx.set_facing(t.f, c.facing);
        t.g.write8(t.f + FM_CMD_STRENGTH, c.strength);
        t.g.write16(t.f + FM_TIMER, 9);
        t.g.call_cdecl(c.entry, {t.f});
        EXPECT_EQ(t.u8(FM_SUB), 2);
        EXPECT_EQ(t.u8(FM_ATTACK), c.attack);
        EXPECT_EQ(guest_ld16(t.f + FM_TIMER), 0);
        EXPECT_EQ(t.anim->sets.at(0), std::make_pair((uint8_t)21, c.index));
        EXPECT_EQ(t.f32(FM_AX), c.ax); // the record's less the cut, mirrored
        EXPECT_EQ(t.n("fighter_set_airborne"), 0u);
        EXPECT_EQ(t.u8(FM_FLASH_COUNT), c.keep ? 2 : 0);
        EXPECT_EQ(t.u8(FM_SUPER_COUNT), c.keep ? 5 : 0);
    }
    // A tagged frame only steps; the launch 62 keeps the pairs every frame.
    M t({0, 1, 0, 0, false});
    t.g.write8(t.f + FM_TAG, 1);
    t.g.call_cdecl(gfn::fighter03_launch_62, {t.f});
    EXPECT_EQ(t.u8(FM_SUB), 0);
    EXPECT_EQ(t.anim->steps, 1);
    EXPECT_EQ(t.f32(FM_VX), 0.0f);
    EXPECT_EQ(t.u8(FM_FLASH_COUNT), 2);
    EXPECT_EQ(t.u8(FM_SUPER_COUNT), 5);
}

TEST(fighter03_moves, air_phases)
{
    const float nan = std::nanf("");
    static const struct {
        const char* what;
        bool phase55;
        float y, vx, vy;
        bool ended;
        bool landed, neutral;
        float vx_after, y_after;
    } cases[] = {
        {"54 exactly on the floor flies on", false, 0.0f, 1.0f, -2.0f, false, false, false, 1.5f, -2.0f},
        {"54 below the floor lands", false, -0.5f, 1.0f, -2.0f, false, true, false, 0.0f, 0.0f},
        {"54 at a NaN height flies on", false, nan, 1.0f, -2.0f, false, false, false, 1.5f, nan},
        {"54 keeps flying past the animation's end", false, 10.0f, 1.0f, -2.0f, true, false, false, 1.5f, 8.0f},
        {"55 rising", true, 10.0f, 1.0f, 3.0f, true, false, false, 1.5f, 13.0f},
        {"55 falling on", true, 10.0f, 1.0f, -2.0f, false, false, false, 1.5f, 8.0f},
        {"55 falling stops the x motion at the reference", true, 10.0f, 0.0f, -2.0f, false, false, false, 0.0f, 8.0f},
        {"55 falling, NaN x speed kept", true, 10.0f, nan, -2.0f, false, false, false, nan, 8.0f},
        {"55 NaN y speed counts as falling", true, 10.0f, 1.0f, nan, false, false, false, 1.5f, nan},
        {"55 animation ends while falling", true, 10.0f, 1.0f, -2.0f, true, false, true, 1.0f, 10.0f},
        {"55 below the floor lands", true, -1.0f, 1.0f, -2.0f, false, true, false, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        M t({0, 0, 0, 0, c.ended});
        t.g.write8(t.f + FM_SUB, 2);
        t.g.writef32(t.f + FM_Y, c.y);
        t.motion(c.vx, 0.5f, c.vy, 0.0f);
        t.g.call_cdecl(c.phase55 ? gfn::fighter03_air_phase_55 : gfn::fighter03_air_phase_54, {t.f});
        EXPECT_EQ(t.u8(FM_SUB), c.landed ? 3 : 2);
        EXPECT_EQ(t.u8(FM_GROUND), c.landed ? 1 : 0);
        EXPECT_EQ(t.n("fighter_spawn_floor_impact"), c.landed ? 1u : 0u);
        EXPECT_EQ(t.n("fighter_face_and_neutral"), c.neutral ? 1u : 0u);
        EXPECT_EQ(t.n("fighter_end_action"), c.landed && c.ended ? 1u : 0u);
        if (c.landed)
            EXPECT_EQ(t.anim->sets.at(0), std::make_pair((uint8_t)21, (uint8_t)4));
        EXPECT_EQ(f32_bits(t.f32(FM_VX)), f32_bits(c.vx_after));
        EXPECT_EQ(f32_bits(t.f32(FM_Y)), f32_bits(c.y_after));
    }
}

TEST(fighter03_moves, air_phase_shots)
{
    for (bool phase55 : {false, true}) {
        M t;
        t.g.writef32(t.f + FM_Y, 10.0f);
        t.g.write8(t.f + FM_FRAME0, 4);
        std::vector<uint8_t> seen;
        t.fakes.on_call("fighter03_fxb_spawn_6", [&](const FakeCall&) { seen.push_back(t.u8(FM_FRAME0)); });
        t.g.call_cdecl(phase55 ? gfn::fighter03_air_phase_55 : gfn::fighter03_air_phase_54, {t.f});
        EXPECT_EQ(t.n("fighter03_fxb_spawn_4"), 1u);
        EXPECT_EQ(t.args("fighter03_fxb_spawn_6"), (std::vector<uint32_t>{t.f, 0}));
        // 54 clears the byte before spawning, 55 after.
        EXPECT_EQ(seen, (std::vector<uint8_t>{phase55 ? (uint8_t)4 : (uint8_t)0}));
    }
}

TEST(fighter03_moves, ground_attack_step)
{
    static const struct {
        const char* what;
        uint8_t button, kind, ground, tag;
        bool ended;
        int variant; // 0x60 / 0x61 routine called, or 0
        uint16_t timer;
        uint8_t attack;
        size_t sounds, ends;
        bool moved;
    } cases[] = {
        {"mark 0x60", 0x60, 1, 0, 0, false, 0x60, 0, 0x11, 0, 0, false},
        {"mark 0x61", 0x61, 0, 1, 0, false, 0x61, 1, 0x11, 0, 0, false},
        {"plain, tag ignored", 2, 0, 1, 3, false, 0, 7, 0x11, 0, 0, true},
        {"plain, the end", 1, 1, 0, 0, true, 0, 7, 0x11, 0, 1, true},
        {"crouching kind 1, strength 2 re-arms", 2, 1, 1, 3, false, 0, 7, 25, 1, 0, true},
        {"crouching kind 1, strength 2 re-arms at the end too", 2, 1, 1, 3, true, 0, 7, 25, 1, 1, true},
        {"crouching kind 1, strength 1 keeps its tag", 1, 1, 1, 3, false, 0, 7, 0x11, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        M t({0, c.tag, 0, 0, c.ended});
        FakeFunction& v60 = t.g.fake((guest_addr)0x2F7200, GUEST_CONV_CDECL, 1, 0x60);
        FakeFunction& v61 = t.g.fake((guest_addr)0x2F7300, GUEST_CONV_CDECL, 1, 0x61);
        t.g.write32(F03_VARIANT_0x60, 0x2F7200);
        t.g.write32(F03_VARIANT_0x61, 0x2F7300);
        t.g.write8(t.f + FM_BUTTON, c.button);
        t.g.write8(t.f + FM_KIND, c.kind);
        t.g.write8(t.f + FM_GROUND, c.ground);
        t.g.write8(t.f + FM_TAG, c.tag);
        t.g.write8(t.f + FM_ATTACK, 0x11);
        t.g.write16(t.f + FM_TIMER, 7);
        t.motion(2.0f, 0.0f, 0.0f, 0.0f);
        const uint32_t eax = t.g.call_cdecl(gfn::fighter03_trail_step_82, {t.f});
        EXPECT_EQ(t.n("fighter_spawn_ground_trail"), 1u);
        EXPECT_EQ(v60.calls.size(), c.variant == 0x60 ? 1u : 0u);
        EXPECT_EQ(v61.calls.size(), c.variant == 0x61 ? 1u : 0u);
        if (c.variant)
            EXPECT_EQ(eax, (uint32_t)c.variant);
        EXPECT_EQ(guest_ld16(t.f + FM_TIMER), c.timer);
        EXPECT_EQ(t.u8(FM_ATTACK), c.attack);
        EXPECT_EQ(t.n("sound_play_at_object"), c.sounds);
        EXPECT_EQ(t.n("fighter_end_action"), c.ends);
        EXPECT_EQ(t.f32(FM_X), c.moved ? 2.0f : 0.0f);
        EXPECT_EQ(t.n("fighter_x_brake_stop"), c.moved ? 1u : 0u);
        EXPECT_EQ(t.u8(FM_TAG), c.sounds ? 0 : c.tag);
    }
}

TEST(fighter03_moves, leap)
{
    // The two animation ends by facing: stage one launches, stage two lands.
    static const struct {
        uint8_t facing, sub;
        uint8_t sub_after, attack;
        uint32_t vx, ax, vy, ay;
        uint8_t index;
    } ends[] = {
        {1, 0, 1, 0x36, 0x41D55555, 0xBFA00000, 0x42092492, 0xBF892492, 3},
        {0, 1, 2, 0x36, 0xC1D55555, 0x3FA00000, 0x42092492, 0xBF892492, 3},
        {1, 2, 3, 0x35, 0x41055555, 0, 0, 0, 2},
        {0, 2, 3, 0x35, 0xC1055555, 0, 0, 0, 2},
    };
    for (const auto& c : ends) {
        SCOPED_TRACE(testing::Message() << "facing " << (int)c.facing << " sub " << (int)c.sub);
        M t({0, 0, 0, 0, true});
        t.fx.set_facing(t.f, c.facing);
        t.g.write8(t.f + FM_SUB, c.sub);
        t.g.write16(t.f + FM_TIMER, 4);
        t.g.call_cdecl(gfn::fighter03_leap_56, {t.f});
        EXPECT_EQ(t.u8(FM_SUB), c.sub_after);
        EXPECT_EQ(t.u8(FM_ATTACK), c.attack);
        EXPECT_EQ(guest_ld16(t.f + FM_TIMER), 0);
        EXPECT_EQ(guest_ld32(t.f + FM_VX), c.vx);
        EXPECT_EQ(guest_ld32(t.f + FM_AX), c.ax);
        EXPECT_EQ(guest_ld32(t.f + FM_VY), c.vy);
        EXPECT_EQ(guest_ld32(t.f + FM_AY), c.ay);
        EXPECT_EQ(t.anim->sets.at(0), std::make_pair((uint8_t)22, c.index));
        EXPECT_EQ(t.n("fighter03_fxb_spawn_6"), c.sub == 2 ? 0u : 1u);
        EXPECT_EQ(t.n("fighter03_fxb_spawn_4"), c.sub == 2 ? 1u : 0u);
        EXPECT_EQ(t.n("fighter_spawn_floor_effect"), c.sub == 2 ? 1u : 0u);
    }
    // While it runs: x moves only on frames with bit 0 of frame byte 17; a
    // frame byte 11 fires; the tag re-arms through the multi-hit table.
    for (uint8_t b17 : {0, 1}) {
        M t({0, 2, 0x3C, b17, false});
        t.motion(3.0f, 1.0f, 2.0f, -1.0f);
        t.g.call_cdecl(gfn::fighter03_leap_56, {t.f});
        EXPECT_EQ(t.f32(FM_X), b17 ? 3.0f : 0.0f);
        EXPECT_EQ(t.f32(FM_VX), 4.0f);
        EXPECT_EQ(t.f32(FM_Y), 2.0f);
        EXPECT_EQ(t.f32(FM_VY), 1.0f);
        EXPECT_EQ(t.u8(FM_FRAME11), 0);
        EXPECT_EQ(t.args("fighter03_fxb_spawn_6"), (std::vector<uint32_t>{t.f, 1}));
        EXPECT_EQ(t.u8(FM_ATTACK), 0x71); // tag 2: the table's second byte
        EXPECT_EQ(t.u8(FM_FLASH_COUNT), 2);
    }
}

TEST(fighter03_moves, leap_takeoff_and_rise)
{
    for (uint8_t b17 : {0, 1}) {
        M t({0, 0, 0, b17, false});
        t.g.call_cdecl(gfn::fighter03_leap_takeoff_57, {t.f});
        EXPECT_EQ(t.u8(FM_SUB), b17);
        EXPECT_EQ(t.u8(FM_GROUND), b17 ? 2 : 0);
        EXPECT_EQ(t.n("fighter03_fxb_spawn_6"), b17 ? 1u : 0u);
        EXPECT_EQ(t.u8(FM_SUPER_COUNT), 5);
    }
    // The rise's braking stop by facing, the hold bit and the fall.
    static const struct {
        uint8_t facing;
        float vx, vy;
        uint8_t b17;
        bool stopped, stepped, fell;
    } cases[] = {
        {1, 1.0f, 5.0f, 0, false, true, false},     {1, -1.0f, 5.0f, 0, true, true, false},
        {0, -1.0f, 5.0f, 0, false, true, false},    {0, 1.0f, 5.0f, 0, true, true, false},
        {1, 1.0f, 5.0f, 0x80, false, false, false}, {1, 1.0f, -0.5f, 0x80, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "facing " << (int)c.facing << " vx " << c.vx << " vy " << c.vy);
        M t({0, 2, 0, c.b17, false});
        t.fx.set_facing(t.f, c.facing);
        t.g.write8(t.f + FM_FRAME17, c.b17);
        t.g.write8(t.f + FM_TAG, 2);
        t.g.write8(t.f + FM_SUB, 1);
        t.g.write8(t.f + FM_SUPER_VALUE, 9);
        t.motion(c.vx, 0.0f, c.vy, 0.0f);
        t.g.call_cdecl(gfn::fighter03_leap_rise_58, {t.f});
        EXPECT_EQ(t.f32(FM_X), c.vx);
        EXPECT_EQ(t.f32(FM_VX), c.stopped ? 0.0f : c.vx);
        EXPECT_EQ(t.anim->steps, c.stepped ? 1 : 0);
        EXPECT_EQ(t.u8(FM_ATTACK), c.stepped ? 0x71 : 0);
        EXPECT_EQ(t.u8(FM_SUB), c.fell ? 2 : 1);
        EXPECT_EQ(t.u8(FM_SUPER_VALUE), c.fell ? 0 : 9);
        EXPECT_EQ(t.u8(FM_SUPER_COUNT), c.fell ? 0 : 5);
    }
}

TEST(fighter03_moves, hop)
{
    for (uint8_t facing : {0, 1}) {
        M t;
        t.fx.set_facing(t.f, facing);
        t.g.writef32(F03_HOP_VX_FACING0, -3.0f);
        t.g.writef32(F03_HOP_VX_FACING1, 3.0f);
        t.g.writef32(F03_HOP_AX_FACING0, 0.25f);
        t.g.writef32(F03_HOP_AX_FACING1, -0.25f);
        t.g.writef32(t.f + FM_Y, 1.0f);
        t.g.call_cdecl(gfn::fighter03_hop_50, {t.f});
        // Launched, then the fall-and-land state ran its first frame.
        EXPECT_EQ(t.u8(FM_SUB), 1);
        EXPECT_EQ(t.f32(FM_X), facing ? 3.0f : -3.0f);
        EXPECT_EQ(t.f32(FM_VX), facing ? 2.75f : -2.75f);
        EXPECT_EQ(guest_ld32(t.f + FM_AY), 0xBF092492u);
        EXPECT_EQ(t.f32(FM_Y), 1.0f + 6.428571f);
    }
    // A tagged frame only steps.
    M t({0, 1, 0, 0, false});
    t.g.write8(t.f + FM_TAG, 1);
    t.motion(1.0f, 1.0f, 1.0f, 1.0f);
    t.g.call_cdecl(gfn::fighter03_hop_50, {t.f});
    EXPECT_EQ(t.u8(FM_SUB), 0);
    EXPECT_EQ(t.f32(FM_VX), 1.0f);
    EXPECT_EQ(t.anim->steps, 1);
}

TEST(fighter03_moves, entries_hand_over)
{
    {
        M t({0, 1, 0, 0, false});
        t.g.write8(t.f + FM_CMD_STRENGTH, 1);
        t.g.write8(t.f + FM_GROUND, 2);
        t.fx.set_floor(t.f, 7.0f);
        t.g.call_cdecl(gfn::fighter03_entry_53, {t.f});
        EXPECT_EQ(t.u8(FM_ATTACK), 0x30);
        EXPECT_EQ(t.u8(FM_GROUND), 0);
        EXPECT_EQ(t.f32(FM_Y), 7.0f);
        EXPECT_EQ(t.args("sound_character_play", 0), (std::vector<uint32_t>{t.f, 20}));
        EXPECT_EQ(t.anim->sets.at(0), std::make_pair((uint8_t)21, (uint8_t)1));
        // The shot step ran on the same frame: the tag spawned and sounded.
        EXPECT_EQ(t.n("fighter03_fxb_spawn_5"), 1u);
        EXPECT_EQ(t.args("sound_character_play", 1), (std::vector<uint32_t>{t.f, 30}));
    }
    for (uint8_t kind : {6, 5}) {
        M t({0, 1, 0, 0, false});
        t.g.write8(t.f + FM_SUPER_KIND, kind);
        t.g.write8(t.f + FM_KIND6_VALUE, 0x33);
        t.g.call_cdecl(gfn::fighter03_entry_59, {t.f});
        EXPECT_EQ(t.u8(FM_ATTACK), 0x3C);
        EXPECT_EQ(t.u8(32), 120);
        EXPECT_EQ(t.anim->sets.at(0), std::make_pair((uint8_t)22, (uint8_t)0));
        // The flash ran on the same frame and met its tag.
        EXPECT_EQ(t.u8(FM_SUB), 2);
        EXPECT_EQ(t.n("fighter_super_start"), 1u);
        EXPECT_EQ(t.u8(FM_KIND6_VALUE), 0); // cleared on the tag frame either way
    }
}

TEST(fighter03_moves, tagged_launches)
{
    static const struct {
        GuestEntry state;
        uint8_t facing;
        uint32_t vx, vy, ay;
        uint8_t ground;
    } cases[] = {
        {gfn::fighter03_air_dash_launch_3, 1, 0x40AD5555, 0, 0, 2},
        {gfn::fighter03_air_dash_launch_3, 0, 0xC0AD5555, 0, 0, 2},
        {gfn::fighter03_hop_launch_4, 1, 0x40D55555, 0x40CDB6DB, 0xBF4DB6DB, 0},
        {gfn::fighter03_hop_launch_4, 0, 0xC0D55555, 0x40CDB6DB, 0xBF4DB6DB, 0},
    };
    for (const auto& c : cases) {
        for (uint8_t tag : {0, 5}) {
            M t({0, tag, 0, 0, false});
            t.fx.set_facing(t.f, c.facing);
            t.g.write8(t.f + FM_GROUND, 1);
            t.g.writef32(t.f + FM_AX, 9.0f);
            t.g.call_cdecl(c.state, {t.f});
            EXPECT_EQ(t.u8(FM_SUB), tag ? 1 : 0);
            EXPECT_EQ(t.u8(FM_TAG), 0);
            EXPECT_EQ(t.u8(FM_GROUND), tag ? c.ground : 1);
            EXPECT_EQ(guest_ld32(t.f + FM_VX), tag ? c.vx : 0u);
            EXPECT_EQ(t.f32(FM_AX), tag ? 0.0f : 9.0f);
            EXPECT_EQ(guest_ld32(t.f + FM_VY), tag ? c.vy : 0u);
            EXPECT_EQ(guest_ld32(t.f + FM_AY), tag ? c.ay : 0u);
        }
    }
}

TEST(fighter03_moves, landings_on_the_floor_boundary)
{
    // (state, y before the step) to landed; the step adds vy -1.
    static const struct {
        GuestEntry state;
        float y;
        bool landed;
        uint8_t group, index;
    } cases[] = {
        {gfn::fighter03_air_land_5, 1.0f, false, 8, 9},
        {gfn::fighter03_air_land_5, 0.5f, true, 8, 9},
        {gfn::fighter03_fall_land_slide_12, 1.0f, false, 2, 3},
        {gfn::fighter03_fall_land_slide_12, 0.5f, true, 2, 3},
    };
    for (const auto& c : cases) {
        M t;
        t.g.writef32(F03_LAND_SLIDE_VX_FACING1, 4.0f);
        t.g.writef32(F03_SLIDE_AX_A, -0.5f);
        t.g.writef32(t.f + FM_Y, c.y);
        t.g.write8(t.f + FM_GROUND, 2);
        t.motion(0.0f, 0.0f, -1.0f, 0.0f);
        t.g.call_cdecl(c.state, {t.f});
        EXPECT_EQ(t.u8(FM_SUB), c.landed ? 1 : 0);
        EXPECT_EQ(t.n("fighter_spawn_floor_impact"), c.landed ? 1u : 0u);
        if (c.landed) {
            EXPECT_EQ(t.anim->sets.at(0), std::make_pair(c.group, c.index));
            EXPECT_EQ(t.f32(FM_Y), 0.0f);
        }
        const bool slide = c.state.addr == gfn::fighter03_fall_land_slide_12.addr;
        EXPECT_EQ(t.u8(FM_GROUND), c.landed && !slide ? 0 : 2);
        EXPECT_EQ(t.f32(FM_VX), c.landed && slide ? 4.0f : 0.0f);
        EXPECT_EQ(t.f32(FM_AX), c.landed && slide ? -0.5f : 0.0f);
    }
}

TEST(fighter03_moves, dash_attack)
{
    M t({0, 0, 0, 0, false});
    t.g.write8(t.f + FM_SELECT, 3);
    t.motion(2.0f, 0.0f, 0.0f, 0.0f);
    for (int frame = 0; frame < 3; frame++)
        t.g.call_cdecl(gfn::fighter03_dash_attack_6, {t.f});
    EXPECT_EQ(t.u8(FM_SUB), 1);
    EXPECT_EQ(t.u8(FM_ATTACK), 22);
    EXPECT_EQ(t.u8(FM_GROUND), 1);
    EXPECT_EQ(t.fx.moves(t.f), 1);
    EXPECT_EQ(t.n("fighter_meter_gain"), 1u);
    EXPECT_EQ(t.n("fighter_x_motion"), 1u);
    EXPECT_EQ(t.n("fighter_spawn_ground_trail"), 3u);
    EXPECT_EQ(t.n("fighter_x_brake_stop"), 3u);
    EXPECT_EQ(t.f32(FM_X), 6.0f);
    EXPECT_EQ(t.anim->sets, (std::vector<std::pair<uint8_t, uint8_t>>{{20, 4}}));
}

TEST(fighter03_moves, second_entries)
{
    for (uint32_t al : {0x80u, 0x7Fu}) {
        M t;
        guest_cpu()->eax = al;
        call_second_entry(gfn::fighter03_dash_attack_end_7, t.f, 0);
        EXPECT_EQ(t.n("fighter_end_action"), al == 0x80 ? 1u : 0u);
        if (al == 0x80)
            EXPECT_EQ(t.args("fighter_end_action"), (std::vector<uint32_t>{t.f}));
    }
    M t;
    guest_cpu()->ecx = 0xBF800000;
    call_with_eax(gfn::fighter03_stop_on_tag_end_11, t.f);
    EXPECT_EQ(guest_ld32(t.f + FM_AX), 0xBF800000u);
    EXPECT_EQ(guest_ld32(t.f + FM_AY), 0xBF800000u);
}

TEST(fighter03_moves, slide_and_stop)
{
    for (uint8_t facing : {0, 1}) {
        M t({0, 0, 0, 0, true});
        t.fx.set_facing(t.f, facing);
        t.g.writef32(F03_SLIDE_VX_FACING0, -6.0f);
        t.g.writef32(F03_SLIDE_VX_FACING1, 6.0f);
        t.g.writef32(F03_SLIDE_AX_A, 0.5f);
        t.g.writef32(F03_SLIDE_AX_B, -0.5f);
        t.g.writef32(F03_SLIDE_END_AX_FACING0, 0.25f);
        t.g.writef32(F03_SLIDE_END_AX_FACING1, -0.25f);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter03_slide_start_8, {t.f}), 0x80u);
        EXPECT_EQ(t.f32(FM_VX), facing ? 6.0f : -6.0f);
        EXPECT_EQ(t.f32(FM_AX), facing ? -0.5f : 0.5f);
        t.g.call_cdecl(gfn::fighter03_slide_9, {t.f});
        EXPECT_EQ(t.u8(FM_SUB), 2);
        EXPECT_EQ(t.f32(FM_X), facing ? 6.0f : -6.0f);
        EXPECT_EQ(t.f32(FM_AX), facing ? -0.25f : 0.25f);
        EXPECT_EQ(t.anim->sets.back(), std::make_pair((uint8_t)2, (uint8_t)2));
    }
    // A tagged slide frame holds the fighter but steps the animation.
    {
        M t({0, 4, 0, 0, false});
        t.g.write8(t.f + FM_TAG, 4);
        t.motion(3.0f, 0.0f, 0.0f, 0.0f);
        t.g.call_cdecl(gfn::fighter03_slide_9, {t.f});
        EXPECT_EQ(t.f32(FM_X), 0.0f);
        EXPECT_EQ(t.anim->steps, 1);
    }
    // The stop: moves every frame, stops on the tag without stepping.
    for (uint8_t tag : {0, 1}) {
        M t({0, 0, 0, 0, false});
        t.g.write8(t.f + FM_TAG, tag);
        t.motion(3.0f, 1.0f, 0.0f, 0.0f);
        t.g.call_cdecl(gfn::fighter03_stop_on_tag_10, {t.f});
        EXPECT_EQ(t.f32(FM_X), 3.0f);
        EXPECT_EQ(t.f32(FM_VX), tag ? 0.0f : 4.0f);
        EXPECT_EQ(t.u8(FM_SUB), tag);
        EXPECT_EQ(t.anim->steps, tag ? 0 : 1);
    }
}

TEST(fighter03_moves, random_pose)
{
    static const struct {
        uint8_t counter;
        uint32_t random;
        guest_addr case_word;
        int index; // -1: the word is called
        uint16_t timer;
    } cases[] = {
        {2, 3, 0xA87FB, 4, 9}, {0, 0x10, 0xA87CE, 0, 0}, {0, 7, 0xA87FB, 3, 3},
        {1, 6, 0xA87EC, 2, 2}, {0, 1, 0x2F7400, -1, 1},
    };
    for (const auto& c : cases) {
        M t;
        FakeFunction& other = t.g.fake((guest_addr)0x2F7400, GUEST_CONV_CDECL, 1);
        t.g.write_table32(F03_POSE_CASES, {0xA87CE, 0xA87DD, 0xA87EC, 0xA87FB});
        t.g.write32(F03_POSE_CASES + 4 * (c.random & 3), c.case_word);
        t.g.write8(t.f + 32, c.counter);
        t.g.write16(t.f + FM_TIMER, 9);
        t.fakes.script("rng_next", {c.random});
        t.g.call_cdecl(gfn::fighter03_random_pose_13, {t.f});
        EXPECT_EQ(t.u8(FM_SUB), 1);
        EXPECT_EQ(guest_ld16(t.f + FM_TIMER), c.timer);
        if (c.index >= 0)
            EXPECT_EQ(t.anim->sets.at(0), std::make_pair((uint8_t)19, (uint8_t)c.index));
        EXPECT_EQ(other.calls.size(), c.index < 0 ? 1u : 0u);
    }
}

TEST(fighter03_moves, shot_step)
{
    static const struct {
        uint8_t tag, b0;
        bool ended;
    } cases[] = {{1, 0, false}, {0, 2, false}, {1, 2, true}, {0, 0, true}};
    for (const auto& c : cases) {
        M t({0, 0, 0, 0, c.ended});
        t.g.write8(t.f + FM_TAG, c.tag);
        t.g.write8(t.f + FM_FRAME0, c.b0);
        t.g.call_cdecl(gfn::fighter03_shot_step_14, {t.f});
        EXPECT_EQ(t.n("fighter03_fxb_spawn_5"), c.tag ? 1u : 0u);
        EXPECT_EQ(t.n("sound_character_play"), c.tag ? 1u : 0u);
        EXPECT_EQ(t.n("fighter03_fxb_spawn_1"), c.b0 ? 1u : 0u);
        EXPECT_EQ(t.n("fighter_end_action"), c.ended ? 1u : 0u);
    }
}

} // namespace
