#include <gtest/gtest.h>

#include <limits>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/fighter_state.h"
#include "title/game/entries/common_effects.h"
#include "title/sound/entries/sound.h"

namespace {

struct StateFixture : FighterLibFixture {
    StateFixture()
    {
        fakes.add({TITLE_SERVICE(fighter_update_hit_counter, CDECL, 1), TITLE_SERVICE(fighter_face_opponent, CDECL, 1),
                   TITLE_SERVICE(effect_spawn_six, CDECL, 2), TITLE_SERVICE(sound_play_hit52, CDECL, 1),
                   TITLE_SERVICE(anim_fighter_set, CDECL, 3), TITLE_SERVICE(fighter_try_guard, CDECL, 1),
                   TITLE_SERVICE(fighter_start_normal_attack, CDECL, 1),
                   TITLE_SERVICE(fighter_air_action_allowed, CDECL, 1)});
        start_fall = &g.fake(gfn::fighter_start_fall, GUEST_CONV_REGISTER, 0);
        start_fall->body = [this] { fall_eax.push_back(guest_cpu()->eax); };
        posture = &g.fake(gfn::fighter_update_posture, GUEST_CONV_REGISTER, 0);
        posture->body = [this] { posture_eax.push_back(guest_cpu()->eax); };
    }
    FakeFunction* start_fall = nullptr;
    FakeFunction* posture = nullptr;
    std::vector<uint32_t> fall_eax, posture_eax;
};

} // namespace

TEST(fighter_state, set_state_releases_the_action_kind)
{
    static const struct {
        uint8_t old_state, kind, state;
        uint8_t kind_after, permit_after;
    } cases[] = {
        {29, 5, 21, 5, 255}, // into 21: only the permission byte
        {21, 5, 30, 5, 0},   // into 30 keeps the kind
        {0, 5, 31, 0, 0},    // 31 and 32 always clear it
        {29, 8, 32, 0, 0},   //   even a kept kind
        {21, 5, 3, 0, 0},    // leaving a move releases it
        {30, 8, 3, 8, 0},    //   unless it is the kept kind
        {0, 5, 3, 5, 0},     // not leaving a move: kept
    };
    for (const auto& c : cases) {
        StateFixture t;
        const guest_addr f = t.rec(0);
        t.g.write8(f + FR_STATE, c.old_state);
        t.g.write8(f + FR_ACTION_KIND, c.kind);
        t.g.call_cdecl(gfn::fighter_set_state, {f, 0xFFFFFF00u | c.state});
        EXPECT_EQ(guest_ld8(f + FR_STATE), c.state);
        EXPECT_EQ(guest_ld8(f + FR_PREV_STATE), c.old_state);
        EXPECT_EQ(guest_ld8(f + FR_ACTION_KIND), c.kind_after) << int(c.old_state) << "->" << int(c.state);
        EXPECT_EQ(guest_ld8(f + FR_STATE21_PERMIT), c.permit_after);
    }
}

TEST(fighter_state, state_29_keeps_the_side_counts)
{
    static const struct {
        uint8_t variant, kind, old_state, record;
        uint8_t members0, count0, level0; // before
        uint8_t members, count, level;    // after
    } cases[] = {
        {0, 0, 0, 1, 0, 0, 0, 17, 1, 1},      // member 0
        {0, 0, 0, 3, 0, 0, 0, 18, 1, 1},      // member 1
        {0, 0, 0, 5, 0, 0, 0, 20, 1, 1},      // member 2
        {1, 0, 0, 5, 0, 9, 9, 16, 1, 1},      // variant: no member bit
        {0, 6, 21, 3, 0, 7, 7, 18, 1, 1},     // from 21 the kind is cleared first
        {0, 6, 0, 3, 0x11, 1, 1, 0x13, 2, 2}, // a partner joins: counted
        {0, 6, 0, 3, 0, 3, 2, 2, 4, 3},       // level reaches 3, count does not wrap
        {0, 6, 0, 3, 0, 3, 3, 2, 4, 3},       // level stays at 3
        {1, 6, 0, 3, 0x40, 3, 1, 0x40, 1, 2}, // with the variant the count wraps to 1
    };
    for (const auto& c : cases) {
        StateFixture t;
        const guest_addr f = t.rec(c.record);
        const uint8_t side = c.record & 1;
        t.g.write8(t.gs + 180, c.variant);
        t.g.write8(f + FR_STATE, c.old_state);
        t.g.write8(f + FR_ACTION_KIND, c.kind);
        t.g.write8(MATCH_SUPER_MEMBERS + side, c.members0);
        t.g.write8(MATCH_SUPER_COUNT + side, c.count0);
        t.g.write8(MATCH_SUPER_LEVEL + side, c.level0);
        const guest_addr partner = t.rec(2 + side);
        for (uint32_t i = 0; i < 27; i++)
            t.g.write32(partner + FR_INPUT_SLOTS + 4 * i, 0x11111111);
        t.g.call_cdecl(gfn::fighter_set_state, {f, 29});
        EXPECT_EQ(guest_ld8(MATCH_SUPER_MEMBERS + side), c.members) << "record " << int(c.record);
        EXPECT_EQ(guest_ld8(MATCH_SUPER_COUNT + side), c.count);
        EXPECT_EQ(guest_ld8(MATCH_SUPER_LEVEL + side), c.level);
        EXPECT_EQ(guest_ld8(MATCH_SUPER_MEMBERS + (side ^ 1)), 0u) << "other side untouched";
        for (uint32_t i = 0; i < 26; i++)
            EXPECT_EQ(guest_ld32(partner + FR_INPUT_SLOTS + 4 * i), 0u) << "slot dword " << i;
        EXPECT_EQ(guest_ld32(partner + FR_INPUT_SLOTS + 4 * 26), 0x11111111u) << "past the slots";
    }
}

