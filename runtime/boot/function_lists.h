// What start-up takes from the title: every module's list of guest
// functions, merged into the dispatch table, and the title's addresses.
#pragma once

#include "runtime/core/dispatch.h"

// Hands the title's dispatch range and hook addresses to the core; before
// any dispatch table is built.
void boot_title_install();
const GuestFunctionList* boot_function_lists(size_t* count);
