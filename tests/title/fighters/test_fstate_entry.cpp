#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "tests/title/fighters/hit_test_support.h"
#include "title/core/entries/platform.h"
#include "title/fighters/states/fstate_entry.h"
#include "title/game/entries/fighter_behaviour.h"
#include "title/game/entries/fighter_library.h"
#include "title/game/entries/hud.h"
#include "title/sound/entries/sound.h"

namespace {

const std::initializer_list<const char*> TRACED = {
    "fighter_reached_floor", "fighter_face_opponent", "fighter_set_state", "fighter_set_state_enter",
    "fighter_end_action", "fighter_spawn_floor_impact", "fighter_jump_in_place", "fighter_jump_in_place_by_character",
    "anim_fighter_step", "anim_fighter_set", "object_color_effect_update", "object_screen_pos_scaled",
    "sound_play_at_object", "effect_burst_spawn", "hud_fighter_event_spawn_timed", "fighter_park_offscreen",
};

struct EntryFixture : FighterLibFixture {
    guest_addr f = rec(0);
    FakeFunction* slot[20] = {};

    EntryFixture()
    {
        fakes.add({TITLE_SERVICE(fighter_reached_floor, CDECL, 1), TITLE_SERVICE(fighter_face_opponent, CDECL, 1),
                   TITLE_SERVICE(fighter_set_state, CDECL, 2), TITLE_SERVICE(fighter_set_state_enter, CDECL, 2),
                   TITLE_SERVICE(fighter_end_action, CDECL, 1), TITLE_SERVICE(fighter_spawn_floor_impact, CDECL, 1),
                   TITLE_SERVICE(fighter_jump_in_place, CDECL, 1),
                   TITLE_SERVICE(fighter_jump_in_place_by_character, CDECL, 1),
                   TITLE_SERVICE(anim_fighter_step, CDECL, 1), TITLE_SERVICE(anim_fighter_set, CDECL, 3),
                   TITLE_SERVICE(object_color_effect_update, CDECL, 2), TITLE_SERVICE(object_screen_pos_scaled, CDECL, 1),
                   TITLE_SERVICE(sound_play_at_object, CDECL, 2), TITLE_SERVICE(effect_burst_spawn, CDECL, 3),
                   TITLE_SERVICE(hud_fighter_event_spawn_timed, CDECL, 1),
                   TITLE_SERVICE(fighter_park_offscreen, CDECL, 1)});
        for (uint32_t s : {17u, 18u, 19u})
            slot[s] = &handler_fake(0, s, 1);
        g.write32(0x5C9FB8, mr);
        g.writef32(f + FR_FLOOR, 10.0f);
    }
    std::vector<std::string> trace() { return trace_of(fakes.order(), TRACED); }
    std::vector<uint32_t> args(const char* name, size_t i = 0) { return fakes[name].call(i).args; }
};

struct EntryCase {
    const char* what;
    GuestEntry routine;
    std::function<void(EntryFixture&)> setup;
    std::vector<std::string> trace;
    std::function<void(EntryFixture&)> check;
};

// A fighter falling onto its floor this frame (y 12 - 2 = floor 10).
void landing(EntryFixture& t)
{
    t.g.writef32(t.f + FR_Y, 12.0f);
    t.g.writef32(t.f + FR_VEL_Y, -2.0f);
    t.g.writef32(t.f + FR_ACC_Y, -1.0f);
    t.g.write8(t.f + FR_GROUND, 2);
    t.g.write8(t.f + 1028, 255);
    t.g.write8(t.f + 1029, 16);
}

void check_landed(EntryFixture& t)
{
    EXPECT_EQ(guest_ldf32(t.f + FR_Y), 10.0f);
    EXPECT_EQ(guest_ldf32(t.f + FR_VEL_Y), 0.0f);
    EXPECT_EQ(guest_ld8(t.f + FR_GROUND), 0);
    EXPECT_EQ(t.args("anim_fighter_set"), (std::vector<uint32_t>{t.f, 0, 0}));
}

TEST(FstateEntry, RoutinesByCase)
{
    const std::vector<EntryCase> cases = {
        {"jump-in entry at position 2", gfn::fighter_enter_jump_in,
         [](EntryFixture& t) {
             t.g.write8(t.f + FR_TEAM_POSITION, 2);
             t.g.write8(t.f + FR_EDGE_CONTACT, 3);
         },
         {"fighter_jump_in_place", "anim_fighter_set", "object_color_effect_update"},
         [](EntryFixture& t) {
             EXPECT_EQ(guest_ld16(t.f + FR_STATE_TIMER), 10);
             EXPECT_EQ(guest_ld8(t.f + 1028), 255);
             EXPECT_EQ(guest_ld8(t.f + 1029), 16);
             EXPECT_EQ(guest_ld8(t.f + FR_EDGE_CONTACT), 0);
             EXPECT_EQ(guest_ld8(t.f + FR_DISPLAY_ACTIVE), 1);
             EXPECT_EQ(guest_ld8(t.f + 501), 80);
             EXPECT_EQ(guest_ld8(t.f + FR_STEP), 1);
         }},
        {"jump-in entry at position 1: no delay", gfn::fighter_enter_jump_in,
         [](EntryFixture& t) {
             t.g.write8(t.f + FR_TEAM_POSITION, 1);
             t.g.write16(t.f + FR_STATE_TIMER, 77);
         },
         {"fighter_jump_in_place", "anim_fighter_set", "object_color_effect_update"},
         [](EntryFixture& t) { EXPECT_EQ(guest_ld16(t.f + FR_STATE_TIMER), 0); }},
        {"jump-in entry at position 0: no delay either", gfn::fighter_enter_jump_in,
         [](EntryFixture& t) { t.g.write16(t.f + FR_STATE_TIMER, 77); },
         {"fighter_jump_in_place", "anim_fighter_set", "object_color_effect_update"},
         [](EntryFixture& t) { EXPECT_EQ(guest_ld16(t.f + FR_STATE_TIMER), 0); }},
        {"second entry", gfn::fighter_enter_jump_in_b,
         [](EntryFixture& t) {
             t.g.write8(t.f + FR_TEAM_POSITION, 2);
             t.g.write16(t.f + FR_STATE_TIMER, 77);
         },
         {"anim_fighter_set", "object_color_effect_update"},
         [](EntryFixture& t) {
             EXPECT_EQ(guest_ld16(t.f + FR_STATE_TIMER), 77);
             EXPECT_EQ(guest_ld8(t.f + 1028), 255);
         }},
        {"third entry", gfn::fighter_enter_jump_in_c, nullptr,
         {"fighter_jump_in_place_by_character", "anim_fighter_set", "object_color_effect_update"},
         [](EntryFixture& t) { EXPECT_EQ(guest_ld8(t.f + 1028), 0); }},
        {"jump-in waits its delay", gfn::fighter_state_jump_in,
         [](EntryFixture& t) { t.g.write16(t.f + FR_STATE_TIMER, 3); }, {},
         [](EntryFixture& t) { EXPECT_EQ(guest_ld16(t.f + FR_STATE_TIMER), 2); }},
        {"jump-in still falling", gfn::fighter_state_jump_in,
         [](EntryFixture& t) { t.g.writef32(t.f + FR_Y, 20.0f); }, {"anim_fighter_step"},
         [](EntryFixture& t) { EXPECT_EQ(t.slot[17]->calls.size(), 0u); }},
        {"jump-in lands at the floor exactly", gfn::fighter_state_jump_in, landing,
         {"anim_fighter_step", "anim_fighter_set", "fighter_spawn_floor_impact"},
         [](EntryFixture& t) {
             check_landed(t);
             EXPECT_EQ(guest_ld8(t.f + 1028), 0);
             EXPECT_EQ(guest_ld8(t.f + 1029), 0);
             EXPECT_EQ(t.slot[17]->calls.size(), 1u);
         }},
        {"second jump-in lands", gfn::fighter_state_jump_in_b, landing,
         {"anim_fighter_step", "anim_fighter_set", "fighter_spawn_floor_impact"},
         [](EntryFixture& t) {
             check_landed(t);
             EXPECT_EQ(guest_ld8(t.f + 514), 60);
             EXPECT_EQ(t.slot[19]->calls.size(), 1u);
         }},
        {"third jump-in lands, side record ending above 1", gfn::fighter_state_jump_in_c,
         [](EntryFixture& t) {
             landing(t);
             const guest_addr r = t.g.alloc(16);
             guest_st8(r + 5, 2);
             t.g.write32(t.mr + 24, r);
         },
         {"anim_fighter_step", "anim_fighter_set", "fighter_spawn_floor_impact", "fighter_set_state_enter"},
         [](EntryFixture& t) { EXPECT_EQ(t.slot[18]->calls.size(), 0u); }},
        {"third jump-in lands, side record ending 1", gfn::fighter_state_jump_in_c,
         [](EntryFixture& t) {
             landing(t);
             const guest_addr r = t.g.alloc(16);
             guest_st8(r + 5, 1);
             t.g.write32(t.mr + 24, r);
         },
         {"anim_fighter_step", "anim_fighter_set", "fighter_spawn_floor_impact"},
         [](EntryFixture& t) { EXPECT_EQ(t.slot[18]->calls.size(), 1u); }},
        {"attacking jump-in lands", gfn::fighter_state_jump_in_attack,
         [](EntryFixture& t) {
             landing(t);
             t.g.write8(t.f + 620, 9);
             t.g.write8(t.f + FR_STEP, 2);
         },
         {"anim_fighter_step", "anim_fighter_set", "fighter_set_state", "fighter_spawn_floor_impact"},
         [](EntryFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + 509), 9);
             EXPECT_EQ(guest_ld8(t.f + FR_STEP), 0);
             EXPECT_EQ(t.args("fighter_set_state")[1], 29u);
         }},
        {"exit hop launches", gfn::fighter_state_exit_hop,
         [](EntryFixture& t) { t.g.write8(t.f + FR_FACING, 1); }, {"anim_fighter_set"},
         [](EntryFixture& t) {
             EXPECT_EQ(guest_ld32(t.f + FR_VEL_X), 0xC1855555u);
             EXPECT_EQ(guest_ld32(t.f + FR_VEL_Y), 0x41892492u);
             EXPECT_EQ(guest_ld32(t.f + FR_ACC_Y), FLIB_GRAVITY_BITS);
             EXPECT_EQ(guest_ldf32(t.f + FR_Y), 10.0f);
             EXPECT_EQ(guest_ld8(t.f + FR_GROUND), 2);
             EXPECT_EQ(t.args("anim_fighter_set"), (std::vector<uint32_t>{t.f, 24, 2}));
         }},
        {"exit hop bounces on screen", gfn::fighter_state_exit_hop,
         [](EntryFixture& t) {
             t.g.write8(t.f + FR_SUB_STEP, 1);
             t.fakes.script("fighter_reached_floor", {1});
             t.fakes.script("object_screen_pos_scaled", {1});
         },
         {"anim_fighter_step", "fighter_reached_floor", "anim_fighter_set", "object_screen_pos_scaled"},
         [](EntryFixture& t) { EXPECT_EQ(guest_ld32(t.f + FR_VEL_X), 0x41855555u); }},
        {"exit hop leaves the screen", gfn::fighter_state_exit_hop,
         [](EntryFixture& t) {
             t.g.write8(t.f + FR_SUB_STEP, 1);
             t.g.write8(t.f + FR_DISPLAY_ACTIVE, 1);
         },
         {"anim_fighter_step", "fighter_reached_floor", "object_screen_pos_scaled", "fighter_park_offscreen",
          "hud_fighter_event_spawn_timed"},
         [](EntryFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + FR_IN_PLAY), 0);
             EXPECT_EQ(guest_ld8(t.f + FR_DISPLAY_ACTIVE), 0);
         }},
        {"entry pose", gfn::fighter_enter_entry_pose,
         [](EntryFixture& t) {
             t.g.writef32(t.f + 608, 1.0f);
             t.g.writef32(t.f + 612, 2.0f);
             t.g.writef32(t.f + FR_Z, 3.0f);
             t.g.write16(t.f + FR_DISPLAY_FACING, 0xFFFF);
             t.fakes.on_call("effect_burst_spawn", [&t](const FakeCall& c) {
                 EXPECT_EQ(guest_ldf32(c.args[0] + 4), 2.0f);
                 EXPECT_EQ(guest_ldf32(c.args[0] + 8), 3.0f);
                 EXPECT_EQ(c.args[1], 0xFFFFFFFFu);
                 EXPECT_EQ(c.args[2], t.f);
             });
         },
         {"anim_fighter_set", "effect_burst_spawn", "sound_play_at_object"},
         [](EntryFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + FR_SPECIAL_MARKER), 3);
             EXPECT_EQ(t.args("sound_play_at_object")[1], 63u);
             EXPECT_EQ(guest_ldf32(t.f + FR_Y), 10.0f);
         }},
        {"hop pose", gfn::fighter_enter_hop_pose, nullptr, {"fighter_face_opponent", "anim_fighter_set"},
         [](EntryFixture& t) {
             EXPECT_EQ(guest_ld16(t.f + FR_STATE_TIMER), 16);
             EXPECT_EQ(t.args("anim_fighter_set"), (std::vector<uint32_t>{t.f, 24, 0}));
         }},
        {"pose countdown runs out", gfn::fighter_state_pose_countdown,
         [](EntryFixture& t) { t.g.write16(t.f + FR_STATE_TIMER, 0); }, {"anim_fighter_step"},
         [](EntryFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + FR_SPECIAL_MARKER), 1);
             EXPECT_EQ(guest_ld8(t.f + FR_STEP), 1);
         }},
        {"pose countdown at 1", gfn::fighter_state_pose_countdown,
         [](EntryFixture& t) { t.g.write16(t.f + FR_STATE_TIMER, 1); }, {"anim_fighter_step"},
         [](EntryFixture& t) { EXPECT_EQ(guest_ld8(t.f + FR_SPECIAL_MARKER), 0); }},
        {"pose end", gfn::fighter_state_pose_end,
         [](EntryFixture& t) {
             t.g.write8(t.f + FR_STEP, 4);
             t.g.write8(t.f + FR_SUB_STEP, 4);
             t.fakes.script("anim_fighter_step", {0x80});
         },
         {"anim_fighter_step"},
         [](EntryFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + 618), 2);
             EXPECT_EQ(guest_ld8(t.f + FR_STEP), 0);
             EXPECT_EQ(guest_ld8(t.f + FR_CLAMP_SUSPEND), 2);
         }},
        {"floor pose, raised floor below y + margin", gfn::fighter_state_floor_pose,
         [](EntryFixture& t) {
             t.g.write8(t.f + FR_SAVED_FLOOR_ON, 1);
             t.g.writef32(t.f + FR_SAVED_Y, 30.0f);
             t.g.writef32(0x2CFCD4, 5.0f);
             t.g.writef32(t.f + FR_Y, 14.0f);
         },
         {"anim_fighter_set"}, [](EntryFixture& t) { EXPECT_EQ(guest_ldf32(t.f + FR_Y), 30.0f); }},
        {"floor pose, raised floor, y already high", gfn::fighter_state_floor_pose,
         [](EntryFixture& t) {
             t.g.write8(t.f + FR_SAVED_FLOOR_ON, 1);
             t.g.writef32(t.f + FR_SAVED_Y, 30.0f);
             t.g.writef32(0x2CFCD4, 5.0f);
             t.g.writef32(t.f + FR_Y, 15.0f);
         },
         {"anim_fighter_set"}, [](EntryFixture& t) { EXPECT_EQ(guest_ldf32(t.f + FR_Y), 15.0f); }},
        {"floor pose ends", gfn::fighter_state_floor_pose,
         [](EntryFixture& t) {
             t.g.write8(t.f + FR_STEP, 1);
             t.fakes.script("anim_fighter_step", {0x80});
         },
         {"anim_fighter_step", "fighter_end_action"}, nullptr},
        {"timed pose runs out", gfn::fighter_state_timed_pose,
         [](EntryFixture& t) {
             t.g.write8(t.f + FR_STEP, 1);
             t.g.write16(t.f + FR_STATE_TIMER, 0);
         },
         {"anim_fighter_step"},
         [](EntryFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + 618), 2);
             EXPECT_EQ(guest_ld8(t.f + FR_RECOVERY), 2);
             EXPECT_EQ(guest_ld8(t.f + FR_STEP), 0);
         }},
        {"timed pose starts", gfn::fighter_state_timed_pose, nullptr, {"anim_fighter_set"},
         [](EntryFixture& t) {
             EXPECT_EQ(guest_ld16(t.f + FR_STATE_TIMER), 40);
             EXPECT_EQ(guest_ld8(t.f + FR_STEP), 1);
         }},
        {"pose flags done", gfn::fighter_pose_flags_done, nullptr, {},
         [](EntryFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + FR_RECOVERY), 2);
             EXPECT_EQ(guest_ld8(t.f + FR_SPECIAL_MARKER), 1);
             EXPECT_EQ(guest_ld8(t.f + 618), 2);
         }},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.what);
        EntryFixture t;
        if (c.setup)
            c.setup(t);
        t.g.call_cdecl(c.routine, {t.f});
        EXPECT_EQ(t.trace(), c.trace);
        if (c.check)
            c.check(t);
    }
}

