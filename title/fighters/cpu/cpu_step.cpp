// Computer control: the machine that runs the behaviour scripts. The step
// loop calls the behaviour routine (or the sub-script) until a step says it
// is done for the frame; a cursor step serves a pending jump or resume
// request or runs the op at the cursor; every op reads its operands with
// ai_fetch_operand; the gates say whether the fighter may act now.
#include "title/fighters/cpu/cpu_work.h"

namespace {

enum : uint8_t {
    WAIT_ARMED = 0x80,
    WAIT_NO_FOLLOW = 0x10,
    WAIT_CONTACT = 0x02,
    WAIT_KEEP_AFTER_CONTACT = 0x11,
    WAIT_CLEAR_ARMED = 0x7F,
};

enum : uint32_t {
    CLASS_WALK = 0,
    CLASS_AIR_LIMITED = 5,
    STATE_JUMP = 2,
    STATE_FOLLOW_UP = 13,
};

uint32_t run_cursor(guest_addr f, uint32_t n)
{
    const guest_addr cursor = ai_cursor(f, n & 3);
    const int8_t jump = (int8_t)guest_ld8(f + AI_JUMP_REQUEST);
    const uint8_t state = guest_ld8(f + FR_STATE);
    const bool airborne = guest_ld8(f + FR_GROUND) == GROUND_AIRBORNE;
    const bool serve = (jump > 0 && state != STATE_JUMP && !airborne) ||
                       (jump < 0 && state != STATE_FOLLOW_UP && (!airborne || guest_ld8(f + FR_JUMP_PHASE) == 0));
    if (serve) {
        guest_st8(f + AI_JUMP_REQUEST, 0);
        guest_st8(f + AI_WAIT_FLAGS, 0);
        return guest_call_cdecl(gfn::ai_skip_block, {f, cursor});
    }
    if (guest_ld8(f + AI_RESUME_REQUEST) != 0 && guest_ld8(f + FR_OVER_FIGHTER) == 0) {
        guest_st8(f + AI_RESUME_REQUEST, 0);
        guest_st8(f + AI_WAIT_FLAGS, 0);
        return guest_call_cdecl(gfn::ai_skip_to_end, {f, cursor});
    }
    return guest_call_cdecl(gfn::ai_op_dispatch, {f, cursor});
}

uint32_t be16(guest_addr a) { return (uint32_t)guest_ld8(a) << 8 | guest_ld8(a + 1); }

void fetch(guest_addr f, guest_addr cursor, uint32_t kind, guest_addr at)
{
    uint16_t advance = 2;
    switch (kind) {
    case 0:
        guest_st8(f + AI_PREV_OPCODE, guest_ld8(f + AI_OPCODE));
        guest_st8(f + AI_OPCODE, guest_ld8(at));
        guest_st8(cursor + CURSOR_COUNT, (uint8_t)(guest_ld8(cursor + CURSOR_COUNT) + 1));
        advance = 1;
        break;
    case 1:
        guest_st32(f + AI_OPERAND, guest_ld8(at));
        advance = 1;
        break;
    case 2:
        guest_st32(f + AI_OPERAND, be16(at));
        break;
    case 3:
    case 4: {
        const double unit = guest_ldf32(kind == 3 ? AI_UNIT_X : AI_UNIT_Y);
        guest_stf32(f + AI_OPERAND, (float)((double)(int16_t)be16(at) * unit));
        break;
    }
    default:
        return;
    }
    guest_st16(cursor + CURSOR_OFFSET, (uint16_t)(guest_ld16(cursor + CURSOR_OFFSET) + advance));
}

uint32_t state_permits(guest_addr f, uint32_t c)
{
    if (guest_ld8(f + FR_MOVE_PHASE) != 0)
        return 0;
    return guest_ld16(AI_STATE_CLASSES + 2 * guest_ld8(f + FR_STATE)) & (1u << (c & 31));
}

} // namespace

GUEST_FUNCTION(ai_step_loop)
{
    const guest_addr f = guest_arg32(0);
    uint32_t r;
    do {
        guest_st8(MATCH_STATE_CHANGED, 0);
        const int8_t c = (int8_t)(guest_ld8(f + AI_PASSES) + 1);
        guest_st8(f + AI_PASSES, (uint8_t)c);
        if (c >= (int8_t)guest_ld8(f + AI_PASS_PEAK)) {
            guest_st8(f + AI_PASS_PEAK, (uint8_t)c);
            if (c > (int8_t)AI_PASS_LIMIT) {
                guest_cpu()->eax = 0;
                return;
            }
        }
        if (guest_ld8(f + FR_MOVE_PHASE) != 0) {
            guest_cpu()->eax = 0;
            return;
        }
        if (guest_ld8(f + AI_SUBSCRIPT_ACTIVE) != 0) {
            guest_cpu()->eax = f;
            r = guest_call_cdecl(gfn::ai_run_subscript, {});
        } else {
            const guest_addr routine = guest_ld32(AI_BEHAVIOUR_TABLE + 4 * guest_ld8(f + AI_BEHAVIOUR));
            r = guest_call_indirect(routine, GUEST_CONV_CDECL, {f});
        }
    } while (r == AI_GO_ON);
    guest_cpu()->eax = r == AI_RETHINK ? 1 : 0;
}

