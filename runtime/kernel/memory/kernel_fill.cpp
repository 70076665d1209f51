#include "runtime/kernel/memory/kernel_fill.h"

#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_bridges_private.h"
#include "runtime/kernel/memory/guest_range.h"

// Layout of the object that ordinal 111 initialises.
enum : uint32_t {
    KOBJ111_TYPE_BYTES = 0, // bytes +0..+2 zero, +3 = 1
    KOBJ111_SIGNALLED = 3,
    KOBJ111_VALUE = 12,
    KOBJ111_SIZE = 32,
};

// An object or a copy outside guest memory is skipped, with one line per
// export. Sizes are 64-bit so that a count times an element size never wraps
// to something small.
static int kernel_fill_range_ok(const char* what, guest_addr address, uint64_t bytes)
{
    if (bytes == 0 || guest_range_ok(address, bytes, GUEST_WIN_MEMORY))
        return 1;
    guest_range_report("[KERNEL]", what, address, bytes);
    return 0;
}

void kernel_zero_object(guest_addr object, uint32_t bytes)
{
    if (object != 0 && kernel_fill_range_ok("object clear", object, bytes))
        guest_fill(object, 0, bytes);
}

guest_addr kernel_init_object(guest_addr object, uint32_t value)
{
    if (object == 0)
        return 0;
    if (!kernel_fill_range_ok("object init", object, KOBJ111_SIZE))
        return object;
    guest_fill(object + KOBJ111_TYPE_BYTES, 0, KOBJ111_SIZE);
    guest_st8(object + KOBJ111_SIGNALLED, 1);
    guest_st32(object + KOBJ111_VALUE, value);
    return object;
}

int kernel_copy_guest(guest_addr source, guest_addr destination, uint32_t count, uint32_t element_bytes)
{
    if (source == 0 || destination == 0)
        return 1;
    const uint64_t bytes = (uint64_t)count * element_bytes;
    const char* what = element_bytes == 4 ? "dword copy" : element_bytes == 2 ? "word copy" : "byte copy";
    if (!kernel_fill_range_ok(what, source, bytes) || !kernel_fill_range_ok(what, destination, bytes))
        return 0;
    guest_copy(destination, source, (size_t)bytes);
    return 1;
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

// Counts are in elements of 1, 2 or 4 bytes; a count whose byte size passes
// the end of guest memory is refused, never wrapped.
void kernel_bridge_copy_bytes()
{
    kernel_copy_guest(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2), 1);
    kernel_result(0);
}

void kernel_bridge_copy_words()
{
    kernel_copy_guest(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2), 2);
    kernel_result(0);
}

void kernel_bridge_copy_dwords()
{
    kernel_copy_guest(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2), 4);
    kernel_result(0);
}
