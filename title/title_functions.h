// Every title module's list of guest functions, collected at build time from
// the modules' GUEST_MODULE_LIST lines (runtime/boot merges them into the
// dispatch table).
#pragma once

#include <cstddef>

#include "runtime/core/dispatch.h"

const GuestFunctionList* const* title_function_lists(size_t* count);
