// Computer control: the op dispatchers and the action ops: moves over a
// distance, jumps, waits, the flags and requests the step loop and the gates
// read, the retry count and countdown, and the sub-script calls.
#include "title/core/entries/platform.h"
#include "title/fighters/cpu/cpu_work.h"
#include "title/game/entries/fighter_library.h"

namespace {

enum : guest_addr {
    AC_DISTANCE = 1120, // f32, or u32 frames
    AC_LAST_X = 1124,   // f32
    AC_STATE = 1128,    // u32
    AC_HELD = 1132,     // u32
    AC_FRAME_LIMIT = 1206,
    AC_SCRATCH_1107 = 1107,
    AC_WALK_DIR = 34,      // u8
    AC_OPPONENT_ROW = 539, // u8 of the opponent
};

enum : uint32_t {
    CLASS_MOVE = 0,
    CLASS_WAIT_FLAGS = 2,
    CLASS_REQUEST = 4,
    CLASS_AIR = 5,
    CLASS_WALK_INPUT = 7,
    STATE_JUMP = 2,
    STATE_FOLLOW_UP = 13,
    STATE_DASH = 10,
    STATE_WALK_INPUT = 26,
    PASS_FRAMES = 180,
    WAIT_NO_FOLLOW = 0x10,
    JUMP_UP = 0x2000,
    JUMP_FORWARD = 0x2800,
    JUMP_BACK = 0x2400,
    OP_TABLE_ENTRIES = 128,
};

inline constexpr guest_addr OP_START_TABLE = 0x2EA7A0;    // u32 per opcode
inline constexpr guest_addr OP_CONTINUE_TABLE = 0x2EA9A0; // u32 per opcode
inline constexpr guest_addr RANDOM_RETRIES = 0x2EA780;    // s8 x 4
inline constexpr guest_addr RANDOM_COUNTDOWNS = 0x2EA784; // s8 x 4

void raise_phase(guest_addr f) { guest_st8(f + AI_PHASE, (uint8_t)(guest_ld8(f + AI_PHASE) + 1)); }
void lower_phase(guest_addr f) { guest_st8(f + AI_PHASE, (uint8_t)(guest_ld8(f + AI_PHASE) - 1)); }

// The start or continuation handler of an opcode. The tables hold 128
// entries; a larger opcode would reach past them into other title data, so
// it runs nothing and the frame's script stops there.
uint32_t run_handler(guest_addr table, uint8_t op, guest_addr f, guest_addr cursor)
{
    if (op >= OP_TABLE_ENTRIES)
        return AI_DONE;
    return guest_call_indirect(guest_ld32(table + 4 * op), GUEST_CONV_CDECL, {f, cursor});
}

uint32_t dash_past(guest_addr f, guest_addr cursor)
{
    if (!ai_gate_state(f, CLASS_MOVE))
        return AI_DONE;
    ai_fetch(f, cursor, 0);
    ai_fetch(f, cursor, 3);
    const float d = guest_ldf32(f + AI_OPERAND);
    raise_phase(f);
    const guest_addr o = guest_ld32(f + FR_OPPONENT);
    const float width = (float)((double)guest_ld8(o + AI_GAP_REACH_BYTE) * guest_ldf32(AI_UNIT_X));
    guest_stf32(f + AC_DISTANCE, (float)((double)width + d));
    guest_st32(f + AC_STATE, STATE_DASH);
    guest_st32(f + AC_HELD, 0);
    guest_st8(f + AC_FRAME_LIMIT, PASS_FRAMES);
    guest_call_cdecl(gfn::fighter_set_state_enter, {f, STATE_DASH});
    return guest_call_cdecl(gfn::ai_pass_opponent_wait, {f, cursor});
}

// The jump word by the operand: forward, back or straight up. Other operands
// have no word of their own; they jump straight up.
uint16_t jump_word(uint32_t b)
{
    switch (b) {
    case 0:
        return JUMP_FORWARD;
    case 1:
        return JUMP_BACK;
    default:
        return JUMP_UP;
    }
}

uint32_t jump(guest_addr f, guest_addr cursor, uint32_t state)
{
    ai_fetch(f, cursor, 0);
    const uint32_t b = ai_fetch(f, cursor, 1);
    const uint16_t w = jump_word(b);
    guest_st8(f + FR_TRAVEL, (uint8_t)b);
    guest_st16(f + FR_INPUT_REL, w);
    guest_call_cdecl(gfn::fighter_set_state_enter, {f, state});
    guest_st16(f + FR_INPUT_REL, 0);
    guest_st16(f + AI_INPUT, ai_mirror_input(w, guest_ld8(f + FR_FACING)));
    return AI_DONE;
}

uint32_t wait_step(guest_addr f)
{
    if (guest_ld8(f + FR_HITSTOP) != 0)
        return AI_DONE;
    const uint32_t n = guest_ld32(f + AC_DISTANCE);
    if (n == 0) {
        lower_phase(f);
        return AI_GO_ON;
    }
    guest_st32(f + AC_DISTANCE, n - 1);
    return AI_DONE;
}

uint32_t store_flag(guest_addr f, guest_addr cursor, guest_addr field, uint8_t value)
{
    ai_fetch(f, cursor, 0);
    guest_st8(f + field, value);
    return AI_GO_ON;
}

uint32_t random_byte(guest_addr f, guest_addr cursor, guest_addr table, guest_addr field)
{
    ai_fetch(f, cursor, 0);
    uint32_t b = ai_fetch(f, cursor, 1);
    if (b == 0)
        b = (uint32_t)(int32_t)(int8_t)guest_ld8(table + (guest_call_cdecl(gfn::rng_next, {}) & 3));
    guest_st8(f + field, (uint8_t)b);
    return AI_GO_ON;
}

uint32_t call_subscript(guest_addr f, uint8_t s)
{
    guest_st8(f + AI_SUBSCRIPT_NUMBER, s);
    guest_st8(f + AI_SUBSCRIPT_ACTIVE, 1);
    guest_st8(f + AI_PHASE, 0);
    guest_st8(f + AI_SCRATCH_1106, 0);
    guest_st8(f + AC_SCRATCH_1107, 0);
    return AI_GO_ON;
}

// The n bytes after the opcode; the cursor moves past all of them.
guest_addr operand_bytes(guest_addr f, guest_addr cursor, uint16_t n)
{
    ai_fetch(f, cursor, 0);
    const uint16_t at = guest_ld16(cursor + CURSOR_OFFSET);
    guest_st16(cursor + CURSOR_OFFSET, (uint16_t)(at + n));
    return guest_ld32(cursor + CURSOR_SCRIPT) + at;
}

bool hold_down_state(guest_addr f, uint8_t a, uint8_t b)
{
    const uint8_t s = guest_ld8(f + FR_STATE);
    return s == a || s == b;
}

} // namespace

