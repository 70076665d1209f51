#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/entries/platform.h"
#include "title/effects/entries/visual_43_59.h"
#include "title/fighters/states/fstate_throw.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

namespace {

const std::initializer_list<const char*> TRACED = {
    "fighter_score_award", "hit_apply_attack", "hit_apply_attack_2", "fighter_hit_launch", "fighter_counter_update",
    "fighter_set_state_enter", "fighter_reached_floor", "fighter_face_and_neutral", "fighter_end_action",
    "fighter_anim_step_flagged", "fighter_set_hit_angle_anim_a", "effect_box_height_offset", "anim_fighter_step",
    "anim_fighter_set", "sound_play_hit48", "effect_spawn_set_a", "fighter57_fxa_spawn_6", "fighter_state_tumble_late",
};

struct ThrowFixture : FighterLibFixture {
    guest_addr f = rec(0), h = rec(1);
    guest_addr attacks = 0;
    FakeFunction* slot24 = nullptr;

    ThrowFixture()
    {
        fakes.add({TITLE_SERVICE(fighter_score_award, CDECL, 1), TITLE_SERVICE(hit_apply_attack, CDECL, 1),
                   TITLE_SERVICE(hit_apply_attack_2, CDECL, 1), TITLE_SERVICE(fighter_hit_launch, CDECL, 1),
                   TITLE_SERVICE(fighter_counter_update, CDECL, 2), TITLE_SERVICE(fighter_set_state_enter, CDECL, 2),
                   TITLE_SERVICE(fighter_reached_floor, CDECL, 1), TITLE_SERVICE(fighter_face_and_neutral, CDECL, 1),
                   TITLE_SERVICE(fighter_end_action, CDECL, 1), TITLE_SERVICE(fighter_anim_step_flagged, CDECL, 1),
                   TITLE_SERVICE(fighter_set_hit_angle_anim_a, CDECL, 1),
                   TITLE_SERVICE(effect_box_height_offset, CDECL, 1), TITLE_SERVICE(anim_fighter_step, CDECL, 1),
                   TITLE_SERVICE(anim_fighter_set, CDECL, 3), TITLE_SERVICE(sound_play_hit48, CDECL, 1),
                   TITLE_SERVICE(effect_spawn_set_a, CDECL, 2), TITLE_SERVICE(fighter57_fxa_spawn_6, CDECL, 2),
                   TITLE_SERVICE(fighter_state_tumble_late, CDECL, 1)});
        slot24 = &handler_fake(0, 24, 1);
        attacks = g.alloc(28 * 4);
        g.write32(h + FR_ATTACKS, attacks);
        g.write32(f + FR_LINK, h);
        g.write8(f + FR_ATTACK_NUMBER, 0x81);
        g.write8(attacks + 28 + 1, 0x20); // heavy
        g.write8(attacks + 28 + 5, 9);    // hit pause
        g.write8(f + 582, 6);
        g.writef32(f + 556, 3.0f);
        g.writef32(f + 560, 5.0f);
        g.writef32(f + FR_FLOOR, 10.0f);
        g.writef32(f + FR_Y, 40.0f);
        g.write16(f + FR_HEALTH, 10);
        g.write8(f + FR_FACING, 1);
        g.write8(f + FR_SIDE, 1);
    }
    std::vector<std::string> trace() { return trace_of(fakes.order(), TRACED); }
    std::vector<uint32_t> args(const char* name, size_t i = 0) { return fakes[name].call(i).args; }
};

struct ThrowCase {
    const char* what;
    GuestEntry routine;
    std::function<void(ThrowFixture&)> setup;
    std::vector<std::string> trace;
    std::function<void(ThrowFixture&)> check;
};

TEST(FstateThrow, PhasesByCase)
{
    const std::vector<ThrowCase> cases = {
        {"launch", gfn::fighter_state_throw_launch,
         [](ThrowFixture& t) {
             t.g.write8(t.f + FR_WEIGHT, 2);
             t.fakes.on_call("effect_spawn_set_a", [&t](const FakeCall& c) {
                 EXPECT_EQ(guest_ld32(c.args[0] + 4), guest_ld32(t.f + FR_FLOOR));
                 EXPECT_EQ(c.args[1], 1u);
             });
         },
         {"fighter_score_award", "hit_apply_attack", "effect_spawn_set_a", "fighter_hit_launch"},
         [](ThrowFixture& t) {
             EXPECT_EQ(guest_ld32(t.f + 464), t.attacks + 28);
             EXPECT_EQ(guest_ld8(t.f + FR_JUGGLE), 1);
             EXPECT_EQ(guest_ld8(t.f + FR_HITSTOP), 9);
             EXPECT_EQ(guest_ld8(t.h + FR_HITSTOP), 9);
             EXPECT_EQ(guest_ld8(CAMERA_SHAKE_REQUEST), 1);
             EXPECT_EQ(guest_ldf32(t.f + FR_VEL_Y), 5.0f);
             EXPECT_EQ(guest_ld32(t.f + FR_ACC_Y), 0xBF9A4925u);
             EXPECT_EQ(guest_ld8(t.f + 590), 1);
             EXPECT_EQ(guest_ld8(t.f + 589), 0);
             EXPECT_EQ(t.slot24->calls.size(), 0u);
         }},
        {"launch, character 1 plays the sound when its slot returns 0", gfn::fighter_state_throw_launch,
         [](ThrowFixture& t) { t.g.write8(t.f + FR_CHARACTER, 1); },
         {"fighter_score_award", "hit_apply_attack", "sound_play_hit48", "effect_spawn_set_a", "fighter_hit_launch"},
         nullptr},
        {"launch, character 1, its slot answers", gfn::fighter_state_throw_launch,
         [](ThrowFixture& t) {
             t.g.write8(t.f + FR_CHARACTER, 1);
             t.slot24->eax = 1;
         },
         {"fighter_score_award", "hit_apply_attack", "effect_spawn_set_a", "fighter_hit_launch"}, nullptr},
        {"launch with the attached effect", gfn::fighter_state_throw_launch_attach, nullptr,
         {"fighter_score_award", "hit_apply_attack", "effect_spawn_set_a", "fighter_hit_launch",
          "effect_box_height_offset"},
         [](ThrowFixture& t) { EXPECT_EQ(guest_ld8(t.f + 589), 6); }},
        {"slam", gfn::fighter_state_throw_slam, nullptr,
         {"fighter_score_award", "hit_apply_attack", "sound_play_hit48", "effect_spawn_set_a",
          "fighter_set_state_enter"},
         [](ThrowFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + 590), 2);
             EXPECT_EQ(guest_ldf32(t.f + FR_Y), 10.0f);
             EXPECT_EQ(t.args("fighter_set_state_enter")[1], 23u);
             EXPECT_EQ(guest_ld8(t.f + FR_HITSTOP), 9);
         }},
        {"slam, later frame: no score", gfn::fighter_state_throw_slam,
         [](ThrowFixture& t) { t.g.write8(t.f + FR_STEP, 1); },
         {"hit_apply_attack", "sound_play_hit48", "effect_spawn_set_a", "fighter_set_state_enter"}, nullptr},
        {"ground hit", gfn::fighter_state_throw_ground_hit, nullptr,
         {"fighter_counter_update", "hit_apply_attack", "fighter_set_state_enter"},
         [](ThrowFixture& t) {
             EXPECT_EQ(t.args("fighter_counter_update"), (std::vector<uint32_t>{t.f, t.h}));
             EXPECT_EQ(guest_ld16(t.f + 506), 48);
             EXPECT_EQ(guest_ld8(t.f + 521), 48);
             EXPECT_EQ(guest_ld8(t.f + 503), 100);
             EXPECT_EQ(guest_ld8(t.f + 590), 0);
         }},
        {"release of a living fighter", gfn::fighter_state_throw_release,
         [](ThrowFixture& t) {
             t.g.write16(t.f + FR_DISPLAY_FACING, 0);
             t.g.writef32(t.f + FR_Y, 4.0f);
         },
         {"fighter_score_award", "hit_apply_attack", "fighter_hit_launch", "anim_fighter_set"},
         [](ThrowFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + 583), 23);
             EXPECT_EQ(guest_ld8(t.f + FR_MOVE_PHASE), 3);
             EXPECT_EQ(guest_ld8(t.f + FR_STEP), 0);
             EXPECT_EQ(guest_ld8(t.f + FR_FACING), 0);
             EXPECT_EQ(guest_ldf32(t.f + FR_Y), 10.0f);
             EXPECT_EQ(t.args("anim_fighter_set"), (std::vector<uint32_t>{t.f, 13, 0}));
         }},
        {"release with no health", gfn::fighter_state_throw_release,
         [](ThrowFixture& t) { t.g.write16(t.f + FR_HEALTH, 0); },
         {"fighter_score_award", "hit_apply_attack", "fighter_hit_launch", "anim_fighter_set"},
         [](ThrowFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + 583), 2);
             EXPECT_EQ(guest_ld8(t.f + 584), 1);
             EXPECT_EQ(guest_ldf32(t.f + FR_Y), 40.0f);
         }},
        {"thrown landing, always the large shake", gfn::fighter_state_thrown_land,
         [](ThrowFixture& t) { t.fakes.script("fighter_reached_floor", {1}); },
         {"anim_fighter_step", "fighter_reached_floor", "hit_apply_attack", "sound_play_hit48", "effect_spawn_set_a",
          "fighter_set_state_enter"},
         [](ThrowFixture& t) {
             EXPECT_EQ(guest_ld8(CAMERA_SHAKE_REQUEST), 3);
             EXPECT_EQ(guest_ld8(t.f + FR_GROUND), 3);
             EXPECT_EQ(guest_ld16(t.f + 506), 64);
         }},
        {"held by 44: nothing", gfn::fighter_state_held,
         [](ThrowFixture& t) {
             t.g.write8(t.h + FR_CHARACTER, 44);
             t.g.write8(t.f + 521, 5);
         },
         {}, [](ThrowFixture& t) { EXPECT_EQ(guest_ld8(t.f + 521), 5); }},
        {"held by 16: animates and falls to the floor", gfn::fighter_state_held,
         [](ThrowFixture& t) {
             t.g.write8(t.h + FR_CHARACTER, 16);
             t.g.write8(t.f + FR_GROUND, 2);
             t.g.writef32(t.f + FR_Y, 12.0f);
             t.g.writef32(t.f + FR_VEL_Y, -2.0f);
         },
         {"anim_fighter_step"},
         [](ThrowFixture& t) {
             EXPECT_EQ(guest_ldf32(t.f + FR_Y), 10.0f);
             EXPECT_EQ(guest_ld8(t.f + FR_GROUND), 0);
         }},
        {"multi-hit entry runs the hold", gfn::fighter_phase_multi_hit_entry, nullptr,
         {"anim_fighter_set", "fighter_anim_step_flagged", "fighter57_fxa_spawn_6"},
         [](ThrowFixture& t) {
             EXPECT_EQ(t.args("fighter57_fxa_spawn_6")[1], 3u);
             EXPECT_EQ(guest_ld16(t.f + FR_STATE_TIMER), 6);
             EXPECT_EQ(guest_ld16(t.f + 30), 2);
             EXPECT_EQ(guest_ld8(t.f + FR_RECOVERY), 2);
         }},
        {"multi-hit final hit", gfn::fighter_state_multi_hit_hold,
         [](ThrowFixture& t) { t.g.write8(t.f + FR_STEP, 1); },
         {"fighter_anim_step_flagged", "hit_apply_attack_2", "fighter_set_hit_angle_anim_a", "fighter_hit_launch",
          "fighter_state_tumble_late"},
         [](ThrowFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + FR_STEP), 2);
             EXPECT_EQ(guest_ld8(t.f + 589), 6);
             EXPECT_EQ(guest_ld8(t.f + FR_JUGGLE), 1);
         }},
        {"multi-hit last effect waits 10", gfn::fighter_state_multi_hit_hold,
         [](ThrowFixture& t) { t.g.write16(t.f + FR_STATE_TIMER, 1); },
         {"fighter_anim_step_flagged", "fighter57_fxa_spawn_6"},
         [](ThrowFixture& t) { EXPECT_EQ(guest_ld16(t.f + 30), 10); }},
        {"drop beside the holder", gfn::fighter_state_hold_drop_init,
         [](ThrowFixture& t) {
             t.g.writef32(0x2CFCDC, 5.0f);
             t.g.writef32(0x2CFD0C, 2.0f);
             t.g.writef32(t.h + FR_X, 100.0f);
             t.g.writef32(t.h + FR_Y, 20.0f);
             t.g.writef32(t.h + FR_Z, 7.0f);
         },
         {"fighter_score_award", "anim_fighter_set"},
         [](ThrowFixture& t) {
             EXPECT_EQ(guest_ldf32(t.f + FR_X), 95.0f);
             EXPECT_EQ(guest_ldf32(t.f + FR_Y), 22.0f);
             EXPECT_EQ(guest_ldf32(t.f + FR_Z), 7.0f);
             EXPECT_EQ(guest_ld32(t.f + FR_VEL_Y), 0xC1092492u);
             EXPECT_EQ(guest_ld16(t.f + FR_STATE_TIMER), 19);
         }},
    };
    for (const ThrowCase& c : cases) {
        SCOPED_TRACE(c.what);
        ThrowFixture t;
        if (c.setup)
            c.setup(t);
        t.g.call_cdecl(c.routine, {t.f});
        EXPECT_EQ(t.trace(), c.trace);
        if (c.check)
            c.check(t);
    }
}

