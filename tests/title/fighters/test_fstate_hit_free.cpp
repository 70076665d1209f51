#include <gtest/gtest.h>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/anim.h"
#include "title/core/records.h"
#include "title/fighters/states/fstate_hit_free.h"
#include "title/fighters/states/fstate_hit_steps.h"
#include "title/fighters/states/fstate_input.h"
#include "title/game/entries/fighter_behaviour.h"
#include "title/game/entries/fighter_library.h"

namespace {

// The phase slots as recording fakes; the phase a body asked for is the
// slot called.
struct FreeFixture : FighterLibFixture {
    FreeFixture()
    {
        fakes.add({TITLE_SERVICE(fighter_face_opponent, CDECL, 1), TITLE_SERVICE(fighter_air_motion, CDECL, 1),
                   TITLE_SERVICE(fighter_reached_floor, CDECL, 1), TITLE_SERVICE(fighter_spawn_floor_impact, CDECL, 1),
                   TITLE_SERVICE(fighter_end_action, CDECL, 1), TITLE_SERVICE(fighter_face_and_neutral, CDECL, 1),
                   TITLE_SERVICE(hit_pushback_step, CDECL, 1), TITLE_SERVICE(anim_fighter_step, CDECL, 1),
                   TITLE_SERVICE(fighter_update_hit_counter, CDECL, 1)});
        f = rec(0);
        for (uint32_t s = 0; s < 6; s++) {
            slots[s] = &code_fake(1);
            g.write32(FSTATE_FREE_SLOTS + 4 * s, slots[s]->addr);
        }
    }
    int slot_called() const
    {
        for (int s = 0; s < 6; s++)
            if (!slots[s]->calls.empty())
                return s;
        return -1;
    }
    guest_addr f = 0;
    FakeFunction* slots[6] = {};
};

} // namespace

TEST(fstate_free, bodies_choose_phases)
{
    enum {
        STAND,
        CROUCH,
        JUMP,
        ATTACK,
        KNOCK,
        WALK
    };
    static const struct {
        const char* what;
        GuestEntry body;
        uint8_t computer, ground, edge, facing, floor;
        uint16_t held, pressed, rel;
        float y;
        int slot;
        uint8_t travel;
    } cases[] = {
        {"stand: up jumps", gfn::fighter_free_stand_body, 0, 0, 0, 0, 0, 0x3000, 0, 0, 0, JUMP, 9},
        {"stand: down crouches", gfn::fighter_free_stand_body, 0, 0, 0, 0, 0, 0x1000, 0, 0, 0, CROUCH, 9},
        {"stand: sideways walks", gfn::fighter_free_stand_body, 0, 0, 0, 0, 0, 0x0400, 0, 0, 0, WALK, 9},
        {"stand: nothing stays", gfn::fighter_free_stand_body, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 9},
        {"stand: computer walks", gfn::fighter_free_stand_body, 1, 0, 0, 0, 0, 0, 0, 0, 0, WALK, 9},
        {"stand: button attacks", gfn::fighter_free_stand_body, 0, 0, 0, 0, 0, 0x2000, 0x0100, 0, 0, ATTACK, 9},
        {"stand: computer at its back edge attacks", gfn::fighter_free_stand_body, 1, 0, 2, 1, 0, 0, 0, 0, 0, ATTACK,
         9},
        {"stand: computer at the other edge walks", gfn::fighter_free_stand_body, 1, 0, 1, 1, 0, 0, 0, 0, 0, WALK, 9},
        {"crouch: released stands", gfn::fighter_free_crouch_body, 0, 1, 0, 0, 0, 0, 0, 0, 0, STAND, 9},
        {"crouch: held stays", gfn::fighter_free_crouch_body, 0, 1, 0, 0, 0, 0x1000, 0, 0, 0, -1, 9},
        {"jump: lands", gfn::fighter_free_jump_body, 0, 2, 0, 0, 1, 0, 0, 0, 5, STAND, 9},
        {"jump: air attack", gfn::fighter_free_jump_body, 0, 2, 0, 0, 0, 0, 0x0020, 0, 5, ATTACK, 9},
        {"jump: no attack at the floor", gfn::fighter_free_jump_body, 0, 2, 0, 0, 0, 0, 0x0020, 0, 0, -1, 9},
        {"walk: computer keeps walking", gfn::fighter_free_walk_body, 1, 0, 0, 0, 0, 0, 0, 0, 0, -1, 1},
        {"walk: human back", gfn::fighter_free_walk_body, 0, 0, 0, 0, 0, 0x0800, 0, 0x0400, 0, -1, 1},
        {"walk: human forward", gfn::fighter_free_walk_body, 0, 0, 0, 0, 0, 0x0400, 0, 0x0800, 0, -1, 0},
        {"walk: released stands", gfn::fighter_free_walk_body, 0, 0, 0, 0, 0, 0, 0, 0, 0, STAND, 0},
    };
    for (const auto& c : cases) {
        FreeFixture t;
        t.g.write8(t.f + FR_COMPUTER, c.computer);
        t.g.write8(t.f + FR_GROUND, c.ground);
        t.g.write8(t.f + FR_EDGE_CONTACT, c.edge);
        t.g.write8(t.f + FR_FACING, c.facing);
        t.g.write16(t.f + FR_INPUT_HELD, c.held);
        t.g.write16(t.f + FR_INPUT_PRESSED, c.pressed);
        t.g.write16(t.f + FR_INPUT_REL, c.rel);
        t.g.writef32(t.f + FR_Y, c.y);
        t.g.write8(t.f + FR_TRAVEL, 9);
        t.fakes.script("fighter_reached_floor", {c.floor});
        t.g.call_cdecl(c.body, {t.f});
        EXPECT_EQ(t.slot_called(), c.slot) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_TRAVEL), c.travel) << c.what;
    }
}