TEST(fighter_state, full_change_resets_runs_the_entry_and_counts)
{
    static const struct {
        uint8_t state;
        uint8_t entry_sets; // 0xFF: the entry routine leaves the state
        bool reaction_kept, counter;
    } cases[] = {
        {5, 0xFF, false, true},
        {23, 0xFF, true, false},
        {5, 23, false, false}, // the entry routine moves on to 23
        {23, 7, true, true},
    };
    for (const auto& c : cases) {
        StateFixture t;
        const guest_addr f = t.rec(2);
        t.g.write32(f + FR_SCALE_RESTORE, 0x3F800000);
        t.g.write32(f + FR_SCALE_RESTORE + 8, 0x3F99999A);
        for (guest_addr o : {FR_MOVE_PHASE, FR_STEP, FR_SUB_STEP, FR_REACTION_494, FR_REACTION_495})
            t.g.write8(f + o, 9);
        t.g.write32(f + FR_DEPTH_OFFSET, 1234);
        if (c.entry_sets != 0xFF) {
            FakeFunction& entry = t.code_fake(1);
            entry.body = [f, s = c.entry_sets] { guest_st8(f + FR_STATE, s); };
            t.g.write32(FLIB_STATE_ENTRY_TABLE + 4 * c.state, entry.addr);
        }
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_set_state_enter, {f, c.state}), 1u);
        EXPECT_EQ(guest_ld8(f + FR_DISPLAY_ACTIVE), 1u);
        EXPECT_EQ(guest_ld32(f + FR_SCALE_X), 0x3F800000u);
        EXPECT_EQ(guest_ld32(f + FR_SCALE_X + 8), 0x3F99999Au);
        EXPECT_EQ(guest_ld8(f + FR_MOVE_PHASE) | guest_ld8(f + FR_STEP) | guest_ld8(f + FR_SUB_STEP), 0u);
        EXPECT_EQ(guest_ld32(f + FR_DEPTH_OFFSET), 0u);
        EXPECT_EQ(guest_ld8(f + FR_REACTION_494), c.reaction_kept ? 9u : 0u);
        EXPECT_EQ(guest_ld8(MATCH_STATE_CHANGED), 1u);
        EXPECT_EQ(t.fakes.count("fighter_update_hit_counter"), c.counter ? 1u : 0u) << int(c.state);
        if (c.entry_sets == 0xFF)
            EXPECT_EQ(t.entered, std::vector<uint8_t>{c.state});
    }
    // A state past the table runs no entry routine.
    StateFixture t;
    t.g.call_cdecl(gfn::fighter_set_state_enter, {t.rec(0), 35});
    EXPECT_TRUE(t.entered.empty());
    EXPECT_EQ(guest_ld8(t.rec(0) + FR_STATE), 35u);
}

TEST(fighter_state, neutral_entries)
{
    static const struct {
        uint8_t over, phase;
        float vy;
        uint8_t state, jump_phase;
        bool fall;
    } cases[] = {
        {1, 1, 5.0f, 24, 1, false}, // over another fighter wins over the jump phase
        {0, 0, 5.0f, 3, 0, true},
        {0, 1, 5.0f, 14, 1, true},
        {0, 2, 0.0f, 14, 2, true}, // equal to the constant counts as falling
        {0, 2, std::numeric_limits<float>::quiet_NaN(), 14, 2, true},
    };
    for (const auto& c : cases) {
        StateFixture t;
        const guest_addr f = t.rec(1);
        t.g.write8(f + FR_STATE, 21);
        t.g.write8(f + FR_ACTION_KIND, 2);
        t.g.write8(f + FR_OVER_FIGHTER, c.over);
        t.g.write8(f + FR_JUMP_PHASE, c.phase);
        t.g.writef32(f + FR_VEL_Y, c.vy);
        t.g.call_cdecl(gfn::fighter_enter_neutral, {f});
        EXPECT_EQ(guest_ld8(f + FR_STATE), c.state);
        EXPECT_EQ(guest_ld8(f + FR_PREV_STATE), 21u);
        EXPECT_EQ(guest_ld8(f + FR_JUMP_PHASE), c.jump_phase);
        EXPECT_EQ(guest_ld8(f + FR_ACTION_KIND), 0u);
        EXPECT_EQ(guest_ld8(f + FR_DISPLAY_ACTIVE), 1u);
        EXPECT_EQ(t.fall_eax, c.fall ? std::vector<uint32_t>{f} : std::vector<uint32_t>{});
        if (c.fall)
            EXPECT_EQ(guest_ld8(f + FR_STEP), 1u);
    }
}

