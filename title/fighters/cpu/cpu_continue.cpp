// Computer control: the per-frame continuations of the movement ops. Each
// keeps the held input in the input word until its goal is reached or
// something interrupts the move (state change, time-out, separation, the
// screen edge ahead), then ends the action: phase down, input cleared,
// result 1.
#include "title/fighters/cpu/cpu_work.h"
#include "title/game/entries/fighter_library.h"

namespace {

enum : guest_addr {
    CT_DISTANCE = 1120, // f32
    CT_LAST = 1124,     // f32 last x, u32 state or input, or f32 height
    CT_STATE = 1128,    // u32 state or input
    CT_HELD = 1132,     // u32 input or the side of the target
    CT_FRAME_LIMIT = 1206,
    CT_AIR_STATE = 1207,
};

enum : uint32_t {
    STATE_WALK = 1,
    STATE_WALK_INPUT = 26,
    PASS_FRAMES = 180,
    OPCODE_NO_WALL_TEST = 19,
    OPCODE_ONE_WAY_WALK = 38,
    INPUT_TOWARD_LARGER_X = 0x400,
    INPUT_TOWARD_SMALLER_X = 0x800,
};

inline constexpr guest_addr AIR_UP_BELOW = 0x2CE710;   // f32: below it, press up
inline constexpr guest_addr AIR_DOWN_ABOVE = 0x2CE70C; // f32: above it, press down

uint8_t facing(guest_addr f) { return guest_ld8(f + FR_FACING); }
float bound() { return guest_ldf32(FLIB_ZERO); }

uint32_t end_action(guest_addr f)
{
    guest_st8(f + AI_PHASE, (uint8_t)(guest_ld8(f + AI_PHASE) - 1));
    guest_st16(f + AI_INPUT, 0);
    return AI_GO_ON;
}

bool walled(guest_addr f, uint32_t mask)
{
    const int8_t c = (int8_t)guest_ld8(f + FR_EDGE_CONTACT);
    return c != 0 && (c & mask);
}

bool separated() { return guest_ld8(AI_SEPARATED) != 0; }

bool frame_limit_out(guest_addr f)
{
    const uint8_t n = (uint8_t)(guest_ld8(f + CT_FRAME_LIMIT) - 1);
    guest_st8(f + CT_FRAME_LIMIT, n);
    return n == 0;
}

// Moved x uses up the distance; true while some is left.
bool distance_left(guest_addr f)
{
    const float x = guest_ldf32(f + FR_X);
    float d = x - guest_ldf32(f + CT_LAST);
    if (d < bound())
        d = -d;
    const float left = guest_ldf32(f + CT_DISTANCE) - d;
    guest_stf32(f + CT_DISTANCE, left);
    return left > bound();
}

// How far the fighter still is from the point beside the opponent, by the
// sign the caller chooses.
float to_target(guest_addr f, bool toward_larger)
{
    const guest_addr o = guest_ld32(f + FR_OPPONENT);
    float d = guest_ldf32(f + CT_DISTANCE);
    if (guest_ld8(o + FR_FACING) == 0)
        d = -d;
    const float t = guest_ldf32(o + FR_X) + d;
    const float x = guest_ldf32(f + FR_X);
    return toward_larger ? t - x : x - t;
}

uint32_t wall_mask_by(guest_addr f, bool flipped)
{
    const uint32_t m = 2u >> facing(f);
    return flipped ? m ^ 3u : m;
}

// The shared front of the pass-the-opponent waits.
bool pass_interrupted(guest_addr f, uint32_t state, uint32_t wall_mask)
{
    return guest_ld8(f + FR_STATE) != state || frame_limit_out(f) || separated() || walled(f, wall_mask);
}

} // namespace

AI_OP(ai_move_distance_wait)
{
    if (guest_ld8(f + FR_STATE) != guest_ld32(f + CT_STATE) || separated() || walled(f, 2u >> facing(f)) ||
        !distance_left(f))
        return end_action(f);
    guest_st32(f + CT_LAST, guest_ld32(f + FR_X));
    const uint16_t w = (uint16_t)guest_ld32(f + CT_HELD);
    guest_st16(f + AI_INPUT, w);
    if (guest_ld32(f + CT_STATE) == STATE_WALK_INPUT)
        guest_st16(f + FR_ATTACK_DIRS, w);
    guest_st8(f + FR_TRAVEL, 0);
    return AI_DONE;
}

AI_OP(ai_move_distance_wait_b)
{
    const bool wall_test = guest_ld8(f + AI_OPCODE) != OPCODE_NO_WALL_TEST;
    if (guest_ld8(f + FR_STATE) != guest_ld32(f + CT_STATE) || (wall_test && walled(f, 1u << facing(f))) ||
        !distance_left(f))
        return end_action(f);
    guest_st32(f + CT_LAST, guest_ld32(f + FR_X));
    guest_st16(f + AI_INPUT, (uint16_t)guest_ld32(f + CT_HELD));
    guest_st8(f + FR_TRAVEL, 1);
    return AI_DONE;
}

AI_OP(ai_pass_opponent_wait)
{
    if (pass_interrupted(f, guest_ld32(f + CT_STATE), 2u >> facing(f)) || !(to_target(f, facing(f) != 0) > bound()))
        return end_action(f);
    guest_st16(f + AI_INPUT, (uint16_t)guest_ld32(f + CT_HELD));
    guest_st8(f + FR_TRAVEL, 0);
    return AI_DONE;
}

