// Host side of the device exports.
#include <windows.h>

#include "runtime/kernel/io/kernel_devices.h"

uint64_t device_host_file_size(void* host)
{
    LARGE_INTEGER size;
    return GetFileSizeEx(host, &size) ? (uint64_t)size.QuadPart : 0;
}

int device_host_protect(void* address, uint32_t size, uint32_t protection, uint32_t* old)
{
    DWORD previous = 0;
    if (!VirtualProtect(address, size, protection, &previous))
        return 0;
    *old = previous;
    return 1;
}
