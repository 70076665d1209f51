// Computer control: the condition ops. Each tests one fact about the
// fighter, its opponent, its team or the match, and ends in the condition
// result: go on, test again next frame, or skip the block. A gated op whose
// gate says no fetches nothing, so it runs again next frame.
#include <utility>

#include "title/core/entries/platform.h"
#include "title/game/entries/fighter_library.h"
#include "title/fighters/cpu/cpu_work.h"
#include "title/fighters/lib/hit_fields.h"

namespace {

enum : guest_addr {
    CV_WORD_208 = 208,  // u32
    CV_BYTE_696 = 696,  // u8
    CV_BYTE_705 = 705,  // s8
    CV_FLAG_710 = 710,  // u8
    CV_BYTE_718 = 718,  // u8
    CV_WORD_724 = 724,  // u32
    AI_OPERANDS = 1120, // u32 x 4: window or area operands
};

enum : uint32_t {
    CLASS_GUARD_THROW = 2,
    CLASS_COMMAND = 3,
    CLASS_ATTACK = 4,
    HEALTH_FULL = 144,
    HEALTH_SCALE = 200,
    CHARACTER_VALUE_FIRST = 34,
    CHARACTER_VALUE_LAST = 49,
    CHARACTER_VALUE_CASES = 5,
    MATCH_VALUE_TOP = 99,
    PROBE_BUTTONS = 0x800,
};

inline constexpr guest_addr CHARACTER_VALUE_CASES_TABLE = 0x43DC8; // u8 per id 34-49
inline constexpr guest_addr MATCH_VALUE = 0x5F8F46;                // s8

guest_addr opponent(guest_addr f) { return guest_ld32(f + FR_OPPONENT); }

int32_t scaled_health(int32_t w) { return w * (int32_t)HEALTH_FULL / (int32_t)HEALTH_SCALE; }

int32_t team_health(uint32_t side)
{
    int32_t sum = 0;
    for (uint32_t m = 0; m < 3; m++)
        sum += (int16_t)guest_ld16(fighter_record_at((side & 1) + 2 * m) + FR_HEALTH);
    return sum;
}

// The character's own value that the character test compares, by the
// title's case table: a word, a byte, another word, a signed byte, or 0.
uint32_t character_value(guest_addr f)
{
    const uint8_t id = guest_ld8(f + FR_CHARACTER);
    if (id < CHARACTER_VALUE_FIRST || id > CHARACTER_VALUE_LAST)
        return 0;
    switch (guest_ld8(CHARACTER_VALUE_CASES_TABLE + (id - CHARACTER_VALUE_FIRST))) {
    case 0:
        return guest_ld32(f + CV_WORD_724);
    case 1:
        return guest_ld8(f + CV_BYTE_718);
    case 2:
        return guest_ld32(f + CV_WORD_208);
    case 3:
        return (uint32_t)(int32_t)(int8_t)guest_ld8(f + CV_BYTE_705);
    default:
        return 0;
    }
}

uint32_t byte_test(guest_addr f, guest_addr cursor, uint32_t value_of_b_compare)
{
    return ai_condition(f, cursor, ai_fetch(f, cursor, 1) == value_of_b_compare);
}

// The four area operands into +1120..+1132.
void fetch_area(guest_addr f, guest_addr cursor, uint32_t kind_x, uint32_t kind_y)
{
    for (uint32_t i = 0; i < 4; i++)
        guest_st32(f + AI_OPERANDS + 4 * i, ai_fetch(f, cursor, (i & 1) ? kind_y : kind_x));
}

uint32_t threat_hittable(guest_addr f, guest_addr cursor)
{
    ai_fetch(f, cursor, 0);
    const guest_addr a = guest_call_cdecl(gfn::ai_find_threat, {f});
    if (a == 0)
        return ai_condition(f, cursor, false);
    const uint32_t number = guest_ld8(a + FR_ATTACK_NUMBER) & 0x7F;
    return ai_condition(f, cursor, guest_call_cdecl(gfn::ai_attack_entry_reaches, {f, a, number}) != 0);
}

uint32_t area_op(guest_addr f, guest_addr cursor, GuestEntry test)
{
    ai_fetch(f, cursor, 0);
    fetch_area(f, cursor, 2, 2);
    return ai_condition(f, cursor, guest_call_cdecl(test, {f, f + AI_OPERANDS}) != 0);
}

uint32_t throw_possible(guest_addr f, guest_addr cursor)
{
    ai_fetch(f, cursor, 0);
    guest_st8(f + FR_BUTTON_ROW, 0);
    guest_st8(f + HF_BUTTON_PAIR, 1);
    guest_st16(f + FR_ATTACK_DIRS, PROBE_BUTTONS);
    uint32_t r = guest_call_cdecl(gfn::fighter_call_slot9, {f});
    if (r == 0) {
        guest_st8(f + FR_BUTTON_ROW, 1);
        r = guest_call_cdecl(gfn::fighter_call_slot9, {f});
    }
    guest_st8(f + FR_BUTTON_ROW, 0);
    guest_st8(f + HF_BUTTON_PAIR, 0);
    guest_st16(f + FR_ATTACK_DIRS, 0);
    return ai_condition(f, cursor, r != 0);
}

// Inside [centre - half, centre + half] (bounds in either order), unless the
// half-size is the reference value (no limit on that axis).
bool in_window(float half, float centre, float v, float z)
{
    if (half == z)
        return true;
    float lo = centre - half, hi = centre + half;
    if (lo > hi)
        std::swap(lo, hi);
    return lo <= v && v <= hi;
}

uint32_t gap_in_window(guest_addr f, guest_addr cursor)
{
    ai_fetch(f, cursor, 0);
    fetch_area(f, cursor, 3, 4);
    const float z = guest_ldf32(FLIB_ZERO);
    const bool inside =
        in_window(guest_ldf32(f + AI_OPERANDS), guest_ldf32(f + AI_OPERANDS + 8), guest_ldf32(f + AI_GAP), z) &&
        in_window(guest_ldf32(f + AI_OPERANDS + 4), guest_ldf32(f + AI_OPERANDS + 12), guest_ldf32(f + AI_HEIGHT), z);
    return ai_condition(f, cursor, inside);
}

uint32_t height_motion(guest_addr f, guest_addr cursor)
{
    ai_fetch(f, cursor, 0);
    const uint32_t m = ai_fetch(f, cursor, 1);
    ai_fetch(f, cursor, 4);
    const float h_limit = guest_ldf32(f + AI_OPERAND);
    const float z = guest_ldf32(FLIB_ZERO);
    const float h = guest_ldf32(f + FR_Y) - guest_ldf32(f + FR_FLOOR);
    const float v = guest_ldf32(f + FR_VEL_Y);
    const bool holds = (m & 0x80) ? (h < h_limit && v <= z) : (h >= h_limit && v >= z);
    return ai_condition(f, cursor, holds);
}

} // namespace