AI_OP(ai_pass_opponent_wait_b)
{
    if (pass_interrupted(f, guest_ld32(f + CT_LAST), 2u >> facing(f)) || !(to_target(f, facing(f) != 0) > bound()))
        return end_action(f);
    guest_st16(f + AI_INPUT, (uint16_t)guest_ld32(f + CT_STATE));
    return AI_DONE;
}

AI_OP(ai_pass_opponent_wait_dir)
{
    const bool flipped = (guest_ld32(f + CT_STATE) & INPUT_TOWARD_LARGER_X) != 0;
    if (pass_interrupted(f, guest_ld32(f + CT_LAST), wall_mask_by(f, flipped)) ||
        !(to_target(f, guest_ld32(f + CT_HELD) != 0) > bound()))
        return end_action(f);
    guest_st16(f + AI_INPUT, (uint16_t)guest_ld32(f + CT_STATE));
    return AI_DONE;
}

AI_OP(ai_pass_opponent_wait_air)
{
    const bool flipped = (guest_ld32(f + CT_STATE) & INPUT_TOWARD_LARGER_X) != 0;
    // Ends only below the bound: equal or unordered goes on.
    if (pass_interrupted(f, guest_ld8(f + CT_AIR_STATE), wall_mask_by(f, flipped)) ||
        to_target(f, guest_ld32(f + CT_HELD) != 0) < bound())
        return end_action(f);
    const guest_addr o = guest_ld32(f + FR_OPPONENT);
    const float h = guest_ldf32(o + FR_Y) - guest_ldf32(f + CT_LAST) - guest_ldf32(f + FR_Y);
    uint32_t w = guest_ld32(f + CT_STATE);
    uint32_t vertical = 0;
    if (h < guest_ldf32(AIR_UP_BELOW))
        vertical = INPUT_UP;
    if (h > guest_ldf32(AIR_DOWN_ABOVE))
        vertical = INPUT_DOWN;
    w |= vertical;
    guest_st16(f + AI_INPUT, (uint16_t)w);
    return AI_DONE;
}

AI_OP(ai_pass_opponent_wait_walk)
{
    const bool flipped = guest_ld8(f + FR_TRAVEL) != 0;
    if (pass_interrupted(f, guest_ld32(f + CT_STATE), wall_mask_by(f, flipped)) ||
        !(to_target(f, guest_ld32(f + CT_HELD) != 0) > bound()))
        return end_action(f);
    const uint32_t input = guest_ld32(f + CT_LAST);
    guest_st16(f + AI_INPUT, (uint16_t)input);
    guest_st8(f + FR_TRAVEL, (uint8_t)(((input >> 10) ^ facing(f)) & 1));
    return AI_DONE;
}

GUEST_FUNCTION(ai_start_walk_to_opponent)
{
    const guest_addr cursor = guest_arg32(0);
    const guest_addr f = guest_cpu()->esi;
    const guest_addr o = guest_ld32(f + FR_OPPONENT);
    const float width = (float)((double)guest_ld8(o + AI_GAP_REACH_BYTE) * guest_ldf32(AI_UNIT_X));
    const float d = (float)((double)guest_ldf32(f + CT_DISTANCE) + width);
    guest_stf32(f + CT_DISTANCE, d);
    const float t = guest_ldf32(o + FR_X) + (guest_ld8(o + FR_FACING) == 0 ? -d : d);
    const bool one_way = guest_ld8(f + AI_OPCODE) == OPCODE_ONE_WAY_WALK;
    const uint8_t face = facing(f);
    uint16_t input;
    if (t < guest_ldf32(f + FR_X)) {
        if (one_way && face != 0) {
            guest_cpu()->eax = 0;
            return;
        }
        input = INPUT_TOWARD_SMALLER_X;
        guest_st32(f + CT_HELD, 0);
        guest_st8(f + FR_TRAVEL, face);
    } else {
        if (one_way && face == 0) {
            guest_cpu()->eax = 0;
            return;
        }
        input = INPUT_TOWARD_LARGER_X;
        guest_st32(f + CT_HELD, 1);
        guest_st8(f + FR_TRAVEL, (uint8_t)(1 ^ face));
    }
    guest_st32(f + CT_LAST, input);
    guest_st8(f + AI_PHASE, (uint8_t)(guest_ld8(f + AI_PHASE) + 1));
    guest_stf32(f + FR_Y, guest_ldf32(f + FR_FLOOR));
    guest_st32(f + CT_STATE, STATE_WALK);
    guest_st16(f + AI_INPUT, input);
    guest_st8(f + CT_FRAME_LIMIT, PASS_FRAMES);
    guest_st16(f + FR_INPUT_REL, input);
    guest_call_cdecl(gfn::fighter_set_state_enter, {f, STATE_WALK});
    guest_st16(f + FR_INPUT_REL, 0);
    guest_cpu()->eax = guest_call_cdecl(gfn::ai_pass_opponent_wait_walk, {f, cursor});
}

GUEST_MODULE_LIST(title_fighters_ai_continue_functions, "title/fighters/cpu/continue", TITLE_AI_CONTINUE_FUNCTIONS);
