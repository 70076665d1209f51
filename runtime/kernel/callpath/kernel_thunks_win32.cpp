#include <windows.h>

#include "runtime/kernel/callpath/kernel_thunks.h"

uint32_t kernel_host_tick_ms() { return GetTickCount(); }
