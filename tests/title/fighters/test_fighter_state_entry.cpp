#include <gtest/gtest.h>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/fighter_state_entry.h"
#include "title/game/entries/fighter_states.h"
#include "title/sound/entries/sound.h"

namespace {

struct EntryFixture : FighterLibFixture {
    EntryFixture()
    {
        fakes.add({TITLE_SERVICE(anim_fighter_set, CDECL, 3), TITLE_SERVICE(fighter_face_opponent, CDECL, 1),
                   TITLE_SERVICE(sound_play_at_object, CDECL, 2), TITLE_SERVICE(fighter_update_hit_counter, CDECL, 1),
                   TITLE_SERVICE(rng_next, CDECL, 0), TITLE_SERVICE(fighter_call_slot23_b, CDECL, 1),
                   TITLE_SERVICE(object_color_effect_update, CDECL, 2),
                   TITLE_SERVICE(fighter_spawn_floor_impact, CDECL, 1)});
        f = rec(0);
        for (guest_addr o : {FR_VEL_X, FR_VEL_Y, FR_ACC_X, FR_ACC_Y})
            g.writef32(f + o, 2.0f);
    }
    // The one animation started, as group << 8 | index; -1 for none.
    int anim() const
    {
        auto& a = const_cast<ServiceFakes&>(fakes)["anim_fighter_set"];
        if (a.count() == 0)
            return -1;
        EXPECT_EQ(a.count(), 1u);
        EXPECT_EQ(a.call(0).args[0], f);
        return (int)(a.call(0).args[1] << 8 | a.call(0).args[2]);
    }
    guest_addr f = 0;
};

} // namespace

TEST(fighter_state_entry, animations_and_ground_states)
{
    static const struct {
        const char* what;
        GuestEntry fn;
        uint8_t character, armour, travel, computer;
        uint16_t rel, shown;
        int anim;
        uint8_t ground;
        bool cleared;       // velocities
        const char* called; // a service called once, or null
        size_t rng;
    } cases[] = {
        {"stand", gfn::fighter_state_init_anim0, 5, 0, 0, 0, 0, 0, 0x000, 0, true, nullptr, 0},
        {"stand, heavy", gfn::fighter_state_init_anim0, 5, 0x80, 0, 0, 0, 0, 0x001, 0, true, nullptr, 0},
        {"character 23 keeps its pose", gfn::fighter_state_init_anim0, 23, 0, 0, 0, 0, 0x0F01, -1, 0, true, nullptr, 0},
        {"character 23 otherwise", gfn::fighter_state_init_anim0, 23, 0, 0, 0, 0, 0x0100, 0x000, 0, true, nullptr, 0},
        {"stand by direction", gfn::fighter_state_init_anim0_dir, 5, 0, 0, 0, 0, 0, 0x002, 0, true, nullptr, 0},
        {"stand by direction, heavy, back", gfn::fighter_state_init_anim0_dir, 5, 0x80, 0, 0, 0x0400, 0, 0x009, 0, true,
         nullptr, 0},
        {"group 3", gfn::fighter_state_init_anim3, 5, 0, 0, 0, 0, 0, 0x302, 0, true, nullptr, 0},
        {"group 4 standing", gfn::fighter_state_init_anim4_stand, 5, 0, 0, 0, 0, 0, 0x400, 0, true,
         "fighter_face_opponent", 0},
        {"group 4 crouching", gfn::fighter_state_init_anim4_crouch, 5, 0, 0, 0, 0, 0, 0x401, 1, true,
         "fighter_face_opponent", 0},
        {"air action", gfn::fighter_state_init_anim26, 5, 0, 0, 0, 0, 0, 0x1A01, 2, true, "sound_play_at_object", 0},
        {"air lock", gfn::fighter_state_init_air_519, 5, 0, 1, 0, 0, 0, -1, 2, false, nullptr, 0},
        {"group 14", gfn::fighter_state_init_anim14, 5, 0, 0, 0, 0, 0, 0xE00, 0, true, nullptr, 0},
        {"group 13, 30", gfn::fighter_state_init_anim13_30, 5, 0, 0, 0, 0, 0, 0xD1E, 2, false,
         "fighter_update_hit_counter", 0},
        {"crouch step forward, computer", gfn::fighter_state_init_anim17, 5, 0, 0, 1, 0, 0, 0x1102, 1, true, nullptr,
         1},
        {"crouch step forward", gfn::fighter_state_init_anim17, 5, 0, 0, 0, 0, 0, 0x1102, 1, true, nullptr, 0},
        {"crouch step back", gfn::fighter_state_init_anim17, 5, 0, 1, 1, 0, 0, 0x1103, 1, true, nullptr, 0},
        {"crouch step, no direction", gfn::fighter_state_init_anim17, 5, 0, 0xFF, 1, 0, 0, 0x1100, 1, true, nullptr, 0},
    };
    for (const auto& c : cases) {
        EntryFixture t;
        t.g.write8(t.f + FR_CHARACTER, c.character);
        t.g.write8(t.f + FR_ARMOUR, c.armour);
        t.g.write8(t.f + FR_TRAVEL, c.travel);
        t.g.write8(t.f + FR_COMPUTER, c.computer);
        t.g.write16(t.f + FR_INPUT_REL, c.rel);
        t.g.write16(t.f + FR_ANIM_INDEX, c.shown);
        t.g.write8(t.f + FR_GROUND, 3);
        t.g.call_cdecl(c.fn, {t.f});
        EXPECT_EQ(t.anim(), c.anim) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_GROUND), c.ground) << c.what;
        EXPECT_EQ(guest_ldf32(t.f + FR_VEL_X), c.cleared ? 0.0f : 2.0f) << c.what;
        if (c.called)
            EXPECT_EQ(t.fakes.count(c.called), 1u) << c.what;
        EXPECT_EQ(t.fakes.count("rng_next"), c.rng) << c.what;
    }
}

