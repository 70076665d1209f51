#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/states/fstate_air.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

namespace {

const std::initializer_list<const char*> TRACED = {
    "fighter_start_normal_attack", "fighter_try_guard", "fighter_try_crouch", "fighter_try_wall_jump",
    "fighter_try_air_jump", "fighter_air_motion", "fighter_air_steer", "fighter_jump_phase_aux", "fighter_jump_apex",
    "fighter_reached_floor", "fighter_land", "fighter_face_opponent", "fighter_face_and_neutral",
    "fighter_enter_air_neutral", "fighter_set_state", "fighter_set_state_enter", "fighter_guard_held_test",
    "fighter_push_apart", "hit_pushback_step", "fighter_spawn_ground_trail", "anim_fighter_step", "anim_fighter_set",
    "anim_fighter_set_at", "object_color_effect_update", "sound_play_at_object", "sound_play_with_character_50",
    "effect_spawn_set_b", "effect_spawn_set_c",
};

struct AirFixture : FighterLibFixture {
    guest_addr f = rec(0);
    FakeFunction* slot22 = nullptr;
    FakeFunction* slot24 = nullptr;

    AirFixture()
    {
        fakes.add({TITLE_SERVICE(fighter_start_normal_attack, CDECL, 1), TITLE_SERVICE(fighter_try_guard, CDECL, 1),
                   TITLE_SERVICE(fighter_try_crouch, CDECL, 1), TITLE_SERVICE(fighter_try_wall_jump, CDECL, 1),
                   TITLE_SERVICE(fighter_try_air_jump, CDECL, 1), TITLE_SERVICE(fighter_air_motion, CDECL, 1),
                   TITLE_SERVICE(fighter_air_steer, CDECL, 1), TITLE_SERVICE(fighter_jump_phase_aux, CDECL, 1),
                   TITLE_SERVICE(fighter_jump_apex, CDECL, 1), TITLE_SERVICE(fighter_reached_floor, CDECL, 1),
                   TITLE_SERVICE(fighter_land, CDECL, 1), TITLE_SERVICE(fighter_face_opponent, CDECL, 1),
                   TITLE_SERVICE(fighter_face_and_neutral, CDECL, 1), TITLE_SERVICE(fighter_enter_air_neutral, CDECL, 1),
                   TITLE_SERVICE(fighter_set_state, CDECL, 2), TITLE_SERVICE(fighter_set_state_enter, CDECL, 2),
                   TITLE_SERVICE(fighter_guard_held_test, CDECL, 1), TITLE_SERVICE(fighter_push_apart, CDECL, 1),
                   TITLE_SERVICE(hit_pushback_step, CDECL, 1), TITLE_SERVICE(fighter_spawn_ground_trail, CDECL, 1),
                   TITLE_SERVICE(anim_fighter_step, CDECL, 1), TITLE_SERVICE(anim_fighter_set, CDECL, 3),
                   TITLE_SERVICE(anim_fighter_set_at, CDECL, 4), TITLE_SERVICE(object_color_effect_update, CDECL, 2),
                   TITLE_SERVICE(sound_play_at_object, CDECL, 2), TITLE_SERVICE(sound_play_with_character_50, CDECL, 1),
                   TITLE_SERVICE(effect_spawn_set_b, CDECL, 2), TITLE_SERVICE(effect_spawn_set_c, CDECL, 2)});
        slot22 = &handler_fake(0, 22, 1);
        slot24 = &handler_fake(0, 24, 1);
    }
    std::vector<std::string> trace() { return trace_of(fakes.order(), TRACED); }
    std::vector<uint32_t> args(const char* name, size_t i = 0) { return fakes[name].call(i).args; }
};

struct AirCase {
    const char* what;
    GuestEntry routine;
    std::function<void(AirFixture&)> setup;
    std::vector<std::string> trace;
    std::function<void(AirFixture&)> check;
};

const uint32_t WALL = 0x00000800;  // +1068: can wall-jump
const uint32_t AIR = 0x00000040;   // +1064: can air-jump, not wall-jump

TEST(FstateAir, RoutinesByCase)
{
    const std::vector<AirCase> cases = {
        {"jump: the attack wins", gfn::fighter_state_jump,
         [](AirFixture& t) { t.fakes.script("fighter_start_normal_attack", {1}); }, {"fighter_start_normal_attack"},
         nullptr},
        {"jump: in the air", gfn::fighter_state_jump, nullptr,
         {"fighter_start_normal_attack", "fighter_try_guard", "anim_fighter_step", "fighter_air_motion",
          "fighter_reached_floor"},
         nullptr},
        {"jump: the wall jump takes", gfn::fighter_state_jump,
         [](AirFixture& t) {
             t.g.write32(t.f + FR_CHAR_MASK_HI, WALL);
             t.fakes.script("fighter_try_wall_jump", {1});
         },
         {"fighter_start_normal_attack", "fighter_try_guard", "fighter_try_wall_jump"}, nullptr},
        {"jump: an air jump goes on to the landing", gfn::fighter_state_jump,
         [](AirFixture& t) {
             t.g.write32(t.f + FR_CHAR_MASK_LO, AIR);
             t.g.write8(t.f + FR_CHARACTER, 42);
             t.fakes.script("fighter_try_air_jump", {1});
             t.fakes.script("fighter_reached_floor", {1});
         },
         {"fighter_start_normal_attack", "fighter_try_guard", "fighter_try_air_jump", "anim_fighter_step",
          "fighter_air_motion", "fighter_reached_floor", "fighter_try_guard", "fighter_land"},
         [](AirFixture& t) { EXPECT_EQ(t.slot24->calls.size(), 1u); }},
        {"jump: a computer fighter faces at the landing", gfn::fighter_state_jump,
         [](AirFixture& t) {
             t.g.write8(t.f + FR_COMPUTER, 1);
             t.fakes.script("fighter_reached_floor", {1});
         },
         {"fighter_start_normal_attack", "fighter_try_guard", "anim_fighter_step", "fighter_air_motion",
          "fighter_reached_floor", "fighter_try_guard", "fighter_face_opponent", "fighter_land"},
         nullptr},
        {"jump: guard on the landing frame", gfn::fighter_state_jump,
         [](AirFixture& t) {
             t.fakes.script("fighter_reached_floor", {1});
             t.fakes.script("fighter_try_guard", {0, 1});
         },
         {"fighter_start_normal_attack", "fighter_try_guard", "anim_fighter_step", "fighter_air_motion",
          "fighter_reached_floor", "fighter_try_guard"},
         nullptr},
        {"air neutral lands without guard or facing", gfn::fighter_state_air_neutral,
         [](AirFixture& t) {
             t.g.write32(t.f + FR_CHAR_MASK_HI, WALL);
             t.fakes.script("fighter_reached_floor", {1});
         },
         {"fighter_face_opponent", "fighter_start_normal_attack", "fighter_try_wall_jump", "anim_fighter_step",
          "fighter_air_steer", "fighter_air_motion", "fighter_try_guard", "fighter_jump_phase_aux",
          "fighter_jump_apex", "fighter_reached_floor", "fighter_land"},
         nullptr},
        {"super jump: no take-off frame yet", gfn::fighter_state_super_jump_start,
         [](AirFixture& t) { t.g.write8(t.f + FR_FRAME_TAG, 0x21); }, {"fighter_try_guard", "anim_fighter_step"},
         nullptr},
        {"super jump: the take-off frame", gfn::fighter_state_super_jump_start,
         [](AirFixture& t) {
             t.g.write8(t.f + FR_FRAME_TAG, 0x30);
             t.g.write8(t.f + FR_AIR_JUMPS, 2);
         },
         {"fighter_try_guard", "anim_fighter_step", "fighter_set_state", "sound_play_with_character_50",
          "effect_spawn_set_b"},
         [](AirFixture& t) {
             EXPECT_EQ(t.args("fighter_set_state")[1], 14u);
             EXPECT_EQ(t.args("effect_spawn_set_b"), (std::vector<uint32_t>{t.f + FR_X, 0}));
             EXPECT_EQ(guest_ld8(t.f + FR_GROUND), 2);
             EXPECT_EQ(guest_ld8(t.f + FR_AIR_JUMPS), 0);
         }},
        {"air guard ends", gfn::fighter_state_air_guard,
         [](AirFixture& t) {
             t.fakes.script("anim_fighter_step", {0x80});
             t.g.write8(t.f + FR_MOVE_PHASE, 3);
         },
         {"hit_pushback_step", "anim_fighter_step", "fighter_enter_air_neutral"},
         [](AirFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + FR_MOVE_PHASE), 0);
             EXPECT_EQ(guest_ld8(t.f + FR_TRAVEL), 1);
         }},
        {"air guard lands", gfn::fighter_state_air_guard,
         [](AirFixture& t) { t.fakes.script("fighter_reached_floor", {1}); },
         {"hit_pushback_step", "anim_fighter_step", "fighter_start_normal_attack", "fighter_try_guard",
          "fighter_reached_floor", "fighter_land"},
         nullptr},
        {"air guard, character 37 landing animation, attack", gfn::fighter_state_air_guard,
         [](AirFixture& t) {
             t.g.write8(t.f + FR_CHARACTER, 37);
             t.g.write8(t.f + FR_PREV_STATE, 32);
             t.g.write16(t.f + 360, 3355);
             t.g.write8(t.f + FR_FRAME_TAG, 1);
             t.g.write8(t.f + FR_GROUND, 2);
             t.g.writef32(t.f + FR_VEL_Y, 3.0f);
             t.fakes.script("fighter_start_normal_attack", {1});
         },
         {"anim_fighter_step", "fighter_start_normal_attack", "object_color_effect_update", "fighter_set_state_enter"},
         [](AirFixture& t) {
             EXPECT_EQ(t.slot24->calls.size(), 1u);
             EXPECT_EQ(guest_ld8(t.f + FR_GROUND), 0);
             EXPECT_EQ(guest_ldf32(t.f + FR_VEL_Y), 0.0f);
             EXPECT_EQ(t.args("fighter_set_state_enter")[1], 0u);
         }},
        {"air guard, character 37 landing animation, untagged frame", gfn::fighter_state_air_guard,
         [](AirFixture& t) {
             t.g.write8(t.f + FR_CHARACTER, 37);
             t.g.write8(t.f + FR_PREV_STATE, 32);
             t.g.write16(t.f + 360, 3355);
             t.fakes.script("fighter_start_normal_attack", {1});
         },
         {"anim_fighter_step"}, [](AirFixture& t) { EXPECT_EQ(t.slot24->calls.size(), 1u); }},
        {"air guard, character 37 landing animation ends", gfn::fighter_state_air_guard,
         [](AirFixture& t) {
             t.g.write8(t.f + FR_CHARACTER, 37);
             t.g.write8(t.f + FR_PREV_STATE, 32);
             t.g.write16(t.f + 360, 3355);
             t.fakes.script("anim_fighter_step", {0x80});
         },
         {"anim_fighter_step", "object_color_effect_update", "fighter_set_state_enter"},
         [](AirFixture& t) { EXPECT_EQ(t.slot24->calls.size(), 0u); }},
        {"air guard, character 37 other animation, tagged", gfn::fighter_state_air_guard,
         [](AirFixture& t) {
             t.g.write8(t.f + FR_CHARACTER, 37);
             t.g.write8(t.f + FR_PREV_STATE, 32);
             t.g.write8(t.f + FR_FRAME_TAG, 1);
         },
         {"anim_fighter_step", "fighter_start_normal_attack", "fighter_try_guard"},
         [](AirFixture& t) { EXPECT_EQ(guest_ld8(t.f + FR_GROUND), 2); }},
        {"wall kick: first frame", gfn::fighter_state_wall_kick,
         [](AirFixture& t) {
             t.g.write8(t.f + FR_AIR_ACTION_USED, 1);
             t.g.write8(t.f + FR_AIR_488, 5);
         },
         {"anim_fighter_set"},
         [](AirFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + FR_AIR_ACTION_USED), 2);
             EXPECT_EQ(guest_ld8(t.f + FR_STEP), 1);
             EXPECT_EQ(guest_ld8(t.f + FR_AIR_488), 0);
             EXPECT_EQ(guest_ld8(t.f + FR_AIR_NIBBLES), 17);
             EXPECT_EQ(t.args("anim_fighter_set"), (std::vector<uint32_t>{t.f, 1, 12}));
         }},
        {"wall kick: character 32", gfn::fighter_state_wall_kick,
         [](AirFixture& t) { t.g.write8(t.f + FR_CHARACTER, 32); }, {},
         [](AirFixture& t) { EXPECT_EQ(t.slot22->calls.size(), 1u); }},
        {"wall kick: ends into the jump", gfn::fighter_state_wall_kick,
         [](AirFixture& t) {
             t.g.write8(t.f + FR_STEP, 1);
             t.g.write8(t.f + FR_FACING, 1);
             t.g.write32(t.f + FR_CHAR_MASK_HI, 0x02000000);
             t.fakes.script("anim_fighter_step", {0x80});
         },
         {"anim_fighter_step", "fighter_set_state", "anim_fighter_set_at"},
         [](AirFixture& t) {
             EXPECT_EQ(t.args("fighter_set_state")[1], 2u);
             EXPECT_EQ(t.args("anim_fighter_set_at"), (std::vector<uint32_t>{t.f, 1, 1, 2}));
             EXPECT_EQ(guest_ld16(t.f + FR_DISPLAY_FACING), 1);
         }},
        {"air drift lands", gfn::fighter_state_air_drift,
         [](AirFixture& t) {
             t.g.writef32(t.f + FR_Y, 5.0f);
             t.g.writef32(t.f + FR_VEL_Y, -2.0f);
             t.fakes.script("fighter_reached_floor", {1});
         },
         {"anim_fighter_step", "fighter_try_guard", "fighter_reached_floor", "fighter_land"},
         [](AirFixture& t) { EXPECT_EQ(guest_ldf32(t.f + FR_Y), 3.0f); }},
        {"air move loops its animation", gfn::fighter_state_air_move,
         [](AirFixture& t) {
             t.g.write8(t.f + FR_STEP, 2);
             t.fakes.script("anim_fighter_step", {0x80});
         },
         {"fighter_air_motion", "fighter_jump_apex", "anim_fighter_step", "anim_fighter_set"},
         [](AirFixture& t) { EXPECT_EQ(guest_ld8(t.f + FR_STEP), 3); }},
        {"air move lands", gfn::fighter_state_air_move,
         [](AirFixture& t) { t.fakes.script("fighter_reached_floor", {1}); },
         {"fighter_air_motion", "fighter_jump_apex", "anim_fighter_step", "fighter_start_normal_attack",
          "fighter_reached_floor", "fighter_try_guard", "fighter_land"},
         nullptr},
        {"pushed: a bounce", gfn::fighter_state_air_pushed,
         [](AirFixture& t) {
             t.g.write8(t.f + FR_GUARD_ALLOWANCE, 0x80);
             t.g.write8(t.f + FR_GUARD_ANIM, 3);
             t.g.writef32(t.f + 608, 11.0f);
             t.g.writef32(t.f + 612, 22.0f);
             t.g.writef32(t.f + FR_Z, 33.0f);
             t.g.write16(t.f + FR_DISPLAY_FACING, 0xFFFF);
             t.fakes.on_call("effect_spawn_set_c", [](const FakeCall& c) {
                 EXPECT_EQ(guest_ldf32(c.args[0]), 11.0f);
                 EXPECT_EQ(guest_ldf32(c.args[0] + 4), 22.0f);
                 EXPECT_EQ(guest_ldf32(c.args[0] + 8), 33.0f);
                 EXPECT_EQ(c.args[1], 0xFFFFFFFFu);
             });
         },
         {"effect_spawn_set_c", "sound_play_at_object"},
         [](AirFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + FR_STEP), 2);
             EXPECT_EQ(guest_ld16(t.f + FR_STATE_TIMER), 28);
             EXPECT_EQ(guest_ld8(t.f + FR_GUARD_ALLOWANCE), 0);
             EXPECT_EQ(t.args("sound_play_at_object")[1], 68u);
         }},
        {"pushed: lands with push frames left", gfn::fighter_state_air_pushed,
         [](AirFixture& t) {
             t.g.write8(t.f + FR_GUARD_ANIM, 3);
             t.fakes.script("fighter_reached_floor", {1});
         },
         {"fighter_air_motion", "fighter_jump_apex", "anim_fighter_step", "fighter_push_apart",
          "fighter_reached_floor", "fighter_try_guard", "fighter_try_crouch", "fighter_land"},
         [](AirFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + FR_GUARD_ANIM), 2);
             EXPECT_EQ(guest_ld8(t.f + FR_AUTO_GUARD), 8);
         }},
        {"pushed: over, back to air neutral", gfn::fighter_state_air_pushed,
         [](AirFixture& t) {
             t.g.write8(t.f + FR_JUMP_PHASE, 1);
             t.g.write8(t.f + FR_GUARD_COUNT, 4);
             t.g.writef32(t.f + FR_ACC_Y, 0.0f);
             t.g.writef32(t.f + FR_ACC_X, 1.0f);
             t.g.writef32(0x2CFD04, -1.0f);
         },
         {"fighter_air_motion", "fighter_jump_apex", "anim_fighter_step", "fighter_start_normal_attack",
          "fighter_guard_held_test", "fighter_set_state", "anim_fighter_set"},
         [](AirFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + FR_GUARD_COUNT), 0);
             EXPECT_EQ(guest_ld32(t.f + FR_ACC_Y), FLIB_GRAVITY_BITS);
             EXPECT_EQ(guest_ldf32(t.f + FR_ACC_X), 0.0f);
             EXPECT_EQ(t.args("fighter_set_state")[1], 14u);
         }},
        {"pushed: over, guarding keeps the phase", gfn::fighter_state_air_pushed,
         [](AirFixture& t) { t.fakes.script("fighter_guard_held_test", {1}); },
         {"fighter_air_motion", "fighter_jump_apex", "anim_fighter_step", "fighter_start_normal_attack",
          "fighter_guard_held_test", "fighter_reached_floor"},
         nullptr},
        {"slide: airborne part ends", gfn::fighter_state_slide,
         [](AirFixture& t) { t.fakes.script("anim_fighter_step", {0x80}); },
         {"anim_fighter_step", "fighter_face_and_neutral"},
         [](AirFixture& t) { EXPECT_EQ(guest_ld8(t.f + FR_RECOVERY), 2); }},
        {"slide: start ends", gfn::fighter_state_slide,
         [](AirFixture& t) {
             t.g.write8(t.f + FR_VARIANT, 1);
             t.g.writef32(t.f + FR_VEL_X, 2.0f);
             t.fakes.script("anim_fighter_step", {0x80});
         },
         {"anim_fighter_step", "anim_fighter_set"},
         [](AirFixture& t) {
             EXPECT_EQ(guest_ld8(t.f + FR_VARIANT), 128);
             EXPECT_EQ(guest_ldf32(t.f + FR_X), 2.0f);
             EXPECT_EQ(t.args("anim_fighter_set"), (std::vector<uint32_t>{t.f, 3, 1}));
         }},
    };
    for (const AirCase& c : cases) {
        SCOPED_TRACE(c.what);
        AirFixture t;
        if (c.setup)
            c.setup(t);
        t.g.call_cdecl(c.routine, {t.f});
        EXPECT_EQ(t.trace(), c.trace);
        if (c.check)
            c.check(t);
    }
}

