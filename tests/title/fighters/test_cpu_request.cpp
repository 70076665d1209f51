#include <gtest/gtest.h>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/fighters/cpu/cpu_work.h"

TEST(cpu_request, behaviour_requests_remember_refusals)
{
    static const struct {
        const char* what;
        uint8_t current;
        uint32_t refusals;
        uint32_t chance;
        uint32_t result;
        uint8_t behaviour_after;
        uint32_t refusals_after;
        size_t rolls;
    } cases[] = {
        {"already current", 9, 0x100, 1, 1, 9, 0x100, 0},
        {"refused before", 0, 0x200, 1, 1, 0, 0x200, 0},
        {"chance fails", 1, 0x1, 0, 1, 1, 0x201, 1},
        {"chance passes", 0, 0x1, 1, 0, 9, 0, 1},
        {"from a numbered behaviour: no roll", 3, 0x1, 0, 0, 9, 0, 0},
    };
    for (const auto& c : cases) {
        FighterLibFixture x;
        x.fakes.add(TITLE_SERVICE(ai_random_pick, CDECL, 3));
        x.fakes.script("ai_random_pick", {c.chance});
        const guest_addr f = x.rec(0);
        x.g.write8(f + AI_BEHAVIOUR, c.current);
        x.g.write32(f + AI_REFUSALS, c.refusals);
        x.g.write8(f + AI_PHASE, 1);
        x.g.write8(f + AI_LEVEL, 1);
        EXPECT_EQ(x.g.call_cdecl(gfn::ai_request_behaviour, {f, 9, 3}), c.result) << c.what;
        EXPECT_EQ(guest_ld8(f + AI_BEHAVIOUR), c.behaviour_after) << c.what;
        EXPECT_EQ(guest_ld32(f + AI_REFUSALS), c.refusals_after) << c.what;
        EXPECT_EQ(x.fakes.count("ai_random_pick"), c.rolls) << c.what;
        EXPECT_EQ(guest_ld8(f + AI_PHASE), c.result == 0 ? 0 : 1) << c.what;
        EXPECT_EQ(guest_ld8(f + AI_LEVEL), c.result == 0 ? 3 : 1) << c.what;
        if (c.rolls)
            EXPECT_EQ(x.fakes["ai_random_pick"].call(0).args, (std::vector<uint32_t>{f, 9, 2}));
    }
}