TEST(FstateEntry, FurtherEntries)
{
    {
        EntryFixture t;
        hit_call_regs(t.g, GuestEntry{0x537FC}, {.eax = t.f, .ecx = 0x1207});
        EXPECT_EQ(guest_ld8(t.f + FR_SPECIAL_MARKER), 1);
        EXPECT_EQ(guest_ld8(t.f + 618), 7);
        EXPECT_EQ(guest_ld8(t.f + FR_RECOVERY), 0);
    }
    // Jumped to with saved registers on top of the stack, the fighter in ESI.
    struct Case {
        guest_addr at;
        uint32_t saved_words;
        std::vector<std::string> trace;
    } cases[] = {
        {0x5395B, 2, {"anim_fighter_step", "anim_fighter_set", "fighter_spawn_floor_impact"}},
        {0x53D72, 1, {"anim_fighter_step", "fighter_end_action"}},
    };
    for (const Case& c : cases) {
        EntryFixture t;
        landing(t);
        t.g.write16(t.f + FR_STATE_TIMER, 5); // the fall does not wait
        t.fakes.script("anim_fighter_step", {0x80});
        t.g.run_host([&] {
            GuestCpuState* cpu = guest_cpu();
            const uint32_t esp0 = cpu->esp, esi0 = cpu->esi, ebx0 = cpu->ebx;
            guest_push32(t.f);
            guest_push32(0x2C7FF1);
            if (c.saved_words == 2)
                guest_push32(0xB1B1B1B1); // EBX
            guest_push32(0x5EED5EED);     // ESI
            cpu->esi = t.f;
            dispatch_lookup(c.at)();
            EXPECT_EQ(cpu->esp, esp0 - 4);
            EXPECT_EQ(cpu->esi, 0x5EED5EEDu);
            if (c.saved_words == 2)
                EXPECT_EQ(cpu->ebx, 0xB1B1B1B1u);
            cpu->esp = esp0, cpu->esi = esi0, cpu->ebx = ebx0;
        });
        EXPECT_EQ(t.trace(), c.trace);
    }
}

} // namespace
