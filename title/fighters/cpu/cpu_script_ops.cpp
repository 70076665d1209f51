// Computer control: the ops that steer the script machine rather than the
// fighter's body: sub-script by the gap, hold, yield, frame waits, and the
// ends of a behaviour.
#include "title/fighters/cpu/cpu_work.h"

namespace {

enum : guest_addr {
    AI_OP_SCRATCH_1107 = 1107,
    AI_WAIT_COUNT = 1120, // u32
};

enum : uint32_t {
    GAP_PAIRS = 3,
    GAP_PAIR_BYTES = 3,
    GAP_OPERAND_BYTES = 10,
    CLASS_ATTACK = 4,
    BEHAVIOUR_ALT = 1,
};

void clear_scratch(guest_addr f)
{
    guest_st8(f + AI_SCRATCH_1106, 0);
    guest_st8(f + AI_OP_SCRATCH_1107, 0);
}

void raise_phase(guest_addr f) { guest_st8(f + AI_PHASE, (uint8_t)(guest_ld8(f + AI_PHASE) + 1)); }

// Back to the main behaviour at level 0: re-think at once.
uint32_t end_behaviour(guest_addr f)
{
    guest_st8(f + AI_BEHAVIOUR, 0);
    guest_st8(f + AI_PHASE, 1);
    clear_scratch(f);
    guest_st8(f + AI_LEVEL, 0);
    guest_call_cdecl(gfn::ai_reset_step_state, {f});
    guest_st8(f + AI_ATTACK_ENTRY, AI_NO_ATTACK);
    return AI_RETHINK;
}

uint32_t enter_alt(guest_addr f)
{
    guest_st8(f + AI_BEHAVIOUR, BEHAVIOUR_ALT);
    guest_st8(f + AI_PHASE, 0);
    clear_scratch(f);
    guest_st8(f + AI_LEVEL, 1);
    guest_call_cdecl(gfn::ai_reset_step_state, {f});
    return AI_GO_ON;
}

uint32_t chance_alt(guest_addr f, guest_addr cursor, uint32_t n, uint32_t k)
{
    ai_fetch(f, cursor, 0);
    const uint32_t r = guest_call_cdecl(gfn::ai_random_pick, {f, n, k});
    clear_scratch(f);
    return r == 0 ? end_behaviour(f) : enter_alt(f);
}

// A wait of n frames; its first step runs now.
uint32_t start_wait(guest_addr f, uint32_t n)
{
    raise_phase(f);
    guest_st32(f + AI_WAIT_COUNT, n);
    if (guest_ld8(f + FR_HITSTOP) != 0)
        return AI_DONE;
    if (n != 0) {
        guest_st32(f + AI_WAIT_COUNT, n - 1);
        return AI_DONE;
    }
    guest_st8(f + AI_PHASE, (uint8_t)(guest_ld8(f + AI_PHASE) - 1));
    return AI_GO_ON;
}

} // namespace

AI_OP(ai_op_call_subscript_by_gap)
{
    ai_fetch(f, cursor, 0);
    const float gap = guest_ldf32(f + AI_GAP);
    uint32_t chosen = 0, pairs = 0;
    while (pairs < GAP_PAIRS) {
        chosen = ai_fetch(f, cursor, 1);
        guest_st32(f + AI_WAIT_COUNT, chosen);
        ai_fetch(f, cursor, 3);
        pairs++;
        // An unordered comparison goes on choosing.
        if (guest_ldf32(f + AI_OPERAND) > gap)
            break;
    }
    guest_st16(cursor + CURSOR_OFFSET,
               (uint16_t)(guest_ld16(cursor + CURSOR_OFFSET) + GAP_OPERAND_BYTES - GAP_PAIR_BYTES * pairs));
    guest_st8(f + AI_SUBSCRIPT_NUMBER, (uint8_t)chosen);
    guest_st8(f + AI_SUBSCRIPT_ACTIVE, 1);
    guest_st8(f + AI_PHASE, 0);
    clear_scratch(f);
    return AI_GO_ON;
}

AI_OP(ai_op_end_subscript)
{
    ai_fetch(f, cursor, 0);
    guest_st8(f + AI_SUBSCRIPT_ACTIVE, 0);
    guest_st8(f + AI_PHASE, 1);
    clear_scratch(f);
    return AI_GO_ON;
}

AI_OP(ai_op_set_hold)
{
    ai_fetch(f, cursor, 0);
    guest_st8(f + AI_HOLD, 1);
    return AI_GO_ON;
}

AI_OP(ai_op_clear_hold)
{
    ai_fetch(f, cursor, 0);
    guest_st8(f + AI_HOLD, 0);
    return AI_GO_ON;
}

AI_OP(ai_op_start_countdown)
{
    if (guest_ld8(f + FR_TEAM_POSITION) != 0)
        return AI_GO_ON;
    ai_fetch(f, cursor, 0);
    const uint32_t n = ai_fetch(f, cursor, 1);
    guest_st32(f + AI_WAIT_COUNT, n);
    raise_phase(f);
    return AI_GO_ON;
}

AI_OP(ai_op_untouchable_frames)
{
    ai_fetch(f, cursor, 0);
    const uint32_t n = ai_fetch(f, cursor, 1);
    raise_phase(f);
    guest_st32(f + AI_WAIT_COUNT, n);
    guest_st8(f + FR_RECOVERY, (uint8_t)n);
    guest_st8(f + FR_HIT_433, 0);
    return AI_GO_ON;
}

AI_OP(ai_op_yield)
{
    ai_fetch(f, cursor, 0);
    return AI_DONE;
}

AI_OP(ai_op_wait_frames_b)
{
    if (!ai_gate_action(f, CLASS_ATTACK))
        return AI_DONE;
    ai_fetch(f, cursor, 0);
    return start_wait(f, ai_fetch(f, cursor, 1));
}

AI_OP(ai_op_wait_random_frames)
{
    if (!ai_gate_action(f, CLASS_ATTACK))
        return AI_DONE;
    ai_fetch(f, cursor, 0);
    const uint32_t k = ai_fetch(f, cursor, 1);
    return start_wait(f, guest_call_cdecl(gfn::ai_random_amount, {f, k}));
}

AI_OP(ai_op_end_behaviour)
{
    ai_fetch(f, cursor, 0);
    return end_behaviour(f);
}

AI_OP(ai_op_chance_behaviour_1) { return chance_alt(f, cursor, 0, 0); }

AI_OP(ai_op_chance_behaviour_1_b) { return chance_alt(f, cursor, 1, 1); }

AI_OP(ai_op_enter_behaviour_1)
{
    ai_fetch(f, cursor, 0);
    return enter_alt(f);
}

GUEST_MODULE_LIST(title_fighters_ai_script_op_functions, "title/fighters/cpu/script_ops", TITLE_AI_SCRIPT_OP_FUNCTIONS);
