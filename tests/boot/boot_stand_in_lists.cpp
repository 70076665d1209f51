// The function lists of the test build of the program (zeph_boot_stand_in):
// start-up and shutdown as the program runs them, with the title's entry
// point replaced by one that reports it ran and returns, so that nothing the
// title does decides how a run ends.
#include <cstdio>

#include "runtime/boot/function_lists.h"
#include "title/title_addresses.h"

#define BOOT_STAND_IN_FUNCTIONS(FN) FN(boot_stand_in_entry, 0x20EE2F, CDECL, 0)
BOOT_STAND_IN_FUNCTIONS(GUEST_DECLARE_AT)

GUEST_FUNCTION(boot_stand_in_entry)
{
    // Into the stream of start-up's own lines, which keeps their order.
    std::fprintf(stderr, "boot stand-in: the entry point ran\n");
    guest_cpu()->eax = 0;
}

GUEST_MODULE_LIST(boot_stand_in_functions, "tests/boot/stand_in", BOOT_STAND_IN_FUNCTIONS);

void boot_title_install() { title_addresses_install(); }

const GuestFunctionList* boot_function_lists(size_t* count)
{
    *count = 1;
    return &boot_stand_in_functions;
}
