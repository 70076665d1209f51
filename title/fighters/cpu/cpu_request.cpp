// Computer control: requests to switch behaviour, with the refusal memory
// and the chance gate, and the reaction routines that the reaction scan
// walks before every decision pass. A reaction whose limit is below the
// current behaviour level ends the scan; one whose situation has passed
// forgets its refusal, so the next occurrence rolls its chance again.
#include "title/core/entries/platform.h"
#include "title/fighters/cpu/cpu_work.h"

namespace {

enum : uint8_t {
    BEHAVIOUR_HIT_END = 7,
    BEHAVIOUR_STATE_17_LEFT = 9,
    BEHAVIOUR_OPPONENT_10 = 10,
    BEHAVIOUR_OPPONENT_14 = 11,
    BEHAVIOUR_OPPONENT_3 = 12,
    BEHAVIOUR_INCOMING = 13,
    HIT_PHASE_REACTION = 3,
    STATE_LEFT_17 = 17,
    KIND_FIGHTER = 0,
    KIND_PROJECTILE = 1,
    KIND_ATTACK_OBJECT = 3,
    FIGHTER_ATTACKING_FIRST = 20,
    FIGHTER_ATTACKING_LAST = 21,
    ATTACK_NUMBER_MASK = 0x7F,
    CHANCE_GROUP_NUMBERED = 2,
};

enum : uint32_t {
    SCAN_STOP = 0,
    SCAN_ON = 1,
};

uint32_t request(guest_addr f, uint32_t n, uint32_t level)
{
    return guest_call_cdecl(gfn::ai_request_behaviour, {f, n, level});
}

uint32_t clear_refusal(guest_addr f, uint32_t n) { return guest_call_cdecl(gfn::ai_clear_refusal, {f, n}); }

bool airborne(guest_addr f) { return guest_ld8(f + FR_GROUND) == GROUND_AIRBORNE; }
bool free_to_react(guest_addr f) { return guest_ld8(f + FR_OVER_FIGHTER) == 0; }
bool on_ground(guest_addr f) { return free_to_react(f) && !airborne(f); }
guest_addr opponent(guest_addr f) { return guest_ld32(f + FR_OPPONENT); }

// A reaction: above its limit the scan ends; otherwise request the
// behaviour while the situation holds, forget its refusal when not.
uint32_t react(guest_addr f, uint32_t level, int32_t limit, bool holds, uint32_t behaviour, uint32_t request_level)
{
    if ((int32_t)level > limit)
        return SCAN_STOP;
    return holds ? request(f, behaviour, request_level) : clear_refusal(f, behaviour);
}

uint32_t hit_end(guest_addr f, uint32_t level, bool in_air)
{
    if ((int32_t)level > 3)
        return SCAN_STOP;
    const uint8_t phase = guest_ld8(f + FR_MOVE_PHASE);
    const uint8_t before = guest_ld8(f + AI_HIT_PHASE_PREV);
    if (phase == before)
        return SCAN_ON;
    const bool holds = before == HIT_PHASE_REACTION && free_to_react(f) && airborne(f) == in_air;
    return holds ? request(f, BEHAVIOUR_HIT_END, 3) : clear_refusal(f, BEHAVIOUR_HIT_END);
}

uint32_t incoming_attack(guest_addr f)
{
    guest_addr a = 0;
    if (on_ground(f))
        a = guest_call_cdecl(gfn::ai_find_threat, {f});
    if (a != 0) {
        const uint8_t number = guest_ld8(a + FR_ATTACK_NUMBER) & ATTACK_NUMBER_MASK;
        if (a == guest_ld32(f + AI_ATTACKER) && number == guest_ld8(f + AI_ATTACK_ENTRY))
            return SCAN_ON;
        const uint8_t kind = guest_ld8(a + FR_KIND);
        const uint8_t state = guest_ld8(a + FR_STATE);
        const bool counts =
            (kind == KIND_FIGHTER && state >= FIGHTER_ATTACKING_FIRST && state <= FIGHTER_ATTACKING_LAST) ||
            kind == KIND_PROJECTILE || kind == KIND_ATTACK_OBJECT;
        if (counts) {
            guest_st32(f + AI_ATTACKER, a);
            guest_st8(f + AI_ATTACK_ENTRY, number);
            return request(f, BEHAVIOUR_INCOMING, 3);
        }
    }
    guest_st32(f + AI_ATTACKER, 0);
    guest_st8(f + AI_ATTACK_ENTRY, AI_NO_ATTACK);
    return clear_refusal(f, BEHAVIOUR_INCOMING);
}

} // namespace

