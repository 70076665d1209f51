#include "runtime/kernel/callpath/kernel_small.h"

#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/diag/kernel_log.h"

// Layout of the object that ordinal 111 initialises.
enum : uint32_t {
    KOBJ111_TYPE_BYTES = 0, // bytes +0..+2 zero, +3 = 1
    KOBJ111_SIGNALLED = 3,
    KOBJ111_VALUE = 12,
    KOBJ111_SIZE = 32,
};

static uint32_t kernel_saved_value;

uint32_t kernel_saved_value_get() { return kernel_saved_value; }
void kernel_saved_value_set(uint32_t value) { kernel_saved_value = value; }

void kernel_debug_break()
{
    kernel_log(KLOG_WARN, "HAL", "DbgBreakPoint called by title");
    if (kernel_host_debugger_present())
        kernel_host_debug_break();
}

void kernel_zero_object(guest_addr object, uint32_t bytes)
{
    if (object != 0)
        guest_fill(object, 0, bytes);
}

guest_addr kernel_init_object(guest_addr object, uint32_t value)
{
    if (object == 0)
        return 0;
    guest_fill(object + KOBJ111_TYPE_BYTES, 0, KOBJ111_SIZE);
    guest_st8(object + KOBJ111_SIGNALLED, 1);
    guest_st32(object + KOBJ111_VALUE, value);
    return object;
}

void kernel_copy_guest(guest_addr source, guest_addr destination, uint32_t bytes)
{
    if (source != 0 && destination != 0)
        guest_copy(destination, source, bytes);
}

void kernel_bridge_saved_value_get() { kernel_result(kernel_saved_value_get()); }

void kernel_bridge_saved_value_set()
{
    kernel_saved_value_set(bridge_arg32(0));
    kernel_result(0);
}

void kernel_bridge_DbgBreakPoint()
{
    kernel_debug_break();
    kernel_result(0);
}

void kernel_bridge_zero_object24()
{
    kernel_zero_object(bridge_arg32(0), 24);
    kernel_result(0);
}

void kernel_bridge_zero_object16()
{
    kernel_zero_object(bridge_arg32(0), 16);
    kernel_result(0);
}

void kernel_bridge_init_object() { kernel_result(kernel_init_object(bridge_arg32(0), bridge_arg32(1))); }

void kernel_bridge_return_true() { kernel_result(1); }

void kernel_bridge_ignore_arg1() { kernel_result(0); }

// Counts are in elements of 1, 2 or 4 bytes; the product wraps like the
// console's 32-bit arithmetic.
void kernel_bridge_copy_bytes()
{
    kernel_copy_guest(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2));
    kernel_result(0);
}

void kernel_bridge_copy_words()
{
    kernel_copy_guest(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2) * 2);
    kernel_result(0);
}

void kernel_bridge_copy_dwords()
{
    kernel_copy_guest(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2) * 4);
    kernel_result(0);
}
