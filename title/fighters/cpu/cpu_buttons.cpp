// Computer control: what the fighter's pad would say. Command requests with
// their button choices and a timed follow-up; button and direction presses
// into the input word, with the latch that turns a held button into a fresh
// press; and the fixed holds a move's routine table names.
#include "title/fighters/cpu/cpu_work.h"
#include "title/fighters/lib/hit_fields.h"

namespace {

enum : guest_addr {
    BT_FOLLOW_BYTE = 1120, // u32
    BT_START_INPUT = 1124, // u32
    BT_CALLBACK = 1196,    // u32
    BT_DELAY = 1110,       // u16
    BT_FOLLOW_AT = 1112,   // u16
    BT_BUTTON_439 = 1214,  // u8
    BT_BUTTON_530 = 1215,  // u8
    BT_BUTTON_526 = 1216,  // u16
    BT_LATCH = 1218,       // u16
};

enum : uint32_t {
    CLASS_PRESS = 2,
    CLASS_COMMAND = 3,
    STATE_SPECIAL = 21,
    STATE_SUPER = 29,
    FOLLOW_BLOCK_BYTES = 5,
    DELAY_BYTES = 2,
    HEALTH_ABOVE_FULL = 145,
    COMMAND_PARTNER = 124,
    OPCODE_GROUP_0 = 74,
    DIR_BITS = 0x3C,
    DIR_HORIZONTAL = 0x0C,
    HOLD_SUB_PHASE = 5,
    GS_HOLD_BYTE = 28, // bit 0: the holds apply
    BUTTON_0_FIRST = 0x200,
    BUTTON_0_SECOND = 0x100,
    BUTTON_1_FIRST = 0x40,
    BUTTON_1_SECOND = 0x20,
    PRESS_BITS = 0x240,
    GROUP_0_MASK = 0x380,
    GROUP_1_MASK = 0x70,
    CHOICE_PRESSED = 0x80,
    HOLD_BACK_BUTTON = 0x500,
    HOLD_DOWN_BUTTON = 0x1100,
    HOLD_UP_BUTTON = 0x2100,
    HOLD_UP_BACK_BUTTON = 0x2500,
};

uint16_t facing_xor(guest_addr f) { return (uint16_t)(guest_ld8(f + FR_FACING) * 0xC00u); }

void request(guest_addr f, uint8_t id)
{
    guest_st8(f + AI_COMMAND_REQUEST, 1);
    guest_st8(f + AI_COMMAND_ID, id);
    guest_st8(f + BT_BUTTON_530, 0);
    guest_st8(f + BT_BUTTON_439, 0);
    guest_st16(f + BT_BUTTON_526, 0);
}

uint32_t fixed_request(guest_addr f, guest_addr cursor, uint8_t id)
{
    if (!ai_gate_action(f, CLASS_COMMAND))
        return AI_DONE;
    ai_fetch(f, cursor, 0);
    request(f, id);
    return AI_DONE;
}

bool both_gates(guest_addr f, guest_addr cursor)
{
    return ai_gate_action(f, CLASS_PRESS) && guest_call_cdecl(gfn::ai_wait_gate, {f, cursor}) != 0;
}

uint32_t tap(guest_addr f, guest_addr cursor, bool group1)
{
    if (!both_gates(f, cursor))
        return AI_DONE;
    ai_fetch(f, cursor, 0);
    const uint32_t s = ai_fetch(f, cursor, 1);
    const uint16_t b = group1 ? (s ? BUTTON_1_SECOND : BUTTON_1_FIRST) : (s ? BUTTON_0_SECOND : BUTTON_0_FIRST);
    const uint16_t latch = guest_ld16(f + BT_LATCH);
    if (latch & b)
        guest_st16(f + BT_LATCH, group1 ? b : (uint16_t)(latch & ~b));
    else
        guest_st16(f + AI_INPUT, b);
    return AI_DONE;
}

// Direction byte d and a button into the input word, turned to the facing.
void press(guest_addr f, uint32_t d, uint16_t button)
{
    const uint16_t w = (uint16_t)(((d & DIR_BITS) << 8) | button);
    guest_st16(f + AI_INPUT, ai_mirror_input(w, guest_ld8(f + FR_FACING)));
}

uint32_t press_dir(guest_addr f, guest_addr cursor, uint16_t button)
{
    if (!both_gates(f, cursor))
        return AI_DONE;
    ai_fetch(f, cursor, 0);
    ai_fetch(f, cursor, 1);
    press(f, ai_fetch(f, cursor, 1), button);
    return AI_DONE;
}

uint32_t press_dir_button(guest_addr f, guest_addr cursor, bool group1)
{
    if (!both_gates(f, cursor))
        return AI_DONE;
    ai_fetch(f, cursor, 0);
    const uint32_t s = ai_fetch(f, cursor, 1);
    const uint32_t d = ai_fetch(f, cursor, 1);
    press(f, d, group1 ? (s ? BUTTON_1_SECOND : BUTTON_1_FIRST) : (s ? BUTTON_0_SECOND : BUTTON_0_FIRST));
    return AI_DONE;
}

uint32_t hold(guest_addr f, uint16_t word, bool mirrored)
{
    const guest_addr gs = guest_ld32(GAME_STATE_PTR);
    if (guest_ld8(f + FR_STEP) == HOLD_SUB_PHASE && (guest_ld8(gs + GS_HOLD_BYTE) & 1))
        guest_st16(f + AI_INPUT, mirrored ? (uint16_t)(facing_xor(f) ^ word) : word);
    return 0;
}

} // namespace

