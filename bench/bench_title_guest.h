// The guest every title benchmark runs on: a committed memory block as the
// guest window, the stack pointer at its top and the title's whole dispatch
// table. The caller patches what it fakes, then builds the flat array.
#pragma once

#include <windows.h>

#include <vector>

#include "runtime/core/dispatch.h"
#include "title/title_addresses.h"
#include "title/title_functions.h"

inline bool bench_title_guest_start(size_t memory_bytes, guest_addr stack_top)
{
    uint8_t* mem = (uint8_t*)VirtualAlloc(nullptr, memory_bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!mem)
        return false;
    guest_base = mem;
    guest_cpu()->esp = stack_top;
    title_addresses_install();
    size_t n = 0;
    const GuestFunctionList* const* lists = title_function_lists(&n);
    std::vector<GuestFunctionList> all;
    for (size_t i = 0; i < n; i++)
        all.push_back(*lists[i]);
    return dispatch_table_build(all.data(), all.size()) == DISPATCH_OK;
}
