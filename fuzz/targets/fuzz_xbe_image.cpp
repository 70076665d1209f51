// Title-image placement: the input is a default.xbe. It is placed into a
// fresh guest window and its kernel import table resolved, as start-up does.
// Besides the sanitizers, the layout and the rewritten import words must stay
// inside guest RAM.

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
    // The resolver opens the words it rewrites for writing first; the
    // stand-in for that fails the run unless they are all guest RAM.
    kernel_thunk_table_resolve();
    return 0;
}