// Sliding stops once the braking has used up the speed.
TEST(FstateAir, SlideBrakesToCrouch)
{
    struct Case {
        float vx, ax;
        bool stops;
    } cases[] = {{2.0f, -1.0f, false}, {1.0f, -1.0f, true}, {0.5f, -1.0f, true}, {-2.0f, 1.0f, false}};
    for (const Case& c : cases) {
        AirFixture t;
        t.g.write8(t.f + FR_VARIANT, 0x80);
        t.g.writef32(t.f + FR_VEL_X, c.vx);
        t.g.writef32(t.f + FR_ACC_X, c.ax);
        t.g.call_cdecl(gfn::fighter_state_slide, {t.f});
        EXPECT_EQ(t.fakes.count("fighter_spawn_ground_trail"), 1u);
        EXPECT_EQ(t.fakes.count("fighter_set_state_enter"), c.stops ? 1u : 0u) << c.vx;
        EXPECT_EQ(guest_ldf32(t.f + FR_X), c.vx);
    }
}

TEST(FstateAir, WallKickStepsOnTaggedFrames)
{
    struct Case {
        int8_t tag;
        uint8_t facing;
        float x;
        uint8_t tag_after;
    } cases[] = {{4, 0, 12.0f, 0}, {4, 1, 8.0f, 0}, {-2, 0, 9.0f, 0}, {0, 0, 10.0f, 0}};
    for (const Case& c : cases) {
        AirFixture t;
        t.g.writef32(0x2CDE90, 0.5f);
        t.g.write8(t.f + FR_STEP, 1);
        t.g.write8(t.f + FR_FACING, c.facing);
        t.g.writef32(t.f + FR_X, 10.0f);
        t.g.write8(t.f + FR_FRAME_TAG, (uint8_t)c.tag);
        t.g.call_cdecl(gfn::fighter_state_wall_kick, {t.f});
        EXPECT_EQ(guest_ldf32(t.f + FR_X), c.x);
        EXPECT_EQ(guest_ld8(t.f + FR_FRAME_TAG), c.tag_after);
    }
    // A tag equal to the comparison float moves nothing and keeps its tag.
    AirFixture t;
    t.g.writef32(0x2C7B70, 3.0f);
    t.g.write8(t.f + FR_STEP, 1);
    t.g.writef32(t.f + FR_X, 10.0f);
    t.g.write8(t.f + FR_FRAME_TAG, 3);
    t.g.call_cdecl(gfn::fighter_state_wall_kick, {t.f});
    EXPECT_EQ(guest_ldf32(t.f + FR_X), 10.0f);
    EXPECT_EQ(guest_ld8(t.f + FR_FRAME_TAG), 3);
}

