#include <windows.h>

#include "runtime/kernel/callpath/kernel_bridge.h"

void kernel_host_event_set(void* host_event) { SetEvent((HANDLE)host_event); }
