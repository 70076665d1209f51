// Normal attacks and the ground-state entry routines, on fixture fighters
// with the rest of the library faked.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/title/fighters/hit_test_support.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/hit_normal_attack.h"
#include "title/game/entries/common_effects.h"
#include "title/sound/entries/sound.h"

namespace {

void attack_fakes(ServiceFakes& fakes)
{
    fakes.add({TITLE_SERVICE(fighter_update_hit_counter, CDECL, 1), TITLE_SERVICE(fighter_air_action_allowed, CDECL, 1),
               TITLE_SERVICE(fighter_update_posture, REGISTER, 0), TITLE_SERVICE(fighter_face_opponent, CDECL, 1),
               TITLE_SERVICE(fighter_grab_connect, CDECL, 2), TITLE_SERVICE(fighter_enter_normal_attack, CDECL, 1)});
    fakes.script("fighter_air_action_allowed", {1});
}

} // namespace

TEST(fighter_normal_attack, button_strength_row_and_pair)
{
    static const struct {
        const char* what;
        uint8_t state;
        uint16_t pressed, collected;
        bool option;
        uint8_t strength_before, pair_before;
        uint8_t move[4]; // follow-up bytes for D, C, B, A
        uint32_t eax;
        uint8_t strength, row, pair;
        uint8_t chain_flags;
    } cases[] = {
        {"A and D together: A, strong", 5, 0x0220, 0, false, 0, 0, {0, 0, 0, 0}, 1, 2, 1, 1, 0},
        {"C before B", 5, 0x0140, 0, false, 0, 0, {0, 0, 0, 0}, 1, 2, 0, 1, 0},
        {"B alone: light", 5, 0x0040, 0, false, 0, 1, {0, 0, 0, 0}, 1, 0, 1, 0, 0},
        {"D alone: light, row 0", 5, 0x0200, 0, false, 0, 1, {0, 0, 0, 0}, 1, 0, 0, 0, 0},
        {"no attack button", 5, 0x0C00, 0, false, 0, 0, {0, 0, 0, 0}, 0, 0, 0, 0, 0},
        {"chain: A and D take byte 3", 20, 0x0220, 0, false, 0, 0, {5, 6, 7, 9}, 1, 9, 1, 1, 0x11},
        {"chain: collected buttons count", 20, 0, 0x0100, false, 0, 0, {5, 6, 7, 9}, 1, 6, 0, 1, 0x11},
        {"chain: B before C", 20, 0x0140, 0, false, 0, 0, {5, 6, 7, 9}, 1, 7, 1, 0, 0x11},
        {"chain: 255 refuses, lower buttons ignored", 20, 0x0240, 0, false, 0, 0, {3, 3, 255, 3}, 0, 0, 0, 0, 0},
        {"option, strength 1: D takes C's byte", 20, 0x0200, 0, true, 1, 0, {5, 6, 7, 9}, 1, 6, 0, 1, 0x11},
        {"option, strength 1: B takes A's byte", 20, 0x0040, 0, true, 1, 0, {5, 6, 7, 9}, 1, 9, 1, 1, 0x11},
        {"option, strength 0: D keeps its byte", 20, 0x0200, 0, true, 0, 0, {5, 6, 7, 9}, 1, 5, 0, 1, 0x11},
        {"option: light pair counts up", 5, 0x0200, 0, true, 0, 0, {0, 0, 0, 0}, 1, 0, 0, 1, 0},
        {"option: 255 wraps to 0 and stays", 5, 0x0040, 0, true, 0, 255, {0, 0, 0, 0}, 1, 0, 1, 0, 0},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        FighterFixture fx(g);
        ServiceFakes fakes(g);
        attack_fakes(fakes);
        const guest_addr f = fx.fighter(2);
        const guest_addr move = g.alloc(16);
        g.write_bytes(move, {c.move[0], c.move[1], c.move[2], c.move[3]});
        g.write8(f + HF_STATE, c.state);
        g.write16(f + HF_PRESSED, c.pressed);
        g.write16(f + HF_ATTACK_BUTTONS, c.collected);
        g.write16(f + HF_HELD_REL, 0x3C0F);
        g.write32(f + HF_MOVE_DATA, move);
        g.write8(f + HF_ATTACK_CONTACT, 0x80);
        g.write8(f + HF_STRENGTH, c.strength_before);
        g.write8(f + HF_BUTTON_PAIR, c.pair_before);
        g.write16(fx.game() + HG_SIDE_OPTION, c.option ? 1 : 0);
        g.write8(f + HF_TIMER_FLAG, 1); // no grab test
        EXPECT_EQ(g.call_cdecl(gfn::fighter_start_normal_attack, {f}) & 0xFF, c.eax) << c.what;
        EXPECT_EQ(fakes.count("fighter_enter_normal_attack"), c.eax) << c.what;
        EXPECT_EQ(guest_ld8(f + HF_CHAIN_FLAGS), c.chain_flags) << c.what;
        if (!c.eax)
            continue;
        EXPECT_EQ(guest_ld8(f + HF_STRENGTH), c.strength) << c.what;
        EXPECT_EQ(guest_ld8(f + HF_BUTTON_ROW), c.row) << c.what;
        EXPECT_EQ(guest_ld8(f + HF_BUTTON_PAIR), c.pair) << c.what;
        EXPECT_EQ(guest_ld16(f + HF_HELD_DIRS), 0x3C00u) << c.what;
    }
}