TEST(cpu_request, reactions_by_situation_and_level)
{
    enum Routine {
        HIT_END_GROUND,
        HIT_END_AIR,
        OPPONENT_10,
        OPPONENT_14,
        STATE_17,
        INCOMING,
    };
    static const struct {
        const char* what;
        Routine routine;
        uint32_t level;
        uint8_t phase, phase_before, ground, over, opponent_state, prev_state;
        uint32_t result;
        int requested; // behaviour requested, -1 none
        int cleared;   // refusal bit cleared, -1 none
    } cases[] = {
        {"above the limit", OPPONENT_10, 4, 0, 0, 0, 0, 10, 0, 0, -1, -1},
        {"opponent dashing", OPPONENT_10, 3, 0, 0, 0, 0, 10, 0, 7, 10, -1},
        {"not on the ground", OPPONENT_10, 3, 0, 0, 2, 0, 10, 0, 1, -1, 10},
        {"over a fighter", OPPONENT_14, 3, 0, 0, 0, 1, 14, 0, 1, -1, 11},
        {"opponent in 14", OPPONENT_14, 0, 0, 0, 0, 0, 14, 0, 7, 11, -1},
        {"left 17 at level 4", STATE_17, 4, 0, 0, 0, 0, 0, 17, 7, 9, -1},
        {"hit phase unchanged", HIT_END_GROUND, 0, 3, 3, 0, 0, 0, 0, 1, -1, -1},
        {"hit ended on the ground", HIT_END_GROUND, 0, 0, 3, 0, 0, 0, 0, 7, 7, -1},
        {"hit ended, asked in the air", HIT_END_AIR, 0, 0, 3, 0, 0, 0, 0, 1, -1, 7},
        {"hit ended in the air", HIT_END_AIR, 0, 0, 3, 2, 0, 0, 0, 7, 7, -1},
        {"incoming above the limit", INCOMING, 4, 0, 0, 0, 0, 0, 0, 0, -1, -1},
    };
    static const GuestEntry routines[] = {gfn::ai_react_hit_end_ground,    gfn::ai_react_hit_end_air,
                                          gfn::ai_react_opponent_state_10, gfn::ai_react_opponent_state_14,
                                          gfn::ai_react_state_17_left,     gfn::ai_react_incoming_attack};
    for (const auto& c : cases) {
        FighterLibFixture x;
        x.fakes.add({TITLE_SERVICE(ai_request_behaviour, CDECL, 3), TITLE_SERVICE(ai_find_threat, CDECL, 1)});
        x.fakes.script("ai_request_behaviour", {7});
        const guest_addr f = x.rec(0);
        x.g.write8(f + FR_MOVE_PHASE, c.phase);
        x.g.write8(f + AI_HIT_PHASE_PREV, c.phase_before);
        x.g.write8(f + FR_GROUND, c.ground);
        x.g.write8(f + FR_OVER_FIGHTER, c.over);
        x.g.write8(f + FR_PREV_STATE, c.prev_state);
        x.g.write8(x.rec(1) + FR_STATE, c.opponent_state);
        x.g.write32(f + AI_REFUSALS, 0xFFFFFFFF);
        EXPECT_EQ(x.g.call_cdecl(routines[c.routine], {f, c.level}), c.result) << c.what;
        const auto& req = x.fakes["ai_request_behaviour"];
        EXPECT_EQ(req.count(), c.requested < 0 ? 0u : 1u) << c.what;
        if (c.requested >= 0 && req.count() == 1)
            EXPECT_EQ(req.call(0).args[1], (uint32_t)c.requested) << c.what;
        EXPECT_EQ(guest_ld32(f + AI_REFUSALS), c.cleared < 0 ? 0xFFFFFFFFu : ~(1u << c.cleared)) << c.what;
    }
}

TEST(cpu_request, incoming_attacks)
{
    static const struct {
        const char* what;
        uint8_t kind, state, number;
        bool answering;
        bool requested;
        uint32_t result;
    } cases[] = {
        {"a fighter attacking", 0, 20, 0x85, false, true, 7},
        {"a fighter in state 22", 0, 22, 5, false, false, 1},
        {"a projectile", 1, 0, 5, false, true, 7},
        {"an attack object", 3, 0, 5, false, true, 7},
        {"kind 2", 2, 0, 5, false, false, 1},
        {"already answered", 1, 0, 0x85, true, false, 1},
    };
    for (const auto& c : cases) {
        FighterLibFixture x;
        x.fakes.add({TITLE_SERVICE(ai_request_behaviour, CDECL, 3), TITLE_SERVICE(ai_find_threat, CDECL, 1)});
        x.fakes.script("ai_request_behaviour", {7});
        const guest_addr f = x.rec(0);
        const guest_addr a = x.g.alloc(FIGHTER_RECORD_SIZE);
        x.g.write8(a + FR_KIND, c.kind);
        x.g.write8(a + FR_STATE, c.state);
        x.g.write8(a + FR_ATTACK_NUMBER, c.number);
        x.fakes.script("ai_find_threat", {a});
        x.g.write32(f + AI_ATTACKER, c.answering ? a : 0x1234);
        x.g.write8(f + AI_ATTACK_ENTRY, 5);
        x.g.write32(f + AI_REFUSALS, 1u << 13);
        EXPECT_EQ(x.g.call_cdecl(gfn::ai_react_incoming_attack, {f, 3}), c.result) << c.what;
        EXPECT_EQ(x.fakes.count("ai_request_behaviour"), c.requested ? 1u : 0u) << c.what;
        const bool kept = c.requested || c.answering;
        EXPECT_EQ(guest_ld32(f + AI_ATTACKER), kept ? a : 0u) << c.what;
        EXPECT_EQ(guest_ld8(f + AI_ATTACK_ENTRY), kept ? 5 : 255) << c.what;
        EXPECT_EQ(guest_ld32(f + AI_REFUSALS), kept ? 1u << 13 : 0u) << c.what;
    }
}