AI_OP(ai_op_dispatch)
{
    const uint8_t op = guest_ld8(guest_ld32(cursor + CURSOR_SCRIPT) + guest_ld16(cursor + CURSOR_OFFSET));
    return run_handler(OP_START_TABLE, op, f, cursor);
}

AI_OP(ai_continue_op) { return run_handler(OP_CONTINUE_TABLE, guest_ld8(f + AI_OPCODE), f, cursor); }

GUEST_FUNCTION(ai_op_end_phase)
{
    const guest_addr f = guest_arg32(0);
    lower_phase(f);
    guest_cpu()->eax = AI_GO_ON;
}

AI_OP(ai_op_move_state10)
{
    if (!ai_gate_state(f, CLASS_MOVE))
        return AI_DONE;
    ai_fetch(f, cursor, 0);
    const uint32_t d = ai_fetch(f, cursor, 3);
    raise_phase(f);
    guest_st32(f + AC_DISTANCE, d);
    guest_st32(f + AC_LAST_X, guest_ld32(f + FR_X));
    guest_st32(f + AC_STATE, STATE_DASH);
    guest_st32(f + AC_HELD, 0);
    guest_call_cdecl(gfn::fighter_set_state_enter, {f, STATE_DASH});
    return guest_call_cdecl(gfn::ai_move_distance_wait, {f, cursor});
}

