// Computer control: the ops that move the fighter (walk a distance, dash
// back, walk past or hold toward a point in front of the opponent) and the
// guard op with its per-frame step. Each starts its move, raises the phase
// and runs its continuation once in the same frame.
#include "title/core/entries/platform.h"
#include "title/fighters/cpu/cpu_work.h"
#include "title/game/entries/fighter_library.h"

namespace {

enum : guest_addr {
    MV_DISTANCE = 1120, // f32 (guard: u32 frames left)
    MV_START = 1124,    // f32 start x, u32 state, or u32 held guard word
    MV_STATE = 1128,    // u32 state, or the held word
    MV_HELD = 1132,     // u32 held word, or the side of the target
    MV_COUNTER_HITS = 1139,
    MV_RELEASE_HITS = 1211,
    MV_FRAME_LIMIT = 1206,
    MV_AIR_STATE = 1207,
    MV_BUTTON_439 = 1214,
    MV_BUTTON_530 = 1215,
    MV_BUTTON_526 = 1216,
    MV_CHAIN_BYTES = 872, // six bytes and a u16
    MV_CHAIN_WORD = 878,
    MV_BYTE_697 = 697,
};

enum : uint32_t {
    CLASS_MOVE = 0,
    CLASS_GUARD = 1,
    CLASS_HOLD = 6,
    STATE_WALK = 1,
    STATE_CROUCH = 5,
    STATE_STAND_UP = 7,
    STATE_BACK_DASH = 11,
    PASS_FRAMES = 180,
    HELD_FORWARD = 0x800,
    HELD_BACK = 0x400,
    INPUT_TOWARD_LARGER_X = 0x400,
    INPUT_TOWARD_SMALLER_X = 0x800,
    OPCODE_GUARD_LOW = 60,
    THREAT_HIGH = 0x2,
    THREAT_LOW = 0x4,
    COMMAND_GUARD_COUNTER = 125,
    CHAIN_KEEP_MASK = 0x30000000,
    CHARACTER_CHAIN_A = 28,
    CHARACTER_CHAIN_B = 29,
};

inline constexpr guest_addr RANDOM_DISTANCES = 0x2EA640; // s16 x 32 per row

uint8_t facing(guest_addr f) { return guest_ld8(f + FR_FACING); }
uint16_t forward(guest_addr f) { return (uint16_t)(INPUT_FORWARD ^ (facing(f) * 0xC00u)); }
void raise_phase(guest_addr f) { guest_st8(f + AI_PHASE, (uint8_t)(guest_ld8(f + AI_PHASE) + 1)); }
void lower_phase(guest_addr f) { guest_st8(f + AI_PHASE, (uint8_t)(guest_ld8(f + AI_PHASE) - 1)); }
float opponent_width(guest_addr o)
{
    return (float)((double)guest_ld8(o + AI_GAP_REACH_BYTE) * guest_ldf32(AI_UNIT_X));
}

// The point in front of the opponent at the distance +1120.
float target_point(guest_addr o, float d)
{
    const float ox = guest_ldf32(o + FR_X);
    return guest_ld8(o + FR_FACING) == 0 ? ox - d : ox + d;
}

void enter_with_held(guest_addr f, uint32_t state, uint16_t held)
{
    guest_st16(f + FR_INPUT_REL, held);
    guest_call_cdecl(gfn::fighter_set_state_enter, {f, state});
    guest_st16(f + FR_INPUT_REL, 0);
}

uint32_t start_walk_to_opponent(guest_addr f, guest_addr cursor)
{
    GuestCpuState* c = guest_cpu();
    const uint32_t esi = c->esi;
    c->esi = f;
    const uint32_t r = guest_call_cdecl(gfn::ai_start_walk_to_opponent, {cursor});
    c->esi = esi;
    return r;
}

// Distance plus the opponent's width into +1120.
float distance_past_opponent(guest_addr f, guest_addr o)
{
    const float d = (float)((double)guest_ldf32(f + AI_OPERAND) + opponent_width(o));
    guest_stf32(f + MV_DISTANCE, d);
    return d;
}

uint32_t hold_forward(guest_addr f, guest_addr cursor)
{
    ai_fetch(f, cursor, 0);
    const guest_addr o = guest_ld32(f + FR_OPPONENT);
    ai_fetch(f, cursor, 3);
    distance_past_opponent(f, o);
    const uint32_t jump = ai_fetch(f, cursor, 1);
    uint16_t w = forward(f);
    if (jump != 0)
        w |= INPUT_UP;
    raise_phase(f);
    guest_st32(f + MV_START, guest_ld8(f + FR_STATE));
    guest_st32(f + MV_STATE, w);
    guest_st16(f + AI_INPUT, w);
    guest_st8(f + MV_FRAME_LIMIT, PASS_FRAMES);
    return guest_call_cdecl(gfn::ai_pass_opponent_wait_b, {f, cursor});
}

// The side of the target point: toward larger x when it is not below own x.
uint16_t toward(guest_addr f, guest_addr o, float d)
{
    const float t = target_point(o, d);
    const bool larger = !(t < guest_ldf32(f + FR_X));
    guest_st32(f + MV_HELD, larger ? 1 : 0);
    return larger ? INPUT_TOWARD_LARGER_X : INPUT_TOWARD_SMALLER_X;
}

} // namespace