TEST(fighter_state_entry, stand_details)
{
    // Direction none, saved floor, and characters 33 and 35 through their slots.
    static const struct {
        uint8_t character;
        uint32_t slot; // 0: none
    } cases[] = {{33, 26}, {35, 24}, {7, 0}};
    for (const auto& c : cases) {
        EntryFixture t;
        FakeFunction& own = t.handler_fake(0, c.slot ? c.slot : 25, 1);
        t.g.write8(t.f + FR_CHARACTER, c.character);
        t.g.write8(t.f + FR_SAVED_FLOOR_ON, 1);
        t.g.writef32(t.f + FR_Y, 33.0f);
        t.g.write8(t.f + FR_BYTE_593, 5);
        t.g.write8(t.f + FR_JUMP_PHASE, 2);
        t.g.call_cdecl(gfn::fighter_state_init_anim0, {t.f});
        EXPECT_EQ(own.calls.size(), c.slot ? 1u : 0u);
        EXPECT_EQ(t.anim(), c.slot ? -1 : 0);
        EXPECT_EQ(guest_ldf32(t.f + FR_SAVED_Y), 33.0f);
        EXPECT_EQ(guest_ld8(t.f + FR_BYTE_593), 0u);
        EXPECT_EQ(guest_ld8(t.f + FR_TRAVEL), 255u);
        EXPECT_EQ(guest_ld8(t.f + FR_JUMP_PHASE), 0u);
    }
}