namespace {

uint32_t request_behaviour(guest_addr f, uint32_t n, uint32_t level)
{
    const uint8_t current = guest_ld8(f + AI_BEHAVIOUR);
    if (current == n)
        return 1;
    const uint32_t bit = 1u << (n & 31);
    const uint32_t refused = guest_ld32(f + AI_REFUSALS);
    if (refused & bit)
        return 1;
    guest_st32(f + AI_REFUSALS, refused | bit);
    // Only a request from the main or alternative behaviour rolls the chance.
    if (current <= 1 && guest_call_cdecl(gfn::ai_random_pick, {f, n, CHANCE_GROUP_NUMBERED}) == 0)
        return 1;
    guest_st8(f + AI_BEHAVIOUR, (uint8_t)n);
    guest_st8(f + AI_PHASE, 0);
    guest_st8(f + AI_SCRATCH_1106, 0);
    guest_call_cdecl(gfn::ai_reset_step_state, {f});
    guest_st8(f + AI_LEVEL, (uint8_t)level);
    return 0;
}

} // namespace

GUEST_FUNCTION(ai_request_behaviour)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t n = guest_arg32(1);
    const uint32_t level = guest_arg32(2);
    guest_cpu()->eax = request_behaviour(f, n, level);
}

GUEST_FUNCTION(ai_clear_refusal)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t n = guest_arg32(1);
    guest_st32(f + AI_REFUSALS, guest_ld32(f + AI_REFUSALS) & ~(1u << (n & 31)));
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(ai_react_hit_end_ground)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t level = guest_arg32(1);
    guest_cpu()->eax = hit_end(f, level, false);
}

GUEST_FUNCTION(ai_react_hit_end_air)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t level = guest_arg32(1);
    guest_cpu()->eax = hit_end(f, level, true);
}

GUEST_FUNCTION(ai_react_state_17_left)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t level = guest_arg32(1);
    const bool holds = free_to_react(f) && guest_ld8(f + FR_PREV_STATE) == STATE_LEFT_17;
    guest_cpu()->eax = react(f, level, 4, holds, BEHAVIOUR_STATE_17_LEFT, 4);
}

GUEST_FUNCTION(ai_react_opponent_state_10)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t level = guest_arg32(1);
    const bool holds = on_ground(f) && guest_ld8(opponent(f) + FR_STATE) == 10;
    guest_cpu()->eax = react(f, level, 3, holds, BEHAVIOUR_OPPONENT_10, 3);
}

GUEST_FUNCTION(ai_react_opponent_state_14)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t level = guest_arg32(1);
    const guest_addr o = opponent(f);
    const bool holds = on_ground(f) && (guest_ld8(o + FR_OVER_FIGHTER) != 0 || guest_ld8(o + FR_STATE) == 14);
    guest_cpu()->eax = react(f, level, 3, holds, BEHAVIOUR_OPPONENT_14, 3);
}

GUEST_FUNCTION(ai_react_opponent_state_3)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t level = guest_arg32(1);
    const bool holds = on_ground(f) && guest_ld8(opponent(f) + FR_STATE) == 3;
    guest_cpu()->eax = react(f, level, 3, holds, BEHAVIOUR_OPPONENT_3, 3);
}

GUEST_FUNCTION(ai_react_incoming_attack)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t level = guest_arg32(1);
    guest_cpu()->eax = (int32_t)level > 3 ? SCAN_STOP : incoming_attack(f);
}

GUEST_FUNCTION(ai_react_incoming_attack_unlimited)
{
    const guest_addr f = guest_arg32(0);
    guest_cpu()->eax = incoming_attack(f);
}

GUEST_MODULE_LIST(title_fighters_ai_request_functions, "title/fighters/cpu/request", TITLE_AI_REQUEST_FUNCTIONS);
GUEST_MODULE_LIST(title_fighters_ai_request_at_functions, "title/fighters/cpu/request_at",
                  TITLE_AI_REQUEST_AT_FUNCTIONS);