AI_OP(ai_op_walk_forward)
{
    if (!ai_gate_state(f, CLASS_MOVE))
        return AI_DONE;
    ai_fetch(f, cursor, 0);
    guest_st32(f + MV_DISTANCE, ai_fetch(f, cursor, 3));
    raise_phase(f);
    guest_st32(f + MV_START, guest_ld32(f + FR_X));
    guest_stf32(f + FR_Y, guest_ldf32(f + FR_FLOOR));
    const uint16_t w = forward(f);
    guest_st32(f + MV_STATE, STATE_WALK);
    guest_st32(f + MV_HELD, w);
    guest_st8(f + FR_TRAVEL, 0);
    guest_st16(f + AI_INPUT, w);
    enter_with_held(f, STATE_WALK, HELD_FORWARD);
    return guest_call_cdecl(gfn::ai_move_distance_wait, {f, cursor});
}

AI_OP(ai_op_back_dash)
{
    if (!ai_gate_state(f, CLASS_MOVE))
        return AI_DONE;
    ai_fetch(f, cursor, 0);
    const uint32_t d = ai_fetch(f, cursor, 3);
    if (guest_call_cdecl(gfn::ai_find_threat, {f}) != 0)
        return AI_DONE;
    const int8_t edge = (int8_t)guest_ld8(f + FR_EDGE_CONTACT);
    if (edge != 0 && (edge & (1 << facing(f))))
        return AI_DONE;
    raise_phase(f);
    guest_st32(f + MV_DISTANCE, d);
    guest_st32(f + MV_START, guest_ld32(f + FR_X));
    guest_st32(f + MV_STATE, STATE_BACK_DASH);
    guest_st32(f + MV_HELD, 0);
    guest_call_cdecl(gfn::fighter_set_state_enter, {f, STATE_BACK_DASH});
    return guest_call_cdecl(gfn::ai_move_distance_wait_b, {f, cursor});
}

AI_OP(ai_op_walk_past_opponent)
{
    if (!ai_gate_state(f, CLASS_MOVE))
        return AI_DONE;
    ai_fetch(f, cursor, 0);
    ai_fetch(f, cursor, 3);
    const guest_addr o = guest_ld32(f + FR_OPPONENT);
    guest_st8(f + FR_TRAVEL, 0);
    guest_stf32(f + FR_Y, guest_ldf32(f + FR_FLOOR));
    const float d = distance_past_opponent(f, o);
    if (guest_ld8(AI_SEPARATED) != 0)
        return AI_DONE;
    const float t = target_point(o, d);
    const float x = guest_ldf32(f + FR_X);
    // Equal or unordered: not yet reached.
    const bool to_walk = facing(f) == 0 ? !(t > x) : !(x > t);
    if (!to_walk)
        return AI_DONE;
    raise_phase(f);
    const uint16_t w = forward(f);
    guest_st32(f + MV_STATE, STATE_WALK);
    guest_st32(f + MV_HELD, w);
    guest_st8(f + MV_FRAME_LIMIT, PASS_FRAMES);
    guest_st16(f + AI_INPUT, w);
    enter_with_held(f, STATE_WALK, HELD_FORWARD);
    return guest_call_cdecl(gfn::ai_pass_opponent_wait, {f, cursor});
}

