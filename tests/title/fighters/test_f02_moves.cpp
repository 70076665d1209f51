// Fighter 2: the moving-attack bodies and the jump bodies (tag reactions by
// strength and sub-state, the dive and the turn), and which body the states
// run.
#include <algorithm>

#include <gtest/gtest.h>

#include "tests/kit/title/fighters/fighter_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/fighter02/fighter02.h"

namespace {

struct F02 {
    TitleGuest g;
    FighterFixture fx{g, 2};
    ServiceFakes fakes{g};
    FighterAnimScript anim{g, {}};
    F02() { fighter_service_fakes(fakes); }
    // The next step shows these frame bytes (and the end when asked).
    void next_frame(uint8_t tag, uint8_t b11, uint8_t b17, bool end)
    {
        anim.script(0x3F, 0, {{0, 0, 0, 0, false}, {0, tag, b11, b17, end}});
        g.call_cdecl(gfn::anim_fighter_set, {fx.a, 0x3F, 0});
        anim.sets.clear();
    }
};

const uint8_t T = 0x81; // a set mark

TEST(fighter02_moves, moving_attack_bodies)
{
    const GuestEntry v8 = gfn::fighter02_move_variant_8, v9 = gfn::fighter02_move_variant_9,
                     v10 = gfn::fighter02_move_variant_10, v11 = gfn::fighter02_move_variant_11;
    static const struct {
        const char* what;
        GuestEntry variant;
        uint8_t strength, sub, tag, b11, b17;
        bool end;
        uint8_t contact, voiced;
        // expected
        int steps;
        bool ended;
        std::vector<uint32_t> sounds; // sound_play_at_object numbers
        bool voice;
        uint16_t facing_word;
        float x;
        uint8_t tag_after, b11_after, b17_after, attack;
    } cases[] = {
        {"8 light", v8, 0, 0, T, T, T, false, 0, 0, 1, false, {}, false, 1, 100.0f, T, T, T, 0},
        {"8 light ends", v8, 0, 0, T, T, T, true, 0, 0, 1, true, {}, false, 1, 100.0f, T, T, T, 0},
        {"8 light, phase 1", v8, 0, 1, T, T, T, false, 0, 0, 1, false, {44}, false, 0, 100.0f, 0, T, 0, 0},
        {"8 light, phase 1 ends first", v8, 0, 1, T, T, T, true, 0, 0, 1, true, {}, false, 1, 100.0f, T, T, T, 0},
        {"8 light, phase 2 idles", v8, 0, 2, T, T, T, true, 0, 0, 0, false, {}, false, 1, 100.0f, 0, 0, 0, 0},
        {"8 medium", v8, 1, 1, T, T, T, false, 0, 0, 1, false, {}, false, 1, 100.0f, T, T, T, 0},
        {"8 strong steps on the tag", v8, 2, 0, T, T, 0, false, 0, 0, 1, false, {22}, false, 1, 108.5f, T, 0, 0, 0},
        {"8 strong without tags", v8, 2, 0, 0, 0, 0, false, 0, 0, 1, false, {}, false, 1, 100.0f, 0, 0, 0, 0},
        {"8 strong ends first", v8, 2, 0, T, T, 0, true, 0, 0, 1, true, {}, false, 1, 100.0f, T, T, 0, 0},
        {"8 strength 3 idles", v8, 3, 0, T, T, T, true, 0, 0, 0, false, {}, false, 1, 100.0f, 0, 0, 0, 0},
        {"9 strong", v9, 2, 0, T, T, T, false, 0, 0, 1, false, {22}, false, 1, 100.0f, T, 0, T, 0},
        {"9 medium", v9, 1, 0, T, T, T, false, 0, 0, 1, false, {}, false, 1, 100.0f, T, T, T, 0},
        {"9 strong ends first", v9, 2, 0, T, T, T, true, 0, 0, 1, true, {}, false, 1, 100.0f, T, T, T, 0},
        {"10 light", v10, 0, 0, T, T, T, true, 1, 0, 1, true, {}, false, 1, 100.0f, T, T, T, 0},
        {"10 strong after contact", v10, 2, 0, T, T, T, false, 1, 0, 1, false, {}, true, 1, 100.0f, T, T, 0, 25},
        {"10 strong, voiced already", v10, 2, 0, 0, 0, 0, false, 1, 1, 1, false, {}, false, 1, 100.0f, 0, 0, 0, 0},
        {"10 strong, no contact", v10, 2, 0, 0, 0, 0, false, 0, 0, 1, false, {}, false, 1, 100.0f, 0, 0, 0, 0},
        {"10 strong goes on after the end", v10, 2, 0, 0, 0, T, true, 1, 0, 1, true, {}, true, 1, 100.0f, 0, 0, 0, 25},
        {"10 strength 3 idles", v10, 3, 0, 0, 0, T, true, 1, 0, 0, false, {}, false, 1, 100.0f, 0, 0, 0, 0},
        {"11 strong goes on after the end",
         v11,
         2,
         0,
         T,
         T,
         T,
         true,
         0,
         0,
         1,
         true,
         {22},
         false,
         1,
         100.0f,
         T,
         0,
         T,
         0},
        {"11 light", v11, 0, 0, T, T, T, false, 0, 0, 1, false, {}, false, 1, 100.0f, T, T, T, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.writef32(F02_MOVE_STEP_X, 8.5f);
        t.g.writef32(f + FM_X, 100.0f);
        t.g.write8(f + FM_BUTTON, c.strength);
        t.g.write8(f + FM_SUB, c.sub);
        t.g.write8(f + FM_CONTACT, c.contact);
        t.g.write8(f + F02_VOICE_ONCE, c.voiced);
        t.next_frame(c.tag, c.b11, c.b17, c.end);
        if (c.steps == 0) {
            // Shown without a step: idle bodies must leave even these alone.
            for (uint32_t o : {FM_TAG, FM_FRAME11, FM_FRAME17})
                t.g.write8(f + o, 0);
        }
        t.anim.steps = 0;
        call_with_esi(c.variant, f);
        EXPECT_EQ(t.anim.steps, c.steps);
        EXPECT_EQ(t.fakes.count("fighter_end_action"), c.ended ? 1u : 0u);
        std::vector<uint32_t> sounds;
        for (size_t i = 0; i < t.fakes.count("sound_play_at_object"); i++)
            sounds.push_back(t.fakes["sound_play_at_object"].call(i).args.at(1));
        EXPECT_EQ(sounds, c.sounds);
        EXPECT_EQ(t.fakes.count("sound_character_play"), c.voice ? 1u : 0u);
        if (c.voice) {
            EXPECT_EQ(t.fakes["sound_character_play"].call(0).args, (std::vector<uint32_t>{f, 4}));
            EXPECT_EQ(t.fx.u8(f, F02_VOICE_ONCE), 1);
        }
        EXPECT_EQ(guest_ld16(f + FM_DISPLAY_FACING), c.facing_word);
        EXPECT_EQ(t.fx.f32(f, FM_X), c.x);
        EXPECT_EQ(t.fx.u8(f, FM_TAG), c.tag_after);
        EXPECT_EQ(t.fx.u8(f, FM_FRAME11), c.b11_after);
        EXPECT_EQ(t.fx.u8(f, FM_FRAME17), c.b17_after);
        EXPECT_EQ(t.fx.u8(f, FM_ATTACK), c.attack);
        if (c.attack) {
            EXPECT_EQ(t.fx.u8(f, FM_CONTACT), 0);
            EXPECT_EQ(t.fx.moves(f), 1);
        }
        if (std::find(c.sounds.begin(), c.sounds.end(), 44u) != c.sounds.end()) {
            EXPECT_EQ(guest_ld8(F02_CAMERA_EFFECT), 1);
            EXPECT_EQ(guest_ld8(F02_CAMERA_RESTART), 1);
        }
    }
}

TEST(fighter02_moves, strong_step_by_facing)
{
    for (uint8_t facing : {0, 1, 2}) {
        F02 t;
        const guest_addr f = t.fx.a;
        t.fx.set_facing(f, facing);
        t.g.writef32(F02_MOVE_STEP_X, 8.5f);
        t.g.writef32(f + FM_X, 100.0f);
        t.g.write8(f + FM_BUTTON, 2);
        t.next_frame(T, 0, 0, false);
        call_with_esi(gfn::fighter02_move_variant_8, f);
        call_with_esi(gfn::fighter02_move_variant_8, f); // the held tag steps again
        EXPECT_EQ(t.fx.f32(f, FM_X), facing ? 117.0f : 83.0f) << (int)facing;
    }
}

TEST(fighter02_moves, states_choose_their_body)
{
    static const struct {
        GuestEntry state;
        uint8_t kind, ground;
        GuestEntry body;
        std::vector<std::string> before; // the services the state calls first
    } cases[] = {
        {gfn::fighter02_move_state_19,
         0,
         0,
         gfn::fighter02_move_variant_8,
         {"fighter_spawn_ground_trail", "fighter_x_brake_stop"}},
        {gfn::fighter02_move_state_19,
         2,
         1,
         gfn::fighter02_move_variant_9,
         {"fighter_spawn_ground_trail", "fighter_x_brake_stop"}},
        {gfn::fighter02_move_state_19,
         1,
         2,
         gfn::fighter02_move_variant_10,
         {"fighter_spawn_ground_trail", "fighter_x_brake_stop"}},
        {gfn::fighter02_move_state_19,
         1,
         1,
         gfn::fighter02_move_variant_11,
         {"fighter_spawn_ground_trail", "fighter_x_brake_stop"}},
        {gfn::fighter02_jump_state_18, 0, 2, gfn::fighter02_jump_body_16, {"fighter_air_motion", "fighter_jump_apex"}},
        {gfn::fighter02_jump_state_18, 1, 2, gfn::fighter02_jump_body_17, {"fighter_air_motion", "fighter_jump_apex"}},
        {gfn::fighter02_air_normal_state,
         2,
         2,
         gfn::fighter02_jump_body_16,
         {"fighter_air_brake", "fighter_air_steer", "fighter_air_motion", "fighter_jump_apex"}},
        {gfn::fighter02_air_normal_state,
         1,
         2,
         gfn::fighter02_jump_body_17,
         {"fighter_air_brake", "fighter_air_steer", "fighter_air_motion", "fighter_jump_apex"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.state.addr << " kind " << (int)c.kind);
        F02 t;
        const guest_addr f = t.fx.a;
        const bool by_eax = c.body.addr == gfn::fighter02_jump_body_16.addr;
        uint32_t fighter_seen = 0;
        FakeFunction& body = t.g.fake(c.body, GUEST_CONV_REGISTER, 0);
        body.body = [&] { fighter_seen = by_eax ? guest_cpu()->eax : guest_cpu()->esi; };
        t.g.write8(f + FM_KIND, c.kind);
        t.g.write8(f + FM_GROUND, c.ground);
        t.g.writef32(f + FM_VX, 2.0f);
        t.g.call_cdecl(c.state, {f});
        EXPECT_EQ(body.calls.size(), 1u);
        EXPECT_EQ(fighter_seen, f);
        EXPECT_EQ(t.fakes.order(), c.before);
        // The moving attacks take their motion step themselves.
        EXPECT_EQ(t.fx.f32(f, FM_X), c.state.addr == gfn::fighter02_move_state_19.addr ? 2.0f : 0.0f);
    }
}

TEST(fighter02_moves, jump_body_16)
{
    static const struct {
        const char* what;
        uint8_t strength, sub, sub2;
        bool end, floor;
        int steps;
        size_t neutral, landed;
        std::vector<std::pair<uint8_t, uint8_t>> sets;
        uint8_t sub2_after;
    } cases[] = {
        {"light plain, ends", 0, 0, 0, true, true, 1, 1, 1, {}, 0},
        {"light plain", 0, 0, 5, false, false, 1, 0, 0, {}, 5},
        {"light, phase 1 ends", 0, 1, 0, true, false, 1, 1, 0, {{1, 12}}, 0},
        {"light, phase 1 lands", 0, 1, 0, false, true, 1, 0, 1, {}, 0},
        {"dive start", 0, 2, 0, false, true, 1, 0, 0, {}, 1},
        {"dive landing", 0, 2, 1, false, true, 1, 0, 0, {{11, 9}}, 2},
        {"turn ends the action", 0, 2, 2, true, true, 1, 1, 0, {}, 2},
        {"light, phase 2 beyond the turn", 0, 2, 3, true, true, 0, 0, 0, {}, 3},
        {"light, phase 3", 0, 3, 0, true, true, 0, 0, 0, {}, 0},
        {"medium", 1, 7, 0, true, true, 1, 1, 1, {}, 0},
        {"strong plain", 2, 0, 0, true, false, 1, 1, 0, {}, 0},
        {"strong, phase 1: no end test", 2, 1, 0, true, true, 1, 0, 1, {}, 0},
        {"strong, phase 2: landing check only", 2, 2, 0, true, true, 0, 0, 1, {}, 0},
        {"strength 3", 3, 0, 0, true, true, 0, 0, 0, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.write8(f + FM_BUTTON, c.strength);
        t.g.write8(f + FM_SUB, c.sub);
        t.g.write8(f + FM_SUB2, c.sub2);
        t.next_frame(T, 0, T, c.end);
        t.anim.steps = 0;
        t.fakes.script("fighter_reached_floor", {c.floor ? 1u : 0u});
        call_with_eax(gfn::fighter02_jump_body_16, f);
        EXPECT_EQ(t.anim.steps, c.steps);
        EXPECT_EQ(t.fakes.count("fighter_face_and_neutral") + t.fakes.count("fighter_end_action"), c.neutral);
        EXPECT_EQ(t.fakes.count("fighter_land"), c.landed);
        EXPECT_EQ(t.anim.sets, c.sets);
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), c.sub2_after);
    }
}

TEST(fighter02_moves, dive_launch_and_landing)
{
    for (uint8_t facing : {0, 1, 3}) {
        SCOPED_TRACE((int)facing);
        F02 t;
        const guest_addr f = t.fx.a;
        t.fx.set_facing(f, facing);
        t.g.writef32(f + FM_AX, 3.0f);
        // No mark: nothing yet.
        t.next_frame(0, 0, 0, false);
        call_with_esi(gfn::fighter02_dive_start_13, f);
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), 0);
        EXPECT_EQ(t.fx.f32(f, FM_AX), 3.0f);
        // The mark launches.
        t.next_frame(0, 0, T, false);
        call_with_esi(gfn::fighter02_dive_start_13, f);
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), 1);
        EXPECT_EQ(t.fx.u8(f, FM_FRAME17), 0);
        EXPECT_EQ(guest_ld32(f + FM_VX), facing ? 0x4162AAABu : 0xC162AAABu);
        EXPECT_EQ(guest_ld32(f + FM_AX), 0u);
        EXPECT_EQ(guest_ld32(f + FM_VY), 0xC1892492u);
        EXPECT_EQ(guest_ld32(f + FM_AY), 0xBF092492u);
        // Falling, then the floor.
        t.g.write8(f + FM_GROUND, 2);
        t.fakes.script("fighter_reached_floor", {0, 1});
        call_with_esi(gfn::fighter02_dive_land_14, f);
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), 1);
        EXPECT_EQ(guest_ld32(f + FM_VY), 0xC1892492u);
        call_with_esi(gfn::fighter02_dive_land_14, f);
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), 2);
        for (uint32_t o : {FM_VX, FM_VY, FM_AX, FM_AY})
            EXPECT_EQ(guest_ld32(f + o), 0u);
        EXPECT_EQ(t.fx.u8(f, FM_GROUND), 0);
        EXPECT_EQ(guest_ld8(F02_CAMERA_EFFECT), 1);
        EXPECT_EQ(t.fakes["sound_play_at_object"].call(0).args, (std::vector<uint32_t>{f, 44}));
        EXPECT_EQ(t.anim.sets, (std::vector<std::pair<uint8_t, uint8_t>>{{11, 9}}));
    }
}

