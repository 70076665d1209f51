#include "title/core/stubs.h"

// A bare return: registers stay as they were; callers that pass arguments
// remove them themselves.
GUEST_FUNCTION(guest_ret_stub) {}
GUEST_FUNCTION(guest_ret_stub_1368D) {}

GUEST_FUNCTION(sys_return_zero) { guest_cpu()->eax = 0; }
GUEST_FUNCTION(sys_return_zero_99F0F) { guest_cpu()->eax = 0; }
GUEST_FUNCTION(sys_return_zero_281B4A) { guest_cpu()->eax = 0; }
GUEST_FUNCTION(sys_return_zero_2A6029) { guest_cpu()->eax = 0; }

GUEST_MODULE_LIST(title_core_stub_functions, "title/core/stubs", TITLE_STUB_FUNCTIONS);