TEST(fighter_normal_attack, refusals_grab_and_air)
{
    static const struct {
        const char* what;
        uint8_t block515, block519, ground, state, timer, jump_phase;
        float y;
        uint32_t grab; // the grab test's result
        uint32_t allowed;
        uint32_t eax;
        std::vector<std::string> calls;
    } cases[] = {
        {"+515 set", 1, 0, 0, 5, 0, 0, 0.0f, 0, 1, 0, {}},
        {"+519 set", 0, 1, 0, 5, 0, 0, 0.0f, 0, 1, 0, {}},
        {"below the floor in the air", 0, 0, 2, 5, 0, 0, -1.0f, 0, 1, 0, {"fighter_update_hit_counter"}},
        {"exactly on the floor in the air", 0, 0, 2, 5, 1, 1, 0.0f, 0, 1, 1,
         {"fighter_update_hit_counter", "fighter_air_action_allowed", "fighter_update_posture",
          "fighter_face_opponent", "fighter_enter_normal_attack"}},
        {"air, jump phase 0: no turn", 0, 0, 2, 5, 1, 0, 3.0f, 0, 1, 1,
         {"fighter_update_hit_counter", "fighter_air_action_allowed", "fighter_update_posture",
          "fighter_enter_normal_attack"}},
        {"not allowed", 0, 0, 0, 5, 0, 0, 0.0f, 0, 0, 0, {"fighter_update_hit_counter", "fighter_air_action_allowed"}},
        {"grab", 0, 0, 0, 5, 0, 0, 0.0f, 0x5FAE40, 1, 1,
         {"fighter_update_hit_counter", "fighter_air_action_allowed", "fighter_grab_connect"}},
        {"grab test skipped in state 10", 0, 0, 0, 10, 0, 0, 0.0f, 0x5FAE40, 1, 1,
         {"fighter_update_hit_counter", "fighter_air_action_allowed", "fighter_update_posture",
          "fighter_face_opponent", "fighter_enter_normal_attack"}},
        {"grab test finds nobody", 0, 0, 0, 11 + 1, 0, 0, 0.0f, 0, 1, 1,
         {"fighter_update_hit_counter", "fighter_air_action_allowed", "fighter_update_posture",
          "fighter_face_opponent", "fighter_enter_normal_attack"}},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        FighterFixture fx(g);
        ServiceFakes fakes(g);
        attack_fakes(fakes);
        fakes.script("fighter_air_action_allowed", {c.allowed});
        FakeFunction& grab = hit_fake_slot(g, fx, 0, HF_SLOT_GRAB_TEST, HIT_TEST_HANDLER_A, 1, c.grab);
        const guest_addr f = fx.fighter(0);
        g.write8(f + HF_BLOCK_515, c.block515);
        g.write8(f + HF_BLOCK_519, c.block519);
        g.write8(f + HF_GROUND, c.ground);
        g.write8(f + HF_STATE, c.state);
        g.write8(f + HF_TIMER_FLAG, c.timer);
        g.write8(f + HF_JUMP_PHASE, c.jump_phase);
        g.writef32(f + HF_POS_Y, c.y);
        g.write16(f + HF_PRESSED, 0x0020);
        EXPECT_EQ(g.call_cdecl(gfn::fighter_start_normal_attack, {f}) & 0xFF, c.eax) << c.what;
        EXPECT_EQ(fakes.order(), c.calls) << c.what;
        const bool tested = c.allowed && c.state != 10 && c.state != 11 && c.timer == 0 && c.eax;
        EXPECT_EQ(grab.calls.size(), tested ? 1u : 0u) << c.what;
        if (fakes.count("fighter_grab_connect"))
            EXPECT_EQ(fakes["fighter_grab_connect"].call(0).args, (std::vector<uint32_t>{f, c.grab}));
        if (fakes.count("fighter_update_posture"))
            EXPECT_EQ(fakes["fighter_update_posture"].call(0).args.size(), 0u);
    }
}

