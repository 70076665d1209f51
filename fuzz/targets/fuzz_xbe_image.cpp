// Title-image placement: the input is a default.xbe. It is placed into a
// fresh guest window and its kernel import table resolved, as start-up does.
// Besides the sanitizers, the layout must stay inside guest RAM.
#include <cstdio>
#include <cstdlib>

#include "fuzz/support/fuzz_expect.h"
#include "fuzz/support/fuzz_guest_window.h"
#include "runtime/kernel/callpath/kernel_data.h"
#include "runtime/kernel/memory/xbe_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_guest_window_init();
    fuzz_guest_window_clear();
    kernel_data_reset_for_test();
    if (xbe_image_place(data, size, FUZZ_RAM_SIZE) != XBE_OK)
        return 0;

    const XbeLayout* l = xbe_layout();
    fuzz_expect((uint64_t)l->heap_start <= FUZZ_RAM_SIZE, "heap starts past the end of RAM");
    fuzz_expect(l->main_esp > l->stack_base && l->main_esp < l->heap_start, "main esp outside its stack");
    fuzz_expect(l->image_low <= l->image_high && l->image_high <= FUZZ_RAM_SIZE, "image extents outside RAM");
    guest_addr table = 0;
    uint32_t count = 0;
    kernel_thunk_table_get(&table, &count);
    // The resolver rewrites count words from the table (and a few in front):
    // all of them must be RAM, never the mirror behind it.
    fuzz_expect(table >= 0x10000 && (uint64_t)table + 4ull * count <= FUZZ_RAM_SIZE,
                "kernel import table runs past the end of RAM");
    kernel_thunk_table_resolve();
    return 0;
}