AI_OP(ai_op_walk_input)
{
    if (!ai_gate_state(f, CLASS_WALK_INPUT))
        return AI_DONE;
    ai_fetch(f, cursor, 0);
    const uint32_t b = ai_fetch(f, cursor, 1);
    guest_st8(f + AC_WALK_DIR, (uint8_t)(b >> 2));
    uint16_t w = (uint16_t)(b << 8);
    if (b & 0x0C)
        w = ai_mirror_input(w, guest_ld8(f + FR_FACING));
    guest_st32(f + AC_HELD, w);
    const uint32_t d = ai_fetch(f, cursor, 3);
    raise_phase(f);
    guest_st32(f + AC_DISTANCE, d);
    guest_st32(f + AC_LAST_X, guest_ld32(f + FR_X));
    guest_st32(f + AC_STATE, STATE_WALK_INPUT);
    guest_st16(f + AI_INPUT, w);
    guest_st16(f + FR_ATTACK_DIRS, w);
    guest_call_cdecl(gfn::fighter_set_state_enter, {f, STATE_WALK_INPUT});
    return guest_call_cdecl(gfn::ai_move_distance_wait, {f, cursor});
}

AI_OP(ai_op_dash_past_opponent) { return dash_past(f, cursor); }
AI_OP(ai_op_dash_past_opponent_b) { return dash_past(f, cursor); }

AI_OP(ai_op_jump) { return ai_gate_state(f, CLASS_MOVE) ? jump(f, cursor, STATE_JUMP) : AI_DONE; }
AI_OP(ai_op_jump13) { return ai_gate_state(f, CLASS_AIR) ? jump(f, cursor, STATE_FOLLOW_UP) : AI_DONE; }
AI_OP(ai_op_jump13_free) { return ai_gate_action(f, CLASS_AIR) ? jump(f, cursor, STATE_FOLLOW_UP) : AI_DONE; }

AI_OP(ai_op_jump13_waited)
{
    guest_st8(f + AI_WAIT_FLAGS, (uint8_t)(guest_ld8(f + AI_WAIT_FLAGS) | WAIT_NO_FOLLOW));
    if (!ai_gate_action(f, CLASS_MOVE))
        return AI_DONE;
    if (guest_call_cdecl(gfn::ai_wait_gate, {f, cursor}) == 0)
        return AI_DONE;
    return jump(f, cursor, STATE_FOLLOW_UP);
}

AI_OP(ai_op_wait_frames)
{
    if (!ai_gate_action(f, CLASS_AIR))
        return AI_DONE;
    ai_fetch(f, cursor, 0);
    const uint32_t n = ai_fetch(f, cursor, 1);
    raise_phase(f);
    guest_st32(f + AC_DISTANCE, n);
    return wait_step(f);
}

AI_OP(ai_wait_frames) { return wait_step(f); }

AI_OP(ai_op_hold_down_on)
{
    if (!ai_gate_action(f, CLASS_MOVE))
        return AI_DONE;
    ai_fetch(f, cursor, 0);
    if (!hold_down_state(f, 6, 5)) {
        guest_stf32(f + FR_Y, guest_ldf32(f + FR_FLOOR));
        guest_st8(f + AI_HOLD_DOWN, 1);
    }
    return AI_GO_ON;
}

AI_OP(ai_op_hold_down_off)
{
    if (!ai_gate_action(f, CLASS_MOVE))
        return AI_DONE;
    ai_fetch(f, cursor, 0);
    if (!hold_down_state(f, 0, 7)) {
        guest_stf32(f + FR_Y, guest_ldf32(f + FR_FLOOR));
        guest_st8(f + AI_HOLD_DOWN, 0);
    }
    return AI_GO_ON;
}

