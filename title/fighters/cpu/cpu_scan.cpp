// Computer control: the reaction scan before every decision pass, the stop
// that returns to the main behaviour, the reactions to a possible throw and
// to leaving a guard, the level setters, and the guard decision a computer
// defender gives the hit reaction.
#include "title/fighters/cpu/cpu_work.h"
#include "title/game/entries/fighter_library.h"

namespace {

inline constexpr guest_addr REACTION_LIST = 0x2EABA0;     // u8 routine numbers, 255 ends
inline constexpr guest_addr REACTION_ROUTINES = 0x2EAFC8; // u32 per number

enum : uint32_t {
    LIST_END = 255,
    CLASS_REACT = 15,
    CLASS_GUARD = 1,
    BEHAVIOUR_ANSWERING = 13,
    BEHAVIOUR_THROW = 2,
    BEHAVIOUR_GROUND_GUARD_LEFT = 5,
    BEHAVIOUR_AIR_GUARD_LEFT = 6,
    BEHAVIOUR_GUARD = 3,
    LEVEL_GUARD = 3,
    CHANCE_GUARD_GROUND = 3,
    CHANCE_GUARD_AIR = 4,
    // The list has at most 256 entries; a list without its end byte stops there.
    LIST_LIMIT = 256,
};

uint32_t guard_left(guest_addr f, uint32_t level, uint8_t left, uint8_t other, uint32_t behaviour)
{
    if ((int32_t)level > 3)
        return 0;
    if (guest_ld8(f + FR_OVER_FIGHTER) == 0) {
        const uint8_t state = guest_ld8(f + FR_STATE), prev = guest_ld8(f + FR_PREV_STATE);
        if (state == prev)
            return 1;
        if (prev == left && state != other)
            return guest_call_cdecl(gfn::ai_request_behaviour, {f, behaviour, 3});
    }
    return guest_call_cdecl(gfn::ai_clear_refusal, {f, behaviour});
}

void switch_to(guest_addr f, uint8_t behaviour, uint8_t phase, uint8_t level)
{
    guest_st8(f + AI_BEHAVIOUR, behaviour);
    guest_st8(f + AI_PHASE, phase);
    guest_st8(f + AI_SCRATCH_1106, 0);
    guest_call_cdecl(gfn::ai_reset_step_state, {f});
    guest_st8(f + AI_LEVEL, level);
}

uint32_t reaction_scan(guest_addr f)
{
    if (guest_ld8(MATCH_FLAGS_BYTE) & AI_MATCH_SPECIAL)
        return 0;
    if (guest_ld8(f + FR_MOVE_PHASE) > 1)
        return 2;
    if (guest_ld8(f + AI_HOLD) != 0 || guest_ld8(f + AI_BEHAVIOUR) == BEHAVIOUR_ANSWERING)
        return 0;
    if (guest_call_cdecl(gfn::ai_state_permits, {f, CLASS_REACT}) == 0)
        return 0;
    uint8_t n = guest_ld8(REACTION_LIST);
    for (uint32_t i = 1; i < LIST_LIMIT; i++) {
        const uint32_t r =
            guest_call_indirect(guest_ld32(REACTION_ROUTINES + 4 * n), GUEST_CONV_CDECL, {f, guest_ld8(f + AI_LEVEL)});
        n = guest_ld8(REACTION_LIST + i);
        if (n == LIST_END)
            return 0;
        if (r != 1)
            return r;
    }
    return 0;
}

} // namespace

GUEST_FUNCTION(ai_reaction_scan)
{
    const guest_addr f = guest_arg32(0);
    guest_cpu()->eax = reaction_scan(f);
}

GUEST_FUNCTION(ai_behaviour_stop)
{
    const guest_addr f = guest_cpu()->esi;
    if (guest_ld8(f + AI_BEHAVIOUR) != 0) {
        switch_to(f, 0, 1, 0);
        guest_st8(f + AI_ATTACK_ENTRY, 0);
        guest_st8(f + AI_RESTARTED, 0);
    }
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(ai_react_throw)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t level = guest_arg32(1);
    uint32_t r = 0;
    if ((int32_t)level <= 2) {
        const bool holds = guest_ld8(f + FR_OVER_FIGHTER) == 0 && guest_call_cdecl(gfn::hit_throw_check, {f}) != 0;
        r = holds ? guest_call_cdecl(gfn::ai_request_behaviour, {f, BEHAVIOUR_THROW, 2})
                  : guest_call_cdecl(gfn::ai_clear_refusal, {f, BEHAVIOUR_THROW});
    }
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(ai_react_state_18_left)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t level = guest_arg32(1);
    guest_cpu()->eax = guard_left(f, level, FSTATE_GUARD, FSTATE_AIR_GUARD, BEHAVIOUR_GROUND_GUARD_LEFT);
}

GUEST_FUNCTION(ai_react_state_19_left)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t level = guest_arg32(1);
    guest_cpu()->eax = guard_left(f, level, FSTATE_AIR_GUARD, FSTATE_GUARD, BEHAVIOUR_AIR_GUARD_LEFT);
}

GUEST_FUNCTION(ai_set_level_0)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + AI_LEVEL, 0);
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(ai_set_level_1)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + AI_LEVEL, 1);
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(ai_guard_decide)
{
    const guest_addr f = guest_arg32(0);
    uint32_t r = 0;
    if (guest_ld8(f + AI_LEVEL) <= LEVEL_GUARD && guest_call_cdecl(gfn::ai_state_permits, {f, CLASS_GUARD}) != 0 &&
        guest_call_cdecl(gfn::fighter_guard_test, {f}) != 0 && guest_ld8(f + AI_COUNTDOWN) == 0) {
        const uint32_t chance = guest_ld8(f + FR_GROUND) == GROUND_AIRBORNE ? CHANCE_GUARD_AIR : CHANCE_GUARD_GROUND;
        if (guest_ld8(f + AI_COUNTDOWN_FIELD) != 0 || guest_call_cdecl(gfn::ai_random_pick, {f, chance, 2}) != 0) {
            switch_to(f, BEHAVIOUR_GUARD, 0, LEVEL_GUARD);
            r = 1;
        }
    }
    guest_cpu()->eax = r;
}

GUEST_MODULE_LIST(title_fighters_ai_scan_functions, "title/fighters/cpu/scan", TITLE_AI_SCAN_FUNCTIONS);