// The stun releases once both counts have run out, whatever the delay.
TEST(FstateThrow, HoldStunReleases)
{
    struct Case {
        uint8_t delay, ground;
        int frames; // the frame that releases
        const char* release;
    } cases[] = {
        {64, 0, 64, "fighter_end_action"},
        {0, 2, 64, "fighter_face_and_neutral"},
        {100, 0, 100, "fighter_end_action"},
        {1, 0, 64, "fighter_end_action"},
    };
    for (const Case& c : cases) {
        ThrowFixture t;
        t.g.write8(t.f + 582, c.delay);
        t.g.write8(t.f + FR_GROUND, c.ground);
        int released = 0;
        for (int frame = 1; frame <= 300 && released == 0; frame++) {
            t.g.call_cdecl(gfn::fighter_state_hold_stun, {t.f});
            if (t.fakes.count(c.release) != 0)
                released = frame;
        }
        EXPECT_EQ(released, c.frames) << int(c.delay);
    }
}

TEST(FstateThrow, FurtherEntries)
{
    {
        ThrowFixture t;
        t.g.write32(t.f + 464, t.attacks + 28); // as the routine left it
        t.g.run_host([&] {
            GuestCpuState* cpu = guest_cpu();
            const uint32_t esp0 = cpu->esp, esi0 = cpu->esi;
            guest_push32(t.f);
            guest_push32(0x2C7FF1);
            guest_push32(0x5EED5EED);
            cpu->esp -= 16;
            const guest_addr vector = cpu->esp;
            guest_stf32(vector, 1.0f);
            guest_stf32(vector + 8, 3.0f);
            cpu->esi = t.f;
            cpu->ecx = 0x101;
            cpu->edx = flt_bits(10.0f);
            t.fakes.on_call("effect_spawn_set_a", [&](const FakeCall& c) {
                EXPECT_EQ(c.args[0], vector);
                EXPECT_EQ(guest_ldf32(vector + 4), 10.0f);
                EXPECT_EQ(c.args[1], 1u);
            });
            dispatch_lookup(0x54090)();
            EXPECT_EQ(cpu->esp, esp0 - 4);
            EXPECT_EQ(cpu->esi, 0x5EED5EEDu);
            cpu->esp = esp0, cpu->esi = esi0;
        });
        EXPECT_EQ(t.trace(), (std::vector<std::string>{"effect_spawn_set_a", "fighter_hit_launch"}));
        EXPECT_EQ(guest_ld8(t.f + FR_HITSTOP), 9);
        EXPECT_EQ(guest_ld8(t.h + FR_HITSTOP), 9);
    }
    struct Clamp {
        uint32_t status;
        float y_after;
    } clamps[] = {{X87_SW_C0, 10.0f}, {0, 40.0f}, {X87_SW_C0 | X87_SW_C2 | X87_SW_C3, 40.0f}};
    for (const Clamp& c : clamps) {
        ThrowFixture t;
        t.g.run_host([&] {
            GuestCpuState* cpu = guest_cpu();
            const uint32_t esp0 = cpu->esp, esi0 = cpu->esi, sw0 = cpu->x87_status;
            guest_push32(t.f);
            guest_push32(0x2C7FF1);
            guest_push32(0x5EED5EED);
            cpu->esi = t.f;
            cpu->x87_status = c.status;
            dispatch_lookup(0x543D8)();
            EXPECT_EQ(cpu->esp, esp0 - 4);
            EXPECT_EQ(cpu->esi, 0x5EED5EEDu);
            cpu->esp = esp0, cpu->esi = esi0, cpu->x87_status = sw0;
        });
        EXPECT_EQ(guest_ldf32(t.f + FR_Y), c.y_after);
        EXPECT_EQ(t.trace(), (std::vector<std::string>{"anim_fighter_set"}));
    }
}

} // namespace