AI_OP(ai_command_hold_wait)
{
    const uint8_t state = guest_ld8(f + FR_STATE);
    if (guest_ld8(f + FR_MOVE_PHASE) != 0 || (state != STATE_SPECIAL && state != STATE_SUPER)) {
        guest_st8(f + AI_PHASE, (uint8_t)(guest_ld8(f + AI_PHASE) - 1));
        guest_st16(f + BT_DELAY, 0);
        return AI_GO_ON;
    }
    const uint16_t delay = guest_ld16(f + BT_DELAY);
    if (delay != 0) {
        guest_st16(f + BT_DELAY, (uint16_t)(delay - 1));
        if (delay == 1) {
            const guest_addr p = guest_ld32(cursor + CURSOR_SCRIPT) + guest_ld16(f + BT_FOLLOW_AT);
            guest_st8(f + AI_COMMAND_REQUEST, 1);
            guest_st8(f + AI_COMMAND_ID, guest_ld8(p));
            guest_st32(f + BT_FOLLOW_BYTE, guest_ld8(p + 1));
            guest_st8(f + BT_BUTTON_530, guest_ld8(p + 2));
            guest_st8(f + BT_BUTTON_439, guest_ld8(p + 3));
            const uint8_t d = guest_ld8(p + 4);
            if (d & DIR_HORIZONTAL)
                guest_st16(f + BT_BUTTON_526, (uint16_t)((d << 8) ^ facing_xor(f)));
        }
    }
    guest_st16(f + AI_INPUT, (uint16_t)guest_ld32(f + BT_START_INPUT));
    return guest_call_indirect(guest_ld32(f + BT_CALLBACK), GUEST_CONV_CDECL, {f});
}

AI_OP(ai_op_set_follow_up)
{
    ai_fetch(f, cursor, 0);
    const uint16_t at = guest_ld16(cursor + CURSOR_OFFSET);
    guest_st16(f + BT_FOLLOW_AT, at);
    guest_st16(cursor + CURSOR_OFFSET, (uint16_t)(at + FOLLOW_BLOCK_BYTES));
    const uint32_t n = ai_fetch(f, cursor, 1);
    const int8_t power = (int8_t)guest_ld8(guest_ld32(f + HF_METER_LEVEL_PTR));
    if (power < (int32_t)n) {
        guest_st16(cursor + CURSOR_OFFSET, (uint16_t)(guest_ld16(cursor + CURSOR_OFFSET) + DELAY_BYTES));
        guest_st16(f + BT_DELAY, 0);
    } else {
        guest_st16(f + BT_DELAY, (uint16_t)ai_fetch(f, cursor, 2));
    }
    return AI_GO_ON;
}

AI_OP(ai_op_request_command_122) { return fixed_request(f, cursor, 122); }
AI_OP(ai_op_request_command_123) { return fixed_request(f, cursor, 123); }
AI_OP(ai_op_request_command_126) { return fixed_request(f, cursor, 126); }