namespace {

void entry_fakes(ServiceFakes& fakes)
{
    fakes.add({TITLE_SERVICE(fighter_face_opponent, CDECL, 1), TITLE_SERVICE(fighter_enter_air_neutral, CDECL, 1),
               TITLE_SERVICE(fighter_x_motion, CDECL, 1), TITLE_SERVICE(anim_fighter_set, CDECL, 3),
               TITLE_SERVICE(effect_spawn_timed, CDECL, 1), TITLE_SERVICE(sound_play_at_object, CDECL, 2),
               TITLE_CALLEE_FAKE(fighter_anim_select_table, CDECL, 1)});
}

} // namespace

TEST(fighter_ground_entries, height_check_animation_and_direction)
{
    const float MARGIN = 4.0f;
    static const struct {
        const char* what;
        GuestEntry entry;
        bool computer;
        uint16_t held;
        int8_t dir_before;
        float height;
        uint32_t mask_low, mask_high;
        uint8_t prev_state, ground_before;
        int anim_group, anim_index; // -1: no animation
        int8_t dir_after;
        uint8_t ground_after;
    } cases[] = {
        {"dir: forward", gfn::fighter_state_init_anim1_dir, false, 0x0800, 5, 1.0f, 0, 0, 0, 0, 1, 1, 0, 0},
        {"dir: forward and back count as forward", gfn::fighter_state_init_anim1_dir, false, 0x0C00, 5, 1.0f, 0, 0,
         0, 0, 1, 1, 0, 0},
        {"dir: back", gfn::fighter_state_init_anim1_dir, false, 0x0400, 5, 0.0f, 0, 0, 0, 0, 1, 2, 1, 0},
        {"dir: none", gfn::fighter_state_init_anim1_dir, false, 0, 5, 0.0f, 0, 0, 0, 0, 1, 0, -1, 0},
        {"dir: computer keeps its direction", gfn::fighter_state_init_anim1_dir, true, 0x0800, 1, 0.0f, 0, 0, 0, 0, 1,
         2, 1, 0},
        {"dir: at the margin goes to the air", gfn::fighter_state_init_anim1_dir, false, 0x0800, 5, MARGIN, 0, 0, 0,
         0, -1, -1, 5, 0},
        {"dir: NaN height goes to the air", gfn::fighter_state_init_anim1_dir, false, 0x0800, 5, NAN, 0, 0, 0, 0, -1,
         -1, 5, 0},
        {"hop: back", gfn::fighter_state_init_anim1_6, false, 0x0400, 5, 0.0f, 0, 0, 0, 0, 1, 8, 1, 0},
        {"hop: computer", gfn::fighter_state_init_anim1_6, true, 0x0400, 0, 0.0f, 0, 0, 0, 0, 1, 7, 0, 0},
        {"hop: none", gfn::fighter_state_init_anim1_6, false, 0, 0, 0.0f, 0, 0, 0, 0, 1, 6, -1, 0},
        {"crouch a", gfn::fighter_state_init_anim3_a, false, 0, 0, 0.0f, 0, 0, 0, 0, 3, 0, 0, 1},
        {"crouch a: character 25 has none", gfn::fighter_state_init_anim3_a, false, 0, 0, 0.0f, 0x2000000, 0, 0, 0,
         -1, -1, 0, 1},
        {"crouch b: character 25 too", gfn::fighter_state_init_anim3_b, false, 0, 0, 0.0f, 0x2000000, 0, 0, 0, 3, 1,
         0, 1},
        {"crouch b in the air", gfn::fighter_state_init_anim3_b, false, 0, 0, 10.0f, 0, 0, 0, 0, -1, -1, 0, 1},
        {"walk a", gfn::fighter_state_init_anim2_a, false, 0, 5, 0.0f, 0, 0, 0, 2, 2, 0, 0, 0},
        {"walk b", gfn::fighter_state_init_anim2_b, false, 0, 5, 0.0f, 0, 0, 0, 2, 2, 1, 1, 0},
        {"walk a: character 34 by handler", gfn::fighter_state_init_anim2_a, false, 0, 5, 0.0f, 0, 0x4, 0, 0, -1, -1,
         0, 0},
        {"guard standing", gfn::fighter_state_init_anim5, false, 0, 0, 0.0f, 0, 0, 3, 0, 5, 0, 0, 0},
        {"guard crouching", gfn::fighter_state_init_anim5, false, 0, 0, 0.0f, 0, 0, 3, 1, 5, 4, 0, 1},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        FighterFixture fx(g);
        ServiceFakes fakes(g);
        entry_fakes(fakes);
        FakeFunction& walk_a = hit_fake_slot(g, fx, 1, HF_SLOT_WALK_A, HIT_TEST_HANDLER_A, 1);
        g.writef32(GROUND_HEIGHT_MARGIN, MARGIN);
        const guest_addr f = fx.fighter(1);
        g.write8(f + HF_COMPUTER, c.computer);
        g.write16(f + HF_HELD_REL, c.held);
        g.write8(f + HF_WALK_DIR, (uint8_t)c.dir_before);
        g.writef32(f + HF_FLOOR, 50.0f);
        g.writef32(f + HF_POS_Y, 50.0f + c.height);
        g.write32(f + HF_MASK_LOW, c.mask_low);
        g.write32(f + HF_MASK_HIGH, c.mask_high);
        g.write8(f + HF_PREV_STATE, c.prev_state);
        g.write8(f + HF_GROUND, c.ground_before);
        g.writef32(f + HF_VEL_X, 3.0f);
        g.writef32(f + HF_VEL_Y, 3.0f);
        g.call_cdecl(c.entry, {f});
        const bool landed = c.height < MARGIN;
        EXPECT_EQ(fakes.count("fighter_enter_air_neutral"), landed ? 0u : 1u) << c.what;
        if (std::isnan(c.height))
            EXPECT_TRUE(std::isnan(guest_ldf32(f + HF_POS_Y)));
        else
            EXPECT_EQ(guest_ldf32(f + HF_POS_Y), landed ? 50.0f : 50.0f + c.height) << c.what;
        EXPECT_EQ(fakes.count("anim_fighter_set"), c.anim_group >= 0 ? 1u : 0u) << c.what;
        if (c.anim_group >= 0)
            EXPECT_EQ(fakes["anim_fighter_set"].call(0).args,
                      (std::vector<uint32_t>{f, (uint32_t)c.anim_group, (uint32_t)c.anim_index}))
                << c.what;
        EXPECT_EQ(hit_lds8(f + HF_WALK_DIR), c.dir_after) << c.what;
        EXPECT_EQ(guest_ld8(f + HF_GROUND), c.ground_after) << c.what;
        EXPECT_EQ(walk_a.calls.size(), (c.mask_high & 4) ? 1u : 0u) << c.what;
    }
}