TEST(fstate_free, state_timer_and_marks)
{
    static const struct {
        int16_t timer;
        uint8_t match_phase, ground;
        bool runs;
        const char* exit;
    } cases[] = {
        {5, 4, 0, true, ""}, {1, 4, 0, false, "fighter_end_action"}, {5, 5, 2, false, "fighter_face_and_neutral"}};
    for (const auto& c : cases) {
        FreeFixture t;
        FakeFunction& phase = t.code_fake(1);
        t.g.write32(FSTATE_FREE_PHASES + 4 * 3, phase.addr);
        t.g.write8(t.f + FS_MOVE_STEP, 3);
        t.g.write16(t.f + FS_TIMER_A, (uint16_t)c.timer);
        t.g.write8(t.mr, c.match_phase);
        t.g.write8(t.f + FR_GROUND, c.ground);
        t.g.write8(t.f + FR_DISPLAY_ACTIVE, 7);
        t.g.call_cdecl(gfn::fighter_state_free_control, {t.f});
        EXPECT_EQ(phase.calls.size(), c.runs ? 1u : 0u) << c.timer;
        EXPECT_EQ(guest_ld8(t.f + FR_DISPLAY_ACTIVE), c.runs ? 0 : 1);
        EXPECT_EQ(guest_ld8(t.f + 345), c.runs ? 255 : 0);
        EXPECT_EQ(guest_ld32(t.f + FR_BOX_SET), c.runs ? FSTATE_FREE_BOX_SET : 0u);
        if (!c.runs)
            EXPECT_EQ(t.fakes.count(c.exit), 1u) << c.exit;
    }
}

TEST(fstate_free, phase_setters)
{
    static const struct {
        uint16_t rel;
        uint8_t facing;
        int8_t travel;
        float vx;
    } jumps[] = {{0, 0, -1, 1.0f}, {0x0C00, 0, 0, 2.0f}, {0x0800, 1, 0, -2.0f}, {0x0400, 0, 1, 3.0f}};
    for (const auto& c : jumps) {
        FreeFixture t;
        const int16_t recs[12] = {8, -1, 2, 0, 8, -1, 4, 0, 8, -1, 6, 1};
        t.g.write_bytes(FSTATE_FREE_JUMPS - 8, recs, sizeof recs);
        t.g.writef32(FSTATE_JUMP_SCALE_Y, 0.5f);
        t.g.writef32(FSTATE_MOVE_SCALE_X, 0.5f);
        t.g.write16(t.f + FR_INPUT_REL, c.rel);
        t.g.write8(t.f + FR_FACING, c.facing);
        t.g.write8(t.f + FR_JUMP_PHASE, 2);
        t.g.call_cdecl(gfn::fighter_free_phase_jump, {t.f});
        EXPECT_EQ((int8_t)guest_ld8(t.f + FR_TRAVEL), c.travel) << c.rel;
        EXPECT_FLOAT_EQ(guest_ldf32(t.f + FR_VEL_X), c.vx) << c.rel;
        EXPECT_FLOAT_EQ(guest_ldf32(t.f + FR_VEL_Y), 4.0f);
        EXPECT_EQ(guest_ld8(t.f + FS_MOVE_STEP), 3);
        EXPECT_EQ(guest_ld8(t.f + FR_GROUND), GROUND_AIRBORNE);
        EXPECT_EQ(guest_ld8(t.f + FR_JUMP_PHASE), 0);
    }
    static const struct {
        uint8_t ground;
        uint16_t held;
        uint8_t air, ground_after;
    } attacks[] = {{2, 0, 1, 2}, {1, 0x1000, 0, 1}, {0, 0, 0, 0}};
    for (const auto& c : attacks) {
        FreeFixture t;
        t.g.write8(t.f + FR_GROUND, c.ground);
        t.g.write16(t.f + FR_INPUT_HELD, c.held);
        t.g.writef32(t.f + FR_FLOOR, 3.0f);
        t.g.writef32(t.f + FR_Y, 9.0f);
        t.g.call_cdecl(gfn::fighter_free_phase_attack, {t.f});
        EXPECT_EQ(guest_ld8(t.f + FR_POSTURE), c.air);
        EXPECT_EQ(guest_ld8(t.f + FR_GROUND), c.ground_after);
        EXPECT_EQ(guest_ldf32(t.f + FR_Y), c.air ? 9.0f : 3.0f);
        EXPECT_EQ(guest_ld16(t.f + FS_TIMER_B), 40);
        EXPECT_EQ(guest_ld8(t.f + FS_MOVE_STEP), 4);
    }
}

