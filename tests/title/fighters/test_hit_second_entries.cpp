// The second entry points: each continues its routine from the registers and
// stack words its routine left there.
#include <gtest/gtest.h>

#include <vector>

#include "tests/title/fighters/hit_test_support.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/fighter_flight.h"
#include "title/fighters/lib/hit_contact.h"
#include "title/fighters/lib/hit_effects.h"
#include "title/fighters/lib/hit_fighter_services.h"
#include "title/fighters/lib/hit_lists.h"
#include "title/fighters/lib/pushback.h"
#include "title/fighters/lib/super_starts.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/hud.h"
#include "title/game/entries/screens.h"
#include "title/sound/entries/sound.h"

TEST(hit_second_entries, continue_their_routines)
{
    TitleGuest g;
    FighterFixture fx(g);
    ServiceFakes fakes(g);
    fakes.add({TITLE_SERVICE(sound_play_at_object, CDECL, 2), TITLE_SERVICE(sound_character_play, CDECL, 2),
               TITLE_SERVICE(hud_fighter_image_refresh, CDECL, 2), TITLE_SERVICE(object_color_effect_update, CDECL, 2),
               TITLE_SERVICE(fighter_face_and_neutral, CDECL, 1), TITLE_SERVICE(anim_fighter_set, CDECL, 3),
               TITLE_SERVICE(hit_anim_ground_set, REGISTER, 0), TITLE_SERVICE(hit_contact_point, REGISTER, 0),
               TITLE_CALLEE_FAKE(effect_spawn_contact_burst, CDECL, 2)});
    const guest_addr f0 = fx.fighter(0), f1 = fx.fighter(1);

    // Super start D from its two sounds: no spawn, the framing of D.
    g.call_cdecl(GuestEntry{0x5944B}, {f0, 0});
    EXPECT_EQ(fakes.order().front(), "sound_play_at_object");
    EXPECT_EQ(guest_ld8(CAMERA_FRAMING_A), 9u);
    EXPECT_EQ(guest_ld8(SUPER_FLASH_SIDES), 1u);
    fakes.clear_order();
    // Super start G from its flash bits: no sounds.
    g.call_cdecl(GuestEntry{0x59308}, {f1});
    EXPECT_EQ(fakes.order().front(), "hud_fighter_image_refresh");
    EXPECT_EQ(guest_ld8(CAMERA_FRAMING_A), 1u);
    EXPECT_EQ(guest_ld8(CAMERA_FRAMING_B), 7u);

    // The push-back pick's entries: away from the attacker with the level on the stack.
    for (uint32_t l = 0; l < 16; l++)
        g.write16(PUSH_SPEEDS + 2 * l, (uint16_t)(2 * l));
    g.writef32(PUSH_SPEED_SCALE, 1.0f);
    g.write32(f1 + HF_ATTACKER, f0);
    hit_call_regs(g, GuestEntry{0x60002}, {.edx = f1}, {5});
    EXPECT_EQ(guest_ldf32(f1 + HF_PUSH_SPEED), 10.0f) << "right of the attacker: pushed to larger x";

    // Kind 15 from ecx.
    g.run_host([&] {
        HitSavedRegs saved;
        guest_cpu()->ecx = f1;
        guest_call(GuestEntry{0x60604}, GUEST_CONV_CDECL, {0xDEAD, f0});
    });
    EXPECT_EQ(guest_ld8(f1 + HF_REACTION), 15u);

    // Regeneration from inside its loop: the switches are not looked at.
    g.write8(fx.game() + HG_REGEN_OFF_A, 1);
    g.write8(fx.fighter(4) + HF_ON_STAGE, 0);
    g.write16(fx.fighter(4) + HF_HEALTH, 100);
    g.call_cdecl(GuestEntry{0x5F42A});
    EXPECT_EQ(guest_ld16(fx.fighter(4) + HF_HEALTH), 101u);

    // Catch test after its arming checks, and the hover exit: both put back
    // the ebx (and esi) saved on the stack, which is what they are for, so
    // they are called as host functions, past the contract check that
    // callee-saved registers come back unchanged.
    g.writef32(HIT_UNIT_X, 1.0f);
    g.writef32(HIT_UNIT_Y, 1.0f);
    g.writef32(HIT_ZERO, 0.0f);
    fx.set_box(1, 5, {10, 10, 0, 10});
    fx.set_box(0, 1, {10, 10, 0, 10});
    fx.set_box_set(0, 0, {1, 0, 0, 0, 0, 0, 0, 0});
    fx.place(0, 0.0f, 0.0f, 0);
    fx.place(1, 20.0f, 0.0f, 1);
    g.run_host([&] {
        GuestCpuState* c = guest_cpu();
        const uint32_t ebx = c->ebx;
        c->esi = f1;
        c->edi = f0;
        c->ebx = 0x8005;
        guest_call(hit_catch_test_entry2, GUEST_CONV_STDCALL, {ebx});
        c->esi = TEST_CANARY_ESI;
        c->edi = TEST_CANARY_EDI;
    });
    EXPECT_EQ(guest_ld8(f1 + HO_HITSTOP), 10u);
    g.run_host([&] {
        GuestCpuState* c = guest_cpu();
        const uint32_t ebx = c->ebx, esi = c->esi;
        c->esi = f0;
        c->ebx = 0;
        guest_call(fighter_flight_hover_exit, GUEST_CONV_STDCALL, {ebx, esi});
    });
    EXPECT_EQ(guest_ldf32(f0 + HF_ACC_Y), FLIGHT_GRAVITY);
}