TEST(fighter02_moves, turn_and_jump_body_17)
{
    // The turn flips the display facing on a tag and again at the end.
    {
        F02 t;
        const guest_addr f = t.fx.a;
        t.next_frame(T, 0, 0, false);
        call_with_esi(gfn::fighter02_turn_body_15, f);
        EXPECT_EQ(guest_ld16(f + FM_DISPLAY_FACING), 0);
        EXPECT_EQ(t.fx.u8(f, FM_TAG), 0);
        t.next_frame(T, 0, 0, true);
        call_with_esi(gfn::fighter02_turn_body_15, f);
        EXPECT_EQ(guest_ld16(f + FM_DISPLAY_FACING), 1);
        EXPECT_EQ(t.fx.u8(f, FM_TAG), T) << "the end takes precedence over the tag";
        EXPECT_EQ(t.fakes.count("fighter_end_action"), 1u);
    }
    static const struct {
        uint8_t strength, sub;
        bool end;
        int steps;
        size_t neutral, swing;
    } cases[] = {
        {0, 0, true, 1, 1, 0}, {0, 1, true, 1, 0, 0},  {1, 0, true, 1, 1, 0},
        {2, 3, true, 1, 1, 1}, {2, 0, false, 1, 0, 1}, {3, 0, true, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.strength << "/" << (int)c.sub);
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.write8(f + FM_BUTTON, c.strength);
        t.g.write8(f + FM_SUB, c.sub);
        t.next_frame(0, T, 0, c.end);
        t.anim.steps = 0;
        t.fakes.script("fighter_reached_floor", {1});
        call_with_esi(gfn::fighter02_jump_body_17, f);
        EXPECT_EQ(t.anim.steps, c.steps);
        EXPECT_EQ(t.fakes.count("fighter_face_and_neutral"), c.neutral);
        EXPECT_EQ(t.fakes.count("sound_play_at_object"), c.swing);
        EXPECT_EQ(t.fakes.count("fighter_land"), 1u) << "every case checks the landing";
    }
}

TEST(fighter02_moves, selector_switches)
{
    static const struct {
        GuestEntry stub;
        guest_addr table;
    } stubs[] = {{gfn::fighter02_switch_7, F02_TABLE_SWITCH_7}, {gfn::fighter02_switch_20, F02_TABLE_SWITCH_20}};
    for (const auto& s : stubs) {
        for (uint8_t index : {0, 3}) {
            F02 t;
            FakeFunction& fake = t.g.fake(0x2F7300, GUEST_CONV_CDECL, 1, 0x700 + index);
            t.g.write32(s.table + 4 * index, 0x2F7300);
            t.g.write8(t.fx.a + FM_SELECT, index);
            t.g.write8(t.fx.a + FM_SUB, index ^ 1);
            EXPECT_EQ(t.g.call_cdecl(s.stub, {t.fx.a}), 0x700u + index);
            EXPECT_EQ(fake.calls.size(), 1u);
        }
    }
}

} // namespace
