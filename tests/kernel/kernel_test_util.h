// Helpers shared by the kernel tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/core/dispatch.h"
#include "runtime/kernel/callpath/kernel_thunks.h"

// Calls a kernel export by ordinal through its thunk address, as the title's
// import calls do, and checks that the export removed exactly its argument
// bytes (stdcall), or none (cdecl, the variadic exports). Returns eax.
inline uint32_t kernel_test_call_ordinal(uint32_t ordinal, const std::vector<uint32_t>& args,
                                         GuestConv conv = GUEST_CONV_STDCALL)
{
    kernel_thunk_slot_fill(ordinal - 1, ordinal);
    GuestCpuState* cpu = guest_cpu();
    const uint32_t esp0 = cpu->esp;
    for (size_t i = args.size(); i-- > 0;)
        guest_push32(args[i]);
    EXPECT_TRUE(guest_icall(kernel_thunk_address(ordinal - 1), GUEST_RETURN_MARKER)) << "ordinal " << ordinal;
    if (conv == GUEST_CONV_CDECL)
        cpu->esp += 4 * (uint32_t)args.size();
    EXPECT_EQ(cpu->esp, esp0) << "ordinal " << ordinal << " must remove exactly its arguments";
    return cpu->eax;
}