GUEST_FUNCTION(ai_run_subscript)
{
    const guest_addr f = guest_cpu()->eax;
    uint32_t r = 0;
    switch (guest_ld8(f + AI_PHASE)) {
    case 0: {
        guest_st8(f + AI_PHASE, 1);
        const guest_addr t = guest_ld32(f + AI_TABLE_SUB);
        const guest_addr cursor = ai_cursor(f, AI_CURSOR_SUB);
        guest_st32(cursor + CURSOR_SCRIPT, t + guest_ld32(t + 4 * guest_ld8(f + AI_SUBSCRIPT_NUMBER)));
        guest_st16(cursor + CURSOR_OFFSET, 0);
        guest_st8(cursor + CURSOR_COUNT, 0);
        r = run_cursor(f, AI_CURSOR_SUB);
        break;
    }
    case 1:
        r = run_cursor(f, AI_CURSOR_SUB);
        break;
    case 2:
        r = guest_call_cdecl(gfn::ai_continue_op, {f, ai_cursor(f, AI_CURSOR_SUB)});
        break;
    default:
        break;
    }
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(ai_run_cursor)
{
    const guest_addr f = guest_cpu()->eax;
    const uint32_t n = guest_cpu()->ecx;
    guest_cpu()->eax = run_cursor(f, n);
}

GUEST_FUNCTION(ai_note_contact)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t w = guest_ld8(f + AI_WAIT_FLAGS);
    const uint8_t contact = guest_ld8(f + FR_CONTACT);
    if (w == 0 || (w & WAIT_CONTACT) || contact == 0)
        return;
    guest_st8(f + AI_WAIT_FLAGS, (uint8_t)(w | WAIT_ARMED | ((contact & 1) ? WAIT_CONTACT : 0)));
}

GUEST_FUNCTION(ai_fetch_operand)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr cursor = guest_arg32(1);
    const uint32_t kind = guest_arg32(2);
    fetch(f, cursor, kind, guest_ld32(cursor + CURSOR_SCRIPT) + guest_ld16(cursor + CURSOR_OFFSET));
}

GUEST_FUNCTION(ai_fetch_opcode_at)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr cursor = guest_cpu()->eax;
    const guest_addr at = guest_cpu()->ecx;
    fetch(f, cursor, 0, at);
}

GUEST_FUNCTION(ai_state_permits)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t c = guest_arg32(1);
    guest_cpu()->eax = state_permits(f, c);
}

GUEST_FUNCTION(ai_state_permits_46540)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t c = guest_arg32(1);
    guest_cpu()->eax = state_permits(f, c);
}

GUEST_FUNCTION(ai_action_gate)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t c = guest_arg32(1);
    GuestCpuState* cpu = guest_cpu();
    cpu->eax = 0;
    if ((c == CLASS_WALK || c == CLASS_AIR_LIMITED) && guest_ld8(f + FR_GROUND) == GROUND_AIRBORNE)
        return;
    const uint8_t w = guest_ld8(f + AI_WAIT_FLAGS);
    if (!(c == CLASS_AIR_LIMITED && (w & WAIT_CONTACT)) && (w & WAIT_ARMED)) {
        cpu->eax = 1;
        return;
    }
    if (state_permits(f, c) == 0)
        return;
    if (w & WAIT_CONTACT)
        guest_st8(f + AI_WAIT_FLAGS, (uint8_t)((w & ~WAIT_CONTACT) | WAIT_ARMED));
    cpu->eax = 1;
}

GUEST_FUNCTION(ai_wait_gate)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr cursor = guest_arg32(1);
    const uint8_t w = guest_ld8(f + AI_WAIT_FLAGS);
    uint32_t r = 1;
    if (w == 0) {
        r = 1;
    } else if (!(w & WAIT_ARMED) || ((w & WAIT_CONTACT) && (w & WAIT_NO_FOLLOW))) {
        guest_st8(f + AI_WAIT_FLAGS, 0);
        guest_call_cdecl(gfn::ai_skip_block, {f, cursor});
        r = 0;
    } else if (!(w & WAIT_CONTACT)) {
        guest_st8(f + AI_WAIT_FLAGS, w & WAIT_KEEP_AFTER_CONTACT);
    } else {
        guest_st8(f + AI_WAIT_FLAGS, w & WAIT_CLEAR_ARMED);
    }
    guest_cpu()->eax = r;
}

GUEST_MODULE_LIST(title_fighters_ai_step_functions, "title/fighters/cpu/step", TITLE_AI_STEP_FUNCTIONS);
GUEST_MODULE_LIST(title_fighters_ai_step_at_functions, "title/fighters/cpu/step_at", TITLE_AI_STEP_AT_FUNCTIONS);