TEST(fighter_ground_entries, walking_and_guard_side_effects)
{
    TitleGuest g;
    FighterFixture fx(g);
    ServiceFakes fakes(g);
    entry_fakes(fakes);
    g.writef32(GROUND_HEIGHT_MARGIN, 1.0f);
    const guest_addr f = fx.fighter(0);
    g.write8(f + HF_COMPUTER, 1);
    g.writef32(f + HF_VEL_X, 3.0f);
    g.writef32(f + HF_ACC_X, 1.0f);
    g.call_cdecl(gfn::fighter_state_init_anim2_a, {f});
    const std::vector<std::string> walk = {"fighter_face_opponent", "effect_spawn_timed", "anim_fighter_set",
                                           "sound_play_at_object"};
    EXPECT_EQ(fakes.order(), walk);
    EXPECT_EQ(fakes["sound_play_at_object"].call(0).args, (std::vector<uint32_t>{f, 51}));
    EXPECT_EQ(guest_ldf32(f + HF_VEL_X), 0.0f);
    EXPECT_EQ(guest_ldf32(f + HF_ACC_X), 0.0f);

    // The guard entry keeps the slide when it comes from states 18 and 19.
    for (uint8_t prev : {17, 18, 19}) {
        g.writef32(f + HF_VEL_X, 3.0f);
        g.writef32(f + HF_ACC_X, 1.0f);
        g.write8(f + HF_GUARD_498, 7);
        g.write8(f + HF_GUARD_497, 7);
        g.write32(f + HF_ATTACK_ENTRY, 0x1234);
        g.write8(f + HF_PREV_STATE, prev);
        g.call_cdecl(gfn::fighter_state_init_anim5, {f});
        const bool keeps = prev != 17;
        EXPECT_EQ(guest_ldf32(f + HF_VEL_X), keeps ? 3.0f : 0.0f) << (int)prev;
        EXPECT_EQ(guest_ldf32(f + HF_ACC_X), keeps ? 1.0f : 0.0f) << (int)prev;
        EXPECT_EQ(guest_ld8(f + HF_GUARD_498), keeps ? 7u : 0u) << (int)prev;
        EXPECT_EQ(guest_ld8(f + HF_GUARD_497), 0u);
        EXPECT_EQ(guest_ld32(f + HF_ATTACK_ENTRY), 0u);
        EXPECT_EQ(guest_ld32(f + HF_WORD_552), (uint32_t)GUARD_ATTACK_DEFAULT);
    }
}