AI_OP(ai_op_hold_forward_to_opponent)
{
    if (!ai_gate_state(f, CLASS_HOLD))
        return AI_DONE;
    return hold_forward(f, cursor);
}

GUEST_FUNCTION(ai_op_hold_forward_to_opponent_ungated) { guest_cpu()->eax = ai_second_entry(hold_forward); }

AI_OP(ai_op_hold_toward_opponent)
{
    if (!ai_gate_state(f, CLASS_HOLD))
        return AI_DONE;
    ai_fetch(f, cursor, 0);
    const guest_addr o = guest_ld32(f + FR_OPPONENT);
    ai_fetch(f, cursor, 3);
    const float d = distance_past_opponent(f, o);
    const uint32_t jump = ai_fetch(f, cursor, 1);
    uint16_t w = toward(f, o, d);
    if (jump != 0)
        w |= INPUT_UP;
    raise_phase(f);
    guest_st32(f + MV_START, guest_ld8(f + FR_STATE));
    guest_st32(f + MV_STATE, w);
    guest_st16(f + AI_INPUT, w);
    guest_st8(f + MV_FRAME_LIMIT, PASS_FRAMES);
    return guest_call_cdecl(gfn::ai_pass_opponent_wait_dir, {f, cursor});
}

AI_OP(ai_op_hold_toward_opponent_air)
{
    if (!ai_gate_state(f, CLASS_HOLD))
        return AI_DONE;
    ai_fetch(f, cursor, 0);
    const guest_addr o = guest_ld32(f + FR_OPPONENT);
    ai_fetch(f, cursor, 3);
    const float d = distance_past_opponent(f, o);
    guest_st32(f + MV_START, ai_fetch(f, cursor, 4));
    const uint16_t w = toward(f, o, d);
    raise_phase(f);
    guest_st8(f + MV_AIR_STATE, guest_ld8(f + FR_STATE));
    guest_st32(f + MV_STATE, w);
    guest_st16(f + AI_INPUT, w);
    guest_st8(f + MV_FRAME_LIMIT, PASS_FRAMES);
    return guest_call_cdecl(gfn::ai_pass_opponent_wait_air, {f, cursor});
}

AI_OP(ai_op_walk_to_opponent)
{
    if (!ai_gate_state(f, CLASS_MOVE))
        return AI_DONE;
    ai_fetch(f, cursor, 0);
    guest_st32(f + MV_DISTANCE, ai_fetch(f, cursor, 3));
    return start_walk_to_opponent(f, cursor);
}

AI_OP(ai_op_walk_to_opponent_random)
{
    if (!ai_gate_state(f, CLASS_MOVE))
        return AI_DONE;
    ai_fetch(f, cursor, 0);
    const uint32_t row = ai_fetch(f, cursor, 1);
    const uint32_t r = guest_call_cdecl(gfn::rng_next, {}) & 31;
    const int16_t v = (int16_t)guest_ld16(RANDOM_DISTANCES + 64 * row + 2 * r);
    guest_stf32(f + MV_DISTANCE, (float)((double)v * guest_ldf32(AI_UNIT_X)));
    return start_walk_to_opponent(f, cursor);
}

AI_OP(ai_walk_back_wait)
{
    if (guest_call_cdecl(gfn::ai_find_threat, {f}) != 0) {
        lower_phase(f);
        guest_st16(f + AI_INPUT, 0);
        return AI_GO_ON;
    }
    return guest_call_cdecl(gfn::ai_move_distance_wait_b, {f, cursor});
}

AI_OP(ai_op_set_counter_hits)
{
    ai_fetch(f, cursor, 0);
    const uint32_t n = ai_fetch(f, cursor, 1);
    guest_st32(f + MV_DISTANCE, n);
    guest_st8(f + MV_COUNTER_HITS, (uint8_t)(n + 1));
    return AI_GO_ON;
}

AI_OP(ai_op_set_release_hits)
{
    ai_fetch(f, cursor, 0);
    const uint32_t n = ai_fetch(f, cursor, 1);
    guest_st32(f + MV_DISTANCE, n);
    guest_st8(f + MV_RELEASE_HITS, (uint8_t)(n + 1));
    return AI_GO_ON;
}