// The jumped-in entries: ESI's saved value on top of the stack, the return
// address and the fighter above it; they pop the saved value and the
// return, give ESI back and run from their documented place.
TEST(FstateAir, FurtherEntries)
{
    struct Case {
        const char* what;
        guest_addr at;
        bool fighter_in_esi;
        std::vector<std::string> trace;
    } cases[] = {
        {"jump after its save", 0x52441, false,
         {"fighter_start_normal_attack", "fighter_try_guard", "fighter_try_wall_jump"}},
        {"jump at the wall jump", 0x52482, true, {"fighter_try_wall_jump"}},
        {"wall kick running", 0x5357C, true, {"anim_fighter_step", "fighter_set_state", "anim_fighter_set"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AirFixture t;
        t.g.write32(t.f + FR_CHAR_MASK_HI, WALL);
        t.g.write8(t.f + FR_STEP, 0); // the wall kick's first-frame test is skipped
        t.fakes.script("fighter_try_wall_jump", {1});
        t.fakes.script("anim_fighter_step", {0x80});
        t.g.run_host([&] {
            GuestCpuState* cpu = guest_cpu();
            const uint32_t esp0 = cpu->esp, esi0 = cpu->esi;
            guest_push32(t.f);
            guest_push32(0x2C7FF1); // the return address
            guest_push32(0x5EED5EED); // ESI's saved value
            const uint32_t esi_in = c.fighter_in_esi ? t.f : 0x12345678;
            cpu->esi = esi_in;
            dispatch_lookup(c.at)(); // jumped to, as the title's code does
            EXPECT_EQ(cpu->esp, esp0 - 4);
            EXPECT_EQ(cpu->esi, 0x5EED5EEDu);
            cpu->esi = esi0;
            cpu->esp = esp0;
        });
        EXPECT_EQ(t.trace(), c.trace);
    }
}

} // namespace
