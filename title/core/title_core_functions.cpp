#include "title/core/title_core_functions.h"

// The guest functions of the title's platform layer, main loop and object
// system that are built so far.
static const GuestFunctionRow title_core_rows[] = {
    GUEST_FN_AT(0, nullptr, CDECL, 0), // placeholder, skipped by the count below
};

const GuestFunctionList title_core_functions = {"title/core", title_core_rows, 0};
