// Every module's list of guest functions, merged into the dispatch table at
// start-up.
#pragma once

#include "runtime/core/dispatch.h"

const GuestFunctionList* boot_function_lists(size_t* count);