TEST(fighter_state_entry, air_fall_and_guard_animation)
{
    static const struct {
        uint8_t over, prev;
        float ay;
        float ay_after;
        uint8_t guard_anim;
    } cases[] = {
        {0, 3, -0.25f, -0.8035714f, 0}, {0, 3, -0.75f, -0.75f, 0},  {1, 3, -0.25f, -0.25f, 0},
        {0, 18, -0.75f, -0.75f, 9},     {0, 19, -0.75f, -0.75f, 9},
    };
    for (const auto& c : cases) {
        EntryFixture t;
        t.g.writef32(0x2CFD04, -0.5f);
        t.g.write8(t.f + FR_OVER_FIGHTER, c.over);
        t.g.write8(t.f + FR_PREV_STATE, c.prev);
        t.g.writef32(t.f + FR_ACC_Y, c.ay);
        t.g.write8(t.f + FR_GUARD_ANIM, 9);
        t.g.write8(t.f + FR_GUARD_ALLOWANCE, 20);
        t.g.call_cdecl(gfn::fighter_state_init_anim6, {t.f});
        EXPECT_EQ(guest_ldf32(t.f + FR_ACC_Y), c.ay_after);
        EXPECT_EQ(guest_ld8(t.f + FR_GUARD_ANIM), c.guard_anim);
        EXPECT_EQ(guest_ld8(t.f + FR_GUARD_ALLOWANCE), 0u);
        EXPECT_EQ(guest_ld8(t.f + FR_GROUND), 2u);
        EXPECT_EQ(t.anim(), 0x600);
        EXPECT_EQ(t.fakes.count("fighter_face_opponent"), 1u);
    }
    EntryFixture t;
    t.g.call_cdecl(gfn::fighter_state_init_anim1_9, {t.f});
    EXPECT_EQ(t.anim(), 0x109);
    EXPECT_EQ(guest_ldf32(t.f + FR_VEL_X), 2.0f) << "horizontal motion kept";
    EXPECT_EQ(guest_ldf32(t.f + FR_VEL_Y), 0.0f);
    EXPECT_EQ(guest_ld32(t.f + FR_ACC_Y), (uint32_t)FLIB_GRAVITY_BITS);
}

TEST(fighter_state_entry, side_flags_from_the_winning_side)
{
    static const struct {
        uint8_t win_side, flag;
        uint8_t side, variant;
    } cases[] = {{0xFF, 1, 0, 4}, {0, 0, 0, 0}, {1, 0, 0, 1}, {1, 1, 0, 3}, {0, 1, 0, 2}, {0, 0, 1, 1}};
    for (const auto& c : cases) {
        EntryFixture t;
        const guest_addr f = t.rec(c.side);
        t.g.write8(0x5F8EFE, c.win_side);
        t.g.write8(0x5F8EC3, c.flag);
        t.g.write8(f + FR_GROUND, 2);
        t.g.call_cdecl(gfn::fighter_state_init_side_flags, {f});
        EXPECT_EQ(guest_ld8(f + FR_VARIANT), c.variant) << int(c.win_side) << " " << int(c.flag);
        EXPECT_EQ(guest_ld8(f + FR_GROUND), 0u);
        EXPECT_EQ(t.fakes["fighter_call_slot23_b"].call(0).args, std::vector<uint32_t>{f});

        // The second entry: side in cl, fighter in esi, the saved esi above.
        t.g.write8(0x5F8EFE, 0x00);
        t.g.write8(f + FR_VARIANT, 0xEE);
        GuestCpuState* cpu = guest_cpu();
        const uint32_t esp = cpu->esp;
        cpu->esp -= 8;
        guest_st32(cpu->esp, 0x51515151); // saved esi
        guest_st32(cpu->esp + 4, GUEST_RETURN_MARKER);
        cpu->esi = f;
        cpu->ecx = 0x1200 | c.win_side;
        fighter_state_init_side_flags_entry2();
        EXPECT_EQ(cpu->esp, esp) << "saved esi and return address popped";
        EXPECT_EQ(cpu->esi, 0x51515151u);
        EXPECT_EQ(guest_ld8(f + FR_VARIANT), c.variant);
        EXPECT_EQ(t.fakes.count("fighter_call_slot23_b"), 1u) << "the second entry starts after the slot call";
    }
}