AI_OP(ai_op_guard)
{
    if (!ai_gate_state(f, CLASS_GUARD))
        return AI_DONE;
    ai_fetch(f, cursor, 0);
    guest_st32(f + MV_DISTANCE, ai_fetch(f, cursor, 1));
    if (guest_ld8(f + FR_ARMOUR) != 0 || guest_ld8(f + FR_NO_GUARD) != 0)
        return AI_GO_ON;
    if ((guest_call_cdecl(gfn::fighter_guard_test, {f}) & 0xFF) == 0)
        return AI_GO_ON;
    const uint32_t threat = guest_call_cdecl(gfn::ai_threat_bits, {f}) & 0xFFFF;
    if (threat == 0)
        return AI_GO_ON;
    raise_phase(f);
    uint16_t dir = HELD_BACK;
    uint32_t state = FSTATE_AIR_GUARD;
    if (guest_ld8(f + FR_GROUND) != GROUND_AIRBORNE) {
        uint32_t z = STATE_STAND_UP;
        if (guest_ld8(f + AI_OPCODE) == OPCODE_GUARD_LOW || (threat & THREAT_LOW)) {
            dir = (uint16_t)(HELD_BACK | (uint32_t)INPUT_DOWN);
            z = STATE_CROUCH;
        }
        guest_call_cdecl(gfn::fighter_set_state_enter, {f, z});
        state = FSTATE_GUARD;
    }
    const uint16_t w = (uint16_t)(dir ^ (facing(f) * 0xC00u));
    guest_st32(f + MV_START, w);
    guest_st16(f + AI_INPUT, w);
    enter_with_held(f, state, dir);
    return AI_DONE;
}

AI_OP(ai_guard_wait)
{
    const uint8_t state = guest_ld8(f + FR_STATE);
    if (guest_ld8(f + FR_TEAM_POSITION) != 0 || (state != FSTATE_GUARD && state != FSTATE_AIR_GUARD)) {
        lower_phase(f);
        return AI_GO_ON;
    }
    if (guest_ld8(f + MV_COUNTER_HITS) == 1) {
        guest_st8(f + AI_COMMAND_REQUEST, 1);
        guest_st8(f + AI_COMMAND_ID, COMMAND_GUARD_COUNTER);
        guest_st8(f + MV_BUTTON_530, 0);
        guest_st8(f + MV_BUTTON_439, 0);
        guest_st16(f + MV_BUTTON_526, 0);
    } else if (guest_ld8(f + MV_RELEASE_HITS) == 1) {
        const uint8_t character = guest_ld8(f + FR_CHARACTER);
        const bool keeps = (guest_ld32(f + FR_CHAR_MASK_LO) & CHAIN_KEEP_MASK) &&
                           (character == CHARACTER_CHAIN_A || character == CHARACTER_CHAIN_B) &&
                           guest_ld8(f + MV_BYTE_697) != 0;
        if (!keeps) {
            guest_st8(f + FR_GUARD_ALLOWANCE, 0xFF);
            guest_st8(f + MV_RELEASE_HITS, 0);
            guest_fill(f + MV_CHAIN_BYTES, 0, 6);
            guest_st16(f + MV_CHAIN_WORD, 0);
        }
    }
    const uint32_t left = guest_ld32(f + MV_DISTANCE) - 1;
    guest_st32(f + MV_DISTANCE, left);
    if (left == 0)
        return AI_DONE;
    const uint32_t threat = guest_call_cdecl(gfn::ai_threat_bits, {f});
    if (threat != 0) {
        uint32_t w = guest_ld32(f + MV_START);
        const uint8_t ground = guest_ld8(f + FR_GROUND);
        if (ground == GROUND_AIRBORNE || (threat & THREAT_HIGH))
            w &= ~(uint32_t)INPUT_DOWN;
        if (ground == GROUND_CROUCHING || (threat & THREAT_LOW) || guest_ld8(f + AI_OPCODE) == OPCODE_GUARD_LOW)
            w |= INPUT_DOWN;
        guest_st32(f + MV_START, w);
    }
    guest_st16(f + AI_INPUT, (uint16_t)guest_ld32(f + MV_START));
    return AI_DONE;
}

GUEST_MODULE_LIST(title_fighters_ai_move_functions, "title/fighters/cpu/move", TITLE_AI_MOVE_FUNCTIONS);
GUEST_MODULE_LIST(title_fighters_ai_move_at_functions, "title/fighters/cpu/move_at", TITLE_AI_MOVE_AT_FUNCTIONS);