uint32_t ai_fetch(guest_addr f, guest_addr cursor, uint32_t kind)
{
    guest_call_cdecl(gfn::ai_fetch_operand, {f, cursor, kind});
    return guest_ld32(f + AI_OPERAND);
}

uint32_t ai_condition(guest_addr f, guest_addr cursor, bool condition)
{
    GuestCpuState* c = guest_cpu();
    c->eax = f;
    c->ecx = condition ? 1 : 0;
    c->edx = cursor;
    return guest_call_cdecl(gfn::ai_condition_result, {});
}

bool ai_gate_action(guest_addr f, uint32_t action_class)
{
    return guest_call_cdecl(gfn::ai_action_gate, {f, action_class}) != 0;
}

bool ai_gate_state(guest_addr f, uint32_t action_class)
{
    return guest_call_cdecl(gfn::ai_state_permits_46540, {f, action_class}) != 0;
}

AI_OP(ai_op_if_opponent_ground)
{
    ai_fetch(f, cursor, 0);
    return byte_test(f, cursor, guest_ld8(opponent(f) + FR_GROUND));
}

AI_OP(ai_op_if_character_value)
{
    ai_fetch(f, cursor, 0);
    return byte_test(f, cursor, character_value(f));
}

AI_OP(ai_op_if_own_byte)
{
    ai_fetch(f, cursor, 0);
    return byte_test(f, cursor, guest_ld8(f + CV_BYTE_696));
}

AI_OP(ai_op_if_own_health)
{
    ai_fetch(f, cursor, 0);
    const int16_t t = (int16_t)scaled_health((int32_t)ai_fetch(f, cursor, 2));
    return ai_condition(f, cursor, (int16_t)guest_ld16(f + FR_HEALTH) <= t);
}

AI_OP(ai_op_if_opponent_health)
{
    ai_fetch(f, cursor, 0);
    const int16_t t = (int16_t)scaled_health((int32_t)ai_fetch(f, cursor, 2));
    return ai_condition(f, cursor, (int16_t)guest_ld16(opponent(f) + FR_HEALTH) <= t);
}

AI_OP(ai_op_if_team_health)
{
    ai_fetch(f, cursor, 0);
    const int32_t w = (int32_t)ai_fetch(f, cursor, 2);
    return ai_condition(f, cursor, scaled_health(team_health(guest_ld8(f + FR_SIDE))) <= scaled_health(w));
}

AI_OP(ai_op_if_opponent_team_health)
{
    ai_fetch(f, cursor, 0);
    const int32_t w = (int32_t)ai_fetch(f, cursor, 2);
    return ai_condition(f, cursor, scaled_health(team_health(guest_ld8(f + FR_SIDE) ^ 1u)) <= scaled_health(w));
}

AI_OP(ai_op_if_opponent_walk_dir)
{
    ai_fetch(f, cursor, 0);
    return byte_test(f, cursor, guest_ld8(opponent(f) + FR_TRAVEL));
}

