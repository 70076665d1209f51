#include <windows.h>

#include "runtime/kernel/callpath/kernel_small.h"

int kernel_host_debugger_present()
{
    return IsDebuggerPresent() ? 1 : 0;
}

void kernel_host_debug_break()
{
    DebugBreak();
}