AI_OP(ai_op_request_partner_command)
{
    if (!ai_gate_action(f, CLASS_COMMAND))
        return AI_DONE;
    ai_fetch(f, cursor, 0);
    const uint8_t opponent_character = guest_ld8(guest_ld32(f + FR_OPPONENT) + FR_CHARACTER);
    const uint32_t other = 1u - (guest_ld8(f + FR_SIDE) & 1u);
    uint8_t count = 0;
    int32_t low = HEALTH_ABOVE_FULL;
    for (uint32_t m = 0; m < 3; m++) {
        const guest_addr r = fighter_record_at(other + 2 * m);
        const int16_t h = (int16_t)guest_ld16(r + FR_HEALTH);
        if (guest_ld8(r + FR_CHARACTER) != opponent_character && h != 0 && h <= low) {
            count++;
            low = h;
        }
    }
    request(f, COMMAND_PARTNER);
    guest_st8(f + BT_BUTTON_439, count);
    return AI_DONE;
}

AI_OP(ai_op_tap_button_g0) { return tap(f, cursor, false); }
AI_OP(ai_op_tap_button_g1) { return tap(f, cursor, true); }
AI_OP(ai_op_press_dir_g0b) { return press_dir(f, cursor, BUTTON_0_SECOND); }
AI_OP(ai_op_press_dir_g1b) { return press_dir(f, cursor, BUTTON_1_SECOND); }
AI_OP(ai_op_press_dir_button_g0) { return press_dir_button(f, cursor, false); }
AI_OP(ai_op_press_dir_button_g1) { return press_dir_button(f, cursor, true); }

AI_OP(ai_op_press_attack)
{
    ai_fetch(f, cursor, 0);
    const uint32_t n = ai_fetch(f, cursor, 1);
    uint32_t bit = PRESS_BITS >> (n & 31);
    guest_st16(f + FR_ATTACK_DIRS, 0);
    guest_st16(f + BT_BUTTON_526, 0);
    if (guest_ld8(f + AI_OPCODE) == OPCODE_GROUP_0) {
        bit &= GROUP_0_MASK;
        guest_st8(f + BT_BUTTON_530, 0);
    } else {
        bit &= GROUP_1_MASK;
        guest_st8(f + BT_BUTTON_530, 1);
    }
    const uint16_t latch = guest_ld16(f + BT_LATCH);
    if (latch & bit)
        return AI_DONE;
    guest_st16(f + BT_LATCH, (uint16_t)(latch | bit));
    if (ai_gate_state(f, CLASS_PRESS)) {
        guest_st16(f + AI_INPUT, (uint16_t)(guest_ld16(f + AI_INPUT) | bit));
        guest_st8(f + BT_BUTTON_530, (uint8_t)(guest_ld8(f + BT_BUTTON_530) | CHOICE_PRESSED));
        guest_st8(f + BT_BUTTON_439, (uint8_t)n);
    }
    return AI_DONE;
}

GUEST_FUNCTION(ai_hold_back_button)
{
    const guest_addr f = guest_arg32(0);
    guest_cpu()->eax = hold(f, HOLD_BACK_BUTTON, true);
}

GUEST_FUNCTION(ai_hold_back_button_untested)
{
    GuestCpuState* c = guest_cpu();
    guest_st16(c->ecx + AI_INPUT, (uint16_t)((c->edx << 10) ^ HOLD_BACK_BUTTON));
    c->eax = 0;
}

GUEST_FUNCTION(ai_hold_down_button)
{
    const guest_addr f = guest_arg32(0);
    guest_cpu()->eax = hold(f, HOLD_DOWN_BUTTON, false);
}

GUEST_FUNCTION(ai_hold_up_button)
{
    const guest_addr f = guest_arg32(0);
    guest_cpu()->eax = hold(f, HOLD_UP_BUTTON, false);
}

GUEST_FUNCTION(ai_hold_up_back_button)
{
    const guest_addr f = guest_arg32(0);
    guest_cpu()->eax = hold(f, HOLD_UP_BACK_BUTTON, true);
}

GUEST_MODULE_LIST(title_fighters_ai_button_functions, "title/fighters/cpu/buttons", TITLE_AI_BUTTON_FUNCTIONS);
GUEST_MODULE_LIST(title_fighters_ai_button_at_functions, "title/fighters/cpu/buttons_at", TITLE_AI_BUTTON_AT_FUNCTIONS);