TEST(fighter_state_entry, lying)
{
    static const struct {
        uint8_t phase, ko_done;
        uint16_t word506, word576;
        uint8_t count503, reaction494;
        int16_t health;
        uint8_t recovery, byte433;
        uint16_t word506_after;
        uint8_t count503_after;
        size_t counter_calls;
    } cases[] = {
        {4, 0, 0, 77, 0, 0, 50, 2, 0, 77, 10, 0}, {4, 0, 0, 77, 3, 0, 50, 2, 0, 77, 3, 0},
        {4, 0, 9, 77, 0, 0, 50, 2, 0, 9, 0, 0},   {4, 0, 0, 77, 0, 0x80, 50, 2, 0, 0, 10, 0},
        {5, 0, 9, 77, 0, 0, 0, 0, 0x80, 9, 0, 1}, {4, 255, 9, 77, 0, 0, 50, 0, 0x80, 9, 0, 0},
    };
    for (const auto& c : cases) {
        EntryFixture t;
        t.g.write8(MATCH_PHASE_BYTE, c.phase);
        t.g.write8(t.f + FR_KO_DONE, c.ko_done);
        t.g.write16(t.f + FR_WORD_506, c.word506);
        t.g.write16(t.f + FR_ATTACK_WORD_576, c.word576);
        t.g.write8(t.f + FR_COUNTDOWN_503, c.count503);
        t.g.write8(t.f + FR_REACTION_494, c.reaction494);
        t.g.write16(t.f + FR_HEALTH, (uint16_t)c.health);
        t.g.write8(t.f + FR_RECOVERY, 7);
        t.g.call_cdecl(gfn::fighter_state_init_anim13_31, {t.f});
        EXPECT_EQ(guest_ld8(t.f + FR_GROUND), 3u);
        EXPECT_EQ(guest_ld8(t.f + FR_RECOVERY), c.recovery);
        EXPECT_EQ(guest_ld8(t.f + FR_HIT_433), c.byte433);
        EXPECT_EQ(guest_ld16(t.f + FR_WORD_506), c.word506_after);
        EXPECT_EQ(guest_ld8(t.f + FR_COUNTDOWN_503), c.count503_after);
        EXPECT_EQ(t.fakes.count("fighter_update_hit_counter"), c.counter_calls);
        EXPECT_EQ(t.anim(), 0xD1F);
    }
}

TEST(fighter_state_entry, slide_or_launch)
{
    static const struct {
        uint8_t variant;
        int16_t facing;
        float y;
        uint32_t vx, ax, vy, ay;
        float y_after;
        uint8_t ground;
        int anim;
        size_t impacts;
    } cases[] = {
        {1, 0, 30.0f, 0x41555555, 0xBFA00000, 0, 0, 10.0f, 1, 0xD21, 1},
        {1, 1, 30.0f, 0xC1555555, 0x3FA00000, 0, 0, 10.0f, 1, 0xD21, 1},
        {0, 0, 12.0f, 0x413AAAAB, 0, 0x413C9249, 0xBF092492, 10.0f, 2, 0xD20, 0},
        {0, 1, 30.0f, 0xC13AAAAB, 0, 0x413C9249, 0xBF092492, 30.0f, 2, 0xD20, 0},
    };
    for (const auto& c : cases) {
        EntryFixture t;
        t.g.writef32(0x2CFCD8, 5.0f);
        t.g.writef32(t.f + FR_FLOOR, 10.0f);
        t.g.writef32(t.f + FR_Y, c.y);
        t.g.write8(t.f + FR_VARIANT, c.variant);
        t.g.write16(t.f + FR_DISPLAY_FACING, (uint16_t)c.facing);
        for (guest_addr o : {FR_AIR_FRAMES, FR_JUMP_PHASE, FR_AIR_488, FR_AIR_ACTION_USED, FR_AIR_JUMPS})
            t.g.write8(t.f + o, 3);
        t.g.call_cdecl(gfn::fighter_state_init_anim13_32_33, {t.f});
        EXPECT_EQ(guest_ld32(t.f + FR_VEL_X), c.vx);
        EXPECT_EQ(guest_ld32(t.f + FR_ACC_X), c.ax);
        EXPECT_EQ(guest_ld32(t.f + FR_VEL_Y), c.vy);
        EXPECT_EQ(guest_ld32(t.f + FR_ACC_Y), c.ay);
        EXPECT_EQ(guest_ldf32(t.f + FR_Y), c.y_after);
        EXPECT_EQ(guest_ld8(t.f + FR_GROUND), c.ground);
        EXPECT_EQ(t.anim(), c.anim);
        EXPECT_EQ(t.fakes.count("fighter_spawn_floor_impact"), c.impacts);
        EXPECT_EQ(t.fakes["object_color_effect_update"].call(0).args, (std::vector<uint32_t>{t.f, 1}));
        EXPECT_EQ(guest_ld8(t.f + FR_AIR_FRAMES) | guest_ld8(t.f + FR_JUMP_PHASE), 0u);
        EXPECT_EQ(guest_ld8(t.f + FR_AIR_JUMPS), c.variant ? 3u : 0u);
        EXPECT_EQ(guest_ld8(t.f + FR_TRAVEL), c.variant ? 0u : 1u);
    }
}