TEST(fstate_free, ground_attack_returns_after_its_timer)
{
    for (uint16_t held : {0, 0x1000}) {
        FreeFixture t;
        t.g.write16(t.f + FR_INPUT_HELD, held);
        t.g.write16(t.f + FS_TIMER_B, 40);
        int frames = 0;
        while (t.slot_called() < 0 && frames < 50) {
            t.g.call_cdecl(gfn::fighter_free_attack_body, {t.f});
            frames++;
        }
        EXPECT_EQ(frames, 40);
        EXPECT_EQ(t.slot_called(), held ? 1 : 0);
    }
}

TEST(fstate_free, try_attack_register_form)
{
    static const struct {
        uint8_t computer, ground, edge, facing;
        uint16_t pressed;
        float y;
        uint32_t eax;
    } cases[] = {{0, 0, 0, 0, 0x0040, 0, 1}, {0, 0, 0, 0, 0x0080, 0, 0}, {0, 2, 0, 0, 0x0040, 0, 0},
                 {0, 2, 0, 0, 0x0040, 1, 1}, {1, 0, 1, 0, 0, 0, 1},      {1, 0, 1, 1, 0, 0, 0}};
    for (const auto& c : cases) {
        FreeFixture t;
        t.g.write8(t.f + FR_COMPUTER, c.computer);
        t.g.write8(t.f + FR_GROUND, c.ground);
        t.g.write8(t.f + FR_EDGE_CONTACT, c.edge);
        t.g.write8(t.f + FR_FACING, c.facing);
        t.g.write16(t.f + FR_INPUT_PRESSED, c.pressed);
        t.g.writef32(t.f + FR_Y, c.y);
        uint32_t eax = 99;
        t.g.run_host([&] {
            guest_cpu()->edx = t.f;
            eax = guest_call(gfn::fighter_free_try_attack, GUEST_CONV_REGISTER, {});
        });
        EXPECT_EQ(eax, c.eax);
        EXPECT_EQ(t.slots[3]->calls.size(), c.eax);
    }
}

TEST(fstate_free, knockback_lands_standing)
{
    static const struct {
        float launch_vy;
        uint8_t floor;
        int slot;
    } cases[] = {{-1.0f, 1, 0}, {-1.0f, 0, -1}, {2.0f, 1, -1}};
    for (const auto& c : cases) {
        FreeFixture t;
        t.g.writef32(t.f + FS_LAUNCH_VX, 1.5f);
        t.g.writef32(t.f + FS_LAUNCH_VY, c.launch_vy);
        t.g.writef32(t.f + FR_FLOOR, 4.0f);
        t.fakes.script("fighter_reached_floor", {c.floor});
        t.g.call_cdecl(gfn::fighter_free_knockback_init, {t.f});
        EXPECT_EQ(guest_ld8(t.f + FS_MOVE_STEP), 5);
        EXPECT_EQ(guest_ld32(t.f + FR_ACC_Y), 0xBFBC9249u);
        EXPECT_FLOAT_EQ(guest_ldf32(t.f + FR_VEL_X), 1.5f);
        EXPECT_EQ(t.fakes.count("hit_pushback_step"), 1u);
        EXPECT_EQ(t.slot_called(), c.slot) << c.launch_vy;
        EXPECT_EQ(t.fakes.count("fighter_update_hit_counter"), c.slot == 0 ? 1u : 0u);
        if (c.slot == 0)
            EXPECT_EQ(guest_ldf32(t.f + FR_Y), 4.0f);
    }
}