TEST(fighter_state, airborne_once)
{
    StateFixture t;
    const guest_addr f = t.rec(0);
    for (guest_addr o : {FR_JUMP_PHASE, FR_AIR_488, FR_AIR_ACTION_USED, FR_AIR_JUMPS})
        t.g.write8(f + o, 7);
    t.g.call_cdecl(gfn::fighter_set_airborne, {f});
    EXPECT_EQ(guest_ld8(f + FR_GROUND), 2u);
    EXPECT_EQ(guest_ld8(f + FR_AIR_NIBBLES), 17u);
    for (guest_addr o : {FR_JUMP_PHASE, FR_AIR_488, FR_AIR_ACTION_USED, FR_AIR_JUMPS})
        EXPECT_EQ(guest_ld8(f + o), 0u);
    t.g.write8(f + FR_AIR_NIBBLES, 3);
    t.g.write8(f + FR_JUMP_PHASE, 1);
    t.g.call_cdecl(gfn::fighter_set_airborne, {f});
    EXPECT_EQ(guest_ld8(f + FR_AIR_NIBBLES), 3u);
    EXPECT_EQ(guest_ld8(f + FR_JUMP_PHASE), 1u);
}

TEST(fighter_state, landing)
{
    static const struct {
        uint8_t travel, phase, armour, weight;
        uint8_t anim, kind, shake;
    } cases[] = {
        {0xFF, 0, 0, 0, 3, 0, 0},
        {0, 1, 0, 5, 4, 1, 0},
        {1, 0, 0, 6, 5, 0, 1},
        {2, 0, 0x80, 0, 42, 0, 1}, // no index for 2: the previous one restarts
    };
    for (const auto& c : cases) {
        StateFixture t;
        const guest_addr f = t.rec(3);
        t.g.write8(f + FR_STATE, 14);
        t.g.write8(f + FR_TRAVEL, c.travel);
        t.g.write8(f + FR_JUMP_PHASE, c.phase);
        t.g.write8(f + FR_ARMOUR, c.armour);
        t.g.write8(f + FR_WEIGHT, c.weight);
        t.g.write8(f + FR_ANIM_INDEX, 42);
        for (guest_addr o : {FR_VEL_X, FR_VEL_Y, FR_ACC_X, FR_ACC_Y})
            t.g.writef32(f + o, 3.0f);
        t.g.call_cdecl(gfn::fighter_land, {f});
        EXPECT_EQ(guest_ld8(f + FR_STATE), 4u);
        EXPECT_EQ(guest_ld8(f + FR_STEP), 2u);
        for (guest_addr o : {FR_VEL_X, FR_VEL_Y, FR_ACC_X, FR_ACC_Y})
            EXPECT_EQ(guest_ld32(f + o), 0u);
        ASSERT_EQ(t.fakes.count("effect_spawn_six"), 1u);
        EXPECT_EQ(t.fakes["effect_spawn_six"].call(0).args, (std::vector<uint32_t>{f + FR_X, c.kind}));
        EXPECT_EQ(t.fakes.count("sound_play_hit52"), 1u);
        EXPECT_EQ(guest_ld8(CAMERA_SHAKE_REQUEST), c.shake);
        EXPECT_EQ(guest_ld8(CAMERA_SHAKE_RESTART), c.shake);
        ASSERT_EQ(t.fakes.count("anim_fighter_set"), 1u);
        EXPECT_EQ(t.fakes["anim_fighter_set"].call(0).args, (std::vector<uint32_t>{f, 1, c.anim}));
    }
}

TEST(fighter_state, off_floor_falls_back_to_the_neutral)
{
    static const struct {
        float y;
        uint32_t al;
    } cases[] = {{100.0f, 0}, {110.0f, 1}, {90.0f, 1}, {std::numeric_limits<float>::quiet_NaN(), 1}};
    for (const auto& c : cases) {
        StateFixture t;
        const guest_addr f = t.rec(0);
        t.g.writef32(f + FR_FLOOR, 100.0f);
        t.g.writef32(f + FR_Y, c.y);
        t.g.write8(f + FR_AIR_GUARDS, 4);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter_face_and_neutral_if_off_floor, {f}) & 0xFF, c.al) << c.y;
        EXPECT_EQ(t.fakes.count("fighter_face_opponent"), c.al);
        EXPECT_EQ(guest_ld8(f + FR_STATE), c.al ? 3u : 0u);
        EXPECT_EQ(guest_ld8(f + FR_AIR_GUARDS), c.al ? 4u : 0u);
    }
}
