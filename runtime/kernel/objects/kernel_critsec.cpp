#include "runtime/kernel/objects/kernel_critsec.h"

#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_bridges_private.h"

// The record's host address; guest 0 stays null, which every operation ignores.
static uint64_t cs_record_arg()
{
    const guest_addr record = bridge_arg32(0);
    return record ? (uint64_t)(uintptr_t)guest_ptr(record) : 0;
}

void kernel_bridge_cs_initialize()
{
    cs_shadow_lookup(cs_record_arg(), 1, 0);
    kernel_result(0);
}

void kernel_bridge_cs_enter()
{
    cs_enter(cs_record_arg());
    kernel_result(0);
}

void kernel_bridge_cs_try_enter() { kernel_result((uint32_t)cs_try_enter(cs_record_arg())); }

void kernel_bridge_cs_leave()
{
    cs_leave(cs_record_arg());
    kernel_result(0);
}