AI_OP(ai_op_set_wait_flags_81)
{
    return ai_gate_action(f, CLASS_WAIT_FLAGS) ? store_flag(f, cursor, AI_WAIT_FLAGS, 0x81) : AI_DONE;
}
AI_OP(ai_op_set_wait_flags_91)
{
    return ai_gate_action(f, CLASS_WAIT_FLAGS) ? store_flag(f, cursor, AI_WAIT_FLAGS, 0x91) : AI_DONE;
}
AI_OP(ai_op_skip_after_jump)
{
    return ai_gate_state(f, CLASS_REQUEST) ? store_flag(f, cursor, AI_JUMP_REQUEST, 1) : AI_DONE;
}
AI_OP(ai_op_skip_after_jump13)
{
    return ai_gate_state(f, CLASS_REQUEST) ? store_flag(f, cursor, AI_JUMP_REQUEST, 0x80) : AI_DONE;
}
AI_OP(ai_op_request_block_end)
{
    return ai_gate_state(f, CLASS_REQUEST) ? store_flag(f, cursor, AI_RESUME_REQUEST, 1) : AI_DONE;
}
AI_OP(ai_op_clear_wait_flags) { return store_flag(f, cursor, AI_WAIT_FLAGS, 0); }
AI_OP(ai_op_clear_skip_after_jump) { return store_flag(f, cursor, AI_JUMP_REQUEST, 0); }
AI_OP(ai_op_clear_block_end)
{
    guest_st8(f + FR_OVER_FIGHTER, 0);
    return store_flag(f, cursor, AI_RESUME_REQUEST, 0);
}

AI_OP(ai_op_nop)
{
    ai_fetch(f, cursor, 0);
    return AI_GO_ON;
}

AI_OP(ai_op_set_walk_flag)
{
    if (!ai_gate_state(f, CLASS_REQUEST))
        return AI_DONE;
    ai_fetch(f, cursor, 0);
    guest_st8(f + FR_TRAVEL, (uint8_t)ai_fetch(f, cursor, 1));
    guest_st8(f + AI_SCRATCH_1210, (uint8_t)(guest_ld8(f + AI_SCRATCH_1210) | 0x02));
    return AI_DONE;
}

AI_OP(ai_op_skip_float)
{
    ai_fetch(f, cursor, 0);
    ai_fetch(f, cursor, 3);
    return AI_DONE;
}

AI_OP(ai_op_set_retries) { return random_byte(f, cursor, RANDOM_RETRIES, AI_RETRIES); }
AI_OP(ai_op_set_countdown) { return random_byte(f, cursor, RANDOM_COUNTDOWNS, AI_COUNTDOWN_FIELD); }
AI_OP(ai_op_set_countdown_early) { return random_byte(f, cursor, RANDOM_COUNTDOWNS, AI_COUNTDOWN_FIELD); }

AI_OP(ai_op_restart_neutral)
{
    ai_fetch(f, cursor, 0);
    guest_call_cdecl(gfn::ai_start_script, {f, 0, 0});
    return AI_DONE;
}

AI_OP(ai_op_call_subscript)
{
    ai_fetch(f, cursor, 0);
    return call_subscript(f, (uint8_t)ai_fetch(f, cursor, 1));
}

AI_OP(ai_op_call_random_subscript)
{
    const guest_addr bytes = operand_bytes(f, cursor, 4);
    return call_subscript(f, guest_ld8(bytes + (guest_call_cdecl(gfn::rng_next, {}) & 3)));
}

AI_OP(ai_op_call_subscript_by_opponent)
{
    const guest_addr bytes = operand_bytes(f, cursor, 8);
    const uint8_t row = guest_ld8(guest_ld32(f + FR_OPPONENT) + AC_OPPONENT_ROW);
    return call_subscript(f, guest_ld8(bytes + (row & 7)));
}

AI_OP(ai_op_call_subscript_by_level)
{
    const guest_addr bytes = operand_bytes(f, cursor, 7);
    const int32_t level = (int16_t)guest_ld16(AI_COMPUTER_LEVEL);
    for (uint32_t i = 0; i < 3; i++)
        if ((int32_t)guest_ld8(bytes + 2 * i + 1) > level)
            return call_subscript(f, guest_ld8(bytes + 2 * i));
    return call_subscript(f, guest_ld8(bytes + 6));
}

GUEST_MODULE_LIST(title_fighters_ai_action_functions, "title/fighters/cpu/actions", TITLE_AI_ACTION_FUNCTIONS);
GUEST_MODULE_LIST(title_fighters_ai_action_at_functions, "title/fighters/cpu/actions_at", TITLE_AI_ACTION_AT_FUNCTIONS);
