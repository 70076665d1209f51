#include "runtime/core/title_hooks.h"

#include "runtime/core/dispatch.h"

enum : guest_addr { HOOK_IDLE_ROUTINE = 0x1FFFF0 };

void hook_idle_loop()
{
    if (guest_host_fn f = dispatch_lookup(HOOK_IDLE_ROUTINE)) {
        f();
        return;
    }
    dispatch_resolve_failed(HOOK_IDLE_ROUTINE);
}
