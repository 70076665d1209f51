// Fighter 1 through the real fighter library: the table installed by the
// match start, a requested super entered through the real state change, an
// air attack that lands through the real air services, a command started
// through the real check tail. Only the animation, effects and sounds are
// stand-ins.
#include <gtest/gtest.h>

#include "tests/kit/title/fighters/fighter_kit.h"
#include "title/fighters/fighter01/fighter01.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

namespace {

enum : uint32_t {
    LIB_SELECTION = 1352,      // u8 the character chosen for the record
    LIB_INSTALLERS = 0x2EE508, // u32 copier by character id
    LIB_STATE_LANDING = 4,
    LIB_AIR_MOTION_DONE = 690,       // u8 the frame update clears it every frame
    LIB_LIFT_STATE20 = 0x2CFD54,     // f32 landing lift of a normal attack
    LIB_COMPUTER_COMMAND = 1116,     // s8 the computer's chosen command
    LIB_COMPUTER_REQUEST = 1137,     // u8
    LIB_CAN_ACT_BY_STATE = 0x2EE79C, // u8 by state: 0 lets the fighter act
};

struct Library {
    TitleGuest g;
    FighterFixture fx{g};
    ServiceFakes fakes{g};
    FighterAnimScript anim{g, {}};
    guest_addr f = fx.a;
    Library()
    {
        g.game_state_block();
        g.writef32(LIB_LIFT_STATE20, 0.0f);
        // Effects and sounds are other subsystems; the library is real.
        fakes.add({TITLE_SERVICE(effect_spawn_six, CDECL, 2), TITLE_SERVICE(sound_play_hit52, CDECL, 1),
                   TITLE_SERVICE(effect_spawn_basic, CDECL, 1), TITLE_SERVICE(fighter_stun_gauge_reset, CDECL, 1)});
    }
};

TEST(fighter01_library, match_start_installs_the_table)
{
    Library t;
    for (uint32_t k = 0; k < 28; k++)
        t.g.write32(F01_HANDLER_SOURCE + 4 * k, 0xA0000 + 4 * k);
    t.g.write32(LIB_INSTALLERS + 4, gfn::fighter01_install_handler_table.addr);
    for (uint32_t k = 0; k < 32; k++)
        t.g.write32(FIGHTER_KIT_HANDLERS + 4 * k, 0x77770000 + k);
    t.g.write8(t.f + LIB_SELECTION, 1);
    t.g.call_cdecl(gfn::fighter_match_init, {t.f});
    EXPECT_EQ(t.fx.u8(t.f, FM_CHARACTER), 1);
    for (uint32_t k = 0; k < 32; k++)
        EXPECT_EQ(guest_ld32(FIGHTER_KIT_HANDLERS + 4 * k), k < 28 ? 0xA0000 + 4 * k : 0x77770000 + k) << k;
}

TEST(fighter01_library, requested_super_enters_state_29)
{
    Library t;
    t.g.write8(t.f + FM_STATE, 21);
    t.g.write8(t.f + FM_REQUEST, 2);
    t.g.call_cdecl(gfn::fighter01_super_select_48, {t.f});
    EXPECT_EQ(t.fx.u8(t.f, FM_MOVE), 6);
    EXPECT_EQ(t.fx.u8(t.f, FM_STATE), 29);
    EXPECT_EQ(t.fx.u8(t.f, FM_PREV_STATE), 21);
}

TEST(fighter01_library, shared_button_move_starts_through_the_library)
{
    // A computer-controlled fighter whose chosen command is 8: the shared
    // single-button check and the state change are the library's, and the
    // state's can-act byte of the image decides.
    for (uint8_t blocked : {0, 1}) {
        Library t;
        t.g.write8(t.f + FM_COMPUTER, 1);
        t.g.write8(t.f + LIB_COMPUTER_REQUEST, 1);
        t.g.write8(t.f + LIB_COMPUTER_COMMAND, 8);
        t.g.write8(t.f + FM_STATE, 0);
        t.g.write8(LIB_CAN_ACT_BY_STATE, blocked);
        t.g.write8(t.f + FM_MOVE, 0xEE);
        EXPECT_EQ(call_with_esi(gfn::fighter01_try_move_8, t.f), blocked ? 0u : 1u);
        EXPECT_EQ(t.fx.u8(t.f, FM_MOVE), blocked ? 0xEE : 8);
        EXPECT_EQ(t.fx.u8(t.f, FM_STATE), blocked ? 0 : 21);
    }
}

TEST(fighter01_library, air_attack_lands_through_the_air_services)
{
    Library t;
    t.anim.script(0, 0, {{0, 0, 0, 0, false}});
    t.g.write8(t.f + FM_GROUND, 2);
    t.g.write8(t.f + FM_JUMP, 1);
    t.g.write8(t.f + FM_KIND, 0);
    t.g.write8(t.f + FM_BUTTON, 1);
    t.g.write8(t.f + FM_STATE, 20);
    t.g.writef32(t.f + FM_Y, 40.0f);
    t.g.writef32(t.f + FM_VY, 6.0f);
    t.g.writef32(t.f + FM_AY, -1.0f);
    int frames = 0;
    while (t.fx.u8(t.f, FM_STATE) != LIB_STATE_LANDING && frames++ < 100) {
        t.g.write8(t.f + LIB_AIR_MOTION_DONE, 0);
        t.g.call_cdecl(gfn::fighter01_air_normal_state, {t.f});
    }
    EXPECT_EQ(t.fx.u8(t.f, FM_STATE), LIB_STATE_LANDING)
        << "y " << t.fx.f32(t.f, FM_Y) << " vy " << t.fx.f32(t.f, FM_VY) << " jump " << (int)t.fx.u8(t.f, FM_JUMP)
        << " ground " << (int)t.fx.u8(t.f, FM_GROUND);
    EXPECT_LT(frames, 100);
    EXPECT_EQ(t.fx.f32(t.f, FM_VX) + t.fx.f32(t.f, FM_VY) + t.fx.f32(t.f, FM_AY), 0.0f);
    EXPECT_LE(t.fx.f32(t.f, FM_Y), 0.5f);
    EXPECT_EQ(t.fakes.count("effect_spawn_six"), 1u);
}

} // namespace
