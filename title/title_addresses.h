// The title's addresses that the runtime needs: the range of its code entry
// points, which the dispatch table covers, and where the runtime's hooks
// attach. Start-up hands them to the core (runtime/boot/function_lists.cpp);
// the test kit does the same for every test guest.
#pragma once

#include "runtime/core/dispatch.h"
#include "runtime/core/title_hooks.h"

// The first and the last guest function entry point of the title.
inline constexpr guest_addr TITLE_DISPATCH_FIRST = 0x11000;
inline constexpr guest_addr TITLE_DISPATCH_LAST = 0x2C7894;

inline constexpr TitleHookAddresses TITLE_HOOK_ADDRESSES = {
    .idle_routine = 0x1FFFF0,
    .idle_ready_flag = 0x593BC8,
    .idle_rounds = 0x593BB0,
    .kick_routine = 0x2893C0,
    .kick_device_var = 0x2930F8,
    .kick_nohw_fifo = 0x292C00,
    .kick_nohw_put = 0x292C40,
    .kick_pending = 0x292C50,
    .kick_retire = 0x286960,
    .kick_retire_ret = 0x28942D,
};

// Hands the values above to the runtime's core.
inline void title_addresses_install()
{
    dispatch_set_range(TITLE_DISPATCH_FIRST, TITLE_DISPATCH_LAST);
    title_hooks_set_addresses(&TITLE_HOOK_ADDRESSES);
}
