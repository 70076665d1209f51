// Computer control: the flow every condition op ends in. A true condition
// goes on; a false one is retried while the retry count lasts, then its
// block is skipped. The two forward scans pass over ops by the title's op
// length table and sort them by its case tables: else, end, plain, or one of
// four ops that end the script, whose own handler then runs.
#include "runtime/core/mlog.h"
#include "title/fighters/cpu/cpu_work.h"

MLOG_MODULE("[CPU] ");

namespace {

// Scan cases by their index in the title's case tables.
enum ScanCase : uint8_t {
    CASE_ELSE,
    CASE_END,
    CASE_PLAIN,
    CASE_NEW_SCRIPT,
    CASE_END_BEHAVIOUR,
    CASE_END_SUBSCRIPT,
    CASE_CHANCE_BEHAVIOUR,
};

enum : uint32_t {
    SKIP_CASE_COUNT = 7,
    SKIP_END_CASE_COUNT = 6,
    SCAN_BYTE_LIMIT = 0x10000, // one pass over the whole 16-bit offset range
};

uint8_t op_length(uint8_t op) { return guest_ld8(AI_OP_LENGTHS + op); }

void set_retry_back(guest_addr f, guest_addr cursor)
{
    uint8_t retries = guest_ld8(f + AI_RETRIES);
    if (guest_ld8(f + FR_HITSTOP) == 0)
        retries = (uint8_t)(retries - 1);
    guest_st8(f + AI_RETRIES, retries);
    guest_st8(cursor + CURSOR_COUNT, (uint8_t)(guest_ld8(cursor + CURSOR_COUNT) - 1));
    guest_st16(cursor + CURSOR_OFFSET,
               (uint16_t)(guest_ld16(cursor + CURSOR_OFFSET) - op_length(guest_ld8(f + AI_OPCODE))));
}

uint32_t end_of_script(guest_addr f, guest_addr cursor, ScanCase c)
{
    switch (c) {
    case CASE_NEW_SCRIPT:
        guest_call_cdecl(gfn::ai_fetch_operand, {f, cursor, 0});
        guest_call_cdecl(gfn::ai_start_script, {f, 0, 0});
        return AI_DONE;
    case CASE_END_BEHAVIOUR:
        return guest_call_cdecl(gfn::ai_op_end_behaviour, {f, cursor});
    case CASE_END_SUBSCRIPT:
        return guest_call_cdecl(gfn::ai_op_end_subscript, {f, cursor});
    default:
        return guest_call_cdecl(gfn::ai_op_chance_behaviour_1_b, {f, cursor});
    }
}

// The scan of both skips. nested: ops from 96 open a block and else ops
// stop at depth 0. A script without its end op, or an op of length 0, would
// scan on for ever: such a scan ends with one report, the cursor where it
// stood and the result 0 (nothing more this frame).
uint32_t scan(guest_addr f, guest_addr cursor, bool nested)
{
    guest_st8(f + AI_PHASE, 1);
    const guest_addr script = guest_ld32(cursor + CURSOR_SCRIPT);
    const guest_addr cases = nested ? AI_SKIP_CASES : AI_SKIP_END_CASES;
    const uint32_t case_count = nested ? SKIP_CASE_COUNT : SKIP_END_CASE_COUNT;
    int32_t depth = 0;
    uint16_t p = guest_ld16(cursor + CURSOR_OFFSET);
    uint32_t passed = 0;
    for (;;) {
        guest_st8(cursor + CURSOR_COUNT, (uint8_t)(guest_ld8(cursor + CURSOR_COUNT) + 1));
        const uint8_t op = guest_ld8(script + p);
        const uint8_t length = op_length(op);
        passed += length;
        if (length == 0 || passed > SCAN_BYTE_LIMIT) {
            static bool reported = false;
            if (!reported) {
                reported = true;
                LOG_WARN("behaviour script 0x%08X: block scan without an end (op 0x%02X at +%u)\n", script, op, p);
            }
            return AI_DONE;
        }
        p = (uint16_t)(p + length);
        if (op >= AI_SCAN_NEST_OPS) {
            if (nested)
                depth++;
            continue;
        }
        if (op < AI_SCAN_CASE_FIRST || op > AI_SCAN_CASE_LAST)
            continue;
        const uint8_t index = guest_ld8(cases + (op - AI_SCAN_CASE_FIRST));
        if (index >= case_count)
            continue;
        // The skip to the end has no else case: its table starts at end.
        const uint8_t c = (uint8_t)(nested ? index : index + 1);
        if (c == CASE_ELSE) {
            if (depth == 0)
                break;
        } else if (c == CASE_END) {
            if (--depth < 0)
                break;
        } else if (c != CASE_PLAIN) {
            return end_of_script(f, cursor, (ScanCase)c);
        }
    }
    guest_st16(cursor + CURSOR_OFFSET, p);
    guest_st8(f + AI_RETRIES, 0);
    return AI_GO_ON;
}

} // namespace

GUEST_FUNCTION(ai_condition_result)
{
    GuestCpuState* c = guest_cpu();
    const guest_addr f = c->eax;
    const uint32_t condition = c->ecx;
    const guest_addr cursor = c->edx;
    guest_st8(f + AI_PHASE, 1);
    uint32_t r;
    if (condition != 0) {
        guest_st8(f + AI_RETRIES, 0);
        r = AI_GO_ON;
    } else if (guest_ld8(f + AI_RETRIES) == 0) {
        r = scan(f, cursor, true);
    } else {
        set_retry_back(f, cursor);
        r = AI_DONE;
    }
    c->eax = r;
}

GUEST_FUNCTION(ai_skip_block)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr cursor = guest_arg32(1);
    guest_cpu()->eax = scan(f, cursor, true);
}

GUEST_FUNCTION(ai_skip_to_end)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr cursor = guest_arg32(1);
    guest_cpu()->eax = scan(f, cursor, false);
}

GUEST_FUNCTION(ai_op_skip_block)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr cursor = guest_arg32(1);
    guest_call_cdecl(gfn::ai_fetch_operand, {f, cursor, 0});
    guest_cpu()->eax = guest_call_cdecl(gfn::ai_skip_block, {f, cursor});
}

GUEST_FUNCTION(ai_op_wait_then_skip)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr cursor = guest_arg32(1);
    guest_call_cdecl(gfn::ai_fetch_operand, {f, cursor, 0});
    guest_call_cdecl(gfn::ai_fetch_operand, {f, cursor, 2});
    guest_st8(f + AI_PHASE, 1);
    uint32_t r;
    if (guest_ld8(f + AI_RETRIES) > 0) {
        set_retry_back(f, cursor);
        r = AI_DONE;
    } else {
        guest_st8(f + AI_RETRIES, 0);
        r = guest_call_cdecl(gfn::ai_skip_block, {f, cursor});
    }
    guest_cpu()->eax = r;
}

GUEST_MODULE_LIST(title_fighters_ai_flow_functions, "title/fighters/cpu/flow", TITLE_AI_FLOW_FUNCTIONS);
