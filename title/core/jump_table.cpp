#include "title/core/jump_table.h"

#include "runtime/core/guest_mem.h"
#include "runtime/core/mlog.h"

MLOG_MODULE("[TITLE] ");

bool jump_table_target(guest_addr table, uint32_t length, uint32_t index, guest_addr* target)
{
    if (index >= length)
        return false;
    *target = guest_ld32(table + 4 * index);
    return true;
}

bool jump_table_byte(guest_addr table, uint32_t length, uint32_t index, uint8_t* value)
{
    if (index >= length)
        return false;
    *value = guest_ld8(table + index);
    return true;
}

JumpOutcome jump_table_run(guest_addr table, uint32_t length, uint32_t index, std::initializer_list<JumpCase> cases,
                           std::initializer_list<uint32_t> fallback_args)
{
    guest_addr target = 0;
    if (!jump_table_target(table, length, index, &target))
        return {JUMP_OUT_OF_RANGE, 0, -1};
    int32_t i = 0;
    for (const JumpCase& c : cases) {
        if (c.target == target) {
            c.body();
            return {JUMP_CASE, target, i};
        }
        i++;
    }
    // Not a case we know: the table (title data) may send it to a routine
    // of its own; the dispatch runs it or reports the address.
    LOG_DEBUG("jump table 0x%08X entry %u: 0x%08X is none of the known cases", table, index, target);
    guest_call_indirect(target, GUEST_CONV_CDECL, fallback_args);
    return {JUMP_DISPATCHED, target, -1};
}
