#include <windows.h>

#include "runtime/kernel/objects/kernel_handles.h"

void kernel_host_handle_close(void* host) { CloseHandle((HANDLE)host); }

int kernel_host_handle_duplicate(void* source, uint32_t options, void** out, uint32_t* error)
{
    // Guest bit 0 is "close source", bit 1 "same access": the host's values.
    const DWORD host_options =
        ((options & 1u) ? DUPLICATE_CLOSE_SOURCE : 0) | ((options & 2u) ? DUPLICATE_SAME_ACCESS : 0);
    HANDLE dup = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), (HANDLE)source, GetCurrentProcess(), &dup, 0, FALSE, host_options)) {
        *error = (uint32_t)GetLastError();
        return 0;
    }
    *out = dup;
    return 1;
}