AI_OP(ai_op_if_attack_reaches)
{
    if (!ai_gate_action(f, CLASS_ATTACK))
        return 0;
    ai_fetch(f, cursor, 0);
    const uint32_t b = ai_fetch(f, cursor, 1);
    guest_st32(f + AI_OPERANDS, b);
    return ai_condition(f, cursor, guest_call_cdecl(gfn::ai_attack_entry_reaches, {f, opponent(f), b}) != 0);
}

AI_OP(ai_op_if_threat_hittable)
{
    if (!ai_gate_action(f, CLASS_ATTACK))
        return 0;
    return threat_hittable(f, cursor);
}

AI_OP(ai_op_if_area_hits_opponent)
{
    if (!ai_gate_action(f, CLASS_ATTACK))
        return 0;
    return area_op(f, cursor, gfn::ai_area_hits_opponent);
}

AI_OP(ai_op_if_area_hits_attack_object)
{
    if (!ai_gate_state(f, CLASS_ATTACK))
        return 0;
    return area_op(f, cursor, gfn::ai_area_hits_attack_object);
}

AI_OP(ai_op_if_throw_possible)
{
    if (!ai_gate_state(f, CLASS_GUARD_THROW))
        return 0;
    return throw_possible(f, cursor);
}

AI_OP(ai_op_if_own_flag_clear)
{
    if (!ai_gate_action(f, CLASS_ATTACK))
        return 0;
    ai_fetch(f, cursor, 0);
    return ai_condition(f, cursor, guest_ld8(f + CV_FLAG_710) == 0);
}

AI_OP(ai_op_if_level)
{
    ai_fetch(f, cursor, 0);
    const uint32_t b = ai_fetch(f, cursor, 1);
    guest_st32(f + AI_OPERANDS, b);
    return ai_condition(f, cursor, (int32_t)b <= (int16_t)guest_ld16(AI_COMPUTER_LEVEL));
}

AI_OP(ai_op_chance)
{
    ai_fetch(f, cursor, 0);
    const uint32_t b = ai_fetch(f, cursor, 1);
    return ai_condition(f, cursor, b >= (guest_call_cdecl(gfn::rng_next, {}) & 31));
}

AI_OP(ai_op_if_power_level)
{
    if (!ai_gate_action(f, CLASS_COMMAND))
        return 0;
    ai_fetch(f, cursor, 0);
    const uint32_t b = ai_fetch(f, cursor, 1);
    const int8_t level = (int8_t)guest_ld8(guest_ld32(f + HF_METER_LEVEL_PTR));
    return ai_condition(f, cursor, (int32_t)b <= level);
}

AI_OP(ai_op_if_counter_above)
{
    ai_fetch(f, cursor, 0);
    const uint32_t b = ai_fetch(f, cursor, 1);
    return ai_condition(f, cursor, (int32_t)b < (int8_t)guest_ld8(f + AI_COUNTER));
}

AI_OP(ai_op_if_match_value)
{
    ai_fetch(f, cursor, 0);
    const uint32_t b = ai_fetch(f, cursor, 1);
    return ai_condition(f, cursor, (int32_t)b <= (int32_t)MATCH_VALUE_TOP - (int8_t)guest_ld8(MATCH_VALUE));
}

AI_OP(ai_op_if_gap_in_window)
{
    if (!ai_gate_action(f, CLASS_ATTACK))
        return 0;
    return gap_in_window(f, cursor);
}

AI_OP(ai_op_if_height_motion)
{
    if (!ai_gate_state(f, CLASS_ATTACK))
        return 0;
    return height_motion(f, cursor);
}

GUEST_FUNCTION(ai_op_if_threat_hittable_ungated) { guest_cpu()->eax = ai_second_entry(threat_hittable); }

GUEST_FUNCTION(ai_op_if_area_hits_opponent_ungated)
{
    guest_cpu()->eax =
        ai_second_entry([](guest_addr f, guest_addr cursor) { return area_op(f, cursor, gfn::ai_area_hits_opponent); });
}

GUEST_FUNCTION(ai_op_if_area_hits_attack_object_ungated)
{
    guest_cpu()->eax = ai_second_entry(
        [](guest_addr f, guest_addr cursor) { return area_op(f, cursor, gfn::ai_area_hits_attack_object); });
}

GUEST_FUNCTION(ai_op_if_throw_possible_ungated) { guest_cpu()->eax = ai_second_entry(throw_possible); }

GUEST_FUNCTION(ai_op_if_gap_in_window_ungated) { guest_cpu()->eax = ai_second_entry(gap_in_window); }

GUEST_FUNCTION(ai_op_if_height_motion_ungated) { guest_cpu()->eax = ai_second_entry(height_motion); }

GUEST_MODULE_LIST(title_fighters_ai_condition_functions, "title/fighters/cpu/conditions", TITLE_AI_CONDITION_FUNCTIONS);
GUEST_MODULE_LIST(title_fighters_ai_condition_at_functions, "title/fighters/cpu/conditions_at",
                  TITLE_AI_CONDITION_AT_FUNCTIONS);
